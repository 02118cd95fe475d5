/*
 * Runs an editor built by the shared fixture through its save-as dialogs, its preset browser and
 * its library menus, and checks both what lands on disk and what the editor then shows. A save
 * call appends an entry to `dialogs`; the test inspects that request, then answers it, and the
 * answer starts the actual write. Failures arrive in `alerts`, while successful saves move the
 * working origins in `manager` to the new id and file. Scans and menus finish on the message loop,
 * so tests pump it before looking at their results. Both lists keep growing within a test, so
 * checks read the newest entry or clear the list first.
 */
#include "ui/editor/EditorSaveFixture.h"

namespace
{
using tamzo::test::makeKit;
using tamzo::test::readDocument;
using Type = TamzoPresetManager::PresetFileType;
using Tab = PresetBrowserComponent::BrowserTab;

TEST (SaveDialogStem, CleansOnlyWhatAFileNameCannotHold)
{
    // Replacement is one for one: the six forbidden characters in a row give six dashes, and a
    // carriage return plus line feed gives two spaces. Outer blanks go, inner double spaces stay,
    // and a name with nothing left becomes "Untitled".
    const std::pair<const char*, const char*> cases[] = {
        { "  Big Room  ", "Big Room" },   { "A/B:C", "A-B-C" },       { "Tab\there", "Tab here" },
        { "   ", "Untitled" },            { "", "Untitled" },         { "What??", "What--" },
        { "Two  spaces", "Two  spaces" }, { "\\*\"<>|", "------" },   { "Line\r\nbreak", "Line  break" },
        { "\t\n", "Untitled" },           { "v1.2 (Dry)", "v1.2 (Dry)" },
    };
    for (const auto& [name, stem] : cases)
        EXPECT_EQ (tamzo::presets::visibleSaveDialogStem (name), stem) << name;
}

class GuiEditorSaveAs : public tamzo::test::EditorSaveTest
{
protected:
    void SetUp() override { openEditor(); }

    // The lock ends with this helper, so a following editor call can take it. JUCE's SpinLock is
    // not re-entrant, and holding it across such a call could hang the test.
    void setPresetName (const juce::String& name)
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->presetName = name;
    }

    // A kit document stores its display name under `presetName`, which may differ from the name of
    // the file.
    juce::String kitNameIn (const juce::File& file) const { return readDocument (file)["presetName"].toString(); }
};

TEST_F (GuiEditorSaveAs, EachDialogProposesACleanedNameInItsFolder)
{
    const int patchFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::warnAboutOverwriting;
    // "Manual" in any letter case counts as no name, just like an empty or blank one, so all four
    // propose "Default Patch".
    for (const auto* name : { "Manual", "mAnUaL", "", "  " })
    {
        setPresetName (name);
        editor->showSaveCustomPresetAs();
        const auto& request = dialogs.back().request;
        EXPECT_EQ (request.title, "Save Preset As");
        EXPECT_EQ (request.startFile, userFile (Type::Patch, "Default Patch.tamzopreset")) << name;
        EXPECT_EQ (request.wildcard, TamzoPresetManager::getPresetFileWildcard (Type::Patch));
        EXPECT_EQ (request.flags, patchFlags);
    }
    // The outer spaces are trimmed and the slash becomes a dash, giving "Late-Night".
    setPresetName ("  Late/Night  ");
    editor->showSaveCustomPresetAs();
    EXPECT_EQ (dialogs.back().request.startFile, userFile (Type::Patch, "Late-Night.tamzopreset"));

    // Kit: the suggested preset name without an origin, "Current Kit" for an origin without a name.
    manager.clearWorkingOriginsForHostState();
    editor->showSaveEntireKitAs();
    EXPECT_EQ (dialogs.back().request.title, "Save Kit As");
    EXPECT_EQ (dialogs.back().request.startFile.getFileName(),
               tamzo::presets::visibleSaveDialogStem (manager.getSuggestedPresetName()) + ".tamzokit");
    // Unlike the patch dialog, this one does not ask about overwriting, so the editor itself has
    // to refuse a kit name that is taken.
    EXPECT_EQ (dialogs.back().request.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles);
    // An id with no name is enough to count as an origin, which switches the proposal from the
    // suggested preset name to the fixed fallback.
    manager.workingOrigins.kit.assetId = "user-kit-x";
    editor->showSaveEntireKitAs();
    EXPECT_EQ (dialogs.back().request.startFile, userFile (Type::Kit, "Current Kit.tamzokit"));

    manager.workingOrigins.sequence.assetId = "user-sequence-x";
    editor->showSaveSequenceAs();
    EXPECT_EQ (dialogs.back().request.title, "Save Sequence As");
    EXPECT_EQ (dialogs.back().request.startFile, userFile (Type::Sequence, "Current Sequence.tamzoseq"));

    manager.workingOrigins.drums[3].assetId = "user-drum-x";
    // Cleaning applies to drum origins too: the leading space is dropped and the question mark
    // becomes a dash, giving "Ride-".
    manager.workingOrigins.drums[3].name = " Ride?";
    editor->showSaveSelectedDrumAs (3);
    const auto& drum = dialogs.back().request;
    EXPECT_EQ (drum.title, "Save Drum As");
    // The pad index selects the folder, and the proposal uses the .drum extension although the
    // wildcard also accepts two others.
    EXPECT_EQ (drum.startFile, manager.getDrumPresetDirectory (3).getChildFile ("Ride-.drum"));
    EXPECT_EQ (drum.wildcard, "*.drum;*.tamzodrum;*.tamzovoice");
}

