/*
 * Holds the mutation tables of the nine drums and turns drum and setting names into host parameter
 * ids. Each make function lists its drum's settings as rows and hands them to buildRules, which
 * copies them in order and gets each id from makeVoiceParameterId. The mutation engine calls the
 * same id function in its later stages, so a setting must be spelled there as in the table to be
 * found. Row order is also the order of the engine's random draws, so moving, adding or removing a
 * row changes what a given seed produces.
 */
#include "mutation/DrumMutationRules.h"

#include <array>

namespace tamzo::mutation
{
namespace
{
// These three values are the kind numbers that the engine compares against as plain integers: 2
// selects the toggle path, 1 the snapping to positions, and 0 the full strength of the extreme
// pull. Changing one here means changing those tests too.
constexpr int continuous = 0;
constexpr int stepped = 1;
constexpr int toggle = 2;

// One row of a rule table, before its setting name becomes an id.
struct RuleRow
{
    // The tables fill this struct by position. Swapping two fields of the same type would still
    // compile and would silently give every row the wrong numbers.
    const char* setting;
    // Starting point of the random step, moved into the limits if chaos puts them elsewhere.
    float base;
    // Limits at chaos 0. The engine blends them linearly with the pair for chaos 1, so at chaos
    // 0.5 each limit is the mean of its two ends.
    float minAtLowChaos, maxAtLowChaos;
    float minAtHighChaos, maxAtHighChaos;
    // Chance before the group's scaling. In groups 0, 1 and 4 it is the chance reached at chaos 1;
    // groups 2 and 3 can scale it higher, up to certainty.
    float probability;
    // Below this chaos the rule is skipped without a draw; at exactly this amount it takes part.
    float minimumChaos;
    // Selects how the chance grows with chaos, and for 2 and 3 also adds a pull towards extreme
    // values at high chaos.
    int group;
    int kind;
    // Read for stepped rows only, where it must be at least 2 for snapping to happen; the other
    // kinds carry 0.
    int steps;
};

// N is deduced from the table, so a table of another length needs no change here. The rows are
// copied, which lets callers pass a local array.
template <size_t N>
std::vector<ParameterMutationRule> buildRules (const juce::String& drumName, const std::array<RuleRow, N>& rows)
{
    std::vector<ParameterMutationRule> rules;
    rules.reserve (N);

    for (const auto& row : rows)
    {
        ParameterMutationRule rule;
        // The id is made once, when the table is built, so the rule walk never has to form it
        // again.
        rule.parameterId = makeVoiceParameterId (drumName, row.setting);
        rule.base = row.base;
        rule.minAtLowChaos = row.minAtLowChaos;
        rule.maxAtLowChaos = row.maxAtLowChaos;
        rule.minAtHighChaos = row.minAtHighChaos;
        rule.maxAtHighChaos = row.maxAtHighChaos;
        rule.probability = row.probability;
        rule.minimumChaos = row.minimumChaos;
        rule.group = row.group;
        rule.kind = row.kind;
        rule.steps = row.steps;
        // Moved because the rule owns a string and is not used after this line.
        rules.push_back (std::move (rule));
    }

    return rules;
}

// Fixed prefixes of the dirt parameter ids, which do not follow the display-name rule.
struct DirtPrefix
{
    const char* drumName;
    const char* prefix;
};

// The general rule lowers only the first letter, so the two hats would become hHDrive and
// hHOpenDrive; the table gives hhDrive and hhOpenDrive. For the other seven drums both ways lead
// to the same id.
constexpr std::array<DirtPrefix, 9> dirtPrefixes {{
    { "Kick", "kick" }, { "Snare", "snare" }, { "HH", "hh" }, { "HH Open", "hhOpen" }, { "Clap", "clap" },
    { "Tom 1", "tom1" }, { "Tom 2", "tom2" }, { "Tom 3", "tom3" }, { "Crash", "crash" },
}};
} // namespace

// Joins the two names, drops whatever is not a letter or digit and capitalises the character after
// each gap. "Kick" with "OSC 1 Waveform" gives kickOSC1Waveform: only the very first letter is
// lowered, and capitals inside a word stay. Two special cases are settled before that. The engine
// finds settings by comparing these ids exactly, so a change here affects every lookup.
juce::String makeVoiceParameterId (const juce::String& drumName, const juce::String& settingName)
{
    // The general rule would give clapClapSpread. Only this setting is exempt: Clap Body and Clap
    // Snap keep the doubled word, as in clapClapBody.
    if (drumName.equalsIgnoreCase ("Clap") && settingName.equalsIgnoreCase ("Clap Spread"))
        return "clapSpread";

    // The setting name must match exactly, the drum name in any case. A drum missing from the
    // table falls through to the general rule, and so do the other dirt settings: Dirt Crust on
    // the kick becomes kickDirtCrust.
    if (settingName == "Drive")
        for (const auto& entry : dirtPrefixes)
            if (drumName.equalsIgnoreCase (entry.drumName))
                return juce::String (entry.prefix) + "Drive";

    // The space between the names makes the setting's first letter a capital. Trimming removes it
    // again when one of the names is empty.
    const auto text = (drumName + " " + settingName).trim();

    juce::String id;
    bool capitaliseNext = false;

    // getAndAdvance moves the pointer on, so the loop header has no step of its own.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (juce::CharacterFunctions::isLetterOrDigit (c))
        {
            // Tests the id and not the position in the text, so leading punctuation does not use
            // up the lower-case first letter.
            if (id.isEmpty())
                id += juce::String::charToString (juce::CharacterFunctions::toLowerCase (c));
            else if (capitaliseNext)
                id += juce::String::charToString (juce::CharacterFunctions::toUpperCase (c));
            else
                id += juce::String::charToString (c);

            capitaliseNext = false;
        }
        else
        {
            // A run of separators counts as one, and those before the first kept character have no
            // effect.
            capitaliseNext = id.isNotEmpty();
        }
    }

