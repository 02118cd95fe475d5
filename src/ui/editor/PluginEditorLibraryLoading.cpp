/*
 * Loads factory and user patches, steps through them with the arrows and takes over what the
 * browser loaded. A load goes through the preset manager first; once it succeeds, the editor
 * records the file or factory index, the category and the part names, then requests a full
 * refresh. The arrows work out which entry is current by file, index or name, pick its neighbour
 * and hand it to the same two load methods. Loading and stepping do nothing until the library
 * index is ready or while another load is running.
 */
#include "ui/editor/PluginEditor.h"

#include "library/LibraryFiles.h"
#include "state/StateXml.h"
#include "ui/browser/LibraryIdentity.h"
#include "ui/browser/PresetMetadataSnapshot.h"

#include <algorithm>
#include <optional>

// The editor's load side of the library: which patch is current and the names the strip shows for
// it, kept in step with every patch load, the strip's arrows, and what the browser loaded.

namespace
{
using Tab = PresetBrowserComponent::BrowserTab;
using Entry = CustomPresetMenuComponent::PresetEntry;
using Names = tamzo::ui::LibraryNames;

// Indexed by lane, so the order has to match the processor's voices.
constexpr std::array<const char*, tamzo::numVoices> laneDisplayNames { "Kick", "Snare", "HH", "HH Open", "Clap",
                                                                        "Tom 1", "Tom 2", "Tom 3", "Crash" };

juce::String laneName (size_t lane) { return juce::String (laneDisplayNames[lane]).toUpperCase(); }

// A preset-menu category key: upper-case, trimmed, "FACTORY" when nothing is left.
juce::String categoryKey (const juce::String& category)
{
    const auto key = category.toUpperCase().trim();
    return key.isNotEmpty() ? key : juce::String ("FACTORY");
}

// An origin counts only when it has both an id and a name.
bool hasDrumOrigin (const TamzoPresetManager::AssetOrigin& origin)
{
    return origin.assetId.isNotEmpty() && origin.name.isNotEmpty();
}

// The kit and sequence names of the parts that came with a loaded patch.
void takeKitAndSequenceNames (Names& names, const TamzoPresetManager::WorkingOrigins& origins)
{
    // A part without a name of its own is shown as CURRENT KIT, and likewise for the sequence
    // below.
    names.kitName = (origins.kit.name.isNotEmpty() ? origins.kit.name : juce::String ("Current Kit")).toUpperCase();
    names.sequenceName = (origins.sequence.name.isNotEmpty() ? origins.sequence.name : juce::String ("Current Sequence"))
                             .toUpperCase();
}

// After a patch load: its parts as the working origins name them; a lane without a drum origin
// keeps the name it has.
void takeNamesFromOrigins (Names& names, const TamzoPresetManager::WorkingOrigins& origins)
{
    takeKitAndSequenceNames (names, origins);
    for (size_t lane = 0; lane < names.drumNames.size(); ++lane)
        if (hasDrumOrigin (origins.drums[lane]))
            names.drumNames[lane] = origins.drums[lane].name.toUpperCase();
}

int wrapped (int position, int direction, size_t size)
{
    const auto n = (int) size;
    // Adding n before the second modulo handles stepping back from the start: with 5 entries,
    // position 0 and direction -1 give -1, then 4. Position 4 and direction 1 give 0. The size
    // must not be 0; callers pass a list in which an entry was found.
    return ((position + direction) % n + n) % n;
}
} // namespace

//==============================================================================
void PLOVEKAudioProcessorEditor::setCurrentPatchPartsFromPresetName (const juce::String& presetName)
{
    // Derives all part names from the patch name: "Deep" gives DEEP KIT, DEEP SEQUENCE and DEEP
    // KICK for the first lane. A blank name changes nothing.
    const auto name = presetName.trim().toUpperCase();
    if (name.isEmpty())
        return;

    currentPatchParts.patchName = name;
    currentPatchParts.kitName = name + " KIT";
    currentPatchParts.sequenceName = name + " SEQUENCE";
    for (size_t lane = 0; lane < currentPatchParts.drumNames.size(); ++lane)
        currentPatchParts.drumNames[lane] = name + " " + laneName (lane);
}

