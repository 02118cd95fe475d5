/*
 * Sets up the one environment a fuzz process runs in and takes it down at exit. Building it moves
 * HOME to an unused temporary folder, installs a logger that aborts on JUCE assertions, and then
 * makes the processor. Fuzz targets pass input sizes and findings through the two free functions.
 */
#include "FuzzEnvironment.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tamzo::fuzz
{
namespace
{
class AbortingLogger : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (message.startsWith ("JUCE Assertion failure"))
            std::abort();
    }
};

juce::File makeFreshHome()
{
    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tamzo-fuzz-home", "", false);
    root.getChildFile (".config").createDirectory();
    ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    return root;
}

FuzzEnvironment* environment = nullptr;
size_t largestInput = 0;
} // namespace

// home is declared first, so the variables are already changed when the JUCE initialiser and the
// processor come to life.
FuzzEnvironment::FuzzEnvironment()
    : home (makeFreshHome()), logger (std::make_unique<AbortingLogger>())
{
    juce::Logger::setCurrentLogger (logger.get());
    processor = std::make_unique<PLOVEKAudioProcessor>();
}

FuzzEnvironment::~FuzzEnvironment()
{
    // The processor goes while the logger is still installed, so an assertion in its destructor
    // aborts too. JUCE holds the logger by raw pointer, which must be cleared before the member
    // frees it.
    processor.reset();
    juce::Logger::setCurrentLogger (nullptr);
    home.deleteRecursively (false);
}

FuzzEnvironment& startFuzzEnvironment()
{
    if (environment == nullptr)
    {
        environment = new FuzzEnvironment();
        // libFuzzer ends with exit(): the processor and JUCE go first, before JUCE's own statics.
        // The test script reads the last line to see that real sizes were tried.
        std::atexit ([]
                     {
                         delete environment;
                         environment = nullptr;
                         std::fprintf (stderr, "largest input tried: %zu bytes\n", largestInput);
                     });
    }
    return *environment;
}

void noteInput (size_t size) noexcept
{
    largestInput = std::max (largestInput, size);
}

void reportFinding (const char* what)
{
    std::fprintf (stderr, "finding: %s\n", what);
    std::abort();
}
} // namespace tamzo::fuzz
