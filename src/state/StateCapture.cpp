#include "processor/PluginProcessor.h"

juce::ValueTree PLOVEKAudioProcessor::captureCurrentStateSnapshot() const
{
    juce::ValueTree tree ("PLOVEKState");
    const juce::SpinLock::ScopedLockType lock (stateLock);
    tree.setProperty ("presetName", presetName, nullptr);
    tree.setProperty ("presetCategory", presetCategory, nullptr);
    tree.setProperty ("presetSource", presetSource, nullptr);
    return tree;
}