void PLOVEKAudioProcessorEditor::loadCustomFactoryPreset (int factoryIndex)
{
    if (! libraryIndexReady || customPresetLoadInProgress)
        return;
    // Blocks a second load while this one runs, and restores the flag on every return path.
    const juce::ScopedValueSetter<bool> guard (customPresetLoadInProgress, true);

    auto& manager = *audioProcessor.presetManager;
    // A failed load returns before any of the editor's identity has changed.
    if (! manager.loadFactoryPreset (factoryIndex, true))
        return;

    const auto& entry = manager.factoryPresets[(size_t) factoryIndex];
    const auto name = entry.name;
    // A factory patch is identified by its index and a user patch by its file; each load clears
    // the other one, since navigateCustomPreset() decides by whether a file is set.
    currentCustomPresetFile = juce::File();
    currentFactoryPresetIndex = factoryIndex;
    currentCustomPresetCategory = categoryKey (entry.category);
    audioProcessor.setCurrentPresetIdentity (name, currentCustomPresetCategory, "factory", factoryIndex);
    // The derived names go in first, and the origins then overwrite them. Kit and sequence are
    // replaced in any case, so only lanes without a drum origin keep a derived name.
    setCurrentPatchPartsFromPresetName (name);
    takeNamesFromOrigins (currentPatchParts, manager.workingOrigins);
    customPresetMenu.setActiveCategory (currentCustomPresetCategory);
    requestRefresh (EditorRefreshFlags::refreshAll);
}

void PLOVEKAudioProcessorEditor::loadCustomUserPreset (const juce::File& file)
{
    if (! libraryIndexReady || customPresetLoadInProgress)
        return;
    const juce::ScopedValueSetter<bool> guard (customPresetLoadInProgress, true);

    auto& manager = *audioProcessor.presetManager;
    juce::String name;
    if (const auto result = manager.loadBrowsablePresetFile (file, &name); result.failed())
    {
        // The alert is optional; with or without it, the previous patch identity stays in place.
        if (showAlert != nullptr)
            showAlert (juce::MessageBoxIconType::WarningIcon, "PRESET LOAD FAILED", result.getErrorMessage());
        return;
    }

    currentCustomPresetFile = file;
    currentFactoryPresetIndex = -1;
    // The category comes from the menu, not from the file, so a caller has to set the menu's
    // active category before loading.
    currentCustomPresetCategory = customPresetMenu.activeCategory;

    // The name is settled in steps: the one the manager returned, or the file name if that is
    // empty. For a .tamzopreset file, a non-blank presetName attribute in its XML then overrides
    // either.
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();
    if (file.hasFileExtension (".tamzopreset"))
        if (const auto root = tamzo::state::readStateXmlRootElement (file))
            if (const auto stored = root->getStringAttribute ("presetName").trim(); stored.isNotEmpty())
                name = stored;

    audioProcessor.setCurrentPresetIdentity (name, currentCustomPresetCategory, "user", -1);
    setCurrentPatchPartsFromPresetName (name);
    takeNamesFromOrigins (currentPatchParts, manager.workingOrigins);
    customPresetMenu.setActiveCategory (currentCustomPresetCategory);
    requestRefresh (EditorRefreshFlags::refreshAll);
}

