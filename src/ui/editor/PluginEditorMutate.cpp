/*
 * Keeps the mutate control labelled with the selected pad's drum, and mutates or resets that drum.
 * The first mutation of a pad stores its state in perPadResetStates. A reset applies that state
 * and clears it, or, with none stored, loads a drum file looked up by name.
 */
#include "ui/editor/PluginEditor.h"

#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "ui/browser/BrowserStyle.h"

namespace
{
// The selected pad's drum by its lane's name ("Kick", "HH Open", ...), "Drum" for no lane.
juce::String drumNameOf (int pad)
{
    return pad >= 0 && pad < tamzo::numVoices ? tamzo::presets::laneDisplayName (pad) : juce::String ("Drum");
}

bool isDrumFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}
} // namespace

void PLOVEKAudioProcessorEditor::refreshMutateControl()
{
    // Measured before the label changes, since the layout is redone only when the new label alters
    // the width.
    const int widthBefore = mutateControl.getPreferredWidth();
    auto label = drumNameOf (selectedPadIndex).trim().toUpperCase();
    if (label.isEmpty())
        label = "DRUM";
    mutateControl.setDrumLabel (label);

    // Another drum's lettering can change what the control needs.
    if (mutateControl.getPreferredWidth() != widthBefore)
        resized();
}

void PLOVEKAudioProcessorEditor::mutateSelectedDrum (float amount)
{
    // The drum as it was before its first mutation stays for RESET.
    const int pad = juce::jlimit (0, tamzo::numVoices - 1, selectedPadIndex);
    if (! perPadResetStates[(size_t) pad].isValid())
        perPadResetStates[(size_t) pad] = audioProcessor.presetManager->extractDrumState (pad);

    audioProcessor.mutateVoice (drumNameOf (selectedPadIndex), amount);
}

void PLOVEKAudioProcessorEditor::resetSelectedDrum()
{
    const int pad = juce::jlimit (0, tamzo::numVoices - 1, selectedPadIndex);
    auto& library = *audioProcessor.presetManager;
    const auto showFailure = [] (const juce::Result& result)
    { tamzo::ui::showTamzoMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "RESET FAILED", result.getErrorMessage()); };

    auto& kept = perPadResetStates[(size_t) pad];
    if (kept.isValid())
    {
        // A failed reset keeps the drum for another try.
        const auto result = library.applyDrumState (pad, kept);
        if (result.failed())
        {
            showFailure (result);
            return;
        }
        // Cleared only after success: the next mutation then captures a fresh state, and a second
        // reset in a row goes to the file lookup below.
        kept = {};
        header.triggerGlitch();
        return;
    }

    // The drum's own name is tried first, then the patch name with the lane's name: patch "DUSTY"
    // on the "Kick" lane looks for "DUSTY Kick".
    auto file = library.getDefaultDrumPresetFile (pad, currentPatchParts.drumNames[(size_t) pad]);
    if (! isDrumFile (file))
        file = library.getDefaultDrumPresetFile (pad, currentPatchParts.patchName + " " + drumNameOf (pad));
    // With neither file present the reset ends without a message or a glitch.
    if (! isDrumFile (file))
        return;

    const auto result = library.loadUserPreset (file, TamzoPresetManager::PresetFileType::Drum, pad, false);
    if (result.failed())
        showFailure (result);
    else
        header.triggerGlitch();
}
