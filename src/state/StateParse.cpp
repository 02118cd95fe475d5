/*
 * Turns a state tree into a PreparedStateUpdate without changing the processor's own state.
 * prepareStateUpdate starts from the defaults, reads the root's scalars under stateLock, finds out
 * which slot layout the children use, and then reads each voice and lane child into its slot.
 * After that the lane lengths and roll regions are settled, in that order, and texture files are
 * loaded last. The small readers at the top carry the common rule that a missing key leaves its
 * target alone, so what a target holds before the call is its fallback.
 */
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
namespace ids = StateTreeIds;
using tamzo::state::varToBool;
using tamzo::state::varToDouble;
using tamzo::state::varToInt;

// Readers of one key. Every one leaves the target as it is when the key is absent; a value that
// is present but says nothing numeric (NaN) counts as absent too, so no setting ever holds NaN.
bool readDouble (const juce::ValueTree& node, const juce::Identifier& key, double& value)
{
    const auto* property = node.getPropertyPointer (key);
    if (property == nullptr)
        return false;

    const auto d = varToDouble (*property);
    if (std::isnan (d))
        return false;

    value = d;
    return true;
}

void readFloat (const juce::ValueTree& node, const juce::Identifier& key, float& target, float low = 0.0f, float high = 1.0f)
{
    // The default range is 0 to 1. A stored 1.7 ends as 1, and 1e39, too big for a float, becomes
    // infinity and then also the upper limit.
    double d = 0.0;
    if (readDouble (node, key, d))
    {
        // Narrowed first, then clamped; doubles beyond the float range clamp like infinities.
        const auto f = std::abs (d) > (double) std::numeric_limits<float>::max() ? (d < 0 ? -HUGE_VALF : HUGE_VALF) : (float) d;
        target = juce::jlimit (low, high, f);
    }
}

bool readInt (const juce::ValueTree& node, const juce::Identifier& key, int& value)
{
    const auto* property = node.getPropertyPointer (key);
    if (property == nullptr)
        return false;
    // No range is applied. Callers either clamp or test the value, and may use it only when the
    // result is true.
    value = varToInt (*property);
    return true;
}

void readClampedInt (const juce::ValueTree& node, const juce::Identifier& key, int& target, int low, int high)
{
    int value = 0;
    // Out-of-range numbers go to the nearest limit: with 0 to 3, a stored 7 gives 3.
    if (readInt (node, key, value))
        target = juce::jlimit (low, high, value);
}

void readFlag (const juce::ValueTree& node, const juce::Identifier& key, int& target)
{
    int value = 0;
    // Any positive number counts as on, so 5 gives 1 while 0 and -1 give 0.
    if (readInt (node, key, value))
        target = value > 0 ? 1 : 0;
}

void readBool (const juce::ValueTree& node, const juce::Identifier& key, bool& target)
{
    if (const auto* property = node.getPropertyPointer (key))
        target = varToBool (*property);
}

void readString (const juce::ValueTree& node, const juce::Identifier& key, juce::String& target)
{
    if (const auto* property = node.getPropertyPointer (key))
        target = property->toString();
}

// Names are cut to their longest; a path that long names no file and reads as none. Either way
// the state saves back into a document that reads again.
void readName (const juce::ValueTree& node, const juce::Identifier& key, juce::String& target)
{
    readString (node, key, target);
    // The length is tested even when the key is absent, so a name carried over from the current
    // state is cut as well.
    if (target.length() > tamzo::state::StateTextLimits::maxNameLength)
        target = target.substring (0, tamzo::state::StateTextLimits::maxNameLength);
}

void readPath (const juce::ValueTree& node, const juce::Identifier& key, juce::String& target)
{
    readString (node, key, target);
    // Cleared instead of shortened, because the front part of a path could point at something
    // else.
    if (target.length() > tamzo::state::StateTextLimits::maxPathLength)
        target = {};
}

// The caller picks what a missing index means: targetSlot and readLane pass 0 and so fill the
// first slot, while the layout check passes -1 so that it matches nothing.
int readIndex (const juce::ValueTree& node, int whenAbsent)
{
    int value = whenAbsent;
    readInt (node, ids::index, value);
    return value;
}

