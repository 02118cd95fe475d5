/*
 * Compares state trees, writes a small sine-wave WAV and tallies parameter callbacks for state
 * tests. The comparison walks both trees in step and stops at the first mismatch, which it returns
 * as readable text. The callback tally runs from construction to destruction, so a test creates
 * the listener just before the action it measures and reads the totals while it lives.
 */
#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace tamzo::test
{
// Differences between two state trees: same node types, children and keys; numbers equal
// within `tolerance`, everything else as text. Empty when they describe the same state.
inline std::string describeTreeDifference (const juce::ValueTree& a, const juce::ValueTree& b, double tolerance = 1.0e-5)
{
    // Names only the current node by its type and "index" property, not its ancestors. The
    // brackets stay empty when the node has no index.
    const auto path = a.getType().toString().toStdString() + "[" + a["index"].toString().toStdString() + "]";
    if (a.getType() != b.getType())
        return path + ": type " + b.getType().toString().toStdString();
    if (a.getNumProperties() != b.getNumProperties())
        return path + ": property count";
    if (a.getNumChildren() != b.getNumChildren())
        return path + ": child count";

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        // The property counts already match, so comparing names position by position covers every
        // key. It also makes order significant: the same keys stored in another order count as a
        // difference.
        if (b.getPropertyName (i) != name)
            return path + ": key order at " + name.toString().toStdString();

        const auto& x = a[name];
        const auto& y = b[name];
        // An int 1 and a double 1.0 are compared by value here, although their texts may differ. A
        // number against a string falls back to text.
        const bool numeric = (x.isDouble() || x.isInt() || x.isBool()) && (y.isDouble() || y.isInt() || y.isBool());
        const bool equal = numeric ? std::abs ((double) x - (double) y) <= tolerance : x.toString() == y.toString();
        if (! equal)
            return path + ": " + name.toString().toStdString() + " " + x.toString().toStdString() + " vs " + y.toString().toStdString();
    }

    for (int i = 0; i < a.getNumChildren(); ++i)
    {
        auto difference = describeTreeDifference (a.getChild (i), b.getChild (i), tolerance);
        if (! difference.empty())
            return difference;
    }

    return {};
}

inline juce::File writeTestWav (const juce::File& file, int channels, int samples)
{
    file.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file starts at its end, so old content has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, (unsigned int) channels, 16, {}, 0));
    if (writer != nullptr)
    {
        // A successfully created writer owns the stream, and releasing it here prevents a second
        // delete.
        stream.release();
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, 0.25f * std::sin (0.05f * (float) i));
        writer->writeFromAudioSampleBuffer (buffer, 0, samples);
    }
    return file;
}

// Counts the notifications each parameter of a processor sends while it is attached.
class ParameterNotificationCounter : private juce::AudioProcessorParameter::Listener
{
public:
    // The processor is kept by reference and used again in the destructor, so it must outlive this
    // object.
    explicit ParameterNotificationCounter (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ParameterNotificationCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // Keyed by parameter index. A parameter that sent nothing has no entry, so an empty map means
    // no notifications.
    std::map<int, int> counts;

private:
    void parameterValueChanged (int index, float) override { ++counts[index]; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
};
} // namespace tamzo::test
