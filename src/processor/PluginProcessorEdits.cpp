/*
 * Changes and reads the drum settings and step pattern that the audio thread also uses, and keeps
 * the host's parameters in line with them. Voice and pattern edits change the state first, under
 * stateLock, and then push the affected binding ranges out to the host. A mutation runs the other
 * way: it sets host parameters first and lets the bindings carry the values into the state.
 * Operations that need the bar length ask for the timing status before they take the lock, because
 * that query takes the same lock and a juce::SpinLock is not re-entrant.
 */
#include "processor/PluginProcessor.h"

#include "factory/FactoryPreset.h"
#include "mutation/DrumMutationEngine.h"
#include "mutation/DrumMutationRules.h"

#include <array>
#include <cmath>

// The GUI's only ways into the live sound and pattern. Each edit holds stateLock just for the
// change itself and publishes to the host only after leaving it: the syncs read the state again
// under the lock and notify the host, which must never happen while the audio thread could be
// spinning on its try-lock.

namespace
{
using StepData = PLOVEKAudioProcessor::StepData;
using LanePattern = PLOVEKAudioProcessor::LanePattern;

constexpr int lastLane = tamzo::numVoices - 1;

// Out-of-range lanes land on the nearest valid one, so -1 edits the kick rather than indexing
// outside the arrays.
int clampLane (int index) noexcept
{
    return juce::jlimit (0, lastLane, index);
}

// Steps of one shown bar: the bar grid caps at 28, and a broken status still shows one step.
int stepsOfOneBar (int stepsPerBar) noexcept
{
    // Because the result is at least 1, it can serve as a divisor in pageOffsetFor.
    return stepsPerBar < 1 ? 1 : std::min (stepsPerBar, 28);
}

// The first step of the bar on show: the second bar is shown while the clock is in it.
int pageOffsetFor (int stepsPerBar, int patternBars, int displayedStep) noexcept
{
    // With 16 steps per bar and two bars the total is 32, so a displayed step of 20 gives position
    // 20 and an offset of 16, while step 5 gives offset 0.
    const auto total = stepsOfOneBar (stepsPerBar) * (patternBars >= 2 ? 2 : 1);
    // The second modulo keeps the position non-negative, since C++ gives a negative remainder for
    // a negative step: -1 of 32 becomes 31, not -1.
    const auto position = ((displayedStep % total) + total) % total;
    return (patternBars >= 2 && position >= stepsPerBar) ? stepsPerBar : 0;
}

//==============================================================================
// How likely the pattern generator sets a step, by lane and position in the bar.
// A position matches the listed positions first, then the second rule (e mod m == r), else elsewhere.
struct LaneDensity
{
    std::array<int, 4> positions;  // -1 = unused
    // Probabilities run from 0 to 1 and are compared with one uniform draw per step.
    float atPositions;
    int secondModulo;              // 0 = no second rule
    int secondRemainder;
    float atSecond;
    float elsewhere;
};

// Rows are indexed by lane number, so their order must stay that of laneDisplayNames and of the
// cases in complexityAddsStep.
constexpr std::array<LaneDensity, tamzo::numVoices> laneDensities {{
    // positions               p      mod  rem  p      elsewhere
    { { 0, 4, 8, 12 },         0.90f, 4,   2,   0.25f, 0.08f },   // kick
    { { 4, 12, -1, -1 },       0.92f, 8,   6,   0.22f, 0.06f },   // snare
    { { -1, -1, -1, -1 },      0.0f,  2,   0,   0.75f, 0.38f },   // closed hat: every even position
    { { 3, 7, 11, 15 },        0.26f, 0,   0,   0.0f,  0.04f },   // open hat
    { { 4, 12, -1, -1 },       0.55f, 0,   0,   0.0f,  0.07f },   // clap
    { { 10, 14, -1, -1 },      0.30f, 0,   0,   0.0f,  0.05f },   // tom 1
    { { 6, 12, -1, -1 },       0.28f, 0,   0,   0.0f,  0.05f },   // tom 2
    { { 7, 14, -1, -1 },       0.24f, 0,   0,   0.0f,  0.04f },   // tom 3
    { { 0, -1, -1, -1 },       0.24f, 0,   0,   0.0f,  0.03f },   // crash
}};

// Takes a lane that is already in range and a position counted from the start of the bar. For the
// kick, position 4 is listed and gives 0.90, position 6 leaves remainder 2 modulo 4 and gives
// 0.25, and position 5 falls through to 0.08.
float stepProbability (int lane, int position) noexcept
{
    const auto& row = laneDensities[(size_t) lane];

    // An unused entry of -1 cannot match, because positions are never negative.
    for (auto p : row.positions)
        if (p == position)
            return row.atPositions;

    // The test for a positive modulo has to come first, as a remainder by 0 is undefined.
    if (row.secondModulo > 0 && position % row.secondModulo == row.secondRemainder)
        return row.atSecond;

    return row.elsewhere;
}

// Whether a lane's complexity adds step i of a lane of length L.
bool complexityAddsStep (int lane, int complexity, int i, int length) noexcept
{
    // Here i counts from the start of the lane, not of the bar. In a 32-step lane the kick's extra
    // hit for complexity 2 is therefore step 16, and its steps 2, 6, 10 and 14 for complexity 4
    // fall in the first bar only.
    const auto c = complexity;

    // The lowest threshold is 1 and the highest is 5, so complexity 0 adds no steps and levels
    // above 5 add no more than 5 does.
    switch (lane)
    {
        case 0: return (c >= 2 && i == length / 2) || (c >= 4 && (i == 2 || i == 6 || i == 10 || i == 14));
        case 1: return c >= 3 && (i == 6 || i == 14);
        case 2: return (c >= 1 && i % 2 == 1) || (c >= 4 && i % 4 == 0);
        case 3: return c >= 3 && (i == 3 || i == 11);
        case 4: return (c >= 2 && (i == 4 || i == 12)) || (c >= 5 && i == 8);
        case 5:
        case 6:
        // Fills at the end of the lane: with 16 steps, complexity 3 adds step 14 and complexity 5
        // also adds step 15. In a one-step lane length - 2 is -1 and matches nothing.
        case 7: return (c >= 3 && i == length - 2) || (c >= 5 && i == length - 1);
        case 8: return c >= 4 && i == 8;
        default: return false;
    }
}

//==============================================================================
// The drum settings a mutation may read, in the order the engine receives them.
enum class VoiceField
{
    osc1Waveform, osc1Quant, osc1Frequency, osc2Waveform, osc2Frequency, noiseType, fmAmount, noiseFmAmount,
    masterPitch, blendOsc1, blendOsc2, blendNoise, metalAmount, textureAmount, clapBody, clapSnap, clapSpread,
    filterCutoff, filterRes, filterEnvAmount, filterMode, snareFilterTarget, snareOscFilterCutoff,
    snareOscFilterRes, snareNoiseFilterCutoff, snareNoiseFilterRes, ampDecay, pitchSweepAmount,
    pitchSweepDecay, noiseAmpDecay, punch, hardSync, dirtCrust, dirtFuzz, dirtDrive, dirtPlacement,
    useLegacyCymbalDSP
};

// Limits a row of currentValueRows to the lanes it applies to. Each lane belongs to exactly one of
// the two restricted sets.
enum class LaneSet
{
    all,
    metalVoices,  // closed hat, open hat, clap, crash
    fuzzVoices    // kick, snare, toms
};

struct CurrentValueRow
{
    // Combined with the lane's display name to form the parameter id, so a changed spelling here
    // changes the id handed to the mutation engine.
    const char* suffix;
    VoiceField field;
    LaneSet lanes;
};

// The array size is written out, so adding a setting means raising it, adding the enumerator and
// adding a case to normalisedValue. Removing a row without lowering the size would leave an empty
// last row with a null suffix.
constexpr std::array<CurrentValueRow, 37> currentValueRows {{
    { "OSC 1 Waveform", VoiceField::osc1Waveform, LaneSet::all },
    { "OSC 1 Quantize", VoiceField::osc1Quant, LaneSet::all },
    { "OSC 1 Frequency", VoiceField::osc1Frequency, LaneSet::all },
    { "OSC 2 Waveform", VoiceField::osc2Waveform, LaneSet::all },
    { "OSC 2 Frequency", VoiceField::osc2Frequency, LaneSet::all },
    { "Noise Type", VoiceField::noiseType, LaneSet::all },
    { "FM", VoiceField::fmAmount, LaneSet::all },
    { "Noise FM", VoiceField::noiseFmAmount, LaneSet::all },
    { "Pitch", VoiceField::masterPitch, LaneSet::all },
    { "Blend OSC 1", VoiceField::blendOsc1, LaneSet::all },
    { "Blend OSC 2", VoiceField::blendOsc2, LaneSet::all },
    { "Blend Noise", VoiceField::blendNoise, LaneSet::all },
    { "Metal", VoiceField::metalAmount, LaneSet::metalVoices },
    { "Texture Amount", VoiceField::textureAmount, LaneSet::all },
    { "Clap Body", VoiceField::clapBody, LaneSet::all },
    { "Clap Snap", VoiceField::clapSnap, LaneSet::all },
    { "Clap Spread", VoiceField::clapSpread, LaneSet::all },
    { "Filter Cutoff", VoiceField::filterCutoff, LaneSet::all },
    { "Filter Res", VoiceField::filterRes, LaneSet::all },
    { "Filter Env Amount", VoiceField::filterEnvAmount, LaneSet::all },
    { "Filter Mode", VoiceField::filterMode, LaneSet::all },
    { "Snare Filter Target", VoiceField::snareFilterTarget, LaneSet::all },
    { "Snare OSC Filter Cutoff", VoiceField::snareOscFilterCutoff, LaneSet::all },
    { "Snare OSC Filter Res", VoiceField::snareOscFilterRes, LaneSet::all },
    { "Snare Noise Filter Cutoff", VoiceField::snareNoiseFilterCutoff, LaneSet::all },
    { "Snare Noise Filter Res", VoiceField::snareNoiseFilterRes, LaneSet::all },
    { "Amp Decay", VoiceField::ampDecay, LaneSet::all },
    { "Pitch Sweep Amount", VoiceField::pitchSweepAmount, LaneSet::all },
    { "Pitch Sweep Decay", VoiceField::pitchSweepDecay, LaneSet::all },
    { "Noise Amp Decay", VoiceField::noiseAmpDecay, LaneSet::all },
    { "Punch", VoiceField::punch, LaneSet::all },
    { "Hard Sync", VoiceField::hardSync, LaneSet::all },
    { "Dirt Crust", VoiceField::dirtCrust, LaneSet::all },
    { "Fuzz", VoiceField::dirtFuzz, LaneSet::fuzzVoices },
    { "Drive", VoiceField::dirtDrive, LaneSet::all },
    { "Dirt Placement", VoiceField::dirtPlacement, LaneSet::all },
    { "Cymbal Legacy Mode", VoiceField::useLegacyCymbalDSP, LaneSet::all },
}};

// Used to build parameter ids, not only for display, so these spellings matter as much as the
// suffixes above.
constexpr std::array<const char*, tamzo::numVoices> laneDisplayNames {
    "Kick", "Snare", "HH", "HH Open", "Clap", "Tom 1", "Tom 2", "Tom 3", "Crash"
};

// A lane gets either the metal row or the fuzz row, so every drum ends up with 36 of the 37 rows.
bool laneHas (LaneSet set, int lane) noexcept
{
    switch (set)
    {
        case LaneSet::metalVoices: return lane == 2 || lane == 3 || lane == 4 || lane == 8;
        case LaneSet::fuzzVoices: return lane == 0 || lane == 1 || lane == 5 || lane == 6 || lane == 7;
        case LaneSet::all: break;
    }
    return true;
}

// A setting as its host parameter's normalised value: choices over their last index,
// the sweep over its 48 semitones, Hard Sync on when the oscillators are synced.
float normalisedValue (const PLOVEKAudioProcessor::DrumVoiceState& v, VoiceField field) noexcept
{
    // Integer choices are divided by their last index: waveform 2 of 0 to 3 becomes about 0.67,
    // and noise type 1 of 0 to 2 becomes 0.5. A pitch sweep of 12 semitones becomes 0.25. Nothing
    // is clamped here; collectCurrentValues does that.
    switch (field)
    {
        case VoiceField::osc1Waveform: return (float) v.osc1Waveform / 3.0f;
        case VoiceField::osc1Quant: return (float) v.osc1Quant;
        case VoiceField::osc1Frequency: return v.osc1Frequency;
        case VoiceField::osc2Waveform: return (float) v.osc2Waveform / 3.0f;
        case VoiceField::osc2Frequency: return v.osc2Frequency;
        case VoiceField::noiseType: return (float) v.noiseType * 0.5f;
        case VoiceField::fmAmount: return v.fmAmount;
        case VoiceField::noiseFmAmount: return v.noiseFmAmount;
        case VoiceField::masterPitch: return v.masterPitch;
        case VoiceField::blendOsc1: return v.blendOsc1;
        case VoiceField::blendOsc2: return v.blendOsc2;
        case VoiceField::blendNoise: return v.blendNoise;
        case VoiceField::metalAmount: return v.metalAmount;
        case VoiceField::textureAmount: return v.textureAmount;
        case VoiceField::clapBody: return v.clapBody;
        case VoiceField::clapSnap: return v.clapSnap;
        case VoiceField::clapSpread: return v.clapSpread;
        case VoiceField::filterCutoff: return v.filterCutoff;
        case VoiceField::filterRes: return v.filterRes;
        case VoiceField::filterEnvAmount: return v.filterEnvAmount;
        case VoiceField::filterMode: return (float) v.filterMode * 0.5f;
        case VoiceField::snareFilterTarget: return (float) v.snareFilterTarget * 0.5f;
        case VoiceField::snareOscFilterCutoff: return v.snareOscFilterCutoff;
        case VoiceField::snareOscFilterRes: return v.snareOscFilterRes;
        case VoiceField::snareNoiseFilterCutoff: return v.snareNoiseFilterCutoff;
        case VoiceField::snareNoiseFilterRes: return v.snareNoiseFilterRes;
        case VoiceField::ampDecay: return v.ampAdsr.decay;
        case VoiceField::pitchSweepAmount: return v.pitchSweepAmount / 48.0f;
        case VoiceField::pitchSweepDecay: return v.pitchSweepDecay;
        case VoiceField::noiseAmpDecay: return v.noiseAmpAdsr.decay;
        case VoiceField::punch: return v.punch;
        // Inverted on purpose of the mapping: a stored 0 is reported as 1.0, and any other value
        // as 0.0.
        case VoiceField::hardSync: return v.hardSync == 0 ? 1.0f : 0.0f;
        case VoiceField::dirtCrust: return v.dirtCrust;
        case VoiceField::dirtFuzz: return v.dirtFuzz;
        case VoiceField::dirtDrive: return v.dirtDrive;
        case VoiceField::dirtPlacement: return (float) v.dirtPlacement;
        case VoiceField::useLegacyCymbalDSP: return v.useLegacyCymbalDSP ? 1.0f : 0.0f;
    }
    return 0.0f;
}

// The drum's present settings keyed by the ids the mutation engine gives them, which are the
// ids of their host parameters.
std::vector<DrumMutationValue> collectCurrentValues (const PLOVEKAudioProcessor::DrumVoiceState& voice, int lane)
{
    // Works on a copy of the voice and allocates both the vector and the id strings, which is why
    // the caller runs it after releasing stateLock.
    std::vector<DrumMutationValue> values;
    values.reserve (currentValueRows.size());

    const juce::String laneName (laneDisplayNames[(size_t) lane]);

    // Rows that do not apply to this lane are left out altogether rather than sent with a value of
    // 0.
    for (const auto& row : currentValueRows)
        if (laneHas (row.lanes, lane))
            values.push_back ({ tamzo::mutation::makeVoiceParameterId (laneName, row.suffix),
                                juce::jlimit (0.0f, 1.0f, normalisedValue (voice, row.field)) });

    return values;
}
} // namespace

