#include "GeneratedPresetLibrary.h"

#include "library/DependencyIndex.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"
#include "state/StateXml.h"
#include "ui/browser/PresetMetadataIndex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <map>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>

// What a library of thousands of patches costs, as a user with one would meet it: patches that are
// copies of a factory patch under their own ids and names, the size the app writes. Each figure is
// a ratio: what the listing keeps per patch against the patch's file, a scan against reading every
// file once, a patch save against the same save among a few files, making the processor against an
// empty home, and resident memory after a rescan against before it.
namespace
{
using Clock = std::chrono::steady_clock;
using Type = TamzoPresetManager::PresetFileType;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// The heap the program holds now, in bytes.
double heapInUse()
{
    return (double) ::mallinfo2().uordblks;
}

// Resident set and its peak since the last reset, in bytes.
double statusBytes (const char* key)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (key, 0) == 0)
            return 1024.0 * std::atof (line.c_str() + std::string (key).size());
    return 0.0;
}

double residentBytes() { return statusBytes ("VmRSS:"); }
double peakResidentBytes() { return statusBytes ("VmHWM:"); }

void resetPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

// What a generated home holds: self-contained patches (format 1), patches linking the factory
// patch's kit and sequence as the app saves them (format 2), or kits, drums or sequences alone.
enum Holding
{
    selfContainedPatches = 1,
    linkingPatches = 2,
    kits = 3,
    drums = 4,
    sequences = 5
};

// A home of its own holding `patches` user documents of one kind; HOME and XDG_CONFIG_HOME point
// into it while a Use lives. Written once per size and process.
class PatchHome
{
public:
    static PatchHome& get (int patches, int format = selfContainedPatches)
    {
        static std::map<std::pair<int, int>, std::unique_ptr<PatchHome>> homes;
        auto& home = homes[{ patches, format }];
        if (home == nullptr)
            home.reset (new PatchHome (patches, format));
        return *home;
    }

