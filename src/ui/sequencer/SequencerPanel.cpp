/*
 * Lays out the sequencer page and passes edits between its controls and the processor. User
 * actions call the processor, and refreshFromProcessor() reads its state back into the buttons,
 * the segmented controls and the grid; a flag set during a refresh keeps that from being taken for
 * another click. Pattern and transport fields are copied under the processor's stateLock, and
 * components are touched after it is released. The edit mode lives in the panel, which hands it to
 * the grid. resized(), paint() and the hover methods work out the same two sections from the same
 * arithmetic, so they have to change together.
 */
#include "ui/sequencer/SequencerPanel.h"

#include "ui/browser/BrowserStyle.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"
#include "ui/sequencer/SequencerDisplayMath.h"

namespace tamzo::ui
{
std::vector<int> getSequencerSegmentWidthsForLabels (const juce::Font& font, std::initializer_list<const char*> labels)
{
    std::vector<int> widths;
    for (auto* label : labels)
        widths.push_back (juce::jmax (1, measureTextWidth (font, juce::String::fromUTF8 (label)) + 24));
    return widths;
}
} // namespace tamzo::ui

namespace
{
// Indexed by lane, so the order here is the lane order and there must be an entry for each of
// numLanes.
constexpr const char* laneTitleAssets[] = { "kick.svg", "snare.svg", "hh.svg", "hh open.svg", "clap.svg",
                                            "tom 1.svg", "tom 2.svg", "tom 3.svg", "crash.svg" };

const juce::Colour topAccent (0x2c0c3330);
// The lower section's tint follows the edit mode: VELOCITY, PITCH, ROLL.
const juce::Colour modeAccents[] = { juce::Colour (0x2c0c3330), juce::Colour (0x1b574d1e), juce::Colour (0x12714348) };

int sumOf (const std::vector<int>& widths)
{
    int sum = 0;
    for (auto w : widths)
        sum += w;
    return sum;
}

// Used twice, as item weights in the constructor and for the control's width in resized(); the
// labels have to match those given to setItems.
std::vector<int> sourceWidths()
{
    return tamzo::ui::getSequencerSegmentWidthsForLabels (TamzoFonts::semiBold (12.0f), { "SEQ", "MIDI" });
}

std::vector<int> editModeWidths()
{
    return tamzo::ui::getSequencerSegmentWidthsForLabels (TamzoFonts::semiBold (12.0f), { "VELOCITY", "PITCH", "ROLL" });
}

// Sets a segmented control's selection the way a click would, without its enabled check; the
// callback sees it only when the selection really moves.
void selectAndNotify (SegmentedControlComponent& control, int index)
{
    if (control.getItems().isEmpty())
        return;
    index = juce::jmin (index, control.getItems().size() - 1);
    if (index == control.getSelectedIndex())
        return;
    // The selection moves before the callback runs. The edit mode's callback refreshes the panel,
    // which comes back here; it then finds the index unchanged and stops instead of recursing.
    control.setSelectedIndex (index);
    if (control.onChange)
        control.onChange (index);
}

// A scoped save, set and restore of a flag, also on early exits.
struct FlagSetter
{
    // Restoring the earlier value, not false, lets setters nest: refreshFromProcessor() sets the
    // flag, refreshTransportControlsFromProcessor() sets it again, and leaving the inner one must
    // not end the outer suppression.
    explicit FlagSetter (bool& flagToSet) : flag (flagToSet), previous (flagToSet) { flag = true; }
    ~FlagSetter() { flag = previous; }
    bool& flag;
    const bool previous;
};
} // namespace

