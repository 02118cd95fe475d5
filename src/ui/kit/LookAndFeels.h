#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The house look of alert windows, their buttons and the document window's title bar. The editor makes
// it the application's default while it lives.
class TamzoAlertLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TamzoAlertLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
};

// The house look of popup menus. One object serves every menu the editor opens, so each menu sets all
// three settings before it shows.
class SoundsMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum class FontWeight { semiBold = 0, medium = 1 };

    SoundsMenuLookAndFeel();

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

    // An item's width for a text of that measured width in the menu font.
    int itemWidthForTextWidth (float textWidth) const;

    // The lettering asset of a time-signature item ("4/4" -> "label-time-sig-4-4.svg"), empty for others
    // and for a metre the app carries no lettering of (which is written as text).
    static juce::String timeSignatureAssetName (const juce::String& itemText);

    int minimumItemWidth = 155;
    std::optional<int> fixedItemWidth;
    FontWeight fontWeight = FontWeight::semiBold;
};
