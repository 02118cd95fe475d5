/*
 * Tests the header, pad grid, waveform preview and output meter on their own, then wired together
 * in a full editor over a processor. Pointer helpers send events to components on screen, and pump
 * runs the message loop so that timers and repaints take place. Where exact times matter, the test
 * supplies them, as arguments to the meter ballistics or through the editor's clock, and calls
 * timerCallback by hand. Tests that depend on real time use loose bounds or retries instead.
 */
#include "support/BlockRunner.h"
#include "support/GuiTest.h"
#include "support/RepaintRecorder.h"
#include "support/TestEnvironment.h"
#include "ui/editor/MeterBallistics.h"
#include "ui/editor/PluginEditor.h"
#include "ui/kit/HeaderComponent.h"
#include "ui/kit/OutputMeterComponent.h"
#include "ui/kit/PadGridComponent.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/StylisedWaveformPreview.h"

#include <gtest/gtest.h>

using tamzo::test::countPixels;
using tamzo::test::RepaintRecorder;

namespace
{
// Fixed values, seed included, so that two previews given this model can be expected to draw the
// same curve.
StylisedWaveformPreview::Model sampleModel()
{
    StylisedWaveformPreview::Model m;
    m.drumIndex = 1;
    m.transient = 0.7f;
    m.decay = 0.4f;
    m.noise = 0.5f;
    m.body = 0.6f;
    m.overtone = 0.3f;
    m.drive = 0.2f;
    m.sweep = 0.1f;
    m.pitch = 0.5f;
    m.filterCutoff = 0.8f;
    m.filterResonance = 0.3f;
    m.seed = 12345;
    m.signature = 77;
    return m;
}
} // namespace

//==============================================================================
class GuiHeader : public tamzo::test::GuiTest
{
protected:
    HeaderComponent header;
    int clicks = 0;
    void SetUp() override
    {
        header.setSize (1093, 42);
        header.onLogoClick = [this] { ++clicks; };
    }
};

TEST_F (GuiHeader, LogoClicksReachEightPixelsBesideAndSixAboveAndBelow)
{
    show (header);
    snapshot (header);
    const auto hit = header.getLogoHitArea();
    ASSERT_EQ (hit.getX(), -2);
    // Works back from the hit area to the logo: its left edge at -2 is 8 pixels beside a logo that
    // starts at 6, and the same margins come off the other sides.
    const float logoLeft = 6.0f, logoRight = (float) hit.getRight() - 8.0f;
    const float logoTop = (float) hit.getY() + 6.0f, logoBottom = (float) hit.getBottom() - 6.0f;
    const float midY = (logoTop + logoBottom) / 2.0f, midX = (logoLeft + logoRight) / 2.0f;

    // The cases lie close to either side of an edge: 7.5 pixels to the right hits and 9 misses,
    // 5.5 below hits and 7 misses. On the left there is only a hit, at x = 0.5, since a miss would
    // lie outside the component.
    struct Case
    {
        float x, y;
        bool hits;
    } cases[] = { { logoLeft - 5.5f, midY, true },  { logoRight + 7.5f, midY, true }, { midX, logoTop - 5.5f, true },
                  { midX, logoBottom + 5.5f, true }, { logoRight + 9.0f, midY, false }, { midX, logoBottom + 7.0f, false } };
    for (auto& c : cases)
    {
        const int before = clicks;
        click (header, { c.x, c.y });
        pump (450); // no double-click between cases
        EXPECT_EQ (clicks - before, c.hits ? 1 : 0) << c.x << "," << c.y;
    }
}

