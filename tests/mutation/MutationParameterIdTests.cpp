#include "mutation/DrumMutationEngine.h"
#include "support/TestEnvironment.h"

#include <map>

namespace
{
using tamzo::test::ProcessorTest;

class MutationParameterIds : public ProcessorTest
{
};
} // namespace

// The processor applies a mutation by finding host parameters by id, so every id a table names
// must be a parameter of that drum's own voice.
TEST_F (MutationParameterIds, EveryRuleNamesAParameterOfItsOwnVoice)
{
    auto processor = tamzo::test::makeProcessor();

    std::map<juce::String, int> indexById;
    for (auto* parameter : processor->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            indexById[withId->paramID] = parameter->getParameterIndex();

    ASSERT_FALSE (indexById.empty());

    const auto& profiles = DrumMutationEngine::getProfiles();
    ASSERT_EQ (profiles.size(), 9u);

    for (size_t voice = 0; voice < profiles.size(); ++voice)
    {
        const auto range = processor->voiceBindingRanges[voice];
        for (const auto& rule : profiles[voice].rules)
        {
            const auto found = indexById.find (rule.parameterId);
            ASSERT_NE (found, indexById.end()) << rule.parameterId;
            EXPECT_GE ((size_t) found->second, range.start) << rule.parameterId;
            EXPECT_LT ((size_t) found->second, range.start + range.count) << rule.parameterId;
        }
    }
}
