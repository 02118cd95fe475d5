#pragma once

#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

class PresetMetadataIndex;

// A user library of the given number of presets, patches, kits, drums and sequences in equal
// parts, written once per process into a home of its own and kept until the process ends. Every
// patch links a kit and a sequence, every kit refers to nine drums, as the app saves them.
class GeneratedPresetLibrary
{
public:
    // The library of that size, generated on first use.
    static GeneratedPresetLibrary& get (int presets);

    // Points the user folders at this library while it lives; processors made meanwhile use it.
    class Use
    {
    public:
        explicit Use (const GeneratedPresetLibrary& library);
        ~Use();

    private:
        juce::String previousConfig;
    };

    int presets() const { return total; }

    // False when a document could not be written.
    bool isComplete() const { return complete; }

    // Every document written, in no particular order.
    const juce::Array<juce::File>& files() const { return written; }

    // A processor whose manager sees this library (make it inside a Use).
    static std::unique_ptr<PLOVEKAudioProcessor> makeProcessor();

private:
    explicit GeneratedPresetLibrary (int presets);

    int total = 0;
    bool complete = true;
    juce::File configFolder;
    juce::Array<juce::File> written;
};

// The calling thread's own CPU time in seconds: a busy machine stretches the wall clock, not the
// work the message thread does.
double threadCpuSeconds();

// A metadata index whose first scan of the current library has been handed over on this thread.
std::unique_ptr<PresetMetadataIndex> makeScannedIndex (PLOVEKAudioProcessor& processor);

// One benchmark's processor on the generated library of that size, kept in use while it lives.
// Without a processor the library could not be written, and the benchmark is marked so.
struct ProcessorOnGeneratedLibrary
{
    ProcessorOnGeneratedLibrary (benchmark::State& state, int presets);

    const GeneratedPresetLibrary& library;
    const GeneratedPresetLibrary::Use use;
    std::unique_ptr<PLOVEKAudioProcessor> processor;
};
