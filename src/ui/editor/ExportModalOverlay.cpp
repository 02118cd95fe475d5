/*
 * Shows a prompt with a title, a message, an optional detail text and up to three buttons, and
 * passes the index of the pressed button to a callback. show stores the callback, fills the labels
 * and buttons and then lays them out, because panel height and button placement depend on those
 * texts. A button press hides the prompt before calling back; a press outside the panel hides it
 * and drops the callback, so the caller then hears no result. One prompt is held at a time, and a
 * new show replaces the previous callback.
 */
#include "ui/editor/ExportModalOverlay.h"

#include "ui/editor/PromptPanelPainter.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

using namespace tamzo::ui;

namespace
{
const juce::Colour textGrey (0xffa3a3a3);

// Labels treated as flat get the plain dark fill in show, and resized may set them apart at the
// left.
bool isFlatLabel (const juce::String& label)
{
    return label.equalsIgnoreCase ("CANCEL") || label.equalsIgnoreCase ("CLEAR");
}

void styleText (juce::Label& label, const juce::Font& font, juce::Colour colour, juce::Justification justification)
{
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

ExportModalOverlay::ExportModalOverlay()
{
    setInterceptsMouseClicks (true, true);
    // Can be null; show then falls back to the text title.
    exportTitleDrawable = loadSvgDrawable ("title-export.svg");

    styleText (titleLabel, TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), 18.0f), textGrey,
               juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);
    styleText (messageLabel, TamzoFonts::regular (14.0f), textGrey.withAlpha ((juce::uint8) 0xe6), juce::Justification::topLeft);
    addAndMakeVisible (messageLabel);
    styleText (detailLabel, TamzoFonts::regular (14.0f), textGrey.withAlpha ((juce::uint8) 0xe6), juce::Justification::topLeft);
    addChildComponent (detailLabel);

    for (int i = 0; i < (int) buttons.size(); ++i)
    {
        addAndMakeVisible (buttons[(size_t) i]);
        // The captured index is also the label's position in the list given to show, and so the
        // number the callback receives.
        buttons[(size_t) i].onClick = [this, i] { buttonClicked (i); };
    }
    setVisible (false);
}

ExportModalOverlay::~ExportModalOverlay() = default;

void ExportModalOverlay::show (juce::String title, juce::String message, juce::StringArray labels, std::function<void (int)> onResult,
                               juce::String detailText)
{
    buttonLabels = std::move (labels);
    resultCallback = std::move (onResult);

    // A title such as "Export audio" is replaced by the drawing when that loaded. The label is
    // hidden but still gets its text and bounds, which the layout and paint read.
    drawsExportTitle = title.substring (0, 6).equalsIgnoreCase ("EXPORT") && exportTitleDrawable != nullptr;
    titleLabel.setText (title.toUpperCase(), juce::dontSendNotification);
    titleLabel.setVisible (! drawsExportTitle);
    messageLabel.setText (message.toUpperCase(), juce::dontSendNotification);
    detailLabel.setText (detailText.toUpperCase(), juce::dontSendNotification);
    detailLabel.setVisible (detailText.isNotEmpty());

    for (int i = 0; i < (int) buttons.size(); ++i)
    {
        auto& button = buttons[(size_t) i];
        // Missing and empty labels hide their button without shifting the others: with "CANCEL",
        // "" and "OK", the last still reports 2.
        const auto label = i < buttonLabels.size() ? buttonLabels[i] : juce::String();
        const bool visible = label.isNotEmpty();
        const bool flat = visible && isFlatLabel (label);
        button.setVisible (visible);
        if (visible)
            button.setButtonText (label.toUpperCase());
        // Set both ways on each show, since the same buttons serve one prompt after another and
        // would keep the last one's look.
        button.setModalStyle (flat);
        button.setUseCustomFill (flat);
        if (flat)
        {
            const juce::Colour fill (0xff1e1e1f);
            button.setFillColours (fill, fill.brighter (0.03f), fill.brighter (0.05f));
        }
        button.repaint();
    }

    setVisible (true);
    if (onVisibilityChanged)
        onVisibilityChanged (true);
    // False brings the overlay to the front without taking the keyboard focus.
    toFront (false);
    // Called directly because JUCE calls it only when the size changes, while new texts alone
    // alter the layout.
    resized();
    repaint();
}

// The height depends on the title, so show must set the title and drawsExportTitle first. An
// ordinary prompt in a 1000 by 700 overlay is 470 by 178 at x = 120 + (760 - 470) / 2 = 265 and y
// = 110 + (480 - 178) / 2 = 261, centred both ways.
juce::Rectangle<int> ExportModalOverlay::getPanelBounds() const
{
    const int baseHeight = titleLabel.getText().equalsIgnoreCase ("SHARED DRUM") ? 138 : (drawsExportTitle ? 143 : 178);
    const int w = getWidth(), h = getHeight();
    const int panelWidth = juce::jmax (0, juce::jmin (w - 220, 470));
    const int panelHeight = juce::jmax (0, juce::jmin (h - 220, baseHeight));
    return { 120 + (juce::jmax (w - 240, 0) - panelWidth) / 2, 110 + (juce::jmax (h - 220, 0) - panelHeight) / 2, panelWidth,
             panelHeight };
}

