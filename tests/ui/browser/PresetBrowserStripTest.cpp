/*
 * Checks the strip of preset fields from its text rules up to its pixels. The first tests split a
 * name into prefix, type token and suffix, then cut and lay out those parts for a given width. The
 * later ones use the real strip: field bounds, clicks and drags, repaints and painted colours.
 * Several expected values are measured with the same font or worked out by a slower direct search
 * instead of being written down as pixel numbers. The last test covers a menu that only remembers
 * a category.
 */
#include "support/GuiTest.h"
#include "ui/browser/BrowserStyle.h"
#include "ui/browser/CustomPresetMenuComponent.h"
#include "ui/browser/PresetBrowserStripComponent.h"
#include "ui/kit/TamzoFonts.h"

#include <gtest/gtest.h>

using tamzo::ui::PresetNameParts;
using tamzo::ui::presetTextWidth;
using tamzo::ui::truncatePresetBaseToFit;

namespace
{
// The painting test places the kit's token by widths measured in this font, so it has to agree
// with the font the fields draw with.
juce::Font stripFont() { return TamzoFonts::regular (11.0f); }

std::string describe (const PresetNameParts& p)
{
    // Bars and brackets keep empty parts visible: a prefix "808" with token "KIT" and no suffix
    // prints as "[808|KIT|]".
    return "[" + p.prefix.toStdString() + "|" + p.token.toStdString() + "|" + p.suffix.toStdString() + "]";
}

// Counts the paints of a field so repaints can be told apart from no-ops.
struct CountingField : public BrowserFieldButton
{
    CountingField() : BrowserFieldButton ("Kit", Affordance::chevron) {}
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        ++paints;
        BrowserFieldButton::paintButton (g, highlighted, down);
    }
    int paints = 0;
};
} // namespace

//==============================================================================
TEST (PresetNameTokens, SplitsNamesAroundTheirTypeToken)
{
    struct Case
    {
        const char* name;
        const char* token;
        // Decides what happens when the name lacks the token: true adds it after the name, false
        // leaves it out.
        bool showWhenUnmatched;
        PresetNameParts expected;
    };
    // Names come out in capitals, and a token matches whole words only, so "my kitchen" does not
    // contain KIT. A hyphen counts as a gap between words, which lets "hh-open" match "HH Open".
    // The bare "-" never gets a token, even when unmatched tokens are to be shown.
    const Case cases[] = {
        { "808 kit", "KIT", true, { "808", "KIT", "" } },
        { "kit", "KIT", true, { "", "KIT", "" } },
        { "my kitchen", "KIT", true, { "MY KITCHEN", "KIT", "" } },
        { "my kitchen", "KIT", false, { "MY KITCHEN", "", "" } },
        { "deep kit vintage", "KIT", true, { "DEEP", "KIT", "VINTAGE" } },
        { "bright hh-open 2", "HH Open", true, { "BRIGHT", "HH OPEN", "2" } },
        { "  Fat Bass Patch ", "patch", true, { "FAT BASS", "PATCH", "" } },
        { "-", "KIT", true, { "-", "", "" } },
        { "", "KIT", true, { "", "KIT", "" } },
        { "808 kit", "", true, { "808 KIT", "", "" } },
        { "808 kit", " - ", true, { "808 KIT", "-", "" } },   // a token without words never matches
        { "kick kick", "KICK", true, { "", "KICK", "KICK" } }, // the first match wins
    };
    for (const auto& c : cases)
    {
        const auto parts = tamzo::ui::formatPresetNameWithType (c.name, c.token, c.showWhenUnmatched);
        EXPECT_EQ (parts, c.expected) << c.name << " / " << c.token << " gave " << describe (parts);
    }
}

