/*
 * Carries values both ways between host parameters and the processor's live drum state. A constant
 * table gives each Field a pair of plain functions that read and write it, and three builders wrap
 * such a pair, a parameter and a location into closures that apply, read and push. The processor
 * methods run those closures: state is read and written under stateLock, while calls that notify
 * the host wait until it is released. A write may store something other than the parameter asked
 * for, or change a second field, so settleParametersToState corrects parameters silently under the
 * lock and notifyHostOfSettledParameters reports them afterwards. The closures push and read
 * normalised 0 to 1 values, whereas the accessors work in plain ones.
 */
#include "parameters/AutomationBindingFamilies.h"
#include "parameters/ParameterNotification.h"

#include <cmath>

namespace tamzo::automation
{
namespace
{
using Processor = PLOVEKAudioProcessor;

// The three lookups use the location's indexes as given, so whoever builds a FieldLocation must
// supply an existing voice, lane and step; a negative index would turn into a huge size_t.
DrumVoiceState& voiceAt (Processor& p, const FieldLocation& l) { return p.voiceStates[(size_t) l.index]; }
LanePattern& laneAt (Processor& p, const FieldLocation& l) { return p.pattern.lanes[(size_t) l.index]; }
StepData& stepAt (Processor& p, const FieldLocation& l) { return laneAt (p, l).steps[(size_t) l.step]; }

float asSwitch (bool on) noexcept { return on ? 1.0f : 0.0f; }
// Anything from 0.5 up counts as on, so the 1 and 0 made by asSwitch come back unchanged.
bool isOn (float familyValue) noexcept { return familyValue >= 0.5f; }

//==============================================================================
// Plain rows, one template per kind of field; the member is a template argument so every
// pair stays a pair of plain function pointers that all voices, lanes or steps share.
template <float DrumVoiceState::*member>
constexpr FieldAccessor voiceFloat()
{
    // The lambdas capture nothing, since the member is a template argument, and that is what lets
    // them convert to the plain function pointers FieldAccessor holds. The value is stored
    // unclamped; the limits are those of the parameter it came from.
    return { [] (Processor& p, const FieldLocation& l) { return voiceAt (p, l).*member; },
             [] (Processor& p, const FieldLocation& l, float v) { voiceAt (p, l).*member = v; } };
}

// maxIndex is the highest index allowed, not the number of choices: 3 admits indexes 0 to 3, so an
// index of 5 is stored as 3.
template <int DrumVoiceState::*member, int maxIndex>
constexpr FieldAccessor voiceChoice()
{
    return { [] (Processor& p, const FieldLocation& l) { return (float) (voiceAt (p, l).*member); },
             [] (Processor& p, const FieldLocation& l, float index) { voiceAt (p, l).*member = juce::jlimit (0, maxIndex, (int) index); } };
}

// Stored as an int, shown as a switch: on whenever the field is not 0, written as 1 or 0.
template <int DrumVoiceState::*member>
constexpr FieldAccessor voiceIntSwitch()
{
    return { [] (Processor& p, const FieldLocation& l) { return asSwitch (voiceAt (p, l).*member != 0); },
             [] (Processor& p, const FieldLocation& l, float on) { voiceAt (p, l).*member = isOn (on) ? 1 : 0; } };
}

template <bool DrumVoiceState::*member>
constexpr FieldAccessor voiceBool()
{
    return { [] (Processor& p, const FieldLocation& l) { return asSwitch (voiceAt (p, l).*member); },
             [] (Processor& p, const FieldLocation& l, float on) { voiceAt (p, l).*member = isOn (on); } };
}

// Serves all four envelopes of a voice, because the location's selector picks the AdsrSettings.
// The selector is called without a null check, so a location used with these rows must have one
// set, unlike the default-constructed FieldLocation.
template <float AdsrSettings::*member>
constexpr FieldAccessor envelopeStage()
{
    return { [] (Processor& p, const FieldLocation& l) { return l.envelope (voiceAt (p, l)).*member; },
             [] (Processor& p, const FieldLocation& l, float v) { l.envelope (voiceAt (p, l)).*member = v; } };
}

template <float LanePattern::*member>
constexpr FieldAccessor laneFloat()
{
    return { [] (Processor& p, const FieldLocation& l) { return laneAt (p, l).*member; },
             [] (Processor& p, const FieldLocation& l, float v) { laneAt (p, l).*member = v; } };
}

// The location needs both indexes here: index picks the lane and step picks the entry within it.
template <float StepData::*member>
constexpr FieldAccessor stepFloat()
{
    return { [] (Processor& p, const FieldLocation& l) { return stepAt (p, l).*member; },
             [] (Processor& p, const FieldLocation& l, float v) { stepAt (p, l).*member = v; } };
}

//==============================================================================
// Rows with a rule of their own.
constexpr FieldAccessor sequencerModeAccessor {
    [] (Processor& p, const FieldLocation&) { return (float) p.sequencerMode; },
    [] (Processor& p, const FieldLocation&, float index) { p.sequencerMode = index > 0.0f ? 1 : 0; }
};

// The tempo is kept as a double but passes through float in both directions, and a write is held
// to 40 to 240 BPM whatever range the parameter has.
constexpr FieldAccessor internalTempoAccessor {
    [] (Processor& p, const FieldLocation&) { return (float) p.internalTempoBpm; },
    [] (Processor& p, const FieldLocation&, float bpm) { p.internalTempoBpm = (double) juce::jlimit (40.0f, 240.0f, bpm); }
};

constexpr FieldAccessor masterVolumeAccessor {
    [] (Processor& p, const FieldLocation&) { return p.masterVolume; },
    [] (Processor& p, const FieldLocation&, float v) { p.masterVolume = juce::jlimit (0.0f, 1.0f, v); }
};

constexpr FieldAccessor swingAccessor {
    [] (Processor& p, const FieldLocation&) { return p.swing; },
    [] (Processor& p, const FieldLocation&, float v) { p.swing = juce::jlimit (0.0f, 1.0f, v); }
};

constexpr FieldAccessor dynamicEnabledAccessor {
    [] (Processor& p, const FieldLocation&) { return asSwitch (p.kitDynamics.dynamicEnabled); },
    [] (Processor& p, const FieldLocation&, float on) { p.kitDynamics.dynamicEnabled = isOn (on); }
};

constexpr FieldAccessor dynamicOverallAmountAccessor {
    [] (Processor& p, const FieldLocation&) { return p.kitDynamics.dynamicOverallAmount; },
    [] (Processor& p, const FieldLocation&, float v) { p.kitDynamics.dynamicOverallAmount = juce::jlimit (0.0f, 1.0f, v); }
};

// Every voice lists three noise types, but only the snare and the clap have the looped one.
constexpr FieldAccessor noiseTypeAccessor {
    [] (Processor& p, const FieldLocation& l) { return (float) voiceAt (p, l).noiseType; },
    [] (Processor& p, const FieldLocation& l, float index)
    {
        // The limit depends on the voice, so the stored index can be lower than the requested one.
        // Choosing index 2 on voice 0 stores 1; the parameter still stands at 2 until
        // settleParametersToState moves it back.
        const auto highest = (l.index == 1 || l.index == 4) ? 2 : 1;
        voiceAt (p, l).noiseType = juce::jlimit (0, highest, (int) index);
    }
};

// The snare's wires are driven by its noise FM, so the two fields move together.
constexpr FieldAccessor noiseFmAccessor {
    [] (Processor& p, const FieldLocation& l) { return voiceAt (p, l).noiseFmAmount; },
    [] (Processor& p, const FieldLocation& l, float v)
    {
        auto& voice = voiceAt (p, l);
        voice.noiseFmAmount = v;
        // Only noiseFmAmount is read back, so a snareWires value changed on its own never shows in
        // the parameter.
        if (l.index == 1)
            voice.snareWires = v;
    }
};

// hardSync 0 is the synced setting, so the switch is on exactly when the field is 0.
constexpr FieldAccessor hardSyncAccessor {
    [] (Processor& p, const FieldLocation& l) { return asSwitch (voiceAt (p, l).hardSync == 0); },
    [] (Processor& p, const FieldLocation& l, float on) { voiceAt (p, l).hardSync = isOn (on) ? 0 : 1; }
};

// Only index 1 selects target 1 and any other index gives 0, whereas the dirt placement row treats
// every index above 0 as 1.
constexpr FieldAccessor contourTargetAccessor {
    [] (Processor& p, const FieldLocation& l) { return (float) voiceAt (p, l).contourTarget; },
    [] (Processor& p, const FieldLocation& l, float index) { voiceAt (p, l).contourTarget = (int) index == 1 ? 1 : 0; }
};

constexpr FieldAccessor dirtPlacementAccessor {
    [] (Processor& p, const FieldLocation& l) { return (float) voiceAt (p, l).dirtPlacement; },
    [] (Processor& p, const FieldLocation& l, float index) { voiceAt (p, l).dirtPlacement = index > 0.0f ? 1 : 0; }
};

// A shorter lane may cut through a glued roll region, so the whole pattern is re-settled
// against the current bar grid after every length change.
constexpr FieldAccessor laneLengthAccessor {
    [] (Processor& p, const FieldLocation& l) { return (float) (juce::jlimit (1, maxStepsPerLane, laneAt (p, l).activeLength) - 1); },
    [] (Processor& p, const FieldLocation& l, float index)
    {
        // The choice index counts from 0 and the length from 1, so index 15 stores a length of 16.
        // Clamping before adding 1 keeps the length between 1 and maxStepsPerLane. The getter
        // reverses this and clamps first, so a stored length of 0 reads as index 0 rather than -1.
        laneAt (p, l).activeLength = juce::jlimit (0, maxStepsPerLane - 1, (int) index) + 1;
        const auto grid = sequencer::makeBarGrid (p.internalTimeSignatureNumerator, p.internalTimeSignatureDenominator);
        // This has to follow the length write, because it works on the pattern as it now stands.
        // It touches the whole pattern, not just this lane, so the caller must hold stateLock, as
        // the apply paths below do.
        PLOVEKAudioProcessor::sanitisePatternRollRegions (p.pattern, grid.stepsPerBar);
    }
};

// Nine levels, 0 to 8, stored exactly as the choice index.
constexpr FieldAccessor laneComplexityAccessor {
    [] (Processor& p, const FieldLocation& l) { return (float) laneAt (p, l).complexity; },
    [] (Processor& p, const FieldLocation& l, float index) { laneAt (p, l).complexity = juce::jlimit (0, 8, (int) index); }
};

// Mute and solo exclude each other: switching one on clears the other.
constexpr FieldAccessor laneMuteAccessor {
    [] (Processor& p, const FieldLocation& l) { return asSwitch (laneAt (p, l).muted); },
    [] (Processor& p, const FieldLocation& l, float on)
    {
        auto& lane = laneAt (p, l);
        lane.muted = isOn (on);
        // Only switching on touches the other flag; switching mute off leaves solo as it was. The
        // solo parameter is not updated here, which is why both rows are marked followsState in
        // makeBoolBinding.
        if (lane.muted)
            lane.solo = false;
    }
};

constexpr FieldAccessor laneSoloAccessor {
    [] (Processor& p, const FieldLocation& l) { return asSwitch (laneAt (p, l).solo); },
    [] (Processor& p, const FieldLocation& l, float on)
    {
        auto& lane = laneAt (p, l);
        lane.solo = isOn (on);
        // When both parameters are on and all bindings are applied in turn, the later write wins.
        // With mute bound before solo, mute sets muted and clears solo, then solo sets solo and
        // clears muted, so the lane ends up soloed.
        if (lane.solo)
            lane.muted = false;
    }
};

constexpr FieldAccessor stepOnAccessor {
    [] (Processor& p, const FieldLocation& l) { return asSwitch (stepAt (p, l).active); },
    [] (Processor& p, const FieldLocation& l, float on) { stepAt (p, l).active = isOn (on); }
};

// Indexed by Field.
constexpr std::array<FieldAccessor, numFields> fieldAccessors {
    sequencerModeAccessor,
    internalTempoAccessor,
    masterVolumeAccessor,
    swingAccessor,
    dynamicEnabledAccessor,
    dynamicOverallAmountAccessor,

    voiceChoice<&DrumVoiceState::osc1Waveform, 3>(),
    voiceIntSwitch<&DrumVoiceState::osc1Quant>(),
    voiceFloat<&DrumVoiceState::osc1Frequency>(),
    voiceChoice<&DrumVoiceState::osc2Waveform, 3>(),
    voiceIntSwitch<&DrumVoiceState::osc2Quant>(),
    voiceFloat<&DrumVoiceState::osc2Frequency>(),
    noiseTypeAccessor,
    voiceFloat<&DrumVoiceState::fmAmount>(),
    noiseFmAccessor,
    hardSyncAccessor,
    voiceFloat<&DrumVoiceState::blendOsc1>(),
    voiceFloat<&DrumVoiceState::blendOsc2>(),
    voiceFloat<&DrumVoiceState::blendNoise>(),
    voiceFloat<&DrumVoiceState::metalAmount>(),
    voiceFloat<&DrumVoiceState::textureAmount>(),
    voiceFloat<&DrumVoiceState::clapBody>(),
    voiceFloat<&DrumVoiceState::clapSnap>(),
    voiceFloat<&DrumVoiceState::clapSpread>(),
    voiceBool<&DrumVoiceState::useLegacyCymbalDSP>(),
    voiceBool<&DrumVoiceState::chokeEnabled>(),
    voiceFloat<&DrumVoiceState::masterPitch>(),
    voiceFloat<&DrumVoiceState::masterVolume>(),
    voiceFloat<&DrumVoiceState::masterPan>(),
    voiceFloat<&DrumVoiceState::filterCutoff>(),
    voiceFloat<&DrumVoiceState::filterRes>(),
    voiceFloat<&DrumVoiceState::filterEnvAmount>(),
    voiceChoice<&DrumVoiceState::filterMode, 2>(),
    voiceChoice<&DrumVoiceState::snareFilterTarget, 2>(),
    voiceFloat<&DrumVoiceState::snareOscFilterCutoff>(),
    voiceFloat<&DrumVoiceState::snareOscFilterRes>(),
    voiceChoice<&DrumVoiceState::snareOscFilterMode, 2>(),
    voiceFloat<&DrumVoiceState::snareNoiseFilterCutoff>(),
    voiceFloat<&DrumVoiceState::snareNoiseFilterRes>(),
    voiceChoice<&DrumVoiceState::snareNoiseFilterMode, 2>(),
    envelopeStage<&AdsrSettings::attack>(),
    envelopeStage<&AdsrSettings::decay>(),
    envelopeStage<&AdsrSettings::sustain>(),
    envelopeStage<&AdsrSettings::release>(),
    voiceFloat<&DrumVoiceState::pitchSweepAmount>(),
    voiceFloat<&DrumVoiceState::pitchSweepDecay>(),
    voiceFloat<&DrumVoiceState::pitchSweepCurve>(),
    contourTargetAccessor,
    voiceFloat<&DrumVoiceState::punch>(),
    voiceFloat<&DrumVoiceState::dirtCrust>(),
    voiceFloat<&DrumVoiceState::dirtFuzz>(),
    voiceFloat<&DrumVoiceState::dirtDrive>(),
    dirtPlacementAccessor,

    laneLengthAccessor,
    laneComplexityAccessor,
    laneMuteAccessor,
    laneSoloAccessor,
    laneFloat<&LanePattern::volume>(),
    laneFloat<&LanePattern::pan>(),

    stepOnAccessor,
    stepFloat<&StepData::velocity>(),
    stepFloat<&StepData::pitch>(),
};

// The returned function takes a normalised value and keeps a reference to the parameter. With
// notifyHost false it calls setValue, which changes the parameter without telling its listeners;
// that makes it usable while stateLock is held.
std::function<void (float, bool)> makePush (juce::AudioProcessorParameter& parameter)
{
    return [&parameter] (float value, bool notifyHost)
    {
        if (notifyHost)
            parameter.setValueNotifyingHost (value);
        else
            parameter.setValue (value);
    };
}
} // namespace

EnvelopeSelector getEnvelopeSelector (Envelope envelope)
{
    switch (envelope)
    {
        case Envelope::amp:         return [] (DrumVoiceState& v) -> AdsrSettings& { return v.ampAdsr; };
        case Envelope::noiseAmp:    return [] (DrumVoiceState& v) -> AdsrSettings& { return v.noiseAmpAdsr; };
        case Envelope::filter:      return [] (DrumVoiceState& v) -> AdsrSettings& { return v.filterAdsr; };
        case Envelope::noiseFilter: return [] (DrumVoiceState& v) -> AdsrSettings& { return v.noiseFilterAdsr; };
    }
    // Reached only when the argument is not one of the four enumerators; the null result must not
    // be called.
    return nullptr;
}

// The enum value is the table position, so the rows of fieldAccessors must stay in exactly the
// order of Field. A new field needs its row in the same place: std::array accepts too few
// initialisers, which would leave null function pointers at the end. The table is constant and
// lives as long as the program, so bindings can keep pointers into it.
const FieldAccessor& getFieldAccessor (Field field)
{
    return fieldAccessors[(size_t) field];
}

PLOVEKAudioProcessor::AutomationBinding makeFloatBinding (Processor& processor, juce::AudioParameterFloat& parameter,
                                                          Field field, FieldLocation location)
{
    const auto* accessor = &getFieldAccessor (field);
    PLOVEKAudioProcessor::AutomationBinding binding;
    binding.parameter = &parameter;
    // The accessor pointer and the location are captured by copy, the processor and the parameter
    // by reference. The closure takes no lock itself; its caller holds stateLock around it.
    binding.applyToState = [&processor, &parameter, accessor, location] { accessor->write (processor, location, parameter.get()); };
    // The accessor returns the plain value, and convertTo0to1 turns it into the normalised form
    // that getValue() and the push function use.
    binding.readFromState = [&processor, &parameter, accessor, location] { return parameter.convertTo0to1 (accessor->read (processor, location)); };
    binding.pushToHost = makePush (parameter);
    return binding;
}

PLOVEKAudioProcessor::AutomationBinding makeChoiceBinding (Processor& processor, juce::AudioParameterChoice& parameter,
                                                           Field field, FieldLocation location)
{
    const auto* accessor = &getFieldAccessor (field);
    PLOVEKAudioProcessor::AutomationBinding binding;
    binding.parameter = &parameter;
    binding.applyToState = [&processor, &parameter, accessor, location] { accessor->write (processor, location, (float) parameter.getIndex()); };
    // followsState marks rows where a write may leave the state at odds with a parameter, so that
    // the parameter has to be corrected from the state.
    binding.followsState = field == Field::noiseType;   // only the snare and the clap have the third type
    binding.readFromState = [&processor, &parameter, accessor, location]
    {
        // The divisor is the highest index, at least 1 so that a list with a single choice does
        // not divide by zero. With four choices, index 2 gives 2 / 3, about 0.667. The stored
        // index is clamped first, so an out-of-range one still gives a value from 0 to 1.
        const auto highest = (float) std::max (1, parameter.choices.size() - 1);
        return juce::jlimit (0.0f, highest, accessor->read (processor, location)) / highest;
    };
    binding.pushToHost = makePush (parameter);
    return binding;
}

PLOVEKAudioProcessor::AutomationBinding makeBoolBinding (Processor& processor, juce::AudioParameterBool& parameter,
                                                         Field field, FieldLocation location)
{
    const auto* accessor = &getFieldAccessor (field);
    PLOVEKAudioProcessor::AutomationBinding binding;
    binding.parameter = &parameter;
    binding.applyToState = [&processor, &parameter, accessor, location] { accessor->write (processor, location, asSwitch (parameter.get())); };
    // Mute and solo can each clear the other, so either parameter may have to follow a write made
    // through its partner.
    binding.followsState = field == Field::laneMute || field == Field::laneSolo;
    binding.readFromState = [&processor, accessor, location] { return asSwitch (accessor->read (processor, location) != 0.0f); };
    binding.pushToHost = makePush (parameter);
    return binding;
}
} // namespace tamzo::automation

