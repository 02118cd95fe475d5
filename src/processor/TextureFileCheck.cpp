/*
 * Decides from the header bytes alone whether a WAV or AIFF stream may go to the framework's
 * reader, and how much of it to decode. checkPcmContainer picks the walker by the first four
 * bytes; checkWav and checkAiff go from chunk to chunk through one bounds-checked HeaderReader and
 * build a PcmLayout, which is handed out only on acceptance. That layout then drives two later
 * steps: hideOtherChunks wraps the same file so that the chunks listed in it read as filler, and
 * framesToDecode compares it with what the opened reader reports. The layout and the check result
 * must therefore come from the very file that is opened. The sample clean-up at the end works on a
 * decoded buffer and stands apart from the header checks.
 */
#include "processor/TextureFileCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tamzo::textures
{
namespace
{
using Limits = TextureFileLimits;
using int64 = juce::int64;
using uint32 = juce::uint32;

// Reads at absolute positions and fails instead of returning bytes the file does not have.
class HeaderReader
{
public:
    // The size is taken once, here. A stream that reports a negative length fails every read, so
    // checkPcmContainer returns notPcm for it.
    explicit HeaderReader (juce::InputStream& s) : stream (s), size (s.getTotalLength()) {}

    int64 fileSize() const noexcept { return size; }

    bool read (int64 position, void* destination, int numBytes)
    {
        // The range test comes before the seek, so a position taken from a header never moves the
        // stream outside the file. A read that ends exactly at the file size is allowed.
        if (position < 0 || numBytes < 0 || position + numBytes > size || ! stream.setPosition (position))
            return false;
        return stream.read (destination, numBytes) == numBytes;
    }

    template <size_t n>
    bool read (int64 position, std::array<unsigned char, n>& bytes)
    {
        return read (position, bytes.data(), (int) n);
    }

private:
    juce::InputStream& stream;
    const int64 size;
};

using Bytes4 = std::array<unsigned char, 4>;

bool isType (const unsigned char* bytes, const char* name) noexcept { return std::memcmp (bytes, name, 4) == 0; }
uint32 le32 (const unsigned char* p) noexcept { return juce::ByteOrder::littleEndianInt (p); }
// The 16-bit fields are read as signed, so a channel count of 0xffff becomes -1 and fails
// isPossibleLayout instead of passing as 65535.
int le16Signed (const unsigned char* p) noexcept { return (juce::int16) juce::ByteOrder::littleEndianShort (p); }
uint32 be32 (const unsigned char* p) noexcept { return juce::ByteOrder::bigEndianInt (p); }
int be16Signed (const unsigned char* p) noexcept { return (juce::int16) juce::ByteOrder::bigEndianShort (p); }

bool isIntegerWidth (int bits) noexcept { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Both walkers call this before dividing by bytesPerFrame: at least one channel of at least 8 bits
// makes the divisor 1 or more. Floating point is accepted at 32 bits only, so a 64-bit float file
// is refused.
bool isPossibleLayout (const PcmLayout& layout) noexcept
{
    return layout.numChannels >= 1 && layout.numChannels <= Limits::maxChannels
           && isIntegerWidth (layout.bitsPerSample) && (! layout.floatingPoint || layout.bitsPerSample == 32)
           && layout.sampleRate >= Limits::minSampleRate && layout.sampleRate <= Limits::maxSampleRate;
}

juce::int64 bytesPerFrame (const PcmLayout& layout) noexcept
{
    // Multiplies before dividing, in 64 bits: 2 channels of 24 bits give 48 / 8 = 6 bytes.
    return (juce::int64) layout.numChannels * layout.bitsPerSample / 8;
}

//==============================================================================
// The format chunk: PCM, IEEE float, or the extensible form of either (or of ambisonic PCM).
bool readWavFormat (HeaderReader& in, int64 content, int64 length, PcmLayout& layout)
{
    std::array<unsigned char, 40> fmt {};
    // The chunk may be 16 bytes or longer; at most 40 are read, and those a shorter chunk lacks
    // stay zero.
    if (length < 16 || ! in.read (content, fmt.data(), (int) std::min<int64> (length, 40)))
        return false;

    const auto format = juce::ByteOrder::littleEndianShort (fmt.data());
    layout.numChannels = le16Signed (fmt.data() + 2);
    // Going through a signed 32-bit value turns rates of 2^31 and above negative, which the
    // minimum rate in isPossibleLayout then rejects.
    layout.sampleRate = (double) (juce::int32) le32 (fmt.data() + 4);
    layout.bitsPerSample = le16Signed (fmt.data() + 14);
    layout.floatingPoint = false;

    if (format == 1)
        return true;

    if (format == 3)
    {
        layout.floatingPoint = true;
        return true;
    }

    // The identifier compared below fills bytes 24 to 39, so an extensible chunk shorter than 40
    // bytes is refused along with the unknown formats.
    if (format == 0xfffe && length >= 40)
    {
        static constexpr unsigned char pcm[] = { 1, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        static constexpr unsigned char ieeeFloat[] = { 3, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        static constexpr unsigned char ambisonic[] = { 1, 0, 0, 0, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
        const auto* guid = fmt.data() + 24;

        if (std::memcmp (guid, ieeeFloat, 16) == 0)
        {
            layout.floatingPoint = true;
            return true;
        }
        return std::memcmp (guid, pcm, 16) == 0 || std::memcmp (guid, ambisonic, 16) == 0;
    }

    // Everything else, Ogg Vorbis inside RIFF included, is not for the WAV reader.
    return false;
}

// Walks the chunks from byte 12, or from behind the ds64 chunk of an RF64 file. A file without a
// format chunk is refused; one without sample data is accepted with zero frames. The format may
// come after the data, because frames are counted only when the walk is over.
ContainerCheck checkWav (HeaderReader& in, bool isRf64, PcmLayout& out)
{
    const auto fileSize = in.fileSize();
    std::array<unsigned char, 12> riff {};
    if (! in.read (0, riff) || ! isType (riff.data() + 8, "WAVE"))
        return ContainerCheck::refused;

    int64 end = 0;
    int64 position = 12;
    int64 rf64DataLength = 0;

    if (isRf64)
    {
        // The 64-bit sizes sit in a "ds64" chunk that must come first.
        std::array<unsigned char, 28> ds64 {};
        Bytes4 type {}, size {};
        if (! in.read (12, type) || ! isType (type.data(), "ds64") || ! in.read (16, size))
            return ContainerCheck::refused;
        const int64 length = le32 (size.data());
        // The ds64 content starts at byte 20, after the 12-byte file header and the chunk's own 8
        // bytes. The first 28 bytes of it must be present, and the whole declared length must lie
        // inside the file.
        if (length < 28 || 20 + length > fileSize || ! in.read (20, ds64))
            return ContainerCheck::refused;

        const auto riffSize = (int64) juce::ByteOrder::littleEndianInt64 (ds64.data());
        rf64DataLength = (int64) juce::ByteOrder::littleEndianInt64 (ds64.data() + 8);
        // Both 64-bit sizes were converted to signed, so huge values show up as negative and are
        // refused here. Capping them at the file size also keeps the sums further down from
        // overflowing.
        if (riffSize < 4 || riffSize > fileSize - 8 + 1 || rf64DataLength < 0 || rf64DataLength > fileSize)
            return ContainerCheck::refused;

        end = 8 + riffSize;
        position = 20 + length + (length & 1);
    }
    else
    {
        const int64 riffSize = le32 (riff.data() + 4);
        // One byte of slack: writers often leave out the pad byte of an odd last chunk.
        if (riffSize < 4 || riffSize > fileSize - 8 + 1)
            return ContainerCheck::refused;
        end = 8 + riffSize;
    }

    PcmLayout layout;
    layout.container = PcmLayout::Container::wav;
    bool haveFormat = false;
    int64 dataLength = 0;

    // The second condition matters when the declared end is one byte past the file: the walk then
    // stops at the file's end instead of failing on a header that is not there. Each pass moves at
    // least the 8 header bytes forward, so the loop ends even on a run of empty chunks.
    while (position < end && position < fileSize)
    {
        std::array<unsigned char, 8> header {};
        if (! in.read (position, header))
            return ContainerCheck::refused;

        const auto* type = header.data();
        int64 length = le32 (header.data() + 4);
        const auto content = position + 8;
        const bool isFormat = isType (type, "fmt "), isData = isType (type, "data");

        if (isData)
        {
            if (isRf64)
            {
                // The 64-bit length replaces the chunk's own 32-bit field, both for the bounds
                // test and for finding the next chunk. When it is zero, the 32-bit length is still
                // used to step over the chunk, but the file counts as having no samples.
                if (rf64DataLength > 0)
                    length = rf64DataLength;
                dataLength = rf64DataLength;
            }
            else
            {
                dataLength = length;
            }
        }

        // Tested before the format is parsed or the position moves, so a chunk that claims more
        // than the file holds refuses the whole file, whatever its type.
        if (content + length > fileSize)
            return ContainerCheck::refused;

        if (isFormat)
        {
            if (! readWavFormat (in, content, length, layout))
                return ContainerCheck::refused;
            haveFormat = true;
        }
        else if (! isData)
        {
            // The position of the type itself is kept, not that of the content, because
            // OtherChunksHidden overwrites those four bytes.
            layout.otherChunkTypePositions.push_back (position);
            if (length == 0)
                break;  // the reader stops at an empty chunk it does not know
        }

        // Chunks start on even offsets, so an odd length is followed by a pad byte: content at 20
        // with length 5 puts the next chunk at 26.
        position = content + length + (length & 1);
    }

    if (! haveFormat || ! isPossibleLayout (layout))
        return ContainerCheck::refused;

    // Integer division drops a partial last frame: 1001 bytes of 16-bit stereo, 4 bytes a frame,
    // make 250 frames.
    layout.numFrames = dataLength / bytesPerFrame (layout);

    // The caller's layout is written only here, so a refusal leaves it as it was.
    out = layout;
    return ContainerCheck::acceptable;
}

//==============================================================================
// The sample rate of an AIFF header is an 80-bit float; the reader takes only whole rates up to
// 2^29 from it and stops reading the header at anything else.
bool readAiffSampleRate (const unsigned char* bytes, double& rate)
{
    const int byte0 = bytes[0];
    // The sign bit must be clear and the first byte exactly 0x40. With the second byte at most
    // 0x1c, the shift below stays between 2 and 30, within the width of the 32-bit mantissa.
    if ((byte0 & 0x80) != 0 || byte0 <= 0x3f || byte0 > 0x40 || (byte0 == 0x40 && bytes[1] > 0x1c))
        return false;

    auto mantissa = be32 (bytes + 2);
    // The top 32 bits of the mantissa are shifted down by what the exponent leaves over, which
    // drops any fraction. For 44100 Hz the bytes are 40 0E AC 44 00 00: the exponent is 16398, the
    // shift 16, and 0xAC440000 becomes 0xAC44 = 44100.
    mantissa >>= (16414 - juce::ByteOrder::bigEndianShort (bytes));
    rate = (double) (int) mantissa;
    return true;
}

// The AIFF counterpart of checkWav, with big-endian fields. Here order matters: the common chunk
// must come before the sound chunk. A file with no sound chunk is accepted with zero frames.
ContainerCheck checkAiff (HeaderReader& in, PcmLayout& out)
{
    const auto fileSize = in.fileSize();
    std::array<unsigned char, 12> form {};
    if (! in.read (0, form) || ! (isType (form.data() + 8, "AIFF") || isType (form.data() + 8, "AIFC")))
        return ContainerCheck::refused;

    // Read as signed, so a declared size of 2^31 or more turns negative and is refused.
    const int64 formSize = (juce::int32) be32 (form.data() + 4);
    if (formSize < 4 || formSize > fileSize - 8 + 1)
        return ContainerCheck::refused;

    const int64 end = 8 + formSize;
    PcmLayout layout;
    layout.container = PcmLayout::Container::aiff;
    bool haveCommon = false, haveVersion = false, haveSound = false;
    int64 declaredFrames = 0, soundBytes = 0;

    for (int64 position = 12; position < end;)
    {
        std::array<unsigned char, 8> header {};
        if (! in.read (position, header))
            return ContainerCheck::refused;

        const auto* type = header.data();
        const int64 length = be32 (header.data() + 4);
        const auto content = position + 8;
        const auto chunkEnd = content + length;

        if (chunkEnd > fileSize)
            return ContainerCheck::refused;

        if (isType (type, "FVER"))
        {
            Bytes4 version {};
            if (length < 4 || ! in.read (content, version))
                return ContainerCheck::refused;
            const auto v = be32 (version.data());
            if (v != 0 && v != 0xa2805140)
                return ContainerCheck::refused;
            haveVersion = true;
        }
        else if (isType (type, "COMM"))
        {
            std::array<unsigned char, 22> common {};
            // The plain chunk has 18 bytes, and a compression type takes the next four. Lengths 19
            // to 21 would cut that type short, so they are refused.
            if (length < 18 || (length > 18 && length < 22) || ! in.read (content, common.data(), length > 18 ? 22 : 18))
                return ContainerCheck::refused;

            layout.numChannels = be16Signed (common.data());
            declaredFrames = (juce::int32) be32 (common.data() + 2);
            layout.bitsPerSample = be16Signed (common.data() + 6);
            layout.floatingPoint = false;
            if (declaredFrames < 0 || ! readAiffSampleRate (common.data() + 8, layout.sampleRate))
                return ContainerCheck::refused;

            if (length > 18)
            {
                const auto* compression = common.data() + 18;
                // The float types only set the flag; isPossibleLayout later insists on 32 bits.
                // The other accepted types are integer samples, and the byte order that sets them
                // apart is not recorded in the layout.
                if (isType (compression, "fl32") || isType (compression, "FL32"))
                    layout.floatingPoint = true;
                else if (! (isType (compression, "NONE") || isType (compression, "twos") || isType (compression, "sowt")))
                    return ContainerCheck::refused;
            }
            haveCommon = true;
        }
        else if (isType (type, "SSND"))
        {
            // The reader sizes the sound data with the common chunk it has already seen.
            Bytes4 offset {};
            if (! haveCommon || length < 8 || ! in.read (content, offset))
                return ContainerCheck::refused;
            // The sound chunk opens with two 4-byte fields, the first being the offset to the
            // samples. Limiting it to length - 8 keeps the byte count from going negative: length
            // 1008 with offset 0 leaves 1000 bytes.
            const int64 dataOffset = (juce::int32) be32 (offset.data());
            if (dataOffset < 0 || dataOffset > length - 8)
                return ContainerCheck::refused;
            soundBytes = length - 8 - dataOffset;
            haveSound = true;
        }
        else
        {
            // An unknown chunk ends the walk only once version, common and sound chunks have all
            // been seen. Until then it is recorded for hiding, so a file without a version chunk
            // is walked to its end.
            if (haveVersion && haveSound && haveCommon)
                break;  // the reader stops here
            layout.otherChunkTypePositions.push_back (position);
        }

        position = chunkEnd + (chunkEnd & 1);
    }

    if (! haveCommon || ! isPossibleLayout (layout))
        return ContainerCheck::refused;

    // The smaller of the claim and the content wins: 1000 declared frames over 3000 bytes at 4
    // bytes a frame give 750.
    layout.numFrames = std::min (declaredFrames, soundBytes / bytesPerFrame (layout));

    out = layout;
    return ContainerCheck::acceptable;
}
// Shows every listed chunk type as "JUNK", the filler both readers skip.
class OtherChunksHidden : public juce::InputStream
{
public:
    OtherChunksHidden (std::unique_ptr<juce::InputStream> sourceToUse, std::vector<int64> positions)
        : source (std::move (sourceToUse)), typePositions (std::move (positions))
    {
    }

    int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    int64 getPosition() override { return source->getPosition(); }
    bool setPosition (int64 newPosition) override { return source->setPosition (newPosition); }

    // Changes only the caller's copy of the bytes, never the file. The start is taken before the
    // read because reading moves the source's position.
    int read (void* destination, int maxBytes) override
    {
        const auto start = source->getPosition();
        const auto numRead = source->read (destination, maxBytes);

        for (const auto typePosition : typePositions)
            for (int i = 0; i < 4; ++i)
                if (const auto offset = typePosition + i - start; offset >= 0 && offset < numRead)
                    static_cast<char*> (destination)[offset] = "JUNK"[i];

        return numRead;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    const std::vector<int64> typePositions;
};
} // namespace

//==============================================================================
ContainerCheck checkPcmContainer (juce::InputStream& stream, PcmLayout& layout)
{
    HeaderReader in (stream);
    Bytes4 magic {};
    auto result = ContainerCheck::notPcm;

    if (in.read (0, magic))
    {
        if (isType (magic.data(), "RIFF") || isType (magic.data(), "RF64"))
            result = checkWav (in, isType (magic.data(), "RF64"), layout);
        else if (isType (magic.data(), "FORM"))
            result = checkAiff (in, layout);
    }

    // Rewinds after every outcome, so that the caller can hand the same stream to a reader from
    // its beginning.
    stream.setPosition (0);
    return result;
}

std::unique_ptr<juce::InputStream> hideOtherChunks (std::unique_ptr<juce::InputStream> checkedFile, const PcmLayout& layout)
{
    // The wrapper takes over the stream and keeps its own copy of the positions, so the layout
    // need not outlive it.
    return std::make_unique<OtherChunksHidden> (std::move (checkedFile), layout.otherChunkTypePositions);
}

juce::int64 playableFrames (double sampleRate)
{
    // Rounds up and adds one: 11025 Hz gives 2866.5, then 2867, then 2868 frames.
    return std::min ((juce::int64) std::ceil (Limits::maxPlayedSeconds * sampleRate) + 1, Limits::maxDecodedFrames);
}

std::optional<juce::int64> framesToDecode (const juce::AudioFormatReader& reader, ContainerCheck check,
                                           const PcmLayout& layout, juce::int64 fileSize)
{
    const auto rate = reader.sampleRate;
    // The rate test is written as a negated range so that a NaN rate fails it too.
    if (check == ContainerCheck::refused || reader.numChannels < 1 || reader.numChannels > (unsigned int) Limits::maxChannels
        || ! (rate >= Limits::minSampleRate && rate <= Limits::maxSampleRate) || reader.lengthInSamples < 0)
        return {};

    static const auto wavName = juce::WavAudioFormat().getFormatName();
    static const auto aiffName = juce::AiffAudioFormat().getFormatName();
    const auto& formatName = reader.getFormatName();
    const bool isPcmReader = formatName == wavName || formatName == aiffName;

    if (check == ContainerCheck::notPcm)
    {
        // Only the compressed formats may read an unchecked file.
        if (isPcmReader || reader.lengthInSamples > fileSize * Limits::maxCompressedFramesPerByte)
            return {};
        return std::min (reader.lengthInSamples, playableFrames (rate));
    }

    // The reader must have read the header that was checked.
    const auto& expectedName = layout.container == PcmLayout::Container::wav ? wavName : aiffName;
    // Any difference from the checked layout means the reader took the header another way, and the
    // frame count would not apply. The rates can be compared exactly because the walkers store
    // whole numbers.
    if (formatName != expectedName || (int) reader.numChannels != layout.numChannels
        || (int) reader.bitsPerSample != layout.bitsPerSample || reader.usesFloatingPointData != layout.floatingPoint
        || rate != layout.sampleRate)
        return {};

    return std::min ({ reader.lengthInSamples, layout.numFrames, playableFrames (rate) });
}

void clearNonFiniteSamples (juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        // Finite samples stay untouched, however large; no level limit is applied here.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}
} // namespace tamzo::textures