//==============================================================================
SequencerPanel::SequencerPanel (PLOVEKAudioProcessor& processorToEdit) : processor (processorToEdit), grid (processorToEdit)
{
    exportButton.setButtonText ("EXPORT");
    // fromUTF8 is needed because juce::String's plain char constructor takes ASCII only. The
    // escape may stand directly before M since M is not a hex digit; an A to F there would be read
    // as part of it.
    randomButton.setButtonText (juce::String::fromUTF8 ("RAND\xc3\x98M"));
    randomButton.setIcon (tamzo::ui::loadSvgDrawable ("icon-random.svg"), 14.0f, 6.0f);
    clearButton.setButtonText ("CLEAR");

    sourceControl.setItems ({ "SEQ", "MIDI" });
    sourceControl.setItemWidthWeights (sourceWidths());
    sourceControl.setItemSvgLabelAssets ({ "label-seq.svg", "label-midi.svg" }, { 7.0f, 6.0f });
    editModeControl.setItems ({ "VELOCITY", "PITCH", "ROLL" });
    editModeControl.setItemWidthWeights (editModeWidths());
    editModeControl.setItemSvgLabelAssets ({ "label-velocity.svg", "label-pitch.svg", "label-steps.svg" }, { 6.0f, 6.0f, 6.0f });

    addAndMakeVisible (transportButton);
    addAndMakeVisible (sourceControl);
    addAndMakeVisible (editModeControl);
    addChildComponent (exportButton);
    addChildComponent (randomButton);
    addChildComponent (clearButton);
    addAndMakeVisible (grid);

    modeTitle.setAsset ("title-mode-bold.svg", 7.0f);
    editTitle.setAsset ("title-edit-bold.svg", 7.0f);
    stepsTitle.setAsset ("title-steps-bold.svg", 7.0f);
    mixTitle.setAsset ("title-mix-bold.svg", 7.0f);
    for (auto* title : { &modeTitle, &editTitle, &stepsTitle, &mixTitle })
        addAndMakeVisible (title);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto& title = laneTitles[(size_t) lane];
        title.setAsset (laneTitleAssets[lane], 7.5f);
        title.setVerticalOffset (0.0f);
        addAndMakeVisible (title);

        auto& down = lengthDownButtons[(size_t) lane];
        auto& up = lengthUpButtons[(size_t) lane];
        auto& mute = muteButtons[(size_t) lane];
        auto& solo = soloButtons[(size_t) lane];
        down.setButtonText ("-");
        up.setButtonText ("+");
        mute.setButtonText ("MUTE");
        solo.setButtonText ("SOLO");
        mute.labelDrawable = tamzo::ui::loadSvgDrawable ("button-label-mute.svg");
        solo.labelDrawable = tamzo::ui::loadSvgDrawable ("button-label-solo.svg");
        mute.labelHeight = solo.labelHeight = 6.0f;
        // The toggle state flips before onClick runs, which is why setLaneMuteOrSolo() can read
        // the new state from the button.
        mute.setClickingTogglesState (true);
        solo.setClickingTogglesState (true);
        for (auto* button : { &down, &up, &mute, &solo })
            addAndMakeVisible (button);
    }

    addChildComponent (rollDividePopup);
    addChildComponent (exportModal);
    showAlert = [] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    { tamzo::ui::showTamzoMessageBoxAsync (icon, title, message); };
    exportModal.onVisibilityChanged = [this] (bool)
    {
        if (onOverlayVisibilityChanged)
            onOverlayVisibilityChanged();
    };
    rollDividePopup.onVisibilityChanged = [this] (bool)
    {
        if (onOverlayVisibilityChanged)
            onOverlayVisibilityChanged();
    };
    rollDividePopup.onClickOutside = [this] (juce::Point<int> point) { reopenRollPopupAt (point); };
    // The grid reports the cell in its own coordinates; adding its position gives panel
    // coordinates.
    grid.onStepPopupRequested = [this] (int lane, int step, juce::Rectangle<int> cell)
    { showRollDividePopup (lane, step, cell + grid.getPosition()); };

    // Listening to itself with nested children included keeps the section hover right while the
    // pointer is over a child. Events on the panel itself arrive twice that way, without effect,
    // as only a change of hover repaints.
    addMouseListener (this, true);
    bindCallbacks();
    refreshFromProcessor();
    updateTimerForVisibility();
}

SequencerPanel::~SequencerPanel()
{
    stopTimer();
    removeMouseListener (this);
}

