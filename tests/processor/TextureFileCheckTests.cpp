/*
 * Builds audio files byte by byte, many of them malformed, and checks how the processor's texture
 * loader copes with each. Small helpers write chunks or Ogg pages into memory blocks, wrappers
 * turn these into whole WAV, AIFF or Ogg files, and each test writes such a block to disk and
 * loads it through the fixture's load. That call returns the result, the sample, the time taken
 * and the bytes allocated as one outcome, which the shared expectations then judge. The tests
 * cover false headers and odd metadata, non-finite samples, files cut short, and Ogg files holding
 * several streams or junk.
 */
#include "processor/TextureFileCheck.h"
#include "support/AllocationCounter.h"
#include "support/AudioFileFixtures.h"
#include "support/TestEnvironment.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <ogg/ogg.h>

namespace
{
using Processor = PLOVEKAudioProcessor;
using tamzo::textures::TextureFileLimits;

//==============================================================================
// Hand-made files: a chunk list with any sizes a header may claim.
struct Chunk
{
    // Exactly four bytes of this are written, so shorter names need their trailing space, as in
    // "fmt ".
    const char* type;
    // Holds the payload alone: the eight-byte chunk header and any pad byte are added by
    // chunkList.
    juce::MemoryBlock content;
    std::optional<juce::uint32> claimedSize {}; // written instead of the content's real size
};

// Takes ints so that values above 127, such as 0xc3, can stand in a braced list without a
// narrowing error; each is then cut to one byte.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        const auto c = (char) v;
        block.append (&c, 1);
    }
    return block;
}

// Each pair is a value and its width in bytes, written lowest byte first: { 44100, 4 } gives 44 AC
// 00 00. Negative values come out in two's complement, cut to the width, which is how the negative
// sample rate is made.
juce::MemoryBlock le (std::initializer_list<std::pair<juce::int64, int>> fields)
{
    juce::MemoryOutputStream out;
    for (auto [value, size] : fields)
        for (int i = 0; i < size; ++i)
            out.writeByte ((char) ((juce::uint64) value >> (8 * i)));
    return out.getMemoryBlock();
}

// The same pairs as for le, highest byte first: { 44100, 4 } gives 00 00 AC 44, and { -64, 4 }
// gives FF FF FF C0.
juce::MemoryBlock be (std::initializer_list<std::pair<juce::int64, int>> fields)
{
    juce::MemoryOutputStream out;
    for (auto [value, size] : fields)
        for (int i = size; --i >= 0;)
            out.writeByte ((char) ((juce::uint64) value >> (8 * i)));
    return out.getMemoryBlock();
}

juce::MemoryBlock join (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock block;
    for (const auto& part : parts)
        block.append (part.getData(), part.getSize());
    return block;
}

// Lays the chunks end to end as type, size, content and padding. WAV needs little-endian sizes and
// AIFF big-endian ones, hence the flag.
juce::MemoryBlock chunkList (const std::vector<Chunk>& chunks, bool bigEndian, bool padOddChunks = true)
{
    juce::MemoryOutputStream out;
    for (const auto& chunk : chunks)
    {
        out.write (chunk.type, 4);
        // A claimed size changes only this field. The content below is written at its real length,
        // so a chunk can claim 64 MiB while the file stays a few hundred bytes long.
        const auto size = chunk.claimedSize.value_or ((juce::uint32) chunk.content.getSize());
        bigEndian ? out.writeIntBigEndian ((int) size) : out.writeInt ((int) size);
        out.write (chunk.content.getData(), chunk.content.getSize());
        // Chunks start on even offsets, and the pad byte is not counted in the size field: 101
        // bytes of content are stored with size 101 but take up 102.
        if (padOddChunks && (chunk.content.getSize() & 1) != 0)
            out.writeByte (0);
    }
    return out.getMemoryBlock();
}

