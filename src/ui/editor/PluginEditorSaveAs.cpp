/*
 * Each save-as starts by choosing a suggested name and opening a dialog whose answer arrives later
 * in a callback. Kits, sequences and drums then go through saveAssetAs, which writes the file,
 * records it as the working origin and updates the strip and browser. A patch goes through
 * savePatchAndMaybeLinkedKit and, only on success, commitSavedCustomPresetState. Errors travel
 * back as text, an empty string meaning success, and the dialog's callback shows them.
 */
#include "ui/editor/PluginEditor.h"

#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "state/StateXml.h"

// Save-as of the patch, the kit, the sequence and one lane's drum through a save dialog that
// proposes a cleaned name in the item's user folder, and the two steps that end every patch save.

namespace
{
using Type = TamzoPresetManager::PresetFileType;
using Editor = PLOVEKAudioProcessorEditor;

constexpr int assetDialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
// The patch dialog asks before it replaces a file: a patch save writes over whatever is there, while
// the other callbacks refuse a clash themselves.
constexpr int patchDialogFlags = assetDialogFlags | juce::FileBrowserComponent::warnAboutOverwriting;

// What differs between the dialogs for a kit, a drum and a sequence. The clash message is not
// shown by the dialog: saveAssetAs returns it as its error text.
struct AssetDialog
{
    const char* title;
    const char* extension;
    const char* clashMessage;
};

// Any type other than Kit or Drum gets the sequence's entry, so a patch must not be asked for
// here. The entries are static, which keeps the returned reference valid.
const AssetDialog& assetDialogFor (Type type)
{
    static const AssetDialog kit { "Save Kit As", ".tamzokit", "A Kit with that name already exists. Choose a different name." };
    static const AssetDialog drum { "Save Drum As", ".drum", "A Drum with that name already exists. Choose a different name." };
    static const AssetDialog sequence { "Save Sequence As", ".tamzoseq",
                                        "A Sequence with that name already exists. Choose a different name." };
    return type == Type::Kit ? kit : type == Type::Drum ? drum : sequence;
}

// An extension that does not match is replaced, not added to: "Beat.v2" saved as a kit becomes
// "Beat.tamzokit".
juce::File withExtension (const juce::File& file, const char* extension)
{
    return tamzo::files::hasExtension (file, { extension }) ? file : file.withFileExtension (extension);
}

juce::String orWhenEmpty (const juce::String& text, const juce::String& fallback) { return text.isNotEmpty() ? text : fallback; }

juce::File proposedFile (const juce::File& folder, const juce::String& suggestedName, const char* extension)
{
    // The extension is joined on as text, so a dot left in the cleaned name is not mistaken for
    // the start of an extension and cut off.
    return folder.getChildFile (tamzo::presets::visibleSaveDialogStem (suggestedName) + extension);
}
} // namespace

//==============================================================================
void Editor::showSaveDialog (const tamzo::ui::SaveDialogRequest& request, const juce::String& suggestedName, OnSaveDialogChosen onChosen)
{
    // Cleaned the same way as in proposedFile, so that an untouched proposal compares equal when
    // the dialog answers.
    const auto suggestedStem = tamzo::presets::visibleSaveDialogStem (suggestedName);
    // Lets go of an earlier chooser before the next one is launched.
    saveFileChooser.reset();
    saveFileChooser = launchSaveDialog (
        request,
        [safeThis = juce::Component::SafePointer<Editor> (this), suggestedName, suggestedStem,
         onChosen = std::move (onChosen)] (const juce::File& result)
        {
            // The dialog can answer after the editor has been closed.
            if (safeThis == nullptr)
                return;
            // An empty path means no file was chosen: the callback is skipped, but the chooser is
            // still released below.
            if (result.getFullPathName().isNotEmpty())
            {
                // Keeping the proposed file name keeps the name it was cleaned from.
                auto chosenName = result.getFileNameWithoutExtension();
                // Case is ignored, so changing a proposed "My Kit" to "my kit" still stores the
                // suggested name.
                if (chosenName.equalsIgnoreCase (suggestedStem))
                    chosenName = suggestedName;
                onChosen (*safeThis, result, chosenName);
            }
            // The callback has run editor code in between, so the pointer is tested again.
            if (safeThis != nullptr)
                safeThis->saveFileChooser.reset();
        });
}

