/*
 * Exercises how a texture file becomes a sound: decoding into a bounded buffer, turning stored
 * path text into a file and back, publishing a set of buffers to readers, and playing one through
 * a voice. The helpers forge files whose headers claim far more than they hold, write repeatable
 * noise and render single hits for exact comparison. Fixture tests drive one processor through
 * loadTextureSample, its preset manager and publishLoadedTextureSamples; the later ones go through
 * setStateInformation as a session restore would. Several tests look directly at the list of
 * replaced sets, because who frees memory, and when, is part of what they check.
 */
#include "library/TamzoPresetManager.h"
#include "processor/TextureFileCheck.h"
#include "state/StateTypes.h"
#include "state/StateXml.h"
#include "support/AllocationCounter.h"
#include "support/AudioFileFixtures.h"
#include "support/TestEnvironment.h"
#include "voice/DrumSynthVoice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Processor = PLOVEKAudioProcessor;

using tamzo::test::fixtureValue;
using tamzo::test::writeAudioFixture;

// Writes exactly four bytes and no terminator, so a shorter id must be padded by the caller, as
// "fmt " is with its trailing space.
void writeFourCC (juce::MemoryOutputStream& out, const char* code) { out.write (code, 4); }

// A plain RIFF file whose data chunk claims nearly 4 GiB of 8-bit mono samples.
juce::MemoryBlock makeWavDeclaringHugeData()
{
    juce::MemoryOutputStream out;
    writeFourCC (out, "RIFF");
    // The value does not fit a positive int, hence the unsigned literal and the cast: only the
    // 32-bit pattern matters, and writeInt stores it little-endian as RIFF expects.
    out.writeInt ((int) 0xfffffff8u);
    writeFourCC (out, "WAVE");
    writeFourCC (out, "fmt ");
    out.writeInt (16);
    out.writeShort (1);     // PCM
    out.writeShort (1);     // channels
    out.writeInt (44100);
    out.writeInt (44100);   // bytes per second
    out.writeShort (1);     // block align
    out.writeShort (8);     // bits
    writeFourCC (out, "data");
    // 0xfffffff0 is 4,294,967,280 bytes, and at one byte per frame as many frames, roughly 27
    // hours at 44.1 kHz. Only the 64 bytes written below really follow.
    out.writeInt ((int) 0xfffffff0u);
    // Eight-bit WAV samples are unsigned, so 0x80 is the midpoint and these bytes are silence.
    for (int i = 0; i < 64; ++i)
        out.writeByte ((char) 0x80);
    return out.getMemoryBlock();
}

// An RF64 file whose size table claims a terabyte of 16-bit stereo samples.
juce::MemoryBlock makeRf64DeclaringHugeData()
{
    // 2^40 bytes needs the 64-bit type before the shift; shifting a plain int that far would be
    // undefined.
    const juce::int64 claimed = juce::int64 { 1 } << 40;
    juce::MemoryOutputStream out;
    writeFourCC (out, "RF64");
    // All bits set in a 32-bit size field is how RF64 says that the real size stands in the ds64
    // chunk. The data chunk below does the same.
    out.writeInt (-1);
    writeFourCC (out, "WAVE");
    writeFourCC (out, "ds64");
    // The chunk body is three 64-bit fields and one 32-bit field: 8 + 8 + 8 + 4 = 28 bytes. Adding
    // a field means changing this number.
    out.writeInt (28);
    out.writeInt64 (claimed + 100); // riff size
    out.writeInt64 (claimed);       // data size
    // A frame is two channels of two bytes, so the claim comes to 2^38 frames, which a 32-bit
    // frame count cannot hold.
    out.writeInt64 (claimed / 4);   // sample count
    out.writeInt (0);               // table length
    writeFourCC (out, "fmt ");
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (44100);
    out.writeInt (44100 * 4);
    out.writeShort (4);
    out.writeShort (16);
    writeFourCC (out, "data");
    out.writeInt (-1);
    for (int i = 0; i < 64; ++i)
        out.writeByte (0);
    return out.getMemoryBlock();
}

// Writes `frames` frames of seeded noise in blocks, so a file of minutes never sits in memory whole.
// The same seed gives the same start whatever the length.
juce::File writeNoise (const juce::File& file, juce::AudioFormat& format, int channels, juce::int64 frames,
                       double sampleRate, juce::int64 seed)
{
    // An output stream on an existing file appends to it, so an old file must go first or its
    // header would stay at the front.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return {};
    // The writer takes over the stream only if it is created. Until then the unique_ptr still owns
    // it, so the early return below closes it, and release() must come after the null check to
    // avoid deleting it twice.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate,
                                                                             (unsigned int) channels, 16, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();

    juce::Random random (seed);
    juce::AudioBuffer<float> block (channels, 65536);
    for (juce::int64 done = 0; done < frames;)
    {
        // The last block is usually short: 180 s at 44,100 Hz is 7,938,000 frames, which makes 121
        // full blocks and one of 8,144.
        const auto n = (int) std::min<juce::int64> (block.getNumSamples(), frames - done);
        // Frames must be the outer loop. Drawing a whole channel at a time would start the second
        // channel at draw 65,536 in a long file but at draw 44,100 in a file of that many frames,
        // and their starts would differ. Values stay within ±0.8, so nothing clips.
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                block.setSample (c, i, 0.8f * (2.0f * random.nextFloat() - 1.0f));
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return {};
        done += n;
    }
    // The writer is destroyed on return, which completes the header and flushes the stream, so the
    // caller can open the file at once.
    return file;
}

