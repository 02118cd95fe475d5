/*
 * Builds new normalised settings for one drum from a table of rules, a chaos amount and the
 * caller's random generator. createMutation walks the drum's rules in order, draws whether each
 * one fires and then a value between limits set by chaos. Coherence next caps or raises some of
 * those values without drawing, and above chaos 0.7 DamagePass pushes further ones at random. The
 * stages share one result vector, and the later ones may copy in a setting from the caller's
 * current list. Their order matters: damage comes after the caps and may exceed them, and one draw
 * more or less shifts those after it.
 */
#include "mutation/DrumMutationEngine.h"

#include "mutation/DrumMutationRules.h"

#include <cmath>

using tamzo::mutation::makeVoiceParameterId;

namespace
{
float clamp01 (float x) noexcept
{
    return juce::jlimit (0.0f, 1.0f, x);
}

// "from a to b" of a limit: moves with the chaos amount, in single precision.
float fromTo (float a, float b, float chaos) noexcept
{
    return a + (b - a) * chaos;
}

// Smoothstep: 0, 0.5 and 1 map to themselves and the slope is flat at both ends, so a limit built
// on it sets in gradually; 0.25 gives about 0.156. The curve only holds for x in 0..1, which the
// callers ensure with clamp01.
float smooth (float x) noexcept
{
    return x * x * (3.0f - 2.0f * x);
}

// The pointer goes stale as soon as the vector grows, so use it before anything is appended.
DrumMutationValue* findValue (std::vector<DrumMutationValue>& values, const juce::String& id)
{
    for (auto& v : values)
        if (v.parameterId == id)
            return &v;
    return nullptr;
}

const DrumMutationValue* findValue (const std::vector<DrumMutationValue>* values, const juce::String& id)
{
    // current is optional; a null list counts as one without entries.
    if (values == nullptr)
        return nullptr;

    for (const auto& v : *values)
        if (v.parameterId == id)
            return &v;
    return nullptr;
}

// The index of the result entry for id; an entry only present in current is copied to the end
// of the result first. -1 when neither has it. An index, because appending may move the entries.
int findOrAdoptCurrent (std::vector<DrumMutationValue>& values, const juce::String& id,
                        const std::vector<DrumMutationValue>* current)
{
    // The result is searched first, so a value that was already mutated wins over the caller's
    // present one.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].parameterId == id)
            return (int) i;

    if (const auto* present = findValue (current, id))
    {
        values.push_back (*present);
        return (int) values.size() - 1;
    }

    return -1;
}

// Changes only an entry that is already in the result. A cap therefore never adds a setting that
// the rules left alone, even if its present value is above the limit.
void capIfPresent (std::vector<DrumMutationValue>& values, const juce::String& id, float limit)
{
    if (auto* v = findValue (values, id))
        v->value = std::min (v->value, clamp01 (limit));
}

// Counterpart of capIfPresent: raises an existing entry to the limit and adds none.
void floorIfPresent (std::vector<DrumMutationValue>& values, const juce::String& id, float limit)
{
    if (auto* v = findValue (values, id))
        v->value = std::max (v->value, clamp01 (limit));
}

//==============================================================================
// Per-chaos quantities of one call.
struct ChaosCurves
{
    // A and B rise over the whole range, faster at first: chaos 0.5 gives about 0.58 and 0.61. C
    // stays 0 up to chaos 0.58 and D up to 0.65; both then climb to 1 at chaos 1.
    float c, A, B, C, D;
    // Share of the distance to the farther limit that a random step may cover, from 0.24 at chaos
    // 0 to 1 at chaos 1.
    float spread;
    // Negative below chaos 0.76, where mutateValue does not use it; at chaos 1 it is about 0.2.
    float jumpChance;

    // Needs a finite chaos in 0..1, since a negative base with a fractional exponent would give
    // NaN. createMutation cleans the amount before it gets here.
    explicit ChaosCurves (float chaos) noexcept
        : c (chaos),
          A (std::pow (chaos, 0.78f)),
          B (std::pow (chaos, 0.72f)),
          C (std::pow (clamp01 ((chaos - 0.58f) / 0.42f), 0.55f)),
          D (std::pow (clamp01 ((chaos - 0.65f) / 0.35f), 0.75f)),
          spread (0.24f + 0.76f * chaos),
          jumpChance ((chaos - 0.76f) * 0.85f)
    {
    }