// The default outer size is the body plus four, since it counts the WAVE id but not the first
// eight bytes of the file. A 16-byte format chunk and 64 bytes of data give 24 + 72 + 4 = 100, in
// a file of 108 bytes.
juce::MemoryBlock riff (const std::vector<Chunk>& chunks, std::optional<juce::uint32> claimedSize = {}, bool padOddChunks = true)
{
    const auto body = chunkList (chunks, false, padOddChunks);
    return join ({ bytes ({ 'R', 'I', 'F', 'F' }), le ({ { claimedSize.value_or ((juce::uint32) body.getSize() + 4), 4 } }),
                   bytes ({ 'W', 'A', 'V', 'E' }), body });
}

// The AIFF counterpart of riff: the same outer size rule, but big-endian sizes throughout, and odd
// chunks are always padded.
juce::MemoryBlock form (const std::vector<Chunk>& chunks, std::optional<juce::uint32> claimedSize = {})
{
    const auto body = chunkList (chunks, true);
    return join ({ bytes ({ 'F', 'O', 'R', 'M' }), be ({ { claimedSize.value_or ((juce::uint32) body.getSize() + 4), 4 } }),
                   bytes ({ 'A', 'I', 'F', 'F' }), body });
}

// Returns the 16-byte format chunk content, so the chunk takes 24 bytes with its header. The
// values are written as given, with no check.
juce::MemoryBlock wavFormat (int format, int channels, int rate, int bits)
{
    // Whole-number division: 16-bit stereo gives 4 bytes a frame, while 12-bit mono gives 1 and
    // 4-bit mono gives 0.
    const auto frameBytes = channels * bits / 8;
    return le ({ { format, 2 }, { channels, 2 }, { rate, 4 }, { rate * frameBytes, 4 }, { frameBytes, 2 }, { bits, 2 } });
}

// The 80-bit float of a whole sample rate.
juce::MemoryBlock extendedRate (juce::uint32 rate)
{
    // The exponent belongs to a number whose top bit, bit 31, is set, and each left shift below
    // lowers it by one. For 44100 there are 16 shifts, leaving exponent 15 and mantissa
    // 0xAC440000. The rate must not be zero, because the loop waits for a set bit.
    int exponent = 31;
    while ((rate & 0x80000000u) == 0)
    {
        rate <<= 1;
        --exponent;
    }
    // The format stores the exponent with a bias of 16383, so 44100 is written as 16398. Its
    // 64-bit mantissa keeps the leading one explicit, and a 32-bit rate fills just the upper half,
    // so the lower four bytes are zero.
    return be ({ { 16383 + exponent, 2 }, { rate, 4 }, { 0, 4 } });
}

// Gives the 18 bytes of a COMM chunk: channels, frames, bits and the ten-byte rate. The frame
// count is independent of any sound chunk, so the two can be made to disagree.
juce::MemoryBlock aiffCommon (int channels, juce::int64 frames, int bits, juce::uint32 rate = 44100)
{
    return join ({ be ({ { channels, 2 }, { frames, 4 }, { bits, 2 } }), extendedRate (rate) });
}

juce::MemoryBlock zeros (size_t n)
{
    juce::MemoryBlock block (n, true);
    return block;
}

// Writes the 32-bit patterns little-endian as WAV expects, so NaN and infinity reach the file
// unchanged.
juce::MemoryBlock floatSamples (std::initializer_list<float> values)
{
    juce::MemoryOutputStream out;
    for (auto v : values)
        out.writeFloat (v);
    return out.getMemoryBlock();
}

// An associated-data list of `count` label entries too short to hold their own id.
juce::MemoryBlock shortLabels (int count)
{
    juce::MemoryOutputStream out;
    out.write ("adtl", 4);
    for (int i = 0; i < count; ++i)
    {
        // An entry is just its id and a zero size, eight bytes in all, so 4000 of them make a list
        // of 32004 bytes including "adtl".
        out.write ("labl", 4);
        out.writeInt (0);
    }
    return out.getMemoryBlock();
}

