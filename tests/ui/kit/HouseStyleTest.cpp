/*
 * Checks the shared drawing kit: embedded fonts, SVG recolouring and its cache, button and texture
 * painters, label style and icon paths. Painters draw into a small off-screen image, whose pixels
 * are compared with fixed colours or with a reference picture built from the same assets. The tint
 * cache and its use counter are global, so the tests that count entries run in a fixture that
 * resets both before and after. Drawings made by the helpers carry names where needed, since both
 * the cache and the check for untinted assets go by name.
 */
#include "support/GuiTest.h"
#include "ui/kit/IconFactory.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

#include <gtest/gtest.h>

using namespace tamzo::ui;
using tamzo::test::countPixels;
using tamzo::test::paintInto;

namespace
{
// Parses SVG text and gives the drawing its name afterwards, since parsing from memory supplies no
// file name. Text that cannot be parsed gives null, which is passed on to the caller.
std::unique_ptr<juce::Drawable> svg (const juce::String& body, const juce::String& name = {})
{
    auto drawable = juce::Drawable::createFromImageData (body.toRawUTF8(), body.getNumBytesAsUTF8());
    if (drawable != nullptr)
        drawable->setName (name);
    return drawable;
}

// White fills the left half and a grey the right half of a 20 x 10 view. Painted at that size, x =
// 5 falls in the white and x = 15 in the grey.
std::unique_ptr<juce::Drawable> twoColourDrawing (const juce::String& name)
{
    return svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\">"
                "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#FFFFFF\"/>"
                "<rect x=\"10\" y=\"0\" width=\"10\" height=\"10\" fill=\"#A7A7A7\"/></svg>",
                name);
}

// Exact comparison with no tolerance, so both pictures must be drawn with the same scaling and
// resampling. Sizes are compared first, because the loop reads both images by the bounds of a.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Empties the cache and zeroes the counter on both sides of a test. Both outlive a single test, so
// entries left behind would upset the exact sizes and counts expected here.
class TintedCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        getTintedSvgCache().clear();
        getTintedSvgCacheUseCounter() = 0;
    }
    void TearDown() override { SetUp(); }
};
} // namespace

//==============================================================================
TEST (TamzoFontsTest, WeightsComeFromTheEmbeddedFamily)
{
    for (auto font : { TamzoFonts::regular (13.0f), TamzoFonts::semiBold (13.0f),
                       TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), 13.0f),
                       TamzoFonts::fontFromTypeface (TamzoFonts::montserratMediumTypeface(), 13.0f) })
    {
        EXPECT_EQ (font.getTypefaceName(), "Montserrat");
        EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    }
    // Guards against both getters handing out the same typeface, which the family name checked
    // above would not reveal.
    EXPECT_NE (TamzoFonts::montserratBoldTypeface(), TamzoFonts::montserratSemiBoldTypeface());
    EXPECT_EQ (measureTextWidth (TamzoFonts::regular (13.0f), ""), 0);
    EXPECT_GT (measureTextWidth (TamzoFonts::semiBold (12.0f), "SEQUENCER"),
               measureTextWidth (TamzoFonts::semiBold (12.0f), "SEQ"));
}

TEST (TamzoFontsTest, UnusableWeightsFallBackLighterThenToTheDefaultFont)
{
    // Ordered from light to bold, with the bold face missing. A request for bold then steps down
    // to weights[2].
    TamzoFonts::Weights weights { TamzoFonts::montserratRegularTypeface(), TamzoFonts::montserratMediumTypeface(),
                                  TamzoFonts::montserratSemiBoldTypeface(), nullptr };
    EXPECT_EQ (TamzoFonts::pickWeight (weights, TamzoFonts::boldWeight), weights[2]);
    EXPECT_EQ (TamzoFonts::fontFromTypeface (TamzoFonts::pickWeight (weights, TamzoFonts::boldWeight), 18.0f)
                   .getTypefaceStyle(),
               juce::Font (weights[2]).getTypefaceStyle());

    // With semi-bold and medium both gone, the search has to pass two empty places before it
    // reaches the regular face.
    weights[2] = nullptr;
    weights[1] = nullptr;
    EXPECT_EQ (TamzoFonts::pickWeight (weights, TamzoFonts::semiBoldWeight), weights[0]);

    // All four entries are null, so there is no lighter face to fall back on. The null result must
    // still make a usable font: the default face at the requested height.
    const TamzoFonts::Weights none {};
    for (auto weight : { TamzoFonts::regularWeight, TamzoFonts::mediumWeight, TamzoFonts::semiBoldWeight,
                         TamzoFonts::boldWeight })
    {
        auto font = TamzoFonts::fontFromTypeface (TamzoFonts::pickWeight (none, weight), 18.0f);
        EXPECT_EQ (font.getTypefaceName(), juce::Font (18.0f).getTypefaceName());
        EXPECT_FLOAT_EQ (font.getHeight(), 18.0f);
    }
}

