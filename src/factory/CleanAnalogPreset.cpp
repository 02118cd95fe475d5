/*
 * Builds one factory patch in code: a table of voice settings and a table of step rows are written
 * through a PresetBuilder into the caller's tree. Broad values go in first, the same for a whole
 * kit or pattern, and the tables then overwrite single places. That order decides the result,
 * because a later write to the same property replaces the earlier one.
 */
#include "factory/FactoryPreset.h"
#include "factory/PresetBuilder.h"

#include <initializer_list>

namespace
{
// Fractions are single-precision constants stored widened, as the live state holds them:
// a cutoff of 0.28 reads back as 0.2800000011920929.
juce::var fraction (float value) { return (double) value; }

// The type a value takes in the tree: the table holds each one as a float, so the kind tells a
// double, an int and a bool apart.
enum class Kind
{
    fraction,
    wholeNumber,
    integer,
    flag
};

struct VoiceSetting
{
    const char* lane;
    const char* key;
    Kind kind;
    float value;
};

// 34 as a wholeNumber becomes the double 34.0, 2 as an integer the int 2, and 1 as a flag true.
juce::var valueOf (const VoiceSetting& s)
{
    switch (s.kind)
    {
        case Kind::wholeNumber: return (double) (int) s.value;
        case Kind::integer: return (int) s.value;
        case Kind::flag: return s.value != 0.0f;
        case Kind::fraction:
        default: return fraction (s.value);
    }
}

constexpr VoiceSetting voiceSettings[] = {
    { "KICK", "pitchSweepAmount", Kind::wholeNumber, 34.0f },
    { "KICK", "filterCutoff", Kind::fraction, 0.28f },
    { "KICK", "punch", Kind::fraction, 0.58f },
    { "SNARE", "blendNoise", Kind::fraction, 0.68f },
    { "SNARE", "masterPitch", Kind::fraction, 0.47f },
    { "SNARE", "filterCutoff", Kind::fraction, 0.42f },
    { "SNARE", "dirtFuzz", Kind::fraction, 0.11f },
    { "SNARE", "filterMode", Kind::integer, 2.0f },
    { "HH", "noiseType", Kind::integer, 1.0f },
    { "HH OPEN", "noiseType", Kind::integer, 1.0f },
    { "CLAP", "textureAmount", Kind::fraction, 0.08f },
    { "CLAP", "osc1Waveform", Kind::integer, 0.0f },
    { "CLAP", "osc2Waveform", Kind::integer, 0.0f },
    { "TOM 1", "masterPan", Kind::fraction, 0.42f },
    { "TOM 1", "masterPitch", Kind::fraction, 0.62f },
    { "TOM 1", "filterMode", Kind::integer, 2.0f },
    { "TOM 2", "masterPan", Kind::fraction, 0.56f },
    { "TOM 2", "masterPitch", Kind::fraction, 0.54f },
    { "TOM 2", "filterMode", Kind::integer, 2.0f },
    { "TOM 3", "masterPan", Kind::fraction, 0.66f },
    { "CRASH", "noiseType", Kind::integer, 1.0f },
    { "CRASH", "useLegacyCymbalDSP", Kind::flag, 1.0f },
    { "CRASH", "metalAmount", Kind::fraction, 0.28f },
    { "CRASH", "ampRelease", Kind::fraction, 0.26f },
    { "CRASH", "filterRelease", Kind::fraction, 0.28f },
};

struct StepRow
{
    int lane;
    std::initializer_list<int> steps;
    float velocity;
};

const StepRow stepRows[] = {
    { 0, { 0, 4, 8, 12 }, 0.96f },
    { 1, { 4, 12 }, 0.88f },
    { 2, { 0, 4, 8, 12 }, 0.74f },
    { 2, { 2, 6, 10, 14 }, 0.68f },
    { 3, { 7, 15 }, 0.58f },
    { 4, { 12 }, 0.7f },
    { 5, { 10 }, 0.64f },
    { 6, { 14 }, 0.6f },
    { 8, { 0 }, 0.56f },
};
} // namespace

namespace tamzo::factory
{
void buildCleanAnalogPreset (PresetBuilder& builder)
{
    builder.state.setProperty ("masterVolume", fraction (0.8f), nullptr);
    builder.state.setProperty ("internalTempoBpm", 122.0, nullptr);
    builder.state.setProperty ("swing", 0.0, nullptr);

    setAllLaneLengths (builder, 16);

    for (int v = 0; v < 9; ++v)
        builder.setVoiceProperty (v, "dirtCrust", fraction (0.03f));

    // Must come before the table: it gives the snare a dirtFuzz of 0.09, which the table then
    // raises to 0.11.
    setKitDirtAmount (builder, fraction (0.09f));

    // A lane name that laneNameToIndex does not know gives -1, and setVoiceProperty then writes
    // nothing.
    for (const auto& s : voiceSettings)
        builder.setVoiceProperty (laneNameToIndex (s.lane), s.key, valueOf (s));

    // Has to precede the rows, since it turns every step off; lane 7 has no row and so stays
    // empty.
    builder.clearPattern();

    for (const auto& row : stepRows)
        for (auto step : row.steps)
            builder.setStep (row.lane, step, true, row.velocity);
}
} // namespace tamzo::factory