//==============================================================================
void PLOVEKAudioProcessor::updateDrumVoiceState (int voiceIndex, const std::function<void (DrumVoiceState&)>& edit)
{
    const auto v = clampLane (voiceIndex);
    {
        // The callback runs while the lock is held. It must be short and must not call anything
        // that takes stateLock, such as getSequencerTimingStatus, or this thread would spin
        // forever. While it runs, an audio block that fails its try-lock plays from its cached
        // state.
        const juce::SpinLock::ScopedLockType lock (stateLock);
        edit (voiceStates[(size_t) v]);

        // Only the cymbal-like voices and the clap have a metal stage; nobody else may carry an amount.
        if (! (v == 2 || v == 3 || v == 4 || v == 8))
            voiceStates[(size_t) v].metalAmount = 0.0f;
    }

    // Runs after the metal amount has been cleared, so the host is given the corrected value and
    // not what the callback wrote.
    syncAutomationBindingRangeFromState (voiceBindingRanges[(size_t) v]);
    sendChangeMessage();
}

PLOVEKAudioProcessor::LanePattern PLOVEKAudioProcessor::getDisplayedLanePattern (int laneIndex) const
{
    // Returns a copy of one lane cut down to the visible bar, with the bar's first step moved to
    // index 0. Edits to this copy never reach the live pattern; updateDisplayedLanePattern is the
    // way back in.
    const auto lane = clampLane (laneIndex);
    const auto stepsPerBar = getSequencerTimingStatus().stepsPerBar;
    const auto shownStep = displayedStep.load();

    LanePattern source;
    int offset = 0;
    {
        // The offset and the lane are read under one lock, so the bar count used for the page
        // belongs to the same pattern as the steps. Building the page needs no lock.
        const juce::SpinLock::ScopedLockType lock (stateLock);
        offset = pageOffsetFor (stepsPerBar, pattern.patternBars, shownStep);
        source = pattern.lanes[(size_t) lane];
    }

    auto page = source;
    const auto shown = juce::jlimit (0, tamzo::maxStepsPerLane, stepsPerBar);

    for (int i = 0; i < tamzo::maxStepsPerLane; ++i)
    {
        const auto from = offset + i;
        // With an offset of 16, page step 0 is lane step 16. Entries past the visible bar, or past
        // the end of the lane's storage, become default steps.
        page.steps[(size_t) i] = (i < shown && from < tamzo::maxStepsPerLane) ? source.steps[(size_t) from] : StepData {};
    }

    // The length is counted from the page start: a 20-step lane in 16-step bars shows 16 on the
    // first page and 4 on the second. A lane that ends before the page gives 0.
    page.activeLength = juce::jlimit (0, std::max (stepsPerBar, 0), source.activeLength - offset);
    return page;
}

