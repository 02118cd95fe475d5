/*
 * Builds the list of presets a host can show: the factory entries before the init preset, then the
 * readable ".aupreset" files of the host's preset folder. For each file the listing takes a stamp
 * and asks the cache by path and stamp; on a miss it has the file parsed and stores the outcome.
 * Entries of files no longer listed are pruned at the end. The parser hands out the plug-in state
 * only after the size, the property list and the plug-in codes have passed.
 */
#include "library/HostPresets.h"

#include "library/LibraryFiles.h"
#include "library/PropertyList.h"
#include "library/TamzoPresetManager.h"

#include <algorithm>

namespace tamzo::presets
{
std::optional<HostPresetReadCache::Reading> HostPresetReadCache::find (const juce::String& path, const FileStamp& stamp) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto it = entries.find (path);
    // An entry with another stamp is a miss but stays in place until store() overwrites it or
    // keepOnly() drops it.
    if (it == entries.end() || ! (it->second.stamp == stamp))
        return {};
    return it->second.reading;
}

void HostPresetReadCache::store (const juce::String& path, const FileStamp& stamp, const Reading& reading)
{
    const std::lock_guard<std::mutex> guard (lock);
    // One entry per path. Two threads that miss together both read the file, and the later store
    // stays.
    entries[path] = { stamp, reading };
}

void HostPresetReadCache::keepOnly (const std::vector<juce::File>& listed)
{
    std::vector<juce::String> paths;
    paths.reserve (listed.size());
    for (const auto& file : listed)
        paths.push_back (file.getFullPathName());
    // binary_search needs the order of String's own `<`, which puts "Lead 10" before "Lead 2"; the
    // listing arrives in natural order, with "Lead 2" first.
    std::sort (paths.begin(), paths.end());

    const std::lock_guard<std::mutex> guard (lock);
    for (auto it = entries.begin(); it != entries.end();)
        it = std::binary_search (paths.begin(), paths.end(), it->first) ? std::next (it) : entries.erase (it);
}

void HostPresetReadCache::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    entries.clear();
}
} // namespace tamzo::presets

//==============================================================================
bool extractJuceStateFromAUPresetFile (const juce::File& file, juce::MemoryBlock& data, juce::String* name)
{
    using Limits = tamzo::plist::PropertyListLimits;

    if (file.getFullPathName().isEmpty() || ! tamzo::files::isRegularFile (file))
        return false;

    const auto size = file.getSize();
    juce::MemoryBlock bytes;
    // The size is tested before loading, so an oversized file is never pulled into memory. The
    // last test catches a file emptied in between.
    if (size <= 0 || size > (juce::int64) Limits::maxBytes || ! file.loadFileAsData (bytes) || bytes.isEmpty())
        return false;

    const auto dictionary = tamzo::plist::readDictionary (bytes.getData(), bytes.getSize());
    if (! dictionary.has_value())
        return false;

    // A code is compared only when it is a number that reads as a 32-bit integer.
    for (auto [key, code] : { std::pair { "subtype", "Tmzo" }, std::pair { "manufacturer", "QlAu" } })
        if (const auto* value = dictionary->find (key))
            if (const auto number = value->asInt32())
                if (*number != (juce::int32) juce::ByteOrder::bigEndianInt (code))
                    return false;

    // Set before the state is checked, so `name` may be filled even when the result is false.
    if (name != nullptr)
        if (const auto* value = dictionary->find ("name"); value != nullptr && value->type == tamzo::plist::Value::Type::string)
            *name = value->text;

    const auto* state = dictionary->find ("jucePluginState");
    if (state == nullptr || state->type != tamzo::plist::Value::Type::data || state->data.isEmpty())
        return false;

    // Written last: a false return leaves `data` as the caller had it.
    data = state->data;
    return true;
}

std::vector<TamzoPresetManager::HostVisiblePreset> TamzoPresetManager::getHostVisiblePresets() const
{
    using Cache = tamzo::presets::HostPresetReadCache;

    std::vector<HostVisiblePreset> list;
    // With 40 presets and an init index of 38, entries 0 to 37 are listed; an index of -1 lists
    // none, and one past the end lists all 40.
    const auto factoryCount = juce::jlimit (0, (int) factoryPresets.size(), initPresetIndex);
    list.reserve ((size_t) factoryCount + 16);
    for (int i = 0; i < factoryCount; ++i)
        list.push_back ({ factoryPresets[(size_t) i].name, {}, i });

    // The folder is listed on every call, so the list always shows it as it is; only what each
    // unchanged file holds is remembered.
    const auto folder = getHostAUPresetDirectoryFor ("Quillow Audio");
    auto files = folder.isDirectory() ? tamzo::files::listFiles (folder, { ".aupreset" }) : std::vector<juce::File>();
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareNatural (b.getFullPathName()) < 0; });

    for (const auto& file : files)
    {
        // Taken before the read: if the file is written meanwhile, the reading is stored under the
        // old stamp and the next call misses and reads again.
        const auto stamp = tamzo::files::regularFileStamp (file);
        if (! stamp.has_value())
            continue;

        const auto path = file.getFullPathName();
        auto reading = hostPresetReads.find (path, *stamp);
        if (! reading.has_value())
        {
            juce::MemoryBlock state;
            Cache::Reading fresh;
            fresh.readable = extractJuceStateFromAUPresetFile (file, state, &fresh.storedName);
            // Failures are stored too, so a file that cannot be read is not parsed again until its
            // stamp changes.
            hostPresetReads.store (path, *stamp, fresh);
            reading = fresh;
        }

        // The -1 marks an entry that comes from a file; factory entries carry their index and an
        // empty file instead.
        if (reading->readable)
            list.push_back ({ reading->storedName.isNotEmpty() ? reading->storedName : file.getFileNameWithoutExtension(),
                              file, -1 });
    }

    // With the folder missing, `files` is empty and this forgets every entry.
    hostPresetReads.keepOnly (files);
    return list;
}
