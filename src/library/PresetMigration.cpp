#include "library/AssetFiles.h"
#include "library/LibraryFiles.h"
#include "library/LibraryMigration.h"
#include "library/PresetDocuments.h"
#include "library/LibraryRecords.h"
#include "library/TamzoPresetManager.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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
    tamzo::files::FileStamp stamp;
    juce::String nameKey;
    juce::String storedNameKey;
    bool storedNameRead = false;
    bool candidate = false;
    bool checkedBefore = false; // the record holds it with this stamp

    bool matches (const juce::String& key)
    {
        if (! candidate)
            return false;
        if (nameKey == key)
            return true;

        readStoredName();
        return storedNameKey.isNotEmpty() && storedNameKey == key;
    }

    void readStoredName()
    {
        if (storedNameRead)
            return;

        storedNameRead = true;
        const auto root = tamzo::state::readStateXmlRootElement (file);
        if (root != nullptr && root->hasTagName (ids::root.toString()))
            storedNameKey = keyOf (root->getStringAttribute (ids::presetName));
    }
};
bool isOldNameKey (const juce::String& key)
{
    static const auto oldKeys = []
    {
        juce::StringArray keys;
        for (const auto& row : renamedPatches)
            keys.add (keyOf (row.oldName));
        return keys;
    }();
    return key.isNotEmpty() && oldKeys.contains (key);
}

