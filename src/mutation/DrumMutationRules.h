#pragma once

#include "mutation/DrumMutationEngine.h"

#include <vector>

namespace tamzo::mutation
{
// The host parameter id of a drum setting, exactly as the parameter catalogue names it:
// the lane display name and the setting joined into lowerCamelCase, except the dirt "Drive"
// ids, which use the lane's fixed prefix ("hhDrive"), and the clap's own "clapSpread".
juce::String makeVoiceParameterId (const juce::String& drumName, const juce::String& settingName);

// The per-drum rule tables, rows in the order of the random draws.
std::vector<ParameterMutationRule> makeKickRules();
std::vector<ParameterMutationRule> makeSnareRules();
std::vector<ParameterMutationRule> makeHatRules (const juce::String& drumName, bool isOpen);
std::vector<ParameterMutationRule> makeClapRules();
std::vector<ParameterMutationRule> makeTomRules (const juce::String& drumName, float pitchCentre, float decayCentre);
std::vector<ParameterMutationRule> makeCrashRules();
} // namespace tamzo::mutation