//==============================================================================
// Ogg files cut into pages and put together again: links chained one after another, streams
// interleaved from the start, a header made wrong behind a checksum that still matches.
std::vector<juce::MemoryBlock> oggPages (const juce::MemoryBlock& file)
{
    std::vector<juce::MemoryBlock> pages;
    const auto* data = static_cast<const unsigned char*> (file.getData());
    // Expects well-formed pages from offset 0 on. The loop stops once fewer bytes are left than
    // the 27 of a fixed page header.
    for (size_t at = 0; at + 27 <= file.getSize();)
    {
        // Byte 26 counts the entries of the segment table that follows the fixed header, and those
        // entries add up to the body size. With entries 255, 255 and 10 the header is 30 bytes,
        // the body 520 and the page 550.
        const size_t headerSize = 27 + data[at + 26];
        size_t size = headerSize;
        for (size_t i = 27; i < headerSize; ++i)
            size += data[at + i];
        pages.emplace_back (data + at, size);
        at += size;
    }
    return pages;
}

// The page as stream `serial`, `edit` applied to its body, with its checksum made right again.
juce::MemoryBlock rewrittenPage (juce::MemoryBlock page, juce::uint32 serial, std::function<void (unsigned char*)> edit = {})
{
    // The page was passed by value, so the changes below leave the caller's pages alone.
    auto* data = static_cast<unsigned char*> (page.getData());
    // The stream serial number sits in bytes 14 to 17, lowest byte first.
    for (int i = 0; i < 4; ++i)
        data[14 + i] = (unsigned char) (serial >> (8 * i));

    const long headerSize = 27 + data[26];
    // The edit has to come before the checksum is set, or the page would be dropped as corrupt and
    // the changed header would not be looked at. It may change bytes but not the length of the
    // body.
    if (edit)
        edit (data + headerSize);

    // The view points into the page's own memory, so libogg writes the new checksum straight into
    // the block that is returned.
    ogg_page view { data, headerSize, data + headerSize, (long) page.getSize() - headerSize };
    ogg_page_checksum_set (&view);
    return page;
}

juce::MemoryBlock joinPages (const std::vector<juce::MemoryBlock>& pages)
{
    juce::MemoryBlock out;
    for (const auto& page : pages)
        out.append (page.getData(), page.getSize());
    return out;
}

// Gives every page of a one-stream file the same new serial. Links or interleaved streams in one
// file need different serials so that a reader can tell their pages apart.
juce::MemoryBlock asStream (const juce::MemoryBlock& file, juce::uint32 serial)
{
    auto pages = oggPages (file);
    for (auto& page : pages)
        page = rewrittenPage (page, serial);
    return joinPages (pages);
}

// Two files' pages as one file: both streams begin before either goes on.
juce::MemoryBlock interleaved (const juce::MemoryBlock& first, const juce::MemoryBlock& second)
{
    const auto a = oggPages (asStream (first, 1)), b = oggPages (asStream (second, 2));
    // Ogg wants the first pages of all interleaved streams ahead of any other page, so these two
    // go first. Both files must have at least one page.
    std::vector<juce::MemoryBlock> pages { a[0], b[0] };
    // Pages then alternate until the shorter stream ends. With three pages in a and five in b the
    // order is a0 b0 a1 b1 a2 b2 b3 b4.
    for (size_t i = 1; i < std::max (a.size(), b.size()); ++i)
        for (const auto* stream : { &a, &b })
            if (i < stream->size())
                pages.push_back ((*stream)[i]);
    return joinPages (pages);
}

// The stream's first page with its identification header claiming a Vorbis version that does
// not exist.
juce::MemoryBlock withBrokenIdentification (const juce::MemoryBlock& file, juce::uint32 serial)
{
    auto pages = oggPages (asStream (file, serial));
    // The identification packet opens with a type byte and the six letters "vorbis", so body[7] is
    // the lowest byte of the version. The checksum is made to match again, so what is left wrong
    // is the header itself.
    pages[0] = rewrittenPage (pages[0], serial, [] (unsigned char* body) { body[7] = 9; });
    return joinPages (pages);
}