//==============================================================================
TEST_F (TintedCache, RecolouringReplacesWhiteAndTheLabelGreysOnly)
{
    auto drawing = twoColourDrawing ("two-colours.svg");
    const juce::Colour tint (0xff00f0ff);
    auto image = paintInto (20, 10, [&] (juce::Graphics& g) { drawTintedSvg (g, drawing.get(), { 0, 0, 20, 10 }, tint); });
    EXPECT_EQ (image.getPixelAt (5, 5), tint);
    // #A7A7A7 is not one of the greys that are replaced, so it keeps its colour beside the tinted
    // white.
    EXPECT_EQ (image.getPixelAt (15, 5), juce::Colour (0xffa7a7a7));

    // Each rectangle is one unit wide in a 2 x 1 view. Scaled to 20 x 10 it covers ten columns, so
    // the samples at x = 5 and x = 15 land in the middle of each grey.
    auto grey = svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2 1\"><rect width=\"1\" height=\"1\" "
                     "fill=\"#A3A3A3\"/><rect x=\"1\" width=\"1\" height=\"1\" fill=\"#9D9D9D\"/></svg>");
    auto copy = createTintedSvgCopy (grey.get(), tint);
    auto greyImage = paintInto (20, 10, [&] (juce::Graphics& g) { copy->drawWithin (g, { 0, 0, 20, 10 }, {}, 1.0f); });
    EXPECT_EQ (greyImage.getPixelAt (5, 5), tint);
    EXPECT_EQ (greyImage.getPixelAt (15, 5), tint);
    EXPECT_EQ (createTintedSvgCopy (nullptr, tint), nullptr);
}

TEST_F (TintedCache, KeepsAtMost192PairsAndReplacesTheLeastRecentlyDrawn)
{
    auto drawing = twoColourDrawing ("cached.svg");
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);

    // One name with 192 colours, 0xff000000 to 0xff0000bf, makes 192 different pairs and fills the
    // cache to its limit.
    for (juce::uint32 i = 0; i < 192; ++i)
        drawTintedSvg (g, drawing.get(), { 0, 0, 4, 4 }, juce::Colour (0xff000000 | i));
    EXPECT_EQ (getTintedSvgCache().size(), 192u);

    // Touch the first pair, so the second becomes the least recent.
    drawTintedSvg (g, drawing.get(), { 0, 0, 4, 4 }, juce::Colour (0xff000000));
    // This colour is not among the first 192, so it needs a place of its own and pushes out the
    // pair drawn longest ago, 0xff000001.
    drawTintedSvg (g, drawing.get(), { 0, 0, 4, 4 }, juce::Colour (0xff00ffff));

    auto& cache = getTintedSvgCache();
    EXPECT_EQ (cache.size(), 192u);
    auto has = [&] (juce::uint32 argb)
    {
        return std::any_of (cache.begin(), cache.end(), [&] (auto& e) { return e.colour == juce::Colour (argb); });
    };
    EXPECT_TRUE (has (0xff000000));
    EXPECT_FALSE (has (0xff000001));
    EXPECT_TRUE (has (0xff00ffff));
    // Hits count as well as misses: 192 draws to fill the cache, one repeat and one new colour
    // make 194.
    EXPECT_EQ (getTintedSvgCacheUseCounter(), 194);
}

