/*
 * Checks the kit's float comparison and its GUI controls by driving them with synthetic mouse
 * events and reading back values, geometry and painted pixels. A typical case sets a control's
 * size, shows it through the GuiTest fixture, then sends press, drag, release or click in local
 * coordinates and inspects the callbacks recorded in vectors or counters. Those recordings
 * accumulate within a test, so later size checks count from its start unless the vector was
 * cleared. Setters are expected to stay silent and user input to notify. The timing cases pump the
 * message loop and measure with the high-resolution clock.
 */
#include "support/GuiTest.h"
#include "ui/kit/ImageSlidersAndToggles.h"
#include "ui/kit/KitMath.h"
#include "ui/kit/PlaceholderKnobComponent.h"
#include "ui/kit/SegmentedControlComponent.h"
#include "ui/kit/SequencerActionButton.h"

#include <gtest/gtest.h>

#include <limits>

using tamzo::test::countPixels;

namespace
{
// The cut at 200 of 255 leaves room for slight antialiasing, while translucent shadow and the
// cut-away part of a rounded corner count as not opaque.
bool opaque (juce::Colour c) { return c.getAlpha() > 200; }

// A plain parent for cases where the window must stay up or keep its size independently of the
// child. It adds the child by reference without taking ownership, so the test still owns it.
struct Host : public juce::Component
{
    explicit Host (juce::Component& child, int w, int h)
    {
        setSize (w, h);
        addAndMakeVisible (child);
    }
};
} // namespace

TEST (KitMath, ApproximateEqualityOfTheKit)
{
    using tamzo::ui::approximatelyEqual;
    // Floats near 0.5 are about 6e-8 apart, so adding 1e-8 rounds back to 0.5f itself.
    EXPECT_TRUE (approximatelyEqual (0.5f, 0.5f + 1.0e-8f));
    EXPECT_FALSE (approximatelyEqual (0.5f, 0.5001f));
    // Near zero the limit lies around the smallest normal float, about 1.18e-38: 1e-39 is below it
    // and counts as zero, 1e-37 is above it and does not.
    EXPECT_TRUE (approximatelyEqual (0.0f, 1.0e-39f));
    EXPECT_FALSE (approximatelyEqual (0.0f, 1.0e-37f));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE (approximatelyEqual (nan, nan));
    // Infinity minus infinity is NaN, so a test of the difference alone would fail here; equal
    // infinities must still compare equal.
    EXPECT_TRUE (approximatelyEqual (inf, inf));
    EXPECT_FALSE (approximatelyEqual (inf, 1.0f));
}

//==============================================================================
class GuiSegmentedControl : public tamzo::test::GuiTest
{
protected:
    SegmentedControlComponent control;
    std::vector<int> changes;

    void SetUp() override { control.onChange = [this] (int i) { changes.push_back (i); }; }
};

