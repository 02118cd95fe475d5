/*
 * Builds the plug-in's complete set of automatable parameters from constant tables: global rows
 * first, then the voice rows repeated for each voice, then lane rows and step rows repeated for
 * each lane. Table rows are turned into a ParameterSpec, and addAutomationParameter makes one host
 * parameter and one binding from each spec. Bindings are only ever appended, so the list size just
 * before a call is the index the new binding gets, and the processor's index and range members are
 * filled from that. Row order therefore decides every recorded index, and parameter ids are
 * derived from display names, so reordering or renaming a row has effects beyond this code.
 */
#include "parameters/AutomationCatalogue.h"
#include "parameters/AutomationBindingFamilies.h"

#include <cmath>
#include <cstdint>

namespace tamzo
{
const juce::String& getLaneShortName (int lane)
{
    static const juce::StringArray names { "Kick", "Snare", "HH", "HH Open", "Clap", "Tom 1", "Tom 2", "Tom 3", "Crash" };
    // The array is static, so the returned reference stays valid after the call. It needs at least
    // numVoices entries, because the clamp trusts that count.
    return names.getReference (juce::jlimit (0, numVoices - 1, lane));
}

const juce::String& getLaneDirtIdPrefix (int lane)
{
    // Kept apart from the display names because the name rule keeps inner capitals: "HH" would
    // become "hH" there, while the dirt ids start with "hh".
    static const juce::StringArray prefixes { "kick", "snare", "hh", "hhOpen", "clap", "tom1", "tom2", "tom3", "crash" };
    return prefixes.getReference (juce::jlimit (0, numVoices - 1, lane));
}

// Walks the name once, copying letters and digits and turning any run of other characters into a
// single pending capital. "Kick OSC 1 Waveform" becomes "kickOSC1Waveform". Names that differ only
// in their separators give the same id, and a name without letters or digits gives an empty one.
juce::String makeParameterId (const juce::String& displayName)
{
    juce::String result;
    bool capitaliseNext = false;

    const auto trimmed = displayName.trim();
    // The character pointer looks into the text of trimmed, so that local has to outlive the loop.
    for (auto text = trimmed.getCharPointer(); ! text.isEmpty();)
    {
        const auto c = text.getAndAdvance();

        if (! juce::CharacterFunctions::isLetterOrDigit (c))
        {
            // Separators ahead of the first kept character ask for no capital, since that
            // character is lower-cased anyway.
            capitaliseNext = result.isNotEmpty();
            continue;
        }

        if (result.isEmpty())
            result += juce::CharacterFunctions::toLowerCase (c);
        else if (capitaliseNext)
            result += juce::CharacterFunctions::toUpperCase (c);
        else
            result += c;

        // Reached only after a character was appended; a separator leaves through the continue
        // above and keeps its request pending.
        capitaliseNext = false;
    }

    return result;
}

// The parameter itself runs from 0 to 1; these two functions convert to and from the percentage
// that is displayed and typed.
juce::AudioParameterFloatAttributes makeClapSpreadParameterAttributes()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("%")
        .withStringFromValueFunction ([] (float value, int)
        {
            // NaN and infinity are replaced before the cast to int, which is undefined for them.
            // Under the default rounding mode exact halves go to the even number, so 0.125 shows
            // as "12%".
            const auto percent = std::isfinite (value) ? std::nearbyint ((double) value * 100.0) : 0.0;
            return juce::String ((int) percent) + "%";
        })
        .withValueFromStringFunction ([] (const juce::String& text)
        {
            // Only digits and the point count, so "-30" reads as 30 and "42%" as 42.
            const auto number = text.retainCharacters ("0123456789.").getFloatValue();
            // Typed text is taken as a percentage even below one: "0.3" gives 0.003, not 0.3.
            // "150" is limited to 1, and text without digits gives 0.
            return juce::jlimit (0.0f, 1.0f, number / 100.0f);
        });
}
} // namespace tamzo

