/*
 * Vets the standalone program's settings file before the framework reads numbers or a session from
 * it, then loads it, holds it in memory and writes it back. prepareSettingsFile must run before a
 * SettingsFile is built on the same path, because the constructor repeats none of the range
 * checks. From then on a property change raises a flag and starts a timer, and a save turns the
 * properties into one XML document. That document goes to a temporary file, which is compared byte
 * for byte before it replaces the old one. The flag falls only after a successful write, so a
 * failed save stays pending.
 */
#include "processor/StandaloneSettings.h"

#include "library/AssetFiles.h"
#include "library/LibraryFiles.h"
#include "state/NumberText.h"
#include "state/StateXml.h"

#include <sys/stat.h>

#include <cstdio>

namespace tamzo::standalone
{
namespace
{
// The wrapper keeps the state blob as "<size>.<base64>", and allocates <size> bytes before it
// decodes a single character: the size must be one the text after it can really fill.
bool isDecodableBlob (const juce::String& text)
{
    return tamzo::state::binaryClaimFitsItsText (text);
}

// The reason is a fragment starting with "it" or "its", because the start-up dialog puts it in
// brackets inside its own sentence.
juce::Result unreadable (const juce::String& why) { return juce::Result::fail (why); }

// What the wrapper and the device manager read as numbers: audio set-up figures, channel masks and
// the window's place. Their readers wrap or overflow on long digit runs and exponents and parse a
// channel mask in time that grows with the square of its length, so only text of the shape and the
// size that real devices and screens give is let through.
bool isWholeNumberWithin (const juce::String& text, juce::int64 lowest, juce::int64 highest)
{
    const auto trimmed = text.trim();
    const auto digits = trimmed.startsWithChar ('-') ? trimmed.substring (1) : trimmed;
    // Nine digits at most keeps the value inside a 32-bit int: 999999999 fits, while ten digits
    // could pass 2147483647. Only one leading minus is taken off, so "-" leaves nothing and "--5"
    // leaves "-5", and both are refused.
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return false;
    const auto value = tamzo::state::textToInt64 (trimmed);
    return value >= lowest && value <= highest;
}

bool isNumberWithin (const juce::String& text, double lowest, double highest)
{
    const auto trimmed = text.trim();
    // The length is tested before parsing, so an endless digit run never reaches the number
    // reader.
    if (trimmed.isEmpty() || trimmed.length() > SettingsFileLimits::maxNumberLength)
        return false;
    auto p = trimmed.getCharPointer();
    const auto value = tamzo::state::readDouble (p);
    // The reader has to use up the whole text, so "44100x" fails although it begins with a number.
    // A NaN would fail both comparisons.
    return p.isEmpty() && value >= lowest && value <= highest;
}

bool isChannelMask (const juce::String& text)
{
    // An empty mask passes, as no channels chosen. The length test comes first, so an overlong
    // mask is refused without being scanned.
    return text.length() <= SettingsFileLimits::maxChannels && text.containsOnly ("01");
}

// An attribute that is absent passes; just the ones present are held to their limits, and zero is
// accepted for both rate and buffer size.
juce::Result checkAudioSetup (const juce::XmlElement& setup)
{
    using Limits = SettingsFileLimits;
    if (setup.hasAttribute ("audioDeviceRate")
        && ! isNumberWithin (setup.getStringAttribute ("audioDeviceRate"), 0.0, Limits::maxSampleRate))
        return unreadable ("its audio sample rate is not one any device runs at");
    if (setup.hasAttribute ("audioDeviceBufferSize")
        && ! isWholeNumberWithin (setup.getStringAttribute ("audioDeviceBufferSize"), 0, Limits::maxBufferSize))
        return unreadable ("its audio buffer size is not one any device uses");
    for (const auto* key : { "audioDeviceInChans", "audioDeviceOutChans" })
        if (setup.hasAttribute (key) && ! isChannelMask (setup.getStringAttribute (key)))
            return unreadable ("its audio channels are not ones any device has");
    return juce::Result::ok();
}

// Applies the rule that belongs to the value's name. Names without a rule here pass unchecked, so
// a new setting that gets parsed as a number needs its own test.
juce::Result checkValue (const juce::XmlElement& value)
{
    using Limits = SettingsFileLimits;
    const auto name = value.getStringAttribute ("name");
    const auto text = value.getStringAttribute ("val");

    if (name == "filterState" && ! isDecodableBlob (text))
        return unreadable ("its saved session is damaged");

    if ((name == "windowX" || name == "windowY") && text.trim().isNotEmpty()
        && ! isWholeNumberWithin (text, -Limits::maxWindowOffset, Limits::maxWindowOffset))
        return unreadable ("its window position is far off any screen");

    if (name == "shouldMuteInput" && text.isNotEmpty() && ! isWholeNumberWithin (text, -1, 1))
        return unreadable ("its input setting is damaged");

    if (name == "audioSetup")
    {
        // Kept as an element, or as its text in the value when written by hand.
        if (const auto* setup = value.getFirstChildElement())
            return checkAudioSetup (*setup);
        if (text.isNotEmpty())
        {
            const auto setup = tamzo::state::parseStateXml (text);
            if (setup == nullptr)
                return unreadable ("its audio set-up is damaged");
            return checkAudioSetup (*setup);
        }
    }

    return juce::Result::ok();
}

// The names the framework's properties file gives its document and its values.
const char* const documentTag = "PROPERTIES";
// The loader and the writer share these two names, and checkSettingsFile spells the same ones out,
// so a change has to be made in both places.
const char* const valueTag = "VALUE";

juce::String couldNotSave (const juce::String& why, const juce::File& file)
{
    return "Could not save the settings and the session: " + why + ": " + file.getFullPathName();
}
} // namespace

juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "TAMZO";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    // Puts the file straight into the configuration folder, as ~/.config/TAMZO.settings.
    options.folderName = "~/.config";
   #else
    options.folderName = "";
   #endif
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    return options;
}