// These two groups repeat the ones used when the state is captured and must change together with
// them.
bool usesMetal (int voice) noexcept { return voice == 2 || voice == 3 || voice == 4 || voice == 8; }
bool usesFuzz (int voice) noexcept { return voice == 0 || voice == 1 || voice == 5 || voice == 6 || voice == 7; }
// Decides only whether a sample file is loaded. The path and amount are read for all voices.
bool usesTexture (int voice) noexcept { return usesFuzz (voice); }

// 1 is deliberately not in the set: a false result means that no region starts at the step, and
// the roll code below relies on that.
bool isGlueLength (int value) noexcept { return value == 2 || value == 3 || value == 4 || value == 6 || value == 8; }
bool isRollDivision (int value) noexcept { return isGlueLength (value) || value == 16; }

void readEnvelope (const juce::ValueTree& node, const juce::String& prefix, tamzo::AdsrSettings& adsr)
{
    readFloat (node, prefix + "Attack", adsr.attack);
    readFloat (node, prefix + "Decay", adsr.decay);
    readFloat (node, prefix + "Sustain", adsr.sustain);
    readFloat (node, prefix + "Release", adsr.release);
}

// A missing follower key copies its leader as just read.
void readFollowingFloat (const juce::ValueTree& node, const juce::Identifier& key, float& target, float leader)
{
    // The leader goes in first, so it also replaces a default the target already held. It must
    // have been read before this call.
    target = leader;
    readFloat (node, key, target);
}

void readFollowingEnvelope (const juce::ValueTree& node, const juce::String& prefix, tamzo::AdsrSettings& adsr,
                            const tamzo::AdsrSettings& leader)
{
    // Each stage follows on its own. A document with only "noiseAmpDecay" takes that decay and
    // copies the attack, sustain and release of the amp envelope.
    readFollowingFloat (node, prefix + "Attack", adsr.attack, leader.attack);
    readFollowingFloat (node, prefix + "Decay", adsr.decay, leader.decay);
    readFollowingFloat (node, prefix + "Sustain", adsr.sustain, leader.sustain);
    readFollowingFloat (node, prefix + "Release", adsr.release, leader.release);
}