TEST_F (GuiSegmentedControl, LayoutsAsATable)
{
    struct Case
    {
        int count;
        bool large;
        std::vector<int> weights;
        int width, height;
        std::vector<juce::Rectangle<int>> expected;
    };
    // In the small style the cells share the width less 6, and the last one takes what is left:
    // (306 - 6) / 5 = 60, then 306 - 240 = 66. Weights 0 and -4 count as 1, so { 0, -4, 2 } splits
    // 200 as 50, 50 and 100 + 6. Cell height stops at 37 but shrinks with a lower control. In the
    // large row of three, margins and gaps are 3: 4 x 3 + 3 x 28 = 96.
    const std::vector<Case> cases {
        { 5, false, {}, 306, 37,
          { { 0, 0, 60, 37 }, { 60, 0, 60, 37 }, { 120, 0, 60, 37 }, { 180, 0, 60, 37 }, { 240, 0, 66, 37 } } },
        { 3, false, { 1, 2, 1 }, 206, 48, { { 0, 0, 50, 37 }, { 50, 0, 100, 37 }, { 150, 0, 56, 37 } } },
        { 3, false, { 0, -4, 2 }, 206, 30, { { 0, 0, 50, 30 }, { 50, 0, 50, 30 }, { 100, 0, 106, 30 } } },
        { 2, true, {}, 327, 41, { { 0, 0, 136, 31 }, { 136, 0, 179, 31 } } },
        { 2, true, {}, 327, 48, { { 0, 3, 136, 31 }, { 136, 3, 179, 31 } } },
        { 3, true, {}, 96, 40, { { 3, 3, 28, 34 }, { 34, 3, 28, 34 }, { 65, 3, 28, 34 } } },
    };

    for (auto& c : cases)
    {
        // A fresh control for each row keeps weights and style from leaking into the next one.
        SegmentedControlComponent segments;
        juce::StringArray items;
        for (int i = 0; i < c.count; ++i)
            items.add ("I" + juce::String (i));
        segments.setItems (items);
        segments.setLargeStyle (c.large);
        // Rows without weights skip the setter, so they exercise the default equal split.
        if (! c.weights.empty())
            segments.setItemWidthWeights (c.weights);
        segments.setSize (c.width, c.height);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ (segments.getButtonBounds (i), c.expected[(size_t) i]) << c.count << " items, " << c.width << " wide, item " << i;
    }
}

TEST_F (GuiSegmentedControl, OnlyAClickOnAnotherEnabledItemCallsBack)
{
    control.setItems ({ "SAW", "SINE", "SQR", "TRI" });
    control.setSize (306, 37);
    show (control);

    auto centreOf = [&] (int i) { return control.getButtonBounds (i).getCentre().toFloat(); };
    // Item 0 is already selected at the start, so clicking it must not report a change.
    click (control, centreOf (0));
    EXPECT_TRUE (changes.empty());
    click (control, centreOf (2));
    EXPECT_EQ (changes, std::vector<int> ({ 2 }));
    EXPECT_EQ (control.getSelectedIndex(), 2);
    EXPECT_TRUE (control.getButton (2)->getToggleState());
    EXPECT_FALSE (control.getButton (0)->getToggleState());

    // Item 1 is disabled while item 2 stays selected; a click on it must leave both the selection
    // and the callback count alone.
    control.setItemEnabledStates ({ true, false, true, true });
    click (control, centreOf (1));
    EXPECT_EQ (changes.size(), 1u);
    EXPECT_EQ (control.getSelectedIndex(), 2);

    // Setters mirror state without calling back.
    control.setSelectedIndex (-4);
    // Out-of-range indices clamp to the nearest item: -4 becomes 0, and 40 becomes 3 with four
    // items.
    EXPECT_EQ (control.getSelectedIndex(), 0);
    control.setSelectedIndex (40);
    EXPECT_EQ (control.getSelectedIndex(), 3);
    EXPECT_EQ (changes.size(), 1u);

    // Setting an identical list must keep the existing button objects, which comparing the
    // pointers proves; equal captions alone would not.
    auto* before = control.getButton (0);
    control.setItems ({ "SAW", "SINE", "SQR", "TRI" });
    EXPECT_EQ (control.getButton (0), before);
    // Shrinking the list from four items to two pulls the selection from 3 down to the last valid
    // index, 1, again without a callback.
    control.setItems ({ "A", "B" });
    EXPECT_EQ (control.getSelectedIndex(), 1);
    EXPECT_EQ (control.getNumButtons(), 2);
    EXPECT_EQ (changes.size(), 1u);
}

