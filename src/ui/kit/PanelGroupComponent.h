#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// One SVG title, drawn at the left edge and vertically centred, in the title grey unless the drawing
// keeps its own colours. Buffered to an image.
class SvgTitleLabel : public juce::Component
{
public:
    SvgTitleLabel();

    void setAsset (const char* fileName, float height);
    void setVerticalOffset (float offset);

    void paint (juce::Graphics& g) override;

    const juce::String& getAssetName() const { return assetName; }

private:
    juce::String assetName;
    std::unique_ptr<juce::Drawable> drawable;
    float svgHeight = 0.0f;
    float yOffset = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvgTitleLabel)
};

// A title shown from its SVG when told to and when it has one, otherwise as grey bold text.
class HybridTitleLabel : public juce::Component
{
public:
    HybridTitleLabel();

    void setAsset (const char* fileName, float height);
    void setText (const juce::String& newText);
    void setFontHeight (float height);
    void setJustification (juce::Justification newJustification);
    void setUseSvg (bool shouldUseSvg);

    void paint (juce::Graphics& g) override;

    bool isShowingSvg() const;
    const juce::String& getText() const { return text; }
    const juce::String& getAssetName() const { return assetName; }

private:
    juce::String text, assetName;
    std::unique_ptr<juce::Drawable> drawable;
    float svgHeight = 0.0f;
    float fontHeight = 13.0f;
    float yOffset = 0.0f;
    juce::Justification justification = juce::Justification::centredLeft;
    bool useSvg = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HybridTitleLabel)
};

// A titled section of the sound panel: the framed area with its title and divider, lit while the mouse
// is over it or over any of its controls. The owner puts the section's controls into `content`.
class PanelGroupComponent : public juce::Component
{
public:
    explicit PanelGroupComponent (const juce::String& sectionTitle);
    ~PanelGroupComponent() override;

    void updateHoverState (juce::Point<int> screenPosition, bool buttonDown);
    // Unlights the section, repainting its frame only when it was lit or pressed.
    void clearHoverState();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isHovered() const { return hovered; }
    bool isPressed() const { return pressed; }
    juce::Rectangle<int> getFrameArea() const;

    const juce::String title;
    juce::Component content;

private:
    static juce::Point<int> screenPositionOf (const juce::MouseEvent& e);
    void repaintFrame();

    bool hovered = false;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelGroupComponent)
};

namespace tamzo::ui
{
// The frame around area, the hover fill, the title and the divider of a section.
void drawSectionContainer (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, bool hovered,
                           bool pressed, juce::Colour accent);

// The nine-slice frame alone; false when it drew the plain fallback frame instead.
bool drawSectionChromeImages (juce::Graphics& g, juce::Rectangle<int> area);

// The drawing of a section title from the title table (case ignored), or null.
juce::Drawable* getSectionTitleDrawable (const juce::String& title);
} // namespace tamzo::ui
