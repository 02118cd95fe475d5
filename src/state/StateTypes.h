#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace tamzo
{
constexpr int numVoices = 9;
constexpr int maxStepsPerLane = 56;

struct AdsrSettings
{
    float attack = 0.01f;
    float decay = 0.1f;
    float sustain = 0.0f;
    float release = 0.1f;
};

// Field names are the keys of the Voice node in the state tree.
struct DrumVoiceState
{
    int osc1Waveform = 0;
    int osc1Quant = 0;
    float osc1Frequency = 0.55f;
    int osc2Waveform = 2;
    int osc2Quant = 1;
    float osc2Frequency = 0.48f;
    int noiseType = 0;
    float fmAmount = 0.36f;
    float noiseFmAmount = 0.25f;
    float snareWires = 0.0f;
    int hardSync = 1;
    float blendOsc1 = 0.72f;
    float blendOsc2 = 0.46f;
    float blendNoise = 0.28f;
    float metalAmount = 0.0f;
    float textureAmount = 0.0f;
    float clapBody = 0.0f;
    float clapSnap = 0.0f;
    float clapSpread = 0.25f;
    juce::String textureFilePath;
    bool useLegacyCymbalDSP = false;
    bool chokeEnabled = true;
    float masterPitch = 0.5f;
    float masterVolume = 0.75f;
    float masterPan = 0.5f;
    float filterCutoff = 0.62f;
    float filterRes = 0.34f;
    float filterEnvAmount = 0.5f;
    int filterMode = 0;
    int snareFilterTarget = 0;
    float snareOscFilterCutoff = 0.62f;
    float snareOscFilterRes = 0.34f;
    int snareOscFilterMode = 0;
    float snareNoiseFilterCutoff = 0.62f;
    float snareNoiseFilterRes = 0.34f;
    int snareNoiseFilterMode = 0;
    AdsrSettings ampAdsr;
    AdsrSettings noiseAmpAdsr;
    AdsrSettings filterAdsr;
    AdsrSettings noiseFilterAdsr;
    float pitchSweepAmount = 0.0f;
    float pitchSweepDecay = 0.18f;
    float pitchSweepCurve = 0.3f;
    int contourTarget = 0;
    float punch = 0.0f;
    float dirtCrust = 0.41f;
    float dirtFuzz = 0.0f;
    float dirtDrive = 0.0f;
    int dirtPlacement = 0;
};

struct KitDynamicState
{
    bool dynamicEnabled = false;
    float dynamicOverallAmount = 0.7f;
    float dynamicWeightKick = 1.0f;
    float dynamicWeightSnare = 1.0f;
    float dynamicWeightToms = 0.95f;
    float dynamicWeightClosedHat = 0.8f;
    float dynamicWeightOpenHat = 0.68f;
    float dynamicWeightClap = 0.6f;
    float dynamicWeightCymbalCrash = 0.4f;
};

struct StepData
{
    enum class RollTiming : int
    {
        straight = 0,
        swing = 1
    };

    bool active = false;
    float velocity = 0.8f;
    float pitch = 0.5f;
    int rollGlueLength = 1;
    int rollDivision = 1;
    RollTiming rollTiming = RollTiming::straight;
};

struct LanePattern
{
    std::array<StepData, maxStepsPerLane> steps {};
    int activeLength = 16;
    int complexity = 0;
    bool muted = false;
    bool solo = false;
    float volume = 1.0f;
    float pan = 0.5f;
};

struct Pattern
{
    std::array<LanePattern, numVoices> lanes {};
    int patternBars = 1;
};

// The settings the processor gives each of its nine voices at construction;
// the state reader starts every update from the same values.
DrumVoiceState makeDefaultVoiceState (int voiceIndex);
std::array<DrumVoiceState, numVoices> makeDefaultVoiceStates();

// The pattern a fresh instrument plays, before the lane-length floor.
Pattern makeDefaultPattern();

// The lanes named in laneMask (bit n for lane n) play at least the whole pattern.
void applyLaneLengthFloor (Pattern& pattern, int stepsPerPattern, std::uint32_t laneMask = ~std::uint32_t { 0 });
} // namespace tamzo
