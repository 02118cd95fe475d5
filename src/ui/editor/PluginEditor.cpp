#include "ui/editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

PLOVEKAudioProcessorEditor::PLOVEKAudioProcessorEditor (PLOVEKAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), audioProcessor (processorToEdit)
{
    setResizable (false, false);
    setSize (editorWidth, editorHeight);
}

PLOVEKAudioProcessorEditor::~PLOVEKAudioProcessorEditor() = default;

void PLOVEKAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff17181b));
    g.setColour (juce::Colour (0xffe8e4dc));
    g.setFont (juce::Font (28.0f, juce::Font::bold));
    g.drawText ("TAMZO", getLocalBounds(), juce::Justification::centred);
}
