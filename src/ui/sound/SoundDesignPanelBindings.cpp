/*
 * Turns what the user does on the panel's controls into changes of the selected voice, then
 * rebuilds the waveform preview. Most controls go through editSelectedVoice, which hands a small
 * setter to the processor. The envelope editor and the contour selector write the live state under
 * stateLock and then sync its automation bindings, while the distort knob drives a host parameter
 * inside a change gesture. isRefreshing is the shared guard: while it is set, the value callbacks
 * return without writing, so values loaded into the controls are not taken for user edits. Choices
 * that alter what other controls show end with refreshFromVoiceState.
 */
#include "ui/sound/SoundDesignPanel.h"

#include "processor/PluginProcessor.h"
#include "ui/sound/SoundValueText.h"
#include "ui/sound/VoiceKinds.h"
#include "ui/sound/WaveformModel.h"

namespace
{
using VoiceState = PLOVEKAudioProcessor::DrumVoiceState;
using AdsrSettings = PLOVEKAudioProcessor::AdsrSettings;

// The filter that the snare's target selects; every other voice has only its main one.
struct FilterFields
{
    // These point into the state they were taken from and last no longer than it does; the setters
    // below use them at once, inside the edit.
    float* cutoff;
    float* resonance;
    int* mode;
};

// Picks the fields that the three filter controls write. A snare with target 1 gets its oscillator
// filter and with target 2 its noise filter; target 0 and the other voices get the main one. The
// refresh repeats this choice when it loads the controls, so the two must change together, or a
// knob would show one filter and edit another.
FilterFields targetFilter (VoiceState& s, int voice)
{
    if (voice == tamzo::sound::snareVoice)
    {
        switch (juce::jlimit (0, 2, s.snareFilterTarget))
        {
            case 1: return { &s.snareOscFilterCutoff, &s.snareOscFilterRes, &s.snareOscFilterMode };
            case 2: return { &s.snareNoiseFilterCutoff, &s.snareNoiseFilterRes, &s.snareNoiseFilterMode };
            default: break;
        }
    }
    return { &s.filterCutoff, &s.filterRes, &s.filterMode };
}

// Lanes 0 to 3 follow the editor's letters A, D, S, R; another lane number changes nothing.
void setStage (AdsrSettings& adsr, int lane, float value)
{
    switch (lane)
    {
        case 0: adsr.attack = value; break;
        case 1: adsr.decay = value; break;
        case 2: adsr.sustain = value; break;
        case 3: adsr.release = value; break;
        default: break;
    }
}

// A binding index is usable when it lies inside the bindings and has a parameter.
juce::AudioProcessorParameter* parameterAt (PLOVEKAudioProcessor& processor, size_t bindingIndex)
{
    if (bindingIndex >= processor.automationBindings.size())
        return nullptr;
    return processor.automationBindings[bindingIndex].parameter;
}
} // namespace

//==============================================================================
void SoundDesignPanel::editSelectedVoice (const std::function<void (PLOVEKAudioProcessor::DrumVoiceState&)>& edit)
{
    // The edit goes in first because the preview is built from the stored state, not from the
    // control's value.
    processor.updateDrumVoiceState (selectedVoice, edit);
    updateWaveformPreviewFromVoiceState();
}

