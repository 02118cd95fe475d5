#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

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

    // Numbers the wrapper and the device manager read, far beyond what real devices and screens
    // give (rates up to 768 kHz, masks of a few dozen channels, a few screens side by side).
    static constexpr double maxSampleRate = 10'000'000.0;
    static constexpr juce::int64 maxBufferSize = 1 << 20;
    static constexpr int maxChannels = 1024;
    static constexpr juce::int64 maxWindowOffset = 1 << 16;
    static constexpr int maxNumberLength = 64;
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

// Removes what an earlier run left of its settings writes when it was stopped part-way: the hidden
// temporary files the verified write makes beside the file (".TAMZO.settings.3f2a9c01.tmp") and the
// framework's own ("TAMZO_temp3f2a9c01.settings"). Regular files only; anything else of that name
// stays.
void removeLeftoverTemporaryFiles (const juce::File& settingsFile);

// Opens the stream that writes the settings document into a temporary file.
using SettingsStreamOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File& temporary)>;

// Puts `document` in place as the whole settings file, in the framework's text form for it, through
// the library's verified write: the earlier file keeps every byte unless the new one is whole on
// disk. The folder is created first. A failure says what went wrong, in words for the user.
juce::Result writeSettingsDocument (const juce::XmlElement& document, const juce::File& file,
                                    const SettingsStreamOpener& open = {});

// The settings as the wrapper keeps them: the framework's property set, read from and saved to the
// same XML document the framework's properties file keeps ("PROPERTIES" with one "VALUE" per key),
// but saved through writeSettingsDocument, so that a nearly full disk can never leave a settings
// file cut short. Like the framework's file it saves a while after the last change, and when it
// goes.
class SettingsFile : public juce::PropertySet, private juce::Timer
{
public:
    explicit SettingsFile (const juce::File& file,
                           int millisecondsBeforeSaving = settingsFileOptions().millisecondsBeforeSaving);
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    // False when the file was there but held no settings document.
    bool loadedOk() const noexcept { return loaded; }

    bool needsToBeSaved() const;

    // Writes every value now; on failure the change stays pending, and the earlier file as it was.
    juce::Result save (const SettingsStreamOpener& open = {});
    juce::Result saveIfNeeded();

    // The document save writes.
    std::unique_ptr<juce::XmlElement> createDocument();

private:
    void propertyChanged() override;
    void timerCallback() override;

    juce::File file;
    int delay = 0;
    bool loaded = true;
    bool needsWriting = false;
};
} // namespace tamzo::standalone
