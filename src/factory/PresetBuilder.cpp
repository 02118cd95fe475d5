/*
 * Writes voices, lanes and steps into a patch tree as indexed children, with steps nested under
 * their lane. The setters check their numbers first, then fetch or create the child and set its
 * properties, and they return the builder even when they refuse, so a chain of calls goes on. The
 * kit-wide helpers are loops over those setters and inherit the same checks. Edits pass no undo
 * manager, so they cannot be undone through one.
 */
#include "factory/PresetBuilder.h"

#include "factory/FactoryPreset.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "state/StateTypes.h"

namespace
{
constexpr int numLanes = tamzo::numVoices;

// The cast turns a negative number into a very large one, so a single comparison rejects both
// ends, including the -1 that laneNameToIndex gives for an unknown name.
bool isLane (int index) noexcept { return (unsigned int) index < (unsigned int) numLanes; }
bool isStep (int index) noexcept { return (unsigned int) index < (unsigned int) tamzo::maxStepsPerLane; }
bool hasMetal (int voice) noexcept { return voice == 2 || voice == 3 || voice == 4 || voice == 8; }

juce::ValueTree stepNode (juce::ValueTree& root, int lane, int step)
{
    auto laneNode = tamzo::state::getOrCreateIndexedChild (root, StateTreeIds::lane, lane);
    return tamzo::state::getOrCreateIndexedChild (laneNode, StateTreeIds::step, step);
}
} // namespace

namespace tamzo
{
int laneNameToIndex (const juce::String& drumName)
{
    // "Tom 1" is reduced to "TOM1" and gives 5. The whole key has to match, so "HHOPEN" is not
    // taken for "HH", and a name with no letters or digits gives -1.
    juce::String key;
    for (auto c : drumName.toUpperCase())
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            key << juce::String::charToString (c);

    static const std::pair<const char*, int> names[] = {
        { "KICK", 0 }, { "SNARE", 1 }, { "HH", 2 }, { "HHOPEN", 3 }, { "CLAP", 4 },
        { "TOM1", 5 }, { "TOM2", 6 }, { "TOM3", 7 }, { "CRASH", 8 }, { "CYMBAL", 8 },
    };

    for (const auto& [name, lane] : names)
        if (key == name)
            return lane;

    return -1;
}
} // namespace tamzo

PresetBuilder& PresetBuilder::setVoiceProperty (int voiceIndex, const juce::String& key, const juce::var& value)
{
    if (! isLane (voiceIndex) || (key == "metalAmount" && ! hasMetal (voiceIndex)))
        return *this;

    tamzo::state::getOrCreateIndexedChild (state, StateTreeIds::voice, voiceIndex)
        .setProperty (juce::Identifier (key), value, nullptr);
    return *this;
}

PresetBuilder& PresetBuilder::setLaneProperty (int laneIndex, const juce::String& key, const juce::var& value)
{
    if (! isLane (laneIndex))
        return *this;

    tamzo::state::getOrCreateIndexedChild (state, StateTreeIds::lane, laneIndex)
        .setProperty (juce::Identifier (key), value, nullptr);
    return *this;
}

// The limited values are stored as doubles, so a velocity of 1.2 is kept as 1.0. They are written
// for inactive steps as well.
PresetBuilder& PresetBuilder::setStep (int laneIndex, int stepIndex, bool active, float velocity, float pitch)
{
    if (! isLane (laneIndex) || ! isStep (stepIndex))
        return *this;

    auto step = stepNode (state, laneIndex, stepIndex);
    step.setProperty (StateTreeIds::active, active, nullptr);
    step.setProperty (StateTreeIds::velocity, (double) juce::jlimit (0.0f, 1.0f, velocity), nullptr);
    step.setProperty (StateTreeIds::pitch, (double) juce::jlimit (0.0f, 1.0f, pitch), nullptr);
    return *this;
}

// Overwrites these properties on each step and removes no children, so any other property a step
// carries survives.
PresetBuilder& PresetBuilder::clearPattern()
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        for (int s = 0; s < tamzo::maxStepsPerLane; ++s)
        {
            setStep (lane, s, false, 0.8f);

            // setStep has already created this node; it is fetched again because the roll
            // properties are not among those setStep writes.
            auto step = stepNode (state, lane, s);
            step.setProperty (StateTreeIds::rollGlueLength, 1, nullptr);
            step.setProperty (StateTreeIds::rollDivision, 1, nullptr);
            step.setProperty (StateTreeIds::rollTiming, "straight", nullptr);
        }
    }
    return *this;
}

namespace tamzo::factory
{
// Writes one key per voice and leaves the other dirt key as it was. The table needs an entry for
// each voice: a missing one would be a null pointer.
void setKitDirtAmount (PresetBuilder& builder, const juce::var& amount)
{
    // Fuzz is what the drums with a body use; the others have only drive.
    static constexpr const char* keyForVoice[numLanes] = { "dirtFuzz", "dirtFuzz", "dirtDrive", "dirtDrive", "dirtDrive",
                                                           "dirtFuzz", "dirtFuzz", "dirtFuzz", "dirtDrive" };
    for (int v = 0; v < numLanes; ++v)
        builder.setVoiceProperty (v, keyForVoice[v], amount);
}

void setAllLaneComplexity (PresetBuilder& builder, int complexity)
{
    for (int lane = 0; lane < numLanes; ++lane)
        builder.setLaneProperty (lane, "complexity", complexity);
}

void setAllLaneLengths (PresetBuilder& builder, int length)
{
    for (int lane = 0; lane < numLanes; ++lane)
        builder.setLaneProperty (lane, "activeLength", length);
}
} // namespace tamzo::factory