TEST_F (GuiEditorSaveAs, TheProposedFileKeepsTheUncleanedNameAndATypedNameIsUsedAsTyped)
{
    manager.workingOrigins.kit.assetId = "user-kit-x";
    struct Case
    {
        const char* origin;
        const char* typed;   // the file name the user leaves in the dialog
        const char* file;    // what is written
        const char* name;    // the kit's name
    };
    // The first two rows type the proposed name back. "Dusk/Dawn" is proposed as
    // "Dusk-Dawn.tamzokit", and "dusk-DAWN.tamzokit" matches it regardless of case, so the kit
    // keeps its slash while the file keeps the typed case. The other rows differ from the
    // proposal, so the typed stem becomes the name; a missing or foreign extension ends up as
    // .tamzokit. Each row must write a different file, because a kit clash is refused.
    const Case cases[] = {
        { "A/B: C", "A-B- C.tamzokit", "A-B- C.tamzokit", "A/B: C" },
        { "Dusk/Dawn", "dusk-DAWN.tamzokit", "dusk-DAWN.tamzokit", "Dusk/Dawn" },
        { "Dusk/Dawn", "Other", "Other.tamzokit", "Other" },
        { "Dusk/Dawn", "Foreign.txt", "Foreign.tamzokit", "Foreign" },
    };
    for (const auto& c : cases)
    {
        // Each save replaces this id with a newly made one, so it is set again to start every row
        // from the same origin.
        manager.workingOrigins.kit.assetId = "user-kit-x";
        manager.workingOrigins.kit.name = c.origin;
        editor->showSaveEntireKitAs();
        answerWithName (c.typed);
        EXPECT_TRUE (alerts.empty()) << c.typed;
        const auto file = userFile (Type::Kit, c.file);
        ASSERT_TRUE (file.existsAsFile()) << c.typed;
        EXPECT_EQ (kitNameIn (file), c.name) << c.typed;
        const auto id = readDocument (file)["kitId"].toString();
        // The prefix is checked rather than the full id, which is generated during the save.
        EXPECT_TRUE (id.startsWith ("user-kit-")) << id;
        EXPECT_TRUE (file.isAChildOf (home.folder()));
        // The working origin must follow the save, taking both the id written in the document and
        // the file's location.
        EXPECT_EQ (manager.workingOrigins.kit.assetId, id);
        EXPECT_EQ (manager.workingOrigins.kit.file, file);
        EXPECT_EQ (editor->getCurrentPatchParts().kitName, juce::String (c.name).toUpperCase());
        EXPECT_FALSE (editor->hasOpenSaveDialog());
    }
}

