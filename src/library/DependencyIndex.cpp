/*
 * Answers which patches use a kit or sequence and which kits use a drum, from links cached for
 * each file under its stamp. DependencyTracker::current is the way in: it takes the folder watch's
 * reports, refreshes the patch and kit sets, and builds a new index when links or factory presets
 * differ from the last one. Documents the program has just read or written hand their links in
 * through the remember functions, which spares a later read. One mutex guards the file sets, the
 * counters and the built index; the public calls take it, and the refresh helpers run with it
 * already held, so they must not lock it again.
 */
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

// Users are kept in a set, so a kit that names one drum in three lanes counts as one user. An
// empty id on either side adds nothing, which is how a patch without a linked sequence stays out
// of that map.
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
    // Drum ids are compared in order, so references that merely swap places count as a change and
    // cost a rebuild.
    return a.userId == b.userId && a.kitId == b.kitId && a.sequenceId == b.sequenceId && a.drumIds == b.drumIds;
}

// A file that does not parse gives empty links. They are remembered with its stamp like any
// others, so the file is not read again until the stamp changes, and its empty user id keeps it
// out of the index.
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
    // The set's count is 1 or 0. For users A, B and C, excluding B gives 3 - 1 = 2, and excluding
    // an unknown D gives 3 - 0 = 3.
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
DependencyTracker::Links DependencyTracker::patchLinks (const juce::ValueTree& patch)
{
    // The values follow the order in which Links declares its members. They must be the same ones
    // readLinks takes from a file, or a saved patch would look changed when it is next read.
    return { patch[ids::presetId].toString(), patch[ids::linkedKitId].toString(),
             patch[ids::linkedSequenceId].toString(), {} };
}

DependencyTracker::Links DependencyTracker::kitLinks (const juce::ValueTree& kit)
{
    // Collects ids in child order, empty ones included, just as readLinks does, so both forms of
    // one kit compare equal.
    Links links;
    links.userId = kit[ids::kitId].toString();
    for (const auto& reference : kit)
        if (reference.hasType (drumRefType))
            links.drumIds.add (reference[ids::drumId].toString());
    return links;
}

// Replaces what is known of one file and tells whether its links differ from before; a new stamp
// alone is no change. The comparison has to come before `links` is moved from. The caller holds
// the mutex.
bool DependencyTracker::remember (Files& files, const juce::File& file, const tamzo::files::FileStamp& stamp, Links links,
                                  bool hasOtherNames)
{
    const auto& path = file.getFullPathName();
    auto [entry, added] = files.entries.try_emplace (path);
    const bool changed = added || ! sameLinks (entry->second.links, links);
    entry->second = Entry { stamp, std::move (links) };
    files.lookAgain.erase (path);
    if (hasOtherNames)
        files.withOtherNames.insert (path);
    else
        files.withOtherNames.erase (path);
    return changed;
}

// Takes links the caller read from the file when it had `stamp`. If the file now has another
// stamp, or none, they may describe old content, so they are dropped and the path is queued for
// the next refresh.
void DependencyTracker::handOver (Files& files, const juce::File& file, const tamzo::files::FileStamp& stamp, Links links)
{
    const std::lock_guard<std::mutex> lock (mutex);
    bool hasOtherNames = false;
    if (tamzo::files::regularFileStamp (file, &hasOtherNames) != std::optional (stamp))
    {
        files.lookAgain.insert (file.getFullPathName());
        return;
    }
    // The entry now carries the current stamp, so the next refresh would find nothing new here.
    // Dropping the built index is what makes the changed links reach it.
    if (remember (files, file, stamp, std::move (links), hasOtherNames))
        built.reset();
}

// The caller has just written the file, so there is no earlier stamp to compare: the one found now
// is taken. Without a stamp nothing is remembered.
void DependencyTracker::rememberWritten (Files& files, const juce::File& file, Links links)
{
    const std::lock_guard<std::mutex> lock (mutex);
    bool hasOtherNames = false;
    if (const auto stamp = tamzo::files::regularFileStamp (file, &hasOtherNames))
        if (remember (files, file, *stamp, std::move (links), hasOtherNames))
            built.reset();
}

void DependencyTracker::rememberPatch (const juce::File& file, const tamzo::files::FileStamp& stamp, Links links)
{
    handOver (patches, file, stamp, std::move (links));
}

