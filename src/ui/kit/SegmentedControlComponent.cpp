/*
 * Lays out a row of buttons of which one is selected, and paints them as joined segments. Setters
 * store per-item lists and options in the control, refreshButtons copies them into the buttons,
 * and rebuildButtons recreates the buttons when the items or images change. Painting is split: the
 * control draws the segment faces, shadows and hover states behind its children, while a button
 * draws only its text, picture or label. A click goes through handleClick, which moves the
 * selection, refreshes the buttons and then calls onChange; setSelectedIndex does the same without
 * the callback. Faces come from image slices loaded on first paint, with a plain drawing in their
 * place when a slice is missing.
 */
#include "ui/kit/SegmentedControlComponent.h"

#include "ui/kit/KitMath.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

#include <array>
#include <numeric>

using namespace tamzo::ui;

namespace
{
// Source rows that belong to the face of a segment, drawn at half scale: 62 rows make 31 pixels
// and 64 make 32. The rows below them are the shadow. paintButton limits its content to the same
// 31 and 32 pixels, so these change together.
constexpr int largeFaceRows = 62;
constexpr int smallFaceRows = 64;
constexpr int smallButtonHeight = 37;

// The values index the shift and nudge tables in paintButton, so their order matters.
enum SegmentPosition { single = 0, first = 1, middle = 2, last = 3 };

const juce::Colour segmentText (0xff9f9d9d);

// Looks an icon up by the name its drawable carries, ignoring case. The list is built on first use
// and never deleted, so the bare pointers the buttons keep stay valid. An icon that failed to load
// is skipped, and an unknown name gives null.
juce::Drawable* getLowerPanelToggleIconDrawable (const juce::String& name)
{
    static auto* icons = []
    {
        auto* list = new std::vector<std::unique_ptr<juce::Drawable>>();
        list->push_back (loadSvgDrawable ("icon-sounds.svg"));
        list->push_back (loadSvgDrawable ("icon-sequencer.svg"));
        return list;
    }();
    for (auto& icon : *icons)
        if (icon != nullptr && icon->getName().equalsIgnoreCase (name))
            return icon.get();
    return nullptr;
}

bool isViewLabel (const juce::Drawable* drawable)
{
    if (drawable == nullptr)
        return false;
    for (auto* name : { "label-sounds-semibold.svg", "label-sequencer-semibold.svg", "icon-sounds.svg", "icon-sequencer.svg" })
        if (drawable->getName().equalsIgnoreCase (name))
            return true;
    return false;
}

// Width per unit of height. A drawing without height gives 0, which avoids the division and makes
// its drawn width 0.
float aspectOf (const juce::Drawable* drawable)
{
    const auto bounds = drawable->getDrawableBounds();
    return bounds.getHeight() > 0.0f ? bounds.getWidth() / bounds.getHeight() : 0.0f;
}

// Draws the top faceRows source rows of the three slices into the band at half scale, then the rows
// below them (the shadow) at half scale straight under the band.
bool drawThreeSlice (juce::Graphics& g, const juce::Image& left, const juce::Image& centre, const juce::Image& right,
                     juce::Rectangle<int> area, int faceRows)
{
    // Checked before anything is drawn, so a missing slice leaves this segment untouched and the
    // false result leads paint to the fallback.
    if (! left.isValid() || ! centre.isValid() || ! right.isValid() || area.isEmpty())
        return false;

    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // An area 37 high with 64 face rows gets a band of 32, and the shadow starts under it. The
    // shadow is not limited to the area, so it can reach below the button's bounds.
    const int band = juce::jmin (faceRows / 2, area.getHeight());
    const int leftW = left.getWidth() / 2, rightW = right.getWidth() / 2;
    // The end slices keep their half-scale width and the centre one stretches: in an area 100
    // wide, ends of 20 source pixels take 10 each and the centre takes 80.
    const int centreW = juce::jmax (1, area.getWidth() - leftW - rightW);

    auto drawSlice = [&] (const juce::Image& image, int x, int w)
    {
        const int faceSource = juce::jmin (faceRows, image.getHeight());
        g.drawImage (image, x, area.getY(), w, band, 0, 0, image.getWidth(), faceSource);
        const int shadowRows = image.getHeight() - faceSource;
        if (shadowRows > 0)
            g.drawImage (image, x, area.getY() + band, w, shadowRows / 2, 0, faceSource, image.getWidth(), shadowRows);
    };
    drawSlice (left, area.getX(), leftW);
    drawSlice (centre, area.getX() + leftW, centreW);
    drawSlice (right, area.getRight() - rightW, rightW);
    return true;
}

struct SliceSet
{
    juce::Image left, centre, right;
};

// Builds names such as "left-segmented-control-small-left-selected.png" from side "left", infix
// "small-" and variant "-selected". The temporary string from name lives until its load call
// returns, so passing its raw pointer is fine.
SliceSet loadSet (const juce::String& side, const juce::String& infix, const juce::String& variant)
{
    auto name = [&] (const char* part)
    { return (side + "-segmented-control-" + infix + part + variant + ".png"); };
    return { loadUiImage (name ("left").toRawUTF8()), loadUiImage (name ("centre").toRawUTF8()),
             loadUiImage (name ("right").toRawUTF8()) };
}
} // namespace

