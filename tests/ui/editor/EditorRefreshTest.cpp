/*
 * Checks how the editor keeps up with its processor without working when nothing changes. Changes
 * reach it as flags that collapse into one refresh, or through its 30 Hz timer, which moves the
 * meter, the bar lamps and the sound preview and stops when nothing needs it. The tests write
 * processor fields or call an entry point directly, then refresh at once or pump the message loop
 * until the result shows. Others cover the space key and the keyboard focus. The fixture's
 * processor is a standalone one; tests of host behaviour make another with the plugin wrapper.
 */
#include "support/BlockRunner.h"
#include "support/DisplayFixtures.h"
#include "support/EditorFixtures.h"
#include "support/GuiTest.h"
#include "support/RepaintRecorder.h"
#include "support/TestEnvironment.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The plain key, without modifiers.
const juce::KeyPress space (juce::KeyPress::spaceKey);
} // namespace

// Editors are made inside the tests, so that a test can have several or put one on another
// processor. As locals they are destroyed before the fixture's processor, which they refer to.
class GuiEditorRefresh : public tamzo::test::GuiTest
{
protected:
    // Declared before the processor: members are built in order and destroyed in reverse, so the
    // temporary home is there for the processor's whole life.
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);

    // Both arguments deduce one type, so the value must match the field exactly: 1.5f for a float,
    // not 1.5. The write asks for no refresh; a test that wants to see it in the editor refreshes
    // or ticks afterwards. The spin lock is not re-entrant, so this must not be called while
    // holding it.
    template <typename Value>
    void setLocked (Value& field, Value value)
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        field = value;
    }
};

TEST_F (GuiEditorRefresh, RequestsCollapseIntoOneRefreshOfWhatWasAskedFor)
{
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    // Lets whatever the construction asked for run first, so that the count taken next is a steady
    // base.
    pump (50);
    const int before = editor.getRefreshCount();
    // Synchronous messages reach the editor inside the call, so the flags can be read before the
    // message loop runs. The three requests combine into one set, 7, and therefore into one
    // refresh.
    for (int i = 0; i < 3; ++i)
        processor->sendSynchronousChangeMessage();
    EXPECT_EQ (editor.getPendingRefreshFlags(), 7);
    pump (50);
    EXPECT_EQ (editor.getRefreshCount(), before + 1);
    EXPECT_EQ (editor.getLastRefreshFlags(), 7);

    juce::ChangeBroadcaster other;
    // Called as if another broadcaster had sent the message: only the processor's own messages may
    // leave flags.
    editor.changeListenerCallback (&other);
    EXPECT_EQ (editor.getPendingRefreshFlags(), 0);

    // A sound-panel request in the SEQUENCER view waits for the switch.
    editor.panelSwitcher.onChange (1);
    // View 1 is SEQUENCER and view 0 is SOUNDS. While the sound panel is hidden the refresh only
    // marks it stale; switching back clears the mark.
    editor.requestRefresh (EditorRefreshFlags::refreshSoundPanel);
    pump (50);
    EXPECT_TRUE (editor.isSoundPanelStale());
    editor.panelSwitcher.onChange (0);
    EXPECT_FALSE (editor.isSoundPanelStale());
}