//==============================================================================
namespace
{
// Applies to normalised values. Neighbouring floats between 0.5 and 1 lie about 6e-8 apart, so a
// rounding difference of one step counts as equal and two steps count as a change.
constexpr float unchangedTolerance = 1.0e-7f;
// Size of the fixed buffer in the range sync, which therefore needs no allocation. A range still
// longer than this after trimming is not synced at all, rather than in part.
constexpr size_t maxRangeSyncCount = 256;

// NaN on either side counts as a change, so a broken value is always overwritten.
bool differsFrom (float current, float wanted) noexcept
{
    // The negated form matters: a comparison with NaN is false, so the negation makes it true.
    // Writing it as a plain greater-than would treat NaN as unchanged.
    return ! (std::abs (current - wanted) <= unchangedTolerance);
}

// Float fields compare unequal also when either side is NaN. The roll fields have no
// parameters and are left out.
bool differsFrom (const tamzo::StepData& a, const tamzo::StepData& b) noexcept
{
    return a.active != b.active || a.velocity != b.velocity || a.pitch != b.pitch;
}
} // namespace

// Brings every parameter in line with the state. It takes one snapshot of all bindings under the
// lock, then pushes only the values that differ, with or without telling the host.
void PLOVEKAudioProcessor::syncAutomationParametersFromState (bool notifyHost)
{
    std::vector<float> values;
    // Reserving before the lock is taken means push_back does not allocate while the spin lock is
    // held.
    values.reserve (automationBindings.size());

    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        for (auto& binding : automationBindings)
            values.push_back (binding.readFromState());
    }

    // Pushing with notification calls straight back into parameterValueChanged and the
    // host, so it happens only after the lock is released.
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto& binding = automationBindings[i];
        const auto value = values[i];

        // Bindings without a parameter are skipped here and not in the reading loop, so values[i]
        // keeps matching automationBindings[i].
        if (binding.parameter == nullptr || ! differsFrom (binding.parameter->getValue(), value))
            continue;

        if (notifyHost)
        {
            // The marker names this processor, the binding and the value for just as long as the
            // push runs, since the callbacks arrive inside that call. The earlier marker is put
            // back instead of being cleared, so a nested push does not wipe out the outer one.
            const auto previous = presetParameterNotification;
            presetParameterNotification = { this, (int) i, value };
            binding.pushToHost (value, true);
            presetParameterNotification = previous;
        }
        else
        {
            binding.pushToHost (value, false);
        }
    }
}