//==============================================================================
class SegmentedControlComponent::SegmentButton : public juce::TextButton
{
public:
    explicit SegmentButton (SegmentedControlComponent& ownerToUse) : owner (ownerToUse) {}

    void mouseEnter (const juce::MouseEvent& e) override
    {
        juce::TextButton::mouseEnter (e);
        // The hover look of the face is painted by the owner, so repainting the button alone would
        // not bring it up to date.
        owner.repaint();
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        juce::TextButton::mouseExit (e);
        owner.repaint();
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool) override;

    // The fields below are copies of the owner's settings, written by rebuildButtons and
    // refreshButtons; a changed setting has no effect on painting until it is copied here. The
    // drawables are bare pointers that the button does not own.
    SegmentedControlComponent& owner;
    int position = single;
    IconFactory::IconType iconType = IconFactory::sine;
    bool hasIcon = false;
    juce::Image image;
    bool iconOnly = false, largeStyle = false;
    int textMargin = 0, textXOffset = 0, labelYOffset = 0;
    juce::Drawable* labelDrawable = nullptr;
    std::vector<juce::Drawable*> compositeDrawables;
    std::vector<float> compositeHeights, compositeGaps, compositeYOffsets;
    juce::Drawable* viewIcon = nullptr;
    float labelHeight = 8.0f, viewIconSize = 12.0f, iconGap = 5.0f, imageOpacity = 0.75f, fontHeight = 12.0f;
};