// refreshFromProcessorState does its work inside the call, so the controls can be read right after
// it without pumping.
TEST_F (GuiEditorRefresh, TheHeaderShowsTheLiveTimingAndBars)
{
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());

    setLocked (processor->internalTimeSignatureNumerator, 7);
    setLocked (processor->internalTimeSignatureDenominator, 8);
    setLocked (processor->masterVolume, 1.5f);
    setLocked (processor->swing, 0.3f);
    editor.refreshFromProcessorState (EditorRefreshFlags::refreshHeader);
    EXPECT_EQ (editor.timeSignatureDropdown.text, "7/8");
    EXPECT_EQ (editor.timeSignatureDropdown.svgAsset, "label-time-sig-7-8.svg");
    setLocked (processor->internalTimeSignatureNumerator, 9);
    editor.refreshFromProcessorState (EditorRefreshFlags::refreshHeader);
    EXPECT_EQ (editor.timeSignatureDropdown.text, "9/8");
    EXPECT_TRUE (editor.timeSignatureDropdown.svgAsset.isEmpty()) << "the app carries no drawing of 9/8";
    // The slider stops at 1.0 for a stored 1.5.
    EXPECT_FLOAT_EQ (editor.masterVolumeSlider.getValue(), 1.0f);
    EXPECT_FLOAT_EQ (editor.swingSlider.getValue(), 0.3f);
    EXPECT_FLOAT_EQ (processor->masterVolume, 1.5f) << "a refresh writes nothing back";

    // Halves go to the even neighbour: 127.5 shows 128, but 126.5 shows 126. Rounding halves up
    // would give 127 for the second.
    for (auto [tempo, shown] : { std::pair { 127.5, "128 BPM" }, std::pair { 126.5, "126 BPM" }, std::pair { 40.0, "40 BPM" } })
    {
        setLocked (processor->internalTempoBpm, tempo);
        editor.refreshFromProcessorState (EditorRefreshFlags::refreshHeader);
        EXPECT_EQ (editor.tempoControl.valueText, shown) << tempo;
    }

    // The bar count is held to 1 or 2 before it becomes an index from 0: 0 and 1 bars give index
    // 0, 2 and 3 bars give index 1.
    for (auto [bars, index] : { std::pair { 0, 0 }, std::pair { 3, 1 }, std::pair { 1, 0 }, std::pair { 2, 1 } })
    {
        setLocked (processor->pattern.patternBars, bars);
        editor.refreshFromProcessorState (EditorRefreshFlags::refreshHeader);
        EXPECT_EQ (editor.barCountSelector.getSelectedIndex(), index) << bars;
    }

    // A second bar that arrives by other means closes an open prompt without its choice.
    setLocked (processor->pattern.patternBars, 1);
    // Settles on one bar first, so that the second bar below arrives as a change while the prompt
    // is open.
    editor.refreshFromProcessorState (EditorRefreshFlags::refreshHeader);
    int choices = 0;
    editor.barPromptOverlay.resultCallback = [&] (int) { ++choices; };
    editor.barPromptOverlay.setVisible (true);
    setLocked (processor->pattern.patternBars, 2);
    editor.refreshFromProcessorState (EditorRefreshFlags::refreshHeader);
    EXPECT_FALSE (editor.barPromptOverlay.isVisible());
    EXPECT_EQ (choices, 0);
}

// The plugin wrapper alone decides this: both controls show HOST and are locked as soon as the
// editor is constructed, before any refresh is asked for.
TEST_F (GuiEditorRefresh, InAHostBothTimingControlsShowHostAndAHeldArrowLetsGo)
{
    auto hosted = tamzo::test::makeProcessor (tamzo::test::Wrapper::plugin);
    PLOVEKAudioProcessorEditor editor (*hosted, tamzo::test::quietLibraryScan());
    EXPECT_EQ (editor.timeSignatureDropdown.text, "HOST");
    EXPECT_TRUE (editor.timeSignatureDropdown.svgAsset.isEmpty());
    EXPECT_TRUE (editor.timeSignatureDropdown.isLocked);
    EXPECT_EQ (editor.tempoControl.valueText, "HOST");

    // An arrow held in the standalone form, then the host takes over.
    editor.tempoControl.isLocked = false;
    // Sets up by hand an arrow in the middle of its auto-repeat. Locking has to clear the pressed
    // zone and the tick count and leave the timer stopped, or the press would outlast the
    // control's use.
    editor.tempoControl.pressedZone = 2;
    editor.tempoControl.repeatTicks = 4;
    editor.refreshFromProcessorState (EditorRefreshFlags::refreshHeader);
    EXPECT_TRUE (editor.tempoControl.isLocked);
    EXPECT_EQ (editor.tempoControl.pressedZone, 0);
    EXPECT_EQ (editor.tempoControl.repeatTicks, 0);
    EXPECT_FALSE (editor.tempoControl.isTimerRunning());
}

