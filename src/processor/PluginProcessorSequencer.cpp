/*
 * Turns a drum pattern into sample-accurate triggers for each audio block, driven by the host's
 * position or by an internal transport. Control methods on the GUI side set the shown step at once
 * and post request bits, which the audio side applies to its own clock. Each block then reads the
 * host into blockClock, derives a countdown to the next step, and walks it sample by sample,
 * firing steps as it reaches zero. Hits due in the block go to triggerEvents, later ones wait in
 * pendingSequencerTriggers. Steps that swing pulls ahead of the grid are played before the clock
 * arrives, and a serial number keeps them from sounding twice.
 */
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace
{
// A stored length outside this set counts as no glue at all, so a step holding 1, 5 or 7 plays as
// a single step.
bool isGlueLength (int length) noexcept
{
    return length == 2 || length == 3 || length == 4 || length == 6 || length == 8;
}

// How close to a whole sample a step start computed from the host's position counts as on it.
constexpr double sampleTolerance = 1.0e-6;

// Global step of a position given in steps, wrapped into 0 .. wrap - 1. Works in doubles
// because a host may report positions far beyond the range of an int.
int wrapStep (double steps, int wrap) noexcept
{
    // Floor comes before the modulo so that positions before zero land on the right step: -0.25
    // becomes -1, which wraps to 15 when wrap is 16.
    const auto m = std::fmod (std::floor (steps), (double) wrap);
    const auto wrapped = m < 0.0 ? m + wrap : m;
    return std::clamp ((int) wrapped, 0, wrap - 1);
}
} // namespace

//==============================================================================
int PLOVEKAudioProcessor::getEffectiveRollGlueLength (const LanePattern& lane, int a, int stepsPerBar, int laneLength)
{
    if (a > 55 || a < 0)
        return 1;

    const auto b = std::max (1, std::min (stepsPerBar, 28));
    const auto n = std::clamp (laneLength, 1, tamzo::maxStepsPerLane);

    auto limit = 1;

    if (a < n)
    {
        // The room left is the distance to the nearer of bar end and lane end. With 16 steps per
        // bar, step 12 of a 32-step lane has 12 + 16 - 12 - 12 = 4 steps.
        limit = std::min (a + b - (a % b), n) - a;
        limit = std::min (limit, 8);
        if (limit < 2)
            limit = 1;

        for (int i = 0; i < n; ++i)
        {
            // Other regions are measured by their stored length cut at bar and lane end, not by
            // their effective length, which avoids recursion between neighbouring steps.
            const auto glue = lane.steps[(size_t) i].rollGlueLength;
            if (i == a || ! isGlueLength (glue))
                continue;

            const auto end = std::min ({ i + b - (i % b), n, i + glue });
            if (end <= a)
                continue;

            // A later region of its own cuts this one short; an earlier one swallows this step.
            if (i > a)
                limit = std::min (limit, i - a);
            else
                limit = 1;
        }

        limit = std::min (limit, 8);
        if (limit < 2)
            limit = 1;
    }

    auto g = lane.steps[(size_t) a].rollGlueLength;
    if (! isGlueLength (g))
        return 1;

    // Steps down through the allowed lengths 8, 6, 4, 3, 2, 1 until one fits. With a limit of 5, a
    // stored 8 goes to 6 and then settles at 4.
    while (g > limit)
        g = g >= 7 ? 6 : (g >= 5 ? 4 : g - 1);

    return std::max (g, 1);
}

