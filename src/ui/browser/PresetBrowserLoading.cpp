#include "ui/browser/PresetBrowserComponent.h"

#include <optional>

// The browser's side of a load and an audition: which row, and what the browser shows about it.

namespace
{
// The selected row of a list, copied: the drum list is rebuilt by the next call that asks for it.
std::optional<PresetBrowserComponent::BrowserItem> selectedRow (const std::vector<PresetBrowserComponent::BrowserItem>& items,
                                                                 int selectedIndex)
{
    if (selectedIndex < 0 || selectedIndex >= (int) items.size() || items[(size_t) selectedIndex].isHeader)
        return std::nullopt;
    return items[(size_t) selectedIndex];
}
} // namespace

void PresetBrowserComponent::loadSelectedItem()
{
    const auto row = selectedRow (getActiveItems(), currentTabState().selectedIndex);
    if (! row.has_value())
        return;

    stopPreview();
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
    const auto sameRow = currentTab != BrowserTab::drums && isPreviewing && previewTab == currentTab && previewKey == key;
    stopPreview();
    if (sameRow)
    {
        repaintOverlay();
        return;
    }

    isPreviewing = currentTab != BrowserTab::drums;
    previewTab = currentTab;
    previewKey = key;
    repaintOverlay();
}