TEST_F (GuiSegmentedControl, FacesAreSlicedFromTheirSets)
{
    // A single small item: the left set's rounded left end with the right set's rounded right end.
    control.setItems ({ "ONLY" });
    control.setSize (106, 37);
    show (control);
    auto single = snapshot (control);

    // The first of two items ends square where it meets the second.
    SegmentedControlComponent pair;
    pair.setItems ({ "A", "B" });
    pair.setSize (206, 37);
    // Selecting item 1 means the first face is sampled in its unselected state. The pair is never
    // shown in a window; the snapshot paints it directly.
    pair.setSelectedIndex (1);
    auto two = pair.createComponentSnapshot (pair.getLocalBounds());

    // getRight() is exclusive, so the last column inside a cell is one less.
    const auto singleRight = control.getButtonBounds (0).getRight() - 1;
    const auto firstRight = pair.getButtonBounds (0).getRight() - 1;
    // Transparent top corners show the rounding at both ends of the lone item; the opaque corner
    // further down shows the square joint.
    EXPECT_FALSE (opaque (single.getPixelAt (0, 0)));
    EXPECT_FALSE (opaque (single.getPixelAt (singleRight, 0)));
    EXPECT_TRUE (opaque (two.getPixelAt (firstRight, 0)));
    EXPECT_TRUE (opaque (single.getPixelAt (50, 16)));
    // Faces are 32 pixels tall with the shadow under them.
    EXPECT_TRUE (opaque (single.getPixelAt (50, 30)));
    EXPECT_FALSE (opaque (single.getPixelAt (50, 36)));
}

//==============================================================================
class GuiKnob : public tamzo::test::GuiTest
{
protected:
    PlaceholderKnobComponent knob { "PITCH" };
    std::vector<float> values;
    int starts = 0, ends = 0;

    void SetUp() override
    {
        knob.setSize (74, 100);
        knob.onValueChange = [this] (float v) { values.push_back (v); };
        knob.onGestureStart = [this] { ++starts; };
        knob.onGestureEnd = [this] { ++ends; };
    }

    // Sets the start value silently, since the false argument suppresses onValueChange, then
    // performs one complete gesture. Negative dy moves up and raises the value.
    void dragBy (float from, float dy)
    {
        const juce::Point<float> start (37.0f, 40.0f);
        knob.applyValue (from, false);
        press (knob, start);
        drag (knob, start.translated (0.0f, dy));
        release (knob, start.translated (0.0f, dy));
    }
};

TEST_F (GuiKnob, VerticalDragsMoveTheValueAndClampAtTheEnds)
{
    show (knob);
    struct Case
    {
        // The full range takes 200 pixels, so 20 up adds 0.1. From 0, 300 up would reach 1.5 and
        // clamps to 1; from 0.3, 100 down would reach -0.2 and clamps to 0. The last row expects
        // 0.35, not the 0.348 that 30.4 / 200 gives.
        float from, dy, expected;
    } cases[] = { { 0.0f, -200.0f, 1.0f }, { 0.0f, -300.0f, 1.0f }, { 0.3f, 100.0f, 0.0f },
                  { 0.5f, -20.0f, 0.6f }, { 0.5f, 30.4f, 0.35f } };
    for (auto& c : cases)
    {
        dragBy (c.from, c.dy);
        EXPECT_NEAR (knob.getValue(), c.expected, 1.0e-6f) << c.from << " " << c.dy;
    }
    EXPECT_EQ (starts, 5);
    EXPECT_EQ (ends, 5);

    // At a bound nothing changes, but the gesture still opens and closes once.
    values.clear();
    dragBy (1.0f, -50.0f);
    EXPECT_TRUE (values.empty());
    EXPECT_EQ (starts, 6);
    EXPECT_EQ (ends, 6);
}

TEST_F (GuiKnob, SnapsToItsDefaultAndResetsAlwaysNotify)
{
    // The snap radius is 0.03 around 0.5. Dragging 24 up from 0.4 gives 0.52, which is 0.02 away
    // and snaps; 28 up gives 0.54, which is 0.04 away and stays.
    knob.setDefaultValue (0.5f, 0.03f);
    show (knob);
    dragBy (0.4f, -24.0f); // 0.52
    EXPECT_FLOAT_EQ (knob.getValue(), 0.5f);
    dragBy (0.4f, -28.0f); // 0.54
    EXPECT_NEAR (knob.getValue(), 0.54f, 1.0e-6f);

    // The knob already sits at its default, so the one notification expected next can only come
    // from the reset, not from a change in value.
    knob.applyValue (0.5f, false);
    values.clear();
    knob.resetToDefault();
    ASSERT_EQ (values.size(), 1u);
    EXPECT_FLOAT_EQ (values[0], 0.5f);

    // Alt-click resets, inside one gesture.
    knob.applyValue (0.9f, false);
    click (knob, { 10.0f, 90.0f }, juce::ModifierKeys::altModifier); // away from the last click: no double-click
    EXPECT_FLOAT_EQ (knob.getValue(), 0.5f);
    // One entry from resetToDefault() and one from the alt-click; the silent applyValue() between
    // them adds none.
    EXPECT_EQ (values.size(), 2u);
    EXPECT_EQ (starts, ends);
}

