/*
 * Drives the editor's pad, slider, tempo, time signature and clear controls, mostly by calling
 * their callbacks directly, and checks what reaches the processor, the host listener and the other
 * widgets. The fixture owns one processor per test and each test builds its editor as a local, so
 * the editor is gone before the fixture tears down. State the tests write behind the editor's back
 * goes in under stateLock. Parameter values are then synced where the host's view matters, and the
 * message loop is pumped where the result arrives at a later refresh.
 */
#include "processor/LiveStateEditFixture.h"
#include "support/ChangeMessageCounter.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using Tab = PresetBrowserComponent::BrowserTab;

int pendingAuditions (PLOVEKAudioProcessor& processor, int lane)
{
    return processor.laneAuditionRequests[(size_t) lane].pendingCount.load();
}
} // namespace

class GuiHeaderWiring : public tamzo::test::GuiTest
{
protected:
    void SetUp() override { processor->addListener (&host); }
    void TearDown() override
    {
        // Members are destroyed in reverse order, so host dies before the processor. Taking it off
        // the listener list here keeps the processor from holding a dangling pointer.
        processor->removeListener (&host);
        GuiTest::TearDown();
    }

    // Every click a lane got that the audio thread has not taken yet.
    void forgetAuditions()
    {
        // Resets the counts alone; velocity and pitch keep their last values.
        for (auto& request : processor->laneAuditionRequests)
            request.pendingCount = 0;
    }

    // Declared before the processor, so the temporary home exists while the processor is built and
    // outlives it.
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    tamzo::test::HostNotificationRecorder host;
};

TEST_F (GuiHeaderWiring, EveryPadClickSelectsItsLaneAndSoundsItOnce)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);
    forgetAuditions();

    // Each pair is the index the grid reports and the lane expected from it. Indices are held to
    // 0..8, so 11 becomes 8 and -2 becomes 0. Lane 3 comes twice in a row because clicking the pad
    // already selected must sound it again.
    for (auto [index, lane] : { std::pair { 3, 3 }, std::pair { 3, 3 }, std::pair { 11, 8 }, std::pair { -2, 0 }, std::pair { 0, 0 } })
    {
        SCOPED_TRACE (index);
        // Both values are moved away from the expected 1.0 and 0.5, so the checks below pass only
        // if the click wrote them.
        processor->laneAuditionRequests[(size_t) lane].velocity = 0.2f;
        processor->laneAuditionRequests[(size_t) lane].pitch = 0.9f;
        // Lanes 3 and 0 come up twice and their requests add up, so the check is for one more than
        // before, not for a fixed count.
        const int before = pendingAuditions (*processor, lane);
        editor.padGrid.onPadSelected (index);
        EXPECT_EQ (editor.getSelectedPadIndex(), lane);
        EXPECT_EQ (editor.padGrid.getSelectedPad(), lane);
        EXPECT_EQ (editor.soundDesignPanel.selectedVoice, lane);
        EXPECT_EQ (pendingAuditions (*processor, lane), before + 1);
        EXPECT_FLOAT_EQ (processor->laneAuditionRequests[(size_t) lane].velocity.load(), 1.0f);
        EXPECT_FLOAT_EQ (processor->laneAuditionRequests[(size_t) lane].pitch.load(), 0.5f);
    }

    // The mutate control names the selected drum.
    editor.padGrid.onPadSelected (3);
    EXPECT_EQ (editor.mutateControl.getDrumLabel(), "HH OPEN");
}

