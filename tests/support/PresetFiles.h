/*
 * Builds preset text in memory for tests: a patch as one XML element, and a host property list
 * that wraps state bytes. Both functions only return strings and touch no files.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace tamzo::test
{
// A minimal patch document of the given name, as the library writes them.
inline juce::String makePatchXml (const juce::String& presetName, const juce::String& category = "USER")
{
    juce::XmlElement root ("PLOVEKState");
    root.setAttribute ("presetName", presetName);
    root.setAttribute ("presetCategory", category);
    // The source stays "user" whatever category is passed.
    root.setAttribute ("presetSource", "user");
    return root.toString();
}

// A host preset property list carrying the given plug-in state.
inline juce::String makeAUPresetPlist (const juce::String& name, const juce::MemoryBlock& state,
                                       juce::int64 subtype = 0x546D7A6F, juce::int64 manufacturer = 0x516C4175)
{
    juce::String s;
    // The name goes in verbatim, so it must already be valid XML text. Integers print in decimal:
    // the default subtype 0x546D7A6F becomes 1416460911. juce::Base64 gives plain Base64, without
    // the size prefix of MemoryBlock's own encoding.
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      << "<plist version=\"1.0\">\n<dict>\n"
      << "  <key>manufacturer</key>\n  <integer>" << manufacturer << "</integer>\n"
      << "  <key>name</key>\n  <string>" << name << "</string>\n"
      << "  <key>subtype</key>\n  <integer>" << subtype << "</integer>\n"
      << "  <key>type</key>\n  <integer>1635085685</integer>\n"
      << "  <key>jucePluginState</key>\n  <data>\n  " << juce::Base64::toBase64 (state.getData(), state.getSize()) << "\n  </data>\n"
      << "</dict>\n</plist>\n";
    return s;
}
} // namespace tamzo::test
