#pragma once

#include "voice/DrumSynthVoice.h"

namespace tamzo::test
{
// The voice as it rendered before its loop was staged for speed: one monolithic per-sample
// loop over the members, with the library's own tanh, pow, sin and filter designs. Equivalence
// tests render the same hits through both and compare the samples, so this copy must stay as
// it is; it shares the production voice's members, trigger, reset and dirt stages.
class ReferenceVoice : public DrumSynthVoice
{
public:
    // The loop ends a voice once its amplitude envelopes are at zero; false gives the older rule
    // alone, which let the voice run on in silence until its body level had died away.
    bool endsWhenSilent = true;

    void renderReference (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

private:
    void updateReferenceFilter (juce::SingleThreadedIIRFilter& filter, FilterUpdateCache& cache,
                                int mode, float cutoffHz, float q) noexcept;

    template <dirt::Path path>
    void renderLoop (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    template <dirt::Path path>
    float fuzzAndDrive (float x) const noexcept;

    template <dirt::Path path>
    float shapeBeforeFilters (float x, CrushHoldSlot& slot) noexcept;

    template <dirt::Path path>
    float shapeAfterFilters (float x) noexcept;
};
} // namespace tamzo::test