// Pushes a run of neighbouring bindings from state to host, always with notification. It takes
// stateLock itself and juce::SpinLock is not re-entrant, so it must not be called with that lock
// held.
void PLOVEKAudioProcessor::syncAutomationBindingRangeFromState (AutomationBindingRange range)
{
    const auto numBindings = automationBindings.size();
    if (range.count == 0 || range.start >= numBindings)
        return;

    // Trims a range that runs past the end: with 100 bindings, start 98 and count 3 leave 2. The
    // subtraction cannot wrap, because start was just checked to be below numBindings.
    const auto count = std::min (range.count, numBindings - range.start);
    if (count > maxRangeSyncCount)
        return;

    // One hold of the lock for the whole range, so the pushed values are one consistent picture.
    std::array<float, maxRangeSyncCount> values {};
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        for (size_t i = 0; i < count; ++i)
            values[i] = automationBindings[range.start + i].readFromState();
    }

    for (size_t i = 0; i < count; ++i)
    {
        auto& binding = automationBindings[range.start + i];
        auto* parameter = binding.parameter;

        if (parameter == nullptr || ! differsFrom (parameter->getValue(), values[i]))
            continue;

        // Each changed parameter gets a gesture of its own, opened only after the check above, so
        // unchanged parameters send the host nothing and every begin has its end.
        parameter->beginChangeGesture();
        binding.pushToHost (values[i], true);
        parameter->endChangeGesture();
    }
}

