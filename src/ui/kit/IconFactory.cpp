/*
 * Builds line icons from short text descriptions and strokes them at any size. drawIcon asks
 * createPath for the outline, scales it into the target rectangle and strokes it; createPath looks
 * the text up by icon number and hands it to parse. Two icons, crosshair and reset, add computed
 * curves to their parsed lines. Nothing is cached, so a path is built again for each draw.
 */
#include "ui/kit/IconFactory.h"

namespace
{
// A compact path notation: M x y, L x y, Q cx cy x y, C c1x c1y c2x c2y x y, Z.
juce::Path parse (const char* text)
{
    // Tokens are split at spaces alone, so a command letter must not touch a number. Coordinates
    // are absolute and each segment needs its own letter: after "L 0.3 0.2", two further bare
    // numbers would be skipped as unknown commands.
    juce::Path path;
    juce::StringArray tokens;
    tokens.addTokens (text, " ", "");
    tokens.removeEmptyStrings();
    // Each call moves i on by one, so the numbers go into named locals first: C++ does not fix the
    // order in which function arguments are evaluated, and x and y could be swapped. Reading past
    // the end gives an empty string, hence 0.
    auto number = [&] (int& i) { return tokens[i++].getFloatValue(); };

    // The header has no increment because the body does the advancing. An unknown token uses
    // itself up, so the loop still ends.
    for (int i = 0; i < tokens.size();)
    {
        const auto command = tokens[i++];
        if (command == "M")      { auto x = number (i); auto y = number (i); path.startNewSubPath (x, y); }
        else if (command == "L") { auto x = number (i); auto y = number (i); path.lineTo (x, y); }
        else if (command == "Q")
        {
            auto cx = number (i); auto cy = number (i); auto x = number (i); auto y = number (i);
            path.quadraticTo (cx, cy, x, y);
        }
        else if (command == "C")
        {
            auto c1x = number (i); auto c1y = number (i); auto c2x = number (i); auto c2y = number (i);
            auto x = number (i); auto y = number (i);
            path.cubicTo (c1x, c1y, c2x, c2y, x, y);
        }
        else if (command == "Z")
        {
            path.closeSubPath();
        }
    }
    return path;
}

// Angles run clockwise from the top, in radians: 0 gives (0.5, 0.2) and a quarter turn gives
// (0.82, 0.52), on a circle of radius 0.32 around (0.5, 0.52).
juce::Point<float> resetArcPoint (double angle)
{
    return { (float) (0.5 + 0.32 * std::sin (angle)), (float) (0.52 - 0.32 * std::cos (angle)) };
}
} // namespace

