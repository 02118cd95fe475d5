#pragma once

#include "support/ChangeMessageCounter.h"
#include "support/TestEnvironment.h"

#include <functional>
#include <set>

namespace tamzo::test
{

// Records what the host hears: parameter changes and change gestures, by parameter index.
struct HostNotificationRecorder : juce::AudioProcessorListener
{
    std::vector<int> changed;
    std::vector<int> gesturesBegun;
    std::vector<int> gesturesEnded;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gesturesBegun.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gesturesEnded.push_back (index); }

    void clear()
    {
        changed.clear();
        gesturesBegun.clear();
        gesturesEnded.clear();
    }
};

// A processor with listeners on its change messages and its host notifications.
class LiveStateEditTest : public ProcessorTest
{
protected:
    void SetUp() override { open (Wrapper::plugin); }

    void TearDown() override { close(); }

    void open (Wrapper wrapper)
    {
        close();
        processor = makeProcessor (wrapper);
        processor->dispatchPendingMessages();
        changes = std::make_unique<ChangeMessageCounter> (*processor);
        processor->addListener (&host);
    }

    void close()
    {
        if (processor == nullptr)
            return;

        changes.reset();
        processor->removeListener (&host);
        processor.reset();
        host.clear();
    }

    int changeMessages()
    {
        return changes->count();
    }

    // Writes the live state directly, as a test's starting point.
    void withState (const std::function<void (PLOVEKAudioProcessor&)>& write)
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        write (*processor);
    }

    juce::AudioProcessorParameter* parameter (const juce::String& id) const
    {
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
                return p;
        return nullptr;
    }

    float parameterValue (const juce::String& id) const
    {
        auto* p = parameter (id);
        return p != nullptr ? p->getValue() : -1.0f;
    }

    std::vector<float> allParameterValues() const
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    }

    // Every binding's reading of the live state, taken under the lock as the syncs do.
    std::vector<float> allStateReadings() const
    {
        std::vector<float> values;
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        for (const auto& binding : processor->automationBindings)
            values.push_back (binding.readFromState());
        return values;
    }

    static bool inRange (int index, PLOVEKAudioProcessor::AutomationBindingRange range)
    {
        return index >= 0 && (size_t) index >= range.start && (size_t) index < range.start + range.count;
    }

    std::unique_ptr<PLOVEKAudioProcessor> processor;
    std::unique_ptr<ChangeMessageCounter> changes;
    HostNotificationRecorder host;
};
} // namespace tamzo::test

// For the tests that watch the host parameters: they need the parameter catalogue in the build.
