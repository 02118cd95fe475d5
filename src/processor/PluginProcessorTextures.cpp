#include "processor/PluginProcessor.h"

#include "library/LibraryFiles.h"
#include "processor/OggTextureReader.h"
#include "processor/TextureFileCheck.h"

#include <algorithm>
#include <new>

namespace
{
// Sets a publication replaces stay referenced at most this long before the publisher lets go of them.
constexpr size_t maxRetiredTextureSets = 64;

juce::Result couldNotRead (const juce::File& file)
{
    return juce::Result::fail ("Could not read texture file: " + file.getFullPathName());
}

// The first registered format that takes the file by its name and reads the already opened
// stream, as the format manager would choose it; the reader then owns the stream. An Ogg Vorbis
// file is decoded by a reader of our own.
std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formats, const juce::File& file,
                                                       std::unique_ptr<juce::InputStream>& stream, juce::int64 fileSize)
{
    for (auto* format : formats)
    {
        if (! format->canHandleFile (file) || ! stream->setPosition (0))
            continue;

        if (dynamic_cast<juce::OggVorbisAudioFormat*> (format) != nullptr)
        {
            if (auto reader = tamzo::textures::OggTextureReader::open (stream, fileSize))
                return reader;
            continue;
        }

        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            stream.release();
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }
    return {};
}
} // namespace

juce::Result PLOVEKAudioProcessor::loadTextureSample (const juce::File& file, const juce::String& storedPath,
                                                      LoadedTextureSample& out) const
{
    using namespace tamzo::textures;

    // Only a regular file can be decoded: opening a FIFO waits for a writer that may never come,
    // and a device never ends.
    if (! tamzo::files::isRegularFile (file))
        return couldNotRead (file);

    // One stream for the check and the decode, so both see the same bytes.
    auto fileStream = std::make_unique<juce::FileInputStream> (file);
    if (! fileStream->openedOk())
        return couldNotRead (file);

    const auto fileSize = fileStream->getTotalLength();
    PcmLayout layout;
    const auto check = checkPcmContainer (*fileStream, layout);
    if (check == ContainerCheck::refused)
        return couldNotRead (file);

    std::unique_ptr<juce::InputStream> stream = std::move (fileStream);
    if (check == ContainerCheck::acceptable)
        stream = hideOtherChunks (std::move (stream), layout);

    const auto reader = createReader (formatManager, file, stream, fileSize);
    if (reader == nullptr)
        return couldNotRead (file);

    const auto frames = framesToDecode (*reader, check, layout, fileSize);
    if (! frames.has_value())
        return couldNotRead (file);

    if (*frames < 1)
        return juce::Result::fail ("Texture file is empty: " + file.getFileName());

    std::shared_ptr<juce::AudioBuffer<float>> buffer;
    try
    {
        buffer = std::make_shared<juce::AudioBuffer<float>> (reader->numChannels >= 2 ? 2 : 1, (int) *frames);
    }
    catch (const std::bad_alloc&)
    {
        return couldNotRead (file);
    }

    // A stream can describe itself again halfway through (a second FLAC stream header); what it
    // said first is what the samples were checked against.
    const auto sampleRate = reader->sampleRate;
    const auto numChannels = reader->numChannels;
    if (! reader->read (buffer.get(), 0, (int) *frames, 0, true, true)
        || reader->sampleRate != sampleRate || reader->numChannels != numChannels)
        return couldNotRead (file);

    clearNonFiniteSamples (*buffer);

    out.buffer = std::move (buffer);
    out.sampleRate = sampleRate;
    out.path = storedPath;
    return juce::Result::ok();
}

void PLOVEKAudioProcessor::publishLoadedTextureSamples (TextureSet set)
{
    // One publisher at a time; the audio thread never takes this lock.
    const juce::ScopedLock lock (retiredTextureSetsLock);

    if (auto old = loadedTextureSamples.load())
    {
        retiredTextureSets.push_back (std::move (old));
        while (retiredTextureSets.size() > maxRetiredTextureSets)
            retiredTextureSets.erase (retiredTextureSets.begin());
    }

    keepTextureReferences (set);
    loadedTextureSamples.store (std::make_shared<const TextureSet> (std::move (set)));
    releaseRetiredTextureSets();
}

void PLOVEKAudioProcessor::releaseRetiredTextureSets() noexcept
{
    // A retired set is held by this list and by the snapshot's own record of what it published;
    // any further reference is a reader's. One that no reader holds leaves the list now. The
    // snapshot frees it once no reader can still reach it, here on the publisher's side, so
    // memory follows what is in use rather than the last 64 publications.
    retiredTextureSets.erase (std::remove_if (retiredTextureSets.begin(), retiredTextureSets.end(),
                                              [] (const auto& retired) { return retired.use_count() <= 2; }),
                              retiredTextureSets.end());
    loadedTextureSamples.collect();
    textureReferenceKeeper.collect();
}

bool PLOVEKAudioProcessor::hasLoadedTextureSample (int voiceIndex) const
{
    if (! juce::isPositiveAndBelow (voiceIndex, numVoices))
        return false;

    const auto set = loadedTextureSamples.load();
    if (set == nullptr)
        return false;

    const auto& entry = (*set)[(size_t) voiceIndex];
    return entry.sampleRate > 0.0 && entry.buffer != nullptr
           && entry.buffer->getNumChannels() >= 1 && entry.buffer->getNumSamples() >= 1;
}

std::shared_ptr<const PLOVEKAudioProcessor::TextureSet> PLOVEKAudioProcessor::getLoadedTextureSamples() const
{
    return loadedTextureSamples.load();
}

void PLOVEKAudioProcessor::keepTextureReferences (const TextureSet& set)
{
    for (const auto& entry : set)
    {
        textureReferenceKeeper.keep (entry.buffer);
        textureReferenceKeeper.keep (entry.path);
    }
}

void PLOVEKAudioProcessor::keepTextureReferences (const std::array<DrumVoiceState, tamzo::numVoices>& states)
{
    for (const auto& state : states)
        textureReferenceKeeper.keep (state.textureFilePath);
}

void PLOVEKAudioProcessor::releaseUnusedTextureReferences() noexcept
{
    const juce::ScopedLock lock (retiredTextureSetsLock);
    releaseRetiredTextureSets();
}