TEST (GuiPresetBrowserStrip, FieldsShowTheirTextsWithTokensOrAloneWhenAssetsAreNotReady)
{
    PresetBrowserStripComponent strip;
    // Before any text is set, the fields show "-", and the drum field already has the token of
    // lane 0.
    EXPECT_EQ (strip.patchField.getPatchName(), "-");
    EXPECT_EQ (strip.drumPresetField.getPresetTypeToken(), "KICK");
    EXPECT_EQ (strip.kitField.getNameParts(), (PresetNameParts { "-", "", "" }));

    strip.kitField.setDisplayText ("808 kit");
    // Blank text falls back to "-", which in turn is shown without a token.
    strip.drumPresetField.setDisplayText ("  ");
    strip.sequenceField.setDisplayText ("groove");
    EXPECT_EQ (strip.kitField.getNameParts(), (PresetNameParts { "808", "KIT", "" }));
    EXPECT_EQ (strip.drumPresetField.getDisplayText(), "-");
    EXPECT_EQ (strip.drumPresetField.getNameParts(), (PresetNameParts { "-", "", "" }));
    EXPECT_EQ (strip.sequenceField.getNameParts(), (PresetNameParts { "GROOVE", "SEQUENCE", "" }));

    // Without ready assets the token is dropped and the whole name moves into the prefix: "808
    // KIT" is no longer split.
    strip.setReferencedAssetsReady (false);
    EXPECT_EQ (strip.kitField.getNameParts(), (PresetNameParts { "808 KIT", "", "" }));
    EXPECT_EQ (strip.sequenceField.getNameParts(), (PresetNameParts { "GROOVE", "", "" }));
    // The lane changes while tokens are held back, so none appears yet. SNARE must show up once
    // the assets are ready, which proves the lane was remembered.
    strip.setSelectedDrumIndex (1);
    EXPECT_EQ (strip.drumPresetField.getPresetTypeToken(), "");

    strip.setReferencedAssetsReady (true);
    EXPECT_EQ (strip.kitField.getDisplayText(), "808 KIT");
    EXPECT_EQ (strip.kitField.getNameParts(), (PresetNameParts { "808", "KIT", "" }));
    EXPECT_EQ (strip.drumPresetField.getPresetTypeToken(), "SNARE");
    EXPECT_EQ (strip.sequenceField.getNameParts(), (PresetNameParts { "GROOVE", "SEQUENCE", "" }));

    for (int lane : { 12, -1 })
    {
        // Back to lane 0 first; otherwise the 8 left by the first round would let -1 pass without
        // doing anything.
        strip.setSelectedDrumIndex (0);
        strip.setSelectedDrumIndex (lane);
        // Lanes outside the range, below or above, end up on 8, the last one, and not on the
        // nearest valid lane.
        EXPECT_EQ (strip.getSelectedDrumIndex(), 8) << lane;
        EXPECT_EQ (strip.drumPresetField.getPresetTypeToken(), "CRASH") << lane;
    }
    strip.setSelectedDrumIndex (3);
    strip.drumPresetField.setDisplayText ("bright hh-open 2");
    EXPECT_EQ (strip.drumPresetField.getNameParts(), (PresetNameParts { "BRIGHT", "HH OPEN", "2" }));
}

//==============================================================================
TEST (GuiPresetNameFitting, ShortensOneCharacterAtATimeAndGivesUpWhenNothingFits)
{
    const auto font = stripFont();
    const juce::String text ("DEEP SPACE ECHO");
    const int full = presetTextWidth (font, text);

    // Blanks around the text are removed before measuring, so a budget of exactly the full width
    // still fits without a cut.
    EXPECT_EQ (truncatePresetBaseToFit (font, "  " + text + " ", full), text);
    EXPECT_EQ (truncatePresetBaseToFit (font, text, 0), "");
    EXPECT_EQ (truncatePresetBaseToFit (font, "   ", 100), "");

    // Each budget gives the longest cut, blanks at its end removed, whose "..." form fits.
    for (int budget = full - 1; budget > 0; --budget)
    {
        const auto fitted = truncatePresetBaseToFit (font, text, budget);
        juce::String expected;
        // The direct search goes from the longest cut down and stops at the first that fits.
        // Cutting after 5 characters gives "DEEP ", trimmed to "DEEP...", the same as cutting
        // after 4.
        for (int n = text.length() - 1; n > 0 && expected.isEmpty(); --n)
        {
            const auto cut = text.substring (0, n).trimEnd();
            if (presetTextWidth (font, cut + "...") <= budget)
                expected = cut + "...";
        }
        // When not even one character fits beside the dots, the dots stand alone; below their own
        // width the result is empty.
        if (expected.isEmpty() && presetTextWidth (font, "...") <= budget)
            expected = "...";
        ASSERT_EQ (fitted, expected) << budget;
        EXPECT_FALSE (fitted.contains (" ...")) << budget;
    }
    EXPECT_EQ (truncatePresetBaseToFit (font, text, presetTextWidth (font, "...") - 1), "");
}

