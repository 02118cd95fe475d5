/*
 * Draws the grid lane by lane in two passes: first the cells, then a bar or roll region for each
 * active step, widened over the steps glued to it. Edit mode 0 shows velocity bars, mode 2
 * full-height roll regions, and any other mode pitch bars. Timing and the displayed step are read
 * once per paint so that all lanes agree, and stateLock is held only long enough to copy single
 * fields. Glow and the playhead's pulse change colours, not shapes.
 */
#include "ui/sequencer/SequencerPanel.h"

#include "ui/sequencer/SequencerDisplayMath.h"

#include <cmath>

namespace
{
using Grid = SequencerPanel::GridComponent;
using LanePattern = PLOVEKAudioProcessor::LanePattern;

const juce::Colour gridBackground (0x42060606);
const juce::Colour offStep (0xff101010);
const juce::Colour offStepPitchUpper (0xff151515);
const juce::Colour offStepGlow (0xff202020);
const juce::Colour velocityBar (0xff34746a), velocityBarLit (0xff3b7f74);
const juce::Colour pitchBar (0xff857730), pitchBarLit (0xff91843a);
const juce::Colour rollRegion (0xffa5676d), rollRegionLit (0xffb37278);
const juce::Colour dividerDark = juce::Colours::black.withAlpha ((juce::uint8) 0x57);
const juce::Colour dividerLight = juce::Colours::white.withAlpha ((juce::uint8) 0x0e);

// Maps 0 to 1 onto 0 to 255, clamping first so that an overshoot cannot wrap round in the 8-bit
// result.
juce::uint8 alphaOf (float amount)
{
    return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, amount) * 255.0f);
}

// Halves go away from zero, so 2.5 becomes 3, where the cell geometry's rounding to even gives 2.
// Bar heights use this one.
int roundAway (double value)
{
    return (int) std::round (value);
}

// Divisions that get divider lines; with any other value a roll is drawn as a plain bar.
bool isDivision (int d)
{
    return d == 2 || d == 3 || d == 4 || d == 6 || d == 8 || d == 16;
}

void fillBlankSequencerStep (juce::Graphics& g, juce::Rectangle<int> cell, bool pitchMode, float glow)
{
    g.setColour (offStep);
    g.fillRect (cell);
    if (pitchMode)
    {
        g.setColour (offStepPitchUpper);
        // The tone changes at half the cell's height, the same level pitchBarArea uses for a pitch
        // of 0.5.
        g.fillRect (cell.withHeight (juce::jmax (0, cell.getHeight() / 2)));
    }
    if (glow > 0.0f)
    {
        g.setColour (offStepGlow.withAlpha (alphaOf (juce::jmin (glow, 1.0f))));
        g.fillRect (cell);
    }
}

void fillWithTealStepTexture (juce::Graphics& g, juce::Rectangle<int> bar, juce::Colour fallback, float highlight,
                              const juce::Image& texture)
{
    const auto area = bar.toFloat();
    // Without a usable image the bar takes the flat fallback colour, which already carries the
    // caller's highlight.
    if (! texture.isValid())
    {
        g.setColour (fallback);
        g.fillRoundedRectangle (area, 1.0f);
        return;
    }

    // Tiles are anchored at the origin rather than at the bar, so the texture stays still while a
    // bar's height changes.
    g.setTiledImageFill (texture, 0, 0, 1.0f);
    g.fillRoundedRectangle (area, 1.0f);
    if (highlight > 0.0f)
    {
        // The white veil reaches at most a tenth of full opacity, at a highlight of 1.
        g.setColour (juce::Colours::white.withAlpha (alphaOf (juce::jmin (highlight * 0.1f, 0.1f))));
        g.fillRoundedRectangle (area, 1.0f);
    }
}