// Draws one kind of content, in this order of precedence: an image or icon, a single SVG label
// with its optional view icon, a composite of several SVG parts, and plain text last. A label that
// failed to load is null and so falls through to the next kind.
void SegmentedControlComponent::SegmentButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool on = getToggleState();
    auto colour = findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (largeStyle && highlighted)
    {
        if (on)
        {
            // Moves each channel towards white, keeping 50/59 of its distance: 0x9f is 159, its
            // distance of 96 shrinks to 81 in whole numbers, and the result is 174.
            auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) * 50 / 59); };
            colour = juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()),
                                   colour.getAlpha());
        }
        else
        {
            // Replaces the alpha and does not scale it, so an unselected segment goes from 0xa6 to
            // 0xeb under the mouse.
            colour = colour.withAlpha ((juce::uint8) 0xeb);
        }
    }

    auto content = getLocalBounds();
    if (! largeStyle)
    {
        // Indexed by SegmentPosition: single, first, middle, last.
        static constexpr int shift[] = { 0, 2, 1, -2 };
        content.setX (content.getX() + shift[position]);
        // resized makes the final button 6 pixels wider than its share; this takes them out again
        // so that the content is centred on the share itself. A single segment is also the final
        // one.
        if (position == last || position == single)
            content.setWidth (content.getWidth() - 6);
        // Keeps the content on the 32-pixel face and off the shadow below it.
        content.setHeight (juce::jmin (content.getHeight(), 32));
    }

    // With two large segments the button is at most 31 pixels high, so the bold 13-point branch
    // applies to large layouts with another number of items.
    const auto font = largeStyle ? (getHeight() > 32 ? TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), 13.0f)
                                                     : TamzoFonts::semiBold (12.0f))
                                 : TamzoFonts::semiBold (fontHeight);
    const float alpha = colour.getFloatAlpha();

    if (image.isValid() || hasIcon)
    {
        auto picture = content.toFloat();
        if (iconOnly && image.isValid())
            picture = picture.reduced (3.0f, largeStyle ? 4.0f : 5.0f);
        else if (iconOnly && ! largeStyle)
            picture = picture.reduced (6.0f, 9.0f);
        else if (iconOnly)
            picture = picture.reduced (6.0f);
        else
        {
            picture = picture.reduced (4.0f);
            picture.removeFromLeft (juce::jmin (20.0f, 0.45f * picture.getWidth()));
        }

        if (image.isValid())
        {
            auto band = picture;
            // Taller images are fitted into a centred band 10 pixels high; drawImageWithin keeps
            // their proportions.
            if (image.getHeight() > 10)
                band = picture.withSizeKeepingCentre (picture.getWidth(), 10.0f);
            g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            // An enabled, unselected image at the default setting is drawn at 166 / 255 * 0.75,
            // about 0.49; a selected one uses the text alpha alone.
            g.setOpacity (alpha * (on ? 1.0f : imageOpacity));
            g.drawImageWithin (image, (int) band.getX(), (int) band.getY(), (int) band.getWidth(), (int) band.getHeight(),
                               juce::RectanglePlacement::centred);
            g.setOpacity (1.0f);
        }
        else
        {
            IconFactory::drawIcon (g, iconType, picture, colour);
        }

        if (! iconOnly)
        {
            g.setColour (colour);
            g.setFont (font);
            g.drawFittedText (getButtonText(), juce::Rectangle<float> (picture.getX() + 22.0f, 4.0f, (float) content.getWidth() - 44.0f,
                                                                       (float) content.getHeight() - 8.0f).toNearestInt(),
                              juce::Justification::centredRight, 1);
        }
        return;
    }

    juce::Rectangle<int> textArea;
    if (largeStyle)
    {
        textArea = { textMargin + 7, 3, getWidth() - 2 * textMargin - 8, juce::jmin (getHeight(), 31) };
    }
    else
    {
        // Undoes the content shift for text: the first segment has +2 - 2, a middle one +1 - 1,
        // and the last keeps -2 + 1, one pixel to the left. Middle labels of one or two characters
        // move one pixel further left.
        static constexpr int nudge[] = { 0, -2, -1, 1 };
        int dx = nudge[position] + textXOffset;
        if (position == middle && getButtonText().trim().toUpperCase().length() <= 2)
            dx -= 1;
        textArea = { content.getX() + textMargin + 4 + dx, 4, content.getWidth() - 2 * textMargin - 8, content.getHeight() - 8 };
    }

    // Other drawings follow the text alpha: 0.6 when selected, and 166 / 255 * 0.6, about 0.39,
    // when enabled but not selected.
    auto opacityOf = [&] (const juce::Drawable* d) { return isViewLabel (d) ? (on ? 1.0f : 0.75f) : alpha * 0.6f; };
    const auto areaF = textArea.toFloat();
    // The small style already has textXOffset in its text area, so it is added here for the large
    // style only. The vertical offset moves the SVG labels and not the plain text, which is drawn
    // in textArea.
    const float centreX = areaF.getCentreX() + (float) textXOffset * (largeStyle ? 1.0f : 0.0f);
    const float centreY = areaF.getCentreY() + (float) labelYOffset;

    if (labelDrawable != nullptr)
    {
        const float h = juce::jmin (labelHeight, areaF.getHeight());
        const float w = juce::jmin (aspectOf (labelDrawable) * h, areaF.getWidth());
        float iconW = 0.0f, iconH = 0.0f, gap = 0.0f;
        if (viewIcon != nullptr)
        {
            iconH = juce::jmin (viewIconSize, areaF.getHeight());
            iconW = juce::jmin (aspectOf (viewIcon) * iconH, areaF.getWidth());
            gap = iconGap;
        }
        // Icon, gap and label are centred as one group. An icon 12 wide, a gap of 5 and a label 40
        // wide make 57, so the group starts 28.5 left of the centre and the label 11.5 left of it.
        // Without an icon, both its width and the gap are 0.
        float x = centreX - (iconW + gap + w) / 2.0f;
        if (viewIcon != nullptr)
        {
            viewIcon->drawWithin (g, { x, centreY - iconH / 2.0f, iconW, iconH }, juce::RectanglePlacement::centred,
                                  opacityOf (viewIcon));
            x += iconW + gap;
        }
        labelDrawable->drawWithin (g, { x, centreY - h / 2.0f, w, h }, juce::RectanglePlacement::centred,
                                   opacityOf (labelDrawable));
        return;
    }

    if (! compositeDrawables.empty())
    {
        // The first pass lays the parts out from 0 to find the total width, and the second shifts
        // them so that the whole is centred. Parts 10 and 20 wide with a gap of 4 make 34: they
        // start 17 and 3 left of the centre.
        std::vector<juce::Rectangle<float>> parts;
        float total = 0.0f;
        for (size_t i = 0; i < compositeDrawables.size(); ++i)
        {
            const float partHeight = i < compositeHeights.size() ? compositeHeights[i] : labelHeight;
            const float h = juce::jmin (juce::jmax (partHeight, 1.0f), areaF.getHeight());
            const float w = compositeDrawables[i] != nullptr ? juce::jmin (aspectOf (compositeDrawables[i]) * h, areaF.getWidth()) : 0.0f;
            // The gap follows its part, so the one after the last part is not counted. A null part
            // has no width, but its gap still counts. Missing entries fall back to labelHeight for
            // the height and to 0 for the gap.
            const float gap = i < compositeGaps.size() ? compositeGaps[i] : 0.0f;
            parts.push_back ({ total, 0.0f, w, h });
            total += w + (i + 1 < compositeDrawables.size() ? gap : 0.0f);
        }
        const float startX = centreX - total / 2.0f;
        for (size_t i = 0; i < compositeDrawables.size(); ++i)
        {
            if (compositeDrawables[i] == nullptr)
                continue;
            const float dy = i < compositeYOffsets.size() ? compositeYOffsets[i] : 0.0f;
            auto rect = parts[i].withPosition (startX + parts[i].getX(), centreY - parts[i].getHeight() / 2.0f + dy);
            compositeDrawables[i]->drawWithin (g, rect, juce::RectanglePlacement::centred, opacityOf (compositeDrawables[i]));
        }
        return;
    }

    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (getButtonText(), textArea, juce::Justification::centred, 1);
}

