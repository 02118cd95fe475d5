/*
 * Places every control of the panel in seven side by side sections, for the kind of drum that is
 * selected. Knobs hang from rows counted from the top, while selectors and switches stand on a
 * common bottom line taken from the shortest section content. Controls that a voice does not use
 * get empty bounds, and some placements depend on isVisible, so visibility has to be settled
 * before resized runs; the refresh does so and then calls it. The order of the steps matters,
 * since later sections read or move bounds that earlier ones have set.
 */
#include "ui/sound/SoundDesignPanel.h"

#include "ui/kit/UiAssets.h"
#include "ui/sound/SegmentLabels.h"
#include "ui/sound/SoundMath.h"
#include "ui/sound/VoiceKinds.h"

namespace
{
constexpr int knobWidth = 74, knobHeight = 94;
constexpr int sectionTop = 3;
constexpr int minimumSectionHeight = 20;
constexpr int selectorHeight = 37;
constexpr int titleHeight = 18;
// The rows are 104 apart, a knob's 94 plus a gap of 10; textureKnobRow continues the series, 223 +
// 104 = 327.
constexpr int knobRows[] = { 15, 119, 223 };
constexpr int textureKnobRow = 327;
constexpr int waveformItemWidth = 53;

// The sections' x and width, in the order SOUND SOURCES, TIMBRE, BLEND, FILTER, SCULPT, DIRT, MASTER;
// neighbours overlap by 8 pixels. SOUND SOURCES is narrower for the cymbals, to make room for TIMBRE.
struct SectionColumn
{
    int x, width;
};
// For example, SOUND SOURCES ends at 388 and BLEND starts at 380. For the cymbals it ends at 260
// and TIMBRE fills 252 to 388, so BLEND and the sections after it never move.
constexpr SectionColumn sectionColumns[] = { { 0, 388 }, { 252, 136 }, { 380, 120 }, { 492, 150 },
                                             { 634, 214 }, { 840, 137 }, { 969, 137 } };
constexpr int cymbalSoundSourcesWidth = 260;

// Empties the bounds only; the visible flag belongs to the refresh and stays as it is.
void hide (juce::Component& c) { c.setBounds (0, 0, 0, 0); }

void hideAll (std::initializer_list<juce::Component*> components)
{
    for (auto* c : components)
        hide (*c);
}

void placeKnob (juce::Component& knob, int x, int y) { knob.setBounds (x, y, knobWidth, knobHeight); }

// A selector's preferred width when it is usable, else the space there is.
int fitted (int preferred, int space) { return preferred > 0 && preferred < space ? preferred : space; }
} // namespace

// Returns 0 for a control without a preferred width, which fitted reads as "use the space there
// is".
int SoundDesignPanel::preferredSegmentWidth (const juce::Component& control) const
{
    // Four shapes need 53 * 4 + 6 = 218 and the cymbals' two need 112, so the items must be set
    // before the layout runs.
    if (&control == &osc1WaveformSegment || &control == &osc2WaveformSegment)
        return waveformItemWidth * static_cast<const SegmentedControlComponent&> (control).getItems().size() + 6;

    if (&control == &noiseTypeSegment)
    {
        const int voice = selectedVoice;
        // Counts the LOOP caption only for the two voices that offer it; the width is 6 plus each
        // caption's width and 6 more for each.
        const int n = (voice == tamzo::sound::snareVoice || voice == tamzo::sound::clapVoice) ? 3 : 2;
        const char* captions[] = { "label-white.svg", "label-pink.svg", "label-loop.svg" };
        int width = 6;
        for (int i = 0; i < n; ++i)
            width += tamzo::sound::captionWidth (captions[i], 6.0f) + 6;
        return width;
    }
    return 0;
}

