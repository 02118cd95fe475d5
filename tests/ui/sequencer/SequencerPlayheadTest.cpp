/*
 * Drives the panel's playhead animation by hand and checks its glow, pulse, shown bar, timer rate
 * and repainted areas. Two sources of time are kept apart: audio blocks move the processor's
 * displayed step, and tick moves the panel's clock and calls its timer callback. A test therefore
 * plays to a step first and then ticks, as the panel takes up a new step only in a tick. The last
 * fixture uses neither and lets the real timer run in an editor window.
 */
#include "ui/sequencer/SequencerTestSupport.h"

#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>

using Pattern = PLOVEKAudioProcessor::Pattern;

namespace
{
constexpr double tickMs = 1000.0 / 30.0;
}

// The panel's animation on a clock the test steps, over a processor whose blocks the test runs.
class GuiSequencerPlayhead : public tamzo::test::SequencerPanelTest
{
protected:
    GuiSequencerPlayhead()
    {
        // 441 samples at 44100 Hz make a block 10 ms long. With its clock replaced, the panel sees
        // just the time that the tests let pass, however slow the machine is.
        processor->prepareToPlay (44100.0, 441);
        panel->clock = [this] { return nowMs; };
    }

    ~GuiSequencerPlayhead() override { processor->releaseResources(); }

    // One timer tick after the given milliseconds of the test's clock.
    void tick (double milliseconds = tickMs)
    {
        nowMs += milliseconds;
        panel->timerCallback();
    }

    // Runs blocks of the playing processor until its displayed step is the wanted one.
    void playUntilStep (int step)
    {
        tamzo::test::BlockRunner runner (*processor);
        // Runs no block if the step is already shown. The limit of 2000 blocks, or 20 seconds of
        // audio, turns a transport that stands still into a failure instead of an endless loop.
        // The ASSERT leaves only this helper, and the calling test goes on.
        for (int blocks = 0; blocks < 2000 && processor->displayedStep.load() != step; ++blocks)
            runner.runBlock (441);
        ASSERT_EQ (processor->displayedStep.load(), step);
    }

    void setPlaying (bool playing)
    {
        tamzo::test::editLiveState (*processor, [playing] (PLOVEKAudioProcessor& p) { p.transportPlaying = playing; });
    }

    float glow (int lane, int column) const { return panel->grid.glow[(size_t) lane][(size_t) column]; }

    double nowMs = 1000.0;
};

TEST_F (GuiSequencerPlayhead, GlowRisesFastFallsSlowerAndAStalledTickIsLimited)
{
    show (*panel);
    setPlaying (true);
    playUntilStep (0);
    // 40 ticks are 1.33 seconds. At a rate of 24 per second exp (-32) of the distance is left, too
    // little to show in a float near 1.
    for (int i = 0; i < 40; ++i)
        tick();
    ASSERT_FLOAT_EQ (glow (0, 0), 1.0f);
    ASSERT_EQ (panel->grid.playheadColumns[0], 0);

    playUntilStep (1);
    tick();
    // A tick covers the share 1 - exp (-rate x seconds) of the way to the target. Rising at 24
    // gives 1 - exp (-0.8) = 0.551, and falling at 14 leaves exp (-0.467) = 0.627.
    EXPECT_NEAR (glow (0, 1), 1.0 - std::exp (-24.0 / 30.0), 0.002) << "about 55 % after one tick";
    EXPECT_NEAR (glow (0, 0), std::exp (-14.0 / 30.0), 0.002) << "about 63 % kept";
    EXPECT_NEAR (glow (8, 1), glow (0, 1), 1.0e-6) << "every lane of the same length alike";
    EXPECT_FLOAT_EQ (glow (0, 2), 0.0f);

    // Five seconds of stall animate as a tenth of a second: close to the targets, never past them.
    const float before = glow (0, 1);
    playUntilStep (2);
    tick (5000.0);
    // With 0.1 seconds counted, the new column reaches 1 - exp (-24 x 0.1) = 0.909 and the old one
    // keeps exp (-14 x 0.1) = 0.247 of its glow.
    EXPECT_NEAR (glow (0, 2), 1.0 - std::exp (-2.4), 0.002);
    EXPECT_NEAR (glow (0, 1), before * std::exp (-1.4), 0.002);
}