// The callbacks capture the panel and read selectedVoice when they fire, so one binding serves
// whichever voice is selected at that moment.
void SoundDesignPanel::bindControlCallbacks()
{
    using namespace tamzo::sound;

    auto bindSegment = [this] (SegmentedControlComponent& control, std::function<void (VoiceState&, int)> setter)
    {
        // The setter is captured by value because the callback runs long after this method has
        // returned.
        control.onChange = [this, setter] (int index)
        {
            if (! isRefreshing)
                editSelectedVoice ([setter, index] (VoiceState& s) { setter (s, index); });
        };
    };
    auto bindKnob = [this] (PlaceholderKnobComponent& control, std::function<void (VoiceState&, float)> setter)
    {
        control.onValueChange = [this, setter] (float value)
        {
            if (! isRefreshing)
                editSelectedVoice ([setter, value] (VoiceState& s) { setter (s, value); });
        };
    };
    auto bindToggle = [this] (ImageToggle& control, std::function<void (VoiceState&, bool)> setter)
    {
        control.onToggle = [this, setter] (bool on)
        {
            if (! isRefreshing)
                editSelectedVoice ([setter, on] (VoiceState& s) { setter (s, on); });
        };
    };
    // For controls that map straight to one float. The control's own callback is assigned through
    // the reference, and the pointer to member tells the edit which field to write.
    auto bindField = [this] (std::function<void (float)>& callback, float VoiceState::*field)
    {
        callback = [this, field] (float value)
        {
            if (! isRefreshing)
                editSelectedVoice ([field, value] (VoiceState& s) { s.*field = value; });
        };
    };

    // Hats and crash offer two shapes, saw and square; the clap's shape selectors write nothing.
    auto waveformSetter = [this] (int VoiceState::*field)
    {
        return [this, field] (VoiceState& s, int index)
        {
            // The stored numbering is that of the four shapes, SAW 0, SIN 1, SQR 2, TRI 3. A
            // cymbal's second item, index 1, is therefore stored as 2, and the refresh turns 2
            // back into index 1.
            if (isCymbalVoice (selectedVoice))
                s.*field = index > 0 ? 2 : 0;
            else if (selectedVoice != clapVoice)
                s.*field = index;
        };
    };
    bindSegment (osc1WaveformSegment, waveformSetter (&VoiceState::osc1Waveform));
    bindSegment (osc2WaveformSegment, waveformSetter (&VoiceState::osc2Waveform));
    bindKnob (osc1FrequencyKnob, [] (VoiceState& s, float v) { s.osc1Frequency = v; });
    bindKnob (osc2FrequencyKnob, [] (VoiceState& s, float v) { s.osc2Frequency = v; });

    bindSegment (noiseTypeSegment, [this] (VoiceState& s, int index)
    {
        const bool hasLoop = selectedVoice == snareVoice || selectedVoice == clapVoice;
        // Only the snare and the clap can store 2, the loop; for the other voices anything above 0
        // becomes 1.
        s.noiseType = hasLoop ? juce::jlimit (0, 2, index) : (index > 0 ? 1 : 0);
    });

    bindKnob (fmAmountKnob, [this] (VoiceState& s, float v)
    {
        const auto voice = (size_t) juce::jlimit (0, 8, selectedVoice);
        // One knob serves two amounts. With noise as the source on a tone voice it writes
        // noiseFmAmount, and on the snare snareWires takes the same value; in all other cases it
        // writes fmAmount.
        if (isToneVoice (selectedVoice) && fmSourceIsNoise[voice] != 0)
        {
            s.noiseFmAmount = v;
            if (selectedVoice == snareVoice)
                s.snareWires = v;
        }
        else
        {
            s.fmAmount = v;
        }
    });
    fmSourceSwitch.onChange = [this] (int index)
    {
        if (isRefreshing)
            return;
        // The source is remembered per voice by the panel itself, not in the voice state. The
        // refresh that follows loads the amount the knob now stands for.
        fmSourceIsNoise[(size_t) juce::jlimit (0, 8, selectedVoice)] = index > 0 ? 1 : 0;
        refreshFromVoiceState();
    };

    // The toggle reads "on" while the oscillators are not hard-synced.
    bindToggle (hardSyncToggle, [] (VoiceState& s, bool on) { s.hardSync = on ? 0 : 1; });
    bindKnob (blendOsc1Knob, [] (VoiceState& s, float v) { s.blendOsc1 = v; });
    bindKnob (blendOsc2Knob, [] (VoiceState& s, float v) { s.blendOsc2 = v; });
    bindKnob (blendNoiseKnob, [] (VoiceState& s, float v) { s.blendNoise = v; });
    bindKnob (textureAmountKnob, [] (VoiceState& s, float v) { s.textureAmount = v; });
    bindField (textureAmountSlider.onValueChange, &VoiceState::textureAmount);
    bindField (clapBodySlider.onValueChange, &VoiceState::clapBody);
    bindField (clapSnapSlider.onValueChange, &VoiceState::clapSnap);
    bindField (clapSpreadSlider.onValueChange, &VoiceState::clapSpread);
    bindField (metalAmountSlider.onValueChange, &VoiceState::metalAmount);
    // Item 0 means the flag is true, so the refresh shows true as index 0 and false as index 1.
    bindSegment (useLegacyCymbalDSPSegment, [] (VoiceState& s, int index) { s.useLegacyCymbalDSP = index == 0; });

    bindKnob (filterCutoffKnob, [this] (VoiceState& s, float v) { *targetFilter (s, selectedVoice).cutoff = v; });
    bindKnob (filterResKnob, [this] (VoiceState& s, float v) { *targetFilter (s, selectedVoice).resonance = v; });
    bindSegment (filterModeSegment,
                 [this] (VoiceState& s, int index) { *targetFilter (s, selectedVoice).mode = juce::jlimit (0, 2, index); });
    bindKnob (filterEnvAmountKnob, [] (VoiceState& s, float v) { s.filterEnvAmount = v; });
    bindField (filterEnvAmountSlider.onValueChange, &VoiceState::filterEnvAmount);
    snareFilterTargetSegment.onChange = [this] (int index)
    {
        if (isRefreshing)
            return;
        // Stored before the refresh, which reads the new target and loads that filter's cutoff,
        // resonance and mode into the shared controls.
        editSelectedVoice ([index] (VoiceState& s) { s.snareFilterTarget = juce::jlimit (0, 2, index); });
        refreshFromVoiceState();
    };

    envelopeEditor.onChange = [this] (int lane, float value) { editEnvelopeLane (lane, value); };
    contourTargetSegment.onChange = [this] (int index)
    {
        if (isRefreshing)
            return;
        // View 2, the pitch sweep, is known only to the panel: contourTarget is written for views
        // 0 and 1 and keeps its last value while the pitch is shown.
        envelopeView = juce::jlimit (0, 2, index);
        if (envelopeView < 2)
        {
            const auto voice = (size_t) juce::jlimit (0, 8, selectedVoice);
            {
                // The inner scope ends the hold before the sync call. juce::SpinLock is not
                // re-entrant, so anything that takes stateLock again while it is held here would
                // hang.
                const juce::SpinLock::ScopedLockType lock (processor.stateLock);
                processor.voiceStates[voice].contourTarget = envelopeView;
            }
            processor.syncAutomationBindingRangeFromState (processor.voiceBindingRanges[voice]);
        }
        refreshFromVoiceState();
    };

    bindKnob (dirtCrustKnob, [] (VoiceState& s, float v) { s.dirtCrust = v; });
    distortKnob.onGestureStart = [this] { beginDistortGesture(); };
    distortKnob.onValueChange = [this] (float value) { sendDistortValue (value); };
    distortKnob.onGestureEnd = [this] { endDistortGesture(); };
    distortModeSwitch.onChange = [this] (int index)
    {
        if (isRefreshing || ! isToneVoice (selectedVoice))
            return;
        // Switches which parameter the knob addresses without changing either value; the refresh
        // then shows the drive or the fuzz amount.
        distortUsesDrive[(size_t) selectedVoice] = index > 0 ? 1 : 0;
        refreshFromVoiceState();
    };
    bindKnob (punchKnob, [] (VoiceState& s, float v) { s.punch = v; });
    dirtPlacementSegment.onChange = [this] (int index)
    {
        if (! isRefreshing)
            editSelectedVoice ([index] (VoiceState& s) { s.dirtPlacement = index; });
    };

    bindKnob (masterPitchKnob, [] (VoiceState& s, float v) { s.masterPitch = v; });
    bindKnob (masterVolumeKnob, [] (VoiceState& s, float v) { s.masterVolume = v; });
    bindKnob (masterPanKnob, [] (VoiceState& s, float v) { s.masterPan = v; });
    bindSegment (chokeEnabledSegment, [] (VoiceState& s, int index) { s.chokeEnabled = index == 1; });
}

