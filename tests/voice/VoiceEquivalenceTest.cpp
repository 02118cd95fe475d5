#include "voice/reference/VoiceEquivalence.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace tamzo::test::equivalence;

bool sounds (const Render& render)
{
    return std::any_of (render.left.begin(), render.left.end(), [] (float x) { return x != 0.0f; });
}

TEST (VoiceEquivalence, ProductionRenderMatchesTheReferenceLoop)
{
    const auto table = makeScenarioTable();
    size_t silent = 0;

    for (const auto& scenario : table)
    {
        SCOPED_TRACE (scenario.name);
        const auto reference = renderScenario (scenario, renderReference);
        if (! sounds (reference))
            ++silent;
        const auto candidate = renderScenario (scenario, renderProduction);
        const auto d = compare (candidate, reference);
        EXPECT_TRUE (d.identical) << "first difference at sample " << d.firstDifference << ", max " << d.maxAbs
                                  << ", energy " << d.energyDb << " dB";
    }

    // Only the five drums with every setting at zero stay silent: the comparison is between sounds.
    EXPECT_LE (silent, 5u);
}
// The voice ends once its amplitude envelopes are idle instead of running on in silence until
// its body level has died away: every sample of a hit stays as it was, and it ends no later.
TEST (VoiceEquivalence, EndingAtIdleEnvelopesChangesNoSample)
{
    const RenderFunction oldEndRule = [] (tamzo::test::ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n)
    {
        voice.endsWhenEnvelopesIdle = false;
        voice.renderReference (buffer, start, n);
    };

    size_t endedEarlier = 0;
    for (const auto& scenario : makeScenarioTable())
    {
        if (scenario.hits.size() != 1)
            continue;

        SCOPED_TRACE (scenario.name);
        const auto before = renderScenario (scenario, oldEndRule);
        const auto after = renderScenario (scenario, renderProduction);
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