// Every frame of the file, decoded by the framework's reader alone.
std::shared_ptr<const juce::AudioBuffer<float>> decodeWhole (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    // Mono stays mono and anything wider is cut to two channels. The whole length is allocated at
    // once, so this is meant for short files with honest headers.
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (reader->numChannels >= 2 ? 2 : 1, (int) reader->lengthInSamples);
    reader->read (buffer.get(), 0, buffer->getNumSamples(), 0, true, true);
    return buffer;
}

// Renders one hit at full texture amount and returns the left channel followed by the right. The
// fixed seed and the fresh voice make two calls differ only through their arguments, which is what
// lets callers compare results with == instead of a tolerance. A null texture gives the bare drum.
std::vector<float> renderTextureHit (int voiceType, double sampleRate, std::shared_ptr<const juce::AudioBuffer<float>> texture,
                                     double textureRate)
{
    tamzo::DrumSynthVoice voice;
    voice.setRandomSeed (77);
    voice.prepare (sampleRate, voiceType);
    auto settings = tamzo::makeDefaultVoiceState (voiceType);
    settings.textureAmount = 1.0f;

    // 0.4 s outlasts the 0.26 s that the longest texture plays, so its end is inside the
    // comparison. At 44,100 Hz this is 17,640 frames: 68 blocks of 256 and a last one of 232.
    const auto total = (int) std::ceil (0.4 * sampleRate);
    juce::AudioBuffer<float> out (2, total);
    out.clear();
    voice.trigger (settings, {}, voiceType, 1.0f, 0.5f, std::move (texture), textureRate);
    for (int start = 0; start < total; start += 256)
        voice.render (out, start, std::min (256, total - start));

    std::vector<float> samples (out.getReadPointer (0), out.getReadPointer (0) + total);
    samples.insert (samples.end(), out.getReadPointer (1), out.getReadPointer (1) + total);
    return samples;
}

// Each test gets a new processor and a "fixtures" folder under the test home. That folder lies
// outside the user texture folder, so files in it are stored by full path.
class TextureSamples : public tamzo::test::ProcessorTest
{
protected:
    void SetUp() override
    {
        processor = tamzo::test::makeProcessor();
        folder = home.folder().getChildFile ("fixtures");
        folder.createDirectory();
    }

    // The stored text travels separately from the file: the file is what gets read, while the text
    // is only handed back in out.path. The default serves tests that do not care about it.
    juce::Result load (const juce::File& file, Processor::LoadedTextureSample& out, const juce::String& stored = "stored.wav")
    {
        return processor->loadTextureSample (file, stored, out);
    }

    // Held by pointer so that a test can destroy the processor before its own locals go.
    std::unique_ptr<Processor> processor;
    juce::File folder;
};
} // namespace

//==============================================================================
TEST_F (TextureSamples, FilesDecodeToTheirFirstOneOrTwoChannels)
{
    struct Case
    {
        const char* extension;
        int fileChannels;
        int expectedChannels;
    };
    // Each format is tried with one, two and six channels; the six-channel rows show that extra
    // channels are dropped rather than mixed or refused.
    constexpr Case cases[] = {
        { ".wav", 1, 1 },  { ".wav", 2, 2 },  { ".wav", 6, 2 },
        { ".aiff", 1, 1 }, { ".aiff", 2, 2 }, { ".aiff", 6, 2 },
        { ".flac", 1, 1 }, { ".flac", 2, 2 }, { ".flac", 6, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.extension) + " with " + juce::String (c.fileChannels) + " channels");
        auto format = tamzo::test::makeAudioFormat (c.extension);
        const auto file = writeAudioFixture (folder.getChildFile ("tex" + juce::String (c.fileChannels) + c.extension),
                                             *format, c.fileChannels, 1000, 48000.0);
        ASSERT_TRUE (file.existsAsFile());

        Processor::LoadedTextureSample out;
        const auto result = load (file, out, "Sub/tex" + juce::String (c.extension));
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_NE (out.buffer, nullptr);
        EXPECT_EQ (out.buffer->getNumChannels(), c.expectedChannels);
        // 1,000 frames is well under the roughly 12,480 that 0.26 s takes at 48 kHz, so the length
        // bound does not cut the file and its last frame can be checked too.
        EXPECT_EQ (out.buffer->getNumSamples(), 1000);
        EXPECT_EQ (out.sampleRate, 48000.0);
        EXPECT_EQ (out.path, "Sub/tex" + juce::String (c.extension));

        // The indices cover the first two frames, both sides of frame 16 and the last frame. The
        // tolerance of 1/16384 is two steps of a 16-bit sample, enough for rounding when writing
        // and reading.
        for (int ch = 0; ch < c.expectedChannels; ++ch)
            for (int i : { 0, 1, 15, 16, 999 })
                EXPECT_NEAR (out.buffer->getSample (ch, i), fixtureValue (ch, i), 1.0 / 16384.0) << "channel " << ch << " sample " << i;
    }
}