TEST_F (TintedCache, NamesMatchIgnoringCaseAndNothingIsDrawnForEmptyAreas)
{
    auto lower = twoColourDrawing ("label-x.svg");
    auto upper = twoColourDrawing ("LABEL-X.SVG");
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);

    drawTintedSvg (g, lower.get(), { 0, 0, 4, 4 }, juce::Colours::red);
    // Another drawing object with the same name apart from case, and the same tint, so it finds
    // the first entry instead of adding one.
    drawTintedSvg (g, upper.get(), { 0, 0, 4, 4 }, juce::Colours::red);
    EXPECT_EQ (getTintedSvgCache().size(), 1u);
    drawTintedSvg (g, lower.get(), { 0, 0, 4, 4 }, juce::Colours::blue);
    EXPECT_EQ (getTintedSvgCache().size(), 2u);

    // The counter shows whether a call got as far as the cache. An area of zero width and a null
    // drawing must both return before that, so neither ages the other entries.
    const int before = getTintedSvgCacheUseCounter();
    drawTintedSvg (g, lower.get(), { 0, 0, 0, 4 }, juce::Colours::red);
    drawTintedSvg (g, nullptr, { 0, 0, 4, 4 }, juce::Colours::red);
    EXPECT_EQ (getTintedSvgCacheUseCounter(), before);

    // Unnamed drawings are recoloured but never cached.
    auto unnamed = twoColourDrawing ({});
    drawTintedSvg (g, unnamed.get(), { 0, 0, 4, 4 }, juce::Colours::green);
    EXPECT_EQ (getTintedSvgCache().size(), 2u);
}

TEST (SharedPaintersTest, UntintedAssetsAreKnownByNameIgnoringCase)
{
    auto kick = twoColourDrawing ("KICK.svg");
    // The whole name is compared: this one contains kick.svg and is still tinted.
    auto padKick = twoColourDrawing ("drumpad-kick.svg");
    auto unnamed = twoColourDrawing ({});
    EXPECT_TRUE (isUntintedSvgAsset (kick.get()));
    EXPECT_FALSE (isUntintedSvgAsset (padKick.get()));
    EXPECT_FALSE (isUntintedSvgAsset (unnamed.get()));
    EXPECT_FALSE (isUntintedSvgAsset (nullptr));
}

TEST (SharedPaintersTest, ActionButtonSlicesFollowTheirStateAndWidth)
{
    // Order of the flags: highlighted, down, enabled, toggled, showOn. The bounds are 12 high on
    // purpose, while the canvas has 40 rows.
    auto draw = [] (int width, bool highlighted, bool down, bool enabled, bool toggled, bool showOn)
    {
        return paintInto (width, 40, [=] (juce::Graphics& g)
                          { drawTamzoActionButtonBackground (g, { 0, 0, (float) width, 12 }, highlighted, down, enabled,
                                                             toggled, showOn); });
    };
    // Builds the expected picture from the three images at half their size: a cap at each end and
    // the centre stretched between them. Caps are stretched to 39 pixels in height, while the
    // centre keeps half its own height.
    auto slices = [] (int width, const char* left, const char* centre, const char* right)
    {
        auto l = loadUiImage (left), c = loadUiImage (centre), r = loadUiImage (right);
        return paintInto (width, 40, [&] (juce::Graphics& g)
                          {
                              // The resampling quality must match the painter's, or scaled pixels
                              // would differ and the exact comparison would fail.
                              g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                              // A cap takes at most half the width. At 80 wide this is min(40, 20)
                              // = 20, which leaves 40 for the centre; at 20 wide it is min(10, 20)
                              // = 10, which leaves nothing.
                              const int lw = juce::jmin (width / 2, l.getWidth() / 2);
                              const int rw = juce::jmin (width - lw, r.getWidth() / 2);
                              g.drawImage (l, 0, 0, lw, 39, 0, 0, l.getWidth(), l.getHeight());
                              // Centred in the 39 rows, since the centre image need not be as tall
                              // as the caps.
                              g.drawImage (c, lw, (39 - c.getHeight() / 2) / 2, width - lw - rw, c.getHeight() / 2, 0, 0,
                                           c.getWidth(), c.getHeight());
                              g.drawImage (r, width - rw, 0, rw, 39, 0, 0, r.getWidth(), r.getHeight());
                          });
    };

    // The widths worked out in this test rest on a cap image of 40 pixels, so it stops here if the
    // asset has another size.
    ASSERT_EQ (loadUiImage ("button-left.png").getWidth(), 40);
    // 39 pixels tall whatever the bounds' height.
    auto plain = draw (80, false, false, true, false, false);
    EXPECT_GT (plain.getPixelAt (40, 37).getAlpha(), 0);
    EXPECT_EQ (plain.getPixelAt (40, 39).getAlpha(), 0);
    EXPECT_TRUE (sameImages (plain, slices (80, "button-left.png", "button-centre.png", "button-right.png")));

    // Toggled on without showOn picks the active images, and neither highlighted nor down changes
    // that: the next check clears both and expects the same picture.
    EXPECT_TRUE (sameImages (draw (80, true, true, true, true, false),
                             slices (80, "button-left-active.png", "button-centre-active.png", "button-right-active.png")));
    EXPECT_TRUE (sameImages (draw (80, false, false, true, true, false),
                             slices (80, "button-left-active.png", "button-centre-active.png", "button-right-active.png")));
    // With showOn set, the toggled state uses the on images instead, and again wins over the
    // highlight.
    EXPECT_TRUE (sameImages (draw (80, true, false, true, true, true),
                             slices (80, "button-left-on.png", "button-centre-on.png", "button-right-on.png")));
    // Hover images appear only when the button is highlighted and not toggled.
    EXPECT_TRUE (sameImages (draw (80, true, false, true, false, false),
                             slices (80, "button-left-hover.png", "button-centre-hover.png", "button-right-hover.png")));

    // 20 pixels wide with 40-pixel caps: two 10-pixel caps and no centre.
    EXPECT_TRUE (sameImages (draw (20, false, false, true, false, false),
                             slices (20, "button-left.png", "button-centre.png", "button-right.png")));

    auto disabled = draw (80, false, false, false, false, false);
    const auto full = plain.getPixelAt (40, 10), faded = disabled.getPixelAt (40, 10);
    // A disabled button is the plain picture at 0.55 of its opacity: an alpha of 255 becomes about
    // 140. The margin of 2 allows for rounding.
    EXPECT_NEAR (faded.getAlpha(), full.getAlpha() * 0.55, 2.0);
}

