/*
 * Checks the sound panel on a processor of its own: where controls sit for the different kinds of
 * drum, what they show for a given voice state, and how little a repeated refresh does. A test
 * calls selectVoice, which edits the state under the lock, sets selectedVoice and refreshes the
 * panel, and then reads the controls. Positions taken with at are relative to the section's
 * content, and d, 508 - 69 = 439, is the content height that the bottom rows are measured from.
 * The caption test drives a segmented control alone.
 */
#include "ui/sound/SegmentLabels.h"
#include "ui/sound/SoundPanelFixture.h"
#include "support/RepaintRecorder.h"
#include "ui/kit/UiAssets.h"

#include <gtest/gtest.h>

using Rect = juce::Rectangle<int>;
using tamzo::test::RepaintRecorder;

namespace
{
// Counts calls of resized, whatever caused them, and hands on to the base class so that its layout
// still happens. The count is used as a baseline and a difference, because setting the items or
// the size may already have added to it.
struct CountingSegment : public SegmentedControlComponent
{
    int layouts = 0;
    void resized() override
    {
        ++layouts;
        SegmentedControlComponent::resized();
    }
};
} // namespace

//==============================================================================
class GuiSoundPanelLayout : public tamzo::test::SoundPanelTest
{
};

TEST_F (GuiSoundPanelLayout, ToneVoicesPlaceKnobsSelectorsTextureAndSwitches)
{
    selectVoice (0);
    auto& p = *panel;
    EXPECT_EQ (p.soundSourcesGroup.getBounds(), Rect (0, 3, 388, 508));
    EXPECT_EQ (p.soundSourcesGroup.content.getBounds(), Rect (11, 56, 366, d));
    EXPECT_FALSE (p.timbreGroup.isVisible());

    EXPECT_EQ (at (p.osc1FrequencyKnob), Rect (268, 15, 74, 94));
    EXPECT_EQ (at (p.osc2FrequencyKnob), Rect (268, 119, 74, 94));
    EXPECT_EQ (at (p.fmAmountKnob), Rect (268, 223, 74, 94));
    EXPECT_EQ (at (p.osc1WaveformSegment), Rect (15, 44, 218, 37));
    EXPECT_EQ (at (p.osc2WaveformSegment), Rect (15, 148, 218, 37));
    EXPECT_EQ (at (p.osc1Title), Rect (18, 17, 233, 18));
    EXPECT_EQ (at (p.osc2Title), Rect (18, 121, 233, 18));
    EXPECT_EQ (at (p.noiseTitle), Rect (18, 225, 128, 18));
    EXPECT_EQ (at (p.noiseTypeSegment), Rect (15, 252, 131, 37));
    EXPECT_EQ (at (p.textureTitle), Rect (154, 227, 77, 18));
    EXPECT_EQ (at (p.textureButton), Rect (151, 253, 80, 39));

    // The FM source switch keeps its column but sits level with the distort switch, drawn in 44 px.
    EXPECT_EQ (at (p.fmSourceSwitch), Rect (263, d - 107, 84, 63));
    EXPECT_EQ (at (p.distortModeSwitch), Rect (15, d - 107, 85, 44));
    EXPECT_EQ (at (p.hardSyncTitle), Rect (18, 302, 128, 18));
    EXPECT_EQ (at (p.hardSyncToggle), Rect (18, d - 113, 78, 50));

    for (auto* hidden : std::initializer_list<juce::Component*> { &p.clapBodySlider, &p.metalAmountSlider, &p.textureAmountKnob,
                                                                  &p.filterEnvAmountSlider, &p.chokeEnabledSegment })
    {
        // A control that the voice does not use must lose its bounds as well as its visibility, so
        // that no place from another voice's layout is left behind.
        EXPECT_FALSE (hidden->isVisible());
        EXPECT_TRUE (hidden->getBounds().isEmpty());
    }

    // BLEND, FILTER, SCULPT, DIRT and MASTER are the same for every drum but the snare's filter.
    EXPECT_EQ (at (p.blendOsc1Knob), Rect (12, 15, 74, 94));
    EXPECT_EQ (at (p.filterCutoffKnob), Rect (27, 15, 74, 94));
    EXPECT_EQ (at (p.filterEnvAmountKnob), Rect (27, 223, 74, 94));
    EXPECT_EQ (at (p.filterModeSegment), Rect (15, d - 44, 104, 37));
    EXPECT_EQ (at (p.envelopeEditor), Rect (15, 10, 162, d - 64));
    EXPECT_EQ (at (p.contourTargetSegment), Rect (15, d - 44, 168, 37));
    EXPECT_EQ (at (p.punchKnob), Rect (20, 15, 74, 94));
    EXPECT_EQ (at (p.distortKnob), Rect (20, 223, 74, 94));
    EXPECT_EQ (at (p.dirtPlacementSegment), Rect (15, d - 44, 91, 37));
    EXPECT_EQ (at (p.masterPitchKnob), Rect (20, 15, 74, 94));
    EXPECT_EQ (at (p.masterVolumeKnob), Rect (20, 119, 74, 94));
    EXPECT_EQ (at (p.masterPanKnob), Rect (20, 223, 74, 94));
    EXPECT_EQ (at (p.outputMeter), Rect (16, d - 30, 82, 9));
    EXPECT_EQ (p.outputMeter.getParentComponent(), &p.masterGroup.content);
}