TEST_F (TextureSamples, FileWithoutSamplesIsReportedEmptyByName)
{
    juce::WavAudioFormat wav;
    const auto file = writeAudioFixture (folder.getChildFile ("silence.wav"), wav, 1, 0, 44100.0);
    ASSERT_TRUE (file.existsAsFile());

    Processor::LoadedTextureSample out;
    // Marker values that no load would produce: if they survive, a failed load has left the
    // caller's result untouched.
    out.sampleRate = 7.0;
    out.path = "before";
    const auto result = load (file, out);
    // This message carries only the file name, unlike the one for unreadable files, which carries
    // the full path.
    EXPECT_EQ (result.getErrorMessage(), "Texture file is empty: silence.wav");
    EXPECT_EQ (out.buffer, nullptr);
    EXPECT_EQ (out.sampleRate, 7.0);
    EXPECT_EQ (out.path, "before");
}

TEST_F (TextureSamples, UnreadableFilesAreReportedWithTheirFullPath)
{
    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("these are not samples\n");
    const auto zeroBytes = folder.getChildFile ("zero.flac");
    zeroBytes.create();
    // The text begins like a real RIFF file, so the odd extension is not the only thing wrong with
    // it: it also ends after four bytes.
    const auto unknownExtension = folder.getChildFile ("tex.xyz");
    unknownExtension.replaceWithText ("RIFF");

    // Five different causes share one message: wrong content, no content, unknown extension, no
    // file, and a folder in place of a file.
    for (const auto& file : { text, zeroBytes, unknownExtension, folder.getChildFile ("missing.wav"), folder })
    {
        Processor::LoadedTextureSample out;
        const auto result = load (file, out);
        EXPECT_EQ (result.getErrorMessage(), "Could not read texture file: " + file.getFullPathName());
        EXPECT_EQ (out.buffer, nullptr);
    }
}

TEST_F (TextureSamples, FifosAndDevicesFailInsteadOfBlocking)
{
    const auto fifo = folder.getChildFile ("pipe.wav");
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a loader that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = folder.getChildFile ("device.wav");
    // /dev/zero never reaches an end, so reading it to the end would not finish. The link gives it
    // a .wav name, which means the extension cannot be what rejects it.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));

    for (const auto& file : { fifo, device })
    {
        Processor::LoadedTextureSample out;
        const auto result = load (file, out);
        EXPECT_EQ (result.getErrorMessage(), "Could not read texture file: " + file.getFullPathName());
    }
}

TEST_F (TextureSamples, DeclaredLengthBeyondTheBoundIsUnreadable)
{
    const auto wav = folder.getChildFile ("huge.wav");
    // The two calls build equal blocks, and each temporary lives until the end of the full
    // expression, so the pointer stays valid while the file is written.
    ASSERT_TRUE (wav.replaceWithData (makeWavDeclaringHugeData().getData(), makeWavDeclaringHugeData().getSize()));
    const auto rf64 = folder.getChildFile ("huge64.wav");
    ASSERT_TRUE (rf64.replaceWithData (makeRf64DeclaringHugeData().getData(), makeRf64DeclaringHugeData().getSize()));

    // Both files are under 200 bytes on disk, so it is the claimed length, not the real size, that
    // has to stop the load before a buffer of that length is allocated.
    for (const auto& file : { wav, rf64 })
    {
        Processor::LoadedTextureSample out;
        const auto result = load (file, out);
        EXPECT_EQ (result.getErrorMessage(), "Could not read texture file: " + file.getFullPathName());
        EXPECT_EQ (out.buffer, nullptr);
    }
}