//==============================================================================
namespace
{
using tamzo::automation::Envelope;
using tamzo::automation::Field;
using tamzo::automation::FieldLocation;

// Selects the JUCE parameter class and the matching binding maker in addAutomationParameter.
enum class Kind
{
    floating,
    choice,
    boolean
};

// Tables refer to a list by this tag because they are constexpr, while the string arrays are built
// at run time; ChoiceLists::get resolves it.
enum class ChoiceList
{
    none,
    sequencerMode,
    waveform,
    noiseType,
    filterMode,
    snareFilterTarget,
    contourTarget,
    dirtPlacement,
    laneLength,
    laneComplexity
};

// Read for floating parameters only. Choice and boolean rows carry a value here that has no
// effect.
enum class Range
{
    unit,
    tempo,
    pitchSweep
};

// The dirt rule joins prefix and suffix unchanged, so such a suffix must already be a valid piece
// of an id, without spaces.
enum class IdRule
{
    fromName,
    dirt  // lane prefix followed by the suffix: kickFuzz, hhDrive, hhOpenDrive
};

// Bit v stands for the voice at position v in getLaneShortName, so the nine voices fill bits 0 to
// 8, which is 0x1ff.
constexpr std::uint16_t voiceBit (int v) { return (std::uint16_t) (1u << v); }
constexpr std::uint16_t allVoices = 0x1ff;
// HH, HH Open, Clap and Crash: 4 + 8 + 16 + 256 = 0x11c.
constexpr std::uint16_t metalVoices = voiceBit (2) | voiceBit (3) | voiceBit (4) | voiceBit (8);
constexpr std::uint16_t chokeVoices = voiceBit (3);
// Kick, Snare and the three toms.
constexpr std::uint16_t fuzzVoices = voiceBit (0) | voiceBit (1) | voiceBit (5) | voiceBit (6) | voiceBit (7);
constexpr int noEnvelope = -1;

// The id is used as written here and does not pass through makeParameterId.
struct GlobalRow
{
    const char* id;
    const char* name;
    Kind kind;
    Field field;
    ChoiceList choices;
    Range range;
};

// Indices 0 to 5. The ids are fixed texts that happen to equal the name rule's result.
constexpr GlobalRow globalRows[] {
    { "sequencerMode",        "Sequencer Mode",         Kind::choice,   Field::sequencerMode,        ChoiceList::sequencerMode, Range::unit },
    { "internalTempo",        "Internal Tempo",         Kind::floating, Field::internalTempo,        ChoiceList::none,          Range::tempo },
    { "masterVolume",         "Master Volume",          Kind::floating, Field::masterVolume,         ChoiceList::none,          Range::unit },
    { "swing",                "Swing",                  Kind::floating, Field::swing,                ChoiceList::none,          Range::unit },
    { "dynamicEnabled",       "Dynamic Enabled",        Kind::boolean,  Field::dynamicEnabled,       ChoiceList::none,          Range::unit },
    { "dynamicOverallAmount", "Dynamic Overall Amount", Kind::floating, Field::dynamicOverallAmount, ChoiceList::none,          Range::unit },
};

// Rows are filled by position and the defaults cover whatever is left out at the end. A row that
// sets a late member, such as the envelope, must therefore spell out all those before it.
struct VoiceRow
{
    const char* suffix;
    Kind kind;
    Field field;
    // Voices whose bit is clear get no parameter for this row at all, which makes their block of
    // bindings shorter.
    std::uint16_t voices = allVoices;
    ChoiceList choices = ChoiceList::none;
    Range range = Range::unit;
    IdRule id = IdRule::fromName;
    // An int rather than an Envelope, so that -1 can mean none. Four rows share each envelope
    // field, such as envelopeAttack, and this value is what tells them apart.
    int envelope = noEnvelope;
};

constexpr int amp = (int) Envelope::amp;
constexpr int noiseAmp = (int) Envelope::noiseAmp;
constexpr int filterEnv = (int) Envelope::filter;
constexpr int noiseFilter = (int) Envelope::noiseFilter;

// Created in this order for every voice that has the row.
constexpr VoiceRow voiceRows[] {
    { "OSC 1 Waveform",            Kind::choice,   Field::osc1Waveform,           allVoices,   ChoiceList::waveform },
    { "OSC 1 Quantize",            Kind::boolean,  Field::osc1Quant },
    { "OSC 1 Frequency",           Kind::floating, Field::osc1Frequency },
    { "OSC 2 Waveform",            Kind::choice,   Field::osc2Waveform,           allVoices,   ChoiceList::waveform },
    { "OSC 2 Quantize",            Kind::boolean,  Field::osc2Quant },
    { "OSC 2 Frequency",           Kind::floating, Field::osc2Frequency },
    { "Noise Type",                Kind::choice,   Field::noiseType,              allVoices,   ChoiceList::noiseType },
    { "FM",                        Kind::floating, Field::fmAmount },
    { "Noise FM",                  Kind::floating, Field::noiseFmAmount },
    { "Hard Sync",                 Kind::boolean,  Field::hardSync },
    { "Blend OSC 1",               Kind::floating, Field::blendOsc1 },
    { "Blend OSC 2",               Kind::floating, Field::blendOsc2 },
    { "Blend Noise",               Kind::floating, Field::blendNoise },
    { "Metal",                     Kind::floating, Field::metalAmount,            metalVoices },
    { "Texture Amount",            Kind::floating, Field::textureAmount },
    { "Clap Body",                 Kind::floating, Field::clapBody },
    { "Clap Snap",                 Kind::floating, Field::clapSnap },
    { "Clap Spread",               Kind::floating, Field::clapSpread },
    { "Cymbal Legacy Mode",        Kind::boolean,  Field::useLegacyCymbalDSP },
    { "Choke",                     Kind::boolean,  Field::chokeEnabled,           chokeVoices },
    { "Pitch",                     Kind::floating, Field::masterPitch },
    { "Volume",                    Kind::floating, Field::voiceMasterVolume },
    { "Pan",                       Kind::floating, Field::masterPan },
    { "Filter Cutoff",             Kind::floating, Field::filterCutoff },
    { "Filter Res",                Kind::floating, Field::filterRes },
    { "Filter Env Amount",         Kind::floating, Field::filterEnvAmount },
    { "Filter Mode",               Kind::choice,   Field::filterMode,             allVoices,   ChoiceList::filterMode },
    { "Snare Filter Target",       Kind::choice,   Field::snareFilterTarget,      allVoices,   ChoiceList::snareFilterTarget },
    { "Snare OSC Filter Cutoff",   Kind::floating, Field::snareOscFilterCutoff },
    { "Snare OSC Filter Res",      Kind::floating, Field::snareOscFilterRes },
    { "Snare OSC Filter Mode",     Kind::choice,   Field::snareOscFilterMode,     allVoices,   ChoiceList::filterMode },
    { "Snare Noise Filter Cutoff", Kind::floating, Field::snareNoiseFilterCutoff },
    { "Snare Noise Filter Res",    Kind::floating, Field::snareNoiseFilterRes },
    { "Snare Noise Filter Mode",   Kind::choice,   Field::snareNoiseFilterMode,   allVoices,   ChoiceList::filterMode },
    { "Amp Attack",                Kind::floating, Field::envelopeAttack,         allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, amp },
    { "Amp Decay",                 Kind::floating, Field::envelopeDecay,          allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, amp },
    { "Amp Sustain",               Kind::floating, Field::envelopeSustain,        allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, amp },
    { "Amp Release",               Kind::floating, Field::envelopeRelease,        allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, amp },
    { "Noise Amp Attack",          Kind::floating, Field::envelopeAttack,         allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, noiseAmp },
    { "Noise Amp Decay",           Kind::floating, Field::envelopeDecay,          allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, noiseAmp },
    { "Noise Amp Sustain",         Kind::floating, Field::envelopeSustain,        allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, noiseAmp },
    { "Noise Amp Release",         Kind::floating, Field::envelopeRelease,        allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, noiseAmp },
    { "Filter Attack",             Kind::floating, Field::envelopeAttack,         allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, filterEnv },
    { "Filter Decay",              Kind::floating, Field::envelopeDecay,          allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, filterEnv },
    { "Filter Sustain",            Kind::floating, Field::envelopeSustain,        allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, filterEnv },
    { "Filter Release",            Kind::floating, Field::envelopeRelease,        allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, filterEnv },
    { "Noise Filter Attack",       Kind::floating, Field::envelopeAttack,         allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, noiseFilter },
    { "Noise Filter Decay",        Kind::floating, Field::envelopeDecay,          allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, noiseFilter },
    { "Noise Filter Sustain",      Kind::floating, Field::envelopeSustain,        allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, noiseFilter },
    { "Noise Filter Release",      Kind::floating, Field::envelopeRelease,        allVoices,   ChoiceList::none, Range::unit, IdRule::fromName, noiseFilter },
    { "Pitch Sweep Amount",        Kind::floating, Field::pitchSweepAmount,       allVoices,   ChoiceList::none, Range::pitchSweep },
    { "Pitch Sweep Decay",         Kind::floating, Field::pitchSweepDecay },
    { "Pitch Sweep Curve",         Kind::floating, Field::pitchSweepCurve },
    { "Contour Target",            Kind::choice,   Field::contourTarget,          allVoices,   ChoiceList::contourTarget },
    { "Punch",                     Kind::floating, Field::punch },
    { "Dirt Crust",                Kind::floating, Field::dirtCrust },
    { "Fuzz",                      Kind::floating, Field::dirtFuzz,               fuzzVoices,  ChoiceList::none, Range::unit, IdRule::dirt },
    { "Drive",                     Kind::floating, Field::dirtDrive,              allVoices,   ChoiceList::none, Range::unit, IdRule::dirt },
    { "Dirt Placement",            Kind::choice,   Field::dirtPlacement,          allVoices,   ChoiceList::dirtPlacement },
};

// Has no range member, so floating lane rows get the unit range from ParameterSpec's default.
struct LaneRow
{
    const char* suffix;
    Kind kind;
    Field field;
    ChoiceList choices;
};

// Lane Length has to stay first: its index is recorded as the start of the lane's block.
constexpr LaneRow laneRows[] {
    { "Lane Length",     Kind::choice,   Field::laneLength,     ChoiceList::laneLength },
    { "Lane Complexity", Kind::choice,   Field::laneComplexity, ChoiceList::laneComplexity },
    { "Mute",            Kind::boolean,  Field::laneMute,       ChoiceList::none },
    { "Solo",            Kind::boolean,  Field::laneSolo,       ChoiceList::none },
    { "Lane Volume",     Kind::floating, Field::laneVolume,     ChoiceList::none },
    { "Lane Pan",        Kind::floating, Field::lanePan,        ChoiceList::none },
};

// Carries no choice list, so a row of kind choice cannot be added here as is:
// addAutomationParameter would dereference a null pointer.
struct StepRow
{
    const char* word;
    Kind kind;
    Field field;
};

// The order is part of the index arithmetic: within a lane, step s (from 0) and row k sit at
// laneStepBindingStart + 3 * s + k.
constexpr StepRow stepRows[] {
    { "On",       Kind::boolean,  Field::stepOn },
    { "Velocity", Kind::floating, Field::stepVelocity },
    { "Pitch",    Kind::floating, Field::stepPitch },
};

// The four numbers are start, end, interval and skew. An interval of 0 means no snapping, and a
// skew of 1 keeps the range linear.
juce::NormalisableRange<float> makeRange (Range range)
{
    switch (range)
    {
        case Range::tempo:      return { 40.0f, 240.0f, 1.0f, 1.0f };
        case Range::pitchSweep: return { 0.0f, 48.0f, 0.01f, 1.0f };
        case Range::unit:       break;
    }
    return { 0.0f, 1.0f, 0.0f, 1.0f };
}

// Both ends are included; a first above last gives an empty list.
juce::StringArray makeNumberList (int first, int last)
{
    juce::StringArray list;
    for (int n = first; n <= last; ++n)
        list.add (juce::String (n));
    return list;
}

// Each list is built once and shared by every voice or lane that uses it.
struct ChoiceLists
{
    // Filled on construction because the global rows need it at once. The other lists stay empty
    // until the section that uses them.
    juce::StringArray sequencerMode { "SEQ", "MIDI" };
    juce::StringArray waveform, noiseType, filterMode, snareFilterTarget, contourTarget, dirtPlacement;
    juce::StringArray laneLength, laneComplexity;