TEST_F (GuiHeader, GlitchEndsOnTheFirstTickAfter180MillisecondsOrWhenHidden)
{
    show (header);
    header.triggerGlitch();
    EXPECT_TRUE (header.isGlitchActive());
    EXPECT_GE (header.getSliceCount(), 5);
    // pumpUntil returns how many milliseconds it ran, which is checked against the glitch's length
    // below.
    const double ranFor = pumpUntil ([&] { return ! header.isGlitchActive(); });
    EXPECT_FALSE (header.isGlitchActive());
    EXPECT_GE (ranFor, 120.0); // 180 ms, less what an early timer on a busy machine takes off
    EXPECT_EQ (header.getSliceCount(), 0);
    EXPECT_TRUE (header.getCachedComponentImage() != nullptr) << "buffered again while idle";

    header.triggerGlitch();
    pump (20);
    // Hidden after about 20 ms and checked about 60 ms later, well short of 180, so it is the
    // hiding that ends this glitch and not its time.
    header.setVisible (false);
    pump (60);
    EXPECT_FALSE (header.isGlitchActive());
}

TEST (HeaderSlices, HeightsOneToSixAndShiftsNeverZero)
{
    HeaderComponent header;
    header.setSize (400, 42);
    for (int seed = 0; seed < 400; ++seed)
    {
        // A fixed seed for each round makes a failing set of slices repeatable.
        header.setRandomSeed (seed);
        header.generateGlitchSlices();
        ASSERT_GE (header.getSliceCount(), 5);
        ASSERT_LE (header.getSliceCount(), 7);
        for (int i = 0; i < header.getSliceCount(); ++i)
        {
            const auto& slice = header.getSlices()[(size_t) i];
            ASSERT_GE (slice.height, 1);
            ASSERT_LE (slice.height, 6);
            // A slice with no shift would be drawn where it already was and show nothing.
            ASSERT_NE (slice.xShift, 0.0f);
            ASSERT_GE (slice.y, 8);
            // With the lower bound of 8, this keeps slices 8 pixels clear of both edges of the
            // 42-pixel header.
            ASSERT_LE (slice.y + slice.height, 34);
            ASSERT_GE (slice.alpha, 0.82f);
        }
    }

    // Too low for the 8-pixel margins, so there is no room to place a slice; y is then expected to
    // stop at the header's height.
    header.setSize (400, 6);
    header.generateGlitchSlices();
    for (int i = 0; i < header.getSliceCount(); ++i)
        EXPECT_EQ (header.getSlices()[(size_t) i].y, 6);
}

//==============================================================================
class GuiPads : public tamzo::test::GuiTest
{
protected:
    PadGridComponent grid;
    std::vector<int> selections;
    void SetUp() override
    {
        // Nine pads of 117 pixels at a pitch of 122 fill this width exactly: 8 x 122 + 117 = 1093.
        grid.setSize (1093, 120);
        grid.onPadSelected = [this] (int i) { selections.push_back (i); };
    }
};

TEST_F (GuiPads, SelectionClampsAndEveryClickCallsBack)
{
    // The nine pads are numbered 0 to 8, so -3 ends at 0 and 12 at 8.
    grid.setSelectedPad (-3);
    EXPECT_EQ (grid.getSelectedPad(), 0);
    grid.setSelectedPad (12);
    EXPECT_EQ (grid.getSelectedPad(), 8);
    EXPECT_TRUE (grid.getPad (8).isSelected());
    EXPECT_FALSE (grid.getPad (0).isSelected());
    // Selecting from code does not call back; the clicks below do.
    EXPECT_TRUE (selections.empty());

    show (grid);
    click (grid.getPad (4), { 50.0f, 50.0f });
    // Keeps the second click from counting as a double-click.
    pump (450);
    click (grid.getPad (4), { 50.0f, 50.0f });
    // The second click lands on the pad that is already selected and is still reported.
    EXPECT_EQ (selections, std::vector<int> ({ 4, 4 }));
    EXPECT_EQ (grid.getSelectedPad(), 4);

    // The preview sits over the selected pad: (px + 25, 32, 63, 26) for a 117 x 120 pad.
    EXPECT_EQ (grid.getPad (4).getBounds(), juce::Rectangle<int> (488, 0, 117, 120));
    EXPECT_EQ (grid.padPreview.getBounds(), juce::Rectangle<int> (488 + 25, 32, 63, 26));
}