namespace tamzo::sequencer
{
// Maps a stored division to its number of hits. A value that is not listed plays as one plain hit.
int rollHitsFor (int rollDivision) noexcept
{
    switch (rollDivision)
    {
        case 2: case 3: case 4: case 6: case 8: case 16:
            return rollDivision;
        default:
            return 1;
    }
}

// Tells whether step s may sound: true for the first step of a region and for a step in no region,
// false for a step covered by an earlier one.
bool startsRegion (const LanePattern& lane, int s, int stepsPerBar, int laneLength) noexcept
{
    if (s < 0 || s >= tamzo::maxStepsPerLane)
        return true;

    const auto barLength = std::max (stepsPerBar, 1);

    // Regions end at the bar line, so the search can begin at the first step of the bar that holds
    // s. The first region found to reach s decides.
    for (int j = s - s % barLength; j <= s; ++j)
    {
        const auto r = PLOVEKAudioProcessor::getEffectiveRollGlueLength (lane, j, stepsPerBar, laneLength);
        if (r >= 2 && s < j + r)
            return j == s;
    }

    return true;
}

int roundHalfEven (double value) noexcept
{
    if (! std::isfinite (value))
        return 0;

    // Written out instead of trusting the floating-point environment's rounding mode.
    const auto lower = std::floor (value);
    const auto fraction = value - lower;
    auto rounded = lower;

    if (fraction > 0.5)
        rounded = lower + 1.0;
    else if (fraction == 0.5)
        rounded = std::fmod (lower, 2.0) == 0.0 ? lower : lower + 1.0;

    // Casting a double outside the int range is undefined behaviour, so the value is clamped
    // before the cast.
    constexpr auto lowest = (double) std::numeric_limits<int>::min();
    constexpr auto highest = (double) std::numeric_limits<int>::max();
    return (int) std::clamp (rounded, lowest, highest);
}

// Number of steps after which the whole pattern repeats, counting lanes that are shorter or longer
// than the others, capped at maxGlobalWrap.
int globalWrapFor (const Pattern& pattern, int totalSteps) noexcept
{
    const auto total = std::max (totalSteps, 1);
    auto wrap = total;

    for (const auto& lane : pattern.lanes)
    {
        // A lane of 12 steps against a total of 16 gives 48, and a further lane of 5 gives 240.
        // The step counter can then return to 0 with each lane at its own start.
        wrap = std::lcm (wrap, laneLengthFor (lane.activeLength, total));

        // Once past the cap the final multiple is too; stop before the product can grow further.
        if (wrap > maxGlobalWrap)
            return maxGlobalWrap;
    }

    return wrap;
}

SwingTiming makeSwingTiming (const BarGrid& grid, double samplesPerStep, float swing) noexcept
{
    SwingTiming t;
    t.period = grid.compound ? 3 : 2;
    t.shiftSamples = (grid.compound ? 0.33 : 0.5) * samplesPerStep;
    // A swing of 0.5 is straight and gives depth 0. The depth runs from -0.5 (swung steps early)
    // to 0.5 (swung steps late), and swing values outside 0 to 1 are held at those ends.
    t.depth = swing < 0.0f ? -0.5 : (double) std::min (swing, 1.0f) - 0.5;
    // Roll swing grows with the same control and reaches its ceiling of 0.15 at a swing of 0.6.
    t.rollSwing = std::clamp (0.25 * (double) std::min (swing, 1.0f), 0.0, 0.15);
    return t;
}

// Offset in samples from the grid for a step, negative when it plays early. Just the second step
// of each group of timing.period steps is moved.
double swingShiftFor (const SwingTiming& timing, int lane, int step) noexcept
{
    if (timing.period <= 0 || step % timing.period != 1 || lane < 0 || lane >= tamzo::numVoices)
        return 0.0;

    const auto o = (double) laneSwingWeights[lane] * timing.depth + 0.5;
    // The factor stays within -1 to 1, so no lane moves further than shiftSamples;
    // scheduleEarlyLanesOfNextStep relies on that bound. With weight 1 and swing 0.75, o is 0.75
    // and the factor 0.5, so a shift of 3000 samples becomes 1500.
    const auto f = o < 0.0 ? -1.0 : (std::min (o, 1.0) - 0.5) * 2.0;
    return f * timing.shiftSamples;
}

double rollHitTime (int hit, double spacing, bool swungTiming, double rollSwing) noexcept
{
    auto t = hit * spacing;
    // Odd hits are delayed by a share of the spacing. With the 0.15 ceiling from makeSwingTiming
    // they stay well before the following hit.
    if (swungTiming && (hit % 2) == 1)
        t += rollSwing * spacing;
    return t;
}

// Returns the lane's own step for global step k, or -1 when nothing starts there. A 12-step lane
// at k = 14 looks at its step 2.
int laneStepPlayedAt (const LanePattern& lane, int k, int stepsPerBar, int laneLength) noexcept
{
    const auto s = std::max (k, 0) % std::max (laneLength, 1);

    // The cheap test first: most steps of most lanes are off.
    if (! lane.steps[(size_t) s].active || ! startsRegion (lane, s, stepsPerBar, laneLength))
        return -1;

    return s;
}

StepHits stepHitsAt (const LanePattern& lane, int laneIndex, int s, int k, int stepsPerBar, int laneLength,
                     double samplesPerStep, const SwingTiming& swing, double gridTime) noexcept
{
    const auto& step = lane.steps[(size_t) s];
    // The swing shift uses the global step k, while the glue and roll come from the lane step s. A
    // lane of odd length therefore swings with the grid, not with its own numbering.
    const auto base = roundHalfEven (gridTime + swingShiftFor (swing, laneIndex, k));
    const auto glue = PLOVEKAudioProcessor::getEffectiveRollGlueLength (lane, s, stepsPerBar, laneLength);
    const auto swungRoll = step.rollTiming == StepData::RollTiming::swing;

    StepHits hits;
    hits.count = std::clamp (rollHitsFor (step.rollDivision), 1, maxRollHits);
    // A roll spreads over the whole glued region. Two glued steps of 5512.5 samples with 3 hits
    // give a spacing of 3675 and offsets 0, 3675 and 7350.
    const auto spacing = glue * samplesPerStep / hits.count;

    // The start and each hit's distance from it are rounded separately, so a roll keeps the same
    // inner spacing wherever it begins.
    for (int j = 0; j < hits.count; ++j)
        hits.offsets[(size_t) j] = base + roundHalfEven (rollHitTime (j, spacing, swungRoll, swing.rollSwing));

    return hits;
}
} // namespace tamzo::sequencer

