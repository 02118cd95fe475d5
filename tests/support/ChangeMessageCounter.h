#pragma once

#include "processor/PluginProcessor.h"

namespace tamzo::test
{
// Counts the processor's change messages from construction on.
class ChangeMessageCounter : public juce::ChangeListener
{
public:
    explicit ChangeMessageCounter (PLOVEKAudioProcessor& p);
    ~ChangeMessageCounter() override;

    // Delivers any change message still pending and returns how many arrived so far.
    int count();

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++received; }

private:
    PLOVEKAudioProcessor& processor;
    int received = 0;
};
} // namespace tamzo::test
