/*
 * Shows prompts on an ExportModalOverlay that fills a host of 1126 x 744, and checks their layout,
 * answers and painting. A test calls show() with a title, a message, button labels and an answer
 * callback, then reads the overlay's own members or clicks it. A button press closes the overlay
 * and passes the label's index to the callback, while a press outside the panel closes it and
 * drops the callback. The fixture records the visibility reports, so a test can also check how
 * often and in what order the overlay told its owner.
 */
#include "support/GuiTest.h"
#include "ui/editor/ExportModalOverlay.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using R = juce::Rectangle<int>;

// The prompt over a window of the editor's size, as both of its owners use it.
class GuiModalOverlay : public tamzo::test::GuiTest
{
protected:
    void SetUp() override
    {
        // The expected panel positions follow from this size. The panel is 470 wide and centred,
        // so its left is (1126 - 470) / 2 = 328, and a height of 178 gives a top of (744 - 178) /
        // 2 = 283. A height of 143 gives 300.5, which becomes 300.
        host.setSize (1126, 744);
        // addChildComponent leaves the overlay hidden, so the first true in visibilityReports
        // comes from a prompt and not from the setup.
        host.addChildComponent (overlay);
        overlay.setBounds (host.getLocalBounds());
        overlay.onVisibilityChanged = [this] (bool visible) { visibilityReports.push_back (visible); };
        show (host);
    }

    // The index counts the labels given to show(), not places on screen. The button must be
    // visible, because a hidden one has empty bounds and no place to click.
    void clickButton (int index)
    {
        auto& button = overlay.buttons[(size_t) index];
        click (button, { (float) button.getWidth() / 2.0f, 12.0f });
        pump();
    }

    juce::Component host;
    ExportModalOverlay overlay;
    std::vector<bool> visibilityReports;
};

