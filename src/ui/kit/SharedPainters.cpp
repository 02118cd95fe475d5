/*
 * Paints the shared look: tinted drawings, grain-covered fills, the three-slice button face and
 * label text. drawTintedSvg looks for a recoloured copy by name and tint, has createTintedSvgCopy
 * make a missing one and draws it; the grain fills take their textures from getters that keep them
 * after the first request. These stores are heap objects held by function-local statics and not
 * deleted, so no image or drawable is destroyed after JUCE has shut down. The cache and its
 * counter have no lock, so callers must stay on one thread.
 */
#include "ui/kit/SharedPainters.h"

#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

#include "LightGreyTextureBinaryData.h"

#include <map>

namespace tamzo::ui
{
namespace
{
constexpr int tintedCacheLimit = 192;
constexpr int actionButtonHeight = 39;

// Matched without regard to case against the component name, which loadSvgDrawable sets to the
// file name. drawTintedSvg does not consult this list, so a caller has to ask isUntintedSvgAsset
// first and draw such an asset itself.
constexpr const char* untintedSvgAssetNames[] = {
    "mutate.svg", "clap.svg", "crash.svg", "hh open.svg", "hh.svg", "snare.svg", "tom 3.svg", "tom 2.svg",
    "tom 1.svg", "kick.svg", "button-label-reset.svg", "button-label-random.svg", "button-label-export.svg",
    "button-label-save.svg", "button-label-load.svg", "button-label-clear.svg", "button-label-edit.svg",
    "icon-mutate.svg", "title-blend.svg", "title-filter.svg", "title-master.svg", "title-sculpt.svg",
    "title-dirt.svg", "title-sound-sources.svg", "title-texture.svg", "title-a-bold.svg", "title-d-bold.svg",
    "title-s-bold.svg", "title-r-bold.svg", "label-osc1.svg", "label-osc2.svg", "label-fm.svg",
    "label-noise.svg", "label-crust.svg", "label-distort.svg", "label-punch.svg", "label-pitch.svg",
    "label-vol.svg", "label-pan.svg", "label-res.svg", "label-cut-off.svg", "label-env-amt.svg",
    "button-label-mute.svg", "button-label-solo.svg", "title-edit-steps.svg", "title-export.svg",
    "title-steps-bold.svg", "title-mix-bold.svg", "label-texture.svg",
};

// Half of the size in both directions, rounded and held to at least one pixel, so a 1 x 1 image
// stays 1 x 1 instead of becoming empty. A null image comes back as a null image, which lets
// callers pass on a failed load unchecked.
juce::Image halved (const juce::Image& image)
{
    if (! image.isValid())
        return {};
    const int w = juce::jmax (1, juce::roundToInt (image.getWidth() * 0.5));
    const int h = juce::jmax (1, juce::roundToInt (image.getHeight() * 0.5));
    return image.rescaled (w, h);
}

struct BackgroundTextures
{
    juce::Image standardTexture, retinaTexture;
};

const BackgroundTextures& backgroundTextures()
{
    static const auto* textures = []
    {
        auto* t = new BackgroundTextures();
        t->standardTexture = loadUiImage ("texture-dark.png");
        // The halved tile keeps the grain equally fine on a dense display: a 512 pixel tile
        // becomes 256 units wide, which at scale 2 again covers 512 physical pixels.
        t->retinaTexture = halved (t->standardTexture);
        return t;
    }();
    return *textures;
}

// Asks about the primary display, wherever the window being painted is; without any display the
// scale counts as 1.
float primaryDisplayScale()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return (float) display->scale;
    return 1.0f;
}
} // namespace

bool isUntintedSvgAsset (const juce::Drawable* drawable)
{
    if (drawable == nullptr)
        return false;
    auto name = drawable->getName();
    if (name.isEmpty())
        return false;
    for (auto* untinted : untintedSvgAssetNames)
        if (name.equalsIgnoreCase (untinted))
            return true;
    return false;
}

std::unique_ptr<juce::Drawable> createTintedSvgCopy (juce::Drawable* drawable, juce::Colour tint)
{
    if (drawable == nullptr)
        return nullptr;
    auto copy = drawable->createCopy();
    if (copy == nullptr)
        return nullptr;
    // These are exact, opaque colour values, so a slightly different grey in a drawing keeps its
    // colour. Running the replacements one after the other does no harm: if tint equals a later
    // source colour, that step replaces it with itself.
    copy->replaceColour (juce::Colour (0xffffffff), tint);
    copy->replaceColour (juce::Colour (0xffa3a3a3), tint);
    copy->replaceColour (juce::Colour (0xff9d9d9d), tint);
    return copy;
}

