/*
 * Runs findBrowsableTextureFiles on real temporary folders and checks which files it lists, in
 * what order and from which folder. A Folders object makes a user and a factory folder, put fills
 * them, and relativePaths reduces the result to strings that compare in one step. The folders are
 * deleted when the Folders object ends, so the listed files must be looked at before that. The
 * last test needs no disk: it calls the ordering function directly.
 */
#include "ui/sound/TextureDiscovery.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <stdexcept>
#include <unistd.h>

using tamzo::textures::findBrowsableTextureFiles;

namespace
{
struct Folders
{
    // Must stay declared before user and factory: members are initialised in declaration order,
    // and both paths are built from root.
    juce::File root = makeUniqueFolder();
    juce::File user = root.getChildFile ("user"), factory = root.getChildFile ("factory");

    // Test processes run side by side: a name checked free and then created could be taken by
    // another in between, while mkdtemp creates it in one step.
    static juce::File makeUniqueFolder()
    {
        // A mutable std::string, because mkdtemp writes the name it chose over the X characters in
        // place.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("textures-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("could not create a temporary folder");
        return juce::File (pattern);
    }

    Folders()
    {
        user.createDirectory();
        factory.createDirectory();
    }
    // The false means symbolic links are not followed, so the loop made by the link test is
    // removed as a link and not walked.
    ~Folders() { root.deleteRecursively (false); }

    // Creates the parent folders first, so a path such as "Toms/Low/t1.wav" works in an empty
    // folder. The content is plain text, so a listing that includes these files must go by name.
    static void put (const juce::File& folder, const char* relativePath)
    {
        auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("not decoded here");
    }
};

// Keeps the order of the listing, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> relativePaths (const std::vector<tamzo::textures::BrowsableTextureFile>& found)
{
    std::vector<std::string> paths;
    for (auto& f : found)
        paths.push_back (f.relativePath.toStdString());
    return paths;
}
} // namespace

TEST (TextureDiscovery, ListsEachRelativePathOnceWithTheUsersFirstAndInNaturalOrder)
{
    using Paths = std::vector<std::string>;
    struct Case
    {
        const char* what;
        std::vector<const char*> user, factory;
        Paths expected;
    };
    // In the formats row plain character order would put "Noise.AIF" first, as 'N' comes before
    // 'a'; the expected order ignores case.
    const Case cases[] = {
        { "a user file hides the factory file of the same path, ignoring case", { "Kicks/Deep.wav" }, { "kicks/deep.WAV", "kicks/other.wav" },
          { "Kicks/Deep.wav", "kicks/other.wav" } },
        { "hidden names are skipped, files in hidden folders are not", { ".hidden.wav", ".folder/inside.wav" }, {},
          { ".folder/inside.wav" } },
        { "the four formats in any case, nothing else", { "Noise.AIF", "noise.mp3", "noise.ogg", "a.aiff", "b.FLAC", "c.txt" }, {},
          { "a.aiff", "b.FLAC", "Noise.AIF" } },
        { "digits by value", { "kick10.wav", "kick2.wav", "kick1.wav" }, {}, { "kick1.wav", "kick2.wav", "kick10.wav" } },
        { "nested paths keep their slashes", {}, { "Toms/Low/t1.wav" }, { "Toms/Low/t1.wav" } },
        { "nothing", {}, {}, {} },
    };
    for (auto& c : cases)
    {
        // New folders for each case, so files from an earlier row cannot show up in a later one.
        Folders folders;
        for (auto* p : c.user)
            Folders::put (folders.user, p);
        for (auto* p : c.factory)
            Folders::put (folders.factory, p);
        const auto found = findBrowsableTextureFiles (folders.user, folders.factory);
        EXPECT_EQ (relativePaths (found), c.expected) << c.what;
        // Holds for the first row alone, the one with a file in both folders under the same path.
        // The listed entry must point into the user folder, not just carry the user's spelling.
        if (! c.expected.empty() && c.user.size() == 1 && ! c.factory.empty())
        {
            EXPECT_TRUE (found[0].file.isAChildOf (folders.user)) << c.what;
        }
    }

    // Missing folders and empty paths give nothing.
    EXPECT_TRUE (findBrowsableTextureFiles ({}, juce::File ("/nonexistent/textures")).empty());
}

TEST (TextureDiscovery, ALinkLoopEnds)
{
    Folders folders;
    Folders::put (folders.user, "sub/hit.wav");
    // The link leads from user/sub back to user, so hit.wav can also be reached as
    // sub/loop/sub/hit.wav and so on without end. Asserted, since without the link the test would
    // pass without testing anything.
    ASSERT_EQ (symlink (folders.user.getFullPathName().toRawUTF8(),
                        folders.user.getChildFile ("sub/loop").getFullPathName().toRawUTF8()),
               0);
    EXPECT_EQ (relativePaths (findBrowsableTextureFiles (folders.user, {})), std::vector<std::string> ({ "sub/hit.wav" }));
}

TEST (TextureDiscovery, NamesEqualIgnoringCaseAreOrderedByPlainComparison)
{
    // The listing's own de-duplication never lets two such names meet, so the order is seen here.
    using tamzo::textures::texturePathLess;
    EXPECT_TRUE (texturePathLess ("A2.wav", "a2.wav"));
    EXPECT_FALSE (texturePathLess ("a2.wav", "A2.wav"));
    // The number decides before case does: 2 is less than 10, although plain comparison would put
    // 'A' before 'a'.
    EXPECT_TRUE (texturePathLess ("a2.wav", "A10.wav"));
    // A name is not less than itself, which std::sort requires of its comparison.
    EXPECT_FALSE (texturePathLess ("A2.wav", "A2.wav"));
}
