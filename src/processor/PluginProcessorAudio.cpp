#include "processor/PluginProcessor.h"

#include "parameters/ParameterNotification.h"
#include "processor/VoiceRendering.h"

#include <cmath>
#include <tuple>

namespace
{
constexpr size_t triggerEventCapacity = 4096;
constexpr size_t previewTriggerEventCapacity = 8064;
constexpr size_t pendingSequencerTriggerCapacity = 4096;
constexpr size_t midiPassThroughStorageBytes = 98312;
constexpr int midiPassThroughByteLimit = 65536;
constexpr int midiEventHeaderBytes = 6;

constexpr int clapVoice = 4;
constexpr float defaultClapSpread = 0.25f;

// Voice of each mapped MIDI note (36 .. 49); -1 where the note passes through.
constexpr int firstMappedNote = 36;
constexpr int noteVoices[] = {
    0,  // 36 kick
    -1, // 37
    1,  // 38 snare
    4,  // 39 clap
    -1, // 40
    7,  // 41 tom 3
    2,  // 42 closed hat
    6,  // 43 tom 2
    -1, // 44
    5,  // 45 tom 1
    3,  // 46 open hat
    -1, // 47
    -1, // 48
    8,  // 49 crash
};

int voiceForNote (int note) noexcept
{
    const auto index = note - firstMappedNote;
    if (index < 0 || index >= (int) std::size (noteVoices))
        return -1;
    return noteVoices[index];
}

// Nine empty textures for blocks before any set is published.
const PLOVEKAudioProcessor::TextureSet noTextures {};

template <typename Vector>
void reserveAtLeast (Vector& vector, size_t capacity)
{
    if (vector.capacity() < capacity)
        vector.reserve (capacity);
}

void raisePeak (std::atomic<float>& peak, float value) noexcept
{
    auto current = peak.load();
    while (value > current && ! peak.compare_exchange_weak (current, value))
    {
    }
}
} // namespace

//==============================================================================
void PLOVEKAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;

    samplesUntilNextStep = 0.0;
    nextStepIndex = 0;
    stepClockPrimed = false;
    currentStep.store (0);
    displayedStep.store (0);
    editorWake.notify (tamzo::EditorWakeSignal::playback);
    hasLastHostPpq = false;
    lastHostPpq = 0.0;

    for (auto& request : laneAuditionRequests)
    {
        request.pendingCount.store (0);
        request.velocity.store (1.0f);
        request.pitch.store (0.5f);
    }

    for (int v = 0; v < numVoices; ++v)
    {
        voices[(size_t) v].prepare (sampleRate, v);
        previewVoices[(size_t) v].prepare (sampleRate, v);
    }

    reserveAtLeast (triggerEvents, triggerEventCapacity);
    reserveAtLeast (previewTriggerEvents, previewTriggerEventCapacity);
    reserveAtLeast (pendingSequencerTriggers, pendingSequencerTriggerCapacity);
    midiPassThroughBuffer.ensureSize (midiPassThroughStorageBytes);

    // Hits carried over or played ahead were timed for the old rate and for voices that were just reset.
    pendingSequencerTriggers.clear();
    stepPlayedAhead = {};
    lastFiredSerial = noStepSerial;
}

