/*
 * Places the editor's children, paints what lies behind them, shows the children of the active
 * view and keeps their stacking order. resized() computes the bounds from the window size and
 * stores the backdrop rectangle that paint() fills. updateVisiblePanel() switches between the
 * sounds and sequencer views, whose controls share the same room, and refreshes a panel marked
 * stale just before it is used. Both methods end in the stacking order built by frontOrder(),
 * because the sequencer panel overlaps the controls above it and has to stay behind them.
 */
#include "ui/editor/PluginEditor.h"

#include "ui/editor/ApplicationForeground.h"

#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"

#include <numeric>

namespace
{
const juce::Colour backgroundColour (0xff222226);
const juce::Colour backdropColour (0x540c3330);

// Width of an action button: its caption at the caption height plus 28, or its text plus 28.
int actionButtonWidth (const SequencerActionButton& button)
{
    // A drawn caption counts only when it has a positive height; otherwise the width is measured
    // from the button's text.
    if (const auto* caption = button.getCaption(); caption != nullptr && button.getCaptionHeight() > 0.0f)
    {
        // The caption is scaled by its own aspect ratio: a 60 by 12 drawable at caption height 10
        // is 50 wide, so the button is 78. A drawable without height would divide by zero, so it
        // contributes 0 and leaves just the 28.
        const auto bounds = caption->getDrawableBounds();
        return (bounds.getHeight() > 0.0f ? juce::roundToInt (button.getCaptionHeight() * bounds.getWidth() / bounds.getHeight()) : 0)
               + 28;
    }
    return tamzo::ui::measureTextWidth (TamzoFonts::semiBold (12.0f), button.getButtonText()) + 28;
}

// Places buttons right to left from rowRight, each overlapping its right neighbour by 3 pixels.
// Returns the left edge of the last one placed.
int placeRightAligned (std::initializer_list<SequencerActionButton*> rightToLeft, int rowRight, int y)
{
    int right = rowRight;
    for (auto* button : rightToLeft)
    {
        const int w = actionButtonWidth (*button);
        button->setBounds (right - w, y, w, 39);
        // The next button's right edge lands 3 pixels inside this one. With rowRight 1112 and
        // widths 80 and 70, the buttons span 1032 to 1112 and 965 to 1035.
        right = right - w + 3;
    }
    // Takes back the overlap added after the last button, giving its true left edge: 968 becomes
    // 965 in the example above.
    return right - 3;
}

int sumOfSegmentWidths (float fontHeight, std::initializer_list<const char*> labels)
{
    const auto widths = tamzo::ui::getSequencerSegmentWidthsForLabels (TamzoFonts::semiBold (fontHeight), labels);
    return std::accumulate (widths.begin(), widths.end(), 0);
}

// Brings the children to the front in this order, unless they already are the front-most in it:
// every reorder repaints, and the order is applied again at every refresh.
void raiseInOrder (juce::Component& parent, const std::vector<juce::Component*>& children)
{
    const int count = parent.getNumChildComponents(), wanted = (int) children.size();
    // With fewer children than wanted the start index is negative; inPlace is then already false,
    // and the short-circuit below keeps that index from being used.
    bool inPlace = count >= wanted;
    int index = count - wanted;
    for (auto* child : children)
        inPlace = inPlace && parent.getChildComponent (index++) == child;

    // Raising them one by one leaves the last in the list front-most. The false argument keeps
    // toFront from taking keyboard focus.
    if (! inPlace)
        for (auto* child : children)
            child->toFront (false);
}
} // namespace

//==============================================================================
void PLOVEKAudioProcessorEditor::paint (juce::Graphics& g)
{
    tamzo::ui::fillWithBackgroundTexture (g, getLocalBounds(), backgroundColour, 0.0f);
    if (backdropBounds.getWidth() > 0 && backdropBounds.getHeight() > 0)
    {
        g.setColour (backdropColour);
        g.fillRect (backdropBounds);
    }
}

