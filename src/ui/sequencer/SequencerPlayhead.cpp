/*
 * Runs the playhead effects of the step grid from a timer. Each tick reads the processor's
 * displayed step, moves the glow and pulse values kept in the grid towards their targets by the
 * elapsed time, and requests repaints. The tick rate follows the transports; before sleeping, the
 * code arms the processor's wake signal first and compares the playback state afterwards. Pattern
 * fields are read under the processor's stateLock, which is released before the grid is touched.
 */
#include "ui/sequencer/SequencerPanel.h"

#include "ui/kit/KitMath.h"
#include "ui/sequencer/SequencerDisplayMath.h"

#include <cmath>

// The playhead animation: each lane's current cell glows, rising fast and falling slower, and the
// playhead cells pulse while the playhead keeps moving. Only cells whose glow or pulse changed are
// repainted; the whole grid only when the shown bar changes. Once the transports stop and the
// animation has settled, the timer sleeps until the processor says the playback moved.

namespace
{
constexpr double firstTickSeconds = 1.0 / 30.0;
// Idle ticks come 125 ms apart at 8 Hz, so the cap lets each advance the animation by 100 ms, and
// a long gap between ticks cannot finish a fade in one jump.
constexpr double animationStepLimit = 0.1;
// An exponential approach closes only part of the distance per tick; the snap lets a glow land on
// its target, so the animation can settle.
constexpr float glowSnap = 0.001f;
constexpr float pulseCutOff = 0.001f;
constexpr double pulseHoldSeconds = 1.0;
constexpr float pulseHertz = 1.35f;
constexpr int idleRefreshDivisor = 6;

bool changed (float a, float b)
{
    return ! tamzo::ui::approximatelyEqual (a, b);
}
} // namespace

// Also restarts a sleeping timer: sleep leaves timerRateHz at 0, which matches neither rate.
void SequencerPanel::updateTimerForVisibility()
{
    if (! isShowing())
    {
        stopTimer();
        timerTickCount = 0;
        timerRateHz = 0;
        // Zero means there is no earlier tick, so the first one after showing again counts as 1/30
        // s instead of the whole hidden time.
        lastTimerTickMs = 0.0;
        setSectionHoverState (false, false);
        return;
    }

    const int rate = transportsPlaying() ? fastRateHz : idleRateHz;
    // Restarting a running timer would begin its interval again, so frequent calls could keep
    // postponing the tick.
    if (rate == timerRateHz && isTimerRunning())
        return;
    startTimer (juce::jmax (1, 1000 / rate));
    timerRateHz = rate;
}

void SequencerPanel::timerCallback()
{
    if (! isShowing())
    {
        updateTimerForVisibility();
        return;
    }

    const double now = clock();
    // Sleep keeps the old tick time, so the first dt afterwards can span the whole pause; this
    // limit and the one before the animation step bring it down to 0.1 s.
    const double dt = lastTimerTickMs > 0.0 ? juce::jlimit (0.0, 1.0, (now - lastTimerTickMs) / 1000.0) : firstTickSeconds;
    lastTimerTickMs = now;

    const bool playing = transportsPlaying();
    const int rate = playing ? fastRateHz : idleRateHz;
    if (timerRateHz != rate || ! isTimerRunning())
    {
        startTimer (1000 / rate);
        timerRateHz = rate;
    }

    // While stopped the transport controls only need an occasional look (every 750 ms).
    if (playing || ++timerTickCount % idleRefreshDivisor == 0)
        refreshTransportControlsFromProcessor();

    const bool moving = advancePlayheadAnimation (juce::jlimit (0.0, animationStepLimit, dt));
    if (! playing && ! moving)
        sleepUntilPlaybackMoves();
}

// Takes stateLock, a spin lock that one thread cannot take twice, so callers must not already hold
// it.
bool SequencerPanel::transportsPlaying() const
{
    if (processor.hostPlaying.load())
        return true;
    const juce::SpinLock::ScopedLockType lock (processor.stateLock);
    return processor.transportPlaying;
}

void SequencerPanel::sleepUntilPlaybackMoves()
{
    // The transport controls had their look every sixth idle tick; the last one comes now.
    refreshTransportControlsFromProcessor();

    processor.editorWake.arm (tamzo::EditorWakeSignal::playback);
    // A step or a transport that moved between this tick's reads and the arming woke nobody.
    if (transportsPlaying() || ! playheadMatchesProcessor())
        return;

    stopTimer();
    timerTickCount = 0;
    timerRateHz = 0;
}

// Has to derive the bar and columns the same way as advancePlayheadAnimation; a difference could
// keep the timer awake with nothing left to animate.
bool SequencerPanel::playheadMatchesProcessor() const
{
    using namespace tamzo::ui::sequencer;

    const int stepsPerBar = processor.getSequencerTimingStatus().stepsPerBar;
    const int step = processor.displayedStep.load();
    // The lengths are copied in one short lock, so the column maths runs without it.
    std::array<int, numLanes> lengths {};
    int bars = 1;
    {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        bars = processor.pattern.patternBars;
        for (size_t lane = 0; lane < (size_t) numLanes; ++lane)
            lengths[lane] = processor.pattern.lanes[lane].activeLength;
    }

    const int bar = displayedBarFor (step, stepsPerBar, bars);
    if (bar != grid.displayedBar)
        return false;
    for (size_t lane = 0; lane < (size_t) numLanes; ++lane)
        if (playheadColumnFor (step, stepsPerBar, bars, lengths[lane], bar) != grid.playheadColumns[lane])
            return false;
    return true;
}

