/*
 * Draws titled section panels with a frame built from images, and the labels that show SVG titles.
 * A panel listens to the mouse events of itself and everything inside it, reduces them to a
 * hovered and a pressed flag, and repaints its frame only when one of them changes. Its paint goes
 * through drawSectionContainer, which lays down the frame, the hover tint, the title and the
 * dividing line in that order. Frame images and section titles are loaded at first use and then
 * shared by all panels.
 */
#include "ui/kit/PanelGroupComponent.h"

#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

using namespace tamzo::ui;

namespace
{
const juce::Colour groupAccent (0x2c0c3330);

// Loads a title drawing when the name or height changed; true when it did.
bool replaceAsset (juce::String& assetName, float& svgHeight, std::unique_ptr<juce::Drawable>& drawable,
                   const char* fileName, float height)
{
    const auto name = juce::String::fromUTF8 (fileName != nullptr ? fileName : "");
    // Limited before the comparison, so a negative height counts as the same as zero and causes no
    // reload.
    height = juce::jmax (0.0f, height);
    if (name == assetName && height == svgHeight)
        return false;
    // Name and height are stored whatever the load returns, so asking again for the same pair does
    // not retry a failed load.
    assetName = name;
    svgHeight = height;
    drawable = loadSvgDrawable (fileName);
    return true;
}

// Shared by both labels: the title at the left edge, vertically centred.
void drawSvgTitle (juce::Graphics& g, juce::Drawable* drawable, float svgHeight, float yOffset,
                   juce::Rectangle<int> bounds)
{
    if (drawable == nullptr || ! (svgHeight > 0.0f))
        return;

    // A title never stands taller than its label. A drawing of 60 by 12 at height 8 becomes 40
    // wide, and in a label 20 high it starts at y = 6 plus the offset.
    const float h = juce::jmin ((float) bounds.getHeight(), svgHeight);
    float w = 0.0f;
    if (h > 0.0f)
    {
        auto drawableBounds = drawable->getDrawableBounds();
        w = drawableBounds.getHeight() > 0.0f ? drawableBounds.getWidth() * h / drawableBounds.getHeight() : 0.0f;
    }
    const float y = ((float) bounds.getHeight() - h) * 0.5f + yOffset;
    // In a narrow label only the box shrinks; the drawing keeps its proportions and is fitted
    // inside it.
    w = juce::jmin ((float) bounds.getWidth(), w);
    if (! (h > 0.0f) || ! (w > 0.0f))
        return;

    const juce::Rectangle<float> target (0.0f, y, w, h);
    // Some assets keep their own colours; the rest take the common title grey.
    if (isUntintedSvgAsset (drawable))
        drawable->drawWithin (g, target, juce::RectanglePlacement::centred, 1.0f);
    else
        drawTintedSvg (g, drawable, target, colours::svgTitleGrey);
}
} // namespace

//==============================================================================
SvgTitleLabel::SvgTitleLabel()
{
    // The label is painted from a cached image, so every setter that changes its look must call
    // repaint, or the old picture stays.
    setBufferedToImage (true);
}

void SvgTitleLabel::setAsset (const char* fileName, float height)
{
    if (replaceAsset (assetName, svgHeight, drawable, fileName, height))
        repaint();
}

void SvgTitleLabel::setVerticalOffset (float offset)
{
    if (offset != yOffset)
    {
        yOffset = offset;
        repaint();
    }
}

void SvgTitleLabel::paint (juce::Graphics& g)
{
    drawSvgTitle (g, drawable.get(), svgHeight, yOffset, getLocalBounds());
}

//==============================================================================
HybridTitleLabel::HybridTitleLabel()
{
    setBufferedToImage (true);
}

void HybridTitleLabel::setAsset (const char* fileName, float height)
{
    if (replaceAsset (assetName, svgHeight, drawable, fileName, height))
        repaint();
}