TEST_F (GuiEditorRefresh, MeterAndBarLampsFollowTheSteppedClock)
{
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    juce::int64 now = 1000000;
    // Time moves only when the test changes now, so decay and hold can be checked to the
    // millisecond however long the test itself takes.
    editor.clock = [&] { return now; };
    show (editor);
    auto& meter = *editor.getOutputMeter();

    // A row's advance is added to the clock before its tick, so the rows build on each other: they
    // run at 0, 100, 499, 500 and 533 ms. Reordering or dropping one changes the level and the
    // clip hold that the next one expects.
    struct Tick
    {
        int advanceMs;
        float peak;
        int lit;
        bool clip;
    } ticks[] = {
        { 0, 1.0f, 13, true },     // full scale lights every segment and the clip lamp
        { 100, 0.0f, 6, true },    // 0.1 s later: -16 dB, clip still held
        { 399, 0.0f, 0, true },    // under -48 dB nothing is lit; the hold lasts 500 ms
        { 1, 0.0f, 0, false },     // ... and not a millisecond more
        { 33, 0.999f, 13, false }, // just under full scale: no clip
    };
    for (auto& t : ticks)
    {
        now += t.advanceMs;
        processor->outputPeakLeft = t.peak;
        processor->outputPeakRight = t.peak;
        // Ticked by hand: nothing pumps in this loop, so the real timer cannot add ticks of its
        // own.
        editor.timerCallback();
        EXPECT_EQ (meter.getLitLeft(), t.lit) << t.advanceMs;
        EXPECT_EQ (meter.getClipLeft(), t.clip) << t.advanceMs;
        EXPECT_EQ (meter.getLitRight(), t.lit);
    }

    // The preview hides on the first tick at or after its deadline.
    editor.handleWaveformModelChanged (StylisedWaveformPreview::Model {});
    // The preview stays for 1200 ms on the stepped clock: still there at 1199, gone at 1200.
    now += 1199;
    editor.timerCallback();
    EXPECT_TRUE (editor.padGrid.padPreview.isVisible());
    now += 1;
    editor.timerCallback();
    EXPECT_FALSE (editor.padGrid.padPreview.isVisible());

    // Bar lamps: 16 steps a bar.
    editor.panelSwitcher.onChange (1);
    // The step wraps into the pattern, then selects the lamp. With one bar, 20 wraps to 4 and
    // lights the first; with two bars, 16 is the start of the second, 33 wraps to 1 in the first,
    // and -1 wraps back to 31 in the second.
    struct Lamps
    {
        int bars, step;
        std::vector<bool> lit;
    } lamps[] = {
        { 1, 20, { true, false } }, { 2, 16, { false, true } }, { 2, 15, { true, false } },
        { 2, -1, { false, true } }, { 2, 33, { true, false } },
    };
    for (auto& l : lamps)
    {
        setLocked (processor->pattern.patternBars, l.bars);
        // Both step fields get the same value, so the result does not depend on which one the
        // lamps read.
        processor->displayedStep = l.step;
        processor->currentStep = l.step;
        editor.timerCallback();
        EXPECT_EQ (editor.barLightStrip.barLamps, l.lit) << l.bars << " bars, step " << l.step;
    }
}

// The rate the editor reports and the state of the real timer are checked side by side, since one
// could change without the other. Showing and hiding take effect inside the call, with no pumping
// between the change and the check.
TEST_F (GuiEditorRefresh, TheTimerRunsOnlyWhileTheEditorShows)
{
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    EXPECT_EQ (editor.getEditorTimerHz(), 0);
    EXPECT_FALSE (editor.isTimerRunning());
    show (editor);
    EXPECT_EQ (editor.getEditorTimerHz(), 30);
    // The timer works in whole milliseconds: 1000 / 30 gives 33.
    EXPECT_EQ (editor.getTimerInterval(), 33);
    editor.setVisible (false);
    EXPECT_EQ (editor.getEditorTimerHz(), 0);
    EXPECT_FALSE (editor.isTimerRunning());
    editor.setVisible (true);
    EXPECT_EQ (editor.getEditorTimerHz(), 30);
    // Off the screen without a visibility change: the next tick stops it.
    editor.removeFromDesktop();
    pumpUntil ([&] { return ! editor.isTimerRunning(); }, 500.0);
    EXPECT_FALSE (editor.isTimerRunning());
    EXPECT_EQ (editor.getEditorTimerHz(), 0);
}

