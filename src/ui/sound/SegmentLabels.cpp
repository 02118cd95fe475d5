/*
 * Turns caption file names into SVG labels and item widths for a segmented control. The width of
 * each item comes from its drawing's aspect at the wanted height plus padding, and the noise
 * selector's captions go through the same path with a fixed height.
 */
#include "ui/sound/SegmentLabels.h"

#include "ui/kit/UiAssets.h"
#include "ui/sound/SoundMath.h"

namespace tamzo::sound
{
namespace
{
constexpr float captionHeight = 6.0f;
} // namespace

int captionWidth (const juce::String& assetName, float labelHeight)
{
    auto* drawable = tamzo::ui::getSvgAssetDrawable (assetName);
    if (drawable == nullptr)
        return 0;
    const auto bounds = drawable->getDrawableBounds();
    // Written as a negated test so that a NaN height is refused as well as zero.
    if (! (bounds.getHeight() > 0.0f))
        return 0;
    // A 30 by 10 drawing at label height 6 gives 18; an exact 12.5 would give 12.
    return roundHalfEven ((double) bounds.getWidth() * labelHeight / bounds.getHeight());
}

void configureSmallSegmentSvgLabels (SegmentedControlComponent& control, std::vector<juce::String> assetNames,
                                     float labelHeight, int horizontalPadding)
{
    juce::StringArray names;
    std::vector<float> heights;
    std::vector<int> widths;
    for (auto& name : assetNames)
    {
        names.add (name);
        heights.push_back (labelHeight);
        // A caption without a drawing still gets its padding as width, for example 6 with a
        // padding of 3, and the width never falls below 1.
        widths.push_back (juce::jmax (1, captionWidth (name, labelHeight) + 2 * horizontalPadding));
    }

    control.setItemSvgLabelAssets (names, heights);
    // Lays the items out again only when a width changed.
    control.setItemWidthWeights (widths);
}

juce::Array<juce::Image> loadItemImages (std::initializer_list<const char*> names)
{
    juce::Array<juce::Image> images;
    // Pictures keep the order of the names, so index i belongs to item i of the selector.
    for (auto* name : names)
        images.add (tamzo::ui::loadUiImage (name));
    return images;
}

void configureNoiseTypeSvgLabels (SegmentedControlComponent& control, bool includeLoop, bool shortNames,
                                  int horizontalPadding)
{
    std::vector<juce::String> names { shortNames ? "label-wht.svg" : "label-white.svg",
                                      shortNames ? "label-pnk.svg" : "label-pink.svg" };
    // Loop goes last, so white stays item 0 and pink item 1 with or without it.
    if (includeLoop)
        names.push_back ("label-loop.svg");
    configureSmallSegmentSvgLabels (control, std::move (names), captionHeight, horizontalPadding);
}
} // namespace tamzo::sound
