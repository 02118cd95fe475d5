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
} // namespace