void HybridTitleLabel::setText (const juce::String& newText)
{
    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

void HybridTitleLabel::setFontHeight (float height)
{
    if (height != fontHeight)
    {
        fontHeight = height;
        repaint();
    }
}

void HybridTitleLabel::setJustification (juce::Justification newJustification)
{
    if (newJustification != justification)
    {
        justification = newJustification;
        repaint();
    }
}

void HybridTitleLabel::setUseSvg (bool shouldUseSvg)
{
    if (shouldUseSvg != useSvg)
    {
        useSvg = shouldUseSvg;
        repaint();
    }
}

bool HybridTitleLabel::isShowingSvg() const
{
    // With no drawing or no height the label shows its text, even when SVG is asked for.
    return useSvg && drawable != nullptr && svgHeight > 0.0f;
}

void HybridTitleLabel::paint (juce::Graphics& g)
{
    if (isShowingSvg())
    {
        drawSvgTitle (g, drawable.get(), svgHeight, yOffset, getLocalBounds());
        return;
    }

    g.setColour (colours::labelGrey);
    g.setFont (TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), fontHeight));
    g.drawFittedText (text.toUpperCase(), getLocalBounds(), justification, 1, 0.0f);
}

//==============================================================================
PanelGroupComponent::PanelGroupComponent (const juce::String& sectionTitle) : title (sectionTitle)
{
    content.setVisible (true);
    addAndMakeVisible (content);
    // With true, the events of all nested children arrive here as well, so the frame stays lit
    // while the pointer is over a control. The panel's own events arrive twice, as direct callback
    // and as listener, and the second finds nothing changed in updateHoverState.
    addMouseListener (this, true);
}

PanelGroupComponent::~PanelGroupComponent()
{
    removeMouseListener (this);
}

juce::Rectangle<int> PanelGroupComponent::getFrameArea() const
{
    // Leaves margins of 10 left and right, 8 above and 12 below. drawSectionChromeImages adds the
    // same margins back for its images, so these numbers must change together with those there and
    // in paint. Below 20 pixels the size goes negative, which repaintFrame catches.
    return { 10, 8, getWidth() - 20, getHeight() - 20 };
}

void PanelGroupComponent::resized()
{
    // Keeps the content a pixel inside the frame at the sides and bottom, and below the dividing
    // line. A panel of 300 by 200 has its frame end at 290, 188 and its content at 289, 187.
    content.setBounds (11, 56, juce::jmax (0, getWidth() - 22), juce::jmax (0, getHeight() - 69));
}

void PanelGroupComponent::paint (juce::Graphics& g)
{
    drawSectionContainer (g, { 10, 8, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20) }, title,
                          hovered, pressed, groupAccent);
}

juce::Point<int> PanelGroupComponent::screenPositionOf (const juce::MouseEvent& e)
{
    // Asks the input source for the position, because the event may come from a child and its own
    // coordinates are then relative to that child.
    auto position = e.source.getScreenPosition();
    const float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    if (scale != 1.0f)
        position /= scale;
    return position.roundToInt();
}

void PanelGroupComponent::mouseEnter (const juce::MouseEvent& e)
{
    updateHoverState (screenPositionOf (e), e.mods.isAnyMouseButtonDown());
}

void PanelGroupComponent::mouseExit (const juce::MouseEvent& e)
{
    // An exit also arrives when the pointer merely moves from the panel onto a child. The position
    // then still lies inside, so the frame stays lit.
    updateHoverState (screenPositionOf (e), false);
}

void PanelGroupComponent::mouseDown (const juce::MouseEvent& e)
{
    updateHoverState (screenPositionOf (e), true);
}

void PanelGroupComponent::mouseDrag (const juce::MouseEvent& e)
{
    updateHoverState (screenPositionOf (e), e.mods.isAnyMouseButtonDown());
}

void PanelGroupComponent::mouseUp (const juce::MouseEvent& e)
{
    // Passes false outright because in a mouseUp the modifiers still report the button just
    // released.
    updateHoverState (screenPositionOf (e), false);
}

void PanelGroupComponent::updateHoverState (juce::Point<int> screenPosition, bool buttonDown)
{
    // Position decides, not the kind of event, so enter and exit pairs between children cannot
    // make the frame flicker.
    const bool newHovered = isShowing() && getScreenBounds().contains (screenPosition);
    // Dragging out with the button held drops both flags, and dragging back in sets them again.
    const bool newPressed = newHovered && buttonDown;
    if (newHovered == hovered && newPressed == pressed)
        return;
    hovered = newHovered;
    pressed = newPressed;
    repaintFrame();
}

void PanelGroupComponent::clearHoverState()
{
    if (! hovered && ! pressed)
        return;
    hovered = pressed = false;
    repaintFrame();
}

void PanelGroupComponent::visibilityChanged()
{
    // A hidden panel may get no mouseExit, and without this it would still look hovered when shown
    // again.
    if (! isShowing())
        clearHoverState();
}

