/*
 * Moves the mouse over the sound panel and checks which sections report themselves hovered or
 * pressed. litSections gathers the titles of the hovered sections in a fixed order, so comparing
 * it with a Lit list also shows that no further section is lit.
 */
#include "ui/sound/SoundPanelFixture.h"

#include <gtest/gtest.h>

class GuiSoundPanelHover : public tamzo::test::SoundPanelTest
{
protected:
    std::vector<juce::String> litSections()
    {
        std::vector<juce::String> lit;
        for (auto* section : { &panel->soundSourcesGroup, &panel->timbreGroup, &panel->blendGroup, &panel->filterGroup,
                               &panel->sculptGroup, &panel->dirtGroup, &panel->masterGroup })
            if (section->isHovered())
                lit.push_back (section->title);
        return lit;
    }
    using Lit = std::vector<juce::String>;
};

TEST_F (GuiSoundPanelHover, OverlapsLightBothNeighboursAndTheStripAboveLightsNone)
{
    show (*panel);
    // FILTER spans x 492..641 and SCULPT 634..847: they share 634..641.
    move (*panel, { 600.0f, 200.0f });
    EXPECT_EQ (litSections(), Lit ({ "FILTER" }));
    move (*panel, { 637.0f, 200.0f });
    EXPECT_EQ (litSections(), Lit ({ "FILTER", "SCULPT" }));
    move (*panel, { 660.0f, 200.0f });
    EXPECT_EQ (litSections(), Lit ({ "SCULPT" }));

    // Over a control the section stays lit, and a press marks it pressed.
    const auto knob = boundsIn (panel->distortKnob, *panel).getCentre().toFloat();
    move (*panel, knob);
    EXPECT_EQ (litSections(), Lit ({ "DIRT" }));
    press (*panel, knob);
    EXPECT_TRUE (panel->dirtGroup.isPressed());
    release (*panel, knob);
    EXPECT_FALSE (panel->dirtGroup.isPressed());

    // x 700 lies within SCULPT's span, so only the height keeps it dark: the sections start at y
    // 3.
    move (*panel, { 700.0f, 1.0f });
    EXPECT_EQ (litSections(), Lit());

    move (*panel, { 660.0f, 200.0f });
    EXPECT_EQ (litSections(), Lit ({ "SCULPT" }));
    // Hiding the panel has to clear the hover without another mouse move.
    panel->setVisible (false);
    EXPECT_EQ (litSections(), Lit());
}
