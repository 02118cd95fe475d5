#include "voice/DrumSynthVoice.h"

#include <benchmark/benchmark.h>

#include <memory>

// Cost of the drum voices as the audio thread sees it: 512-sample blocks at 44.1 kHz, the
// voices struck together every half second at exact sample positions. The schedule is fixed,
// whatever the voices do in between: a voice that ends early costs less, and the figures show it.
namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr long long samplesPerHit = 22050;

struct Voices
{
    Voices()
    {
        for (int type = 0; type < tamzo::numVoices; ++type)
        {
            voices[(size_t) type] = std::make_unique<tamzo::DrumSynthVoice>();
            voices[(size_t) type]->setRandomSeed (type + 1);
            voices[(size_t) type]->prepare (sampleRate, type);
            settings[(size_t) type] = tamzo::makeDefaultVoiceState (type);
        }
    }

    // Renders the given voices over one block starting at the absolute sample position,
    // striking each at every multiple of samplesPerHit that falls inside the block.
    void renderBlock (int firstType, int lastType, juce::AudioBuffer<float>& buffer, long long position)
    {
        auto cursor = 0;
        auto nextHit = ((position + samplesPerHit - 1) / samplesPerHit) * samplesPerHit;

        while (cursor < blockSize)
        {
            const auto hitOffset = nextHit - position;
            const auto end = hitOffset < blockSize ? (int) hitOffset : blockSize;
            for (int type = firstType; type <= lastType; ++type)
                voices[(size_t) type]->render (buffer, cursor, end - cursor);
            cursor = end;

            if (hitOffset < blockSize)
            {
                for (int type = firstType; type <= lastType; ++type)
                    voices[(size_t) type]->trigger (settings[(size_t) type], {}, type, 1.0f, 0.5f, {}, 0.0);
                nextHit += samplesPerHit;
            }
        }
    }

    void setDirt (float crust, float fuzz, float drive, int placement)
    {
        for (auto& s : settings)
        {
            s.dirtCrust = crust;
            s.dirtFuzz = fuzz;
            s.dirtDrive = drive;
            s.dirtPlacement = placement;
        }
    }

    std::array<std::unique_ptr<tamzo::DrumSynthVoice>, tamzo::numVoices> voices;
    std::array<tamzo::DrumVoiceState, tamzo::numVoices> settings;
};

// ns_per_voice_sample counts every voice over every sample of the schedule, sounding or not.
void runSchedule (benchmark::State& state, Voices& voices, int firstType, int lastType)
{
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> buffer (2, blockSize);
    long long position = 0;

    for (auto _ : state)
    {
        buffer.clear();
        voices.renderBlock (firstType, lastType, buffer, position);
        position += blockSize;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto voiceSamples = (double) position * (lastType - firstType + 1);
    state.counters["ns_per_voice_sample"] = benchmark::Counter (voiceSamples * 1.0e-9,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter ((double) position / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

static void VoicePerType (benchmark::State& state)
{
    const auto type = (int) state.range (0);
    Voices voices;
    runSchedule (state, voices, type, type);
}
BENCHMARK (VoicePerType)->DenseRange (0, tamzo::numVoices - 1)->ArgName ("voice");

static void AllNineVoices (benchmark::State& state)
{
    Voices voices;
    runSchedule (state, voices, 0, tamzo::numVoices - 1);
}
BENCHMARK (AllNineVoices);

// The dirt topologies on their most expensive ground: a snare rendered in two branches,
// dirt before the filters (so both branches are shaped) and crush with sample-and-hold.
static void DirtTopologyOnTwoBranchSnare (benchmark::State& state)
{
    struct Amounts
    {
        float fuzz, drive;
    };
    const Amounts amounts[] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 1.0f }, { 0.15f, 1.0f } };
    const auto path = (int) state.range (0);

    Voices voices;
    voices.setDirt (1.0f, amounts[path].fuzz, amounts[path].drive, 0);
    voices.settings[1].noiseAmpAdsr.decay = 0.2f;

    auto& snare = *voices.voices[1];
    snare.trigger (voices.settings[1], {}, 1, 1.0f, 0.5f, {}, 0.0);
    if ((int) snare.dirtPath != path || ! snare.usesTwoBranchForm())
    {
        state.SkipWithError ("not the intended topology");
        return;
    }
    snare.reset();

    runSchedule (state, voices, 1, 1);
}
BENCHMARK (DirtTopologyOnTwoBranchSnare)->DenseRange (0, 4)->ArgName ("path");

// All nine voices with every dirt stage at full amount before the filters.
static void AllNineVoicesWorstCaseDirt (benchmark::State& state)
{
    Voices voices;
    voices.setDirt (1.0f, 1.0f, 1.0f, 0);
    runSchedule (state, voices, 0, tamzo::numVoices - 1);
}
BENCHMARK (AllNineVoicesWorstCaseDirt);
