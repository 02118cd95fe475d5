/*
 * Works out, from a parameter's display name and its position in the binding table, which
 * live-state key that parameter should drive, so tests can compare this with what really changes.
 * The index picks the voice, lane or global group, the name is stripped to a suffix, and a lookup
 * table turns the suffix into a key. The rest observes the processor: a listener logs host
 * callbacks along with the lock state, and small helpers run one audio block and read or reset the
 * pending-parameter bits.
 */
#include "parameters/BindingTestSupport.h"

#include <map>

namespace tamzo::test
{
namespace
{
// The tables are read with at(), so a display name missing from them throws std::out_of_range
// instead of yielding an empty key. Matching is exact, including case and spaces.
const std::map<std::string, std::string>& globalFields()
{
    static const std::map<std::string, std::string> fields {
        { "Sequencer Mode", "sequencerMode" },
        { "Internal Tempo", "internalTempoBpm" },
        { "Master Volume", "masterVolume" },
        { "Swing", "swing" },
        { "Dynamic Enabled", "kit.dynamicEnabled" },
        { "Dynamic Overall Amount", "kit.dynamicOverallAmount" },
    };
    return fields;
}

const std::map<std::string, std::string>& voiceFields()
{
    // The lambda runs once, on the first call, so the map can be extended by the envelope loop
    // before it becomes const.
    static const auto fields = []
    {
        std::map<std::string, std::string> m {
            { "OSC 1 Waveform", "osc1Waveform" }, { "OSC 1 Quantize", "osc1Quant" }, { "OSC 1 Frequency", "osc1Frequency" },
            { "OSC 2 Waveform", "osc2Waveform" }, { "OSC 2 Quantize", "osc2Quant" }, { "OSC 2 Frequency", "osc2Frequency" },
            { "Noise Type", "noiseType" }, { "FM", "fmAmount" }, { "Noise FM", "noiseFmAmount" }, { "Hard Sync", "hardSync" },
            { "Blend OSC 1", "blendOsc1" }, { "Blend OSC 2", "blendOsc2" }, { "Blend Noise", "blendNoise" },
            { "Metal", "metalAmount" }, { "Texture Amount", "textureAmount" }, { "Clap Body", "clapBody" },
            { "Clap Snap", "clapSnap" }, { "Clap Spread", "clapSpread" }, { "Cymbal Legacy Mode", "useLegacyCymbalDSP" },
            { "Choke", "chokeEnabled" }, { "Pitch", "masterPitch" }, { "Volume", "masterVolume" }, { "Pan", "masterPan" },
            { "Filter Cutoff", "filterCutoff" }, { "Filter Res", "filterRes" }, { "Filter Env Amount", "filterEnvAmount" },
            { "Filter Mode", "filterMode" }, { "Snare Filter Target", "snareFilterTarget" },
            { "Snare OSC Filter Cutoff", "snareOscFilterCutoff" }, { "Snare OSC Filter Res", "snareOscFilterRes" },
            { "Snare OSC Filter Mode", "snareOscFilterMode" }, { "Snare Noise Filter Cutoff", "snareNoiseFilterCutoff" },
            { "Snare Noise Filter Res", "snareNoiseFilterRes" }, { "Snare Noise Filter Mode", "snareNoiseFilterMode" },
            { "Pitch Sweep Amount", "pitchSweepAmount" }, { "Pitch Sweep Decay", "pitchSweepDecay" },
            { "Pitch Sweep Curve", "pitchSweepCurve" }, { "Contour Target", "contourTarget" }, { "Punch", "punch" },
            { "Dirt Crust", "dirtCrust" }, { "Fuzz", "dirtFuzz" }, { "Drive", "dirtDrive" }, { "Dirt Placement", "dirtPlacement" },
        };

        const std::pair<const char*, const char*> envelopes[] {
            { "Amp", "amp" }, { "Noise Amp", "noiseAmp" }, { "Filter", "filter" }, { "Noise Filter", "noiseFilter" }
        };
        // Adds 4 x 4 = 16 entries: "Noise Amp" with "Attack" gives "Noise Amp Attack" ->
        // "noiseAmpAttack". The stage word is shared by name and key, so it must stay spelled as
        // in Collector::addEnvelope.
        for (const auto& [name, key] : envelopes)
            for (const char* stage : { "Attack", "Decay", "Sustain", "Release" })
                m[std::string (name) + " " + stage] = std::string (key) + stage;

        return m;
    }();
    return fields;
}

const std::map<std::string, std::string>& laneFields()
{
    static const std::map<std::string, std::string> fields {
        { "Lane Length", "activeLength" }, { "Lane Complexity", "complexity" }, { "Mute", "muted" },
        { "Solo", "solo" }, { "Lane Volume", "volume" }, { "Lane Pan", "pan" },
    };
    return fields;
}

const std::map<std::string, std::string>& stepFields()
{
    static const std::map<std::string, std::string> fields { { "On", "active" }, { "Velocity", "velocity" }, { "Pitch", "pitch" } };
    return fields;
}

// Ranges are half-open: start 10 with count 5 covers 10 to 14. A range with count 0 matches
// nothing, and -1 tells the caller to try the lanes next.
int voiceOf (const PLOVEKAudioProcessor& p, size_t index)
{
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& r = p.voiceBindingRanges[(size_t) v];
        if (index >= r.start && index < r.start + r.count)
            return v;
    }
    return -1;
}

int laneOf (const PLOVEKAudioProcessor& p, size_t index)
{
    // Lanes are counted with numVoices too, as there is one lane per voice.
    for (int l = 0; l < numVoices; ++l)
    {
        const auto& r = p.laneBindingRanges[(size_t) l];
        if (index >= r.start && index < r.start + r.count)
            return l;
    }
    return -1;
}
} // namespace