//==============================================================================
SegmentedControlComponent::SegmentedControlComponent() = default;
SegmentedControlComponent::~SegmentedControlComponent() = default;

void SegmentedControlComponent::setItems (const juce::StringArray& texts)
{
    if (texts == itemTexts)
        return;
    itemTexts = texts;
    // Keeps the selection inside the new list without calling onChange: going from four items to
    // two with index 3 selected leaves index 1.
    selectedIndex = itemTexts.isEmpty() ? 0 : juce::jlimit (0, itemTexts.size() - 1, selectedIndex);
    rebuildButtons();
}

// Selects without calling onChange, so the owner can follow outside state without a feedback loop.
// The index is clamped, and the call is ignored while there are no items.
void SegmentedControlComponent::setSelectedIndex (int index)
{
    if (itemTexts.isEmpty())
        return;
    index = juce::jlimit (0, itemTexts.size() - 1, index);
    if (index != selectedIndex)
    {
        selectedIndex = index;
        refreshButtons();
    }
}

void SegmentedControlComponent::setItemImages (const juce::Array<juce::Image>& images)
{
    itemImages = images;
    // Images and icons are alternatives here: setting images drops the icons. The reverse does not
    // hold, and a valid image still wins over an icon in paintButton.
    itemIcons.clear();
    rebuildButtons();
}

void SegmentedControlComponent::setItemIcons (const std::vector<std::pair<IconFactory::IconType, bool>>& icons)
{
    itemIcons = icons;
    refreshButtons();
}

void SegmentedControlComponent::setItemEnabledStates (const std::vector<bool>& states)
{
    itemEnabledStates = states;
    refreshButtons();
}

void SegmentedControlComponent::setItemWidthWeights (const std::vector<int>& weights)
{
    // Weights are raised to at least 1 before the comparison, so {0, 3} counts as equal to {1, 3}.
    // They take effect only in the small style and when there is one for each button.
    auto raised = weights;
    for (auto& w : raised)
        w = juce::jmax (1, w);
    if (raised == itemWidthWeights)
        return;
    itemWidthWeights = raised;
    resized();
    repaint();
}

void SegmentedControlComponent::setItemTextOffsets (const std::vector<int>& offsets)
{
    if (offsets == itemTextOffsets)
        return;
    itemTextOffsets = offsets;
    refreshButtons();
}

void SegmentedControlComponent::setItemLabelYOffsets (const std::vector<int>& offsets)
{
    if (offsets == itemLabelYOffsets)
        return;
    itemLabelYOffsets = offsets;
    refreshButtons();
}