TEST_F (GuiSoundPanelLayout, CymbalsNarrowSoundSourcesAndShowTimbre)
{
    // Voice 8 has to come last: voice 3 places the choke selector, and the check after the loop
    // then shows that moving on empties it again.
    for (int voice : { 2, 3, 8 })
    {
        selectVoice (voice);
        auto& p = *panel;
        EXPECT_EQ (p.soundSourcesGroup.getBounds(), Rect (0, 3, 260, 508)) << voice;
        EXPECT_TRUE (p.timbreGroup.isVisible());
        // TIMBRE starts at 252, 8 px inside the sources section that ends at 260, and ends at 252
        // + 136 = 388. That is the right edge the sources section has for voice 0, so the sections
        // further right can stay where they are.
        EXPECT_EQ (p.timbreGroup.getBounds(), Rect (252, 3, 136, 508));
        EXPECT_EQ (at (p.osc1FrequencyKnob), Rect (143, 15, 74, 94));
        EXPECT_EQ (at (p.fmAmountKnob), Rect (143, 223, 74, 94));
        // Two items would like 112 pixels; 106 is what there is.
        EXPECT_EQ (at (p.osc1WaveformSegment), Rect (15, 44, 106, 37));
        EXPECT_EQ (at (p.osc2WaveformSegment), Rect (15, 148, 106, 37));
        EXPECT_EQ (at (p.noiseTypeSegment), Rect (15, 252, 106, 37));
        EXPECT_EQ (at (p.osc1Title), Rect (18, 17, 103, 18));
        EXPECT_EQ (at (p.metalTitle), Rect (25, 17, 78, 18));
        EXPECT_EQ (at (p.metalAmountSlider), Rect (15, 44, 84, d - 130));
        EXPECT_EQ (at (p.useLegacyCymbalDSPSegment), Rect (15, d - 44, 90, 37));
        EXPECT_FALSE (p.textureButton.isVisible());
        EXPECT_FALSE (p.fmSourceSwitch.isVisible());
        EXPECT_FALSE (p.distortModeSwitch.isVisible());
        EXPECT_EQ (p.chokeEnabledSegment.isVisible(), voice == 3);
    }
    EXPECT_EQ (at (panel->chokeEnabledSegment), Rect ()); // the crash came last
    selectVoice (3);
    EXPECT_EQ (at (panel->chokeEnabledSegment), Rect (12, d - 46, 90, 37));
    EXPECT_EQ (at (panel->chokeTitle), Rect (15, d - 71, 85, 18));
}

