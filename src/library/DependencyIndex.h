#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "library/FolderWatch.h"
#include "library/LibraryFiles.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

struct FactoryPreset;

namespace tamzo::presets
{
// Who uses which shared asset: the patches linking each kit and each sequence (factory and user)
// and the user kits referring to each drum, as the files say; ids are kept exactly as read. A user
// that several documents name counts once.
struct DependencyIndex
{
    std::map<juce::String, std::set<juce::String>> patchesByKit;
    std::map<juce::String, std::set<juce::String>> patchesBySequence;
    std::map<juce::String, std::set<juce::String>> kitsByDrum;

    // How many patches other than `patchId` link the kit; an empty `patchId` excludes nobody.
    int otherPatchCountForKit (const juce::String& kitId, const juce::String& patchId) const;

    // How many kits other than `kitId` refer to the drum.
    int otherKitCountForDrum (const juce::String& drumId, const juce::String& kitId) const;

    // The same count over any of the three maps.
    static int countOthers (const std::map<juce::String, std::set<juce::String>>& users,
                            const juce::String& assetId, const juce::String& excluded);
};

// What the user's patch and kit files link to, kept from one question to the next so that a save
// in a library of thousands of patches does not parse all of them again. Each file's links are
// trusted only while the file keeps the stamp (device, inode, size, both times) it had when they
// were read: a question compares stamps for the files that are new or changed and reads only those.
// Which files those are, a question learns by listing the folders, or, once a listing found no
// link on its way, from the system's reports of what changed in the folders it read since. Those
// reports are trusted only while each watched path still leads to the folder watched there, and
// only on a local file system; a file with another hard link, whose writes through that name are
// reported nowhere, is looked at again at each question. The metadata scanner hands over what it
// read anyway, and the writers what they wrote, so on the message thread a question usually reads
// nothing at all.
//
// Threads: any; one mutex guards the entries, held while a question reads changed files.
class DependencyTracker
{
public:
    // The ids a document links by: a patch's "presetId", "linkedKitId" and "linkedSequenceId", or a
    // kit's "kitId" and the "drumId" of each of its own `DrumRef` children.
    struct Links
    {
        juce::String userId;
        juce::String kitId;
        juce::String sequenceId;
        juce::StringArray drumIds;
    };

    static Links patchLinks (const juce::ValueTree& patch);
    static Links kitLinks (const juce::ValueTree& kit);

    // What a reader found in a file it stamped before reading it. Taken only while the file still
    // has that stamp: a reader that read before a save and hands over after it must not put back
    // what the save replaced. Otherwise the file is read again at the next question.
    void rememberPatch (const juce::File& file, const tamzo::files::FileStamp& stamp, Links links);
    void rememberKit (const juce::File& file, const tamzo::files::FileStamp& stamp, Links links);

    // A document just written whole to `file`: its links, with the file's stamp as it is now.
    void rememberWrittenPatch (const juce::File& file, const juce::ValueTree& document);
    void rememberWrittenKit (const juce::File& file, const juce::ValueTree& document);

    // The index as the folders hold it now: the factory links, then every ".tamzopreset" below
    // `patchFolder` and every ".tamzokit" below `kitFolder`. Unreadable files add nothing. Built
    // again only when a file's links changed since the last question.
    std::shared_ptr<const DependencyIndex> current (const std::vector<FactoryPreset>& factory,
                                                    const juce::File& patchFolder, const juce::File& kitFolder);

    // How many files' links are held, how many times a folder was listed and how many files were
    // read (for measurements).
    size_t size() const;
    size_t listings() const;
    size_t reads() const;

private:
    struct Entry
    {
        tamzo::files::FileStamp stamp;
        Links links;
        bool listed = false;   // seen by the listing under way
    };
    using Entries = std::map<juce::String, Entry>;

    // The files of one kind, and what keeps them current.
    struct Files
    {
        Entries entries;                                // by full path
        std::set<juce::String> watchedFolders;          // those the last listing read, while the watch is trusted
        std::set<juce::String> lookAgain;               // hand-overs that no longer matched their file
        std::set<juce::String> withOtherNames;          // files with another hard link
    };

    using FolderChanges = std::map<juce::String, tamzo::files::FolderWatch::Changes>;

    // True when the links held changed.
    static bool remember (Files& files, const juce::File& file, const tamzo::files::FileStamp& stamp, Links links,
                          bool hasOtherNames);
    void handOver (Files& files, const juce::File& file, const tamzo::files::FileStamp& stamp, Links links);
    void rememberWritten (Files& files, const juce::File& file, Links links);
    bool watchStillHolds (const Files& files) const;
    bool refresh (Files& files, const juce::File& folder, const juce::String& extension, bool isKit,
                  const FolderChanges& changes);
    bool refreshFile (Files& files, const juce::File& file, const juce::String& extension, bool isKit, bool& lookAgain);

    mutable std::mutex mutex;
    Files patches, kits;
    std::shared_ptr<const DependencyIndex> built;   // from the entries, while none changed
    juce::String builtFactory;                      // the factory links it was built with
    tamzo::files::FolderWatch watch;
    size_t listingCount = 0, readCount = 0;
};
} // namespace tamzo::presets