TEST_F (GuiPads, ReleasingOutsideFiresNothingAndEachStateHasItsImage)
{
    show (grid);
    auto& pad = grid.getPad (2);
    EXPECT_EQ (pad.getImageName(), "drum-pad.png");
    move (pad, { 50.0f, 50.0f });
    EXPECT_EQ (pad.getImageName(), "drum-pad-hover.png");
    press (pad, { 50.0f, 50.0f });
    EXPECT_EQ (pad.getImageName(), "drum-pad-active.png");
    // y = 300 is far below the 120-pixel pad, so the button comes up outside it.
    drag (pad, { 50.0f, 300.0f });
    release (pad, { 50.0f, 300.0f });
    EXPECT_TRUE (selections.empty());
    EXPECT_FALSE (pad.isActive());

    // Pad 0 is the selected one from the start, as the abandoned press on pad 2 selected nothing.
    auto& selected = grid.getPad (0);
    move (selected, { 50.0f, 50.0f });
    EXPECT_EQ (selected.getImageName(), "drum-pad-selected-hover.png");
    press (selected, { 50.0f, 50.0f });
    EXPECT_EQ (selected.getImageName(), "drum-pad-selected-active.png");
    release (selected, { 50.0f, 50.0f });
    EXPECT_EQ (selected.getImageName(), "drum-pad-selected-active.png") << "keeps its active look until the pointer leaves";
    moveAway();
    EXPECT_EQ (selected.getImageName(), "drum-pad-selected.png");
}

//==============================================================================
TEST (WaveformPreview, PointCountFollowsTheWidthAndTheCurveIsRepeatable)
{
    // The counts fit the width less 3 pixels on each side, held between 24 and 96: 60 gives 54, 30
    // gives 24, and 200 stops at 96. Below 10 pixels wide, or at a height of 4, there is no curve.
    struct Case
    {
        int w, h, points;
    } cases[] = { { 9, 9, 0 }, { 10, 10, 24 }, { 30, 26, 24 }, { 60, 26, 54 }, { 200, 26, 96 }, { 63, 4, 0 } };
    for (auto& c : cases)
    {
        StylisedWaveformPreview preview;
        // Set before the size, because setting the size builds the paths from the model.
        preview.model = sampleModel();
        preview.setSize (c.w, c.h);
        EXPECT_EQ (preview.getPointCount(), c.points) << c.w << "x" << c.h;
        EXPECT_EQ (preview.getMainPath().isEmpty(), c.points == 0);
    }

    StylisedWaveformPreview a, b;
    a.model = b.model = sampleModel();
    a.setSize (63, 26);
    b.setSize (63, 26);
    EXPECT_TRUE (a.getMainPath() == b.getMainPath());
    const auto bounds = a.getMainPath().getBounds();
    // The space inside the insets is 26 - 6 = 20 pixels high, and the curve may rise above its top
    // by up to 43 percent of that, to -5.6.
    EXPECT_GE (bounds.getY(), 3.0f - 0.43f * 20.0f);
    EXPECT_NEAR (bounds.getX(), 3.0f, 1.0e-4f);
    // The curve spans the width between the insets: 3 to 63 - 3 = 60.
    EXPECT_NEAR (bounds.getRight(), 60.0f, 1.0e-4f);
    EXPECT_TRUE (a.getShadowPath().getBounds().getY() > bounds.getY());

    b.model.seed = 999;
    // Changing the model does not redraw by itself; at an unchanged size the paths must be rebuilt
    // by hand.
    b.rebuildCachedPaths();
    EXPECT_FALSE (a.getMainPath() == b.getMainPath());
}

