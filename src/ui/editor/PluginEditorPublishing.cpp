/*
 * Reads the saved asset's tree and file from the preset manager's workingOrigins, so the origin
 * has to be recorded before a publish. The metadata index is offered the asset, the browser is
 * refreshed, and the asset's id is then searched for in the browser's lists to find the row to
 * select. Kits and sequences share one path; drums take their own, because their lists are split
 * further by drum type.
 */
#include "ui/editor/PluginEditor.h"

#include "library/PresetDocuments.h"

// A kit, drum or sequence just saved is put into the browser's listing at once and selected on its
// tab, without switching tabs; what cannot be published waits for a rescan.

namespace
{
using Type = TamzoPresetManager::PresetFileType;
using Kind = tamzo::presets::AssetKind;
using Item = PresetBrowserComponent::BrowserItem;
using Tab = PresetBrowserComponent::BrowserTab;

// Gives the position of the first item with this id, or -1, which the callers take as nothing to
// select.
int indexOfId (const std::vector<Item>& items, const juce::String& id)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
            return (int) i;
    return -1;
}

// A missing USER category gives null instead of an empty list. The pointer leads into the map
// itself, so it is used at once and not kept.
template <typename Map>
const std::vector<Item>* userItems (const Map& byCategory)
{
    const auto found = byCategory.find ("USER");
    return found != byCategory.end() ? &found->second : nullptr;
}
} // namespace

void PLOVEKAudioProcessorEditor::publishCurrentSharedAssetLibraryMutation (Type type, int lane)
{
    const auto& origins = audioProcessor.presetManager->workingOrigins;
    const bool laneInRange = juce::isPositiveAndBelow (lane, tamzo::numVoices);

    Kind kind = Kind::Sequence;
    const TamzoPresetManager::AssetOrigin* origin = &origins.sequence;
    if (type == Type::Kit)
    {
        kind = Kind::Kit;
        origin = &origins.kit;
    }
    else if (type == Type::Drum)
    {
        kind = Kind::Drum;
        // The range test comes first because it guards the index. A drum without an asset id
        // counts as having no origin, which leaves the tree and file below empty.
        origin = laneInRange && origins.drums[(size_t) lane].assetId.isNotEmpty() ? &origins.drums[(size_t) lane] : nullptr;
    }
    const auto tree = origin != nullptr ? origin->state : juce::ValueTree();
    const auto file = origin != nullptr ? origin->file : juce::File();
    const auto savedId = tamzo::presets::assetIdForBrowserItem (tree, kind, {});

    if (presetMetadataIndex != nullptr)
    {
        // A drum with a lane out of range, such as -1, never reaches the index's publish call and
        // goes straight to the rescan.
        const bool published = (kind != Kind::Drum || laneInRange) && presetMetadataIndex->publishSavedAsset (tree, file, kind, lane);
        if (! published)
            presetMetadataIndex->requestRescan();
    }
    // Comes before the lookups below, which search the browser's own lists.
    presetBrowser.refreshContent();

    if (savedId.isEmpty())
        return;

    auto& browser = presetBrowser;
    if (kind != Kind::Drum)
    {
        const auto tab = kind == Kind::Kit ? Tab::kits : Tab::sequences;
        const auto* items = userItems (kind == Kind::Kit ? browser.kitItems : browser.sequenceItems);
        const int index = items != nullptr ? indexOfId (*items, savedId) : -1;
        if (index < 0)
            return;
        // Stored even while another tab is showing; only the scrolling and repainting depend on
        // the tab being current.
        browser.tabStates[(size_t) tab] = { "USER", index };
        if (browser.currentTab == tab)
        {
            browser.scrollOffset = 0;
            browser.ensureSelectedItemVisible();
            browser.repaint();
        }
        return;
    }

    const int drumType = browserDrumTypeForLane (lane);
    const auto userDrums = browser.drumItems.find ("USER");
    if (userDrums == browser.drumItems.end())
        return;
    const auto ofType = userDrums->second.find (drumType);
    // Counts within this one drum type. On a hidden drum tab, position 3 is stored as row 4 if a
    // heading comes first, otherwise as row 3.
    const int index = ofType != userDrums->second.end() ? indexOfId (ofType->second, savedId) : -1;
    if (index < 0)
        return;

    auto& drumTab = browser.tabStates[(size_t) Tab::drums];
    drumTab.category = "USER";
    browser.laneDrumType = browser.drumFilterType = drumType;
    if (browser.currentTab == Tab::drums)
    {
        // The visible tab takes its row from the rebuilt list, which can hold more than this one
        // type, so the index found above does not serve here.
        browser.rebuildCompatibleDrumItems();
        const int row = indexOfId (browser.compatibleDrumItems, savedId);
        if (row < 0)
            return;
        drumTab.selectedIndex = row;
        browser.scrollOffset = 0;
        browser.ensureSelectedItemVisible();
        browser.repaint();
        return;
    }
    // The drum tab will list this type under a heading row when the lane takes more than one type.
    drumTab.selectedIndex = index + (browser.getCompatibleDrumTypes (drumType).size() > 1 ? 1 : 0);
}
