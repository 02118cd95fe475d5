/*
 * Collects the audio files of two folders into one sorted list. Both scans share a list of
 * relative paths already taken, so the folder scanned first wins when a path occurs in both.
 * Sorting waits until both scans are done.
 */
#include "ui/sound/TextureDiscovery.h"

#include "library/LibraryFiles.h"

#include <algorithm>

namespace tamzo::textures
{
namespace
{
const juce::StringArray textureExtensions { ".wav", ".aiff", ".aif", ".flac" };

void scanFolder (const juce::File& folder, juce::StringArray& taken, std::vector<BrowsableTextureFile>& found)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    for (const auto& file : tamzo::files::listFiles (folder, textureExtensions))
    {
        if (file.isHidden() || file.getFileName().startsWithChar ('.') || ! isTextureFileExtension (file))
            continue;

        auto relative = file.getRelativePathFrom (folder);
        if (relative.isEmpty())
            relative = file.getFileName();
        // One separator on every platform, so that paths compare equal and show alike.
        relative = relative.replaceCharacter ('\\', '/');

        // Case is ignored: after "Hits/A.wav" a later "hits/a.wav" is dropped.
        if (taken.contains (relative, true))
            continue;
        taken.add (relative);
        found.push_back ({ file, relative });
    }
}
} // namespace

bool isTextureFileExtension (const juce::File& file)
{
    return textureExtensions.contains (file.getFileExtension().toLowerCase());
}

bool texturePathLess (const juce::String& a, const juce::String& b)
{
    // Natural comparison puts "hit2" before "hit10". It returns 0 for "Hit" and "hit", which the
    // plain comparison below then orders.
    if (const int natural = a.compareNatural (b, false); natural != 0)
        return natural < 0;
    return a.compare (b) < 0;
}

std::vector<BrowsableTextureFile> findBrowsableTextureFiles (const juce::File& firstFolder, const juce::File& secondFolder)
{
    juce::StringArray taken;
    std::vector<BrowsableTextureFile> found;
    scanFolder (firstFolder, taken, found);
    scanFolder (secondFolder, taken, found);
    std::stable_sort (found.begin(), found.end(), [] (const auto& a, const auto& b)
                      { return texturePathLess (a.relativePath, b.relativePath); });
    return found;
}
} // namespace tamzo::textures