//==============================================================================
bool PLOVEKAudioProcessor::setInternalTransportPlaying (bool shouldPlay)
{
    bool playing = false;
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        playing = shouldPlay && sequencerMode != 1 && ! hostPlaying.load();
        transportPlaying = playing;
        requestedTransportPlaying.store (playing);
        // Or-ing the bits in keeps requests that the audio thread has not taken yet. A start also
        // asks for a stop, so leftovers of an earlier run are cleared before step 0.
        stepClockRequests.fetch_or (playing ? (stopClockRequest | rewindClockRequest) : stopClockRequest);
    }

    // The playhead shows the new position at once; the audio thread sets the same values again
    // when it takes the request.
    if (playing)
    {
        currentStep.store (0);
        displayedStep.store (0);
    }
    else
    {
        displayedStep.store (currentStep.load());
    }
    editorWake.notify (tamzo::EditorWakeSignal::playback);

    return playing;
}

// A mode change stops the internal transport and rewinds it. Any nonzero mode is stored as 1.
void PLOVEKAudioProcessor::setSequencerMode (int mode)
{
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        sequencerMode = mode != 0 ? 1 : 0;
        transportPlaying = false;
        requestedTransportPlaying.store (false);
        stepClockRequests.fetch_or (stopClockRequest | rewindClockRequest);
    }

    currentStep.store (0);
    displayedStep.store (0);
    editorWake.notify (tamzo::EditorWakeSignal::playback);

    syncAutomationBindingRangeFromState ({ sequencerModeBindingIndex, 1 });
}

// Sends the clock to step 0 without stopping it. Carried roll hits of steps that have already
// fired still play out.
void PLOVEKAudioProcessor::requestStepClockRewind() noexcept
{
    stepClockRequests.fetch_or (rewindClockRequest);
    currentStep.store (0);
    displayedStep.store (0);
    editorWake.notify (tamzo::EditorWakeSignal::playback);
}

