/*
 * Checks what SAVE in the editor does to a kit, sequence, drum or patch: write its file in place,
 * ask first, open a save-as dialog, or do nothing. A test writes library files, loads one so that
 * it becomes the manager's working origin, edits a lane or the sequence, and saves. The outcome is
 * then read from the prompt overlay, the recorded alerts and dialogs, and the library files. Order
 * matters: a snapshot of the files is worth something only after the setup and before the save.
 */
#include "ui/editor/EditorSaveFixture.h"

namespace
{
using tamzo::test::makeDrum;
using tamzo::test::makeKit;
using tamzo::test::makeKitWithDrums;
using tamzo::test::makeSequence;
using tamzo::test::readDocument;
using Type = TamzoPresetManager::PresetFileType;

// Adds writers for linked library files and a table runner to the shared save fixture. Tests that
// press the prompt through clickPromptButton or the mouse show the editor first; the others call a
// button's onClick directly.
class GuiEditorOverwriteSave : public tamzo::test::EditorSaveTest
{
protected:
    void SetUp() override { openEditor(); }

    // The file is named after the id, not the display name, so two kits of one name do not
    // overwrite each other. An empty role leaves assetRole out of the document altogether.
    juce::File writeKit (const juce::String& id, const juce::String& name, const juce::String& role = {})
    {
        auto kit = makeKit (id, 0.5, name);
        if (role.isNotEmpty())
            kit.setProperty ("assetRole", role, nullptr);
        return write (userFile (Type::Kit, id + ".tamzokit"), kit);
    }

    // Same scheme as writeKit: the id user-sequence-one goes to user-sequence-one.tamzoseq.
    juce::File writeSequence (const juce::String& id, const juce::String& name, const juce::String& role = {})
    {
        auto sequence = makeSequence (id, 120.0, name);
        if (role.isNotEmpty())
            sequence.setProperty ("assetRole", role, nullptr);
        return write (userFile (Type::Sequence, id + ".tamzoseq"), sequence);
    }

    // A kit whose lanes 3 and 5 refer to one drum of lane 3.
    juce::File writeKitSharingADrum (const juce::String& kitId, const juce::String& drumId, const juce::String& drumName)
    {
        write (manager.getDrumPresetDirectory (3).getChildFile (drumId + ".drum"), makeDrum (drumId, 3, 0.4, drumName));
        std::array<juce::String, 9> refs;
        // Of the nine references, one for a lane, seven stay empty. The second one, from lane 5,
        // is what makes the drum shared without a second kit.
        refs[3] = refs[5] = drumId;
        return write (userFile (Type::Kit, kitId + ".tamzokit"), makeKitWithDrums (kitId, refs, 0.5, "Pair"));
    }

    // The list must be taken after the setup and right before the save, or files written by the
    // test itself would count as a change.
    void expectNothingHappened (const juce::StringArray& filesBefore, const juce::String& what)
    {
        EXPECT_FALSE (promptShown()) << what;
        EXPECT_TRUE (alerts.empty()) << what;
        EXPECT_TRUE (dialogs.empty()) << what;
        EXPECT_EQ (libraryFiles(), filesBefore) << what;
    }

    // Looks CANCEL up by its label because its position varies: it is button 2 after UPDATE ALL
    // and ONLY THIS PATCH, but button 1 in the factory prompt. Needs an open prompt that has a
    // CANCEL button.
    void cancelPrompt()
    {
        const auto before = libraryFiles();
        editor->libraryPromptOverlay.buttons[(size_t) promptButtons().indexOf ("CANCEL")].onClick();
        EXPECT_FALSE (promptShown());
        EXPECT_EQ (libraryFiles(), before);
    }

    // One kit or sequence origin and what its SAVE does.
    struct PartCase
    {
        const char* what;
        const char* id;
        // Empty: the file is stored as Nameless, and the loaded origin's name is blanked
        // afterwards.
        const char* name;
        // nullptr turns into an empty juce::String on the way to the writer, so the document then
        // carries no assetRole.
        const char* role;
        bool edited;
        // How many patches linking this part are written to the library before it is loaded.
        int otherPatches;
        const char* expectedMessage;  // nullptr: no prompt
        juce::StringArray expectedButtons;
        // Looked at only when no prompt is expected. A row with a prompt is cancelled, so it must
        // leave the files as they were.
        bool writes;
    };

