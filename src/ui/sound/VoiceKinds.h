#pragma once

// The three kinds of drum the sound panel tells apart, by voice index.
namespace tamzo::sound
{
constexpr int kickVoice = 0, snareVoice = 1, openHatVoice = 3, clapVoice = 4;

// Kick, snare and toms: texture sample, FM source and distort switches.
constexpr bool isToneVoice (int voice) noexcept
{
    return voice == 0 || voice == 1 || voice == 5 || voice == 6 || voice == 7;
}

// Closed hat, open hat and crash: the TIMBRE section and two oscillator shapes.
constexpr bool isCymbalVoice (int voice) noexcept { return voice == 2 || voice == 3 || voice == 8; }

// The voices whose noise envelopes follow their tone envelopes in the envelope editor.
constexpr bool sharesNoiseEnvelope (int voice) noexcept { return isToneVoice (voice) || voice == clapVoice; }
} // namespace tamzo::sound
