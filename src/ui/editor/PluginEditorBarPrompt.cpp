/*
 * Switches the pattern between one and two bars. Choosing two bars while the second holds nothing
 * leaves the pattern alone and opens a prompt, whose answer then clears bar 2 or fills it from bar
 * 1. Both routes change lengths, bar count, roll regions and step clock within one stateLock
 * section, so the audio thread never takes the lock on a half-changed pattern. Automation syncs,
 * the change message and the refresh request follow once the lock is released.
 */
#include "ui/editor/PluginEditor.h"

#include "ui/kit/KitMath.h"

namespace
{
using StepData = PLOVEKAudioProcessor::StepData;
using Pattern = PLOVEKAudioProcessor::Pattern;

constexpr int maxSteps = (int) tamzo::maxStepsPerLane;

bool isOneOf (int value, std::initializer_list<int> values) { return std::find (values.begin(), values.end(), value) != values.end(); }

// A step nobody touched: what a cleared step holds, or a glue or roll the pattern would drop anyway.
bool isUntouchedStep (const StepData& step)
{
    // Glue lengths and divisions outside these lists do not count as edits: a glue length of 1 or
    // 5 leaves a step untouched, while a division of 3 or a timing other than straight marks it as
    // touched even when it is inactive.
    return ! step.active && tamzo::ui::approximatelyEqual (step.velocity, 0.8f) && tamzo::ui::approximatelyEqual (step.pitch, 0.5f)
           && ! isOneOf (step.rollGlueLength, { 2, 3, 4, 6, 8 }) && ! isOneOf (step.rollDivision, { 2, 3, 4, 6, 8, 16 })
           && step.rollTiming == StepData::RollTiming::straight;
}

// Reads the live pattern, so the caller holds stateLock. At 16 steps a bar it checks steps 16 to
// 31 of every lane whatever the lane's active length, so steps kept from an earlier second bar
// count as content and no prompt is needed.
bool secondBarIsEmpty (const Pattern& pattern, int stepsPerBar)
{
    for (const auto& lane : pattern.lanes)
        for (int s = stepsPerBar; s < juce::jmin (2 * stepsPerBar, maxSteps); ++s)
            if (! isUntouchedStep (lane.steps[(size_t) s]))
                return false;
    return true;
}

std::array<int, tamzo::numVoices> laneLengths (const Pattern& pattern)
{
    std::array<int, tamzo::numVoices> lengths {};
    for (size_t lane = 0; lane < lengths.size(); ++lane)
        lengths[lane] = pattern.lanes[lane].activeLength;
    return lengths;
}
} // namespace

//==============================================================================
void PLOVEKAudioProcessorEditor::handleBarCountSelection (int index)
{
    // The refresh's own push of the bar count is no choice of the user's.
    if (refreshingFromProcessor)
        return;

    if (barPromptOverlay.isVisible())
        barPromptOverlay.dismiss();

    const int stepsPerBar = audioProcessor.getSequencerTimingStatus().stepsPerBar;
    // The limit keeps the length arithmetic below on a bar of 1 to 28 steps, even if the timing
    // status reports 0.
    const int spb = juce::jlimit (1, 28, stepsPerBar);
    auto& pattern = audioProcessor.pattern;

    if (index > 0)
    {
        bool empty = false;
        {
            const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
            empty = secondBarIsEmpty (pattern, spb);
        }
        if (empty)
        {
            showBarActivationPrompt();
            return;
        }
    }

    const int bars = index > 0 ? 2 : 1;
    bool changed = false;
    std::array<int, tamzo::numVoices> before {}, after {};
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        // The stored count is brought to 1 or 2 before the comparison, so a stored 0 compares as
        // one bar and choosing one bar then changes nothing.
        pattern.patternBars = pattern.patternBars >= 2 ? 2 : 1;
        changed = pattern.patternBars != bars;
        if (changed)
        {
            // Taken before the lengths move, so that afterwards only lanes whose length really
            // differs are synced.
            before = laneLengths (pattern);
            // At 16 steps a bar, going to two bars raises a length of 12 to 32. Going back to one
            // bar cuts 32 to 16, leaves 12 as it is and turns 0 into 1, so no lane ends up without
            // a step.
            pattern.patternBars = bars;
            // Going back to one bar keeps bar 2's steps: a later second bar brings them back.
            for (auto& lane : pattern.lanes)
                lane.activeLength = bars == 2 ? juce::jmax (lane.activeLength, 2 * spb)
                                              : (lane.activeLength <= 0 ? 1 : juce::jmin (lane.activeLength, spb));
            PLOVEKAudioProcessor::sanitisePatternRollRegions (pattern, stepsPerBar);
            // Runs after the new lengths are set and under the same lock, because the loop it
            // clamps to may just have become shorter.
            audioProcessor.clampStepClockToLoop (spb);
            after = laneLengths (pattern);
        }
    }

    if (changed)
    {
        for (size_t lane = 0; lane < before.size(); ++lane)
            if (before[lane] != after[lane])
                audioProcessor.syncAutomationBindingRangeFromState ({ audioProcessor.laneLengthBindingIndex[lane], 1 });
        audioProcessor.sendChangeMessage();
    }
    // Requested even when the count did not change, so the header is shown again from the
    // processor's state.
    requestRefresh (EditorRefreshFlags::refreshHeader | EditorRefreshFlags::refreshSequencerPanel);
}