// Brings the step positions back inside the loop after the pattern became shorter. A position past
// the end goes to the last step, not to the first.
void PLOVEKAudioProcessor::clampStepClockToLoop (int stepsPerBar) noexcept
{
    const auto total = std::clamp (stepsPerBar, 1, 28) * (pattern.patternBars >= 2 ? 2 : 1);
    const auto loop = std::max (1, tamzo::sequencer::globalWrapFor (pattern, total));
    const auto clamp = [loop] (int step) { return step < 0 ? 0 : std::min (step, loop - 1); };

    // The length is stored before the request bit is set, so whoever sees the bit also finds the
    // new length.
    stepClockLoopLength.store (loop);
    stepClockRequests.fetch_or (clampClockRequest);
    currentStep.exchange (clamp (currentStep.load()));
    displayedStep.exchange (clamp (displayedStep.load()));
    editorWake.notify (tamzo::EditorWakeSignal::playback);
}

//==============================================================================
void PLOVEKAudioProcessor::applyStepClockRequests (std::uint32_t requests) noexcept
{
    if ((requests & stopClockRequest) != 0)
    {
        samplesUntilNextStep = 0.0;
        // An unprimed clock makes scheduleSequencerSteps set up a fresh start the next time
        // something drives it.
        stepClockPrimed = false;
        pendingSequencerTriggers.clear();
        stepPlayedAhead = {};
    }

    // Forgetting the last serial lets an earlier step fire again, which the check against backward
    // wobble would otherwise hold off.
    if ((requests & (stopClockRequest | rewindClockRequest)) != 0)
        lastFiredSerial = noStepSerial;

    if ((requests & rewindClockRequest) != 0)
    {
        nextStepIndex = 0;
        samplesUntilNextStep = 0.0;
        currentStep.store (0);
        displayedStep.store (0);

        // What was played ahead belongs to the pattern before the rewind.
        dropStepPlayedAhead();
    }
    else if ((requests & stopClockRequest) != 0)
    {
        displayedStep.store (currentStep.load());
    }

    if ((requests & clampClockRequest) != 0 && (requests & rewindClockRequest) == 0)
    {
        const auto last = std::max (stepClockLoopLength.load(), 1) - 1;
        if (nextStepIndex > last || nextStepIndex < 0)
        {
            nextStepIndex = std::clamp (nextStepIndex, 0, last);
            // What was played ahead was the step the clock no longer goes to.
            dropStepPlayedAhead();
        }
        currentStep.store (std::clamp (currentStep.load(), 0, last));
        displayedStep.store (std::clamp (displayedStep.load(), 0, last));
    }
}

