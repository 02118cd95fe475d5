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

    // Pumps until no paint has come for a while, then forgets what was painted.
    void settle()
    {
        for (int i = 0; i < 40; ++i)
        {
            regions.clear();
            tamzo::test::GuiTest::pump (60);
            if (regions.isEmpty())
                return;
        }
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
        if (g.getClipBounds() != getLocalBounds())
            regions.add (g.getClipBounds());
    }
    juce::RectangleList<int> regions;
};
} // namespace tamzo::test