TEST_F (GuiHeaderWiring, AnotherPadClosesTheDrumBrowserAndTheTextureList)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);

    // The selected pad again leaves the drum browser open; the dynamics overlay hears the kit again.
    editor.padGrid.onPadSelected (3);
    editor.presetBrowser.open (Tab::drums, 3, {});
    ASSERT_TRUE (editor.presetBrowser.isVisible());
    {
        // The kit changes without the editor being told. The overlay can show 0.37 only if the
        // click on pad 3, already selected, hands the dynamics over again.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->kitDynamics.dynamicOverallAmount = 0.37f;
    }
    editor.padGrid.onPadSelected (3);
    EXPECT_TRUE (editor.presetBrowser.isVisible());
    EXPECT_FLOAT_EQ (editor.dynamicModeOverlay.getDynamicState().dynamicOverallAmount, 0.37f);

    editor.padGrid.onPadSelected (4);
    EXPECT_FALSE (editor.presetBrowser.isVisible());
    // The earlier clicks went to lane 3, so lane 4 holds exactly its own request.
    EXPECT_EQ (pendingAuditions (*processor, 4), 1);

    // The patch browser stays over another pad's click.
    editor.presetBrowser.open (Tab::patches, 4, {});
    editor.padGrid.onPadSelected (5);
    EXPECT_TRUE (editor.presetBrowser.isVisible());
    editor.presetBrowser.close();

    // The texture list of the kick goes when the snare is chosen, and the running audition with it.
    editor.padGrid.onPadSelected (0);
    editor.soundDesignPanel.textureBrowser.showForVoice (0, { 300, 300, 40, 20 });
    ASSERT_TRUE (editor.soundDesignPanel.textureBrowser.isVisible());
    // Set by hand in place of a real audition. Clicking the kick again must leave its list open;
    // the click on pad 1 must close the list and clear this flag.
    processor->previewActive = true;
    editor.padGrid.onPadSelected (0);
    EXPECT_TRUE (editor.soundDesignPanel.textureBrowser.isVisible());
    editor.padGrid.onPadSelected (1);
    EXPECT_FALSE (editor.soundDesignPanel.textureBrowser.isVisible());
    EXPECT_FALSE (processor->previewActive.load());
}

TEST_F (GuiHeaderWiring, SlidersAndTempoWriteInOneHostGestureEach)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    const auto volume = (int) processor->masterVolumeBindingIndex, swing = (int) processor->swingBindingIndex;
    const auto tempo = (int) processor->internalTempoBindingIndex;
    const auto& parameters = processor->getParameters();
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->swing = 0.4f;
    }
    // Swing was written straight into the state, so its parameter is brought in line first.
    // Starting from 0.4 makes the clamped 0.0 below a real change.
    processor->syncAutomationBindingRangeFromState ({ (size_t) swing, 1 });

    // Both inputs lie outside 0..1, so the stored value shows the clamping: 1.3 gives 1.0 and -0.1
    // gives 0.0.
    for (auto [slider, index, given, stored] : { std::tuple { &editor.masterVolumeSlider, volume, 1.3f, 1.0f },
                                                 std::tuple { &editor.swingSlider, swing, -0.1f, 0.0f } })
    {
        host.clear();
        slider->onValueChange (given);
        // Comparing whole vectors checks the number of gestures as well as the parameter: a second
        // begin, or one for another index, would fail.
        EXPECT_EQ (host.gesturesBegun, std::vector<int> { index });
        EXPECT_EQ (host.gesturesEnded, std::vector<int> { index });
        // getValue is normalised to 0..1, so it is converted back to the parameter's own units
        // before comparing.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), stored);
    }
    EXPECT_FLOAT_EQ (processor->masterVolume, 1.0f);
    EXPECT_FLOAT_EQ (processor->swing, 0.0f);

    // Whole steps from wherever the tempo is; the ends hold without telling the host anything.
    for (auto [delta, start, wanted, gestures] : { std::tuple { 1, 119.6, 120.6, 1u }, std::tuple { 1, 240.0, 240.0, 0u },
                                                   std::tuple { -1, 40.0, 40.0, 0u } })
    {
        {
            const juce::SpinLock::ScopedLockType lock (processor->stateLock);
            // Starting at 119.6 shows that a step adds 1 without rounding to a whole tempo: the
            // result is 120.6, not 120 or 121. The other two cases start on the limits, 240 and
            // 40.
            processor->internalTempoBpm = start;
        }
        processor->syncAutomationBindingRangeFromState ({ (size_t) tempo, 1 });
        host.clear();
        (delta > 0 ? editor.tempoControl.onIncrement : editor.tempoControl.onDecrement)();
        EXPECT_NEAR (processor->internalTempoBpm, wanted, 1e-9) << start;
        EXPECT_EQ (host.gesturesBegun.size(), gestures) << start;
    }

    // The header follows the tempo at the next refresh.
    pump (50);
    // The last case of the loop left the tempo at 40.
    EXPECT_EQ (editor.tempoControl.valueText, "40 BPM");
}

