#pragma once

#include "processor/PluginProcessor.h"

namespace tamzo::automation
{
// The live-state fields that host parameters bind, one entry per getter/setter pair, in
// the order the catalogue first uses them. A pair is shared by every voice, lane or step
// that has the row; the location says which one.
enum class Field
{
    // global
    sequencerMode,
    internalTempo,
    masterVolume,
    swing,
    dynamicEnabled,
    dynamicOverallAmount,

    // voice
    osc1Waveform,
    osc1Quant,
    osc1Frequency,
    osc2Waveform,
    osc2Quant,
    osc2Frequency,
    noiseType,
    fmAmount,
    noiseFmAmount,
    hardSync,
    blendOsc1,
    blendOsc2,
    blendNoise,
    metalAmount,
    textureAmount,
    clapBody,
    clapSnap,
    clapSpread,
    useLegacyCymbalDSP,
    chokeEnabled,
    masterPitch,
    voiceMasterVolume,
    masterPan,
    filterCutoff,
    filterRes,
    filterEnvAmount,
    filterMode,
    snareFilterTarget,
    snareOscFilterCutoff,
    snareOscFilterRes,
    snareOscFilterMode,
    snareNoiseFilterCutoff,
    snareNoiseFilterRes,
    snareNoiseFilterMode,
    envelopeAttack,
    envelopeDecay,
    envelopeSustain,
    envelopeRelease,
    pitchSweepAmount,
    pitchSweepDecay,
    pitchSweepCurve,
    contourTarget,
    punch,
    dirtCrust,
    dirtFuzz,
    dirtDrive,
    dirtPlacement,

    // lane
    laneLength,
    laneComplexity,
    laneMute,
    laneSolo,
    laneVolume,
    lanePan,

    // step
    stepOn,
    stepVelocity,
    stepPitch
};

constexpr int numFields = (int) Field::stepPitch + 1;

using EnvelopeSelector = tamzo::AdsrSettings& (*) (tamzo::DrumVoiceState&);

enum class Envelope
{
    amp,
    noiseAmp,
    filter,
    noiseFilter
};

EnvelopeSelector getEnvelopeSelector (Envelope envelope);

// Where a binding's field sits: the voice or lane index, the step index of a step row,
// and for the envelope rows which of the voice's four envelopes.
struct FieldLocation
{
    int index = 0;
    int step = 0;
    EnvelopeSelector envelope = nullptr;
};

// One getter/setter pair. Values are in the family's terms: the plain value for the
// float family, the choice index for the choice family, 1 or 0 for the bool family.
// The setter carries the row's own rule (clamps, inversions, side effects).
struct FieldAccessor
{
    float (*read) (PLOVEKAudioProcessor&, const FieldLocation&);
    void (*write) (PLOVEKAudioProcessor&, const FieldLocation&, float);
};

const FieldAccessor& getFieldAccessor (Field field);

// The three binding families. Each builds the binding's three function objects from the
// parameter and the field's accessor; the processor and the parameter must outlive them.
PLOVEKAudioProcessor::AutomationBinding makeFloatBinding (PLOVEKAudioProcessor&, juce::AudioParameterFloat&, Field, FieldLocation);
PLOVEKAudioProcessor::AutomationBinding makeChoiceBinding (PLOVEKAudioProcessor&, juce::AudioParameterChoice&, Field, FieldLocation);
PLOVEKAudioProcessor::AutomationBinding makeBoolBinding (PLOVEKAudioProcessor&, juce::AudioParameterBool&, Field, FieldLocation);
} // namespace tamzo::automation
