/*
 * Paints the kit's panels, title labels, menu and alert looks and browser buttons into images and
 * checks single pixels or counts of pixels, besides plain checks of sizes, names and texts. The
 * GuiTest fixtures show real components and, for the panel, send mouse events, while the plain
 * tests call the painting code on an off-screen image through paintInto. Coordinates are literal,
 * so a change of layout in a painter has to be followed here by hand.
 */
#include "support/GuiTest.h"
#include "ui/browser/BrowserStyle.h"
#include "ui/kit/LookAndFeels.h"
#include "ui/kit/PanelGroupComponent.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/UiAssets.h"

#include <gtest/gtest.h>

using namespace tamzo::ui;
using tamzo::test::countPixels;
using tamzo::test::paintInto;

namespace
{
// Opaque enough, bright enough and with red and blue nearly equal: 0xffa3a3a3 passes, while an
// empty pixel fails on alpha and a strong red one on the difference. Green is not looked at.
bool isGreyText (juce::Colour c) { return c.getAlpha() > 100 && c.getRed() > 90 && std::abs (c.getRed() - c.getBlue()) < 12; }
} // namespace

//==============================================================================
class GuiPanelGroup : public tamzo::test::GuiTest
{
protected:
    PanelGroupComponent group { "FILTER" };
    juce::Component knob;

    void SetUp() override
    {
        group.setSize (400, 300);
        // In the content's coordinates. With the content at (11, 56) the knob covers x 31 to 90
        // and y 76 to 135 of the group, so the point (200, 150) used below is bare panel.
        knob.setBounds (20, 20, 60, 60);
        group.content.addAndMakeVisible (knob);
    }
};

TEST_F (GuiPanelGroup, FramesItsAreaAndPlacesItsContent)
{
    EXPECT_EQ (group.getFrameArea(), juce::Rectangle<int> (10, 8, 380, 280));
    // One pixel inside the frame at the left, right and bottom: 10 + 1 = 11, 380 - 2 = 378, and 56
    // + 231 = 287 against the frame's 288. The 48 pixels above leave room for the title.
    EXPECT_EQ (group.content.getBounds(), juce::Rectangle<int> (11, 56, 378, 231));

    PanelGroupComponent narrow ("X");
    // The edge case for the width: 22 less 10 on each side leaves a frame of 2, and one more pixel
    // on each side leaves the content exactly 0.
    narrow.setSize (22, 100);
    EXPECT_EQ (narrow.content.getWidth(), 0);

    show (group);
    auto image = snapshot (group);
    // The nine-slice frame covers the whole group; its corners stay transparent outside the rounding.
    EXPECT_GT (image.getPixelAt (200, 150).getAlpha(), 250);
    EXPECT_GT (image.getPixelAt (200, 1).getAlpha(), 250);
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);
    // The untinted "FILTER" title at (26, 28), 8 pixels tall.
    EXPECT_GT (countPixels (image, { 26, 28, 40, 8 }, isGreyText), 10);
    // The title ends at 28 + 8 = 36. No grey two rows further down means that the count above came
    // from the lettering and not from the panel's own colour.
    EXPECT_EQ (countPixels (image, { 26, 38, 40, 6 }, isGreyText), 0);
}

TEST_F (GuiPanelGroup, LightStaysOverItsControlsAndGoesWhenTheMouseLeavesOrTheGroupHides)
{
    show (group);
    const auto unlit = snapshot (group).getPixelAt (200, 150);

    move (group, { 200.0f, 150.0f });
    EXPECT_TRUE (group.isHovered());
    EXPECT_FALSE (group.isPressed());
    const auto lit = snapshot (group).getPixelAt (200, 150);
    EXPECT_NE (lit, unlit);

    // The mouse is now over a child, not the group itself; hover and press must still count for
    // the whole panel.
    move (knob, { 30.0f, 30.0f });
    EXPECT_TRUE (group.isHovered());
    press (knob, { 30.0f, 30.0f });
    EXPECT_TRUE (group.isPressed());
    release (knob, { 30.0f, 30.0f });
    EXPECT_FALSE (group.isPressed());

    move (group, { 500.0f, 150.0f });
    EXPECT_FALSE (group.isHovered());

    // Hovered again first, so that only the hiding, with no mouse event after it, can clear the
    // state.
    move (group, { 200.0f, 150.0f });
    EXPECT_TRUE (group.isHovered());
    group.setVisible (false);
    EXPECT_FALSE (group.isHovered());
}

