#pragma once

#include "factory/FactoryPreset.h"
#include "factory/FactoryPresets.h"
#include "library/DependencyIndex.h"
#include "library/FactoryMade.h"
#include "library/HostPresets.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class PLOVEKAudioProcessor;
struct PresetBuilder;

namespace tamzo::presets
{
class ScannedDocuments;

// What a pending host state links to, by name, reported by the index build before it has parsed
// the whole library, so the browser can name the restored patch's parts at once. A name that was
// not found is empty.
struct StartupIdentity
{
    juce::String presetId;
    juce::String linkedKitId;
    juce::String linkedSequenceId;
    juce::String kitName;
    juce::String sequenceName;
    std::array<juce::String, 9> drumNames;
};
} // namespace tamzo::presets

// The preset library: folders, documents and their identities, the factory list, where the live
// state was loaded from, and the last complete index of the user's library.
//
// Threads: the message thread runs loads, saves and origin updates. Two mutexes, never held
// together and each held only to copy, read or swap: libraryIndexMutex guards the published index
// pointer, managerMutex the pending host state. The working origins belong to the message thread.
class TamzoPresetManager
{
public:
    enum class PresetFileType
    {
        Patch = 0,
        Kit = 1,
        Drum = 2,
        Sequence = 3
    };

    enum class SharedAssetSaveMode
    {
        UpdateShared = 0,
        KeepLocal = 1
    };

    // Where one loaded part came from; an empty assetId means it has no origin.
    struct AssetOrigin
    {
        juce::String assetId;
        juce::String name;
        juce::String contentHash;
        juce::File file;
        juce::ValueTree state;
        bool isFactory = false;

        // Factory content, by its flag or by an id beginning "factory-" in any letter case: never
        // written over, only copied.
        bool isProtected() const;
    };

    struct WorkingOrigins
    {
        AssetOrigin patch;
        AssetOrigin kit;
        AssetOrigin sequence;
        std::array<AssetOrigin, 9> drums;
    };

    struct HostVisiblePreset
    {
        juce::String name;
        juce::File file;
        int factoryIndex = -1;
    };

    // The library's linkable assets by trimmed id. A published index is never changed: its trees
    // are shared with every holder, so a caller that edits one deep-copies it first.
    struct LibraryAssetIndex
    {
        struct Asset
        {
            juce::ValueTree state;   // empty for a user file the build found: find reads it again
            juce::File file;
            juce::int64 modificationTime = 0;
            bool isFactory = false;
        };

        std::map<juce::String, Asset> kits;
        std::map<juce::String, Asset> drums;
        std::map<juce::String, Asset> sequences;
        bool complete = false;

        // The indexed tree of that kind and id (trimmed), or an invalid tree. A user asset is read
        // from its file, and one whose file is gone, changed since it was indexed or no longer
        // carries the id counts as missing. The outputs, when given, are always written.
        juce::ValueTree find (PresetFileType type, const juce::String& id,
                              juce::File* fileOut = nullptr, bool* isFactoryOut = nullptr) const;
    };

    // The three ids the host state blob carries.
    struct HostStateIds
    {
        juce::String presetId;
        juce::String linkedKitId;
        juce::String linkedSequenceId;
    };

    // Keeps the processor and a snapshot of its state as the factory base; touches no file.
    explicit TamzoPresetManager (PLOVEKAudioProcessor& owner);

    //==============================================================================
    // Folders and names
    juce::File getUserPresetDirectory (PresetFileType type) const;
    juce::File getDrumPresetDirectory (int lane) const;
    static juce::String getPresetFileWildcard (PresetFileType type);
    juce::String getSuggestedPresetName() const;
    juce::File getTextureDirectory() const;
    juce::File resolveTexturePath (const juce::String& storedPath) const;
    juce::String normaliseTexturePath (const juce::File& file) const;