std::vector<ExpectedBinding> describeAllBindings (PLOVEKAudioProcessor& p)
{
    // Indexed by voice or lane number, so the order matters. Choosing the name by number also
    // keeps "HH" and "HH Open" apart: searching for "HH " in an "HH Open" name would leave "Open"
    // in the suffix.
    const juce::StringArray laneNames { "Kick", "Snare", "HH", "HH Open", "Clap", "Tom 1", "Tom 2", "Tom 3", "Crash" };
    std::vector<ExpectedBinding> result;

    for (size_t i = 0; i < p.automationBindings.size(); ++i)
    {
        ExpectedBinding e;
        e.index = i;
        e.parameter = dynamic_cast<juce::RangedAudioParameter*> (p.automationBindings[i].parameter);
        // Whatever is neither a choice nor a boolean counts as floating, which would include an
        // integer parameter.
        e.kind = dynamic_cast<juce::AudioParameterChoice*> (e.parameter) != nullptr ? ParameterKind::choice
               : dynamic_cast<juce::AudioParameterBool*> (e.parameter) != nullptr ? ParameterKind::boolean
                                                                                   : ParameterKind::floating;
        // The large limit keeps long names whole; a shortened name would fail the table lookups
        // below.
        const auto name = e.parameter->getName (1000);

        // Voice ranges are tested before lane ranges, and an index in neither is treated as
        // global.
        if (const auto v = voiceOf (p, i); v >= 0)
        {
            e.voiceOrLane = v;
            // Keeps what follows the lane name: for voice 0, "Kick OSC 1 Waveform" becomes "OSC 1
            // Waveform" and the key "voice0.osc1Waveform".
            e.suffix = name.fromFirstOccurrenceOf (laneNames[v] + " ", false, false).toStdString();
            e.fieldKey = "voice" + std::to_string (v) + "." + voiceFields().at (e.suffix);
        }
        else if (const auto l = laneOf (p, i); l >= 0)
        {
            e.voiceOrLane = l;
            e.suffix = name.fromFirstOccurrenceOf (laneNames[l] + " ", false, false).toStdString();
            const auto lanePrefix = "lane" + std::to_string (l) + ".";

            if (juce::String (e.suffix).startsWith ("Step "))
            {
                const auto tokens = juce::StringArray::fromTokens (e.suffix, " ", "");
                // Displayed steps count from 1 and keys from 0. "Step 05 On" splits into "Step",
                // "05" and "On", giving step 4 and a key ending in "step04.active".
                const auto step = tokens[1].getIntValue() - 1;
                // The zero padding has to match twoDigits in the field enumeration, or the keys
                // would differ for steps below 10.
                e.fieldKey = lanePrefix + "step" + (step < 10 ? "0" : "") + std::to_string (step) + "."
                           + stepFields().at (tokens[2].toStdString());
            }
            else
            {
                e.fieldKey = lanePrefix + laneFields().at (e.suffix);
            }
        }
        else
        {
            e.suffix = name.toStdString();
            // A global name has no lane prefix, so all of it is the suffix and voiceOrLane keeps
            // its -1.
            e.fieldKey = globalFields().at (e.suffix);
        }

        result.push_back (e);
    }

    return result;
}

//==============================================================================
HostRecorder::HostRecorder (PLOVEKAudioProcessor& p) : processor (p)
{
    // Callbacks can arrive from here until the destructor unregisters, so the processor must
    // outlive the recorder.
    processor.addListener (this);
}

HostRecorder::~HostRecorder()
{
    processor.removeListener (this);
}

void HostRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    changes.emplace_back (index, value);
    noteLockState();
}

void HostRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    gestureBegins.push_back (index);
    noteLockState();
}

void HostRecorder::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    gestureEnds.push_back (index);
    noteLockState();
}

void HostRecorder::clear()
{
    changes.clear();
    gestureBegins.clear();
    gestureEnds.clear();
    callbacksWithStateLockHeld = 0;
}

// Probes the lock from inside the callback. A juce::SpinLock is not re-entrant, so tryEnter also
// fails when the calling thread itself is the holder, which is how a notification sent under the
// lock gets counted. A successful probe must release at once, or the next one would fail because
// of this one.
void HostRecorder::noteLockState()
{
    if (processor.stateLock.tryEnter())
        processor.stateLock.exit();
    else
        ++callbacksWithStateLockHeld;
}

//==============================================================================
//==============================================================================
void runBlock (PLOVEKAudioProcessor& processor, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    // A new AudioBuffer has undefined contents, so it is zeroed to give the processor silent
    // stereo input.
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

bool isBindingMarked (const PLOVEKAudioProcessor& processor, size_t index)
{
    // Missing storage or an index past the last word reads as unmarked. Each word holds 64
    // bindings: index 70 is bit 6 of word 1.
    if (processor.pendingParameterBits == nullptr || index / 64 >= processor.pendingParameterWordCount)
        return false;
    return (processor.pendingParameterBits[index / 64].load() >> (index % 64)) & 1u;
}

void clearParameterMarks (PLOVEKAudioProcessor& processor)
{
    // With a word count of 0 the loop never touches the pointer. Both flags are lowered as well,
    // so no pending request outlives the marks.
    for (size_t w = 0; w < processor.pendingParameterWordCount; ++w)
        processor.pendingParameterBits[w].store (0);
    processor.parameterApplyPending.store (false);
    processor.guiRefreshPending.store (false);
}

} // namespace tamzo::test
