/*
 * Carries the browser's selected row either into the live state or onto the preview voices. A load
 * stops the current audition, hands the row to the preset manager or, for a sequence, to the
 * processor, and then either reports an error and stays open or tells the editor and closes. An
 * audition instead builds a complete state tree, merging kits, sequences and drums into a snapshot
 * of the live state, has the processor prepare it, and plays the result. Both paths work on a
 * copied row, take the lane from laneForSave and build drum trees with makeDrumState.
 */
#include "ui/browser/PresetBrowserComponent.h"

#include "library/PresetDocuments.h"
#include "processor/PluginProcessor.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "ui/browser/PresetMetadataSnapshot.h"
#include "ui/browser/PresetPreviewRequest.h"

#include <optional>

// The browser's side of a load and an audition: the selected row goes into the live state through
// the preset library, or plays on the processor's preview voices beside the live sound.

namespace
{
using FileType = TamzoPresetManager::PresetFileType;

const juce::String notAValidSequence { "Sequence preset is not a valid TAMZO state." };

// The selected row of a list, copied: the drum list is rebuilt by the next call that asks for it.
std::optional<PresetBrowserComponent::BrowserItem> selectedRow (const std::vector<PresetBrowserComponent::BrowserItem>& items,
                                                                int selectedIndex)
{
    // An empty list fails the second test even at index 0, and a heading counts as no selection,
    // so callers need only check for an empty optional.
    if (selectedIndex < 0 || selectedIndex >= (int) items.size() || items[(size_t) selectedIndex].isHeader)
        return std::nullopt;
    return items[(size_t) selectedIndex];
}

bool isStateTree (const juce::ValueTree& tree) { return tree.isValid() && tree.hasType (StateTreeIds::root); }

// An empty string stands for success throughout loadSelectedItem. This is unambiguous because
// juce::Result::fail puts a text of its own in place of an empty message.
juce::String errorOf (const juce::Result& result) { return result.failed() ? result.getErrorMessage() : juce::String(); }

// The live state with the voice of `lane` replaced by `voice`.
juce::ValueTree withVoiceOnLane (const juce::ValueTree& live, juce::ValueTree voice, int lane)
{
    // A ValueTree is a handle to shared data, so without this copy the edits below would reach the
    // caller's tree.
    auto tree = live.createCopy();
    // Runs backwards because removing a child shifts those after it: once child 3 is gone, the old
    // child 4 sits at 3, and a forward loop would step over it.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        if (child.hasType (StateTreeIds::voice) && tamzo::state::varToInt (child.getProperty (StateTreeIds::index, -1)) == lane)
            tree.removeChild (i, nullptr);
    }
    // The voice must have no parent when it is appended, so the caller passes a copy. It lands at
    // the end of the tree, which means voices are to be found by their index property, not by
    // their position.
    voice.setProperty (StateTreeIds::index, lane, nullptr);
    tree.appendChild (voice, nullptr);
    return tree;
}
} // namespace

juce::ValueTree PresetBrowserComponent::makeDrumState (const BrowserItem& item, int lane) const
{
    // The source lane is where the voice is read from, the target lane where it goes. A row with
    // sourceVoiceIndex 2 loaded on lane 5 reads voice 2, sets its index to 5 and records 2 as the
    // source. A row without a valid source lane is read at the target lane.
    const auto source = juce::isPositiveAndBelow (item.sourceVoiceIndex, tamzo::numVoices) ? item.sourceVoiceIndex : lane;
    const auto state = readBrowserItemState (*processor.presetManager, item, tamzo::presets::AssetKind::Drum);
    auto drum = extractBrowserVoiceState (state, source);
    // When no voice was extracted the tree keeps zero children, which is how loadSelectedItem
    // recognises a row it cannot load.
    if (drum.getNumChildren() > 0)
        drum.getChild (0).setProperty (StateTreeIds::index, lane, nullptr);

    // The id the file holds now, which may no longer be the one the row was listed with.
    drum.setProperty (StateTreeIds::drumId, tamzo::presets::assetIdForBrowserItem (state, tamzo::presets::AssetKind::Drum, item.id), nullptr);
    drum.setProperty (StateTreeIds::presetName, tamzo::presets::assetDisplayName (state, item.name), nullptr);
    drum.setProperty (StateTreeIds::presetSourceDrumIndex, source, nullptr);
    // The type comes from the source lane, not the target, and its spaces become underscores so
    // that a label of several words is stored as one.
    drum.setProperty (StateTreeIds::presetSourceDrumType,
                      drumTypeLabels[browserDrumTypeForLane (source)].replaceCharacter (' ', '_'), nullptr);
    return drum;
}

juce::ValueTree PresetBrowserComponent::stateOf (const BrowserItem& item) const
{
    using tamzo::presets::AssetKind;
    // The kind follows the current tab, not the row, so a row must be passed while its own tab is
    // showing.
    const auto kind = currentTab == BrowserTab::kits        ? AssetKind::Kit
                      : currentTab == BrowserTab::sequences ? AssetKind::Sequence
                      : currentTab == BrowserTab::drums     ? AssetKind::Drum
                                                            : AssetKind::Patch;
    return readBrowserItemState (*processor.presetManager, item, kind);
}

