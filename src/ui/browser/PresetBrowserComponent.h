#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class PLOVEKAudioProcessor;
class PresetMetadataIndex;

// The overlay in which the user picks a patch, kit, drum or sequence. It covers the whole editor
// and draws one floating panel: the category column (FACTORY, USER) with the two save actions at
// its foot, and the item list of the chosen tab and category, with drum-type chips on the drum tab.
// Its rows are copied from the metadata snapshot whenever it opens or the library changes, so it
// browses a copy of its own. Every rectangle is computed afresh from the size, the anchor and the
// length of the list. Message thread only.
//
// The editor reaches the public members directly to point the browser at a row it has just saved.
class PresetBrowserComponent : public juce::Component
{
public:
    // One row: a patch, kit, sequence or drum of the factory list or of a user file.
    struct BrowserItem
    {
        juce::String name;
        juce::String category;          // upper-case key: a factory category, or "USER"
        juce::String id;                // presetId, kitId, drumId or sequenceId
        juce::String linkedKitId;
        juce::String linkedSequenceId;
        juce::String sourcePresetId;    // the patch it was derived from; a user file's own id
        juce::File filePath;            // empty for factory rows
        juce::ValueTree state;          // the whole patch, or for a drum only its voice
        int factoryIndex = -1;          // position in the factory list; -1 for user rows
        int sourceVoiceIndex = -1;      // a drum's lane inside `state`; -1 for other rows
        bool isUser = false;
        bool isHeader = false;          // a heading of the browser's own drum list, never selectable

        // A scanned user row keeps no `state`: the document is read from `filePath` when the row is
        // loaded or previewed (readBrowserItemState), so a large library costs a few strings per row.
        bool stateInFile = false;
    };

    // Also the first argument of the save callbacks.
    enum class BrowserTab
    {
        patches = 0,
        kits = 1,
        drums = 2,
        sequences = 3
    };

    enum class DrumFilterMode
    {
        laneType = 0,        // the lane's own drum type
        compatibleType = 1   // the next drum type the lane accepts
    };

    // Kept per tab while the browser is closed. The category is always upper-case and trimmed.
    struct TabState
    {
        juce::String category { "FACTORY" };
        int selectedIndex = 0;
    };

    explicit PresetBrowserComponent (PLOVEKAudioProcessor& processor);
    ~PresetBrowserComponent() override;

    //==============================================================================
    std::function<void()> onClose;                                      // after the browser hid itself
    std::function<void (BrowserTab, const BrowserItem*)> onItemLoaded;  // the row lives only during the call
    std::function<void (BrowserTab, int lane)> onSave;                  // lane -1 except on the drum tab
    std::function<void (BrowserTab, int lane)> onSaveAs;
    // How a failed load or audition is reported; the editor's alert unless a test listens instead.
    std::function<void (const juce::String& title, const juce::String& message)> showFailure;
    // Makes a loaded sequence, merged into the live state, the live state; false when refused. The
    // processor's own apply unless a test stands in for a processor that refuses it.
    std::function<bool (const juce::ValueTree& merged)> applySequenceState;

    //==============================================================================
    // Shows the browser on `tab` for `lane`, hanging under `anchor` (an empty anchor: a fixed place).
    void open (BrowserTab tab, int lane, juce::Rectangle<int> anchor);
    // Stops an audition, hides, raises onClose; nothing when hidden.
    void close();

    // After the library changed: new rows, the selection kept in range; no scroll, close or stop.
    void refreshContent();
    // Copies the rows of the published snapshot (a factory-only listing when there is none).
    void rebuildItems();

    void selectTab (BrowserTab tab);
    void selectCategory (juce::String name);
    void selectItem (int index);
    void selectDrumFilterMode (DrumFilterMode mode);

    // The rows shown. On the drum tab the non-const form rebuilds the list on every call, so a
    // reference into it dies at the next call: copy a row before calling out.
    std::vector<BrowserItem>& getActiveItems();
    const std::vector<BrowserItem>& getActiveItems() const;
    int getFirstSelectableItemIndex() const;

