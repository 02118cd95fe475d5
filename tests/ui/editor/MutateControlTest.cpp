/*
 * Tests the mutate control in two settings: alone, with mouse gestures and a clock stepped by
 * hand, and inside the plugin editor, where its callbacks are invoked directly. Alone, the control
 * turns the length of a press into a charge and reports through three callbacks, which Reports
 * puts into one list so that their order can be compared. In the editor, those callbacks act on
 * the drum selected in the pad grid, and the tests compare parameters, voice state and alerts.
 * RESET first returns to the drum kept before a mutation; once that is used up, it turns to the
 * drum's default file.
 */
#include "support/ChangeMessageCounter.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/editor/MutateControlComponent.h"
#include "ui/editor/PluginEditor.h"
#include "ui/kit/TamzoFonts.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// What the control reported, in order: an amount for each mutation, -1 for a release, -2 for a reset.
struct Reports
{
    std::vector<float> events;

    // The lambdas hold this object's address, so it must not be moved or copied while the control
    // can still report. Amounts are positive, so the two negative marks cannot be mistaken for
    // one.
    void attach (MutateControlComponent& control)
    {
        control.onMutate = [this] (float amount) { events.push_back (amount); };
        control.onMutateReleased = [this] { events.push_back (-1.0f); };
        control.onReset = [this] { events.push_back (-2.0f); };
    }
};

// The right-button modifier is set in the event itself. The caller hands the event straight to
// mouseDown(), so no real mouse button has to be down.
juce::MouseEvent rightButtonDown (MutateControlComponent& control, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &control, &control, now, position, now, 1, false };
}

// The left and right ends of the columns holding pixels close to the colour, inside an area.
juce::Range<int> columnsOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int first = -1, last = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (tamzo::test::coloursClose (image.getPixelAt (x, y), colour, tolerance))
            {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    return { first, last + 1 };
}
} // namespace

// Drives a lone control whose time comes from now, so a hold lasts as long as the test says. The
// control's timer still runs in real time: move now forward first, then call tick() so that the
// control notices.
class GuiMutateControl : public tamzo::test::GuiTest
{
protected:
    void SetUp() override
    {
        control.clock = [this] { return now; };
        control.setSize (control.getPreferredWidth(), MutateControlComponent::rowHeight);
        reports.attach (control);
        show (control);
    }

    juce::Point<float> mutatePoint() const { return control.getMutateButtonBounds().getCentre(); }
    juce::Point<float> resetPoint() const { return control.getResetButtonBounds().getCentre(); }

    // Lets the 16 ms timer take the stepped clock.
    void tick()
    {
        // Waits for the charge to differ from this value, so it needs a hold in progress and a
        // clock already moved on. Otherwise the wait runs to its limit.
        const auto charge = control.getCharge();
        pumpUntil ([&] { return control.getCharge() != charge; }, 1000.0);
    }

    // Declared before the control, whose clock reads it. Members are destroyed in reverse order,
    // so it outlives the control.
    double now = 1000.0;
    MutateControlComponent control;
    Reports reports;
};

TEST_F (GuiMutateControl, TheButtonsShareFourPixelsAndTakeClicksOnlyInside)
{
    const auto mutate = control.getMutateButtonBounds(), reset = control.getResetButtonBounds();
    // The overlap counts once in the control's width: buttons of 100 and 60 would make a control
    // 156 wide.
    EXPECT_EQ (mutate.getRight() - reset.getX(), 4.0f);
    EXPECT_EQ (reset.getRight(), (float) control.getWidth());
    EXPECT_EQ (mutate.getY(), 4.0f);
    EXPECT_EQ (mutate.getHeight(), 39.0f);
    EXPECT_EQ (control.getMutateButtonPreferredWidth() + control.getResetButtonPreferredWidth() - 4, control.getWidth());
    EXPECT_GT (control.getResetButtonPreferredWidth(), 28) << "the RESET lettering has a width";

    EXPECT_FALSE (control.hitTest (10, 2)) << "above the row";
    EXPECT_TRUE (control.hitTest (0, 4));
    EXPECT_TRUE (control.hitTest (control.getWidth() - 1, 38));

    // The shared strip belongs to RESET.
    press (control, { mutate.getRight() - 2.0f, 20.0f });
    EXPECT_TRUE (control.isResetHeld());
    EXPECT_FALSE (control.isMutateHeld());
    release (control, { mutate.getRight() - 2.0f, 20.0f });
    EXPECT_EQ (reports.events, std::vector<float> { -2.0f });
}