void SegmentedControlComponent::setItemSvgLabelAssets (const juce::StringArray& names, const std::vector<float>& heights)
{
    if (names == svgLabelAssetNames && heights == svgLabelHeights)
        return;
    svgLabelAssetNames = names;
    svgLabelHeights = heights;
    // Single and composite labels exclude each other. Since paintButton tries the single label
    // first, the composite setter clears these lists in turn; otherwise its parts would stay
    // hidden.
    compositeLabelAssetNames.clear();
    compositeLabelHeights.clear();
    compositeLabelGaps.clear();
    compositeLabelYOffsets.clear();
    refreshButtons();
}

void SegmentedControlComponent::setItemCompositeSvgLabelAssets (const std::vector<juce::StringArray>& names,
                                                                const std::vector<std::vector<float>>& heights,
                                                                const std::vector<std::vector<float>>& gaps,
                                                                const std::vector<std::vector<float>>& yOffsets)
{
    if (names == compositeLabelAssetNames && heights == compositeLabelHeights && gaps == compositeLabelGaps
        && yOffsets == compositeLabelYOffsets)
        return;
    compositeLabelAssetNames = names;
    compositeLabelHeights = heights;
    compositeLabelGaps = gaps;
    compositeLabelYOffsets = yOffsets;
    svgLabelAssetNames.clear();
    svgLabelHeights.clear();
    refreshButtons();
}

void SegmentedControlComponent::setItemViewIcons (const juce::StringArray& names, const std::vector<float>& sizes, float gap)
{
    if (names == viewIconAssetNames && sizes == viewIconSizes && approximatelyEqual (gap, iconGap))
        return;
    viewIconAssetNames = names;
    viewIconSizes = sizes;
    iconGap = gap;
    refreshButtons();
}

void SegmentedControlComponent::setIconOnly (bool shouldBeIconOnly)
{
    if (shouldBeIconOnly != iconOnly)
    {
        iconOnly = shouldBeIconOnly;
        refreshButtons();
    }
}

void SegmentedControlComponent::setLargeStyle (bool shouldUseLargeStyle)
{
    if (shouldUseLargeStyle == largeStyle)
        return;
    largeStyle = shouldUseLargeStyle;
    refreshButtons();
    resized();
    repaint();
}

void SegmentedControlComponent::setFallbackInset (int inset)
{
    if (inset == fallbackInset)
        return;
    // Used by resized in the large style when there are not exactly two items, as the outer margin
    // and also as the gap between buttons.
    fallbackInset = inset;
    resized();
    repaint();
}

void SegmentedControlComponent::setTextMargin (int margin)
{
    // Stored as given; refreshButtons brings the margin, opacity and font height into range when
    // it copies them.
    textMargin = margin;
    refreshButtons();
}

void SegmentedControlComponent::setImageOpacity (float opacity)
{
    imageOpacity = opacity;
    refreshButtons();
}

void SegmentedControlComponent::setFontHeight (float height)
{
    fontHeight = height;
    refreshButtons();
}

// Deletes the buttons and creates new ones, so pointers obtained earlier from getButton are no
// longer valid afterwards.
void SegmentedControlComponent::rebuildButtons()
{
    buttons.clear();
    for (int i = 0; i < itemTexts.size(); ++i)
    {
        auto* button = buttons.add (new SegmentButton (*this));
        button->position = itemTexts.size() == 1 ? single : (i == 0 ? first : (i == itemTexts.size() - 1 ? last : middle));
        button->setButtonText (itemTexts[i]);
        button->setColour (juce::TextButton::textColourOnId, colours::labelGrey);
        button->setColour (juce::TextButton::textColourOffId, colours::labelGrey);
        // The button's index is captured by value and stays right because any change to the items
        // recreates the buttons.
        button->onClick = [this, i] { handleClick (i); };
        addAndMakeVisible (button);
    }
    // New buttons have neither content settings nor bounds, so they need both the copy and the
    // layout.
    refreshButtons();
    resized();
}

bool SegmentedControlComponent::itemEnabled (int index) const
{
    // The states count only when there is one per button: two states for three buttons leave all
    // three enabled. The index must be that of an existing button, as the vector access is
    // unchecked.
    return ! ((int) itemEnabledStates.size() == buttons.size() && ! itemEnabledStates[(size_t) index]);
}