    // Empty when the names hold no letter or digit.
    return id;
}

//==============================================================================
std::vector<ParameterMutationRule> makeKickRules()
{
    // The array length must match the number of rows: too many do not compile, while too few leave
    // a zeroed row with a null setting name at the end. At chaos 0 only the seven rows with a
    // minimum chaos of 0 take part, all of group 0. Filter Mode has three positions but an upper
    // limit of at most 0.67, which snaps to 0.5, so this table never yields its third position.
    static constexpr std::array<RuleRow, 25> rows {{
        // setting                base   chaos 0        chaos 1        prob   minC   grp  kind        steps
        { "OSC 1 Waveform",       0.0f,  0.0f,  0.33f,  0.0f,  1.0f,   0.35f, 0.28f, 1,   stepped,    4 },
        { "OSC 1 Quantize",       1.0f,  1.0f,  1.0f,   0.0f,  1.0f,   0.2f,  0.72f, 4,   toggle,     0 },
        { "OSC 1 Frequency",      0.28f, 0.22f, 0.34f,  0.14f, 0.52f,  0.92f, 0.0f,  0,   continuous, 0 },
        { "OSC 2 Waveform",       0.67f, 0.33f, 0.67f,  0.0f,  1.0f,   0.28f, 0.42f, 1,   stepped,    4 },
        { "OSC 2 Frequency",      0.24f, 0.18f, 0.32f,  0.1f,  0.48f,  0.74f, 0.04f, 0,   continuous, 0 },
        { "FM",                   0.22f, 0.08f, 0.34f,  0.0f,  0.84f,  0.54f, 0.24f, 2,   continuous, 0 },
        { "Blend OSC 1",          0.82f, 0.68f, 0.92f,  0.42f, 1.0f,   0.86f, 0.0f,  0,   continuous, 0 },
        { "Blend OSC 2",          0.34f, 0.2f,  0.48f,  0.0f,  0.74f,  0.58f, 0.1f,  1,   continuous, 0 },
        { "Blend Noise",          0.1f,  0.0f,  0.18f,  0.0f,  0.62f,  0.48f, 0.24f, 1,   continuous, 0 },
        { "Pitch",                0.42f, 0.36f, 0.48f,  0.24f, 0.62f,  0.7f,  0.0f,  0,   continuous, 0 },
        { "Filter Cutoff",        0.48f, 0.34f, 0.62f,  0.12f, 0.88f,  0.62f, 0.12f, 1,   continuous, 0 },
        { "Filter Res",           0.24f, 0.12f, 0.38f,  0.0f,  0.82f,  0.46f, 0.24f, 1,   continuous, 0 },
        { "Filter Env Amount",    0.5f,  0.4f,  0.62f,  0.18f, 0.8f,   0.34f, 0.26f, 1,   continuous, 0 },
        { "Filter Mode",          0.0f,  0.0f,  0.0f,   0.0f,  0.67f,  0.24f, 0.58f, 3,   stepped,    3 },
        { "Amp Decay",            0.28f, 0.18f, 0.4f,   0.1f,  0.68f,  0.88f, 0.0f,  0,   continuous, 0 },
        { "Noise Amp Decay",      0.12f, 0.04f, 0.18f,  0.02f, 0.42f,  0.46f, 0.22f, 1,   continuous, 0 },
        { "Pitch Sweep Amount",   0.64f, 0.48f, 0.78f,  0.18f, 1.0f,   0.88f, 0.0f,  0,   continuous, 0 },
        { "Pitch Sweep Decay",    0.22f, 0.12f, 0.32f,  0.06f, 0.62f,  0.78f, 0.0f,  0,   continuous, 0 },
        { "Pitch Sweep Curve",    0.24f, 0.1f,  0.42f,  0.0f,  0.82f,  0.52f, 0.2f,  1,   continuous, 0 },
        { "Contour Target",       0.0f,  0.0f,  0.0f,   0.0f,  1.0f,   0.18f, 0.62f, 4,   stepped,    2 },
        { "Punch",                0.7f,  0.54f, 0.84f,  0.26f, 1.0f,   0.76f, 0.0f,  0,   continuous, 0 },
        { "Hard Sync",            0.0f,  0.0f,  0.0f,   0.0f,  1.0f,   0.18f, 0.84f, 3,   toggle,     0 },
        { "Dirt Crust",           0.28f, 0.08f, 0.42f,  0.0f,  1.0f,   0.6f,  0.2f,  3,   continuous, 0 },
        { "Drive",                0.24f, 0.04f, 0.38f,  0.0f,  1.0f,   0.58f, 0.26f, 3,   continuous, 0 },
        { "Dirt Placement",       0.0f,  0.0f,  0.0f,   0.0f,  1.0f,   0.32f, 0.5f,  3,   stepped,    2 },
    }};

    // This name goes into each id. It must be the one the kick's profile carries, or the caps and
    // damage pushes would look for ids that these rules do not have.
    return buildRules ("Kick", rows);
}