    // The common data folder under which the installed factory textures lie (tests point it at a
    // folder of their own, since the real one is not theirs to write).
    juce::File factoryTextureRoot { juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory) };

    juce::Result ensureUserPresetDirectoryExists() const;
    juce::Result ensureTextureDirectoryExists() const;
    juce::Result ensureHostAUPresetDirectoryExists() const;
    juce::Result migrateNamedUserFullPresets() const;

    //==============================================================================
    // Host programs
    std::vector<HostVisiblePreset> getHostVisiblePresets() const;

    //==============================================================================
    // Library asset index

    // Indexes every factory and user kit, drum and sequence by id, on the calling thread (the
    // metadata scanner's). `shouldCancel` is polled between files; once it is true the build
    // reports no identity and returns what it has, not complete. While a host state is pending,
    // `onStartupIdentity` receives the names it links to before the library is fully parsed.
    // `onUserAsset` sees every user file with its outline (tamzo::state::parseStateOutline: the
    // root's ids and names, and its children's types, lanes and drum ids), invalid when it does not
    // parse; the whole document is read again only when an asset is looked up. With `documents`,
    // an outline recorded by an earlier scan is taken for a file that has not changed since.
    // Each callback may be empty.
    LibraryAssetIndex buildLibraryAssetIndex (
        const std::function<bool()>& shouldCancel,
        const std::function<void (tamzo::presets::StartupIdentity)>& onStartupIdentity,
        const std::function<void (PresetFileType, const juce::File&, const juce::ValueTree&)>& onUserAsset,
        tamzo::presets::ScannedDocuments* documents = nullptr) const;

    // Whether the pending host state still carries the identity's three ids.
    bool isCurrentStartupIdentity (const tamzo::presets::StartupIdentity& identity) const;

    // Enters a just-written kit, drum or sequence into the published index at once. Does nothing
    // before a complete index is published: the next build will find the file.
    void upsertPublishedLibraryAsset (PresetFileType type, const juce::String& id, const juce::ValueTree& state,
                                      const juce::File& file) const;

    //==============================================================================
    // Writing library assets (message thread). Each returns the first failure, whose message says
    // what failed; documents written before it stay.

    // A free file for a new asset of the kind, named after `name` (the suggested preset name when
    // empty): "Big-Room.tamzokit", else "Big-Room 2.tamzokit" and so on, else a random tag. A drum
    // goes to the folder of `laneIndex`; a patch to the user preset root.
    juce::File makeUniqueAssetFile (PresetFileType type, const juce::String& name, int laneIndex) const;

    // Which patches link each kit and sequence, and which user kits refer to each drum, as the
    // files say now. Reads only the patch and kit files that are new or changed since they were
    // last read (by the metadata scan, a save, or an earlier question).
    tamzo::presets::DependencyIndex buildDependencyIndex() const;

    // The same, shared instead of copied: what a save or a prompt asks.
    std::shared_ptr<const tamzo::presets::DependencyIndex> currentDependencies() const;

    // One drum document holding `voice` on the lane, "library" or "internal"; published to the
    // asset index once written.
    juce::Result writeDrumAsset (const juce::ValueTree& voice, int laneIndex, const juce::String& name,
                                 const juce::String& drumId, const juce::File& file, bool isLibrary) const;

    // The sequence part of `state` as a document; `written` receives it on success only.
    juce::Result writeSequenceAsset (const juce::ValueTree& state, const juce::String& name,
                                     const juce::String& sequenceId, const juce::File& file,
                                     juce::ValueTree& written) const;

    // The kit part of `state` with a reference per lane, copy-on-write drum by drum: a lane's drum
    // is kept when unchanged, written over when only this kit uses it, otherwise forked into a new
    // "internal" drum. The drums written are published; the kit is the caller's to publish.
    // `written` receives the kit document on success only.
    juce::Result writeKitGraph (const juce::ValueTree& state, const juce::String& name, const juce::String& kitId,
                                const juce::File& file, juce::ValueTree& written, bool libraryKit) const;

    //==============================================================================
    // Saving (message thread). No asset another patch or kit uses changes behind its back: a
    // changed asset that is shared, factory content or gone from disk is written as a new user
    // asset, and the patch or kit that uses it is pointed at the copy. A failure returns the
    // message of the step that failed; assets written before it stay.

    // The live state as a user patch at `file` (extension forced to ".tamzopreset"): a changed kit
    // is written in place when only this patch uses it and forked otherwise, a changed sequence is
    // always written anew. On success the working origins describe the saved patch; on failure
    // they are left as they were.
    juce::Result savePatchCopyOnWrite (const juce::File& file, const juce::String& name, const juce::String& category) const;

    // Whether the live kit is no longer the one in the kit origin: another drum on a lane, or
    // another sound.
    bool currentKitDiffersFromOrigin() const;

    // Points the current patch's file at `kit` and embeds its resolved sound; nothing without a
    // patch file. The origins do not change.
    juce::Result persistCurrentPatchKitReference (const juce::ValueTree& kit) const;

    // Save one part of the current patch over the asset it was loaded from, refusing a part with
    // no saved origin. `UpdateShared` writes the asset in place for everyone who links it;
    // `KeepLocal` forks it when it is shared. A protected asset (factory content) or one whose
    // file is gone is always forked. A forked kit or sequence is linked from the current patch
    // file, a forked drum from the current kit. The part's origin describes what was written.
    juce::Result saveCurrentKit (SharedAssetSaveMode mode) const;
    juce::Result saveCurrentSequence (SharedAssetSaveMode mode) const;

    // `lane` outside 0..8 saves the nearest lane. When the kit cannot be relinked to the saved
    // drum, the lane's drum origin is put back as it was; the files written stay.
    juce::Result saveCurrentDrum (int lane, SharedAssetSaveMode mode) const;

    // Whether saving the lane's drum (outside 0..8: the nearest lane) in place would change another
    // kit, another patch's kit, or another lane of this kit: the editor asks before it does.
    bool currentDrumIsShared (int lane) const;

    //==============================================================================
    // Factory list

    // Builds the factory list from the embedded documents and the code-built patch; the second
    // form reads the documents through another lookup.
    void initialiseFactoryPresets();
    void initialiseFactoryPresets (const tamzo::factory::DocumentLookup& findDocument);
    void addFactoryPreset (const juce::String& name, const juce::String& category,
                           const std::function<void (PresetBuilder&)>& builder);

    //==============================================================================
    // Loads (message thread; factory and INIT loads also on the host's program thread). Each
    // makes the document the live sound and pattern, or part of it, and records its origins;
    // a refusal changes nothing and says why.

    // One document of the expected kind: a patch replaces everything, a kit or a sequence is
    // merged in, a drum goes onto `lane`.
    juce::Result loadUserPreset (const juce::File& file, PresetFileType expected, int lane, bool notifyHost) const;

    // A ".tamzopreset" patch or a host ".aupreset" file; `name`, when given, receives its name.
    juce::Result loadBrowsablePresetFile (const juce::File& file, juce::String* name = nullptr) const;

    juce::Result applyKitState (const juce::ValueTree& kit) const;

    // Replaces the voice of `lane` (limited to 0..8) by the drum's, when the drum fits that lane.
    juce::Result applyDrumState (int lane, const juce::ValueTree& drum) const;

    // False for INIT and any index that is not a factory patch before it.
    bool loadFactoryPreset (int factoryIndex, bool notifyHost) const;
    void loadInitialPreset() const;

    // The drum of a lane (outside 0..8: the crash) as a drum document tree.
    juce::ValueTree extractDrumState (int lane) const;

    // Where a new drum of `lane` is saved by default; creates nothing.
    juce::File getDefaultDrumPresetFile (int lane, const juce::String& name) const;

    bool hasInitPreset() const;

    //==============================================================================
    // Links between patches, kits, drums and sequences

    // The current state of a kit, drum or sequence: from the published index (id trimmed), else
    // the user folder, else the factory list (both comparing the id as given). Invalid when none
    // has it. A tree from the index is shared: deep-copy it before changing it.
    juce::ValueTree findAssetState (PresetFileType type, const juce::String& id,
                                    juce::File* fileOut = nullptr, bool* isFactoryOut = nullptr) const;

    // While one lives, the lookups findAssetState makes on this thread for this manager list each
    // user folder and read the ids of its documents once between them, instead of once per lookup.
    // For a burst of lookups during which nothing writes to the library, such as the start-up
    // patch's kit, nine drums and sequence: a folder of odd or many files is then walked once.
    class FolderLookupBurst
    {
    public:
        explicit FolderLookupBurst (const TamzoPresetManager& manager);
        ~FolderLookupBurst();

        FolderLookupBurst (const FolderLookupBurst&) = delete;
        FolderLookupBurst& operator= (const FolderLookupBurst&) = delete;

        struct Listing;

    private:
        std::unique_ptr<Listing> listing;
    };

    // A copy of `kit` whose referenced lanes hold the voices of their drum assets.
    juce::ValueTree resolveKitState (const juce::ValueTree& kit) const;

    // A copy of `patch` with its linked kit (resolved) and sequence merged in; a link that cannot be
    // followed leaves the patch's own part. The second form looks only in `index`.
    juce::ValueTree resolvePatchState (const juce::ValueTree& patch) const;
    juce::ValueTree resolvePatchState (const juce::ValueTree& patch, const LibraryAssetIndex& index) const;

    //==============================================================================
    // Working origins (message thread)

    // Records where one kit (with its nine drums), drum or sequence came from. `canonical` is the
    // part as the state reader leaves it, when the caller has it.
    void rememberLoadedAssetOrigin (PresetFileType kind, const juce::ValueTree& tree, const juce::File& file,
                                    bool isFactory, int lane, const juce::ValueTree& canonical) const;

    // Replaces every origin with those of a patch, as stored and as resolved.
    void rememberPatchOrigins (const juce::ValueTree& patch, const juce::ValueTree& resolved, const juce::File& file,
                               bool isFactory, const LibraryAssetIndex* index) const;

    void clearWorkingOriginsForHostState() const;

    // Rebuilds the origins of a restored host state through the published index, or keeps the
    // state pending until a complete index is adopted.
    void restoreWorkingOriginsForHostState (const juce::ValueTree& host) const;

    // Publishes a complete index and rebuilds the origins of a pending host state with it.
    void adoptPublishedLibraryIndex (std::shared_ptr<const LibraryAssetIndex> index) const;

    // For the host state writer, on any thread: the ids of the patch, kit and sequence origins, or,
    // when all three are empty, those of the pending host state.
    HostStateIds getHostStateIds() const;

    // Copies the three origin ids for getHostStateIds. Whoever changes workingOrigins calls it.
    void publishWorkingOriginIds() const;

    //==============================================================================
    PLOVEKAudioProcessor& processor;
    juce::ValueTree factoryBaseState;
    std::vector<FactoryPreset> factoryPresets;
    int initPresetIndex = 0;
    mutable WorkingOrigins workingOrigins;
    mutable std::mutex libraryIndexMutex;
    mutable std::shared_ptr<const LibraryAssetIndex> publishedLibraryIndex;
    mutable std::mutex managerMutex;
    mutable juce::ValueTree pendingHostState;

    // The ids of workingOrigins as the host state writer reads them; guarded by managerMutex.
    mutable HostStateIds workingOriginIds;

    // What each listed host preset file gave when it was last read; locks itself.
    mutable tamzo::presets::HostPresetReadCache hostPresetReads;

    // The links of every user patch and kit file as last read, for buildDependencyIndex; locks itself.
    mutable tamzo::presets::DependencyTracker dependencyTracker;

    // The factory's rows of the browser's listing and its part of the library index, made once.
    mutable tamzo::presets::FactoryMade factoryBrowserRows;
    mutable tamzo::presets::FactoryMade factoryAssets;

private:
    // The kit or sequence save; `type` says which.
    juce::Result saveCurrentLinkedAsset (PresetFileType type, SharedAssetSaveMode mode) const;
    bool drumIsShared (int lane, const tamzo::presets::DependencyIndex& dependencies) const;

    // writeKitGraph with the answers the caller already has: nothing is written between its
    // question and this write.
    juce::Result writeKitGraph (const juce::ValueTree& state, const juce::String& name, const juce::String& kitId,
                                const juce::File& file, juce::ValueTree& written, bool libraryKit,
                                const tamzo::presets::DependencyIndex& dependencies) const;

    JUCE_DECLARE_NON_COPYABLE (TamzoPresetManager)
};

namespace tamzo::textures
{
juce::File getInstalledFactoryTextureDirectoryForCommonRoot (const juce::File& root, bool forReading);
} // namespace tamzo::textures

juce::File getHostAUPresetDirectoryFor (const juce::String& vendorFolder);

// Reads the embedded plug-in state of a host preset file (an XML or binary property list).
bool extractJuceStateFromAUPresetFile (const juce::File& file, juce::MemoryBlock& data, juce::String* name);
