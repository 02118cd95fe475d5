#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace tamzo::test
{
// Points HOME and XDG_CONFIG_HOME into a fresh folder for the lifetime of the object,
// so nothing a test does reaches a real user's files.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    const juce::File& folder() const { return root; }

private:
    juce::File root;
    juce::String previousHome, previousConfig;
};

enum class Wrapper
{
    plugin,
    standalone
};

// A processor created inside its own temporary home, as the chosen wrapper would create it.
std::unique_ptr<PLOVEKAudioProcessor> makeProcessor (Wrapper wrapper = Wrapper::plugin);

// Base fixture: a temporary home for every test.
class ProcessorTest : public ::testing::Test
{
protected:
    TemporaryHome home;
};
} // namespace tamzo::test
