/*
 * Exercises the sequencer header's tempo stepper, time-signature field and bar lamps, first as
 * bare components and then inside a whole editor. The component tests send mouse input, call the
 * repeat timer's callback by hand so that steps are counted in ticks, and judge drawing by
 * counting or comparing snapshot pixels. The editor tests click the real controls, read the
 * processor's tempo straight after the click, and pump before they read labels or lamps.
 */
#include "ui/sequencer/SequencerTestSupport.h"

#include "ui/editor/PluginEditor.h"
#include "ui/sequencer/SequencerHeaderControls.h"

#include <gtest/gtest.h>

//==============================================================================
class GuiTempoStepper : public tamzo::test::GuiTest
{
protected:
    GuiTempoStepper()
    {
        stepper.setSize (98, 32);
        stepper.onDecrement = [this] { ++downs; };
        stepper.onIncrement = [this] { ++ups; };
    }

    // At 98 pixels wide each button is 30 pixels, so the buttons cover x 0 to 29 and 68 to 97;
    // these three points fall in zones 1, 0 and 2.
    const juce::Point<float> left { 10.0f, 16.0f }, middle { 49.0f, 16.0f }, right { 88.0f, 16.0f };
    SequencerTempoControlComponent stepper;
    int downs = 0, ups = 0;
};

// The press itself gives the first step. Ticks one to three are the delay, the fourth tick gives
// step two, and after that each tick steps once.
TEST_F (GuiTempoStepper, APressStepsOnceThenRepeatsFromTheFourthTick)
{
    show (stepper);
    press (stepper, right);
    EXPECT_EQ (ups, 1);
    for (int tick = 1; tick <= 3; ++tick)
    {
        stepper.timerCallback();
        EXPECT_EQ (ups, 1) << "tick " << tick;
    }
    stepper.timerCallback();
    EXPECT_EQ (ups, 2);
    stepper.timerCallback();
    EXPECT_EQ (ups, 3);
    // Read while the button is still held, because a stopped JUCE timer reports an interval of 0.
    EXPECT_EQ (stepper.getTimerInterval(), SequencerTempoControlComponent::repeatMilliseconds);

    release (stepper, right);
    EXPECT_FALSE (stepper.isTimerRunning());
    // A tick that arrives after the release must not step, so the callback has to depend on the
    // pressed zone and not just on the timer having been stopped.
    stepper.timerCallback();
    EXPECT_EQ (ups, 3);
    EXPECT_EQ (downs, 0);
}

TEST_F (GuiTempoStepper, DraggingBetweenButtonsStepsOnceAndTheMiddleStops)
{
    show (stepper);
    press (stepper, left);
    EXPECT_EQ (downs, 1);
    // One tick of the delay is used up on the left button, so that the zero checked after the drag
    // shows a reset.
    stepper.timerCallback();

    drag (stepper, right);
    EXPECT_EQ (ups, 1) << "onto the other button: one step at once";
    EXPECT_EQ (stepper.pressedZone, 2);
    EXPECT_EQ (stepper.repeatTicks, 0) << "and the repeat delay starts again";
    // With the count reset, three ticks stay inside the delay. Had the earlier tick carried over,
    // the third of these would be the fourth in all and ups would reach 2.
    for (int tick = 0; tick < 3; ++tick)
        stepper.timerCallback();
    EXPECT_EQ (ups, 1);

    drag (stepper, middle);
    EXPECT_EQ (stepper.pressedZone, 0);
    EXPECT_FALSE (stepper.isTimerRunning());
    // Six ticks are more than the four a repeat needs, so a zone that was still held would show up
    // in one of the counts.
    for (int tick = 0; tick < 6; ++tick)
        stepper.timerCallback();
    EXPECT_EQ (ups, 1);
    EXPECT_EQ (downs, 1);

    // The button has been down since the first press, so this drag enters zone 1 anew and steps
    // without another press.
    drag (stepper, left);
    EXPECT_EQ (downs, 2) << "back onto a button steps again";
    release (stepper, left);

    // A press between the buttons steps nothing.
    press (stepper, middle);
    // The sum is two downs and one up from the drags above; checking it catches a stray step in
    // either direction.
    EXPECT_EQ (downs + ups, 3);
    EXPECT_FALSE (stepper.isTimerRunning());
    release (stepper, middle);
}