void SoundDesignPanel::resized()
{
    ++layoutPassCount;
    const int W = getWidth(), H = getHeight();
    const int voice = selectedVoice;
    const bool clap = voice == tamzo::sound::clapVoice;
    const bool cymbal = tamzo::sound::isCymbalVoice (voice);

    // 1. The browser covers the whole panel.
    textureBrowser.setBounds (0, 0, W, H);

    // 2. Sections.
    const int sectionHeight = H >= 21 ? H : minimumSectionHeight;
    PanelGroupComponent* sections[] = { &soundSourcesGroup, &timbreGroup, &blendGroup, &filterGroup,
                                        &sculptGroup,       &dirtGroup,   &masterGroup };
    // The sections come first because everything below measures their content components.
    for (size_t i = 0; i < std::size (sections); ++i)
    {
        const auto column = sectionColumns[i];
        const int width = (i == 0 && cymbal) ? cymbalSoundSourcesWidth : column.width;
        sections[i]->setBounds (column.x, sectionTop, width, sectionHeight);
    }

    // The bottom line on which the last rows of all sections align.
    int d = juce::jmin (filterGroup.content.getHeight(), sculptGroup.content.getHeight(), dirtGroup.content.getHeight(),
                        masterGroup.content.getHeight());
    // TIMBRE counts only when it is shown, so its content cannot pull the line up for the other
    // voices.
    if (cymbal)
        d = juce::jmin (d, timbreGroup.content.getHeight());
    d = juce::jmax (d, 0);

    // 3. SOUND SOURCES.
    {
        const int cw = soundSourcesGroup.content.getWidth(), ch = soundSourcesGroup.content.getHeight();
        // Leaves a margin of 15 on both sides; w is the same width kept from going below zero.
        const int v = cw - 30, w = juce::jmax (v, 0);

        // Takes its position and width from the noise selector, so it has to be called after that
        // selector has its bounds. The heights set here are provisional for a visible toggle, as
        // step 9 moves the pair to the bottom rows.
        auto placeHardSyncPair = [this]
        {
            const auto noise = noiseTypeSegment.getBounds();
            if (noise.getWidth() <= 0 || noise.getHeight() <= 0)
            {
                hideAll ({ &hardSyncTitle, &hardSyncToggle });
                return;
            }
            const int titleX = noise.getX() + 3;
            hardSyncTitle.setBounds (titleX, 322, noise.getWidth() < 4 ? 0 : noise.getWidth() - 3, titleHeight);

            // Loaded on the first call and kept, so later layout passes only read its size.
            static const auto toggleImage = tamzo::ui::loadUiImage ("buttons-toggle.png");
            if (! toggleImage.isValid())
            {
                hardSyncToggle.setBounds (titleX, 349, noise.getWidth(), 50);
                return;
            }
            int tw = toggleImage.getWidth() / 2, th = toggleImage.getHeight() / 4 + 16;
            // A height of 140 is where th passes 50: 139 / 4 + 16 is 50 in whole numbers, 140 / 4
            // + 16 is 51. Inside this branch the scale is below 1, so the toggle only ever
            // shrinks, to 50 high or to the selector's width, whichever is tighter.
            if (tw > noise.getWidth() || toggleImage.getHeight() >= 140)
            {
                const double scale = juce::jmin (50.0 / th, (double) noise.getWidth() / tw);
                tw = tamzo::sound::roundHalfEven (tw * scale);
                th = tamzo::sound::roundHalfEven (th * scale);
            }
            // Centres the toggle on y = 374 whatever its height.
            hardSyncToggle.setBounds (titleX, 374 - th / 2, tw, th);
        };

        if (clap)
        {
            // Four columns, of which the last takes the rounding remainder: w = 330 gives q = 82
            // and r = 84.
            const int q = w / 4, r = w - 3 * q;
            const int eighth = w / 8;
            // For the clap the refresh renames osc2Title to SNAP and osc1Title to BODY, so the
            // columns read snap, spread, body, tail, each title above its own slider.
            osc2Title.setBounds (eighth - 14, 15, 75, titleHeight);
            spreadTitle.setBounds (q + eighth - 14, 15, 75, titleHeight);
            osc1Title.setBounds (2 * q + eighth - 14, 15, 75, titleHeight);
            tailTitle.setBounds (3 * q + r / 2 - 14, 15, 75, titleHeight);
            noiseTitle.setBounds (18, ch - 71, juce::jmax (v, 3) - 3, titleHeight);
            noiseTypeSegment.setBounds (15, ch - 44, juce::jmin (preferredSegmentWidth (noiseTypeSegment) + 38, w),
                                        selectorHeight);

            const int top = osc2Title.getBottom() + 9;
            int sliderHeight = noiseTitle.getY() - top;
            // The sliders never get lower than 120. With ch = 400 they are 329 - 42 = 287 high;
            // with ch = 200 only 87 would be left, and they keep 120.
            if (sliderHeight < 121)
                sliderHeight = 120;
            clapSnapSlider.setBounds (15, top, q, sliderHeight);
            clapSpreadSlider.setBounds (q + 15, top, q, sliderHeight);
            clapBodySlider.setBounds (2 * q + 15, top, q, sliderHeight);
            textureAmountSlider.setBounds (3 * q + 15, top, r, sliderHeight);

            hideAll ({ &osc1WaveformSegment, &osc1FrequencyKnob, &osc2WaveformSegment, &osc2FrequencyKnob, &hardSyncTitle,
                       &hardSyncToggle, &fmAmountKnob, &fmSourceSwitch, &textureTitle, &textureButton, &textureAmountKnob,
                       &metalTitle, &metalAmountSlider, &cymbalModeTitle, &useLegacyCymbalDSPSegment });
        }
        else
        {
            // The knob column at the right and the width left for the selectors.
            const int e = v >= 5 ? v - 26 : -22;
            const int vInner = v >= 5 ? v - 4 : 0;
            const int m = juce::jmin (vInner, cymbal ? 78 : 84);
            // Centres the 74 wide knob in a column m wide: with v = 358 the knob starts at 332 +
            // 42 - 84 = 290 and its middle, 327, is the column's middle.
            const int kx = e + m / 2 - m;
            const int s = vInner - m - juce::jmin (vInner - m, cymbal ? 20 : 12);
            const int L = s < 4 ? 0 : s - 3;
            const int p1 = fitted (preferredSegmentWidth (osc1WaveformSegment), s);
            const int p2 = fitted (preferredSegmentWidth (osc2WaveformSegment), s);

            placeKnob (osc1FrequencyKnob, kx, knobRows[0]);
            placeKnob (osc2FrequencyKnob, kx, knobRows[1]);
            placeKnob (fmAmountKnob, kx, knobRows[2]);

            // Each waveform selector and its title sit level with their knob.
            auto besideKnob = [&] (const juce::Component& knob, SegmentedControlComponent& selector, int width,
                                   HybridTitleLabel& title)
            {
                // For the first knob the middle is 15 + 47 = 62, so the selector starts at 44 and
                // the title at 17.
                const int middle = knob.getY() + knobHeight / 2;
                selector.setBounds (15, middle - 18, width, selectorHeight);
                title.setBounds (18, middle - 45, L, titleHeight);
            };
            besideKnob (osc1FrequencyKnob, osc1WaveformSegment, p1, osc1Title);
            besideKnob (osc2FrequencyKnob, osc2WaveformSegment, p2, osc2Title);

            if (cymbal)
            {
                // The heights 252 and 225 are what besideKnob would give for the third knob row,
                // 223 + 47 less 18 and less 45.
                noiseTypeSegment.setBounds (15, 252, juce::jmin (s, 112), selectorHeight);
                noiseTitle.setBounds (18, 225, L, titleHeight);
                placeHardSyncPair();
                hideAll ({ &clapBodySlider, &clapSnapSlider, &spreadTitle, &clapSpreadSlider, &textureAmountSlider,
                           &fmSourceSwitch, &tailTitle, &textureTitle, &textureButton, &textureAmountKnob });
            }
            else
            {
                constexpr int g = 30;
                noiseTitle.setBounds (18, 225, g + 98, titleHeight);
                noiseTypeSegment.setBounds (15, 252, g + 101, selectorHeight);
                // The texture button fills what is left beside the noise selector, up to the
                // waveform selectors, so those need their bounds first. With selectors 218 wide
                // the right edge is 233 and a = 80.
                const int a = juce::jmax (osc1WaveformSegment.getRight(), osc2WaveformSegment.getRight()) - g - 123;
                textureTitle.setBounds (g + 124, 227, a < 4 ? 0 : a - 3, titleHeight);
                textureButton.setBounds (g + 121, 253, juce::jmax (a, 1), 39);

                if (fmSourceSwitch.isVisible() && ! fmAmountKnob.getBounds().isEmpty())
                    fmSourceSwitch.setBounds (fmAmountKnob.getBounds().getCentreX() - 42, fmAmountKnob.getBottom() + 20, 84, 63);
                else
                    hide (fmSourceSwitch);

                placeHardSyncPair();
                hideAll ({ &clapBodySlider, &clapSnapSlider, &spreadTitle, &clapSpreadSlider, &textureAmountSlider,
                           &tailTitle, &metalTitle, &metalAmountSlider, &cymbalModeTitle, &useLegacyCymbalDSPSegment });
            }
        }
    }

    // 4. TIMBRE.
    if (cymbal)
    {
        const int cw = timbreGroup.content.getWidth(), ch = timbreGroup.content.getHeight();
        const int a = cw >= 31 ? cw - 30 : 0;
        metalTitle.setBounds (a / 2 - 17, 17, 78, titleHeight);
        // Reaches down to ch - 86 but is at least 120 high, since the title ends at 35 and 35 +
        // 129 - 44 = 120.
        metalAmountSlider.setBounds (15, 44, a, juce::jmax (ch - 86, metalTitle.getBottom() + 129) - 44);
        cymbalModeTitle.setBounds (18, d - 71, cw < 34 ? 0 : cw - 33, titleHeight);
        useLegacyCymbalDSPSegment.setBounds (15, d - 44, cw >= 31 ? cw - 24 : 6, selectorHeight);
    }

    // 5. BLEND.
    {
        const int cw = blendGroup.content.getWidth();
        // The 22 is half a knob, 37, less the margin of 15. With cw = 100 the knob starts at 35 -
        // 22 = 13 and its middle lies at 50.
        const int bx = cw >= 31 ? (cw - 30) / 2 - 22 : -22;
        if (clap)
        {
            // The clap has no first oscillator knob, so the other two move up one row.
            hide (blendOsc1Knob);
            placeKnob (blendOsc2Knob, bx, knobRows[0]);
            placeKnob (blendNoiseKnob, bx, knobRows[1]);
        }
        else
        {
            placeKnob (blendOsc1Knob, bx, knobRows[0]);
            placeKnob (blendOsc2Knob, bx, knobRows[1]);
            placeKnob (blendNoiseKnob, bx, knobRows[2]);
        }
        if (textureAmountKnob.isVisible())
            placeKnob (textureAmountKnob, bx, textureKnobRow);
        else
            hide (textureAmountKnob);

        if (textureBrowser.isVisible())
            textureBrowser.toFront (false);
    }

    // 7. FILTER.
    {
        const int cw = filterGroup.content.getWidth();
        const int i = cw >= 31 ? cw - 30 : 0;
        const int fx = i / 2 - 22;
        placeKnob (filterCutoffKnob, fx, knobRows[0]);
        placeKnob (filterResKnob, fx, knobRows[1]);
        filterModeSegment.setBounds (15, d - 44, i + 6, selectorHeight);
        if (voice == tamzo::sound::snareVoice)
        {
            // The snare's rows are stacked upwards from the bottom line, and a slim slider stands
            // in for the envelope knob of the third row.
            filterTypeTitle.setBounds (15, d - 71, i, titleHeight);
            snareFilterTargetSegment.setBounds (15, d - 116, i + 6, selectorHeight);
            filterTargetTitle.setBounds (15, d - 143, i, titleHeight);
            filterEnvAmountTitle.setBounds (15, d - 199, i, titleHeight);
            filterEnvAmountSlider.setBounds (15, d - 172, i, 17);
            hide (filterEnvAmountKnob);
        }
        else
        {
            placeKnob (filterEnvAmountKnob, fx, knobRows[2]);
            hideAll ({ &filterTargetTitle, &filterTypeTitle, &filterEnvAmountTitle, &filterEnvAmountSlider,
                       &snareFilterTargetSegment });
        }
    }

    // 8. SCULPT.
    {
        const int cw = sculptGroup.content.getWidth(), ch = sculptGroup.content.getHeight();
        const int i = cw >= 31 ? cw - 30 : 0;
        contourTargetSegment.setBounds (15, d - 44, i + 6, selectorHeight);
        // Leaves 54 for the selector row below. With ch = 400 the editor runs from 10 to 346; a
        // section under 54 high gives it no height at all.
        const int e = juce::jmax (ch - 54, 0);
        envelopeEditor.setBounds (15, juce::jmin (e, 10), i, e - juce::jmin (e, 10));
    }

    // Worked out ahead of step 9, which places the meter with it; step 10 uses it again.
    const int masterInner = masterGroup.content.getWidth() >= 31 ? masterGroup.content.getWidth() - 30 : 0;

    // 9. DIRT, which also lines up the meter and three SOUND SOURCES children with its bottom rows.
    {
        const int cw = dirtGroup.content.getWidth();
        const int i = cw >= 31 ? cw - 30 : 0;
        const int kx = i / 2 - 22;
        const int P = d - 44;
        dirtPlacementSegment.setBounds (15, P, i + 6, selectorHeight);
        // The meter's middle is P + 18.5, the same as the selector's, and its x centres 82 pixels
        // on masterInner / 2 + 15.
        outputMeter.setBounds (masterInner / 2 - 26, P + selectorHeight / 2 - 4, 82, 9);
        placeKnob (punchKnob, kx, knobRows[0]);
        placeKnob (dirtCrustKnob, kx, knobRows[1]);
        placeKnob (distortKnob, kx, knobRows[2]);

        if (distortModeSwitch.isVisible())
            distortModeSwitch.setBounds (15, P - 63, i, 44);
        else
            hide (distortModeSwitch);

        if (fmSourceSwitch.isVisible())
        {
            // Keeps the x from step 3 and shares the row of distortModeSwitch.
            fmSourceSwitch.setTopLeftPosition (fmSourceSwitch.getX(), P - 63);
            fmSourceSwitch.setMaxHeight (44);
        }

        if (hardSyncToggle.isVisible())
        {
            hardSyncTitle.setTopLeftPosition (hardSyncTitle.getX(), distortKnob.getBottom() - hardSyncTitle.getHeight() / 2 - 6);
            const int toggleHeight = hardSyncToggle.getHeight();
            // Puts the toggle's bottom at P - 19, where the 44 high switches starting at P - 63
            // end too.
            const int toggleY = P - 19 - toggleHeight;
            hardSyncToggle.setTopLeftPosition (hardSyncToggle.getX(), toggleY);
            // Lines the toggle's picture up with the switches beside it.
            hardSyncToggle.setImageOffsetY (((float) (P - 63) + 12.5f)
                                            - ((float) (toggleHeight - 18) * 0.5f + (float) toggleY) - 4.0f);
        }
    }

    // 10. MASTER.
    {
        const int c = masterInner / 2;
        if (selectedVoice == tamzo::sound::openHatVoice)
        {
            // At most 90 wide and centred: masterInner = 107 gives b = 90 and x = 53 + 15 - 45 =
            // 23.
            const int b = juce::jmin (masterInner, 84) + 6;
            chokeEnabledSegment.setBounds (c + 15 - b / 2, d - 46, b, selectorHeight);
            chokeTitle.setBounds (15, d - 71, masterInner, titleHeight);
            chokeTitle.setJustification (juce::Justification::centredLeft);
        }
        else
        {
            hideAll ({ &chokeTitle, &chokeEnabledSegment });
        }
        placeKnob (masterPitchKnob, c - 22, knobRows[0]);
        placeKnob (masterVolumeKnob, c - 22, knobRows[1]);
        placeKnob (masterPanKnob, c - 22, knobRows[2]);
    }
}