std::vector<ParameterMutationRule> makeSnareRules()
{
    // The snare has separate filter rows for oscillators and noise in place of the Filter Cutoff
    // and Filter Res found in the other tables. Their names already begin with Snare, so their ids
    // repeat the word, as in snareSnareNoiseFilterRes. Noise FM is open from chaos 0 but belongs
    // to group 3, so there it fires with only 0.82 * 0.32 * 0.35, about 9 percent.
    static constexpr std::array<RuleRow, 22> rows {{
        // setting                      base   chaos 0        chaos 1        prob   minC   grp  kind        steps
        { "OSC 1 Waveform",             0.67f, 0.33f, 0.67f,  0.0f,  1.0f,   0.36f, 0.24f, 1,   stepped,    4 },
        { "OSC 1 Frequency",            0.5f,  0.4f,  0.6f,   0.26f, 0.76f,  0.72f, 0.0f,  0,   continuous, 0 },
        { "OSC 2 Frequency",            0.46f, 0.34f, 0.58f,  0.18f, 0.78f,  0.56f, 0.1f,  1,   continuous, 0 },
        { "Noise Type",                 0.0f,  0.0f,  0.5f,   0.0f,  1.0f,   0.36f, 0.44f, 3,   stepped,    3 },
        { "Noise FM",                   0.46f, 0.32f, 0.62f,  0.04f, 1.0f,   0.82f, 0.0f,  3,   continuous, 0 },
        { "Blend OSC 1",                0.44f, 0.28f, 0.58f,  0.1f,  0.8f,   0.62f, 0.0f,  0,   continuous, 0 },
        { "Blend OSC 2",                0.22f, 0.1f,  0.36f,  0.0f,  0.7f,   0.42f, 0.22f, 1,   continuous, 0 },
        { "Blend Noise",                0.78f, 0.62f, 0.92f,  0.34f, 1.0f,   0.88f, 0.0f,  0,   continuous, 0 },
        { "Pitch",                      0.52f, 0.44f, 0.6f,   0.3f,  0.76f,  0.54f, 0.1f,  0,   continuous, 0 },
        { "Snare Filter Target",        0.0f,  0.0f,  0.5f,   0.0f,  1.0f,   0.36f, 0.26f, 1,   stepped,    3 },
        { "Snare OSC Filter Cutoff",    0.58f, 0.44f, 0.72f,  0.18f, 0.92f,  0.46f, 0.18f, 1,   continuous, 0 },
        { "Snare OSC Filter Res",       0.26f, 0.12f, 0.42f,  0.0f,  0.82f,  0.3f,  0.4f,  1,   continuous, 0 },
        { "Snare Noise Filter Cutoff",  0.68f, 0.5f,  0.84f,  0.2f,  1.0f,   0.62f, 0.0f,  0,   continuous, 0 },
        { "Snare Noise Filter Res",     0.32f, 0.16f, 0.48f,  0.0f,  0.86f,  0.36f, 0.28f, 1,   continuous, 0 },
        { "Filter Env Amount",          0.5f,  0.38f, 0.66f,  0.14f, 0.86f,  0.34f, 0.24f, 1,   continuous, 0 },
        { "Amp Decay",                  0.3f,  0.2f,  0.44f,  0.12f, 0.72f,  0.64f, 0.0f,  0,   continuous, 0 },
        { "Noise Amp Decay",            0.38f, 0.24f, 0.52f,  0.08f, 0.78f,  0.82f, 0.0f,  0,   continuous, 0 },
        { "Pitch Sweep Amount",         0.2f,  0.06f, 0.34f,  0.0f,  0.76f,  0.38f, 0.32f, 1,   continuous, 0 },
        { "Pitch Sweep Decay",          0.18f, 0.08f, 0.28f,  0.04f, 0.52f,  0.36f, 0.32f, 1,   continuous, 0 },
        { "Punch",                      0.54f, 0.38f, 0.7f,   0.1f,  1.0f,   0.58f, 0.06f, 0,   continuous, 0 },
        { "Dirt Crust",                 0.34f, 0.12f, 0.5f,   0.0f,  1.0f,   0.6f,  0.18f, 3,   continuous, 0 },
        { "Drive",                      0.3f,  0.08f, 0.46f,  0.0f,  1.0f,   0.56f, 0.24f, 3,   continuous, 0 },
    }};

    return buildRules ("Snare", rows);
}

