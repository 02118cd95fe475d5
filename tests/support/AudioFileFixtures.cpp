/*
 * Writes audio files with predictable sample values, so that a test can tell after decoding which
 * channel and position it is looking at. A test picks a format by extension and passes it to the
 * writer; a finished FLAC file can then be loaded with an altered length in its header.
 */
#include "support/AudioFileFixtures.h"

namespace tamzo::test
{
float fixtureValue (int channel, int i)
{
    // Channel 0 runs from 0.1 to 0.115 and channel 1 from 0.2 to 0.215, repeating every 16
    // samples, so channel ranges do not overlap. Channels 0 to 8 stay below full scale.
    return 0.1f * (float) (channel + 1) + 0.001f * (float) (i % 16);
}

std::unique_ptr<juce::AudioFormat> makeAudioFormat (const juce::String& extension)
{
    if (extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (extension == ".ogg")
        return std::make_unique<juce::OggVorbisAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

juce::File writeAudioFixture (const juce::File& file, juce::AudioFormat& format, int channels, int numSamples,
                              double sampleRate, int bitsPerSample, const juce::StringPairArray& metadata, int quality)
{
    // createOutputStream continues at the end of an existing file, so the old one is removed
    // first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return {};

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bitsPerSample, metadata, quality));
    if (writer == nullptr)
        return {};
    stream.release(); // the writer owns it now

    // The buffer holds at least one sample even when none are asked for. With numSamples at 0 the
    // write is skipped, leaving a file without audio.
    juce::AudioBuffer<float> data (channels, std::max (numSamples, 1));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < data.getNumSamples(); ++i)
            data.setSample (c, i, fixtureValue (c, i));

    if (numSamples > 0)
        writer->writeFromAudioSampleBuffer (data, 0, numSamples);
    return file;
}
juce::MemoryBlock flacClaimingFrames (const juce::File& realFlac, juce::uint64 frames)
{
    juce::MemoryBlock data;
    realFlac.loadFileAsData (data);
    // The 36-bit total sample count ends the eight bytes at offset 18 of the stream header.
    auto* p = static_cast<unsigned char*> (data.getData()) + 18;
    auto packed = juce::ByteOrder::bigEndianInt64 (p);
    // Keeps the upper 28 bits, which hold sample rate, channel count and bit depth, and replaces
    // the lower 36. `frames` must fit in 36 bits, or it would spill into those fields.
    packed = (packed & ~((juce::uint64 { 1 } << 36) - 1)) | frames;
    for (int i = 0; i < 8; ++i)
        p[i] = (unsigned char) (packed >> (56 - 8 * i));
    return data;
}
} // namespace tamzo::test
