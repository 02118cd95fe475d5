/*
 * Runs the preset browser overlay: it copies item lists from the metadata snapshot, lays them out,
 * paints them and turns mouse and key input into selection, auditioning, loading and saving. Each
 * tab remembers its own category and selected index, while scroll, hover and open category are
 * shared and reset on a tab change. Painting and hit testing use the same bounds functions, so a
 * layout change reaches both. The drum tab shows a derived list, which must be rebuilt after its
 * category, lane type, filter or source items change and before the selection is checked against
 * it.
 */
#include "ui/browser/PresetBrowserComponent.h"

#include "processor/PluginProcessor.h"
#include "ui/browser/BrowserStyle.h"
#include "ui/browser/PresetMetadataIndex.h"
#include "ui/browser/PresetMetadataSnapshot.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

#include <algorithm>
#include <utility>

namespace
{
using Item = PresetBrowserComponent::BrowserItem;
using Tab = PresetBrowserComponent::BrowserTab;

// Which types a lane of each browser drum type accepts, its own first: kicks and toms stand in for
// each other, the hats and the crash too, snare and clap only for themselves.
const std::array<std::vector<int>, 9> compatibleDrumTypes { {
    { 0, 5, 6, 7 },  // KICK
    { 1 },           // SNARE
    { 2 },           // CLAP
    { 3, 4, 8 },     // HH
    { 4, 3, 8 },     // HH OPEN
    { 5, 6, 7, 0 },  // TOM 1
    { 6, 5, 7, 0 },  // TOM 2
    { 7, 5, 6, 0 },  // TOM 3
    { 8, 3, 4 },     // CRASH
} };

constexpr int overlayWidth = 690;
// The overlay's 690 pixels leave 440 for the item column beside this one.
constexpr int categoryColumnWidth = 250;
constexpr int rowPitch = 34;
constexpr int rowHeight = 28;
constexpr int listChrome = 56;        // title above the first row and space below the last
constexpr int drumListExtra = 40;     // the chip row
constexpr int drumListInset = 31;     // the drum list starts below the chip row's top
constexpr int chipRowOffset = 48;
constexpr int maxGrowingRows = 8;
constexpr int drumTabAnchorShift = 258;
constexpr int edgeMargin = 8;
constexpr int shadowRadius = 22;
// The shadow is painted 8 pixels lower than the overlay, so its blur reaches 22 + 8 = 30 pixels
// below. A repaint area smaller than that would leave traces when the overlay moves.
constexpr int shadowReach = shadowRadius + 8;

const juce::Colour textGrey { 0xffa3a3a3 };
const juce::Colour outlineGrey { 0xff303033 };
const juce::Colour teal { 0xff3f9f91 };
const juce::Colour hoverFill { 0xff192929 };
const juce::Colour titleGrey { 0xffb3b3b3 };

// The cast selects JUCE's 0 to 255 overload instead of the one taking a fraction.
juce::Colour withAlpha (juce::Colour colour, int alpha) { return colour.withAlpha ((juce::uint8) alpha); }

juce::String categoryKey (const juce::String& category) { return category.toUpperCase().trim(); }

// Lanes and browser drum types are numbered separately; this is the way in and laneForSave the way
// back. Lanes outside 0 to 8 give the nearest end type, so the result can index the nine-entry
// tables.
int laneToBrowserDrumType (int lane)
{
    if (lane < 0)
        return 0;
    if (lane > 8)
        return 8;
    return browserDrumTypeForLane (lane);
}

// What each tab is called: its column title, the word of its save actions, the token after a name.
struct TabWords
{
    const char* title;
    const char* typeWord;
    // An empty token, as for drums, makes the name painter draw the whole name in one colour.
    const char* token;
};

// The rows must stay in the order of the tab enumeration, because wordsFor uses the tab's value as
// the index.
constexpr std::array<TabWords, 4> tabWords { {
    { "PATCHES", "PATCH", "PATCH" },
    { "KITS", "KIT", "KIT" },
    { "DRUMS", "DRUM", "" },
    { "SEQUENCES", "SEQUENCE", "SEQUENCE" },
} };

const TabWords& wordsFor (Tab tab) { return tabWords[(size_t) tab]; }

void drawOutline (juce::Graphics& g, juce::Rectangle<int> area, float corner)
{
    g.drawRoundedRectangle ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
                            juce::jmax ((float) area.getWidth() - 1.0f, 0.0f),
                            juce::jmax ((float) area.getHeight() - 1.0f, 0.0f), corner, 1.0f);
}

void drawIconInto (juce::Graphics& g, const juce::Drawable& icon, juce::Rectangle<float> area, float opacity)
{
    icon.drawWithin (g, area, juce::RectanglePlacement::centred, opacity);
}

bool isPlainKey (const juce::KeyPress& key, int code)
{
    const auto mods = key.getModifiers();
    // Any held modifier disqualifies the key, so combinations such as Shift+Tab are left for
    // others to handle.
    return key.getKeyCode() == code && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown()
           && ! mods.isCommandDown();
}
} // namespace

//==============================================================================
void tintPresetBrowserTitleIcon (std::unique_ptr<juce::Drawable>& icon)
{
    if (icon == nullptr)
        return;
    // Black parts become invisible, then the two greys and white take the title colour. That
    // colour is none of the ones searched for, so no replacement is picked up by a later one.
    icon->replaceColour (juce::Colours::black, juce::Colours::transparentBlack);
    icon->replaceColour (juce::Colour (0xffa0a0a0), titleGrey);
    icon->replaceColour (juce::Colour (0xffadadad), titleGrey);
    icon->replaceColour (juce::Colours::white, titleGrey);
}

PresetBrowserComponent::PresetBrowserComponent (PLOVEKAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    for (const auto* label : kBrowserDrumTypeLabels)
        drumTypeLabels.add (label);
    // The alert does not block: code that reports a failure carries on while the message is still
    // on screen.
    showFailure = [] (const juce::String& title, const juce::String& message)
    { tamzo::ui::showTamzoMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };
    applySequenceState = [this] (const juce::ValueTree& merged) { return processor.applyStateSnapshot (merged, false); };

    setVisible (false);
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    folderIcon = tamzo::ui::loadSvgDrawable ("folder.svg");
    if (folderIcon != nullptr)
        folderIcon->replaceColour (juce::Colour (0xffadadad), textGrey);

    patchIcon = tamzo::ui::loadSvgDrawable ("icon-patch.svg");
    kitIcon = tamzo::ui::loadSvgDrawable ("icon-kit.svg");
    drumIcon = tamzo::ui::loadSvgDrawable ("icon-drum.svg");
    sequenceIcon = tamzo::ui::loadSvgDrawable ("icon-sequencer.svg");
    for (auto* icon : { &patchIcon, &kitIcon, &drumIcon, &sequenceIcon })
        tintPresetBrowserTitleIcon (*icon);
}