void PLOVEKAudioProcessorEditor::resized()
{
    // Insets of 20 on the left and 13 on the right; the inner jmax keeps the result from going
    // below 0. A width of 1140 gives 1107.
    const int contentWidth = juce::jmax (getWidth() - 20, 13) - 13;
    const int areaHeight = juce::jmax (getHeight() - 5, 44) - 44;

    // Rows are cut from the top, each taking at most what is left, so a short window shrinks the
    // lower rows to 0 instead of giving negative heights. An area height of 651 leaves 609 after
    // the header, 604 after the gap and 484 after the pads.
    const int headerHeight = juce::jmin (areaHeight, 42);
    int remaining = areaHeight - headerHeight;
    const int gap = juce::jmin (remaining, 5);
    remaining -= gap;
    header.setBounds (20, 5, contentWidth, headerHeight);

    const int padHeight = juce::jmin (remaining, 120);
    remaining -= padHeight;
    padGrid.setBounds (20, headerHeight + gap + 5, contentWidth, padHeight);
    const int padBottom = headerHeight + gap + padHeight + 5;

    // Both x positions are 20 here, so the width comes to the 718 limit and the strip starts at
    // max(186, 271) - 7 = 264.
    const int stripWidth = juce::jmin (juce::jmax (padGrid.getX() - header.getX() + 927, 124) - 124, 718);
    browserStrip.setBounds (juce::jmax (header.getX() + 166, padGrid.getX() - stripWidth + 969) - 7, header.getY() + 5,
                            stripWidth, header.getHeight() - 10);

    const int tabGap = juce::jmin (remaining, 6);
    remaining -= tabGap;
    const int tabY = padBottom + tabGap;
    const int tabHeight = juce::jmin (remaining, 48);
    panelSwitcher.setBounds (20, tabY, juce::jmin (contentWidth, 327), tabHeight);
    const int lowerHeight = juce::jmax (remaining - tabHeight - 7, 0);
    const int rowWidth = juce::jmax (juce::jmin (contentWidth, 1093), 30);
    const int seqRowHeight = juce::jmin (lowerHeight, 88);
    const int seqRowGap = juce::jmin (lowerHeight - seqRowHeight, 10);

    // The sequencer panel lays out its own source and edit-mode selectors in the room these keep.
    const int s1 = sumOfSegmentWidths (12.0f, { "SEQ", "MIDI" });
    const int s3 = sumOfSegmentWidths (12.0f, { "VELOCITY", "PITCH", "ROLL" }) + 30;
    const int b = sumOfSegmentWidths (11.0f, { "1 BAR", "2 BARS" });
    const int o = sumOfSegmentWidths (11.0f, { "OFF", "ON" });
    // This part takes up the slack of the row but never drops below s3. At rowWidth 1093 the slack
    // makes s1 + d + o + b equal 493, which puts the time signature at 727, the tempo at 806 and
    // the swing slider at 914.
    const int d = juce::jmax (rowWidth - 600 - s1 - b - o, s3);

    const int browserRight = browserStrip.getRight();
    masterVolumeSlider.setBounds (browserRight + 36, header.getY() + header.getHeight() / 2 - 6, 90, 13);
    volumeTitle.setBounds (browserRight + 8, masterVolumeSlider.getY(), 26, 13);

    // These controls get empty bounds, and updateVisiblePanel() hides them in both views.
    dynamicsSettingsButton.setBounds ({});
    settingsIcon.setBounds ({});

    const int rowCentre = tabY + tabHeight / 2;
    const int buttonY = rowCentre - 18;
    // Measured from the pad grid's left edge, not the window's right, so the button row stays put
    // when the window grows.
    const int rowRight = padGrid.getX() + 1092;

    // The kit buttons and the sequence buttons below use the same right edge, since
    // updateVisiblePanel() shows one group at a time.
    const int kitRowLeft = placeRightAligned ({ &saveKitButton, &loadKitButton }, rowRight, buttonY);
    const int mutateRight = kitRowLeft + 6;
    const int mutateLeftLimit = panelSwitcher.getRight() + 10;
    // The control gets its preferred width, less 4, or the room between the panel switcher and the
    // kit buttons if that is smaller. Without room the width is 0.
    const int mutateWidth = juce::jmin (juce::jmax (mutateRight - mutateLeftLimit, 0),
                                        mutateControl.getMutateButtonPreferredWidth() + mutateControl.getResetButtonPreferredWidth() - 4);
    mutateControl.setBounds (juce::jmax (mutateLeftLimit, mutateRight - mutateWidth), rowCentre - 22, mutateWidth, 39);

    framedDynamicControl.setBounds ({});
    placeRightAligned ({ &saveSequenceButton, &loadSequenceButton, &exportButton, &clearButton, &randomButton }, rowRight, buttonY);

    // Used by paint(), which skips it when either side is 0, as happens when no height is left for
    // the tab row.
    backdropBounds = { panelSwitcher.getX() - 6, panelSwitcher.getY() - 3, padGrid.getX() - panelSwitcher.getX() + 1104,
                       panelSwitcher.getHeight() };

    // Titles and controls are placed around the middle of the sequencer row: with tabY 178 and
    // full heights, seqTop is 233, seqMid 277, the titles start at 245 and the controls at 271.
    const int seqTop = tabY + tabHeight + 7;
    const int seqMid = seqTop + seqRowHeight / 2;
    const int titleY = seqMid - 32, controlY = seqMid - 6;
    dynamicsTitle.setBounds (s1 + d + 191, titleY, o + 8, 20);
    dynamicsSelector.setBounds (s1 + d + 188, controlY, o + 8, 37);
    sequenceLengthTitle.setBounds (s1 + d + o + 200, seqMid - 33, b + 24, 20);
    barCountSelector.setBounds (s1 + d + o + 200, controlY, b + 30, 37);
    const int timeSignatureX = s1 + d + o + b + 234;
    timeSignatureTitle.setBounds (timeSignatureX, titleY, 69, 20);
    timeSignatureDropdown.setBounds (timeSignatureX, controlY, 69, 32);
    barLightStrip.setBounds (142, seqTop + seqRowHeight + seqRowGap + 2, 96, 25);
    const int tempoX = s1 + d + o + b + 313;
    tempoTitle.setBounds (tempoX, titleY, 98, 20);
    tempoControl.setBounds (tempoX, controlY, 98, 32);
    plainDynamicControl.setBounds ({});
    swingTitle.setBounds (rowWidth - 179, titleY, 184, 20);
    swingSlider.setBounds (rowWidth - 179, seqMid + 2, 184, 16);

    const int panelWidth = juce::jmin (contentWidth, 1093) + 20;
    // Both panels start at the same point, 8 pixels above the row, and differ in height;
    // updateVisiblePanel() shows one of them.
    soundDesignPanel.setBounds (10, seqTop - 8, panelWidth, lowerHeight + 41);
    sequencerPanel.setBounds (10, seqTop - 8, panelWidth, lowerHeight + 20);

    // These overlays cover the whole editor. The bar prompt isn't among them: mouseDown() relies
    // on there being an outside to click on.
    for (auto* overlay : std::initializer_list<juce::Component*> { &libraryPromptOverlay, &dynamicModeOverlay, &presetBrowser,
                                                                   &sequencerPanel.exportModal })
        overlay->setBounds (getLocalBounds());

    updateOverlayZOrder();
}