    // The browser drum types a lane of `type` accepts, its own first (type limited to 0..8).
    std::vector<int> getCompatibleDrumTypes (int type) const;
    // The drums of one type (the filter) from the drum tab's category, headed by the type's label
    // when the lane accepts more than one type.
    void rebuildCompatibleDrumItems();
    void ensureSelectedItemVisible();
    int getVisibleRowCount() const;

    void stopPreview();
    void loadSelectedItem();
    void previewSelectedItem();
    // Names a row so the browser can tell which one is being auditioned; on the drum tab also by lane.
    juce::String getPreviewKeyForItem (const BrowserItem& item) const;
    // The one-voice tree of a drum row for `lane`: its voice re-indexed to the lane, and the drum's
    // id, name and the lane and type it was taken from, by which the library tells whether it fits.
    juce::ValueTree makeDrumState (const BrowserItem& item, int lane) const;

    // The row's state on the current tab, read from its file when the row keeps only its ids.
    juce::ValueTree stateOf (const BrowserItem& item) const;

    //==============================================================================
    // Geometry, in the browser's (the editor's) coordinates.
    juce::Rectangle<int> getOverlayBounds() const;
    juce::Rectangle<int> getCategoryColumnBounds() const;
    juce::Rectangle<int> getItemColumnBounds() const;
    juce::Rectangle<int> getListAreaBounds() const;
    juce::Rectangle<int> getRowBounds (juce::Rectangle<int> area, int row) const;
    int getItemAt (juce::Point<int> position) const;
    int getCategoryAt (juce::Point<int> position) const;
    bool hasDrumFilterChips() const;
    juce::Rectangle<int> getDrumFilterChipBounds (int chip) const;
    int getDrumFilterChipAt (juce::Point<int> position) const;
    juce::Rectangle<int> getSaveActionBounds (int action) const;
    int getSaveActionAt (juce::Point<int> position) const;
    static juce::Rectangle<int> getPreviewButtonBounds (juce::Rectangle<int> row);
    static juce::Rectangle<int> getLoadButtonBounds (juce::Rectangle<int> row);

    void drawColumnTitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title) const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;

    //==============================================================================
    std::shared_ptr<PresetMetadataIndex> metadataIndex;

    BrowserTab currentTab = BrowserTab::patches;
    std::array<TabState, 4> tabStates;
    juce::StringArray categories { "FACTORY", "USER" };
    juce::StringArray drumTypeLabels;

    std::map<juce::String, std::vector<BrowserItem>> patchItems, kitItems, sequenceItems;
    std::map<juce::String, std::map<int, std::vector<BrowserItem>>> drumItems;
    std::vector<BrowserItem> compatibleDrumItems;

    int laneDrumType = 0;
    int drumFilterType = 0;
    juce::Rectangle<int> anchorBounds;
    int openCategoryIndex = -1;
    int hoveredChipIndex = -1;
    int hoveredItemIndex = -1;
    int scrollOffset = 0;

    bool isPreviewing = false;
    BrowserTab previewTab = BrowserTab::patches;
    juce::String previewKey;

private:
    TabState& currentTabState() { return tabStates[(size_t) currentTab]; }
    const TabState& currentTabState() const { return tabStates[(size_t) currentTab]; }
    int laneForSave() const;
    void keepSelectionInList();
    void showDrumFilter (int type);
    void stepSelection (int direction);
    void closeThenSave (int action);
    void repaintOverlay();
    bool isMouseOver (juce::Rectangle<int> area) const;
    void paintCategoryColumn (juce::Graphics& g, juce::Rectangle<int> overlay) const;
    void paintDrumFilter (juce::Graphics& g, juce::Rectangle<int> overlay) const;
    void paintItemList (juce::Graphics& g) const;
    void paintSaveActions (juce::Graphics& g, juce::Rectangle<int> overlay) const;

    PLOVEKAudioProcessor& processor;
    std::unique_ptr<juce::Drawable> folderIcon, patchIcon, kitIcon, drumIcon, sequenceIcon;
    mutable juce::Rectangle<int> paintedOverlay;  // where the last paint put the overlay

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserComponent)
};

// Recolours a column title icon to the title grey (black goes transparent).
void tintPresetBrowserTitleIcon (std::unique_ptr<juce::Drawable>& icon);
