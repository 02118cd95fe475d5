/*
 * Turns a block's trigger events into sound and applies the output level. sortTriggerEvents puts
 * the events in the order that renderVoicesWithEvents relies on; the latter renders all voices up
 * to each event, then starts that event's voice, so hits fall on their exact sample.
 * applyMasterStage and clearNonFiniteSamples then work in place on a finished buffer.
 */
#include "processor/VoiceRendering.h"

#include <cmath>

namespace tamzo::engine
{
namespace
{
constexpr int closedHatVoice = 2;
constexpr int openHatVoice = 3;
} // namespace

void sortTriggerEvents (std::vector<Processor::TriggerEvent>& events) noexcept
{
    // std::sort works in place; a stable sort could allocate.
    std::sort (events.begin(), events.end(), [] (const Processor::TriggerEvent& a, const Processor::TriggerEvent& b)
    {
        // Ties go to the lower voice index, so a closed hat (2) at the same offset as an open hat
        // (3) comes first and its choke meets the open hat already sounding, not the one about to
        // start.
        if (a.sampleOffset != b.sampleOffset)
            return a.sampleOffset < b.sampleOffset;
        return a.voice < b.voice;
    });
}

void chokeVoice (Processor::DrumSynthVoice& voice) noexcept
{
    voice.chokeActive = true;
    voice.chokeGain = std::clamp (voice.chokeGain, 0.0f, 1.0f);
    // Divides the current gain over 5 ms of samples: at 48000 Hz a gain of 1 gives a step of
    // 1/240. The lower bound of 1 keeps a very low or zero rate from dividing by zero.
    voice.chokeStep = voice.chokeGain / std::max (1.0f, 0.005f * (float) voice.sampleRate);
}

// The events must be sorted by offset. With 512 samples and events at 100, 100 and 300, the spans
// are 0-100, 100-300 and 300-512, and both events at 100 fire between the first two.
void renderVoicesWithEvents (std::array<Processor::DrumSynthVoice, tamzo::numVoices>& voices,
                             const std::array<Processor::DrumVoiceState, tamzo::numVoices>& voiceStates,
                             const Processor::KitDynamicState& kitDynamics,
                             const Processor::TextureSet& textures,
                             const std::vector<Processor::TriggerEvent>& events,
                             juce::AudioBuffer<float>& buffer,
                             int numSamples) noexcept
{
    auto renderAll = [&] (int start, int end)
    {
        for (auto& voice : voices)
            voice.render (buffer, start, end - start);
    };

    auto cursor = 0;

    for (const auto& event : events)
    {
        // A negative offset fires at the start of the block, and one beyond the block fires after
        // its last sample, to be heard from the next call on.
        const auto end = std::clamp (event.sampleOffset, 0, numSamples);
        if (end > cursor)
        {
            renderAll (cursor, end);
            cursor = end;
        }

        if (event.voice < 0 || event.voice >= tamzo::numVoices)
            continue;

        // The open hat's own setting decides whether the closed hat cuts it.
        if (event.voice == closedHatVoice && voiceStates[openHatVoice].chokeEnabled && voices[openHatVoice].active)
            chokeVoice (voices[openHatVoice]);

        const auto& texture = textures[(size_t) event.voice];
        std::shared_ptr<const juce::AudioBuffer<float>> textureBuffer;
        // An empty buffer is passed on as null, so trigger gets either a texture with samples or
        // none.
        if (texture.buffer != nullptr && texture.buffer->getNumChannels() > 0 && texture.buffer->getNumSamples() > 0)
            textureBuffer = texture.buffer;

        voices[(size_t) event.voice].trigger (voiceStates[(size_t) event.voice], kitDynamics, event.voice,
                                              event.velocity, event.pitch, std::move (textureBuffer), texture.sampleRate);
    }

    if (numSamples > cursor)
        renderAll (cursor, numSamples);
}

float masterGainFor (float masterVolume) noexcept
{
    const auto v = std::clamp (masterVolume, 0.0f, 1.0f);

    // Written so that a NaN volume is silence, not a NaN gain.
    if (! (v > 0.0f))
        return 0.0f;

    // The two curves meet at 0.78, where both give 2.5 dB; full volume gives 4.8 dB, and 0.195
    // gives 31.25 - 60 = -28.75 dB.
    const auto dB = v <= 0.78f ? 62.5f * std::sqrt (std::min (1.0f, v / 0.78f)) - 60.0f
                               : 2.5f + 2.3f * std::clamp ((v - 0.78f) / 0.22f, 0.0f, 1.0f);

    if (dB <= -60.0f)
        return 0.0f;

    return std::pow (10.0f, 0.05f * dB);
}

void applyMasterStage (juce::AudioBuffer<float>& buffer, int numSamples, float masterVolume) noexcept
{
    const auto gain = masterGainFor (masterVolume);
    const auto samples = std::min (numSamples, buffer.getNumSamples());

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* data = buffer.getWritePointer (channel);
        // The clamp lets a NaN sample through unchanged; clearNonFiniteSamples is what removes
        // those.
        for (int i = 0; i < samples; ++i)
            data[i] = std::clamp (data[i] * gain, -masterCeiling, masterCeiling);
    }
}

void clearNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Taking the smaller count keeps the loop inside the buffer when the caller's block is longer.
    const auto samples = std::min (numSamples, buffer.getNumSamples());

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* data = buffer.getWritePointer (channel);
        for (int i = 0; i < samples; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}
} // namespace tamzo::engine