    // Scales the table probability by group and chaos. For group 0 a table value of 0.92 gives
    // about 0.70 at chaos 0 and the full 0.92 at chaos 1; group 1 starts at 42 percent of its
    // table value and group 4 at 55 percent.
    float firingChance (const ParameterMutationRule& rule) const noexcept
    {
        float p = 0.0f;

        switch (rule.group)
        {
            case 0: p = rule.probability * (0.76f + 0.24f * c); break;
            case 1: p = rule.probability * (0.42f + 0.58f * c); break;
            case 2:
            {
                // Written as 1.45 - 1 in single precision, which is not exactly 0.45.
                const auto k = 1.45f - 1.0f;
                p = clamp01 (rule.probability * B) * (1.0f + k * D);
                break;
            }
            // At chaos 0 the two factors leave 0.32 * 0.35, about 11 percent of the table value.
            // The second factor stays at 0.35 until C starts at chaos 0.58, then climbs to 1.65.
            case 3: p = clamp01 (rule.probability * (0.32f + 0.68f * A)) * (0.35f + 1.3f * C); break;
            case 4: p = rule.probability * (0.55f + 0.45f * c); break;
            default: p = 0.0f; break;
        }

        // Groups 2 and 3 multiply by up to 1.45 and 1.65, so a table value of 0.82 in group 3
        // would reach 1.35 without this clamp.
        return clamp01 (p);
    }

    // How far a fired rule is dragged towards a more extreme value. Zero also makes mutateValue
    // skip the draw that belongs to the pull.
    float extremePull (const ParameterMutationRule& rule) const noexcept
    {
        if (rule.group == 2) return D;
        if (rule.group == 3) return C;
        return 0.0f;
    }
};

// Works out a probability of being on and then draws the switch from it, so the limits shape the
// odds and not the returned value. For a rule of group 3 at chaos 1 with limits 0 and 1, the pull
// lifts the odds to 0.98 whichever target was drawn.
float mutateToggle (const ParameterMutationRule& rule, const ChaosCurves& k, float start, float lower, float upper,
                    juce::Random& random)
{
    const auto target = random.nextBool() ? upper : lower;
    // The bounds leave at least a 5 percent chance of either position before the pull.
    auto v = juce::jlimit (0.05f, 0.95f, start + (target - start) * k.c);

    const auto pull = k.extremePull (rule);
    // Taking the larger of upper and v means the pull can only raise the odds of on, never lower
    // them.
    if (pull > 0.0f)
        v = juce::jlimit (0.05f, 0.98f, v + pull * (std::max (upper, v) - v));

    return random.nextFloat() < v ? 1.0f : 0.0f;
}

// Takes two draws for the step, one or two more for the jump above chaos 0.76, and one for the
// pull if the group has any. How many numbers are used thus depends on chaos, the group and the
// jump test.
float mutateValue (const ParameterMutationRule& rule, const ChaosCurves& k, float start, float lower, float upper,
                   juce::Random& random)
{
    // A triangular step around the start, most often small.
    const auto a = random.nextFloat();
    const auto b = random.nextFloat();
    // The mean of two uniform draws, stretched to -1..1: a = 0.9 and b = 0.7 give 0.6.
    const auto t = ((a + b) * 0.5f - 0.5f) * 2.0f;

    // Measured to the farther limit, so a step towards the nearer one can overshoot and is cut off
    // by the clamp below. With start 0.28, limits 0.22 and 0.34, chaos 0 and t = 0.6 the value
    // moves by 0.6 * 0.06 * 0.24 to about 0.289.
    const auto span = std::max (std::abs (start - lower), std::abs (start - upper));
    auto v = juce::jlimit (lower, upper, start + t * span * k.spread);

    if (k.c > 0.76f)
    {
        const auto r = random.nextFloat();
        if (k.jumpChance > r)
        {
            const auto u = random.nextFloat();
            const auto jumpTarget = lower + (upper - lower) * u;
            // Goes 45 percent of the way to a uniformly drawn point; as both ends lie within the
            // limits, so does the outcome.
            v += (jumpTarget - v) * 0.45f;
        }
    }

    const auto pull = k.extremePull (rule);
    if (pull > 0.0f)
    {
        const auto u = random.nextFloat();
        // The exponent below 1 leans the target towards the upper limit: u = 0.5 lands about 73
        // percent of the way up.
        const auto pullTarget = lower + (upper - lower) * std::pow (u, 0.45f);
        const auto amount = rule.kind == 0 ? pull : 0.7f * pull;
        v += (pullTarget - v) * amount;
    }

    // Snaps to evenly spaced positions; the test for two or more keeps last from being zero. With
    // 4 steps, 0.55 becomes 1.65, rounds to 2 and returns 0.667. Snapping follows the limits, so a
    // position just outside them can be chosen: 0.33 becomes 0.333.
    if (rule.kind == 1 && rule.steps >= 2)
    {
        const auto last = (float) (rule.steps - 1);
        v = std::round (clamp01 (v) * last) / last;
    }

    return clamp01 (v);
}

//==============================================================================
// Coherence: caps and floors that keep the new sound playable. They draw nothing.
struct Coherence
{
    // References to createMutation's locals, used only during the one apply call. The members are
    // filled by position there, so their order must match.
    const juce::String& drum;
    float c;
    std::vector<DrumMutationValue>& values;
    const std::vector<DrumMutationValue>* current;

