#pragma once

#include <juce_core/juce_core.h>

// The texts the sound panel's knobs and envelope handles show while they are moved: each turns a
// control's normalised value into the quantity it stands for.
namespace tamzo::sound
{
juce::String formatFrequencyValue (float hertz);
juce::String formatMillisecondsOrSeconds (float seconds);

juce::String formatOsc1Frequency (float value);
juce::String formatOsc2Frequency (float value);
juce::String formatFilterCutoff (float value);
juce::String formatEnvelopeAmount (float value);
juce::String formatMasterPitch (float value);
juce::String formatMasterVolume (float value);
juce::String formatMasterPan (float value);

// One lane of the envelope editor in view 0 (AMP), 1 (FILTER) or 2 (PITCH); empty for any other.
juce::String formatEnvelopeLane (int view, int lane, float value);
} // namespace tamzo::sound