TEST_F (GuiEditorSaveAs, KitSequenceAndDrumClashesAreRefusedAndWriteNothing)
{
    struct Case
    {
        Type type;
        juce::File existing;
        const char* message;
    };
    const Case cases[] = {
        { Type::Kit, userFile (Type::Kit, "Taken.tamzokit"), "A Kit with that name already exists. Choose a different name." },
        { Type::Sequence, userFile (Type::Sequence, "Taken.tamzoseq"),
          "A Sequence with that name already exists. Choose a different name." },
        { Type::Drum, manager.getDrumPresetDirectory (1).getChildFile ("Taken.drum"),
          "A Drum with that name already exists. Choose a different name." },
    };
    for (const auto& c : cases)
    {
        // The library folder may not exist yet, and the clashing file has to be planted before the
        // save is tried.
        c.existing.getParentDirectory().createDirectory();
        ASSERT_TRUE (c.existing.replaceWithText ("mine"));
        // Taken after planting, so the comparison below shows only what the refused save itself
        // changed.
        const auto before = libraryFiles();
        // Without this the alert from the previous row would still be counted, and the size check
        // of one would fail from the second row on.
        alerts.clear();
        if (c.type == Type::Kit)
            editor->showSaveEntireKitAs();
        else if (c.type == Type::Sequence)
            editor->showSaveSequenceAs();
        else
            editor->showSaveSelectedDrumAs (1);
        // The name is typed without an extension, so the clash appears only once the save has
        // added the one for its type.
        answerWithName ("Taken");
        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0].title, "SAVE FAILED");
        EXPECT_EQ (alerts[0].message, c.message);
        EXPECT_EQ (libraryFiles(), before);
        // A refusal also ends the dialog; the user has to start the save again to choose another
        // name.
        EXPECT_FALSE (editor->hasOpenSaveDialog());
    }
}

TEST_F (GuiEditorSaveAs, APatchIsOverwrittenOnlyWhereTheDialogAskedFirst)
{
    const auto existing = userFile (Type::Patch, "Existing.tamzopreset");
    existing.getParentDirectory().createDirectory();
    ASSERT_TRUE (existing.replaceWithText ("someone's patch"));

    // The extension added after the dialog names a file the dialog never showed: refused.
    editor->showSaveCustomPresetAs();
    answerWithName ("Existing");
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].title, "PRESET SAVE FAILED");
    EXPECT_EQ (alerts[0].message, "A Patch with that name already exists. Choose a different name.");
    EXPECT_EQ (existing.loadFileAsString(), "someone's patch");
    // A refused save must not make the existing file the current patch, or a later save could
    // write to it.
    EXPECT_TRUE (editor->getCurrentCustomPresetFile().getFullPathName().isEmpty());

    // The file the dialog confirmed is written over.
    editor->showSaveCustomPresetAs();
    answerWithName ("Existing.tamzopreset");
    // The count is still one from the refusal above, so the second save raised no alert of its
    // own.
    EXPECT_EQ (alerts.size(), 1u);
    EXPECT_EQ (readDocument (existing)["presetName"].toString(), "Existing");
    EXPECT_EQ (editor->getCurrentCustomPresetFile(), existing);
    EXPECT_EQ (editor->getCurrentPatchParts().patchName, "EXISTING");
    // This lock lasts to the end of the test, so it is taken after the last editor call and covers
    // just the two processor fields.
    const juce::SpinLock::ScopedLockType lock (processor->stateLock);
    EXPECT_EQ (processor->presetName, "Existing");
    EXPECT_EQ (processor->presetCategory, "USER");
}

TEST_F (GuiEditorSaveAs, ADrumIsReadBackAndASequenceSaveWithoutAPatchFileRewritesNoPatch)
{
    // Gives the voice a recognisable value, so the file can be shown to hold the current pad
    // state.
    processor->updateDrumVoiceState (6, [] (auto& voice) { voice.masterPitch = 0.27f; });
    editor->showSaveSelectedDrumAs (6);
    answerWithName ("Low Tom");
    ASSERT_TRUE (alerts.empty());
    const auto file = manager.getDrumPresetDirectory (6).getChildFile ("Low Tom.drum");
    const auto& origin = manager.workingOrigins.drums[6];
    EXPECT_EQ (origin.file, file);
    EXPECT_TRUE (origin.assetId.startsWith ("user-drum-"));
    // The origin's state has to equal what a fresh read of the file yields, so later comparisons
    // against the origin start from the saved form.
    EXPECT_TRUE (origin.state.isEquivalentTo (readDocument (file)));
    // The pitch was set as a float, and 0.27f differs from the double 0.27 by about 1e-8, so an
    // exact comparison would fail.
    EXPECT_NEAR ((double) readDocument (file).getChild (0)["masterPitch"], 0.27, 1e-6);
    EXPECT_EQ (editor->getCurrentPatchParts().drumNames[6], "LOW TOM");

    // A factory patch has no file to rewrite.
    ASSERT_TRUE (manager.loadFactoryPreset (0, false));
    // Counted after the drum save and the factory load, so the difference belongs to the sequence
    // save alone.
    const auto before = libraryFiles();
    editor->showSaveSequenceAs();
    answerWithName ("Groove");
    EXPECT_TRUE (alerts.empty());
    EXPECT_TRUE (userFile (Type::Sequence, "Groove.tamzoseq").existsAsFile());
    // Exactly one more file means the sequence was written and no patch file was created beside
    // it.
    EXPECT_EQ (libraryFiles().size(), before.size() + 1);
    EXPECT_EQ (editor->getCurrentPatchParts().sequenceName, "GROOVE");
}

