#pragma once

#include "ui/kit/SegmentedControlComponent.h"

#include <vector>

// SVG captions for the sound panel's selectors, with item widths that fit each caption.
namespace tamzo::sound
{
// The width a caption of that height needs (its drawing's aspect, rounded halves to even), 0 when the
// drawing is missing or has no height.
int captionWidth (const juce::String& assetName, float labelHeight);

// One caption per name; items are laid out again only when their widths change.
void configureSmallSegmentSvgLabels (SegmentedControlComponent& control, std::vector<juce::String> assetNames,
                                     float labelHeight, int horizontalPadding);

// The item pictures of that many file names, from the image cache (so equal sets compare equal).
juce::Array<juce::Image> loadItemImages (std::initializer_list<const char*> names);

// The noise selector's captions: white and pink (short or long names), and loop when asked.
void configureNoiseTypeSvgLabels (SegmentedControlComponent& control, bool includeLoop, bool shortNames,
                                  int horizontalPadding);
} // namespace tamzo::sound
