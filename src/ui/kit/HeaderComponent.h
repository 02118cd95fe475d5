#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The strip at the top of the editor with the product logo. Clicking the logo calls onLogoClick;
// triggerGlitch makes slices of the logo jump sideways with coloured flashes for 180 ms. While no
// glitch runs the header is buffered to an image.
class HeaderComponent : public juce::Component, private juce::Timer
{
public:
    HeaderComponent();
    ~HeaderComponent() override;

    struct GlitchSlice
    {
        int y = 0, height = 0;
        float xShift = 0.0f, alpha = 1.0f;
        juce::Colour accentColour;
        bool accent = false;
    };

    std::function<void()> onLogoClick;

    void triggerGlitch();
    void generateGlitchSlices();

    bool isGlitchActive() const { return glitchActive; }
    int getSliceCount() const { return sliceCount; }
    const std::array<GlitchSlice, 12>& getSlices() const { return slices; }
    juce::Rectangle<int> getLogoHitArea() const { return logoHitArea; }
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

    static constexpr int glitchMilliseconds = 180;
    static constexpr int glitchTickMilliseconds = 16;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    void timerCallback() override;
    void endGlitch (bool repaintAfter);
    juce::Rectangle<float> logoBounds() const;

    std::unique_ptr<juce::Drawable> logo;
    juce::Rectangle<int> logoHitArea;
    std::array<GlitchSlice, 12> slices {};
    juce::Random random;
    juce::uint32 glitchStartMs = 0;
    int sliceCount = 0;
    bool glitchActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
};
