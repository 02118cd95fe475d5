#pragma once

#include "processor/PluginProcessor.h"
#include "ui/kit/ImageSlidersAndToggles.h"
#include "ui/kit/SequencerActionButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The kit dynamics editor over the whole window: the overall amount and the seven drum weightings.
// Every edit is passed on at once; SAVE, X, Escape and a press outside the panel only close it.
class DynamicModeOverlay : public juce::Component
{
public:
    using KitDynamicState = PLOVEKAudioProcessor::KitDynamicState;
    static constexpr int numRows = 7;
    static const std::array<const char*, numRows> rowNames;

    DynamicModeOverlay();
    ~DynamicModeOverlay() override;

    // The whole edited state after every edit.
    std::function<void (const KitDynamicState&)> onStateChanged;
    // False when the overlay hid itself; true when its owner showed it.
    std::function<void (bool)> onVisibilityChanged;

    juce::Label titleLabel, descriptionLabel, overallTitleLabel, weightingsDescriptionLabel, weightingsTitleLabel, overallValueLabel;
    MasterVolumeSliderComponent overallSlider;
    std::array<juce::Label, numRows> rowNameLabels, rowValueLabels;
    std::array<MasterVolumeSliderComponent, numRows> rowSliders;
    SequencerActionButton resetButton, saveButton, closeButton;

    // Shows a state without reporting it back.
    void setDynamicState (const KitDynamicState& newState);
    const KitDynamicState& getDynamicState() const { return state; }
    void updateValueLabels();

    // The panel inside the overlay's bounds.
    juce::Rectangle<int> getPanelBounds() const;

    // Weighting i of a state, in row order (kick first, cymbal/crash last).
    static float& weighting (KitDynamicState& s, int row);
    static float weighting (const KitDynamicState& s, int row);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    void editOverall (float value);
    void editWeighting (int row, float value);
    void resetWeightings();
    void close();
    void reportState();

    KitDynamicState state;
    bool suppressCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicModeOverlay)
};

// Changes the processor's kit dynamics in place, keeps its amounts within 0..1, tells the host and
// sends a change message. The lock is held for the edit only.
void applyKitDynamicsEdit (PLOVEKAudioProcessor& processor, const std::function<void (PLOVEKAudioProcessor::KitDynamicState&)>& edit);

// The compact dynamics switch, with or without its panel background. The window keeps two for the
// layouts that show one; neither shows in the present views.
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
