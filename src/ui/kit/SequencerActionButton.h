#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The command button of the editor: a sliced face with its text, an SVG caption or a small icon beside
// the text, a short brightening flash, and a modal look for dialog buttons. Its shadow strip below
// y 32 takes no clicks.
class SequencerActionButton : public juce::TextButton, private juce::Timer
{
public:
    SequencerActionButton();
    ~SequencerActionButton() override;

    void triggerFlash();
    bool isFlashing() const { return flashActive; }

    void setModalStyle (bool shouldUseModalStyle);
    void setUseCustomFill (bool shouldUseCustomFill);
    void setFillColours (juce::Colour fill, juce::Colour highlight, juce::Colour down);
    void setUseMediumFont (bool shouldUseMediumFont);
    void setFontHeight (float height);
    void setCustomTextColour (bool shouldUseCustomColour, juce::Colour colour);
    void setIcon (std::unique_ptr<juce::Drawable> newIcon, float size, float gap);
    void setCaption (std::unique_ptr<juce::Drawable> newCaption, float height, float yOffset = 0.0f);

    bool hasModalStyle() const { return modalStyle; }
    bool hasCustomFill() const { return useCustomFill; }
    juce::Colour getFillColour() const { return fillColour; }
    juce::Drawable* getCaption() const { return caption.get(); }
    float getCaptionHeight() const { return captionHeight; }

    bool hitTest (int x, int y) override;
    void visibilityChanged() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // brighter(a): each channel c becomes 255 - (255 - c) / (1 + a), alpha kept.
    static juce::Colour brighter (juce::Colour colour, float amount);

    static constexpr int flashMilliseconds = 180;

private:
    void timerCallback() override;
    void paintStandard (juce::Graphics& g, bool highlighted, bool down);
    void paintModal (juce::Graphics& g, bool highlighted, bool down);
    juce::Font textFont() const;

    bool flashActive = false, useCustomFill = false, modalStyle = false, useMediumFont = false;
    float fontHeight = 12.0f;
    bool useCustomTextColour = false;
    juce::Colour customTextColour;
    std::unique_ptr<juce::Drawable> icon;
    float iconSize = 0.0f, iconGap = 0.0f;
    std::unique_ptr<juce::Drawable> caption;
    float captionHeight = 0.0f, captionYOffset = 0.0f;
    juce::Colour fillColour, fillHighlightColour, fillDownColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerActionButton)
};