void ExportModalOverlay::resized()
{
    const auto panel = getPanelBounds();
    auto content = juce::Rectangle<int> (panel.getX() + 18, panel.getY() + 14, juce::jmax (0, panel.getWidth() - 36),
                                         juce::jmax (0, panel.getHeight() - 28));

    // Each cut is limited to the height still there, so a small panel gives empty areas, not
    // negative ones. For a 178 high panel the 150 of content loses 22 for the title, 6 for the
    // gap, 39 for the buttons and 6 above them, leaving 77 for text.
    titleLabel.setBounds (content.removeFromTop (juce::jmin (22, content.getHeight())));
    content.removeFromTop (juce::jmin (drawsExportTitle ? 16 : 6, content.getHeight()));
    const auto row = content.removeFromBottom (juce::jmin (39, content.getHeight()));
    auto textArea = content.withTrimmedBottom (juce::jmin (6, content.getHeight()));
    if (detailLabel.isVisible())
    {
        // No prompt uses the detail yet; it takes the lower half of the text area.
        messageLabel.setBounds (textArea.removeFromTop (textArea.getHeight() / 2));
        detailLabel.setBounds (textArea.withTrimmedTop (juce::jmin (4, textArea.getHeight())));
    }
    else
    {
        messageLabel.setBounds (textArea);
        detailLabel.setBounds ({});
    }

    // True when both labels are present, in either order and whatever their case.
    const auto has = [this] (const char* a, const char* b)
    {
        bool foundA = false, foundB = false;
        for (const auto& label : buttonLabels)
        {
            foundA = foundA || label.equalsIgnoreCase (a);
            foundB = foundB || label.equalsIgnoreCase (b);
        }
        return foundA && foundB;
    };
    // The buttons of these paired choices touch each other, but only under the drawn export title.
    const int gap = drawsExportTitle && (has ("AUDIO", "MIDI") || has ("SINGLE FILE", "INDIVIDUAL STEMS")) ? 0 : 5;

    std::array<int, 3> widths {};
    // At least 64 + 24 = 88 for a visible button. A width of 0 marks a hidden one, which the loops
    // below rely on to skip it.
    for (size_t i = 0; i < buttons.size(); ++i)
        widths[i] = buttons[i].isVisible()
                        ? juce::jmax (measureTextWidth (TamzoFonts::semiBold (12.0f), buttons[i].getButtonText()), 64) + 24
                        : 0;

    // A CANCEL (or CLEAR) button stands apart at the left edge; the others form a group at the right.
    int leftButton = -1;
    // This prompt accepts CANCEL in whichever position it comes; the others set a button apart
    // only when it is the first.
    if (titleLabel.getText().equalsIgnoreCase ("SHARED DRUM"))
    {
        for (int i = 0; i < juce::jmin (3, buttonLabels.size()); ++i)
            if (buttonLabels[i].equalsIgnoreCase ("CANCEL"))
            {
                leftButton = i;
                break;
            }
    }
    else if (! buttonLabels.isEmpty() && isFlatLabel (buttonLabels[0]))
    {
        leftButton = 0;
    }

    int groupWidth = 0, groupCount = 0;
    for (int i = 0; i < 3; ++i)
        if (i != leftButton && widths[(size_t) i] > 0)
        {
            groupWidth += widths[(size_t) i];
            ++groupCount;
        }
    const int total = groupWidth + gap * juce::jmax (0, groupCount - 1);

    // Places the group so that it ends at the row's right edge. Two buttons of 88 with a gap of 5
    // total 181: the first starts 181 before the edge, the second 88 before it.
    int x = row.getRight() - total;
    int remaining = total;
    for (int i = 0; i < 3; ++i)
    {
        auto& button = buttons[(size_t) i];
        if (widths[(size_t) i] == 0)
        {
            button.setBounds ({});
            continue;
        }
        if (i == leftButton)
        {
            button.setBounds (row.getX(), row.getY(), widths[(size_t) i], row.getHeight());
            continue;
        }
        const int w = juce::jmax (0, juce::jmin (widths[(size_t) i], remaining));
        button.setBounds (x, row.getY(), w, row.getHeight());
        x += w + gap;
        remaining -= w + gap;
    }
}

void ExportModalOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x1f));

    tamzo::ui::paintPromptPanel (g, getPanelBounds(), { 0x29, 0x1c, 0x14, 0x0d });

    if (drawsExportTitle && exportTitleDrawable != nullptr)
    {
        const auto bounds = exportTitleDrawable->getDrawableBounds();
        const auto label = titleLabel.getBounds().toFloat();
        // Guards the division below against a drawing without height.
        if (bounds.getHeight() > 0.0f)
        {
            // Scales the drawing to a height of 8 in proportion, but no wider than the title area:
            // 120 by 16 becomes 60 by 8.
            const float w = juce::jmin (label.getWidth(), bounds.getWidth() * 8.0f / bounds.getHeight());
            const juce::Rectangle<float> area (label.getX(), label.getY() + label.getHeight() / 2.0f - 4.0f, w, 8.0f);
            if (w > 0.0f)
            {
                if (isUntintedSvgAsset (exportTitleDrawable.get()))
                    exportTitleDrawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
                else
                    drawTintedSvg (g, exportTitleDrawable.get(), area, juce::Colour (0xff9f9d9d));
            }
        }
    }
}

void ExportModalOverlay::hide()
{
    setVisible (false);
    // Forgets the callback, so a closed prompt cannot report later.
    resultCallback = nullptr;
    if (onVisibilityChanged)
        onVisibilityChanged (false);
}

void ExportModalOverlay::buttonClicked (int index)
{
    // Copied before hide clears the member, and called last so that the callback can open the next
    // prompt without hide closing it again.
    auto callback = resultCallback;
    hide();
    if (callback)
        callback (index);
}

void ExportModalOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (! isVisible() || getPanelBounds().contains (e.getPosition()))
        return;
    hide();
}
