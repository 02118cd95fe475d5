#pragma once

#include "state/StateTypes.h"
#include "voice/ClapBurstEnvelope.h"
#include "voice/DirtStage.h"
#include "voice/NoiseLoopTable.h"
#include "voice/VoiceEnvelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

namespace tamzo
{
namespace voicemath
{
struct Exact;
struct Fast;
}

// One synthesized drum voice. Lives in fixed arrays of nine, index = voice type:
// 0 kick, 1 snare, 2 closed hat, 3 open hat, 4 clap, 5-7 toms, 8 crash.
//
// Everything the voice needs while it sounds is in place before it sounds (its noise tables are
// allocated when it is prepared), so rendering never allocates. The members are public and plain:
// the processor drives the choke fields directly, and the tests read the rest.
class DrumSynthVoice
{
public:
    using NoiseLoopTable = tamzo::NoiseLoopTable;

    // Last design given to a per-sample filter; mode -1 means none yet.
    struct FilterUpdateCache
    {
        int mode = -1;
        float cutoff = 0.0f;
        float q = 0.0f;
        bool valid = false;
    };

    struct CrushHoldSlot
    {
        float heldSample = 0.0f;
        int holdCounter = 0;
    };

    struct MetalEnvelope
    {
        double level = 0.0;
        double coefficient = 1.0;
    };

    DrumSynthVoice();

    // Readies the voice for a sample rate (0 or below counts as 1) and resets it;
    // the kick, snare and toms also get fresh noise-FM tables, the snare and clap room for
    // the table their taps read. Allocates: never on the audio thread.
    void prepare (double newSampleRate, int voiceIndex);

    // Silences the voice and clears its running state.
    void reset();

    // Starts or restarts the voice from a copy of its settings. Everything that needs
    // a transcendental function is computed here, once per hit.
    void trigger (const DrumVoiceState& settings,
                  const KitDynamicState& dynamics,
                  int voiceType,
                  float velocity,
                  float pitch,
                  std::shared_ptr<const juce::AudioBuffer<float>> texture,
                  double textureSampleRate);