// Copies the whole state into the buttons. The per-item lists may be shorter than the number of
// buttons; entries beyond their end get the defaults given here.
void SegmentedControlComponent::refreshButtons()
{
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* button = buttons[i];
        const auto index = (size_t) i;
        const bool enabled = itemEnabled (i);
        button->setEnabled (enabled);
        // Without notification, because a click message would run onClick and so enter handleClick
        // again.
        button->setToggleState (i == selectedIndex, juce::dontSendNotification);
        button->setColour (juce::TextButton::textColourOnId, segmentText);
        // Disabling dims the unselected colour from about 65% to 32%; a selected segment keeps its
        // full colour even when disabled.
        button->setColour (juce::TextButton::textColourOffId, segmentText.withAlpha ((juce::uint8) (enabled ? 0xa6 : 0x52)));

        button->hasIcon = index < itemIcons.size() && itemIcons[index].second;
        button->iconType = index < itemIcons.size() ? itemIcons[index].first : IconFactory::sine;
        button->image = i < itemImages.size() ? itemImages[i] : juce::Image();
        button->textXOffset = index < itemTextOffsets.size() ? itemTextOffsets[index] : 0;
        button->labelYOffset = index < itemLabelYOffsets.size() ? itemLabelYOffsets[index] : 0;
        button->labelDrawable = i < svgLabelAssetNames.size() ? getSvgAssetDrawable (svgLabelAssetNames[i]) : nullptr;
        button->labelHeight = juce::jmax (1.0f, index < svgLabelHeights.size() ? svgLabelHeights[index] : 8.0f);

        button->compositeDrawables.clear();
        if (index < compositeLabelAssetNames.size())
            for (auto& name : compositeLabelAssetNames[index])
                button->compositeDrawables.push_back (getSvgAssetDrawable (name));
        button->compositeHeights = index < compositeLabelHeights.size() ? compositeLabelHeights[index] : std::vector<float>();
        button->compositeGaps = index < compositeLabelGaps.size() ? compositeLabelGaps[index] : std::vector<float>();
        button->compositeYOffsets = index < compositeLabelYOffsets.size() ? compositeLabelYOffsets[index] : std::vector<float>();

        button->viewIcon = i < viewIconAssetNames.size() ? getLowerPanelToggleIconDrawable (viewIconAssetNames[i]) : nullptr;
        button->viewIconSize = juce::jmax (1.0f, index < viewIconSizes.size() ? viewIconSizes[index] : 12.0f);

        button->iconOnly = iconOnly;
        button->largeStyle = largeStyle;
        button->textMargin = juce::jmax (0, textMargin);
        button->iconGap = juce::jmax (0.0f, iconGap);
        button->imageOpacity = juce::jlimit (0.0f, 1.0f, imageOpacity);
        button->fontHeight = juce::jmax (1.0f, fontHeight);
        button->repaint();
    }
    repaint();
}

void SegmentedControlComponent::handleClick (int index)
{
    if (! itemEnabled (index) || itemTexts.isEmpty())
        return;
    index = juce::jlimit (0, itemTexts.size() - 1, index);
    if (index == selectedIndex)
    {
        // A click on the selected segment reports no change.
        refreshButtons();
        return;
    }
    // Selection and buttons are up to date before the callback, so a listener that reads the
    // control back sees the new index.
    selectedIndex = index;
    refreshButtons();
    if (onChange)
        onChange (index);
}

juce::Rectangle<int> SegmentedControlComponent::getButtonBounds (int index) const
{
    // The JUCE array returns null for an index out of range, which gives an empty rectangle here.
    if (auto* button = buttons[index])
        return button->getBounds();
    return {};
}