juce::MemoryBlock filledWith (char c, size_t n)
{
    juce::MemoryBlock block (n);
    block.fillWith ((juce::uint8) c);
    return block;
}

//==============================================================================
class HostileTextureFiles : public tamzo::test::ProcessorTest
{
protected:
    // Runs before each test, so every test has its own processor, and the folder exists before a
    // fixture is written to it.
    void SetUp() override
    {
        processor = tamzo::test::makeProcessor();
        folder = home.folder().getChildFile ("fixtures");
        folder.createDirectory();
    }

    // All that one load leaves behind, kept together so the expectations can judge result, sample
    // and cost after the measuring has ended.
    struct Outcome
    {
        juce::Result result = juce::Result::ok();
        Processor::LoadedTextureSample sample;
        double seconds = 0.0;
        long long bytesAllocated = 0;
    };

    Outcome load (const juce::File& file)
    {
        Outcome outcome;
        // Counting and timing start right before the load, so building and writing the test file
        // is not charged to it.
        const tamzo::test::ScopedAllocationCounter counter;
        const auto start = std::chrono::steady_clock::now();
        outcome.result = processor->loadTextureSample (file, "stored", outcome.sample);
        outcome.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        // Read while the counter is still in scope, and before any expectation can allocate on its
        // own.
        outcome.bytesAllocated = counter.bytesAllocated();
        return outcome;
    }

    // Whatever a file holds, loading it ends quickly and needs memory in proportion to its size,
    // and never more than a voice can play: the decoded samples (at most the compressed-format
    // ratio per byte, at most the decoded-frames bound) and a fixed allowance for the decoders.
    static void expectBounded (const Outcome& outcome, juce::int64 fileSize)
    {
        EXPECT_LT (outcome.seconds, 5.0) << "a load that takes this long is a hang in the making";
        // Where allocations cannot be counted, only the time limit is checked.
        if (tamzo::test::ScopedAllocationCounter::isAvailable())
        {
            // The smaller bound applies: small files are held to their size times the ratio, large
            // ones to the fixed frame limit. Below, each frame is allowed two channels of four
            // bytes, plus 4 MiB, so an empty file may use just those 4 MiB.
            const auto frames = std::min (fileSize * TextureFileLimits::maxCompressedFramesPerByte, TextureFileLimits::maxDecodedFrames);
            EXPECT_LE (outcome.bytesAllocated, frames * 2 * 4 + (4 << 20));
        }
    }

    // Accepts either outcome, as long as it is complete: a playable buffer within the limits, or a
    // known message and no buffer. A failed ASSERT in here ends this helper, not the test that
    // called it.
    static void expectCleanResult (const Outcome& outcome, const juce::File& file)
    {
        if (outcome.result.wasOk())
        {
            ASSERT_NE (outcome.sample.buffer, nullptr);
            const auto& buffer = *outcome.sample.buffer;
            EXPECT_GE (buffer.getNumChannels(), 1);
            EXPECT_LE (buffer.getNumChannels(), 2);
            EXPECT_GE (buffer.getNumSamples(), 1);
            EXPECT_GE (outcome.sample.sampleRate, TextureFileLimits::minSampleRate);
            EXPECT_LE (outcome.sample.sampleRate, TextureFileLimits::maxSampleRate);
            // Looks at every sample, and asserts so that a bad buffer is reported once and not
            // once per sample.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
            return;
        }

        const auto message = outcome.result.getErrorMessage();
        // The read message carries the full path, the empty message just the file name.
        EXPECT_TRUE (message == "Could not read texture file: " + file.getFullPathName()
                     || message == "Texture file is empty: " + file.getFileName())
            << message;
        EXPECT_EQ (outcome.sample.buffer, nullptr);
    }

    std::unique_ptr<Processor> processor;
    juce::File folder;
};
} // namespace

