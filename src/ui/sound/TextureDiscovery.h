#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tamzo::textures
{
struct BrowsableTextureFile
{
    juce::File file;
    juce::String relativePath; // relative to the folder it was found in, "/"-separated
};

// The texture files of both folders, the first folder's hiding any of the second with the same
// relative path (ignoring case); hidden files and other formats are left out. Sorted by relative
// path, digits by value and case ignored, ties by plain comparison, then by the order found.
std::vector<BrowsableTextureFile> findBrowsableTextureFiles (const juce::File& firstFolder, const juce::File& secondFolder);

// The order of the list: natural and ignoring case, then case-sensitive.
bool texturePathLess (const juce::String& a, const juce::String& b);

bool isTextureFileExtension (const juce::File& file);
} // namespace tamzo::textures
