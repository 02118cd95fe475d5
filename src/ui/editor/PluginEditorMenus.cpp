#include "ui/editor/PluginEditor.h"

// The LOAD and SAVE menus beside the sound design view (the kit) and the sequencer view (the
// sequence). A menu's items are drawn in the medium weight while it is open; any answer, a dismissal
// included, returns the shared menu look to semi-bold.

namespace
{
using Editor = PLOVEKAudioProcessorEditor;

struct MenuItem
{
    int id;                                   // 0: a separator
    const char* label;
    void (*action) (Editor&);
};

constexpr MenuItem saveKitItems[] = {
    { 1, "Save entire kit", [] (Editor& e) { e.saveEntireKit(); } },
    // The pad selected when the choice arrives, not when the menu opened.
    { 2, "Save this drum", [] (Editor& e) { e.saveSelectedDrum (e.getSelectedPadIndex()); } },
    { 0, nullptr, nullptr },
    { 3, "Save patch", [] (Editor& e) { e.saveCurrentCustomPreset(); } },
};

constexpr MenuItem loadKitItems[] = {
    { 1, "Load entire kit", [] (Editor& e) { e.openKitBrowser(); } },
    { 2, "Load this drum", [] (Editor& e) { e.openDrumPresetBrowser(); } },
    { 0, nullptr, nullptr },
    { 3, "Load patch", [] (Editor& e) { e.openPresetBrowser(); } },
};

constexpr MenuItem saveSequenceItems[] = {
    { 1, "Save sequence", [] (Editor& e) { e.saveSequence(); } },
    { 0, nullptr, nullptr },
    { 2, "Save patch", [] (Editor& e) { e.saveCurrentCustomPreset(); } },
};

constexpr MenuItem loadSequenceItems[] = {
    { 1, "Load sequence", [] (Editor& e) { e.openSequenceBrowser(); } },
    { 0, nullptr, nullptr },
    { 2, "Load patch", [] (Editor& e) { e.openPresetBrowser(); } },
    { 3, "Load kit", [] (Editor& e) { e.openKitBrowser(); } },
};

template <size_t count>
void showLibraryMenu (Editor& editor, juce::Component& button, const MenuItem (&items)[count])
{
    juce::PopupMenu menu;
    for (const auto& item : items)
    {
        if (item.id == 0)
            menu.addSeparator();
        else
            menu.addItem (item.id, item.label, true, false);
    }

    auto& look = *editor.getMenuLookAndFeel();
    look.minimumItemWidth = 155;
    look.fixedItemWidth.reset();
    look.fontWeight = SoundsMenuLookAndFeel::FontWeight::medium;

    editor.showEditorMenu (
        menu, button,
        [&editor, &items] (int result)
        {
            editor.getMenuLookAndFeel()->fontWeight = SoundsMenuLookAndFeel::FontWeight::semiBold;
            for (const auto& item : items)
                if (item.id != 0 && item.id == result)
                    item.action (editor);
        },
        juce::PopupMenu::Options().withMinimumWidth (155).withStandardItemHeight (28));
}
} // namespace

void PLOVEKAudioProcessorEditor::showSaveKitMenu() { showLibraryMenu (*this, saveKitButton, saveKitItems); }
void PLOVEKAudioProcessorEditor::showLoadKitMenu() { showLibraryMenu (*this, loadKitButton, loadKitItems); }
void PLOVEKAudioProcessorEditor::showSaveSequenceMenu() { showLibraryMenu (*this, saveSequenceButton, saveSequenceItems); }
void PLOVEKAudioProcessorEditor::showLoadSequenceMenu() { showLibraryMenu (*this, loadSequenceButton, loadSequenceItems); }