//==============================================================================
TEST_F (HostileTextureFiles, ImpossibleHeadersFailAndHonestOnesPlay)
{
    // No real frame count is negative, so this cannot be mistaken for an expected length.
    constexpr int unreadable = -1;
    // The FLAC case needs a real encoded file to start from, whose frame count is then replaced by
    // a false one.
    const auto flacFixture = tamzo::test::writeAudioFixture (folder.getChildFile ("real.flac"), *tamzo::test::makeAudioFormat (".flac"),
                                                             2, 4000, 44100.0);
    ASSERT_TRUE (flacFixture.existsAsFile());

    struct Case
    {
        const char* name;
        const char* extension;
        juce::MemoryBlock data;
        int expectedFrames; // unreadable: fails with the read message
        // Compared only for cases that play, so refused ones can leave it at its default whatever
        // their header claims.
        int expectedChannels = 1;
    };

    // Expected lengths follow from the bytes of sound: 8 bytes of 16-bit mono are 4 frames. An
    // SSND chunk first spends 8 bytes on offset and block size, so zeros (16) also holds 4 frames,
    // and 8 + 40 bytes of 16-bit stereo hold 40 / 4 = 10, whatever COMM declares. In the cut-short
    // header case the RIFF size 4 + 24 + 72 + 4 takes in the four stray bytes, half of a chunk
    // header.
    const std::vector<Case> cases = {
        // A sample width of zero made the reader divide by zero at the first read.
        { "mono AIFF of zero-bit samples and no sound chunk", ".aiff",
          form ({ { "COMM", aiffCommon (1, 0, 0) } }), unreadable },
        { "AIFF of zero-bit samples with sound", ".aiff",
          form ({ { "COMM", aiffCommon (1, 4, 0) }, { "SSND", zeros (16) } }), unreadable },
        // Frames wider than the reader's buffer were read as zero bytes, forever.
        { "WAV of 4097 channels", ".wav",
          riff ({ { "fmt ", wavFormat (1, 4097, 44100, 16) }, { "data", zeros (4097 * 2 * 2) } }), unreadable },
        { "AIFF with a negative channel count", ".aiff",
          form ({ { "COMM", aiffCommon (-1, 2, 16) }, { "SSND", zeros (8 + 64) } }), unreadable },
        { "WAV of 65 channels", ".wav",
          riff ({ { "fmt ", wavFormat (1, 65, 44100, 16) }, { "data", zeros (65 * 2) } }), unreadable },
        // A 44-byte header that claims 2^26 stereo frames.
        { "WAV header claiming 2^26 frames", ".wav",
          riff ({ { "fmt ", wavFormat (1, 2, 44100, 16) }, { "data", {}, (juce::uint32) (1u << 28) } }, 36u + (1u << 28)), unreadable },
        // Metadata chunks claiming far more than the file: the reader allocated and parsed the claim.
        { "WAV whose sampler chunk claims 64 MiB", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, 44100, 16) }, { "smpl", zeros (600), 64u << 20 }, { "data", zeros (8) } }), unreadable },
        { "WAV whose broadcast chunk claims 2 GiB", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, 44100, 16) }, { "bext", zeros (602), 0x80000000u }, { "data", zeros (8) } }), unreadable },
        { "WAV whose data runs past the end of the file", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, 44100, 16) }, { "data", zeros (64), 6400u } }), unreadable },
        { "WAV whose RIFF size runs past the end of the file", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, 44100, 16) }, { "data", zeros (64) } }, 100000u), unreadable },
        { "WAV with a chunk header cut short", ".wav",
          join ({ riff ({ { "fmt ", wavFormat (1, 1, 44100, 16) }, { "data", zeros (64) } }, 4 + 24 + 72 + 4), bytes ({ 'x', 'x', 'x', 'x' }) }),
          unreadable },
        { "WAV of 12-bit samples", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, 44100, 12) }, { "data", zeros (64) } }), unreadable },
        { "WAV of 16-bit floats", ".wav",
          riff ({ { "fmt ", wavFormat (3, 1, 44100, 16) }, { "data", zeros (64) } }), unreadable },
        { "WAV at a sample rate of zero", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, 0, 16) }, { "data", zeros (64) } }), unreadable },
        { "WAV at a negative sample rate", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, -44100, 16) }, { "data", zeros (64) } }), unreadable },
        { "WAV of compressed samples", ".wav",
          riff ({ { "fmt ", wavFormat (2, 1, 44100, 4) }, { "data", zeros (64) } }), unreadable },
        { "AIFF whose sound starts before its chunk", ".aiff",
          form ({ { "COMM", aiffCommon (1, 4, 16) }, { "SSND", join ({ be ({ { -64, 4 }, { 0, 4 } }), zeros (8) }) } }), unreadable },
        { "AIFF whose sound comes before its format", ".aiff",
          form ({ { "SSND", zeros (8 + 8) }, { "COMM", aiffCommon (1, 4, 16) } }), unreadable },
        { "FLAC claiming four billion frames", ".flac",
          tamzo::test::flacClaimingFrames (flacFixture, 0xfffffff0u), unreadable },

        // Honest samples behind metadata the readers' parsers go wrong on: the metadata is never read.
        { "WAV whose sampler chunk claims a million loops", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, 44100, 16) }, { "smpl", join ({ zeros (28), le ({ { 1 << 20, 4 }, { 0, 4 } }) }) }, { "data", zeros (8) } }), 4 },
        { "WAV with a flood of labels too short for their id", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, 44100, 16) }, { "LIST", shortLabels (4000) }, { "data", zeros (8) } }), 4 },
        { "WAV whose broadcast text is not UTF-8", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, 44100, 16) }, { "bext", join ({ bytes ({ 0xc3, 0x28, 0xf0, 0x28 }), zeros (700) }) }, { "data", zeros (8) } }), 4 },
        { "AIFF whose marker count runs past its chunk", ".aiff",
          form ({ { "COMM", aiffCommon (1, 4, 16) }, { "MARK", be ({ { 65535, 2 } }) }, { "SSND", zeros (16) } }), 4 },

        // Honest files, odd but real.
        { "WAV of 8-bit samples", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, 22050, 8) }, { "data", zeros (100) } }), 100 },
        { "WAV whose odd last chunk lacks its pad byte", ".wav",
          riff ({ { "fmt ", wavFormat (1, 1, 44100, 8) }, { "data", zeros (101) } }, {}, false), 101 },
        { "AIFF declaring more frames than its sound holds", ".aiff",
          form ({ { "COMM", aiffCommon (2, 1 << 26, 16) }, { "SSND", zeros (8 + 40) } }), 10, 2 },
        { "WAV of floats that are not numbers", ".wav",
          riff ({ { "fmt ", wavFormat (3, 1, 48000, 32) },
                  { "data", floatSamples ({ std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity(), 0.5f }) } }),
          4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The case name becomes the file name, with spaces and carets turned into dashes, so each
        // case has a file of its own.
        const auto file = folder.getChildFile (juce::String (c.name).replaceCharacters (" ^", "--") + c.extension);
        ASSERT_TRUE (file.replaceWithData (c.data.getData(), c.data.getSize()));

        const auto outcome = load (file);
        expectBounded (outcome, (juce::int64) c.data.getSize());
        expectCleanResult (outcome, file);

        // Stricter than expectCleanResult, which would also accept the message for an empty file.
        if (c.expectedFrames == unreadable)
        {
            EXPECT_EQ (outcome.result.getErrorMessage(), "Could not read texture file: " + file.getFullPathName());
            continue;
        }

        // Has to be an ASSERT, since the buffer is dereferenced next.
        ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
        EXPECT_EQ (outcome.sample.buffer->getNumSamples(), c.expectedFrames);
        EXPECT_EQ (outcome.sample.buffer->getNumChannels(), c.expectedChannels);
    }
}

