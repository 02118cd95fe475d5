#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tamzo
{
// The voice's attack-decay-sustain-release envelope: juce::ADSR's arithmetic, the same float and
// double operations in the same order, so it gives the very same levels.
//
// JUCE asks for every sample through a switch on the stage. Here a stage is a segment: the level
// moves by the stage's step (+attack rate, -decay rate, -release rate, or 0), and the stage ends
// when the level reaches one of its two bounds. A sample is one addition and two comparisons, and
// the whole state is a few plain values that the render loop keeps in registers for a chunk. The
// sustain stage is bounded just either side of its level, so that a level arriving from elsewhere
// (an attack that ends at 1 with no decay) is set to the sustain level at its next step, as JUCE
// does. The sustain level is a level from 0 to 1, as the voice gives it.
class VoiceEnvelope
{
public:
    using Parameters = juce::ADSR::Parameters;

    enum class Stage
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    VoiceEnvelope() noexcept { recalculateRates(); }

    // Stores the rate only; the per-sample rates follow at the next setParameters.
    void setSampleRate (double newSampleRate) noexcept
    {
        jassert (newSampleRate > 0.0);
        sampleRate = newSampleRate;
    }

    void setParameters (const Parameters& newParameters) noexcept
    {
        parameters = newParameters;
        recalculateRates();
    }

    const Parameters& getParameters() const noexcept { return parameters; }
    Stage getStage() const noexcept { return stage; }
    bool isActive() const noexcept { return stage != Stage::idle; }

    void reset() noexcept
    {
        level = 0.0f;
        enter (Stage::idle);
    }

    void noteOn() noexcept
    {
        if (attackRate > 0.0f)
        {
            enter (Stage::attack);
        }
        else if (decayRate > 0.0f)
        {
            level = 1.0f;
            enter (Stage::decay);
        }
        else
        {
            level = parameters.sustain;
            enter (Stage::sustain);
        }
    }

    // Release from the level of the moment, over the release time.
    void noteOff() noexcept
    {
        if (stage == Stage::idle)
            return;

        if (parameters.release > 0.0f)
        {
            releaseRate = (float) (level / (parameters.release * sampleRate));
            enter (Stage::release);
        }
        else
        {
            reset();
        }
    }

    [[gnu::always_inline]] float getNextSample() noexcept
    {
        level += step;
        if (__builtin_expect ((level >= upper) | (level <= lower), 0))
            endStage();
        return level;
    }

    // For a caller that steps several envelopes side by side: the level, its step and the bounds
    // at which the stage ends. Between bounds a sample is level + step; the caller hands back
    // the level it reached, and a level at a bound, which moves the envelope on as
    // getNextSample would and gives the sample.
    struct Segment
    {
        float level, step, upper, lower;
    };

    Segment segment() const noexcept { return { level, step, upper, lower }; }
    void takeSteppedLevel (float steppedLevel) noexcept { level = steppedLevel; }

    float endStageAt (float steppedLevel) noexcept
    {
        level = steppedLevel;
        endStage();
        return level;
    }

private:
    Stage stage = Stage::idle;
    Parameters parameters;
    double sampleRate = 44100.0;
    float level = 0.0f, attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;
    float step = 0.0f;
    float upper = std::numeric_limits<float>::infinity();
    float lower = -std::numeric_limits<float>::infinity();

    void enter (Stage newStage) noexcept
    {
        constexpr auto infinity = std::numeric_limits<float>::infinity();
        stage = newStage;
        switch (newStage)
        {
            case Stage::attack:  step = attackRate;   upper = 1.0f;      lower = -infinity; break;
            case Stage::decay:   step = -decayRate;   upper = infinity;  lower = parameters.sustain; break;
            case Stage::release: step = -releaseRate; upper = infinity;  lower = 0.0f; break;
            case Stage::sustain:
            {
                // The nearest floats either side, but never a denormal, which flushing would
                // compare as 0: a sustain of 0 would end its stage at every sample.
                constexpr auto smallest = std::numeric_limits<float>::min();
                const auto below = std::nextafter (parameters.sustain, -infinity);
                step = 0.0f;
                upper = std::max (std::nextafter (parameters.sustain, infinity), smallest);
                lower = below >= smallest ? below : -smallest;
                break;
            }
            case Stage::idle:
            default:             step = 0.0f;         upper = infinity;  lower = -infinity; break;
        }
    }

    // The level has reached a bound of its stage: what JUCE does there.
    [[gnu::always_inline]] void endStage() noexcept
    {
        switch (stage)
        {
            case Stage::attack:
                level = 1.0f;
                enter (decayRate > 0.0f ? Stage::decay : Stage::sustain);
                break;
            case Stage::decay:
                level = parameters.sustain;
                enter (Stage::sustain);
                break;
            case Stage::sustain:
                level = parameters.sustain;
                break;
            case Stage::release:
                reset();
                break;
            case Stage::idle:
            default:
                break;
        }
    }

    // As JUCE works them out: a rate of -1 stands for a stage of no length. Parameters given to a
    // running envelope move it on as JUCE's do.
    void recalculateRates() noexcept
    {
        auto rateFor = [] (float distance, float timeInSeconds, double sr)
        {
            return timeInSeconds > 0.0f ? (float) (distance / (timeInSeconds * sr)) : -1.0f;
        };

        attackRate = rateFor (1.0f, parameters.attack, sampleRate);
        decayRate = rateFor (1.0f - parameters.sustain, parameters.decay, sampleRate);
        releaseRate = rateFor (parameters.sustain, parameters.release, sampleRate);

        if ((stage == Stage::attack && attackRate <= 0.0f)
            || (stage == Stage::decay && (decayRate <= 0.0f || level <= parameters.sustain))
            || (stage == Stage::release && releaseRate <= 0.0f))
            moveOn();
        else
            enter (stage); // the running stage with its new rate and bounds
    }

    void moveOn() noexcept
    {
        if (stage == Stage::attack)
            enter (decayRate > 0.0f ? Stage::decay : Stage::sustain);
        else if (stage == Stage::decay)
            enter (Stage::sustain);
        else if (stage == Stage::release)
            reset();
    }
};
} // namespace tamzo
