#pragma once

#include "parameters/LiveStateFields.h"
#include "support/ChangeMessageCounter.h"

#include <string>
#include <utility>
#include <vector>

namespace tamzo::test
{
enum class ParameterKind
{
    floating,
    choice,
    boolean
};

// What a binding should be tied to, worked out from its parameter's display name alone,
// independently of how the catalogue builds it.
struct ExpectedBinding
{
    size_t index = 0;
    juce::RangedAudioParameter* parameter = nullptr;
    ParameterKind kind = ParameterKind::floating;
    std::string fieldKey;  // a key of enumerateLiveStateFields
    std::string suffix;    // display name without the lane name ("Noise Type", "Step 05 On")
    int voiceOrLane = -1;  // -1 for the global parameters
};

std::vector<ExpectedBinding> describeAllBindings (PLOVEKAudioProcessor& processor);

// Records what a host would hear: value changes and gestures, and whether the processor's
// state lock was held at the time of any of them.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    explicit HostRecorder (PLOVEKAudioProcessor& p);
    ~HostRecorder() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    void clear();

    std::vector<std::pair<int, float>> changes;
    std::vector<int> gestureBegins, gestureEnds;
    int callbacksWithStateLockHeld = 0;

private:
    void noteLockState();
    PLOVEKAudioProcessor& processor;
};



void runBlock (PLOVEKAudioProcessor& processor, int numSamples = 256);

bool isBindingMarked (const PLOVEKAudioProcessor& processor, size_t index);
void clearParameterMarks (PLOVEKAudioProcessor& processor);
} // namespace tamzo::test