void Editor::showSaveCustomPresetAs()
{
    const auto& manager = *audioProcessor.presetManager;
    juce::String name;
    {
        // The lock is a spin lock, held just long enough to copy the name.
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        name = audioProcessor.presetName;
    }
    name = name.trim();
    // A patch with a blank name, or one called "Manual" in any case, is proposed as "Default
    // Patch".
    if (name.isEmpty() || name.equalsIgnoreCase ("Manual"))
        name = "Default Patch";

    const tamzo::ui::SaveDialogRequest request { "Save Preset As",
                                                 proposedFile (manager.getUserPresetDirectory (Type::Patch), name, ".tamzopreset"),
                                                 TamzoPresetManager::getPresetFileWildcard (Type::Patch), patchDialogFlags };
    showSaveDialog (request, name,
                    [] (Editor& editor, const juce::File& chosen, const juce::String& chosenName)
                    {
                        const auto file = withExtension (chosen, ".tamzopreset");
                        // The dialog confirmed only the file it showed, not one the added extension names.
                        if (file != chosen && file.exists())
                        {
                            editor.showAlert (juce::MessageBoxIconType::WarningIcon, "PRESET SAVE FAILED",
                                              "A Patch with that name already exists. Choose a different name.");
                            return;
                        }
                        // The commit follows only a successful write, so after a failure the
                        // editor's current file, name and category stay as they were.
                        if (const auto error = editor.savePatchAndMaybeLinkedKit (file, chosenName, "USER"); error.isNotEmpty())
                            editor.showAlert (juce::MessageBoxIconType::WarningIcon, "PRESET SAVE FAILED", error);
                        else
                            editor.commitSavedCustomPresetState (file, chosenName, "USER");
                    });
}

void Editor::showSaveEntireKitAs()
{
    const auto& manager = *audioProcessor.presetManager;
    const auto& kit = manager.workingOrigins.kit;
    // A kit that has never been an asset takes the manager's suggestion; one with an id but no
    // name becomes "Current Kit".
    const auto name = kit.assetId.isEmpty() ? manager.getSuggestedPresetName() : orWhenEmpty (kit.name, "Current Kit");
    showAssetSaveAs (Type::Kit, -1, name);
}

void Editor::showSaveSequenceAs()
{
    const auto& manager = *audioProcessor.presetManager;
    const auto& sequence = manager.workingOrigins.sequence;
    // The strip's "-" names nothing.
    const auto shown = currentPatchParts.sequenceName.trim();
    // The asset's own name wins, then the name on the strip, then the manager's suggestion. With
    // no asset id and "-" on the strip, the suggestion is used.
    const auto name = sequence.assetId.isNotEmpty() ? orWhenEmpty (sequence.name, "Current Sequence")
                      : shown.isNotEmpty() && shown != "-" ? shown
                                                           : manager.getSuggestedPresetName();
    showAssetSaveAs (Type::Sequence, -1, name);
}

void Editor::showSaveSelectedDrumAs (int lane)
{
    // Clamped before the lane is used as an index and handed on to the callback; -1 becomes lane
    // 0.
    lane = juce::jlimit (0, tamzo::numVoices - 1, lane);
    const auto& manager = *audioProcessor.presetManager;
    const auto& drum = manager.workingOrigins.drums[(size_t) lane];
    // Trimmed so that a name of spaces counts as none and falls through to the suggestion, and
    // from there to "Untitled".
    auto name = drum.assetId.isNotEmpty() ? drum.name.trim() : juce::String();
    if (name.isEmpty())
        name = manager.getSuggestedPresetName().trim();
    showAssetSaveAs (Type::Drum, lane, orWhenEmpty (name, "Untitled"));
}

void Editor::showAssetSaveAs (Type type, int lane, const juce::String& suggestedName)
{
    const auto& manager = *audioProcessor.presetManager;
    const auto& dialog = assetDialogFor (type);
    const bool isDrum = type == Type::Drum;
    // Only drums have a folder for each lane; the -1 passed for the other types is not used here.
    const auto folder = isDrum ? manager.getDrumPresetDirectory (lane) : manager.getUserPresetDirectory (type);
    const tamzo::ui::SaveDialogRequest request { dialog.title, proposedFile (folder, suggestedName, dialog.extension),
                                                 isDrum ? juce::String ("*.drum;*.tamzodrum;*.tamzovoice")
                                                        : TamzoPresetManager::getPresetFileWildcard (type),
                                                 assetDialogFlags };
    // Type and lane are captured by value, as this method has returned by the time the dialog
    // answers. Selecting another pad meanwhile does not change which lane is saved.
    showSaveDialog (request, suggestedName,
                    [type, lane] (Editor& editor, const juce::File& chosen, const juce::String& chosenName)
                    {
                        if (const auto error = editor.saveAssetAs (type, lane, chosen, chosenName); error.isNotEmpty())
                            editor.showAlert (juce::MessageBoxIconType::WarningIcon, "SAVE FAILED", error);
                    });
}

