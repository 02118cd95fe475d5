#pragma once

#include "processor/PluginProcessor.h"

namespace tamzo::engine
{
using Processor = PLOVEKAudioProcessor;

// Orders events by sample offset, then by voice.
void sortTriggerEvents (std::vector<Processor::TriggerEvent>& events) noexcept;

// Renders the nine voices around the sorted events, triggering each at its offset,
// with the closed hat choking a sounding open hat. Adds into buffer over [0, numSamples).
void renderVoicesWithEvents (std::array<Processor::DrumSynthVoice, tamzo::numVoices>& voices,
                             const std::array<Processor::DrumVoiceState, tamzo::numVoices>& voiceStates,
                             const Processor::KitDynamicState& kitDynamics,
                             const Processor::TextureSet& textures,
                             const std::vector<Processor::TriggerEvent>& events,
                             juce::AudioBuffer<float>& buffer,
                             int numSamples) noexcept;

// Master gain curve and the hard clip at -0.2 dBFS.
float masterGainFor (float masterVolume) noexcept;
void applyMasterStage (juce::AudioBuffer<float>& buffer, int numSamples, float masterVolume) noexcept;
} // namespace tamzo::engine
