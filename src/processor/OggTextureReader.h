#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tamzo::textures
{
// Decodes the first Vorbis stream of an Ogg file from its start, page after page, the way a
// stream is played, and never seeks. The framework's reader goes through the system's seeking
// reader, which a damaged or chained file leads astray: it scans ever longer tails of the file for
// the last page (time in the square of their length), keeps what it read of one link when a later
// one is broken, and copies a negative length on some damaged streams; and the framework's reader
// then copies the first link's channels from a later link that may have fewer. A texture plays only its first quarter second, so only that much is decoded, from
// the first pages of the file; a link chained after the first one is never read.
class OggTextureReader final : public juce::AudioFormatReader
{
public:
    // A reader that holds the decoded samples (at most what a voice plays at the stream's rate, and
    // no more than the compressed formats can hold per byte of `fileSize`), or nullptr when the
    // stream holds no Vorbis stream that can be decoded. On success the reader owns the stream.
    static std::unique_ptr<OggTextureReader> open (std::unique_ptr<juce::InputStream>& stream, juce::int64 fileSize);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    explicit OggTextureReader (juce::InputStream* stream);

    // The first two channels: all a texture keeps.
    juce::AudioBuffer<float> decoded;
};
} // namespace tamzo::textures
