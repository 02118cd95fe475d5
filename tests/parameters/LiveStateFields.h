#pragma once

#include "processor/PluginProcessor.h"

#include <string>
#include <vector>

namespace tamzo::test
{
// Every scalar field of the processor's live state, by a readable key, so a test can see
// exactly which fields an operation changed. Keys: "sequencerMode", "kit.dynamicEnabled",
// "voice3.filterCutoff", "voice0.ampAttack", "lane2.activeLength", "lane2.step05.velocity".
struct LiveStateField
{
    enum class Type
    {
        floating,
        integer,
        boolean,
        doublePrecision
    };

    std::string key;
    Type type;
    void* address;

    double get() const;
    void set (double value) const;
};

std::vector<LiveStateField> enumerateLiveStateFields (PLOVEKAudioProcessor& processor);

// The values of all fields, in enumeration order.
std::vector<double> readLiveStateFields (const std::vector<LiveStateField>& fields);

// Keys of the fields whose values differ between two readings (NaN-aware).
std::vector<std::string> changedKeys (const std::vector<LiveStateField>& fields,
                                      const std::vector<double>& before, const std::vector<double>& after);

// A copy of everything the bindings can touch, to put a processor back between cases.
struct LiveStateCopy
{
    std::array<tamzo::DrumVoiceState, tamzo::numVoices> voiceStates;
    tamzo::Pattern pattern;
    tamzo::KitDynamicState kitDynamics;
    int sequencerMode;
    double internalTempoBpm;
    int numerator, denominator;
    float masterVolume, swing;

    static LiveStateCopy take (const PLOVEKAudioProcessor& processor);
    void restore (PLOVEKAudioProcessor& processor) const;
};

// Puts the constructor's live state back (per-voice defaults, default pattern with its
// length floor, 120 BPM 4/4) and brings the parameters in line without notifying anyone,
// so tests do not depend on what the initial preset holds.
void resetToConstructorState (PLOVEKAudioProcessor& processor);
} // namespace tamzo::test