//==============================================================================
void PLOVEKAudioProcessorEditor::navigateCustomPreset (int direction)
{
    if (! libraryIndexReady || customPresetLoadInProgress)
        return;
    // Reduced to a single step; 0 counts as forward.
    direction = direction < 0 ? -1 : 1;

    auto& manager = *audioProcessor.presetManager;
    const auto& presets = manager.factoryPresets;
    const int initIndex = manager.initPresetIndex;

    // From INIT, previous is the last regular factory patch and next the first.
    if (tamzo::ui::currentPatchIsInit (manager))
    {
        // Regular factory patches sit below initIndex. With initIndex 12, previous loads 11 and
        // next loads 0; with none below it, nothing happens.
        if (initIndex >= 1)
            loadCustomFactoryPreset (direction < 0 ? initIndex - 1 : 0);
        return;
    }

    // Brings the stored factory index and category up to date before they are used as the starting
    // point.
    syncCurrentCustomPresetIdentityFromProcessor();

    juce::String processorName;
    {
        // The lock covers just the copy of the name, so it isn't held during the search and the
        // load.
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        processorName = audioProcessor.presetName;
    }
    processorName = processorName.trim();
    const auto patchPart = currentPatchParts.patchName.trim();
    const int currentProgram = audioProcessor.getCurrentProgram();
    // A file that has since been deleted no longer counts, and the search then goes by factory
    // index and names.
    const bool hasUserFile = currentCustomPresetFile.existsAsFile();

    // Leaves out INIT and everything after it, as well as indices outside the list, including -1.
    const auto isRegularFactory = [&] (int k) { return k >= 0 && k < initIndex && k < (int) presets.size(); };
    const auto factoryName = [&] (int k) { return isRegularFactory (k) ? presets[(size_t) k].name : juce::String(); };

    // A preset matches by the processor's name or by the name in the strip. The placeholders
    // "Manual" and "-" don't count as names.
    const auto matchesFactoryPreset = [&] (int k)
    {
        if (! isRegularFactory (k))
            return false;
        const auto n = factoryName (k).trim();
        if (processorName.isNotEmpty() && ! processorName.equalsIgnoreCase ("Manual") && processorName.equalsIgnoreCase (n))
            return true;
        return patchPart.isNotEmpty() && patchPart != "-" && patchPart.equalsIgnoreCase (n);
    };

    // A category's entries, fetched from the listing only the first time they are asked for.
    const auto entriesOf = [this] (const juce::String& category) -> const std::vector<Entry>&
    {
        auto found = customPresetEntriesByCategory.find (category);
        // The fetched list is kept in the member map, so later steps reuse it until
        // refreshCustomPresetMenu() replaces it.
        if (found == customPresetEntriesByCategory.end())
            found = customPresetEntriesByCategory.emplace (category, getCustomPresetEntriesForCategory (category)).first;
        return found->second;
    };

    // The factory patch to step from, or -1. The stored index is tried first, then the current
    // program, then the first preset whose name matches, so that presets sharing a name resolve to
    // the one already known.
    int k = -1;
    if (! hasUserFile)
    {
        if (matchesFactoryPreset (currentFactoryPresetIndex))
            k = currentFactoryPresetIndex;
        else if (matchesFactoryPreset (currentProgram))
            k = currentProgram;
        else
            for (int i = 0; i < initIndex && k < 0; ++i)
                if (matchesFactoryPreset (i))
                    k = i;
    }

    if (k >= 0)
    {
        const auto category = categoryKey (presets[(size_t) k].category);
        std::vector<int> factoryIndices;
        // Keeps the factory entries only, in menu order, so this path never steps onto a user
        // file.
        for (const auto& entry : entriesOf (category))
            if (entry.factoryIndex >= 0)
                factoryIndices.push_back (entry.factoryIndex);
        if (factoryIndices.empty())
            return;

        // If the category's list doesn't contain k, control falls through to the general search
        // below.
        const auto at = std::find (factoryIndices.begin(), factoryIndices.end(), k);
        if (at != factoryIndices.end())
        {
            // With indices 3, 7 and 9 and k at 9, a step forward wraps from position 2 to 0 and
            // loads 3.
            const auto target = factoryIndices[(size_t) wrapped ((int) (at - factoryIndices.begin()), direction, factoryIndices.size())];
            customPresetMenu.setActiveCategory (category);
            currentCustomPresetCategory = category;
            currentCustomPresetFile = juce::File();
            // Records the starting patch, not the target: if the load fails, the editor still
            // points at the patch it had. A successful load overwrites it.
            currentFactoryPresetIndex = k;
            loadCustomFactoryPreset (target);
            return;
        }
    }

    // Starts from the category shown in the menu, unless a user file is loaded with a category of
    // its own.
    auto cat = customPresetMenu.activeCategory.toUpperCase().trim();
    if (hasUserFile && currentCustomPresetCategory.trim().isNotEmpty())
        cat = currentCustomPresetCategory.toUpperCase().trim();
    cat = categoryKey (cat);
    const auto& entries = entriesOf (cat);
    if (entries.empty())
        return;

    const auto matchesCurrentEntry = [&] (const Entry& e)
    {
        // With a user file loaded, only its path decides, and factory entries can't match even
        // under the same name.
        if (hasUserFile)
            return e.factoryIndex < 0 && tamzo::files::isSameFile (e.filePath, currentCustomPresetFile);

        // The stored index isn't enough by itself: the preset's name must also agree with the
        // processor's or the strip's name, unless both of those are empty.
        if (currentFactoryPresetIndex >= 0 && currentFactoryPresetIndex == e.factoryIndex)
        {
            const auto n = factoryName (e.factoryIndex).trim();
            if ((processorName.isNotEmpty() && processorName.equalsIgnoreCase (n))
                || (patchPart.isNotEmpty() && patchPart.equalsIgnoreCase (n))
                || (processorName.isEmpty() && patchPart.isEmpty()))
                return true;
        }
        // A negative index marks a user entry, which can't be current when no user file is loaded.
        if (e.factoryIndex < 0)
            return false;
        if (processorName.isNotEmpty() && processorName.equalsIgnoreCase (e.name))
            return true;
        if (patchPart.isNotEmpty() && patchPart.equalsIgnoreCase (e.name))
            return true;
        return e.factoryIndex == currentProgram && processorName.isNotEmpty()
               && factoryName (e.factoryIndex).equalsIgnoreCase (processorName);
    };

    const auto findIn = [&] (const std::vector<Entry>& list) -> int
    {
        for (size_t j = 0; j < list.size(); ++j)
            if (matchesCurrentEntry (list[j]))
                return (int) j;
        return -1;
    };

    // Takes a found factory entry as the patch the step starts from, unless a patch is identified.
    const auto adoptFactoryEntry = [&] (const Entry& e, const juce::String& category, bool alsoWhenIdentified)
    {
        if (e.factoryIndex >= 0 && (alsoWhenIdentified || currentFactoryPresetIndex < 0))
        {
            currentFactoryPresetIndex = e.factoryIndex;
            currentCustomPresetCategory = category;
        }
    };

    // Holds a copy of the entry, so the load below doesn't depend on the cached lists staying
    // unchanged.
    std::optional<Entry> target;
    if (const auto j = findIn (entries); j >= 0)
    {
        // The false argument keeps a factory index that is already set; one is taken from the
        // entry only when there was none.
        if (! currentCustomPresetFile.existsAsFile())
            adoptFactoryEntry (entries[(size_t) j], cat, false);
        target = entries[(size_t) wrapped (j, direction, entries.size())];
    }
    else if (hasUserFile)
    {
        // The user file isn't in the chosen category, so both standard categories are searched,
        // and the one that holds it becomes the current category.
        for (const auto* c : { "FACTORY", "USER" })
        {
            const auto& list = entriesOf (c);
            if (const auto found = findIn (list); found >= 0)
            {
                cat = c;
                currentCustomPresetCategory = cat;
                customPresetMenu.setActiveCategory (cat);
                target = list[(size_t) wrapped (found, direction, list.size())];
                break;
            }
        }
    }
    else if (currentFactoryPresetIndex >= 0 || processorName.isNotEmpty())
    {
        // Looks through the lists cached so far; it doesn't fetch further categories.
        for (const auto& [c, list] : customPresetEntriesByCategory)
        {
            if (const auto found = findIn (list); found >= 0)
            {
                cat = c;
                // Here the found entry replaces an index that is already set, since the match
                // turned up outside the expected category.
                if (! currentCustomPresetFile.existsAsFile())
                    adoptFactoryEntry (list[(size_t) found], c, true);
                target = list[(size_t) wrapped (found, direction, list.size())];
                break;
            }
        }
    }

    // With no current entry found, previous takes the last entry of the chosen category and next
    // the first.
    if (! target.has_value())
        target = direction < 0 ? entries.back() : entries.front();

    // Has to come before the load, because loadCustomUserPreset() reads its category from the
    // menu.
    customPresetMenu.setActiveCategory (cat);
    if (target->factoryIndex >= 0)
        loadCustomFactoryPreset (target->factoryIndex);
    else
        loadCustomUserPreset (target->filePath);
}