PresetBrowserComponent::~PresetBrowserComponent() = default;

//==============================================================================
void PresetBrowserComponent::open (BrowserTab tab, int lane, juce::Rectangle<int> anchor)
{
    // Both types start at the lane's own. The first stays put while the browser is open and
    // decides which types are offered; the second is the one being listed.
    laneDrumType = drumFilterType = laneToBrowserDrumType (lane);
    anchorBounds = anchor;
    openCategoryIndex = hoveredChipIndex = hoveredItemIndex = -1;
    scrollOffset = 0;

    // The lists must be fresh before the tab is selected, because selecting it limits the stored
    // selection to their size.
    rebuildItems();
    selectTab (tab);
    // This follows selectTab, which resets the index to -1 on a change of tab. A stored category
    // that is not listed opens the first one.
    openCategoryIndex = juce::jmax (0, categories.indexOf (currentTabState().category));

    if (currentTab == BrowserTab::drums)
    {
        // selectTab returns early when the drum tab was already current, so the derived list is
        // rebuilt here for the new lane and the new items.
        rebuildCompatibleDrumItems();
        keepSelectionInList();
    }

    ensureSelectedItemVisible();
    setVisible (true);
    toFront (false);
    // A component that is not on screen cannot take the keyboard focus, so none is requested then.
    if (isShowing())
        tamzo::ui::takeKeyboardFocus (*this);
    repaintOverlay();
}

// The visibility check lets the several ways of closing overlap: a second call, such as a mouse
// exit after a click outside, neither stops the preview again nor repeats the callback.
void PresetBrowserComponent::close()
{
    if (! isVisible())
        return;

    stopPreview();
    setVisible (false);
    if (onClose != nullptr)
        onClose();
}

// Copies the four maps, so a snapshot published later changes nothing here until the next call.
// The derived drum list is not touched and has to be rebuilt by the caller.
void PresetBrowserComponent::rebuildItems()
{
    std::shared_ptr<const PresetMetadataSnapshot> snapshot;
    if (metadataIndex != nullptr)
        snapshot = metadataIndex->getSnapshot();
    // With no index, or none delivered yet, a snapshot is built on the spot, so there is always
    // one to copy from.
    if (snapshot == nullptr)
        snapshot = buildPresetMetadataSnapshot (processor, false, 0, {}, {});

    patchItems = snapshot->patchesByCategory;
    kitItems = snapshot->kitsByCategory;
    sequenceItems = snapshot->sequencesByCategory;
    drumItems = snapshot->drumsByCategory;
}

void PresetBrowserComponent::refreshContent()
{
    rebuildItems();
    if (currentTab == BrowserTab::drums)
        rebuildCompatibleDrumItems();

    keepSelectionInList();
    repaintOverlay();
}

void PresetBrowserComponent::keepSelectionInList()
{
    // The const overload is chosen on purpose: the other one rebuilds the drum list or adds an
    // empty entry for an unknown category.
    const auto& items = std::as_const (*this).getActiveItems();
    auto& selected = currentTabState().selectedIndex;
    selected = juce::jlimit (0, juce::jmax ((int) items.size() - 1, 0), selected);
    // Index 0 of a drum list may be its header, which cannot be selected. With a header and three
    // drums, a selection of 0 moves to 1.
    if (currentTab == BrowserTab::drums && (items.empty() || items[(size_t) selected].isHeader))
        selected = getFirstSelectableItemIndex();
}

// Switching keeps each tab's category and selection but drops the shared hover and scroll state.
// The open category goes to -1, which hides the item title and the save buttons until a category
// is hovered or open() sets it.
void PresetBrowserComponent::selectTab (BrowserTab tab)
{
    if (tab == currentTab)
        return;

    stopPreview();
    currentTab = tab;
    openCategoryIndex = hoveredChipIndex = hoveredItemIndex = -1;
    scrollOffset = 0;

    if (tab == BrowserTab::drums)
    {
        // A filter chosen on an earlier visit to the drum tab is not kept; the lane's own type is
        // listed first.
        drumFilterType = laneDrumType;
        rebuildCompatibleDrumItems();
    }

    keepSelectionInList();
    repaintOverlay();
}

// Sets the category by name without checking that it is listed; an unknown one shows an empty
// list. The open index is the caller's to set, as mouseMove does.
void PresetBrowserComponent::selectCategory (juce::String name)
{
    name = categoryKey (name);
    auto& state = currentTabState();
    if (name == state.category)
        return;

    stopPreview();
    state.category = name;
    state.selectedIndex = 0;
    hoveredChipIndex = hoveredItemIndex = -1;
    scrollOffset = 0;

    if (currentTab == BrowserTab::drums)
    {
        // The selection was just set to 0, which can be the header of the rebuilt list, so the
        // list is rebuilt first and the selection then moved off it.
        rebuildCompatibleDrumItems();
        keepSelectionInList();
    }
    repaintOverlay();
}

void PresetBrowserComponent::selectItem (int index)
{
    const auto& items = getActiveItems();
    const auto count = (int) items.size();
    index = juce::jlimit (0, juce::jmax (count - 1, 0), index);
    // The count is tested first because an empty list leaves the index at 0 with no element behind
    // it.
    if (index < count && items[(size_t) index].isHeader)
        return;

    auto& state = currentTabState();
    // Choosing the row that is already selected keeps its audition running; moving to another row
    // ends it.
    if (index != state.selectedIndex)
        stopPreview();

    state.selectedIndex = index;
    hoveredItemIndex = index;
    ensureSelectedItemVisible();
    repaintOverlay();
}