// Expects s to hold the defaults for slot v. The order of the reads matters: waveforms come before
// the clap shape, the main filter before the snare filters, and each envelope before its noise
// twin, since the later ones fall back on the earlier.
void readVoice (const juce::ValueTree& node, int v, tamzo::DrumVoiceState& s)
{
    readClampedInt (node, "osc1Waveform", s.osc1Waveform, 0, 3);
    readFlag (node, "osc1Quant", s.osc1Quant);
    readFloat (node, "osc1Frequency", s.osc1Frequency);
    readClampedInt (node, "osc2Waveform", s.osc2Waveform, 0, 3);
    readFlag (node, "osc2Quant", s.osc2Quant);
    readFloat (node, "osc2Frequency", s.osc2Frequency);
    // Only the snare and the clap have a third noise type; for another voice a stored 2 becomes 1.
    readClampedInt (node, "noiseType", s.noiseType, 0, (v == 1 || v == 4) ? 2 : 1);
    readFloat (node, "fmAmount", s.fmAmount);

    // The snare's wires and its noise FM are one setting stored under two keys: wires first,
    // the noise FM amount (defaulting to the wires) decides both.
    readFloat (node, "snareWires", s.snareWires);
    // With wires at 0.3 and no noise FM key, both end at 0.3; with a noise FM amount of 0.6, both
    // end at 0.6.
    if (v == 1)
    {
        readFollowingFloat (node, "noiseFmAmount", s.noiseFmAmount, s.snareWires);
        s.snareWires = s.noiseFmAmount;
    }
    else
    {
        readFloat (node, "noiseFmAmount", s.noiseFmAmount);
    }

    readFlag (node, "hardSync", s.hardSync);
    readFloat (node, "blendOsc1", s.blendOsc1);
    readFloat (node, "blendOsc2", s.blendOsc2);
    readFloat (node, "blendNoise", s.blendNoise);

    // For the other voices the amount is forced to 0 even if the document has the key.
    if (usesMetal (v))
        readFloat (node, "metalAmount", s.metalAmount);
    else
        s.metalAmount = 0.0f;

    readFloat (node, "textureAmount", s.textureAmount);

    if (v == 4)
    {
        // Older claps stored no shape: it followed the oscillator waveforms.
        readFollowingFloat (node, "clapBody", s.clapBody, (s.osc1Waveform == 0 || s.osc1Waveform == 3) ? 1.0f : 0.0f);
        // The snap runs the other way round from the body: waveforms 1 and 3 give 0. A clap with
        // the default waveforms 2 and 3 and no stored shape therefore gets 0 for both body and
        // snap.
        readFollowingFloat (node, "clapSnap", s.clapSnap, (s.osc2Waveform == 1 || s.osc2Waveform == 3) ? 0.0f : 1.0f);
        readFollowingFloat (node, "clapSpread", s.clapSpread, 0.25f);
    }
    else
    {
        readFloat (node, "clapBody", s.clapBody);
        readFloat (node, "clapSnap", s.clapSnap);
        readFloat (node, "clapSpread", s.clapSpread);
    }

    readPath (node, "textureFilePath", s.textureFilePath);
    readBool (node, "useLegacyCymbalDSP", s.useLegacyCymbalDSP);
    readBool (node, "chokeEnabled", s.chokeEnabled);
    readFloat (node, "masterPitch", s.masterPitch);
    readFloat (node, "masterVolume", s.masterVolume);
    readFloat (node, "masterPan", s.masterPan);
    readFloat (node, "filterCutoff", s.filterCutoff);
    readFloat (node, "filterRes", s.filterRes);
    readFloat (node, "filterEnvAmount", s.filterEnvAmount);
    readClampedInt (node, "filterMode", s.filterMode, 0, 2);
    readClampedInt (node, "snareFilterTarget", s.snareFilterTarget, 0, 2);

    // The snare's two filters start from the main filter when a tree does not set them.
    readFollowingFloat (node, "snareOscFilterCutoff", s.snareOscFilterCutoff, s.filterCutoff);
    readFollowingFloat (node, "snareOscFilterRes", s.snareOscFilterRes, s.filterRes);
    // The same leader rule for an int: the main mode is put in first and stays if the key is
    // missing, so filterMode must already be read and clamped.
    s.snareOscFilterMode = s.filterMode;
    readClampedInt (node, "snareOscFilterMode", s.snareOscFilterMode, 0, 2);
    readFollowingFloat (node, "snareNoiseFilterCutoff", s.snareNoiseFilterCutoff, s.filterCutoff);
    readFollowingFloat (node, "snareNoiseFilterRes", s.snareNoiseFilterRes, s.filterRes);
    s.snareNoiseFilterMode = s.filterMode;
    readClampedInt (node, "snareNoiseFilterMode", s.snareNoiseFilterMode, 0, 2);

    readEnvelope (node, "amp", s.ampAdsr);
    readFollowingEnvelope (node, "noiseAmp", s.noiseAmpAdsr, s.ampAdsr);
    readEnvelope (node, "filter", s.filterAdsr);
    readFollowingEnvelope (node, "noiseFilter", s.noiseFilterAdsr, s.filterAdsr);

    // The one float in a voice whose range goes beyond 1.
    readFloat (node, "pitchSweepAmount", s.pitchSweepAmount, 0.0f, 48.0f);
    readFloat (node, "pitchSweepDecay", s.pitchSweepDecay);
    readFloat (node, "pitchSweepCurve", s.pitchSweepCurve);

    // Only an exact 1 selects the second target. Unlike with readFlag, a stored 2 gives 0.
    int contour = 0;
    if (readInt (node, "contourTarget", contour))
        s.contourTarget = contour == 1 ? 1 : 0;

    readFloat (node, "punch", s.punch);
    readFloat (node, "dirtCrust", s.dirtCrust);

    if (usesFuzz (v))
        readFloat (node, "dirtFuzz", s.dirtFuzz);
    else
        s.dirtFuzz = 0.0f;

    readFloat (node, "dirtDrive", s.dirtDrive);
    readFlag (node, "dirtPlacement", s.dirtPlacement);
}

// The step may already be active from the default pattern, and it stays so unless the document
// says otherwise. Timing is the exception: without its key it goes back to straight.
void readStep (const juce::ValueTree& node, tamzo::StepData& step)
{
    readBool (node, ids::active, step.active);
    readFloat (node, ids::velocity, step.velocity);
    readFloat (node, ids::pitch, step.pitch);

    int value = 0;
    // An unsupported number becomes 1, not the nearest length. Sharing value between the two reads
    // is fine because each result is used only when its key exists.
    if (readInt (node, ids::rollGlueLength, value))
        step.rollGlueLength = isGlueLength (value) ? value : 1;
    if (readInt (node, ids::rollDivision, value))
        step.rollDivision = isRollDivision (value) ? value : 1;

    const auto* timing = node.getPropertyPointer (ids::rollTiming);
    step.rollTiming = (timing != nullptr && timing->toString().equalsIgnoreCase ("swing"))
                          ? tamzo::StepData::RollTiming::swing
                          : tamzo::StepData::RollTiming::straight;
}