void DependencyTracker::rememberKit (const juce::File& file, const tamzo::files::FileStamp& stamp, Links links)
{
    handOver (kits, file, stamp, std::move (links));
}

void DependencyTracker::rememberWrittenPatch (const juce::File& file, const juce::ValueTree& document)
{
    rememberWritten (patches, file, patchLinks (document));
}

void DependencyTracker::rememberWrittenKit (const juce::File& file, const juce::ValueTree& document)
{
    rememberWritten (kits, file, kitLinks (document));
}

// Brings one path up to date and returns true when its links changed or a known file is gone.
// `lookAgain` is set when the path alone cannot settle the matter and the folder has to be listed.
bool DependencyTracker::refreshFile (Files& files, const juce::File& file, const juce::String& extension, bool isKit,
                                     bool& lookAgain)
{
    struct stat info {};
    // lstat describes a symbolic link itself instead of what it leads to, which the next test
    // relies on. That test precedes the extension check because a folder's name need not carry the
    // extension.
    const bool exists = ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    if (exists && (S_ISDIR (info.st_mode) || S_ISLNK (info.st_mode)))
    {
        // What lies behind it is not watched.
        lookAgain = true;
        return false;
    }
    if (! tamzo::files::hasExtension (file, { extension }))
        return false;

    const auto& path = file.getFullPathName();
    files.lookAgain.erase (path);
    auto known = files.entries.find (path);
    if (! exists || ! S_ISREG (info.st_mode))
    {
        files.withOtherNames.erase (path);
        if (known == files.entries.end())
            return false;
        files.entries.erase (known);
        return true;
    }
    bool hasOtherNames = false;
    const auto stamp = tamzo::files::regularFileStamp (file, &hasOtherNames);
    if (! stamp.has_value())
        return false;
    if (known != files.entries.end() && known->second.stamp == *stamp)
        return false;
    ++readCount;
    return remember (files, file, *stamp, readLinks (file, isKit), hasOtherNames);
}

bool DependencyTracker::watchStillHolds (const Files& files) const
{
    // No watched folders means the last listing could not be fully covered. One folder no longer
    // watched is enough to distrust the reports as a whole.
    if (files.watchedFolders.empty())
        return false;
    for (const auto& folder : files.watchedFolders)
        if (! watch.stillWatches (folder))
            return false;
    return true;
}