// Moves the filter by a step instead of to a named type: back to the lane's own type, or on to the
// next compatible one, stopping at the last. For a KICK lane with the types 0, 5, 6, 7, a filter
// of 5 moves to 6, and 7 stays at 7, which returns without stopping the preview.
void PresetBrowserComponent::selectDrumFilterMode (DrumFilterMode mode)
{
    const auto types = getCompatibleDrumTypes (laneDrumType);
    const auto found = std::find (types.begin(), types.end(), drumFilterType);
    const auto pos = (size_t) std::distance (types.begin(), found);

    auto target = laneDrumType;
    if (! types.empty())
    {
        if (mode == DrumFilterMode::laneType)
            target = types.front();
        else
            target = pos + 1 < types.size() ? types[pos + 1] : types.back();
    }

    if (target == drumFilterType)
        return;

    stopPreview();
    showDrumFilter (target);
}

// Lists exactly the given type and does not stop a preview, so callers that want silence must stop
// it themselves. The first selectable row is looked up after the rebuild, since it depends on
// whether the new list has a header.
void PresetBrowserComponent::showDrumFilter (int type)
{
    drumFilterType = type;
    rebuildCompatibleDrumItems();
    currentTabState().selectedIndex = getFirstSelectableItemIndex();
    hoveredItemIndex = -1;
    scrollOffset = 0;
    repaintOverlay();
}

//==============================================================================
std::vector<PresetBrowserComponent::BrowserItem>& PresetBrowserComponent::getActiveItems()
{
    if (currentTab == BrowserTab::drums)
    {
        // Every call on the drum tab clears and refills the list, so references to its earlier
        // elements must not be used afterwards.
        rebuildCompatibleDrumItems();
        return compatibleDrumItems;
    }

    auto& items = currentTab == BrowserTab::kits        ? kitItems
                  : currentTab == BrowserTab::sequences ? sequenceItems
                                                        : patchItems;
    // The subscript adds an empty list for a category the map does not have, so the returned
    // reference is valid either way.
    return items[categoryKey (currentTabState().category)];
}

// Changes nothing, which lets painting and hit testing call it freely. For drums it relies on an
// earlier rebuild and returns the derived list as it stands, or an empty one when the category is
// unknown.
const std::vector<PresetBrowserComponent::BrowserItem>& PresetBrowserComponent::getActiveItems() const
{
    static const std::vector<BrowserItem> none;
    const auto key = categoryKey (currentTabState().category);

    if (currentTab == BrowserTab::drums)
        return drumItems.count (key) != 0 ? compatibleDrumItems : none;

    const auto& items = currentTab == BrowserTab::kits        ? kitItems
                        : currentTab == BrowserTab::sequences ? sequenceItems
                                                              : patchItems;
    const auto found = items.find (key);
    return found != items.end() ? found->second : none;
}

int PresetBrowserComponent::getFirstSelectableItemIndex() const
{
    const auto& items = getActiveItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (! items[i].isHeader)
            return (int) i;
    // Also the answer for a list without selectable rows, so callers must still check the size
    // before using it as an index.
    return 0;
}

std::vector<int> PresetBrowserComponent::getCompatibleDrumTypes (int type) const
{
    return compatibleDrumTypes[(size_t) juce::jlimit (0, 8, type)];
}

void PresetBrowserComponent::rebuildCompatibleDrumItems()
{
    // Clearing comes before the early returns, so an unknown category or a type without drums
    // leaves an empty list and not the previous one.
    compatibleDrumItems.clear();
    if (currentTab != BrowserTab::drums)
        return;

    const auto key = categoryKey (tabStates[(size_t) BrowserTab::drums].category);
    const auto category = drumItems.find (key);
    if (category == drumItems.end())
        return;

    const auto types = getCompatibleDrumTypes (laneDrumType);
    // The filter itself is corrected here: a type the lane does not accept, left over from another
    // lane, falls back to the lane's own.
    if (std::find (types.begin(), types.end(), drumFilterType) == types.end())
        drumFilterType = laneDrumType;

    const auto type = juce::jlimit (0, drumTypeLabels.size() - 1, drumFilterType);
    const auto drums = category->second.find (type);
    if (drums == category->second.end() || drums->second.empty())
        return;

    compatibleDrumItems.reserve (drums->second.size() + 1);
    // The header appears under the same condition as the filter chips. A KICK lane's list has the
    // header at 0 and drums from 1; a SNARE lane's list starts with a drum at 0.
    if (types.size() > 1)
    {
        Item header;
        header.name = drumTypeLabels[type];
        header.category = key;
        header.isHeader = true;
        compatibleDrumItems.push_back (std::move (header));
    }
    compatibleDrumItems.insert (compatibleDrumItems.end(), drums->second.begin(), drums->second.end());
}

// Derives the rows from the overlay's final height, which a small window may have cut. A drum list
// sized for 8 rows is 368 high: less the inset of 31 and 56 of chrome, 281 / 34 gives 8. At least
// one row is reported, however low the overlay.
int PresetBrowserComponent::getVisibleRowCount() const
{
    const auto overlay = getOverlayBounds();
    auto listHeight = overlay.getHeight();
    if (currentTab == BrowserTab::drums)
        listHeight -= juce::jmin (drumListInset, listHeight);
    return juce::jmax ((listHeight - listChrome) / rowPitch, 1);
}

void PresetBrowserComponent::ensureSelectedItemVisible()
{
    const auto rows = getVisibleRowCount();
    const auto selected = currentTabState().selectedIndex;
    // Scrolls just far enough: with 8 rows from offset 0, selecting index 10 gives 10 - 8 + 1 = 3,
    // so rows 3 to 10 show.
    if (selected < scrollOffset)
        scrollOffset = selected;
    else if (selected >= scrollOffset + rows)
        scrollOffset = selected - rows + 1;

    const auto count = (int) std::as_const (*this).getActiveItems().size();
    // The inner maximum matters for lists shorter than the view, where count - rows is negative
    // and the offset has to be 0.
    scrollOffset = juce::jmax (0, juce::jmin (scrollOffset, juce::jmax (count - rows, 0)));
}

void PresetBrowserComponent::stopPreview()
{
    // The processor is told even when no preview is marked as running here; the flag decides only
    // whether a repaint is needed.
    processor.stopPresetBrowserPreview();
    previewKey = {};
    if (isPreviewing)
    {
        isPreviewing = false;
        repaintOverlay();
    }
}

