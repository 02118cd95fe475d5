/*
 * Works out where presets and textures live on disk, creates those folders, and converts texture
 * files to stored paths and back. The directory getters only build paths; the ensure methods
 * create the folders and also bring in what older vendor folders hold, stopping at the first
 * failure. Present and older locations come from the same path builders, which differ only in the
 * vendor name passed in. Resolving and normalising a texture path work over the same two roots,
 * user then factory, so the two must change together.
 */
#include "library/TamzoPresetManager.h"

#include "library/LibraryFiles.h"
#include "library/LibraryMigration.h"
#include "library/PresetDocuments.h"
#include "processor/PluginProcessor.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

namespace
{
const juce::String vendorFolderName { "Quillow Audio" };
const juce::String productFolderName { "TAMZO" };

// An empty or blank vendor drops that level, giving Presets/User directly under the product
// folder. The migration relies on this to reach an older root.
juce::File getUserPresetRootFor (const juce::String& vendorFolder)
{
    auto dir = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto vendor = vendorFolder.trim();
    if (vendor.isNotEmpty())
        dir = dir.getChildFile (vendor);
    return dir.getChildFile (productFolderName).getChildFile ("Presets").getChildFile ("User");
}

// The folder itself does not count as inside it, and an unset folder contains nothing.
bool isRelativeInside (const juce::File& file, const juce::File& dir)
{
    return dir.getFullPathName().isNotEmpty() && file.isAChildOf (dir);
}
} // namespace

//==============================================================================
juce::File getHostAUPresetDirectoryFor (const juce::String& vendorFolder)
{
    auto dir = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                   .getChildFile ("Library")
                   .getChildFile ("Audio")
                   .getChildFile ("Presets");
    const auto vendor = vendorFolder.trim();
    if (vendor.isNotEmpty())
        dir = dir.getChildFile (vendor);
    return dir.getChildFile (productFolderName);
}

namespace tamzo::textures
{
juce::File getInstalledFactoryTextureDirectoryForCommonRoot (const juce::File& root, bool)
{
    return root.getChildFile ("Application Support")
        .getChildFile (vendorFolderName)
        .getChildFile (productFolderName)
        .getChildFile ("FactoryTextures");
}
} // namespace tamzo::textures

//==============================================================================
TamzoPresetManager::TamzoPresetManager (PLOVEKAudioProcessor& owner)
    : processor (owner),
      factoryBaseState (owner.captureCurrentStateSnapshot())
{
}

juce::File TamzoPresetManager::getUserPresetDirectory (PresetFileType type) const
{
    const auto root = getUserPresetRootFor (vendorFolderName);
    switch (type)
    {
        // The three typed folders sit inside the patch root, so a recursive walk of that root
        // meets their files too.
        case PresetFileType::Kit: return root.getChildFile ("Kits");
        case PresetFileType::Drum: return root.getChildFile ("Drums");
        case PresetFileType::Sequence: return root.getChildFile ("Sequences");
        case PresetFileType::Patch:
        default: return root;
    }
}

juce::File TamzoPresetManager::getDrumPresetDirectory (int lane) const
{
    // The lane is clamped, so -1 gives the folder of lane 0 and 12 that of lane 8. The folder is
    // named after the lane's display name: changing that name points at a different folder.
    return getUserPresetDirectory (PresetFileType::Drum)
        .getChildFile (tamzo::presets::laneDisplayName (juce::jlimit (0, 8, lane)));
}

juce::String TamzoPresetManager::getPresetFileWildcard (PresetFileType type)
{
    // Each extension must bring its own dot: ".a" and ".b" give "*.a;*.b".
    juce::StringArray patterns;
    for (const auto& extension : tamzo::presets::presetFileExtensions (type))
        patterns.add ("*" + extension);
    return patterns.joinIntoString (";");
}

juce::String TamzoPresetManager::getSuggestedPresetName() const
{
    juce::String current;
    {
        // The inner block releases the lock as soon as the name is copied. A SpinLock is not
        // re-entrant, so taking it again on this thread would spin forever.
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        current = processor.presetName;
    }

    if (const auto name = current.trim(); name.isNotEmpty())
        return name;

    // Asked outside the lock: the program functions take it themselves.
    if (const auto program = processor.getProgramName (processor.getCurrentProgram()).trim(); program.isNotEmpty())
        return program;

    return "Untitled";
}

juce::File TamzoPresetManager::getTextureDirectory() const
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (vendorFolderName)
        .getChildFile (productFolderName)
        .getChildFile ("Textures");
}