void SequencerPanel::bindCallbacks()
{
    sourceControl.onChange = [this] (int index) { sourceAction (index); };
    transportButton.onClick = [this] { transportAction(); };
    editModeControl.onChange = [this] (int index)
    {
        editMode = index == 0 ? 0 : (index == 1 ? 1 : 2);
        refreshFromProcessor();
    };
    randomButton.onClick = [this] { randomisePatternAction(); };
    exportButton.onClick = [this] { showExportChoiceModal(); };
    clearButton.onClick = [this] { clearPatternAction(); };

    for (int lane = 0; lane < numLanes; ++lane)
    {
        // lane is captured by value; a reference would dangle once the loop ends.
        lengthDownButtons[(size_t) lane].onClick = [this, lane] { changeLaneLength (lane, -1); };
        lengthUpButtons[(size_t) lane].onClick = [this, lane] { changeLaneLength (lane, 1); };
        muteButtons[(size_t) lane].onClick = [this, lane] { setLaneMuteOrSolo (lane, true); };
        soloButtons[(size_t) lane].onClick = [this, lane] { setLaneMuteOrSolo (lane, false); };
    }
}

//==============================================================================
void SequencerPanel::sourceAction (int index)
{
    // A refresh that moves the selection lands here too; without this check it would write the
    // shown mode back into the processor.
    if (suppressControlCallbacks)
        return;
    processor.setSequencerMode (index != 0 ? 1 : 0);
    refreshFromProcessor();
}

void SequencerPanel::transportAction()
{
    if (suppressControlCallbacks)
        return;

    int mode = 0;
    bool playing = false;
    {
        // The lock covers only the copies. juce::SpinLock is not re-entrant, so it has to be
        // released before calling a processor method that takes it.
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        mode = processor.sequencerMode;
        playing = processor.transportPlaying;
    }

    // The processor tests MIDI mode and the host again under its lock; here they only decide whether
    // the click means anything.
    if (mode == 0 && ! processor.hostPlaying.load())
        processor.setInternalTransportPlaying (! playing);

    refreshFromProcessor();
}

void SequencerPanel::randomisePatternAction()
{
    randomButton.triggerFlash();
    processor.randomisePattern();
    // The random pattern sends no change message of its own.
    refreshFromProcessor();
    if (onPatternRandomised)
        onPatternRandomised();
}

void SequencerPanel::clearPatternAction()
{
    int bars = 1;
    {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        bars = processor.pattern.patternBars;
    }

    // With one bar the reset covers the pattern; with more, the clear is asked for just the bar on
    // display, worked out from displayedStep and the steps in a bar.
    if (bars == 1)
    {
        processor.resetPattern();
    }
    else
    {
        const auto stepsPerBar = processor.getSequencerTimingStatus().stepsPerBar;
        processor.clearPatternBar (tamzo::ui::sequencer::displayedBarFor (processor.displayedStep.load(), stepsPerBar, 2));
    }

    if (onPatternCleared)
        onPatternCleared();
}

void SequencerPanel::changeLaneLength (int lane, int delta)
{
    if (delta < 0)
    {
        // Raising the length to at least 2 before subtracting keeps it at 1 or more: 16 becomes
        // 15, 1 stays 1, and a negative length becomes 1.
        processor.updateLanePattern (lane, [] (PLOVEKAudioProcessor::LanePattern& l)
                                     { l.activeLength = juce::jmax (l.activeLength, 2) - 1; });
    }
    else
    {
        const auto stepsPerBar = processor.getSequencerTimingStatus().stepsPerBar;
        int bars = 1;
        {
            const juce::SpinLock::ScopedLockType lock (processor.stateLock);
            bars = processor.pattern.patternBars;
        }
        // Sixteen steps a bar allow 16, or 32 with two bars or more; the clamp to 28 puts the
        // ceiling at 56. It is worked out before updateLanePattern(), so the lambda needs no lock
        // of its own.
        const int maximum = juce::jlimit (1, 28, stepsPerBar) * (bars >= 2 ? 2 : 1);
        processor.updateLanePattern (lane, [maximum] (PLOVEKAudioProcessor::LanePattern& l)
                                     { l.activeLength = l.activeLength < 0 ? 1 : juce::jmin (l.activeLength + 1, maximum); });
    }
    refreshFromProcessor();
}