//==============================================================================
void PLOVEKAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // Also for the wrapper's own menu, which opens outside the editor.
    tamzo::ui::claimForegroundForClickIn (*this);

    // The rest closes the open bar prompt on a click outside it.
    if (! barPromptOverlay.isVisible())
        return;

    auto* source = e.eventComponent != nullptr ? e.eventComponent : this;
    // Clicks on the bar count selector, or on a child of it, leave the prompt open.
    if (source == &barCountSelector || barCountSelector.isParentOf (source))
        return;

    // The event's position is relative to the component that was clicked, so it has to be
    // converted before testing it against the prompt's bounds.
    const auto point = barPromptOverlay.getLocalPoint (source, e.getPosition());
    if (! barPromptOverlay.getLocalBounds().contains (point))
        barPromptOverlay.dismiss();
}

void PLOVEKAudioProcessorEditor::updateVisiblePanel()
{
    // Panel 0 is the sounds view; every other value shows the sequencer.
    const bool showSounds = activePanel == 0;
    const bool showSequencer = ! showSounds;
    // Has to be worked out before the setVisible calls below, which remove the differences it
    // looks for.
    const bool needsRepaint = soundDesignPanel.isVisible() != showSounds || sequencerPanel.isVisible() != showSequencer
                              || timeSignatureDropdown.isVisible() != showSequencer || mutateControl.isVisible() != showSounds;

    soundDesignPanel.setVisible (showSounds);
    for (auto* child : std::initializer_list<juce::Component*> { &sequencerPanel, &timeSignatureTitle, &timeSignatureDropdown,
                                                                 &sequenceLengthTitle, &barCountSelector, &barLightStrip, &tempoTitle,
                                                                 &tempoControl, &dynamicsTitle, &dynamicsSelector })
        child->setVisible (showSequencer);
    dynamicsSettingsButton.setVisible (false);
    settingsIcon.setVisible (false);
    swingTitle.setVisible (showSequencer);
    swingSlider.setVisible (showSequencer);
    mutateControl.setVisible (showSounds);
    framedDynamicControl.setVisible (false);
    loadKitButton.setVisible (showSounds);
    saveKitButton.setVisible (showSounds);
    randomButton.setVisible (showSequencer);
    clearButton.setVisible (showSequencer);
    plainDynamicControl.setVisible (false);
    for (auto* button : { &exportButton, &loadSequenceButton, &saveSequenceButton })
        button->setVisible (showSequencer);

    if (! panelSwitcher.getItems().isEmpty())
    {
        // Clamped to the last item, so a switcher with a single item stays on index 0.
        const int wanted = juce::jmin (panelSwitcher.getItems().size() - 1, showSequencer ? 1 : 0);
        if (wanted != panelSwitcher.getSelectedIndex())
        {
            // The index is set before the callback runs, so a handler that leads back into this
            // method finds nothing left to change.
            panelSwitcher.setSelectedIndex (wanted);
            if (panelSwitcher.onChange)
                panelSwitcher.onChange (wanted);
        }
    }

    if (showSequencer)
    {
        // Refreshing waits until the panel is shown; clearing the flag avoids repeating the work
        // on later calls.
        if (sequencerPanelStale)
        {
            sequencerPanel.refreshFromProcessor();
            sequencerPanel.repaint();
            sequencerPanelStale = false;
        }
        padGrid.padPreview.setVisible (false);
        refreshBarsPlayheadIndicators();
    }
    else
    {
        if (soundPanelStale)
        {
            soundDesignPanel.refreshFromVoiceState();
            soundPanelStale = false;
        }
        // The prompt belongs to the sequencer's bar controls, so it doesn't outlive a switch to
        // the sounds view.
        if (barPromptOverlay.isVisible())
            barPromptOverlay.dismiss();
        padGrid.padPreview.setVisible (waveformPreviewActive);
        if (waveformPreviewActive)
            padGrid.padPreview.toFront (false);
    }

    // The SEQUENCER view's panel sits right under the controls over its top edge.
    updateOverlayZOrder();

    if (needsRepaint)
        repaint();
}