//==============================================================================
void PLOVEKAudioProcessorEditor::openPresetBrowser() { openBrowserOn (Tab::patches, browserStrip.patchField); }
void PLOVEKAudioProcessorEditor::openKitBrowser() { openBrowserOn (Tab::kits, browserStrip.kitField); }
void PLOVEKAudioProcessorEditor::openDrumPresetBrowser() { openBrowserOn (Tab::drums, browserStrip.drumPresetField); }
void PLOVEKAudioProcessorEditor::openSequenceBrowser() { openBrowserOn (Tab::sequences, browserStrip.sequenceField); }

void PLOVEKAudioProcessorEditor::openBrowserOn (PresetBrowserComponent::BrowserTab tab, const juce::Component& field)
{
    if (! libraryIndexReady)
        return;
    // The field's bounds are relative to the strip, so the strip's position is added to get editor
    // coordinates: a field at (100, 4) in a strip at (264, 10) gives (364, 14).
    presetBrowser.open (tab, selectedPadIndex, field.getBounds() + browserStrip.getPosition());
    // Has to follow open(), because frontOrder() includes the browser only while it is visible.
    updateOverlayZOrder();
}

void PLOVEKAudioProcessorEditor::handleBrowserItemLoaded (PresetBrowserComponent::BrowserTab tab,
                                                          const PresetBrowserComponent::BrowserItem* item)
{
    // Without an item the names stay as they are, and only the refresh at the end happens.
    if (item != nullptr)
    {
        const auto name = item->name.toUpperCase();
        const auto& origins = audioProcessor.presetManager->workingOrigins;
        switch (tab)
        {
            case Tab::patches:
                currentPatchParts.patchName = name;
                takeKitAndSequenceNames (currentPatchParts, origins);
                // Unlike takeNamesFromOrigins(), this gives a lane without a drum origin a name
                // derived from the new patch, so no lane keeps a name from the previous one.
                for (size_t lane = 0; lane < currentPatchParts.drumNames.size(); ++lane)
                    currentPatchParts.drumNames[lane] = hasDrumOrigin (origins.drums[lane])
                                                            ? origins.drums[lane].name.toUpperCase()
                                                            : name + " " + laneName (lane);
                // Sets either the file or the factory index and clears the other, as the two load
                // methods do.
                currentCustomPresetFile = item->isUser ? item->filePath : juce::File();
                currentFactoryPresetIndex = item->isUser ? -1 : item->factoryIndex;
                currentCustomPresetCategory = categoryKey (item->category);
                customPresetMenu.setActiveCategory (currentCustomPresetCategory);
                break;

            case Tab::kits: currentPatchParts.kitName = name; break;

            case Tab::drums:
            {
                // Limits the type to the existing labels, or to 0 when there are none; the table
                // index is further capped at 8. With 12 labels, a type of 20 becomes 11 and then
                // 8.
                const auto type = juce::jlimit (0, juce::jmax (0, presetBrowser.drumTypeLabels.size() - 1),
                                                presetBrowser.laneDrumType);
                const auto lane = juce::jlimit (0, tamzo::numVoices - 1, kBrowserDrumTypeToLane[(size_t) juce::jmin (type, 8)]);
                // The editor, the pad grid and the sound panel each hold their own selection, so
                // all three are moved to the lane that was loaded.
                selectedPadIndex = lane;
                padGrid.setSelectedPad (lane);
                // The sound panel shows the selected pad's drum.
                soundDesignPanel.selectedVoice = lane;
                currentPatchParts.drumNames[(size_t) lane] = name;
                break;
            }

            case Tab::sequences: currentPatchParts.sequenceName = name; break;
        }
    }
    requestRefresh (EditorRefreshFlags::refreshAll);
}
