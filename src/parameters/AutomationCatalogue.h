#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tamzo
{
// Display name of a lane (and of its voice): "Kick" .. "Crash". Out-of-range indices
// are clamped, so -1 gives "Kick" and 9 gives "Crash".
const juce::String& getLaneShortName (int lane);

// Prefix of the dirt ids ("kick", "hh", "hhOpen", ...), clamped like the names.
const juce::String& getLaneDirtIdPrefix (int lane);

// The host parameter id formed from a display name: separators are dropped and the
// letter after each one is upper-cased, the first letter lower-cased
// ("HH Open Pitch" -> "hHOpenPitch"). Every id except the dirt ids and the clap's
// "clapSpread" can be recomputed from its display name with this.
juce::String makeParameterId (const juce::String& displayName);

// Label "%" and whole-percent text for the Clap Spread parameters of every voice.
juce::AudioParameterFloatAttributes makeClapSpreadParameterAttributes();
} // namespace tamzo