TEST_F (GuiEditorSaveAs, ASavedPatchIsListedByARescanAndAKitSavedAsAfterwardsIsLinkedFromIt)
{
    editor->showSaveCustomPresetAs();
    answerWithName ("Host");
    const auto patchFile = userFile (Type::Patch, "Host.tamzopreset");
    ASSERT_TRUE (patchFile.existsAsFile());
    const auto patchId = readDocument (patchFile)["presetId"].toString();
    auto& patches = editor->presetBrowser.patchItems;
    // The list is filled by a scan that completes on the message loop. The emptiness test comes
    // first because front() on an empty list is undefined.
    pumpUntil ([&] { return ! patches["USER"].empty() && patches["USER"].front().id == patchId; });
    ASSERT_FALSE (patches["USER"].empty());
    EXPECT_EQ (patches["USER"].front().id, patchId);

    editor->showSaveEntireKitAs();
    answerWithName ("Fresh Kit");
    ASSERT_TRUE (alerts.empty());
    // The same kit id must appear in three places: the patch's link, the working origin and the
    // kit file. A save that updated the patch with an older id would break the link.
    EXPECT_EQ (readDocument (patchFile)["linkedKitId"].toString(), manager.workingOrigins.kit.assetId);
    EXPECT_EQ (readDocument (userFile (Type::Kit, "Fresh Kit.tamzokit"))["kitId"].toString(), manager.workingOrigins.kit.assetId);
}

TEST_F (GuiEditorSaveAs, AKitWhosePatchCannotBeRelinkedStaysSavedAndTheFailureIsShown)
{
    editor->showSaveCustomPresetAs();
    answerWithName ("Broken");
    const auto patchFile = userFile (Type::Patch, "Broken.tamzopreset");
    // The patch is still the editor's current one, but its file can no longer be parsed, so the
    // relinking step after the kit save has to fail.
    ASSERT_TRUE (patchFile.replaceWithText ("not a patch"));
    // The shown kit name and the kit tab's category are recorded before the save, to prove that
    // the failure leaves both as they were.
    const auto shownBefore = editor->getCurrentPatchParts().kitName;
    const auto kitTabBefore = editor->presetBrowser.tabStates[(size_t) Tab::kits].category;

    editor->showSaveEntireKitAs();
    answerWithName ("Kept Kit");
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].title, "SAVE FAILED");
    EXPECT_EQ (alerts[0].message, "Could not read the current Patch.");
    const auto kitFile = userFile (Type::Kit, "Kept Kit.tamzokit");
    EXPECT_TRUE (kitFile.existsAsFile());
    // The kit is written and becomes the working origin before the patch is relinked, so the
    // failure does not undo it.
    EXPECT_EQ (manager.workingOrigins.kit.file, kitFile);
    EXPECT_EQ (editor->getCurrentPatchParts().kitName, shownBefore);
    EXPECT_EQ (editor->presetBrowser.tabStates[(size_t) Tab::kits].category, kitTabBefore);
    // The unreadable patch is left exactly as found rather than being replaced by a new document.
    EXPECT_EQ (patchFile.loadFileAsString(), "not a patch");
}