bool SequencerPanel::advancePlayheadAnimation (double a)
{
    using namespace tamzo::ui::sequencer;

    // The share of the distance to the target that is left after a seconds, which makes fades
    // independent of the tick rate. At 1/30 s rise is about 0.45 and fall about 0.63: a glow at 0
    // climbs to 0.55, one at 1 drops to 0.63.
    const float rise = (float) std::exp (-24.0 * a);
    const float fall = (float) std::exp (-14.0 * a);

    const int stepsPerBar = processor.getSequencerTimingStatus().stepsPerBar;
    const int step = processor.displayedStep.load();
    int bars = 1;
    {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        bars = processor.pattern.patternBars;
    }

    const int bar = displayedBarFor (step, stepsPerBar, bars);
    const bool barChanged = bar != grid.displayedBar;
    if (barChanged)
    {
        grid.displayedBar = bar;
        grid.repaintAll();
    }

    std::array<std::array<bool, maxColumns>, numLanes> dirty {};
    bool anyColumnChanged = false, anyGlowChanged = false;

    for (size_t lane = 0; lane < (size_t) numLanes; ++lane)
    {
        int activeLength = 1;
        {
            const juce::SpinLock::ScopedLockType lock (processor.stateLock);
            activeLength = processor.pattern.lanes[lane].activeLength;
            bars = processor.pattern.patternBars;
        }

        const int column = playheadColumnFor (step, stepsPerBar, bars, activeLength, bar);
        if (column != grid.playheadColumns[lane])
        {
            grid.playheadColumns[lane] = column;
            anyColumnChanged = true;
        }

        auto& glow = grid.glow[lane];
        for (size_t k = 0; k < (size_t) maxColumns; ++k)
        {
            // A negative column matches no k, so all glows of that lane fade out.
            const float target = (int) k == column ? 1.0f : 0.0f;
            const float kept = glow[k] < target ? rise : fall;
            float value = glow[k] + (target - glow[k]) * (1.0f - kept);
            if (std::abs (target - value) < glowSnap)
                value = target;
            dirty[lane][k] = changed (value, glow[k]);
            anyGlowChanged = anyGlowChanged || dirty[lane][k];
            glow[k] = value;
        }
    }

    grid.secondsSinceColumnChange = anyColumnChanged ? 0.0 : grid.secondsSinceColumnChange + a;

    // The pulse target holds for one second after the last column change. A full pulse then
    // roughly halves with each 0.1 s step and is cut to 0 on the tenth.
    const float pulseTarget = grid.secondsSinceColumnChange < pulseHoldSeconds ? 1.0f : 0.0f;
    float amount = grid.pulseAmount + (pulseTarget - grid.pulseAmount) * (1.0f - (float) std::exp (-7.0 * a));
    if (amount < pulseCutOff && pulseTarget == 0.0f)
        amount = 0.0f;
    // Compared before the new amount is stored, so the tick on which the pulse drops to 0 can
    // still mark the playhead cells for a last repaint.
    const bool pulseChanged = changed (amount, grid.pulseAmount);
    grid.pulseAmount = amount;

    if (grid.pulseAmount > 0.0f)
    {
        grid.pulsePhase += (float) a * juce::MathConstants<float>::twoPi * pulseHertz;
        if (grid.pulsePhase > juce::MathConstants<float>::twoPi)
            grid.pulsePhase = std::fmod (grid.pulsePhase, juce::MathConstants<float>::twoPi);
    }

    if (grid.pulseAmount > 0.0f || pulseChanged)
        for (size_t lane = 0; lane < (size_t) numLanes; ++lane)
            if (grid.playheadColumns[lane] >= 0)
                dirty[lane][(size_t) grid.playheadColumns[lane]] = true;

    // Rolls and glued regions span several cells, so in ROLL mode a change repaints the whole row.
    const int n = juce::jlimit (1, maxColumns, stepsPerBar);
    // Dirty cells past the shown columns need no repaint, though their glow values have moved on.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& row = dirty[(size_t) lane];
        if (grid.editMode == 2)
        {
            for (int k = 0; k < n; ++k)
                if (row[(size_t) k])
                {
                    grid.repaintCellRange (lane, 0, n - 1);
                    break;
                }
            continue;
        }
        for (int k = 0; k < n; ++k)
            if (row[(size_t) k])
                grid.repaintCellRange (lane, k, k);
    }

    // A pulse above 0 counts as movement even when no glow changed, because its phase still
    // advances.
    return barChanged || anyColumnChanged || anyGlowChanged || pulseChanged || grid.pulseAmount > 0.0f;
}
