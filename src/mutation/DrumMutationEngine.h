#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One setting of one drum: its host parameter id and a normalised value (0..1).
// The engine's result, and the form in which the caller hands over the drum's present settings.
struct DrumMutationValue
{
    juce::String parameterId;
    float value = 0.0f;
};

// How one setting of one drum may change under mutation.
struct ParameterMutationRule
{
    juce::String parameterId;
    float base = 0.0f;
    float minAtLowChaos = 0.0f;
    float maxAtLowChaos = 0.0f;
    float minAtHighChaos = 0.0f;
    float maxAtHighChaos = 0.0f;
    float probability = 0.0f;
    float minimumChaos = 0.0f;
    int group = 0;  // probability curve and extreme pull, 0..4; 5 disables the rule
    int kind = 0;   // 0 continuous, 1 stepped, 2 toggle
    int steps = 0;  // positions of a stepped setting
};

// One drum's rules, in the order of the random draws and of the result.
struct DrumMutationProfile
{
    juce::String drumName;
    std::vector<ParameterMutationRule> rules;
};

// Turns a drum name and a chaos amount into new values for that drum's host parameters.
// Runs on the message thread; holds nothing but the profile table, built on first use.
class DrumMutationEngine
{
public:
    DrumMutationEngine() = delete;

    // drumName: a lane display name in any case, surrounding white space ignored.
    // chaos is clamped to 0..1. random is advanced by every draw. current may be null.
    // A name that matches no drum gives an empty result and draws nothing.
    static std::vector<DrumMutationValue> createMutation (const juce::String& drumName,
                                                          float chaos,
                                                          juce::Random& random,
                                                          const std::vector<DrumMutationValue>* current);

    // The nine drum profiles in lane order.
    static const std::vector<DrumMutationProfile>& getProfiles();
};
