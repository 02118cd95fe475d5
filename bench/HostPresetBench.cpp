/*
 * Measures the decoding of host preset files and the listing of program names from a folder of
 * them. The decoding benchmarks build one file in memory, as XML or binary, around the same
 * pseudo-random state and parse it repeatedly. The listing benchmark writes a folder of XML
 * presets, then sweeps all names twice per iteration, first keeping the read cache and then
 * emptying it before each call. Only the first sweep is reported as time; the second enters the
 * ratio counter.
 */
#include "library/PropertyList.h"
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/BinaryPropertyList.h"

#include <benchmark/benchmark.h>

#include <chrono>

// Host preset files: reading one 80 KB preset in each form (bytes per second), and what a host
// pays to show its program menu (the count, then every name) with the read cache and without.
namespace
{
constexpr int presetStateBytes = 80 * 1024;

juce::MemoryBlock randomState (int bytes)
{
    juce::MemoryBlock state ((size_t) bytes);
    // The fixed seed gives the same bytes in each run, so results can be compared and both file
    // forms carry an identical state.
    juce::Random random (7);
    random.fillBitsRandomly (state.getData(), state.getSize());
    return state;
}

// As hosts write them: the data in lines of 68 characters, indented.
juce::MemoryBlock xmlPreset (const juce::String& name, const juce::MemoryBlock& state)
{
    const auto base64 = juce::Base64::toBase64 (state.getData(), state.getSize());
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
        << "\t<key>jucePluginState</key>\n\t<data>\n";
    // 81,920 bytes become 109,228 Base64 characters, hence 1,607 lines. The last holds 20
    // characters, since substring stops at the end of the text.
    for (int i = 0; i < base64.length(); i += 68)
        out << "\t" << base64.substring (i, i + 68) << "\n";
    out << "\t</data>\n\t<key>manufacturer</key>\n\t<integer>1366048117</integer>\n"
        << "\t<key>name</key>\n\t<string>" << name << "</string>\n"
        << "\t<key>subtype</key>\n\t<integer>1416460911</integer>\n</dict>\n</plist>\n";
    return out.getMemoryBlock();
}

juce::MemoryBlock binaryPreset (const juce::String& name, const juce::MemoryBlock& state)
{
    tamzo::test::BinaryPropertyListWriter w;
    // Each add call returns what the dictionary needs to refer to that object, so the parts are
    // added before it and build gets the dictionary as the root. The state goes in as raw bytes,
    // without Base64.
    const auto top = w.addDictionary ({ { w.addAscii ("jucePluginState"), w.addData (state.getData(), state.getSize()) },
                                        { w.addAscii ("manufacturer"), w.addInteger (0x516c4175) },
                                        { w.addAscii ("name"), w.addAscii (name.toStdString()) },
                                        { w.addAscii ("subtype"), w.addInteger (0x546d7a6f) } });
    return w.build (top);
}

void decode (benchmark::State& state, const juce::MemoryBlock& file)
{
    for (auto _ : state)
    {
        auto dictionary = tamzo::plist::readDictionary (file.getData(), file.getSize());
        benchmark::DoNotOptimize (dictionary);
    }
    // Counts the bytes of the file, not of the state inside. The XML form is larger for the same
    // state, so compare times rather than rates to see which form loads faster.
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) file.getSize());
}

// The file is built as an argument, before decode enters its timed loop, so making it costs the
// figures nothing.
void DecodeHostPresetXml (benchmark::State& state) { decode (state, xmlPreset ("Groove", randomState (presetStateBytes))); }
void DecodeHostPresetBinary (benchmark::State& state) { decode (state, binaryPreset ("Groove", randomState (presetStateBytes))); }

// The count, then every program's name, as a host fills its menu.
void listProgramNames (PLOVEKAudioProcessor& processor, bool cached)
{
    auto& reads = processor.presetManager->hostPresetReads;
    if (! cached)
        reads.clear();
    const auto count = processor.getNumPrograms();
    for (int i = 0; i < count; ++i)
    {
        // Emptied again before each name, so that no call profits from what the one before it
        // read. For 100 programs that makes 101 clears, counting the one before the count.
        if (! cached)
            reads.clear();
        benchmark::DoNotOptimize (processor.getProgramName (i));
    }
}

// Reports the time with the cache; the counter says how many times longer it takes without.
void HostProgramNames (benchmark::State& state)
{
    auto processor = std::make_unique<PLOVEKAudioProcessor>();
    const auto folder = getHostAUPresetDirectoryFor ("Quillow Audio");
    // Leftovers of an earlier run would add programs to the menu, so the folder starts empty.
    folder.deleteRecursively();
    folder.createDirectory();
    // All files share one state and differ in name only, which keeps their sizes nearly equal.
    const auto presetState = randomState (presetStateBytes);
    const auto numFiles = (int) state.range (0);
    for (int i = 0; i < numFiles; ++i)
    {
        const auto file = xmlPreset ("Preset " + juce::String (i), presetState);
        folder.getChildFile ("Preset " + juce::String (i) + ".aupreset").replaceWithData (file.getData(), file.getSize());
    }

    using Clock = std::chrono::steady_clock;
    double cachedSeconds = 0.0, uncachedSeconds = 0.0;
    listProgramNames (*processor, true); // the first sweep reads every file
    for (auto _ : state)
    {
        auto start = Clock::now();
        listProgramNames (*processor, true);
        const auto cached = std::chrono::duration<double> (Clock::now() - start).count();
        // With UseManualTime this value alone is the iteration's time, so the uncached sweep below
        // stays out of it.
        state.SetIterationTime (cached);
        cachedSeconds += cached;

        start = Clock::now();
        listProgramNames (*processor, false);
        uncachedSeconds += std::chrono::duration<double> (Clock::now() - start).count();
    }

    // Both sums cover the same number of sweeps, so this is also the ratio of the means: 100 ms
    // against 4 ms over two iterations gives 25.
    state.counters["uncached_over_cached"] = uncachedSeconds / cachedSeconds;
    folder.deleteRecursively();
}
} // namespace

BENCHMARK (DecodeHostPresetXml)->Unit (benchmark::kMicrosecond);
BENCHMARK (DecodeHostPresetBinary)->Unit (benchmark::kMicrosecond);
// The count is fixed because the library would otherwise choose it from the reported cached time,
// and each iteration also pays for an uncached sweep it does not see.
BENCHMARK (HostProgramNames)->Arg (100)->UseManualTime()->Iterations (2)->Unit (benchmark::kMillisecond);
