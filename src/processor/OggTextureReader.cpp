#include "processor/OggTextureReader.h"

#include "processor/TextureFileCheck.h"

#include <algorithm>
#include <new>
#include <optional>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

namespace tamzo::textures
{
namespace
{
using int64 = juce::int64;

// The first quarter second of a real file lies within its first megabytes, whatever other streams
// are interleaved with it; a file that has not given it by then is not searched further.
constexpr int64 maxBytesRead = 32 << 20;

// Like the system's reader, a file is not searched for its first page beyond this.
constexpr int64 maxBytesBeforeFirstPage = 65536;

// The Ogg and Vorbis state, released however decoding ends, in the order the libraries ask.
struct VorbisState
{
    VorbisState()
    {
        ogg_sync_init (&sync);
        vorbis_info_init (&info);
        vorbis_comment_init (&comment);
    }

    ~VorbisState()
    {
        if (blockStarted)
            vorbis_block_clear (&block);
        if (synthesisStarted)
            vorbis_dsp_clear (&dsp);
        vorbis_comment_clear (&comment);
        vorbis_info_clear (&info);
        if (streamStarted)
            ogg_stream_clear (&stream);
        ogg_sync_clear (&sync);
    }

    VorbisState (const VorbisState&) = delete;
    VorbisState& operator= (const VorbisState&) = delete;

    ogg_sync_state sync {};
    ogg_stream_state stream {};
    vorbis_info info {};
    vorbis_comment comment {};
    vorbis_dsp_state dsp {};
    vorbis_block block {};
    bool streamStarted = false, synthesisStarted = false, blockStarted = false;
};

// Whole pages whose checksums match, in file order; the bytes between them are passed over.
class PageSource
{
public:
    PageSource (juce::InputStream& s, ogg_sync_state& state) : stream (s), sync (state) {}

    bool next (ogg_page& page, int64 maxBytesSkipped = maxBytesRead)
    {
        int64 skipped = 0;
        for (;;)
        {
            const auto result = ogg_sync_pageseek (&sync, &page);
            if (result > 0)
                return true;

            if (result < 0)
            {
                skipped -= result;
                if (skipped > maxBytesSkipped)
                    return false;
                continue;
            }

            constexpr int readSize = 4096;
            if (bytesRead >= maxBytesRead)
                return false;
            auto* buffer = ogg_sync_buffer (&sync, readSize);
            const auto numRead = buffer != nullptr ? stream.read (buffer, readSize) : 0;
            if (numRead <= 0 || ogg_sync_wrote (&sync, numRead) != 0)
                return false;
            bytesRead += numRead;
        }
    }

private:
    juce::InputStream& stream;
    ogg_sync_state& sync;
    int64 bytesRead = 0;
};
} // namespace

OggTextureReader::OggTextureReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "Ogg-Vorbis file")
{
    usesFloatingPointData = true;
    bitsPerSample = 32;
}