TEST_F (GuiMutateControl, HoldingChargesTheAmountFromAClickToAFullCharge)
{
    // Let go before the first tick: the least amount, then the release.
    press (control, mutatePoint());
    // The clock has not moved since the press, so the charge is 0 and the amount is 0.18 + 0.82 *
    // 0.
    release (control, mutatePoint());
    ASSERT_EQ (reports.events.size(), 2u);
    EXPECT_FLOAT_EQ (reports.events[0], 0.18f);
    EXPECT_EQ (reports.events[1], -1.0f);

    // Half the charge time: about 0.59.
    reports.events.clear();
    press (control, mutatePoint());
    // A full charge takes 1400, so 700 gives exactly 0.5.
    now += 700.0;
    tick();
    EXPECT_FLOAT_EQ (control.getCharge(), 0.5f);
    EXPECT_TRUE (reports.events.empty()) << "nothing fires while charging";
    release (control, mutatePoint());
    ASSERT_EQ (reports.events.size(), 2u);
    EXPECT_NEAR (reports.events[0], 0.18f + 0.82f * 0.5f, 1e-6f);
    EXPECT_EQ (control.getCharge(), 0.0f);

    // Held past full charge: fires 1.0 while still held, the release only ends the gesture.
    reports.events.clear();
    press (control, mutatePoint());
    // 2000 lies past the full 1400. The charge counts as 1 at most, so the amount is 0.18 + 0.82 =
    // 1.0 and not more.
    now += 2000.0;
    tick();
    EXPECT_EQ (reports.events, std::vector<float> { 1.0f });
    EXPECT_TRUE (control.isMutateHeld());
    // Lets more timer ticks pass with the button still down: a full charge fires once per hold,
    // not once per tick.
    pump (50);
    release (control, mutatePoint());
    EXPECT_EQ (reports.events, (std::vector<float> { 1.0f, -1.0f }));
}

TEST_F (GuiMutateControl, OnlyALeftPressOnAnEnabledControlCountsAndMutateReleasesAnywhere)
{
    // Dragged away and let go outside: the mutation still happens.
    press (control, mutatePoint());
    drag (control, { -40.0f, 90.0f });
    release (control, { -40.0f, 90.0f });
    // The clock stands still during the drag, so the amount is the bare minimum and can be
    // compared exactly.
    EXPECT_EQ (reports.events, (std::vector<float> { 0.18f, -1.0f }));

    // RESET let go outside reports nothing.
    reports.events.clear();
    press (control, resetPoint());
    drag (control, { resetPoint().x + 60.0f, 90.0f });
    release (control, { resetPoint().x + 60.0f, 90.0f });
    EXPECT_TRUE (reports.events.empty());
    EXPECT_FALSE (control.isResetHeld());

    // The list is still empty from the RESET check, so the last expectation covers this press as
    // well as both clicks on the disabled control.
    control.mouseDown (rightButtonDown (control, mutatePoint()));
    EXPECT_FALSE (control.isMutateHeld());

    control.setEnabled (false);
    click (control, mutatePoint());
    click (control, resetPoint());
    EXPECT_TRUE (reports.events.empty());
}

TEST_F (GuiMutateControl, HidingCancelsAHoldWithoutAReport)
{
    press (control, mutatePoint());
    now += 500.0;
    tick();
    // The charge stands at 500 / 1400 here, so hiding has a real hold to cancel and a charge to
    // clear.
    control.setVisible (false);
    EXPECT_FALSE (control.isMutateHeld());
    EXPECT_EQ (control.getCharge(), 0.0f);
    control.setVisible (true);
    release (control, mutatePoint());
    // Had the hold survived hiding, the release above or a clock this far past full charge would
    // have produced a report.
    now += 2000.0;
    pump (60);
    EXPECT_TRUE (reports.events.empty());
}

