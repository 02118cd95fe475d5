#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The envelope editor of the sound panel: three or four vertical bars side by side, one per stage,
// each filled from the bottom by its value, with the stage letter under it. A vertical drag inside a
// bar sets that stage. It knows nothing of voices: the owner pushes values, lane count and letters in
// and receives each edit through onChange.
class EnvelopePlaceholderComponent : public juce::Component
{
public:
    EnvelopePlaceholderComponent() = default;
    ~EnvelopePlaceholderComponent() override;

    std::function<void (int lane, float value)> onChange;
    std::function<juce::String (int lane, float value)> valueToText;

    // Reloads the letter drawings only when the names change.
    void setLaneLabelAssets (std::vector<juce::String> assetNames);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Written by the owner, which repaints after a change.
    std::array<float, 4> values { 0.08f, 0.26f, 0.28f, 0.22f };
    juce::StringArray laneLabels { "A", "D", "S", "R" };
    int laneCount = 4;
    int activeLane = -1;
    bool dragging = false;

    const std::vector<juce::String>& getLaneLabelAssets() const { return laneLabelAssets; }
    float getLabelHeight() const { return labelHeight; }

    // Lane geometry of the current size: x and width of lane i of the lanes in use.
    struct LaneSpan
    {
        int x = 0, width = 0;
    };
    int usedLaneCount() const { return juce::jlimit (1, 4, laneCount); }
    LaneSpan laneSpan (int lane) const;

private:
    void updateFromMouse (juce::Point<int> position, float y);

    std::vector<juce::String> laneLabelAssets;
    std::vector<std::unique_ptr<juce::Drawable>> laneLabelDrawables;
    float labelHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopePlaceholderComponent)
};