TEST_F (GuiModalOverlay, PanelAndButtonsAreLaidOutForEachPrompt)
{
    // The panel keeps 18 pixels free on each side, so its content runs from 346 to 780, the 434
    // pixels that the title label spans.
    constexpr int contentLeft = 328 + 18, contentRight = 328 + 470 - 18;
    // One prompt with its expected layout. Visible buttons other than leftButton form a group that
    // ends at contentRight; leftButton is -1 when they all belong to the group.
    struct Case
    {
        const char* title;
        juce::StringArray labels;
        bool withDrawable;
        R panel;
        bool titleLabelShown;
        const char* titleText;
        // Button texts, "" for a hidden button; which one stands at the left; the gap inside the group.
        std::array<const char*, 3> texts;
        int leftButton;
        int groupGap;
        int buttonToClick;
    };
    // The first two rows differ in the title art. With it the title label is hidden, the panel is
    // 143 high and the grouped buttons touch; without it the label shows, the panel grows to 178
    // and the gap becomes 5. In the SHARED KIT row the empty middle label still takes index 1, so
    // CANCEL answers with 2.
    const Case cases[] = {
        { "EXPORT", { "CANCEL", "AUDIO", "MIDI" }, true, R (328, 300, 470, 143), false, "EXPORT", { "CANCEL", "AUDIO", "MIDI" }, 0, 0, 2 },
        { "EXPORT", { "CANCEL", "AUDIO", "MIDI" }, false, R (328, 283, 470, 178), true, "EXPORT", { "CANCEL", "AUDIO", "MIDI" }, 0, 5, 1 },
        { "export audio", { "CANCEL", "SINGLE FILE", "INDIVIDUAL STEMS" }, true, R (328, 300, 470, 143), false, "EXPORT AUDIO",
          { "CANCEL", "SINGLE FILE", "INDIVIDUAL STEMS" }, 0, 0, 1 },
        { "Shared Drum", { "SAVE COPY", "OVERWRITE", "CANCEL" }, true, R (328, 303, 470, 138), true, "SHARED DRUM",
          { "SAVE COPY", "OVERWRITE", "CANCEL" }, 2, 5, 2 },
        { "SHARED KIT", { "SAVE", "", "CANCEL" }, true, R (328, 283, 470, 178), true, "SHARED KIT", { "SAVE", "", "CANCEL" }, -1, 5, 2 },
        { "shared sequence", { "cancel", "ok" }, true, R (328, 283, 470, 178), true, "SHARED SEQUENCE", { "CANCEL", "OK", "" }, 0, 5, 1 },
    };

    auto drawable = std::move (overlay.exportTitleDrawable);
    ASSERT_NE (drawable, nullptr) << "the EXPORT title art is built in";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.title) + " " + c.labels.joinIntoString ("/"));
        if (c.withDrawable)
            overlay.exportTitleDrawable = std::move (drawable);
        else if (overlay.exportTitleDrawable != nullptr)
            drawable = std::move (overlay.exportTitleDrawable);

        // Fresh for each pass, so an answer left from an earlier prompt cannot satisfy the check
        // after the click.
        std::optional<int> reported;
        overlay.show (c.title, "message", c.labels, [&] (int index) { reported = index; });
        pump();
        ASSERT_TRUE (overlay.isVisible());
        EXPECT_EQ (overlay.getPanelBounds(), c.panel);
        EXPECT_EQ (overlay.titleLabel.isVisible(), c.titleLabelShown);
        EXPECT_EQ (overlay.titleLabel.getText(), c.titleText);
        EXPECT_EQ (overlay.titleLabel.getBounds(), R (contentLeft, c.panel.getY() + 14, 434, 22));
        EXPECT_EQ (overlay.messageLabel.getText(), "MESSAGE");

        // The button row is measured up from the panel's bottom: a margin of 14, then the height
        // of 39. A panel from 300 to 443 puts it at 390.
        const auto row = c.panel.getBottom() - 14 - 39;
        std::vector<int> group;
        for (int i = 0; i < 3; ++i)
        {
            const auto& button = overlay.buttons[(size_t) i];
            const juce::String text (c.texts[(size_t) i]);
            EXPECT_EQ (button.isVisible(), text.isNotEmpty()) << i;
            if (text.isEmpty())
            {
                EXPECT_TRUE (button.getBounds().isEmpty()) << i;
                continue;
            }
            EXPECT_EQ (button.getButtonText(), text) << i;
            // The flat look goes with the upper-cased text and not with an index: CANCEL is button
            // 0 in some rows and 2 in others, and the lower-case label gets it too.
            const bool flat = text == "CANCEL";
            EXPECT_EQ (button.hasModalStyle(), flat) << i;
            EXPECT_EQ (button.hasCustomFill(), flat) << i;
            if (flat)
            {
                EXPECT_EQ (button.getFillColour(), juce::Colour (0xff1e1e1f));
            }
            EXPECT_EQ (button.getY(), row) << i;
            EXPECT_EQ (button.getHeight(), 39) << i;
            EXPECT_GE (button.getWidth(), 64 + 24) << i;
            if (i == c.leftButton)
            {
                EXPECT_EQ (button.getX(), contentLeft) << i;
            }
            else
            {
                group.push_back (i);
            }
        }
        // Indices were collected in ascending order, so back() is the rightmost button. The gaps
        // below are taken between neighbours in the group, which steps over a hidden middle
        // button.
        ASSERT_FALSE (group.empty());
        EXPECT_EQ (overlay.buttons[(size_t) group.back()].getRight(), contentRight);
        for (size_t k = 1; k < group.size(); ++k)
            EXPECT_EQ (overlay.buttons[(size_t) group[k]].getX() - overlay.buttons[(size_t) group[k - 1]].getRight(), c.groupGap);

        clickButton (c.buttonToClick);
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_EQ (reported, std::optional<int> (c.buttonToClick)) << "the label's index, once";
        EXPECT_FALSE (overlay.resultCallback);
    }
    EXPECT_EQ (visibilityReports.size(), 2 * std::size (cases));
}