    juce::String id (const char* setting) const { return makeVoiceParameterId (drum, setting); }

    // The pointer stays usable across cap and floor, since neither appends to the result.
    const DrumMutationValue* inResult (const char* setting) const
    {
        const auto settingId = id (setting);
        for (const auto& v : values)
            if (v.parameterId == settingId)
                return &v;
        return nullptr;
    }

    // Lets a condition depend on a setting that this mutation did not touch, by falling back to
    // its present value.
    const DrumMutationValue* inResultOrCurrent (const char* setting) const
    {
        if (const auto* v = inResult (setting))
            return v;
        return findValue (current, id (setting));
    }

    // A setting missing from the result counts as not above the threshold, even if its present
    // value is high.
    bool resultAbove (const char* setting, float threshold) const
    {
        const auto* v = inResult (setting);
        return v != nullptr && v->value > threshold;
    }

    float readOr (const char* setting, float fallback) const
    {
        const auto* v = inResultOrCurrent (setting);
        return v != nullptr ? v->value : fallback;
    }

    void cap (const char* setting, float limit) { capIfPresent (values, id (setting), limit); }
    void floor (const char* setting, float limit) { floorIfPresent (values, id (setting), limit); }

    // Unlike the other drums, the kick tests present values as well as mutated ones. The caps
    // themselves still act only on entries in the result.
    void applyKick()
    {
        // At chaos 0.5 the limit is halfway between the two figures, 0.25.
        if (const auto* v = inResultOrCurrent ("Blend Noise"); v != nullptr && v->value > 0.55f)
            cap ("Noise Amp Decay", fromTo (0.16f, 0.34f, c));

        if (const auto* v = inResultOrCurrent ("Pitch Sweep Amount"); v != nullptr && v->value > 0.55f)
            cap ("Pitch Sweep Decay", fromTo (0.18f, 0.38f, c));

        // A high, bright or resonant kick gets less filter envelope; a high synced one less FM.
        // The defaults are the rules' bases.
        const auto pitch = readOr ("Pitch", 0.42f);
        const auto cutoff = readOr ("Filter Cutoff", 0.48f);
        const auto resonance = readOr ("Filter Res", 0.24f);

        // Each term is 0 below its first threshold and 1 above its second. For P, pitch 0.57 lies
        // halfway between 0.44 and 0.70 and gives 0.5 to the power 1.12, about 0.46.
        const auto P = std::pow (smooth (clamp01 ((pitch - 0.44f) / (0.70f - 0.44f))), 1.12f);
        const auto F = std::pow (smooth (clamp01 ((cutoff - 0.54f) / (0.82f - 0.54f))), 1.05f);
        const auto S = smooth (clamp01 ((resonance - 0.34f) / (0.62f - 0.34f)));
        const auto H = std::pow (smooth (clamp01 ((pitch - 0.46f) / (0.72f - 0.46f))), 1.12f);

        // The weights add up to 1.1, so the sum is clamped; the limit runs from 0.82 with all
        // three low to 0.56 with all three high.
        cap ("Filter Env Amount", 0.82f - 0.26f * clamp01 (0.46f * P + 0.42f * F + 0.22f * S));

        if (const auto* v = inResultOrCurrent ("Hard Sync"); v != nullptr && v->value >= 0.5f)
            cap ("FM", 0.76f - 0.56f * H);
    }