TEST_F (GuiKnob, ValueLabelDuringTheDragAndGoneAfterRelease)
{
    show (knob);
    EXPECT_EQ (knob.getStripText(), "PITCH");
    press (knob, { 37.0f, 40.0f });
    drag (knob, { 37.0f, 30.0f });
    EXPECT_FALSE (knob.isValueLabelVisible()) << "no formatter, no value label";
    release (knob, { 37.0f, 30.0f });

    knob.valueFormatter = [] (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + "%"; };
    knob.applyValue (0.5f, false);
    press (knob, { 37.0f, 40.0f });
    // 20 pixels up from 0.5 adds 0.1, so the strip swaps its caption for "60%".
    drag (knob, { 37.0f, 20.0f });
    EXPECT_TRUE (knob.isValueLabelVisible());
    EXPECT_EQ (knob.getStripText(), "60%");
    pump (300);
    EXPECT_TRUE (knob.isValueLabelVisible()) << "stays up during the whole drag";
    // Counted from the release itself: on a busy machine handing it to the knob takes a while.
    const auto released = juce::Time::getMillisecondCounterHiRes();
    release (knob, { 37.0f, 20.0f });
    pumpUntil ([&] { return ! knob.isValueLabelVisible(); });
    const double shownFor = juce::Time::getMillisecondCounterHiRes() - released;
    EXPECT_FALSE (knob.isValueLabelVisible());
    EXPECT_GE (shownFor, 600.0); // 850 ms, less what an early timer on a busy machine takes off
    EXPECT_EQ (knob.getStripText(), "PITCH");
}

TEST_F (GuiKnob, HidingMidDragEndsTheGestureOnce)
{
    // The host keeps the window visible while the knob inside it is hidden, and gives the late
    // release somewhere to go.
    Host host (knob, 100, 120);
    show (host);
    press (knob, { 37.0f, 40.0f });
    EXPECT_EQ (starts, 1);
    knob.setVisible (false);
    // No message loop runs in between, so hiding must close the gesture synchronously. The release
    // that follows must not close it a second time.
    EXPECT_EQ (ends, 1);
    EXPECT_FALSE (knob.isDragging());
    release (host, { 37.0f, 40.0f });
    EXPECT_EQ (ends, 1);
}