    // Runs the rows one after another in the same editor and library. Ids must differ between
    // rows, because the patches written for an earlier row stay there and would count as users of
    // a repeated id.
    void runPartCases (Type type, const std::vector<PartCase>& cases)
    {
        const bool isKit = type == Type::Kit;
        for (const auto& c : cases)
        {
            const auto storedName = juce::String (c.name).isEmpty() ? juce::String ("Nameless") : juce::String (c.name);
            const auto file = isKit ? writeKit (c.id, storedName, c.role) : writeSequence (c.id, storedName, c.role);
            for (int i = 0; i < c.otherPatches; ++i)
                writePatchLinking (juce::String (c.id) + " user " + juce::String (i), isKit ? c.id : "", isKit ? "" : c.id);
            loadUser (file, type);
            // A reference, so that after the save it shows the origin the manager holds by then.
            auto& origin = isKit ? manager.workingOrigins.kit : manager.workingOrigins.sequence;
            if (juce::String (c.name).isEmpty())
                origin.name = {};
            // Edited after the load, which would otherwise replace the change with the contents of
            // the file.
            if (c.edited)
                isKit ? editLane (2, 0.31f) : editSequence();
            const auto before = libraryFiles();
            // The list of files need not show a rewrite in place, so the text of the file is kept
            // as well.
            const auto bytes = file.loadFileAsString();

            isKit ? editor->saveEntireKit() : editor->saveSequence();
            EXPECT_TRUE (alerts.empty()) << c.what;
            EXPECT_TRUE (dialogs.empty()) << c.what;
            if (c.expectedMessage != nullptr)
            {
                // A failed ASSERT leaves only this helper: the remaining rows are skipped, but the
                // calling test goes on after runPartCases.
                ASSERT_TRUE (promptShown()) << c.what;
                EXPECT_EQ (editor->libraryPromptOverlay.titleLabel.getText(), isKit ? "SHARED KIT" : "SHARED SEQUENCE") << c.what;
                // The overlay shows capitals, so "One is also used by 1 other Patch" is compared
                // as "ONE IS ALSO USED BY 1 OTHER PATCH". The table keeps the readable form.
                EXPECT_EQ (editor->libraryPromptOverlay.messageLabel.getText(), juce::String (c.expectedMessage).toUpperCase())
                    << c.what;
                EXPECT_EQ (promptButtons(), c.expectedButtons) << c.what;
                EXPECT_EQ (libraryFiles(), before) << c.what;
                cancelPrompt();
            }
            else if (c.writes)
            {
                EXPECT_FALSE (promptShown()) << c.what;
                EXPECT_NE (file.loadFileAsString(), bytes) << c.what;
                if (isKit)
                {
                    // Saving turns an internal kit into a library one, which is why an unchanged
                    // internal kit is still written.
                    EXPECT_EQ (readDocument (file)["assetRole"].toString(), "library") << c.what;
                }
                // The save went to the same asset; no new id was made for it.
                EXPECT_EQ (origin.assetId, c.id) << c.what;
                const auto& parts = editor->getCurrentPatchParts();
                EXPECT_EQ (isKit ? parts.kitName : parts.sequenceName, storedName.toUpperCase()) << c.what;
            }
            else
            {
                expectNothingHappened (before, c.what);
            }
        }
    }
};

// The unchanged library kit is left alone although two other patches use it, so the test for a
// change comes before the count of users. The factory kit has two users as well and still gets the
// factory prompt, without UPDATE ALL, so protection comes before sharing. Its id also shows that
// the factory prefix is matched without regard to case. An edited kit with no other user is
// written at once.
TEST_F (GuiEditorOverwriteSave, KitSavesDecideByOriginChangeAndUsersInThatOrder)
{
    runPartCases (Type::Kit, {
        { "unchanged library kit", "user-kit-same", "Same", "library", false, 2, nullptr, {}, false },
        { "unchanged internal kit", "user-kit-private", "Private", "internal", false, 0, nullptr, {}, true },
        { "edited kit of no other patch", "user-kit-alone", "Alone", nullptr, true, 0, nullptr, {}, true },
        { "kit of one other patch", "user-kit-one", "One", nullptr, true, 1,
          "One is also used by 1 other Patch. Updating it will change those TAMZO library Patches; keeping it local will "
          "preserve them.",
          { "UPDATE ALL", "ONLY THIS PATCH", "CANCEL" }, false },
        { "kit of three other patches", "user-kit-three", "Three", nullptr, true, 3,
          "Three is also used by 3 other Patches. Updating it will change those TAMZO library Patches; keeping it local "
          "will preserve them.",
          { "UPDATE ALL", "ONLY THIS PATCH", "CANCEL" }, false },
        { "factory id in mixed case, used by others", "FaCtOrY-kit-zero", "Zero", nullptr, true, 2,
          "Zero is a protected factory Kit. Save these changes as a local Kit for this Patch?", { "ONLY THIS PATCH", "CANCEL" },
          false },
        { "kit without a name", "user-kit-nameless", "", nullptr, true, 1,
          "Current Kit is also used by 1 other Patch. Updating it will change those TAMZO library Patches; keeping it local "
          "will preserve them.",
          { "UPDATE ALL", "ONLY THIS PATCH", "CANCEL" }, false },
    });

    // No origin: the save-as dialog instead.
    manager.clearWorkingOriginsForHostState();
    editor->saveEntireKit();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].request.title, "Save Kit As");
    EXPECT_FALSE (promptShown());
}