//==============================================================================
TEST_F (TextureSamples, StoredPathsResolveAgainstTheUserFolder)
{
    auto& manager = *processor->presetManager;
    const auto userFolder = manager.getTextureDirectory();
    EXPECT_EQ (userFolder, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                               .getChildFile ("Quillow Audio/TAMZO/Textures"));

    ASSERT_TRUE (manager.ensureTextureDirectoryExists().wasOk());
    ASSERT_TRUE (userFolder.isDirectory());
    // File::create also makes missing parent folders, which is where Hits comes from.
    userFolder.getChildFile ("Hits/kick.wav").create();
    userFolder.getChildFile ("folder.wav").createDirectory();
    home.folder().getChildFile ("inhome.wav").create();

    struct Case
    {
        juce::String stored;
        juce::File expected;
    };
    // Blank text gives an empty File, and surrounding white space is trimmed. A relative name that
    // exists nowhere, or names a folder, still resolves into the user folder, so resolving is no
    // proof that a readable file is there. Home-relative and absolute paths leave the texture
    // folder, and the absolute one need not exist.
    const Case cases[] = {
        { "", {} },
        { "   ", {} },
        { "Hits/kick.wav", userFolder.getChildFile ("Hits/kick.wav") },
        { "  Hits/kick.wav \t", userFolder.getChildFile ("Hits/kick.wav") },
        { "nowhere.wav", userFolder.getChildFile ("nowhere.wav") },
        { "folder.wav", userFolder.getChildFile ("folder.wav") },
        { "~/inhome.wav", home.folder().getChildFile ("inhome.wav") },
        { "/tmp/elsewhere/tex.wav", juce::File ("/tmp/elsewhere/tex.wav") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (manager.resolveTexturePath (c.stored), c.expected) << "stored path '" << c.stored << "'";
}

TEST_F (TextureSamples, StoredFormIsTheInverseOfResolving)
{
    auto& manager = *processor->presetManager;
    const auto userFile = manager.getTextureDirectory().getChildFile ("Hits/snare.wav");
    // No file is created in this test: the conversion has to work from the paths alone. Inside the
    // texture folder the stored form is relative, elsewhere it is the full path.
    EXPECT_EQ (manager.normaliseTexturePath (userFile), "Hits/snare.wav");
    EXPECT_EQ (manager.resolveTexturePath ("Hits/snare.wav"), userFile);

    const auto outside = folder.getChildFile ("loose.wav");
    EXPECT_EQ (manager.normaliseTexturePath (outside), outside.getFullPathName());
    EXPECT_EQ (manager.resolveTexturePath (manager.normaliseTexturePath (outside)), outside);

    // A backslash is an ordinary character of a file name here and survives the round trip.
    const auto odd = manager.getTextureDirectory().getChildFile ("odd\\name.wav");
    EXPECT_EQ (manager.resolveTexturePath (manager.normaliseTexturePath (odd)), odd);
}

TEST_F (TextureSamples, TextureFolderThatCannotBeMadeIsReported)
{
    auto& manager = *processor->presetManager;
    const auto textures = manager.getTextureDirectory();
    // The order matters: the folder is removed, its parent made sure of, and then a plain file
    // takes the folder's name. This blocks creation even for root, whom permission bits would not
    // stop.
    textures.deleteRecursively();
    textures.getParentDirectory().createDirectory();
    textures.replaceWithText ("a file where the folder belongs");

    EXPECT_EQ (manager.ensureTextureDirectoryExists().getErrorMessage(),
               "Could not create texture directory: " + textures.getFullPathName());
}

// The installed factory folder lies outside any temporary home, so this test writes a uniquely
// named file there and removes everything it created; without the rights to do so it skips.
TEST_F (TextureSamples, UserFolderWinsOverTheFactoryFolder)
{
    auto& manager = *processor->presetManager;
    const auto factoryFolder = tamzo::textures::getInstalledFactoryTextureDirectoryForCommonRoot (
        juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory), true);
    EXPECT_TRUE (factoryFolder.getFullPathName().endsWith ("Application Support/Quillow Audio/TAMZO/FactoryTextures"));

    // Must run before createDirectory, while the missing folders can still be told apart.
    // Inserting at the front puts parents first: with TAMZO and FactoryTextures missing, the list
    // is TAMZO, FactoryTextures.
    juce::Array<juce::File> created;
    for (auto dir = factoryFolder; ! dir.exists(); dir = dir.getParentDirectory())
        created.insert (0, dir);
    if (! factoryFolder.createDirectory().wasOk() || ! factoryFolder.hasWriteAccess())
        GTEST_SKIP() << "no write access to " << factoryFolder.getFullPathName();

    // The random part keeps the test from touching textures that are really installed there, or
    // those of another run at the same time.
    const auto name = "tamzo-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    const auto both = name + "-both.wav";
    const auto factoryOnly = name + "-factory.wav";
    factoryFolder.getChildFile (both).create();
    factoryFolder.getChildFile (factoryOnly).create();
    manager.ensureTextureDirectoryExists();
    manager.getTextureDirectory().getChildFile (both).create();

    // These are EXPECTs and not ASSERTs so that a failure still runs on to the clean-up below. The
    // name present in both folders goes to the user's copy; the other falls through to the factory
    // folder and is stored relative as well.
    EXPECT_EQ (manager.resolveTexturePath (both), manager.getTextureDirectory().getChildFile (both));
    EXPECT_EQ (manager.resolveTexturePath (factoryOnly), factoryFolder.getChildFile (factoryOnly));
    EXPECT_EQ (manager.normaliseTexturePath (factoryFolder.getChildFile (factoryOnly)), factoryOnly);

    factoryFolder.getChildFile (both).deleteFile();
    factoryFolder.getChildFile (factoryOnly).deleteFile();
    // Walks backwards, deepest folder first, since a parent cannot be removed while its child
    // exists.
    for (int i = created.size(); --i >= 0;)
        created[i].deleteFile(); // only succeeds while the folder is empty
}

TEST_F (TextureSamples, StoredRelativePathLoadsFromTheUserFolderAndKeepsItsStoredForm)
{
    auto& manager = *processor->presetManager;
    manager.ensureTextureDirectoryExists();
    juce::WavAudioFormat wav;
    writeAudioFixture (manager.getTextureDirectory().getChildFile ("clap.wav"), wav, 2, 64, 44100.0);

    Processor::LoadedTextureSample out;
    // The leading space is trimmed for finding the file but kept in out.path, so loading does not
    // rewrite what a session stored.
    const auto result = processor->loadTextureSample (manager.resolveTexturePath (" clap.wav"), " clap.wav", out);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (out.path, " clap.wav");
    EXPECT_EQ (out.buffer->getNumSamples(), 64);
}

//==============================================================================
TEST_F (TextureSamples, OnlyCompleteEntriesCountAsLoaded)
{
    Processor::TextureSet set;
    // An entry needs a buffer, at least one frame and a positive rate. Entries 0 and 7 have all
    // three; 1 lacks a rate, 5 has no frames, 6 has no buffer, and 2, 3, 4 and 8 keep their
    // defaults.
    set[0] = { std::make_shared<juce::AudioBuffer<float>> (1, 10), 44100.0, "a.wav" };
    set[1] = { std::make_shared<juce::AudioBuffer<float>> (1, 10), 0.0, "b.wav" };
    set[5] = { std::make_shared<juce::AudioBuffer<float>> (1, 0), 44100.0, "c.wav" };
    set[6] = { nullptr, 44100.0, "d.wav" };
    set[7] = { std::make_shared<juce::AudioBuffer<float>> (2, 3), 22050.0, "e.wav" };
    processor->publishLoadedTextureSamples (set);

    const bool expected[] = { true, false, false, false, false, false, false, true, false };
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ (processor->hasLoadedTextureSample (v), expected[v]) << "voice " << v;
    // The indices just outside 0 to 8 must answer false instead of reading past the set.
    EXPECT_FALSE (processor->hasLoadedTextureSample (-1));
    EXPECT_FALSE (processor->hasLoadedTextureSample (9));

    const auto published = processor->getLoadedTextureSamples();
    ASSERT_NE (published, nullptr);
    // Publishing shares the buffer and does not copy its samples: both sides hold the same
    // pointer.
    EXPECT_EQ ((*published)[7].buffer, set[7].buffer);
}

TEST_F (TextureSamples, ReplacedSetsAreFreedOnceNoReaderHoldsThem)
{
    // Compares pointers, not contents, because two empty sets would otherwise look alike.
    auto isRetired = [this] (const std::shared_ptr<const Processor::TextureSet>& set)
    {
        for (const auto& retired : processor->retiredTextureSets)
            if (retired == set)
                return true;
        return false;
    };

    // Nobody reads: each replaced set goes at its replacement.
    std::weak_ptr<const Processor::TextureSet> first = processor->getLoadedTextureSamples();
    processor->publishLoadedTextureSamples ({});
    EXPECT_TRUE (first.expired());
    EXPECT_TRUE (processor->retiredTextureSets.empty());

    // A reader's copy keeps its set retired, and alive, until the reader lets go.
    auto held = processor->getLoadedTextureSamples();
    processor->publishLoadedTextureSamples ({});
    EXPECT_TRUE (isRetired (held));
    std::weak_ptr<const Processor::TextureSet> watched = held;
    // From here the retired list holds the last reference. Only the next publication looks through
    // that list, so the memory goes on the publishing thread and not on the reader's.
    held.reset();
    EXPECT_FALSE (watched.expired()) << "a reader's release must never be the one that frees";
    processor->publishLoadedTextureSamples ({});
    EXPECT_TRUE (watched.expired());
    EXPECT_TRUE (processor->retiredTextureSets.empty());

    // However many sets readers hold, the list keeps at most 64 of them.
    std::vector<std::shared_ptr<const Processor::TextureSet>> readers;
    // Each round takes the current set and then replaces it, so each replaced set has a reader.
    // The list is full after 64 rounds; in the remaining 16 it has to let sets go, and those live
    // on through the readers alone.
    for (int i = 0; i < 80; ++i)
    {
        readers.push_back (processor->getLoadedTextureSamples());
        processor->publishLoadedTextureSamples ({});
        EXPECT_LE (processor->retiredTextureSets.size(), 64u);
    }
    EXPECT_EQ (processor->retiredTextureSets.size(), 64u);
    // Sets that had left the list are freed here with their last reader. The 64 still listed wait
    // for the publication below, after which only the current set is held.
    readers.clear();
    processor->publishLoadedTextureSamples ({});
    EXPECT_TRUE (processor->retiredTextureSets.empty());
    EXPECT_EQ (processor->loadedTextureSamples.numHeld(), 1u);
}

//==============================================================================
namespace
{
// Buffers whose deleter reports where they were freed.
struct BufferLedger
{
    std::atomic<int> created { 0 };
    std::atomic<int> freed { 0 };
    std::atomic<int> freedOnWatchedThread { 0 };
    // A default id equals that of no running thread, so nothing is counted as freed there until
    // the reader has stored its own id.
    std::atomic<std::thread::id> watchedThread {};

    // Returns a buffer filled with one value, which identifies the publication it belongs to. The
    // deleter captures this ledger, so the ledger must outlive each buffer it has made.
    std::shared_ptr<juce::AudioBuffer<float>> make (int numSamples, float value)
    {
        ++created;
        auto* buffer = new juce::AudioBuffer<float> (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
            buffer->setSample (0, i, value);
        return { buffer, [this] (juce::AudioBuffer<float>* b)
                 {
                     if (std::this_thread::get_id() == watchedThread.load())
                         ++freedOnWatchedThread;
                     ++freed;
                     delete b;
                 } };
    }
};
} // namespace

TEST_F (TextureSamples, ReadersNeverWaitAllocateOrFreeWhilePublicationsRun)
{
    BufferLedger ledger;
    std::atomic<bool> stop { false };
    std::atomic<long> readerAllocations { 0 }, readerFrees { 0 }, readerSets { 0 }, badSets { 0 };

    std::thread reader ([&]
    {
        ledger.watchedThread = std::this_thread::get_id();
        // What a voice keeps between blocks: a texture it was triggered with, for a while.
        std::shared_ptr<const juce::AudioBuffer<float>> heldByVoice;
        // This copy and heldByVoice keep buffers after the set they came from has been let go. If
        // the publisher dropped its own references meanwhile, the next assignment here would free
        // a buffer on the reader thread, which the counts below would show.
        Processor::TextureSet blockCopy;
        int block = 0;

        while (! stop.load())
        {
            const tamzo::test::ScopedAllocationCounter check;
            {
                const auto set = processor->getLoadedTextureSamples();
                if (set != nullptr)
                {
                    ++readerSets;
                    // Copying a set copies shared pointers and juce::String paths, both reference
                    // counted, so it should reach the allocator only when it drops a last
                    // reference.
                    blockCopy = *set;
                    const auto& kick = blockCopy[0];
                    // Every published set is whole: the kick and tom entries always agree.
                    if ((kick.buffer == nullptr) != ((*set)[5].buffer == nullptr)
                        || (kick.buffer != nullptr && kick.buffer->getSample (0, 0) != (*set)[5].buffer->getSample (0, 0)))
                        ++badSets;
                    // Holding on to every seventh kick gives some buffers a longer life than one
                    // block, across several publications.
                    if (++block % 7 == 0 && kick.buffer != nullptr)
                        heldByVoice = kick.buffer;
                }
            }
            // Read after the inner block has closed, so that letting go of the set is counted
            // together with taking it.
            readerAllocations += check.allocations();
            readerFrees += check.frees();
        }
    });

    // Publications now free what they replace and run fast: they start once the reader reads.
    while (readerSets.load() == 0)
        std::this_thread::yield();

    constexpr int publications = 3000;
    for (int i = 0; i < publications; ++i)
    {
        // The same buffer goes into entries 0 and 5, so a reader that finds two different values
        // has seen parts of two publications. Floats hold whole numbers up to 3,000 exactly, so
        // the values compare without rounding.
        Processor::TextureSet set;
        const auto buffer = ledger.make (32, (float) i);
        const auto path = "Hits/tex-" + juce::String (i) + ".wav";
        set[0] = { buffer, 44100.0, path };
        set[5] = { buffer, 44100.0, path };
        processor->publishLoadedTextureSamples (std::move (set));
        if (i % 64 == 0)
            std::this_thread::yield();
    }

    stop = true;
    // Joining comes before the checks: it makes the counters final, and the reader's own
    // references are gone by then.
    reader.join();

    EXPECT_GT (readerSets.load(), 0);
    EXPECT_EQ (badSets.load(), 0);
    EXPECT_EQ (readerAllocations.load(), 0);
    EXPECT_EQ (readerFrees.load(), 0);
    EXPECT_EQ (ledger.freedOnWatchedThread.load(), 0);

    // With nobody reading, the publisher lets go of every replaced set and buffer.
    processor->publishLoadedTextureSamples ({});
    EXPECT_EQ (ledger.created.load() - ledger.freed.load(), 0);
    EXPECT_EQ (processor->loadedTextureSamples.numHeld(), 1u);

    // The processor belongs to the fixture and would otherwise outlive the ledger, whose address
    // the buffers' deleters hold. It has to go while the ledger is still alive.
    processor.reset();
    EXPECT_EQ (ledger.freed.load(), ledger.created.load());
}

//==============================================================================
TEST_F (TextureSamples, RestoringATexturedStateAgainAndAgainKeepsMemoryFlat)
{
    // Five textured voices of a second each, as a session names them, restored a hundred times.
    auto& manager = *processor->presetManager;
    manager.ensureTextureDirectoryExists();
    juce::WavAudioFormat wav;
    auto tree = processor->captureCurrentStateSnapshot();
    for (int voice : { 0, 1, 5, 6, 7 })
    {
        const auto name = "hit" + juce::String (voice) + ".wav";
        ASSERT_TRUE (writeAudioFixture (manager.getTextureDirectory().getChildFile (name), wav, 2, 44100, 44100.0).existsAsFile());
        // A ValueTree node refers to shared data, so setting properties on it changes the tree
        // that is written below. The nullptr means no undo manager.
        auto node = tree.getChildWithProperty ("index", voice);
        ASSERT_TRUE (node.isValid());
        node.setProperty ("textureFilePath", name, nullptr);
        node.setProperty ("textureAmount", 0.5f, nullptr);
    }
    juce::MemoryBlock blob;
    tamzo::state::writeStateBlob (*tree.createXml(), blob);

    // Weak pointers, so that recording all 500 buffers does not itself keep them alive.
    std::vector<std::weak_ptr<juce::AudioBuffer<float>>> decoded;
    size_t heapAfterFirst = 0;
    for (int i = 0; i < 100; ++i)
    {
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        // Released at the end of each round, so the next restore finds no reader on the set it
        // replaces.
        const auto set = processor->getLoadedTextureSamples();
        ASSERT_TRUE (processor->hasLoadedTextureSample (7)) << "restore " << i;
        for (int voice : { 0, 1, 5, 6, 7 })
            decoded.push_back ((*set)[(size_t) voice].buffer);
        // The baseline is taken after the first restore, which may allocate things that rightly
        // stay.
        if (i == 0)
            heapAfterFirst = ::mallinfo2().uordblks;
    }

    // Only the published set's five buffers are alive; nothing of the 99 restores before it.
    const auto alive = std::count_if (decoded.begin(), decoded.end(), [] (const auto& b) { return ! b.expired(); });
    EXPECT_EQ (alive, 5);
    EXPECT_LE (processor->retiredTextureSets.size(), 1u);

    // Measured on the heap too, where the allocator can be read: 99 more restores add less than
    // one set of textures (5 × 353 KB) on top of the first.
    if (tamzo::test::ScopedAllocationCounter::isAvailable())
    {
        // Both figures are unsigned, and the heap may have shrunk; subtracting them as signed
        // values gives a negative growth and not a huge one.
        const auto growth = (long long) ::mallinfo2().uordblks - (long long) heapAfterFirst;
        // The limit is 1,764,000 bytes. A stereo texture cut to 11,467 frames takes 91,736 bytes,
        // so losing a set of five on each of 99 restores would add about 45 MB and stand out
        // clearly.
        EXPECT_LT (growth, 5 * 2 * 44100 * 4);
    }
}

//==============================================================================
TEST_F (TextureSamples, LongRecordingsPlayTheirStartExactlyAsAShortFileDoes)
{
    using tamzo::textures::TextureFileLimits;
    struct Case
    {
        const char* extension;
        int channels;
        double fileRate;
        double longSeconds;
        double shortSeconds; // short enough to be decoded whole
    };
    // Even the short files last longer than 0.26 s, so they hold everything a voice can play. The
    // 768 kHz row has the largest number of frames to keep.
    constexpr Case cases[] = {
        { ".wav", 2, 44100.0, 180.0, 1.0 },
        { ".flac", 1, 48000.0, 180.0, 1.0 },
        { ".wav", 1, 768000.0, 3.0, 0.3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.extension) + " at " + juce::String (c.fileRate));
        auto format = tamzo::test::makeAudioFormat (c.extension);
        // Both files use seed 9, so the short one equals the start of the long one, frame for
        // frame.
        const auto longFile = writeNoise (folder.getChildFile ("long" + juce::String (c.extension)), *format, c.channels,
                                          (juce::int64) (c.longSeconds * c.fileRate), c.fileRate, 9);
        const auto shortFile = writeNoise (folder.getChildFile ("short" + juce::String (c.extension)), *format, c.channels,
                                           (juce::int64) (c.shortSeconds * c.fileRate), c.fileRate, 9);
        ASSERT_TRUE (longFile.existsAsFile() && shortFile.existsAsFile());

        // Only what a voice can play is kept: 0.26 s at the file's rate, and a frame for rounding.
        Processor::LoadedTextureSample loaded;
        ASSERT_TRUE (load (longFile, loaded).wasOk());
        // That is 11,467 frames at 44.1 kHz, 12,481 at 48 kHz and 199,681 at 768 kHz.
        EXPECT_EQ (loaded.buffer->getNumSamples(), (int) std::ceil (0.26 * c.fileRate) + 1);
        EXPECT_LE (loaded.buffer->getNumSamples(), TextureFileLimits::maxDecodedFrames);
        EXPECT_EQ (loaded.buffer->getNumChannels(), std::min (c.channels, 2));
        const auto whole = decodeWhole (shortFile);
        ASSERT_NE (whole, nullptr);

        // Kick and toms play 0.26 s, the snare 0.18 s; the voice runs at a rate of its own.
        for (int type : { 0, 1, 5 })
        {
            for (double voiceRate : { 44100.0, 96000.0 })
            {
                SCOPED_TRACE ("voice " + juce::String (type) + " at " + juce::String (voiceRate));
                const auto fromLong = renderTextureHit (type, voiceRate, loaded.buffer, loaded.sampleRate);
                const auto fromShort = renderTextureHit (type, voiceRate, whole, c.fileRate);
                // Without this third render the comparison would also pass if the voice ignored
                // its texture, since both hits would then be the same bare drum.
                const auto bare = renderTextureHit (type, voiceRate, {}, 0.0);
                ASSERT_EQ (fromLong.size(), fromShort.size());
                EXPECT_TRUE (fromLong == fromShort) << "the long file sounds different";
                EXPECT_FALSE (fromLong == bare) << "the texture is not heard at all";
            }
        }
    }
}

TEST_F (TextureSamples, TexturesClaimingMinutesLoadWithinAFewMegabytes)
{
    // Two seconds of noise each, whose stream headers claim 2^26 frames: about 25 minutes.
    juce::FlacAudioFormat flac;
    const auto real = writeNoise (folder.getChildFile ("real.flac"), flac, 1, 88200, 44100.0, 3);
    ASSERT_TRUE (real.existsAsFile());
    // 2^26 is 67,108,864 frames. Trusting that claim would take 268 MB per mono float buffer, and
    // over 1.3 GB for the five voices.
    const auto claiming = tamzo::test::flacClaimingFrames (real, juce::uint64 { 1 } << 26);

    auto tree = processor->captureCurrentStateSnapshot();
    for (int voice : { 0, 1, 5, 6, 7 })
    {
        // Each voice gets a file of its own, so the five loads cannot be satisfied by decoding one
        // file once.
        const auto file = folder.getChildFile ("claim" + juce::String (voice) + ".flac");
        ASSERT_TRUE (file.replaceWithData (claiming.getData(), claiming.getSize()));
        auto node = tree.getChildWithProperty ("index", voice);
        ASSERT_TRUE (node.isValid());
        node.setProperty ("textureFilePath", file.getFullPathName(), nullptr);
        node.setProperty ("textureAmount", 0.5f, nullptr);
    }
    juce::MemoryBlock blob;
    tamzo::state::writeStateBlob (*tree.createXml(), blob);

    long long bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        // The counter spans only the restore, so the fixtures written above do not count towards
        // the limit.
        const tamzo::test::ScopedAllocationCounter counter;
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        bytes = counter.bytesAllocated();
    }
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // A load that takes this long decodes far more than it plays (it took half a minute).
    EXPECT_LT (seconds, 5.0);
    if (tamzo::test::ScopedAllocationCounter::isAvailable())
    {
        EXPECT_LT (bytes, 8ll << 20) << "bytes asked for while loading five textures";
    }

    // Each keeps the start of what its file holds, as much as a voice plays.
    const auto set = processor->getLoadedTextureSamples();
    const auto reference = decodeWhole (real);
    for (int voice : { 0, 1, 5, 6, 7 })
    {
        SCOPED_TRACE ("voice " + juce::String (voice));
        const auto& buffer = (*set)[(size_t) voice].buffer;
        ASSERT_NE (buffer, nullptr);
        // Stopping the test here on a wrong length also bounds the comparison below: 11,467 frames
        // lie well inside the 88,200 of the reference.
        ASSERT_EQ (buffer->getNumSamples(), (int) std::ceil (0.26 * 44100.0) + 1);
        // Bit for bit, with no tolerance: bounding the load may change how much is decoded, but
        // not the samples themselves.
        EXPECT_EQ (std::memcmp (buffer->getReadPointer (0), reference->getReadPointer (0),
                                (size_t) buffer->getNumSamples() * sizeof (float)),
                   0);
    }
}
