#pragma once

#include "processor/PluginProcessor.h"

// The audition requests the preset browser hands to the processor's preview engine, built from a
// prepared state. Pure: no processor is touched here.
namespace tamzo::ui
{
// Steps after which an audition of the pattern wraps: the pattern's steps (two bars when it has
// two) and every lane's length line up again; 1..240.
int previewLoopSteps (const PLOVEKAudioProcessor::Pattern& pattern, int numerator, int denominator);

// A patch, kit or sequence audition: the whole prepared sound and pattern, looping until stopped.
PLOVEKAudioProcessor::PresetPreviewState makeLoopingPreviewRequest (const PLOVEKAudioProcessor::PreparedStateUpdate& prepared,
                                                                   double sampleRate);

// One drum's audition on `lane` (limited to 0..8): only that lane sounds, its first step alone at
// full velocity once a bar, for two seconds.
PLOVEKAudioProcessor::PresetPreviewState makeDrumPreviewRequest (const PLOVEKAudioProcessor::PreparedStateUpdate& prepared,
                                                                int lane, double sampleRate);
} // namespace tamzo::ui