void PLOVEKAudioProcessor::updateLanePattern (int laneIndex, const std::function<void (LanePattern&)>& edit)
{
    const auto lane = clampLane (laneIndex);
    const auto stepsPerBar = getSequencerTimingStatus().stepsPerBar;

    LanePattern before, after;
    {
        // Both snapshots are taken inside the same lock as the edit, so their difference holds
        // this edit and the roll clean-up after it, and no change from another thread.
        const juce::SpinLock::ScopedLockType lock (stateLock);
        auto& live = pattern.lanes[(size_t) lane];
        before = live;
        edit (live);
        sanitisePatternRollRegions (pattern, stepsPerBar);
        after = live;
    }

    // The two copies let the sync work from what changed in the lane, after the lock is released.
    syncChangedLaneAutomationParametersFromState (lane, before, after);
}

void PLOVEKAudioProcessor::updateDisplayedLanePattern (int laneIndex,
                                                       const std::function<void (LanePattern&, int, int)>& edit)
{
    const auto lane = clampLane (laneIndex);
    const auto stepsPerBar = getSequencerTimingStatus().stepsPerBar;
    const auto shownStep = displayedStep.load();

    LanePattern before, after;
    {
        // The callback gets the whole live lane plus the first visible step and the bar length,
        // and has to add the offset itself: with 16-step bars and the second one on show, visible
        // step 3 is steps[19]. As in updateLanePattern, it must not take stateLock.
        const juce::SpinLock::ScopedLockType lock (stateLock);
        const auto offset = pageOffsetFor (stepsPerBar, pattern.patternBars, shownStep);
        auto& live = pattern.lanes[(size_t) lane];
        before = live;
        edit (live, offset, stepsPerBar);
        sanitisePatternRollRegions (pattern, stepsPerBar);
        after = live;
    }

    syncChangedLaneAutomationParametersFromState (lane, before, after);
}