TEST_F (GuiSoundPanelLayout, TheClapTurnsItsOscillatorColumnsIntoFourFaders)
{
    selectVoice (4);
    auto& p = *panel;
    // Two columns reuse the oscillator titles with other texts, and the tail column uses the
    // texture amount slider. These have to be turned back when another drum follows, which the
    // title test checks.
    const std::pair<HybridTitleLabel*, ImageVerticalSliderComponent*> columns[] = {
        { &p.osc2Title, &p.clapSnapSlider }, { &p.spreadTitle, &p.clapSpreadSlider },
        { &p.osc1Title, &p.clapBodySlider }, { &p.tailTitle, &p.textureAmountSlider } };
    // The sliders are 84 px wide and stand edge to edge, the last one ending at 267 + 84 = 351. A
    // title starts 13 px further in than its slider.
    const int titleX[] = { 28, 112, 196, 280 }, sliderX[] = { 15, 99, 183, 267 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (at (*columns[i].first), Rect (titleX[i], 15, 75, 18)) << i;
        EXPECT_EQ (at (*columns[i].second).getX(), sliderX[i]) << i;
        EXPECT_EQ (at (*columns[i].second).getY(), 42) << i;
        EXPECT_EQ (at (*columns[i].second).getWidth(), 84) << i;
        EXPECT_GE (at (*columns[i].second).getHeight(), 120) << i;
        EXPECT_TRUE (columns[i].second->isVisible());
    }
    EXPECT_EQ (p.osc1Title.getText(), "BODY");
    EXPECT_EQ (p.tailTitle.getText(), "TAIL");
    EXPECT_EQ (at (p.noiseTitle), Rect (18, d - 71, 333, 18));
    EXPECT_EQ (at (p.noiseTypeSegment).getY(), d - 44);
    EXPECT_LE (at (p.noiseTypeSegment).getWidth(), 336);
    EXPECT_FALSE (p.blendOsc1Knob.isVisible());
    // With the first blend knob hidden the other two move up a row: the second takes y 15, where
    // voice 0 has the first.
    EXPECT_EQ (at (p.blendOsc2Knob), Rect (12, 15, 74, 94));
    EXPECT_EQ (at (p.blendNoiseKnob), Rect (12, 119, 74, 94));
    for (auto* hidden : std::initializer_list<juce::Component*> { &p.osc1WaveformSegment, &p.osc1FrequencyKnob, &p.fmAmountKnob,
                                                                  &p.hardSyncToggle, &p.textureButton })
        EXPECT_TRUE (hidden->getBounds().isEmpty());
}

TEST_F (GuiSoundPanelLayout, TheSnareStacksItsFilterTargetUpwardsFromTheBottomRow)
{
    selectVoice (1);
    auto& p = *panel;
    // From the bottom up, with d = 439, the tops are 395, 368, 323, 296, 267 and 240. A title
    // starts 27 px above its selector, which leaves 9 px between them, and the next selector
    // starts 45 px above that title, which leaves 8.
    EXPECT_EQ (at (p.filterModeSegment), Rect (15, d - 44, 104, 37));
    EXPECT_EQ (at (p.filterTypeTitle), Rect (15, d - 71, 98, 18));
    EXPECT_EQ (at (p.snareFilterTargetSegment), Rect (15, d - 116, 104, 37));
    EXPECT_EQ (at (p.filterTargetTitle), Rect (15, d - 143, 98, 18));
    EXPECT_EQ (at (p.filterEnvAmountSlider), Rect (15, d - 172, 98, 17));
    EXPECT_EQ (at (p.filterEnvAmountTitle), Rect (15, d - 199, 98, 18));
    EXPECT_FALSE (p.filterEnvAmountKnob.isVisible());
    EXPECT_TRUE (at (p.filterEnvAmountKnob).isEmpty());

    selectVoice (0);
    EXPECT_FALSE (p.snareFilterTargetSegment.isVisible());
    EXPECT_EQ (at (p.filterEnvAmountKnob), Rect (27, 223, 74, 94));
}

