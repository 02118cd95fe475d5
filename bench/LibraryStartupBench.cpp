#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

// What a large library adds to every start: the constructor makes sure of the library folders,
// copies what the two older layouts hold and looks for the six renamed patches among the user's
// patches. A home with 1,000 user patches and files in both older layouts, against an empty home;
// after the first start everything older is in place, as at every later start.
namespace
{
using Clock = std::chrono::steady_clock;
using Type = TamzoPresetManager::PresetFileType;

constexpr int numPatches = 1000;
constexpr int filesPerOlderFolder = 20;

void write (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    out.writeText (text, false, false, "\r\n");
}

// A home of its own; HOME and XDG_CONFIG_HOME point into it while it is entered.
struct Home
{
    juce::File root;

    Home()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tamzo-bench-start-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
            root = juce::File (pattern);
    }

    ~Home() { root.deleteRecursively(); }

    juce::File config() const { return root.getChildFile (".config"); }

    void enter() const
    {
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", config().getFullPathName().toRawUTF8(), 1);
    }
};

void fillLibrary (const Home& home)
{
    home.enter();
    const auto processor = std::make_unique<PLOVEKAudioProcessor>();
    const auto& manager = *processor->presetManager;

    auto patch = processor->captureCurrentStateSnapshot();
    for (int p = 0; p < numPatches; ++p)
    {
        patch.setProperty ("presetName", "Patch " + juce::String (p), nullptr);
        write (manager.getUserPresetDirectory (Type::Patch).getChildFile ("p" + juce::String (p) + ".tamzopreset"),
               patch.toXmlString());
    }

    const auto kit = tamzo::presets::buildSnapshotForPresetType (patch, Type::Kit).toXmlString();
    const auto sequence = tamzo::presets::buildSnapshotForPresetType (patch, Type::Sequence).toXmlString();
    for (auto* vendor : { "", "VOSK/" })
    {
        const auto older = home.config().getChildFile (juce::String (vendor) + "TAMZO/Presets/User");
        const auto hostPresets = home.root.getChildFile (juce::String ("Library/Audio/Presets/") + vendor + "TAMZO");
        for (int i = 0; i < filesPerOlderFolder; ++i)
        {
            const auto n = juce::String (i);
            write (older.getChildFile ("Kits/k" + n + ".tamzokit"), kit);
            write (older.getChildFile ("Patterns/s" + n + ".tamzopattern"), sequence);
            juce::ValueTree drum ("PLOVEKState");
            drum.setProperty ("presetSourceDrumType", tamzo::presets::laneTypeCode (i % 9), nullptr);
            drum.appendChild (patch.getChildWithName ("Voice").createCopy(), nullptr);
            write (older.getChildFile ("Drums/d" + n + ".tamzodrum"), drum.toXmlString());
            write (hostPresets.getChildFile ("h" + n + ".aupreset"), "<plist/>");
        }
    }
}

double secondsToConstruct (const Home& home)
{
    home.enter();
    const auto start = Clock::now();
    auto processor = std::make_unique<PLOVEKAudioProcessor>();
    benchmark::DoNotOptimize (processor.get());
    return std::chrono::duration<double> (Clock::now() - start).count();
}

void ProcessorConstructionWithLargeLibrary (benchmark::State& state)
{
    const juce::String previousHome (std::getenv ("HOME")), previousConfig (std::getenv ("XDG_CONFIG_HOME"));
    Home empty, full;
    fillLibrary (full);
    secondsToConstruct (full);  // the first start copies the older layouts in
    secondsToConstruct (empty);

    double emptySeconds = 0, fullSeconds = 0;
    for (auto _ : state)
    {
        fullSeconds += secondsToConstruct (full);
        emptySeconds += secondsToConstruct (empty);
    }

    state.counters["large_library_ms"] = benchmark::Counter (1000.0 * fullSeconds, benchmark::Counter::kAvgIterations);
    state.counters["empty_library_ms"] = benchmark::Counter (1000.0 * emptySeconds, benchmark::Counter::kAvgIterations);
    state.counters["large_over_empty"] = fullSeconds / emptySeconds;

    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
}
BENCHMARK (ProcessorConstructionWithLargeLibrary)->Unit (benchmark::kMillisecond)->UseRealTime();

