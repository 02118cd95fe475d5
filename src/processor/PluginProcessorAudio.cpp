#include "processor/PluginProcessor.h"

void PLOVEKAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    for (int v = 0; v < numVoices; ++v)
    {
        voices[(size_t) v].prepare (sampleRate, v);
        previewVoices[(size_t) v].prepare (sampleRate, v);
    }
}

void PLOVEKAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    buffer.clear();
    midiMessages.clear();
}

void PLOVEKAudioProcessor::parameterValueChanged (int, float)
{
    parameterApplyPending.store (true);
    guiRefreshPending.store (true);
}