std::vector<TintedSvgCacheEntry>& getTintedSvgCache()
{
    static auto* cache = []
    {
        auto* list = new std::vector<TintedSvgCacheEntry>();
        // Growing past 128 entries moves them within memory, but the drawables stay where they
        // are, since an entry holds a pointer to its own.
        list->reserve (128);
        return list;
    }();
    return *cache;
}

int& getTintedSvgCacheUseCounter()
{
    static int counter = 0;
    return counter;
}

void drawTintedSvg (juce::Graphics& g, juce::Drawable* drawable, juce::Rectangle<float> area, juce::Colour tint)
{
    // Written as a negated comparison so that a NaN size is rejected along with zero and negative
    // ones.
    if (drawable == nullptr || ! (area.getWidth() > 0.0f) || ! (area.getHeight() > 0.0f))
        return;

    // Advanced once per draw, so a larger number means a more recent use and the smallest lastUse
    // marks the entry to give up first.
    const int now = ++getTintedSvgCacheUseCounter();
    const auto name = drawable->getName();

    // Without a name there is no key to find the copy again, so it is made for this draw and
    // dropped afterwards.
    if (name.isEmpty())
    {
        if (auto copy = createTintedSvgCopy (drawable, tint))
            copy->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
        return;
    }

    auto& cache = getTintedSvgCache();
    juce::Drawable* chosen = nullptr;
    for (auto& entry : cache)
    {
        if (entry.colour == tint && entry.name.equalsIgnoreCase (name))
        {
            entry.lastUse = now;
            chosen = entry.drawable.get();
            break;
        }
    }

    if (chosen == nullptr)
    {
        auto copy = createTintedSvgCopy (drawable, tint);
        if (copy == nullptr)
            return;
        // Taken before the move below: moving the unique_ptr hands over ownership but leaves the
        // drawable at the same address, so chosen remains usable for this draw.
        chosen = copy.get();

        // True from 192 entries on. The least recently used entry is then overwritten in place,
        // which destroys its old drawable and keeps the size at 192; with lastUse values 7, 3 and
        // 9, the one with 3 goes.
        if ((int) cache.size() > tintedCacheLimit - 1)
        {
            auto oldest = cache.begin();
            for (auto it = cache.begin(); it != cache.end(); ++it)
                if (it->lastUse < oldest->lastUse)
                    oldest = it;
            *oldest = { name, tint, now, std::move (copy) };
        }
        else
        {
            cache.push_back ({ name, tint, now, std::move (copy) });
        }
    }

    chosen->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

juce::Image getBackgroundTextureImage()
{
    auto& textures = backgroundTextures();
    return primaryDisplayScale() > 1.0f ? textures.retinaTexture : textures.standardTexture;
}

void fillWithBackgroundTexture (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, float cornerRadius)
{
    const auto texture = getBackgroundTextureImage();
    const auto shape = area.toFloat();

    g.setColour (colour);
    // The colour goes down first and the texture over it with the same shape, so rounded corners
    // match. If the texture could not be loaded, the plain colour remains as the result.
    if (cornerRadius > 0.0f)
        g.fillRoundedRectangle (shape, cornerRadius);
    else
        g.fillRect (area);

    if (texture.isValid())
    {
        g.setOpacity (1.0f);
        // The tile is anchored at the top left corner of the area, so the grain moves with the
        // area and does not run on from one panel to the next.
        g.setTiledImageFill (texture, area.getX(), area.getY(), 1.0f);
        if (cornerRadius > 0.0f)
            g.fillRoundedRectangle (shape, cornerRadius);
        else
            g.fillRect (area);
        g.setOpacity (1.0f);
    }
}

juce::Image getLightGreyTextureImage (const char* fileName)
{
    static auto* images = new std::map<juce::String, juce::Image>();
    const auto name = juce::String::fromUTF8 (fileName != nullptr ? fileName : "");
    if (auto hit = images->find (name); hit != images->end())
        return hit->second;

    juce::Image image;
    // Just these two names reach the resource lookup. A null fileName has become an empty name
    // above and fails this test, so it is not passed on.
    if (name == "light-grey-texture-new.jpg" || name == "light-grey-texture.png")
    {
        int size = 0;
        if (auto* data = LightGreyTextureBinaryData::getNamedResource (fileName, size); data != nullptr && size > 0)
            image = halved (juce::ImageFileFormat::loadFrom (data, (size_t) size));
    }
    // A null image is stored as well, so an unknown name or a failed decode is not tried again on
    // later calls.
    images->emplace (name, image);
    return image;
}

juce::uint32 textureOffsetHash (juce::Rectangle<float> area)
{
    juce::uint32 h = 2166136261u;
    // The order of the four values matters, because the multiplication follows the exclusive or at
    // each step. Rounding first means that a shift too small to change a rounded value keeps the
    // offset, and a negative coordinate wraps to a large unsigned value, such as -1 to 4294967295.
    for (int value : { juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                       juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()) })
        h = (h ^ (juce::uint32) value) * 16777619u;
    return h;
}

