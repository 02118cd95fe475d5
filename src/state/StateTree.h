#pragma once

#include "state/NumberText.h"
#include "state/StateTypes.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tamzo::state
{
// The first child of `parent` of the given type whose int `index` equals `index` (a child
// without `index` counts as -1). When there is none, a new child of that type carrying the
// index is appended and returned.
juce::ValueTree getOrCreateIndexedChild (juce::ValueTree& parent, const juce::Identifier& type, int index);

// A `Voice` node with all keys of one voice, in their fixed order. `clapSpread` is written in
// place of the voice's own field, so the caller decides where the clap's spread comes from.
juce::ValueTree makeVoiceStateSnapshot (const DrumVoiceState& state, int index, float clapSpread);

// Writes one lane's settings onto `laneNode` and replaces its children by all its steps.
void writeLane (juce::ValueTree& laneNode, const LanePattern& lane);

// Sets the five sequencer keys that precede "masterVolume" on a captured root, in their order.
void appendSequencerSettings (juce::ValueTree& tree, int sequencerMode, double internalTempoBpm,
                              int timeSignatureNumerator, int timeSignatureDenominator, int patternBars);

// Sets the nine kit dynamics keys on `tree`, in their fixed order.
void appendKitDynamics (juce::ValueTree& tree, const KitDynamicState& dynamics);
} // namespace tamzo::state