// Returns whether the node gave the lane a length of its own.
bool readLane (const juce::ValueTree& node, tamzo::LanePattern& lane)
{
    // Only the presence of the key counts. A stored length of 0 is clamped to 1 and still counts
    // as the lane's own length, so it is not stretched later.
    const auto hasLength = node.hasProperty (ids::activeLength);
    readClampedInt (node, ids::activeLength, lane.activeLength, 1, tamzo::maxStepsPerLane);
    readClampedInt (node, ids::complexity, lane.complexity, 0, 8);
    readBool (node, ids::muted, lane.muted);
    readBool (node, ids::solo, lane.solo);
    // A lane cannot be both; when the document sets both, solo wins.
    if (lane.muted && lane.solo)
        lane.muted = false;
    readFloat (node, ids::volume, lane.volume);
    readFloat (node, ids::pan, lane.pan);

    for (const auto& child : node)
    {
        if (! child.hasType (ids::step))
            continue;

        // A step without an index lands on step 0, and one past the end on the last step. When two
        // nodes meet on the same step, the later is read over the earlier.
        const auto s = juce::jlimit (0, tamzo::maxStepsPerLane - 1, readIndex (child, 0));
        readStep (child, lane.steps[(size_t) s]);
    }

    return hasLength;
}

// Slot of a Voice or Lane child. Trees of the eight-slot era had no tom 3: their slot 7 was
// the crash.
int targetSlot (const juce::ValueTree& child, bool eightSlotLayout)
{
    // In the eight-slot layout index 7 goes to slot 8, and tom 3 in slot 7 keeps its defaults.
    // Otherwise the index is clamped, so -1 gives 0 and 12 gives 8.
    const auto index = readIndex (child, 0);
    if (eightSlotLayout && index == 7)
        return 8;
    return juce::jlimit (0, tamzo::numVoices - 1, index);
}

void readKitDynamics (const juce::ValueTree& root, tamzo::KitDynamicState& d)
{
    readBool (root, "dynamicEnabled", d.dynamicEnabled);
    readFloat (root, "dynamicOverallAmount", d.dynamicOverallAmount);
    readFloat (root, "dynamicWeightKick", d.dynamicWeightKick);
    readFloat (root, "dynamicWeightSnare", d.dynamicWeightSnare);
    readFloat (root, "dynamicWeightToms", d.dynamicWeightToms);
    readFloat (root, "dynamicWeightClosedHat", d.dynamicWeightClosedHat);
    readFloat (root, "dynamicWeightOpenHat", d.dynamicWeightOpenHat);
    readFloat (root, "dynamicWeightClap", d.dynamicWeightClap);
    readFloat (root, "dynamicWeightCymbalCrash", d.dynamicWeightCymbalCrash);
}
} // namespace