//==============================================================================
TEST (MeterBallisticsTest, PeaksAndTimesGiveLitCountsAndClipFlags)
{
    using tamzo::ui::MeterBallistics;
    // Turns decibels into a linear peak: -6 dB becomes about 0.501.
    auto db = [] (float decibels) { return std::pow (10.0f, decibels / 20.0f); };

    // One update: the peak fed in, its time, and the lit count and clip flag expected right after
    // it.
    struct Step
    {
        float peak;
        juce::int64 atMs;
        int lit;
        bool clip;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // The level falls by 16 dB in 100 ms. So -40 dB is at -49.6 after 60 ms, under the -48 dB of
    // the lowest segment, and -30 dB is at -31.6 after 10 ms, where a new peak of -3 dB takes
    // over.
    const std::vector<Case> cases {
        { "full scale then 100 ms of silence shows -16 dB", { { 1.0f, 1000, 13, true }, { 0.0f, 1100, 6, true } } },
        { "the clip lamp holds 500 ms", { { 1.0f, 0, 13, true }, { 0.0f, 499, 0, true }, { 0.0f, 500, 0, false } } },
        { "0.999 lights no clip", { { 0.999f, 0, 13, false } } },
        { "exactly a threshold lights it", { { db (-6.0f), 0, 10, false }, { db (-48.0f), 10000, 1, false } } },
        { "below -48 dB the level is gone", { { db (-40.0f), 0, 2, false }, { 0.0f, 60, 0, false } } },
        { "the first tick applies no decay", { { db (-1.0f), 5000, 12, false } } },
        { "a new peak above the falling level wins", { { db (-30.0f), 0, 4, false }, { db (-3.0f), 10, 11, false } } },
        { "negative peaks count as silence", { { -2.0f, 0, 0, false } } },
    };

    for (auto& c : cases)
    {
        // A new meter for each case, since level, clip time and last tick carry over between
        // updates.
        MeterBallistics meter;
        for (auto& step : c.steps)
        {
            // Both channels get the same peak, so reading the lit count from the left and the clip
            // flag from the right covers both sides.
            meter.update (step.peak, step.peak, step.atMs);
            EXPECT_EQ (meter.left().lit, step.lit) << c.name << " at " << step.atMs;
            EXPECT_EQ (meter.right().clip, step.clip) << c.name << " at " << step.atMs;
        }
    }

    MeterBallistics meter;
    // update returns whether the display changed. The second call has the same time and peaks, so
    // nothing has fallen or risen.
    EXPECT_TRUE (meter.update (0.5f, 0.0f, 0));
    EXPECT_FALSE (meter.update (0.5f, 0.0f, 0)) << "nothing changed, nothing to show";
}

class GuiMeter : public tamzo::test::GuiTest
{
};

TEST_F (GuiMeter, LevelsRepaintOnlyTheMeterStrip)
{
    OutputMeterComponent meter;
    meter.setBounds (30, 40, 120, 30);
    // The meter sits at (30, 40) inside the recorder, so recorded regions carry that offset.
    RepaintRecorder recorder (meter, 200, 100);
    show (recorder);

    // A whole-window expose from the server can swallow the meter's own paint; try again then.
    for (int attempt = 0; attempt < 5 && recorder.regions.isEmpty(); ++attempt)
    {
        recorder.settle();
        // The level differs on each attempt, because setting the same one again might repaint
        // nothing.
        meter.setLevels (13 - attempt, 4, false, true);
        recorder.awaitPaint();
        pump (30);
    }
    ASSERT_FALSE (recorder.regions.isEmpty());
    // Fourteen squares at a pitch of 6, the last 4 wide, make 13 x 6 + 4 = 82; two rows at a pitch
    // of 5 make 9.
    EXPECT_EQ (recorder.regions.getBounds(), juce::Rectangle<int> (30, 40, 82, 9));
    // The attempts may have ended on a lower level, so the one the pixels are checked for is set
    // again.
    meter.setLevels (13, 4, false, true);

    auto image = snapshot (meter);
    // Square 12, counted from 0, is the thirteenth and last that the level can light; square 13 is
    // the clip square.
    EXPECT_EQ (image.getPixelAt (6 * 12 + 1, 1), juce::Colour (0xff7f150e));
    EXPECT_NE (image.getPixelAt (6 * 13 + 1, 1), juce::Colour (0xff7f150e)) << "the count never lights the clip square";
    // y = 6 is in the lower row, the right channel, whose clip flag was set although only four of
    // its squares are lit.
    EXPECT_EQ (image.getPixelAt (6 * 13 + 1, 6), juce::Colour (0xff7f150e));
    const auto unlitRed = OutputMeterComponent::segmentColour (13, false);
    EXPECT_LT (unlitRed.getBrightness(), 0.15f);
    EXPECT_NEAR (unlitRed.getSaturation(), 0.1f, 0.02f);
}

//==============================================================================
class GuiEditor : public tamzo::test::GuiTest
{
protected:
    // Declared before the processor, which is built after it and destroyed before it.
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
};

TEST_F (GuiEditor, LaysOutTheShellAtTheFixedSize)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1126, 744));
    EXPECT_EQ (editor.header.getBounds(), juce::Rectangle<int> (20, 5, 1093, 42));
    EXPECT_EQ (editor.padGrid.getBounds(), juce::Rectangle<int> (20, 52, 1093, 120));
    EXPECT_EQ (editor.panelSwitcher.getBounds(), juce::Rectangle<int> (20, 178, 327, 48));
    EXPECT_EQ (editor.getBackdropBounds(), juce::Rectangle<int> (14, 175, 1104, 48));
    EXPECT_EQ (editor.soundDesignPanel.getBounds(), juce::Rectangle<int> (10, 225, 1113, 508));
    // Both panels start at the same point, as only one of them is visible at a time.
    EXPECT_EQ (editor.sequencerPanel.getBounds(), juce::Rectangle<int> (10, 225, 1113, 487));
    EXPECT_EQ (editor.getEditorTimerHz(), 0) << "no window yet";
    // The cast gives null for any other type, so this holds only while the editor's look and feel
    // is the default.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), dynamic_cast<TamzoAlertLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()));

    // The switcher's two large segments sit at the top of its 48-pixel row.
    EXPECT_EQ (editor.panelSwitcher.getButtonBounds (0), juce::Rectangle<int> (0, 3, 136, 31));

    show (editor);
    // The timer starts once the editor is on screen.
    EXPECT_EQ (editor.getEditorTimerHz(), 30);
    auto image = snapshot (editor);
    // Background grey with grain, and the teal band behind the switcher row.
    EXPECT_TRUE (tamzo::test::coloursClose (image.getPixelAt (600, 600), juce::Colour (0xff222226), 24));
    EXPECT_EQ (image.getPixelAt (600, 600).getAlpha(), 255);
    // Both points have the same x; y = 200 is inside the band, which spans 175 to 223, and y = 600
    // is well below it.
    EXPECT_GT (image.getPixelAt (700, 200).getGreen(), image.getPixelAt (700, 600).getGreen());
}