TEST_F (GuiTempoStepper, LockingAndHidingIgnoreAndReleaseTheButtons)
{
    show (stepper);
    stepper.isLocked = true;
    press (stepper, right);
    EXPECT_EQ (ups, 0);
    EXPECT_FALSE (stepper.isTimerRunning());
    release (stepper, right);

    stepper.isLocked = false;
    // Hovering first gives hoverZone something to lose, so the zero after hiding is a real change.
    move (stepper, right);
    press (stepper, right);
    EXPECT_EQ (ups, 1);
    // No release is sent here: hiding alone has to stop the repeat and clear both zones, or an
    // unseen control would go on changing the tempo.
    stepper.setVisible (false);
    EXPECT_FALSE (stepper.isTimerRunning());
    EXPECT_EQ (stepper.pressedZone, 0);
    EXPECT_EQ (stepper.hoverZone, 0);
}

// Zone 1 is decrement, 2 is increment and 0 is neither. A button is half the width, at most 30
// pixels: width 40 gives 0 to 19 and 20 to 39 with no gap, width 100 gives 0 to 29 and 70 to 99,
// and width 1 halves to 0, leaving no button at all.
TEST (SequencerTempoStepperZones, ButtonsAreHalfTheWidthUpToThirtyPixels)
{
    SequencerTempoControlComponent stepper;
    struct Case
    {
        int width, x, zone;
    } cases[] = { { 40, 0, 1 },  { 40, 19, 1 }, { 40, 20, 2 }, { 40, 39, 2 }, { 40, 40, 0 },
                  { 100, 29, 1 }, { 100, 30, 0 }, { 100, 69, 0 }, { 100, 70, 2 }, { 100, 99, 2 }, { 1, 0, 0 } };
    for (const auto& c : cases)
    {
        stepper.setSize (c.width, 32);
        EXPECT_EQ (stepper.zoneAt ({ c.x, 10 }), c.zone) << c.width << " " << c.x;
    }
    stepper.setSize (100, 32);
    // The rows just above and just below the 32-pixel height belong to no button, even at an x
    // that lies inside one.
    EXPECT_EQ (stepper.zoneAt ({ 10, -1 }), 0);
    EXPECT_EQ (stepper.zoneAt ({ 10, 32 }), 0);
}

// Glyphs need at least one digit, digits only, and then BPM in either case. Fifteen digits are
// still accepted and sixteen are not.
TEST (SequencerTempoStepperText, DigitsAndBpmAreGlyphsEverythingElseIsText)
{
    struct Case
    {
        const char* text;
        bool glyphs;
    } cases[] = { { "120 BPM", true }, { "40 bpm", true }, { "HOST", false }, { "12A BPM", false },
                  { "1234567890123456 BPM", false }, { "123456789012345 BPM", true }, { " BPM", false } };
    for (const auto& c : cases)
        EXPECT_EQ (tamzo::ui::tempoTextHasGlyphs (c.text), c.glyphs) << c.text;

    // The glyph row and the text fallback both land in the value area between the arrows.
    const auto paintValue = [] (const char* text)
    {
        SequencerTempoControlComponent stepper;
        stepper.setSize (98, 32);
        stepper.valueText = text;
        return stepper.createComponentSnapshot (stepper.getLocalBounds(), true, 1.0f);
    };
    const auto lightPixels = [] (const juce::Image& image)
    {
        // The rectangle spans x 34 to 63, inside the gap of 30 to 67 between the buttons, so the
        // arrows can't add to the count. The empty text must count 0, which also shows that the
        // background stays under the brightness threshold.
        return tamzo::test::countPixels (image, { 34, 2, 30, 28 }, [] (juce::Colour c) { return c.getBrightness() > 0.15f; });
    };
    EXPECT_GT (lightPixels (paintValue ("120 BPM")), 0);
    EXPECT_GT (lightPixels (paintValue ("HOST")), 0);
    EXPECT_EQ (lightPixels (paintValue ("")), 0);
}