    struct Use
    {
        explicit Use (const PatchHome& home)
            : previousHome (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
              previousConfig (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
        {
            ::setenv ("HOME", home.root.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_CONFIG_HOME", home.root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        }

        ~Use()
        {
            ::setenv ("HOME", previousHome.toRawUTF8(), 1);
            ::setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
        }

        juce::String previousHome, previousConfig;
    };

    ~PatchHome() { root.deleteRecursively(); }

    juce::File root;
    juce::Array<juce::File> files;
    double meanFileBytes = 0.0;

private:
    PatchHome (int patches, int format)
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tamzo-bench-patches-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            return;
        root = juce::File (pattern);

        const Use use (*this);
        const auto processor = std::make_unique<PLOVEKAudioProcessor>();
        auto& manager = *processor->presetManager;
        manager.loadFactoryPreset (0, false);
        const auto base = processor->captureCurrentStateSnapshot();
        const auto folder = manager.getUserPresetDirectory (Type::Patch);

        double bytes = 0.0;
        const auto keep = [&] (const juce::ValueTree& document, const juce::File& file)
        {
            file.getParentDirectory().createDirectory();
            if (file.replaceWithText (document.toXmlString()))
            {
                files.add (file);
                bytes += (double) file.getSize();
            }
        };
        const auto asset = [&] (juce::ValueTree document, Type type, const juce::String& number)
        {
            tamzo::presets::applyPresetMetadata (document, type, "Copy " + number, "User", "user");
            document.setProperty ("presetFormatVersion", 2, nullptr);
            document.setProperty ("assetRole", "library", nullptr);
            document.setProperty (tamzo::presets::assetIdKey (type), "user-copy-" + number, nullptr);
            return document;
        };

        for (int p = 0; format >= kits && p < patches; ++p)
        {
            const auto number = juce::String (p).paddedLeft ('0', 5);
            if (format == kits)
            {
                auto kit = asset (tamzo::presets::buildSnapshotForPresetType (base, Type::Kit), Type::Kit, number);
                for (int lane = 0; lane < 9; ++lane)
                {
                    juce::ValueTree reference ("DrumRef");
                    reference.setProperty ("index", lane, nullptr);
                    reference.setProperty ("drumId", tamzo::presets::makeFactoryDrumAssetId (manager.factoryPresets.front().linkedKitId, lane), nullptr);
                    kit.appendChild (reference, nullptr);
                }
                keep (kit, manager.getUserPresetDirectory (Type::Kit).getChildFile ("Copy-" + number + ".tamzokit"));
            }
            else if (format == drums)
            {
                const auto lane = p % 9;
                juce::ValueTree drum ("PLOVEKState");
                drum.appendChild (base.getChildWithProperty ("index", lane).createCopy(), nullptr);
                drum = asset (drum, Type::Drum, number);
                drum.setProperty ("presetSourceDrumType", tamzo::presets::laneTypeCode (lane), nullptr);
                drum.setProperty ("presetSourceDrumIndex", lane, nullptr);
                keep (drum, manager.getDrumPresetDirectory (lane).getChildFile ("Copy-" + number + ".drum"));
            }
            else
            {
                keep (asset (tamzo::presets::buildSnapshotForPresetType (base, Type::Sequence), Type::Sequence, number),
                      manager.getUserPresetDirectory (Type::Sequence).getChildFile ("Copy-" + number + ".tamzoseq"));
            }
        }

        for (int p = 0; format < kits && p < patches; ++p)
        {
            auto patch = base.createCopy();
            const auto number = juce::String (p).paddedLeft ('0', 5);
            patch.setProperty ("presetName", "Copy " + number, nullptr);
            patch.setProperty ("presetId", "user-patch-copy-" + number, nullptr);
            patch.setProperty ("presetCategory", "User", nullptr);
            patch.setProperty ("presetSource", "user", nullptr);
            if (format >= 2)
            {
                const auto& factory = manager.factoryPresets.front();
                patch.setProperty ("presetFormatVersion", format, nullptr);
                patch.setProperty ("linkedKitId", factory.linkedKitId, nullptr);
                patch.setProperty ("linkedSequenceId", factory.linkedSequenceId, nullptr);
            }
            keep (patch, folder.getChildFile ("Copy-" + number + ".tamzopreset"));
        }
        meanFileBytes = bytes / (double) juce::jmax (1, files.size());
    }
};

// Reading and parsing every patch once, the best of two passes, in seconds: wall clock and this
// thread's CPU (a machine others share stretches the first, and may drop the files from its cache).
std::pair<double, double> readEveryFileOnce (const PatchHome& home)
{
    std::pair<double, double> best;
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto start = Clock::now();
        const auto cpuStart = threadCpuSeconds();
        for (const auto& file : home.files)
            benchmark::DoNotOptimize (tamzo::state::readStateTreeFile (file));
        const std::pair seconds { secondsSince (start), threadCpuSeconds() - cpuStart };
        best = pass == 0 ? seconds : std::pair { std::min (best.first, seconds.first), std::min (best.second, seconds.second) };
    }
    return best;
}

struct Scan
{
    double keptBytes = 0.0, seconds = 0.0, cpuSeconds = 0.0;
    double processCpuSeconds = 0.0;   // every thread's: a first start reads ahead on a few
    juce::uint64 rows = 0;   // a digest of every row and entry, to tell two listings apart
};

juce::uint64 digestOfRows (const PresetMetadataSnapshot& snapshot)
{
    // A stream grows its buffer by halves; a string would copy itself whole at every append.
    juce::MemoryOutputStream text;
    const auto addItems = [&text] (const PresetMetadataSnapshot::Items& items)
    {
        for (const auto& item : items)
            text << item.name << '|' << item.category << '|' << item.id << '|' << item.linkedKitId << '|' << item.linkedSequenceId
                 << '|' << item.sourcePresetId << '|' << item.filePath.getFullPathName() << '|' << item.factoryIndex << '|'
                 << item.sourceVoiceIndex << '|' << (int) item.isUser << (int) item.stateInFile << '\n';
    };
    for (const auto* byCategory : { &snapshot.patchesByCategory, &snapshot.kitsByCategory, &snapshot.sequencesByCategory })
        for (const auto& [category, items] : *byCategory)
            addItems (items);
    for (const auto& [category, byType] : snapshot.drumsByCategory)
        for (const auto& [type, items] : byType)
            addItems (items);
    for (const auto& [category, entries] : snapshot.presetEntriesByCategory)
        for (const auto& entry : entries)
            text << entry.name << '|' << entry.filePath.getFullPathName() << '\n';
    return (juce::uint64) juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getDataSize()).hashCode64();
}

// The heap a scanned snapshot holds and the scan's time, wall clock and CPU (the build runs on this
// thread); none when the scan gave no snapshot.
std::optional<Scan> scanOnce (PLOVEKAudioProcessor& processor)
{
    ::malloc_trim (0);
    const auto heapBefore = heapInUse();
    const auto start = Clock::now();
    const auto cpuStart = threadCpuSeconds();
    const auto processCpuStart = std::clock();
    auto snapshot = buildPresetMetadataSnapshot (processor, true, 1, {}, {});
    const auto cpuSeconds = threadCpuSeconds() - cpuStart;
    const auto processCpuSeconds = (double) (std::clock() - processCpuStart) / CLOCKS_PER_SEC;
    const auto seconds = secondsSince (start);
    const auto kept = heapInUse() - heapBefore;
    if (snapshot == nullptr)
        return std::nullopt;
    return Scan { kept, seconds, cpuSeconds, processCpuSeconds, digestOfRows (*snapshot) };
}

// How many documents of the home read to the same outline as their whole tree gives, against all.
double outlinesAsTheWholeTree (const PatchHome& home)
{
    int same = 0;
    for (const auto& file : home.files)
    {
        const auto outline = tamzo::state::readStateOutlineFile (file);
        const auto whole = tamzo::state::readStateTreeFile (file);
        bool equal = outline.isValid() == whole.isValid() && outline.getType() == whole.getType()
                     && outline.getNumChildren() == whole.getNumChildren();
        for (const auto* key : tamzo::state::outlineRootKeys)
            equal = equal && outline[key] == whole[key];
        for (int c = 0; equal && c < whole.getNumChildren(); ++c)
            for (const auto* key : tamzo::state::outlineChildKeys)
                equal = equal && outline.getChild (c).getType() == whole.getChild (c).getType()
                        && outline.getChild (c)[key] == whole.getChild (c)[key];
        same += equal ? 1 : 0;
    }
    return (double) same / (double) juce::jmax (1, home.files.size());
}

// What a scanned snapshot keeps per document against the document's file, and what the scan costs
// against reading every file once. What a scan of an empty home keeps (the factory rows) is not
// counted against the documents. The factory's rows and index are made by the first scan and
// shared by every later one; each home is scanned once before the scans measured.
void LibraryScaleSnapshot (benchmark::State& state)
{
    const auto patches = (int) state.range (0);
    const auto format = (int) state.range (1);

    double factoryBytes = 0.0, factorySeconds = 0.0;
    {
        const PatchHome::Use use (PatchHome::get (0));
        const auto processor = std::make_unique<PLOVEKAudioProcessor>();
        scanOnce (*processor);
        if (const auto empty = scanOnce (*processor))
            std::tie (factoryBytes, factorySeconds) = std::tie (empty->keptBytes, empty->seconds);
    }

    const auto& home = PatchHome::get (patches, format);
    const PatchHome::Use use (home);
    const auto processor = std::make_unique<PLOVEKAudioProcessor>();
    const auto readOnce = readEveryFileOnce (home);
    scanOnce (*processor);   // as the window's first scan would, before the one measured

    double scanSeconds = 0.0, scanCpuSeconds = 0.0, keptBytes = 0.0;
    for (auto _ : state)
    {
        const auto scanned = scanOnce (*processor);
        if (! scanned.has_value())
            return state.SkipWithError ("the scan gave no snapshot");
        keptBytes += scanned->keptBytes - factoryBytes;
        scanSeconds += scanned->seconds;
        scanCpuSeconds += scanned->cpuSeconds;
    }

    const auto perRun = 1.0 / (double) state.iterations();
    const auto perPatch = keptBytes * perRun / (double) patches;
    state.counters["factory_kb"] = factoryBytes / 1024.0;
    state.counters["factory_scan_s"] = factorySeconds;
    state.counters["patches"] = patches;
    state.counters["file_kb"] = home.meanFileBytes / 1024.0;
    state.counters["kept_kb_per_patch"] = perPatch / 1024.0;
    state.counters["kept_over_file"] = perPatch / home.meanFileBytes;
    state.counters["scan_s"] = scanSeconds * perRun;
    state.counters["read_once_s"] = readOnce.first;
    state.counters["scan_over_read_once"] = scanSeconds * perRun / readOnce.first;
    state.counters["scan_over_read_once_cpu"] = scanCpuSeconds * perRun / readOnce.second;
}
BENCHMARK (LibraryScaleSnapshot)
    ->ArgNames ({ "documents", "kind" })
    ->Args ({ 1000, selfContainedPatches })
    ->Args ({ 1000, linkingPatches })
    ->Args ({ 1000, kits })
    ->Args ({ 1000, drums })
    ->Args ({ 1000, sequences })
    ->Args ({ 10000, selfContainedPatches })
    ->Args ({ 10000, linkingPatches })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (2);

// The window's first scan at a start, as a new process makes it: a new processor, whose factory rows
// and index are made afresh, in a home holding the library. A first start finds no record of an
// earlier scan; a later start finds the one the scan before it left. Both against the same scans of
// an empty home, and against reading every document once. Also whether the later start lists what
// the first one did, row for row, and which share of the documents reads to the same outline as
// their whole tree gives (both 1).
void LibraryScaleStart (benchmark::State& state)
{
    const auto patches = (int) state.range (0);
    const auto startScan = [] (const PatchHome& home, bool first)
    {
        const PatchHome::Use use (home);
        const auto processor = std::make_unique<PLOVEKAudioProcessor>();
        if (first)
            processor->presetManager->getUserPresetDirectory (Type::Patch).getParentDirectory().getParentDirectory()
                .getChildFile (".scanned-documents").deleteFile();
        return scanOnce (*processor);
    };

    std::optional<Scan> emptyFirst, emptyLater, first, later;
    double readOnceCpu = 0.0, outlinesAsWhole = 0.0, recordBytes = 0.0;
    for (auto _ : state)
    {
        const auto& empty = PatchHome::get (0);
        emptyFirst = startScan (empty, true);
        emptyLater = startScan (empty, false);

        const auto& home = PatchHome::get (patches);
        {
            const PatchHome::Use use (home);
            readOnceCpu = readEveryFileOnce (home).second;
            outlinesAsWhole = outlinesAsTheWholeTree (home);
        }
        first = startScan (home, true);
        later = startScan (home, false);

        const PatchHome::Use use (home);
        const auto processor = std::make_unique<PLOVEKAudioProcessor>();
        recordBytes = (double) processor->presetManager->getUserPresetDirectory (Type::Patch).getParentDirectory()
                          .getParentDirectory().getChildFile (".scanned-documents").getSize();
    }
    if (! emptyFirst || ! emptyLater || ! first || ! later)
        return state.SkipWithError ("a scan gave no snapshot");

    state.counters["empty_first_s"] = emptyFirst->seconds;
    state.counters["empty_later_s"] = emptyLater->seconds;
    state.counters["first_s"] = first->seconds;
    state.counters["first_cpu_s"] = first->cpuSeconds;
    state.counters["later_s"] = later->seconds;
    state.counters["later_cpu_s"] = later->cpuSeconds;
    state.counters["first_all_threads_cpu_s"] = first->processCpuSeconds;
    state.counters["later_all_threads_cpu_s"] = later->processCpuSeconds;
    state.counters["read_once_cpu_s"] = readOnceCpu;
    state.counters["first_cpu_over_read_once_cpu"] = first->cpuSeconds / readOnceCpu;
    state.counters["later_cpu_over_read_once_cpu"] = later->cpuSeconds / readOnceCpu;
    state.counters["first_over_empty"] = first->seconds / emptyFirst->seconds;
    state.counters["later_over_empty"] = later->seconds / emptyLater->seconds;
    state.counters["record_bytes_per_patch"] = recordBytes / patches;
    state.counters["record_over_file"] = recordBytes / patches / PatchHome::get (patches).meanFileBytes;
    state.counters["later_rows_as_first"] = later->rows == first->rows ? 1.0 : 0.0;
    state.counters["outlines_as_whole_tree"] = outlinesAsWhole;
}
BENCHMARK (LibraryScaleStart)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);