void SegmentedControlComponent::resized()
{
    const int n = buttons.size();
    if (n == 0)
        return;
    const int w = getWidth(), h = getHeight();

    // Two large segments have a layout of their own. At 284 x 41 the first is 136 wide, the second
    // starts at 136 and is also 136 wide, and 12 pixels stay free at the right. The height is 41 -
    // 10 = 31, the height of the face, and the rows below are where the shadow lands. Extra width
    // goes to the second segment.
    if (largeStyle && n == 2)
    {
        const int width = juce::jmax (w, 12);
        const int top = juce::jmax (0, (h - 41) / 2);
        const int firstWidth = juce::jmin (width, 149) - 13;
        const int height = juce::jmax (juce::jmin (h - top, 41), 10) - 10;
        buttons[0]->setBounds (0, top, firstWidth, height);
        buttons[1]->setBounds (firstWidth, top, width - firstWidth - 12, height);
        return;
    }

    int available, height, x, y, gap;
    if (largeStyle)
    {
        const int inset = fallbackInset;
        available = juce::jmax (0, w - 2 * inset);
        height = juce::jmax (0, h - 2 * inset);
        x = y = gap = inset;
    }
    else
    {
        // The 6 pixels held back here are given to the last button when the bounds are set.
        available = w < 7 ? 0 : juce::jmax (w - 6, 0);
        height = juce::jmin (h, smallButtonHeight);
        x = y = gap = 0;
    }

    std::vector<int> widths ((size_t) n);
    // Shares the width equally, dividing what is left at each step so that no pixel is lost. With
    // 200 available, three buttons and a gap of 5, the widths are 63, 63 and 64, plus 10 for the
    // gaps. Small segments have no gap.
    if (largeStyle || (int) itemWidthWeights.size() != n)
    {
        const int minimum = juce::jmax (available - (n - 1) * gap, 1) / n;
        int remaining = available;
        for (int i = 0; i < n; ++i)
        {
            const int left = n - i;
            int width = i == n - 1 ? remaining
                                   : juce::jmin (remaining, juce::jmax (minimum, (remaining - (left - 1) * gap) / left));
            widths[(size_t) i] = width;
            remaining -= width;
            if (i < n - 1)
                remaining -= juce::jmin (gap, remaining);
        }
    }
    else
    {
        // Rounds the running total and not the single widths, so rounding errors don't add up.
        // Equal weights for three buttons in 100 pixels end at 33 and 67, which gives widths of
        // 33, 34 and 33, the last taking the remainder.
        const int sum = std::accumulate (itemWidthWeights.begin(), itemWidthWeights.end(), 0);
        const double d = juce::jmax (available, 1);
        int used = 0, cumulative = 0;
        for (int i = 0; i < n; ++i)
        {
            const int remaining = available - used;
            int width;
            if (i == n - 1)
                width = remaining;
            else if (sum > 0)
            {
                cumulative += itemWidthWeights[(size_t) i];
                width = juce::jlimit (1, juce::jmax (1, remaining), juce::roundToInt (cumulative * d / sum) - used);
            }
            else
                width = juce::jlimit (1, juce::jmax (1, remaining), itemWidthWeights[(size_t) i]);
            widths[(size_t) i] = width;
            used += width;
        }
    }

    int remaining = available;
    for (int i = 0; i < n; ++i)
    {
        const int width = widths[(size_t) i];
        // Lets the last small segment reach the control's right edge: in a control 106 wide, the
        // shares fill 100 and the last button ends at 106.
        const int drawnWidth = (! largeStyle && i == n - 1) ? width + 6 : width;
        buttons[i]->setBounds (x, y, drawnWidth, height);
        remaining -= width;
        if (i < n - 1)
        {
            const int step = juce::jmin (gap, juce::jmax (remaining, 0));
            x += width + step;
            remaining -= step;
        }
    }
}

//==============================================================================
void SegmentedControlComponent::paint (juce::Graphics& g)
{
    // The large images exist for a left and a right segment only, so any other number of large
    // items goes to the fallback. A false result can come after some segments were drawn; the
    // fallback then paints over them.
    const bool drawn = largeStyle ? (buttons.size() == 2 && paintLargeStyle (g)) : paintSmallStyle (g);
    if (! drawn && ! buttons.isEmpty())
        paintFallback (g);
}

bool SegmentedControlComponent::paintLargeStyle (juce::Graphics& g)
{
    // Loaded on the first paint, shared by all controls and never deleted. The order is left then
    // right, and within each side plain, hover, selected, selected with hover; drawSegment relies
    // on it: the right segment, selected and hovered, is 4 + 2 + 1 = 7.
    static const auto* sets = []
    {
        auto* s = new std::array<SliceSet, 8>();
        const char* variants[] = { "", "-hover", "-selected", "-selected-hover" };
        for (size_t v = 0; v < 4; ++v)
        {
            (*s)[v] = loadSet ("left", "", variants[v]);
            (*s)[4 + v] = loadSet ("right", "", variants[v]);
        }
        return s;
    }();

    auto drawSegment = [&] (int index, bool selected, bool hover)
    {
        const auto& set = (*sets)[(size_t) (index * 4 + (selected ? 2 : 0) + (hover ? 1 : 0))];
        return drawThreeSlice (g, set.left, set.centre, set.right, buttons[index]->getBounds(), largeFaceRows);
    };

    const int selected = juce::isPositiveAndBelow (selectedIndex, 2) ? selectedIndex : -1;
    // With no valid selection, both are drawn unselected, the right one first.
    if (selected < 0)
    {
        const bool firstHover = buttons[0]->isOver();
        bool ok = drawSegment (1, false, buttons[1]->isOver());
        ok = drawSegment (0, false, firstHover) && ok;
        return ok;
    }

    const int other = 1 - selected;
    const bool otherHover = buttons[other]->isOver();
    bool ok = drawSegment (other, false, otherHover);
    // The draw call stands before "&& ok", so a failed segment does not keep the next one from
    // being drawn.
    ok = drawSegment (selected, true, buttons[selected]->isOver()) && ok;
    // A hovered unselected segment is drawn once more, which puts it on top of the selected one.
    if (otherHover)
        ok = drawSegment (other, false, true) && ok;
    return ok;
}

