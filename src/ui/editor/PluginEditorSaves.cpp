/*
 * Writes the edited patch, or one of its parts, back to disk or the library. The kit, sequence and
 * drum saves each work out a protected flag, a shared flag and the prompt texts and pass them to
 * saveOrAskFirst, which goes on to finishSharedAssetSave at once or from the prompt's answer. That
 * last step has the preset manager write the asset and, on success, updates the shown name and
 * publishes the change. The patch takes a separate path through its custom preset file. Prompt
 * texts and counts describe the moment of the question; the write is requested when the answer
 * comes.
 */
#include "ui/editor/PluginEditor.h"

#include "library/DependencyIndex.h"
#include "library/PresetDocuments.h"
#include "state/ContentHash.h"
#include "state/StateTreeIds.h"

// SAVE of the patch, the kit, the sequence and one lane's drum: written back to the asset each came
// from. An item without a saved origin goes to its save-as; an unchanged one is left alone; factory
// content and assets others use are only written after the in-window prompt's answer.

namespace
{
using Type = TamzoPresetManager::PresetFileType;
using Mode = TamzoPresetManager::SharedAssetSaveMode;
using Origin = TamzoPresetManager::AssetOrigin;

// Serves the prompts and, upper-cased, the part name shown after a save, so an unnamed kit reads
// CURRENT KIT there.
juce::String kitPromptName (const Origin& kit) { return kit.name.isNotEmpty() ? kit.name : juce::String ("Current Kit"); }
juce::String sequencePromptName (const Origin& sequence)
{
    return sequence.name.isNotEmpty() ? sequence.name : juce::String ("Current Sequence");
}

// The spaces at both ends join it between a name and the question that follows: a count of 1 gives
// " is also used by 1 other Patch. ", a count of 2 ends in "2 other Patches. ".
juce::String otherPatches (int count)
{
    return " is also used by " + juce::String (count) + (count == 1 ? " other Patch. " : " other Patches. ");
}

// The current patch's id goes in beside the sequence's, since the count is of patches other than
// this one. A result above 0 makes saveSequence ask first.
int otherPatchCountForSequence (const TamzoPresetManager& manager)
{
    const auto& origins = manager.workingOrigins;
    return tamzo::presets::DependencyIndex::countOthers (manager.currentDependencies()->patchesBySequence,
                                                        origins.sequence.assetId, origins.patch.assetId);
}

int otherPatchCountForKit (const TamzoPresetManager& manager)
{
    const auto& origins = manager.workingOrigins;
    return manager.currentDependencies()->otherPatchCountForKit (origins.kit.assetId, origins.patch.assetId);
}

// A missing assetRole reads as an empty string, so such an origin counts as not internal.
bool isInternal (const Origin& origin) { return origin.state["assetRole"].toString() == "internal"; }
} // namespace

//==============================================================================
void PLOVEKAudioProcessorEditor::saveCurrentCustomPreset()
{
    const auto& file = currentCustomPresetFile;
    // A file deleted or moved since it was set also goes to the save-as, instead of being written
    // again at its old path.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        showSaveCustomPresetAs();
        return;
    }

    juce::String name;
    {
        // Held just while the name is copied: waiters on a spin lock keep a processor busy, so the
        // file work below must stay outside it.
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        name = audioProcessor.presetName;
    }
    if (name.trim().isEmpty())
        name = file.getFileNameWithoutExtension();

    // `file` is a reference to the member, so the save and the commit get copies that stay the
    // same even if the member is reassigned on the way.
    const auto savedFile = file;
    const auto category = currentCustomPresetCategory;
    // An empty string means success. A failed save skips the commit, so the editor does not take
    // the patch for saved.
    if (const auto error = savePatchAndMaybeLinkedKit (savedFile, name, category); error.isNotEmpty())
        showAlert (juce::MessageBoxIconType::WarningIcon, "PRESET SAVE FAILED", error);
    else
        commitSavedCustomPresetState (savedFile, name, category);
}