TEST_F (GuiEditorSaveAs, ASecondDialogReplacesTheFirstAndACancelWritesNothing)
{
    editor->showSaveEntireKitAs();
    editor->showSaveSequenceAs();
    ASSERT_EQ (dialogs.size(), 2u);
    // Opening the sequence dialog closes the kit dialog, so at most one of the two can still be
    // answered.
    EXPECT_FALSE (*dialogs[0].open);
    EXPECT_TRUE (*dialogs[1].open);
    EXPECT_TRUE (editor->hasOpenSaveDialog());

    const auto before = libraryFiles();
    // An empty File is how a cancelled dialog answers.
    dialogs[1].answer (juce::File());
    EXPECT_FALSE (*dialogs[1].open);
    EXPECT_FALSE (editor->hasOpenSaveDialog());
    EXPECT_EQ (libraryFiles(), before);
    EXPECT_TRUE (alerts.empty());

    // An answer after the editor closed does nothing.
    editor->showSaveEntireKitAs();
    // The callback is copied so that it can still be called once the editor is gone. It must
    // notice that the editor no longer exists instead of using it.
    auto answer = dialogs.back().answer;
    editor.reset();
    answer (userFile (Type::Kit, "Late.tamzokit"));
    EXPECT_FALSE (userFile (Type::Kit, "Late.tamzokit").exists());
}

//==============================================================================
class GuiEditorPublishing : public tamzo::test::EditorSaveTest
{
protected:
    void SetUp() override { openEditor(); }

    // Returns the editor's own browser, so the reference is valid only while `editor` is alive.
    PresetBrowserComponent& browser() { return editor->presetBrowser; }
};

TEST_F (GuiEditorPublishing, ASavedClapIsListedAndSelectedUnderClapWhateverLaneTheBrowserWasOpenedFor)
{
    show (*editor);
    // The browser is opened for lane 0 while the save is for pad 4, so the lane type and the
    // filter must both move to type 2 for the new drum to be listed.
    browser().open (Tab::drums, 0, {});
    editor->showSaveSelectedDrumAs (4);
    answerWithName ("Snap");
    ASSERT_TRUE (alerts.empty());

    const auto id = manager.workingOrigins.drums[4].assetId;
    EXPECT_EQ (browser().laneDrumType, 2);
    EXPECT_EQ (browser().drumFilterType, 2);
    EXPECT_EQ (browser().tabStates[(size_t) Tab::drums].category, "USER");
    const auto& rows = browser().compatibleDrumItems;
    const int selected = browser().tabStates[(size_t) Tab::drums].selectedIndex;
    // A selection of -1, or one past the end, stops the test here before it is used as an index.
    ASSERT_TRUE (juce::isPositiveAndBelow (selected, (int) rows.size()));
    EXPECT_EQ (rows[(size_t) selected].id, id);
}

TEST_F (GuiEditorPublishing, ADrumSavedWhileAnotherTabShowsIsSelectedOnItsOwnRowNotTheHeadingAbove)
{
    // A hat lane takes three types, so its list starts with a heading row.
    browser().open (Tab::patches, -1, {});
    // Two drums are saved so that the list has rows to confuse. An index counted without the
    // heading would land one row too high, on the heading or on the other drum.
    for (const auto* name : { "Hat A", "Hat B" })
    {
        editor->showSaveSelectedDrumAs (2);
        answerWithName (name);
    }
    ASSERT_TRUE (alerts.empty());
    // The origin now belongs to the second save, so "Hat B" is the row that must be selected.
    const auto id = manager.workingOrigins.drums[2].assetId;
    EXPECT_EQ (browser().currentTab, Tab::patches);

    // The saves left the patches tab showing; switching now reveals whether the stored index fits
    // the list as displayed, heading included.
    browser().selectTab (Tab::drums);
    const auto& shown = browser().getActiveItems();
    const int selected = browser().tabStates[(size_t) Tab::drums].selectedIndex;
    ASSERT_TRUE (juce::isPositiveAndBelow (selected, (int) shown.size()));
    EXPECT_FALSE (shown[(size_t) selected].isHeader);
    EXPECT_EQ (shown[(size_t) selected].id, id);

    // A saved kit: the kit tab's selection is written, the shown tab is left alone.
    browser().selectTab (Tab::patches);
    // A non-zero offset acts as a marker: if publishing the kit reset the view of the shown tab,
    // it would not stay at 3.
    browser().scrollOffset = 3;
    editor->showSaveEntireKitAs();
    answerWithName ("Published Kit");
    const auto& kitState = browser().tabStates[(size_t) Tab::kits];
    EXPECT_EQ (kitState.category, "USER");
    EXPECT_EQ (browser().kitItems["USER"][(size_t) kitState.selectedIndex].id, manager.workingOrigins.kit.assetId);
    EXPECT_EQ (browser().scrollOffset, 3);
}