// A patch save as the user makes it, after the library was scanned as the window does: the kick
// and one step edited, saved over the patch's own file; the new sequence goes again after each save.
struct SaveCost
{
    double wall = 0.0, cpu = 0.0, question = 0.0;   // a save; one dependency question, CPU
};

SaveCost patchSaves (PLOVEKAudioProcessor& processor, int saves)
{
    auto& manager = *processor.presetManager;
    const auto file = manager.getUserPresetDirectory (Type::Patch).getChildFile ("Zone.tamzopreset");
    manager.loadFactoryPreset (0, false);
    processor.updateDrumVoiceState (0, [] (auto& voice) { voice.masterPitch = 0.2f; });
    manager.savePatchCopyOnWrite (file, "Zone", "USER");

    if (auto snapshot = buildPresetMetadataSnapshot (processor, true, 1, {}, {}))
        manager.adoptPublishedLibraryIndex (snapshot->libraryIndex);

    SaveCost cost;
    for (int i = 0; i < saves; ++i)
    {
        processor.updateDrumVoiceState (0, [] (auto& voice) { voice.masterPitch = voice.masterPitch > 0.5f ? 0.3f : 0.7f; });
        processor.updateLanePattern (3, [] (auto& lane) { lane.steps[1].active = ! lane.steps[1].active; });

        const auto start = Clock::now();
        const auto cpuStart = threadCpuSeconds();
        const auto result = manager.savePatchCopyOnWrite (file, "Zone", "USER");
        cost.cpu += threadCpuSeconds() - cpuStart;
        cost.wall += secondsSince (start);
        if (result.failed())
            return { -1.0, -1.0 };
        manager.workingOrigins.sequence.file.deleteFile();
    }
    cost.wall /= saves;
    cost.cpu /= saves;

    const auto cpuStart = threadCpuSeconds();
    for (int i = 0; i < saves; ++i)
        benchmark::DoNotOptimize (manager.buildDependencyIndex());
    cost.question = (threadCpuSeconds() - cpuStart) / saves;
    file.deleteFile();
    return cost;
}

