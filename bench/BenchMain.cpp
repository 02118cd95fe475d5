/*
 * Runs the registered benchmarks with the home and config variables pointing into a fresh
 * temporary folder, which is deleted after the last one.
 */
#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    // Every processor a benchmark builds creates its library folders: keep them out of the real home.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tamzo-bench-home-XXXXXX").getFullPathName().toStdString();
    // mkdtemp makes the folder and replaces the X's inside pattern itself, so the path is read
    // from pattern only after this call.
    if (::mkdtemp (pattern.data()) == nullptr)
        return 1;
    const juce::File home (pattern);
    ::setenv ("HOME", pattern.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    ::benchmark::Initialize (&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