// keyPressed returns true only when the space was used; false leaves the key to others. Two plain
// presses toggle the transport first, then one obstacle at a time is tried while it is stopped.
TEST_F (GuiEditorRefresh, SpaceStartsAndStopsTheSequencerOnlyWhenNothingIsInTheWay)
{
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    show (editor);

    // A start rewinds to step 0, so another step is set beforehand to make the rewind visible.
    processor->currentStep = 5;
    EXPECT_TRUE (editor.keyPressed (space));
    EXPECT_TRUE (processor->transportPlaying);
    EXPECT_EQ (processor->currentStep.load(), 0);
    // Only the two bits in 5 are asked for; others may be pending as well.
    EXPECT_EQ (editor.getPendingRefreshFlags() & 5, 5);

    processor->currentStep = 7;
    // The overload that also takes the originating component must act like the other one, so this
    // press stops what the first started.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), nullptr));
    EXPECT_FALSE (processor->transportPlaying);
    EXPECT_EQ (processor->currentStep.load(), 7) << "a stop keeps the step";

    juce::TextEditor field;
    field.setSize (100, 20);
    editor.addAndMakeVisible (field);

    // arrange puts one obstacle in the way and undo removes it, so that a refusal can be put down
    // to that case alone.
    struct Case
    {
        const char* name;
        std::function<void()> arrange, undo;
        juce::KeyPress key = space;
    };
    const auto showing = [] (juce::Component& c) { return Case { "", [&c] { c.setVisible (true); }, [&c] { c.setVisible (false); } }; };
    std::vector<Case> cases;
    // A modifier is held on the display's keyboard, where the editor checks it.
    tamzo::test::DisplayConnection display;
    // Exists only while a modifier is down; resetting it ends the hold. Declared after the
    // display, so that it is destroyed before the connection it uses.
    std::unique_ptr<tamzo::test::HeldKey> heldKey;
    // The key is captured by value because it is a parameter of this lambda and would be gone when
    // arrange runs. The rest is captured by reference and lives as long as the cases.
    const auto holding = [&] (const char* name, tamzo::test::ModifierKey key, int modifier)
    {
        return Case { name, [&, key] { heldKey = std::make_unique<tamzo::test::HeldKey> (display, key); },
                      [&] { heldKey.reset(); }, juce::KeyPress (juce::KeyPress::spaceKey, modifier, 0) };
    };
    cases.push_back (holding ("shift", tamzo::test::ModifierKey::shift, juce::ModifierKeys::shiftModifier));
    cases.push_back (holding ("ctrl", tamzo::test::ModifierKey::ctrl, juce::ModifierKeys::ctrlModifier));
    cases.push_back (holding ("alt", tamzo::test::ModifierKey::alt, juce::ModifierKeys::altModifier));
    cases.push_back ({ "another key", [] {}, [] {}, juce::KeyPress ('a') });
    // The undo hands the focus back to the editor, or the field would still block the cases that
    // follow.
    cases.push_back ({ "text field", [&] { field.grabKeyboardFocus(); }, [&] { editor.grabKeyboardFocus(); } });
    for (auto* overlay : std::initializer_list<juce::Component*> { &editor.presetBrowser, &editor.libraryPromptOverlay,
                                                                   &editor.dynamicModeOverlay, &editor.barPromptOverlay })
    {
        auto c = showing (*overlay);
        c.name = "overlay";
        cases.push_back (c);
    }
    // The last two obstacles lie in the processor, not in the window: sequencer mode 1 and a
    // playing host.
    cases.push_back ({ "MIDI mode", [&] { setLocked (processor->sequencerMode, 1); }, [&] { setLocked (processor->sequencerMode, 0); } });
    cases.push_back ({ "host playing", [&] { processor->hostPlaying = true; }, [&] { processor->hostPlaying = false; } });

    for (auto& c : cases)
    {
        c.arrange();
        // Taking the focus can fail, and then this case would not test a focused field at all.
        if (std::string (c.name) == "text field")
        {
            ASSERT_TRUE (field.hasKeyboardFocus (false));
        }
        EXPECT_FALSE (editor.keyPressed (c.key)) << c.name;
        EXPECT_FALSE (processor->transportPlaying) << c.name;
        c.undo();
    }
    // Shows that the undo steps really cleared the way, and that the refusals did not come from
    // something left over.
    EXPECT_TRUE (editor.keyPressed (space)) << "nothing left in the way";
    editor.removeChildComponent (&field);

    // In a plug-in the space is left to the host even with nothing else in the way.
    auto hosted = tamzo::test::makeProcessor (tamzo::test::Wrapper::plugin);
    PLOVEKAudioProcessorEditor pluginEditor (*hosted, tamzo::test::quietLibraryScan());
    EXPECT_FALSE (pluginEditor.keyPressed (space));
    EXPECT_FALSE (hosted->transportPlaying);
}