TEST_F (GuiMutateControl, HoverAsksForAHoldAndTheMeterFillsFromTheLeft)
{
    const juce::Colour contents (0xff9f9d9d);
    const auto mutate = control.getMutateButtonBounds().toNearestInt();
    moveAway();
    pump (20);
    const auto idle = snapshot (control);
    const auto idleColumns = columnsOf (idle, mutate, contents, 6);

    move (control, mutatePoint());
    pump (20);
    const auto hovered = snapshot (control);
    // The wider tolerance also takes in the softened edges of the letters, so that the range can
    // be compared with the measured text width.
    const auto textColumns = columnsOf (hovered, mutate, contents, 40);
    const auto textWidth = tamzo::ui::measureTextWidth (TamzoFonts::regular (11.5f), "HOLD FOR MORE");
    EXPECT_NEAR (textColumns.getLength(), textWidth, 3) << "HOLD FOR MORE, centred in the button";
    EXPECT_NEAR ((textColumns.getStart() + textColumns.getEnd()) / 2, mutate.getX() + 3 + (mutate.getWidth() - 8) / 2, 2);
    EXPECT_NE (textColumns, idleColumns);

    // Held at half charge: the heat picture fills the left half of the meter only.
    press (control, mutatePoint());
    // Taken after the press but before any charge, so the two pictures differ by the meter's fill
    // and not by the pressed look.
    const auto empty = snapshot (control);
    now += 700.0;
    tick();
    const auto half = snapshot (control);
    // The meter starts at x = 9 and is 20 narrower than the button. For a button 120 wide it spans
    // 100 pixels, and half charge puts the border between the two counters at x = 59.
    const int meterWidth = juce::roundToInt (0.5f * (float) (mutate.getWidth() - 20));
    int changedInside = 0, changedBeyond = 0;
    for (int x = 9; x < 9 + mutate.getWidth() - 20; ++x)
        for (int y = 9; y < 9 + 39 - 18; ++y)
            (x < 9 + meterWidth ? changedInside : changedBeyond) += half.getPixelAt (x, y) != empty.getPixelAt (x, y) ? 1 : 0;
    // The scan covers 21 rows, so 10 for each filled column asks for a change in about half of the
    // filled area.
    EXPECT_GT (changedInside, meterWidth * 10);
    EXPECT_EQ (changedBeyond, 0);
    release (control, mutatePoint());
}

//==============================================================================
class GuiMutateAction : public tamzo::test::GuiTest
{
protected:
    // A lane's bindings lie side by side, from start up to but not including start + count.
    std::vector<float> voiceParameterValues (int lane) const
    {
        std::vector<float> values;
        const auto range = processor->voiceBindingRanges[(size_t) lane];
        for (size_t i = range.start; i < range.start + range.count; ++i)
            values.push_back (processor->automationBindings[i].parameter->getValue());
        return values;
    }

    // The range counts entries of automationBindings but is applied here to indices of
    // getParameters(), so the result is right only while both lists keep the same order.
    std::vector<float> parametersOutside (PLOVEKAudioProcessor::AutomationBindingRange range) const
    {
        std::vector<float> values;
        const auto& parameters = processor->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if ((size_t) i < range.start || (size_t) i >= range.start + range.count)
                values.push_back (parameters[i]->getValue());
        return values;
    }

    // An alert is a window of its own and not a child of the editor, so the search goes over the
    // desktop. It returns the first alert found, or null.
    static juce::AlertWindow* shownAlert()
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                return alert;
        return nullptr;
    }

    // Declared before the processor, so it is in place when the processor is made and goes away
    // only after it.
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
};