// Fills blockClock for the block and publishes the host's state. It has to run before
// scheduleSequencerSteps, which takes its tempo, grid and drive mode from there.
void PLOVEKAudioProcessor::readHostTransport (int numSamples)
{
    auto& clock = blockClock;
    clock = {};
    clock.bpm = blockState.internalTempoBpm;

    auto numerator = blockState.internalTimeSignatureNumerator;
    auto denominator = blockState.internalTimeSignatureDenominator;

    std::optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* hostPlayHead = getPlayHead())
        if (auto info = hostPlayHead->getPosition())
            position = *info;

    // The derived values depend on tempo and signature, so this runs after the host's values have
    // replaced the internal ones, or straight away when there is no host position.
    auto finishTiming = [&]
    {
        clock.grid = tamzo::sequencer::makeBarGrid (numerator, denominator);
        clock.totalSteps = tamzo::sequencer::totalStepsFor (clock.grid, blockState.pattern.patternBars);
        clock.quartersPerStep = tamzo::sequencer::quartersPerStepFor (clock.grid);
        clock.samplesPerStep = tamzo::sequencer::samplesPerStepFor (clock.grid, clock.bpm, currentSampleRate);
        clock.wrap = tamzo::sequencer::globalWrapFor (blockState.pattern, clock.totalSteps);
    };

    if (! position.has_value())
    {
        hasLastHostPpq = false;
        hostPlaying.store (false);
        hostTempoValid.store (false);
        hostTimeSignatureValid.store (false);
        finishTiming();
        return;
    }

    const auto hostTempo = position->getBpm();
    // A missing tempo, or one of 1 BPM or less, leaves the internal tempo in place.
    const auto tempoValid = hostTempo.hasValue() && *hostTempo > 1.0;
    if (tempoValid)
        clock.bpm = *hostTempo;

    const auto ppq = position->getPpqPosition();
    // A position that is not finite is treated as absent, and the clock then runs by tempo alone.
    clock.hasPpq = ppq.hasValue() && std::isfinite (*ppq);
    clock.ppq = clock.hasPpq ? *ppq : 0.0;

    const auto signature = position->getTimeSignature();
    if (signature.hasValue())
    {
        const auto grid = tamzo::sequencer::makeBarGrid (signature->numerator, signature->denominator);
        numerator = grid.numerator;
        denominator = grid.denominator;
    }

    finishTiming();

    const auto playing = position->getIsPlaying();
    const auto wasPlaying = hostPlaying.load();

    if (playing)
    {
        if (clock.hasPpq)
        {
            auto resync = false;

            // Two separate decisions: resync moves the shown step at once, while positionRestarted
            // allows steps that have already fired to sound again.
            if (! hasLastHostPpq)
            {
                resync = ! wasPlaying;
                clock.positionRestarted = true;
            }
            else if (! wasPlaying)
            {
                resync = true;
                clock.positionRestarted = true;
            }
            else
            {
                // The position should advance by one block's worth of quarters. With 480 samples
                // at 48000 Hz and 120 BPM that is 0.02, with a tolerance of 0.01, so a delta of
                // 0.05 is a jump forward and -0.05 a restart.
                const auto expected = currentSampleRate > 1.0 ? numSamples / currentSampleRate * clock.bpm / 60.0 : 0.0;
                const auto tolerance = std::max (0.5 * expected, 0.0001);
                const auto delta = clock.ppq - lastHostPpq;
                resync = delta < -tolerance || std::abs (delta - expected) > tolerance;

                // A jump back (a loop) plays its steps again; a jump forward or a tempo change
                // only moves on, which the step count itself tells.
                clock.positionRestarted = delta < -tolerance;
            }

            lastHostPpq = clock.ppq;
            hasLastHostPpq = true;

            if (resync)
            {
                const auto step = clock.quartersPerStep > 0.0 ? wrapStep (clock.ppq / clock.quartersPerStep, clock.wrap) : 0;
                currentStep.store (step);
                displayedStep.store (step);
            }
        }
        else if (! wasPlaying)
        {
            currentStep.store (displayedStep.load());
        }
    }
    else
    {
        // Forgetting the position makes the next start count as a restart, even if it resumes at
        // the same place.
        hasLastHostPpq = false;
    }

    hostPlaying.store (playing);
    hostTempoValid.store (tempoValid);
    hostTimeSignatureValid.store (signature.hasValue());
    // Tempo and signature are published just when the host supplies them, so the last known values
    // stay readable otherwise.
    if (tempoValid)
        hostBpm.store (*hostTempo);
    if (signature.hasValue())
    {
        hostTimeSignatureNumerator.store (numerator);
        hostTimeSignatureDenominator.store (denominator);
    }

    if (! playing)
        return;

    clock.hostDriven = true;

    // The host has taken over: the internal transport switches itself off, and retries next
    // block when the GUI holds the lock.
    if (blockState.transportPlaying)
    {
        blockState.transportPlaying = false;

        // The audio thread must not wait for the GUI, so it tries the lock once. The block's own
        // copy is already switched off either way.
        if (stateLock.tryEnter())
        {
            transportPlaying = false;
            requestedTransportPlaying.store (false);
            audioStateCache.transportPlaying = false;
            stateLock.exit();
            pendingSequencerTriggers.clear();
        }
    }
}