//==============================================================================
juce::Result PLOVEKAudioProcessor::prepareStateUpdate (const juce::ValueTree& tree, PreparedStateUpdate& update) const
{
    // Checked before anything is written, so a tree of the wrong type leaves update as it was.
    // This is the only failure the method reports.
    if (! tree.isValid() || ! tree.hasType (ids::root))
        return juce::Result::fail ("Preset state is not a valid TAMZO state.");

    // Sound and pattern start from the defaults and not from the current state, so a sparse
    // document gives the same voices whatever was loaded before.
    update.voiceStates = tamzo::makeDefaultVoiceStates();
    update.kitDynamics = KitDynamicState();
    update.pattern = tamzo::makeDefaultPattern();

    {
        // Needed because names, sequencer mode, volume and swing fall back on the live members.
        // The block ends before the texture files are touched, so the spin lock is not held during
        // disk access.
        const juce::SpinLock::ScopedLockType lock (stateLock);

        update.presetName = presetName;
        update.presetCategory = presetCategory;
        update.presetSource = presetSource;
        readName (tree, ids::presetName, update.presetName);
        readName (tree, ids::presetCategory, update.presetCategory);
        readName (tree, ids::presetSource, update.presetSource);

        update.sequencerMode = sequencerMode;
        readFlag (tree, ids::sequencerMode, update.sequencerMode);

        // Tempo and time signature fall back on fixed values, 120 and 4/4, not on the current
        // ones. A stored tempo of 300 becomes 240.
        update.internalTempoBpm = 120.0;
        double tempo = 0.0;
        if (readDouble (tree, ids::internalTempoBpm, tempo))
            update.internalTempoBpm = juce::jlimit (40.0, 240.0, tempo);

        update.internalTimeSignatureNumerator = 4;
        readClampedInt (tree, ids::internalTimeSignatureNumerator, update.internalTimeSignatureNumerator, 2, 12);

        update.internalTimeSignatureDenominator = 4;
        int denominator = 4;
        // Only 2, 4 and 8 are possible; a stored 16 becomes 4.
        if (readInt (tree, ids::internalTimeSignatureDenominator, denominator))
            update.internalTimeSignatureDenominator = (denominator == 2 || denominator == 8) ? denominator : 4;

        int bars = 1;
        // patternBars decides when present, and 3 or more still means 2 bars. Without it,
        // bar2Active chooses between 1 and 2.
        if (readInt (tree, ids::patternBars, bars))
            update.pattern.patternBars = bars >= 2 ? 2 : 1;
        else
            update.pattern.patternBars = varToBool (tree.getProperty (ids::bar2Active, false)) ? 2 : 1;

        update.masterVolume = masterVolume;
        readFloat (tree, ids::masterVolume, update.masterVolume);
        update.swing = swing;
        readFloat (tree, ids::swing, update.swing);

        readKitDynamics (tree, update.kitDynamics);
    }

    // The children are counted before any is read, because what index 7 means depends on the whole
    // set.
    int voiceChildren = 0, laneChildren = 0;
    bool voiceHasSlot8 = false, laneHasSlot8 = false;
    for (const auto& child : tree)
    {
        const bool isVoice = child.hasType (ids::voice);
        const bool isLane = child.hasType (ids::lane);
        if (! isVoice && ! isLane)
            continue;

        // Compares the index as stored, before any clamping, so a stray 12 does not pass for slot
        // 8.
        const bool slot8 = readIndex (child, -1) == 8;
        if (isVoice)
        {
            ++voiceChildren;
            voiceHasSlot8 = voiceHasSlot8 || slot8;
        }
        else
        {
            ++laneChildren;
            laneHasSlot8 = laneHasSlot8 || slot8;
        }
    }

    // Exactly eight children with none at index 8 mark the eight-slot layout. Voices and lanes are
    // judged separately, so one group can be remapped while the other is not.
    const bool eightVoiceLayout = voiceChildren == 8 && ! voiceHasSlot8;
    const bool eightLaneLayout = laneChildren == 8 && ! laneHasSlot8;

    // Bit l is set once lane l has received a length from the document.
    std::uint32_t lanesWithLength = 0;
    for (const auto& child : tree)
    {
        if (child.hasType (ids::voice))
        {
            const auto v = targetSlot (child, eightVoiceLayout);
            readVoice (child, v, update.voiceStates[(size_t) v]);
        }
        else if (child.hasType (ids::lane))
        {
            const auto l = targetSlot (child, eightLaneLayout);
            if (readLane (child, update.pattern.lanes[(size_t) l]))
                lanesWithLength |= std::uint32_t { 1 } << l;
        }
    }

    // A lane keeps the length the document gives it, shorter than the pattern or not; only the
    // default lanes that stand in for missing ones (or missing lengths) cover the whole pattern.
    update.pattern.patternBars = update.pattern.patternBars >= 2 ? 2 : 1;
    // Depends on the time signature settled above, and both the length floor and the roll clean-up
    // use the result.
    const auto grid = tamzo::sequencer::makeBarGrid (update.internalTimeSignatureNumerator,
                                                     update.internalTimeSignatureDenominator);
    // The mask is inverted to pick the lanes without a length. If only lanes 0 and 1 had one, the
    // floor applies from lane 2 upwards.
    tamzo::applyLaneLengthFloor (update.pattern, tamzo::sequencer::totalStepsFor (grid, update.pattern.patternBars),
                                 ~lanesWithLength);
    // Has to follow the floor, since a lane's length limits its regions: run earlier, it would
    // clear regions beyond step 12 in a lane that is about to grow from 12 to 16.
    sanitisePatternRollRegions (update.pattern, grid.stepsPerBar);

    // A texture that cannot be read now keeps its path and amount, so a save in the meantime
    // loses nothing and the next load or restore that finds the file plays it again; only the
    // sample slot stays empty, and the voice plays without it.
    for (int v = 0; v < numVoices; ++v)
    {
        if (! usesTexture (v) || presetManager == nullptr)
            continue;

        // The trimmed text is used only for the lookup; the stored path stays as it was read.
        const auto path = update.voiceStates[(size_t) v].textureFilePath.trim();
        if (path.isEmpty())
            continue;

        const auto file = presetManager->resolveTexturePath (path);
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            continue;

        auto& slot = update.textures[(size_t) v];
        // A failed load empties the slot, so nothing half-filled is passed on, and the update as a
        // whole still succeeds.
        if (loadTextureSample (file, path, slot).failed())
            slot = {};
    }

    return juce::Result::ok();
}

