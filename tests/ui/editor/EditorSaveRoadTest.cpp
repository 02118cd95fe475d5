/*
 * Takes an edited factory kit through the whole save: the prompt, a user kit, a patch that links
 * it, and a second processor that loads both back. The first test compares window snapshots from
 * before and after the prompt opens. The second compares the saved and the loaded kit in two ways,
 * by the content hash of the kit state and by the rendered sound of one kick hit.
 */
#include "support/BlockRunner.h"
#include "ui/editor/EditorSaveFixture.h"

namespace
{
using tamzo::test::readDocument;
using Type = TamzoPresetManager::PresetFileType;

// Cuts the full state down to its kit snapshot before hashing, so that two processors can be
// compared by their kits alone.
juce::String kitHashOf (const juce::ValueTree& state)
{
    return tamzo::presets::contentHash (tamzo::presets::buildSnapshotForPresetType (state, Type::Kit));
}

// One pad hit of the kick from the live state, MIDI mode so that no sequencer step joins in: its zero
// crossings (which follow its pitch) and its level over the first 250 ms.
struct Hit
{
    int crossings = 0;
    float rms = 0.0f;
};

// Leaves the processor prepared and in mode 1, and plays whatever kit is loaded at the call.
Hit measureKickHit (PLOVEKAudioProcessor& processor)
{
    processor.prepareToPlay (44100.0, 512);
    processor.setSequencerMode (1);
    // Queues one hit for lane 0, which the blocks rendered below pick up.
    processor.laneAuditionRequests[0].pendingCount.fetch_add (1);
    tamzo::test::BlockRunner runner (processor);
    Hit hit;
    double sumOfSquares = 0.0;
    float previous = 0.0f;
    // 21 blocks of 512 are 10752 samples, about 244 ms at 44.1 kHz.
    constexpr int blocks = 21;
    for (int block = 0; block < blocks; ++block)
    {
        runner.runBlock (512);
        const auto* samples = runner.lastBlock().getReadPointer (0);
        for (int i = 0; i < 512; ++i)
        {
            // Counts changes of sign, with zero taken as positive, so silence adds none. The
            // previous sample carries over from block to block, so a crossing on a block edge
            // counts too.
            hit.crossings += (previous < 0.0f) != (samples[i] < 0.0f) ? 1 : 0;
            previous = samples[i];
            sumOfSquares += samples[i] * samples[i];
        }
    }
    hit.rms = (float) std::sqrt (sumOfSquares / (blocks * 512));
    return hit;
}

class GuiEditorSaveRoad : public tamzo::test::EditorSaveTest
{
protected:
    void SetUp() override
    {
        // The editor must exist before it can be shown, and the prompt's buttons can be clicked
        // only on screen.
        openEditor();
        show (*editor);
    }

