/*
 * Edits a kit dynamics state through an overall slider and seven weighting sliders on a panel
 * drawn over a dimmed background. setDynamicState copies a state in and moves the sliders with
 * callbacks muted. From then on a slider move runs through editOverall or editWeighting, which
 * limit the value, store it in the shared state member, refresh the percentage labels and hand the
 * whole state to onStateChanged. Closing only hides the component and calls onVisibilityChanged
 * with false, so there is nothing to commit or roll back. Row numbers tie names, sliders, labels
 * and state fields together and must keep one order.
 */
#include "ui/editor/DynamicModeOverlay.h"

#include "ui/editor/PromptPanelPainter.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"

#include <cmath>

namespace
{
const juce::Colour textGrey (0xffa3a3a3);
const juce::Colour valueGreen (0xff3f9f91);

void styleText (juce::Label& label, const juce::String& text, juce::Colour colour, const juce::Font& font, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (font);
    label.setJustificationType (justification);
    // Clicks pass through the text to the overlay, whose mouseDown finds them inside the panel and
    // ignores them.
    label.setInterceptsMouseClicks (false, false);
}

juce::Font bold (float height) { return TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), height); }

// A percentage as the overlay shows it: halves go to the even neighbour.
juce::String percentText (float amount) { return juce::String ((int) std::nearbyint (amount * 100.0f)) + "%"; }
} // namespace

// Same order as the field table in weighting(): a row moved here must move there too, or a slider
// edits another drum's value.
const std::array<const char*, DynamicModeOverlay::numRows> DynamicModeOverlay::rowNames {
    "KICK", "SNARE", "TOMS", "CLOSED HAT", "OPEN HAT", "CLAP", "CYMBAL / CRASH"
};

// Returns a reference into the state, so assigning to the result edits the field. Rows out of
// range are limited: -1 gives the kick, 7 the cymbal/crash.
float& DynamicModeOverlay::weighting (KitDynamicState& s, int row)
{
    float* const fields[] = { &s.dynamicWeightKick,    &s.dynamicWeightSnare, &s.dynamicWeightToms,        &s.dynamicWeightClosedHat,
                              &s.dynamicWeightOpenHat, &s.dynamicWeightClap,  &s.dynamicWeightCymbalCrash };
    return *fields[juce::jlimit (0, numRows - 1, row)];
}

// The cast only lets both overloads share one field table; the value is read and copied out, so
// the const state is never written.
float DynamicModeOverlay::weighting (const KitDynamicState& s, int row) { return weighting (const_cast<KitDynamicState&> (s), row); }

DynamicModeOverlay::DynamicModeOverlay()
{
    // Without keyboard focus Escape would not reach keyPressed.
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    const auto dimGrey = textGrey.withAlpha ((juce::uint8) 0xd1);
    styleText (titleLabel, "DYNAMICS", textGrey, bold (18.0f), juce::Justification::centredLeft);
    styleText (descriptionLabel, "ADDS VELOCITY BASED PUNCH AND DECAY FOR A MORE EXPRESSIVE SOUND", dimGrey, TamzoFonts::regular (12.0f),
               juce::Justification::topLeft);
    styleText (overallTitleLabel, "OVERALL AMOUNT", textGrey, bold (14.0f), juce::Justification::centredLeft);
    styleText (weightingsDescriptionLabel, "USE DRUM WEIGHTINGS TO FINE TUNE THE RESPONSE OF EACH DRUM", dimGrey,
               TamzoFonts::regular (12.0f), juce::Justification::topLeft);
    styleText (weightingsTitleLabel, "DRUM WEIGHTINGS", textGrey, bold (14.0f), juce::Justification::centredLeft);
    styleText (overallValueLabel, {}, valueGreen, TamzoFonts::regular (13.0f), juce::Justification::centredRight);
    for (auto* label : { &titleLabel, &descriptionLabel, &overallTitleLabel, &weightingsDescriptionLabel, &weightingsTitleLabel,
                         &overallValueLabel })
        addAndMakeVisible (label);

    overallSlider.onValueChange = [this] (float value) { editOverall (value); };
    addAndMakeVisible (overallSlider);

    for (int row = 0; row < numRows; ++row)
    {
        auto& name = rowNameLabels[(size_t) row];
        auto& value = rowValueLabels[(size_t) row];
        auto& slider = rowSliders[(size_t) row];
        styleText (name, rowNames[(size_t) row], textGrey, TamzoFonts::regular (12.0f), juce::Justification::centredLeft);
        styleText (value, {}, valueGreen, TamzoFonts::regular (12.0f), juce::Justification::centredRight);
        slider.hasFillColour = true;
        slider.fillColour = juce::Colour (0xff8a8a8a);
        slider.setAlpha (0.75f);
        // The row is captured by value because the callback outlives the loop; the state is
        // reached through this.
        slider.onValueChange = [this, row] (float v) { editWeighting (row, v); };
        addAndMakeVisible (name);
        addAndMakeVisible (value);
        addAndMakeVisible (slider);
    }

    resetButton.setButtonText ("RESET DEFAULTS");
    saveButton.setButtonText ("SAVE");
    closeButton.setButtonText ("X");
    closeButton.setModalStyle (true);
    closeButton.setUseCustomFill (true);
    const juce::Colour fill (0xff1e1e1f);
    closeButton.setFillColours (fill, fill.brighter (0.03f), fill.brighter (0.05f));
    resetButton.onClick = [this] { resetWeightings(); };
    saveButton.onClick = [this] { close(); };
    closeButton.onClick = [this] { close(); };
    for (auto* button : { &resetButton, &saveButton, &closeButton })
        addAndMakeVisible (button);

    setVisible (false);
    // Runs last, when sliders and labels are set up, so that they show the default state before an
    // owner supplies one.
    setDynamicState (KitDynamicState {});
}