// Places the clock for this block, takes over carried hits, fires the steps that fall due and
// finally looks ahead for early ones. The order matters, as each part works on the state the
// previous one leaves.
void PLOVEKAudioProcessor::scheduleSequencerSteps (int numSamples) noexcept
{
    const auto& clock = blockClock;
    const auto wrap = std::max (clock.wrap, 1);
    const auto followsHostPosition = clock.hostDriven && clock.hasPpq;

    // Where the host's position puts the clock. Worked out before the carried hits are taken, so
    // that hits played ahead of a step the host jumped away from never sound.
    auto hostStep = 0.0;
    auto hostNextSerial = std::int64_t { 0 };
    auto hostCountdown = 0.0;

    if (followsHostPosition)
    {
        // Far beyond any session, and still exact in a double.
        constexpr auto serialLimit = 9.0e15;
        const auto x = std::clamp (clock.ppq / clock.quartersPerStep, -serialLimit, serialLimit);
        hostStep = std::floor (x);
        // With 6000 samples per step, a position of 4.4 steps lies 2400 samples into step 4, so
        // the next serial is 5 and the countdown 3600.
        const auto sinceStepStart = (x - hostStep) * clock.samplesPerStep;

        if (sinceStepStart < 1.0 - sampleTolerance)
        {
            // The step started no more than a sample ago, inside the previous block's last sample,
            // where that block's clock could not reach it: it fires on this block's first sample.
            hostNextSerial = (std::int64_t) hostStep;
            // Keeping the negative remainder preserves the fraction: a start 0.4 samples ago fires
            // now, and the next step is counted from 5999.6 rather than 6000.
            hostCountdown = sinceStepStart < sampleTolerance ? 0.0 : -sinceStepStart;
        }
        else
        {
            hostNextSerial = (std::int64_t) hostStep + 1;
            hostCountdown = clock.samplesPerStep - sinceStepStart;

            // A step start that the host's floating-point position puts a hair past a whole
            // sample is that sample, not the next one.
            const auto nearest = std::round (hostCountdown);
            if (std::abs (hostCountdown - nearest) < sampleTolerance)
                hostCountdown = nearest;
        }

        if (clock.positionRestarted)
        {
            lastFiredSerial = noStepSerial;
            dropStepPlayedAhead();
        }
        else if (lastFiredSerial != noStepSerial && hostNextSerial <= lastFiredSerial)
        {
            // A position that wobbles back a little never fires a step twice.
            hostCountdown += (double) (lastFiredSerial + 1 - hostNextSerial) * clock.samplesPerStep;
            hostNextSerial = lastFiredSerial + 1;
        }

        // Hits played ahead are worth keeping just while the clock still heads for that very step.
        if (stepPlayedAhead.serial != noStepSerial && stepPlayedAhead.serial != hostNextSerial)
            dropStepPlayedAhead();
    }

    takeCarriedSequencerTriggers (numSamples);

    if (followsHostPosition)
    {
        const auto step = wrapStep (hostStep, wrap);
        currentStep.store (step);
        // The index wraps with the pattern and selects what to play; the serial keeps counting and
        // tells repeats of the same index apart.
        nextStepIndex = wrapStep ((double) hostNextSerial, wrap);
        nextStepSerial = hostNextSerial;
        samplesUntilNextStep = hostCountdown;
        stepClockPrimed = true;
        if (step == 0)
            displayedStep.store (0);
    }
    else if (clock.hostDriven)
    {
        // Without a position the clock goes on from the step index it holds, unlike the internal
        // transport below, which begins at step 0.
        if (! stepClockPrimed)
        {
            stepClockPrimed = true;
            samplesUntilNextStep = 0.0;
            dropStepPlayedAhead();
        }
    }
    else if (blockState.transportPlaying)
    {
        if (! stepClockPrimed)
        {
            stepClockPrimed = true;
            nextStepIndex = 0;
            samplesUntilNextStep = 0.0;
            currentStep.store (0);
            displayedStep.store (0);
            dropStepPlayedAhead();
            lastFiredSerial = noStepSerial;
        }
    }
    else
    {
        // Nothing drives the clock. Carried hits due in this block have already been taken and
        // still sound; later ones are dropped.
        stepClockPrimed = false;
        samplesUntilNextStep = 0.0;
        pendingSequencerTriggers.clear();
        stepPlayedAhead = {};
        lastFiredSerial = noStepSerial;
        return;
    }

    const auto swingTiming = tamzo::sequencer::makeSwingTiming (clock.grid, clock.samplesPerStep, blockState.swing);
    const auto anySolo = std::any_of (blockState.pattern.lanes.begin(), blockState.pattern.lanes.end(),
                                      [] (const LanePattern& lane) { return lane.solo; });

    // The countdown runs per sample so that a fractional step length alternates between its two
    // neighbouring whole lengths the same way whatever the block size.
    for (int i = 0; i < numSamples; ++i)
    {
        if (samplesUntilNextStep <= 0.0)
        {
            const auto k = nextStepIndex;
            // Must come before the serial advances, because fireSequencerStep compares
            // nextStepSerial with the step played ahead.
            fireSequencerStep (k, i, numSamples, swingTiming, anySolo);
            currentStep.store (k);
            displayedStep.store (k);
            nextStepIndex = (k + 1) % wrap;
            lastFiredSerial = nextStepSerial++;
            // Adding to the remainder instead of overwriting it avoids drift. Steps of 5512.5
            // samples start at 0, 5513 and 11025.
            samplesUntilNextStep += clock.samplesPerStep;
        }

        samplesUntilNextStep -= 1.0;
    }

    // Runs after the loop, when the countdown is relative to the end of the block and
    // nextStepIndex names the step still to come.
    scheduleEarlyLanesOfNextStep (numSamples, swingTiming, anySolo);
}

