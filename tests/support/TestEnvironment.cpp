/*
 * Gives a test a private home by redirecting environment variables, and creates processors under a
 * chosen wrapper type. The variables belong to the whole process, so the destructor puts the old
 * values back before it deletes the folder.
 */
#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <ftw.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tamzo::test
{
namespace
{
// Unset and empty both come back as an empty string, which setEnv turns into an unset variable on
// restore.
juce::String getEnv (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String (value) : juce::String();
}

void setEnv (const char* name, const juce::String& value)
{
    if (value.isEmpty())
        ::unsetenv (name);
    else
        ::setenv (name, value.toRawUTF8(), 1);
}

// Tests make folders read-only and plant link loops; clean-up must walk neither into a loop nor
// through a link to somewhere outside the home.
void makeWritableWithoutFollowingLinks (const juce::File& root)
{
    ::nftw (root.getFullPathName().toRawUTF8(),
            [] (const char* path, const struct stat* info, int type, struct FTW*)
            {
                // Only folders matter, since deleting an entry needs write access to its folder,
                // not to the entry. The mask drops the file type bits: 0555 becomes 0755.
                if (type == FTW_D || type == FTW_DNR)
                    ::chmod (path, (info->st_mode & 07777) | S_IRWXU);
                // Zero tells nftw to carry on with the walk.
                return 0;
            },
            16, FTW_PHYS);
}
} // namespace

TemporaryHome::TemporaryHome()
    : previousHome (getEnv ("HOME")), previousConfig (getEnv ("XDG_CONFIG_HOME"))
{
    // mkdtemp creates the folder atomically, so test processes running side by side never share one.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tamzo-home-XXXXXX").getFullPathName().toStdString();
    // mkdtemp fills in the X's inside this buffer, so pattern holds the real path afterwards.
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("could not create a temporary home");
    root = juce::File (pattern);
    root.getChildFile (".config").createDirectory();
    setEnv ("HOME", root.getFullPathName());
    setEnv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName());
}

TemporaryHome::~TemporaryHome()
{
    setEnv ("HOME", previousHome);
    setEnv ("XDG_CONFIG_HOME", previousConfig);
    ::chmod (root.getFullPathName().toRawUTF8(), S_IRWXU);
    makeWritableWithoutFollowingLinks (root);
    // False means links are removed themselves, not followed.
    root.deleteRecursively (false);
}

std::unique_ptr<PLOVEKAudioProcessor> makeProcessor (Wrapper wrapper)
{
    // The AudioProcessor constructor picks this up, so it must be set before make_unique.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper == Wrapper::standalone
                                                      ? juce::AudioProcessor::wrapperType_Standalone
                                                      : juce::AudioProcessor::wrapperType_Undefined);
    auto processor = std::make_unique<PLOVEKAudioProcessor>();
    // Reset so that a processor constructed directly later does not inherit the standalone type.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
} // namespace tamzo::test