DynamicModeOverlay::~DynamicModeOverlay() = default;

//==============================================================================
void DynamicModeOverlay::setDynamicState (const KitDynamicState& newState)
{
    // While this is true the edit methods return at once, so a slider that calls back from
    // setValue cannot report the state being loaded. The old value returns when the scope ends.
    const juce::ScopedValueSetter<bool> quiet (suppressCallbacks, true);
    // The state is kept as given; only the slider positions below are limited to 0..1.
    state = newState;
    overallSlider.setValue (juce::jlimit (0.0f, 1.0f, state.dynamicOverallAmount));
    for (int row = 0; row < numRows; ++row)
        rowSliders[(size_t) row].setValue (juce::jlimit (0.0f, 1.0f, weighting (state, row)));
    updateValueLabels();
}

// Reads the stored state, not the sliders, so state must be updated before this is called. For
// example 0.125 becomes 12.5 and shows 12%, while 0.375 becomes 37.5 and shows 38%.
void DynamicModeOverlay::updateValueLabels()
{
    overallValueLabel.setText (percentText (state.dynamicOverallAmount), juce::dontSendNotification);
    for (int row = 0; row < numRows; ++row)
        rowValueLabels[(size_t) row].setText (percentText (weighting (state, row)), juce::dontSendNotification);
}

void DynamicModeOverlay::reportState()
{
    // onStateChanged is optional, and calling an empty std::function throws.
    if (onStateChanged)
        onStateChanged (state);
}

// Stores first, then refreshes the labels, then reports, so a listener that looks at the overlay
// finds it already up to date.
void DynamicModeOverlay::editOverall (float value)
{
    if (suppressCallbacks)
        return;
    state.dynamicOverallAmount = value < 0.0f ? 0.0f : juce::jmin (value, 1.0f);
    updateValueLabels();
    reportState();
}

void DynamicModeOverlay::editWeighting (int row, float value)
{
    if (suppressCallbacks)
        return;
    weighting (state, row) = value < 0.0f ? 0.0f : juce::jmin (value, 1.0f);
    updateValueLabels();
    reportState();
}

// Puts the seven weightings back to the values a fresh KitDynamicState holds; the overall amount
// stays as it is.
void DynamicModeOverlay::resetWeightings()
{
    {
        // Muted for this block only: a slider calling back midway would otherwise report a state
        // with some rows reset and others not.
        const juce::ScopedValueSetter<bool> quiet (suppressCallbacks, true);
        const KitDynamicState defaults;
        for (int row = 0; row < numRows; ++row)
        {
            weighting (state, row) = weighting (defaults, row);
            rowSliders[(size_t) row].setValue (weighting (defaults, row));
        }
        updateValueLabels();
    }
    // One report for the seven weightings.
    reportState();
}

void DynamicModeOverlay::close()
{
    setVisible (false);
    if (onVisibilityChanged)
        onVisibilityChanged (false);
}

//==============================================================================
bool DynamicModeOverlay::keyPressed (const juce::KeyPress& key)
{
    // Returning false for other keys leaves them unhandled, so JUCE can offer them to the parent
    // components.
    if (! tamzo::ui::isPlainEscape (key))
        return false;
    close();
    return true;
}

