#pragma once

#include "processor/PluginProcessor.h"
#include "ui/kit/PanelGroupComponent.h"
#include "ui/kit/SegmentedControlComponent.h"
#include "ui/kit/SequencerActionButton.h"
#include "ui/editor/ExportModalOverlay.h"
#include "ui/sequencer/RollDividePopupOverlay.h"
#include "ui/sequencer/SequencerMiniButton.h"
#include "ui/sequencer/SequencerTransportButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

namespace tamzo::ui
{
// One segment width per label: the label's width in the font plus 24 (at least 1).
std::vector<int> getSequencerSegmentWidthsForLabels (const juce::Font& font, std::initializer_list<const char*> labels);
} // namespace tamzo::ui

// The SEQUENCER view: the transport, the SEQ/MIDI source and the edit mode on top, the nine lanes below
// with their titles, the step grid and each lane's length, MUTE and SOLO buttons. The panel never keeps
// a copy of the pattern: it reads and edits through the processor's lane operations.
class SequencerPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int numLanes = tamzo::numVoices;
    static constexpr int maxColumns = tamzo::maxStepsPerLane;

    //==============================================================================
    // The step grid of the shown bar: clicks switch steps, vertical drags set velocity or pitch,
    // sideways drags switch on the steps they cross, a ROLL-mode click asks for the step popup.
    class GridComponent : public juce::Component
    {
    public:
        explicit GridComponent (PLOVEKAudioProcessor& processorToUse);

        std::function<void (int lane, int step, juce::Rectangle<int> cellBounds)> onStepPopupRequested;

        // Copy of the panel's edit mode: 0 VELOCITY, 1 PITCH, 2 ROLL.
        int editMode = 0;

        // Playhead animation, written by the panel's timer and drawn by paint.
        std::array<std::array<float, maxColumns>, numLanes> glow {};
        std::array<int, numLanes> playheadColumns;
        int displayedBar = -1;
        float pulsePhase = 0.0f;
        float pulseAmount = 0.0f;
        double secondsSinceColumnChange = 1.0;

        // Geometry of the shown bar at the current size.
        struct Geometry
        {
            int columns = 1;
            float cellWidth = 0.0f, rowHeight = 0.0f;
            juce::Rectangle<int> inner;

            juce::Rectangle<int> cell (int lane, int column) const;
            // False for a point outside the inner area; otherwise the lane and step under it.
            bool find (juce::Point<int> point, int& lane, int& step) const;
        };
        Geometry geometry() const;
        static Geometry geometryFor (int width, int height, int stepsPerBar);

        void repaintCellRange (int lane, int fromStep, int toStep);
        void repaintAll();
        float getLockedDragValueForPosition (int y) const;

        // The velocity texture; empty draws the plain fallback colour.
        juce::Image tealTexture;

        // Sees every area the grid asks to repaint (a paint probe for tests and measurements).
        std::function<void (juce::Rectangle<int>)> repaintProbe;

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        void endGesture();
        void requestRepaint (juce::Rectangle<int> area);
        int stepsPerBar() const;

        PLOVEKAudioProcessor* processor;
        bool gestureActive = false;
        bool gestureStepWasActive = false;
        bool gestureActivatedStep = false;
        bool gestureDragged = false;
        bool gestureSpansSteps = false;
        juce::Point<int> gestureDownPosition;
        int gestureLane = -1, gestureStep = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridComponent)
    };

    //==============================================================================
    explicit SequencerPanel (PLOVEKAudioProcessor& processorToEdit);
    ~SequencerPanel() override;

    std::function<void()> onPatternRandomised;
    std::function<void()> onPatternCleared;
    std::function<void()> onOverlayVisibilityChanged;

    void refreshFromProcessor();
    void refreshTransportControlsFromProcessor();

    // The playhead timer: 30 Hz while a transport plays, 8 Hz while the stopped playhead still glows
    // or pulses, stopped while hidden or settled. A settled timer sleeps until the processor's wake
    // signal or a refresh starts it again.
    void updateTimerForVisibility();
    void timerCallback() override;
    // One step of the playhead animation over dtSeconds (already limited by the caller); false once
    // nothing moves any more: every glow at its target and no pulse.
    bool advancePlayheadAnimation (double dtSeconds);
    int getTimerRateHz() const { return timerRateHz; }

    // Milliseconds of a steady clock; the animation measures its ticks with it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    void setSectionHoverState (bool top, bool lower);

    // Opens the step popup for a step of the shown bar (the owner of its glued region); anchor is the
    // clicked cell in the panel's coordinates. Opening writes nothing; a choice in it edits the step.
    void showRollDividePopup (int lane, int step, juce::Rectangle<int> anchor);
    int getRollPopupLane() const { return rollPopupLane; }

    // EXPORT: AUDIO or MIDI, then SINGLE FILE or INDIVIDUAL STEMS, then a file chooser.
    void showExportChoiceModal();
    void showExportAudioChoiceModal();
    void exportMidiFlow();
    void exportAudioSingleFileFlow();
    void exportAudioStemsFlow();

    // What a flow asks of its file chooser; the chosen file or folder (empty when cancelled) goes to
    // the completion. Tests answer in place of the dialog.
    struct ChooserRequest
    {
        juce::String title;
        juce::File initialFileOrFolder;
        juce::String pattern;
        int flags = 0;
    };
    std::function<void (const ChooserRequest&, std::function<void (const juce::File&)>)> launchChooser;
    // Shows an export's outcome; the non-blocking alert unless a test listens instead.
    std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)> showAlert;
    // Opens the streams the exports write through (the files by default).
    std::function<std::unique_ptr<juce::OutputStream> (const juce::File&, int)> exportStreamOpener;
    int getRollPopupStep() const { return rollPopupStep; }
    void updateSectionHoverForPosition (juce::Point<int> position);

    // The pattern actions of the panel's own (hidden) buttons, also run by the editor's controls.
    void randomisePatternAction();
    void clearPatternAction();

    int getEditMode() const { return editMode; }
    bool isTopSectionHovered() const { return topSectionHovered; }
    bool isLowerSectionHovered() const { return lowerSectionHovered; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void moved() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int fastRateHz = 30, idleRateHz = 8;

private:
    PLOVEKAudioProcessor& processor;
    int editMode = 0;
    bool suppressControlCallbacks = false;
    bool topSectionHovered = false, lowerSectionHovered = false;
    int timerTickCount = 0, timerRateHz = 0;
    int rollPopupLane = 0, rollPopupStep = 0;
    double lastTimerTickMs = 0.0;

    void bindCallbacks();
    bool transportsPlaying() const;
    // Whether the grid's bar and playhead columns are those of the processor's step now.
    bool playheadMatchesProcessor() const;
    void sleepUntilPlaybackMoves();
    void transportAction();
    void sourceAction (int index);
    void changeLaneLength (int lane, int delta);
    void setLaneMuteOrSolo (int lane, bool mute);
    void handleSectionMouse (const juce::MouseEvent& e);
    void editPopupStep (const std::function<void (PLOVEKAudioProcessor::StepData&)>& edit, bool activates);
    void reopenRollPopupAt (juce::Point<int> point);
    void writeStems (const juce::File& folder, const juce::String& stem);
    // A save chooser whose chosen file goes to `exportTo`; what it returns is shown as the failure.
    void launchSaveChooser (const juce::String& title, const juce::String& fileName, const juce::String& pattern,
                            std::function<juce::String (SequencerPanel&, const juce::File&)> exportTo);
    // The popup covers the panel wherever its owner put it: in the panel, or beside it in the panel's parent.
    void layoutOverlays();
    int sectionTop() const;

public:
    SegmentedControlComponent sourceControl, editModeControl;
    SvgTitleLabel modeTitle, editTitle, stepsTitle, mixTitle;
    SequencerTransportButton transportButton;
    SequencerActionButton exportButton, randomButton, clearButton;
    GridComponent grid;
    std::array<SvgTitleLabel, numLanes> laneTitles;
    std::array<SequencerMiniButton, numLanes> lengthDownButtons, lengthUpButtons, muteButtons, soloButtons;
    RollDividePopupOverlay rollDividePopup;
    ExportModalOverlay exportModal;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerPanel)
};