// The two patterns only decide which bindings to sync; the values pushed are read again from the
// live state. The edit must therefore already be in the state when this is called.
void PLOVEKAudioProcessor::syncChangedLaneAutomationParametersFromState (int lane, const LanePattern& before,
                                                                         const LanePattern& after)
{
    // Any lane outside the valid range lands on the last one: -1 becomes the largest unsigned int
    // and is then cut to numVoices - 1.
    const auto laneIndex = std::min<size_t> ((unsigned int) lane, (size_t) numVoices - 1);
    const auto laneStart = laneBindingRanges[laneIndex].start;
    const auto stepStart = laneStepBindingStart[laneIndex];

    const auto syncOne = [this] (size_t index) { syncAutomationBindingRangeFromState ({ index, 1 }); };

    // The offsets 0 to 5 rely on the lane's bindings being laid out as length, complexity, mute,
    // solo, volume, pan. Changing that order means changing these numbers too.
    if (before.activeLength != after.activeLength)  syncOne (laneStart);
    if (before.complexity != after.complexity)      syncOne (laneStart + 1);
    if (before.muted != after.muted)                syncOne (laneStart + 2);
    if (before.solo != after.solo)                  syncOne (laneStart + 3);
    if (before.volume != after.volume)              syncOne (laneStart + 4);
    if (before.pan != after.pan)                    syncOne (laneStart + 5);

    // Each step owns three neighbouring bindings, on, velocity and pitch, so step 5 starts at
    // stepStart + 15. All three are passed in one range and read under one lock; those that did
    // not change are dropped by the range sync.
    for (size_t s = 0; s < (size_t) tamzo::maxStepsPerLane; ++s)
        if (differsFrom (before.steps[s], after.steps[s]))
            syncAutomationBindingRangeFromState ({ stepStart + 3 * s, 3 });
}

