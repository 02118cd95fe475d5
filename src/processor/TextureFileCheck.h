#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <vector>

// Texture files come from anywhere: a preset, a session or the texture browser can name any file.
// The framework's WAV and AIFF readers trust their headers: a zero sample width divides by zero,
// a frame wider than their read buffer never advances, and a metadata chunk that claims more
// than the file holds is allocated and parsed all the same. So the chunk list is walked here
// first, the way those readers walk it; only a file whose header describes what it really holds
// is handed to them, and they never see the metadata chunks (loops, cues, text), which a texture
// has no use for and which are where their parsers go wrong.
namespace tamzo::textures
{
struct TextureFileLimits
{
    static constexpr int maxChannels = 64;
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 768000.0;

    // No voice plays more than the first 0.26 s of a texture (the kick's and the toms' limit), so
    // only that much is decoded, whatever the file's length: a second more, or a whole recording,
    // would cost memory and decoding time for samples nothing reads. At the highest rate above
    // that is under 2^18 frames, which bounds every texture whatever its header says.
    static constexpr double maxPlayedSeconds = 0.26;
    static constexpr juce::int64 maxDecodedFrames = juce::int64 { 1 } << 18;

    // A compressed file cannot hold more frames than this per byte of file; silence in FLAC or
    // Ogg Vorbis stays well below it.
    static constexpr juce::int64 maxCompressedFramesPerByte = 512;
};

// What a WAV or AIFF header says about the samples, as the framework's reader will take it.
struct PcmLayout
{
    enum class Container
    {
        wav,
        aiff
    };

    Container container = Container::wav;
    int numChannels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    double sampleRate = 0.0;
    juce::int64 numFrames = 0;  // whole frames the file really holds

    // Where the type of each chunk that holds no samples or sample format lies in the file.
    std::vector<juce::int64> otherChunkTypePositions;
};

enum class ContainerCheck
{
    notPcm,     // neither WAV nor AIFF: the reader of another format decides
    acceptable, // a WAV or AIFF file whose header fits the file
    refused     // a WAV or AIFF file the readers must not see
};

// Walks the chunk list of the stream from its start. `layout` is filled when the result is
// `acceptable`. Reads only headers; never allocates in proportion to what a header claims.
ContainerCheck checkPcmContainer (juce::InputStream& stream, PcmLayout& layout);

// The checked file as its reader must see it: every chunk but the format and the samples shows
// as filler, which the readers skip unread.
std::unique_ptr<juce::InputStream> hideOtherChunks (std::unique_ptr<juce::InputStream> checkedFile, const PcmLayout& layout);

// A frame more than the longest span a voice plays at this rate, for the rounding of that span;
// never more than `TextureFileLimits::maxDecodedFrames`.
juce::int64 playableFrames (double sampleRate);

// The number of frames to decode from a reader opened on a checked file of
// `fileSize` bytes: what the file holds, up to what a voice can play at the reader's rate (never
// more than `TextureFileLimits::maxDecodedFrames`). Nothing when the reader describes something
// the file cannot be.
std::optional<juce::int64> framesToDecode (const juce::AudioFormatReader& reader, ContainerCheck check,
                                           const PcmLayout& layout, juce::int64 fileSize);

// Replaces NaN and infinite samples with silence.
void clearNonFiniteSamples (juce::AudioBuffer<float>& buffer);
} // namespace tamzo::textures
