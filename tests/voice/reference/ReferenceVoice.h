#pragma once

#include "voice/DrumSynthVoice.h"

namespace tamzo::test
{
// The voice as it rendered before its loop was staged for speed: one monolithic per-sample
// loop over the members, with the library's own tanh, pow, sin and filter designs. Equivalence
// tests render the same hits through both and compare the samples, so this copy must stay as
// it is; it shares the production voice's members, trigger, reset and dirt stages. Its four
// envelopes are the framework's own juce::ADSR, started with the parameters of every trigger, so
// the production voice's envelopes are held to them as well.
class ReferenceVoice : public DrumSynthVoice
{
public:
    void prepare (double newSampleRate, int voiceIndex);

    void trigger (const DrumVoiceState& settings,
                  const KitDynamicState& dynamics,
                  int voiceType,
                  float velocity,
                  float pitch,
                  std::shared_ptr<const juce::AudioBuffer<float>> texture,
                  double textureSampleRate);

    // The loop ends a voice once its amplitude envelopes are at zero; false gives the older rule
    // alone, which let the voice run on in silence until its body level had died away.
    bool endsWhenSilent = true;

    void renderReference (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

private:
    // Amplitude, noise amplitude, filter and noise filter envelopes.
    std::array<juce::ADSR, 4> referenceEnvelopes;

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