TEST_F (GuiHeaderWiring, TheTimeSignatureMenuTicksTheCurrentOneAndItsAnswerRemapsTheLanes)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);
    editor.panelSwitcher.onChange (1);

    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        // A 6/8 bar has 12 sixteenth steps (6 * 16 / 8), which is why the lanes are set to 12. The
        // change to 4/4 below makes it 4 * 16 / 4 = 16.
        processor->internalTimeSignatureNumerator = 6;
        processor->internalTimeSignatureDenominator = 8;
        for (auto& lane : processor->pattern.lanes)
            lane.activeLength = 12;
    }
    juce::StringArray texts;
    juce::String ticked;
    const auto menu = editor.buildTimeSignatureMenu();
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        auto& item = items.getItem();
        // Item ids start at 1 because JUCE reports 0 for a menu dismissed without a choice.
        texts.add (juce::String (item.itemID) + ":" + item.text);
        EXPECT_TRUE (item.isEnabled);
        if (item.isTicked)
            ticked = item.text;
    }
    EXPECT_EQ (texts.joinIntoString (" "), "1:4/4 2:3/4 3:6/8 4:2/4 5:12/8 6:5/4 7:7/8");
    EXPECT_EQ (ticked, "6/8");

    // Opened: items as wide as the 69 px field less the menu border, in the medium weight.
    auto& look = *editor.getMenuLookAndFeel();
    editor.showTimeSignatureMenu();
    // An unset width reads as -1, which fails the comparison instead of reading an empty optional.
    EXPECT_EQ (look.fixedItemWidth.value_or (-1), 69 - 2 * look.getPopupMenuBorderSize());
    EXPECT_EQ (look.minimumItemWidth, 69 - 2 * look.getPopupMenuBorderSize());
    EXPECT_EQ (look.fontWeight, SoundsMenuLookAndFeel::FontWeight::medium);
    pump (50);
    juce::PopupMenu::dismissAllActiveMenus();
    // The dismissal is answered through the message loop, so the look is restored a little later.
    // The fixed width and the weight go back, while the minimum width stays.
    pumpUntil ([&] { return ! look.fixedItemWidth.has_value(); });
    EXPECT_FALSE (look.fixedItemWidth.has_value()) << "a dismissed menu still gives the look back";
    EXPECT_EQ (look.fontWeight, SoundsMenuLookAndFeel::FontWeight::semiBold);
    EXPECT_EQ (look.minimumItemWidth, 69 - 2 * look.getPopupMenuBorderSize());

    // 4/4 chosen: lanes of the 12-step bar grow to 16 and the header shows it.
    tamzo::test::ChangeMessageCounter changes (*processor);
    editor.handleTimeSignatureChoice (1);
    EXPECT_EQ (changes.count(), 1);
    EXPECT_EQ (processor->pattern.lanes[2].activeLength, 16);
    pump (50);
    EXPECT_EQ (editor.timeSignatureDropdown.text, "4/4");

    // The signature already set, and a dismissed menu, change nothing.
    editor.handleTimeSignatureChoice (1);
    editor.handleTimeSignatureChoice (0);
    EXPECT_EQ (changes.count(), 1);
}

TEST_F (GuiHeaderWiring, ClearResetsOneBarOrClearsTheBarUnderThePlayhead)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);
    editor.panelSwitcher.onChange (1);

    const auto fill = [this] (int bars)
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->pattern.patternBars = bars;
        processor->internalTempoBpm = 97.0;
        for (auto& lane : processor->pattern.lanes)
        {
            lane.activeLength = 16 * bars;
            // Every stored step is switched on, including those beyond activeLength, so that steps
            // left over after a clear show up in the counts.
            for (auto& step : lane.steps)
                step.active = true;
        }
    };
    // Counts active steps over all lanes in the half-open range from first up to, but not
    // including, end.
    const auto activeIn = [this] (int first, int end)
    {
        int count = 0;
        for (const auto& lane : processor->pattern.lanes)
            for (int s = first; s < end; ++s)
                count += lane.steps[(size_t) s].active ? 1 : 0;
        return count;
    };
    const auto clickClear = [&] { click (editor.clearButton, editor.clearButton.getLocalBounds().getCentre().toFloat().withY (15.0f)); };

    // Two bars with the playhead in bar 2: only bar 2 goes.
    fill (2);
    // Step 21 lies in the second 16-step bar, which covers 16 to 31. The nine lanes must keep
    // their 9 * 16 = 144 steps in the first bar.
    processor->displayedStep = 21;
    clickClear();
    EXPECT_EQ (activeIn (0, 16), 9 * 16);
    EXPECT_EQ (activeIn (16, 32), 0);
    EXPECT_EQ (processor->pattern.patternBars, 2);

    // One bar: the whole pattern, and the standalone application's 120 BPM.
    fill (1);
    clickClear();
    // Looks past the single bar's 16 steps, since the reset must also empty the stored steps after
    // it. The tempo was 97 from fill, so 120 shows that it was reset too.
    EXPECT_EQ (activeIn (0, 56), 0);
    EXPECT_DOUBLE_EQ (processor->internalTempoBpm, 120.0);
}