bool SegmentedControlComponent::paintSmallStyle (juce::Graphics& g)
{
    struct SmallSets
    {
        SliceSet left, right, leftSelected, rightSelected;
        juce::Image centreLeft, centreRight, centreLeftSelected, centreRightSelected;
    };
    static const auto* sets = []
    {
        auto* s = new SmallSets();
        s->left = loadSet ("left", "small-", "");
        s->right = loadSet ("right", "small-", "");
        s->leftSelected = loadSet ("left", "small-", "-selected");
        s->rightSelected = loadSet ("right", "small-", "-selected");
        s->centreLeft = loadUiImage ("centre-segmented-control-small-left.png");
        s->centreRight = loadUiImage ("centre-segmented-control-small-right.png");
        s->centreLeftSelected = loadUiImage ("centre-segmented-control-small-left-selected.png");
        s->centreRightSelected = loadUiImage ("centre-segmented-control-small-right-selected.png");
        return s;
    }();

    auto drawSegment = [&] (int index, bool selected)
    {
        const auto& l = selected ? sets->leftSelected : sets->left;
        const auto& r = selected ? sets->rightSelected : sets->right;
        const auto area = buttons[index]->getBounds();
        // The outer ends take the left or right set, and the inner edges of a middle segment take
        // the centre images. A single segment combines the left end of one set with the centre and
        // right end of the other.
        switch (buttons[index]->position)
        {
            case first: return drawThreeSlice (g, l.left, l.centre, l.right, area, smallFaceRows);
            case middle:
                return drawThreeSlice (g, selected ? sets->centreLeftSelected : sets->centreLeft, l.centre,
                                       selected ? sets->centreRightSelected : sets->centreRight, area, smallFaceRows);
            case last: return drawThreeSlice (g, r.left, r.centre, r.right, area, smallFaceRows);
            default: return drawThreeSlice (g, l.left, r.centre, r.right, area, smallFaceRows);
        }
    };

    bool ok = true;
    // The selected segment is left out here and drawn last, over its neighbours.
    for (int i = 0; i < buttons.size(); ++i)
        if (i != selectedIndex)
            ok = drawSegment (i, false) && ok;
    if (juce::isPositiveAndBelow (selectedIndex, buttons.size()))
        ok = drawSegment (selectedIndex, true) && ok;
    return ok;
}

void SegmentedControlComponent::paintFallback (juce::Graphics& g)
{
    static const auto plain = loadUiImage ("button.png");
    static const auto current = loadUiImage ("button-current.png");

    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);

    for (int i = 0; i < buttons.size(); ++i)
    {
        const auto area = buttons[i]->getBounds().toFloat().reduced (1.0f);
        const bool isFirst = i == 0, isLast = i == buttons.size() - 1;
        juce::Path shape;
        // Only the outer corners are rounded: left ones on the first segment, right ones on the
        // last. A single segment has all four.
        shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), 2.0f, 2.0f, isFirst,
                                   isLast, isFirst, isLast);
        const auto& image = i == selectedIndex ? current : plain;
        // Restores the clip after each segment. Without it the clips would intersect, and the
        // second segment would have nothing left to draw in.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);
        if (image.isValid())
        {
            g.drawImage (image, area);
        }
        else
        {
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (i == selectedIndex ? 0xff323232 : 0xff272727),
                                                               area.getY(), juce::Colour (0xff1e1e1f), area.getBottom()));
            g.fillPath (shape);
        }
    }
}

juce::Button* SegmentedControlComponent::getButton (int index) const
{
    // Null when the index is out of range. The control keeps ownership, and the pointer lasts
    // until the buttons are next rebuilt.
    return buttons[index];
}