TEST_F (GuiEditor, SwitchesViewsAndRefreshesAStalePanelOnce)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);
    EXPECT_EQ (editor.getActivePanel(), 0);
    EXPECT_TRUE (editor.soundDesignPanel.isVisible());
    EXPECT_FALSE (editor.sequencerPanel.isVisible());

    // The sequencer panel is hidden, so the request only marks it stale; the switch below brings
    // it up to date.
    editor.requestRefresh (EditorRefreshFlags::refreshSequencerPanel);
    pump (20);
    EXPECT_TRUE (editor.isSequencerPanelStale());

    click (editor.panelSwitcher, editor.panelSwitcher.getButtonBounds (1).getCentre().toFloat());
    EXPECT_EQ (editor.getActivePanel(), 1);
    EXPECT_TRUE (editor.sequencerPanel.isVisible());
    EXPECT_FALSE (editor.soundDesignPanel.isVisible());
    EXPECT_FALSE (editor.isSequencerPanelStale());

    editor.requestRefresh (EditorRefreshFlags::refreshSoundPanel);
    pump (20);
    EXPECT_TRUE (editor.isSoundPanelStale());
    // Two clicks on the switcher must lie too far apart for a double-click.
    pump (450);
    click (editor.panelSwitcher, editor.panelSwitcher.getButtonBounds (0).getCentre().toFloat());
    EXPECT_EQ (editor.getActivePanel(), 0);
    EXPECT_FALSE (editor.isSoundPanelStale());

    // A processor flag without a change message is picked up by the timer.
    processor->guiRefreshPending = true;
    // The test never clears the flag itself, so its return to false shows that the editor took it.
    pumpUntil ([&] { return ! processor->guiRefreshPending.load(); });
    EXPECT_FALSE (processor->guiRefreshPending.load());
}