// Identifies an auditioned item by content, because its index changes when lists are rebuilt or
// filtered. The id is preferred, then the file path, then name and category. Drum keys also carry
// the lane type, so the same drum previewed for another lane counts as a different preview.
juce::String PresetBrowserComponent::getPreviewKeyForItem (const BrowserItem& item) const
{
    auto key = item.id.trim();
    if (key.isEmpty())
        key = item.filePath.getFullPathName();
    if (key.isEmpty())
        key = item.name + "|" + item.category;
    if (currentTab == BrowserTab::drums)
        key << "|" << laneDrumType;
    return key;
}

int PresetBrowserComponent::laneForSave() const
{
    // -1 tells the save callbacks that no lane is involved.
    if (currentTab != BrowserTab::drums)
        return -1;
    return kBrowserDrumTypeToLane[(size_t) juce::jlimit (0, 8, laneDrumType)];
}

//==============================================================================
juce::Rectangle<int> PresetBrowserComponent::getOverlayBounds() const
{
    const auto drums = currentTab == BrowserTab::drums;
    // The list grows the overlay up to 8 rows and scrolls beyond that. Twelve drum rows give 34 *
    // 8 + 56 + 40 = 368; an empty list still gets one row, where its placeholder text is drawn.
    const auto rows = juce::jlimit (1, maxGrowingRows, (int) getActiveItems().size());
    const auto listHeight = rowPitch * rows + listChrome + (drums ? drumListExtra : 0);
    // Category rows start 44 pixels down and the rule over the save buttons lies 94 above the
    // bottom, so 164 covers both with 26 to spare.
    const auto categoryHeight = 164 + rowPitch * categories.size();
    auto h = juce::jmax (listHeight, categoryHeight, 180);
    const auto w = overlayWidth;
    const auto W = getWidth(), H = getHeight();

    int x = W / 2 - 110, y = 118;
    if (anchorBounds.getWidth() != 0 && anchorBounds.getHeight() != 0)
    {
        // The shift is the category column plus 8, so on the drum tab the anchor's left edge falls
        // just inside the item column, unless the window edge moves the overlay.
        x = anchorBounds.getX() - (drums ? drumTabAnchorShift : 0);
        y = anchorBounds.getBottom() + 6;
    }

    // Always inside the window, 8 pixels from its edges.
    x = x < edgeMargin ? edgeMargin : juce::jmin (x, juce::jmax (W - w, 16) - edgeMargin);
    // The overlay is moved up before it is shortened: 368 high in a window of 600, a wished top of
    // 300 becomes 600 - 368 - 8 = 224. In a window of 300 the top ends at 8 and the next line cuts
    // the height to 284.
    y = y < edgeMargin ? edgeMargin : juce::jmin (y, juce::jmax (H - h, 16) - edgeMargin);
    h = juce::jmin (h, H - y - edgeMargin);
    return { x, y, w, h };
}

juce::Rectangle<int> PresetBrowserComponent::getCategoryColumnBounds() const
{
    const auto overlay = getOverlayBounds();
    return overlay.withWidth (juce::jmin (overlay.getWidth(), categoryColumnWidth));
}

juce::Rectangle<int> PresetBrowserComponent::getItemColumnBounds() const
{
    const auto overlay = getOverlayBounds();
    return { overlay.getX() + categoryColumnWidth, overlay.getY(), overlay.getWidth() - categoryColumnWidth,
             overlay.getHeight() };
}

juce::Rectangle<int> PresetBrowserComponent::getListAreaBounds() const
{
    auto area = getItemColumnBounds();
    if (currentTab == BrowserTab::drums)
        area.removeFromTop (juce::jmin (drumListInset, area.getHeight()));
    return area;
}

// Serves the category column as well as the item list; `row` counts from the top of the view, not
// of the list. The drum offsets apply only when `area` equals the list area, so drum rows must be
// asked for with exactly that rectangle.
juce::Rectangle<int> PresetBrowserComponent::getRowBounds (juce::Rectangle<int> area, int row) const
{
    juce::Rectangle<int> bounds { area.getX() + 14, area.getY() + 44 + rowPitch * row, area.getWidth() - 28, rowHeight };
    if (currentTab != BrowserTab::drums || area != getListAreaBounds())
        return bounds;

    const auto chipRowY = getOverlayBounds().getY() + chipRowOffset;
    // The list area starts 31 below the overlay's top. With chips, the first row sits at 48 + 38 =
    // 86 and the second at 31 + 54 + 34 = 119, each further one 34 lower; without chips the rows
    // start at 31 + 44 + 9 = 84.
    if (hasDrumFilterChips())
        return bounds.withY (row == 0 ? chipRowY + 38 : area.getY() + 54 + rowPitch * row);
    return bounds.withY (area.getY() + 44 + rowPitch * row + juce::jmax (chipRowY - area.getY() - 8, 0));
}

// Returns an index into the whole list, scroll included. Headers, and the 6 pixel gaps between
// rows, give -1.
int PresetBrowserComponent::getItemAt (juce::Point<int> position) const
{
    if (! getOverlayBounds().contains (position))
        return -1;

    const auto& items = getActiveItems();
    const auto area = getListAreaBounds();
    const auto rows = getVisibleRowCount();
    for (int row = 0; row < rows; ++row)
    {
        const auto index = scrollOffset + row;
        if (index >= (int) items.size())
            break;
        if (getRowBounds (area, row).contains (position))
            return items[(size_t) index].isHeader ? -1 : index;
    }
    return -1;
}

int PresetBrowserComponent::getCategoryAt (juce::Point<int> position) const
{
    if (! getOverlayBounds().contains (position))
        return -1;

    const auto column = getCategoryColumnBounds();
    for (int i = 0; i < categories.size(); ++i)
        if (getRowBounds (column, i).contains (position))
            return i;
    return -1;
}

// Lanes with a single type, such as SNARE and CLAP, have nothing to choose and get a plain label
// instead.
bool PresetBrowserComponent::hasDrumFilterChips() const
{
    return currentTab == BrowserTab::drums && getCompatibleDrumTypes (laneDrumType).size() > 1;
}

