#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "state/StateXml.h"

namespace
{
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

const juce::Identifier stateRootType { "PLOVEKState" };

juce::ValueTree readStateTree (const juce::File& file)
{
    auto tree = tamzo::state::readStateTreeFile (file);
    return tree.hasType (stateRootType) ? tree : juce::ValueTree();
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

bool matchesKey (const juce::File& file, const juce::String& key)
{
    if (! file.existsAsFile() || file.isHidden())
        return false;
    if (file.getFileNameWithoutExtension().trim().toUpperCase() == key)
        return true;
    auto tree = readStateTree (file);
    return tree.isValid() && tree.getProperty ("presetName").toString().trim().toUpperCase() == key;
}
} // namespace

juce::Result TamzoPresetManager::migrateNamedUserFullPresets() const
{
    const auto patchDir = getUserPresetDirectory (PresetFileType::Patch);
    if (patchDir.getFullPathName().isEmpty() || ! patchDir.isDirectory())
        return juce::Result::ok();

    const auto files = tamzo::files::listFiles (patchDir, { ".tamzopreset" });

    for (const auto& row : renamedPatches)
    {
        const auto key = juce::String (row.oldName).trim().toUpperCase();

        juce::File source;
        for (const auto& file : files)
        {
            if (matchesKey (file, key))
            {
                source = file;
                break;
            }
        }
        if (source == juce::File())
            continue;

        auto tree = readStateTree (source);
        if (! tree.isValid())
            continue;

        tree.setProperty ("presetName", row.newName, nullptr);
        tree.setProperty ("presetCategory", row.category, nullptr);

        auto xml = tree.createXml();
        if (xml == nullptr)
            return juce::Result::fail ("Could not serialise migrated preset: " + source.getFullPathName());
        const auto text = xml->toString();

        const juce::String category (row.category);
        const auto targetDir = category == "USER" ? patchDir : patchDir.getChildFile (category);
        if (! targetDir.isDirectory() && (targetDir.createDirectory().failed() || ! targetDir.isDirectory()))
            return juce::Result::fail ("Could not create preset category directory: " + targetDir.getFullPathName());

        const auto target = targetDir.getChildFile (tamzo::presets::sanitisePresetFileStem (row.newName) + ".tamzopreset");
        const bool targetIsSource = sameFile (target, source);

        // Another file already holds the new name: it may be the user's own work, so
        // neither it nor the source is touched.
        const bool targetHoldsOtherFile = ! targetIsSource && target.exists();
        if (targetHoldsOtherFile)
        {
            if (target.isDirectory() || target.loadFileAsString() != text)
                continue;
        }
        else
        {
            // Written beside the target and renamed into place, so a failed write never
            // leaves a half-written preset behind.
            juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
            if (! temp.getFile().replaceWithText (text, false, false, "\r\n")
                || ! temp.overwriteTargetFileWithTemporary())
                return juce::Result::fail ("Could not write migrated preset: " + target.getFullPathName());
        }

        if (! targetIsSource && source.existsAsFile() && ! source.deleteFile())
            return juce::Result::fail ("Could not remove original migrated preset: " + source.getFullPathName());
    }

    return juce::Result::ok();
}