// Thin light-edged lines between the notes of a rolled step.
void drawRollDividers (juce::Graphics& g, int division, juce::Rectangle<int> region, int top, int height)
{
    if (! isDivision (division) || height <= 0)
        return;
    const float lineHeight = (float) juce::jmax (height - 2, 1);
    // A division of 4 needs three lines: in a region 80 wide starting at 24 they fall at 44, 64
    // and 84. Positions stay fractional to keep the spacing even.
    for (int l = 1; l < division; ++l)
    {
        const float x = (float) region.getX() + (float) l * (float) region.getWidth() / (float) division;
        g.setColour (dividerDark);
        g.fillRect (x - 1.0f, (float) top + 1.0f, 2.0f, lineHeight);
        g.setColour (dividerLight);
        g.fillRect (x + 1.0f, (float) top + 1.0f, 0.75f, lineHeight);
    }
}

// The pitch bar grows from the bottom: its top is at the bottom for 0, the middle for 0.5, the top for 1.
juce::Rectangle<int> pitchBarArea (juce::Rectangle<int> r, float value)
{
    // In a cell 26 high at y = 0, the middle is 13. A value of 0.75 rises roundAway (6.5) = 7
    // above it, so the top is 6; a value of 0.25 stands 7 above the bottom, so the top is 19.
    const int half = r.getHeight() / 2;
    const int mid = r.getY() + half;
    const int bottom = r.getBottom();

    // Handled apart because the branches below move at least 1 pixel: a tiny float error above 0.5
    // would otherwise lift the bar off the middle.
    if (std::abs (value - 0.5f) < 0.0001f)
        return juce::Rectangle<int>::leftTopRightBottom (r.getX(), mid, r.getRight(), bottom);

    if (value > 0.5f)
    {
        const int range = half < 2 ? 1 : half;
        const int rise = juce::jmax (1, roundAway (range * juce::jlimit (0.0, 1.0, 2.0 * (value - 0.5))));
        return juce::Rectangle<int>::leftTopRightBottom (r.getX(), mid - rise, r.getRight(), bottom);
    }

    // Measured separately from the upper half, since an odd height splits unevenly: 15 gives 7
    // above the middle and 8 below. At value 0 a 1-pixel sliver remains.
    const int lower = bottom - mid < 2 ? 1 : bottom - mid;
    const int b = juce::jmax (1, roundAway (lower * juce::jlimit (0.0, 1.0, 2.0 * value)));
    return juce::Rectangle<int>::leftTopRightBottom (r.getX(), bottom - b, r.getRight(), bottom);
}
} // namespace