// Picks one variant out of the shared table and turns it into ordinary rows for buildRules.
// drumName and isOpen are independent here, so the caller must pass a matching pair, as the
// profile table does with "HH Open" and true.
std::vector<ParameterMutationRule> makeHatRules (const juce::String& drumName, bool isOpen)
{
    // The closed and the open hat share one table; these rows carry both variants.
    struct HatRow
    {
        // Probability, minimum chaos, group, kind and steps exist once, so a change to one of them
        // affects both hats.
        const char* setting;
        // Index 0 is the closed hat and index 1 the open one, in each of the paired fields.
        float base[2];
        float minAtLowChaos[2], maxAtLowChaos[2];
        float minAtHighChaos[2], maxAtHighChaos[2];
        float probability;
        float minimumChaos;
        int group;
        int kind;
        int steps;
    };

    // The variants differ most in the two decays: at chaos 0 Amp Decay lies in 0.06 to 0.18 for
    // the closed hat and 0.34 to 0.62 for the open one. The engine then caps the closed decay at
    // 0.12 for that chaos, so the upper half of its range ends at the cap. Filter Mode's low limit
    // of 0.33 is enough to reach the middle of three positions, because 0.66 rounds to 1 and gives
    // 0.5.
    static constexpr std::array<HatRow, 17> rows {{
        // setting               base (closed, open)  chaos 0 min      chaos 0 max      chaos 1 min      chaos 1 max      prob   minC   grp  kind        steps
        { "Noise Type",          { 0.5f,  0.5f },   { 0.0f,  0.0f },  { 0.5f,  0.5f },  { 0.0f,  0.0f },  { 1.0f,  1.0f },  0.4f,  0.34f, 3,   stepped,    3 },
        { "FM",                  { 0.16f, 0.16f },  { 0.0f,  0.0f },  { 0.26f, 0.26f }, { 0.0f,  0.0f },  { 0.9f,  0.9f },  0.38f, 0.4f,  2,   continuous, 0 },
        { "Noise FM",            { 0.3f,  0.38f },  { 0.14f, 0.14f }, { 0.52f, 0.52f }, { 0.0f,  0.0f },  { 1.0f,  1.0f },  0.7f,  0.08f, 3,   continuous, 0 },
        { "Blend OSC 1",         { 0.08f, 0.08f },  { 0.0f,  0.0f },  { 0.16f, 0.16f }, { 0.0f,  0.0f },  { 0.46f, 0.46f }, 0.34f, 0.38f, 1,   continuous, 0 },
        { "Blend OSC 2",         { 0.06f, 0.06f },  { 0.0f,  0.0f },  { 0.14f, 0.14f }, { 0.0f,  0.0f },  { 0.42f, 0.42f }, 0.3f,  0.44f, 1,   continuous, 0 },
        { "Blend Noise",         { 0.86f, 0.86f },  { 0.74f, 0.74f }, { 0.98f, 0.98f }, { 0.46f, 0.46f }, { 1.0f,  1.0f },  0.88f, 0.0f,  0,   continuous, 0 },
        { "Metal",               { 0.58f, 0.66f },  { 0.42f, 0.42f }, { 0.82f, 0.82f }, { 0.1f,  0.1f },  { 1.0f,  1.0f },  0.84f, 0.0f,  3,   continuous, 0 },
        { "Texture Amount",      { 0.34f, 0.42f },  { 0.18f, 0.18f }, { 0.58f, 0.58f }, { 0.0f,  0.0f },  { 1.0f,  1.0f },  0.74f, 0.06f, 3,   continuous, 0 },
        { "Pitch",               { 0.76f, 0.7f },   { 0.62f, 0.62f }, { 0.86f, 0.86f }, { 0.42f, 0.42f }, { 1.0f,  1.0f },  0.54f, 0.0f,  0,   continuous, 0 },
        { "Filter Cutoff",       { 0.78f, 0.78f },  { 0.66f, 0.66f }, { 0.92f, 0.92f }, { 0.24f, 0.24f }, { 1.0f,  1.0f },  0.74f, 0.0f,  0,   continuous, 0 },
        { "Filter Res",          { 0.28f, 0.28f },  { 0.1f,  0.1f },  { 0.44f, 0.44f }, { 0.0f,  0.0f },  { 0.88f, 0.88f }, 0.42f, 0.26f, 1,   continuous, 0 },
        { "Filter Env Amount",   { 0.58f, 0.54f },  { 0.46f, 0.42f }, { 0.76f, 0.72f }, { 0.16f, 0.16f }, { 0.92f, 0.92f }, 0.32f, 0.26f, 1,   continuous, 0 },
        { "Filter Mode",         { 0.0f,  0.0f },   { 0.0f,  0.0f },  { 0.33f, 0.33f }, { 0.0f,  0.0f },  { 1.0f,  1.0f },  0.36f, 0.38f, 3,   stepped,    3 },
        { "Amp Decay",           { 0.12f, 0.48f },  { 0.06f, 0.34f }, { 0.18f, 0.62f }, { 0.02f, 0.16f }, { 0.46f, 0.9f },  0.84f, 0.0f,  0,   continuous, 0 },
        { "Noise Amp Decay",     { 0.14f, 0.56f },  { 0.08f, 0.4f },  { 0.22f, 0.7f },  { 0.02f, 0.18f }, { 0.52f, 0.94f }, 0.88f, 0.0f,  0,   continuous, 0 },
        { "Dirt Crust",          { 0.18f, 0.18f },  { 0.0f,  0.0f },  { 0.3f,  0.3f },  { 0.0f,  0.0f },  { 1.0f,  1.0f },  0.5f,  0.26f, 3,   continuous, 0 },
        { "Drive",               { 0.16f, 0.16f },  { 0.0f,  0.0f },  { 0.28f, 0.28f }, { 0.0f,  0.0f },  { 1.0f,  1.0f },  0.5f,  0.32f, 3,   continuous, 0 },
    }};

    const auto v = isOpen ? 1 : 0;
    // Must be as long as the shared table, since the loop below writes one entry per row.
    std::array<RuleRow, 17> chosen {};

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // Filled by position, so this list has to follow the field order of RuleRow.
        chosen[i] = { row.setting, row.base[v], row.minAtLowChaos[v], row.maxAtLowChaos[v],
                      row.minAtHighChaos[v], row.maxAtHighChaos[v], row.probability, row.minimumChaos,
                      row.group, row.kind, row.steps };
    }

    return buildRules (drumName, chosen);
}

