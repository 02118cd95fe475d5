#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tamzo::test
{
// The value a fixture writes at sample i of channel c: each channel is recognisable after decoding.
float fixtureValue (int channel, int i);

// The framework's format for a file extension (".wav", ".aiff", ".flac", ".ogg"); WAV otherwise.
std::unique_ptr<juce::AudioFormat> makeAudioFormat (const juce::String& extension);

// Writes `numSamples` frames of fixture values through the format's own writer. `metadata` goes
// to the writer as it is (WAV writers turn it into bext, smpl, cue and list chunks).
// Returns the file, or an empty file when the format cannot write it.
juce::File writeAudioFixture (const juce::File& file, juce::AudioFormat& format, int channels, int numSamples,
                              double sampleRate, int bitsPerSample = 16, const juce::StringPairArray& metadata = {},
                              int quality = 0);

// The FLAC file as it stands, with the frame count of its stream header replaced: a header that
// claims more (or less) than the file holds.
juce::MemoryBlock flacClaimingFrames (const juce::File& realFlac, juce::uint64 frames);
} // namespace tamzo::test