TEST_F (GuiEditorPublishing, AnInternalAssetOrOneWithoutAnIdAsksForARescanInstead)
{
    // A scan still running from the editor's opening could raise the counter later and pass for
    // the rescan expected here.
    settleScans();
    auto kit = makeKit ("user-kit-hidden", 0.5, "Hidden");
    // The two trees cover both reasons not to insert an asset directly: a role of "internal", and
    // a missing id by which to select it.
    kit.setProperty ("assetRole", "internal", nullptr);
    auto nameless = makeKit ("", 0.5, "No Id");
    nameless.removeProperty ("kitId", nullptr);

    for (const auto& tree : { kit, nameless })
    {
        // Starts from a known selection, so the check below can tell that publishing did not
        // switch the tab to "USER".
        browser().tabStates[(size_t) Tab::kits] = { "FACTORY", 0 };
        const int before = scans;
        manager.workingOrigins.kit.state = tree;
        manager.workingOrigins.kit.file = write (userFile (Type::Kit, "Hidden.tamzokit"), tree);
        // Called directly, without a dialog, so the prepared origin is published as it stands. The
        // -1 stands in for the pad index, which a kit does not have.
        editor->publishCurrentSharedAssetLibraryMutation (Type::Kit, -1);
        // Looked at before the loop runs: the rescan may list the file by itself as soon as it is in.
        for (const auto& item : browser().kitItems["USER"])
            EXPECT_NE (item.name, tree["presetName"].toString());
        pumpUntil ([&] { return scans > before; });
        EXPECT_GT ((int) scans, before);
        EXPECT_EQ (browser().tabStates[(size_t) Tab::kits].category, "FACTORY");
        // Lets this round's scans finish, so the next round's counter starts from a settled value.
        settleScans();
    }
}

//==============================================================================
class GuiEditorLibraryMenus : public tamzo::test::EditorSaveTest
{
protected:
    void SetUp() override
    {
        openEditor();
        show (*editor);
        // Drops the origins left by opening the editor, so each menu test starts without a working
        // asset.
        manager.clearWorkingOriginsForHostState();
    }

    // The menu appears as a modal component once the message loop has run. Index 0 is the topmost
    // one, and the result is null if none appeared, so callers assert on it before use.
    static juce::Component* openMenu()
    {
        pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; });
        return juce::ModalComponentManager::getInstance()->getModalComponent (0);
    }

    // The rows of the open menu: the item texts, "-" for a separator, and each row's height.
    static std::vector<std::pair<juce::String, int>> rowsOf (juce::Component& menu)
    {
        std::vector<std::pair<juce::String, int>> rows;
        for (auto* child : menu.getChildren())
        {
            // Hidden or zero-height children are not rows and would upset the comparison of
            // counts.
            if (! child->isVisible() || child->getHeight() == 0)
                continue;
            auto* handler = child->getAccessibilityHandler();
            rows.emplace_back (handler != nullptr ? handler->getTitle() : juce::String ("-"), child->getHeight());
        }
        return rows;
    }

    // Picks the menu's nth item (separators not counted) with the keys.
    void choose (juce::Component& menu, int item)
    {
        // The first press highlights the first item, so item n needs n + 1 presses: item 2 of the
        // save-kit menu takes three and lands on "Save patch", as the keys pass over the
        // separator.
        for (int i = 0; i <= item; ++i)
            menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        // Work queued as the menu closes may still be waiting, so the loop runs a little longer
        // before the caller checks what the choice did.
        pump (50);
    }
};