TEST (GuiPresetNameFitting, KeepsTheTokenWholeAndSharesTheRestInProportion)
{
    const auto font = stripFont();
    const int space = presetTextWidth (font, " ");
    const PresetNameParts parts { "VERY LONG PREFIX NAME", "KIT", "SHORT END" };
    const int token = presetTextWidth (font, parts.token);
    const int prefixWidth = presetTextWidth (font, parts.prefix), suffixWidth = presetTextWidth (font, parts.suffix);

    // Everything fits: drawn unchanged, one space apart.
    const juce::Rectangle<int> wide (10, 2, prefixWidth + suffixWidth + token + 2 * space, 16);
    auto segments = tamzo::ui::layoutPresetNameParts (font, parts, wide);
    ASSERT_EQ (segments.size(), 3u);
    EXPECT_EQ (segments[0].text, parts.prefix);
    EXPECT_EQ (segments[0].bounds, juce::Rectangle<int> (10, 2, prefixWidth, 16));
    EXPECT_EQ (segments[1].bounds.getX(), 10 + prefixWidth + space);
    EXPECT_TRUE (segments[1].isToken);
    EXPECT_EQ (segments[2].bounds.getRight(), wide.getRight());

    // Too narrow: the token keeps its width, the prefix gets its share of the rest by width.
    const juce::Rectangle<int> narrow (0, 0, 120, 16);
    // The token and the two spaces are set aside first; only what remains of the 120 pixels is
    // divided.
    const int available = narrow.getWidth() - token - 2 * space;
    // The share follows the natural widths: a prefix twice as wide as the suffix would get two
    // thirds of the room.
    const int prefixBudget = (int) std::lround ((double) available * prefixWidth / (prefixWidth + suffixWidth));
    const auto fittedPrefix = truncatePresetBaseToFit (font, parts.prefix, prefixBudget);
    // The suffix gets what the shortened prefix really left over, not its own rounded share, so
    // pixels lost to cutting whole characters are not wasted.
    const auto fittedSuffix = truncatePresetBaseToFit (font, parts.suffix,
                                                       available - presetTextWidth (font, fittedPrefix));
    segments = tamzo::ui::layoutPresetNameParts (font, parts, narrow);
    ASSERT_EQ (segments.size(), 3u);
    EXPECT_EQ (segments[0].text, fittedPrefix);
    EXPECT_TRUE (fittedPrefix.endsWith ("..."));
    EXPECT_EQ (segments[1].text, "KIT");
    EXPECT_EQ (segments[1].bounds.getWidth(), token);
    EXPECT_EQ (segments[2].text, fittedSuffix);
    EXPECT_LE (segments[2].bounds.getRight(), narrow.getRight());

    // Without a suffix, the prefix takes all the room left.
    segments = tamzo::ui::layoutPresetNameParts (font, { parts.prefix, "KIT", "" }, narrow);
    ASSERT_EQ (segments.size(), 2u);
    // With only two parts there is a single space to set aside.
    EXPECT_EQ (segments[0].text, truncatePresetBaseToFit (font, parts.prefix, narrow.getWidth() - token - space));

    // Room only for the token: no name is drawn, and the token is cut at the edge.
    segments = tamzo::ui::layoutPresetNameParts (font, parts, { 0, 0, token - 3, 16 });
    ASSERT_EQ (segments.size(), 1u);
    EXPECT_EQ (segments[0].bounds.getWidth(), token - 3);
    EXPECT_TRUE (tamzo::ui::layoutPresetNameParts (font, parts, { 0, 0, 0, 16 }).empty());
}

//==============================================================================
class GuiPresetBrowserStripInput : public tamzo::test::GuiTest
{
protected:
    PresetBrowserStripComponent strip;
    // One shared list for all callbacks, so a test sees the order of the calls and any call that
    // should not have happened.
    juce::StringArray fired;

    void SetUp() override
    {
        strip.onPatchNameClicked = [this] { fired.add ("name"); };
        strip.onPreviousPatchClicked = [this] { fired.add ("previous"); };
        strip.onNextPatchClicked = [this] { fired.add ("next"); };
        strip.onKitClicked = [this] { fired.add ("kit"); };
        strip.onDrumPresetClicked = [this] { fired.add ("drum"); };
        strip.onSequenceClicked = [this] { fired.add ("sequence"); };
        strip.setSize (718, 32);
    }
};