// Sets one parameter from a normalised value and carries the result through to the state. With a
// lane soloed, setting its mute to 1 pushes mute, applies it, which clears solo in the state,
// settles the solo parameter to 0 and then tells the host about that second change.
void PLOVEKAudioProcessor::setAutomationGestureValue (size_t index, float value)
{
    if (index >= automationBindings.size() || automationBindings[index].parameter == nullptr)
        return;

    auto& binding = automationBindings[index];
    // The push comes before the lock, because notifying the host calls back into this processor.
    binding.pushToHost (juce::jlimit (0.0f, 1.0f, value), true);

    // The apply reads the parameter's stored value, so the state gets the snapped plain value.
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        binding.applyToState();
        // Settling under the same hold of the lock means no other lock holder can change the state
        // between the write and the correction.
        settleParametersToState();
    }

    notifyHostOfSettledParameters();
    sendChangeMessage();
}

// Writes all parameters into the state, the opposite direction to
// syncAutomationParametersFromState. Bindings are applied in list order, which decides the outcome
// for rows that affect each other.
void PLOVEKAudioProcessor::applyAllAutomationBindingsToState()
{
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);

        // Every binding is written now, so nothing is pending any more; a host change that comes
        // in meanwhile marks itself again.
        for (size_t word = 0; word < pendingParameterWordCount && pendingParameterBits != nullptr; ++word)
            pendingParameterBits[word].store (0);

        for (auto& binding : automationBindings)
            if (binding.applyToState != nullptr)
                binding.applyToState();
        settleParametersToState();
    }
    notifyHostOfSettledParameters();
}

