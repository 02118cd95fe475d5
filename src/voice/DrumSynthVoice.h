#pragma once

#include "state/StateTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace tamzo
{
// One synthesized drum voice. Lives in fixed arrays of nine, index = voice type.
class DrumSynthVoice
{
public:
    DrumSynthVoice();

    void prepare (double newSampleRate, int voiceIndex);
    void reset();

    void trigger (const DrumVoiceState& settings,
                  const KitDynamicState& dynamics,
                  int voiceType,
                  float velocity,
                  float pitch,
                  std::shared_ptr<const juce::AudioBuffer<float>> texture,
                  double textureSampleRate);

    // Adds the voice into buffer over [startSample, startSample + numSamples).
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    double sampleRate = 44100.0;
    DrumVoiceState state;

    bool active = false;
    bool chokeActive = false;
    float chokeGain = 1.0f;
    float chokeStep = 0.0f;
    int voiceType = 0;
};
} // namespace tamzo