// Lists the children from back to front. The sequencer panel comes first, and only when its view
// is active, so that the controls after it are drawn over it and receive the clicks.
std::vector<juce::Component*> PLOVEKAudioProcessorEditor::frontOrder()
{
    std::vector<juce::Component*> order;
    if (activePanel != 0)
        order.push_back (&sequencerPanel);

    // Each control takes the place of its last mention: the dynamics controls rise twice.
    for (auto* child : std::initializer_list<juce::Component*> {
             &loadKitButton, &saveKitButton, &framedDynamicControl, &randomButton, &clearButton, &plainDynamicControl,
             &exportButton, &loadSequenceButton, &saveSequenceButton, &mutateControl, &volumeTitle, &masterVolumeSlider,
             &timeSignatureTitle, &timeSignatureDropdown, &dynamicsTitle, &dynamicsSelector, &dynamicsSettingsButton, &settingsIcon,
             &sequenceLengthTitle, &barCountSelector, &barLightStrip, &tempoTitle, &tempoControl, &swingTitle, &swingSlider })
        order.push_back (child);

    // Hidden overlays are left out, so whoever shows one has to call updateOverlayZOrder()
    // afterwards, as openBrowserOn() does.
    for (auto* overlay : sequencerPanelOverlays())
        if (overlay->isVisible())
            order.push_back (overlay);
    // The preset browser comes last and so covers everything else when open.
    for (auto* overlay : std::initializer_list<juce::Component*> { &libraryPromptOverlay, &dynamicModeOverlay, &barPromptOverlay,
                                                                   &presetBrowser })
        if (overlay->isVisible())
            order.push_back (overlay);
    return order;
}

// Cheap to call repeatedly, since raiseInOrder() does nothing when the order already holds.
void PLOVEKAudioProcessorEditor::updateOverlayZOrder()
{
    raiseInOrder (*this, frontOrder());
}