TEST_F (GuiEditor, APadClickSelectsItsVoiceAndTheNextBlockSoundsIt)
{
    processor->prepareToPlay (44100.0, 512);
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);

    click (editor.padGrid.getPad (3), { 58.0f, 60.0f });
    EXPECT_EQ (editor.getSelectedPadIndex(), 3);
    EXPECT_EQ (editor.padGrid.getSelectedPad(), 3);

    // The click only queues the hit; it sounds in the next block, which the test runs itself.
    tamzo::test::BlockRunner runner (*processor);
    auto triggers = runner.runBlock (512);
    ASSERT_FALSE (triggers.empty());
    EXPECT_EQ (triggers[0].voice, 3);
    // The trigger falls on the first sample of the block.
    EXPECT_EQ (triggers[0].position, 0);
    EXPECT_FLOAT_EQ (triggers[0].velocity, 1.0f);
    EXPECT_FLOAT_EQ (triggers[0].pitch, 0.5f);
    EXPECT_GT (runner.lastBlock().getMagnitude (0, 0, 512), 0.001f);
    processor->releaseResources();
}

TEST_F (GuiEditor, TheWaveformPreviewShowsOverTheSelectedPadFor1200Milliseconds)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    juce::int64 now = 50000;
    // Time moves only when the test changes now, so a real timer tick in between cannot hide the
    // preview early.
    editor.clock = [&] { return now; };
    show (editor);
    auto model = sampleModel();
    editor.handleWaveformModelChanged (model);
    EXPECT_TRUE (editor.padGrid.padPreview.isVisible());
    EXPECT_GT (editor.padGrid.padPreview.getPointCount(), 0);
    // One millisecond short of the limit; the next one reaches 1200 and hides it.
    now += 1199;
    editor.timerCallback();
    EXPECT_TRUE (editor.padGrid.padPreview.isVisible());
    now += 1;
    editor.timerCallback();
    EXPECT_FALSE (editor.padGrid.padPreview.isVisible());

    // An edit in the sound panel hands its picture over; a refresh does not.
    editor.soundDesignPanel.refreshFromVoiceState();
    EXPECT_FALSE (editor.padGrid.padPreview.isVisible());
    // Calls the knob's handler directly, which stands for an edit by the user without a drag.
    editor.soundDesignPanel.punchKnob.onValueChange (0.7f);
    EXPECT_TRUE (editor.padGrid.padPreview.isVisible());
    // Equal signatures show that the preview took over the sound panel's own picture.
    EXPECT_EQ (editor.padGrid.padPreview.model.signature, editor.soundDesignPanel.waveformModel.signature);

    // Another pad hides it at once.
    editor.handleWaveformModelChanged (model);
    editor.handlePadSelected (5);
    EXPECT_FALSE (editor.padGrid.padPreview.isVisible());
    // The preview moves along even while hidden: pad 5 starts at 5 x 122 = 610, and the inset adds
    // 25.
    EXPECT_EQ (editor.padGrid.padPreview.getX(), 5 * 122 + 25);
}