// Everything that can refuse the save early (folders, a name clash, an empty drum) is checked
// before the asset is written. The origin and the listing change only after the write has
// succeeded.
juce::String Editor::saveAssetAs (Type type, int lane, const juce::File& chosen, const juce::String& chosenName)
{
    auto& manager = *audioProcessor.presetManager;
    const auto& dialog = assetDialogFor (type);
    const bool isDrum = type == Type::Drum;

    if (const auto folders = manager.ensureUserPresetDirectoryExists(); folders.failed())
        return folders.getErrorMessage();
    // The clash test needs the final name: choosing "Beat" for a kit has to test "Beat.tamzokit".
    const auto file = withExtension (chosen, dialog.extension);
    if (file.existsAsFile())
        return dialog.clashMessage;

    juce::ValueTree drum;
    if (isDrum)
    {
        drum = manager.extractDrumState (lane);
        // The drum to write is the first child of the captured tree, so a tree without children
        // has nothing to save.
        if (drum.getNumChildren() == 0)
            return "Could not capture the selected Drum.";
    }

    const auto name = orWhenEmpty (chosenName.trim(), file.getFileNameWithoutExtension());
    // The cast needs both enums to give kit, drum and sequence the same numbers; reordering one
    // alone would make ids of the wrong kind.
    const auto id = tamzo::presets::makeAssetId ((tamzo::presets::AssetKind) type);

    // Filled by the kit and sequence writers. The drum writer is not given it, which is why a drum
    // is read back from its file below.
    juce::ValueTree written;
    juce::Result result = juce::Result::ok();
    if (type == Type::Kit)
        result = manager.writeKitGraph (audioProcessor.captureCurrentStateSnapshot(), name, id, file, written, true);
    else if (type == Type::Sequence)
        result = manager.writeSequenceAsset (audioProcessor.captureCurrentStateSnapshot(), name, id, file, written);
    else
        result = manager.writeDrumAsset (drum.getChild (0), lane, name, id, file, true);
    if (result.failed())
        return result.getErrorMessage();

    if (isDrum)
    {
        const auto xml = tamzo::state::parseStateXmlFile (file);
        written = xml != nullptr ? tamzo::state::stateTreeFromXml (*xml) : juce::ValueTree();
        // A file that does not parse ends the save here, before the origin or the listing is
        // touched.
        if (! written.isValid())
            return "The saved Drum could not be read back.";
    }

    // From here on the item's origin is the new asset, even when the patch cannot be pointed at it.
    manager.upsertPublishedLibraryAsset (type, id, written, file);
    // Must come before the publish at the end, which takes the asset's tree and file from
    // workingOrigins.
    manager.rememberLoadedAssetOrigin (type, written, file, false, isDrum ? lane : -1, {});

    // A kit has its reference stored in the current patch, and a sequence saves the patch again if
    // that has a file. A drum does neither, so its result stays ok.
    if (type == Type::Kit)
        result = manager.persistCurrentPatchKitReference (written);
    else if (type == Type::Sequence && manager.workingOrigins.patch.file.existsAsFile())
    {
        // A copy, so that the file and name passed on hold still even if the save changes the
        // manager's own patch origin.
        const auto patch = manager.workingOrigins.patch;
        result = manager.savePatchCopyOnWrite (patch.file, patch.name, "User");
    }
    // An error at this point concerns the patch; the asset's own file has already been written.
    if (result.failed())
        return result.getErrorMessage();

    if (isDrum)
    {
        const auto& origin = manager.workingOrigins.drums[(size_t) lane];
        currentPatchParts.drumNames[(size_t) lane] = origin.assetId.isEmpty() ? juce::String() : origin.name.toUpperCase();
    }
    else
    {
        updateSavedPartName (type, lane);
    }
    publishCurrentSharedAssetLibraryMutation (type, isDrum ? lane : -1);
    refreshBrowserStrip();
    return {};
}

//==============================================================================
juce::String Editor::savePatchAndMaybeLinkedKit (const juce::File& file, const juce::String& name, const juce::String& category)
{
    auto& manager = *audioProcessor.presetManager;
    // On failure the part names on show are left alone.
    if (const auto result = manager.savePatchCopyOnWrite (file, name, category); result.failed())
        return result.getErrorMessage();

    // Read after the write: a kit or sequence the save copied shows the copy's name.
    updateSavedPartName (Type::Kit, -1);
    updateSavedPartName (Type::Sequence, -1);
    return {};
}

// Makes a patch file that has already been written the current preset. A blank name falls back to
// the file's name without its extension, and a blank category to "USER".
void Editor::commitSavedCustomPresetState (const juce::File& file, const juce::String& name, const juce::String& category)
{
    const auto shownName = orWhenEmpty (name.trim(), file.getFileNameWithoutExtension());
    const auto newCategory = orWhenEmpty (category.toUpperCase().trim(), "USER");

    currentCustomPresetFile = file;
    // A user file and a factory preset are not current together; -1 stands for no factory preset.
    currentFactoryPresetIndex = -1;
    currentCustomPresetCategory = newCategory;
    currentPatchParts.patchName = shownName.toUpperCase();
    // The processor gets the name in its own case, while the editor keeps capitals: "Dusty Keys"
    // here, "DUSTY KEYS" in currentPatchParts.
    audioProcessor.setCurrentPresetIdentity (shownName, newCategory, "user", -1);
    customPresetMenu.setActiveCategory (newCategory);
    // The new patch file reaches the browser and the preset menu with the next scan.
    if (presetMetadataIndex != nullptr)
        presetMetadataIndex->requestRescan();

    // The refreshes come last, once the file, name and category are all in place.
    presetBrowser.refreshContent();
    refreshCustomPresetMenu();
    refreshBrowserStrip();
    resized();
    repaint();
}