// Blank text gives an empty File. Otherwise the result may name a file that does not exist, so the
// caller has to check.
juce::File TamzoPresetManager::resolveTexturePath (const juce::String& storedPath) const
{
    const auto path = storedPath.trim();
    if (path.isEmpty())
        return {};

    if (path.startsWithChar ('~') || path.startsWithChar ('/'))
        return juce::File (path);

    // The user folder is tried first, so a user file takes the place of a factory one with the
    // same relative path.
    const auto user = getTextureDirectory().getChildFile (path);
    if (user.existsAsFile())
        return user;

    const auto factoryDir = tamzo::textures::getInstalledFactoryTextureDirectoryForCommonRoot (factoryTextureRoot, true);
    if (factoryDir.getFullPathName().isNotEmpty())
    {
        const auto factory = factoryDir.getChildFile (path);
        if (factory.existsAsFile())
            return factory;
    }

    // Found in neither folder: the user location is returned as the place where the file would be
    // expected.
    return user;
}

juce::String TamzoPresetManager::normaliseTexturePath (const juce::File& file) const
{
    // Stored paths use '/', which every platform reads back; only Windows separates with '\\'.
    // Elsewhere a backslash is part of a file name and must survive the round trip.
    auto relativeTo = [&file] (const juce::File& dir)
    {
        // A file at Textures/Wood/a.png is stored as "Wood/a.png", which stays valid when the home
        // folder moves.
        const auto relative = file.getRelativePathFrom (dir);
       #if JUCE_WINDOWS
        return relative.replaceCharacter ('\\', '/');
       #else
        return relative;
       #endif
    };

    const auto userDir = getTextureDirectory();
    if (isRelativeInside (file, userDir))
        return relativeTo (userDir);

    const auto factoryDir = tamzo::textures::getInstalledFactoryTextureDirectoryForCommonRoot (factoryTextureRoot, true);
    if (isRelativeInside (file, factoryDir))
        return relativeTo (factoryDir);

    // Outside both folders only the full path can find the file again; resolveTexturePath takes a
    // leading '/' as it is.
    return file.getFullPathName();
}

juce::Result TamzoPresetManager::ensureUserPresetDirectoryExists() const
{
    // The present layout is made only once both older roots are in: a failure leaves it to the next try.
    const auto root = getUserPresetDirectory (PresetFileType::Patch);
    for (const auto& olderVendor : { juce::String(), juce::String ("VOSK") })
        if (auto result = tamzo::presets::migrateOlderUserPresetRoot (getUserPresetRootFor (olderVendor), root); result.failed())
            return result;

    // Root comes first, since the other three lie inside it.
    for (const auto& dir : { root,
                             getUserPresetDirectory (PresetFileType::Kit),
                             getUserPresetDirectory (PresetFileType::Drum),
                             getUserPresetDirectory (PresetFileType::Sequence) })
    {
        auto result = tamzo::files::createFolder (dir, "Could not create preset directory: ");
        if (result.failed())
            return result;
    }

    // Nine lanes, matching the 0 to 8 clamp in getDrumPresetDirectory.
    for (int lane = 0; lane < 9; ++lane)
        if (auto result = tamzo::files::createFolder (getDrumPresetDirectory (lane), "Could not create drum preset directory: ");
            result.failed())
            return result;

    return juce::Result::ok();
}

juce::Result TamzoPresetManager::ensureTextureDirectoryExists() const
{
    return tamzo::files::createFolder (getTextureDirectory(), "Could not create texture directory: ");
}

juce::Result TamzoPresetManager::ensureHostAUPresetDirectoryExists() const
{
    // Here the present folder is made before the older ones are copied, the reverse of the user
    // presets.
    const auto present = getHostAUPresetDirectoryFor (vendorFolderName);
    if (auto result = tamzo::files::createFolder (present, "Could not create AU preset directory: "); result.failed())
        return result;

    for (const auto& olderVendor : { juce::String(), juce::String ("VOSK") })
    {
        const auto older = getHostAUPresetDirectoryFor (olderVendor);
        // An older folder that is absent, or is the present one under another path, is skipped, so
        // nothing is copied onto itself.
        if (tamzo::files::isFolder (older) && ! tamzo::files::isSameFile (older, present))
            if (auto result = tamzo::presets::copyMissingFilesRecursively (older, present); result.failed())
                return result;
    }

    return juce::Result::ok();
}

bool TamzoPresetManager::hasInitPreset() const
{
    // The range check comes first, so an index of -1 or an empty list gives false before any
    // element is read.
    return juce::isPositiveAndBelow (initPresetIndex, (int) factoryPresets.size())
           && factoryPresets[(size_t) initPresetIndex].isInit;
}

