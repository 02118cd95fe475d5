/*
 * Gives tests a flat, named view of the processor's live state, so that they can tell which values
 * an action changed. Enumeration pairs each key with a typed pointer into the processor; reading
 * the list before and after an action yields two arrays of doubles, and comparing them returns the
 * changed keys. The list holds pointers, not values, so it is valid only while the processor and
 * its members stay in place. Separate helpers save and restore the state or put it back to fixed
 * defaults.
 */
#include "parameters/LiveStateFields.h"

#include <cmath>

namespace tamzo::test
{
namespace
{
struct Collector
{
    // Refers to the caller's vector, so entries added here and entries pushed directly end up in
    // one list, in call order.
    std::vector<LiveStateField>& out;

    // The overload chosen by the member's own type sets the tag, so tag and pointer cannot
    // disagree. Non-const references accept no conversions: a member of another type fails to
    // compile instead of binding to a temporary.
    void add (std::string key, float& f) { out.push_back ({ std::move (key), LiveStateField::Type::floating, &f }); }
    void add (std::string key, int& i) { out.push_back ({ std::move (key), LiveStateField::Type::integer, &i }); }
    void add (std::string key, bool& b) { out.push_back ({ std::move (key), LiveStateField::Type::boolean, &b }); }
    void add (std::string key, double& d) { out.push_back ({ std::move (key), LiveStateField::Type::doublePrecision, &d }); }

