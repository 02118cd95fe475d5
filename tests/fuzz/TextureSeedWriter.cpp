// Writes the texture fuzzer's seeds: real files in every format a texture may have, made by the
// framework's own writers: small ones with and without the metadata chunks the readers parse, and
// hits of the size a texture really has (half a second of stereo).
//   tamzo_texture_seeds <folder>
#include "support/AudioFileFixtures.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
// Half a second of a decaying noise hit: what a texture file usually holds, and as little
// compressible as a real one.
bool writeHit (const juce::File& file, int bitsPerSample, int quality)
{
    constexpr int frames = 22050;
    juce::AudioBuffer<float> hit (2, frames);
    juce::Random random (42);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            hit.setSample (c, i, 0.9f * std::exp (-6.0f * (float) i / frames) * (2.0f * random.nextFloat() - 1.0f));

    auto format = tamzo::test::makeAudioFormat (file.getFileExtension());
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 44100.0, 2, bitsPerSample, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (hit, 0, frames);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tamzo_texture_seeds <folder>" << std::endl;
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
        return 1;

    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::bwavDescription, "seed");
    metadata.set (juce::WavAudioFormat::bwavOriginator, "tamzo");
    metadata.set ("NumSampleLoops", "1");
    metadata.set ("Loop0Start", "10");
    metadata.set ("Loop0End", "90");
    metadata.set ("NumCuePoints", "1");
    metadata.set ("Cue0Offset", "20");
    metadata.set ("NumCueLabels", "1");
    metadata.set ("CueLabel0Text", "hit");
    metadata.set (juce::WavAudioFormat::riffInfoTitle, "seed");

    struct Seed
    {
        const char* name;
        int channels;
        int bits;
        int quality;
        bool withMetadata;
    };
    constexpr Seed seeds[] = {
        { "mono16.wav", 1, 16, 0, false },   { "stereo24.wav", 2, 24, 0, false }, { "float32.wav", 1, 32, 0, false },
        { "tagged8.wav", 1, 8, 0, true },    { "mono16.aiff", 1, 16, 0, false },  { "stereo8.aiff", 2, 8, 0, false },
        { "mono16.flac", 1, 16, 0, false },  { "stereo24.flac", 2, 24, 0, false }, { "mono.ogg", 1, 16, 0, false },
        { "stereo.ogg", 2, 16, 2, false },
    };

    for (const auto& seed : seeds)
    {
        const auto file = folder.getChildFile (seed.name);
        auto format = tamzo::test::makeAudioFormat (file.getFileExtension());
        if (! tamzo::test::writeAudioFixture (file, *format, seed.channels, 200, 44100.0, seed.bits,
                                              seed.withMetadata ? metadata : juce::StringPairArray(), seed.quality)
                  .existsAsFile())
        {
            std::cerr << "could not write " << seed.name << std::endl;
            return 1;
        }
    }

    constexpr Seed hits[] = {
        { "hit16.wav", 2, 16, 0, false }, { "hit16.aiff", 2, 16, 0, false }, { "hit16.flac", 2, 16, 0, false },
        { "hit.ogg", 2, 16, 6, false },
    };
    for (const auto& seed : hits)
    {
        if (! writeHit (folder.getChildFile (seed.name), seed.bits, seed.quality))
        {
            std::cerr << "could not write " << seed.name << std::endl;
            return 1;
        }
    }

    // Links chained one after another, the second with fewer channels: each write of the
    // framework's writer begins a stream of its own number.
    juce::MemoryBlock chained;
    for (const char* name : { "stereo.ogg", "mono.ogg" })
        if (! folder.getChildFile (name).loadFileAsData (chained))
            return 1;
    if (! folder.getChildFile ("chained.ogg").replaceWithData (chained.getData(), chained.getSize()))
    {
        std::cerr << "could not write chained.ogg" << std::endl;
        return 1;
    }
    return 0;
}