std::unique_ptr<OggTextureReader> OggTextureReader::open (std::unique_ptr<juce::InputStream>& stream, juce::int64 fileSize)
{
    if (! stream->setPosition (0))
        return {};

    VorbisState state;
    PageSource pages (*stream, state.sync);
    ogg_page page;
    ogg_packet packet;

    if (! pages.next (page, maxBytesBeforeFirstPage) || ogg_page_bos (&page) == 0)
        return {};

    // The streams that begin the file: the first Vorbis one is read, any others are passed over.
    std::optional<int> serial;
    while (ogg_page_bos (&page) != 0)
    {
        if (serial.has_value() && ogg_page_serialno (&page) == *serial)
            return {};  // a stream cannot begin twice

        if (! serial.has_value())
        {
            ogg_stream_init (&state.stream, ogg_page_serialno (&page));
            state.streamStarted = true;
            if (ogg_stream_pagein (&state.stream, &page) == 0 && ogg_stream_packetout (&state.stream, &packet) == 1
                && vorbis_synthesis_idheader (&packet) != 0)
            {
                if (vorbis_synthesis_headerin (&state.info, &state.comment, &packet) != 0)
                    return {};
                serial = ogg_page_serialno (&page);
            }
            else
            {
                ogg_stream_clear (&state.stream);
                state.streamStarted = false;
            }
        }

        if (! pages.next (page))
            return {};
    }

    if (! serial.has_value())
        return {};

    // A page of another stream is passed over; a stream that begins now is a chained link, and
    // this one has ended.
    const auto takePage = [&]
    {
        if (ogg_page_bos (&page) != 0)
            return false;
        if (ogg_page_serialno (&page) == *serial)
            ogg_stream_pagein (&state.stream, &page);
        return true;
    };

    if (! takePage())
        return {};

    // The comment and set-up headers.
    for (int headers = 1; headers < 3;)
    {
        const auto result = ogg_stream_packetout (&state.stream, &packet);
        if (result < 0)
            return {};
        if (result == 0)
        {
            if (! pages.next (page) || ! takePage())
                return {};
            continue;
        }
        if (vorbis_synthesis_headerin (&state.info, &state.comment, &packet) != 0)
            return {};
        ++headers;
    }

    const auto channels = state.info.channels;
    const auto rate = (double) state.info.rate;
    if (channels < 1 || channels > TextureFileLimits::maxChannels
        || ! (rate >= TextureFileLimits::minSampleRate && rate <= TextureFileLimits::maxSampleRate))
        return {};

    if (vorbis_synthesis_init (&state.dsp, &state.info) != 0)
        return {};
    state.synthesisStarted = true;
    if (vorbis_block_init (&state.dsp, &state.block) != 0)
        return {};
    state.blockStarted = true;

    const auto limit = std::min (playableFrames (rate), std::max<int64> (fileSize, 0) * TextureFileLimits::maxCompressedFramesPerByte);
    juce::AudioBuffer<float> decoded;
    try
    {
        decoded.setSize (std::min (channels, 2), (int) limit);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }

    // The audio packets, until a voice has all it plays or the stream ends; a hole in the stream
    // is passed over, as a player passes over it.
    int64 frames = 0;
    for (bool ended = false; frames < limit && ! ended;)
    {
        const auto result = ogg_stream_packetout (&state.stream, &packet);
        if (result < 0)
            continue;
        if (result == 0)
        {
            if (! pages.next (page) || ! takePage())
                break;
            continue;
        }

        if (vorbis_synthesis (&state.block, &packet) == 0)
            vorbis_synthesis_blockin (&state.dsp, &state.block);

        float** pcm = nullptr;
        for (int available; frames < limit && (available = vorbis_synthesis_pcmout (&state.dsp, &pcm)) > 0;)
        {
            const auto taken = (int) std::min<int64> (available, limit - frames);
            for (int c = 0; c < decoded.getNumChannels(); ++c)
                decoded.copyFrom (c, (int) frames, pcm[c], taken);
            frames += taken;
            vorbis_synthesis_read (&state.dsp, available);
        }
        ended = packet.e_o_s != 0;
    }

    std::unique_ptr<OggTextureReader> reader (new OggTextureReader (stream.release()));
    reader->decoded = std::move (decoded);
    reader->numChannels = (unsigned int) channels;
    reader->sampleRate = rate;
    reader->lengthInSamples = frames;
    return reader;
}

bool OggTextureReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    for (int c = 0; c < numDestChannels; ++c)
    {
        if (destSamples[c] == nullptr)
            continue;

        auto* destination = reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto frame = startSampleInFile + i;
            destination[i] = c < decoded.getNumChannels() && frame >= 0 && frame < lengthInSamples
                                 ? decoded.getSample (c, (int) frame)
                                 : 0.0f;
        }
    }
    return true;
}
} // namespace tamzo::textures
