#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

namespace
{
namespace ids = StateTreeIds;

// The host program a restored state corresponds to: the INIT program (listed last), a factory
// patch found by its id, or, for a factory source without a known id, by its name; -1 otherwise.
int programIndexForRestoredState (const TamzoPresetManager& library, const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return -1;

    const auto source = tree[ids::presetSource].toString().trim();
    const auto id = tree[ids::presetId].toString().trim();
    const auto name = tree[ids::presetName].toString().trim();

    const auto& factory = library.factoryPresets;
    const auto initIndex = library.initPresetIndex;
    const auto factoryBeforeInit = juce::jlimit (0, (int) factory.size(), initIndex);

    if (juce::isPositiveAndBelow (initIndex, (int) factory.size()) && factory[(size_t) initIndex].isInit
        && (source.equalsIgnoreCase ("init") || (id.isNotEmpty() && id == factory[(size_t) initIndex].presetId)))
        return (int) library.getHostVisiblePresets().size();

    if (initIndex > 0 && id.isNotEmpty())
    {
        for (int i = 0; i < factoryBeforeInit; ++i)
            if (factory[(size_t) i].presetId == id)
                return i;
        return -1;
    }

    if (source.startsWithIgnoreCase ("factory"))
        for (int i = 0; i < factoryBeforeInit; ++i)
            if (factory[(size_t) i].name.equalsIgnoreCase (name))
                return i;

    return -1;
}
} // namespace

//==============================================================================
bool PLOVEKAudioProcessor::applyStateSnapshot (const juce::ValueTree& tree, bool notifyHost)
{
    // Parsing reads files and decodes textures: it runs before the lock is taken.
    auto update = std::make_unique<PreparedStateUpdate>();
    if (prepareStateUpdate (tree, *update).failed())
        return false;

    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        voiceStates = update->voiceStates;
        kitDynamics = update->kitDynamics;
        pattern = update->pattern;
        sequencerMode = update->sequencerMode;
        internalTempoBpm = update->internalTempoBpm;
        internalTimeSignatureNumerator = update->internalTimeSignatureNumerator;
        internalTimeSignatureDenominator = update->internalTimeSignatureDenominator;
        masterVolume = update->masterVolume;
        swing = update->swing;
        presetName = update->presetName.isNotEmpty() ? update->presetName : juce::String ("Manual");
        presetCategory = update->presetCategory;
        presetSource = update->presetSource.isNotEmpty() ? update->presetSource : juce::String ("manual");
    }

    syncAutomationParametersFromState (notifyHost);

    // Every slot is published, the empty ones too, so a voice without a texture stops playing
    // the sample it had.
    publishLoadedTextureSamples (std::move (update->textures));
    sendChangeMessage();
    return true;
}

juce::ValueTree PLOVEKAudioProcessor::canonicalKitStateForPersistence (const juce::ValueTree& kitTree) const
{
    PreparedStateUpdate update;
    if (prepareStateUpdate (kitTree, update).failed())
        return {};

    juce::ValueTree root (ids::root);
    tamzo::state::appendKitDynamics (root, update.kitDynamics);

    // Each voice writes its own clap spread: a kit on disk never depends on a host parameter.
    for (int i = 0; i < numVoices; ++i)
    {
        const auto& voice = update.voiceStates[(size_t) i];
        root.appendChild (tamzo::state::makeVoiceStateSnapshot (voice, i, voice.clapSpread), nullptr);
    }

    return root;
}

juce::ValueTree PLOVEKAudioProcessor::canonicalSequenceStateForPersistence (const juce::ValueTree& tree) const
{
    if (! tree.hasType (ids::root))
        return {};

    // Voices are left out: reading them would load their textures, and the sequence needs none.
    juce::ValueTree lanesOnly (ids::root);
    lanesOnly.copyPropertiesFrom (tree, nullptr);
    for (const auto& child : tree)
        if (child.hasType (ids::lane))
            lanesOnly.appendChild (child.createCopy(), nullptr);

    PreparedStateUpdate update;
    if (prepareStateUpdate (lanesOnly, update).failed())
        return {};

    // Written as capture writes them, so a sequence equals the live one exactly when it sounds the same.
    juce::ValueTree root (ids::root);
    tamzo::state::appendSequencerSettings (root, update.sequencerMode, update.internalTempoBpm,
                                           update.internalTimeSignatureNumerator,
                                           update.internalTimeSignatureDenominator, update.pattern.patternBars);
    root.setProperty (ids::swing, (double) update.swing, nullptr);

    for (int i = 0; i < numVoices; ++i)
    {
        juce::ValueTree lane (ids::lane);
        lane.setProperty (ids::index, i, nullptr);
        tamzo::state::writeLane (lane, update.pattern.lanes[(size_t) i]);
        root.appendChild (lane, nullptr);
    }

    return root;
}

//==============================================================================
void PLOVEKAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Host changes the audio thread has not applied yet belong in the saved state too, and the
    // host learns of every parameter a settling write moved, so it holds what is saved.
    applyAllAutomationBindingsToState();

    auto tree = captureCurrentStateSnapshot();

    if (presetManager != nullptr && tree.hasType (ids::root))
    {
        const auto identity = presetManager->getHostStateIds();
        const auto& patchId = identity.presetId;
        const auto& kitId = identity.linkedKitId;
        const auto& sequenceId = identity.linkedSequenceId;

        if (patchId.isNotEmpty())
            tree.setProperty (ids::presetId, patchId, nullptr);
        if (kitId.isNotEmpty())
            tree.setProperty (ids::linkedKitId, kitId, nullptr);
        if (sequenceId.isNotEmpty())
            tree.setProperty (ids::linkedSequenceId, sequenceId, nullptr);
    }

    if (const auto xml = tree.createXml())
        tamzo::state::writeStateBlob (*xml, destData);
}

void PLOVEKAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreHostState (data, sizeInBytes);
}

bool PLOVEKAudioProcessor::restoreHostState (const void* data, int sizeInBytes)
{
    const auto xml = tamzo::state::readStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (ids::root.toString()))
        return false;

    auto tree = tamzo::state::stateTreeFromXml (*xml);

    // The library ids go back into every later blob: one longer than any id is no id.
    for (const auto* key : { &ids::presetId, &ids::linkedKitId, &ids::linkedSequenceId })
        if (tree[*key].toString().length() > tamzo::state::StateTextLimits::maxNameLength)
            tree.removeProperty (*key, nullptr);

    // A tree the state model does not take was not loaded: the program and the library origins
    // stay with the state that is still playing.
    if (! applyStateSnapshot (tree, false))
        return false;

    if (presetManager == nullptr)
        return true;

    presetManager->restoreWorkingOriginsForHostState (tree);

    const auto programIndex = programIndexForRestoredState (*presetManager, tree);
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        currentProgramIndex = programIndex;
    }

    if (wrapperType == wrapperType_AudioUnit && programIndex >= 0)
        updateHostDisplay (ChangeDetails().withProgramChanged (true));

    return true;
}
