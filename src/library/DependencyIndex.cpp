#include "library/DependencyIndex.h"

#include "factory/FactoryPreset.h"
#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

#include <sys/stat.h>

namespace tamzo::presets
{
namespace
{
namespace ids = StateTreeIds;

const juce::Identifier drumRefType { "DrumRef" };

void addUser (std::map<juce::String, std::set<juce::String>>& users, const juce::String& assetId,
              const juce::String& user)
{
    if (assetId.isNotEmpty() && user.isNotEmpty())
        users[assetId].insert (user);
}

void addPatch (DependencyIndex& index, const juce::String& presetId, const juce::String& kitId,
               const juce::String& sequenceId)
{
    addUser (index.patchesByKit, kitId, presetId);
    addUser (index.patchesBySequence, sequenceId, presetId);
}

// A patch's links are root attributes, so only its root element is built: its voices and steps are
// most of what a full parse would build. A kit is parsed whole for its references.
bool sameLinks (const DependencyTracker::Links& a, const DependencyTracker::Links& b)
{
    return a.userId == b.userId && a.kitId == b.kitId && a.sequenceId == b.sequenceId && a.drumIds == b.drumIds;
}

DependencyTracker::Links readLinks (const juce::File& file, bool isKit)
{
    DependencyTracker::Links links;
    const auto text = tamzo::state::readStateDocumentText (file);
    if (isKit)
    {
        if (const auto kit = tamzo::state::parseStateXml (text))
        {
            links.userId = kit->getStringAttribute (ids::kitId);
            for (const auto* reference : kit->getChildWithTagNameIterator (drumRefType.toString()))
                links.drumIds.add (reference->getStringAttribute (ids::drumId));
        }
    }
    else if (const auto patch = tamzo::state::parseStateXmlRootElement (text))
    {
        links.userId = patch->getStringAttribute (ids::presetId);
        links.kitId = patch->getStringAttribute (ids::linkedKitId);
        links.sequenceId = patch->getStringAttribute (ids::linkedSequenceId);
    }
    return links;
}
} // namespace

int DependencyIndex::countOthers (const std::map<juce::String, std::set<juce::String>>& users,
                                  const juce::String& assetId, const juce::String& excluded)
{
    const auto found = users.find (assetId);
    if (found == users.end())
        return 0;
    const auto count = (int) found->second.size() - (int) found->second.count (excluded);
    return std::max (0, count);
}

int DependencyIndex::otherPatchCountForKit (const juce::String& kitId, const juce::String& patchId) const
{
    return countOthers (patchesByKit, kitId, patchId);
}

int DependencyIndex::otherKitCountForDrum (const juce::String& drumId, const juce::String& kitId) const
{
    return countOthers (kitsByDrum, drumId, kitId);
}

//==============================================================================
namespace
{
DependencyTracker::Stamp stampFrom (const struct stat& info)
{
    return { (juce::int64) info.st_size, (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec };
}
} // namespace

std::optional<DependencyTracker::Stamp> DependencyTracker::stampOf (const juce::File& file)
{
    struct stat info {};
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0
        || ! S_ISREG (info.st_mode))
        return std::nullopt;
    return stampFrom (info);
}

DependencyTracker::Links DependencyTracker::patchLinks (const juce::ValueTree& patch)
{
    return { patch[ids::presetId].toString(), patch[ids::linkedKitId].toString(),
             patch[ids::linkedSequenceId].toString(), {} };
}

DependencyTracker::Links DependencyTracker::kitLinks (const juce::ValueTree& kit)
{
    Links links;
    links.userId = kit[ids::kitId].toString();
    for (const auto& reference : kit)
        if (reference.hasType (drumRefType))
            links.drumIds.add (reference[ids::drumId].toString());
    return links;
}

bool DependencyTracker::remember (Entries& entries, const juce::File& file, Stamp stamp, Links links)
{
    auto& entry = entries[file.getFullPathName()];
    const bool changed = entry.stamp.size < 0 || ! sameLinks (entry.links, links);
    entry = Entry { stamp, std::move (links) };
    return changed;
}

void DependencyTracker::rememberPatch (const juce::File& file, Stamp stamp, Links links)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (remember (patches, file, stamp, std::move (links)))
        built.reset();
}

void DependencyTracker::rememberKit (const juce::File& file, Stamp stamp, Links links)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (remember (kits, file, stamp, std::move (links)))
        built.reset();
}

void DependencyTracker::rememberWrittenPatch (const juce::File& file, const juce::ValueTree& document)
{
    if (const auto stamp = stampOf (file))
        rememberPatch (file, *stamp, patchLinks (document));
}

void DependencyTracker::rememberWrittenKit (const juce::File& file, const juce::ValueTree& document)
{
    if (const auto stamp = stampOf (file))
        rememberKit (file, *stamp, kitLinks (document));
}