    // An edited factory kit, so that SAVE asks about it.
    void editTheFactoryKit()
    {
        ASSERT_TRUE (manager.loadFactoryPreset (0, false));
        // Lane 0 is the one measureKickHit plays, so this pitch is what the sound comparison
        // hears. The edits follow the load, which would otherwise replace them.
        editLane (0, 0.7f);
        editLane (4, 0.2f);
    }
};

TEST_F (GuiEditorSaveRoad, TheKitPromptDimsTheWindowOutsideItsPanelAndShowsUpperCaseTexts)
{
    editTheFactoryKit();
    // Taken before the prompt opens, as the base for the dimmed colours expected below.
    const auto before = snapshot (*editor);
    editor->saveEntireKit();
    ASSERT_TRUE (promptShown());
    const auto after = snapshot (*editor);

    auto& prompt = editor->libraryPromptOverlay;
    EXPECT_EQ (prompt.getBounds(), editor->getLocalBounds());
    const juce::Rectangle<int> panel (328, 283, 470, 178);
    // The panel is centred in the 1126 x 744 window: (1126 - 470) / 2 = 328 and (744 - 178) / 2 =
    // 283.
    EXPECT_EQ (prompt.getPanelBounds(), panel);
    EXPECT_EQ (prompt.titleLabel.getText(), "SHARED KIT");
    EXPECT_EQ (prompt.messageLabel.getText(),
               prompt.messageLabel.getText().toUpperCase());
    EXPECT_TRUE (prompt.messageLabel.getText().endsWith ("SAVE THESE CHANGES AS A LOCAL KIT FOR THIS PATCH?"));
    EXPECT_EQ (prompt.buttons[0].getButtonText(), "ONLY THIS PATCH");
    EXPECT_EQ (prompt.buttons[1].getButtonText(), "CANCEL");

    // Outside the panel and its shadow: what was there, under black at alpha 0x1F.
    const float keep = 1.0f - (float) 0x1f / 255.0f;
    int checked = 0;
    for (int y = 10; y < editor->getHeight(); y += 37)
    {
        for (int x = 10; x < editor->getWidth(); x += 41)
        {
            if (panel.expanded (12).contains (x, y))
                continue;
            const auto was = before.getPixelAt (x, y), now = after.getPixelAt (x, y);
            // Black at alpha 31/255 leaves 0.878 of each channel, so a value of 34 becomes about
            // 30.
            const auto expected = juce::Colour::fromFloatRGBA (was.getFloatRed() * keep, was.getFloatGreen() * keep,
                                                              was.getFloatBlue() * keep, 1.0f);
            EXPECT_TRUE (tamzo::test::coloursClose (now, expected, 3))
                << x << "," << y << " " << now.toDisplayString (true) << " vs " << expected.toDisplayString (true);
            ++checked;
        }
    }
    // The grid has 28 x 20 points, of which 60 fall in the panel and its margin, leaving 500. The
    // bound keeps the test from passing with hardly a point compared.
    EXPECT_GT (checked, 400);

    // Inside: the panel's own dark fill, not the window dimmed.
    const auto inside = after.getPixelAt (panel.getX() + 30, panel.getCentreY());
    EXPECT_LT (inside.getBrightness(), 0.16f);
}

TEST_F (GuiEditorSaveRoad, AnEditedFactoryKitSavedForThisPatchAndThePatchSavedAnewLoadBackInANewWindow)
{
    editTheFactoryKit();
    // Taken after the edits and before the save; the loads below are held against it.
    const auto savedKitHash = kitHashOf (processor->captureCurrentStateSnapshot());

    // 1. The protected factory kit, kept for this patch.
    editor->saveEntireKit();
    ASSERT_EQ (promptButtons(), juce::StringArray ({ "ONLY THIS PATCH", "CANCEL" }));
    clickPromptButton (0);
    // The message is built only when the assertion fails, and then alerts[0] exists.
    ASSERT_TRUE (alerts.empty()) << alerts[0].message;
    // A copy, so the later patch save cannot change what the checks below compare with.
    const auto kit = manager.workingOrigins.kit;
    ASSERT_TRUE (kit.assetId.startsWith ("user-kit-"));
    ASSERT_TRUE (kit.file.existsAsFile());
    EXPECT_FALSE (kit.isProtected());

    // 2. The patch under a new name links that kit.
    editor->showSaveCustomPresetAs();
    // No extension is given here, yet the file is expected with .tamzopreset.
    answerWithName ("Road Patch");
    ASSERT_TRUE (alerts.empty()) << alerts[0].message;
    const auto patchFile = userFile (Type::Patch, "Road Patch.tamzopreset");
    ASSERT_TRUE (patchFile.existsAsFile());
    EXPECT_EQ (readDocument (patchFile)["linkedKitId"].toString(), kit.assetId);
    EXPECT_EQ (editor->getCurrentPatchParts().patchName, "ROAD PATCH");

    // 3. A new processor and window list both under USER and load them back to the saved sound.
    auto second = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    PLOVEKAudioProcessorEditor secondEditor (*second);
    // The browser lists are read only once the scan is in.
    pumpUntil ([&] { return secondEditor.isLibraryIndexReady(); }, 10000.0);
    ASSERT_TRUE (secondEditor.isLibraryIndexReady());

    const auto listed = [] (const std::vector<PresetBrowserComponent::BrowserItem>& items, const juce::String& id)
    { return std::any_of (items.begin(), items.end(), [&] (const auto& item) { return item.id == id; }); };
    auto& browser = secondEditor.presetBrowser;
    EXPECT_TRUE (listed (browser.kitItems["USER"], kit.assetId));
    EXPECT_TRUE (listed (browser.patchItems["USER"], readDocument (patchFile)["presetId"].toString()));

    auto& library = *second->presetManager;
    // The new processor must start with another kit, or the equality after the load would prove
    // nothing.
    ASSERT_NE (kitHashOf (second->captureCurrentStateSnapshot()), savedKitHash);
    ASSERT_TRUE (library.loadUserPreset (kit.file, Type::Kit, -1, false).wasOk());
    EXPECT_EQ (kitHashOf (second->captureCurrentStateSnapshot()), savedKitHash);

    // Back to the unedited kit, both to measure its hit and so that the patch load has a kit to
    // change.
    ASSERT_TRUE (library.loadFactoryPreset (0, false));
    const auto factoryHit = measureKickHit (*second);
    ASSERT_TRUE (library.loadBrowsablePresetFile (patchFile).wasOk());
    EXPECT_EQ (kitHashOf (second->captureCurrentStateSnapshot()), savedKitHash);
    EXPECT_EQ (library.workingOrigins.kit.assetId, kit.assetId);

    // The loaded patch sounds as the edited kit did when it was saved, not as the factory kit.
    const auto savedHit = measureKickHit (*processor);
    const auto loadedHit = measureKickHit (*second);
    // Rules out silence, for which the comparisons below would mean little.
    ASSERT_GT (savedHit.rms, 1.0e-3f);
    EXPECT_NEAR (loadedHit.rms, savedHit.rms, savedHit.rms * 0.01f);
    EXPECT_NEAR (loadedHit.crossings, savedHit.crossings, 2);
    // More than twice the tolerance of 2 above: a loaded hit within 2 crossings of the saved one
    // is then more than 2 away from the factory one.
    EXPECT_GT (std::abs (factoryHit.crossings - savedHit.crossings), 4)
        << factoryHit.crossings << " " << savedHit.crossings;
}
} // namespace
