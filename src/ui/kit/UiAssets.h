#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Every picture and font of the interface by its file name. Results are cached for the life of the
// process; everything here runs on the message thread only.
namespace tamzo::ui
{
// The image of that file name: a designer override file first, then the built-in "settings.png",
// then the embedded groups. A missing image is a null image, and stays missing for the run.
juce::Image loadUiImage (const char* fileName);

// A new copy of the drawing of that file name, named after the file: the embedded groups first, then
// the override folder (which can only add names). Null when nothing provides it; not cached then.
std::unique_ptr<juce::Drawable> loadSvgDrawable (const char* fileName);

// The embedded bytes of a file, searching the groups in order; null and 0 when none holds it.
const char* getBundledUiAssetData (const char* fileName, int& sizeInBytes);

// The override file "design/UI/<fileName>" found in the application's own folder or one of its
// ancestors (ten folders at most); juce::File() when there is none. The working folder is never
// looked at, so what the window shows does not depend on where the program was started.
juce::File findUiAssetFile (const char* fileName);

// The same search from a given application folder.
juce::File findUiAssetFileFrom (const char* fileName, const juce::File& applicationFolder);

// The font group's bytes for a resource name ("MontserratBold_ttf") or a file name.
const char* getTamzoFontResourceData (const char* name, int& sizeInBytes);

// The pad label drawing of a drum ("KICK", "HH OPEN", ...; case ignored), owned by the table.
juce::Drawable* getDrumPadLabelDrawable (const juce::String& drumName);

// A cached drawing lent out by asset name (case ignored) for lettering that is drawn on every
// repaint; never modify or delete it. Null for an empty or missing name (looked up again next time).
juce::Drawable* getSvgAssetDrawable (const juce::String& assetName);
} // namespace tamzo::ui