//==============================================================================
TEST (SequencerTimeSignatureField, ALockedFieldIgnoresPressesAndHasNoChevron)
{
    SequencerDropdownControlComponent field;
    field.setSize (69, 32);
    int clicks = 0;
    field.onClick = [&] { ++clicks; };

    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { 30.0f, 16.0f }, {}, 1.0f, 0, 0, 0, 0,
                                  &field, &field, juce::Time::getCurrentTime(), { 30.0f, 16.0f }, juce::Time::getCurrentTime(),
                                  1, false);
    field.mouseDown (press);
    EXPECT_EQ (clicks, 1);

    // The area is x 49 to 60 and y 12 to 19, near the right edge and centred on the height. Once
    // locked it must be empty, so the text may not reach into it either.
    const juce::Rectangle<int> chevronArea (69 - 20, 16 - 4, 12, 8);
    const auto chevronPixels = [&]
    {
        const auto image = field.createComponentSnapshot (field.getLocalBounds(), true, 1.0f);
        return tamzo::test::countPixels (image, chevronArea, [] (juce::Colour c) { return c.getAlpha() > 0x80; });
    };
    EXPECT_GT (chevronPixels(), 0);

    field.isLocked = true;
    field.text = "host";
    field.mouseDown (press);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (chevronPixels(), 0);
}

TEST (SequencerBarLamps, NoLitLampShowsBarOneAndAnInactiveStripDrawsNothing)
{
    SequencerBarLightStripComponent strip;
    strip.setSize (96, 25);
    const auto paintWith = [&] (std::vector<bool> lamps, bool active)
    {
        strip.barLamps = std::move (lamps);
        strip.isActive = active;
        return strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);
    };
    // Looping over the first image's size is enough, since both snapshots come from the same 96 by
    // 25 strip.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto barOne = paintWith ({ true, false }, true);
    EXPECT_TRUE (same (paintWith ({ false, false }, true), barOne));
    EXPECT_TRUE (same (paintWith ({}, true), barOne));
    // Guards the two matches above: a strip that ignored its lamps would pass them, but it would
    // fail here. The pixel count that follows rules out a match between blank images.
    EXPECT_FALSE (same (paintWith ({ false, true }, true), barOne));
    EXPECT_GT (tamzo::test::countPixels (barOne, strip.getLocalBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
    EXPECT_EQ (tamzo::test::countPixels (paintWith ({ true, false }, false), strip.getLocalBounds(),
                                         [] (juce::Colour c) { return c.getAlpha() > 0; }),
               0);
}

//==============================================================================
class GuiSequencerHeader : public tamzo::test::GuiTest
{
protected:
    // Takes the tempo through a save and a load into a second processor, so it shows what the
    // state holds and not what the live field says. The lock is declared after the processor that
    // owns it and is therefore released before that processor is destroyed.
    double stateTempo (PLOVEKAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        auto fresh = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
        fresh->setStateInformation (block.getData(), (int) block.getSize());
        const juce::SpinLock::ScopedLockType lock (fresh->stateLock);
        return fresh->internalTempoBpm;
    }

    // Finds the parameter by its ID and converts the normalised value back to BPM. If it is
    // missing, the failure is recorded and 0 returned, so the test carries on to its next check.
    float tempoParameter (PLOVEKAudioProcessor& p)
    {
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->paramID == "internalTempo")
                return ranged->convertFrom0to1 (parameter->getValue());
        ADD_FAILURE() << "no tempo parameter";
        return 0.0f;
    }

    // As a fixture member it exists before a test body makes its processor, and it outlives that
    // processor.
    tamzo::test::TemporaryHome home;
};