// Gathers tempo and meter from the host or from the internal settings and derives the bar length
// from the meter. It takes stateLock itself, so it must not be called with that lock held.
PLOVEKAudioProcessor::SequencerTimingStatus PLOVEKAudioProcessor::getSequencerTimingStatus() const
{
    SequencerTimingStatus status;
    status.timeSignature = { 4, 4 };

    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        status.internalBpm = internalTempoBpm;
        status.internalTimeSignature = { internalTimeSignatureNumerator, internalTimeSignatureDenominator };
    }

    status.pluginHosted = ! isStandaloneWrapper();
    status.hostTempoValid = hostTempoValid.load();
    status.hostTimeSignatureValid = hostTimeSignatureValid.load();

    // Tempo and meter fall back separately: a host that reports a valid tempo but no valid meter
    // gives the host's tempo with the internal meter.
    status.bpm = (status.pluginHosted && status.hostTempoValid) ? hostBpm.load() : status.internalBpm;

    if (status.pluginHosted && status.hostTimeSignatureValid)
    {
        const auto hostDenominator = hostTimeSignatureDenominator.load();
        // The host's meter is reduced to what the grid is given here: numerators 2 to 12 and
        // denominators 2, 4 or 8. A host meter of 15/16 is therefore treated as 12/4.
        status.timeSignature.numerator = juce::jlimit (2, 12, hostTimeSignatureNumerator.load());
        status.timeSignature.denominator = hostDenominator == 2                             ? 2
                                           : (hostDenominator >= 3 && hostDenominator <= 7) ? 4
                                           : hostDenominator == 8                           ? 8
                                                                                            : 4;
    }
    else
    {
        status.timeSignature = status.internalTimeSignature;
    }

    const auto grid = tamzo::sequencer::makeBarGrid (status.timeSignature.numerator, status.timeSignature.denominator);
    status.stepsPerBar = grid.stepsPerBar;
    // Swing groups steps in threes in compound meters and in pairs otherwise.
    status.swingGroupSize = grid.compound ? 3 : 2;
    return status;
}

