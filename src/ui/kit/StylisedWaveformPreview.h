#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// A small stylised picture of a drum sound, drawn from a handful of normalised numbers rather than
// from audio. The same model at the same size always gives the same picture; the curve is rebuilt
// only for a new size or a model with a new signature.
class StylisedWaveformPreview : public juce::Component
{
public:
    struct Model
    {
        std::int32_t drumIndex = 0;
        float transient = 0.0f, decay = 0.0f, noise = 0.0f, body = 0.0f, overtone = 0.0f, drive = 0.0f, sweep = 0.0f,
              clap = 0.0f, pitch = 0.0f, filterCutoff = 0.0f, filterResonance = 0.0f, filterEnvAmount = 0.5f;
        std::int32_t filterMode = 0, noiseType = 0;
        std::uint32_t seed = 0, signature = 0;
    };

    Model model;

    void rebuildCachedPaths();
    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::Path& getMainPath() const { return mainPath; }
    const juce::Path& getShadowPath() const { return shadowPath; }
    int getPointCount() const { return pointCount; }

private:
    juce::Path mainPath, shadowPath;
    int pointCount = 0;
};
