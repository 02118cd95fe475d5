// libFuzzer target: arbitrary bytes as a texture file, loaded the way a preset, a session or the
// texture browser loads one. Seeds are real WAV, AIFF, FLAC and Ogg files written by the
// framework's writers (tamzo_texture_seeds). For example:
//   build/tests/tamzo_texture_seeds texture-seeds
//   build-fuzz/tests/tamzo_texture_fuzzer -max_total_time=600 -max_len=16384 corpus texture-seeds

#include "FuzzEnvironment.h"
#include "processor/TextureFileCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
tamzo::fuzz::FuzzEnvironment* environment = nullptr;
juce::File folder;

// The readers are chosen by file name: content that looks like a format goes under that
// format's name, anything else under each name in turn.
const char* extensionFor (const uint8_t* data, size_t size)
{
    static const char* const names[] = { ".wav", ".aiff", ".flac", ".ogg" };
    if (size >= 4)
    {
        if (std::memcmp (data, "RIFF", 4) == 0 || std::memcmp (data, "RF64", 4) == 0)
            return ".wav";
        if (std::memcmp (data, "FORM", 4) == 0)
            return ".aiff";
        if (std::memcmp (data, "fLaC", 4) == 0)
            return ".flac";
        if (std::memcmp (data, "OggS", 4) == 0)
            return ".ogg";
    }
    return names[size % 4];
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    environment = &tamzo::fuzz::startFuzzEnvironment();
    folder = environment->home.getChildFile ("textures");
    folder.createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using Limits = tamzo::textures::TextureFileLimits;

    tamzo::fuzz::noteInput (size);
    const auto file = folder.getChildFile (juce::String ("input") + extensionFor (data, size));
    if (! file.replaceWithData (data, size))
        tamzo::fuzz::reportFinding ("could not write the input file");

    PLOVEKAudioProcessor::LoadedTextureSample out;
    const auto result = environment->processor->loadTextureSample (file, "fuzz", out);

    if (result.failed())
    {
        const auto message = result.getErrorMessage();
        if (message != "Could not read texture file: " + file.getFullPathName()
            && message != "Texture file is empty: " + file.getFileName())
            tamzo::fuzz::reportFinding ("unexpected message");
        if (out.buffer != nullptr)
            tamzo::fuzz::reportFinding ("a failed load left a buffer");
        return 0;
    }

    const auto* buffer = out.buffer.get();
    if (buffer == nullptr || buffer->getNumChannels() < 1 || buffer->getNumChannels() > 2 || buffer->getNumSamples() < 1)
        tamzo::fuzz::reportFinding ("a loaded texture without samples");
    if ((juce::int64) buffer->getNumSamples() > std::max<juce::int64> ((juce::int64) size * Limits::maxCompressedFramesPerByte, 1))
        tamzo::fuzz::reportFinding ("more frames than the file can hold");
    if ((juce::int64) buffer->getNumSamples() > Limits::maxDecodedFrames
        || buffer->getNumSamples() > (int) std::ceil (Limits::maxPlayedSeconds * out.sampleRate) + 1)
        tamzo::fuzz::reportFinding ("more frames than a voice can ever play");
    if (! (out.sampleRate >= Limits::minSampleRate && out.sampleRate <= Limits::maxSampleRate))
        tamzo::fuzz::reportFinding ("an impossible sample rate");

    // At most two channels of the bounded length above: one pass over raw pointers.
    for (int c = 0; c < buffer->getNumChannels(); ++c)
    {
        const auto* samples = buffer->getReadPointer (c);
        if (! std::all_of (samples, samples + buffer->getNumSamples(), [] (float x) { return std::isfinite (x); }))
            tamzo::fuzz::reportFinding ("a sample that is not a number");
    }
    return 0;
}