void SequencerPanel::setLaneMuteOrSolo (int lane, bool mute)
{
    const bool on = (mute ? muteButtons : soloButtons)[(size_t) lane].getToggleState();
    processor.updateLanePattern (lane, [on, mute] (PLOVEKAudioProcessor::LanePattern& l)
                                 {
                                     // Within one lane MUTE and SOLO exclude each other.
                                     (mute ? l.muted : l.solo) = on;
                                     // Switching one on clears the other, and the refresh below
                                     // then lifts the other button. Switching one off leaves the
                                     // other as it was.
                                     if (on)
                                         (mute ? l.solo : l.muted) = false;
                                 });
    refreshFromProcessor();
}

//==============================================================================
void SequencerPanel::refreshFromProcessor()
{
    const FlagSetter suppress (suppressControlCallbacks);
    refreshTransportControlsFromProcessor();

    selectAndNotify (editModeControl, editMode == 0 ? 0 : (editMode == 1 ? 1 : 2));

    std::array<bool, numLanes> muted {}, solo {};
    {
        // Both flags of every lane are copied in one hold of the spin lock, so they belong
        // together, and the buttons are set after it is let go because a waiting thread spins.
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        for (size_t lane = 0; lane < (size_t) numLanes; ++lane)
        {
            muted[lane] = processor.pattern.lanes[lane].muted;
            solo[lane] = processor.pattern.lanes[lane].solo;
        }
    }
    for (size_t lane = 0; lane < (size_t) numLanes; ++lane)
    {
        // With a notification JUCE would run onClick, which would write the state back to the
        // lane.
        muteButtons[lane].setToggleState (muted[lane], juce::dontSendNotification);
        soloButtons[lane].setToggleState (solo[lane], juce::dontSendNotification);
    }

    if (editMode != grid.editMode)
    {
        grid.editMode = editMode;
        grid.setMouseCursor (editMode == 2 ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    }
    grid.repaintAll();

    // An edit of the lanes or the bars may have moved the playhead: a sleeping animation looks again.
    if (isShowing() && ! isTimerRunning())
        updateTimerForVisibility();
}

void SequencerPanel::refreshTransportControlsFromProcessor()
{
    const FlagSetter suppress (suppressControlCallbacks);

    int mode = 0;
    bool playing = false;
    {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        mode = processor.sequencerMode;
        playing = processor.transportPlaying;
    }
    const bool hostPlaying = processor.hostPlaying.load();

    // This may call sourceControl.onChange; sourceAction() returns at once because the flag is
    // set.
    selectAndNotify (sourceControl, mode != 0 ? 1 : 0);

    if (playing != transportButton.isPlaying)
    {
        transportButton.isPlaying = playing;
        transportButton.repaint();
    }

    // The button works only in mode 0 with the host stopped, the same test that transportAction()
    // applies to a click.
    const bool enabled = mode == 0 && ! hostPlaying;
    if (enabled != transportButton.isTransportEnabled)
    {
        transportButton.isTransportEnabled = enabled;
        transportButton.setEnabled (enabled);
        transportButton.repaint();
    }
}

//==============================================================================
int SequencerPanel::sectionTop() const
{
    // Height of the upper section: 88 when there is room, less in a short panel. A panel 500 high
    // has an inner height of 480 and gets 88; 60 gives 40 for both; 20 or less gives 0.
    const int inner = juce::jmax (getHeight() - 8, 12) - 12;
    return juce::jmin (inner, 88);
}

void SequencerPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int inner = juce::jmax (h - 8, 12) - 12;
    const int top = juce::jmin (inner, 88);
    const int gap = juce::jmin (inner - top, 10);
    const int right = juce::jmax (w - 10, 40);
    // At 500 high, inner is 480 and top and gap are 88 and 10, leaving 362 here. The minimum of 25
    // is what gridH takes off again, so a short panel gets a grid of height 0, never a negative
    // one.
    const int rowsHeight = juce::jmax (inner - top - gap - 20, 25);
    const int sourceWidth = sumOf (sourceWidths()) + 26;
    const int editWidth = sumOf (editModeWidths()) + 30;

    modeTitle.setBounds (135, top / 2 - 24, sourceWidth, 20);
    sourceControl.setBounds (132, top / 2 + 4, sourceWidth + 6, 37);
    editTitle.setBounds (sourceWidth + 145, top / 2 - 24, editWidth, 20);
    editModeControl.setBounds (sourceWidth + 142, top / 2 + 4, editWidth + 6, 37);
    transportButton.setBounds (25, top / 2 - 30, 77, 77);
    for (auto* hidden : { &exportButton, &randomButton, &clearButton })
        hidden->setBounds ({});

    const int gridY = top + gap + 43;
    const int gridH = rowsHeight - 25;
    // Rows are cut to whole pixels and the last lane takes the remainder: a grid 337 high gives
    // eight rows of 37 and a last one of 41.
    const int rowH = gridH / 9;
    // In a panel 900 wide the grid runs from 132 to 681, 8 pixels short of the first length button
    // at 689. The lower limit of 342 leaves a narrow panel's grid 1 pixel wide.
    grid.setBounds (132, gridY, juce::jmax (w - 10, 342) - 341, gridH);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const bool last = lane == numLanes - 1;
        const int rowY = gridY + lane * rowH;
        laneTitles[(size_t) lane].setBounds (30, rowY, 74, last ? gridH - 8 * rowH : rowH);

        // The buttons centre their clickable top 30 pixels on the lane's row.
        const int y = last ? rowY + (gridH - 8 * rowH) / 2 - 15 : rowY + gridH / 18 - 15;
        lengthDownButtons[(size_t) lane].setBounds (right - 201, y, 37, 39);
        lengthUpButtons[(size_t) lane].setBounds (right - 168, y, 37, 39);
        muteButtons[(size_t) lane].setBounds (right - 127, y, 58, 39);
        soloButtons[(size_t) lane].setBounds (right - 73, y, 58, 39);
    }

    const auto centreOf = [] (juce::Rectangle<int> a, juce::Rectangle<int> b)
    {
        const auto both = a.isEmpty() ? b : (b.isEmpty() ? a : a.getUnion (b));
        return both.getX() + both.getWidth() / 2;
    };
    stepsTitle.setBounds (centreOf (lengthDownButtons[0].getBounds(), lengthUpButtons[0].getBounds()) - 24, top + gap + 17, 72, 20);
    mixTitle.setBounds (centreOf (muteButtons[0].getBounds(), soloButtons[0].getBounds()) - 12, top + gap + 17, 72, 20);
    layoutOverlays();
}

void SequencerPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int inner = juce::jmax (h - 8, 12) - 12;
    const int top = juce::jmin (inner, 88);
    const int gap = juce::jmin (inner - top, 10);
    const int sectionWidth = juce::jmax (w - 10, 10) - 10;

    tamzo::ui::drawSectionContainer (g, { 10, 8, sectionWidth, top }, {}, topSectionHovered, false, topAccent);
    tamzo::ui::drawSectionContainer (g, { 10, top + gap + 8, sectionWidth, inner - top - gap }, {}, lowerSectionHovered,
                                     false, modeAccents[juce::jlimit (0, 2, editMode)]);
}

//==============================================================================
void SequencerPanel::updateSectionHoverForPosition (juce::Point<int> p)
{
    const int w = getWidth(), h = getHeight();
    if (! isShowing() || ! getLocalBounds().contains (p))
    {
        setSectionHoverState (false, false);
        return;
    }

    const int inner = juce::jmax (h - 8, 12) - 12;
    const int top = juce::jmin (inner, 88);
    const int gap = juce::jmin (inner - top, 10);
    // The ranges match the boxes that paint() draws. At 500 high the upper section covers 8 to 95
    // and the lower 106 to 487; the gap between belongs to neither.
    const bool overTop = p.x >= 10 && p.x < w - 10 && p.y >= 8 && p.y < top + 8;
    const bool overLower = p.x >= 10 && p.x < juce::jmax (w - 10, 10) && p.y >= top + gap + 8 && p.y < juce::jmax (h - 8, 12) - 4;
    setSectionHoverState (overTop, overLower);
}

