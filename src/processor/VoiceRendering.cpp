#include "processor/VoiceRendering.h"

namespace tamzo::engine
{
void sortTriggerEvents (std::vector<Processor::TriggerEvent>&) noexcept {}

void renderVoicesWithEvents (std::array<Processor::DrumSynthVoice, tamzo::numVoices>&,
                             const std::array<Processor::DrumVoiceState, tamzo::numVoices>&,
                             const Processor::KitDynamicState&,
                             const Processor::TextureSet&,
                             const std::vector<Processor::TriggerEvent>&,
                             juce::AudioBuffer<float>&,
                             int) noexcept
{
}

float masterGainFor (float) noexcept { return 1.0f; }
void applyMasterStage (juce::AudioBuffer<float>&, int, float) noexcept {}
} // namespace tamzo::engine