juce::Result checkSettingsFile (const juce::File& file)
{
    // exists() follows links, so a link to nothing would pass for a missing file; the second test
    // sends it on to the checks below.
    if (! file.exists() && ! file.isSymbolicLink())
        return juce::Result::ok();

    // Has to come before the file is opened: reading a FIFO that nobody writes to would hang the
    // start.
    if (! tamzo::files::isRegularFile (file))
        return unreadable ("it is not a regular file");

    // Asked of the file system, so an oversized file is turned away before it takes any memory.
    if (file.getSize() > SettingsFileLimits::maxBytes)
        return unreadable ("it is far larger than any settings file");

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return unreadable ("it cannot be opened");

    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    if (text.trim().isEmpty())
        return juce::Result::ok();  // the wrapper reads an empty file as no settings

    const auto xml = tamzo::state::parseStateXml (text);
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return unreadable ("it is not a settings document");

    int values = 0;
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        if (++values > SettingsFileLimits::maxValues)
            return unreadable ("it holds far more values than any settings file");

        if (auto check = checkValue (*value); check.failed())
            return check;
    }

    return juce::Result::ok();
}

// When wasUnreadable is set and keptAs is still an empty File, the rename failed and the bad file
// is still in place. The caller must then not build a SettingsFile on it.
SettingsFilePreparation prepareSettingsFile (const juce::File& file)
{
    SettingsFilePreparation preparation;
    const auto check = checkSettingsFile (file);
    if (check.wasOk())
        return preparation;

    preparation.wasUnreadable = true;
    preparation.problem = check.getErrorMessage();

    const auto base = file.getFileName() + ".unreadable";
    auto aside = file.getSiblingFile (base);
    // Finds a free name, since rename would silently replace an earlier kept file: first
    // TAMZO.settings.unreadable, then the same with -2, then -3. A dangling link counts as taken
    // too.
    for (int n = 2; aside.exists() || aside.isSymbolicLink(); ++n)
        aside = file.getSiblingFile (base + "-" + juce::String (n));

    // A rename moves whatever is there (a FIFO or a folder too) without opening it.
    if (std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
        preparation.keptAs = aside;

    return preparation;
}

void removeLeftoverTemporaryFiles (const juce::File& settingsFile)
{
    const auto folder = settingsFile.getParentDirectory();
    // For TAMZO.settings these match .TAMZO.settings.*.tmp and TAMZO_temp*.settings, the second
    // being how the framework names its own temporary files.
    const juce::String patterns[] = { "." + settingsFile.getFileName() + ".*.tmp",
                                      settingsFile.getFileNameWithoutExtension() + "_temp*" + settingsFile.getFileExtension() };
    for (const auto& pattern : patterns)
        for (const auto& leftover : folder.findChildFiles (juce::File::findFiles, false, pattern))
        {
            struct stat info {};
            // lstat describes the entry itself and not what a link points to, so a link with a
            // matching name is left alone.
            if (::lstat (leftover.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
                leftover.deleteFile();
        }
}

juce::Result writeSettingsDocument (const juce::XmlElement& document, const juce::File& file, const SettingsStreamOpener& open)
{
    if (auto folder = tamzo::files::createFolder (file.getParentDirectory(), "Could not save the settings and the session: "
                                                                             "their folder cannot be made: ");
        folder.failed())
        return folder;

    // Rendered once in memory, so the bytes written and the bytes compared afterwards are the
    // same.
    juce::MemoryOutputStream text;
    document.writeTo (text, {});

    using Failure = tamzo::presets::WriteFailure;
    const auto failure = tamzo::presets::writeFileVerified (
        file,
        [&] (const juce::File& temporary)
        {
            // An empty opener means a plain file stream. A given one may return null or another
            // kind of stream, hence the null test and the casts below.
            auto stream = open ? open (temporary) : std::unique_ptr<juce::OutputStream> (new juce::FileOutputStream (temporary));
            if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (stream.get());
                stream == nullptr || (fileStream != nullptr && fileStream->failedToOpen()))
                return false;
            if (! stream->write (text.getData(), text.getDataSize()))
                return false;
            // A file stream buffers what it is given, so a full disk may show up only here, in the
            // status read after the flush.
            stream->flush();
            if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (stream.get()); fileStream != nullptr && fileStream->getStatus().failed())
                return false;
            return true;
        },
        // A stream may take a failed last flush for success: only the bytes on disk count.
        [&] (const juce::File& temporary) { return tamzo::presets::fileHoldsExactly (temporary, text.getData(), text.getDataSize()); });

    switch (failure)
    {
        case Failure::none: return juce::Result::ok();
        case Failure::targetIsFolder: return juce::Result::fail (couldNotSave ("a folder is in the way of the settings file", file));
        case Failure::noTemporary: return juce::Result::fail (couldNotSave ("no file can be made in the settings folder", file));
        case Failure::notFilled:
        case Failure::notAsMeant:
            return juce::Result::fail (couldNotSave ("the new settings file could not be written whole (the disk may be full)", file));
        case Failure::hasOtherNames:
            return juce::Result::fail (couldNotSave ("the settings file also has another name (a hard link)", file));
        // Leaves the switch for the return below. Without a default case, the compiler can warn
        // when a new failure is not handled.
        case Failure::notMoved: break;
    }
    return juce::Result::fail (couldNotSave ("the new settings file could not take the place of the old one", file));
}

SettingsFile::SettingsFile (const juce::File& fileToUse, int millisecondsBeforeSaving)
    : file (fileToUse), delay (millisecondsBeforeSaving)
{
    if (! file.exists())
        return;

    // As the framework reads its own file: a value holding an element keeps it as one line of XML.
    const auto document = juce::parseXMLIfTagMatches (file, documentTag);
    loaded = document != nullptr;
    if (! loaded)
        return;

    for (auto* value : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = value->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        // Set directly in the array and not through setValue, which would call propertyChanged and
        // mark a freshly loaded file as needing a save.
        getAllProperties().set (name, value->getFirstChildElement() != nullptr
                                          ? value->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                          : value->getStringAttribute ("val"));
    }
}

SettingsFile::~SettingsFile()
{
    // Stopped first, so no callback reaches an object being destroyed. The save's result is
    // dropped, so a caller who wants to report a failure has to save earlier, as the quit does.
    stopTimer();
    saveIfNeeded();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock propertiesLock (getLock());
    return needsWriting;
}

std::unique_ptr<juce::XmlElement> SettingsFile::createDocument()
{
    const juce::ScopedLock propertiesLock (getLock());
    auto document = std::make_unique<juce::XmlElement> (documentTag);
    const auto& values = getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = document->createNewChildElement (valueTag);
        value->setAttribute ("name", values.getAllKeys()[i]);
        // A value that reads as XML is stored as an element, as the framework stores it.
        if (auto element = juce::parseXML (values.getAllValues()[i]))
            value->addChildElement (element.release());
        else
            value->setAttribute ("val", values.getAllValues()[i]);
    }
    return document;
}