TEST_F (HostileTextureFiles, NonFiniteSamplesBecomeSilence)
{
    // Samples are interleaved, so frame 0 is NaN on the left and 0.25 on the right, and frame 1 is
    // -0.5 and infinity. Each frame and each channel thus mixes one bad sample with one good one.
    const auto data = riff ({ { "fmt ", wavFormat (3, 2, 44100, 32) },
                              { "data", floatSamples ({ std::numeric_limits<float>::quiet_NaN(), 0.25f,
                                                        -0.5f, std::numeric_limits<float>::infinity() }) } });
    const auto file = folder.getChildFile ("nan.wav");
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));

    const auto outcome = load (file);
    ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    const auto& buffer = *outcome.sample.buffer;
    ASSERT_EQ (buffer.getNumSamples(), 2);
    // Only the bad samples turn to zero. Their neighbours in the same frame and channel keep their
    // exact values, so silencing a whole frame or channel would fail here.
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 0), 0.25f);
    EXPECT_EQ (buffer.getSample (0, 1), -0.5f);
    EXPECT_EQ (buffer.getSample (1, 1), 0.0f);
}

// Cuts real encoded files at many points. A cut file may be refused or may play, so the test fixes
// the bounds and the form of the result and not which of the two happens.
TEST_F (HostileTextureFiles, TruncatedFilesFailCleanlyOrPlayWhatTheyHold)
{
    struct Fixture
    {
        const char* extension;
        int channels;
        int bits;
        // Passed on to the fixture writer; only the Ogg entry sets it to something other than 0.
        int quality;
    };
    constexpr Fixture fixtures[] = { { ".wav", 2, 16, 0 }, { ".wav", 1, 32, 0 }, { ".aiff", 2, 24, 0 },
                                     { ".flac", 2, 16, 0 }, { ".ogg", 1, 16, 4 } };

    for (const auto& f : fixtures)
    {
        auto format = tamzo::test::makeAudioFormat (f.extension);
        const auto whole = tamzo::test::writeAudioFixture (folder.getChildFile ("whole" + juce::String (f.extension)), *format,
                                                           f.channels, 3000, 44100.0, f.bits, {}, f.quality);
        ASSERT_TRUE (whole.existsAsFile()) << f.extension;
        juce::MemoryBlock data;
        whole.loadFileAsData (data);
        const auto size = (int) data.getSize();

        // The small cuts fall at and around header boundaries. In the layout that riff builds, 12
        // ends the outer header, 20 the first chunk header, 36 the format and 44 the data header.
        // The later ones land inside the encoded audio or take off just the last byte or two.
        std::vector<int> cuts { 0, 1, 4, 8, 11, 12, 20, 36, 44, 45, 60, size / 3, size / 2, size - 2, size - 1 };
        for (int cut : cuts)
        {
            // A cut at or past the end would leave the file whole, so it is skipped.
            if (cut < 0 || cut >= size)
                continue;
            SCOPED_TRACE (juce::String (f.extension) + " cut to " + juce::String (cut) + " of " + juce::String (size) + " bytes");
            const auto file = folder.getChildFile ("cut" + juce::String (f.extension));
            ASSERT_TRUE (file.replaceWithData (data.getData(), (size_t) cut));

            const auto outcome = load (file);
            // The bound uses the cut length, so a header that still describes the whole file earns
            // no extra memory.
            expectBounded (outcome, cut);
            expectCleanResult (outcome, file);
            // The whole fixture has 3000 frames, so a cut file that plays may not be longer than
            // that.
            if (outcome.result.wasOk())
            {
                EXPECT_LE (outcome.sample.buffer->getNumSamples(), 3000);
            }
        }
    }
}

