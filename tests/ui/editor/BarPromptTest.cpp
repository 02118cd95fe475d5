/*
 * Drives the bar-count selector and the "ADD BAR 2" prompt in a live editor, then checks the
 * pattern, the parameters, the host gestures and the change messages. The fixture starts from an
 * empty one-bar pattern; tests edit the live state, click the selector, answer the prompt if it
 * opens and read the pattern back under the state lock. Going to two bars asks first when bar 2
 * counts as empty and switches at once when it has content. Recorders are attached after the setup
 * edits, so that their counts cover just the action under test.
 */
#include "parameters/BindingTestSupport.h"
#include "support/BlockRunner.h"
#include "support/ChangeMessageCounter.h"
#include "support/EditorFixtures.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
using StepData = PLOVEKAudioProcessor::StepData;
using R = juce::Rectangle<int>;

// Floats are compared exactly, which works because a copied or reset step holds the very same
// values. A field added to StepData has to be added here too, or the copy and clear checks would
// miss it.
bool sameStep (const StepData& a, const StepData& b)
{
    return a.active == b.active && a.velocity == b.velocity && a.pitch == b.pitch && a.rollGlueLength == b.rollGlueLength
           && a.rollDivision == b.rollDivision && a.rollTiming == b.rollTiming;
}

// Bar 1 of every lane holds something different in each step.
void fillFirstBar (PLOVEKAudioProcessor& p)
{
    for (int lane = 0; lane < tamzo::numVoices; ++lane)
        for (int s = 0; s < 16; ++s)
        {
            auto& step = p.pattern.lanes[(size_t) lane].steps[(size_t) s];
            // The active steps shift from lane to lane: lane 0 has 0, 3, 6 and so on, lane 1 has
            // 2, 5, 8. Velocity climbs from 0.1 to 0.85 along the bar and pitch depends on the
            // lane, so a copy from the wrong step or lane does not compare equal.
            step.active = (s + lane) % 3 == 0;
            step.velocity = 0.1f + 0.05f * (float) s;
            step.pitch = 0.2f + 0.01f * (float) lane;
        }
}
} // namespace

class GuiBarPrompt : public tamzo::test::GuiTest
{
protected:
    void SetUp() override
    {
        tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p) { p.pattern = tamzo::test::makeEmptyPattern (16); });
        editor.refreshFromProcessorState (EditorRefreshFlags::refreshAll);
        show (editor);
        editor.panelSwitcher.onChange (1);
        pump (20);
    }

    void chooseBars (int index)
    {
        auto& selector = editor.barCountSelector;
        // Aims at the middle of the left half for one bar and of the right half for two.
        click (selector, { (float) selector.getWidth() * (index == 0 ? 0.25f : 0.75f), (float) selector.getHeight() / 2.0f });
        pump (20);
    }

    void answer (int button)
    {
        auto& prompt = editor.barPromptOverlay;
        // A failed ASSERT leaves this helper but not the calling test, which carries on without
        // the click.
        ASSERT_TRUE (prompt.isVisible());
        click (prompt.buttons[(size_t) button], { 20.0f, 12.0f });
        pump (20);
    }

    PLOVEKAudioProcessor::Pattern pattern()
    {
        // The returned copy is made before the lock is released, so callers can read it without
        // holding the lock.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        return processor->pattern;
    }

    float parameterValue (size_t binding) { return processor->automationBindings[binding].parameter->getValue(); }

    // Declaration order matters: the home exists before the processor is made, and the editor,
    // which refers to the processor, is destroyed before it.
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    PLOVEKAudioProcessorEditor editor { *processor, tamzo::test::quietLibraryScan() };
};