TEST (KnobForm, CompactBelowFiftyBySeventyAndNeverWiderThanSeventyFour)
{
    PlaceholderKnobComponent knob ("VOL");
    struct Case
    {
        // Compact applies when the width is under 50 or the height under 70; 50 x 70 is the first
        // full size. The diameter is the smaller of the width and the height left beside the
        // caption, 49 of 69 when compact and 63 of 80 when full, and it stops at 74.
        int w, h;
        bool compact;
        float diameter;
    } cases[] = { { 49, 100, true, 49.0f }, { 60, 69, true, 49.0f }, { 50, 70, false, 50.0f },
                  { 200, 300, false, 74.0f }, { 120, 80, false, 63.0f } };
    for (auto& c : cases)
    {
        knob.setSize (c.w, c.h);
        EXPECT_EQ (knob.isCompact(), c.compact) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ (knob.getKnobBounds().getWidth(), c.diameter) << c.w << "x" << c.h;
    }

    // With an empty caption the knob takes the whole height and no caption is drawn.
    knob.setLabelText ({});
    knob.setLabelAsset ("label-vol.svg", 7.0f);
    knob.setSize (50, 70);
    EXPECT_FLOAT_EQ (knob.getKnobBounds().getWidth(), 50.0f);
    auto image = knob.createComponentSnapshot (knob.getLocalBounds());
    // Any alpha above 0 counts, so even a faint trace of the caption asset in the bottom eight
    // rows fails the check.
    EXPECT_EQ (countPixels (image, { 0, 62, 50, 8 }, [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

//==============================================================================
class GuiActionButton : public tamzo::test::GuiTest
{
protected:
    int clicks = 0;
};

TEST_F (GuiActionButton, TheShadowStripTakesNoClicks)
{
    SequencerActionButton tall, short38;
    tall.setButtonText ("SAVE");
    short38.setButtonText ("LOAD");
    tall.onClick = short38.onClick = [this] { ++clicks; };

    tall.setSize (80, 40);
    show (tall);
    // On the 40-pixel-tall button rows 0 to 31 take clicks and row 32 is the first that does not.
    // At a height of 38 no strip is set aside, so even the bottom row 37 hits.
    click (tall, { 40.0f, 33.0f });
    EXPECT_EQ (clicks, 0);
    click (tall, { 40.0f, 31.0f });
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (tall.hitTest (40, 32));

    short38.setSize (80, 38);
    EXPECT_TRUE (short38.hitTest (40, 37));
}

TEST_F (GuiActionButton, FlashesStayBrightUntil180MillisecondsAfterTheLast)
{
    SequencerActionButton button;
    button.setSize (80, 39);
    show (button);
    const auto first = juce::Time::getMillisecondCounterHiRes();
    button.triggerFlash();
    pump (100);
    const auto second = juce::Time::getMillisecondCounterHiRes();
    // A long stall may let the first flash run out before the second begins, and then a restart
    // could not be told from a new flash.
    if (second - first > 150.0)
        GTEST_SKIP() << "the message loop stalled; JUCE timers are too coarse for this check now";
    button.triggerFlash();
    EXPECT_TRUE (button.isFlashing());
    // The 3 second limit turns a flash that never ends into a failed check below instead of a
    // hang.
    while (button.isFlashing() && juce::Time::getMillisecondCounterHiRes() - second < 3000.0)
        pump (2);
    // The first flash alone would have ended about 80 ms after the second began. JUCE timers can fire
    // tens of milliseconds early on a busy machine, so the bound only tells restart from no restart.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - second, 90.0);
    EXPECT_FALSE (button.isFlashing());

    // Hiding must end the flash at once; the loop is not pumped before the check.
    button.triggerFlash();
    button.setVisible (false);
    EXPECT_FALSE (button.isFlashing());
}

TEST_F (GuiActionButton, DisabledTextIsFaded)
{
    SequencerActionButton button;
    button.setButtonText ("EXPORT");
    button.setSize (90, 39);
    show (button);

    // The brightest text pixel, and the alpha its text was drawn with over the (faded) face beside it.
    auto textAlpha = [&] (const juce::Image& image)
    {
        // Starts at a corner outside the scanned area, so the first brighter pixel in the scan
        // replaces it.
        juce::Point<int> best;
        for (int y = 8; y < 24; ++y)
            for (int x = 20; x < 70; ++x)
                if (image.getPixelAt (x, y).getRed() > image.getPixelAt (best.x, best.y).getRed())
                    best = { x, y };
        const float out = image.getPixelAt (best.x, best.y).getFloatAlpha();
        // Column 12 lies left of the scanned text columns but on the same row, so it samples the
        // bare face at the same height as the text.
        const float face = image.getPixelAt (12, best.y).getFloatAlpha();
        // Inverts source-over blending, out = face + a x (1 - face). With face 0.4 and out 0.67, a
        // is 0.27 / 0.6 = 0.45. The face alpha must be below 1, which is why this is used on the
        // disabled image only.
        return (out - face) / (1.0f - face);
    };

    auto enabled = snapshot (button);
    button.setEnabled (false);
    auto disabled = snapshot (button);
    EXPECT_NEAR (textAlpha (disabled), 0x73 / 255.0f, 0.06f);
    EXPECT_GT (enabled.getPixelAt (12, 16).getAlpha(), disabled.getPixelAt (12, 16).getAlpha());
    // Each colour channel gains 11, 30 to 41 and 31 to 42, while alpha stays at 0xff.
    EXPECT_EQ (SequencerActionButton::brighter (juce::Colour (0xff1e1e1f), 0.05f), juce::Colour (0xff29292a));
}

//==============================================================================
class GuiImageInputs : public tamzo::test::GuiTest
{
};

TEST_F (GuiImageInputs, FaderTakesThePressPositionAndIgnoresDragsPastItsEnds)
{
    ImageVerticalSliderComponent fader;
    fader.setSize (80, 300);
    std::vector<float> values;
    fader.onValueChange = [&] (float v) { values.push_back (v); };
    show (fader);

    click (fader, { 40.0f, 2.0f });
    EXPECT_FLOAT_EQ (fader.getValue(), 1.0f);
    click (fader, { 40.0f, 299.0f });
    EXPECT_FLOAT_EQ (fader.getValue(), 0.0f);
    // Taking the midpoint from the fader's own travel keeps the check independent of where the
    // track starts and ends in the control.
    const float middle = (fader.getTopY() + fader.getBottomY()) / 2.0f;
    press (fader, { 40.0f, middle });
    EXPECT_NEAR (fader.getValue(), 0.5f, 1.0e-5f);
    drag (fader, { 40.0f, -50.0f });
    drag (fader, { 40.0f, -80.0f });
    release (fader, { 40.0f, -80.0f });
    // Three presses and two drags above the top make four calls, not five: moving further past the
    // end reports nothing new.
    EXPECT_EQ (values.size(), 4u);

    fader.setValue (0.25f);
    EXPECT_EQ (values.size(), 4u);
    EXPECT_FLOAT_EQ (fader.getValue(), 0.25f);
}

TEST_F (GuiImageInputs, SwitchSelectsByHalfAndIgnoresTheSelectedSideAndDisabledPresses)
{
    ImageToggleSwitchComponent sw;
    sw.setSize (100, 44);
    std::vector<int> changes;
    sw.onChange = [&] (int i) { changes.push_back (i); };
    show (sw);

    // The halves meet at x = 50 of 100, and that pixel belongs to the right side; 49 is the last
    // one on the left.
    click (sw, { 50.0f, 10.0f });
    EXPECT_EQ (changes, std::vector<int> ({ 1 }));
    click (sw, { 80.0f, 10.0f });
    EXPECT_EQ (changes.size(), 1u);
    click (sw, { 49.0f, 10.0f });
    EXPECT_EQ (changes, std::vector<int> ({ 1, 0 }));

    // Moves to index 1 silently, so a disabled press on the left half would show up as a change to
    // 0 if it got through.
    sw.setSelectedIndex (1);
    EXPECT_EQ (changes.size(), 2u);
    sw.setEnabled (false);
    click (sw, { 10.0f, 10.0f });
    EXPECT_EQ (sw.getSelectedIndex(), 1);
}

TEST_F (GuiImageInputs, ToggleFlipsOnEveryPressAndShowsOffAndOnWithoutLabels)
{
    ImageToggle toggle;
    EXPECT_EQ (toggle.getWidth(), 78);
    EXPECT_EQ (toggle.getHeight(), 50);
    std::vector<bool> states;
    toggle.onToggle = [&] (bool on) { states.push_back (on); };
    show (toggle);

    click (toggle, { 10.0f, 10.0f });
    click (toggle, { 10.0f, 10.0f });
    // The toggle starts on, so the first press reports false and the second true.
    EXPECT_EQ (states, std::vector<bool> ({ false, true }));
    toggle.setOn (false);
    EXPECT_EQ (states.size(), 2u);

    // "OFF" left and "ON" right in the label strip; disabled they fade to alpha 0x61.
    auto brightest = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Measures the highest alpha in the area, not its colour, because fading shows up as lower
        // alpha in the snapshot.
        int best = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    };
    auto enabled = snapshot (toggle);
    EXPECT_GT (brightest (enabled, { 0, 38, 30, 12 }), 0xf0);
    EXPECT_GT (brightest (enabled, { 48, 38, 30, 12 }), 0xf0);
    toggle.setEnabled (false);
    click (toggle, { 10.0f, 10.0f });
    EXPECT_EQ (states.size(), 2u);
    auto disabled = snapshot (toggle);
    EXPECT_NEAR (brightest (disabled, { 0, 38, 30, 12 }), 0x61, 3);
}

TEST_F (GuiImageInputs, BarSliderMapsThePointerAndSlicesItsEndCap)
{
    MasterVolumeSliderComponent bar;
    bar.setSize (90, 13);
    std::vector<float> values;
    bar.onValueChange = [&] (float v) { values.push_back (v); };
    show (bar);

    // Presses near either end land on exactly 0 and 1, because the pointer range stops short of
    // the bar's edges; 45 is the middle of 90.
    click (bar, { 2.0f, 6.0f });
    EXPECT_FLOAT_EQ (bar.getValue(), 0.0f);
    click (bar, { 45.0f, 6.0f });
    EXPECT_FLOAT_EQ (bar.getValue(), 0.5f);
    click (bar, { 88.0f, 6.0f });
    EXPECT_FLOAT_EQ (bar.getValue(), 1.0f);
    EXPECT_EQ (values.size(), 3u);

    MasterVolumeSliderComponent narrow;
    // At 5 pixels wide there is no usable length left to map the pointer onto. The value starts at
    // 0.7 so that the expected 0 must come from the click.
    narrow.setSize (5, 13);
    Host host (narrow, 5, 13);
    narrow.setValue (0.7f);
    show (host);
    click (narrow, { 4.0f, 6.0f });
    EXPECT_FLOAT_EQ (narrow.getValue(), 0.0f);

    // Value 0 draws no fill.
    bar.setValue (0.0f);
    auto empty = bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_EQ (countPixels (empty, { 3, 3, 84, 7 }, [] (juce::Colour c) { return c.getRed() > 60; }), 0);
    bar.setValue (1.0f);
    auto full = bar.createComponentSnapshot (bar.getLocalBounds());
    // The sampled area holds 84 x 7 = 588 pixels, so 300 demands that more than half of it is
    // filled.
    EXPECT_GT (countPixels (full, { 3, 3, 84, 7 }, [] (juce::Colour c) { return c.getRed() > 60; }), 300);

    // End-cap slicing: the cap keeps its proportions at any width, only the body stretches.
    juce::Image track (juce::Image::ARGB, 40, 8, true);
    track.clear ({ 0, 0, 32, 8 }, juce::Colours::blue);
    track.clear ({ 32, 0, 8, 8 }, juce::Colours::red);
    // Two widths catch plain stretching from both sides. At 60, a stretched cap would start near
    // 47, leaving the pixel at 44 blue instead of red; at 200 it would start near 159, turning the
    // pixel at 181 red instead of blue.
    for (int width : { 60, 200 })
    {
        MasterVolumeSliderComponent sliced;
        sliced.setSize (width, 17);
        sliced.backgroundImage = track;
        sliced.useEndCapSlicing = true;
        sliced.endCapSourceWidth = 8;
        // With no fill drawn, the sampled pixels show the track image itself.
        sliced.setValue (0.0f);
        auto image = sliced.createComponentSnapshot (sliced.getLocalBounds());
        // The cap is 8 x 16/8 = 16 pixels wide at the right end of the 16-pixel-tall track.
        const int capStart = width - 1 - 16;
        // The samples keep a little clear of the seam, where scaling can blend the two colours.
        EXPECT_EQ (image.getPixelAt (capStart + 1, 8), juce::Colours::red) << width;
        EXPECT_EQ (image.getPixelAt (capStart - 2, 8), juce::Colours::blue) << width;
    }
}