TEST_F (HostileTextureFiles, AnOggFilePlaysTheFirstVorbisStreamItBeginsWith)
{
    auto ogg = tamzo::test::makeAudioFormat (".ogg");
    // Encodes a fixture of 3000 frames and returns its bytes, so that the cases can be put
    // together in memory.
    const auto write = [&] (const char* name, int channels)
    {
        juce::MemoryBlock data;
        tamzo::test::writeAudioFixture (folder.getChildFile (name), *ogg, channels, 3000, 44100.0, 16, {}, 4).loadFileAsData (data);
        return data;
    };
    const auto mono = write ("mono.ogg", 1), stereo = write ("stereo.ogg", 2);
    ASSERT_GT (mono.getSize(), 0u);
    ASSERT_GT (stereo.getSize(), 0u);

    // What the framework's reader decodes from a file of one stream.
    const auto framework = [&] (const juce::MemoryBlock& data)
    {
        // The memory stream does not copy the data, which is fine because the reader is gone
        // before the lambda returns. The reader takes over the stream, and the last argument has
        // the stream deleted if opening fails.
        std::unique_ptr<juce::AudioFormatReader> reader (ogg->createReaderFor (new juce::MemoryInputStream (data, false), true));
        juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        return samples;
    };
    // The cases below keep pointers to these two buffers, so they must outlive the list.
    const auto monoSamples = framework (mono), stereoSamples = framework (stereo);
    ASSERT_EQ (monoSamples.getNumSamples(), 3000);

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        const juce::AudioBuffer<float>* expected; // nullptr: refused with the read message
    };
    // Expected samples come from one stream only: a stereo link chained to a mono one must give
    // the 3000 stereo frames, not 6000. Junk of 1000 bytes before the first page is passed over,
    // while 70000 bytes put that page out of reach and the file is refused.
    const std::vector<Case> cases = {
        { "one mono stream", mono, &monoSamples },
        { "one stereo stream", stereo, &stereoSamples },
        // The framework's reader copied the first link's two channels from a link that has one.
        { "a stereo link chained to a mono one", join ({ asStream (stereo, 1), asStream (mono, 2) }), &stereoSamples },
        // The system's reader kept the second link's decoder set-up when the third was broken.
        { "three links, the last one broken", join ({ asStream (mono, 1), asStream (stereo, 2), withBrokenIdentification (mono, 3) }),
          &monoSamples },
        // The reader follows the first Vorbis stream and passes over the other.
        { "a mono and a stereo stream interleaved", interleaved (mono, stereo), &monoSamples },
        { "a stereo and a mono stream interleaved", interleaved (stereo, mono), &stereoSamples },
        // The system's reader looked for the last page over ever longer tails, each scanned to the end.
        { "a stream followed by megabytes of junk", join ({ stereo, filledWith ('O', 8 << 20) }), &stereoSamples },
        { "junk before the first page", join ({ filledWith ('x', 1000), mono }), &monoSamples },
        { "a broken identification header", withBrokenIdentification (mono, 1), nullptr },
        { "junk alone", filledWith ('O', 5000), nullptr },
        { "junk beyond where a first page is looked for", join ({ filledWith ('x', 70000), mono }), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (juce::String (c.name).replaceCharacters (" ,", "--") + ".ogg");
        ASSERT_TRUE (file.replaceWithData (c.data.getData(), c.data.getSize()));

        const auto outcome = load (file);
        expectBounded (outcome, (juce::int64) c.data.getSize());
        // Refused files must give the read message and leave no buffer behind.
        if (c.expected == nullptr)
        {
            EXPECT_EQ (outcome.result.getErrorMessage(), "Could not read texture file: " + file.getFullPathName());
            EXPECT_EQ (outcome.sample.buffer, nullptr);
            continue;
        }

        ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
        EXPECT_EQ (outcome.sample.sampleRate, 44100.0);
        const auto& buffer = *outcome.sample.buffer;
        // Both dimensions must match before the loop below, which uses the loaded buffer's indices
        // on the expected one as well.
        ASSERT_EQ (buffer.getNumChannels(), c.expected->getNumChannels());
        ASSERT_EQ (buffer.getNumSamples(), c.expected->getNumSamples());
        // Keeps the largest difference over all channels and samples, so a wrong decode gives a
        // single failure that shows how far off it is. The small tolerance leaves room for
        // rounding between two decoding paths.
        float largestDifference = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                largestDifference = std::max (largestDifference, std::abs (buffer.getSample (ch, i) - c.expected->getSample (ch, i)));
        EXPECT_LT (largestDifference, 1.0e-6f);
    }
}