TEST (SharedPaintersTest, TexturesAreHalvedAndOffsetPerArea)
{
    auto embedded = loadUiImage ("texture-dark.png");
    auto lightGrey = getLightGreyTextureImage ("light-grey-texture-new.jpg");
    ASSERT_TRUE (lightGrey.isValid());
    EXPECT_EQ (lightGrey.getWidth(), 128);
    EXPECT_EQ (lightGrey.getHeight(), 128);
    EXPECT_EQ (getLightGreyTextureImage ("light-grey-texture.png").getWidth(), 128);
    // Only known texture names give an image. Another embedded image and a null name both give an
    // invalid one.
    EXPECT_FALSE (getLightGreyTextureImage ("knob.png").isValid());
    EXPECT_FALSE (getLightGreyTextureImage (nullptr).isValid());
    EXPECT_EQ (getBackgroundTextureImage().getWidth(), embedded.getWidth()); // a display of scale 1

    EXPECT_EQ (textureOffsetHash ({ 10.0f, 20.0f, 74.0f, 74.0f }), 1284680763u);
    // Coordinates are rounded before hashing, so 10.4 counts as 10 and 19.6 as 20. An area that
    // shifts by a fraction of a pixel keeps its grain, while a move by a whole pixel changes the
    // hash.
    EXPECT_EQ (textureOffsetHash ({ 10.4f, 19.6f, 74.0f, 74.0f }), 1284680763u);
    EXPECT_NE (textureOffsetHash ({ 11.0f, 20.0f, 74.0f, 74.0f }), 1284680763u);

    // The grain fills the path from the area's own offset: (59, 34) into the halved texture.
    juce::Path square;
    square.addRectangle (10.0f, 20.0f, 74.0f, 74.0f);
    auto filled = paintInto (100, 100, [&] (juce::Graphics& g)
                             { EXPECT_TRUE (fillPathWithLightGreyTexture (g, square, { 10, 20, 74, 74 }, 1.0f)); });
    // The area's top left corner shows the texel at the offset, not the one at (0, 0). The x
    // offset agrees with the hash above: 1284680763 leaves 59 when divided by the texture width of
    // 128.
    EXPECT_EQ (filled.getPixelAt (10, 20), lightGrey.getPixelAt (59, 34));
    EXPECT_EQ (filled.getPixelAt (0, 0).getAlpha(), 0);

    // The background is the colour with the grain laid over it.
    auto background = paintInto (40, 40, [] (juce::Graphics& g)
                                 { fillWithBackgroundTexture (g, { 0, 0, 40, 40 }, juce::Colour (0xff222226), 0.0f); });
    // The far corner is opaque, so the fill reaches the last row and column of the area.
    EXPECT_EQ (background.getPixelAt (39, 39).getAlpha(), 255);
    // Out of 1600 pixels, more than 100 must keep the plain colour and more than 100 must differ.
    // That catches both a grain that is missing and one that covers everything.
    EXPECT_GT (countPixels (background, { 0, 0, 40, 40 }, [] (juce::Colour c) { return c == juce::Colour (0xff222226); }),
               100);
    EXPECT_GT (countPixels (background, { 0, 0, 40, 40 }, [] (juce::Colour c) { return c != juce::Colour (0xff222226); }),
               100);
}

