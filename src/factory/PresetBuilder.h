#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Writes a patch into a state tree by voice, lane and step number. It is a handle on the
// caller's tree: every edit shows in the tree it was made from. A child that is missing is
// created; a call with a number outside the tree's ranges changes nothing.
struct PresetBuilder
{
    juce::ValueTree state;

    // Voices 0..8; "metalAmount" only on the voices that have metal (2, 3, 4 and 8).
    PresetBuilder& setVoiceProperty (int voiceIndex, const juce::String& key, const juce::var& value);
    PresetBuilder& setLaneProperty (int laneIndex, const juce::String& key, const juce::var& value);

    // Lanes 0..8, steps 0..55; velocity and pitch are limited to 0..1.
    PresetBuilder& setStep (int laneIndex, int stepIndex, bool active, float velocity, float pitch = 0.5f);

    // Every step of every lane off, at velocity 0.8 and pitch 0.5, with no roll or glue.
    PresetBuilder& clearPattern();
};

namespace tamzo::factory
{
// The kit's dirt in one setting: fuzz on the drums with a body, drive on hats, clap and crash.
void setKitDirtAmount (PresetBuilder& builder, const juce::var& amount);
void setAllLaneComplexity (PresetBuilder& builder, int complexity);
void setAllLaneLengths (PresetBuilder& builder, int length);

// The factory patch "CLEAN ANALOG", written over the start-up state.
void buildCleanAnalogPreset (PresetBuilder& builder);
} // namespace tamzo::factory