std::vector<ParameterMutationRule> makeClapRules()
{
    // The upper limit of Clap Spread is 0.64 + 0.36 * chaos and passes 0.7 at about chaos 0.17.
    // Only above that can the rule walk trigger the engine's decay caps for a wide clap, which end
    // at chaos 0.8. Noise Type starts at 0.5, the middle of its three positions, and 0.5 is also
    // its upper limit at chaos 0.
    static constexpr std::array<RuleRow, 18> rows {{
        // setting                base   chaos 0        chaos 1        prob   minC   grp  kind        steps
        { "Noise Type",           0.5f,  0.0f,  0.5f,   0.0f,  1.0f,   0.46f, 0.34f, 3,   stepped,    3 },
        { "Noise FM",             0.3f,  0.1f,  0.46f,  0.0f,  0.96f,  0.54f, 0.14f, 3,   continuous, 0 },
        { "Blend OSC 1",          0.18f, 0.08f, 0.3f,   0.0f,  0.58f,  0.36f, 0.26f, 1,   continuous, 0 },
        { "Blend OSC 2",          0.12f, 0.04f, 0.24f,  0.0f,  0.52f,  0.32f, 0.34f, 1,   continuous, 0 },
        { "Blend Noise",          0.82f, 0.68f, 0.96f,  0.38f, 1.0f,   0.9f,  0.0f,  0,   continuous, 0 },
        { "Texture Amount",       0.28f, 0.1f,  0.44f,  0.0f,  1.0f,   0.66f, 0.1f,  3,   continuous, 0 },
        { "Clap Body",            0.44f, 0.3f,  0.6f,   0.06f, 0.92f,  0.84f, 0.0f,  0,   continuous, 0 },
        { "Clap Snap",            0.66f, 0.48f, 0.82f,  0.16f, 1.0f,   0.88f, 0.0f,  0,   continuous, 0 },
        { "Clap Spread",          0.46f, 0.28f, 0.64f,  0.0f,  1.0f,   0.82f, 0.0f,  0,   continuous, 0 },
        { "Pitch",                0.54f, 0.46f, 0.62f,  0.28f, 0.82f,  0.36f, 0.18f, 1,   continuous, 0 },
        { "Filter Cutoff",        0.68f, 0.54f, 0.82f,  0.16f, 1.0f,   0.58f, 0.08f, 1,   continuous, 0 },
        { "Filter Res",           0.24f, 0.1f,  0.38f,  0.0f,  0.82f,  0.36f, 0.3f,  1,   continuous, 0 },
        { "Filter Env Amount",    0.5f,  0.4f,  0.66f,  0.12f, 0.86f,  0.3f,  0.24f, 1,   continuous, 0 },
        { "Amp Decay",            0.36f, 0.24f, 0.48f,  0.1f,  0.74f,  0.66f, 0.0f,  0,   continuous, 0 },
        { "Noise Amp Decay",      0.42f, 0.3f,  0.56f,  0.12f, 0.82f,  0.76f, 0.0f,  0,   continuous, 0 },
        { "Punch",                0.42f, 0.24f, 0.58f,  0.0f,  0.92f,  0.42f, 0.2f,  1,   continuous, 0 },
        { "Dirt Crust",           0.24f, 0.04f, 0.38f,  0.0f,  1.0f,   0.5f,  0.22f, 3,   continuous, 0 },
        { "Drive",                0.22f, 0.02f, 0.36f,  0.0f,  1.0f,   0.48f, 0.3f,  3,   continuous, 0 },
    }};

    // Spelled as makeVoiceParameterId expects it, or Clap Spread and Drive would miss their
    // special cases.
    return buildRules ("Clap", rows);
}