//==============================================================================
class GuiSoundPanelRefresh : public tamzo::test::SoundPanelTest
{
};

TEST_F (GuiSoundPanelRefresh, ControlsShowTheVoiceInTheVocabularyOfItsKind)
{
    using State = PLOVEKAudioProcessor::DrumVoiceState;
    // A case edits one voice's state, and shows then decides whether the panel displays it as it
    // must. Edits stay in the processor from case to case, so a case may rely only on the fields
    // it sets itself or on what follows from the kind of drum.
    struct Case
    {
        const char* name;
        int voice;
        std::function<void (State&)> edit;
        std::function<bool (SoundDesignPanel&)> shows;
    };
    // A stored value is not always the position in the selector. A hat offers two shapes, so
    // waveform 3 maps to item 0 and 2 to item 1; noise type 2 is item 1 of two for the kick but
    // item 2 for the snare and the clap. The clap's lane A must be (0.2 + 0.6) / 2 = 0.4, where a
    // hat with the same edit shows 0.2.
    const Case cases[] = {
        { "a hat's triangle shows SAW", 2, [] (State& s) { s.osc1Waveform = 3; },
          [] (SoundDesignPanel& p) { return p.osc1WaveformSegment.getSelectedIndex() == 0 && p.osc1WaveformSegment.getItems().size() == 2; } },
        { "a hat's square shows SQR", 2, [] (State& s) { s.osc1Waveform = 2; },
          [] (SoundDesignPanel& p) { return p.osc1WaveformSegment.getSelectedIndex() == 1; } },
        { "a kick's loop noise shows PINK", 0, [] (State& s) { s.noiseType = 2; },
          [] (SoundDesignPanel& p) { return p.noiseTypeSegment.getSelectedIndex() == 1 && p.noiseTypeSegment.getItems().size() == 2; } },
        { "the snare shows LOOP", 1, [] (State& s) { s.noiseType = 2; },
          [] (SoundDesignPanel& p) { return p.noiseTypeSegment.getSelectedIndex() == 2 && p.noiseTypeSegment.getItems()[0] == "WHT"; } },
        { "the clap shows LOOP", 4, [] (State& s) { s.noiseType = 2; },
          [] (SoundDesignPanel& p) { return p.noiseTypeSegment.getSelectedIndex() == 2 && p.noiseTypeSegment.getItems()[0] == "WHITE"; } },
        { "the snare with target OSC shows the oscillator filter", 1,
          [] (State& s) { s.snareFilterTarget = 1; s.snareOscFilterCutoff = 0.11f; s.snareOscFilterRes = 0.22f; s.snareOscFilterMode = 2; s.filterCutoff = 0.9f; },
          [] (SoundDesignPanel& p) { return p.filterCutoffKnob.getValue() == 0.11f && p.filterResKnob.getValue() == 0.22f
                                            && p.filterModeSegment.getSelectedIndex() == 2 && p.snareFilterTargetSegment.getSelectedIndex() == 1; } },
        { "a kick whose target says OSC shows its main filter", 0,
          [] (State& s) { s.snareFilterTarget = 1; s.snareOscFilterCutoff = 0.11f; s.filterCutoff = 0.9f; },
          [] (SoundDesignPanel& p) { return p.filterCutoffKnob.getValue() == 0.9f; } },
        { "hard sync 0 shows the toggle on", 0, [] (State& s) { s.hardSync = 0; },
          [] (SoundDesignPanel& p) { return p.hardSyncToggle.getOn(); } },
        { "hard sync 1 shows it off", 0, [] (State& s) { s.hardSync = 1; },
          [] (SoundDesignPanel& p) { return ! p.hardSyncToggle.getOn(); } },
        { "the clap's lane A is the middle of amp and noise attack", 4,
          [] (State& s) { s.ampAdsr.attack = 0.2f; s.noiseAmpAdsr.attack = 0.6f; },
          [] (SoundDesignPanel& p) { return std::abs (p.envelopeEditor.values[0] - 0.4f) < 1.0e-6f; } },
        { "a hat's lane A is its amp attack alone", 2,
          [] (State& s) { s.ampAdsr.attack = 0.2f; s.noiseAmpAdsr.attack = 0.6f; },
          [] (SoundDesignPanel& p) { return p.envelopeEditor.values[0] == 0.2f; } },
        { "a hat and the clap show Drive in the distort knob", 4, [] (State& s) { s.dirtDrive = 0.7f; s.dirtFuzz = 0.1f; },
          [] (SoundDesignPanel& p) { return p.distortKnob.getValue() == 0.7f && p.distortModeSwitch.getSelectedIndex() == 1; } },
        { "the clap's blend shows RING", 4, {},
          [] (SoundDesignPanel& p) { return p.blendOsc2Knob.getStripText() == "RING" && p.contourTargetSegment.getItems().size() == 2; } },
    };

    for (auto& c : cases)
    {
        // The voice must really change, or controls left from the case before could pass: the kick
        // is reached from voice 8, the others from voice 0.
        selectVoice (c.voice == 0 ? 8 : 0); // come from another voice
        selectVoice (c.voice, c.edit);
        EXPECT_TRUE (c.shows (*panel)) << c.name;
        EXPECT_FALSE (panel->isRefreshingNow()) << c.name;
    }
}

