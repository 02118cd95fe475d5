#pragma once

#include "support/GuiTest.h"

namespace tamzo::test
{
// A window that records every region it repaints: its paintOverChildren runs for each.
struct RepaintRecorder : public juce::Component
{
    RepaintRecorder (juce::Component& child, int w, int h)
    {
        setSize (w, h);
        addAndMakeVisible (child);
        setOpaque (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Pumps until no paint has come for a while and every repaint asked for so far has reached the
    // window, then forgets what was painted.
    void settle()
    {
        for (int i = 0; i < 40; ++i)
        {
            regions.clear();
            tamzo::test::GuiTest::pump (60);
            if (regions.isEmpty())
                break;
        }
        awaitEarlierRepaints();
        regions.clear();
    }

    // Pumps until every repaint asked for before this call has been painted. The window paints what
    // is pending only once the display has taken its last picture, which on a busy machine can take
    // longer than any fixed wait; a marker asked for now is painted with or after all of it. The
    // marker's own paint is not recorded.
    void awaitEarlierRepaints()
    {
        markerPainted = false;
        repaint (marker);
        for (int i = 0; i < 1000 && ! markerPainted; ++i)
            tamzo::test::GuiTest::pump (5);
    }

    // Pumps until some paint arrives (or a second passes).
    void awaitPaint()
    {
        for (int i = 0; i < 100 && regions.isEmpty(); ++i)
            tamzo::test::GuiTest::pump (10);
    }

    // The X server may expose the whole window at any time (no window manager keeps a backing store);
    // such a paint is not one the components asked for, so it is left out.
    void paintOverChildren (juce::Graphics& g) override
    {
        const auto clip = g.getClipBounds();
        markerPainted = markerPainted || clip.contains (marker);
        if (clip != getLocalBounds() && clip != marker)
            regions.add (clip);
    }
    juce::RectangleList<int> regions;

private:
    const juce::Rectangle<int> marker { 0, 0, 1, 1 };
    bool markerPainted = false;
};
} // namespace tamzo::test