juce::Rectangle<int> PresetBrowserComponent::getDrumFilterChipBounds (int chip) const
{
    if (! hasDrumFilterChips())
        return {};

    const auto types = getCompatibleDrumTypes (laneDrumType);
    if (chip < 0 || chip >= (int) types.size())
        return {};

    const auto overlay = getOverlayBounds();
    const auto regular = TamzoFonts::regular (10.8f), semiBold = TamzoFonts::semiBold (10.8f);
    auto x = overlay.getX() + categoryColumnWidth + 16;
    // Chip widths depend on their labels, so the position is found by walking from the first chip.
    // The range check above is what guarantees that the loop ends.
    for (int i = 0;; ++i)
    {
        const auto label = drumTypeLabels[types[(size_t) i]].toUpperCase();
        // Taking the wider of the two weights keeps the chips in place when selection changes a
        // label's weight. A label 30 wide counts as 36, which makes a chip of 58.
        const auto textWidth = juce::jmax (tamzo::ui::measureTextWidth (regular, label),
                                           tamzo::ui::measureTextWidth (semiBold, label), 36);
        const juce::Rectangle<int> bounds { x, overlay.getY() + chipRowOffset, textWidth + 22, 20 };
        if (i == chip)
            return bounds;
        x = bounds.getRight() + 7;
    }
}

int PresetBrowserComponent::getDrumFilterChipAt (juce::Point<int> position) const
{
    // Chips take no hits while no category is open, even though they are painted.
    if (openCategoryIndex < 0 || ! hasDrumFilterChips())
        return -1;

    const auto count = (int) getCompatibleDrumTypes (laneDrumType).size();
    for (int chip = 0; chip < count; ++chip)
        if (getDrumFilterChipBounds (chip).contains (position))
            return chip;
    return -1;
}

juce::Rectangle<int> PresetBrowserComponent::getSaveActionBounds (int action) const
{
    const auto overlay = getOverlayBounds();
    const auto width = juce::jmin (overlay.getWidth(), categoryColumnWidth) - 20;
    // Action 0 is save and the other is save as. The first button spans 82 to 50 pixels above the
    // bottom and the second 46 to 14, leaving 4 between them.
    return { overlay.getX() + 10, overlay.getBottom() - (action == 0 ? 82 : 46), width, 32 };
}

int PresetBrowserComponent::getSaveActionAt (juce::Point<int> position) const
{
    if (openCategoryIndex < 0)
        return -1;
    for (int action = 0; action < 2; ++action)
        if (getSaveActionBounds (action).contains (position))
            return action;
    return -1;
}

juce::Rectangle<int> PresetBrowserComponent::getPreviewButtonBounds (juce::Rectangle<int> row)
{
    const auto b = juce::jmin (row.getWidth(), 162);
    const auto m = juce::jmin (row.getWidth(), 3);
    // In a row at least 162 wide the last term is 0 and the button starts 162 from the right. The
    // load button begins 82 further on, which leaves 5 pixels between the two and 3 at the row's
    // end.
    const auto x0 = row.getRight() - b + (b - m - 159) / 2;
    return { x0, row.getY(), 77, rowHeight };
}

juce::Rectangle<int> PresetBrowserComponent::getLoadButtonBounds (juce::Rectangle<int> row)
{
    return getPreviewButtonBounds (row).translated (82, 0);
}

//==============================================================================
void PresetBrowserComponent::drawColumnTitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title) const
{
    auto textX = area.getX() + 16;
    auto remaining = juce::jmax (area.getWidth() - 16, 0);

    const auto upper = title.toUpperCase();
    const juce::Drawable* icon = nullptr;
    const auto hasIcon = upper == "PATCHES" || upper == "KITS" || upper == "DRUMS" || upper == "SEQUENCES";
    if (hasIcon)
    {
        // The icon pointer may still be null after this, as loading can fail; the space for it is
        // taken up regardless, so the title does not shift.
        icon = upper == "PATCHES" ? patchIcon.get() : upper == "KITS" ? kitIcon.get() : upper == "DRUMS" ? drumIcon.get() : sequenceIcon.get();

        const auto iconWidth = juce::jmin (remaining, 16);
        const auto iconX = area.getX() + 16 + (iconWidth - 14) / 2;
        const auto iconY = area.getY() + 19;
        g.setColour (titleGrey);
        if (icon != nullptr)
        {
            drawIconInto (g, *icon, juce::Rectangle<int> (iconX, iconY, 14, 14).toFloat(), 1.0f);
        }
        else
        {
            // Drawn glyphs stand in for a missing icon.
            const auto px = (float) iconX + 1.0f, py = (float) area.getY() + 20.0f;
            if (upper == "PATCHES")
            {
                g.fillRoundedRectangle (px, py + 2.0f, 9.0f, 10.0f, 1.0f);
                g.fillRoundedRectangle (px + 3.0f, py - 2.0f, 12.0f, 8.0f, 1.0f);
            }
            else if (upper == "DRUMS")
            {
                g.drawEllipse (px + 1.0f, py + 1.0f, 10.0f, 10.0f, 1.5f);
                g.fillEllipse (px + 4.2f, py + 4.2f, 3.6f, 3.6f);
            }
            else if (upper == "SEQUENCES")
            {
                const float heights[] { 8.0f, 10.0f, 6.0f, 8.0f };
                for (int bar = 0; bar < 4; ++bar)
                    g.fillRoundedRectangle (px + 3.2f * (float) bar, py + 12.0f - heights[bar], 1.8f, heights[bar], 0.8f);
            }
        }

        // With a 16 pixel icon box, the title starts 40 pixels into the column, or 43 for DRUMS.
        // "CATEGORIES" has no icon and starts at 16.
        const auto gap = juce::jmin (remaining, upper == "DRUMS" ? 11 : 8);
        textX += iconWidth + gap;
        remaining -= iconWidth + gap;
    }

    g.setColour (titleGrey);
    g.setFont (TamzoFonts::semiBold (11.5f));
    g.drawText (upper, textX, area.getY() + 20, juce::jmax (remaining, 0), 18, juce::Justification::topLeft, false);
}

bool PresetBrowserComponent::isMouseOver (juce::Rectangle<int> area) const
{
    // The pointer is read at paint time and converted from screen coordinates, so button
    // highlights change only when something repaints the overlay, as mouse moves do.
    const auto mouse = getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()).roundToInt();
    return area.contains (mouse);
}

void PresetBrowserComponent::repaintOverlay()
{
    // The rest of the window lies under the browser untouched; the shadow reaches past the overlay.
    const auto overlay = getOverlayBounds();
    // A change of tab or list can shrink or move the overlay. Joining the last painted area with
    // the new one clears what the old one covered.
    repaint ((paintedOverlay.isEmpty() ? overlay : paintedOverlay.getUnion (overlay)).expanded (shadowReach));
}

