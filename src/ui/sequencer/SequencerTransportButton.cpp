/*
 * Paints the round play/stop button. The button hands its state to drawFace, which draws the
 * matching picture centred in the bounds, or a vector disc when that picture is invalid. Disabled,
 * hovered and pressed states become an opacity for the picture and an alpha factor for the disc.
 */
#include "ui/sequencer/SequencerTransportButton.h"

#include "ui/kit/UiAssets.h"

namespace
{
// Fixed in pixels: the face keeps this size whatever the button's bounds, and only the outer disc
// follows them.
constexpr float faceDiameter = 59.0f;

struct TransportPictures
{
    juce::Image play, stop;
};

const TransportPictures& transportPictures()
{
    // Loaded once, on the first paint of any such button, then shared by all of them; a picture
    // that failed to load is not tried again.
    static const TransportPictures pictures { tamzo::ui::loadUiImage ("play-button.png"),
                                              tamzo::ui::loadUiImage ("stop-button.png") };
    return pictures;
}

// The disc drawn when the pictures are missing; m scales every alpha (brightness of the state).
void drawFallbackDisc (juce::Graphics& g, juce::Point<float> c, float outerDiameter, bool playing, bool enabled, float m)
{
    // Clamped because the hover factor is above 1.
    const auto alpha = [m] (float a) { return juce::jlimit (0.0f, 1.0f, a * m); };
    const auto black = [&] (float a) { return juce::Colours::black.withAlpha (alpha (a)); };
    // dx and dy place the top-left corner relative to the centre, so an offset of minus half the
    // diameter centres the circle.
    const auto disc = [&] (float dx, float dy, float d) { return juce::Rectangle<float> (c.x + dx, c.y + dy, d, d); };

    const auto outer = disc (-outerDiameter / 2.0f, -outerDiameter / 2.0f, outerDiameter);
    g.setColour (black (0.14f));
    g.fillEllipse (outer);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addEllipse (outer);
        // The largest ring, with its 1-pixel drop and stroke, reaches 32.4 pixels below the
        // centre, so an outer disc narrower than about 65 pixels would otherwise be overdrawn at
        // its edge.
        g.reduceClipRegion (clip);
        const struct { float inset, size, on, off; } rings[] = { { 29.5f, 59.0f, 0.18f, 0.09f },
                                                                 { 30.2f, 60.4f, 0.10f, 0.05f },
                                                                 { 30.9f, 61.8f, 0.05f, 0.025f } };
        for (const auto& ring : rings)
        {
            g.setColour (black (enabled ? ring.on : ring.off));
            g.drawEllipse (disc (-ring.inset, -ring.inset + 1.0f, ring.size), 1.0f);
        }
    }

    const auto radius = faceDiameter / 2.0f;
    g.setColour (black (enabled ? 0.18f : 0.08f));
    // Drawn before the face and one pixel lower, so only a thin crescent stays visible as a
    // shadow.
    g.fillEllipse (disc (-radius, -radius + 1.0f, faceDiameter));

    const auto face = disc (-radius, -radius, faceDiameter);
    // These colours are opaque and not scaled by m; hover and press change only the translucent
    // layers and the icon.
    g.setGradientFill (juce::ColourGradient (juce::Colour (enabled ? 0xff32746b : 0xff3a4e4a), c.x, c.y - radius,
                                             juce::Colour (enabled ? 0xff234d47 : 0xff2a3734), c.x, c.y + radius, false));
    g.fillEllipse (face);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addEllipse (face);
        g.reduceClipRegion (clip);
        // The sheen fades out 23.5 pixels above the centre; with a radius of 29.5 it covers just
        // the top 6 pixels.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (alpha (enabled ? 0.13f : 0.05f)), c.x,
                                                 c.y - radius, juce::Colours::white.withAlpha (0.0f), c.x, c.y - 23.5f, false));
        g.fillRect (face);
    }

    juce::Path icon;
    // The icon shows the action a click offers: a stop square while playing, otherwise a triangle.
    if (playing)
        icon.addRoundedRectangle (c.x - 8.0f, c.y - 8.0f, 16.0f, 16.0f, 1.0f);
    else
        icon.addTriangle (c.x - 10.0f, c.y - 12.0f, c.x - 10.0f, c.y + 12.0f, c.x + 12.0f, c.y);

    g.setColour (black (enabled ? 0.2f : 0.1f));
    g.fillPath (icon, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (enabled ? juce::Colour (0xff214b45).withAlpha (alpha (0.9f)) : juce::Colour (0xff2a3835).withAlpha (alpha (0.38f)));
    g.fillPath (icon);
}
} // namespace

SequencerTransportButton::SequencerTransportButton() : juce::Button ("playStop")
{
    setName ("playStop");
}

void SequencerTransportButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& pictures = transportPictures();
    drawFace (g, getLocalBounds(), isPlaying ? pictures.stop : pictures.play, isPlaying, isTransportEnabled,
              highlighted, down);
}

// Works from its arguments alone, without reading the button's own state.
void SequencerTransportButton::drawFace (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::Image& picture,
                                         bool playing, bool enabled, bool highlighted, bool down)
{
    const juce::Point<float> c ((float) bounds.getWidth() / 2.0f + (float) bounds.getX(),
                                (float) bounds.getHeight() / 2.0f + (float) bounds.getY());

    if (picture.isValid())
    {
        // Hover brightens past 1 on purpose: the context clamps it, so a hovered face is simply opaque.
        const float opacity = ! enabled ? 0.5f : (highlighted ? 1.04f : 1.0f) * (down ? 0.92f : 1.0f);
        // A press while hovered gives 1.04 * 0.92, about 0.96; a press alone gives 0.92.
        g.setOpacity (juce::jmin (opacity, 1.0f));
        g.drawImage (picture, { c.x - pictureSize / 2.0f, c.y - pictureSize / 2.0f, pictureSize, pictureSize });
        // Restored so that later drawing in the same context is not faded.
        g.setOpacity (1.0f);
        return;
    }

    // Disabled overrides hover and press. Its 0.58 also multiplies the icon's 0.38, leaving an
    // alpha of about 0.22.
    const float m = ! enabled ? 0.58f : (highlighted ? 1.03f : 1.0f) * (down ? 0.96f : 1.0f);
    drawFallbackDisc (g, c, (float) juce::jmin (bounds.getWidth(), bounds.getHeight()), playing, enabled, m);
}