// Moves carried hits that fall due into this block's events and shortens the wait of the rest. A
// hit 700 samples away stays through a block of 512 with 188 left.
void PLOVEKAudioProcessor::takeCarriedSequencerTriggers (int numSamples) noexcept
{
    // The list keeps its order.
    size_t kept = 0;
    for (size_t t = 0; t < pendingSequencerTriggers.size(); ++t)
    {
        auto trigger = pendingSequencerTriggers[t];

        if (trigger.samplesRemaining >= numSamples)
        {
            trigger.samplesRemaining -= numSamples;
            pendingSequencerTriggers[kept++] = trigger;
            continue;
        }

        // Checking the capacity keeps push_back from allocating on the audio thread. A hit that
        // finds the list full is dropped.
        if (triggerEvents.size() < triggerEvents.capacity())
            triggerEvents.push_back ({ trigger.voice, trigger.step, trigger.velocity, trigger.pitch, trigger.samplesRemaining });
    }
    pendingSequencerTriggers.resize (kept);
}

// Plays step k on the lanes that did not already play it early. A lane that is both muted and
// soloed stays silent.
void PLOVEKAudioProcessor::fireSequencerStep (int k, int sample, int numSamples,
                                              const tamzo::sequencer::SwingTiming& swingTiming, bool anySolo) noexcept
{
    const auto& clock = blockClock;
    const auto stepsPerBar = clock.grid.stepsPerBar;

    // Lanes played ahead of this very step are done; anything played ahead of another one is stale.
    std::uint32_t lanesDone = 0;
    if (stepPlayedAhead.serial == nextStepSerial)
    {
        lanesDone = stepPlayedAhead.lanes;
        stepPlayedAhead = {};

        // Their later roll hits are now ordinary carried hits of a step that has come.
        for (auto& trigger : pendingSequencerTriggers)
            trigger.scheduledAhead = false;
    }
    else if (stepPlayedAhead.serial != noStepSerial)
    {
        dropStepPlayedAhead();
    }

    for (int laneIndex = 0; laneIndex < numVoices; ++laneIndex)
    {
        const auto& lane = blockState.pattern.lanes[(size_t) laneIndex];
        if ((lanesDone & (1u << laneIndex)) != 0 || lane.muted || (anySolo && ! lane.solo))
            continue;

        const auto len = tamzo::sequencer::laneLengthFor (lane.activeLength, clock.totalSteps);
        const auto s = tamzo::sequencer::laneStepPlayedAt (lane, k, stepsPerBar, len);
        if (s < 0)
            continue;

        const auto hits = tamzo::sequencer::stepHitsAt (lane, laneIndex, s, k, stepsPerBar, len, clock.samplesPerStep,
                                                         swingTiming, (double) sample);
        addSequencerHits (laneIndex, s, hits, numSamples, false);
    }
}

