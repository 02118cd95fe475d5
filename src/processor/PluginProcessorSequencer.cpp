#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace
{
bool isGlueLength (int length) noexcept
{
    return length == 2 || length == 3 || length == 4 || length == 6 || length == 8;
}

// Global step of a position given in steps, wrapped into 0 .. wrap - 1. Works in doubles
// because a host may report positions far beyond the range of an int.
int wrapStep (double steps, int wrap) noexcept
{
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
        limit = std::min (a + b - (a % b), n) - a;
        limit = std::min (limit, 8);
        if (limit < 2)
            limit = 1;

        for (int i = 0; i < n; ++i)
        {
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

    while (g > limit)
        g = g >= 7 ? 6 : (g >= 5 ? 4 : g - 1);

    return std::max (g, 1);
}

namespace tamzo::sequencer
{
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

bool startsRegion (const LanePattern& lane, int s, int stepsPerBar, int laneLength) noexcept
{
    if (s < 0 || s >= tamzo::maxStepsPerLane)
        return true;

    const auto barLength = std::max (stepsPerBar, 1);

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

    constexpr auto lowest = (double) std::numeric_limits<int>::min();
    constexpr auto highest = (double) std::numeric_limits<int>::max();
    return (int) std::clamp (rounded, lowest, highest);
}

int globalWrapFor (const Pattern& pattern, int totalSteps) noexcept
{
    const auto total = std::max (totalSteps, 1);
    auto wrap = total;

    for (const auto& lane : pattern.lanes)
    {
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
    t.depth = swing < 0.0f ? -0.5 : (double) std::min (swing, 1.0f) - 0.5;
    t.rollSwing = std::clamp (0.25 * (double) std::min (swing, 1.0f), 0.0, 0.15);
    return t;
}

double swingShiftFor (const SwingTiming& timing, int lane, int step) noexcept
{
    if (timing.period <= 0 || step % timing.period != 1 || lane < 0 || lane >= tamzo::numVoices)
        return 0.0;

    const auto o = (double) laneSwingWeights[lane] * timing.depth + 0.5;
    const auto f = o < 0.0 ? -1.0 : (std::min (o, 1.0) - 0.5) * 2.0;
    return f * timing.shiftSamples;
}

double rollHitTime (int hit, double spacing, bool swungTiming, double rollSwing) noexcept
{
    auto t = hit * spacing;
    if (swungTiming && (hit % 2) == 1)
        t += rollSwing * spacing;
    return t;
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

    return playing;
}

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

    syncAutomationBindingRangeFromState ({ sequencerModeBindingIndex, 1 });
}

void PLOVEKAudioProcessor::requestStepClockRewind() noexcept
{
    stepClockRequests.fetch_or (rewindClockRequest);
    currentStep.store (0);
    displayedStep.store (0);
}

//==============================================================================
void PLOVEKAudioProcessor::applyStepClockRequests (std::uint32_t requests) noexcept
{
    if ((requests & stopClockRequest) != 0)
    {
        samplesUntilNextStep = 0.0;
        stepClockPrimed = false;
        pendingSequencerTriggers.clear();
    }

    if ((requests & rewindClockRequest) != 0)
    {
        nextStepIndex = 0;
        samplesUntilNextStep = 0.0;
        currentStep.store (0);
        displayedStep.store (0);
    }
    else if ((requests & stopClockRequest) != 0)
    {
        displayedStep.store (currentStep.load());
    }
}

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
    const auto tempoValid = hostTempo.hasValue() && *hostTempo > 1.0;
    if (tempoValid)
        clock.bpm = *hostTempo;

    const auto ppq = position->getPpqPosition();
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

            if (! hasLastHostPpq)
            {
                resync = ! wasPlaying;
            }
            else if (! wasPlaying)
            {
                resync = true;
            }
            else
            {
                const auto expected = currentSampleRate > 1.0 ? numSamples / currentSampleRate * clock.bpm / 60.0 : 0.0;
                const auto tolerance = std::max (0.5 * expected, 0.0001);
                const auto delta = clock.ppq - lastHostPpq;
                resync = delta < -tolerance || std::abs (delta - expected) > tolerance;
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
        hasLastHostPpq = false;
    }

    hostPlaying.store (playing);
    hostTempoValid.store (tempoValid);
    hostTimeSignatureValid.store (signature.hasValue());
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

void PLOVEKAudioProcessor::scheduleSequencerSteps (int numSamples) noexcept
{
    const auto& clock = blockClock;
    const auto wrap = std::max (clock.wrap, 1);

    // Hits carried over from earlier blocks; the list keeps its order.
    {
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

            if (triggerEvents.size() < triggerEvents.capacity())
                triggerEvents.push_back ({ trigger.voice, trigger.step, trigger.velocity, trigger.pitch, trigger.samplesRemaining });
        }
        pendingSequencerTriggers.resize (kept);
    }

    if (clock.hostDriven && clock.hasPpq)
    {
        const auto x = clock.ppq / clock.quartersPerStep;
        const auto k = std::floor (x);
        const auto frac = x - k;
        const auto step = wrapStep (k, wrap);
        currentStep.store (step);

        if (frac <= 0.000001)
        {
            nextStepIndex = step;
            samplesUntilNextStep = 0.0;
        }
        else
        {
            nextStepIndex = (step + 1) % wrap;
            samplesUntilNextStep = (1.0 - frac) * clock.samplesPerStep;

            // A step start that the host's floating-point position puts a hair past a whole
            // sample is that sample, not the next one.
            const auto nearest = std::round (samplesUntilNextStep);
            if (std::abs (samplesUntilNextStep - nearest) < 1.0e-6)
                samplesUntilNextStep = nearest;
        }

        stepClockPrimed = true;
        if (step == 0)
            displayedStep.store (0);
    }
    else if (clock.hostDriven)
    {
        if (! stepClockPrimed)
        {
            stepClockPrimed = true;
            samplesUntilNextStep = 0.0;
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
        }
    }
    else
    {
        stepClockPrimed = false;
        samplesUntilNextStep = 0.0;
        pendingSequencerTriggers.clear();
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
            fireSequencerStep (k, i, numSamples, swingTiming, anySolo);
            currentStep.store (k);
            displayedStep.store (k);
            nextStepIndex = (k + 1) % wrap;
            samplesUntilNextStep += clock.samplesPerStep;
        }

        samplesUntilNextStep -= 1.0;
    }
}

void PLOVEKAudioProcessor::fireSequencerStep (int k, int sample, int numSamples,
                                              const tamzo::sequencer::SwingTiming& swingTiming, bool anySolo) noexcept
{
    const auto& clock = blockClock;
    const auto stepsPerBar = clock.grid.stepsPerBar;

    for (int laneIndex = 0; laneIndex < numVoices; ++laneIndex)
    {
        const auto& lane = blockState.pattern.lanes[(size_t) laneIndex];
        if (lane.muted || (anySolo && ! lane.solo))
            continue;

        const auto len = tamzo::sequencer::laneLengthFor (lane.activeLength, clock.totalSteps);
        const auto s = k % len;

        if (! tamzo::sequencer::startsRegion (lane, s, stepsPerBar, len))
            continue;

        const auto& step = lane.steps[(size_t) s];
        if (! step.active)
            continue;

        const auto base = tamzo::sequencer::roundHalfEven (sample + tamzo::sequencer::swingShiftFor (swingTiming, laneIndex, k));
        const auto hits = tamzo::sequencer::rollHitsFor (step.rollDivision);
        const auto glue = getEffectiveRollGlueLength (lane, s, stepsPerBar, len);
        const auto spacing = glue * clock.samplesPerStep / hits;
        const auto swungRoll = step.rollTiming == StepData::RollTiming::swing;
        const auto velocity = std::clamp (step.velocity, 0.0f, 1.0f);

        for (int hit = 0; hit < hits; ++hit)
        {
            const auto t = tamzo::sequencer::rollHitTime (hit, spacing, swungRoll, swingTiming.rollSwing);
            const auto offset = base + tamzo::sequencer::roundHalfEven (t);

            if (offset < numSamples)
            {
                if (triggerEvents.size() < triggerEvents.capacity())
                    triggerEvents.push_back ({ laneIndex, s, velocity, step.pitch, offset });
            }
            else if (pendingSequencerTriggers.size() < pendingSequencerTriggers.capacity())
            {
                pendingSequencerTriggers.push_back ({ laneIndex, s, velocity, step.pitch, offset - numSamples, true });
            }
        }
    }
}