// The focus is taken through the message loop after the editor shows, hence the pumping.
// followsKeyboardFocus says that the editor takes part, not that it holds the focus: the second
// editor below follows it while the field keeps it.
TEST_F (GuiEditorRefresh, TheEditorTakesAFreeFocusAndLeavesAnotherWindowsField)
{
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    EXPECT_FALSE (editor.followsKeyboardFocus()) << "not before it shows";
    show (editor);
    EXPECT_TRUE (editor.followsKeyboardFocus());
    pumpUntil ([&] { return editor.hasKeyboardFocus (false); }, 1000.0);
    EXPECT_TRUE (editor.hasKeyboardFocus (false));

    // A space that the window receives before any click reaches the editor and plays.
    ASSERT_NE (editor.getPeer(), nullptr);
    // Goes in at the window, so the key has to find its way to the focused component, unlike the
    // direct keyPressed calls in the test before.
    editor.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '));
    EXPECT_TRUE (processor->transportPlaying);
    editor.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '));
    EXPECT_FALSE (processor->transportPlaying);

    // Another window's text field holds the focus when a new editor's request runs.
    juce::TextEditor field;
    field.setSize (200, 24);
    field.addToDesktop (0);
    field.setVisible (true);
    field.grabKeyboardFocus();
    pump (50);
    ASSERT_TRUE (field.hasKeyboardFocus (false));

    PLOVEKAudioProcessorEditor second (*processor, tamzo::test::quietLibraryScan());
    show (second, { 200, 60 });
    EXPECT_TRUE (second.followsKeyboardFocus());
    // Gives the second editor's request time to run; without it the field would keep the focus
    // whatever the editor did.
    pump (100);
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    EXPECT_FALSE (second.hasKeyboardFocus (false));

    // A plug-in's editor never takes it by itself.
    auto hosted = tamzo::test::makeProcessor (tamzo::test::Wrapper::plugin);
    PLOVEKAudioProcessorEditor pluginEditor (*hosted, tamzo::test::quietLibraryScan());
    pluginEditor.setVisible (true);
    pluginEditor.visibilityChanged();
    EXPECT_FALSE (pluginEditor.followsKeyboardFocus());
    field.removeFromDesktop();
}

// Pumps until the condition holds or the limit passes; whether it holds.
bool waitFor (const std::function<bool()>& condition, double limitMs = 3000.0)
{
    // The condition is asked once more afterwards, which gives a plain bool for ASSERT_TRUE. It
    // must therefore still hold when the pumping ends; one that was true only for a moment can
    // fail.
    tamzo::test::GuiTest::pumpUntil (condition, limitMs);
    return condition();
}