void PLOVEKAudioProcessorEditor::saveEntireKit()
{
    const auto& manager = *audioProcessor.presetManager;
    const auto& kit = manager.workingOrigins.kit;
    if (kit.assetId.isEmpty())
    {
        showSaveEntireKitAs();
        return;
    }
    // An unchanged kit is saved only when it is a patch's private copy, to make it a library kit.
    if (! manager.currentKitDiffersFromOrigin() && ! isInternal (kit))
        return;

    const int others = otherPatchCountForKit (manager);
    const auto name = kitPromptName (kit);
    // The lane is -1 because a kit has none. The label order matters: saveOrAskFirst reads index 0
    // as update, 1 as keep local and 2 as cancel.
    saveOrAskFirst (Type::Kit, -1, kit.isProtected(), others > 0,
                    name + " is a protected factory Kit. Save these changes as a local Kit for this Patch?",
                    name + otherPatches (others)
                        + "Updating it will change those TAMZO library Patches; keeping it local will preserve them.",
                    { "UPDATE ALL", "ONLY THIS PATCH", "CANCEL" });
}

void PLOVEKAudioProcessorEditor::saveSequence()
{
    const auto& manager = *audioProcessor.presetManager;
    const auto& sequence = manager.workingOrigins.sequence;
    if (sequence.assetId.isEmpty())
    {
        showSaveSequenceAs();
        return;
    }
    // The live state goes through the snapshot builder for the Sequence type so that its hash can
    // be compared with the one kept at the origin. Unlike a kit or a drum, an unchanged sequence
    // is left alone even when its role is internal.
    const auto live = tamzo::presets::buildSnapshotForPresetType (audioProcessor.captureCurrentStateSnapshot(), Type::Sequence);
    if (tamzo::presets::contentHash (live) == sequence.contentHash)
        return;

    const int others = otherPatchCountForSequence (manager);
    const auto name = sequencePromptName (sequence);
    saveOrAskFirst (Type::Sequence, -1, sequence.isProtected(), others > 0,
                    name + " is a protected factory Sequence. Save a local copy for this Patch?",
                    name + otherPatches (others) + "Update every Patch using it, or keep the change only in this Patch?",
                    { "UPDATE ALL", "ONLY THIS PATCH", "CANCEL" });
}

void PLOVEKAudioProcessorEditor::saveSelectedDrum (int lane)
{
    // Must come before the lookup in drums: a lane out of range is pulled to the nearest valid
    // one, so -1 saves lane 0.
    lane = juce::jlimit (0, tamzo::numVoices - 1, lane);
    const auto& manager = *audioProcessor.presetManager;
    const auto& drum = manager.workingOrigins.drums[(size_t) lane];
    if (drum.assetId.isEmpty())
    {
        showSaveSelectedDrumAs (lane);
        return;
    }

    // The hash is taken of a root holding just the first extracted child. It is a copy because a
    // ValueTree node can have only one parent and this one already sits in `extracted`. With
    // nothing extracted, the empty root is hashed.
    const auto extracted = manager.extractDrumState (lane);
    juce::ValueTree live (StateTreeIds::root);
    if (extracted.getNumChildren() > 0)
        live.appendChild (extracted.getChild (0).createCopy(), nullptr);
    if (tamzo::presets::drumContentHash (live) == drum.contentHash && ! isInternal (drum))
        return;

    const bool shared = manager.currentDrumIsShared (lane);
    // Chooses only the wording of the second button, not whether to ask. Both wordings are index 1
    // and save with KeepLocal.
    const int kitOthers = otherPatchCountForKit (manager);
    saveOrAskFirst (Type::Drum, lane, drum.isProtected(), shared,
                    drum.name + " is a protected factory Drum. Save a local copy for this Kit?",
                    drum.name + " is shared by other Kits or Patches. "
                        + "Update every reference, or keep the change only in the current context?",
                    { "UPDATE ALL", kitOthers == 0 ? "ONLY THIS KIT" : "ONLY THIS PATCH", "CANCEL" });
}

