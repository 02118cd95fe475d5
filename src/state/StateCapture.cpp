/*
 * Copies the processor's live state into a new ValueTree: names, sequencer settings and kit
 * dynamics become properties of the root, and each voice slot adds one voice child and one lane
 * child. captureCurrentStateSnapshot holds stateLock throughout and hands the parts to the helpers
 * in tamzo::state. The helpers do no range clamping; that happens in prepareStateUpdate, which
 * reads the same keys back, so a key renamed on one side must be renamed on the other.
 */
#include "processor/PluginProcessor.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tamzo::state
{
namespace
{
// Together with usesFuzz this splits slots 0 to 8 into two groups without overlap. The reader
// holds the same split, and the two copies must stay equal, or an amount would be saved and then
// read back as 0.
bool usesMetal (int voice) noexcept { return voice == 2 || voice == 3 || voice == 4 || voice == 8; }
bool usesFuzz (int voice) noexcept { return voice == 0 || voice == 1 || voice == 5 || voice == 6 || voice == 7; }

void setDouble (juce::ValueTree& node, const char* key, float value)
{
    // A var holds floating-point numbers as double. Widening a float is exact, so narrowing it
    // again on load gives back the same float. The null argument means the change is not recorded
    // for undo.
    node.setProperty (key, (double) value, nullptr);
}

void appendEnvelope (juce::ValueTree& node, const char* prefix, const AdsrSettings& adsr)
{
    // The prefix and a fixed suffix form the key, so "noiseAmp" gives "noiseAmpAttack".
    // readEnvelope and readFollowingEnvelope build their keys in the same way.
    const juce::String p (prefix);
    node.setProperty (p + "Attack", (double) adsr.attack, nullptr);
    node.setProperty (p + "Decay", (double) adsr.decay, nullptr);
    node.setProperty (p + "Sustain", (double) adsr.sustain, nullptr);
    node.setProperty (p + "Release", (double) adsr.release, nullptr);
}

int storedGlueLength (int value) noexcept
{
    // A length outside the set is stored as 1, meaning no glued region, and is not rounded to a
    // neighbour: 5 becomes 1, not 4.
    return (value == 2 || value == 3 || value == 4 || value == 6 || value == 8) ? value : 1;
}

int storedRollDivision (int value) noexcept
{
    // Accepts the glue lengths and also 16; 12, for example, is stored as 1.
    return (value == 2 || value == 3 || value == 4 || value == 6 || value == 8 || value == 16) ? value : 1;
}
} // namespace

void writeLane (juce::ValueTree& laneNode, const LanePattern& lane)
{
    namespace ids = StateTreeIds;
    laneNode.setProperty (ids::activeLength, lane.activeLength, nullptr);
    laneNode.setProperty (ids::complexity, lane.complexity, nullptr);
    laneNode.setProperty (ids::muted, lane.muted, nullptr);
    laneNode.setProperty (ids::solo, lane.solo, nullptr);
    laneNode.setProperty (ids::volume, (double) lane.volume, nullptr);
    laneNode.setProperty (ids::pan, (double) lane.pan, nullptr);
    // Properties overwrite themselves when set again, but children would pile up, so a node that
    // already holds steps is emptied first.
    laneNode.removeAllChildren (nullptr);

    // All steps are written, also those past activeLength, so shortening a lane does not lose the
    // notes behind its end.
    for (int s = 0; s < maxStepsPerLane; ++s)
    {
        const auto& step = lane.steps[(size_t) s];
        juce::ValueTree stepNode (ids::step);
        stepNode.setProperty (ids::index, s, nullptr);
        stepNode.setProperty (ids::active, step.active, nullptr);
        stepNode.setProperty (ids::velocity, (double) step.velocity, nullptr);
        stepNode.setProperty (ids::pitch, (double) step.pitch, nullptr);
        stepNode.setProperty (ids::rollGlueLength, storedGlueLength (step.rollGlueLength), nullptr);
        stepNode.setProperty (ids::rollDivision, storedRollDivision (step.rollDivision), nullptr);
        // Stored as text. The reader takes "swing" in any letter case and treats other text as
        // straight.
        stepNode.setProperty (ids::rollTiming,
                              step.rollTiming == StepData::RollTiming::swing ? "swing" : "straight",
                              nullptr);
        laneNode.appendChild (stepNode, nullptr);
    }
}

void appendSequencerSettings (juce::ValueTree& tree, int sequencerMode, double internalTempoBpm,
                              int timeSignatureNumerator, int timeSignatureDenominator, int patternBars)
{
    namespace ids = StateTreeIds;
    tree.setProperty (ids::sequencerMode, sequencerMode, nullptr);
    tree.setProperty (ids::internalTempoBpm, internalTempoBpm, nullptr);
    tree.setProperty (ids::internalTimeSignatureNumerator, timeSignatureNumerator, nullptr);
    tree.setProperty (ids::internalTimeSignatureDenominator, timeSignatureDenominator, nullptr);
    tree.setProperty (ids::patternBars, patternBars, nullptr);
}

// Returns the first child of this type with this index, or appends a new one. A ValueTree is a
// handle to shared data, so what the caller sets on the returned child also shows up under the
// parent.
juce::ValueTree getOrCreateIndexedChild (juce::ValueTree& parent, const juce::Identifier& type, int index)
{
    // The fallback of -1 keeps a child without an index from being mistaken for slot 0.
    for (auto child : parent)
        if (child.hasType (type) && varToInt (child.getProperty (StateTreeIds::index, -1)) == index)
            return child;

    juce::ValueTree child (type);
    child.setProperty (StateTreeIds::index, index, nullptr);
    parent.appendChild (child, nullptr);
    return child;
}

// Builds a voice node that has no parent yet; the caller appends it. The clap spread comes in as
// an argument because the caller may take it from a parameter instead of from state.clapSpread.
juce::ValueTree makeVoiceStateSnapshot (const DrumVoiceState& state, int index, float clapSpread)
{
    juce::ValueTree node (StateTreeIds::voice);
    node.setProperty (StateTreeIds::index, index, nullptr);

    node.setProperty ("osc1Waveform", state.osc1Waveform, nullptr);
    node.setProperty ("osc1Quant", state.osc1Quant, nullptr);
    setDouble (node, "osc1Frequency", state.osc1Frequency);
    node.setProperty ("osc2Waveform", state.osc2Waveform, nullptr);
    node.setProperty ("osc2Quant", state.osc2Quant, nullptr);
    setDouble (node, "osc2Frequency", state.osc2Frequency);
    node.setProperty ("noiseType", state.noiseType, nullptr);
    setDouble (node, "fmAmount", state.fmAmount);
    setDouble (node, "noiseFmAmount", state.noiseFmAmount);
    // The snare's wires are driven by its noise FM amount; the stored field only follows it.
    setDouble (node, "snareWires", index == 1 ? state.noiseFmAmount : state.snareWires);
    node.setProperty ("hardSync", state.hardSync, nullptr);
    setDouble (node, "blendOsc1", state.blendOsc1);
    setDouble (node, "blendOsc2", state.blendOsc2);
    setDouble (node, "blendNoise", state.blendNoise);
    // The key is left out for the other voices, for which readVoice sets the amount to 0 in any
    // case. dirtFuzz below works the same way with the opposite group.
    if (usesMetal (index))
        setDouble (node, "metalAmount", state.metalAmount);
    setDouble (node, "textureAmount", state.textureAmount);
    setDouble (node, "clapBody", state.clapBody);
    setDouble (node, "clapSnap", state.clapSnap);
    setDouble (node, "clapSpread", clapSpread);
    node.setProperty ("textureFilePath", state.textureFilePath, nullptr);
    node.setProperty ("useLegacyCymbalDSP", state.useLegacyCymbalDSP, nullptr);
    node.setProperty ("chokeEnabled", state.chokeEnabled, nullptr);
    setDouble (node, "masterPitch", state.masterPitch);
    setDouble (node, "masterVolume", state.masterVolume);
    setDouble (node, "masterPan", state.masterPan);
    setDouble (node, "filterCutoff", state.filterCutoff);
    setDouble (node, "filterRes", state.filterRes);
    setDouble (node, "filterEnvAmount", state.filterEnvAmount);
    node.setProperty ("filterMode", state.filterMode, nullptr);
    node.setProperty ("snareFilterTarget", state.snareFilterTarget, nullptr);
    setDouble (node, "snareOscFilterCutoff", state.snareOscFilterCutoff);
    setDouble (node, "snareOscFilterRes", state.snareOscFilterRes);
    node.setProperty ("snareOscFilterMode", state.snareOscFilterMode, nullptr);
    setDouble (node, "snareNoiseFilterCutoff", state.snareNoiseFilterCutoff);
    setDouble (node, "snareNoiseFilterRes", state.snareNoiseFilterRes);
    node.setProperty ("snareNoiseFilterMode", state.snareNoiseFilterMode, nullptr);
    appendEnvelope (node, "amp", state.ampAdsr);
    // The noise envelopes are written in full even when they equal their leaders. On load a
    // missing key would copy the leader, so leaving one out would lose a difference between the
    // two.
    appendEnvelope (node, "noiseAmp", state.noiseAmpAdsr);
    appendEnvelope (node, "filter", state.filterAdsr);
    appendEnvelope (node, "noiseFilter", state.noiseFilterAdsr);
    setDouble (node, "pitchSweepAmount", state.pitchSweepAmount);
    setDouble (node, "pitchSweepDecay", state.pitchSweepDecay);
    setDouble (node, "pitchSweepCurve", state.pitchSweepCurve);
    node.setProperty ("contourTarget", state.contourTarget, nullptr);
    setDouble (node, "punch", state.punch);
    setDouble (node, "dirtCrust", state.dirtCrust);
    if (usesFuzz (index))
        setDouble (node, "dirtFuzz", state.dirtFuzz);
    setDouble (node, "dirtDrive", state.dirtDrive);
    node.setProperty ("dirtPlacement", state.dirtPlacement, nullptr);
    return node;
}

void appendKitDynamics (juce::ValueTree& tree, const KitDynamicState& dynamics)
{
    // These keys sit directly on the root beside the other scalars, where readKitDynamics looks
    // for them.
    tree.setProperty ("dynamicEnabled", dynamics.dynamicEnabled, nullptr);
    setDouble (tree, "dynamicOverallAmount", dynamics.dynamicOverallAmount);
    setDouble (tree, "dynamicWeightKick", dynamics.dynamicWeightKick);
    setDouble (tree, "dynamicWeightSnare", dynamics.dynamicWeightSnare);
    setDouble (tree, "dynamicWeightToms", dynamics.dynamicWeightToms);
    setDouble (tree, "dynamicWeightClosedHat", dynamics.dynamicWeightClosedHat);
    setDouble (tree, "dynamicWeightOpenHat", dynamics.dynamicWeightOpenHat);
    setDouble (tree, "dynamicWeightClap", dynamics.dynamicWeightClap);
    setDouble (tree, "dynamicWeightCymbalCrash", dynamics.dynamicWeightCymbalCrash);
}
} // namespace tamzo::state