void PLOVEKAudioProcessor::scheduleEarlyLanesOfNextStep (int numSamples, const tamzo::sequencer::SwingTiming& swingTiming,
                                                         bool anySolo) noexcept
{
    const auto& clock = blockClock;
    const auto k = nextStepIndex;

    // Only swing below straight moves a step earlier, and only the swung steps.
    if (swingTiming.depth >= 0.0 || swingTiming.period <= 0 || k % swingTiming.period != 1)
        return;

    // The sample at which the countdown reaches the step, counted from this block's start.
    const auto gridTime = numSamples + std::max (0.0, std::ceil (samplesUntilNextStep));
    // Even the largest possible shift would leave the step in a later block, so no lane needs a
    // look yet.
    if (gridTime - swingTiming.shiftSamples >= numSamples)
        return;

    // Several blocks in a row may look at the same step. The lane mask is kept between them, so
    // each lane is played ahead at most once.
    if (stepPlayedAhead.serial != nextStepSerial)
    {
        dropStepPlayedAhead();
        stepPlayedAhead.serial = nextStepSerial;
    }

    const auto stepsPerBar = clock.grid.stepsPerBar;

    for (int laneIndex = 0; laneIndex < numVoices; ++laneIndex)
    {
        const auto& lane = blockState.pattern.lanes[(size_t) laneIndex];
        if ((stepPlayedAhead.lanes & (1u << laneIndex)) != 0 || lane.muted || (anySolo && ! lane.solo))
            continue;

        const auto len = tamzo::sequencer::laneLengthFor (lane.activeLength, clock.totalSteps);
        const auto s = tamzo::sequencer::laneStepPlayedAt (lane, k, stepsPerBar, len);
        if (s < 0)
            continue;

        const auto hits = tamzo::sequencer::stepHitsAt (lane, laneIndex, s, k, stepsPerBar, len, clock.samplesPerStep,
                                                         swingTiming, gridTime);
        // This lane's first hit belongs to a later block. It is left unmarked, to be tried again
        // in the next block or fired with the step itself.
        if (hits.offsets[0] >= numSamples)
            continue;

        addSequencerHits (laneIndex, s, hits, numSamples, true);
        stepPlayedAhead.lanes |= 1u << laneIndex;
    }
}

// Splits the hits of one step between this block and the carried list. In a block of 512, an
// offset of 1500 is carried with 988 samples left.
void PLOVEKAudioProcessor::addSequencerHits (int laneIndex, int laneStep, const tamzo::sequencer::StepHits& hits,
                                             int numSamples, bool scheduledAhead) noexcept
{
    const auto& step = blockState.pattern.lanes[(size_t) laneIndex].steps[(size_t) laneStep];
    const auto velocity = std::clamp (step.velocity, 0.0f, 1.0f);

    for (int j = 0; j < hits.count; ++j)
    {
        const auto offset = hits.offsets[(size_t) j];

        // An offset below 0 (a step that was due before the block) plays at the block start.
        if (offset < numSamples)
        {
            if (triggerEvents.size() < triggerEvents.capacity())
                triggerEvents.push_back ({ laneIndex, laneStep, velocity, step.pitch, offset });
        }
        else if (pendingSequencerTriggers.size() < pendingSequencerTriggers.capacity())
        {
            pendingSequencerTriggers.push_back ({ laneIndex, laneStep, velocity, step.pitch, offset - numSamples, true,
                                                  scheduledAhead });
        }
    }
}

// Forgets the step played ahead and removes its carried hits, keeping the order of the others.
// Hits already handed to triggerEvents are not taken back.
void PLOVEKAudioProcessor::dropStepPlayedAhead() noexcept
{
    stepPlayedAhead = {};

    const auto end = std::remove_if (pendingSequencerTriggers.begin(), pendingSequencerTriggers.end(),
                                     [] (const PendingSequencerTrigger& t) { return t.scheduledAhead; });
    pendingSequencerTriggers.erase (end, pendingSequencerTriggers.end());
}
