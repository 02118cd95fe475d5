#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Drawing routines that give every panel the house look. Images and caches are made on first use and
// kept for the run; all of it runs on the message thread inside paint calls.
namespace tamzo::ui
{
// House colours.
namespace colours
{
inline const juce::Colour labelGrey { 0xffa3a3a3 };
inline const juce::Colour svgTitleGrey { 0xff9f9d9d };
inline const juce::Colour modalFill { 0xf018181a };
inline const juce::Colour menuOutline { 0xff303033 };
inline const juce::Colour sectionFrameFallback { 0xff181a1b };
} // namespace colours

// True for the drawings that carry their own greys and are never recoloured (by component name).
bool isUntintedSvgAsset (const juce::Drawable* drawable);

// Draws the drawing with its white and two label greys turned into tint, fitted and centred.
void drawTintedSvg (juce::Graphics& g, juce::Drawable* drawable, juce::Rectangle<float> area, juce::Colour tint);

// A recoloured copy (white, ffa3a3a3 and ff9d9d9d become tint); null when it cannot be copied.
std::unique_ptr<juce::Drawable> createTintedSvgCopy (juce::Drawable* drawable, juce::Colour tint);

struct TintedSvgCacheEntry
{
    juce::String name;
    juce::Colour colour;
    int lastUse = 0;
    std::unique_ptr<juce::Drawable> drawable;
};

// The recoloured copies kept between draws (at most 192) and the use counter that ages them. Nobody
// keeps a pointer into the cache between draws, so emptying it is always safe.
std::vector<TintedSvgCacheEntry>& getTintedSvgCache();
int& getTintedSvgCacheUseCounter();

// Fills the area with colour and lays the dark grain texture over it.
void fillWithBackgroundTexture (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, float cornerRadius);
juce::Image getBackgroundTextureImage();

// The light-grey grain at half size, straight from its embedded group; null for other names.
juce::Image getLightGreyTextureImage (const char* fileName);

// Fills path with the light-grey grain at an offset that belongs to the area; false when the texture
// is missing (nothing is drawn then).
bool fillPathWithLightGreyTexture (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> area, float opacity);

// The three-slice command button face, always 39 pixels tall from the bounds' rounded top.
void drawTamzoActionButtonBackground (juce::Graphics& g, juce::Rectangle<float> bounds, bool highlighted,
                                      bool down, bool enabled, bool toggled, bool showToggledAsOn);

// Grey Montserrat Bold text of the given height and placement.
void styleLabel (juce::Label& label, float fontHeight, juce::Justification justification);

// The grain offset of an area: 32-bit FNV-1a over its rounded x, y, width and height.
juce::uint32 textureOffsetHash (juce::Rectangle<float> area);
} // namespace tamzo::ui
