#include "processor/StandaloneSettings.h"

#include "library/LibraryFiles.h"
#include "state/StateXml.h"

#include <cstdio>

namespace tamzo::standalone
{
namespace
{
// The wrapper keeps the state blob as "<size>.<base64>", and allocates <size> bytes before it
// decodes a single character: the size must be one the text after it can really fill.
bool isDecodableBlob (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 10)
        return false;

    const auto size = text.substring (0, dot);
    if (! size.containsOnly ("0123456789"))
        return false;

    const auto encodedLength = (juce::int64) text.length() - dot - 1;
    return size.getLargeIntValue() <= encodedLength * 6 / 8 + 3;
}

juce::Result unreadable (const juce::String& why) { return juce::Result::fail (why); }
} // namespace

juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "TAMZO";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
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
    if (! file.exists() && ! file.isSymbolicLink())
        return juce::Result::ok();

    if (! tamzo::files::isRegularFile (file))
        return unreadable ("it is not a regular file");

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

        if (value->getStringAttribute ("name") == "filterState"
            && ! isDecodableBlob (value->getStringAttribute ("val")))
            return unreadable ("its saved session is damaged");
    }

    return juce::Result::ok();
}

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
    for (int n = 2; aside.exists() || aside.isSymbolicLink(); ++n)
        aside = file.getSiblingFile (base + "-" + juce::String (n));

    // A rename moves whatever is there (a FIFO or a folder too) without opening it.
    if (std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
        preparation.keptAs = aside;

    return preparation;
}
} // namespace tamzo::standalone