    void applySnare()
    {
        if (resultAbove ("Blend Noise", 0.68f))
            cap ("Noise Amp Decay", fromTo (0.28f, 0.48f, c));

        // From chaos 0.7 on, strong resonance no longer holds Drive back.
        if (resultAbove ("Snare Noise Filter Res", 0.72f) && c < 0.7f)
            cap ("Drive", 0.54f);

        if (resultAbove ("Pitch Sweep Amount", 0.42f))
            cap ("Pitch Sweep Decay", fromTo (0.16f, 0.34f, c));
    }

    void applyHat (bool isOpen)
    {
        if (! isOpen)
        {
            cap ("Amp Decay", fromTo (0.12f, 0.28f, c));
            cap ("Noise Amp Decay", fromTo (0.14f, 0.30f, c));

            // Low chaos keeps the hat led by noise; from the threshold on, only the decay caps
            // remain.
            if (c < 0.62f)
            {
                cap ("Blend OSC 1", 0.2f);
                cap ("Blend OSC 2", 0.18f);
                floor ("Blend Noise", 0.58f);
            }
        }
        else
        {
            cap ("Amp Decay", fromTo (0.36f, 0.72f, c));
            cap ("Noise Amp Decay", fromTo (0.42f, 0.78f, c));

            if (c < 0.58f)
            {
                cap ("Blend OSC 1", 0.24f);
                cap ("Blend OSC 2", 0.22f);
                floor ("Blend Noise", 0.62f);
            }
        }
    }

    void applyClap()
    {
        if (resultAbove ("Clap Spread", 0.7f) && c < 0.8f)
        {
            cap ("Amp Decay", 0.44f);
            cap ("Noise Amp Decay", 0.5f);
        }
    }

    void applyTom()
    {
        if (c < 0.55f)
            cap ("Blend Noise", 0.34f);

        if (resultAbove ("Pitch Sweep Amount", 0.48f))
            cap ("Pitch Sweep Decay", fromTo (0.24f, 0.48f, c));
    }

    void applyCrash()
    {
        if (c < 0.64f)
        {
            cap ("Blend OSC 1", 0.18f);
            cap ("Blend OSC 2", 0.16f);
            floor ("Blend Noise", 0.72f);
        }

        // Applies at every chaos amount, but only if the rule walk changed this setting.
        floor ("Noise Amp Decay", fromTo (0.48f, 0.62f, c));
    }

    void apply()
    {
        // The hats are compared by whole name, so HH Open cannot fall into the closed branch,
        // while the prefix test covers the three toms.
        if (drum.equalsIgnoreCase ("Kick"))           applyKick();
        else if (drum.equalsIgnoreCase ("Snare"))     applySnare();
        else if (drum.equalsIgnoreCase ("HH"))        applyHat (false);
        else if (drum.equalsIgnoreCase ("HH Open"))   applyHat (true);
        else if (drum.equalsIgnoreCase ("Clap"))      applyClap();
        else if (drum.startsWithIgnoreCase ("Tom"))   applyTom();
        else if (drum.equalsIgnoreCase ("Crash"))     applyCrash();
    }
};

//==============================================================================
// Above chaos 0.7 the drum is damaged: small random pushes towards dirt and noise, each scaled by
// a strength L that grows from about 0.23 at chaos 0.7 to 1 at chaos 1. A push may reach a setting
// the rule walk left alone; its present value then comes from current.
class DamagePass
{
public:
    DamagePass (const juce::String& drumToUse, float chaos, std::vector<DrumMutationValue>& valuesToChange,
                const std::vector<DrumMutationValue>* currentValues, juce::Random& rng)
        : drum (drumToUse), c (chaos), L (std::pow (clamp01 ((chaos - 0.65f) / 0.35f), 0.75f)),
          values (valuesToChange), current (currentValues), random (rng)
    {
    }