// A title names only a drawing the app carries: any other name would be looked for on disk, where
// a file of that name would change the window.
TEST_F (GuiSoundPanelRefresh, TitlesAskOnlyForDrawingsTheAppCarries)
{
    // The std::function type is spelled out because the lambda calls itself through this name,
    // which auto would not allow. getChildren returns hidden components as well, so titles that
    // the current voice does not show are checked too.
    const std::function<void (juce::Component&)> expectCarried = [&] (juce::Component& component)
    {
        juce::String name;
        if (auto* hybrid = dynamic_cast<HybridTitleLabel*> (&component))
            name = hybrid->getAssetName();
        else if (auto* svg = dynamic_cast<SvgTitleLabel*> (&component))
            name = svg->getAssetName();

        int size = 0;
        EXPECT_TRUE (name.isEmpty() || tamzo::ui::getBundledUiAssetData (name.toRawUTF8(), size) != nullptr)
            << name << " for voice " << panel->selectedVoice;
        for (auto* child : component.getChildren())
            expectCarried (*child);
    };

    // The first look, every voice, and back from the clap, whose columns have titles of their own.
    expectCarried (*panel);
    for (int voice : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 4, 0 })
    {
        selectVoice (voice);
        expectCarried (*panel);
    }

    // The walk ended on voice 0 straight after the clap, so BODY must have gone back to OSCILLATOR
    // 1, as text and not as a drawing.
    for (auto [title, text] : { std::pair { &panel->osc1Title, "OSCILLATOR 1" }, std::pair { &panel->osc2Title, "OSCILLATOR 2" },
                                std::pair { &panel->noiseTitle, "NOISE" } })
    {
        EXPECT_EQ (title->getText(), text);
        EXPECT_FALSE (title->isShowingSvg()) << text;
    }
}