//==============================================================================
void PLOVEKAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The audio thread only ever tries its locks, works from its own copy of the state and stops
    // at the capacities reserved in prepareToPlay: it never waits, allocates or frees.
    const juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    // What the editor's playhead and bar lamps follow: a block that moves it wakes a sleeping editor.
    const auto shownPlayback = [this]
    {
        return std::tuple (displayedStep.load(), hostPlaying.load(), hostTimeSignatureNumerator.load(),
                           hostTimeSignatureDenominator.load());
    };
    const auto playbackBefore = shownPlayback();

    applyPendingParameterChanges();

    buffer.clear();

    takeBlockState();

    blockState.voiceStates[(size_t) clapVoice].clapSpread = clapSpreadParameter != nullptr ? clapSpreadParameter->get()
                                                                                           : defaultClapSpread;

    readHostTransport (numSamples);

    triggerEvents.clear();
    collectPadAuditions();

    const auto previewPlaysSequence = previewActive.load() && previewSuspendsSequencer.load();

    if (blockState.sequencerMode == 1)
    {
        collectMidiNotes (midiMessages);
        if (previewPlaysSequence)
            pendingSequencerTriggers.clear();
    }
    else
    {
        midiMessages.clear();
        if (previewPlaysSequence)
            pendingSequencerTriggers.clear();
        else
            scheduleSequencerSteps (numSamples);
    }

    if (shownPlayback() != playbackBefore)
        editorWake.notify (tamzo::EditorWakeSignal::playback);

    // With nothing sounding and nothing to start, the cleared buffer is the block.
    const auto previewSounds = previewActive.load();
    if (triggerEvents.empty() && ! previewSounds
        && std::none_of (voices.begin(), voices.end(), [] (const DrumSynthVoice& voice) { return voice.active; }))
        return;

    tamzo::engine::sortTriggerEvents (triggerEvents);

    const auto textures = getLoadedTextureSamples();
    tamzo::engine::renderVoicesWithEvents (voices, blockState.voiceStates, blockState.kitDynamics,
                                           textures != nullptr ? *textures : noTextures,
                                           triggerEvents, buffer, numSamples);

    if (previewSounds)
        renderPresetPreview (buffer);

    tamzo::engine::applyMasterStage (buffer, numSamples, blockState.masterVolume);
    tamzo::engine::clearNonFiniteSamples (buffer, numSamples);

    for (int channel = 2; channel < getTotalNumOutputChannels() && channel < buffer.getNumChannels(); ++channel)
        buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);

    publishOutputPeaks (buffer, numSamples);
}

//==============================================================================
void PLOVEKAudioProcessor::applyPendingParameterChanges() noexcept
{
    if (! parameterApplyPending.exchange (false))
        return;

    if (! stateLock.tryEnter())
    {
        // The bits stay set; the next block tries again.
        parameterApplyPending.store (true);
        return;
    }

    const auto bindingCount = automationBindings.size();

    for (size_t word = 0; word < pendingParameterWordCount && pendingParameterBits != nullptr; ++word)
    {
        auto bits = pendingParameterBits[word].exchange (0);

        while (bits != 0)
        {
            const auto bit = (size_t) __builtin_ctzll (bits);
            bits &= bits - 1;

            const auto index = word * 64 + bit;
            if (index < bindingCount && automationBindings[index].applyToState)
                automationBindings[index].applyToState();
        }
    }

    settleParametersToState();

    stateLock.exit();
    guiRefreshPending.store (true);
}

void PLOVEKAudioProcessor::takeBlockState() noexcept
{
    std::uint32_t clockRequests = 0;

    if (stateLock.tryEnter())
    {
        if (refreshAudioCacheFromLiveState())
            blockStateTakesLargeParts = true;

        // Taken under the lock, so the requests match the transport flag just copied.
        clockRequests = stepClockRequests.exchange (0);
        stateLock.exit();
    }
    else
    {
        // This block plays the cached state. A stop is taken at once: its transport flag is known
        // without the lock and nothing plays after it. A rewind or a start waits for a block that
        // gets the lock, so that the step it fires comes from the state it was asked with (a reset
        // or freshly loaded pattern), never from the cache.
        const auto requests = stepClockRequests.exchange (0);
        auto deferred = requests;

        if ((requests & stopClockRequest) != 0 && ! requestedTransportPlaying.load())
        {
            audioStateCache.transportPlaying = false;
            clockRequests = stopClockRequest;
            deferred = requests & ~stopClockRequest;
        }

        if (deferred != 0)
            stepClockRequests.fetch_or (deferred);
    }

    // The voices and the pattern only when they changed; the rest every block.
    static_assert (sizeof (AudioStateCache) == sizeof (blockState.voiceStates) + sizeof (blockState.pattern) + 72,
                   "a new member of the cache must be copied here too");
    if (blockStateTakesLargeParts)
    {
        blockState.voiceStates = audioStateCache.voiceStates;
        blockState.pattern = audioStateCache.pattern;
        blockStateTakesLargeParts = false;
    }
    blockState.kitDynamics = audioStateCache.kitDynamics;
    blockState.sequencerMode = audioStateCache.sequencerMode;
    blockState.internalTempoBpm = audioStateCache.internalTempoBpm;
    blockState.internalTimeSignatureNumerator = audioStateCache.internalTimeSignatureNumerator;
    blockState.internalTimeSignatureDenominator = audioStateCache.internalTimeSignatureDenominator;
    blockState.masterVolume = audioStateCache.masterVolume;
    blockState.swing = audioStateCache.swing;
    blockState.transportPlaying = audioStateCache.transportPlaying;

    applyStepClockRequests (clockRequests);
}