void LibraryScalePatchSave (benchmark::State& state)
{
    constexpr int saves = 10;
    const auto patches = (int) state.range (0);

    SaveCost few, large;
    {
        const PatchHome::Use use (PatchHome::get (5));
        few = patchSaves (*std::make_unique<PLOVEKAudioProcessor>(), saves);
    }
    for (auto _ : state)
    {
        const PatchHome::Use use (PatchHome::get (patches));
        large = patchSaves (*std::make_unique<PLOVEKAudioProcessor>(), saves);
    }
    if (few.wall < 0 || large.wall < 0)
        return state.SkipWithError ("a save failed");

    state.counters["few_save_ms"] = 1.0e3 * few.wall;
    state.counters["large_save_ms"] = 1.0e3 * large.wall;
    state.counters["large_over_few"] = large.wall / few.wall;
    state.counters["large_over_few_cpu"] = large.cpu / few.cpu;
    state.counters["few_question_ms"] = 1.0e3 * few.question;
    state.counters["large_question_ms"] = 1.0e3 * large.question;
}
BENCHMARK (LibraryScalePatchSave)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->Iterations (1);

// Making the processor, as a host does on its message thread, in a home holding the library against
// an empty one.
void LibraryScaleConstruction (benchmark::State& state)
{
    constexpr int constructions = 5;
    const auto construct = [] (const PatchHome& home)
    {
        const PatchHome::Use use (home);
        std::make_unique<PLOVEKAudioProcessor>();   // the first start settles the folders
        double seconds = 0.0;
        for (int i = 0; i < constructions; ++i)
        {
            const auto start = Clock::now();
            auto processor = std::make_unique<PLOVEKAudioProcessor>();
            seconds += secondsSince (start);
            benchmark::DoNotOptimize (processor.get());
        }
        return seconds / constructions;
    };

    double empty = 0.0, large = 0.0;
    for (auto _ : state)
    {
        empty = construct (PatchHome::get (0));
        large = construct (PatchHome::get ((int) state.range (0)));
    }
    state.counters["empty_ms"] = 1.0e3 * empty;
    state.counters["library_ms"] = 1.0e3 * large;
    state.counters["library_over_empty"] = large / empty;
}
BENCHMARK (LibraryScaleConstruction)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->Iterations (1);