void PresetBrowserComponent::loadSelectedItem()
{
    const auto row = selectedRow (getActiveItems(), currentTabState().selectedIndex);
    if (! row.has_value())
        return;

    // Done before anything is loaded, so the audition ends even if the load then fails.
    stopPreview();
    auto& manager = *processor.presetManager;
    juce::String error;

    switch (currentTab)
    {
        case BrowserTab::patches:
            // Factory rows are loaded by their position in the factory list. User rows carry -1
            // there and go through their file. The factory call returns only a bool, so its error
            // text is supplied here.
            if (row->factoryIndex >= 0)
                error = manager.loadFactoryPreset (row->factoryIndex, true) ? juce::String() : "Factory preset failed to load.";
            else
                error = errorOf (manager.loadBrowsablePresetFile (row->filePath));
            break;

        case BrowserTab::kits:
            error = errorOf (manager.applyKitState (stateOf (*row)));
            break;

        case BrowserTab::drums:
        {
            const auto lane = laneForSave();
            const auto drum = makeDrumState (*row, lane);
            if (drum.getNumChildren() > 0)
                error = errorOf (manager.applyDrumState (lane, drum));
            else
                error = "Selected drum item has no valid " + drumTypeLabels[laneDrumType] + " voice.";
            break;
        }

        case BrowserTab::sequences:
        {
            // Only a state the processor took may name the sequence as the live one: a later save
            // over that origin would otherwise write the old pattern into the sequence's file.
            const auto sequence = stateOf (*row);
            // The tests run in this order so that an invalid tree is never merged. A missing
            // callback counts as a refusal.
            if (! isStateTree (sequence) || applySequenceState == nullptr
                || ! applySequenceState (tamzo::presets::mergeSnapshotForPresetType (processor.captureCurrentStateSnapshot(),
                                                                                     sequence, FileType::Sequence)))
            {
                error = notAValidSequence;
                break;
            }
            juce::File file;
            bool isFactory = false;
            manager.findAssetState (FileType::Sequence, sequence.getProperty (StateTreeIds::sequenceId).toString(),
                                    &file, &isFactory);
            manager.rememberLoadedAssetOrigin (FileType::Sequence, sequence, file, isFactory, -1, {});
            break;
        }
    }

    // On failure the browser stays open with its selection, and neither onItemLoaded nor onClose
    // is raised.
    if (error.isNotEmpty())
    {
        if (showFailure != nullptr)
            showFailure ("LOAD FAILED", error);
        return;
    }

    if (currentTab == BrowserTab::patches)
        processor.setCurrentPresetIdentity (row->name, row->category, row->isUser ? "user" : "factory",
                                            row->isUser ? -1 : row->factoryIndex);

    // Raised before close(), so a listener hears of the loaded row before it hears that the
    // browser has gone.
    if (onItemLoaded != nullptr)
        onItemLoaded (currentTab, &*row);
    close();
}

void PresetBrowserComponent::previewSelectedItem()
{
    const auto row = selectedRow (getActiveItems(), currentTabState().selectedIndex);
    if (! row.has_value())
        return;

    const auto key = getPreviewKeyForItem (*row);
    const bool drums = currentTab == BrowserTab::drums;
    // Asking again for the row that is looping switches it off. Drums are left out, so each
    // request strikes the drum anew. The tab is compared too, since rows of two tabs could share a
    // key.
    if (! drums && isPreviewing && previewTab == currentTab && previewKey == key)
    {
        stopPreview();
        repaintOverlay();
        return;
    }
    // A drum audition leaves isPreviewing false but sets previewKey, so the key has to be tested
    // as well to stop it.
    if (isPreviewing || previewKey.isNotEmpty())
        stopPreview();

    const auto fail = [this] (const juce::String& message)
    {
        if (showFailure != nullptr)
            showFailure ("PREVIEW FAILED", message);
    };

    auto& manager = *processor.presetManager;
    const auto lane = laneForSave();
    juce::ValueTree source;
    switch (currentTab)
    {
        case BrowserTab::patches: source = manager.resolvePatchState (stateOf (*row)); break;
        case BrowserTab::kits:
        case BrowserTab::sequences: source = stateOf (*row); break;
        case BrowserTab::drums: source = makeDrumState (*row, lane); break;
    }
    // From here on the earlier audition has already been stopped, so a failure leaves silence
    // rather than the previous row playing.
    if (! isStateTree (source))
        return fail ("Preview item is not a valid TAMZO state.");

    juce::ValueTree tree;
    switch (currentTab)
    {
        case BrowserTab::patches: tree = source.createCopy(); break;
        case BrowserTab::kits:
            // A kit supplies only part of a state; merging it into the live snapshot lets it be
            // heard with the rest of the current sound. Sequences are treated the same way below.
            tree = tamzo::presets::mergeSnapshotForPresetType (processor.captureCurrentStateSnapshot(), source, FileType::Kit);
            break;
        case BrowserTab::sequences:
            tree = tamzo::presets::mergeSnapshotForPresetType (processor.captureCurrentStateSnapshot(), source, FileType::Sequence);
            break;
        case BrowserTab::drums:
        {
            const auto voice = source.getChildWithName (StateTreeIds::voice);
            if (! voice.isValid())
                return fail ("Drum preview item does not contain a drum voice.");
            // The voice still belongs to `source`, so a parentless copy is what gets appended.
            tree = withVoiceOnLane (processor.captureCurrentStateSnapshot(), voice.createCopy(), lane);
            break;
        }
    }

    PLOVEKAudioProcessor::PreparedStateUpdate prepared;
    if (const auto result = processor.prepareStateUpdate (tree, prepared); result.failed())
        return fail (result.getErrorMessage());

    const auto sampleRate = processor.currentSampleRate;
    const auto request = drums ? tamzo::ui::makeDrumPreviewRequest (prepared, lane, sampleRate)
                               : tamzo::ui::makeLoopingPreviewRequest (prepared, sampleRate);
    processor.startPresetPreview (request, ! drums);

    // Only looping auditions count as running. The key is still kept for a drum, so that the next
    // audition stops it first.
    isPreviewing = ! drums;
    previewTab = currentTab;
    previewKey = key;
    repaintOverlay();
}