TEST_F (GuiMutateAction, AMutationChangesOnlyTheSelectedDrumAndResetBringsItBack)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);
    // Calls the grid's callback directly; the mutations below act on the lane chosen here.
    editor.padGrid.onPadSelected (1);
    const auto snare = processor->voiceBindingRanges[1];
    const auto before = voiceParameterValues (1);
    const auto others = parametersOutside (snare);
    const auto voiceBefore = processor->presetManager->extractDrumState (1);

    tamzo::test::ChangeMessageCounter changes (*processor);
    editor.mutateControl.onMutate (1.0f);
    EXPECT_NE (voiceParameterValues (1), before);
    EXPECT_EQ (parametersOutside (snare), others) << "no other drum, lane or setting moves";
    // The whole mutation counts as one change, however many parameters it moved.
    EXPECT_EQ (changes.count(), 1);

    // The drum kept for RESET is the one before the first mutation, not before the second.
    editor.mutateControl.onMutate (1.0f);
    editor.mutateControl.onReset();
    EXPECT_EQ (voiceParameterValues (1), before);
    EXPECT_TRUE (processor->presetManager->extractDrumState (1).isEquivalentTo (voiceBefore));
    EXPECT_TRUE (editor.header.isGlitchActive());

    // Nothing kept now, and no drum file to go back to: a second RESET changes nothing.
    editor.mutateControl.onMutate (1.0f);
    // The mutation kept a new copy, because the earlier RESET had used up the old one. This call
    // uses it up again, so the next one finds neither a copy nor a file.
    editor.mutateControl.onReset();
    editor.mutateControl.onReset();
    EXPECT_EQ (voiceParameterValues (1), before);
    // A missing file is passed over in silence, unlike the damaged one in the next test.
    EXPECT_EQ (shownAlert(), nullptr);
}

TEST_F (GuiMutateAction, ASecondResetLoadsTheDefaultDrumFileOrSaysWhyNot)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);
    editor.padGrid.onPadSelected (2);
    auto& library = *processor->presetManager;
    // The path is built from the lane and from the name the current patch gives the drum, so both
    // must match what the editor uses for RESET to find the file.
    const auto file = library.getDefaultDrumPresetFile (2, editor.getCurrentPatchParts().drumNames[2]);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // The drum file holds the hat with another cutoff.
    auto drum = library.extractDrumState (2);
    drum.getChildWithName ("Voice").setProperty ("filterCutoff", 0.123f, nullptr);
    ASSERT_TRUE (drum.createXml()->writeTo (file));

    editor.mutateControl.onMutate (1.0f);
    // This RESET only brings back the kept drum. The next one has nothing kept, so it loads the
    // file, and the cutoff of 0.123 shows that it did.
    editor.mutateControl.onReset();
    editor.mutateControl.onReset();
    EXPECT_NEAR (processor->voiceStates[2].filterCutoff, 0.123f, 1e-6f);

    // A damaged file: the drum stays as it is and the alert says what failed.
    ASSERT_TRUE (file.replaceWithText ("not a drum"));
    // Nothing is kept at this point either, so RESET goes to the file again and fails, leaving the
    // cutoff it loaded before.
    editor.mutateControl.onReset();
    EXPECT_NEAR (processor->voiceStates[2].filterCutoff, 0.123f, 1e-6f);
    pump (50);
    auto* alert = shownAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "RESET FAILED");
    // JUCE finishes the dismissal of modal components asynchronously, so the pump lets the alert
    // close while the editor and processor still exist.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump (50);
}

TEST_F (GuiMutateAction, TheLabelFollowsThePadAndTheControlGetsTheWidthItWants)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    auto& control = editor.mutateControl;
    EXPECT_EQ (control.getDrumLabel(), "KICK");
    // The editor is not shown in this test, so the width is already set by its construction. It is
    // compared with the control's own wish and not with a fixed number, and must be set again
    // after each pad change.
    EXPECT_EQ (control.getWidth(), control.getPreferredWidth());

    editor.padGrid.onPadSelected (3);
    EXPECT_EQ (control.getDrumLabel(), "HH OPEN");
    EXPECT_EQ (control.getWidth(), control.getPreferredWidth());
    editor.padGrid.onPadSelected (8);
    EXPECT_EQ (control.getDrumLabel(), "CRASH");
    EXPECT_EQ (control.getWidth(), control.getPreferredWidth());
}