void PLOVEKAudioProcessor::collectPadAuditions() noexcept
{
    for (int lane = 0; lane < numVoices; ++lane)
    {
        auto& request = laneAuditionRequests[(size_t) lane];
        const auto count = std::max (0, request.pendingCount.exchange (0));
        const auto velocity = request.velocity.load();
        const auto pitch = request.pitch.load();

        for (int i = 0; i < count && triggerEvents.size() < triggerEvents.capacity(); ++i)
            triggerEvents.push_back ({ lane, -1, velocity, pitch, 0 });
    }
}

void PLOVEKAudioProcessor::collectMidiNotes (juce::MidiBuffer& midiMessages) noexcept
{
    midiPassThroughBuffer.clear();

    const auto& lanes = blockState.pattern.lanes;
    const auto anySolo = std::any_of (lanes.begin(), lanes.end(), [] (const LanePattern& lane) { return lane.solo; });
    auto passedBytes = 0;

    for (const auto metadata : midiMessages)
    {
        const auto* data = metadata.data;
        const auto size = metadata.numBytes;

        const auto isNoteOn = size >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0;
        const auto voice = isNoteOn ? voiceForNote (data[1] & 0x7f) : -1;

        if (voice >= 0)
        {
            const auto& lane = lanes[(size_t) voice];
            if (lane.muted || (anySolo && ! lane.solo))
                continue;

            if (triggerEvents.size() < triggerEvents.capacity())
                triggerEvents.push_back ({ voice, -1, (float) (data[2] & 0x7f) / 127.0f, 0.5f, metadata.samplePosition });
            continue;
        }

        if (passedBytes + size + midiEventHeaderBytes > midiPassThroughByteLimit)
            continue;

        if (midiPassThroughBuffer.addEvent (data, size, metadata.samplePosition))
            passedBytes += size + midiEventHeaderBytes;
    }

    // A subset of the host's own events goes back into its buffer, so its storage always suffices.
    midiMessages.clear();
    for (const auto metadata : midiPassThroughBuffer)
        if (metadata.samplePosition >= 0)
            midiMessages.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
}

void PLOVEKAudioProcessor::publishOutputPeaks (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), getTotalNumOutputChannels());
    if (channels <= 0 || numSamples <= 0)
        return;

    const auto left = buffer.getMagnitude (0, 0, numSamples);
    const auto right = channels > 1 ? buffer.getMagnitude (1, 0, numSamples) : left;

    raisePeak (outputPeakLeft, left);
    raisePeak (outputPeakRight, right);
    if (left > 0.0f || right > 0.0f)
        editorWake.notify (tamzo::EditorWakeSignal::levels);
}

//==============================================================================
void PLOVEKAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    const auto& echo = presetParameterNotification;
    if (echo.processor == this && echo.parameterIndex == parameterIndex && std::abs (echo.value - newValue) <= 1.0e-7f)
        return;

    if (parameterIndex >= 0 && (size_t) parameterIndex < automationBindings.size() && pendingParameterBits != nullptr
        && (size_t) parameterIndex / 64 < pendingParameterWordCount)
        pendingParameterBits[(size_t) parameterIndex / 64].fetch_or (std::uint64_t { 1 } << (parameterIndex % 64));

    parameterApplyPending.store (true);
    guiRefreshPending.store (true);
}