TEST_F (GuiPresetBrowserStripInput, LaysOutTheFourFieldsInOneRow)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> patch, kit, drum, sequence;
    };
    // At 718 the widths add up as 215 + 6 + 3 × 165 + 2 × 1. At 600 the patch field holds at 204
    // and the next two at 146, and the sequence field gives way to 96. At 300 the last two are
    // empty at the right edge. The top is (32 - 20) / 2 = 6, but never negative when the strip is
    // lower than 20.
    const Case cases[] = {
        { 718, 32, { 0, 6, 215, 20 }, { 221, 6, 165, 20 }, { 387, 6, 165, 20 }, { 553, 6, 165, 20 } },
        { 690, 32, { 0, 6, 208, 20 }, { 214, 6, 158, 20 }, { 373, 6, 158, 20 }, { 532, 6, 158, 20 } },
        { 600, 32, { 0, 6, 204, 20 }, { 210, 6, 146, 20 }, { 357, 6, 146, 20 }, { 504, 6, 96, 20 } },
        { 718, 12, { 0, 0, 215, 20 }, { 221, 0, 165, 20 }, { 387, 0, 165, 20 }, { 553, 0, 165, 20 } },
        { 300, 20, { 0, 0, 204, 20 }, { 210, 0, 90, 20 }, { 300, 0, 0, 20 }, { 300, 0, 0, 20 } },
    };
    for (const auto& c : cases)
    {
        strip.setSize (c.w, c.h);
        EXPECT_EQ (strip.patchField.getBounds(), c.patch) << c.w << "x" << c.h;
        EXPECT_EQ (strip.kitField.getBounds(), c.kit) << c.w << "x" << c.h;
        EXPECT_EQ (strip.drumPresetField.getBounds(), c.drum) << c.w << "x" << c.h;
        EXPECT_EQ (strip.sequenceField.getBounds(), c.sequence) << c.w << "x" << c.h;
    }
}

TEST_F (GuiPresetBrowserStripInput, ClicksReachTheirCallbacksAndAPressMovedElsewhereFiresNothing)
{
    show (strip);
    auto& patch = strip.patchField;
    // The box centres are in the patch field's own coordinates, which is what click() is given
    // along with that field.
    const auto previous = patch.getPreviousBox().getCentre().toFloat();
    const auto next = patch.getNextBox().getCentre().toFloat();

    click (patch, { 30.0f, 10.0f });
    click (patch, previous);
    click (patch, next);
    click (strip.kitField, { 20.0f, 10.0f });
    click (strip.drumPresetField, { 20.0f, 10.0f });
    click (strip.sequenceField, { 20.0f, 10.0f });
    EXPECT_EQ (fired, juce::StringArray ({ "name", "previous", "next", "kit", "drum", "sequence" }));

    fired.clear();
    // The press starts on the name and ends on an arrow, so neither may fire. The hover follows
    // the pointer, while the pressed part is cleared on release.
    press (patch, { 30.0f, 10.0f });
    EXPECT_EQ (patch.getPressedPart(), PatchBrowserFieldComponent::name);
    drag (patch, next);
    release (patch, next);
    EXPECT_TRUE (fired.isEmpty());
    EXPECT_EQ (patch.getHoveredPart(), PatchBrowserFieldComponent::nextArrow);
    EXPECT_EQ (patch.getPressedPart(), PatchBrowserFieldComponent::none);

    // The arrow regions end where the table says; the gaps around them belong to the name.
    const int w = patch.getWidth(), s = patch.getHeight();
    EXPECT_EQ (patch.partAt ({ w - 2 * s + 4, 2 }), PatchBrowserFieldComponent::previousArrow);
    EXPECT_EQ (patch.partAt ({ w - s, 2 }), PatchBrowserFieldComponent::name);
    EXPECT_EQ (patch.partAt ({ w - 3, s - 3 }), PatchBrowserFieldComponent::nextArrow);
    EXPECT_EQ (patch.partAt ({ w - 2, 5 }), PatchBrowserFieldComponent::name);
    EXPECT_EQ (patch.partAt ({ w - s + 5, 1 }), PatchBrowserFieldComponent::name);
    EXPECT_EQ (patch.partAt ({ w, 5 }), PatchBrowserFieldComponent::none);

    // A callback that is not set is skipped.
    strip.onKitClicked = nullptr;
    click (strip.kitField, { 20.0f, 10.0f });
    EXPECT_TRUE (fired.isEmpty());
}

class GuiBrowserFieldRepaints : public tamzo::test::GuiTest
{
};

