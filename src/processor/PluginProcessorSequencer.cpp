#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace
{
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
int PLOVEKAudioProcessor::getEffectiveRollGlueLength (const LanePattern&, int, int, int)
{
    return 1;
}

namespace tamzo::sequencer
{
int rollHitsFor (int) noexcept { return 1; }
bool startsRegion (const LanePattern&, int, int, int) noexcept { return true; }
int roundHalfEven (double value) noexcept { return (int) std::nearbyint (value); }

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

    // Steps are not fired yet.
}

void PLOVEKAudioProcessor::fireSequencerStep (int, int, int, const tamzo::sequencer::SwingTiming&, bool) noexcept
{
}
