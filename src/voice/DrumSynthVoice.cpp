#include "voice/DrumSynthVoice.h"

namespace tamzo
{
DrumSynthVoice::DrumSynthVoice() = default;

void DrumSynthVoice::prepare (double newSampleRate, int)
{
    sampleRate = std::max (newSampleRate, 1.0);
    reset();
}

void DrumSynthVoice::reset()
{
    active = false;
    chokeActive = false;
    chokeGain = 1.0f;
    chokeStep = 0.0f;
}

void DrumSynthVoice::trigger (const DrumVoiceState& settings, const KitDynamicState&, int type, float, float,
                              std::shared_ptr<const juce::AudioBuffer<float>>, double)
{
    state = settings;
    voiceType = type;
}

void DrumSynthVoice::render (juce::AudioBuffer<float>&, int, int)
{
}
} // namespace tamzo
