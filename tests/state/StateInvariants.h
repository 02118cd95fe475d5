#pragma once

#include "processor/PluginProcessor.h"

#include <string>

namespace tamzo::test
{
// What every state the reader produces must satisfy, whatever the input was. Each function
// returns a description of the first rule broken, or an empty string.
std::string describeVoiceViolation (const DrumVoiceState& voice, int index);
std::string describePatternViolation (const Pattern& pattern, int stepsPerBar);
std::string describeUpdateViolation (const PLOVEKAudioProcessor::PreparedStateUpdate& update);

// The same rules for the processor's live state (read under its lock).
std::string describeLiveStateViolation (PLOVEKAudioProcessor& processor);
} // namespace tamzo::test