TEST_F (GuiBrowserFieldRepaints, ARepeatedTokenIsIgnoredButARepeatedTextRepaints)
{
    CountingField field;
    field.setSize (165, 20);
    show (field);
    // The first paint has to be over before counting starts, or it would be credited to the first
    // change.
    pumpUntil ([&] { return field.paints > 0; });
    pump (50);

    // A busy machine can deliver one change's paint late: let each change settle before the next.
    const auto paintsAfter = [&] (const std::function<void()>& change)
    {
        const int before = field.paints;
        change();
        // Waits up to 300 ms for a paint, then 100 ms more for any that follow. A change that
        // causes no paint uses the full wait before it counts as 0.
        pumpUntil ([&] { return field.paints > before; }, 300.0);
        pump (100);
        return field.paints - before;
    };
    // At least one paint is asked for and not exactly one, because the system may paint more often
    // than the field requests.
    EXPECT_GE (paintsAfter ([&] { field.setPresetTypeToken ("kit", true); }), 1);
    // Blanks and case are ignored when tokens are compared, so " KIT " equals "kit". The next line
    // keeps the token and changes only the flag, and that does repaint.
    EXPECT_EQ (paintsAfter ([&] { field.setPresetTypeToken (" KIT ", true); }), 0);
    EXPECT_GE (paintsAfter ([&] { field.setPresetTypeToken ("KIT", false); }), 1);
    EXPECT_GE (paintsAfter ([&] { field.setDisplayText ("808 kit"); }), 1);
    EXPECT_GE (paintsAfter ([&] { field.setDisplayText ("808 kit"); }), 1);
}

TEST_F (GuiBrowserFieldRepaints, FieldsPaintTheirSegmentsDividersAndArrowBoxes)
{
    PresetBrowserStripComponent strip;
    strip.setSize (718, 32);
    strip.kitField.setDisplayText ("808 kit");
    const auto image = snapshot (strip);

    const juce::Colour divider (0xff262628), box (0xff2c2c2c);
    // The divider sits on the first pixel column of the field, sampled halfway down its 20 pixels.
    // The kit field has none, which the next check confirms.
    for (auto* field : { &strip.drumPresetField, &strip.sequenceField })
        EXPECT_TRUE (tamzo::test::coloursClose (image.getPixelAt (field->getX(), field->getY() + 10), divider));
    EXPECT_FALSE (tamzo::test::coloursClose (image.getPixelAt (strip.kitField.getX(), strip.kitField.getY() + 10),
                                             divider));

    const auto& patch = strip.patchField;
    for (auto area : { patch.getPreviousBox(), patch.getNextBox() })
    {
        // The boxes are relative to the patch field, while the image covers the whole strip, so
        // they are moved by the field's position.
        const auto edge = area.translated (patch.getX(), patch.getY());
        EXPECT_TRUE (tamzo::test::coloursClose (image.getPixelAt (edge.getX() + 1, edge.getCentreY()), box));
    }

    // The kit's token is drawn in the accent colour, after its name.
    const auto kitText = strip.kitField.getTextArea().translated (strip.kitField.getX(), strip.kitField.getY());
    // Matches by range and not by one exact colour, because the smoothed edges of letters blend
    // with the background.
    const auto accent = [] (juce::Colour c) { return c.getGreen() > 110 && c.getRed() < 80; };
    const int nameWidth = presetTextWidth (stripFont(), "808 ");
    // Stops two pixels short of the token, so that its smoothed edge cannot count as part of the
    // name.
    EXPECT_EQ (tamzo::test::countPixels (image, kitText.withWidth (nameWidth - 2), accent), 0);
    EXPECT_GT (tamzo::test::countPixels (image, kitText.withTrimmedLeft (nameWidth), accent), 5);
}

//==============================================================================
TEST (GuiCustomPresetMenu, HoldsOnlyAKnownCategoryAndNeverShows)
{
    CustomPresetMenuComponent menu;
    EXPECT_EQ (menu.activeCategory, "FACTORY");
    EXPECT_FALSE (menu.isVisible());
    EXPECT_FALSE (menu.getWantsKeyboardFocus());
    // Both start as true, so a false afterwards must have been written by the call.
    bool clicks = true, childClicks = true;
    menu.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    // The order of the rows matters, because the menu keeps its category between them. An unknown
    // or blank input changes nothing: "USERS" gives FACTORY while that is active, and USER after
    // "user" was set.
    const std::pair<const char*, const char*> cases[] = {
        { " user ", "USER" }, { "Factory", "FACTORY" }, { "", "FACTORY" }, { "USERS", "FACTORY" },
        { "user", "USER" },   { "USERS", "USER" },       { "  ", "USER" },
    };
    for (const auto& [input, expected] : cases)
    {
        menu.setActiveCategory (input);
        EXPECT_EQ (menu.activeCategory, expected) << "'" << input << "'";
    }
}