void Grid::paint (juce::Graphics& g)
{
    g.setColour (gridBackground);
    g.fillRect (getLocalBounds());

    const auto status = processor->getSequencerTimingStatus();
    const auto geo = geometryFor (getWidth(), getHeight(), status.stepsPerBar);
    const int n = geo.columns;

    int bars = 1;
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        bars = processor->pattern.patternBars;
    }
    // Loaded once, so the bar on show and each lane's playhead come from the same step even if it
    // advances during the paint.
    const int step = processor->displayedStep.load();
    const int bar = tamzo::ui::sequencer::displayedBarFor (step, status.stepsPerBar, bars);
    // The sine is shifted into 0 to 1 and scaled, so the pulse peaks at 0.22 when pulseAmount is
    // 1.
    const float pulseWave = (std::sin (pulsePhase) * 0.5f + 0.5f) * 0.22f * pulseAmount;

    for (int lane = 0; lane < numLanes; ++lane)
    {
        // Lanes outside the area being repainted are skipped, which keeps the small repaints of a
        // drag cheap.
        const auto band = geo.cell (lane, 0).getUnion (geo.cell (lane, n - 1)).expanded (2);
        if (! g.clipRegionIntersects (band))
            continue;

        const auto shown = processor->getDisplayedLanePattern (lane);
        const int visible = juce::jlimit (0, n, shown.activeLength);
        if (visible == 0)
            continue;

        // The lane copy is paged to the bar on show, so the length handed to playheadColumnFor is
        // read from the whole pattern instead.
        int fullActiveLength = 1;
        {
            const juce::SpinLock::ScopedLockType lock (processor->stateLock);
            fullActiveLength = processor->pattern.lanes[(size_t) lane].activeLength;
        }
        const int playhead = tamzo::ui::sequencer::playheadColumnFor (step, status.stepsPerBar, bars, fullActiveLength, bar);
        const auto pulseAt = [&] (int k) { return k == playhead ? pulseWave : 0.0f; };
        const auto& laneGlow = glow[(size_t) lane];

        // Base pass: the cells.
        for (int k = 0; k < visible; ++k)
        {
            const auto r = geo.cell (lane, k);
            const float q = laneGlow[(size_t) k];
            if (shown.steps[(size_t) k].active)
            {
                const auto lit = juce::Colours::white.withAlpha (alphaOf (0.055f + 0.06f * pulseAt (k)));
                // Glow blends the cell from a dark backing at 0 to a faint white at 1, and the
                // playhead's column adds a little to that white.
                g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x26).interpolatedWith (lit, q));
                g.fillRect (r);
            }
            else if (editMode != 2)
            {
                fillBlankSequencerStep (g, r, editMode == 1, q);
            }
            else
            {
                g.setColour (offStep);
                g.fillRect (r);
                if (q > 0.0f)
                {
                    g.setColour (offStepGlow.withAlpha (alphaOf (juce::jmin (q, 1.0f))));
                    g.fillRect (r);
                }
            }
        }

        // Region pass: a glued step heads one region over the steps it covers.
        for (int s = 0; s < visible;)
        {
            const int glue = PLOVEKAudioProcessor::getEffectiveRollGlueLength (shown, s, status.stepsPerBar, visible);
            // At least 1, or the loop would never advance. A step with span 3 at 4 covers 4 to 6
            // and the next head is 7, so steps under a glued head draw no bar of their own.
            const int span = juce::jmax (1, glue);
            const auto& head = shown.steps[(size_t) s];
            if (! head.active)
            {
                s += span;
                continue;
            }

            // Cut at the last visible column: with 6 visible steps, a span of 3 from step 4 ends
            // at 5.
            const int end = juce::jmin (s + span - 1, visible - 1);
            const auto region = geo.cell (lane, s).getUnion (geo.cell (lane, end));
            float regionGlow = 0.0f;
            // The brightest glow among the covered steps lights the whole region.
            for (int k = s; k <= end; ++k)
                regionGlow = juce::jmax (regionGlow, laneGlow[(size_t) k]);

            if (editMode == 2)
            {
                g.setColour (rollRegion.interpolatedWith (rollRegionLit, regionGlow * 0.3f));
                g.fillRoundedRectangle (region.toFloat(), 1.0f);
                drawRollDividers (g, head.rollDivision, region, region.getY(), region.getHeight());
            }
            else
            {
                // The pulse counts only while the playhead is on the head's column, and it is
                // scaled by the glow, so a region with no glow shows no pulse.
                const float highlight = regionGlow * (0.18f + 0.6f * pulseAt (s));
                juce::Rectangle<int> barArea;
                if (editMode == 0)
                {
                    const float value = juce::jlimit (0.0f, 1.0f, head.velocity);
                    int b = roundAway (region.getHeight() * (double) value);
                    // Keeps quiet steps visible: a velocity of 0.05 in a 26-pixel cell rounds to 1
                    // and is drawn 2 high.
                    if (b < 3)
                        b = 2;
                    barArea = region.withTop (region.getBottom() - b);
                    fillWithTealStepTexture (g, barArea, velocityBar.interpolatedWith (velocityBarLit, highlight * 0.35f),
                                             highlight, tealTexture);
                }
                else
                {
                    barArea = pitchBarArea (region, juce::jlimit (0.0f, 1.0f, head.pitch));
                    g.setColour (pitchBar.interpolatedWith (pitchBarLit, highlight * 0.3f));
                    g.fillRoundedRectangle (barArea.toFloat(), 1.0f);
                }
                // Dividers are spaced over the region's width but only as tall as the bar, so they
                // do not stick out above a low one.
                drawRollDividers (g, head.rollDivision, region, barArea.getY(), barArea.getHeight());
            }

            s += span;
        }
    }
}