//==============================================================================
void PLOVEKAudioProcessor::sanitisePatternRollRegions (Pattern& pattern, int stepsPerBar)
{
    // The lower limit of 1 also keeps nextBarBoundary from dividing by zero.
    const auto barSteps = juce::jlimit (1, 28, stepsPerBar);
    const auto patternSteps = pattern.patternBars >= 2 ? barSteps * 2 : barSteps;

    for (auto& lane : pattern.lanes)
    {
        const auto length = lane.activeLength;
        // Regions may only lie within the steps that are both in the lane and in the pattern. A
        // lane of 20 in a 16-step pattern gets a bound of 16, yet its activeLength stays 20.
        const auto bound = length <= 0 ? 1 : std::min ({ length, patternSteps, tamzo::maxStepsPerLane });
        lane.activeLength = juce::jlimit (1, tamzo::maxStepsPerLane, length);

        auto& steps = lane.steps;
        // Done for all steps first, so the comparisons below meet only supported lengths or 1.
        for (auto& step : steps)
        {
            if (! isGlueLength (step.rollGlueLength))
                step.rollGlueLength = 1;
            if (! isRollDivision (step.rollDivision))
                step.rollDivision = 1;
        }

        // Only the glue is cleared; the notes behind the bound keep their other values.
        for (int s = bound; s < tamzo::maxStepsPerLane; ++s)
            steps[(size_t) s].rollGlueLength = 1;

        // Gives the first step of the following bar. With 16 steps per bar, step 5 gives 16 and
        // step 16 gives 32.
        auto nextBarBoundary = [barSteps] (int step) { return (step / barSteps + 1) * barSteps; };

        // Goes upwards, so regions before i already have their final length while later ones still
        // hold the stored one. With 16 steps, a length of 4 at step 12 and of 2 at step 15, the
        // first is cut to 3 to end before 15, and the second to 1 by the bar end.
        for (int i = 0; i < bound; ++i)
        {
            // A region may not cross a bar line or the bound: at step 14 of a 16-step bar at most
            // 2 steps remain.
            auto limit = juce::jlimit (1, 8, std::min (nextBarBoundary (i), bound) - i);

            // A later region start always wins: earlier regions end before it.
            for (int k = 0; k < bound; ++k)
            {
                const auto glue = steps[(size_t) k].rollGlueLength;
                if (k == i || ! isGlueLength (glue))
                    continue;

                if (k < i)
                {
                    const auto regionEnd = std::min ({ nextBarBoundary (k), bound, k + glue });
                    if (i < regionEnd)
                        limit = 1;
                }
                else
                {
                    // Only the start of the later region matters here, not how long it will turn
                    // out to be.
                    limit = std::min (limit, k - i);
                }
            }

            // The limit never falls below 1, and that is what lets the loop below come to an end.
            limit = juce::jlimit (1, 8, limit);

            auto& glue = steps[(size_t) i].rollGlueLength;
            if (! isGlueLength (glue))
            {
                glue = 1;
                continue;
            }

            // Steps down through the supported lengths until one fits, so the result can be
            // shorter than the limit: 8 with a limit of 5 goes to 6 and then to 4.
            while (glue > limit)
            {
                switch (glue)
                {
                    case 8: glue = 6; break;
                    case 6: glue = 4; break;
                    case 4: glue = 3; break;
                    case 3: glue = 2; break;
                    default: glue = 1; break;
                }
            }
        }
    }
}
