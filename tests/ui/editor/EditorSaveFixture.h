/*
 * Gives each test its own processor and preset manager, and opens an editor whose library scan,
 * alert and save dialog hooks are lambdas that count or record. A test calls openEditor first,
 * starts a save, then carries it on with clickPromptButton or answerWithName. The helpers that
 * write files or edit lanes go straight to the manager and the processor and need no editor, while
 * the prompt helpers read the open one. Comparing libraryFiles from before and after an action
 * shows whether it touched the disk.
 */
#pragma once

#include "library/PresetDocuments.h"
#include "support/GuiTest.h"
#include "support/LibraryFixtures.h"
#include "support/TestEnvironment.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tamzo::test
{
// An editor over a processor in its own temporary home, whose save dialogs and alerts the test
// answers and reads: every dialog opened is kept with its request, every alert with its texts.
class EditorSaveTest : public GuiTest
{
protected:
    using Type = TamzoPresetManager::PresetFileType;

    struct Alert
    {
        juce::String title, message;
    };

    struct Dialog
    {
        tamzo::ui::SaveDialogRequest request;
        std::function<void (const juce::File&)> answer;
        // Shared with the FakeDialog, so a test can still read it after the editor has destroyed
        // the dialog.
        std::shared_ptr<bool> open;
    };

    struct FakeDialog : tamzo::ui::SaveDialog
    {
        explicit FakeDialog (std::shared_ptr<bool> flag) : open (std::move (flag)) {}
        ~FakeDialog() override { *open = false; }
        std::shared_ptr<bool> open;
    };

    // Declared before the processor, so that it exists when the processor is built and outlives
    // it.
    TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = makeProcessor (Wrapper::standalone);
    // Bound to the processor made above; a test that replaced the processor would leave this
    // reference dangling.
    TamzoPresetManager& manager = *processor->presetManager;
    // Atomic, so that the scan function may count from whichever thread it is called on.
    std::atomic<int> scans { 0 };
    std::unique_ptr<PLOVEKAudioProcessorEditor> editor;
    std::vector<Alert> alerts;
    std::vector<Dialog> dialogs;

    // A new editor whose first library scan has arrived.
    void openEditor()
    {
        // Closes the old editor before the new one is built; assigning alone would have two on the
        // processor at once.
        editor.reset();
        editor = std::make_unique<PLOVEKAudioProcessorEditor> (
            *processor,
            [this] (PLOVEKAudioProcessor& p, bool scan, int generation, const std::function<bool()>& cancel,
                    const std::function<void (tamzo::presets::StartupIdentity)>& identity)
            {
                ++scans;
                return buildPresetMetadataSnapshot (p, scan, generation, cancel, identity);
            });
        editor->showAlert = [this] (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)
        { alerts.push_back ({ title, message }); };
        editor->launchSaveDialog = [this] (const tamzo::ui::SaveDialogRequest& request, std::function<void (const juce::File&)> answer)
        {
            // Each dialog has its own flag, which starts true and turns false when that dialog is
            // destroyed.
            auto open = std::make_shared<bool> (true);
            dialogs.push_back ({ request, std::move (answer), open });
            return std::make_unique<FakeDialog> (open);
        };
        // The wait also ends after ten seconds without an index, hence the assertion after it.
        pumpUntil ([this] { return editor->isLibraryIndexReady(); }, 10000.0);
        ASSERT_TRUE (editor->isLibraryIndexReady());
    }

    void TearDown() override
    {
        // The hooks capture this fixture, and alerts and dialogs, declared after the editor, would
        // be destroyed before it. Closing it here keeps them alive for as long as it can call.
        editor.reset();
        GuiTest::TearDown();
    }

    // Waits for the scans asked for so far to be delivered.
    void settleScans() { pump (300); }

    // Answers the newest dialog with a file of that name in the folder it proposed.
    void answerWithName (const juce::String& fileName)
    {
        // A failed assertion returns from this helper only; the calling test goes on.
        ASSERT_FALSE (dialogs.empty());
        auto& dialog = dialogs.back();
        ASSERT_TRUE (*dialog.open);
        dialog.answer (dialog.request.startFile.getSiblingFile (fileName));
    }

    juce::File userFile (Type type, const juce::String& relativePath) const
    {
        return manager.getUserPresetDirectory (type).getChildFile (relativePath);
    }

    juce::File write (const juce::File& file, const juce::ValueTree& tree) const
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (tree.toXmlString()));
        return file;
    }

    // A user patch that links the kit and the sequence.
    juce::File writePatchLinking (const juce::String& name, const juce::String& kitId, const juce::String& sequenceId = {}) const
    {
        auto patch = processor->captureCurrentStateSnapshot();
        tamzo::presets::applyPresetMetadata (patch, Type::Patch, name, "USER", "user");
        // "Road Patch" gives "user-patch-roadpatch", so names that differ only in case or spaces
        // share an id.
        patch.setProperty ("presetId", "user-patch-" + name.toLowerCase().removeCharacters (" "), nullptr);
        patch.setProperty ("linkedKitId", kitId, nullptr);
        patch.setProperty ("linkedSequenceId", sequenceId, nullptr);
        return write (userFile (Type::Patch, name + ".tamzopreset"), patch);
    }

    void loadUser (const juce::File& file, Type type) const
    {
        ASSERT_TRUE (manager.loadUserPreset (file, type, -1, false).wasOk()) << file.getFullPathName();
    }

    void editLane (int lane, float pitch) const
    {
        processor->updateDrumVoiceState (lane, [pitch] (auto& voice) { voice.masterPitch = pitch; });
    }

    void editSequence() const
    {
        // Flips the step, so the sequence differs whatever it held; a second call puts it back.
        processor->updateLanePattern (3, [] (auto& lane) { lane.steps[1].active = ! lane.steps[1].active; });
    }

    bool promptShown() const { return editor->libraryPromptOverlay.isVisible(); }

    juce::StringArray promptButtons() const { return editor->libraryPromptOverlay.buttonLabels; }

    // Clicks a prompt button as the user does, the editor on screen.
    void clickPromptButton (int index)
    {
        auto& button = editor->libraryPromptOverlay.buttons[(size_t) index];
        // isShowing needs a visible parent chain on screen, so the test must have shown the
        // editor.
        ASSERT_TRUE (button.isShowing());
        click (button, button.getLocalBounds().getCentre().toFloat());
        pump();
    }

    // Every file below the user library, relative to its root.
    juce::StringArray libraryFiles() const
    {
        const auto root = manager.getUserPresetDirectory (Type::Patch);
        juce::StringArray names;
        // Time, size and content hash go in with the path, so a rewrite with the same content can
        // still show by its time.
        for (const auto& file : tamzo::files::listFiles (root, {}))
            names.add (file.getRelativePathFrom (root) + " " + juce::String (file.getLastModificationTime().toMilliseconds()) + " "
                       + juce::String (file.getSize()) + " " + juce::String (file.loadFileAsString().hashCode64()));
        names.sort (false);
        return names;
    }
};
} // namespace tamzo::test