//==============================================================================
void PLOVEKAudioProcessorEditor::saveOrAskFirst (Type type, int lane, bool isProtected, bool isShared,
                                                 const juce::String& protectedMessage, const juce::String& sharedMessage,
                                                 juce::StringArray sharedLabels)
{
    // Nobody else's: a kit or sequence is written where it is, a drum stays with the current kit.
    if (! isProtected && ! isShared)
    {
        finishSharedAssetSave (type, lane, type == Type::Drum ? Mode::KeepLocal : Mode::UpdateShared);
        return;
    }

    const auto title = type == Type::Kit ? "SHARED KIT" : type == Type::Drum ? "SHARED DRUM" : "SHARED SEQUENCE";
    juce::StringArray protectedLabels { type == Type::Drum ? "SAVE A COPY" : "ONLY THIS PATCH", "CANCEL" };
    // Protection is looked at before sharing, so an item that is both gets the two-button prompt
    // and no UPDATE ALL. Index 1 therefore cancels in the protected prompt but keeps the change
    // local in the shared one.
    const int cancelIndex = isProtected ? 1 : 2;
    // The answer can come after this method has returned and even after the editor is gone, so the
    // callback holds a safe pointer and its own copies of the values.
    libraryPromptOverlay.show (title, isProtected ? protectedMessage : sharedMessage,
                               isProtected ? protectedLabels : sharedLabels,
                               [safeThis = juce::Component::SafePointer<PLOVEKAudioProcessorEditor> (this), type, lane,
                                isProtected, cancelIndex] (int choice)
                               {
                                   if (safeThis == nullptr || choice == cancelIndex)
                                       return;
                                   // Protected with choice 0 gives KeepLocal; shared with choice 0
                                   // gives UpdateShared and with choice 1 KeepLocal.
                                   const auto mode = isProtected || choice != 0 ? Mode::KeepLocal : Mode::UpdateShared;
                                   safeThis->finishSharedAssetSave (type, lane, mode);
                               });
    libraryPromptOverlay.toFront (false);
}

void PLOVEKAudioProcessorEditor::finishSharedAssetSave (Type type, int lane, Mode mode)
{
    auto& manager = *audioProcessor.presetManager;
    // The lane matters only for a drum, and a type that is neither Kit nor Drum is saved as the
    // sequence. A failure returns before the name, the library and the strip are touched.
    const auto result = type == Type::Kit    ? manager.saveCurrentKit (mode)
                        : type == Type::Drum ? manager.saveCurrentDrum (lane, mode)
                                             : manager.saveCurrentSequence (mode);
    if (result.failed())
    {
        showSharedAssetFailure (result.getErrorMessage());
        return;
    }
    // Runs after the save because it reads the working origins, so a name the save has changed is
    // the one shown.
    updateSavedPartName (type, lane);
    publishCurrentSharedAssetLibraryMutation (type, type == Type::Drum ? lane : -1);
    refreshBrowserStrip();
}

// A kit or sequence without a name gets its generic one, while a drum lacking an id or a name
// keeps the text already shown. A drum lane out of range is ignored here, not clamped.
void PLOVEKAudioProcessorEditor::updateSavedPartName (Type type, int lane)
{
    const auto& origins = audioProcessor.presetManager->workingOrigins;
    if (type == Type::Kit)
        currentPatchParts.kitName = kitPromptName (origins.kit).toUpperCase();
    else if (type == Type::Sequence)
        currentPatchParts.sequenceName = sequencePromptName (origins.sequence).toUpperCase();
    else if (juce::isPositiveAndBelow (lane, tamzo::numVoices))
    {
        const auto& drum = origins.drums[(size_t) lane];
        if (drum.assetId.isNotEmpty() && drum.name.isNotEmpty())
            currentPatchParts.drumNames[(size_t) lane] = drum.name.toUpperCase();
    }
}

void PLOVEKAudioProcessorEditor::showSharedAssetFailure (const juce::String& error)
{
    showAlert (juce::MessageBoxIconType::WarningIcon, "SAVE FAILED", error);
}