bool fillPathWithLightGreyTexture (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> area, float opacity)
{
    const auto texture = getLightGreyTextureImage ("light-grey-texture-new.jpg");
    if (! texture.isValid())
        return false;

    // One hash gives both offsets; the division by 31 keeps them from simply following each other.
    // With h = 1000 and a 300 x 200 texture, offsetX is 1000 % 300 = 100 and offsetY is 32 % 200 =
    // 32, so the tile starts 100 left of and 32 above the area.
    const auto h = textureOffsetHash (area);
    const int offsetX = texture.getWidth() < 1 ? 0 : (int) (h % (juce::uint32) texture.getWidth());
    const int offsetY = texture.getHeight() < 1 ? 0 : (int) ((h / 31u) % (juce::uint32) texture.getHeight());

    g.setTiledImageFill (texture, (int) (area.getX() - (float) offsetX), (int) (area.getY() - (float) offsetY), opacity);
    g.fillPath (path);
    return true;
}

void drawTamzoActionButtonBackground (juce::Graphics& g, juce::Rectangle<float> bounds, bool highlighted,
                                      bool down, bool enabled, bool toggled, bool showToggledAsOn)
{
    struct Slice
    {
        juce::Image normal, hover, active, on;
    };
    // Loaded at the first button drawn and kept, so painting does no loading after that.
    static const auto* slices = []
    {
        auto* s = new std::array<Slice, 3>();
        const char* names[3][4] = {
            { "button-left.png", "button-left-hover.png", "button-left-active.png", "button-left-on.png" },
            { "button-centre.png", "button-centre-hover.png", "button-centre-active.png", "button-centre-on.png" },
            { "button-right.png", "button-right-hover.png", "button-right-active.png", "button-right-on.png" },
        };
        for (size_t i = 0; i < 3; ++i)
            (*s)[i] = { loadUiImage (names[i][0]), loadUiImage (names[i][1]), loadUiImage (names[i][2]),
                        loadUiImage (names[i][3]) };
        return s;
    }();

    // A toggled button looks either pressed or switched on, as showToggledAsOn decides, and not
    // both. While the mouse holds it down it looks pressed in either case.
    const bool active = down || (toggled && ! showToggledAsOn);
    const bool on = toggled && showToggledAsOn;

    // Tries pressed, on and hover in that order and ends at the normal picture. A missing state
    // picture therefore falls through to the next one that applies, separately for each slice.
    auto pick = [&] (const Slice& slice)
    {
        if (active && slice.active.isValid())
            return slice.active;
        if (on && slice.on.isValid())
            return slice.on;
        if (highlighted && slice.hover.isValid())
            return slice.hover;
        return slice.normal;
    };

    const auto left = pick ((*slices)[0]);
    const auto centre = pick ((*slices)[1]);
    const auto right = pick ((*slices)[2]);
    // Without a complete set nothing is drawn, rather than a face with a gap in it.
    if (! left.isValid() || ! centre.isValid() || ! right.isValid())
        return;

    const int w = juce::roundToInt (bounds.getWidth());
    const int x = juce::roundToInt (bounds.getX());
    const int y = juce::roundToInt (bounds.getY());
    // The pictures are twice their drawn size, and the ends give way when space is short. With
    // ends 40 pixels wide, a width of 100 gives 20 left, 60 centre and 20 right; a width of 30
    // gives 15, 0 and 15.
    const int leftW = juce::jmin (w / 2, juce::roundToInt (left.getWidth() * 0.5));
    const int rightW = juce::jmin (juce::jmax (w - leftW, 0), juce::roundToInt (right.getWidth() * 0.5));
    const int centreH = juce::roundToInt (centre.getHeight() * 0.5);

    g.setOpacity (enabled ? 1.0f : 0.55f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (left, x, y, leftW, actionButtonHeight, 0, 0, left.getWidth(), left.getHeight());
    // The centre keeps its own height and is placed in the middle of the 39 pixels: a picture 74
    // pixels high is drawn 37 high, (39 - 37) / 2 = 1 below the top.
    g.drawImage (centre, x + leftW, y + (actionButtonHeight - centreH) / 2, juce::jmax (0, w - leftW - rightW), centreH,
                 0, 0, centre.getWidth(), centre.getHeight());
    g.drawImage (right, x + w - rightW, y, rightW, actionButtonHeight, 0, 0, right.getWidth(), right.getHeight());
    g.setOpacity (1.0f);
}

void styleLabel (juce::Label& label, float fontHeight, juce::Justification justification)
{
    label.setColour (juce::Label::textColourId, colours::labelGrey);
    // If no Montserrat weight could be made, this still yields the default font at the same
    // height.
    label.setFont (TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), fontHeight));
    label.setJustificationType (justification);
}
} // namespace tamzo::ui