void PLOVEKAudioProcessor::clearPatternBar (int bar)
{
    const auto stepsPerBar = getSequencerTimingStatus().stepsPerBar;
    // Any bar below 1 means the first and anything else the second. With 16-step bars, bar 1
    // clears steps 16 to 31, as far as the lane's storage reaches.
    const auto first = bar < 1 ? 0 : std::max (stepsPerBar, 1);
    const auto end = std::min (first + stepsOfOneBar (stepsPerBar), tamzo::maxStepsPerLane);

    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        for (auto& lane : pattern.lanes)
            for (int s = first; s < end; ++s)
                lane.steps[(size_t) s] = StepData {};

        sanitisePatternRollRegions (pattern, stepsPerBar);
    }

    // Three step parameters (On, Velocity, Pitch) per cleared step.
    const auto firstSynced = bar < 1 ? 0 : juce::jlimit (0, tamzo::maxStepsPerLane, stepsPerBar);
    // For the second of two 16-step bars, the range starts 48 bindings into each lane's step
    // parameters and covers 48. The limits keep it from running past the lane's last step into
    // bindings that follow.
    const auto stepsSynced = std::max (0, std::min (tamzo::maxStepsPerLane - firstSynced, stepsPerBar));

    for (size_t l = 0; l < (size_t) tamzo::numVoices; ++l)
        syncAutomationBindingRangeFromState ({ laneStepBindingStart[l] + 3 * (size_t) firstSynced, 3 * (size_t) stepsSynced });

    sendChangeMessage();
}

