/*
 * Draws a row of drum pads and keeps one of them selected. A click selects its pad through
 * setSelectedPad and then tells the owner through onPadSelected. Each pad gathers hover and press
 * flags from its mouse events, and these together with the selection pick one of six images. Every
 * selection also runs the layout again, which moves the waveform preview over the chosen pad.
 */
#include "ui/kit/PadGridComponent.h"

#include "ui/kit/UiAssets.h"

namespace
{
constexpr const char* padNames[] = { "KICK", "SNARE", "HH", "HH OPEN", "CLAP", "TOM 1", "TOM 2", "TOM 3", "CRASH" };

int roundHalfEven (float v) { return (int) std::nearbyint (v); }
} // namespace

PadButtonComponent::PadButtonComponent() : juce::Button ({}) {}

void PadButtonComponent::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    if (selected)
        toFront (false);
    repaint();
}

void PadButtonComponent::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    if (! hovered)
    {
        hovered = true;
        repaint();
    }
}

void PadButtonComponent::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    if (hovered || active)
    {
        hovered = active = false;
        repaint();
    }
}

void PadButtonComponent::mouseDown (const juce::MouseEvent& e)
{
    juce::Button::mouseDown (e);
    if (! active)
    {
        active = true;
        repaint();
    }
}

void PadButtonComponent::mouseUp (const juce::MouseEvent& e)
{
    juce::Button::mouseUp (e);
    // A release inside leaves active set, so the pressed image stays until mouseExit clears it. A
    // release outside clears it here.
    const bool inside = getLocalBounds().contains (e.getPosition());
    if (inside != active)
    {
        active = inside;
        repaint();
    }
}

juce::String PadButtonComponent::getImageName() const
{
    if (selected)
        return active ? "drum-pad-selected-active.png" : (hovered ? "drum-pad-selected-hover.png" : "drum-pad-selected.png");
    return active ? "drum-pad-active.png" : (hovered ? "drum-pad-hover.png" : "drum-pad.png");
}

void PadButtonComponent::paintButton (juce::Graphics& g, bool, bool)
{
    // Loaded at the first paint and shared by all pads. The order must fit the index below: three
    // unselected images, then the same three states selected.
    static const juce::Image images[] = {
        tamzo::ui::loadUiImage ("drum-pad.png"),          tamzo::ui::loadUiImage ("drum-pad-hover.png"),
        tamzo::ui::loadUiImage ("drum-pad-active.png"),   tamzo::ui::loadUiImage ("drum-pad-selected.png"),
        tamzo::ui::loadUiImage ("drum-pad-selected-hover.png"), tamzo::ui::loadUiImage ("drum-pad-selected-active.png"),
    };
    // Pressed wins over hovered. A selected pad under the pointer gives 3 + 1 = 4, the selected
    // hover image; getImageName makes the same choice by name.
    const int index = (selected ? 3 : 0) + (active ? 2 : (hovered ? 1 : 0));
    const auto& image = images[index];
    const int w = getWidth(), h = getHeight();
    if (image.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (image, 0, 0, w, h, 0, 0, image.getWidth(), image.getHeight());
    }

    auto* label = tamzo::ui::getDrumPadLabelDrawable (getName());
    if (label == nullptr)
        return;
    const auto bounds = label->getDrawableBounds();
    if (! (bounds.getHeight() > 0.0f))
        return;
    const float labelHeight = 9.0f;
    // For a pad 117 wide, 6/7 is about 100.3, rounded to 100, which leaves 84 for the lettering.
    const float maxWidth = (float) juce::jmax (0, roundHalfEven ((float) w * 6.0f / 7.0f) - 16);
    const float labelWidth = juce::jmin (maxWidth, labelHeight * bounds.getWidth() / bounds.getHeight());
    // For a pad 120 high this is 74 + 15 - 4.5 = 84.5.
    const float y = (float) (int) (juce::jmax (0.0f, (float) h * 5.0f / 6.0f) - 26.0f) + 15.0f - 4.5f;
    label->drawWithin (g, { 17.0f, y, labelWidth, labelHeight }, juce::RectanglePlacement::centred, selected ? 0.55f : 0.35f);
}

//==============================================================================
PadGridComponent::PadGridComponent()
{
    for (int i = 0; i < numPads; ++i)
    {
        auto& pad = pads[(size_t) i];
        pad.setName (padNames[i]);
        pad.onClick = [this, i]
        {
            setSelectedPad (i);
            if (onPadSelected)
                onPadSelected (i);
        };
        addAndMakeVisible (pad);
    }
    pads[0].setSelected (true);
    // Added without being made visible; the owner decides when it shows.
    addChildComponent (padPreview);
    // Lets clicks on the preview reach the pad beneath it.
    padPreview.setInterceptsMouseClicks (false, false);
}

void PadGridComponent::setSelectedPad (int index)
{
    // An index out of range picks the nearest pad: -1 gives 0 and 12 gives 8.
    selectedPad = juce::jlimit (0, numPads - 1, index);
    for (int i = 0; i < numPads; ++i)
        pads[(size_t) i].setSelected (i == selectedPad);
    // The grid's own size has not changed, so JUCE would not call this by itself and the preview
    // would stay over the old pad.
    resized();
}

void PadGridComponent::resized()
{
    for (int i = 0; i < numPads; ++i)
        pads[(size_t) i].setBounds (padStep * i, 0, padWidth, padHeight);
    auto& pad = pads[(size_t) selectedPad];
    pad.toFront (false);

    const auto bounds = pad.getBounds();
    // For a pad of 117 by 120, iw and ih both come to 101, so the preview is 63 by 26 and sits at
    // 25, 32 within the pad.
    const int iw = juce::jmax (0, bounds.getWidth() - roundHalfEven ((float) bounds.getWidth() * 0.14f));
    const int ih = juce::jmax (0, bounds.getHeight() - roundHalfEven ((float) bounds.getHeight() * 0.16f));
    const int width = juce::jlimit (58, 86, roundHalfEven ((float) iw * 0.62f));
    const int height = juce::jlimit (26, 38, roundHalfEven ((float) ih * 0.26f));
    padPreview.setBounds (bounds.getX() + iw / 2 - width / 2 + 6, bounds.getY() + ih / 2 - height / 2 - 5, width, height);
    // Has to follow the pad's own toFront, or the pad would cover the preview.
    padPreview.toFront (false);
}