TEST_F (GuiSequencerHeader, TheStepperMovesTheTempoWithinItsRangeAndTheControlsShowTheSequencer)
{
    auto processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);

    // The timing controls sit in the sequencer row over the top of the panel, SEQUENCER view only.
    EXPECT_FALSE (editor.tempoControl.isVisible());
    editor.panelSwitcher.onChange (1);
    ASSERT_TRUE (editor.tempoControl.isShowing());
    EXPECT_TRUE (editor.timeSignatureDropdown.isShowing());
    // Moving x to 0 leaves the horizontal position out of the comparison; the next check but one
    // ties the two controls together, 69 pixels of field plus a gap of 10 making 79.
    EXPECT_EQ (editor.timeSignatureDropdown.getBounds().withX (0), juce::Rectangle<int> (0, 271, 69, 32));
    EXPECT_EQ (editor.tempoControl.getBounds().withX (0), juce::Rectangle<int> (0, 271, 98, 32));
    EXPECT_EQ (editor.tempoControl.getX(), editor.timeSignatureDropdown.getX() + 79);
    EXPECT_EQ (editor.tempoTitle.getBounds(), editor.tempoControl.getBounds().withY (245).withHeight (20));
    EXPECT_EQ (editor.barLightStrip.getBounds(), juce::Rectangle<int> (142, 333, 96, 25));
    EXPECT_EQ (editor.tempoControl.valueText, "120 BPM");
    EXPECT_EQ (editor.timeSignatureDropdown.svgAsset, "label-time-sig-4-4.svg");

    const auto rightButton = juce::Point<float> (90.0f, 16.0f), leftButton = juce::Point<float> (8.0f, 16.0f);
    click (editor.tempoControl, rightButton);
    EXPECT_EQ (processor->internalTempoBpm, 121.0);
    EXPECT_FLOAT_EQ (tempoParameter (*processor), 121.0f);
    pump (50);
    EXPECT_EQ (editor.tempoControl.valueText, "121 BPM");

    // A whole step from 239.6 would give 240.6, so it has to stop at 240, and the second click
    // must leave it there. The 40.5 case below does the same at the lower limit of 40.
    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p) { p.internalTempoBpm = 239.6; });
    click (editor.tempoControl, rightButton);
    click (editor.tempoControl, rightButton);
    EXPECT_EQ (processor->internalTempoBpm, 240.0);
    EXPECT_EQ (stateTempo (*processor), 240.0);

    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p) { p.internalTempoBpm = 40.5; });
    click (editor.tempoControl, leftButton);
    click (editor.tempoControl, leftButton);
    EXPECT_EQ (processor->internalTempoBpm, 40.0);
    EXPECT_FLOAT_EQ (tempoParameter (*processor), 40.0f);
    EXPECT_EQ (stateTempo (*processor), 40.0);

    // The lamps name the playing bar of two and stay dark while nothing plays.
    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p)
                                {
                                    p.pattern = tamzo::test::makeEmptyPattern (16);
                                    p.pattern.patternBars = 2;
                                    p.transportPlaying = true;
                                });
    // Stored before pumping, because the lamps are read as soon as the strip turns active. At 16
    // steps to a bar, step 20 is in the second bar (20 / 16 = 1) and step 3 in the first.
    processor->displayedStep.store (20);
    pumpUntil ([&] { return editor.barLightStrip.isActive; });
    EXPECT_EQ (editor.barLightStrip.barLamps, (std::vector<bool> { false, true }));
    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p) { p.transportPlaying = false; });
    processor->displayedStep.store (3);
    pumpUntil ([&] { return ! editor.barLightStrip.isActive; });
    // The lamp list still follows the displayed step after a stop; it is isActive that darkens the
    // strip.
    EXPECT_EQ (editor.barLightStrip.barLamps, (std::vector<bool> { true, false }));
}

TEST_F (GuiSequencerHeader, HostedFieldAndStepperAreLockedAndShowTheHost)
{
    auto processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::plugin);
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);
    editor.panelSwitcher.onChange (1);
    ASSERT_TRUE (editor.tempoControl.isShowing());

    EXPECT_TRUE (editor.tempoControl.isLocked);
    EXPECT_TRUE (editor.timeSignatureDropdown.isLocked);
    EXPECT_EQ (editor.tempoControl.valueText, "HOST");
    EXPECT_EQ (editor.timeSignatureDropdown.text, "HOST");
    EXPECT_EQ (editor.timeSignatureDropdown.svgAsset, "");

    // The same click takes a standalone processor from 120 to 121, so an unchanged 120 shows that
    // the lock holds as far as the processor.
    click (editor.tempoControl, { 90.0f, 16.0f });
    EXPECT_EQ (processor->internalTempoBpm, 120.0);
}
