#include "voice/reference/VoiceEquivalence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
using namespace tamzo::test::equivalence;

bool sounds (const Render& render)
{
    return std::any_of (render.left.begin(), render.left.end(), [] (float x) { return x != 0.0f; });
}

struct Case
{
    Scenario scenario;
    Render reference;
};

// The reference renders of the whole table, made once for the tests that compare with them.
const std::vector<Case>& referenceCases()
{
    static const auto cases = []
    {
        std::vector<Case> result;
        for (auto& scenario : makeScenarioTable())
        {
            auto reference = renderScenario (scenario, renderReference);
            result.push_back ({ std::move (scenario), std::move (reference) });
        }
        return result;
    }();
    return cases;
}

TEST (VoiceEquivalence, ScenariosSound)
{
    // Only the five drums with every setting at zero stay silent: the comparisons are between sounds.
    const auto& cases = referenceCases();
    EXPECT_GT (cases.size(), 250u);
    EXPECT_LE (std::count_if (cases.begin(), cases.end(), [] (const Case& c) { return ! sounds (c.reference); }), 5);
}

// The staged loop computes what the per-sample loop computed, in the same order: with the same
// functions it gives the very same samples and ends the voice in the same render call.
TEST (VoiceEquivalence, StagedLoopMatchesTheReferenceSampleForSample)
{
    for (const auto& c : referenceCases())
    {
        SCOPED_TRACE (c.scenario.name);
        const auto d = compare (renderScenario (c.scenario, renderExactMath), c.reference);
        EXPECT_TRUE (d.identical) << "first difference at sample " << d.firstDifference << ", max " << d.maxAbs
                                  << ", energy " << d.energyDb << " dB";
    }
}

// The loop compiled for wider vectors does the same operations in the same order: every sample
// and every end is the same as the code for any processor gives, for every scenario.
TEST (VoiceEquivalence, WideVectorCodeRendersTheVerySameSamples)
{
    if (! tamzo::DrumSynthVoice::wideVectorsAvailable())
        GTEST_SKIP() << "this processor has no AVX2";

    for (const auto& scenario : makeScenarioTable())
    {
        SCOPED_TRACE (scenario.name);
        const auto d = compare (renderScenario (scenario, renderWideVectors), renderScenario (scenario, renderPortableFastMath));
        EXPECT_TRUE (d.identical) << "first difference at sample " << d.firstDifference << ", max " << d.maxAbs;
    }
}

// Where the sound comes out the same to within float precision: 1e-4 at most, and a difference
// whose energy is 90 dB below the sound's, or below half the last bit of 24-bit audio.
void expectWithinFloatTolerance (const Difference& d, double referenceRms)
{
    EXPECT_LE (d.maxAbs, 1.0e-4);
    const auto differenceRms = referenceRms * std::pow (10.0, d.energyDb / 20.0);
    EXPECT_TRUE (d.energyDb <= -90.0 || differenceRms <= 0.5 / 8388608.0)
        << "difference " << d.energyDb << " dB, " << differenceRms << " RMS";
}

double rmsOf (const Render& r)
{
    double sum = 0.0;
    for (const auto* channel : { &r.left, &r.right })
        for (auto x : *channel)
            sum += std::isfinite (x) ? (double) x * (double) x : 0.0;
    return std::sqrt (sum / (double) (r.left.size() + r.right.size()));
}

// The product's faster functions (tanh, powers, sine, the filter designs' tangent, reciprocals)
// stay within float tolerance of the library's, through every stage but the crush.
TEST (VoiceEquivalence, FastMathStaysWithinFloatToleranceOfTheReference)
{
    for (auto scenario : makeScenarioTable())
    {
        SCOPED_TRACE (scenario.name);
        scenario.settings.dirtCrust = 0.0f;
        const auto reference = renderScenario (scenario, renderReference);
        expectWithinFloatTolerance (compare (renderScenario (scenario, renderProduction), reference), rmsOf (reference));
    }
}

// The crush quantises: now and then a last-bit difference in its input lands on the other side
// of a step. With crush on, the fast math may differ by a few such steps at single samples, which
// nobody can tell from the quantiser's own noise, and otherwise stays close.
TEST (VoiceEquivalence, UnderCrushFastMathDiffersOnlyByOccasionalSteps)
{
    size_t crushed = 0;
    for (const auto& c : referenceCases())
    {
        auto probe = std::make_unique<tamzo::DrumSynthVoice>();
        probe->prepare (c.scenario.rate, c.scenario.type);
        probe->trigger (c.scenario.settings, c.scenario.dynamics, c.scenario.type, 1.0f, 0.5f, {}, 0.0);
        if (! probe->crushEnabled)
            continue;

        SCOPED_TRACE (c.scenario.name);
        ++crushed;
        const auto step = (double) (probe->crushMix * (1.0f + probe->crushErrorGain) / probe->crushLevels);
        const auto d = compare (renderScenario (c.scenario, renderProduction), c.reference);
        EXPECT_LE (d.maxAbs, 1.0e-4 + 4.0 * step);
        EXPECT_LE (d.energyDb, -70.0);
    }
    EXPECT_GT (crushed, 100u);
}

// The voice ends once its amplitude envelopes are at zero instead of running on in silence until
// its body level has died away: every sample of a hit stays as it was, and it ends no later.
TEST (VoiceEquivalence, EndingAtSilentEnvelopesChangesNoSample)
{
    const RenderFunction oldEndRule = [] (tamzo::test::ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n)
    {
        voice.endsWhenSilent = false;
        voice.renderReference (buffer, start, n);
    };

    size_t endedEarlier = 0;
    for (const auto& scenario : makeScenarioTable())
    {
        if (scenario.hits.size() != 1)
            continue;

        SCOPED_TRACE (scenario.name);
        const auto before = renderScenario (scenario, oldEndRule);
        const auto after = renderScenario (scenario, renderExactMath);
        ASSERT_EQ (after.left, before.left);
        ASSERT_EQ (after.right, before.right);

        const auto callsSounding = [] (const Render& r) { return (size_t) std::count (r.activeAfterCall.begin(), r.activeAfterCall.end(), 1); };
        EXPECT_LE (callsSounding (after), callsSounding (before));
        if (callsSounding (after) < callsSounding (before))
            ++endedEarlier;
    }
    EXPECT_GT (endedEarlier, 100u);
}
} // namespace