// Buttons are pressed by position: 0 is UPDATE ALL, 1 is ONLY THIS PATCH, 2 is CANCEL. The two
// other patches are what makes the kit shared; with none, the save would write at once and no
// prompt would open.
TEST_F (GuiEditorOverwriteSave, EachAnswerSavesInItsModeAndCancelOrAClickOutsideSavesNothing)
{
    show (*editor);
    const auto kitFile = writeKit ("user-kit-shared", "Shared");
    writePatchLinking ("Other A", "user-kit-shared");
    writePatchLinking ("Other B", "user-kit-shared");
    loadUser (kitFile, Type::Kit);
    const auto original = kitFile.loadFileAsString();

    // A click outside the panel and CANCEL: nothing.
    editLane (2, 0.33f);
    editor->saveEntireKit();
    ASSERT_TRUE (promptShown());
    const auto before = libraryFiles();
    click (*editor, { 30.0f, 30.0f });
    pump();
    EXPECT_FALSE (promptShown());
    EXPECT_EQ (libraryFiles(), before);
    // Dismissing the prompt left the edit in place, so the kit still counts as changed and the
    // next save asks again.
    editor->saveEntireKit();
    clickPromptButton (2);
    EXPECT_EQ (libraryFiles(), before);

    // ONLY THIS PATCH keeps the change local: a new kit, the shared one untouched.
    editor->saveEntireKit();
    clickPromptButton (1);
    EXPECT_TRUE (alerts.empty());
    EXPECT_EQ (kitFile.loadFileAsString(), original);
    const auto local = manager.workingOrigins.kit;
    // The new kit has its own id with the user prefix and its own file, and the working origin now
    // points to it.
    EXPECT_TRUE (local.assetId.startsWith ("user-kit-"));
    EXPECT_NE (local.file, kitFile);
    EXPECT_TRUE (local.file.existsAsFile());

    // UPDATE ALL writes the shared kit in place for everyone.
    loadUser (kitFile, Type::Kit);
    // The reload above brought back the shared origin, which the local kit had replaced. The edit
    // is needed again too, because an unchanged kit would not ask.
    editLane (2, 0.35f);
    editor->saveEntireKit();
    clickPromptButton (0);
    EXPECT_TRUE (alerts.empty());
    EXPECT_EQ (manager.workingOrigins.kit.assetId, "user-kit-shared");
    EXPECT_EQ (manager.workingOrigins.kit.file, kitFile);
    EXPECT_NE (kitFile.loadFileAsString(), original);
    EXPECT_EQ (editor->getCurrentPatchParts().kitName, "SHARED");
}