// A rescan while the window shows the published listing, handed over as the window does: resident
// memory after it and at its peak, against before it.
void LibraryScaleRescanMemory (benchmark::State& state)
{
    const auto patches = (int) state.range (0);
    const PatchHome::Use use (PatchHome::get (patches));
    const auto processor = std::make_unique<PLOVEKAudioProcessor>();
    const auto index = makeScannedIndex (*processor);

    double before = 0.0, after = 0.0, peak = 0.0, heapBefore = 0.0, heapAfter = 0.0;
    for (auto _ : state)
    {
        ::malloc_trim (0);
        before = residentBytes();
        heapBefore = heapInUse();
        resetPeakResident();
        const auto* published = index->getSnapshot().get();
        index->requestRescan();
        while (index->getSnapshot().get() == published)
        {
            while (! index->isUpdatePending())
                std::this_thread::yield();
            index->handleUpdateNowIfNeeded();
        }
        // The scanner frees the replaced listing by itself; a large one takes a while.
        std::this_thread::sleep_for (std::chrono::seconds (1));
        after = residentBytes();
        for (int wait = 0; wait < 60; ++wait)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (500));
            const auto now = residentBytes();
            if (now > 0.99 * after)
                break;
            after = now;
        }
        after = residentBytes();
        heapAfter = heapInUse();
        peak = peakResidentBytes();
    }
    state.counters["heap_before_mb"] = heapBefore / 1048576.0;
    state.counters["heap_after_mb"] = heapAfter / 1048576.0;
    state.counters["before_mb"] = before / 1048576.0;
    state.counters["after_mb"] = after / 1048576.0;
    state.counters["peak_mb"] = peak / 1048576.0;
    state.counters["after_over_before"] = after / before;
    state.counters["peak_over_before"] = peak / before;
}
BENCHMARK (LibraryScaleRescanMemory)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
