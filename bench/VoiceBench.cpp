#include "voice/DrumSynthVoice.h"

#include <benchmark/benchmark.h>

#include <memory>

// Cost of the drum voices as the audio thread sees it: 512-sample blocks at 44.1 kHz,
// every voice re-hit every half second so that it is always sounding (a voice that has
// ended costs nothing and would flatter the figures).
namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int blocksPerHit = (int) (0.5 * sampleRate) / blockSize;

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

    void render (int type, juce::AudioBuffer<float>& buffer, int blockIndex)
    {
        auto& voice = *voices[(size_t) type];
        if (blockIndex % blocksPerHit == 0 || ! voice.active)
            voice.trigger (settings[(size_t) type], {}, type, 1.0f, 0.5f, {}, 0.0);
        voice.render (buffer, 0, blockSize);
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

void reportRates (benchmark::State& state, int64_t voiceSamples, int64_t audioSamples)
{
    state.counters["ns_per_voice_sample"] = benchmark::Counter ((double) voiceSamples * 1.0e-9,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter ((double) audioSamples / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

static void VoicePerType (benchmark::State& state)
{
    const auto type = (int) state.range (0);
    juce::ScopedNoDenormals noDenormals;
    Voices voices;
    juce::AudioBuffer<float> buffer (2, blockSize);
    int block = 0;

    for (auto _ : state)
    {
        buffer.clear();
        voices.render (type, buffer, block++);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRates (state, (int64_t) block * blockSize, (int64_t) block * blockSize);
}
BENCHMARK (VoicePerType)->DenseRange (0, tamzo::numVoices - 1)->ArgName ("voice");

// Renders all nine voices block after block and reports the rates.
static void renderAllNine (benchmark::State& state, Voices& voices)
{
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> buffer (2, blockSize);
    int block = 0;

    for (auto _ : state)
    {
        buffer.clear();
        for (int type = 0; type < tamzo::numVoices; ++type)
            voices.render (type, buffer, block);
        ++block;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRates (state, (int64_t) block * blockSize * tamzo::numVoices, (int64_t) block * blockSize);
}

static void AllNineVoices (benchmark::State& state)
{
    Voices voices;
    renderAllNine (state, voices);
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

    juce::ScopedNoDenormals noDenormals;
    Voices voices;
    voices.setDirt (1.0f, amounts[path].fuzz, amounts[path].drive, 0);
    voices.settings[1].noiseAmpAdsr.decay = 0.2f;
    juce::AudioBuffer<float> buffer (2, blockSize);
    int block = 0;

    voices.render (1, buffer, 0);
    if ((int) voices.voices[1]->dirtPath != path || ! voices.voices[1]->usesTwoBranchForm())
    {
        state.SkipWithError ("not the intended topology");
        return;
    }

    for (auto _ : state)
    {
        buffer.clear();
        voices.render (1, buffer, block++);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRates (state, (int64_t) block * blockSize, (int64_t) block * blockSize);
}
BENCHMARK (DirtTopologyOnTwoBranchSnare)->DenseRange (0, 4)->ArgName ("path");

// All nine voices with every dirt stage at full amount before the filters.
static void AllNineVoicesWorstCaseDirt (benchmark::State& state)
{
    Voices voices;
    voices.setDirt (1.0f, 1.0f, 1.0f, 0);
    renderAllNine (state, voices);
}
BENCHMARK (AllNineVoicesWorstCaseDirt);
