#include "processor/PluginProcessor.h"

#include "library/TamzoPresetManager.h"
#include "processor/StandaloneSettings.h"
#include "ui/editor/PluginEditor.h"

#include <cstddef>
#include <cstring>
#include <future>
#include <system_error>
#include <type_traits>


namespace
{
juce::Result seedStandaloneStateFile (const TamzoPresetManager& manager)
{
    const auto stateFile = getHostAUPresetDirectoryFor ("Quillow Audio").getChildFile ("TAMZO.aupreset");

    if (manager.ensureHostAUPresetDirectoryExists().failed())
        return juce::Result::fail ("Could not create AU preset directory: " + stateFile.getParentDirectory().getFullPathName());

    // The wrapper's own settings file: the key lands where its dialogs look. A file it could not
    // read is left alone; the application moves such a file aside before it creates the processor.
    const auto options = tamzo::standalone::settingsFileOptions();
    if (tamzo::standalone::checkSettingsFile (options.getDefaultFile()).failed())
        return juce::Result::fail ("Could not access the standalone settings store for TAMZO preset defaults.");

    tamzo::standalone::SettingsFile settings (options.getDefaultFile(), -1);
    settings.setValue ("lastStateFile", stateFile.getFullPathName());
    return settings.saveIfNeeded();
}
} // namespace

//==============================================================================
PLOVEKAudioProcessor::PLOVEKAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    loadedTextureSamples = std::make_shared<const TextureSet>();

    formatManager.registerBasicFormats();

    voiceStates = tamzo::makeDefaultVoiceStates();
    pattern = tamzo::makeDefaultPattern();
    {
        const auto grid = tamzo::sequencer::makeBarGrid (internalTimeSignatureNumerator, internalTimeSignatureDenominator);
        tamzo::applyLaneLengthFloor (pattern, tamzo::sequencer::totalStepsFor (grid, pattern.patternBars));
    }
    refreshAudioCacheFromLiveState();

    initialiseAutomationParameters();

    pendingParameterWordCount = (automationBindings.size() + 63) / 64;
    pendingParameterBits = std::make_unique<std::atomic<std::uint64_t>[]> (std::max<size_t> (pendingParameterWordCount, 1));
    settledParameterBits = std::make_unique<std::atomic<std::uint64_t>[]> (std::max<size_t> (pendingParameterWordCount, 1));
    for (size_t i = 0; i < automationBindings.size(); ++i)
        if (automationBindings[i].followsState)
            stateFollowingBindings.push_back (i);
    for (size_t i = 0; i < std::max<size_t> (pendingParameterWordCount, 1); ++i)
    {
        pendingParameterBits[i].store (0);
        settledParameterBits[i].store (0);
    }

    syncAutomationParametersFromState (false);

    // Start-up goes on whatever the folder steps report: a read-only home must not stop the instrument.
    auto manager = std::make_unique<TamzoPresetManager> (*this);
    manager->ensureUserPresetDirectoryExists();
    manager->ensureTextureDirectoryExists();
    manager->ensureHostAUPresetDirectoryExists();

    if (isStandaloneWrapper())
        seedStandaloneStateFile (*manager);

    // The renaming of old patches reads and writes patch documents only, which neither the factory
    // list nor the start-up sound looks at: it runs beside them, and the processor is ready only
    // once it is done. It lists the whole library, so with thousands of patches this halves what a
    // host waits for.
    std::future<juce::Result> renaming;
    try
    {
        renaming = std::async (std::launch::async, [&renamer = *manager] { return renamer.migrateNamedUserFullPresets(); });
    }
    catch (const std::system_error&)
    {
        manager->migrateNamedUserFullPresets();
    }

    manager->initialiseFactoryPresets();
    presetManager = std::move (manager);

    presetManager->loadInitialPreset();

    if (renaming.valid())
        renaming.wait();
}

PLOVEKAudioProcessor::~PLOVEKAudioProcessor()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

namespace
{
using VoiceSettings = PLOVEKAudioProcessor::DrumVoiceState;

// A voice's settings as the engine reads them, compared byte for byte: everything before the
// texture path, which reaches the engine through the published texture set instead, the two
// flags after it, and everything from the pitch on. No range holds padding.
bool sameForTheEngine (const VoiceSettings& a, const VoiceSettings& b) noexcept
{
    static_assert (std::is_standard_layout_v<VoiceSettings> && sizeof (VoiceSettings) == 248,
                   "a new voice setting must fall inside a compared range");
    constexpr auto headBytes = offsetof (VoiceSettings, clapSpread) + sizeof (float);
    constexpr auto tailStart = offsetof (VoiceSettings, masterPitch);

    return std::memcmp (&a, &b, headBytes) == 0
        && a.useLegacyCymbalDSP == b.useLegacyCymbalDSP && a.chokeEnabled == b.chokeEnabled
        && std::memcmp (reinterpret_cast<const char*> (&a) + tailStart, reinterpret_cast<const char*> (&b) + tailStart,
                        sizeof (VoiceSettings) - tailStart) == 0;
}
} // namespace

