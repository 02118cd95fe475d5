#pragma once

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <memory>

namespace tamzo::fuzz
{
// What every fuzz target runs in: JUCE started, a fresh home so nothing reaches a real user's
// files, a JUCE assertion counted as a finding like a crash, and one processor.
struct FuzzEnvironment
{
    FuzzEnvironment();
    ~FuzzEnvironment();

    juce::File home;
    std::unique_ptr<PLOVEKAudioProcessor> processor;

private:
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::Logger> logger;
};

// Made once, in LLVMFuzzerInitialize; gone before the program's own statics at exit.
FuzzEnvironment& startFuzzEnvironment();

// Keeps the size of the largest input the target was given, printed when the run ends.
void noteInput (size_t size) noexcept;

// Ends the run as a finding.
[[noreturn]] void reportFinding (const char* what);
} // namespace tamzo::fuzz
