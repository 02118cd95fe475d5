#include "processor/PluginProcessor.h"

juce::Result PLOVEKAudioProcessor::loadTextureSample (const juce::File& file, const juce::String& storedPath,
                                                      LoadedTextureSample& out) const
{
    std::unique_ptr<juce::AudioFormatReader> reader (const_cast<juce::AudioFormatManager&> (formatManager).createReaderFor (file));
    if (reader == nullptr)
        return juce::Result::fail ("Could not read texture file: " + file.getFullPathName());

    const auto length = (int) reader->lengthInSamples;
    if (reader->lengthInSamples < 1)
        return juce::Result::fail ("Texture file is empty: " + file.getFileName());

    const auto channels = reader->numChannels >= 2 ? 2 : 1;
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, length);
    reader->read (buffer.get(), 0, length, 0, true, channels > 1);

    out.buffer = std::move (buffer);
    out.sampleRate = reader->sampleRate;
    out.path = storedPath;
    return juce::Result::ok();
}

void PLOVEKAudioProcessor::publishLoadedTextureSamples (TextureSet set)
{
    auto old = std::atomic_load (&loadedTextureSamples);
    if (old != nullptr)
    {
        const juce::ScopedLock lock (retiredTextureSetsLock);
        retiredTextureSets.push_back (std::move (old));
        while (retiredTextureSets.size() > 64)
            retiredTextureSets.erase (retiredTextureSets.begin());
    }

    std::atomic_store (&loadedTextureSamples, std::shared_ptr<const TextureSet> (std::make_shared<TextureSet> (std::move (set))));
}

bool PLOVEKAudioProcessor::hasLoadedTextureSample (int voiceIndex) const
{
    if (! juce::isPositiveAndBelow (voiceIndex, numVoices))
        return false;

    const auto set = std::atomic_load (&loadedTextureSamples);
    if (set == nullptr)
        return false;

    const auto& entry = (*set)[(size_t) voiceIndex];
    return entry.sampleRate > 0.0 && entry.buffer != nullptr && entry.buffer->getNumChannels() > 0
           && entry.buffer->getNumSamples() > 0;
}

std::shared_ptr<const PLOVEKAudioProcessor::TextureSet> PLOVEKAudioProcessor::getLoadedTextureSamples() const
{
    return std::atomic_load (&loadedTextureSamples);
}
