// Writes an edited session into the standalone wrapper's settings file and checks it later, so a
// script can run the real application in between and see that nothing of the session is lost; also
// names the patch a saved session holds.
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"
#include "processor/StandaloneSettings.h"
#include "ui/editor/PluginEditor.h"

#include <cstring>
#include <iostream>

namespace
{
const char toolMarker[] = { 'T', 'O', 'O', 'L' };

void edit (PLOVEKAudioProcessor& p)
{
    {
        const juce::SpinLock::ScopedLockType lock (p.stateLock);
        p.voiceStates[0].filterCutoff = 0.123f;
        p.voiceStates[4].clapSnap = 0.66f;
        p.kitDynamics.dynamicEnabled = true;
        p.internalTempoBpm = 97.0;
        p.internalTimeSignatureNumerator = 5;
        p.internalTimeSignatureDenominator = 4;
        p.pattern.patternBars = 2;
        p.pattern.lanes[2].activeLength = 48;
        p.pattern.lanes[5].activeLength = 12;   // shorter than the pattern: plays polymetrically
        p.pattern.lanes[1].steps[3].active = true;
        p.pattern.lanes[1].steps[3].velocity = 0.42f;
        p.masterVolume = 0.5f;
        p.swing = 0.61f;
    }
    p.syncAutomationParametersFromState (false);
}

int check (PLOVEKAudioProcessor& p)
{
    const juce::SpinLock::ScopedLockType lock (p.stateLock);
    struct Check { const char* what; bool ok; };
    const Check checks[] = {
        { "kick cutoff", p.voiceStates[0].filterCutoff == 0.123f },
        { "clap snap", p.voiceStates[4].clapSnap == 0.66f },
        { "dynamics", p.kitDynamics.dynamicEnabled },
        { "tempo", p.internalTempoBpm == 97.0 },
        { "time signature", p.internalTimeSignatureNumerator == 5 && p.internalTimeSignatureDenominator == 4 },
        { "bars", p.pattern.patternBars == 2 },
        { "lane length", p.pattern.lanes[2].activeLength == 48 },
        { "12-step lane", p.pattern.lanes[5].activeLength == 12 },
        { "step", p.pattern.lanes[1].steps[3].active && p.pattern.lanes[1].steps[3].velocity == 0.42f },
        { "master volume", p.masterVolume == 0.5f },
        { "swing", p.swing == 0.61f },
    };

    int failures = 0;
    for (const auto& c : checks)
        if (! c.ok)
        {
            std::cerr << "lost: " << c.what << std::endl;
            ++failures;
        }
    return failures == 0 ? 0 : 1;
}
// Restores the session the application saved last; false when there is none.
bool restoreSavedSession (PLOVEKAudioProcessor& processor, juce::PropertySet& settings)
{
    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (settings.getValue ("filterState")) || blob.getSize() == 0)
        return false;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String command (argc > 1 ? argv[1] : "");

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    PLOVEKAudioProcessor processor;
    tamzo::standalone::SettingsFile settings (tamzo::standalone::settingsFileOptions().getDefaultFile(), -1);

    if (command == "write")
    {
        edit (processor);
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        // Bytes past the blob's own length are ignored by a restore and never written by a save,
        // so their absence later proves that the application saved the session itself.
        blob.append (toolMarker, sizeof (toolMarker));
        settings.setValue ("filterState", blob.toBase64Encoding());
        return settings.save().wasOk() ? 0 : 1;
    }

    if (command == "check")
    {
        juce::MemoryBlock blob;
        if (! blob.fromBase64Encoding (settings.getValue ("filterState")) || blob.getSize() == 0)
        {
            std::cerr << "no saved state in " << settings.getFile().getFullPathName() << std::endl;
            return 1;
        }
        if (blob.getSize() >= sizeof (toolMarker)
            && std::memcmp (static_cast<const char*> (blob.getData()) + blob.getSize() - sizeof (toolMarker), toolMarker, sizeof (toolMarker)) == 0)
        {
            std::cerr << "the application did not save its state" << std::endl;
            return 1;
        }
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        return check (processor);
    }

    // The saved session's patch name, then the first and the last regular factory patch.
    if (command == "identity")
    {
        if (! restoreSavedSession (processor, settings))
            return 1;
        const auto& manager = *processor.presetManager;
        if (manager.initPresetIndex < 1)
            return 1;
        juce::String name;
        {
            const juce::SpinLock::ScopedLockType lock (processor.stateLock);
            name = processor.presetName;
        }
        std::cout << name << "|" << manager.factoryPresets.front().name << "|"
                  << manager.factoryPresets[(size_t) manager.initPresetIndex - 1].name << std::endl;
        return 0;
    }

    // The saved master volume and swing, for a script that set them in the window.
    if (command == "sliders")
    {
        if (! restoreSavedSession (processor, settings))
            return 1;
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        std::cout << juce::String (processor.masterVolume, 4) << " " << juce::String (processor.swing, 4) << std::endl;
        return 0;
    }

    // Where the editor puts the MUTATE button: x y width height in editor pixels.
    if (command == "mutate-button")
    {
        PLOVEKAudioProcessorEditor editor (processor);
        const auto button = editor.mutateControl.getMutateButtonBounds().toNearestInt() + editor.mutateControl.getPosition();
        std::cout << button.getX() << " " << button.getY() << " " << button.getWidth() << " " << button.getHeight() << std::endl;
        return 0;
    }

    std::cerr << "usage: tamzo_state_tool write|check|identity|sliders|mutate-button" << std::endl;
    return 2;
}