// Uses the reports alone when this folder was fully covered by the last listing, so nothing is
// listed and files with a known stamp are not read. Otherwise it walks the whole folder and
// compares stamps.
bool DependencyTracker::refresh (Files& files, const juce::File& folder, const juce::String& extension, bool isKit,
                                 const FolderChanges& changes)
{
    if (files.watchedFolders.count (folder.getFullPathName()) > 0 && watchStillHolds (files))
    {
        bool changed = false, lookAgain = false;
        for (const auto& [path, change] : changes)
        {
            // The reports cover patches and kits together; each set picks out its own folders.
            if (lookAgain || files.watchedFolders.count (path) == 0)
                continue;
            lookAgain = change.lost || change.folderEntry;
            // refreshFile stands to the left of `||` so that it runs for each name even when
            // `changed` is already true.
            for (const auto& name : change.names)
                if (! lookAgain)
                    changed = refreshFile (files, juce::File::createFileWithoutCheckingPath (path.trimCharactersAtEnd ("/") + "/" + name),
                                           extension, isKit, lookAgain) || changed;
        }

        // Those the reports cannot speak for: a hand-over that came too late, a file with another name.
        std::vector<juce::String> unreported (files.lookAgain.begin(), files.lookAgain.end());
        unreported.insert (unreported.end(), files.withOtherNames.begin(), files.withOtherNames.end());
        // Walks a copy, because refreshFile erases from and adds to both sets.
        for (const auto& path : unreported)
            if (! lookAgain)
                changed = refreshFile (files, juce::File::createFileWithoutCheckingPath (path), extension, isKit, lookAgain) || changed;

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
    // Left empty unless the reach vouches for the folders read, which makes the next question list
    // again.
    files.watchedFolders.clear();
    if (reach.onlyTheseFolders)
        files.watchedFolders = std::move (read);
    files.lookAgain.clear();
    files.withOtherNames.clear();
    std::set<juce::String> withOtherNames;
    for (const auto& file : reach.filesWithOtherNames)
        withOtherNames.insert (file.getFullPathName());

    bool changed = false;
    // Entries are unmarked here and marked as the listing names them; those still unmarked at the
    // end belong to files that are gone and are erased.
    for (auto& [path, entry] : files.entries)
        entry.listed = false;

    // Stamped as listed, before it is read: a write in between leaves a stamp that no longer matches.
    for (const auto& [file, stamp] : listed)
    {
        const auto& path = file.getFullPathName();
        const bool hasOtherNames = withOtherNames.count (path) > 0;
        auto known = files.entries.find (path);
        if (known == files.entries.end() || known->second.stamp != stamp)
        {
            ++readCount;
            changed = remember (files, file, stamp, readLinks (file, isKit), hasOtherNames) || changed;
            // For a new file `known` was the end iterator, so it is looked up again before it is
            // marked.
            known = files.entries.find (path);
        }
        else if (hasOtherNames)
        {
            // An unchanged file does not pass through remember, which would have noted this, and
            // the set was cleared above.
            files.withOtherNames.insert (path);
        }
        known->second.listed = true;
    }

    for (auto entry = files.entries.begin(); entry != files.entries.end();)
    {
        if (entry->second.listed)
        {
            ++entry;
            continue;
        }
        entry = files.entries.erase (entry);
        changed = true;
    }
    return changed;
}

std::shared_ptr<const DependencyIndex> DependencyTracker::current (const std::vector<FactoryPreset>& factory,
                                                                   const juce::File& patchFolder, const juce::File& kitFolder)
{
    // Factory presets have no file stamp, so their links are joined into one text and compared
    // with the last. The line breaks keep "a", "bc" apart from "ab", "c".
    juce::String factoryLinks;
    for (const auto& entry : factory)
        factoryLinks << entry.presetId << '\n' << entry.linkedKitId << '\n' << entry.linkedSequenceId << '\n';

    const std::lock_guard<std::mutex> lock (mutex);
    // Taken once for both sets, which then judge the same reports. Both refreshes run before the
    // test below, so a change in the patches does not leave the kits unrefreshed.
    const auto changes = watch.take();
    const auto patchesChanged = refresh (patches, patchFolder, presetFileExtensions (TamzoPresetManager::PresetFileType::Patch)[0],
                                         false, changes);
    const auto kitsChanged = refresh (kits, kitFolder, presetFileExtensions (TamzoPresetManager::PresetFileType::Kit)[0],
                                      true, changes);
    if (built != nullptr && ! patchesChanged && ! kitsChanged && factoryLinks == builtFactory)
        return built;

    // A new object instead of an edit, since earlier callers may still hold the last one.
    auto index = std::make_shared<DependencyIndex>();
    for (const auto& entry : factory)
        if (entry.presetId.isNotEmpty())
            addPatch (*index, entry.presetId, entry.linkedKitId, entry.linkedSequenceId);

    for (const auto& [path, entry] : patches.entries)
        if (entry.links.userId.isNotEmpty())
            addPatch (*index, entry.links.userId, entry.links.kitId, entry.links.sequenceId);

    // Here the kit is the user and the drum the asset, one entry per reference.
    for (const auto& [path, entry] : kits.entries)
        for (const auto& drumId : entry.links.drumIds)
            addUser (index->kitsByDrum, drumId, entry.links.userId);

    built = index;
    builtFactory = factoryLinks;
    return built;
}

size_t DependencyTracker::size() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return patches.entries.size() + kits.entries.size();
}

// Counts full listings: one pass over the patches and one over the kits add one each, and a
// refresh settled by reports adds none.
size_t DependencyTracker::listings() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return listingCount;
}

// Counts files opened for their links; links handed in by the program are not counted.
size_t DependencyTracker::reads() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return readCount;
}
} // namespace tamzo::presets

tamzo::presets::DependencyIndex TamzoPresetManager::buildDependencyIndex() const
{
    // Hands out a copy, which later refreshes do not touch.
    return *currentDependencies();
}

std::shared_ptr<const tamzo::presets::DependencyIndex> TamzoPresetManager::currentDependencies() const
{
    return dependencyTracker.current (factoryPresets, getUserPresetDirectory (PresetFileType::Patch),
                                      getUserPresetDirectory (PresetFileType::Kit));
}
