#pragma once

#include "processor/PluginProcessor.h"

namespace tamzo::engine
{
using Processor = PLOVEKAudioProcessor;

// Hard-clip ceiling of the master stage, -0.2 dBFS.
constexpr float masterCeiling = 0.9772372f;

// Orders events by sample offset, then by voice.
void sortTriggerEvents (std::vector<Processor::TriggerEvent>& events) noexcept;

// Fades a sounding open hat to silence over 5 ms, whatever gain it had.
void chokeVoice (Processor::DrumSynthVoice& voice) noexcept;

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

// Sets every infinite or NaN sample of every channel to 0.
void clearNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
} // namespace tamzo::engine