void PresetBrowserComponent::paint (juce::Graphics& g)
{
    const auto overlay = getOverlayBounds();
    // Remembered for the next repaint request, which has to cover what is on screen now.
    paintedOverlay = overlay;
    if (overlay.getWidth() > 0 && overlay.getHeight() > 0)
    {
        juce::DropShadow (withAlpha (juce::Colours::black, 0x94), shadowRadius, { 0, 8 }).drawForRectangle (g, overlay);
        tamzo::ui::fillWithBackgroundTexture (g, overlay, juce::Colour (0xf018181a), 3.0f);
        g.setColour (outlineGrey);
        drawOutline (g, overlay, 3.0f);
    }

    paintCategoryColumn (g, overlay);

    if (openCategoryIndex >= 0)
    {
        g.setColour (withAlpha (outlineGrey, 0xdb));
        g.drawVerticalLine (overlay.getX() + categoryColumnWidth, (float) overlay.getY(), (float) overlay.getBottom());
        drawColumnTitle (g, getItemColumnBounds(), wordsFor (currentTab).title);
    }

    if (currentTab == BrowserTab::drums)
        paintDrumFilter (g, overlay);

    paintItemList (g);

    if (openCategoryIndex >= 0)
        paintSaveActions (g, overlay);
}

void PresetBrowserComponent::paintCategoryColumn (juce::Graphics& g, juce::Rectangle<int> overlay) const
{
    const auto column = getCategoryColumnBounds();
    drawColumnTitle (g, column, "CATEGORIES");
    juce::ignoreUnused (overlay);

    const auto& current = currentTabState().category;
    g.setFont (TamzoFonts::regular (11.0f));
    for (int i = 0; i < categories.size(); ++i)
    {
        const auto row = getRowBounds (column, i);
        // Selection is matched by exact text and the open row by position. selectCategory stores
        // names upper-cased, so the listed categories must be upper-case too.
        const auto selected = categories[i] == current;
        const auto open = i == openCategoryIndex;
        if (selected || open)
        {
            g.setColour (selected ? withAlpha (teal, 0x57) : hoverFill);
            // The highlight starts 3 pixels above the row and is 35 high, so it fills the 34 pixel
            // pitch instead of just the 28 pixel row.
            g.fillRoundedRectangle (juce::Rectangle<int> (row.getX(), row.getY() - 3, row.getWidth(), 35).toFloat(), 2.0f);
        }

        const auto inner = juce::jmax (row.getWidth() - 32, 0);
        const auto s = juce::jmin (inner, 18);
        if (folderIcon != nullptr)
            drawIconInto (g, *folderIcon,
                          juce::Rectangle<int> (row.getX() + 16 - (18 - s) / 2, row.getY() + 5, 18, 18).toFloat(),
                          selected ? 0.92f : open ? 0.82f : 0.70f);

        const auto gap = juce::jmin (inner - s, 13);
        g.setColour (withAlpha (textGrey, selected ? 0xff : open ? 0xe0 : 0xc2));
        g.drawFittedText (categories[i].toUpperCase(), row.getX() + 16 + s + gap, row.getY(), inner - s - gap, rowHeight,
                          juce::Justification::centredLeft, 1);
    }
}

void PresetBrowserComponent::paintDrumFilter (juce::Graphics& g, juce::Rectangle<int> overlay) const
{
    const auto chipRowY = overlay.getY() + chipRowOffset;
    if (! hasDrumFilterChips())
    {
        // A lane with one type shows its name under a rule where the chips would be.
        g.setColour (withAlpha (outlineGrey, 0xdb));
        g.fillRect (overlay.getX() + categoryColumnWidth + 16, chipRowY, overlay.getWidth() - categoryColumnWidth - 32, 1);
        g.setColour (withAlpha (teal, 0xf5));
        g.setFont (TamzoFonts::regular (10.8f));
        g.drawFittedText (drumTypeLabels[juce::jlimit (0, 8, laneDrumType)].toUpperCase(),
                          overlay.getX() + categoryColumnWidth + 34, overlay.getY() + 59,
                          juce::jmax (overlay.getWidth() - categoryColumnWidth - 32, 2) - 2, 16,
                          juce::Justification::centredLeft, 1);
        return;
    }

    const auto types = getCompatibleDrumTypes (laneDrumType);
    for (int chip = 0; chip < (int) types.size(); ++chip)
    {
        const auto bounds = getDrumFilterChipBounds (chip);
        const auto selected = types[(size_t) chip] == drumFilterType;
        const auto hovered = chip == hoveredChipIndex;

        g.setColour (selected ? withAlpha (teal, 0x57) : hovered ? hoverFill : juce::Colour (0xff19191c));
        g.fillRoundedRectangle (bounds.toFloat(), 3.0f);
        if (! selected)
        {
            g.setColour (hovered ? withAlpha (teal, 0x61) : juce::Colour (0xff36363a));
            drawOutline (g, bounds, 3.0f);
        }

        g.setFont (selected ? TamzoFonts::semiBold (10.8f) : TamzoFonts::regular (10.8f));
        g.setColour (withAlpha (textGrey, selected ? 0xfa : 0xdb));
        g.drawFittedText (drumTypeLabels[types[(size_t) chip]].toUpperCase(), bounds.getX() + 10, bounds.getY(),
                          juce::jmax (bounds.getWidth() - 20, 0), bounds.getHeight(), juce::Justification::centred, 1);
    }
}