// An idle window costs nothing: the editor timer stops once nothing it follows moves, and what it
// follows starts it again, from the audio thread, the host's threads or the editor itself.
TEST_F (GuiEditorRefresh, AnIdleEditorTimerSleepsUntilSomethingItFollowsMoves)
{
    // The processor must be prepared before blocks run through it below; releaseResources closes
    // this at the end.
    processor->prepareToPlay (44100.0, 512);
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    show (editor);
    const auto asleep = [&] { return ! editor.isTimerRunning(); };
    const auto awake = [&] { return editor.isTimerRunning(); };
    ASSERT_TRUE (waitFor (asleep));
    EXPECT_EQ (editor.getEditorTimerHz(), 0);
    // Base for two checks: the quiet stretch must not raise the count, and the host's flag further
    // down must.
    const int refreshes = editor.getRefreshCount();
    pump (200);
    EXPECT_TRUE (asleep()) << "nothing wakes an idle window";
    EXPECT_EQ (editor.getRefreshCount(), refreshes);

    // A pad sounds in the next block: the meter shows it, falls and sleeps again.
    tamzo::test::BlockRunner runner (*processor);
    // One pending audition of lane 0, picked up by the next block. No editor method is called, so
    // it is the processing that has to wake the timer.
    processor->laneAuditionRequests[0].pendingCount.store (1);
    runner.runBlock (512);
    ASSERT_TRUE (waitFor (awake));
    ASSERT_TRUE (waitFor ([&] { return editor.getOutputMeter()->getLitLeft() > 0; }));
    EXPECT_TRUE (waitFor (asleep));
    EXPECT_EQ (editor.getOutputMeter()->getLitLeft(), 0);
    EXPECT_FALSE (editor.getOutputMeter()->getClipLeft());

    // Host automation raises the refresh flag on another thread.
    std::thread host ([&] { processor->guiRefreshPending = true; });
    // Joined at once: what counts is that the write comes from another thread, not that it
    // overlaps with this one.
    host.join();
    // Taking the flag down and running the refresh may happen in separate messages, so the two are
    // awaited one after the other.
    ASSERT_TRUE (waitFor ([&] { return ! processor->guiRefreshPending.load(); }));
    EXPECT_TRUE (waitFor ([&] { return editor.getRefreshCount() > refreshes; }));
    EXPECT_TRUE (waitFor (asleep));

    // The transport keeps it at 30 Hz until it stops.
    processor->setInternalTransportPlaying (true);
    ASSERT_TRUE (waitFor (awake));
    EXPECT_EQ (editor.getEditorTimerHz(), 30);
    // About four ticks of 33 ms, enough for a timer that was going to stop to do so.
    pump (150);
    EXPECT_TRUE (awake());
    processor->setInternalTransportPlaying (false);
    EXPECT_TRUE (waitFor (asleep));

    // A sound edit's preview waits for its deadline.
    editor.handleWaveformModelChanged (StylisedWaveformPreview::Model {});
    // No pumping in between: the call itself has to start the timer.
    EXPECT_TRUE (awake());
    // The clock is not replaced in this test, so the preview's 1200 ms really pass; the longer
    // limit leaves room for them.
    EXPECT_TRUE (waitFor (asleep, 5000.0));
    EXPECT_FALSE (editor.padGrid.padPreview.isVisible());
    processor->releaseResources();
}

