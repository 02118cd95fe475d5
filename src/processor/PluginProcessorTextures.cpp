#include "processor/PluginProcessor.h"

#include <new>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
// Sets a publication replaces stay referenced this long before the publisher lets go of them.
constexpr size_t maxRetiredTextureSets = 64;

// The longest texture we decode: 2^26 frames, about 25 minutes at 44.1 kHz and nearly six at
// 192 kHz, 512 MiB as stereo floats. A header may declare any length at all; past this it is
// treated as unreadable rather than handed to an allocation that cannot succeed.
constexpr juce::int64 maxTextureLengthInSamples = juce::int64 { 1 } << 26;

// Only a regular file can be decoded: opening a FIFO waits for a writer that may never come,
// and a device never ends.
bool isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}

juce::Result couldNotRead (const juce::File& file)
{
    return juce::Result::fail ("Could not read texture file: " + file.getFullPathName());
}
} // namespace

juce::Result PLOVEKAudioProcessor::loadTextureSample (const juce::File& file, const juce::String& storedPath,
                                                      LoadedTextureSample& out) const
{
    if (! isRegularFile (file))
        return couldNotRead (file);

    const std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    if (reader == nullptr || reader->numChannels < 1)
        return couldNotRead (file);

    const auto length = reader->lengthInSamples;
    if (length < 1)
        return juce::Result::fail ("Texture file is empty: " + file.getFileName());

    if (length > maxTextureLengthInSamples)
        return couldNotRead (file);

    std::shared_ptr<juce::AudioBuffer<float>> buffer;
    try
    {
        buffer = std::make_shared<juce::AudioBuffer<float>> (reader->numChannels >= 2 ? 2 : 1, (int) length);
    }
    catch (const std::bad_alloc&)
    {
        return couldNotRead (file);
    }

    if (! reader->read (buffer.get(), 0, (int) length, 0, true, true))
        return couldNotRead (file);

    out.buffer = std::move (buffer);
    out.sampleRate = reader->sampleRate;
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
    loadedTextureSamples.collect();
    textureReferenceKeeper.collect();
}