juce::Result SettingsFile::save (const SettingsStreamOpener& open)
{
    // Held from building the document until the flag is cleared: a change from another thread in
    // between would be missing from the file yet counted as saved. The lock is re-entrant, so
    // createDocument can take it again.
    const juce::ScopedLock propertiesLock (getLock());
    stopTimer();
    const auto result = writeSettingsDocument (*createDocument(), file, open);
    // After a failure the flag stays up but the timer is already stopped, so the next try comes
    // with another change, an explicit save or the destructor.
    if (result.wasOk())
        needsWriting = false;
    return result;
}

juce::Result SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock propertiesLock (getLock());
    return needsWriting ? save() : juce::Result::ok();
}

void SettingsFile::propertyChanged()
{
    const juce::ScopedLock propertiesLock (getLock());
    needsWriting = true;
    // Each change restarts the countdown, so with a delay of 3000 a burst of edits gives one write
    // three seconds after the last. Zero writes at once, and a negative delay leaves saving to the
    // caller.
    if (delay > 0)
        startTimer (delay);
    else if (delay == 0)
        save();
}

void SettingsFile::timerCallback()
{
    // The timer would repeat, but save stops it before writing, so one burst leads to one attempt.
    saveIfNeeded();
}
} // namespace tamzo::standalone
