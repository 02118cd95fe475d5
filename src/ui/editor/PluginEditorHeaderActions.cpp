#include "ui/editor/PluginEditor.h"

#include <array>

namespace
{
struct TimeSignatureItem
{
    int id;
    const char* text;
    int numerator, denominator;
};

// In menu order; the ids are the menu's results.
constexpr std::array<TimeSignatureItem, 7> timeSignatureItems { {
    { 1, "4/4", 4, 4 },
    { 2, "3/4", 3, 4 },
    { 3, "6/8", 6, 8 },
    { 4, "2/4", 2, 4 },
    { 5, "12/8", 12, 8 },
    { 6, "5/4", 5, 4 },
    { 7, "7/8", 7, 8 },
} };

constexpr int timeSignatureItemHeight = 28;
} // namespace

juce::PopupMenu PLOVEKAudioProcessorEditor::buildTimeSignatureMenu()
{
    int numerator = 4, denominator = 4;
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        numerator = audioProcessor.internalTimeSignatureNumerator;
        denominator = audioProcessor.internalTimeSignatureDenominator;
    }

    juce::PopupMenu menu;
    for (const auto& item : timeSignatureItems)
        menu.addItem (item.id, item.text, true, item.numerator == numerator && item.denominator == denominator);
    return menu;
}

void PLOVEKAudioProcessorEditor::showTimeSignatureMenu()
{
    // The items are exactly as wide as the field under them, drawn as the field's own lettering.
    auto& look = *soundsMenuLookAndFeel;
    const int width = juce::jmax (juce::jmax (timeSignatureDropdown.getWidth(), 1) - 2 * look.getPopupMenuBorderSize(), 1);
    look.minimumItemWidth = width;
    look.fixedItemWidth = width;
    look.fontWeight = SoundsMenuLookAndFeel::FontWeight::medium;

    showEditorMenu (buildTimeSignatureMenu(), timeSignatureDropdown, [this] (int itemId) { handleTimeSignatureChoice (itemId); },
                    juce::PopupMenu::Options().withMinimumWidth (width).withStandardItemHeight (timeSignatureItemHeight));
}

void PLOVEKAudioProcessorEditor::handleTimeSignatureChoice (int itemId)
{
    // Every menu sets its own widths; only the fixed width and the weight are this menu's.
    soundsMenuLookAndFeel->fixedItemWidth.reset();
    soundsMenuLookAndFeel->fontWeight = SoundsMenuLookAndFeel::FontWeight::semiBold;

    for (const auto& item : timeSignatureItems)
        if (item.id == itemId)
            audioProcessor.changeInternalTimeSignature (item.numerator, item.denominator);
}
