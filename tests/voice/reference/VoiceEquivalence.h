#pragma once

#include "voice/reference/ReferenceVoice.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tamzo::test::equivalence
{
enum class TextureKind
{
    none,
    monoAtVoiceRate,
    stereoAtHalfRate,
    unknownRate,
    tenSamples
};

// A hit at a sample position; a choke instead fades out whatever the voice is playing there,
// as the processor does when the closed hat starts.
struct Hit
{
    int at = 0;
    float velocity = 1.0f;
    float pitch = 0.5f;
    bool choke = false;
};

struct Scenario
{
    std::string name;
    int type = 0;
    double rate = 44100.0;
    DrumVoiceState settings;
    KitDynamicState dynamics;
    std::vector<Hit> hits { Hit {} };
    TextureKind texture = TextureKind::none;
    std::vector<int> blocks { 512 }; // render call sizes, used in turn
    double seconds = 1.0;
    juce::int64 seed = 1;
};

struct Render
{
    std::vector<float> left, right;
    std::vector<char> activeAfterCall; // the voice's active flag after every render call
};

using RenderFunction = std::function<void (ReferenceVoice&, juce::AudioBuffer<float>&, int, int)>;

// Plays the scenario through a fresh voice, rendering with the given function.
Render renderScenario (const Scenario& scenario, const RenderFunction& render);

// The production render (fast math), the same loop with the library's exact functions, and
// the reference loop.
void renderProduction (ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n);
void renderExactMath (ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n);
void renderPortableFastMath (ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n);
void renderWideVectors (ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n);
void renderReference (ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n);

struct Difference
{
    bool identical = true;     // every sample equal (NaN equal to NaN), and the voice ended at the same call
    int firstDifference = -1;  // sample index, -1 if none
    double maxAbs = 0.0;
    double energyDb = -400.0;  // difference energy relative to the reference's energy
};

Difference compare (const Render& candidate, const Render& reference);

// Every voice in its default, each dirt topology before and after the filters, the rendering
// forms, noise kinds, textures, chokes, retriggers, extreme and random settings, at 44.1 and
// 96 kHz, in blocks of many sizes.
std::vector<Scenario> makeScenarioTable();
} // namespace tamzo::test::equivalence
