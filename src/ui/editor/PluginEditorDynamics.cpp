/*
 * Turns kit dynamics on and off, applies the overlay's edits and keeps the selector in step with
 * the processor. Both kinds of edit go through one helper that changes and limits the state under
 * stateLock, then syncs the bindings and announces the change. The selector is refreshed from the
 * processor afterwards, with a flag that stops this push from being handled as a new choice.
 */
#include "ui/editor/PluginEditor.h"

#include "ui/kit/KeyboardFocus.h"

// The edit runs while the spin lock is held, so it must be short and must not take stateLock
// itself, which would wait forever.
void applyKitDynamicsEdit (PLOVEKAudioProcessor& processor, const std::function<void (PLOVEKAudioProcessor::KitDynamicState&)>& edit)
{
    {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        auto& dynamics = processor.kitDynamics;
        edit (dynamics);
        // The audio thread must never see an amount outside 0..1, so the limit goes in the same section.
        const auto limit = [] (float& amount) { amount = amount < 0.0f ? 0.0f : juce::jmin (amount, 1.0f); };
        // An amount of -0.2 becomes 0 and 1.3 becomes 1. The row weightings are limited in place
        // too, through the reference that weighting returns.
        limit (dynamics.dynamicOverallAmount);
        for (int row = 0; row < DynamicModeOverlay::numRows; ++row)
            limit (DynamicModeOverlay::weighting (dynamics, row));
    }
    processor.syncAutomationBindingRangeFromState (processor.kitDynamicsBindingRange);
    processor.sendChangeMessage();
}

//==============================================================================
void PLOVEKAudioProcessorEditor::handleDynamicsSelection (int index)
{
    // Without this, a refresh that moves the selector to index 1 could come back as a choice and
    // open the overlay.
    if (refreshingDynamicControls)
        return;
    applyKitDynamicsEdit (audioProcessor, [index] (PLOVEKAudioProcessor::KitDynamicState& s) { s.dynamicEnabled = index == 1; });
    refreshDynamicControls();
    if (index == 1)
        showDynamicModeOverlay();
}

void PLOVEKAudioProcessorEditor::applyKitDynamicsFromOverlay (const PLOVEKAudioProcessor::KitDynamicState& state)
{
    applyKitDynamicsEdit (audioProcessor, [&state] (PLOVEKAudioProcessor::KitDynamicState& s) { s = state; });
    refreshDynamicControls();
}

void PLOVEKAudioProcessorEditor::showDynamicModeOverlay()
{
    PLOVEKAudioProcessor::KitDynamicState current;
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        current = audioProcessor.kitDynamics;
    }
    // The overlay gets its own copy before it is shown, so it opens on the processor's present
    // values.
    dynamicModeOverlay.setDynamicState (current);

    dynamicModeOverlay.setVisible (true);
    if (dynamicModeOverlay.onVisibilityChanged)
        dynamicModeOverlay.onVisibilityChanged (true);
    dynamicModeOverlay.toFront (false);
    // JUCE calls resized only when the size changes, not on showing, so the layout is run by hand.
    dynamicModeOverlay.resized();
    dynamicModeOverlay.repaint();
    // Escape closes it, so it takes the keys.
    if (dynamicModeOverlay.isShowing())
        tamzo::ui::takeKeyboardFocus (dynamicModeOverlay);
    // Comes last so that the editor's own front-to-back order settles what toFront has just
    // changed.
    updateOverlayZOrder();
}

void PLOVEKAudioProcessorEditor::refreshDynamicControls()
{
    bool enabled = false;
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        enabled = audioProcessor.kitDynamics.dynamicEnabled;
    }

    // The setter restores the flag on every way out, including the early return for an empty
    // selector.
    const juce::ScopedValueSetter<bool> guard (refreshingDynamicControls, true);
    const int items = dynamicsSelector.getItems().size();
    if (items == 0)
        return;
    // A selector with a single item always gets index 0, even when dynamics are on.
    const int wanted = juce::jmin (items - 1, enabled ? 1 : 0);
    if (wanted != dynamicsSelector.getSelectedIndex())
    {
        dynamicsSelector.setSelectedIndex (wanted);
        if (dynamicsSelector.onChange)
            dynamicsSelector.onChange (wanted);
    }
}