TEST_F (GuiEditor, TheTimerFeedsTheSoundPanelsMeterWithTheShellsBallistics)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    juce::int64 now = 10000;
    editor.clock = [&] { return now; };
    show (editor);
    auto& meter = editor.soundDesignPanel.outputMeter;
    EXPECT_EQ (editor.getOutputMeter(), &meter);

    processor->outputPeakLeft = 1.0f;
    processor->outputPeakRight = 0.5f;
    // Called by hand with no messages pumped since the peaks were set, so the real timer cannot
    // take them first.
    editor.timerCallback();
    EXPECT_EQ (meter.getLitLeft(), 13);
    EXPECT_TRUE (meter.getClipLeft());
    EXPECT_EQ (meter.getLitRight(), 9); // -6.02 dB stays below the -6 dB segment
    EXPECT_FALSE (meter.getClipRight());
    EXPECT_EQ (processor->outputPeakLeft.load(), 0.0f) << "the timer takes the peak";

    now += 100; // 16 dB of fall
    editor.timerCallback();
    // The same count as in the ballistics table for 16 dB below full scale.
    EXPECT_EQ (meter.getLitLeft(), 6);
    EXPECT_TRUE (meter.getClipLeft());
    // 500 ms after the peak the clip lamp goes out, and a fall of 80 dB has put out every segment.
    now += 400;
    editor.timerCallback();
    EXPECT_FALSE (meter.getClipLeft());
    EXPECT_EQ (meter.getLitLeft(), 0);
    EXPECT_EQ (meter.getLitRight(), 0);
}

TEST_F (GuiEditor, AnIdleTickRepaintsNothing)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    RepaintRecorder recorder (editor, 1126, 744);
    show (recorder);
    // The first library scan enables the library buttons once; after that nothing changes.
    pumpUntil ([&] { return editor.isLibraryIndexReady(); }, 10000.0);
    // Lets the repaints from opening and from the scan finish, so that what is recorded afterwards
    // comes from idle ticks.
    recorder.settle();

    pump (1000); // about thirty ticks of the editor timer
    // Waits for repaints already asked for, so that one from the last ticks is not missed.
    recorder.awaitEarlierRepaints();
    EXPECT_TRUE (recorder.regions.isEmpty()) << recorder.regions.getBounds().toString();

    // A pad change repaints the pads that changed, not the window.
    for (int attempt = 0; attempt < 5 && recorder.regions.isEmpty(); ++attempt)
    {
        recorder.settle();
        // Another pad on each attempt, since selecting the same one again need not repaint
        // anything.
        editor.handlePadSelected (2 + attempt);
        recorder.awaitPaint();
        pump (30);
    }
    ASSERT_FALSE (recorder.regions.isEmpty());
    // The pads that changed, the sound panel and the strip's drum field, which show the new drum (the
    // window may paint them in one region); never the header above that field.
    const int drumFieldTop = boundsIn (editor.browserStrip.drumPresetField, editor).getY();
    // A region that starts higher would mean that more than the new drum's parts was painted.
    for (auto& region : recorder.regions)
        EXPECT_GE (region.getY(), drumFieldTop) << region.toString();
}

TEST_F (GuiEditor, OpeningAndClosingTwentyTimesLeavesNothingBehind)
{
    for (int i = 0; i < 20; ++i)
    {
        // Created through the processor, as a host does it, which also registers it as the active
        // editor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        show (*editor);
        editor->repaint();
        pump (5);
        // Taken off the desktop before it is destroyed, so the window closes while the editor is
        // still whole.
        editor->removeFromDesktop();
        editor.reset();
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
    }
    // With the last editor gone, the default look and feel must no longer be the editor's, and the
    // shared icon cache must be empty.
    EXPECT_EQ (dynamic_cast<TamzoAlertLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_TRUE (tamzo::ui::getTintedSvgCache().empty());
}