void PresetBrowserComponent::paintItemList (juce::Graphics& g) const
{
    const auto& items = getActiveItems();
    const auto area = getListAreaBounds();
    const auto drums = currentTab == BrowserTab::drums;

    if (items.empty())
    {
        const auto row = getRowBounds (area, 0);
        g.setColour (withAlpha (textGrey, 0x6b));
        g.setFont (TamzoFonts::semiBold (11.0f));
        g.drawFittedText (drums ? "NO DRUM PRESETS" : "NO ITEMS", row.getX() + 8, row.getY(),
                          juce::jmax (row.getWidth() - 8, 0), rowHeight, juce::Justification::centredLeft, 1);
        return;
    }

    // Partly visible rows must not paint outside the list, and the saved state lifts the clip
    // again when the function ends.
    const juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (area);

    if (hasDrumFilterChips())
    {
        g.setColour (withAlpha (outlineGrey, 0xdb));
        // At 48 + 35 = 83 below the overlay's top, the rule lies 3 pixels above the first row.
        g.fillRect (area.getX() + 14, getOverlayBounds().getY() + chipRowOffset + 35, area.getWidth() - 28, 1);
    }

    const auto selected = currentTabState().selectedIndex;
    const auto highlighted = [&] (int index) { return index == selected || index == hoveredItemIndex; };
    const auto rows = getVisibleRowCount();
    const auto count = (int) items.size();
    const auto nameFont = TamzoFonts::regular (11.0f);
    const auto token = wordsFor (currentTab).token;

    for (int r = 0; r < rows && scrollOffset + r < count; ++r)
    {
        const auto index = scrollOffset + r;
        const auto& item = items[(size_t) index];
        const auto row = getRowBounds (area, r);

        if (item.isHeader)
        {
            if (index > 0)
            {
                g.setColour (withAlpha (outlineGrey, 0xdb));
                g.fillRect (row.getX() + 2, row.getY() - 12, row.getWidth() - 4, 1);
            }
            g.setColour (withAlpha (teal, 0xf5));
            g.setFont (TamzoFonts::regular (10.8f));
            g.drawFittedText (item.name.toUpperCase(), row.getX() + 18, row.getY() + 4,
                              juce::jmax (row.getWidth() - 32, 2) - 2, 24, juce::Justification::centredLeft, 1);
            continue;
        }

        const auto lit = highlighted (index);
        // Separators are left out at the top of the view, under a header and on either side of a
        // highlighted row, where the line would cut into the highlight.
        if (index > scrollOffset && ! items[(size_t) index - 1].isHeader && ! lit && ! highlighted (index - 1))
        {
            g.setColour (withAlpha (outlineGrey, 0x73));
            g.fillRect (row.getX() + 16, row.getY() - 3, row.getWidth() - 44, 1);
        }

        if (lit)
        {
            g.setColour (index == selected ? withAlpha (teal, 0x57) : hoverFill);
            g.fillRoundedRectangle (juce::Rectangle<int> (row.getX(), row.getY() - 3, row.getWidth(), 35).toFloat(), 2.0f);
        }

        // The key needs its tab beside it, since items on different tabs could share one. On the
        // drum tab the button keeps saying PREVIEW.
        const auto previewing = ! drums && isPreviewing && previewTab == currentTab && getPreviewKeyForItem (item) == previewKey;
        auto nameWidth = juce::jmax (row.getWidth() - 32, 0);
        // Room for the two buttons: in a row 412 wide, the name shrinks from 380 to 210 and ends
        // at 226, clear of the preview button at 250.
        if (lit)
            nameWidth = juce::jmax (nameWidth - 170, 0);
        const auto alpha = lit || previewing ? 0xff : 0xd1;
        tamzo::ui::drawPresetNameWithTypeToken (g, nameFont, item.name, token,
                                                { row.getX() + 16, row.getY(), nameWidth, rowHeight },
                                                withAlpha (textGrey, alpha), withAlpha (juce::Colour (0xff279382), alpha));

        if (lit)
        {
            const auto previewButton = getPreviewButtonBounds (row);
            const auto loadButton = getLoadButtonBounds (row);
            tamzo::ui::drawBrowserStyleActionButton (g, previewButton, previewing ? "STOP" : "PREVIEW", false, true,
                                                     isMouseOver (previewButton));
            tamzo::ui::drawBrowserStyleActionButton (g, loadButton, "LOAD", true, false, isMouseOver (loadButton));
        }
    }

    if (count > rows)
    {
        const auto trackWidth = juce::jmin (juce::jmax (area.getWidth(), 5) - 5, 4);
        const auto trackHeight = juce::jmax (area.getHeight(), listChrome) - listChrome;
        const auto trackX = area.getX() + juce::jmax (area.getWidth(), 5) - 5 - trackWidth;
        const auto trackY = area.getY() + 46;
        g.setColour (withAlpha (juce::Colours::black, 0x40));
        g.fillRoundedRectangle ((float) trackX, (float) trackY, (float) trackWidth, (float) trackHeight, 1.5f);

        // The thumb shows the visible share: 8 of 16 rows on a track of 272 gives 136. With 200
        // rows that would be 11, so the floor of 18 keeps it visible. Its travel is the track less
        // the thumb, which makes the last offset end exactly at the track's bottom.
        const auto thumbHeight = juce::jmax (juce::roundToInt ((double) rows / (double) count * trackHeight), 18);
        const auto thumbY = trackY + juce::roundToInt ((double) scrollOffset / (double) juce::jmax (count - rows, 1)
                                                       * (double) (trackHeight - thumbHeight));
        g.setColour (withAlpha (textGrey, 0x52));
        g.fillRoundedRectangle ((float) trackX, (float) thumbY, (float) trackWidth, (float) thumbHeight, 1.5f);
    }
}

void PresetBrowserComponent::paintSaveActions (juce::Graphics& g, juce::Rectangle<int> overlay) const
{
    const auto lineY = overlay.getBottom() - 94;
    // In a very low overlay the rule would fall above its top edge, so it is skipped.
    if (lineY > overlay.getY() && lineY < overlay.getBottom())
    {
        g.setColour (withAlpha (outlineGrey, 0xdb));
        g.fillRect (overlay.getX() + 10, lineY, juce::jmin (overlay.getWidth(), categoryColumnWidth) - 20, 1);
    }

    const auto text = juce::String ("SAVE ") + wordsFor (currentTab).typeWord;
    const juce::Rectangle<int> actions[] { getSaveActionBounds (0), getSaveActionBounds (1) };
    tamzo::ui::drawBrowserStyleActionButton (g, actions[0], text, false, false, isMouseOver (actions[0]));
    tamzo::ui::drawBrowserStyleActionButton (g, actions[1], text + " AS", false, false, isMouseOver (actions[1]));

    g.setColour (withAlpha (textGrey, 0x94));
    for (const auto& action : actions)
        g.drawRoundedRectangle ((float) action.getX() + 0.5f, (float) action.getY() + 0.5f,
                                juce::jmax ((float) action.getWidth() - 1.0f, 0.0f), 31.0f, 2.0f, 1.0f);
}