TEST_F (GuiEditorLibraryMenus, EachButtonOpensItsItemsInTheMediumWeightWithTwentyEightPixelRows)
{
    const std::pair<SequencerActionButton*, std::vector<juce::String>> menus[] = {
        { &editor->saveKitButton, { "Save entire kit", "Save this drum", "-", "Save patch" } },
        { &editor->loadKitButton, { "Load entire kit", "Load this drum", "-", "Load patch" } },
        { &editor->saveSequenceButton, { "Save sequence", "-", "Save patch" } },
        { &editor->loadSequenceButton, { "Load sequence", "-", "Load patch", "Load kit" } },
    };
    for (const auto& [button, expected] : menus)
    {
        // Plants a leftover width of 40. Opening the menu has to clear it, or the rows would be
        // squeezed below the minimum width checked further down.
        editor->getMenuLookAndFeel()->fixedItemWidth = 40;
        button->onClick();
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (editor->getMenuLookAndFeel()->fontWeight, SoundsMenuLookAndFeel::FontWeight::medium);
        EXPECT_FALSE (editor->getMenuLookAndFeel()->fixedItemWidth.has_value());
        EXPECT_GE (menu->getWidth(), 155);

        const auto rows = rowsOf (*menu);
        // The sizes must match before the loop uses one index for both lists.
        ASSERT_EQ (rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (expected[i] == "-")
            {
                // Separators are told apart by height as well, since the 28 pixel rule applies to
                // items alone.
                EXPECT_NE (rows[i].second, 28);
                continue;
            }
            EXPECT_EQ (rows[i].first, expected[i]);
            EXPECT_EQ (rows[i].second, 28) << expected[i];
        }

        // Escape dismisses without a choice; the look goes back to semi-bold.
        menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        pump (50);
        EXPECT_EQ (editor->getMenuLookAndFeel()->fontWeight, SoundsMenuLookAndFeel::FontWeight::semiBold);
        // Dismissing the menu must not start any of the saves it offers.
        EXPECT_TRUE (dialogs.empty());
    }
}

TEST_F (GuiEditorLibraryMenus, TheChosenSaveRunsAndSaveThisDrumTakesThePadSelectedWhenTheChoiceArrives)
{
    struct Case
    {
        SequencerActionButton* button;
        int item;
        const char* title;
    };
    // Item numbers leave separators out, so "Save patch" is 2 in the kit menu and 1 in the
    // sequence menu. Neighbouring rows expect different titles, so a dialog left from the previous
    // row cannot satisfy the check.
    const Case cases[] = { { &editor->saveKitButton, 0, "Save Kit As" },
                           { &editor->saveKitButton, 2, "Save Preset As" },
                           { &editor->saveSequenceButton, 0, "Save Sequence As" },
                           { &editor->saveSequenceButton, 1, "Save Preset As" } };
    for (const auto& c : cases)
    {
        c.button->onClick();
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        choose (*menu, c.item);
        ASSERT_FALSE (dialogs.empty()) << c.title;
        EXPECT_EQ (dialogs.back().request.title, c.title);
        EXPECT_EQ (editor->getMenuLookAndFeel()->fontWeight, SoundsMenuLookAndFeel::FontWeight::semiBold);
    }

    editor->saveKitButton.onClick();
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    // The pad changes while the menu is already open. The drum folder must then be that of pad 6,
    // which shows that the pad is read when the choice arrives and not when the menu opens.
    editor->handlePadSelected (6);
    choose (*menu, 1);
    EXPECT_EQ (dialogs.back().request.title, "Save Drum As");
    EXPECT_EQ (dialogs.back().request.startFile.getParentDirectory(), manager.getDrumPresetDirectory (6));
}
TEST_F (GuiEditorLibraryMenus, TheChosenLoadOpensTheBrowserOnItsTab)
{
    struct Case
    {
        SequencerActionButton* button;
        int item;
        Tab tab;
    };
    // As with the saves, separators are not counted: item 2 of the load-sequence menu is "Load
    // kit". No two neighbouring rows share a tab, so a choice that left the tab unchanged would be
    // noticed.
    const Case cases[] = { { &editor->loadKitButton, 0, Tab::kits },        { &editor->loadKitButton, 1, Tab::drums },
                           { &editor->loadKitButton, 2, Tab::patches },     { &editor->loadSequenceButton, 0, Tab::sequences },
                           { &editor->loadSequenceButton, 1, Tab::patches }, { &editor->loadSequenceButton, 2, Tab::kits } };
    for (const auto& c : cases)
    {
        c.button->onClick();
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        choose (*menu, c.item);
        EXPECT_TRUE (editor->presetBrowser.isVisible()) << c.item;
        EXPECT_EQ (editor->presetBrowser.currentTab, c.tab) << c.item;
        // Closed after each row, so the visibility check in the next one depends on that row's own
        // choice.
        editor->presetBrowser.close();
    }
}
} // namespace