juce::Path IconFactory::createPath (int type)
{
    // The entries are indexed by IconType, so both lists must keep the same order. Where a text
    // spans two literals, the first ends in a space; without it the last number and the next M
    // would merge into one token.
    static constexpr const char* definitions[] = {
        /* sine */ "M 0.05 0.5 C 0.18 0.1 0.32 0.1 0.45 0.5 C 0.58 0.9 0.72 0.9 0.85 0.5 C 0.92 0.28 0.95 0.28 0.98 0.5",
        /* triangle */ "M 0.05 0.75 L 0.3 0.2 L 0.55 0.75 L 0.8 0.2 L 0.95 0.55",
        /* saw */ "M 0.08 0.72 L 0.08 0.22 L 0.58 0.72 L 0.58 0.22 L 0.92 0.56",
        /* square */ "M 0.08 0.72 L 0.08 0.26 L 0.46 0.26 L 0.46 0.72 L 0.82 0.72 L 0.82 0.26 L 0.94 0.26",
        /* pulse */ "M 0.08 0.72 L 0.08 0.28 L 0.25 0.28 L 0.25 0.72 L 0.78 0.72 L 0.78 0.28 L 0.9 0.28",
        /* lowPass */ "M 0.08 0.24 L 0.38 0.24 Q 0.57 0.26 0.66 0.38 Q 0.78 0.54 0.92 0.78",
        /* highPass */ "M 0.08 0.78 Q 0.22 0.55 0.34 0.4 Q 0.44 0.28 0.62 0.24 L 0.92 0.24",
        /* bandPass */ "M 0.08 0.72 Q 0.24 0.66 0.34 0.46 Q 0.5 0.14 0.66 0.46 Q 0.76 0.66 0.92 0.72",
        /* envelopeHold */ "M 0.1 0.86 L 0.1 0.18 L 0.32 0.18 L 0.52 0.5 L 0.72 0.5 L 0.72 0.86",
        /* envelopeRebound */ "M 0.1 0.82 L 0.1 0.22 L 0.28 0.22 L 0.48 0.48 L 0.68 0.48 L 0.9 0.3",
        /* envelopeWobble */ "M 0.1 0.78 L 0.1 0.26 L 0.26 0.26 L 0.5 0.62 L 0.78 0.42 L 0.92 0.52",
        /* mute */ "M 0.12 0.42 L 0.28 0.42 L 0.42 0.26 L 0.42 0.74 L 0.28 0.58 L 0.12 0.58 "
                   "M 0.58 0.3 L 0.88 0.7 M 0.88 0.3 L 0.58 0.7",
        /* crosshair */ "M 0.5 0.06 L 0.5 0.18 M 0.5 0.82 L 0.5 0.94 M 0.06 0.5 L 0.18 0.5 M 0.82 0.5 L 0.94 0.5",
        /* play */ "M 0.28 0.18 L 0.8 0.5 L 0.28 0.82 L 0.28 0.18",
        /* stop */ "M 0.22 0.78 L 0.22 0.22 L 0.78 0.22 L 0.78 0.78 Z",
        /* shuffle */ "M 0.1 0.28 L 0.34 0.28 L 0.5 0.46 L 0.72 0.72 L 0.9 0.72 M 0.76 0.58 L 0.9 0.72 L 0.76 0.86 "
                      "M 0.1 0.72 L 0.34 0.72 L 0.48 0.58 L 0.62 0.42 L 0.9 0.42 M 0.76 0.28 L 0.9 0.42 L 0.76 0.56",
        /* reset */ "M 0.26 0.16 L 0.2 0.34 L 0.38 0.29",
        /* exportArrow */ "M 0.5 0.1 L 0.5 0.62 M 0.34 0.46 L 0.5 0.62 L 0.66 0.46 M 0.18 0.74 L 0.18 0.88 L 0.82 0.88 L 0.82 0.74",
        /* keyboard */ "M 0.14 0.78 L 0.14 0.2 L 0.86 0.2 L 0.86 0.78 Z M 0.3 0.2 L 0.3 0.58 M 0.5 0.2 L 0.5 0.58 "
                       "M 0.7 0.2 L 0.7 0.58",
        /* wave */ "M 0.06 0.54 C 0.14 0.38 0.22 0.38 0.3 0.54 C 0.38 0.7 0.46 0.7 0.54 0.54 "
                   "C 0.62 0.38 0.7 0.38 0.78 0.54 C 0.84 0.66 0.9 0.66 0.94 0.48",
    };

    if (type < 0 || type >= (int) std::size (definitions))
        return {};

    if (type == crosshair)
    {
        // The circle spans 0.18 to 0.82, exactly where the four ticks of the parsed text stop.
        juce::Path path;
        path.addEllipse (0.18f, 0.18f, 0.64f, 0.64f);
        path.addPath (parse (definitions[type]));
        return path;
    }

    if (type == reset)
    {
        juce::Path path;
        const double start = 0.22 * juce::MathConstants<double>::pi;
        const double end = 1.82 * juce::MathConstants<double>::pi;
        path.startNewSubPath (resetArcPoint (start));
        // The sweep is 1.6 pi, about 5.03 radians, so k runs from 1 to 100 in steps of 0.05 and
        // the line after the loop closes the short remainder. Each angle is computed from start,
        // so rounding errors do not add up.
        for (int k = 1; start + 0.05 * k < end; ++k)
            path.lineTo (resetArcPoint (start + 0.05 * k));
        path.lineTo (resetArcPoint (end));
        path.addPath (parse (definitions[type]));
        return path;
    }

    return parse (definitions[type]);
}

void IconFactory::drawIcon (juce::Graphics& g, IconType type, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto path = createPath ((int) type);
    if (path.isEmpty())
        return;

    // The 2 pixel inset leaves room for the stroke, which spreads half its width outside the path.
    const juce::Rectangle<float> target (area.getX() + 2.0f, area.getY() + 2.0f, juce::jmax (area.getWidth() - 4.0f, 0.0f),
                                         juce::jmax (area.getHeight() - 4.0f, 0.0f));
    // Written as a negated comparison so that a NaN size is turned away too.
    if (! (target.getWidth() > 0.0f) || ! (target.getHeight() > 0.0f))
        return;

    // The fit uses the path's own bounds, not the unit square, so an icon fills the target in at
    // least one direction and keeps its proportions. A path flat in one direction would make the
    // scale divide by zero, so it keeps the identity transform.
    const auto bounds = path.getBounds();
    juce::AffineTransform transform;
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        transform = path.getTransformToScaleToFit (target, true, juce::Justification::centred);

    // The transform moves the points before they are stroked, so this width is in target pixels: a
    // 24 pixel area gives 2.4, and anything under 10 gives 1.
    const float width = juce::jmax (0.1f * juce::jmin (area.getWidth(), area.getHeight()), 1.0f);
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  transform);
}