void PLOVEKAudioProcessor::randomisePattern()
{
    // Only the seeding happens here; randomisePatternUsing takes the generator so that a caller
    // with a fixed seed can repeat a result.
    juce::Random random;
    random.setSeedRandomly();
    randomisePatternUsing (random);
}

void PLOVEKAudioProcessor::randomisePatternUsing (juce::Random& random)
{
    // At least 1, because it is used as a divisor for the position in the bar.
    const auto stepsPerBar = std::max (getSequencerTimingStatus().stepsPerBar, 1);

    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        pattern.patternBars = pattern.patternBars >= 2 ? 2 : 1;
        const auto total = stepsOfOneBar (stepsPerBar) * pattern.patternBars;

        for (int l = 0; l < tamzo::numVoices; ++l)
        {
            auto& lane = pattern.lanes[(size_t) l];
            // Clears the full storage, not just the first total steps, so nothing from a longer
            // earlier pattern remains behind the new end.
            lane.steps.fill (StepData {});
            lane.activeLength = total;

            // Three draws per step whether or not it turns on, so a seed maps to one whole pattern.
            for (int j = 0; j < total; ++j)
            {
                // Wrapping by bar gives the second bar the same densities as the first: with
                // 16-step bars, step 20 uses position 4.
                const auto p = stepProbability (l, j % stepsPerBar);
                const auto r1 = random.nextFloat();
                const auto r2 = random.nextFloat();
                const auto r3 = random.nextFloat();

                auto& step = lane.steps[(size_t) j];
                // nextFloat returns values from 0 up to but not including 1, so a probability of 0
                // never sets a step.
                step.active = p > r1;
                // Velocity falls between 0.55 and 0.95 and pitch between 0.39 and 0.61, so the
                // limits only matter if these formulas change. Silent steps get values too, which
                // the complexity pass uses when it switches one on.
                step.velocity = juce::jlimit (0.25f, 1.0f, 0.55f + 0.4f * r2);
                step.pitch = juce::jlimit (0.25f, 0.75f, 0.5f + 0.22f * (r3 - 0.5f));
            }

            // Has to follow the draws, since it fills in steps that stayed off and raises the
            // velocities just chosen.
            applyComplexityToLane (lane, l, lane.complexity);
        }
    }

    for (const auto& range : laneBindingRanges)
        syncAutomationBindingRangeFromState (range);
}