// Left alone, the window paints nothing and no timer of its own runs, whichever view it shows; what
// then changes wakes it and is painted.
TEST_F (GuiEditorRefresh, ASettledWindowPaintsNothingInAnyViewUntilSomethingChanges)
{
    processor->prepareToPlay (44100.0, 512);
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    // The recorder is shown in the editor's place, so that it can note the regions that get
    // repainted.
    tamzo::test::RepaintRecorder recorder (editor, editor.getWidth(), editor.getHeight());
    show (recorder);
    // The library index finishes in its own time and could otherwise disturb one of the quiet
    // stretches.
    ASSERT_TRUE (waitFor ([&] { return editor.isLibraryIndexReady(); }));
    // The three timers are asked together, since one left running would be enough to keep the
    // window busy.
    const auto asleep = [&]
    { return ! editor.isTimerRunning() && editor.sequencerPanel.getTimerRateHz() == 0 && ! editor.tempoControl.isTimerRunning(); };

    // The order matters: the browser opens over the SEQUENCER view, and the end of the test relies
    // on that view lying under it.
    const std::pair<const char*, std::function<void()>> views[] {
        { "SOUNDS", [&] { editor.panelSwitcher.onChange (0); } },
        { "SEQUENCER", [&] { editor.panelSwitcher.onChange (1); } },
        { "the preset browser", [&] { editor.openPresetBrowser(); } },
    };
    for (const auto& [name, open] : views)
    {
        SCOPED_TRACE (name);
        open();
        ASSERT_TRUE (waitFor (asleep, 8000.0));
        // Opening a view paints. That has to be over before the 400 ms in which the recorded
        // regions must stay empty.
        recorder.settle();
        const int refreshes = editor.getRefreshCount();
        pump (400);
        EXPECT_TRUE (asleep());
        EXPECT_TRUE (recorder.regions.isEmpty()) << recorder.regions.getBounds().toString();
        EXPECT_EQ (editor.getRefreshCount(), refreshes);
    }
    EXPECT_TRUE (editor.presetBrowser.isVisible());

    // The transport starts: the sequencer view under the browser wakes and paints its playhead.
    processor->setInternalTransportPlaying (true);
    ASSERT_TRUE (waitFor ([&] { return editor.sequencerPanel.getTimerRateHz() == SequencerPanel::fastRateHz; }));
    EXPECT_TRUE (editor.isTimerRunning());
    recorder.awaitPaint();
    EXPECT_FALSE (recorder.regions.isEmpty());
    processor->setInternalTransportPlaying (false);
    EXPECT_TRUE (waitFor (asleep, 8000.0));
    processor->releaseResources();
}

// The sequencer panel has a timer of its own, apart from the editor's: it runs at the idle rate
// after the switch to the view, at the fast rate with the transport, and at 0 once the animation
// has settled.
TEST_F (GuiEditorRefresh, TheSequencerPlayheadSleepsOnceSettledAndWakesWithThePlayback)
{
    processor->prepareToPlay (44100.0, 441);
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    show (editor);
    editor.panelSwitcher.onChange (1);
    auto& panel = editor.sequencerPanel;
    const auto asleep = [&] { return panel.getTimerRateHz() == 0; };
    EXPECT_EQ (panel.getTimerRateHz(), SequencerPanel::idleRateHz);
    ASSERT_TRUE (waitFor (asleep, 8000.0)) << "glow and pulse settle";

    // The transport starts elsewhere (the header's space bar, a host): the playhead runs at 30 Hz.
    processor->setInternalTransportPlaying (true);
    ASSERT_TRUE (waitFor ([&] { return panel.getTimerRateHz() == SequencerPanel::fastRateHz; }));
    EXPECT_TRUE (panel.transportButton.isPlaying);
    tamzo::test::BlockRunner runner (*processor);
    // A block of 441 samples at 44100 Hz is 10 ms, so the loop gives up after 20 s of audio. A
    // transport that does not reach step 6 then fails the column check below and does not hang the
    // test.
    for (int blocks = 0; blocks < 2000 && processor->displayedStep.load() != 6; ++blocks)
        runner.runBlock (441);
    processor->setInternalTransportPlaying (false);
    ASSERT_TRUE (waitFor (asleep, 8000.0));
    EXPECT_FALSE (panel.transportButton.isPlaying);
    EXPECT_EQ (panel.grid.playheadColumns[2], 6);

    // A lane shortened to 4 steps moves its stopped playhead: the edit's refresh wakes the animation.
    for (int click = 0; click < 12; ++click)
        panel.lengthDownButtons[2].onClick();
    // Playback stopped at step 6, and in a lane of 4 steps that is column 6 mod 4 = 2.
    ASSERT_TRUE (waitFor ([&] { return panel.grid.playheadColumns[2] == 2; }));
    EXPECT_TRUE (waitFor (asleep, 8000.0));
    // The glow has to follow the playhead: at rest it is full at lane 2, column 2.
    EXPECT_EQ (panel.grid.glow[2][2], 1.0f);
    processor->releaseResources();
}