void SequencerPanel::setSectionHoverState (bool top, bool lower)
{
    const int w = getWidth(), h = getHeight();
    const int inner = juce::jmax (h - 8, 12) - 12;
    const int topHeight = juce::jmin (inner, 88);
    const int gap = juce::jmin (inner - topHeight, 10);
    const int right = juce::jmin (w, juce::jmax (w - 10, 10));

    // exchange() stores the new state and returns the old one, so a section is redrawn only when
    // its own hover changes, not on every mouse move.
    if (std::exchange (topSectionHovered, top) != top)
    {
        const juce::Rectangle<int> area (10, 8, right - 10, juce::jmin (h, topHeight + 8) - 8);
        if (! area.isEmpty())
            repaint (area);
    }
    if (std::exchange (lowerSectionHovered, lower) != lower)
    {
        const auto area = juce::Rectangle<int>::leftTopRightBottom (10, topHeight + gap + 8, right,
                                                                     juce::jmin (h, juce::jmax (h - 8, 12) - 4));
        if (! area.isEmpty())
            repaint (area);
    }
}

void SequencerPanel::handleSectionMouse (const juce::MouseEvent& e)
{
    // Events come from children as well as the panel, each in its sender's coordinates, hence the
    // conversion before the test.
    updateSectionHoverForPosition (e.getEventRelativeTo (this).position.roundToInt());
}

void SequencerPanel::visibilityChanged()
{
    updateTimerForVisibility();
    // A popup that its owner keeps outside the panel must not outlive the panel's view.
    if (! isVisible() && rollDividePopup.isVisible())
    {
        rollDividePopup.setVisible (false);
        if (rollDividePopup.onVisibilityChanged)
            rollDividePopup.onVisibilityChanged (false);
    }
}

// A popup outside the panel is placed from the panel's position in its parent, so a move without a
// resize has to lay it out again.
void SequencerPanel::moved() { layoutOverlays(); }

void SequencerPanel::layoutOverlays()
{
    // getBounds() is in the coordinates of the panel's parent, which fits a popup that lies in
    // that same parent.
    rollDividePopup.setBounds (rollDividePopup.getParentComponent() == this ? getLocalBounds() : getBounds());
    rollDividePopup.toFront (false);
    // An owner that takes the export prompt covers its own whole area with it.
    if (exportModal.getParentComponent() == this)
    {
        exportModal.setBounds (getLocalBounds());
        exportModal.toFront (false);
    }
}
// Whether the panel is showing depends on its parents as well, so a change above it looks at the
// timer again.
void SequencerPanel::parentHierarchyChanged() { updateTimerForVisibility(); }

void SequencerPanel::mouseMove (const juce::MouseEvent& e) { handleSectionMouse (e); }
void SequencerPanel::mouseEnter (const juce::MouseEvent& e) { handleSectionMouse (e); }
// Exit takes the same path as a move: the pointer leaving a child may still be inside a section,
// so the position decides rather than the event.
void SequencerPanel::mouseExit (const juce::MouseEvent& e) { handleSectionMouse (e); }
void SequencerPanel::mouseDown (const juce::MouseEvent& e) { handleSectionMouse (e); }
void SequencerPanel::mouseDrag (const juce::MouseEvent& e) { handleSectionMouse (e); }
void SequencerPanel::mouseUp (const juce::MouseEvent& e) { handleSectionMouse (e); }