// Takes no lock, so a caller passing a live lane must hold stateLock, as randomisePatternUsing
// does. It only ever adds steps. The velocity boost builds up if it is applied again to the same
// lane.
void PLOVEKAudioProcessor::applyComplexityToLane (LanePattern& lane, int laneIndex, int complexity)
{
    const auto l = clampLane (laneIndex);
    const auto c = juce::jlimit (0, 8, complexity);
    // A lane with no length is treated as one step long.
    const auto length = std::max (lane.activeLength, 1);
    const auto boost = 0.03f * (float) c;

    for (int i = 0; i < std::min (length, tamzo::maxStepsPerLane); ++i)
    {
        auto& step = lane.steps[(size_t) i];

        if (! step.active && complexityAddsStep (l, c, i, length))
            step.active = true;

        // At complexity 4 the boost is 0.12, so 0.55 becomes 0.67 and 0.95 stops at 1.0. Steps
        // added just above are boosted as well.
        if (step.active)
            step.velocity = juce::jlimit (0.3f, 1.0f, step.velocity + boost);
    }
}

void PLOVEKAudioProcessor::resetPattern()
{
    const auto standalone = isStandaloneWrapper();

    {
        const juce::SpinLock::ScopedLockType lock (stateLock);

        // A plug-in follows its host's meter; the standalone app goes back to its own default.
        if (standalone)
        {
            // Set before the bar grid is worked out, so the new lane length follows the restored
            // 4/4 meter.
            internalTimeSignatureNumerator = 4;
            internalTimeSignatureDenominator = 4;
            internalTempoBpm = 120.0;
        }

        const auto stepsPerBar = tamzo::sequencer::makeBarGrid (internalTimeSignatureNumerator,
                                                                internalTimeSignatureDenominator).stepsPerBar;
        pattern.patternBars = 1;

        for (auto& lane : pattern.lanes)
        {
            // Replaces the whole lane, so mute, solo and complexity return to their defaults along
            // with the steps.
            lane = LanePattern {};
            lane.activeLength = stepsPerBar;
        }

        // Requested while the lock is still held: takeBlockState collects rewinds under the same
        // lock as the state, so the step fired after the rewind comes from the emptied pattern.
        requestStepClockRewind();
    }

    if (standalone)
        syncAutomationBindingRangeFromState ({ internalTempoBindingIndex, 1 });

    for (const auto& range : laneBindingRanges)
        syncAutomationBindingRangeFromState (range);

    sendChangeMessage();
}