bool PLOVEKAudioProcessor::refreshAudioCacheFromLiveState() noexcept
{
    // Audio thread, under stateLock: most blocks find nothing changed, and then copy only the
    // scalars instead of the whole pattern and every voice.
    auto changed = false;

    for (size_t v = 0; v < voiceStates.size(); ++v)
    {
        if (sameForTheEngine (voiceStates[v], audioStateCache.voiceStates[v]))
            continue;

        // The engine takes its textures from the published set. Dropping the path here, while
        // the live state still holds it, means a path string never dies on this thread.
        audioStateCache.voiceStates[v] = voiceStates[v];
        audioStateCache.voiceStates[v].textureFilePath = juce::String();
        changed = true;
    }

    // Copied as bytes, padding included, so that an unchanged pattern compares equal next time.
    static_assert (std::is_trivially_copyable_v<Pattern>);
    if (std::memcmp (&audioStateCache.pattern, &pattern, sizeof (Pattern)) != 0)
    {
        std::memcpy (&audioStateCache.pattern, &pattern, sizeof (Pattern));
        changed = true;
    }

    audioStateCache.kitDynamics = kitDynamics;
    audioStateCache.sequencerMode = sequencerMode;
    audioStateCache.internalTempoBpm = internalTempoBpm;
    audioStateCache.internalTimeSignatureNumerator = internalTimeSignatureNumerator;
    audioStateCache.internalTimeSignatureDenominator = internalTimeSignatureDenominator;
    audioStateCache.masterVolume = masterVolume;
    audioStateCache.swing = swing;
    audioStateCache.transportPlaying = transportPlaying;
    return changed;
}

bool PLOVEKAudioProcessor::isStandaloneWrapper() const
{
    return wrapperType == wrapperType_Standalone || juce::JUCEApplicationBase::isStandaloneApp();
}

//==============================================================================
const juce::String PLOVEKAudioProcessor::getName() const { return "TAMZO"; }

void PLOVEKAudioProcessor::releaseResources()
{
    for (auto& voice : voices)
        voice.reset();
    for (auto& voice : previewVoices)
        voice.reset();
}

double PLOVEKAudioProcessor::getTailLengthSeconds() const { return 6.0; }
bool PLOVEKAudioProcessor::acceptsMidi() const { return true; }
bool PLOVEKAudioProcessor::producesMidi() const { return true; }
bool PLOVEKAudioProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* PLOVEKAudioProcessor::createEditor() { return new PLOVEKAudioProcessorEditor (*this); }
bool PLOVEKAudioProcessor::hasEditor() const { return true; }
void PLOVEKAudioProcessor::changeProgramName (int, const juce::String&) {}
void PLOVEKAudioProcessor::parameterGestureChanged (int, bool) {}

bool PLOVEKAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
int PLOVEKAudioProcessor::getNumPrograms()
{
    if (presetManager == nullptr)
        return 1;
    return (int) presetManager->getHostVisiblePresets().size() + (presetManager->hasInitPreset() ? 1 : 0);
}

const juce::String PLOVEKAudioProcessor::getProgramName (int index)
{
    if (presetManager == nullptr)
        return {};

    const auto list = presetManager->getHostVisiblePresets();
    if (presetManager->hasInitPreset() && index == (int) list.size())
        return "INIT";
    if (juce::isPositiveAndBelow (index, (int) list.size()))
        return list[(size_t) index].name;
    return {};
}

int PLOVEKAudioProcessor::getCurrentProgram()
{
    // Counting the programs lists and reads the host preset folder: never under the lock, which
    // edits, automation and the audio thread wait for.
    const auto lastProgram = std::max (getNumPrograms() - 1, 0);
    const auto hasInit = presetManager != nullptr && presetManager->hasInitPreset();

    const juce::SpinLock::ScopedLockType lock (stateLock);
    if (hasInit && presetSource.equalsIgnoreCase ("init"))
        return lastProgram;

    return juce::jlimit (0, lastProgram, currentProgramIndex);
}

void PLOVEKAudioProcessor::setCurrentProgram (int index)
{
    if (presetManager == nullptr)
        return;

    const auto list = presetManager->getHostVisiblePresets();
    const auto numPrograms = (int) list.size() + (presetManager->hasInitPreset() ? 1 : 0);
    const auto program = juce::jlimit (0, std::max (numPrograms - 1, 0), index);

    if (presetManager->hasInitPreset() && program == (int) list.size())
    {
        presetManager->loadInitialPreset();
        return;
    }

    if (! juce::isPositiveAndBelow (program, (int) list.size()))
        return;

    const auto& entry = list[(size_t) program];

    if (entry.factoryIndex < 0)
    {
        // A file whose data the state reader refuses leaves the program and the identity alone.
        juce::String storedName;
        if (presetManager->loadBrowsablePresetFile (entry.file, &storedName).wasOk())
            setCurrentPresetIdentity (storedName.isNotEmpty() ? storedName : entry.name, {}, "host-user", program);
        return;
    }

    if (presetManager->loadFactoryPreset (entry.factoryIndex, false))
        setCurrentPresetIdentity (entry.name, presetManager->factoryPresets[(size_t) entry.factoryIndex].category,
                                  "factory", program);
}

void PLOVEKAudioProcessor::setCurrentPresetIdentity (const juce::String& name, const juce::String& category,
                                                     const juce::String& source, int programIndex)
{
    bool announceProgram = false;
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        presetName = name.isNotEmpty() ? name : juce::String ("Manual");
        presetCategory = category;
        presetSource = source.isNotEmpty() ? source : juce::String ("manual");

        if (programIndex >= 0)
            currentProgramIndex = programIndex;
        else if (! presetSource.startsWithIgnoreCase ("factory"))
            currentProgramIndex = -1;

        announceProgram = programIndex >= 0 || presetSource.equalsIgnoreCase ("init");
    }

    if (wrapperType == wrapperType_AudioUnit && announceProgram)
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PLOVEKAudioProcessor();
}