TEST_F (GuiBarPrompt, AnEmptySecondBarAsksFirstAndEscapeChangesNothing)
{
    tamzo::test::ChangeMessageCounter messages (*processor);
    auto& prompt = editor.barPromptOverlay;
    chooseBars (1);

    ASSERT_TRUE (prompt.isVisible());
    const auto selector = editor.barCountSelector.getBounds();
    // Centred under the selector with a gap of 6; 110 is half the prompt's width.
    EXPECT_EQ (prompt.getBounds(), R (selector.getCentreX() - 110, selector.getBottom() + 6, 220, 108));
    EXPECT_EQ (prompt.messageLabel.getText(), "ADD BAR 2");
    EXPECT_EQ (prompt.buttons[0].getButtonText(), "EMPTY");
    EXPECT_EQ (prompt.buttons[1].getButtonText(), "COPY BAR 1");
    EXPECT_EQ (prompt.messageLabel.getBounds(), R (20, 20, 180, 18));
    // Two buttons of 88 with a gap of 4 span 20 to 200, the same width as the label above them.
    EXPECT_EQ (prompt.buttons[0].getBounds(), R (20, 50, 88, 38));
    EXPECT_EQ (prompt.buttons[1].getBounds(), R (112, 50, 88, 38));
    EXPECT_EQ (editor.getIndexOfChildComponent (&prompt), editor.getNumChildComponents() - 1) << "in front";
    pumpUntil ([&] { return editor.barCountSelector.getSelectedIndex() == 0; });
    EXPECT_EQ (editor.barCountSelector.getSelectedIndex(), 0) << "the selector waits for the answer";
    EXPECT_EQ (pattern().patternBars, 1);

    // Shift-Escape is no answer; Escape closes without one.
    EXPECT_FALSE (prompt.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (prompt.isVisible());
    EXPECT_TRUE (prompt.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (prompt.isVisible());
    EXPECT_FALSE (prompt.resultCallback);
    pump (20);
    EXPECT_EQ (pattern().patternBars, 1);
    EXPECT_EQ (pattern().lanes[0].activeLength, 16);
    EXPECT_EQ (messages.count(), 0);
}

TEST_F (GuiBarPrompt, CopyBarOneFillsBarTwoAndTellsTheHost)
{
    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p)
    {
        fillFirstBar (p);
        // Lane 3 is already longer than two bars and lane 4 shorter than one. The switch raises
        // shorter lengths to 32 and leaves the 40 alone.
        p.pattern.lanes[3].activeLength = 40;
        p.pattern.lanes[4].activeLength = 7;
    });
    // Brings the parameters in line with the edited state before the recorder exists, so the
    // gestures counted below come from the switch to two bars.
    processor->syncAutomationParametersFromState (false);
    const auto before = pattern();
    tamzo::test::HostRecorder host (*processor);
    tamzo::test::ChangeMessageCounter messages (*processor);

    chooseBars (1);
    answer (1);

    const auto after = pattern();
    EXPECT_EQ (after.patternBars, 2);
    for (int lane = 0; lane < tamzo::numVoices; ++lane)
    {
        const auto& l = after.lanes[(size_t) lane];
        for (int s = 0; s < 16; ++s)
            EXPECT_TRUE (sameStep (l.steps[(size_t) s + 16], before.lanes[(size_t) lane].steps[(size_t) s])) << lane << " " << s;
        EXPECT_EQ (l.activeLength, lane == 3 ? 40 : 32) << lane;
    }
    pumpUntil ([&] { return editor.barCountSelector.getSelectedIndex() == 1; });
    EXPECT_EQ (editor.barCountSelector.getSelectedIndex(), 1);
    EXPECT_EQ (messages.count(), 1);

    // Every changed host parameter moved once, inside its own gesture.
    std::map<int, int> begins, ends;
    for (auto index : host.gestureBegins)
        ++begins[index];
    for (auto index : host.gestureEnds)
        ++ends[index];
    EXPECT_EQ (begins, ends);
    for (const auto& [index, count] : begins)
        EXPECT_EQ (count, 1) << index;
    // juce::SpinLock is not re-entrant, so a host that called back into code taking the state lock
    // during a notification would hang if the lock were still held.
    EXPECT_EQ (host.callbacksWithStateLockHeld, 0);

    for (int lane = 0; lane < tamzo::numVoices; ++lane)
    {
        const auto lengthParameter = processor->automationBindings[processor->laneLengthBindingIndex[(size_t) lane]].parameter;
        EXPECT_EQ (begins.count (lengthParameter->getParameterIndex()), lane == 3 ? 0u : 1u) << lane;
        for (int s = 16; s < 32; ++s)
        {
            // Bindings come three to a step, with on/off first. Lane 0's step 19 sits at offset 57
            // and copies the active step 3, so it has one gesture; step 18 copies the inactive
            // step 2 and has none.
            const auto on = processor->laneStepBindingStart[(size_t) lane] + 3 * (size_t) s;
            const bool active = after.lanes[(size_t) lane].steps[(size_t) s].active;
            EXPECT_EQ (parameterValue (on) > 0.5f, active) << lane << " " << s;
            EXPECT_EQ (begins.count (processor->automationBindings[on].parameter->getParameterIndex()), active ? 1u : 0u);
        }
    }
}