//==============================================================================
void PLOVEKAudioProcessor::mutateVoice (const juce::String& drumName, float amount)
{
    juce::Random random;
    random.setSeedRandomly();
    mutateVoiceUsing (drumName, amount, random);
}

void PLOVEKAudioProcessor::mutateVoiceUsing (const juce::String& drumName, float amount, juce::Random& random)
{
    // An unknown name gives a negative index; the engine is then called with an empty list of
    // current values.
    const auto lane = tamzo::laneNameToIndex (drumName);

    std::vector<DrumMutationValue> current;
    if (lane >= 0)
    {
        DrumVoiceState voice;
        {
            // Only the copy is made under the lock. Building the ids and creating the mutation
            // allocate memory and happen afterwards.
            const juce::SpinLock::ScopedLockType lock (stateLock);
            voice = voiceStates[(size_t) lane];
        }
        current = collectCurrentValues (voice, lane);
    }

    // NaN or an infinite amount counts as 0, not as the nearest limit; a finite 1.7 becomes 1.0.
    const auto chaos = std::isfinite (amount) ? juce::jlimit (0.0f, 1.0f, amount) : 0.0f;
    const auto mutation = DrumMutationEngine::createMutation (drumName, chaos, random, &current);

    // The new values go to the host parameters, as if the user had moved each one, and the
    // bindings then carry them into the live state.
    const auto& parameters = getParameters();
    int changed = 0;

    for (const auto& entry : mutation)
    {
        // Parameters are matched by id, and the search stops at the first match. An entry whose id
        // no parameter has is passed over.
        for (auto* parameter : parameters)
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
            if (withId == nullptr || withId->paramID != entry.parameterId)
                continue;

            const auto v = juce::jlimit (0.0f, 1.0f, entry.value);
            // Values that would not really move are skipped, so the host sees no empty gestures
            // and changed counts real moves only.
            if (std::abs (v - parameter->getValue()) > 1.0e-7f)
            {
                // The begin and end calls bracket the change so that the host can treat it as one
                // complete touch when it records automation.
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (v);
                parameter->endChangeGesture();
                ++changed;
            }
            break;
        }
    }

    // When nothing moved, the state already stands as it was, so neither the bindings nor the
    // listeners are bothered.
    if (changed == 0)
        return;

    // Brings the state up to date before listeners are told, without waiting for an audio block to
    // pick up the pending parameter changes.
    applyAllAutomationBindingsToState();
    sendChangeMessage();
}