void SoundDesignPanel::assignValueFormatters()
{
    using namespace tamzo::sound;
    osc1FrequencyKnob.valueFormatter = formatOsc1Frequency;
    osc2FrequencyKnob.valueFormatter = formatOsc2Frequency;
    filterCutoffKnob.valueFormatter = formatFilterCutoff;
    filterEnvAmountKnob.valueFormatter = formatEnvelopeAmount;
    masterPitchKnob.valueFormatter = formatMasterPitch;
    masterVolumeKnob.valueFormatter = formatMasterVolume;
    masterPanKnob.valueFormatter = formatMasterPan;
    // Reads envelopeView at each call, so the text follows the view without a new assignment.
    envelopeEditor.valueToText = [this] (int lane, float value) { return formatEnvelopeLane (envelopeView, lane, value); };
}

//==============================================================================
void SoundDesignPanel::editEnvelopeLane (int lane, float value)
{
    if (isRefreshing)
        return;

    if (envelopeView == 2)
    {
        editSelectedVoice ([lane, value] (VoiceState& s)
        {
            switch (lane)
            {
                // The lane runs from 0 to 1 and the stored amount from 0 to 48: a handle at 0.25
                // stores 12, which the refresh divides by 48 to get 0.25 again.
                case 0: s.pitchSweepAmount = juce::jlimit (0.0f, 1.0f, value) * 48.0f; break;
                case 1: s.pitchSweepDecay = value; break;
                case 2: s.pitchSweepCurve = value; break;
                default: break;
            }
        });
        return;
    }

    // The envelope editor writes straight into the live state, not through the voice edit, so it
    // sends no change message of its own while the handle moves.
    const bool filterView = envelopeView == 1;
    const int voice = juce::jlimit (0, 8, selectedVoice);
    const auto range = processor.voiceBindingRanges[(size_t) voice];
    // Writes one stage of one envelope in a short hold, then syncs after the release. A voice with
    // a shared noise envelope runs this twice, so between the two holds another thread can see the
    // first envelope changed and the second not yet.
    auto write = [&] (AdsrSettings VoiceState::*envelope)
    {
        {
            const juce::SpinLock::ScopedLockType lock (processor.stateLock);
            setStage (processor.voiceStates[(size_t) voice].*envelope, lane, value);
        }
        processor.syncAutomationBindingRangeFromState (range);
    };
    write (filterView ? &VoiceState::filterAdsr : &VoiceState::ampAdsr);
    // Hats and crash keep their own noise envelopes.
    if (tamzo::sound::sharesNoiseEnvelope (voice))
        write (filterView ? &VoiceState::noiseFilterAdsr : &VoiceState::noiseAmpAdsr);
    updateWaveformPreviewFromVoiceState();
}