    // Returns a reference into this object, so it must not outlive it. For none it falls through
    // to the sequencer list, merely to have something to return; only parameters of kind choice
    // read the result.
    const juce::StringArray& get (ChoiceList list) const
    {
        switch (list)
        {
            case ChoiceList::waveform:          return waveform;
            case ChoiceList::noiseType:         return noiseType;
            case ChoiceList::filterMode:        return filterMode;
            case ChoiceList::snareFilterTarget: return snareFilterTarget;
            case ChoiceList::contourTarget:     return contourTarget;
            case ChoiceList::dirtPlacement:     return dirtPlacement;
            case ChoiceList::laneLength:        return laneLength;
            case ChoiceList::laneComplexity:    return laneComplexity;
            case ChoiceList::sequencerMode:
            case ChoiceList::none:              break;
        }
        return sequencerMode;
    }
};

// Kind and field have no defaults and must be set by whoever fills this in.
struct ParameterSpec
{
    juce::String id;
    juce::String name;
    Kind kind;
    Field field;
    FieldLocation location;
    // Not owned, and needed only during the call: AudioParameterChoice keeps its own copy of the
    // strings. Must not be null for kind choice.
    const juce::StringArray* choices = nullptr;
    Range range = Range::unit;
    bool clapSpread = false;
};

// Creates one parameter, hands it to the processor, appends its binding and listens to it.
// The default is the bound field's current value, read through the same accessor that
// the binding uses, so defaults and bindings cannot disagree.
juce::AudioProcessorParameter* addAutomationParameter (PLOVEKAudioProcessor& processor, const ParameterSpec& spec)
{
    namespace automation = tamzo::automation;

    // The processor's state must already hold the intended defaults at this point. Every kind is
    // read as a float, then used as it is, cast to a list index, or compared with zero.
    const auto current = automation::getFieldAccessor (spec.field).read (processor, spec.location);
    // The 1 is JUCE's version hint for the parameter, not part of the id text.
    const juce::ParameterID id { spec.id, 1 };
    juce::AudioProcessorParameter* parameter = nullptr;

    switch (spec.kind)
    {
        case Kind::floating:
        {
            auto* p = new juce::AudioParameterFloat (id, spec.name, makeRange (spec.range), current,
                                                     spec.clapSpread ? tamzo::makeClapSpreadParameterAttributes()
                                                                     : juce::AudioParameterFloatAttributes());
            // Takes ownership of the raw pointer, so the binding may refer to the parameter
            // without deleting it.
            processor.addParameter (p);
            // Exactly one binding is appended per call, in each of the three cases; the index
            // bookkeeping in initialiseAutomationParameters depends on it.
            processor.automationBindings.push_back (automation::makeFloatBinding (processor, *p, spec.field, spec.location));
            parameter = p;
            break;
        }
        case Kind::choice:
        {
            // The field's value serves directly as a zero-based position in the list, not as the
            // number a list entry may show.
            auto* p = new juce::AudioParameterChoice (id, spec.name, *spec.choices, (int) current);
            processor.addParameter (p);
            processor.automationBindings.push_back (automation::makeChoiceBinding (processor, *p, spec.field, spec.location));
            parameter = p;
            break;
        }
        case Kind::boolean:
        {
            auto* p = new juce::AudioParameterBool (id, spec.name, current != 0.0f);
            processor.addParameter (p);
            processor.automationBindings.push_back (automation::makeBoolBinding (processor, *p, spec.field, spec.location));
            parameter = p;
            break;
        }
    }

    // Done last, so the binding is already in place when the processor starts to hear about this
    // parameter.
    parameter->addListener (&processor);
    return parameter;
}
} // namespace