//==============================================================================
// What a library costs at start when its folders hold what they should not: links into a large
// unrelated tree (a few thousand files, as /usr would be), and in every folder a malformed
// document, a large one, a FIFO and a device named like documents, a deep chain of folders and
// links back up. Each against an empty home, as ratios.
constexpr int foreignFolders = 40;
constexpr int filesPerForeignFolder = 100;

void makeForeignTree (const juce::File& root)
{
    for (int f = 0; f < foreignFolders; ++f)
    {
        const auto folder = root.getChildFile ("lib" + juce::String (f)).getChildFile ("share");
        folder.createDirectory();
        for (int i = 0; i < filesPerForeignFolder; ++i)
            folder.getChildFile ("file" + juce::String (i) + (i % 10 == 0 ? ".tamzopreset" : ".so")).replaceWithText ("x");
    }
}

juce::Array<juce::File> libraryFolders (const Home& home)
{
    const auto user = home.config().getChildFile ("Quillow Audio/TAMZO/Presets/User");
    juce::Array<juce::File> folders { user, user.getChildFile ("Kits"), user.getChildFile ("Drums"),
                                      user.getChildFile ("Drums/Kick"), user.getChildFile ("Sequences"),
                                      home.config().getChildFile ("Quillow Audio/TAMZO/Textures"),
                                      home.root.getChildFile ("Library/Audio/Presets/Quillow Audio/TAMZO") };
    for (const auto& folder : folders)
        folder.createDirectory();
    return folders;
}

void linkForeignTree (const Home& home, const juce::File& foreign)
{
    int n = 0;
    for (const auto& folder : libraryFolders (home))
        juce::ignoreUnused (::symlink (foreign.getFullPathName().toRawUTF8(),
                                       folder.getChildFile ("usr-link" + juce::String (n++)).getFullPathName().toRawUTF8()));
}

void fillHostile (const Home& home)
{
    juce::Random random (7);
    for (const auto& folder : libraryFolders (home))
    {
        for (auto* extension : { ".tamzopreset", ".tamzokit", ".drum", ".tamzoseq", ".aupreset", ".wav" })
        {
            juce::MemoryBlock junk (4096);
            random.fillBitsRandomly (junk.getData(), junk.getSize());
            folder.getChildFile (juce::String ("junk") + extension).replaceWithData (junk.getData(), junk.getSize());

            // Large, and sparse so the benchmark does not fill the disk.
            const auto large = folder.getChildFile (juce::String ("large") + extension);
            large.create();
            juce::ignoreUnused (::truncate (large.getFullPathName().toRawUTF8(), 256 << 20));

            juce::ignoreUnused (::mkfifo (folder.getChildFile (juce::String ("fifo") + extension).getFullPathName().toRawUTF8(), 0600));
            juce::ignoreUnused (::symlink ("/dev/zero", folder.getChildFile (juce::String ("zero") + extension).getFullPathName().toRawUTF8()));
        }
        auto deep = folder;
        for (int d = 0; d < 48; ++d)
            deep = deep.getChildFile ("d");
        deep.createDirectory();
        juce::ignoreUnused (::symlink (".", folder.getChildFile ("here").getFullPathName().toRawUTF8()));
        juce::ignoreUnused (::symlink ("..", folder.getChildFile ("up").getFullPathName().toRawUTF8()));
    }
}

void ProcessorConstructionWithForeignAndHostileFolders (benchmark::State& state)
{
    const juce::String previousHome (std::getenv ("HOME")), previousConfig (std::getenv ("XDG_CONFIG_HOME"));
    Home empty, linked, hostile, foreign;
    makeForeignTree (foreign.root);
    linkForeignTree (linked, foreign.root);
    fillHostile (hostile);
    for (const auto* home : { &empty, &linked, &hostile })
        secondsToConstruct (*home);  // the first start makes the folders

    double emptySeconds = 0, linkedSeconds = 0, hostileSeconds = 0;
    for (auto _ : state)
    {
        emptySeconds += secondsToConstruct (empty);
        linkedSeconds += secondsToConstruct (linked);
        hostileSeconds += secondsToConstruct (hostile);
    }

    state.counters["empty_home_ms"] = benchmark::Counter (1000.0 * emptySeconds, benchmark::Counter::kAvgIterations);
    state.counters["linked_over_empty"] = linkedSeconds / emptySeconds;
    state.counters["hostile_over_empty"] = hostileSeconds / emptySeconds;

    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
}
BENCHMARK (ProcessorConstructionWithForeignAndHostileFolders)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