// The event position is converted to the overlay's own coordinates, the ones getPanelBounds uses.
void DynamicModeOverlay::mouseDown (const juce::MouseEvent& e)
{
    // The overlay covers the window and takes its clicks: a press outside the panel only closes it.
    if (! isVisible() || getPanelBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;
    close();
}

// Centres a panel of at most 470 by 405. In a 1000 by 700 overlay the width is 690 - 220 = 470 and
// x is 120 + (760 - 470) / 2 = 265, which leaves 265 on the right as well; the height is 585 - 180
// = 405 and y is 90 + (520 - 405) / 2 = 147.
juce::Rectangle<int> DynamicModeOverlay::getPanelBounds() const
{
    const int w = getWidth(), h = getHeight();
    const int panelWidth = juce::jmin (w, 690) - 220, panelHeight = juce::jmin (h, 585) - 180;
    return { 120 + (juce::jmax (w - 240, 0) - panelWidth) / 2, 90 + (juce::jmax (h - 180, 0) - panelHeight) / 2, panelWidth,
             panelHeight };
}

void DynamicModeOverlay::resized()
{
    const auto panel = getPanelBounds();
    const int x0 = panel.getX() + 18;
    // The panel width less a margin of 18 on each side, floored at 0: 470 gives 434. The content
    // height likewise loses 14 at top and bottom.
    const int cw = juce::jmax (juce::jmin (getWidth(), 690) - 256, 0);
    const int contentTop = panel.getY() + 14;
    const int contentBottom = contentTop + juce::jmax (juce::jmin (getHeight(), 585) - 208, 0);

    // Rows stack from the top; a row or gap takes what is left when that is less than it asks for, and
    // a negative gap pulls the next row up.
    int y = contentTop;
    // Each call moves y on, so the calls must follow the order on screen. y never passes
    // contentBottom; once it gets there, further rows have height 0.
    const auto takeRow = [&] (int nominal)
    {
        const int height = juce::jmax (0, juce::jmin (nominal, contentBottom - y));
        const int top = y;
        y += height;
        return std::pair { top, height };
    };
    const auto gap = [&] (int nominal) { y += juce::jmin (nominal, contentBottom - y); };

    const int closeWidth = juce::jmin (cw, 28);
    closeButton.setBounds (x0 + cw - closeWidth, panel.getY() + 12, closeWidth, juce::jmin (22, contentBottom - contentTop));

    auto [titleY, titleH] = takeRow (22);
    // Shortened by the close button's width so that the two do not overlap.
    titleLabel.setBounds (x0, titleY, cw - closeWidth, titleH);
    gap (5);
    auto [descriptionY, descriptionH] = takeRow (30);
    descriptionLabel.setBounds (x0, descriptionY, cw, descriptionH);
    gap (-3);
    auto [overallY, overallH] = takeRow (20);
    const int valueWidth = juce::jmin (cw, 60);
    overallValueLabel.setBounds (x0 + cw - valueWidth, overallY, valueWidth, overallH);
    overallTitleLabel.setBounds (x0, overallY, cw - valueWidth, overallH);
    gap (3);
    auto [sliderY, sliderH] = takeRow (17);
    overallSlider.setBounds (x0, sliderY, cw, sliderH);
    gap (27);
    auto [weightingsY, weightingsH] = takeRow (18);
    weightingsTitleLabel.setBounds (x0, weightingsY, cw, weightingsH);
    gap (4);
    auto [hintY, hintH] = takeRow (22);
    weightingsDescriptionLabel.setBounds (x0, hintY, cw, hintH);
    gap (6);

    const int nameWidth = juce::jmin (cw, 104);
    const int rowValueWidth = juce::jmin (cw - nameWidth, 42);
    // What is left for the slider and its two gaps. At full width 434 - 104 - 42 = 288, and with 8
    // on each side the slider gets 272.
    const int between = cw - nameWidth - rowValueWidth;
    const int sliderGap = juce::jmin (between, 8);
    for (int row = 0; row < numRows; ++row)
    {
        auto [rowY, rowH] = takeRow (22);
        rowNameLabels[(size_t) row].setBounds (x0, rowY, nameWidth, rowH);
        rowValueLabels[(size_t) row].setBounds (x0 + cw - rowValueWidth, rowY, rowValueWidth, rowH);
        // Centres the 17 high slider on its row: in a 22 high row it starts 3 below the top.
        rowSliders[(size_t) row].setBounds (x0 + nameWidth + sliderGap, rowY + rowH / 2 - 8,
                                            between - sliderGap - juce::jmin (between - sliderGap, 8), 17);
    }

    // At full size the rows end 52 above the content's bottom, so the buttons start 30 above it.
    // Being 39 high they reach 9 into the 14 margin below. With less room left they start lower,
    // keeping 10 clear of the last row while they can.
    const int left = contentBottom - y;
    const int buttonTop = contentBottom - juce::jmin (juce::jmax (left - 10, 0), 30);
    // The text width, but not under the given least, plus 28 of padding: RESET DEFAULTS is at
    // least 126 wide and SAVE at least 78.
    const auto buttonWidth = [] (const SequencerActionButton& button, int least)
    { return juce::jmax (tamzo::ui::measureTextWidth (TamzoFonts::semiBold (12.0f), button.getButtonText()), least) + 28; };
    resetButton.setBounds (x0, buttonTop, buttonWidth (resetButton, 98), 39);
    const int saveWidth = buttonWidth (saveButton, 50);
    saveButton.setBounds (x0 + cw - saveWidth, buttonTop, saveWidth, 39);
}

void DynamicModeOverlay::paint (juce::Graphics& g)
{
    // Dims the whole overlay at 20% black before the panel goes on top; JUCE paints the child
    // components after this method.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    tamzo::ui::paintPromptPanel (g, getPanelBounds(), { 0x2e, 0x21, 0x17, 0x0f });
}
