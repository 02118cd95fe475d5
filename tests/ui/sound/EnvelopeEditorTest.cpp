/*
 * Drives the envelope editor with chosen sizes and mouse events and checks its lane geometry, its
 * painting and the values it reports. The fixture's onChange appends a (lane, value) pair to
 * edits, so the outcome of a press or drag is read from there, while activeLane and dragging are
 * read from the editor itself. Starting values are written straight into the editor before a
 * gesture.
 */
#include "support/GuiTest.h"
#include "ui/sound/EnvelopePlaceholderComponent.h"

#include <gtest/gtest.h>

namespace
{
int paintedPixels (const juce::Image& image)
{
    return tamzo::test::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; });
}
} // namespace

class GuiEnvelopeEditor : public tamzo::test::GuiTest
{
protected:
    EnvelopePlaceholderComponent editor;
    std::vector<std::pair<int, float>> edits;
    void SetUp() override { editor.onChange = [this] (int lane, float value) { edits.push_back ({ lane, value }); }; }
};

TEST_F (GuiEnvelopeEditor, LanesShareTheWidthAndTheLastTakesTheRest)
{
    // Lanes lie 3 px apart and share the rest by whole-number division. For 162 px and four lanes
    // that is (162 - 9) / 4 = 38, lane i starts at i * 41, and the last one runs to the edge with
    // 162 - 123 = 39.
    struct Case
    {
        int lanes, width;
        std::vector<std::pair<int, int>> spans;
    } cases[] = {
        { 4, 162, { { 0, 38 }, { 41, 38 }, { 82, 38 }, { 123, 39 } } },
        { 3, 162, { { 0, 52 }, { 55, 52 }, { 110, 52 } } },
        { 3, 164, { { 0, 52 }, { 55, 52 }, { 110, 54 } } },
        { 9, 20, { { 0, 2 }, { 5, 2 }, { 10, 2 }, { 15, 5 } } }, // limited to four lanes
    };
    for (auto& c : cases)
    {
        editor.laneCount = c.lanes;
        editor.setSize (c.width, 300);
        ASSERT_EQ ((size_t) editor.usedLaneCount(), c.spans.size());
        for (size_t i = 0; i < c.spans.size(); ++i)
        {
            EXPECT_EQ (editor.laneSpan ((int) i).x, c.spans[i].first) << c.lanes << " lanes, lane " << i;
            EXPECT_EQ (editor.laneSpan ((int) i).width, c.spans[i].second) << c.lanes << " lanes, lane " << i;
        }
    }
}

TEST_F (GuiEnvelopeEditor, ShortEditorsPaintFromFortyPixelsAndTakeTheMouseFromFortySeven)
{
    struct Case
    {
        int height;
        bool paints, takesMouse;
    } cases[] = { { 39, false, false }, { 40, true, false }, { 46, true, false }, { 47, true, true } };
    for (auto& c : cases)
    {
        edits.clear();
        // Starting at 0.5 makes an accepted press at y 15, which asks for 1, count as an edit.
        editor.values = { 0.5f, 0.5f, 0.5f, 0.5f };
        editor.setSize (160, c.height);
        EXPECT_EQ (paintedPixels (snapshot (editor)) > 0, c.paints) << c.height;

        show (editor);
        press (editor, { 20.0f, 15.0f });
        EXPECT_EQ (editor.dragging, c.takesMouse) << c.height;
        EXPECT_EQ (! edits.empty(), c.takesMouse) << c.height;
        release (editor, { 20.0f, 15.0f });
        EXPECT_FALSE (editor.dragging);
        EXPECT_EQ (editor.activeLane, -1);
    }
}

TEST_F (GuiEnvelopeEditor, TheBandMapsTopToOneAndBottomToZeroAndDragsKeepToTheEdgeLanes)
{
    editor.setSize (160, 200);
    editor.values = { 0.5f, 0.5f, 0.5f, 0.5f };
    show (editor);

    press (editor, { 60.0f, 3.0f }); // above the band, over lane 1
    ASSERT_EQ (edits.size(), 1u);
    EXPECT_EQ (edits[0], std::make_pair (1, 1.0f));
    drag (editor, { 60.0f, 195.0f }); // below it
    EXPECT_EQ (edits.back(), std::make_pair (1, 0.0f));
    // Three quarters down the band (15 .. 169) is 0.25.
    drag (editor, { -40.0f, 130.5f });
    // x -40 lies left of lane 0 and is held to it. (130.5 - 15) / 154 = 0.75 of the way down gives
    // 1 - 0.75 = 0.25.
    EXPECT_EQ (edits.back().first, 0);
    EXPECT_NEAR (edits.back().second, 0.25f, 0.005f);
    drag (editor, { 400.0f, 15.0f });
    EXPECT_EQ (edits.back(), std::make_pair (3, 1.0f));
    EXPECT_EQ (editor.activeLane, 3);
    EXPECT_TRUE (editor.dragging);

    // Pressing where the value already is changes nothing, but the lane shows its value text.
    const auto count = edits.size();
    release (editor, { 400.0f, 15.0f });
    pump (450);
    press (editor, { 150.0f, 15.0f });
    // Lane 3 was dragged to 1 and y 15 asks for 1 again. onChange here only records, so the editor
    // must have kept that value itself.
    EXPECT_EQ (edits.size(), count);
    EXPECT_EQ (editor.activeLane, 3);
    EXPECT_TRUE (editor.dragging);
}
