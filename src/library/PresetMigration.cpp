#include "library/AssetFiles.h"
#include "library/LibraryFiles.h"
#include "library/LibraryMigration.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

#include <algorithm>

namespace
{
namespace ids = StateTreeIds;
using PresetFileType = TamzoPresetManager::PresetFileType;

using tamzo::files::createFolder;
using tamzo::files::isFolder;

// Copies what `destination` lacks of the files below `source`. Each real folder is entered once in a
// migration: a link back to a folder met before, to one of the folders being filled, or to another
// folder the migration copies on its own is not followed.
juce::Result copyInto (const juce::File& source, const juce::File& destination, tamzo::files::VisitedFolders& visited,
                       int depthLeft)
{
    if (auto result = createFolder (destination, "Could not create migrated preset directory: "); result.failed())
        return result;
    visited.firstVisit (destination);

    for (const auto& entry : juce::RangedDirectoryIterator (source, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& child = entry.getFile();
        const auto target = destination.getChildFile (child.getFileName());

        if (child.isDirectory())
        {
            if (depthLeft > 0 && visited.firstVisit (child))
                if (auto result = copyInto (child, target, visited, depthLeft - 1); result.failed())
                    return result;
        }
        else if (tamzo::files::isRegularFile (child) && ! target.existsAsFile())
        {
            if (! tamzo::presets::copyFileAtomically (child, target))
                return juce::Result::fail ("Could not migrate preset file to: " + target.getFullPathName());
        }
    }

    return juce::Result::ok();
}

// Loose drums of an older "Drums" folder, each also copied into the lane folder its document names.
juce::Result sortOlderDrums (const juce::File& olderDrums, const juce::File& presentDrums)
{
    if (! isFolder (olderDrums))
        return juce::Result::ok();

    for (const auto& file : tamzo::files::listFiles (olderDrums, { ".tamzodrum", ".tamzovoice" }, false))
    {
        // The lane is named by root attributes; the voice need not be parsed.
        const auto root = tamzo::state::readStateXmlRootElement (file);
        if (root == nullptr)
            continue;

        auto lane = root->hasAttribute (ids::presetSourceDrumIndex)
                        ? tamzo::state::varToInt (root->getStringAttribute (ids::presetSourceDrumIndex))
                        : -1;
        if (lane < 0)
            lane = tamzo::laneNameToIndex (root->getStringAttribute (ids::presetSourceDrumType).trim());
        if (lane < 0)
            continue;

        const auto laneFolder = presentDrums.getChildFile (tamzo::presets::laneDisplayName (lane));
        if (auto result = createFolder (laneFolder, "Could not create migrated drum preset directory: "); result.failed())
            return result;

        const auto target = laneFolder.getChildFile (file.getFileName());
        if (! target.existsAsFile() && ! tamzo::presets::copyFileAtomically (file, target))
            return juce::Result::fail ("Could not migrate drum preset file to: " + target.getFullPathName());
    }

    return juce::Result::ok();
}

struct RenamedPatch
{
    const char* oldName;
    const char* newName;
    const char* category;
};

// Factory patches whose names changed; user copies follow them.
constexpr RenamedPatch renamedPatches[] = {
    { "DARK-THUD", "TOM TOM BOOM", "PHAT AND NASTY" },
    { "909 BROKEN ROM", "BROKEN ORCH5 ROM", "USUAL SUSPECTS" },
    { "CASIOTONE TOY FUNK", "CASIOTONE ALONE", "USUAL SUSPECTS" },
    { "HYBRID DARK FLOOR", "DARK FLOOR", "USUAL SUSPECTS" },
    { "STOMP", "ZERO", "PHAT AND NASTY" },
    { "909 HOUSE STANDARD", "BLIP BLOP", "USUAL SUSPECTS" },
};

juce::String keyOf (const juce::String& name)
{
    return name.trim().toUpperCase();
}

// A user patch as the renaming sees it. Its stored name is read at most once per start, and only
// from the root element: this runs at every start, over every patch of the library.
struct PatchFile
{
    juce::File file;
    juce::String nameKey;
    juce::String storedNameKey;
    bool storedNameRead = false;
    bool candidate = false;

    bool matches (const juce::String& key)
    {
        if (! candidate)
            return false;
        if (nameKey == key)
            return true;

        if (! storedNameRead)
        {
            storedNameRead = true;
            const auto root = tamzo::state::readStateXmlRootElement (file);
            if (root != nullptr && root->hasTagName (ids::root.toString()))
                storedNameKey = keyOf (root->getStringAttribute (ids::presetName));
        }
        return storedNameKey.isNotEmpty() && storedNameKey == key;
    }
};
} // namespace

namespace tamzo::presets
{
juce::Result copyMissingFilesRecursively (const juce::File& source, const juce::File& destination)
{
    if (! isFolder (source))
        return juce::Result::ok();

    tamzo::files::VisitedFolders visited;
    visited.firstVisit (source);
    return copyInto (source, destination, visited, tamzo::files::maxListingDepth);
}

juce::Result migrateOlderUserPresetRoot (const juce::File& olderRoot, const juce::File& presentRoot)
{
    if (! isFolder (olderRoot) || tamzo::files::isSameFile (olderRoot, presentRoot))
        return juce::Result::ok();

    if (auto result = createFolder (presentRoot, "Could not create migrated preset root: "); result.failed())
        return result;

    const std::pair<const char*, const char*> folders[] = {
        { "Kits", "Kits" }, { "Drums", "Drums" }, { "Sequences", "Sequences" }, { "Patterns", "Sequences" },
    };

    // One walk for the whole root. The folders copied on their own, and both roots, are taken as
    // visited from the start, so a link to one of them is never followed from somewhere else.
    tamzo::files::VisitedFolders visited;
    for (const auto& root : { olderRoot, presentRoot })
        visited.firstVisit (root);
    for (const auto& [from, to] : folders)
    {
        visited.firstVisit (olderRoot.getChildFile (from));
        visited.firstVisit (presentRoot.getChildFile (to));
    }

    for (const auto& [from, to] : folders)
    {
        const auto source = olderRoot.getChildFile (from);
        if (! isFolder (source))
            continue;
        if (auto result = copyInto (source, presentRoot.getChildFile (to), visited, tamzo::files::maxListingDepth);
            result.failed())
            return result;
    }

    return sortOlderDrums (olderRoot.getChildFile ("Drums"), presentRoot.getChildFile ("Drums"));
}
} // namespace tamzo::presets

juce::Result TamzoPresetManager::migrateNamedUserFullPresets() const
{
    const auto patchDir = getUserPresetDirectory (PresetFileType::Patch);
    if (! isFolder (patchDir))
        return juce::Result::ok();

    std::vector<PatchFile> patches;
    for (const auto& file : tamzo::files::listFiles (patchDir, { ".tamzopreset" }))
        patches.push_back ({ file, keyOf (file.getFileNameWithoutExtension()), {}, false, ! file.isHidden() });

    for (const auto& row : renamedPatches)
    {
        const auto key = keyOf (row.oldName);
        const auto found = std::find_if (patches.begin(), patches.end(), [&key] (PatchFile& p) { return p.matches (key); });
        if (found == patches.end())
            continue;

        const auto source = found->file;
        auto tree = tamzo::state::readStateTreeFile (source);
        if (! tree.hasType (ids::root))
            continue;

        tree.setProperty (ids::presetName, row.newName, nullptr);
        tree.setProperty (ids::presetCategory, row.category, nullptr);
        const auto xml = tree.createXml();
        if (xml == nullptr)
            return juce::Result::fail ("Could not serialise migrated preset: " + source.getFullPathName());

        const juce::String category (row.category);
        const auto targetDir = category == "USER" ? patchDir : patchDir.getChildFile (category);
        if (auto result = createFolder (targetDir, "Could not create preset category directory: "); result.failed())
            return result;

        const auto target = targetDir.getChildFile (tamzo::presets::sanitisePresetFileStem (row.newName) + ".tamzopreset");
        const bool targetIsSource = tamzo::files::isSameFile (target, source);

        // Another file already holding the new name may be the user's own work: it is never
        // replaced, and the source goes only when that file already says the same.
        if (! targetIsSource && target.exists())
        {
            if (target.isDirectory() || target.loadFileAsString() != xml->toString())
                continue;
        }
        else if (tamzo::presets::writeXmlAtomically (tree, target).failed())
        {
            return juce::Result::fail ("Could not write migrated preset: " + target.getFullPathName());
        }

        found->storedNameKey = keyOf (row.newName);
        found->storedNameRead = true;
        if (! targetIsSource && source.existsAsFile())
        {
            if (! source.deleteFile())
                return juce::Result::fail ("Could not remove original migrated preset: " + source.getFullPathName());
            found->candidate = false;
        }
    }

    return juce::Result::ok();
}