std::vector<ParameterMutationRule> makeTomRules (const juce::String& drumName, float p, float d)
{
    // p places the oscillator frequencies and the pitch, d the amp decay; the sums are single precision.
    const std::array<RuleRow, 20> rows {{
        // setting                base          chaos 0                        chaos 1                        prob   minC   grp  kind        steps
        { "OSC 1 Waveform",       0.0f,         0.0f,          0.33f,          0.0f,          1.0f,           0.28f, 0.36f, 1,   stepped,    4 },
        { "OSC 1 Quantize",       1.0f,         1.0f,          1.0f,           0.0f,          1.0f,           0.18f, 0.72f, 4,   toggle,     0 },
        { "OSC 1 Frequency",      p,            p + -0.08f,    p + 0.08f,      p + -0.22f,    p + 0.2f,       0.88f, 0.0f,  0,   continuous, 0 },
        { "OSC 2 Frequency",      p + -0.06f,   p + -0.14f,    p + 0.04f,      p + -0.24f,    p + 0.18f,      0.62f, 0.1f,  1,   continuous, 0 },
        { "FM",                   0.26f,        0.1f,          0.42f,          0.0f,          0.96f,          0.56f, 0.18f, 3,   continuous, 0 },
        { "Blend OSC 1",          0.72f,        0.56f,         0.88f,          0.22f,         1.0f,           0.82f, 0.0f,  0,   continuous, 0 },
        { "Blend OSC 2",          0.44f,        0.28f,         0.58f,          0.0f,          0.86f,          0.58f, 0.1f,  1,   continuous, 0 },
        { "Blend Noise",          0.18f,        0.06f,         0.3f,           0.0f,          0.7f,           0.46f, 0.18f, 1,   continuous, 0 },
        { "Pitch",                p,            p + -0.06f,    p + 0.06f,      p + -0.2f,     p + 0.18f,      0.74f, 0.0f,  0,   continuous, 0 },
        { "Filter Cutoff",        0.54f,        0.38f,         0.7f,           0.1f,          0.94f,          0.54f, 0.14f, 1,   continuous, 0 },
        { "Filter Res",           0.24f,        0.08f,         0.4f,           0.0f,          0.9f,           0.42f, 0.24f, 1,   continuous, 0 },
        { "Filter Env Amount",    0.5f,         0.38f,         0.64f,          0.12f,         0.84f,          0.3f,  0.24f, 1,   continuous, 0 },
        { "Amp Decay",            d,            d + -0.1f,     d + 0.12f,      0.14f,         0.82f,          0.82f, 0.0f,  0,   continuous, 0 },
        { "Pitch Sweep Amount",   0.38f,        0.22f,         0.54f,          0.0f,          0.96f,          0.76f, 0.0f,  0,   continuous, 0 },
        { "Pitch Sweep Decay",    0.32f,        0.2f,          0.44f,          0.06f,         0.78f,          0.62f, 0.0f,  0,   continuous, 0 },
        { "Pitch Sweep Curve",    0.34f,        0.18f,         0.52f,          0.0f,          0.9f,           0.42f, 0.24f, 1,   continuous, 0 },
        { "Punch",                0.52f,        0.36f,         0.7f,           0.08f,         1.0f,           0.56f, 0.08f, 0,   continuous, 0 },
        { "Hard Sync",            0.0f,         0.0f,          0.0f,           0.0f,          1.0f,           0.22f, 0.78f, 3,   toggle,     0 },
        { "Dirt Crust",           0.22f,        0.04f,         0.36f,          0.0f,          1.0f,           0.5f,  0.24f, 3,   continuous, 0 },
        { "Drive",                0.2f,         0.02f,         0.34f,          0.0f,          1.0f,           0.48f, 0.32f, 3,   continuous, 0 },
    }};

    // The name carries the tom's number into the ids: Tom 2 with Pitch gives tom2Pitch, which
    // keeps the three toms apart.
    return buildRules (drumName, rows);
}