// False when the first `stemLength` characters of `name`, trimmed as keyOf trims, are not as many
// as any old name has: most patches are told apart without a copy of their name.
bool couldBeAnOldName (const juce::String& name, int stemLength)
{
    static const auto lengths = []
    {
        std::vector<int> all;
        for (const auto& row : renamedPatches)
            all.push_back (keyOf (row.oldName).length());
        return all;
    }();

    int first = -1, last = -1, i = 0;
    for (auto p = name.getCharPointer(); i < stemLength && ! p.isEmpty(); ++p, ++i)
    {
        if (! p.isWhitespace())
        {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    const auto trimmed = first < 0 ? 0 : last - first + 1;
    return std::find (lengths.begin(), lengths.end(), trimmed) != lengths.end();
}

// The patches a finished renaming read and found to carry none of the old names, each with the
// stamp it had then, kept beside the library between starts. The renaming runs at every start over
// every patch: with this record a patch is read again only when it is new or was written since, so
// a start costs a listing of the library, not a read of it. Entries name a file by device and
// inode: a patch moved to another name keeps what it holds, and the name test sees its new name
// anyway. A record that is missing, damaged or made for other names is as good as an empty one;
// an entry for a file that is gone matches nothing, as a new file never has an old file's stamp.
class CheckedPatchRecord
{
public:
    explicit CheckedPatchRecord (juce::File recordFile) : file (std::move (recordFile)) {}

    // Marks the patches the record holds with the stamps they have now, and counts its entries. What
    // is kept while the record is read is the listing's, so however many lines the record holds,
    // nothing beyond its bytes is made for them. A line that is not a stamp makes the record as
    // good as none.
    void markChecked (std::vector<PatchFile>& patches)
    {
        constexpr juce::int64 largestRecord = 64 << 20;
        const auto data = tamzo::presets::readLibraryRecord (file, largestRecord);
        if (! data.has_value())
            return;
        std::string_view rest (static_cast<const char*> (data->getData()), data->getSize());
        if (takeLine (rest).value_or (std::string_view()) != std::string_view (header()).substr (0, header().size() - 1))
            return;

        // One file may be listed under several names (hard links).
        std::unordered_multimap<FileKey, size_t, FileKeyHash> listed;
        listed.reserve (patches.size());
        for (size_t i = 0; i < patches.size(); ++i)
            listed.emplace (FileKey { patches[i].stamp.device, patches[i].stamp.inode }, i);

        std::vector<bool> held (patches.size());
        size_t entries = 0;
        while (const auto line = takeLine (rest))
        {
            tamzo::files::FileStamp stamp;
            std::string_view fields (*line);
            if (! (readNumber (fields, stamp.size) && readNumber (fields, stamp.modifiedNanoseconds)
                   && readNumber (fields, stamp.changedNanoseconds) && readNumber (fields, stamp.inode)
                   && readNumber (fields, stamp.device) && fields.empty()))
                return;

            ++entries;
            const auto [first, last] = listed.equal_range ({ stamp.device, stamp.inode });
            for (auto found = first; found != last; ++found)
                if (patches[found->second].stamp == stamp)
                    held[found->second] = true;
        }
        if (! rest.empty())
            return;

        numRecorded = entries;
        for (size_t i = 0; i < patches.size(); ++i)
            if (held[i])
                patches[i].storedNameRead = patches[i].checkedBefore = true;
    }

    // Writes the patches found clean in this run (every one read, those it wrote with their new
    // stamps) when the record lacks one of them or holds many that are gone. A record that cannot
    // be written only makes the next start read the library again.
    void replaceWith (const std::vector<PatchFile>& patches) const
    {
        const auto recorded = [] (const PatchFile& patch)
        { return patch.candidate && patch.storedNameRead && (patch.checkedBefore || ! isOldNameKey (patch.storedNameKey)); };

        size_t entries = 0;
        bool complete = true;
        for (const auto& patch : patches)
        {
            if (recorded (patch))
            {
                ++entries;
                complete = complete && patch.checkedBefore;
            }
        }
        if (complete && numRecorded <= 2 * entries + 64)
            return;

        auto text = header();
        for (const auto& patch : patches)
            if (recorded (patch))
                text += std::to_string (patch.stamp.size) + ' ' + std::to_string (patch.stamp.modifiedNanoseconds) + ' '
                      + std::to_string (patch.stamp.changedNanoseconds) + ' ' + std::to_string (patch.stamp.inode) + ' '
                      + std::to_string (patch.stamp.device) + '\n';

        tamzo::presets::writeLibraryRecord (file, text.data(), text.size());
    }

private:
    struct FileKey
    {
        juce::uint64 device, inode;
        bool operator== (const FileKey& other) const { return device == other.device && inode == other.inode; }
    };

    struct FileKeyHash
    {
        size_t operator() (const FileKey& key) const { return std::hash<juce::uint64>() (key.inode * 31 + key.device); }
    };

    // Names the old names, so that a record made for another table is not trusted.
    static std::string header()
    {
        juce::StringArray keys;
        for (const auto& row : renamedPatches)
            keys.add (keyOf (row.oldName));
        return "TAMZO checked patch names 2 " + juce::String::toHexString (keys.joinIntoString ("|").hashCode64()).toStdString()
             + '\n';
    }

    static std::optional<std::string_view> takeLine (std::string_view& rest)
    {
        const auto end = rest.find ('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        const auto line = rest.substr (0, end);
        rest.remove_prefix (end + 1);
        return line;
    }

    // A number and the space after it, or the last number of the line.
    template <typename Number>
    static bool readNumber (std::string_view& fields, Number& value)
    {
        const auto [end, error] = std::from_chars (fields.data(), fields.data() + fields.size(), value);
        if (error != std::errc() || end == fields.data())
            return false;
        const auto last = end == fields.data() + fields.size();
        if (! last && *end != ' ')
            return false;
        fields.remove_prefix ((size_t) (end - fields.data()) + (last ? 0 : 1));
        return true;
    }

    juce::File file;
    size_t numRecorded = 0;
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

    CheckedPatchRecord record (tamzo::presets::libraryRecordFile (*this, ".checked-patch-names"));

    auto listed = tamzo::files::listFilesWithStamps (patchDir, { ".tamzopreset" });
    std::vector<PatchFile> patches;
    patches.reserve (listed.size());
    for (auto& [file, stamp] : listed)
    {
        const auto name = file.getFileName();
        const auto dot = name.lastIndexOfChar ('.');
        const auto nameKey = couldBeAnOldName (name, dot > 0 ? dot : name.length())
                                 ? keyOf (dot > 0 ? name.substring (0, dot) : name)
                                 : juce::String();
        patches.push_back ({ std::move (file), stamp, nameKey, {}, false, ! name.startsWithChar ('.') });
    }

    // Read before and found to carry no old name: unless written since, it still carries none.
    record.markChecked (patches);

    // What the renaming writes, with the stamps it leaves; not among the sources of later rows.
    std::vector<PatchFile> writtenPatches;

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
        else
        {
            // Rewritten in place, or a new file (which the listing did not hold).
            const auto written = tamzo::files::regularFileStamp (target);
            if (targetIsSource)
            {
                found->stamp = written.value_or (tamzo::files::FileStamp {});
                found->checkedBefore = false;
            }
            else if (written.has_value())
                writtenPatches.push_back ({ target, *written, {}, keyOf (row.newName), true, ! target.isHidden() });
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

    for (auto& patch : patches)
        if (patch.candidate)
            patch.readStoredName();
    patches.insert (patches.end(), writtenPatches.begin(), writtenPatches.end());
    record.replaceWith (patches);
    return juce::Result::ok();
}