TEST_F (GuiSequencerPlayhead, AStoppedPlayheadKeepsItsGlowWhileThePulseFadesToExactlyZero)
{
    show (*panel);
    setPlaying (true);
    playUntilStep (3);
    tick();
    setPlaying (false);
    EXPECT_EQ (panel->grid.secondsSinceColumnChange, 0.0);

    for (int i = 0; i < 30; ++i) // one second after the step change
        tick();
    EXPECT_GT (panel->grid.pulseAmount, 0.5f) << "the pulse holds for a second";
    for (int i = 0; i < 60; ++i)
        tick();
    // Compared exactly, because a plain exponential fade would leave a small remainder and the
    // panel could not settle.
    EXPECT_EQ (panel->grid.pulseAmount, 0.0f);
    EXPECT_EQ (glow (0, 3), 1.0f);
    EXPECT_EQ (glow (0, 2), 0.0f);
}

TEST_F (GuiSequencerPlayhead, LanesOfOtherLengthsShowTheirOwnPlayheadOnlyInTheirOwnBar)
{
    setPattern ([] (Pattern& p)
                {
                    p.patternBars = 2;
                    p.lanes[1].activeLength = 4;
                    p.lanes[2].activeLength = 24;
                });
    show (*panel);
    setPlaying (true);

    // Step 5: the kick on column 5 of bar 1, the four-step lane on its step 1, the 24-step lane on 5.
    playUntilStep (5);
    tick();
    EXPECT_EQ (panel->grid.displayedBar, 0);
    EXPECT_EQ (panel->grid.playheadColumns[0], 5);
    EXPECT_EQ (panel->grid.playheadColumns[1], 1);
    EXPECT_EQ (panel->grid.playheadColumns[2], 5);

    // Step 20 of the 32-step loop shows bar 2; only the 24-step lane is there, on column 4.
    playUntilStep (20);
    tick();
    // 20 / 16 = 1 is the second bar, and each lane wraps by its own length. 20 % 16 = 4 and 20 % 4
    // = 0 fall in the first bar, so both lanes get -1 for no playhead, while 20 % 24 = 20 is
    // column 20 - 16 = 4.
    EXPECT_EQ (panel->grid.displayedBar, 1);
    EXPECT_EQ (panel->grid.playheadColumns[0], -1) << "a 16-step lane repeats its first bar";
    EXPECT_EQ (panel->grid.playheadColumns[1], -1) << "a four-step lane never reaches the second bar";
    EXPECT_EQ (panel->grid.playheadColumns[2], 4);

    // Step 28: the 24-step lane has wrapped to its step 4, which lies in bar 1: no playhead on bar 2.
    playUntilStep (28);
    tick();
    EXPECT_EQ (panel->grid.displayedBar, 1);
    EXPECT_EQ (panel->grid.playheadColumns[2], -1);
    // Column 4 of the 24-step lane was lit at step 20, so it needs time to fade before the exact
    // comparison with 0.
    for (int i = 0; i < 40; ++i)
        tick();
    for (int k = 0; k < tamzo::maxStepsPerLane; ++k)
    {
        EXPECT_EQ (glow (1, k), 0.0f) << k;
        EXPECT_EQ (glow (2, k), 0.0f) << k;
    }
}

TEST_F (GuiSequencerPlayhead, ALaneOfFourLightsOnlyItsFourColumns)
{
    setPattern ([] (Pattern& p) { p.lanes[3].activeLength = 4; });
    show (*panel);
    setPlaying (true);
    for (int step = 0; step < 16; ++step)
    {
        playUntilStep (step);
        tick();
        EXPECT_EQ (panel->grid.playheadColumns[3], step % 4) << step;
        for (int k = 4; k < 16; ++k)
            ASSERT_EQ (glow (3, k), 0.0f) << step << " " << k;
    }
}

