// libFuzzer target: arbitrary bytes through every road by which a state document from outside
// (a preset file, a host blob) reaches the processor. Built only with clang; see
// tests/CMakeLists.txt. Run for a bounded time, for example:
//   build-fuzz/tests/tamzo_state_fuzzer -max_total_time=600 -dict=tests/fuzz/state.dict \
//       fuzz-corpus tests/fuzz/seeds

#include "state/StateFuzzDriver.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
// A JUCE assertion reached from outside input is a finding, like a crash.
class AbortingLogger : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (message.startsWith ("JUCE Assertion failure"))
            std::abort();
    }
};

struct FuzzEnvironment
{
    FuzzEnvironment()
    {
        // Everything the processor writes goes to a fresh folder, never to a real home.
        auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tamzo-fuzz-home", "", false);
        root.getChildFile (".config").createDirectory();
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

        juce::Logger::setCurrentLogger (&logger);
        processor = std::make_unique<PLOVEKAudioProcessor>();
    }

    ~FuzzEnvironment()
    {
        processor.reset();
        juce::Logger::setCurrentLogger (nullptr);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    AbortingLogger logger;
    std::unique_ptr<PLOVEKAudioProcessor> processor;
};

FuzzEnvironment* environment = nullptr;
unsigned int runs = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    environment = new FuzzEnvironment();

    // libFuzzer ends with exit(): the processor and JUCE go first, before JUCE's own statics.
    std::atexit ([] { delete environment; environment = nullptr; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Saving is slow and depends on the input only through what was restored: one run in 64.
    const auto violation = tamzo::test::exerciseStateInput (*environment->processor, data, size, (++runs & 63) == 0);
    if (! violation.empty())
    {
        std::fprintf (stderr, "state rule broken: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