// A save can still fail after the question has been answered. The alert must give the reason,
// while the kit name on show and the library files stay as they were.
TEST_F (GuiEditorOverwriteSave, AFailedKitSaveChangesNothingAndSaysWhy)
{
    const auto kitFile = writeKit ("user-kit-lost", "Lost");
    writePatchLinking ("Other", "user-kit-lost");
    loadUser (kitFile, Type::Kit);
    editLane (2, 0.4f);
    const auto shownBefore = editor->getCurrentPatchParts().kitName;
    editor->saveEntireKit();
    ASSERT_TRUE (promptShown());

    // The origin is lost while the prompt waits.
    manager.workingOrigins.kit = {};
    const auto before = libraryFiles();
    // ONLY THIS PATCH: even the answer that makes a local kit needs the origin it starts from.
    editor->libraryPromptOverlay.buttons[1].onClick();
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].title, "SAVE FAILED");
    EXPECT_EQ (alerts[0].message, "The current Kit has no saved library origin. Use Save As first.");
    EXPECT_EQ (editor->getCurrentPatchParts().kitName, shownBefore);
    EXPECT_EQ (libraryFiles(), before);
}

// Unlike a kit, an unchanged internal sequence is not written: the matching row has writes set to
// true for kits and to false here. The other rows follow the order used for kits, with the factory
// prompt ahead of the three users, and Current Sequence as the name when the origin has none.
TEST_F (GuiEditorOverwriteSave, SequenceSavesNeverSaveAnUnchangedSequence)
{
    runPartCases (Type::Sequence, {
        { "unchanged internal sequence", "user-sequence-private", "Private", "internal", false, 0, nullptr, {}, false },
        { "edited sequence of no other patch", "user-sequence-alone", "Alone", nullptr, true, 0, nullptr, {}, true },
        { "sequence of one other patch", "user-sequence-one", "One", nullptr, true, 1,
          "One is also used by 1 other Patch. Update every Patch using it, or keep the change only in this Patch?",
          { "UPDATE ALL", "ONLY THIS PATCH", "CANCEL" }, false },
        { "factory sequence", "factory-sequence-zero", "Zero", nullptr, true, 3,
          "Zero is a protected factory Sequence. Save a local copy for this Patch?", { "ONLY THIS PATCH", "CANCEL" }, false },
        { "sequence without a name", "user-sequence-nameless", "", nullptr, true, 3,
          "Current Sequence is also used by 3 other Patches. Update every Patch using it, or keep the change only in this "
          "Patch?",
          { "UPDATE ALL", "ONLY THIS PATCH", "CANCEL" }, false },
    });
}