    // The prefix carries both owner and envelope, so "voice0.amp" gives "voice0.ampAttack", the
    // same form voiceFields produces.
    void addEnvelope (const std::string& prefix, AdsrSettings& e)
    {
        add (prefix + "Attack", e.attack);
        add (prefix + "Decay", e.decay);
        add (prefix + "Sustain", e.sustain);
        add (prefix + "Release", e.release);
    }
};

// Pads to two places, 7 -> "07" and 12 -> "12", so step keys below 100 also sort in numeric order.
std::string twoDigits (int n)
{
    return (n < 10 ? "0" : "") + std::to_string (n);
}
} // namespace

// Widens every type to double so one array can hold them all. Float and 32-bit int values survive
// this exactly, so later comparisons need no tolerance.
double LiveStateField::get() const
{
    switch (type)
    {
        case Type::floating:        return *static_cast<float*> (address);
        case Type::integer:         return *static_cast<int*> (address);
        case Type::boolean:         return *static_cast<bool*> (address) ? 1.0 : 0.0;
        case Type::doublePrecision: return *static_cast<double*> (address);
    }
    // Reached only if type holds none of the four listed values.
    return 0.0;
}

// Const because it writes through the pointer and leaves the field entry itself unchanged. The
// double is narrowed to the stored type: 2.7 becomes 2 in an integer, and any value other than
// zero becomes true in a boolean. No lock is taken here.
void LiveStateField::set (double value) const
{
    switch (type)
    {
        case Type::floating:        *static_cast<float*> (address) = (float) value; break;
        case Type::integer:         *static_cast<int*> (address) = (int) value; break;
        case Type::boolean:         *static_cast<bool*> (address) = value != 0.0; break;
        case Type::doublePrecision: *static_cast<double*> (address) = value; break;
    }
}

std::vector<LiveStateField> enumerateLiveStateFields (PLOVEKAudioProcessor& p)
{
    std::vector<LiveStateField> fields;
    Collector c { fields };

    c.add ("sequencerMode", p.sequencerMode);
    c.add ("internalTempoBpm", p.internalTempoBpm);
    // The time signature, transport flag and kit weights have no display name in globalFields.
    // Listing them anyway lets a comparison reveal a write to a field that no binding should
    // touch.
    c.add ("internalTimeSignatureNumerator", p.internalTimeSignatureNumerator);
    c.add ("internalTimeSignatureDenominator", p.internalTimeSignatureDenominator);
    c.add ("masterVolume", p.masterVolume);
    c.add ("swing", p.swing);
    c.add ("transportPlaying", p.transportPlaying);

    // This and the references in the loops below must stay references; a local copy would leave
    // the list with pointers to a dead object.
    auto& k = p.kitDynamics;
    c.add ("kit.dynamicEnabled", k.dynamicEnabled);
    c.add ("kit.dynamicOverallAmount", k.dynamicOverallAmount);
    c.add ("kit.dynamicWeightKick", k.dynamicWeightKick);
    c.add ("kit.dynamicWeightSnare", k.dynamicWeightSnare);
    c.add ("kit.dynamicWeightToms", k.dynamicWeightToms);
    c.add ("kit.dynamicWeightClosedHat", k.dynamicWeightClosedHat);
    c.add ("kit.dynamicWeightOpenHat", k.dynamicWeightOpenHat);
    c.add ("kit.dynamicWeightClap", k.dynamicWeightClap);
    c.add ("kit.dynamicWeightCymbalCrash", k.dynamicWeightCymbalCrash);

    for (int v = 0; v < numVoices; ++v)
    {
        auto& s = p.voiceStates[(size_t) v];
        // The prefix keeps repeated names apart, such as the global "masterVolume" and
        // "voice3.masterVolume".
        const auto pre = "voice" + std::to_string (v) + ".";
        c.add (pre + "osc1Waveform", s.osc1Waveform);
        c.add (pre + "osc1Quant", s.osc1Quant);
        c.add (pre + "osc1Frequency", s.osc1Frequency);
        c.add (pre + "osc2Waveform", s.osc2Waveform);
        c.add (pre + "osc2Quant", s.osc2Quant);
        c.add (pre + "osc2Frequency", s.osc2Frequency);
        c.add (pre + "noiseType", s.noiseType);
        c.add (pre + "fmAmount", s.fmAmount);
        c.add (pre + "noiseFmAmount", s.noiseFmAmount);
        // Has no entry in voiceFields, so no expected binding leads here.
        c.add (pre + "snareWires", s.snareWires);
        c.add (pre + "hardSync", s.hardSync);
        c.add (pre + "blendOsc1", s.blendOsc1);
        c.add (pre + "blendOsc2", s.blendOsc2);
        c.add (pre + "blendNoise", s.blendNoise);
        c.add (pre + "metalAmount", s.metalAmount);
        c.add (pre + "textureAmount", s.textureAmount);
        c.add (pre + "clapBody", s.clapBody);
        c.add (pre + "clapSnap", s.clapSnap);
        c.add (pre + "clapSpread", s.clapSpread);
        c.add (pre + "useLegacyCymbalDSP", s.useLegacyCymbalDSP);
        c.add (pre + "chokeEnabled", s.chokeEnabled);
        c.add (pre + "masterPitch", s.masterPitch);
        c.add (pre + "masterVolume", s.masterVolume);
        c.add (pre + "masterPan", s.masterPan);
        c.add (pre + "filterCutoff", s.filterCutoff);
        c.add (pre + "filterRes", s.filterRes);
        c.add (pre + "filterEnvAmount", s.filterEnvAmount);
        c.add (pre + "filterMode", s.filterMode);
        c.add (pre + "snareFilterTarget", s.snareFilterTarget);
        c.add (pre + "snareOscFilterCutoff", s.snareOscFilterCutoff);
        c.add (pre + "snareOscFilterRes", s.snareOscFilterRes);
        c.add (pre + "snareOscFilterMode", s.snareOscFilterMode);
        c.add (pre + "snareNoiseFilterCutoff", s.snareNoiseFilterCutoff);
        c.add (pre + "snareNoiseFilterRes", s.snareNoiseFilterRes);
        c.add (pre + "snareNoiseFilterMode", s.snareNoiseFilterMode);
        c.addEnvelope (pre + "amp", s.ampAdsr);
        c.addEnvelope (pre + "noiseAmp", s.noiseAmpAdsr);
        c.addEnvelope (pre + "filter", s.filterAdsr);
        c.addEnvelope (pre + "noiseFilter", s.noiseFilterAdsr);
        c.add (pre + "pitchSweepAmount", s.pitchSweepAmount);
        c.add (pre + "pitchSweepDecay", s.pitchSweepDecay);
        c.add (pre + "pitchSweepCurve", s.pitchSweepCurve);
        c.add (pre + "contourTarget", s.contourTarget);
        c.add (pre + "punch", s.punch);
        c.add (pre + "dirtCrust", s.dirtCrust);
        c.add (pre + "dirtFuzz", s.dirtFuzz);
        c.add (pre + "dirtDrive", s.dirtDrive);
        c.add (pre + "dirtPlacement", s.dirtPlacement);
    }

    c.add ("patternBars", p.pattern.patternBars);

    for (int l = 0; l < numVoices; ++l)
    {
        auto& lane = p.pattern.lanes[(size_t) l];
        const auto pre = "lane" + std::to_string (l) + ".";
        c.add (pre + "activeLength", lane.activeLength);
        c.add (pre + "complexity", lane.complexity);
        c.add (pre + "muted", lane.muted);
        c.add (pre + "solo", lane.solo);
        c.add (pre + "volume", lane.volume);
        c.add (pre + "pan", lane.pan);

        // Covers the full step storage, not just activeLength, so changes to steps beyond the
        // lane's current length show up too.
        for (int s = 0; s < maxStepsPerLane; ++s)
        {
            auto& step = lane.steps[(size_t) s];
            const auto stepPre = pre + "step" + twoDigits (s) + ".";
            c.add (stepPre + "active", step.active);
            c.add (stepPre + "velocity", step.velocity);
            c.add (stepPre + "pitch", step.pitch);
            c.add (stepPre + "rollGlueLength", step.rollGlueLength);
            c.add (stepPre + "rollDivision", step.rollDivision);
            // Tagged by hand as an integer, so get and set access it as an int; its storage must
            // therefore be as wide as an int.
            fields.push_back ({ stepPre + "rollTiming", LiveStateField::Type::integer, &step.rollTiming });
        }
    }

    return fields;
}

// Value i belongs to field i, an order changedKeys depends on.
std::vector<double> readLiveStateFields (const std::vector<LiveStateField>& fields)
{
    std::vector<double> values;
    values.reserve (fields.size());
    for (const auto& f : fields)
        values.push_back (f.get());
    return values;
}

// The three vectors run in parallel, so both readings must come from this same field list; their
// sizes are not checked. Keys come back in list order.
std::vector<std::string> changedKeys (const std::vector<LiveStateField>& fields,
                                      const std::vector<double>& before, const std::vector<double>& after)
{
    std::vector<std::string> keys;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        // NaN compares unequal even to itself, so without this test an untouched NaN would be
        // reported as changed. A move from NaN to a number, or back, still counts.
        const bool bothNaN = std::isnan (before[i]) && std::isnan (after[i]);
        if (before[i] != after[i] && ! bothNaN)
            keys.push_back (fields[i].key);
    }
    return keys;
}

