#pragma once

#include "processor/EditorWakeSignal.h"
#include "processor/PublishedSnapshot.h"
#include "processor/SequencerTiming.h"
#include "state/StateTypes.h"
#include "voice/DrumSynthVoice.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class TamzoPresetManager;

class PLOVEKAudioProcessor : public juce::AudioProcessor,
                             public juce::ChangeBroadcaster,
                             public juce::AudioProcessorParameter::Listener
{
public:
    //==============================================================================
    // Value types of the live state.
    using AdsrSettings = tamzo::AdsrSettings;
    using DrumVoiceState = tamzo::DrumVoiceState;
    using KitDynamicState = tamzo::KitDynamicState;
    using StepData = tamzo::StepData;
    using LanePattern = tamzo::LanePattern;
    using Pattern = tamzo::Pattern;
    using DrumSynthVoice = tamzo::DrumSynthVoice;

    static constexpr int numVoices = tamzo::numVoices;

    struct LoadedTextureSample
    {
        std::shared_ptr<juce::AudioBuffer<float>> buffer;
        double sampleRate = 0.0;
        juce::String path;
    };

    using TextureSet = std::array<LoadedTextureSample, tamzo::numVoices>;

    struct TriggerEvent
    {
        int voice = 0;
        int step = -1;
        float velocity = 1.0f;
        float pitch = 0.5f;
        int sampleOffset = 0;
    };

    struct LaneAuditionRequest
    {
        std::atomic<int> pendingCount { 0 };
        std::atomic<float> velocity { 1.0f };
        std::atomic<float> pitch { 0.5f };
    };

    struct PendingSequencerTrigger
    {
        int voice = 0;
        int step = 0;
        float velocity = 0.0f;
        float pitch = 0.5f;
        int samplesRemaining = 0;
        bool isPending = false;
        bool scheduledAhead = false;   // a hit of a step played before its grid time
    };

    struct PreparedStateUpdate
    {
        std::array<DrumVoiceState, tamzo::numVoices> voiceStates {};
        Pattern pattern;
        KitDynamicState kitDynamics;
        TextureSet textures {};
        int sequencerMode = 0;
        double internalTempoBpm = 120.0;
        int internalTimeSignatureNumerator = 4;
        int internalTimeSignatureDenominator = 4;
        float masterVolume = 0.78f;
        float swing = 0.0f;
        juce::String presetName { "Manual" };
        juce::String presetCategory;
        juce::String presetSource { "manual" };
    };

    struct PresetPreviewState
    {
        bool valid = false;
        bool oneShot = false;
        std::array<DrumVoiceState, tamzo::numVoices> voiceStates {};
        KitDynamicState kitDynamics;
        Pattern pattern;
        TextureSet textures {};
        double bpm = 120.0;
        int timeSignatureNumerator = 4;
        int timeSignatureDenominator = 4;
        double samplesPerStep = 5512.5;
        int lengthSamples = 0;
        int loopSteps = 16;
        int laneFilter = -1;
    };

    struct SequencerTimingStatus
    {
        RhythmEngine::TimeSignature internalTimeSignature;
        RhythmEngine::TimeSignature timeSignature;
        double internalBpm = 120.0;
        double bpm = 120.0;
        int stepsPerBar = 16;
        int swingGroupSize = 2;
        bool pluginHosted = false;
        bool hostTempoValid = false;
        bool hostTimeSignatureValid = false;
    };

    struct AutomationBinding
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        std::function<void()> applyToState;
        std::function<float()> readFromState;
        std::function<void (float, bool)> pushToHost;

        // Its field may end up other than the parameter says: a clamp, or a rule of another
        // binding's write (mute and solo exclude each other). After each batch of writes the
        // parameter takes the stored value, so the host sees what is saved.
        bool followsState = false;
    };

    struct AutomationBindingRange
    {
        size_t start = 0;
        size_t count = 0;
    };

    static constexpr size_t noBindingIndex = ~(size_t) 0;

    //==============================================================================
    PLOVEKAudioProcessor();
    ~PLOVEKAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The host state reader behind setStateInformation: false when the blob was not applied
    // (malformed, another root, or refused by the state model), in which case nothing changed.
    bool restoreHostState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    //==============================================================================
    // Preset identity
    void setCurrentPresetIdentity (const juce::String& name, const juce::String& category,
                                   const juce::String& source, int programIndex);
    bool isStandaloneWrapper() const;

    //==============================================================================
    // State model
    juce::ValueTree captureCurrentStateSnapshot() const;
    juce::Result prepareStateUpdate (const juce::ValueTree& tree, PreparedStateUpdate& update) const;
    static void sanitisePatternRollRegions (Pattern& pattern, int stepsPerBar);
    bool applyStateSnapshot (const juce::ValueTree& tree, bool notifyHost);
    juce::ValueTree canonicalKitStateForPersistence (const juce::ValueTree& tree) const;
    juce::ValueTree canonicalSequenceStateForPersistence (const juce::ValueTree& tree) const;

    //==============================================================================
    // Host automation
    void initialiseAutomationParameters();
    void syncAutomationParametersFromState (bool notifyHost);
    void syncAutomationBindingRangeFromState (AutomationBindingRange range);
    void syncChangedLaneAutomationParametersFromState (int lane, const LanePattern& before, const LanePattern& after);
    void setAutomationGestureValue (size_t index, float value);
    void applyAllAutomationBindingsToState();
    // Under stateLock, on any thread, after a batch of binding writes: parameters whose field
    // follows the state take the stored value quietly (a plain store, safe on the audio thread).
    void settleParametersToState() noexcept;
    // Host or message thread: tells the host of the parameters that settling moved.
    void notifyHostOfSettledParameters();

    //==============================================================================
    // Live-state edits (message thread)
    void updateDrumVoiceState (int voiceIndex, const std::function<void (DrumVoiceState&)>& edit);
    LanePattern getDisplayedLanePattern (int laneIndex) const;
    void updateLanePattern (int laneIndex, const std::function<void (LanePattern&)>& edit);
    void updateDisplayedLanePattern (int laneIndex, const std::function<void (LanePattern&, int pageOffset, int stepsPerBar)>& edit);
    SequencerTimingStatus getSequencerTimingStatus() const;
    void clearPatternBar (int bar);
    void randomisePattern();
    static void applyComplexityToLane (LanePattern& lane, int laneIndex, int complexity);
    void resetPattern();
    void mutateVoice (const juce::String& drumName, float amount);

    // Sets the internal time signature (normalised by the bar rules) and moves every lane onto
    // the new bar: each bar's first steps keep their places, lane lengths keep their bar count and
    // no lane ends before the loop. Returns false, changing and sending nothing, when the
    // signature and its steps per bar are already set.
    bool changeInternalTimeSignature (int numerator, int denominator);

    // The lane remap of a bar length change, on its own for the offline checks of the rule.
    static void remapPatternToBarLength (Pattern& pattern, int oldStepsPerBar, int newStepsPerBar);

    // The same edits with a caller's generator, for a repeatable result; the two above seed one randomly.
    void randomisePatternUsing (juce::Random& random);
    void mutateVoiceUsing (const juce::String& drumName, float amount, juce::Random& random);

    //==============================================================================
    // Transport and mode switches of the GUI (message thread). The live flags change under
    // stateLock; the step clock, which belongs to the audio thread, follows at the start of
    // its next block.

    // Starts (only in SEQ mode while the host is not playing) or stops the internal transport
    // and returns the step clock to its stopped values; returns whether the transport now plays.
    bool setInternalTransportPlaying (bool shouldPlay);

    // Switches between SEQ (0) and MIDI (any other value), stops the internal transport and
    // rewinds the step clock, then brings the sequencer-mode parameter in line.
    void setSequencerMode (int mode);

    // Rewinds the step clock to global step 0 and leaves the transport as it is, so that a
    // running transport fires step 0 at the start of the next block. Call it while holding
    // stateLock together with the pattern edit it belongs to.
    void requestStepClockRewind() noexcept;

    // Keeps the step clock inside the loop after an edit of the bar count, the lane lengths or the
    // steps per bar: every step position past the loop's last step moves back to it. Call it while
    // holding stateLock, after the edit, with the steps per bar the edit used.
    void clampStepClockToLoop (int stepsPerBar) noexcept;

    //==============================================================================
    // Sequencer rules shared by the live clock, the preview and the offline render
    static int getEffectiveRollGlueLength (const LanePattern& lane, int stepIndex, int stepsPerBar, int laneLength);

    //==============================================================================
    // Textures
    juce::Result loadTextureSample (const juce::File& file, const juce::String& storedPath, LoadedTextureSample& out) const;
    void publishLoadedTextureSamples (TextureSet set);
    bool hasLoadedTextureSample (int voiceIndex) const;
    std::shared_ptr<const TextureSet> getLoadedTextureSamples() const;

    //==============================================================================
    // Preview
    // Starts the request unless its step length is not a positive finite number; returns whether it started.
    bool startPresetPreview (const PresetPreviewState& request, bool suspendsSequencer);
    void stopPresetBrowserPreview() noexcept;
    void renderPresetPreview (juce::AudioBuffer<float>& buffer);

    //==============================================================================
    // Offline render
    juce::AudioBuffer<float> renderPatternToBuffer (double sampleRate, double bpm,
                                                    RhythmEngine::TimeSignature timeSignature,
                                                    int laneIndex) const;

    //==============================================================================
    // Live state, guarded by stateLock
    std::array<DrumVoiceState, tamzo::numVoices> voiceStates {};
    std::array<DrumSynthVoice, tamzo::numVoices> voices;
    std::array<DrumSynthVoice, tamzo::numVoices> previewVoices;
    Pattern pattern;
    KitDynamicState kitDynamics;
    std::array<LaneAuditionRequest, tamzo::numVoices> laneAuditionRequests;
    int sequencerMode = 0;
    double internalTempoBpm = 120.0;
    int internalTimeSignatureNumerator = 4;
    int internalTimeSignatureDenominator = 4;
    float masterVolume = 0.78f;
    float swing = 0.0f;

    //==============================================================================
    // Host parameters and their bindings
    juce::AudioParameterFloat* clapSpreadParameter = nullptr;
    std::vector<AutomationBinding> automationBindings;
    size_t sequencerModeBindingIndex = 0;
    size_t internalTempoBindingIndex = 0;
    size_t masterVolumeBindingIndex = 0;
    size_t swingBindingIndex = 0;
    AutomationBindingRange kitDynamicsBindingRange;
    std::array<AutomationBindingRange, tamzo::numVoices> voiceBindingRanges {};
    std::array<size_t, tamzo::numVoices> voiceFuzzBindingIndex {};
    std::array<size_t, tamzo::numVoices> voiceDriveBindingIndex {};
    std::array<AutomationBindingRange, tamzo::numVoices> laneBindingRanges {};
    std::array<size_t, tamzo::numVoices> laneLengthBindingIndex {};
    std::array<size_t, tamzo::numVoices> laneStepBindingStart {};
    std::unique_ptr<std::atomic<std::uint64_t>[]> pendingParameterBits;
    size_t pendingParameterWordCount = 0;
    std::unique_ptr<std::atomic<std::uint64_t>[]> settledParameterBits;   // moved quietly, host not yet told
    std::vector<size_t> stateFollowingBindings;

    //==============================================================================
    // Preset identity, guarded by stateLock
    int currentProgramIndex = 0;
    juce::String presetName { "Manual" };
    juce::String presetCategory;
    juce::String presetSource { "manual" };

    //==============================================================================
    // Step clock: the transport flag is live state, the rest belongs to the audio thread
    bool transportPlaying = false;
    std::atomic<int> currentStep { 0 };
    std::atomic<int> displayedStep { 0 };
    int nextStepIndex = 0;
    double samplesUntilNextStep = 0.0;
    bool stepClockPrimed = false;
    bool hasLastHostPpq = false;
    double lastHostPpq = 0.0;
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> hostTempoValid { false };
    std::atomic<bool> hostTimeSignatureValid { false };
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<int> hostTimeSignatureNumerator { 4 };
    std::atomic<int> hostTimeSignatureDenominator { 4 };

    //==============================================================================
    // Textures
    // Decoding only reads the registered formats, so a const load may use it.
    mutable juce::AudioFormatManager formatManager;
    // Readers take it without waiting; see PublishedSnapshot.
    tamzo::PublishedSnapshot<const TextureSet> loadedTextureSamples;
    juce::CriticalSection retiredTextureSetsLock;
    std::vector<std::shared_ptr<const TextureSet>> retiredTextureSets;

    //==============================================================================
    // Preview engine
    juce::CriticalSection previewMutex;
    PresetPreviewState previewRequest;
    std::atomic<bool> previewActive { false };
    std::atomic<bool> previewSuspendsSequencer { false };
    std::atomic<bool> previewResetRequested { false };
    std::atomic<std::int64_t> previewPosition { 0 };   // a preview may play for days
    std::atomic<int> previewLengthSamples { 0 };

    //==============================================================================
    mutable juce::SpinLock stateLock;
    std::unique_ptr<TamzoPresetManager> presetManager;

    //==============================================================================
    // Audio thread
    double currentSampleRate = 44100.0;
    std::vector<PendingSequencerTrigger> pendingSequencerTriggers;
    std::vector<TriggerEvent> triggerEvents;
    std::vector<TriggerEvent> previewTriggerEvents;
    juce::MidiBuffer midiPassThroughBuffer;

    // The audio thread's own copy of the live state, for blocks in which the lock is busy.
    struct AudioStateCache
    {
        std::array<DrumVoiceState, tamzo::numVoices> voiceStates {};
        KitDynamicState kitDynamics;
        Pattern pattern;
        int sequencerMode = 0;
        double internalTempoBpm = 120.0;
        int internalTimeSignatureNumerator = 4;
        int internalTimeSignatureDenominator = 4;
        float masterVolume = 0.78f;
        float swing = 0.0f;
        bool transportPlaying = false;
    };
    AudioStateCache audioStateCache;

    std::atomic<bool> parameterApplyPending { false };

    // Wakes the editor's sleeping timers when something they show changed on another thread.
    tamzo::EditorWakeSignal editorWake;
    tamzo::WakingFlag guiRefreshPending { editorWake, tamzo::EditorWakeSignal::state };
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };

private:
    // Brings the audio thread's cache in line with the live state (the caller holds stateLock),
    // copying the voice settings and the pattern only where they changed; returns whether they did.
    bool refreshAudioCacheFromLiveState() noexcept;

    // Publisher side of the textures: keeps every buffer and path handed towards the audio
    // thread until nobody else holds it. Guarded by retiredTextureSetsLock.
    tamzo::TextureReferenceKeeper textureReferenceKeeper;
    void keepTextureReferences (const TextureSet& set);
    void keepTextureReferences (const std::array<DrumVoiceState, tamzo::numVoices>& states);
    void releaseUnusedTextureReferences() noexcept;
    void releaseRetiredTextureSets() noexcept;

    // Which request the preview is playing: the requester counts its starts under previewMutex,
    // the callback remembers the last one it copied, and the first block of a new one starts it
    // at position 0 even when the start fell in the middle of a block.
    std::uint64_t previewRequestGeneration = 0;
    std::uint64_t previewGenerationPlaying = 0;

    //==============================================================================
    // Audio thread
    struct BlockClock
    {
        bool hostDriven = false;
        bool hasPpq = false;
        double ppq = 0.0;
        double bpm = 120.0;
        tamzo::sequencer::BarGrid grid;
        int totalSteps = 16;
        double quartersPerStep = 0.25;
        double samplesPerStep = 5512.5;
        int wrap = 16;
        bool positionRestarted = false;   // the host started or jumped back
    };

    void applyPendingParameterChanges() noexcept;
    void takeBlockState() noexcept;
    void applyStepClockRequests (std::uint32_t requests) noexcept;
    void readHostTransport (int numSamples);
    void collectPadAuditions() noexcept;
    void collectMidiNotes (juce::MidiBuffer& midiMessages) noexcept;
    void scheduleSequencerSteps (int numSamples) noexcept;
    void takeCarriedSequencerTriggers (int numSamples) noexcept;
    void fireSequencerStep (int step, int sample, int numSamples,
                            const tamzo::sequencer::SwingTiming& swingTiming, bool anySolo) noexcept;
    void scheduleEarlyLanesOfNextStep (int numSamples, const tamzo::sequencer::SwingTiming& swingTiming,
                                       bool anySolo) noexcept;
    void addSequencerHits (int lane, int laneStep, const tamzo::sequencer::StepHits& hits, int numSamples,
                           bool scheduledAhead) noexcept;
    void dropStepPlayedAhead() noexcept;
    void publishOutputPeaks (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // The block's own copy of the state: everything after the copy reads only this. Its voice
    // settings and pattern are copied again only when the cache's changed, so a block treats them
    // as read-only (the clap spread, which is replaced every block, aside).
    AudioStateCache blockState;
    bool blockStateTakesLargeParts = true;
    BlockClock blockClock;

    // Swing below straight moves a step up to half a step before its grid time, possibly into an
    // earlier block: the lanes of the coming step whose start falls inside the current block are
    // played there and remembered, so that the step skips them when its grid time comes. Steps
    // are counted along the transport (serial) so that a jump tells a new pass of a step from
    // the one played ahead.
    static constexpr std::int64_t noStepSerial = std::numeric_limits<std::int64_t>::min();
    struct StepPlayedAhead
    {
        std::int64_t serial = noStepSerial;
        std::uint32_t lanes = 0;
    };
    StepPlayedAhead stepPlayedAhead;
    std::int64_t nextStepSerial = 0;
    std::int64_t lastFiredSerial = noStepSerial;

    // Clock resets asked for by the message thread, taken at the start of the next block.
    static constexpr std::uint32_t stopClockRequest = 1u;    // stopped values, carried hits dropped
    static constexpr std::uint32_t rewindClockRequest = 2u;  // global step 0 next
    static constexpr std::uint32_t clampClockRequest = 4u;   // global step at most stepClockLoopLength - 1
    std::atomic<std::uint32_t> stepClockRequests { 0 };
    std::atomic<int> stepClockLoopLength { 1 };
    std::atomic<bool> requestedTransportPlaying { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PLOVEKAudioProcessor)
};