// Sharing is decided by references to the drum: one lane of one kit is not shared, two lanes of
// the same kit are enough. A factory id comes before sharing here too, and its prompt offers a
// copy in place of an update.
TEST_F (GuiEditorOverwriteSave, DrumSavesAskAboutSharedAndFactoryDrumsWithTheKitsButtons)
{
    show (*editor);

    // Not shared: saved at once, in place.
    {
        write (manager.getDrumPresetDirectory (2).getChildFile ("Solo.drum"), makeDrum ("user-drum-solo", 2, 0.4, "Solo"));
        std::array<juce::String, 9> refs;
        refs[2] = "user-drum-solo";
        loadUser (write (userFile (Type::Kit, "Solo.tamzokit"), makeKitWithDrums ("user-kit-solo", refs, 0.5, "Solo Kit")), Type::Kit);
        const auto before = libraryFiles();
        editor->saveSelectedDrum (2);
        expectNothingHappened (before, "unchanged drum");

        // The save before this found nothing to do; only the edit gives the next one something to
        // write.
        editLane (2, 0.6f);
        editor->saveSelectedDrum (2);
        EXPECT_FALSE (promptShown());
        EXPECT_TRUE (alerts.empty());
        EXPECT_EQ (manager.workingOrigins.drums[2].assetId, "user-drum-solo");
        EXPECT_EQ (editor->getCurrentPatchParts().drumNames[2], "SOLO");
    }

    struct Case
    {
        const char* what;
        const char* drumId;
        const char* drumName;
        // Decides the label of the middle button for a shared user drum: 0 gives ONLY THIS KIT, 1
        // gives ONLY THIS PATCH.
        int patchesLinkingTheKit;
        const char* expectedMessage;
        juce::StringArray expectedButtons;
    };
    const Case cases[] = {
        { "shared, kit of no patch", "user-drum-hat", "Hat", 0,
          "Hat is shared by other Kits or Patches. Update every reference, or keep the change only in the current context?",
          { "UPDATE ALL", "ONLY THIS KIT", "CANCEL" } },
        { "shared, kit of another patch", "user-drum-hat2", "Hat", 1,
          "Hat is shared by other Kits or Patches. Update every reference, or keep the change only in the current context?",
          { "UPDATE ALL", "ONLY THIS PATCH", "CANCEL" } },
        { "factory and shared", "Factory-Drum-hat", "Hat", 1, "Hat is a protected factory Drum. Save a local copy for this Kit?",
          { "SAVE A COPY", "CANCEL" } },
        { "without a name", "user-drum-blank", "", 0,
          " is shared by other Kits or Patches. Update every reference, or keep the change only in the current context?",
          { "UPDATE ALL", "ONLY THIS KIT", "CANCEL" } },
    };
    for (const auto& c : cases)
    {
        // Building the kit id from the drum id keeps the rows apart. The drum user-drum-hat gives
        // user-kit-user-drum-hat, and the part after the loop loads that file again by this name.
        const juce::String kitId = juce::String ("user-kit-") + c.drumId;
        const auto kitFile = writeKitSharingADrum (kitId, c.drumId, juce::String (c.drumName).isEmpty() ? "Blank" : c.drumName);
        for (int i = 0; i < c.patchesLinkingTheKit; ++i)
            writePatchLinking (kitId + " user " + juce::String (i), kitId);
        loadUser (kitFile, Type::Kit);
        if (juce::String (c.drumName).isEmpty())
            manager.workingOrigins.drums[3].name = {};
        editLane (3, 0.66f);

        editor->saveSelectedDrum (3);
        ASSERT_TRUE (promptShown()) << c.what;
        EXPECT_EQ (editor->libraryPromptOverlay.titleLabel.getText(), "SHARED DRUM") << c.what;
        EXPECT_EQ (editor->libraryPromptOverlay.messageLabel.getText(), juce::String (c.expectedMessage).toUpperCase()) << c.what;
        EXPECT_EQ (promptButtons(), c.expectedButtons) << c.what;
        cancelPrompt();
    }

    // UPDATE ALL writes the shared drum in place; ONLY THIS KIT forks it.
    const auto hatFile = manager.getDrumPresetDirectory (3).getChildFile ("user-drum-hat.drum");
    // The loop ended on the kit of the nameless drum, so the hat's kit is loaded again. No patch
    // links it, so its prompt has UPDATE ALL at 0 and ONLY THIS KIT at 1.
    loadUser (userFile (Type::Kit, "user-kit-user-drum-hat.tamzokit"), Type::Kit);
    editLane (3, 0.7f);
    editor->saveSelectedDrum (3);
    clickPromptButton (0);
    EXPECT_EQ (manager.workingOrigins.drums[3].assetId, "user-drum-hat");
    // The tolerance is for 0.7f, which as a double is not exactly 0.7.
    EXPECT_NEAR ((double) readDocument (hatFile).getChild (0)["masterPitch"], 0.7, 1e-6);

    editLane (3, 0.75f);
    editor->saveSelectedDrum (3);
    clickPromptButton (1);
    EXPECT_TRUE (alerts.empty());
    EXPECT_NE (manager.workingOrigins.drums[3].assetId, "user-drum-hat");
    // Still 0.7 and not 0.75: the second edit went to the new drum alone.
    EXPECT_NEAR ((double) readDocument (hatFile).getChild (0)["masterPitch"], 0.7, 1e-6);

    // Lanes out of range act on the nearest one: without an origin, its save-as.
    manager.clearWorkingOriginsForHostState();
    // Lanes run from 0 to 8, so 12 becomes 8 and -3 becomes 0. The start folder of the dialog
    // shows which lane was used.
    editor->saveSelectedDrum (12);
    editor->saveSelectedDrum (-3);
    ASSERT_EQ (dialogs.size(), 2u);
    EXPECT_EQ (dialogs[0].request.startFile.getParentDirectory(), manager.getDrumPresetDirectory (8));
    EXPECT_EQ (dialogs[1].request.startFile.getParentDirectory(), manager.getDrumPresetDirectory (0));
}