TEST_F (GuiSequencerPlayhead, RatesFollowTheTransportsAndHidingStopsTheTimerAndClearsHover)
{
    show (*panel);
    EXPECT_EQ (panel->getTimerRateHz(), SequencerPanel::idleRateHz);

    setPlaying (true);
    tick();
    EXPECT_EQ (panel->getTimerRateHz(), SequencerPanel::fastRateHz);
    setPlaying (false);
    processor->hostPlaying.store (true);
    // A direct call, so the new rate is tested without a tick.
    panel->updateTimerForVisibility();
    EXPECT_EQ (panel->getTimerRateHz(), SequencerPanel::fastRateHz) << "the host transport counts too";
    processor->hostPlaying.store (false);
    tick();
    EXPECT_EQ (panel->getTimerRateHz(), SequencerPanel::idleRateHz);

    panel->setSectionHoverState (true, true);
    panel->setVisible (false);
    EXPECT_EQ (panel->getTimerRateHz(), 0);
    EXPECT_FALSE (panel->isTopSectionHovered());
    EXPECT_FALSE (panel->isLowerSectionHovered());

    // Hidden, a stray tick only confirms the stop.
    tick();
    EXPECT_EQ (panel->getTimerRateHz(), 0);
    panel->setVisible (true);
    EXPECT_EQ (panel->getTimerRateHz(), SequencerPanel::idleRateHz);
}

TEST_F (GuiSequencerPlayhead, TicksRepaintOnlyChangedCellsAndASettledTickNothing)
{
    show (*panel);
    setPlaying (true);
    playUntilStep (0);
    // The pulse holds for a second before it fades, so waiting for the glow alone would be too
    // short; 120 ticks are 4 seconds.
    for (int i = 0; i < 120; ++i) // the pulse too has settled
        tick();

    std::vector<juce::Rectangle<int>> painted;
    panel->grid.repaintProbe = [&] (juce::Rectangle<int> area) { painted.push_back (area); };
    tick();
    EXPECT_TRUE (painted.empty()) << "a settled tick paints nothing";

    playUntilStep (1);
    tick();
    const auto oldCell = panel->grid.geometry().cell (0, 0), newCell = panel->grid.geometry().cell (0, 1);
    ASSERT_EQ ((int) painted.size(), 2 * SequencerPanel::numLanes) << "old and new cell of every lane";
    for (const auto& area : painted)
    {
        EXPECT_LE (area.getWidth(), oldCell.getWidth() + 4);
        // Both candidate cells are moved to this area's own row, 2 pixels below its top, so one
        // check serves every lane.
        EXPECT_TRUE (area.contains (oldCell.withY (area.getY() + 2)) || area.contains (newCell.withY (area.getY() + 2)));
    }

    // ROLL mode repaints whole rows; a change of the shown bar the whole grid.
    panel->grid.editMode = 2;
    painted.clear();
    playUntilStep (2);
    tick();
    ASSERT_FALSE (painted.empty());
    EXPECT_GE (painted.front().getWidth(), panel->grid.geometry().cell (0, 15).getRight() - oldCell.getX());

    setPattern ([] (Pattern& p) { p.patternBars = 2; });
    panel->grid.editMode = 0;
    // Emptied after the settings have changed, so that only repaints from the next step and tick
    // are counted.
    painted.clear();
    playUntilStep (16);
    tick();
    ASSERT_FALSE (painted.empty());
    EXPECT_EQ (painted.front(), panel->grid.getLocalBounds());
}

//==============================================================================
class GuiSequencerPlayheadWindow : public tamzo::test::GuiTest
{
protected:
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
};

TEST_F (GuiSequencerPlayheadWindow, AStoppedEmptyPatternGlowsOnColumnZeroAfterASecond)
{
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->pattern = tamzo::test::makeEmptyPattern (16);
    }
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);
    editor.panelSwitcher.onChange (1);
    // No clock is turned here: the panel's own timer runs while messages are pumped. The transport
    // is stopped, so the playhead rests on column 0.
    pump (1100);

    const auto& grid = editor.sequencerPanel.grid;
    const auto origin = boundsIn (grid, editor).getPosition();
    // A busy machine's timers fire late: wait for the glow to finish rising before reading it.
    const auto firstCell = grid.geometry().cell (0, 0).getCentre() + origin;
    // Polls until the first cell has its full glow colour and gives up after 3 seconds. The
    // outcome is not tested here, as the loop below reports each cell that is wrong.
    pumpUntil ([&] { return snapshot (editor).getPixelAt (firstCell.x, firstCell.y) == juce::Colour (0xff202020); }, 3000.0);
    const auto image = snapshot (editor);
    for (int lane = 0; lane < SequencerPanel::numLanes; ++lane)
        for (int column = 0; column < 16; ++column)
        {
            const auto centre = grid.geometry().cell (lane, column).getCentre() + origin;
            EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colour (column == 0 ? 0xff202020 : 0xff101010))
                << lane << " " << column;
        }
}