void PanelGroupComponent::repaintFrame()
{
    auto frame = getFrameArea();
    if (! frame.isEmpty())
        repaint (frame);
}

//==============================================================================
namespace tamzo::ui
{
namespace
{
struct SectionChromeImages
{
    juce::Image topLeft, bottomLeft, centreLeft, topCentre, bottomCentre, topRight, bottomRight, centreRight,
        backgroundTile;

    // The frame is all or nothing: one image that failed to load makes every panel use the plain
    // fallback.
    bool complete() const
    {
        for (auto* image : { &topLeft, &bottomLeft, &centreLeft, &topCentre, &bottomCentre, &topRight, &bottomRight,
                             &centreRight, &backgroundTile })
            if (! image->isValid())
                return false;
        return true;
    }
};

void tile (juce::Graphics& g, const juce::Image& image, int anchorX, int anchorY, juce::Rectangle<int> area)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    // The anchor starts the pattern at the corner of the area, so the tiles join the neighbouring
    // pieces in the same way wherever the panel stands.
    g.setTiledImageFill (image, anchorX, anchorY, 1.0f);
    g.fillRect (area);
}
} // namespace

bool drawSectionChromeImages (juce::Graphics& g, juce::Rectangle<int> area)
{
    // Built on the first call and never deleted, so its images are not destroyed during exit. An
    // image that failed to load stays missing until the process ends.
    static const auto* images = []
    {
        auto* i = new SectionChromeImages();
        i->topLeft = loadUiImage ("section-top-left-corner.png");
        i->bottomLeft = loadUiImage ("section-bottom-left-corner.png");
        i->centreLeft = loadUiImage ("section-centre-left-corner.png");
        i->topCentre = loadUiImage ("section-top-centre.png");
        i->bottomCentre = loadUiImage ("section-bottom-centre.png");
        i->topRight = loadUiImage ("section-top-right-corner.png");
        i->bottomRight = loadUiImage ("section-bottom-right-corner.png");
        i->centreRight = loadUiImage ("section-centre-right-corner.png");
        i->backgroundTile = loadUiImage ("section-bg-tile.png");
        return i;
    }();

    // The corners must fit side by side and one above the other, or the edge pieces would get
    // negative lengths. With corners 40 wide, the area has to be at least 60 wide, because the
    // frame adds 20.
    if (! images->complete() || area.getWidth() + 20 < images->topLeft.getWidth() + images->topRight.getWidth()
        || area.getHeight() + 20 < images->topLeft.getHeight() + images->bottomLeft.getHeight())
    {
        g.setColour (colours::sectionFrameFallback);
        g.fillRoundedRectangle ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
                                (float) juce::jmax (area.getWidth() - 1, 0), (float) juce::jmax (area.getHeight() - 1, 0),
                                7.0f);
        return false;
    }

    // The images reach beyond the area by the panel's margins: an area of 10, 8, 280, 180 gives a
    // frame of 0, 0, 300, 200, the whole panel.
    const juce::Rectangle<int> f (area.getX() - 10, area.getY() - 8, area.getWidth() + 20, area.getHeight() + 20);
    // The bottom right corner is never measured. It is placed by r and b, so it has to be as wide
    // as the top right and as high as the bottom left, or it would not meet the edges.
    const int l = images->topLeft.getWidth(), t = images->topLeft.getHeight();
    const int r = images->topRight.getWidth(), b = images->bottomLeft.getHeight();

    tile (g, images->backgroundTile, f.getX() + l, f.getY() + t,
          { f.getX() + l, f.getY() + t, juce::jmax (f.getWidth() - l, 0) - r, juce::jmax (f.getHeight() - t, 0) - b });
    tile (g, images->topCentre, f.getX() + l, f.getY(), { f.getX() + l, f.getY(), f.getWidth() - l - r, t });
    tile (g, images->bottomCentre, f.getX() + l, f.getBottom() - b,
          { f.getX() + l, f.getBottom() - b, f.getWidth() - l - r, b });
    tile (g, images->centreLeft, f.getX(), f.getY() + t, { f.getX(), f.getY() + t, l, f.getHeight() - t - b });
    tile (g, images->centreRight, f.getRight() - r, f.getY() + t,
          { f.getRight() - r, f.getY() + t, r, f.getHeight() - t - b });

    // drawImageAt uses the opacity of the current fill, which the tiling above has changed.
    g.setOpacity (1.0f);
    g.drawImageAt (images->topLeft, f.getX(), f.getY());
    g.drawImageAt (images->topRight, f.getRight() - r, f.getY());
    g.drawImageAt (images->bottomLeft, f.getX(), f.getBottom() - b);
    g.drawImageAt (images->bottomRight, f.getRight() - r, f.getBottom() - b);
    return true;
}

