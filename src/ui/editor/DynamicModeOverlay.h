#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The kit dynamics editor over the whole window: the overall amount and the seven drum weightings.
class DynamicModeOverlay : public juce::Component
{
public:
    DynamicModeOverlay() { setVisible (false); }

    // The whole edited state after every edit.
    std::function<void (const PLOVEKAudioProcessor::KitDynamicState&)> onStateChanged;
    // False when the overlay hid itself; true when its owner showed it.
    std::function<void (bool)> onVisibilityChanged;

    // Shows the processor's kit dynamics without reporting them back.
    void setDynamicState (const PLOVEKAudioProcessor::KitDynamicState& state) { dynamicState = state; }
    const PLOVEKAudioProcessor::KitDynamicState& getDynamicState() const { return dynamicState; }

private:
    PLOVEKAudioProcessor::KitDynamicState dynamicState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicModeOverlay)
};

// The compact dynamics switch, with or without its panel background.
class DynamicControlComponent : public juce::Component
{
public:
    DynamicControlComponent() = default;

    void setShowsPanelBackground (bool shouldShow) { showsPanelBackground = shouldShow; }
    bool getShowsPanelBackground() const { return showsPanelBackground; }

private:
    bool showsPanelBackground = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicControlComponent)
};