TEST_F (GuiSoundPanelRefresh, ASecondRefreshRepaintsNothingRebuildsNothingAndLaysNothingOut)
{
    RepaintRecorder recorder (*panel, panelWidth, panelHeight);
    show (recorder);

    for (int voice : { 0, 1, 2, 3, 4, 8 })
    {
        selectVoice (voice, [] (PLOVEKAudioProcessor::DrumVoiceState& s) { s.hardSync = 0; });
        pump (20);
        // The voice change itself may repaint and lay out, so the recorder settles and the
        // baselines are taken only after it. The first button of two selectors is remembered to
        // show whether the second refresh threw the buttons away and built new ones.
        recorder.settle();
        const int layouts = panel->getLayoutPassCount();
        auto* firstShape = panel->osc1WaveformSegment.getButton (0);
        auto* firstNoise = panel->noiseTypeSegment.getButton (0);

        panel->refreshFromVoiceState();
        // A repaint may arrive later than the refresh that caused it, so time passes before the
        // regions are read; they must still be empty.
        pump (120);
        recorder.awaitEarlierRepaints();
        EXPECT_EQ (panel->getLayoutPassCount(), layouts) << voice;
        EXPECT_EQ (panel->osc1WaveformSegment.getButton (0), firstShape) << voice;
        EXPECT_EQ (panel->noiseTypeSegment.getButton (0), firstNoise) << voice;
        EXPECT_TRUE (recorder.regions.isEmpty()) << voice << ": " << recorder.regions.getBounds().toString();
    }

    // Moving between two drums of one layout lays nothing out either.
    selectVoice (5);
    const int layouts = panel->getLayoutPassCount();
    selectVoice (6);
    EXPECT_EQ (panel->getLayoutPassCount(), layouts);
    selectVoice (1);
    // The snare has a filter stack of its own, so going there must cost one pass, no more and no
    // fewer.
    EXPECT_EQ (panel->getLayoutPassCount(), layouts + 1);
}

TEST_F (GuiSoundPanelRefresh, AnInnerRefreshKeepsTheGuardAndEveryWayOutRestoresIt)
{
    // Placement is 0 before the handler goes in, so the next selection, 1, is a change that the
    // selector reports while the refresh is still running.
    selectVoice (0, [] (PLOVEKAudioProcessor::DrumVoiceState& s) { s.dirtPlacement = 0; });
    bool guardAfterInner = false;
    panel->dirtPlacementSegment.onChange = [&] (int)
    {
        // This refresh runs inside the outer one. On leaving it must put back the guard it found,
        // true, rather than clear it, or the rest of the outer refresh would run unguarded.
        panel->refreshFromVoiceState();
        guardAfterInner = panel->isRefreshingNow();
    };
    selectVoice (0, [] (PLOVEKAudioProcessor::DrumVoiceState& s) { s.dirtPlacement = 1; });
    EXPECT_TRUE (guardAfterInner);
    EXPECT_FALSE (panel->isRefreshingNow());

    panel->dirtPlacementSegment.onChange = [] (int) { throw std::runtime_error ("from a control"); };
    // Placement is 1 by now, so 0 is a change again and the handler throws out of the refresh. The
    // guard must be down afterwards even so, which takes a restore that also runs while the stack
    // unwinds.
    EXPECT_THROW (selectVoice (0, [] (PLOVEKAudioProcessor::DrumVoiceState& s) { s.dirtPlacement = 0; }), std::runtime_error);
    EXPECT_FALSE (panel->isRefreshingNow());
}

//==============================================================================
class GuiSegmentLabels : public tamzo::test::GuiTest
{
};