TEST (SharedPaintersTest, StyledLabelsAreGreyBold)
{
    juce::Label label;
    styleLabel (label, 11.0f, juce::Justification::centredRight);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xffa3a3a3));
    EXPECT_EQ (label.getFont().getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 11.0f);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredRight);
}

//==============================================================================
TEST (IconFactoryTest, StrokesFitTheReducedAreaAtAWidthThatFollowsTheSize)
{
    // Finds the smallest box around the pixels with an alpha above 60, so the faintest edge pixels
    // do not widen it. An image with no such pixel gives an empty box.
    auto ink = [] (const juce::Image& image)
    {
        juce::Rectangle<int> box;
        bool any = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 60)
                {
                    box = any ? box.getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
                    any = true;
                }
        return box;
    };

    // A stop square in 20 x 20: the outline sits in (2, 2, 16, 16) and is 2 pixels wide.
    auto stop = paintInto (20, 20, [] (juce::Graphics& g)
                           { IconFactory::drawIcon (g, IconFactory::stop, { 0, 0, 20, 20 }, juce::Colours::white); });
    // The left line is centred on x = 2 and is 2 wide, so it covers columns 1 and 2. The right
    // line, centred on 18, ends at 19.
    auto box = ink (stop);
    EXPECT_NEAR (box.getX(), 1, 1);
    EXPECT_NEAR (box.getRight(), 19, 1);
    EXPECT_EQ (stop.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_GT (stop.getPixelAt (1, 10).getAlpha(), 200);
    EXPECT_GT (stop.getPixelAt (2, 10).getAlpha(), 200);
    EXPECT_EQ (stop.getPixelAt (3, 10).getAlpha(), 0);

    // The sine spans the whole target width of a square area.
    auto sine = paintInto (20, 20, [] (juce::Graphics& g)
                           { IconFactory::drawIcon (g, IconFactory::sine, { 0, 0, 20, 20 }, juce::Colours::white); });
    EXPECT_NEAR (ink (sine).getX(), 1, 1);
    EXPECT_NEAR (ink (sine).getRight(), 19, 1);

    // 6 x 6 strokes at the minimum width of 1; 4 x 10 and unknown types draw nothing.
    auto small = paintInto (6, 6, [] (juce::Graphics& g)
                            { IconFactory::drawIcon (g, IconFactory::stop, { 0, 0, 6, 6 }, juce::Colours::white); });
    EXPECT_GT (countPixels (small, small.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
    auto none = paintInto (10, 10, [] (juce::Graphics& g)
                           {
                               // Two pixels come off each side, so a width of 4 leaves 0 and there
                               // is nothing to scale the icon into.
                               IconFactory::drawIcon (g, IconFactory::play, { 0, 0, 4, 10 }, juce::Colours::white);
                               // The cast makes a value for which there is no path. The area is
                               // large enough, so the type alone must stop the drawing.
                               IconFactory::drawIcon (g, (IconFactory::IconType) 20, { 0, 0, 10, 10 }, juce::Colours::white);
                           });
    EXPECT_EQ (countPixels (none, none.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
    EXPECT_TRUE (IconFactory::createPath (20).isEmpty());
    EXPECT_TRUE (IconFactory::createPath (-1).isEmpty());

    // The reset arc ends at a = 1.82 pi.
    auto reset = IconFactory::createPath (IconFactory::reset);
    juce::Path::Iterator it (reset);
    juce::Point<float> last, arcEnd;
    int subPaths = 0;
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
        {
            // The arc is the first sub-path, so when the second one starts, last still holds the
            // arc's final point. With only one sub-path arcEnd would stay at (0, 0) and the checks
            // below would fail.
            if (++subPaths == 2)
                arcEnd = last;
        }
        // x1 and y1 are the end point for moves and lines only; a curve element would hold a
        // control point there. This relies on the arc being stored as short lines.
        last = { it.x1, it.y1 };
    }
    // The expected point lies on a circle of radius 0.32 about (0.5, 0.52), with the angle running
    // clockwise from the top: 0.5 + 0.32 sin a = 0.3285 and 0.52 - 0.32 cos a = 0.2498.
    EXPECT_NEAR (arcEnd.x, 0.32853553f, 1.0e-5f);
    EXPECT_NEAR (arcEnd.y, 0.24981497f, 1.0e-5f);
}
