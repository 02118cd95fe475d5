/*
 * Boils a drum's many settings down to the few numbers a stylised waveform picture is drawn from.
 * Settings are first blended into attack, decay, body and noise mixes, which are then weighted
 * with a fixed character for the voice. Later fields reuse earlier ones: noise needs overtone and
 * drive, and body needs pitch, so the order of the assignments matters. A hash over the finished
 * fields and the two oscillator waveforms closes the work.
 */
#include "ui/sound/WaveformModel.h"

#include "ui/sound/SoundMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tamzo::sound
{
namespace
{
struct BaseCharacter
{
    float clap, body, noise, decay, transient;
};

// Indexed by voice 0 to 8, with the neutral row at index 9; a new row has to keep that order and
// the fallback index in step.
constexpr BaseCharacter baseCharacters[] = {
    { 0.0f, 0.86f, 0.08f, 0.44f, 0.92f }, // kick
    { 0.0f, 0.42f, 0.62f, 0.40f, 0.82f }, // snare
    { 0.0f, 0.24f, 0.78f, 0.18f, 0.74f }, // closed hat
    { 0.0f, 0.26f, 0.72f, 0.62f, 0.68f }, // open hat
    { 0.8f, 0.24f, 0.60f, 0.44f, 0.70f }, // clap
    { 0.0f, 0.78f, 0.14f, 0.52f, 0.70f }, // tom 1
    { 0.0f, 0.78f, 0.14f, 0.52f, 0.70f }, // tom 2
    { 0.0f, 0.78f, 0.14f, 0.52f, 0.70f }, // tom 3
    { 0.0f, 0.22f, 0.84f, 0.88f, 0.58f }, // crash
    { 0.0f, 0.60f, 0.20f, 0.45f, 0.52f }, // anything else
};

// Rounds to whole thousandths, so 0.1234 hashes as 123 and tiny changes mostly vanish. Negative
// values count as 0.
std::uint32_t quantised (float x) noexcept
{
    return (std::uint32_t) std::nearbyint (std::max (x, 0.0f) * 1000.0f);
}
} // namespace

StylisedWaveformPreview::Model makeWaveformModel (int voice, const tamzo::DrumVoiceState& s)
{
    const auto& base = baseCharacters[voice >= 0 && voice <= 8 ? voice : 9];

    const float attackMix = clamp01 (s.ampAdsr.attack) * 0.72f + clamp01 (s.noiseAmpAdsr.attack) * 0.28f;
    const float toneDecayMix = clamp01 (s.ampAdsr.decay * 0.58f + s.ampAdsr.release * 0.42f);
    const float noiseDecayMix = clamp01 (s.noiseAmpAdsr.decay * 0.5f + s.noiseAmpAdsr.release * 0.5f);
    const float bodyMix = clamp01 (s.blendOsc1 * 0.55f + s.blendOsc2 * 0.45f);
    const float noiseMix = clamp01 (s.metalAmount * 0.12f + s.blendNoise * 0.6f + s.textureAmount * 0.28f);
    const float shortness = clamp01 (1.0f - attackMix);

    StylisedWaveformPreview::Model m;
    m.overtone = clamp01 (s.fmAmount * 0.68f + s.noiseFmAmount * 0.32f);
    m.drive = clamp01 (s.punch * 0.15f + s.dirtCrust * 0.55f + std::max (s.dirtDrive, s.dirtFuzz) * 0.3f);
    // The sign of the sweep is dropped here, 18 adding 0.5 just as -18 does, but it is kept in the
    // pitch below.
    m.sweep = clamp01 (s.pitchSweepDecay * 0.18f + std::abs (s.pitchSweepAmount) / 36.0f);
    m.pitch = clamp01 (s.osc1Frequency * 0.34f + s.osc2Frequency * 0.26f + s.masterPitch * 0.32f
                       + s.pitchSweepAmount / 384.0f);
    // The factor runs from 1.14 with no attack down to 0.32 with the longest, so slow attacks
    // flatten the transient.
    m.transient = clamp01 ((0.32f + 0.82f * shortness)
                           * (base.transient * 0.58f + s.punch * 0.26f + s.clapSnap * 0.16f));
    m.decay = clamp01 (base.decay * 0.38f + toneDecayMix * 0.34f + noiseDecayMix * 0.15f + (1.0f - shortness) * 0.18f
                       + s.clapSpread * 0.1f);
    m.noise = clamp01 (base.noise * 0.4f + noiseMix * 0.36f + m.overtone * 0.1f + m.drive * 0.07f
                       + (float) s.noiseType * 0.055f);
    m.body = clamp01 (bodyMix * 0.34f + base.body * 0.5f + s.masterPitch * 0.08f + m.pitch * 0.08f);
    m.clap = clamp01 (base.clap + s.clapBody * 0.2f + s.clapSpread * 0.16f);

    float cutoff = s.filterCutoff, resonance = s.filterRes;
    int mode = s.filterMode;
    // A snare whose filter target is 1 or 2 shows that side's own filter; other targets keep the
    // shared one.
    if (voice == 1 && s.snareFilterTarget == 1)
    {
        cutoff = s.snareOscFilterCutoff;
        resonance = s.snareOscFilterRes;
        mode = s.snareOscFilterMode;
    }
    else if (voice == 1 && s.snareFilterTarget == 2)
    {
        cutoff = s.snareNoiseFilterCutoff;
        resonance = s.snareNoiseFilterRes;
        mode = s.snareNoiseFilterMode;
    }
    m.filterCutoff = clamp01 (cutoff);
    m.filterResonance = clamp01 (resonance);
    m.filterMode = std::clamp (mode, 0, 2);
    m.filterEnvAmount = clamp01 (s.filterEnvAmount);
    m.noiseType = std::clamp (s.noiseType, 0, 2);
    m.drumIndex = voice;

    std::uint32_t h = 2166136261u;
    // Each step mixes in the running value, so the result depends on the order of the fields as
    // well as on their values.
    auto mix = [&h] (std::uint32_t x) { h ^= x + 0x9e3779b9u + (h << 6) + (h >> 2); };
    mix ((std::uint32_t) m.drumIndex);
    mix ((std::uint32_t) s.osc1Waveform);
    mix ((std::uint32_t) s.osc2Waveform);
    for (float field : { m.transient, m.decay, m.noise, m.body, m.overtone, m.drive, m.sweep, m.clap, m.pitch,
                         m.filterCutoff, m.filterResonance, m.filterEnvAmount })
        mix (quantised (field));
    mix ((std::uint32_t) m.filterMode);
    mix ((std::uint32_t) m.noiseType);
    // The seed comes from the settings alone, so equal settings give the same picture seed again.
    m.seed = m.signature = h;
    return m;
}
} // namespace tamzo::sound