TEST_F (GuiBarPrompt, EmptyClearsBarTwo)
{
    // Glues and rolls the pattern would drop anyway leave bar 2 counted as empty.
    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p)
    {
        fillFirstBar (p);
        p.pattern.lanes[2].steps[20].rollGlueLength = 5;
        p.pattern.lanes[2].steps[21].rollDivision = 7;
    });
    chooseBars (1);
    answer (0);

    auto after = pattern();
    EXPECT_EQ (after.patternBars, 2);
    for (const auto& lane : after.lanes)
    {
        EXPECT_EQ (lane.activeLength, 32);
        for (int s = 16; s < 32; ++s)
            EXPECT_TRUE (sameStep (lane.steps[(size_t) s], StepData {})) << s;
    }

    // EMPTY resets whatever inactive content bar 2 had.
    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p)
    {
        p.pattern.patternBars = 1;
        p.pattern.lanes[5].steps[18].velocity = 0.3f;
        p.pattern.lanes[5].steps[19].pitch = 0.9f;
    });
    // Called directly with no prompt open, so the check does not depend on whether these values
    // would have brought one up.
    editor.handleBarPromptResult (0);
    after = pattern();
    EXPECT_TRUE (sameStep (after.lanes[5].steps[18], StepData {}));
    EXPECT_TRUE (sameStep (after.lanes[5].steps[19], StepData {}));
}

TEST_F (GuiBarPrompt, BarTwoWithContentSwitchesAtOnceBothWays)
{
    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p)
    {
        p.pattern.patternBars = 2;
        for (auto& lane : p.pattern.lanes)
            lane.activeLength = 32;
        p.pattern.lanes[1].activeLength = 24;
        p.pattern.lanes[0].steps[17].active = true;
    });
    processor->syncAutomationParametersFromState (false);
    editor.refreshFromProcessorState (EditorRefreshFlags::refreshAll);
    pump (20);
    tamzo::test::ChangeMessageCounter messages (*processor);
    tamzo::test::HostRecorder host (*processor);

    chooseBars (0);
    auto after = pattern();
    EXPECT_EQ (after.patternBars, 1);
    // One bar cuts the 24 to 16, and the old length is not remembered: going back to two bars
    // below gives 32.
    EXPECT_EQ (after.lanes[1].activeLength, 16);
    EXPECT_TRUE (after.lanes[0].steps[17].active) << "bar 2 keeps its steps";
    EXPECT_EQ (messages.count(), 1);
    EXPECT_EQ (host.gestureBegins.size(), (size_t) tamzo::numVoices) << "one lane length each";

    chooseBars (1);
    EXPECT_FALSE (editor.barPromptOverlay.isVisible());
    after = pattern();
    EXPECT_EQ (after.patternBars, 2);
    EXPECT_EQ (after.lanes[1].activeLength, 32);
    EXPECT_EQ (messages.count(), 2);

    // The same choice again changes nothing and says nothing; the selector only reports a change, so
    // the handler is asked directly.
    host.clear();
    editor.handleBarCountSelection (1);
    // A refresh is still requested although nothing changed; the flags are read before messages
    // are pumped again.
    EXPECT_EQ (editor.getPendingRefreshFlags() & 5, 5);
    EXPECT_EQ (messages.count(), 2);
    EXPECT_TRUE (host.changes.empty());
    EXPECT_EQ (pattern().patternBars, 2);
}

TEST_F (GuiBarPrompt, AnInactiveStepAtFullVelocityCountsAsContent)
{
    // Step 31 is the last of bar 2, so the search for content has to reach the end of the bar.
    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p) { p.pattern.lanes[8].steps[31].velocity = 1.0f; });
    chooseBars (1);
    EXPECT_FALSE (editor.barPromptOverlay.isVisible());
    EXPECT_EQ (pattern().patternBars, 2);

    // One bar while one bar: nothing to do.
    tamzo::test::ChangeMessageCounter messages (*processor);
    chooseBars (0);
    chooseBars (0);
    // The message comes from the first click, which goes from two bars to one; the second finds
    // one bar already set.
    EXPECT_EQ (messages.count(), 1);
}

TEST_F (GuiBarPrompt, ThePromptStaysInsideTheWindow)
{
    const auto selector = editor.barCountSelector.getBounds();
    // Near the bottom right corner the usual place below the selector would run past both edges of
    // the window.
    editor.barCountSelector.setBounds (selector.withPosition (editor.getWidth() - 60, editor.getHeight() - 40));
    editor.showBarActivationPrompt();
    // The prompt is pushed left until its right edge meets the window's, and it flips above the
    // selector: 114 is its height of 108 plus the gap of 6.
    EXPECT_EQ (editor.barPromptOverlay.getBounds(), R (editor.getWidth() - 220, editor.getHeight() - 40 - 114, 220, 108));
    editor.barPromptOverlay.dismiss();
    editor.barCountSelector.setBounds (selector);
}