TEST_F (GuiSegmentLabels, CaptionsSizeTheItemsAndAnUnchangedCallLaysNothingOut)
{
    CountingSegment control;
    control.setItems ({ "A", "B" });
    control.setSize (200, 37);
    tamzo::sound::configureSmallSegmentSvgLabels (control, { "label-missing-caption.svg", "label-mix.svg" }, 6.0f, 3);
    ASSERT_EQ (control.getItemWidthWeights().size(), 2u);
    // The weight is the caption's width plus 6 of padding: 0 + 6 for a caption that is not found,
    // the measured width + 6 for the other. Checking that the measured width is above 0 keeps the
    // two cases apart.
    EXPECT_EQ (control.getItemWidthWeights()[0], 6) << "a missing caption is only its padding";
    EXPECT_EQ (control.getItemWidthWeights()[1], tamzo::sound::captionWidth ("label-mix.svg", 6.0f) + 6);
    EXPECT_GT (tamzo::sound::captionWidth ("label-mix.svg", 6.0f), 0);
    EXPECT_EQ (control.getItems().size(), 2);

    tamzo::sound::configureNoiseTypeSvgLabels (control, true, true, 3);
    // The first call may lay out because it changes the captions, so the baseline follows it.
    // Repeating the same arguments must add nothing, and changing only the last one from 3 to 6
    // must add exactly one layout.
    const int layouts = control.layouts;
    tamzo::sound::configureNoiseTypeSvgLabels (control, true, true, 3);
    EXPECT_EQ (control.layouts, layouts);
    tamzo::sound::configureNoiseTypeSvgLabels (control, true, true, 6);
    EXPECT_EQ (control.layouts, layouts + 1);
}

TEST_F (GuiSoundPanelRefresh, SnareAndKickGiveTheNoiseSelectorTheirOwnCaptions)
{
    selectVoice (1);
    const auto snareWidths = panel->noiseTypeSegment.getItemWidthWeights();
    EXPECT_EQ (panel->noiseTypeSegment.getItemSvgLabelAssets(), juce::StringArray ({ "label-wht.svg", "label-pnk.svg", "label-loop.svg" }));
    EXPECT_EQ (snareWidths.size(), 3u);
    selectVoice (0);
    EXPECT_EQ (panel->noiseTypeSegment.getItemSvgLabelAssets(), juce::StringArray ({ "label-white.svg", "label-pink.svg" }));
    EXPECT_EQ (panel->noiseTypeSegment.getItemWidthWeights().size(), 2u);
    EXPECT_EQ (panel->noiseTypeSegment.getNumButtons(), 2);
}

TEST_F (GuiSoundPanelRefresh, TheTextureKnobNeedsALoadedSampleAndTheClapSpreadComesFromItsParameter)
{
    selectVoice (0);
    EXPECT_FALSE (panel->textureAmountKnob.isVisible());
    EXPECT_EQ (panel->textureButton.getButtonText(), "LOAD");

    // Only slot 0, the one for voice 0, gets a buffer. Voice 1 has no sample of its own, so
    // selecting it later must hide the knob again.
    PLOVEKAudioProcessor::TextureSet set;
    set[0].buffer = std::make_shared<juce::AudioBuffer<float>> (1, 16);
    set[0].sampleRate = 44100.0;
    processor->publishLoadedTextureSamples (set);
    selectVoice (0, [] (PLOVEKAudioProcessor::DrumVoiceState& s) { s.textureAmount = 0.3f; });
    EXPECT_TRUE (panel->textureAmountKnob.isVisible());
    EXPECT_EQ (panel->textureAmountKnob.getBounds(), Rect (12, 327, 74, 94));
    EXPECT_EQ (panel->textureAmountKnob.getValue(), 0.3f);
    EXPECT_EQ (panel->textureButton.getButtonText(), "EDIT");
    selectVoice (1);
    EXPECT_FALSE (panel->textureAmountKnob.isVisible());

    ASSERT_NE (processor->clapSpreadParameter, nullptr);
    *processor->clapSpreadParameter = 0.8f;
    // The state says 0.1 and the parameter was set to 0.8, so the slider shows which of them it
    // follows. It is compared with the parameter's own reading, and the check above 0.5 rules out
    // the state's value.
    selectVoice (4, [] (PLOVEKAudioProcessor::DrumVoiceState& s) { s.clapSpread = 0.1f; });
    EXPECT_NEAR (panel->clapSpreadSlider.getValue(), processor->clapSpreadParameter->get(), 1.0e-6f);
    EXPECT_GT (panel->clapSpreadSlider.getValue(), 0.5f);
}