bool DependencyTracker::refreshName (Entries& entries, const juce::File& folder, const juce::String& name,
                                     const juce::String& extension, bool isKit, bool& lookAgain)
{
    const auto file = juce::File::createFileWithoutCheckingPath (folder.getFullPathName().trimCharactersAtEnd ("/") + "/" + name);
    struct stat info {};
    const bool exists = ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    if (exists && (S_ISDIR (info.st_mode) || S_ISLNK (info.st_mode)))
    {
        // What lies behind it is not watched.
        lookAgain = true;
        return false;
    }
    if (! tamzo::files::hasExtension (file, { extension }))
        return false;

    auto known = entries.find (file.getFullPathName());
    if (! exists || ! S_ISREG (info.st_mode))
    {
        if (known == entries.end())
            return false;
        entries.erase (known);
        return true;
    }
    const auto stamp = stampFrom (info);
    if (known != entries.end() && known->second.stamp == stamp)
        return false;
    return remember (entries, file, stamp, readLinks (file, isKit));
}

bool DependencyTracker::refresh (Entries& entries, const juce::File& folder, const juce::String& extension, bool isKit,
                                 std::set<juce::String>& watchedFolders, const FolderChanges& changes)
{
    if (! watchedFolders.empty() && watchedFolders.count (folder.getFullPathName()) > 0)
    {
        bool changed = false, lookAgain = false;
        for (const auto& [path, change] : changes)
        {
            if (lookAgain || watchedFolders.count (path) == 0)
                continue;
            lookAgain = change.lost || change.folderEntry;
            for (const auto& name : change.names)
                if (! lookAgain)
                    changed = refreshName (entries, juce::File (path), name, extension, isKit, lookAgain) || changed;
        }
        if (! lookAgain)
            return changed;
    }

    // Each folder is watched before it is read: a change while it is listed is reported to the next question.
    std::set<juce::String> read;
    tamzo::files::ListingReach reach;
    reach.beforeReading = [this, &read] (const juce::File& readNext)
    {
        read.insert (readNext.getFullPathName());
        return watch.watch (readNext);
    };
    const auto listed = tamzo::files::listFilesWithStamps (folder, { extension }, true, tamzo::files::maxListingDepth, &reach);
    ++listingCount;
    watchedFolders.clear();
    if (reach.onlyTheseFolders)
        watchedFolders = std::move (read);

    bool changed = false;
    for (auto& [path, entry] : entries)
        entry.listed = false;

    // Stamped as listed, before it is read: a write in between leaves a stamp that no longer matches.
    for (const auto& [file, listedStamp] : listed)
    {
        const Stamp stamp { listedStamp.size, listedStamp.modifiedNanoseconds };
        auto known = entries.find (file.getFullPathName());
        if (known == entries.end() || known->second.stamp != stamp)
        {
            changed = remember (entries, file, stamp, readLinks (file, isKit)) || changed;
            known = entries.find (file.getFullPathName());
        }
        known->second.listed = true;
    }

    for (auto entry = entries.begin(); entry != entries.end();)
    {
        if (entry->second.listed)
        {
            ++entry;
            continue;
        }
        entry = entries.erase (entry);
        changed = true;
    }
    return changed;
}

std::shared_ptr<const DependencyIndex> DependencyTracker::current (const std::vector<FactoryPreset>& factory,
                                                                   const juce::File& patchFolder, const juce::File& kitFolder)
{
    juce::String factoryLinks;
    for (const auto& entry : factory)
        factoryLinks << entry.presetId << '\n' << entry.linkedKitId << '\n' << entry.linkedSequenceId << '\n';

    const std::lock_guard<std::mutex> lock (mutex);
    const auto changes = watch.take();
    const auto patchesChanged = refresh (patches, patchFolder, presetFileExtensions (TamzoPresetManager::PresetFileType::Patch)[0],
                                         false, watchedPatchFolders, changes);
    const auto kitsChanged = refresh (kits, kitFolder, presetFileExtensions (TamzoPresetManager::PresetFileType::Kit)[0],
                                      true, watchedKitFolders, changes);
    if (built != nullptr && ! patchesChanged && ! kitsChanged && factoryLinks == builtFactory)
        return built;

    auto index = std::make_shared<DependencyIndex>();
    for (const auto& entry : factory)
        if (entry.presetId.isNotEmpty())
            addPatch (*index, entry.presetId, entry.linkedKitId, entry.linkedSequenceId);

    for (const auto& [path, entry] : patches)
        if (entry.links.userId.isNotEmpty())
            addPatch (*index, entry.links.userId, entry.links.kitId, entry.links.sequenceId);

    for (const auto& [path, entry] : kits)
        for (const auto& drumId : entry.links.drumIds)
            addUser (index->kitsByDrum, drumId, entry.links.userId);

    built = index;
    builtFactory = factoryLinks;
    return built;
}

size_t DependencyTracker::size() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return patches.size() + kits.size();
}

size_t DependencyTracker::listings() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return listingCount;
}
} // namespace tamzo::presets

tamzo::presets::DependencyIndex TamzoPresetManager::buildDependencyIndex() const
{
    return *currentDependencies();
}

std::shared_ptr<const tamzo::presets::DependencyIndex> TamzoPresetManager::currentDependencies() const
{
    return dependencyTracker.current (factoryPresets, getUserPresetDirectory (PresetFileType::Patch),
                                      getUserPresetDirectory (PresetFileType::Kit));
}
