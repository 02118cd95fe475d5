/*
 * Keeps a list of child buttons alongside parallel per-item lists for text, icons, images, widths
 * and label artwork, with the choice held as one index. Owners fill the lists through the setters
 * and read some of them back by const reference, so a caller sees the live list and must copy it
 * to keep an older state. Each list has its own setter and nothing in the types ties their lengths
 * together, so an index valid for one list must still be checked against another.
 */
#pragma once

#include "ui/kit/IconFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The one-of-n selector of the editor: one child button per item, segment faces painted by the
// control from sliced images, in a small style and in a large two-segment style. Setters mirror state
// and never call onChange; only a click on another enabled item does.
class SegmentedControlComponent : public juce::Component
{
public:
    SegmentedControlComponent();
    // Defined out of line because SegmentButton is incomplete here: OwnedArray deletes its
    // elements, and that needs the full type.
    ~SegmentedControlComponent() override;

    // Empty until an owner assigns it. Invoking an empty std::function throws, so test it before
    // each call.
    std::function<void (int)> onChange;

    void setItems (const juce::StringArray& texts);
    void setSelectedIndex (int index);
    // Starts at 0 even before there are items, so 0 alone does not prove that a segment exists.
    // Check it against the item count before using it to index a list.
    int getSelectedIndex() const { return selectedIndex; }
    const juce::StringArray& getItems() const { return itemTexts; }

    void setItemImages (const juce::Array<juce::Image>& images);
    const juce::Array<juce::Image>& getItemImages() const { return itemImages; }
    const std::vector<int>& getItemWidthWeights() const { return itemWidthWeights; }
    const juce::StringArray& getItemSvgLabelAssets() const { return svgLabelAssetNames; }
    bool isIconOnly() const { return iconOnly; }
    void setItemIcons (const std::vector<std::pair<IconFactory::IconType, bool>>& icons);
    void setItemEnabledStates (const std::vector<bool>& states);
    void setItemWidthWeights (const std::vector<int>& weights);
    void setItemTextOffsets (const std::vector<int>& offsets);
    void setItemLabelYOffsets (const std::vector<int>& offsets);
    void setItemSvgLabelAssets (const juce::StringArray& names, const std::vector<float>& heights);
    void setItemCompositeSvgLabelAssets (const std::vector<juce::StringArray>& names,
                                         const std::vector<std::vector<float>>& heights,
                                         const std::vector<std::vector<float>>& gaps,
                                         const std::vector<std::vector<float>>& yOffsets);
    void setItemViewIcons (const juce::StringArray& names, const std::vector<float>& sizes, float gap);
    void setIconOnly (bool shouldBeIconOnly);
    void setLargeStyle (bool shouldUseLargeStyle);
    void setFallbackInset (int inset);
    void setTextMargin (int margin);
    void setImageOpacity (float opacity);
    void setFontHeight (float height);

    void rebuildButtons();
    void refreshButtons();

    // Bounds of item i's button (for layout checks and owners that place things beside a segment).
    juce::Rectangle<int> getButtonBounds (int index) const;
    // Counts the buttons that exist now, which is a separate list from the texts returned by
    // getItems.
    int getNumButtons() const { return buttons.size(); }
    // The control keeps ownership through its OwnedArray, so callers must not delete the pointer
    // or hold it beyond the button's life.
    juce::Button* getButton (int index) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    class SegmentButton;

private:
    void handleClick (int index);
    bool itemEnabled (int index) const;
    bool paintSmallStyle (juce::Graphics& g);
    bool paintLargeStyle (juce::Graphics& g);
    void paintFallback (juce::Graphics& g);

    juce::OwnedArray<SegmentButton> buttons;
    juce::StringArray itemTexts;
    std::vector<std::pair<IconFactory::IconType, bool>> itemIcons;
    // juce::Image is a reference-counted handle, so copying this array shares the pixels rather
    // than duplicating them.
    juce::Array<juce::Image> itemImages;
    std::vector<bool> itemEnabledStates;
    std::vector<int> itemWidthWeights, itemTextOffsets, itemLabelYOffsets;
    juce::StringArray svgLabelAssetNames;
    std::vector<float> svgLabelHeights;
    std::vector<juce::StringArray> compositeLabelAssetNames;
    std::vector<std::vector<float>> compositeLabelHeights, compositeLabelGaps, compositeLabelYOffsets;
    juce::StringArray viewIconAssetNames;
    std::vector<float> viewIconSizes;
    bool iconOnly = false;
    bool largeStyle = false;
    int fallbackInset = 3;
    int textMargin = 0;
    float iconGap = 5.0f;
    float imageOpacity = 0.75f;
    float fontHeight = 12.0f;
    int selectedIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedControlComponent)
};