LiveStateCopy LiveStateCopy::take (const PLOVEKAudioProcessor& p)
{
    // The values are matched by position, so their order must follow the members of LiveStateCopy.
    // Swapping the numerator and denominator, for example, could go unnoticed by the compiler.
    return { p.voiceStates, p.pattern, p.kitDynamics, p.sequencerMode, p.internalTempoBpm,
             p.internalTimeSignatureNumerator, p.internalTimeSignatureDenominator, p.masterVolume, p.swing };
}

// Writes the state directly, without taking stateLock or syncing the automation parameters, unlike
// resetToConstructorState. The transport flag is not part of the copy and keeps its current value.
void LiveStateCopy::restore (PLOVEKAudioProcessor& p) const
{
    p.voiceStates = voiceStates;
    p.pattern = pattern;
    p.kitDynamics = kitDynamics;
    p.sequencerMode = sequencerMode;
    p.internalTempoBpm = internalTempoBpm;
    p.internalTimeSignatureNumerator = numerator;
    p.internalTimeSignatureDenominator = denominator;
    p.masterVolume = masterVolume;
    p.swing = swing;
}

void resetToConstructorState (PLOVEKAudioProcessor& p)
{
    {
        // The inner block limits the lock to the assignments. The parameter sync below then runs
        // with it released, so callbacks raised there do not find this function holding stateLock,
        // and code there that takes the lock cannot deadlock on it.
        const juce::SpinLock::ScopedLockType lock (p.stateLock);
        p.voiceStates = makeDefaultVoiceStates();
        p.pattern = makeDefaultPattern();
        // Must follow the line above, which replaces the whole pattern and would discard the
        // adjusted lane lengths.
        applyLaneLengthFloor (p.pattern, 16);
        p.kitDynamics = {};
        p.sequencerMode = 0;
        p.internalTempoBpm = 120.0;
        p.internalTimeSignatureNumerator = 4;
        p.internalTimeSignatureDenominator = 4;
        p.masterVolume = 0.78f;
        p.swing = 0.0f;
    }
    // Comes last so that the sync sees the complete set of defaults, not a mix of old and new
    // values.
    p.syncAutomationParametersFromState (false);
}
} // namespace tamzo::test