juce::Drawable* getSectionTitleDrawable (const juce::String& title)
{
    struct TitleAsset
    {
        const char* title;
        std::unique_ptr<juce::Drawable> drawable;
    };
    // The table owns the drawings for the life of the process. Callers get a plain pointer shared
    // by all panels with that title, and must neither delete nor recolour it.
    static auto* titleAssets = []
    {
        static constexpr std::pair<const char*, const char*> table[] = {
            { "SOUND SOURCES", "title-sound-sources.svg" }, { "TIMBRE", "title-timbre.svg" },
            { "BLEND", "title-blend.svg" },                 { "FILTER", "title-filter.svg" },
            { "SCULPT", "title-sculpt.svg" },               { "DIRT", "title-dirt.svg" },
            { "MASTER", "title-master.svg" },
        };
        auto* rows = new std::vector<TitleAsset>();
        for (auto& [name, file] : table)
            rows->push_back ({ name, loadSvgDrawable (file) });
        return rows;
    }();

    for (auto& row : *titleAssets)
        if (title.equalsIgnoreCase (row.title))
            return row.drawable.get();
    // Without a drawing, drawSectionContainer writes the title as text.
    return nullptr;
}

void drawSectionContainer (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, bool hovered,
                           bool pressed, juce::Colour accent)
{
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    drawSectionChromeImages (g, area);

    const float x = (float) area.getX(), y = (float) area.getY();
    const int width = area.getWidth();

    // Hovered and pressed give the same tint; it lies over the frame and under the title.
    if (hovered || pressed)
    {
        g.setColour (accent);
        g.fillRoundedRectangle (x + 1.0f, y + 1.0f, (float) juce::jmax (width - 2, 0),
                                (float) juce::jmax (area.getHeight() - 2, 0), 1.0f);
    }

    if (auto* drawable = getSectionTitleDrawable (title))
    {
        auto bounds = drawable->getDrawableBounds();
        int titleWidth = 8;
        // Scales to a height of 8: a drawing of 90 by 12 becomes 60 wide. Without a height the
        // width stays 8, which avoids a division by zero.
        if (bounds.getHeight() > 0.0f)
            titleWidth = juce::jmax (0, juce::roundToInt (8.0f * bounds.getWidth() / bounds.getHeight()));
        drawable->drawWithin (g, { x + 16.0f, y + 20.0f, (float) titleWidth, 8.0f }, juce::RectanglePlacement::centred,
                              isUntintedSvgAsset (drawable) ? 1.0f : 0.56f);
    }
    else
    {
        g.setColour (juce::Colour (0xdbb8b8b8));
        g.setFont (TamzoFonts::semiBold (12.0f));
        g.drawFittedText (title.toUpperCase(), { area.getX() + 16, area.getY() + 20, width >= 21 ? width - 20 : 0, 18 },
                          juce::Justification::centredLeft, 1);
    }

    static const auto divider = loadUiImage ("section-dividing-line.png");
    if (title.isEmpty() || ! divider.isValid())
        return;

    // The line is drawn at half its pixel size, so one copy of an image 200 wide covers 100.
    const int dw = juce::jmax (1, juce::roundToInt (divider.getWidth() * 0.5));
    const int dh = juce::jmax (1, juce::roundToInt (divider.getHeight() * 0.5));
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // The line stops 16 short of each side. An area at x = 10 that is 300 wide gets it from 26 to
    // 294.
    const int endX = area.getX() + juce::jmax (width, 32) - 16;
    if (width > 32)
    {
        for (int u = area.getX() + 16; u < endX; u += dw)
        {
            // The last copy is cut, not squeezed. A span of 268 with copies of 100 ends in a piece
            // of 68, which takes 136 source pixels. The limit to the image's width matters when
            // halving rounds up: 203 gives 102, and twice that is one too many.
            const int tw = juce::jmin (endX - u, dw);
            const int sourceWidth = juce::jmin (juce::jmax (juce::roundToInt ((float) tw * 2.0f), 1), divider.getWidth());
            g.drawImage (divider, u, area.getY() + 44, tw, dh, 0, 0, sourceWidth, divider.getHeight());
        }
    }
}
} // namespace tamzo::ui