TEST (SectionContainer, TitlesAsDrawingsOrTextAndDividerOnlyWithATitle)
{
    auto draw = [] (const juce::String& title)
    {
        return paintInto (300, 120, [&] (juce::Graphics& g)
                          { drawSectionContainer (g, { 10, 8, 280, 100 }, title, false, false, juce::Colours::black); });
    };

    auto titleInk = [] (const juce::Image& image)
    { return countPixels (image, { 26, 26, 200, 20 }, [] (juce::Colour c) { return c.getRed() > 80; }); };
    auto dividerRow = [] (const juce::Image& image) { return image.getPixelAt (150, 52); };

    auto filter = draw ("filter");     // untinted drawing, full opacity
    auto timbre = draw ("TIMBRE");     // tinted drawing, drawn at 0.56 in its own colours
    auto other = draw ("NOT A TITLE"); // text
    auto empty = draw ({});

    EXPECT_GT (titleInk (filter), 20);
    EXPECT_GT (titleInk (timbre), 20);
    EXPECT_GT (titleInk (other), 20);
    EXPECT_EQ (titleInk (empty), 0);

    // Brightest title pixel: the 0.56-opacity drawing is darker than the full-opacity one.
    auto brightest = [] (const juce::Image& image)
    {
        int best = 0;
        for (int y = 26; y < 40; ++y)
            for (int x = 26; x < 200; ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    };
    EXPECT_LT (brightest (timbre), 200);
    EXPECT_GT (brightest (filter), 140);

    EXPECT_NE (dividerRow (filter), dividerRow (empty));
    // Without a title the divider's place looks like the panel 18 rows further down, so no line is
    // drawn at all.
    EXPECT_EQ (dividerRow (empty), empty.getPixelAt (150, 70));

    // Too small for the corners: the plain rounded fallback frame.
    auto tiny = paintInto (30, 30, [] (juce::Graphics& g)
                           { drawSectionContainer (g, { 10, 8, 5, 5 }, {}, false, false, juce::Colours::black); });
    EXPECT_EQ (tiny.getPixelAt (12, 10), colours::sectionFrameFallback);
    auto nothing = paintInto (30, 30, [] (juce::Graphics& g)
                              { drawSectionContainer (g, { 10, 8, 0, 5 }, "FILTER", true, true, juce::Colours::red); });
    EXPECT_EQ (countPixels (nothing, nothing.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

class GuiTitleLabels : public tamzo::test::GuiTest
{
};

TEST_F (GuiTitleLabels, HybridLabelShowsItsSvgOnlyWhenItHasOne)
{
    HybridTitleLabel label;
    label.setSize (80, 14);
    label.setText ("vol");
    label.setAsset ("label-vol.svg", 7.0f);
    // The asset is known but the switch is still off: both are needed before the drawing replaces
    // the text.
    EXPECT_FALSE (label.isShowingSvg());
    label.setUseSvg (true);
    EXPECT_TRUE (label.isShowingSvg());
    label.setAsset ("no-such-title.svg", 7.0f);
    EXPECT_FALSE (label.isShowingSvg());

    show (label);
    auto image = snapshot (label);
    EXPECT_GT (countPixels (image, image.getBounds(), isGreyText), 5) << "falls back to its text";

    SvgTitleLabel title;
    title.setSize (120, 20);
    title.setAsset ("title-time-sig-bold.svg", 8.0f);
    auto drawn = title.createComponentSnapshot (title.getLocalBounds());
    // Left edge, vertically centred 8 pixels tall in the title grey.
    EXPECT_GT (countPixels (drawn, { 0, 6, 60, 8 }, [] (juce::Colour c) { return c.getAlpha() > 200; }), 10);
    // Centred means (20 - 8) / 2 = 6, so the drawing fills rows 6 to 13. Rows 5 and 14 are left
    // out of the checks to allow for soft edges.
    EXPECT_EQ (countPixels (drawn, { 0, 0, 120, 5 }, [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
    EXPECT_EQ (countPixels (drawn, { 0, 15, 120, 5 }, [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

//==============================================================================
TEST (SoundsMenuLook, ItemSizesFollowTheMinimumOrTheFixedWidth)
{
    SoundsMenuLookAndFeel look;
    // Text gets 34 pixels of room, as 140 + 34 = 174 shows; 80.2 would reach only about 115, so
    // the minimum of 155 applies.
    EXPECT_EQ (look.itemWidthForTextWidth (80.2f), 155);
    EXPECT_EQ (look.itemWidthForTextWidth (140.0f), 174);
    // A fixed width beats the minimum as well as the text, and has to be reset or the widths
    // checked next would be 45 too.
    look.fixedItemWidth = 45;
    EXPECT_EQ (look.itemWidthForTextWidth (140.0f), 45);
    look.fixedItemWidth.reset();

    int w = 0, h = 0;
    // The third argument is the menu's standard item height: a separator ignores it, an ordinary
    // item takes it as given, and 0 falls back to 28.
    look.getIdealPopupMenuItemSize ("x", true, 24, w, h);
    EXPECT_EQ (w, 155);
    EXPECT_EQ (h, 10);
    look.getIdealPopupMenuItemSize ("Load entire kit", false, 0, w, h);
    EXPECT_EQ (h, 28);
    EXPECT_GE (w, 155);
    look.getIdealPopupMenuItemSize ("Load entire kit", false, 30, w, h);
    EXPECT_EQ (h, 30);
    EXPECT_EQ (look.getPopupMenuBorderSize(), 12);

    // Blanks around the text are trimmed and the slash becomes a hyphen. An empty result means
    // there is no lettering to draw.
    EXPECT_EQ (SoundsMenuLookAndFeel::timeSignatureAssetName ("4/4"), "label-time-sig-4-4.svg");
    EXPECT_EQ (SoundsMenuLookAndFeel::timeSignatureAssetName (" 12/8 "), "label-time-sig-12-8.svg");
    EXPECT_EQ (SoundsMenuLookAndFeel::timeSignatureAssetName ("Save patch"), "");
    EXPECT_EQ (SoundsMenuLookAndFeel::timeSignatureAssetName ("9/8"), "") << "no lettering of it is carried";
    EXPECT_EQ (SoundsMenuLookAndFeel::timeSignatureAssetName ("Kit A/B"), "") << "a name with a slash";

    look.fontWeight = SoundsMenuLookAndFeel::FontWeight::medium;
    EXPECT_EQ (look.getPopupMenuFont().getTypefaceStyle(), "Medium");
    look.fontWeight = SoundsMenuLookAndFeel::FontWeight::semiBold;
    EXPECT_EQ (look.getPopupMenuFont().getTypefaceStyle(), "SemiBold");
}

TEST (SoundsMenuLook, TimeSignatureItemsShowTheirLetteringAndNoText)
{
    SoundsMenuLookAndFeel look;
    // The item is ticked and has a submenu. A tick or an arrow would add ink at one side and so
    // move the middle or the start measured below.
    auto item = [&] (const juce::String& text)
    {
        return paintInto (60, 28, [&] (juce::Graphics& g)
                          { look.drawPopupMenuItem (g, { 0, 0, 60, 28 }, false, true, false, true, true, text, {},
                                                    nullptr, nullptr); });
    };
    auto inkColumns = [] (const juce::Image& image)
    {
        // With no ink the range would run from 60 to 0, which juce::Range turns into an empty one
        // at 60; the assertion below relies on that.
        int left = image.getWidth(), right = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 40)
                    left = juce::jmin (left, x), right = juce::jmax (right, x);
        return juce::Range<int> (left, right + 1);
    };

    auto lettering = inkColumns (item ("5/4"));
    auto text = inkColumns (item ("5 4"));
    ASSERT_FALSE (lettering.isEmpty());
    // The lettering is centred in the item; text starts 16 pixels in.
    EXPECT_NEAR ((lettering.getStart() + lettering.getEnd()) / 2.0, 30.0, 2.0);
    EXPECT_EQ (text.getStart(), 16);

    auto separator = paintInto (60, 10, [&] (juce::Graphics& g)
                                { look.drawPopupMenuItem (g, { 0, 0, 60, 10 }, true, true, false, false, false, {}, {},
                                                          nullptr, nullptr); });
    // The cast picks withAlpha's byte overload; a plain int would be ambiguous with the float one.
    EXPECT_TRUE (tamzo::test::coloursClose (separator.getPixelAt (30, 5), colours::menuOutline.withAlpha ((juce::uint8) 0xdb)));
    EXPECT_EQ (separator.getPixelAt (4, 5).getAlpha(), 0);
}

TEST (GuiAlertLook, AlertBoxIsInsetByTwoPixelsWithItsSoftShadow)
{
    TamzoAlertLookAndFeel look;
    EXPECT_EQ (look.getAlertWindowButtonHeight(), 39);
    EXPECT_EQ (look.getAlertWindowTitleFont().getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont().getHeight(), 18.0f);
    EXPECT_EQ (look.getAlertWindowMessageFont().getTypefaceStyle(), "Regular");
    EXPECT_EQ (look.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff1e1e1f));

    juce::AlertWindow window ("T", "M", juce::MessageBoxIconType::NoIcon);
    window.setSize (400, 200);
    juce::TextLayout layout;
    auto image = paintInto (400, 200, [&] (juce::Graphics& g) { look.drawAlertBox (g, window, { 20, 20, 100, 20 }, layout); });

    // The outline runs along the edges of (2, 2, 396, 196), half on each neighbouring pixel row; outside
    // it only the shadow shows, inside the modal fill.
    auto alpha = [&] (int x, int y) { return (int) image.getPixelAt (x, y).getAlpha(); };
    EXPECT_LT (alpha (200, 0), 0x60);
    EXPECT_GT (alpha (200, 1), alpha (200, 0) + 0x30);
    EXPECT_GT (alpha (1, 100), alpha (0, 100) + 0x30);
    // The right edge lies at 2 + 396 = 398 and the bottom one at 2 + 196 = 198, so these hold the
    // outline's outer half, and 399 and 199 only shadow.
    EXPECT_GT (alpha (398, 100), alpha (399, 100) + 0x30);
    EXPECT_GT (alpha (200, 198), alpha (200, 199) + 0x30);
    EXPECT_GT (alpha (399, 100), 0);
    EXPECT_GT (alpha (200, 199), 0);
    EXPECT_GE (alpha (200, 3), 0xe0);
    EXPECT_GT (image.getPixelAt (200, 100).getAlpha(), 0xe0);
}

TEST (GuiAlertLook, DisabledButtonsFadeTheirFaceAndText)
{
    TamzoAlertLookAndFeel look;
    juce::TextButton button ("ok");
    button.setSize (80, 39);
    auto paint = [&]
    {
        return paintInto (80, 39, [&] (juce::Graphics& g)
                          {
                              look.drawButtonBackground (g, button, {}, false, false);
                              look.drawButtonText (g, button, false, false);
                          });
    };
    auto enabled = paint();
    button.setEnabled (false);
    auto disabled = paint();
    // Column 4 is clear of the text, so this is the face alone: an enabled alpha of 200 has to
    // come out between 108 and 112.
    EXPECT_NEAR (disabled.getPixelAt (4, 16).getAlpha(), enabled.getPixelAt (4, 16).getAlpha() * 0.55, 2.0);

    // Reads the brightest red in the middle columns, not an alpha, so it depends on the text being
    // lighter than the face.
    auto textAlpha = [] (const juce::Image& image)
    {
        int best = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 20; x < 60; ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    };
    EXPECT_GT (textAlpha (enabled), textAlpha (disabled) + 40);
}

//==============================================================================
TEST (AlertHelper, TitleAndMessageRules)
{
    // Both texts come out trimmed and in capitals. Leading message lines that equal the title
    // apart from case are dropped, repeatedly, even when that leaves nothing; a line that merely
    // begins with the title is kept whole.
    static constexpr struct
    {
        const char* title;
        const char* message;
        const char* shownTitle;
        const char* shownMessage;
    } cases[] = {
        { "load failed", "Preset file does not exist: /a/b", "LOAD FAILED", "PRESET FILE DOES NOT EXIST: /A/B" },
        { " Export Failed ", "export failed", "EXPORT FAILED", "" },
        { "SAVE FAILED", "Save failed\nDisk full", "SAVE FAILED", "DISK FULL" },
        { "SAVE FAILED", "save failed\nSAVE FAILED\nDisk full", "SAVE FAILED", "DISK FULL" },
        { "SAVE FAILED", "Save failed: disk full", "SAVE FAILED", "SAVE FAILED: DISK FULL" },
        { "", "  just a message ", "", "JUST A MESSAGE" },
    };
    for (auto& c : cases)
    {
        auto [title, message] = tamzoMessageBoxTexts (c.title, c.message);
        EXPECT_EQ (title, c.shownTitle) << c.title;
        EXPECT_EQ (message, c.shownMessage) << c.message;
    }
}

TEST (BrowserButton, FilledAndPlainFacesWithTheirGlyph)
{
    auto draw = [] (bool filled, bool glyph, bool hovered, const char* text)
    {
        return paintInto (80, 24, [=] (juce::Graphics& g)
                          { drawBrowserStyleActionButton (g, { 0, 0, 80, 24 }, text, filled, glyph, hovered); });
    };
    using tamzo::test::coloursClose;
    // Column 4 lies left of the lettering, so the face's colour is read unmixed. Hovering darkens
    // the plain face, from 1a1a1d to 111113.
    EXPECT_TRUE (coloursClose (draw (true, false, false, "load").getPixelAt (4, 12), juce::Colour (0xe6d6d6d2)));
    EXPECT_TRUE (coloursClose (draw (false, false, false, "load").getPixelAt (4, 12), juce::Colour (0xf51a1a1d)));
    EXPECT_TRUE (coloursClose (draw (false, false, true, "load").getPixelAt (4, 12), juce::Colour (0xf5111113)));

    // The play triangle stands left of the text, the stop square likewise.
    for (auto text : { "PREVIEW", "STOP" })
    {
        auto image = draw (false, true, false, text);
        // 80 stands for no ink found; it fails the check below, since it is not under 40.
        int firstInk = 80;
        for (int x = 0; x < 80 && firstInk == 80; ++x)
            if (image.getPixelAt (x, 12).getRed() > 0x60)
                firstInk = x;
        EXPECT_LT (firstInk, 40) << text;
    }
}
