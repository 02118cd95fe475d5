#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The standalone application's settings file, which the framework's wrapper reads at every start
// before anything else runs: a file it cannot take (a FIFO it would wait on forever, a state whose
// size prefix makes it allocate without end, a document its reader chokes on) would stop the app
// at every start until the user found and deleted it. Such a file is moved aside first.
namespace tamzo::standalone
{
// The options the wrapper opens its settings with; every reader and writer of the file uses these.
juce::PropertiesFile::Options settingsFileOptions();

// What a settings file may hold, far beyond what the app writes (a state blob of a few hundred
// kilobytes, the audio set-up and a handful of keys).
struct SettingsFileLimits
{
    static constexpr juce::int64 maxBytes = 8 * 1024 * 1024;
    static constexpr int maxValues = 256;
};

// Ok when there is no settings file or the wrapper can read the one there is; otherwise a failure
// saying what is wrong with it.
juce::Result checkSettingsFile (const juce::File& file);

struct SettingsFilePreparation
{
    bool wasUnreadable = false;
    juce::File keptAs;      // where an unreadable file now is; empty when it could not be moved
    juce::String problem;   // what was wrong with it
};

// Checks the settings file and moves an unreadable one aside, next to it, under a name that says
// so ("TAMZO.settings.unreadable", then "-2", "-3", ...), so that the app starts fresh and nothing
// the user had is lost.
SettingsFilePreparation prepareSettingsFile (const juce::File& file);
} // namespace tamzo::standalone