    void run()
    {
        // Leaves before the first draw when the strength is zero.
        if (! (L > 0.0f))
            return;

        if (drum.equalsIgnoreCase ("Kick"))           runKick();
        else if (drum.equalsIgnoreCase ("Snare"))     runSnare();
        else if (drum.equalsIgnoreCase ("HH"))        runClosedHat();
        else if (drum.equalsIgnoreCase ("HH Open"))   runOpenHat();
        else if (drum.equalsIgnoreCase ("Clap"))      runClap();
        else if (drum.startsWithIgnoreCase ("Tom"))   runTom();
        else if (drum.equalsIgnoreCase ("Crash"))     runCrash();
    }

private:
    const juce::String& drum;
    const float c;
    const float L;
    std::vector<DrumMutationValue>& values;
    const std::vector<DrumMutationValue>* current;
    juce::Random& random;

    int find (const char* setting)
    {
        return findOrAdoptCurrent (values, makeVoiceParameterId (drum, setting), current);
    }

    // Looks the setting up before drawing, so one found nowhere uses no random numbers. One that
    // is found joins the result even if the chance test then fails. L scales both chance and size:
    // at L = 1 a raise by 0.08 to 0.22 with u = 0.5 adds 0.15.
    void push (const char* setting, float lo, float hi, float chance, float direction)
    {
        const auto index = find (setting);
        if (index < 0)
            return;

        const auto r = random.nextFloat();
        if (r > chance * L)
            return;

        const auto u = random.nextFloat();
        auto& v = values[(size_t) index].value;
        v = clamp01 (v + direction * (lo + (hi - lo) * u) * L);
    }

    void raise (const char* setting, float lo, float hi, float chance) { push (setting, lo, hi, chance, 1.0f); }
    void lower (const char* setting, float lo, float hi, float chance) { push (setting, lo, hi, chance, -1.0f); }

    // A switched setting of three positions: 0, 0.5 or 1, the middle one twice as likely.
    void pick (const char* setting, float chance)
    {
        // Draws before the lookup, unlike push: a missing setting still uses one number, and a
        // present value is copied in only after a hit.
        const auto r = random.nextFloat();
        if (r > chance * L)
            return;

        const auto index = find (setting);
        if (index < 0)
            return;

        // Below 0.25 gives 0, from 0.75 gives 1, and the range between gives 0.5.
        const auto u = random.nextFloat();
        values[(size_t) index].value = clamp01 (std::round (2.0f * u) / 2.0f);
    }

    void forceOn (const char* setting)
    {
        const auto r = random.nextFloat();
        if (r > 0.4f * L)
            return;

        const auto index = find (setting);
        if (index < 0)
            return;

        values[(size_t) index].value = 1.0f;
    }

    // Pushes a value away from the middle.
    void spread (const char* setting)
    {
        const auto index = find (setting);
        if (index < 0)
            return;

        const auto r = random.nextFloat();
        if (r > 0.62f * L)
            return;

        const auto u = random.nextFloat();
        const auto d = (0.06f + (0.18f - 0.06f) * u) * L;
        auto& v = values[(size_t) index].value;
        // A value of exactly 0.5 goes up.
        v = clamp01 (v < 0.5f ? v - d : v + d);
    }

    // The order of these calls is the order of the draws, here and in the other run methods.
    // createMutation may afterwards pull FM back to 0.1, undoing the raise.
    void runKick()
    {
        raise ("Dirt Crust", 0.1f, 0.26f, 0.95f);
        raise ("Drive", 0.08f, 0.22f, 0.88f);
        raise ("Punch", 0.05f, 0.16f, 0.65f);
        raise ("FM", 0.04f, 0.12f, 0.48f);
        lower ("Filter Cutoff", 0.04f, 0.18f, 0.5f);
        if (c > 0.88f)
            raise ("Blend Noise", 0.01f, 0.06f, 0.22f);
    }

