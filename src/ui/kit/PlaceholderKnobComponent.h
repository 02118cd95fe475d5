#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The rotary control of the sound panel: one value 0..1 turned by a vertical drag (200 pixels span
// the range), reset by double-click, with its caption below and, while turned, the formatted value in
// the caption's place until 850 ms after release. Full form from 50 x 70 pixels, compact below.
class PlaceholderKnobComponent : public juce::Component, private juce::Timer
{
public:
    explicit PlaceholderKnobComponent (const juce::String& captionText);
    ~PlaceholderKnobComponent() override;

    std::function<void (float)> onValueChange;
    std::function<void()> onGestureStart;
    std::function<void()> onGestureEnd;
    std::function<juce::String (float)> valueFormatter;

    void applyValue (float newValue, bool notify);
    void resetToDefault();
    // Ends a drag in progress as a release would (its gesture end is reported); nothing otherwise.
    void endDrag();
    float getValue() const { return value; }

    void setLabelAsset (const char* assetName, float height);
    void setLabelText (const juce::String& text);
    void setTextureAsset (const char* assetName);
    void setBipolar (bool shouldBeBipolar);
    void setDefaultValue (float newDefault, float newSnapWidth);
    void setLabelBelow (bool below);

    bool isValueLabelVisible() const { return valueLabelVisible; }
    bool isDragging() const { return dragging; }
    bool isCompact() const { return getWidth() < 50 || getHeight() < 70; }
    // The knob's disc in local coordinates, as the last layout of the painting computes it.
    juce::Rectangle<float> getKnobBounds() const;
    // The caption text shown now: the formatted value while the label is up, else the caption.
    juce::String getStripText() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;

    static constexpr int valueLabelMilliseconds = 850;

private:
    void timerCallback() override;
    void showValueLabel();
    void paintFull (juce::Graphics& g);
    void paintCompact (juce::Graphics& g);
    void paintCaption (juce::Graphics& g, juce::Rectangle<float> strip, bool shiftDown, bool compact);
    bool usesSvgCaption() const;

    juce::String caption, labelAssetName, textureAssetName;
    std::unique_ptr<juce::Drawable> labelDrawable;
    juce::Image textureImage;
    bool labelBelow = true, bipolar = false, altClickResets = false, snapToDefault = false;
    bool valueLabelVisible = false, dragging = false;
    float value = 0.5f, dragStartValue = 0.5f, defaultValue = 0.5f, snapWidth = 0.0f, labelHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderKnobComponent)
};