TEST_F (GuiModalOverlay, OnlyAButtonAnswersAndANewPromptDropsTheOldAnswer)
{
    int firstCalls = 0, secondCalls = 0;
    overlay.show ("SHARED KIT", "first", { "SAVE", "CANCEL" }, [&] (int) { ++firstCalls; });
    pump();
    const auto panel = overlay.getPanelBounds();

    // A press on the panel's empty area does nothing.
    click (overlay, panel.getCentre().toFloat().withY ((float) panel.getY() + 4.0f));
    EXPECT_TRUE (overlay.isVisible());

    // A second prompt replaces the first; the first answer is never given.
    overlay.show ("SHARED KIT", "second", { "SAVE", "CANCEL" }, [&] (int) { ++secondCalls; });
    EXPECT_EQ (overlay.messageLabel.getText(), "SECOND");

    // A press just outside the panel closes without an answer.
    click (overlay, { (float) panel.getX() - 1.0f, (float) panel.getCentreY() });
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (overlay.resultCallback);
    EXPECT_EQ (firstCalls, 0);
    EXPECT_EQ (secondCalls, 0);
    // The second show() reports true although the overlay was already visible, so an owner can see
    // two trues in a row with no false between them.
    EXPECT_EQ (visibilityReports, (std::vector<bool> { true, true, false }));

    // With no answer to give, a click only closes. A detail text sits below the message.
    overlay.show ("SHARED KIT", "third", { "OK" }, {}, "detail");
    pump();
    EXPECT_TRUE (overlay.detailLabel.isVisible());
    EXPECT_EQ (overlay.detailLabel.getText(), "DETAIL");
    EXPECT_GE (overlay.detailLabel.getY(), overlay.messageLabel.getBottom());
    EXPECT_LE (overlay.detailLabel.getBottom(), overlay.buttons[0].getY());
    clickButton (0);
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (GuiModalOverlay, AnAnswerMayAskTheNextQuestion)
{
    std::vector<int> answers;
    overlay.show ("FIRST", "one", { "CANCEL", "NEXT" },
                  [&] (int index)
                  {
                      answers.push_back (index);
                      // This show() runs inside the first answer. The overlay must have closed the
                      // first prompt and cleared its callback before giving the answer, because
                      // doing so afterwards would take down the second prompt. Adding 10 tells the
                      // answers apart: NEXT gives 1 and DONE gives 11.
                      overlay.show ("SECOND", "two", { "CANCEL", "DONE" }, [&] (int second) { answers.push_back (10 + second); });
                  });
    pump();
    clickButton (1);
    ASSERT_TRUE (overlay.isVisible()) << "the chained prompt stands";
    EXPECT_EQ (overlay.titleLabel.getText(), "SECOND");
    EXPECT_TRUE (overlay.resultCallback);
    clickButton (1);
    EXPECT_EQ (answers, (std::vector<int> { 1, 11 }));
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (GuiModalOverlay, PaintsADimmedLayerAndAnOutlinedPanel)
{
    overlay.show ("SHARED KIT", "", { "CANCEL" }, {});
    pump();
    const auto image = snapshot (host);
    const auto panel = overlay.getPanelBounds();

    // Outside the panel and its shadow: the host's nothing under black at alpha 0x1f.
    EXPECT_TRUE (tamzo::test::coloursClose (image.getPixelAt (10, 10), juce::Colours::black.withAlpha ((juce::uint8) 0x1f)));
    // The 1 px outline straddles the panel's top edge: the first panel row is half outline, half fill.
    const auto edge = image.getPixelAt (panel.getCentreX(), panel.getY());
    // Two rows down is past the outline, so this pixel holds the fill alone.
    const auto inside = image.getPixelAt (panel.getCentreX(), panel.getY() + 2);
    // A half-covered pixel is the mean of outline and fill, so the outline is 2 * mixed - under:
    // 38 over 30 gives 46. The sum is done in int and limited to 0..255 before narrowing, since
    // rounding can push it out of range.
    const auto unmix = [] (juce::uint8 mixed, juce::uint8 under) { return (juce::uint8) juce::jlimit (0, 255, 2 * mixed - under); };
    const juce::Colour outline (unmix (edge.getRed(), inside.getRed()), unmix (edge.getGreen(), inside.getGreen()),
                                unmix (edge.getBlue(), inside.getBlue()));
    EXPECT_TRUE (tamzo::test::coloursClose (outline, juce::Colour (0xff2f2f2c), 6)) << outline.toDisplayString (true);
}
} // namespace