    void runSnare()
    {
        raise ("Dirt Crust", 0.12f, 0.28f, 0.96f);
        raise ("Drive", 0.1f, 0.26f, 0.96f);
        raise ("Noise FM", 0.1f, 0.24f, 0.86f);
        raise ("Blend Noise", 0.04f, 0.16f, 0.78f);
        raise ("Snare Noise Filter Res", 0.06f, 0.18f, 0.66f);
        raise ("Snare OSC Filter Res", 0.04f, 0.14f, 0.52f);
        lower ("Amp Decay", 0.04f, 0.16f, 0.42f);
        lower ("Noise Amp Decay", 0.03f, 0.14f, 0.36f);
        if (c > 0.76f)
            pick ("Noise Type", 0.52f);
    }

    void runClosedHat()
    {
        raise ("Metal", 0.1f, 0.24f, 0.84f);
        raise ("Texture Amount", 0.1f, 0.24f, 0.88f);
        raise ("Noise FM", 0.1f, 0.22f, 0.8f);
        raise ("Dirt Crust", 0.08f, 0.22f, 0.82f);
        raise ("Drive", 0.06f, 0.2f, 0.82f);
        lower ("Amp Decay", 0.04f, 0.12f, 0.48f);
        lower ("Noise Amp Decay", 0.04f, 0.12f, 0.42f);
        lower ("Filter Cutoff", 0.04f, 0.16f, 0.44f);
    }

    void runOpenHat()
    {
        raise ("Metal", 0.1f, 0.24f, 0.86f);
        raise ("Texture Amount", 0.1f, 0.24f, 0.88f);
        raise ("Noise FM", 0.1f, 0.24f, 0.82f);
        raise ("Dirt Crust", 0.08f, 0.22f, 0.82f);
        raise ("Drive", 0.08f, 0.22f, 0.82f);
        lower ("Filter Cutoff", 0.04f, 0.16f, 0.46f);

        // The direction is drawn first. A chance of 1 inside push is still scaled by L, so the
        // longer decay happens with about 0.42 * L * L: 0.42 at chaos 1, about 0.1 at L = 0.5.
        if (0.42f * L > random.nextFloat())
            raise ("Amp Decay", 0.06f, 0.16f, 1.0f);
        else
            lower ("Amp Decay", 0.04f, 0.12f, 0.44f);

        if (0.42f * L > random.nextFloat())
            raise ("Noise Amp Decay", 0.06f, 0.18f, 1.0f);
    }

    void runClap()
    {
        raise ("Dirt Crust", 0.1f, 0.24f, 0.88f);
        raise ("Drive", 0.08f, 0.22f, 0.88f);
        raise ("Texture Amount", 0.08f, 0.22f, 0.78f);
        raise ("Noise FM", 0.06f, 0.18f, 0.72f);
        spread ("Clap Spread");

        if (0.5f * L > random.nextFloat())
            lower ("Amp Decay", 0.04f, 0.14f, 1.0f);
        else
            raise ("Amp Decay", 0.05f, 0.14f, 0.54f);

        if (0.46f * L > random.nextFloat())
            raise ("Noise Amp Decay", 0.05f, 0.16f, 1.0f);
    }

    void runTom()
    {
        raise ("FM", 0.08f, 0.22f, 0.82f);
        raise ("Dirt Crust", 0.08f, 0.22f, 0.84f);
        raise ("Drive", 0.08f, 0.22f, 0.84f);
        raise ("Pitch Sweep Amount", 0.08f, 0.22f, 0.7f);
        raise ("Filter Res", 0.04f, 0.14f, 0.54f);
        lower ("Filter Cutoff", 0.04f, 0.16f, 0.44f);
        if (c > 0.84f)
            forceOn ("Hard Sync");
        if (c > 0.9f)
            raise ("Blend Noise", 0.02f, 0.1f, 0.28f);
    }

    void runCrash()
    {
        raise ("Noise FM", 0.12f, 0.28f, 0.96f);
        raise ("Metal", 0.1f, 0.24f, 0.92f);
        raise ("Texture Amount", 0.12f, 0.26f, 0.92f);
        raise ("Dirt Crust", 0.1f, 0.24f, 0.88f);
        raise ("Drive", 0.1f, 0.24f, 0.88f);
        lower ("Filter Cutoff", 0.04f, 0.18f, 0.54f);
        raise ("Noise Amp Decay", 0.06f, 0.18f, 0.62f);
        raise ("Amp Decay", 0.04f, 0.14f, 0.48f);
        if (c > 0.78f)
            pick ("Filter Mode", 0.62f);
    }
};

void applyHighChaosDamagePass (const juce::String& drumName, float chaos, std::vector<DrumMutationValue>& values,
                               const std::vector<DrumMutationValue>* current, juce::Random& random)
{
    DamagePass (drumName, chaos, values, current, random).run();
}
} // namespace