//==============================================================================
void PresetBrowserComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    // Movement over the rest of the window changes nothing; the browser stays open there until a
    // click.
    if (! getOverlayBounds().contains (position))
        return;

    hoveredChipIndex = -1;

    if (const auto category = getCategoryAt (position); category >= 0)
    {
        // Hovering is enough to open a category. The index is set first, so the repaint requested
        // by selectCategory already shows the row as open.
        openCategoryIndex = category;
        selectCategory (categories[category]);
        return;
    }

    if (currentTab == BrowserTab::drums)
    {
        if (const auto chip = getDrumFilterChipAt (position); chip >= 0)
        {
            hoveredChipIndex = chip;
            hoveredItemIndex = -1;
            repaintOverlay();
            return;
        }
    }

    // Hovering selects without stopping an audition.
    if (const auto item = getItemAt (position); item >= 0)
    {
        hoveredItemIndex = item;
        currentTabState().selectedIndex = item;
        repaintOverlay();
        return;
    }

    // Inside the item column the last highlight stays while the pointer crosses the gaps between
    // rows, which keeps its buttons from flickering. The selection stays in any case.
    if (! getItemColumnBounds().contains (position))
        hoveredItemIndex = -1;
    repaintOverlay();
}

void PresetBrowserComponent::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    if (! getOverlayBounds().contains (position))
    {
        // A press outside the overlay closes the browser and does nothing else.
        close();
        return;
    }

    if (const auto category = getCategoryAt (position); category >= 0)
    {
        selectCategory (categories[category]);
        return;
    }

    if (currentTab == BrowserTab::drums)
    {
        if (const auto chip = getDrumFilterChipAt (position); chip >= 0)
        {
            const auto type = getCompatibleDrumTypes (laneDrumType)[(size_t) chip];
            // The stepping call stops a running audition when it moves the filter, but it may land
            // on a neighbouring type. The call after it sets the type that was clicked: on a KICK
            // lane listing type 0, a click on TOM 3 steps to 5 and then shows 7.
            selectDrumFilterMode (type != laneDrumType ? DrumFilterMode::compatibleType : DrumFilterMode::laneType);
            showDrumFilter (type);
            return;
        }
    }

    if (const auto item = getItemAt (position); item >= 0)
    {
        // The row's place is taken before anything can change the list.
        const auto row = getRowBounds (getListAreaBounds(), item - scrollOffset);
        if (item == currentTabState().selectedIndex)
        {
            hoveredItemIndex = item;
            repaintOverlay();
        }
        else
        {
            // The row has to be selected before the buttons are tested, because previewing and
            // loading both act on the selected item.
            selectItem (item);
        }

        if (getPreviewButtonBounds (row).contains (position))
            previewSelectedItem();
        else if (getLoadButtonBounds (row).contains (position))
            loadSelectedItem();
        return;
    }

    // Tested last, so where a low overlay makes areas overlap, a category or item row wins over a
    // save button.
    if (const auto action = getSaveActionAt (position); action >= 0)
        closeThenSave (action);
}

void PresetBrowserComponent::closeThenSave (int action)
{
    // Tab and lane are read before closing, since the close callback may change what they are
    // taken from. The save callback then runs with the browser already hidden.
    const auto tab = currentTab;
    const auto lane = laneForSave();
    close();

    const auto& callback = action == 0 ? onSave : onSaveAs;
    if (callback != nullptr)
        callback (tab, lane);
}

void PresetBrowserComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    const auto item = getItemAt (position);
    if (item < 0)
        return;

    // A double-click on a button already acted on its first press.
    const auto row = getRowBounds (getListAreaBounds(), item - scrollOffset);
    if (! getPreviewButtonBounds (row).contains (position) && ! getLoadButtonBounds (row).contains (position))
        loadSelectedItem();
}

void PresetBrowserComponent::mouseExit (const juce::MouseEvent&)
{
    close();
}

void PresetBrowserComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto count = (int) std::as_const (*this).getActiveItems().size();
    const auto rows = getVisibleRowCount();
    if (! getItemColumnBounds().contains (event.getPosition()) || count <= rows)
        return;

    // Even the smallest wheel movement scrolls one row: a delta of 0.5 gives 3 rows, and 0.05
    // rounds to 0 and is raised to 1. A negative delta moves down the list. The selection does not
    // follow.
    const auto steps = juce::jmax (juce::roundToInt (std::abs (wheel.deltaY) * 6.0f), 1);
    scrollOffset += wheel.deltaY < 0.0f ? steps : -steps;
    scrollOffset = juce::jlimit (0, juce::jmax (count - rows, 0), scrollOffset);
    repaintOverlay();
}

// Goes to the nearest selectable row in the given direction, stepping over headers and stopping at
// the ends without wrapping. The direction must not be 0, or the loop could stay on one row.
void PresetBrowserComponent::stepSelection (int direction)
{
    const auto& items = std::as_const (*this).getActiveItems();
    for (auto index = currentTabState().selectedIndex + direction; index >= 0 && index < (int) items.size(); index += direction)
    {
        if (! items[(size_t) index].isHeader)
        {
            selectItem (index);
            // Leaving at once matters on the drum tab, where selectItem has just rebuilt the list
            // that `items` refers to.
            return;
        }
    }
}

bool PresetBrowserComponent::keyPressed (const juce::KeyPress& key)
{
    if (isPlainKey (key, juce::KeyPress::escapeKey))
    {
        close();
        return true;
    }
    if (isPlainKey (key, juce::KeyPress::returnKey))
    {
        loadSelectedItem();
        return true;
    }
    // The arrow keys count as handled even at the end of the list, so they do not pass on to other
    // components.
    if (isPlainKey (key, juce::KeyPress::upKey) || isPlainKey (key, juce::KeyPress::downKey))
    {
        stepSelection (key.getKeyCode() == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }
    // Without chips the key is returned unhandled and stays available to others.
    if (isPlainKey (key, juce::KeyPress::tabKey) && hasDrumFilterChips())
    {
        // Cycles through the lane's types without stopping an audition.
        const auto types = getCompatibleDrumTypes (laneDrumType);
        const auto found = std::find (types.begin(), types.end(), drumFilterType);
        // Wraps around, unlike selectDrumFilterMode: on a KICK lane, filter 7 at position 3 goes
        // to (3 + 1) % 4 = 0, the lane's own type. The second entry used as a fallback exists
        // because chips require more than one type.
        const auto next = found == types.end() ? types[1] : types[(size_t) (std::distance (types.begin(), found) + 1) % types.size()];
        showDrumFilter (next);
        return true;
    }
    return false;
}