//==============================================================================
size_t SoundDesignPanel::chooseDistortBinding() const
{
    const int voice = selectedVoice;
    if (voice < 0 || voice > 8)
        return PLOVEKAudioProcessor::noBindingIndex;
    const auto v = (size_t) voice;
    // Fuzz applies only to a tone voice whose switch stands at 0; every other valid voice gets
    // drive. The refresh uses the same rule for the value it shows.
    if (tamzo::sound::isToneVoice (voice) && distortUsesDrive[v] == 0)
        return processor.voiceFuzzBindingIndex[v];
    return processor.voiceDriveBindingIndex[v];
}

// Opens the gesture and remembers its binding, so the values and the end of the drag reach the
// same parameter even if the voice or the switch changes meanwhile.
void SoundDesignPanel::beginDistortGesture()
{
    // Closes a gesture that is still open, so each begin sent to a parameter is matched by one
    // end.
    endDistortGesture();
    const auto index = chooseDistortBinding();
    if (auto* parameter = parameterAt (processor, index))
    {
        parameter->beginChangeGesture();
        // Set only when a parameter was found; otherwise no gesture counts as open and there is
        // nothing to end later.
        activeDistortBinding = index;
    }
}

void SoundDesignPanel::sendDistortValue (float value)
{
    if (isRefreshing)
        return;
    if (activeDistortBinding != PLOVEKAudioProcessor::noBindingIndex)
    {
        processor.setAutomationGestureValue (activeDistortBinding, value);
    }
    else
    {
        // A change outside a drag (the double-click reset) is a complete gesture of its own.
        const auto index = chooseDistortBinding();
        if (auto* parameter = parameterAt (processor, index))
        {
            parameter->beginChangeGesture();
            processor.setAutomationGestureValue (index, value);
            parameter->endChangeGesture();
        }
    }
    // Shows the value as the state now holds it, not as the knob sent it.
    refreshFromVoiceState();
    // The refresh rebuilds the model too, but under the guard, where onWaveformModelChanged stays
    // silent. This second call is the one that reports the new shape.
    updateWaveformPreviewFromVoiceState();
}

void SoundDesignPanel::endDistortGesture()
{
    if (activeDistortBinding == PLOVEKAudioProcessor::noBindingIndex)
        return;
    if (auto* parameter = parameterAt (processor, activeDistortBinding))
        parameter->endChangeGesture();
    // Cleared even when the parameter can no longer be found, so a later value starts a gesture of
    // its own.
    activeDistortBinding = PLOVEKAudioProcessor::noBindingIndex;
}

//==============================================================================
void SoundDesignPanel::updateWaveformPreviewFromVoiceState()
{
    const int voice = selectedVoice;
    const auto index = (size_t) juce::jlimit (0, 8, voice);
    PLOVEKAudioProcessor::DrumVoiceState state;
    {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        // Copies the whole state under the lock, so the model can be built from it after the
        // release without making other threads spin.
        state = processor.voiceStates[index];
        // The clap's spread is taken from its parameter when there is one, and that value replaces
        // the one in the copied state.
        if (index == (size_t) tamzo::sound::clapVoice && processor.clapSpreadParameter != nullptr)
            state.clapSpread = processor.clapSpreadParameter->get();
    }

    waveformModel = tamzo::sound::makeWaveformModel (voice, state);

    // Listeners hear only of changes made outside a refresh; during one, the model is updated
    // quietly.
    if (! isRefreshing && onWaveformModelChanged)
        onWaveformModelChanged (waveformModel);
}