//==============================================================================
void PLOVEKAudioProcessor::initialiseAutomationParameters()
{
    using tamzo::getLaneShortName;
    using tamzo::makeParameterId;

    // Read before an add, this is the index the new binding will get; read after the last one, it
    // is the end of the block. Plain indices stay valid when the vector grows.
    const auto bindingCount = [this] { return automationBindings.size(); };

    automationBindings.reserve (1900);
    // HH, HH Open, Clap and Crash have no Fuzz row and keep this marker, so check for it before
    // using the index.
    voiceFuzzBindingIndex.fill (noBindingIndex);
    voiceDriveBindingIndex.fill (noBindingIndex);

    ChoiceLists lists;

    // Global section.
    for (const auto& row : globalRows)
    {
        if (row.field == Field::sequencerMode)   sequencerModeBindingIndex = bindingCount();
        if (row.field == Field::internalTempo)   internalTempoBindingIndex = bindingCount();
        if (row.field == Field::masterVolume)    masterVolumeBindingIndex = bindingCount();
        if (row.field == Field::swing)           swingBindingIndex = bindingCount();
        // The range opens here and closes after dynamicOverallAmount, so those two rows must stay
        // in this order with nothing unrelated between them. Starting from an empty list, it is
        // start 4, count 2.
        if (row.field == Field::dynamicEnabled)  kitDynamicsBindingRange.start = bindingCount();

        addAutomationParameter (*this, { row.id, row.name, row.kind, row.field, {}, &lists.get (row.choices), row.range });

        if (row.field == Field::dynamicOverallAmount)
            kitDynamicsBindingRange.count = bindingCount() - kitDynamicsBindingRange.start;
    }

    // Voice section.
    lists.waveform = { "SAW", "SIN", "SQR", "TRI" };
    // The voice lists have to be complete before the loop below, as each parameter copies its list
    // when created. A position is the stored value, so 2 means LOOP, and reordering would change
    // what existing values mean.
    lists.noiseType = { "WHITE", "PINK", "LOOP" };
    lists.filterMode = { "LP", "HP", "BP" };
    lists.snareFilterTarget = { "MIX", "OSC", "NZ" };
    lists.contourTarget = { "AMP", "FILTER" };
    lists.dirtPlacement = { "PRE", "POST" };

    for (int v = 0; v < numVoices; ++v)
    {
        // Blocks differ in length: Kick takes 57 of the 59 rows (no Metal, no Choke) and HH Open
        // 58 (no Fuzz). Find a voice through voiceBindingRanges, not by multiplying.
        const auto start = bindingCount();

        for (const auto& row : voiceRows)
        {
            // Choke has mask 8: voice 3 gives 8 & 8 and keeps the row, voice 2 gives 4 & 8 = 0 and
            // skips it.
            if ((row.voices & voiceBit (v)) == 0)
                continue;

            // A fresh spec for every row, so that no envelope or flag carries over from the
            // previous one.
            ParameterSpec spec;
            spec.name = getLaneShortName (v) + " " + row.suffix;
            // For voice 3, "Drive" gives "hhOpenDrive" by the dirt rule; the name rule would give
            // "hHOpenDrive".
            spec.id = row.id == IdRule::dirt ? tamzo::getLaneDirtIdPrefix (v) + row.suffix : makeParameterId (spec.name);
            spec.kind = row.kind;
            spec.field = row.field;
            spec.location.index = v;
            if (row.envelope != noEnvelope)
                spec.location.envelope = tamzo::automation::getEnvelopeSelector ((Envelope) row.envelope);
            spec.choices = &lists.get (row.choices);
            spec.range = row.range;
            // True for this row in all voices, so each gets the percent text. Only voice 4 also
            // gets the short id, in place of "clapClapSpread", and is remembered below.
            spec.clapSpread = row.field == Field::clapSpread;

            // The clap's own spread keeps the short id that the state tree and the engine know it by.
            if (spec.clapSpread && v == 4)
                spec.id = "clapSpread";

            // Must come before the add, while the count still equals the index about to be used.
            if (row.field == Field::dirtFuzz)  voiceFuzzBindingIndex[(size_t) v] = bindingCount();
            if (row.field == Field::dirtDrive) voiceDriveBindingIndex[(size_t) v] = bindingCount();

            auto* parameter = addAutomationParameter (*this, spec);

            // The row is of kind floating, so the cast succeeds. The pointer is a borrowed one;
            // the processor owns the parameter.
            if (spec.clapSpread && v == 4)
                clapSpreadParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        }

        voiceBindingRanges[(size_t) v] = { start, bindingCount() - start };
    }

    // Lane section: six lane parameters, then three per step for all 56 steps.
    lists.laneLength = makeNumberList (1, tamzo::maxStepsPerLane);
    // Here position and number agree. In the length list they do not: position 0 reads "1", so a
    // length of 16 is at position 15.
    lists.laneComplexity = makeNumberList (0, 8);

    for (int l = 0; l < numVoices; ++l)
    {
        const auto start = bindingCount();
        // Holds only while Lane Length is the first entry of laneRows.
        laneLengthBindingIndex[(size_t) l] = start;

        for (const auto& row : laneRows)
        {
            ParameterSpec spec;
            spec.name = getLaneShortName (l) + " " + row.suffix;
            spec.id = makeParameterId (spec.name);
            spec.kind = row.kind;
            spec.field = row.field;
            spec.location.index = l;
            spec.choices = &lists.get (row.choices);
            addAutomationParameter (*this, spec);
        }

        // Six past the lane's start, where the bindings of its first step begin.
        laneStepBindingStart[(size_t) l] = bindingCount();

        for (int s = 0; s < tamzo::maxStepsPerLane; ++s)
        {
            // Steps count from 0 in the location but from 1 in names, padded to two digits: step 0
            // of Kick gives "Kick Step 01 On" and the id "kickStep01On". The padding is thus part
            // of the id.
            const auto stepPrefix = getLaneShortName (l) + " Step " + juce::String (s + 1).paddedLeft ('0', 2) + " ";

            for (const auto& row : stepRows)
            {
                // The choice pointer stays null, which is fine for the boolean and floating kinds
                // in stepRows.
                ParameterSpec spec;
                spec.name = stepPrefix + row.word;
                spec.id = makeParameterId (spec.name);
                spec.kind = row.kind;
                spec.field = row.field;
                spec.location.index = l;
                spec.location.step = s;
                addAutomationParameter (*this, spec);
            }
        }

        // With 56 steps this is 6 + 56 * 3 = 174 bindings, the same for every lane.
        laneBindingRanges[(size_t) l] = { start, bindingCount() - start };
    }
}