// Takes stateLock itself, and juce::SpinLock is not re-entrant, so a caller that already holds the
// lock would spin forever.
juce::ValueTree PLOVEKAudioProcessor::captureCurrentStateSnapshot() const
{
    namespace ids = StateTreeIds;
    juce::ValueTree root (ids::root);

    // One lock for the whole picture, so voices, pattern and scalars belong together.
    const juce::SpinLock::ScopedLockType lock (stateLock);

    root.setProperty (ids::presetName, presetName, nullptr);
    root.setProperty (ids::presetCategory, presetCategory, nullptr);
    // The plugin name and version are fixed texts that go out with the state; prepareStateUpdate
    // does not read them back.
    root.setProperty (ids::presetPluginName, "TAMZO", nullptr);
    root.setProperty (ids::presetVersion, "1.0.0", nullptr);
    root.setProperty (ids::presetSource, presetSource, nullptr);
    // The bar count belongs to the pattern but is stored on the root with the time signature,
    // because it applies to all lanes at once.
    tamzo::state::appendSequencerSettings (root, sequencerMode, internalTempoBpm, internalTimeSignatureNumerator,
                                           internalTimeSignatureDenominator, pattern.patternBars);
    root.setProperty (ids::masterVolume, (double) masterVolume, nullptr);
    root.setProperty (ids::swing, (double) swing, nullptr);
    tamzo::state::appendKitDynamics (root, kitDynamics);

    for (int i = 0; i < numVoices; ++i)
    {
        const auto& voice = voiceStates[(size_t) i];
        auto spread = voice.clapSpread;
        // For slot 4 the live parameter wins over the copy in voiceStates. Without a parameter the
        // stored spread is used.
        if (i == 4 && clapSpreadParameter != nullptr)
            spread = clapSpreadParameter->get();

        root.appendChild (tamzo::state::makeVoiceStateSnapshot (voice, i, spread), nullptr);

        // The root is new, so no lane with this index exists and one is appended here, still
        // empty. writeLane then fills it through the shared handle. Voices and lanes end up
        // alternating, which does no harm since the reader goes by type and index. The child with
        // index 8 also tells the reader that this is not the eight-slot layout.
        auto laneNode = tamzo::state::getOrCreateIndexedChild (root, ids::lane, i);
        tamzo::state::writeLane (laneNode, pattern.lanes[(size_t) i]);
    }

    return root;
}
