#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PLOVEKAudioProcessor;

class PLOVEKAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int editorWidth = 1126;
    static constexpr int editorHeight = 744;

    explicit PLOVEKAudioProcessorEditor (PLOVEKAudioProcessor& processorToEdit);
    ~PLOVEKAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    PLOVEKAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PLOVEKAudioProcessorEditor)
};