    // Adds the voice into buffer over [startSample, startSample + numSamples) and
    // ends the voice once it has fallen silent.
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // The same with the given math policy (see VoiceMath.h), in code for any processor.
    template <typename Math>
    void renderWith (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // The render with the product's math, compiled for processors with 256-bit vector
    // instructions (AVX2): the same operations in the same order, so the very same samples.
    // Only where wideVectorsAvailable() says so; render() chooses by itself.
    void renderWithWideVectors (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    static bool wideVectorsAvailable() noexcept;

    // The render loop for one dirt topology. It runs in chunks: the running state is taken
    // into locals, each stage runs over the whole chunk, and the state is written back once.
    template <dirt::Path path, typename Math = voicemath::Fast>
    void renderTopology (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // The product seeds every voice randomly; tests seed it to get repeatable noise.
    void setRandomSeed (juce::int64 newSeed) noexcept { random.setSeed (newSeed); }

    // Designs filter for the voice's sample rate unless the cache shows the very same
    // design (exact equality) is already in place. The history is kept either way.
    void updateFilterForMode (juce::SingleThreadedIIRFilter& filter,
                              FilterUpdateCache& cache,
                              int mode,
                              float cutoffHz,
                              float q) noexcept
    {
        if (! (cache.valid && cache.mode == mode && cache.cutoff == cutoffHz && cache.q == q))
            designFilter (filter, cache, mode, cutoffHz, q);
    }

    // The clap burst envelope at timeMs after the hit, soft or tight shape.
    static float getClapBurstEnvelopeValue (float timeMs, bool soft, float spread) noexcept;

    // Gives an envelope its parameters and starts it from level 0.
    static void startEnvelope (VoiceEnvelope& envelope, const VoiceEnvelope::Parameters& parameters) noexcept;

    // How the current settings render: oscillator and noise sides with their own
    // envelopes and filters, and the snare's split filters.
    bool usesTwoBranchForm() const noexcept;
    bool usesSplitSnareFilters() const noexcept;

    // The dirt stages on one sample, with the parameters of the last trigger. Crush also
    // keeps its sample-and-hold in the given slot; light fuzz is fuzz without its hard clip.
    float crushSample (float x, CrushHoldSlot& slot) const noexcept;
    float fuzzSample (float x) const noexcept;
    float lightFuzzSample (float x) const noexcept;
    float driveSample (float x) const noexcept;

    //==============================================================================
    double sampleRate = 44100.0;
    DrumVoiceState state;

    juce::SingleThreadedIIRFilter oscFilter;
    std::array<juce::IIRFilter, 7> clapFilters;
    std::array<juce::IIRFilter, 5> metalFilters;
    juce::IIRFilter noiseFmFilter;
    juce::SingleThreadedIIRFilter noiseFilter;
    FilterUpdateCache oscFilterCache;
    FilterUpdateCache noiseFilterCache;

    VoiceEnvelope ampEnvelope;
    VoiceEnvelope noiseAmpEnvelope;
    VoiceEnvelope filterEnvelope;
    VoiceEnvelope noiseFilterEnvelope;
    std::array<VoiceEnvelope::Parameters, 4> envelopeParameters {};

    juce::Random random;

    float osc1Phase = 0.0f;
    float osc2Phase = 0.0f;
    std::array<float, 5> metalPhases {};
    float bodyLevel = 0.0f;
    float bodyDecay = 0.9995f;
    float pinkState = 0.0f;

    NoiseLoopSlot tapNoiseTable;
    bool tapNoiseTableReady = false;
    std::array<float, 2> tapPositions { 0.0f, 0.0f };
    std::array<float, 2> tapRates { 1.0f, 1.0f };
    float tapSmoothed = 0.0f;
    std::array<CrushHoldSlot, 2> crushHold {};

    NoiseLoopSlot fmNoiseTable;
    float noiseFmPosition = 0.0f;
    float noiseFmLevel = 0.0f;
    float noiseFmDecay = 0.0f;
    float noiseFmSmoothed = 0.0f;

    int gateSamplesLeft = 0;
    float punchLevel = 0.0f;
    float punchDecay = 0.0f;
    float punchDepth = 0.0f;

    dirt::Path dirtPath = dirt::Path::none;
    float fuzzInputGain = 1.0f;
    float fuzzMix = 0.0f;
    float fuzzCompensation = 1.0f;
    float fuzzAsymmetry = 0.0f;
    float fuzzHardBlend = 0.0f;
    float fuzzHardGain = 1.0f;
    float fuzzMakeup = 1.0f;
    float driveInputGain = 1.0f;
    float driveMix = 0.0f;
    float driveCompensation = 1.0f;
    float driveAsymmetry = 0.0f;
    float driveMakeup = 1.0f;

    int silentRun = 0;
    int quietRun = 0;
    int quietLimit = 64;

    bool crushEnabled = false;
    bool holdEnabled = false;
    float crushLevels = 1.0f;
    float crushErrorGain = 0.0f;
    float crushMix = 0.0f;
    int holdLength = 1;

    std::array<float, 2> oscFrequencies { 0.0f, 0.0f };
    float filterBaseCutoff = 80.0f;
    std::array<float, 2> snareBaseCutoffs { 80.0f, 80.0f };
    float outputTrim = 1.0f;
    float outputGain = 1.0f;
    float pitchRatio = 1.0f;
    float toneRatio = 1.0f;
    float timeScale = 1.0f;
    std::array<float, 4> metalDetune { 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<MetalEnvelope, 4> metalEnvelopes {};

    float elapsedSeconds = 0.0f;
    float sweepElapsed = 0.0f;
    float sweepDuration = 0.0f;
    float sweepSemitones = 0.0f;
    float sweepCurve = 0.5f;
    int sweepSamples = 0; // samples of the sweep played since the hit

    // The sweep's factors from the start of a hit, computed once and read again by every later
    // hit that sweeps the same way at the same rate: they depend on nothing else.
    struct SweepShape
    {
        float secondsPerSample = 0.0f, divisor = 0.0f, exponent = 0.0f, semitones = 0.0f;
        bool operator== (const SweepShape& other) const noexcept
        {
            return secondsPerSample == other.secondsPerSample && divisor == other.divisor
                && exponent == other.exponent && semitones == other.semitones;
        }
    };
    static constexpr int sweepMemoryLength = 32768;
    std::array<float, sweepMemoryLength> sweepMemory; // only the filled part is ever read
    SweepShape sweepMemoryShape;
    int sweepMemoryFilled = 0;

    float panLeft = 0.70710677f;
    float panRight = 0.70710677f;

    std::shared_ptr<const juce::AudioBuffer<float>> texture;
    double textureSampleRate = 0.0;
    double texturePosition = 0.0;
    double textureIncrement = 1.0;
    int textureLength = 0;
    float textureGain = 0.0f;

    bool gateReleased = false;
    bool sweepActive = false;
    bool active = false;
    bool chokeActive = false;
    float chokeGain = 1.0f;
    float chokeStep = 0.0f;
    int voiceType = 0;
    int metalTriggerCount = 0;

private:
    template <typename Math>
    void renderPaths (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    void designFilter (juce::SingleThreadedIIRFilter& filter, FilterUpdateCache& cache, int mode, float cutoffHz, float q) noexcept;
    float draw() noexcept;
    void setUpDirt() noexcept;
    void setUpCymbalChain() noexcept;
    void setUpClapFilters() noexcept;

    template <bool withHardClip>
    float fuzz (float x) const noexcept;
};
} // namespace tamzo