std::vector<ParameterMutationRule> makeCrashRules()
{
    // Metal, Texture Amount and Noise FM are open from chaos 0 but sit in group 3, so they fire
    // seldom there and often at high chaos. The lower limit of Noise Amp Decay falls from 0.58 to
    // 0.28 while the engine's floor for it rises from 0.48 to 0.62; from about chaos 0.23 the
    // floor is the higher one and decides the shortest decay before damage. Cymbal Legacy Mode
    // appears in this table only, and at chaos 1 it fires with 0.28 * 1.65, about 46 percent.
    static constexpr std::array<RuleRow, 18> rows {{
        // setting                base   chaos 0        chaos 1        prob   minC   grp  kind        steps
        { "Noise Type",           0.5f,  0.0f,  0.5f,   0.0f,  1.0f,   0.48f, 0.28f, 3,   stepped,    3 },
        { "FM",                   0.28f, 0.08f, 0.44f,  0.0f,  1.0f,   0.5f,  0.3f,  2,   continuous, 0 },
        { "Noise FM",             0.54f, 0.32f, 0.72f,  0.0f,  1.0f,   0.84f, 0.0f,  3,   continuous, 0 },
        { "Blend OSC 1",          0.08f, 0.0f,  0.16f,  0.0f,  0.54f,  0.28f, 0.46f, 1,   continuous, 0 },
        { "Blend OSC 2",          0.06f, 0.0f,  0.14f,  0.0f,  0.5f,   0.24f, 0.52f, 1,   continuous, 0 },
        { "Blend Noise",          0.9f,  0.78f, 1.0f,   0.52f, 1.0f,   0.92f, 0.0f,  0,   continuous, 0 },
        { "Metal",                0.78f, 0.58f, 0.94f,  0.12f, 1.0f,   0.92f, 0.0f,  3,   continuous, 0 },
        { "Texture Amount",       0.62f, 0.4f,  0.82f,  0.0f,  1.0f,   0.86f, 0.0f,  3,   continuous, 0 },
        { "Cymbal Legacy Mode",   0.0f,  0.0f,  0.0f,   0.0f,  1.0f,   0.28f, 0.68f, 3,   toggle,     0 },
        { "Pitch",                0.64f, 0.54f, 0.76f,  0.28f, 1.0f,   0.5f,  0.1f,  1,   continuous, 0 },
        { "Filter Cutoff",        0.76f, 0.58f, 0.94f,  0.08f, 1.0f,   0.76f, 0.0f,  0,   continuous, 0 },
        { "Filter Res",           0.34f, 0.14f, 0.52f,  0.0f,  0.96f,  0.52f, 0.24f, 1,   continuous, 0 },
        { "Filter Env Amount",    0.56f, 0.42f, 0.74f,  0.14f, 0.94f,  0.34f, 0.22f, 1,   continuous, 0 },
        { "Filter Mode",          0.0f,  0.0f,  0.33f,  0.0f,  1.0f,   0.44f, 0.34f, 3,   stepped,    3 },
        { "Amp Decay",            0.68f, 0.52f, 0.84f,  0.22f, 1.0f,   0.74f, 0.0f,  0,   continuous, 0 },
        { "Noise Amp Decay",      0.74f, 0.58f, 0.92f,  0.28f, 1.0f,   0.86f, 0.0f,  0,   continuous, 0 },
        { "Dirt Crust",           0.24f, 0.04f, 0.4f,   0.0f,  1.0f,   0.56f, 0.22f, 3,   continuous, 0 },
        { "Drive",                0.22f, 0.02f, 0.38f,  0.0f,  1.0f,   0.56f, 0.28f, 3,   continuous, 0 },
    }};

    return buildRules ("Crash", rows);
}
} // namespace tamzo::mutation