// Corrects the parameters listed in stateFollowingBindings wherever the state holds something
// else. The caller must hold stateLock; it is not taken here, because both callers already have it
// and a second attempt on the same thread would never return.
void PLOVEKAudioProcessor::settleParametersToState() noexcept
{
    for (const auto i : stateFollowingBindings)
    {
        auto& binding = automationBindings[i];
        // One bit per binding, 64 to a word: binding 70 is bit 6 of word 1.
        const auto bit = std::uint64_t { 1 } << (i % 64);

        // A host value that has not been applied yet is left for its own write.
        if (binding.parameter == nullptr || pendingParameterBits == nullptr || (pendingParameterBits[i / 64].load() & bit) != 0)
            continue;

        const auto stored = binding.readFromState();
        if (! differsFrom (binding.parameter->getValue(), stored))
            continue;

        binding.pushToHost (stored, false);
        // The bit is set after the parameter has its new value, because
        // notifyHostOfSettledParameters clears the bit first and then reads the parameter.
        settledParameterBits[i / 64].fetch_or (bit);
        guiRefreshPending.store (true);
    }
}

// Reports the corrections that settleParametersToState made silently. Listeners run inside these
// calls, so it must be called after stateLock is released.
void PLOVEKAudioProcessor::notifyHostOfSettledParameters()
{
    if (settledParameterBits == nullptr)
        return;

    for (size_t word = 0; word < pendingParameterWordCount; ++word)
    {
        // The exchange takes and clears the whole word in one atomic step, so a bit set after it
        // stays for the next call instead of being lost.
        auto bits = settledParameterBits[word].exchange (0);
        while (bits != 0)
        {
            // Visits the set bits from the lowest up. For bits 101000 in word 1, the count of
            // trailing zeros is 3, giving binding 67; clearing the lowest bit leaves 100000,
            // giving binding 69. The builtin is undefined for 0, which the loop condition rules
            // out.
            const auto i = word * 64 + (size_t) __builtin_ctzll (bits);
            bits &= bits - 1;

            // The last word may have more bits than there are bindings, hence the range check.
            auto* parameter = i < automationBindings.size() ? automationBindings[i].parameter : nullptr;
            if (parameter == nullptr)
                continue;

            // The state already holds this value: the echo must not mark it pending again.
            const auto value = parameter->getValue();
            const auto previous = presetParameterNotification;
            presetParameterNotification = { this, (int) i, value };
            parameter->beginChangeGesture();
            // Only the message is sent, since the parameter already holds the value; setting it
            // again is not needed.
            parameter->sendValueChangedMessageToListeners (value);
            parameter->endChangeGesture();
            presetParameterNotification = previous;
        }
    }
}