// Only a path with a regular file behind it is written. A folder, or a path where nothing exists,
// counts as no file and leads to the dialog, although the editor has a name and category for it.
TEST_F (GuiEditorOverwriteSave, APatchSaveWritesItsFileOrOpensSaveAsWhenThereIsNone)
{
    // A folder, then a deleted file: the dialog.
    const auto folder = userFile (Type::Patch, "Folder.tamzopreset");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    editor->commitSavedCustomPresetState (folder, "Folder", "USER");
    editor->saveCurrentCustomPreset();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].request.title, "Save Preset As");

    const auto file = userFile (Type::Patch, "Mine.tamzopreset");
    editor->commitSavedCustomPresetState (file, "Mine", "USER");
    editor->saveCurrentCustomPreset();
    EXPECT_EQ (dialogs.size(), 2u);

    // An existing file is written under the processor's name, without a dialog or a prompt.
    ASSERT_TRUE (file.replaceWithText ("<PLOVEKState/>"));
    editLane (1, 0.2f);
    editor->saveCurrentCustomPreset();
    EXPECT_EQ (dialogs.size(), 2u);
    EXPECT_FALSE (promptShown());
    EXPECT_TRUE (alerts.empty());
    const auto saved = readDocument (file);
    // The placeholder text had no presetName, so this value can only come from the save.
    EXPECT_EQ (saved["presetName"].toString(), "Mine");
    EXPECT_EQ (editor->getCurrentPatchParts().patchName, "MINE");
    EXPECT_EQ (editor->getCurrentCustomPresetCategory(), "USER");
    EXPECT_EQ (manager.workingOrigins.patch.file, file);
}

// Without origins and without a patch file there is nothing to overwrite, so SAVE and SAVE AS must
// end in the same dialog for a tab. Drums also need a lane: with -1 nothing opens.
TEST_F (GuiEditorOverwriteSave, TheBrowserSaveActionFollowsItsTab)
{
    using Tab = PresetBrowserComponent::BrowserTab;
    manager.clearWorkingOriginsForHostState();
    editor->presetBrowser.onSave (Tab::drums, -1);
    EXPECT_TRUE (dialogs.empty());
    // Drums come last so that the final dialog belongs to lane 4, whose folder is checked after
    // the loop.
    const std::pair<Tab, const char*> rows[] = { { Tab::patches, "Save Preset As" }, { Tab::kits, "Save Kit As" },
                                                 { Tab::sequences, "Save Sequence As" }, { Tab::drums, "Save Drum As" } };
    for (const auto& [tab, title] : rows)
    {
        editor->presetBrowser.onSave (tab, 4);
        EXPECT_EQ (dialogs.back().request.title, title);
        editor->presetBrowser.onSaveAs (tab, 4);
        EXPECT_EQ (dialogs.back().request.title, title);
    }
    EXPECT_EQ (dialogs.back().request.startFile.getParentDirectory(), manager.getDrumPresetDirectory (4));
}
} // namespace
