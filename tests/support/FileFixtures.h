#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace tamzo::test
{
// Every name in a folder as the folder itself lists it: links (broken ones too) and hidden files.
inline juce::StringArray entriesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
        names.add (entry.path().filename().string());
    names.sort (false);
    return names;
}

// Other bytes of the same length under the same times, as `cp -p`, `rsync -t` and sync tools leave
// a file: only its inode or change time tells.
inline void replaceKeepingSizeAndTimes (const juce::File& file, const juce::String& text)
{
    struct stat before {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    ASSERT_EQ (file.getSize(), (juce::int64) before.st_size);
    const timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}
} // namespace tamzo::test
