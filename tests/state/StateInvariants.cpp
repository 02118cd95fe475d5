/*
 * Judges voices, patterns and whole updates against fixed ranges and rules between fields,
 * stopping at the first one broken. describeUpdateViolation checks the voices, then the global
 * values, and last the pattern, because the pattern's rules need the bar length that follows from
 * the time signature. describeLiveStateViolation copies the processor's fields under its lock and
 * puts the copy through the same check, so prepared and live state answer to one set of rules.
 */
#include "state/StateInvariants.h"

#include <cmath>

namespace tamzo::test
{
namespace
{
// Both ends belong to the range; NaN and the infinities fail.
bool inRange (float value, float low, float high) { return std::isfinite (value) && value >= low && value <= high; }
bool isGlue (int g) { return g == 1 || g == 2 || g == 3 || g == 4 || g == 6 || g == 8; }
// Sixteen is a valid division but not a valid glue length.
bool isDivision (int d) { return isGlue (d) || d == 16; }

std::string where (int index, const char* field) { return "voice " + std::to_string (index) + " " + field; }
} // namespace

// The index decides which noise types, metal, fuzz and snare rules apply, so it must be the
// voice's own position in the kit.
std::string describeVoiceViolation (const DrumVoiceState& v, int i)
{
    // One loop covers all the plain 0..1 fields, so the message names the voice but not the field.
    // A new field of that range has to be added here to be checked.
    const float unitFields[] = {
        v.osc1Frequency, v.osc2Frequency, v.fmAmount, v.noiseFmAmount, v.snareWires, v.blendOsc1, v.blendOsc2,
        v.blendNoise, v.metalAmount, v.textureAmount, v.clapBody, v.clapSnap, v.clapSpread, v.masterPitch,
        v.masterVolume, v.masterPan, v.filterCutoff, v.filterRes, v.filterEnvAmount, v.snareOscFilterCutoff,
        v.snareOscFilterRes, v.snareNoiseFilterCutoff, v.snareNoiseFilterRes, v.pitchSweepDecay, v.pitchSweepCurve,
        v.punch, v.dirtCrust, v.dirtFuzz, v.dirtDrive,
    };
    for (auto f : unitFields)
        if (! inRange (f, 0.0f, 1.0f))
            return where (i, "has a value outside 0..1");

    for (const auto* adsr : { &v.ampAdsr, &v.noiseAmpAdsr, &v.filterAdsr, &v.noiseFilterAdsr })
        for (auto f : { adsr->attack, adsr->decay, adsr->sustain, adsr->release })
            if (! inRange (f, 0.0f, 1.0f))
                return where (i, "has an envelope value outside 0..1");

    if (! inRange (v.pitchSweepAmount, 0.0f, 48.0f))
        return where (i, "pitchSweepAmount");

    // Noise type 2 is accepted on voices 1 and 4 alone; the others stop at 1.
    const auto maxNoise = (i == 1 || i == 4) ? 2 : 1;
    if (v.osc1Waveform < 0 || v.osc1Waveform > 3 || v.osc2Waveform < 0 || v.osc2Waveform > 3)
        return where (i, "waveform");
    // The OR gathers the bits of all five flags and the mask drops the lowest, so a 2 or a -1 in
    // any one of them leaves something over.
    if ((v.osc1Quant | v.osc2Quant | v.hardSync | v.dirtPlacement | v.contourTarget) & ~1)
        return where (i, "flag");
    if (v.noiseType < 0 || v.noiseType > maxNoise)
        return where (i, "noiseType");
    for (auto mode : { v.filterMode, v.snareFilterTarget, v.snareOscFilterMode, v.snareNoiseFilterMode })
        if (mode < 0 || mode > 2)
            return where (i, "filter mode");

    // Metal and fuzz exclude each other: voices 2, 3, 4 and 8 may have metal but need dirtFuzz at
    // exactly 0, and the rest the reverse.
    const bool metal = i == 2 || i == 3 || i == 4 || i == 8;
    if (! metal && v.metalAmount != 0.0f)
        return where (i, "metalAmount on a voice without metal");
    if (metal && v.dirtFuzz != 0.0f)
        return where (i, "dirtFuzz on a voice without fuzz");
    // On voice 1 both fields must hold the very same number, so they are compared exactly, without
    // a tolerance.
    if (i == 1 && v.snareWires != v.noiseFmAmount)
        return where (i, "snareWires differs from noiseFmAmount");

    return {};
}

// stepsPerBar must be above zero, since the bar of a glued step is found by dividing by it.
std::string describePatternViolation (const Pattern& pattern, int stepsPerBar)
{
    if (pattern.patternBars != 1 && pattern.patternBars != 2)
        return "patternBars";

    const auto patternSteps = stepsPerBar * pattern.patternBars;
    for (int l = 0; l < numVoices; ++l)
    {
        const auto& lane = pattern.lanes[(size_t) l];
        const auto lanePrefix = "lane " + std::to_string (l) + " ";
        if (lane.activeLength < 1 || lane.activeLength > maxStepsPerLane)
            return lanePrefix + "activeLength " + std::to_string (lane.activeLength);
        if (lane.complexity < 0 || lane.complexity > 8)
            return lanePrefix + "complexity";
        if (lane.muted && lane.solo)
            return lanePrefix + "muted and solo";
        if (! inRange (lane.volume, 0.0f, 1.0f) || ! inRange (lane.pan, 0.0f, 1.0f))
            return lanePrefix + "volume or pan";

        // Glued regions must end within both the lane and the pattern: with 14 steps in a single
        // bar, a lane of 16 is bounded at 14.
        const auto bound = std::min (lane.activeLength, patternSteps);
        int coveredUntil = 0;
        // Walks every stored step, also those past activeLength, so leftover values there must be
        // valid as well.
        for (int s = 0; s < maxStepsPerLane; ++s)
        {
            const auto& step = lane.steps[(size_t) s];
            const auto stepPrefix = lanePrefix + "step " + std::to_string (s) + " ";
            if (! inRange (step.velocity, 0.0f, 1.0f) || ! inRange (step.pitch, 0.0f, 1.0f))
                return stepPrefix + "velocity or pitch";
            if (! isGlue (step.rollGlueLength) || ! isDivision (step.rollDivision))
                return stepPrefix + "roll values";
            // An enum can carry a number that none of its names has, for example after a cast from
            // an integer.
            if (step.rollTiming != StepData::RollTiming::straight && step.rollTiming != StepData::RollTiming::swing)
                return stepPrefix + "roll timing";

            if (step.rollGlueLength > 1)
            {
                const auto end = s + step.rollGlueLength;
                // end and barEnd are both exclusive. With 16 steps per bar, a glue of 4 on step 14
                // ends at 18, past barEnd 16, and fails; on step 12 it ends at exactly 16 and
                // passes.
                const auto barEnd = (s / stepsPerBar + 1) * stepsPerBar;
                if (s >= bound || end > bound || end > barEnd)
                    return stepPrefix + "glued region leaves its bar or the lane";
                // Steps come in rising order, so the end of the last region is enough. After a
                // glue of 8 on step 4, a new one may start at 12 but not at 10. A step of length 1
                // inside a region is not an overlap.
                if (s < coveredUntil)
                    return stepPrefix + "glued regions overlap";
                coveredUntil = end;
            }
        }
    }

    return {};
}

std::string describeUpdateViolation (const PLOVEKAudioProcessor::PreparedStateUpdate& u)
{
    for (int i = 0; i < numVoices; ++i)
    {
        auto message = describeVoiceViolation (u.voiceStates[(size_t) i], i);
        if (! message.empty())
            return message;

        const bool textured = i == 0 || i == 1 || i == 5 || i == 6 || i == 7;
        const auto& slot = u.textures[(size_t) i];
        if (! textured && slot.buffer != nullptr)
            return "texture on voice " + std::to_string (i);
        // A path may stay without a sample (the file was unreadable), never a sample without a path.
        if (textured && slot.buffer != nullptr && u.voiceStates[(size_t) i].textureFilePath.trim().isEmpty())
            return "texture sample without a path on voice " + std::to_string (i);
    }

    // Written as a negated range so that NaN, for which every comparison is false, is reported
    // too.
    if (! (u.internalTempoBpm >= 40.0 && u.internalTempoBpm <= 240.0))
        return "tempo";
    if (u.internalTimeSignatureNumerator < 2 || u.internalTimeSignatureNumerator > 12)
        return "numerator";
    if (u.internalTimeSignatureDenominator != 2 && u.internalTimeSignatureDenominator != 4
        && u.internalTimeSignatureDenominator != 8)
        return "denominator";
    if (u.sequencerMode != 0 && u.sequencerMode != 1)
        return "sequencerMode";
    if (! inRange (u.masterVolume, 0.0f, 1.0f) || ! inRange (u.swing, 0.0f, 1.0f))
        return "master volume or swing";

    const auto& d = u.kitDynamics;
    for (auto f : { d.dynamicOverallAmount, d.dynamicWeightKick, d.dynamicWeightSnare, d.dynamicWeightToms,
                    d.dynamicWeightClosedHat, d.dynamicWeightOpenHat, d.dynamicWeightClap, d.dynamicWeightCymbalCrash })
        if (! inRange (f, 0.0f, 1.0f))
            return "kit dynamics";

    // Comes after the checks of numerator and denominator, so the grid is built only from a
    // signature that passed them.
    const auto grid = tamzo::sequencer::makeBarGrid (u.internalTimeSignatureNumerator, u.internalTimeSignatureDenominator);
    return describePatternViolation (u.pattern, grid.stepsPerBar);
}

std::string describeLiveStateViolation (PLOVEKAudioProcessor& processor)
{
    PLOVEKAudioProcessor::PreparedStateUpdate copy;
    {
        // The lock covers only the copying, which gives values from a single moment; the check,
        // which builds strings, runs after it is released.
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        copy.voiceStates = processor.voiceStates;
        copy.pattern = processor.pattern;
        copy.kitDynamics = processor.kitDynamics;
        copy.sequencerMode = processor.sequencerMode;
        copy.internalTempoBpm = processor.internalTempoBpm;
        copy.internalTimeSignatureNumerator = processor.internalTimeSignatureNumerator;
        copy.internalTimeSignatureDenominator = processor.internalTimeSignatureDenominator;
        copy.masterVolume = processor.masterVolume;
        copy.swing = processor.swing;
    }

    // The live state holds paths of textures it may have loaded; only the values are checked.
    for (auto& voice : copy.voiceStates)
        voice.textureFilePath = {};

    return describeUpdateViolation (copy);
}
} // namespace tamzo::test
