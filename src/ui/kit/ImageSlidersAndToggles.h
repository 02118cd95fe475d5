#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Image-skinned inputs of the sound panel. Each reports user changes through its callback; its setter
// changes the state without calling it.

// A vertical fader with a scale; value 0..1, top = 1.
class ImageVerticalSliderComponent : public juce::Component
{
public:
    ImageVerticalSliderComponent();

    std::function<void (float)> onValueChange;

    void setValue (float newValue);
    float getValue() const { return value; }

    // Knob centre for value 1 and for value 0.
    float getTopY() const;
    float getBottomY() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    float knobHeight() const;
    void updateFromMouse (const juce::MouseEvent& e);

    juce::Image backgroundImage, knobImage;
    std::unique_ptr<juce::Drawable> scaleDrawable;
    float value = 0.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageVerticalSliderComponent)
};

// A two-position switch, left = 0 and right = 1, with a label under each half.
class ImageToggleSwitchComponent : public juce::Component
{
public:
    ImageToggleSwitchComponent();

    std::function<void (int)> onChange;

    void setLabels (const juce::String& left, const juce::String& right);
    void setLabelGap (float gap);
    void setMaxHeight (int height);
    void setSelectedIndex (int index);
    int getSelectedIndex() const { return selectedIndex; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Drawable> leftLabelDrawable, rightLabelDrawable;
    juce::Image backgroundImage, switchImage;
    juce::String leftText { "OSC" }, rightText { "NOISE" };
    float labelGap = 0.0f;
    int maxHeight = 0;
    int selectedIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageToggleSwitchComponent)
};

// An on/off toggle drawn from a two-frame image (on above off), with OFF and ON labels under it.
class ImageToggle : public juce::Component
{
public:
    ImageToggle();

    std::function<void (bool)> onToggle;

    void setLabelAssets (const juce::String& leftAsset, const juce::String& rightAsset, float leftHeight, float rightHeight);
    void setOn (bool shouldBeOn);
    bool getOn() const { return isOn; }
    void setLabelGap (float gap);
    void setImageOffsetY (float offset);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    juce::Image toggleImage;
    juce::String leftLabelAsset, rightLabelAsset;
    float leftLabelHeight = 0.0f, rightLabelHeight = 0.0f;
    std::unique_ptr<juce::Drawable> leftLabelDrawable, rightLabelDrawable;
    float labelGap = 0.0f, imageOffsetY = 0.0f;
    bool isOn = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageToggle)
};

// A horizontal bar slider filled from the left; value 0..1. Owners set the look fields and repaint.
class MasterVolumeSliderComponent : public juce::Component
{
public:
    MasterVolumeSliderComponent() = default;

    std::function<void (float)> onValueChange;

    void setValue (float newValue);
    float getValue() const { return value; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    juce::Image backgroundImage;
    bool useEndCapSlicing = false;
    int endCapSourceWidth = 8;
    juce::Colour fillColour;
    bool hasFillColour = false;

private:
    void setFromPointer (float x);

    float value = 0.78f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterVolumeSliderComponent)
};