//==============================================================================
const std::vector<DrumMutationProfile>& DrumMutationEngine::getProfiles()
{
    using namespace tamzo::mutation;

    // Built once on the first call, even with several callers at the same time. Each name must
    // equal the one its make function puts into the ids, because the later stages build ids from
    // the profile name.
    static const std::vector<DrumMutationProfile> profiles {
        { "Kick", makeKickRules() },
        { "Snare", makeSnareRules() },
        { "HH", makeHatRules ("HH", false) },
        { "HH Open", makeHatRules ("HH Open", true) },
        { "Clap", makeClapRules() },
        { "Tom 1", makeTomRules ("Tom 1", 0.6f, 0.36f) },
        { "Tom 2", makeTomRules ("Tom 2", 0.52f, 0.42f) },
        { "Tom 3", makeTomRules ("Tom 3", 0.44f, 0.48f) },
        { "Crash", makeCrashRules() },
    };

    return profiles;
}

std::vector<DrumMutationValue> DrumMutationEngine::createMutation (const juce::String& drumName,
                                                                   float chaos,
                                                                   juce::Random& random,
                                                                   const std::vector<DrumMutationValue>* current)
{
    std::vector<DrumMutationValue> result;

    const auto name = drumName.trim();
    const DrumMutationProfile* profile = nullptr;

    for (const auto& candidate : getProfiles())
    {
        if (candidate.drumName.equalsIgnoreCase (name))
        {
            profile = &candidate;
            break;
        }
    }

    if (profile == nullptr)
        return result;

    result.reserve (profile->rules.size());

    // An amount that is no number mutates nothing rather than everything into NaN.
    const ChaosCurves curves (std::isfinite (chaos) ? clamp01 (chaos) : 0.0f);
    const auto c = curves.c;

    // Every draw below happens in table order, so a seed reproduces a mutation exactly.
    for (const auto& rule : profile->rules)
    {
        // A skipped rule uses no draw, so the same seed at another chaos amount can give unrelated
        // values.
        if (rule.group == 5 || rule.minimumChaos > c)
            continue;

        if (random.nextFloat() > curves.firingChance (rule))
            continue;

        // For kick FM at chaos 0.5 the limits become 0.04 and 0.59.
        auto lower = clamp01 (rule.minAtLowChaos + (rule.minAtHighChaos - rule.minAtLowChaos) * c);
        auto upper = clamp01 (rule.maxAtLowChaos + (rule.maxAtHighChaos - rule.maxAtLowChaos) * c);
        // jlimit needs its bounds in ascending order.
        if (lower > upper)
            std::swap (lower, upper);

        // The walk starts from the table's base, not from the drum's present value; current
        // matters only to the stages after the loop.
        const auto start = juce::jlimit (lower, upper, clamp01 (rule.base));

        const auto value = rule.kind == 2 ? mutateToggle (rule, curves, start, lower, upper, random)
                                          : mutateValue (rule, curves, start, lower, upper, random);

        result.push_back ({ rule.parameterId, value });
    }

    // Must run before the damage pass, or it would cap those pushes away again.
    Coherence { profile->drumName, c, result, current }.apply();

    if (c > 0.7f)
        applyHighChaosDamagePass (profile->drumName, c, result, current, random);

    // Kick FM above a little is rarely musical: most mutations pull it back, even when the walk left it alone.
    if (profile->drumName == "Kick" && random.nextFloat() < 0.85f)
    {
        // The name test comes first in the condition, so other drums make no draw here. A present
        // FM of 0.5 enters the result as 0.1, one of 0.06 stays as it is, and one found in neither
        // list stays absent.
        const auto index = findOrAdoptCurrent (result, makeVoiceParameterId ("Kick", "FM"), current);
        if (index >= 0)
            result[(size_t) index].value = std::min (result[(size_t) index].value, 0.1f);
    }

    return result;
}