void PLOVEKAudioProcessorEditor::showBarActivationPrompt()
{
    constexpr int promptWidth = 220, promptHeight = 108;
    const auto selector = barCountSelector.getBounds();
    const int centre = selector.getX() + selector.getWidth() / 2;
    // The prompt is centred under the selector unless that would pass the right edge. In an 1126
    // wide editor a centre of 1050 would end at 1160, so the prompt starts at 906 instead. The
    // outer limit keeps it from starting left of 0.
    const int left = juce::jmax (0, centre + promptWidth / 2 <= getWidth() ? centre - promptWidth / 2 : getWidth() - promptWidth);
    // Below the selector with a gap of 6 if the full height fits there, otherwise above it with
    // the same gap.
    const int top = selector.getBottom() + promptHeight + 6 <= getHeight() ? selector.getBottom() + 6 : selector.getY() - promptHeight - 6;
    barPromptOverlay.setBounds (left, top, promptWidth, promptHeight);

    // The label order matters: the answer arrives as the position, 0 for EMPTY and 1 for COPY BAR
    // 1. The safe pointer turns an answer that comes after the editor is gone into nothing.
    barPromptOverlay.show ("ADD BAR 2", { "EMPTY", "COPY BAR 1" },
                           [safeThis = juce::Component::SafePointer<PLOVEKAudioProcessorEditor> (this)] (int choice)
                           {
                               if (safeThis != nullptr)
                                   safeThis->handleBarPromptResult (choice);
                           });
    updateOverlayZOrder();
    // The selector goes back to the bar count the pattern still has while the question is open.
    requestRefresh (EditorRefreshFlags::refreshHeader);
}

void PLOVEKAudioProcessorEditor::handleBarPromptResult (int choice)
{
    const int stepsPerBar = audioProcessor.getSequencerTimingStatus().stepsPerBar;
    const int spb = juce::jlimit (1, 28, stepsPerBar);
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        auto& pattern = audioProcessor.pattern;
        for (auto& lane : pattern.lanes)
        {
            // Only 1 copies; every other answer clears the second bar.
            if (choice == 1)
            {
                std::copy_n (lane.steps.begin(), spb, lane.steps.begin() + spb);
            }
            else
            {
                const int first = juce::jmax (stepsPerBar, 1);
                for (int s = first; s < juce::jmin (first + spb, maxSteps); ++s)
                    lane.steps[(size_t) s] = StepData {};
            }
            // Lanes shorter than two bars grow to the full length, so 12 becomes 32 at 16 steps a
            // bar; a longer lane keeps its length.
            lane.activeLength = juce::jmax (lane.activeLength, 2 * spb);
        }
        pattern.patternBars = 2;
        PLOVEKAudioProcessor::sanitisePatternRollRegions (pattern, stepsPerBar);
        audioProcessor.clampStepClockToLoop (spb);
    }

    // Bar 2 may be cut short by the lane's capacity, and the binding range must not run past the
    // lane's last step.
    const int barTwoSteps = juce::jmin (spb, maxSteps - spb);
    for (size_t lane = 0; lane < (size_t) tamzo::numVoices; ++lane)
    {
        audioProcessor.syncAutomationBindingRangeFromState ({ audioProcessor.laneLengthBindingIndex[lane], 1 });
        // Each step takes three consecutive bindings, so at 16 steps a bar the second bar starts
        // 48 after the lane's first step binding.
        audioProcessor.syncAutomationBindingRangeFromState (
            { audioProcessor.laneStepBindingStart[lane] + 3 * (size_t) spb, 3 * (size_t) barTwoSteps });
    }
    audioProcessor.sendChangeMessage();
    requestRefresh (EditorRefreshFlags::refreshHeader | EditorRefreshFlags::refreshSequencerPanel);
}
