/*
 * Checks the random mutation of one drum, picked by lane name, against the host parameters, the
 * live state and the engine that produces the new values. The tests take a snapshot, mutate with a
 * seeded generator so that results can be repeated, and compare afterwards. The loops keep one
 * processor throughout, so each drum starts from whatever the earlier rounds left and snapshots
 * have to be taken inside the loop.
 */
#include "processor/LiveStateEditFixture.h"

#include "mutation/DrumMutationEngine.h"

namespace
{
using tamzo::test::LiveStateEditTest;

class MutateVoice : public LiveStateEditTest
{
protected:
    // The drum's present settings as its host parameters show them, by id.
    std::vector<DrumMutationValue> currentValuesFromParameters (int voice) const
    {
        std::vector<DrumMutationValue> values;
        // The range counts bindings, and the same index addresses the matching host parameter. The
        // values collected are the normalised ones, from 0 to 1, which is the form the engine is
        // given.
        const auto range = processor->voiceBindingRanges[(size_t) voice];
        const auto& parameters = processor->getParameters();

        for (auto i = range.start; i < range.start + range.count; ++i)
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[(int) i]))
                values.push_back ({ withId->paramID, withId->getValue() });

        return values;
    }
};

// The order is that of the voice indices: laneNames[lane] has to name the drum held in
// voiceStates[lane], since the tests use one index for both.
const juce::StringArray laneNames { "Kick", "Snare", "HH", "HH Open", "Clap", "Tom 1", "Tom 2", "Tom 3", "Crash" };

// Field by field, the settings a mutation can reach and the ones it must leave alone.
bool sameVoice (const PLOVEKAudioProcessor::DrumVoiceState& a, const PLOVEKAudioProcessor::DrumVoiceState& b)
{
    // Exact comparison is intended, because a voice left alone must keep its very bits. A setting
    // added to the voice state is covered only once it is listed here.
    auto sameAdsr = [] (const tamzo::AdsrSettings& x, const tamzo::AdsrSettings& y)
    {
        return x.attack == y.attack && x.decay == y.decay && x.sustain == y.sustain && x.release == y.release;
    };

    return a.osc1Waveform == b.osc1Waveform && a.osc1Quant == b.osc1Quant && a.osc1Frequency == b.osc1Frequency
           && a.osc2Waveform == b.osc2Waveform && a.osc2Quant == b.osc2Quant && a.osc2Frequency == b.osc2Frequency
           && a.noiseType == b.noiseType && a.fmAmount == b.fmAmount && a.noiseFmAmount == b.noiseFmAmount
           && a.snareWires == b.snareWires && a.hardSync == b.hardSync && a.blendOsc1 == b.blendOsc1
           && a.blendOsc2 == b.blendOsc2 && a.blendNoise == b.blendNoise && a.metalAmount == b.metalAmount
           && a.textureAmount == b.textureAmount && a.clapBody == b.clapBody && a.clapSnap == b.clapSnap
           && a.clapSpread == b.clapSpread && a.textureFilePath == b.textureFilePath
           && a.useLegacyCymbalDSP == b.useLegacyCymbalDSP && a.chokeEnabled == b.chokeEnabled
           && a.masterPitch == b.masterPitch && a.masterVolume == b.masterVolume && a.masterPan == b.masterPan
           && a.filterCutoff == b.filterCutoff && a.filterRes == b.filterRes && a.filterEnvAmount == b.filterEnvAmount
           && a.filterMode == b.filterMode && a.snareFilterTarget == b.snareFilterTarget
           && a.snareOscFilterCutoff == b.snareOscFilterCutoff && a.snareOscFilterRes == b.snareOscFilterRes
           && a.snareOscFilterMode == b.snareOscFilterMode && a.snareNoiseFilterCutoff == b.snareNoiseFilterCutoff
           && a.snareNoiseFilterRes == b.snareNoiseFilterRes && a.snareNoiseFilterMode == b.snareNoiseFilterMode
           && sameAdsr (a.ampAdsr, b.ampAdsr) && sameAdsr (a.noiseAmpAdsr, b.noiseAmpAdsr)
           && sameAdsr (a.filterAdsr, b.filterAdsr) && sameAdsr (a.noiseFilterAdsr, b.noiseFilterAdsr)
           && a.pitchSweepAmount == b.pitchSweepAmount && a.pitchSweepDecay == b.pitchSweepDecay
           && a.pitchSweepCurve == b.pitchSweepCurve && a.contourTarget == b.contourTarget && a.punch == b.punch
           && a.dirtCrust == b.dirtCrust && a.dirtFuzz == b.dirtFuzz && a.dirtDrive == b.dirtDrive
           && a.dirtPlacement == b.dirtPlacement;
}
} // namespace

TEST_F (MutateVoice, UnknownDrumChangesNothing)
{
    const auto before = processor->voiceStates;
    const auto parametersBefore = allParameterValues();

    // A word that is no drum, an empty name and a near miss: the toms end at 3. Both entry points
    // are tried, the one that is handed a generator and the one that is not.
    for (const juce::String name : { "Drum", "", "Tom 4" })
    {
        juce::Random random (5);
        processor->mutateVoiceUsing (name, 1.0f, random);
        processor->mutateVoice (name, 1.0f);
    }

    for (size_t v = 0; v < before.size(); ++v)
        EXPECT_TRUE (sameVoice (processor->voiceStates[v], before[v])) << v;
    EXPECT_EQ (allParameterValues(), parametersBefore);
    EXPECT_TRUE (host.changed.empty());
    // An unknown name must end before anything is published, so not even an empty change message
    // goes out.
    EXPECT_EQ (changeMessages(), 0);
}

TEST_F (MutateVoice, LeavesEveryOtherVoiceAlone)
{
    for (int lane = 0; lane < tamzo::numVoices; ++lane)
    {
        // Taken anew for each drum, because the voices mutated in earlier rounds already differ
        // from the initial state.
        const auto before = processor->voiceStates;

        juce::Random random (700 + lane);
        processor->mutateVoiceUsing (laneNames[lane], 1.0f, random);

        for (int other = 0; other < tamzo::numVoices; ++other)
        {
            if (other != lane)
            {
                EXPECT_TRUE (sameVoice (processor->voiceStates[(size_t) other], before[(size_t) other]))
                    << laneNames[lane] << " changed voice " << other;
            }
        }
    }
}

TEST_F (MutateVoice, EachDrumChangesOnlyItsParametersAndTheLiveStateFollows)
{

    for (int lane = 0; lane < tamzo::numVoices; ++lane)
    {
        const auto range = processor->voiceBindingRanges[(size_t) lane];
        const auto parametersBefore = allParameterValues();
        const auto stateBefore = allStateReadings();
        const auto messagesBefore = changeMessages();
        // Drops the notifications of the previous drum, so the recorder holds only those of this
        // mutation.
        host.clear();

        juce::Random random (31 + lane);
        processor->mutateVoiceUsing (laneNames[lane], 1.0f, random);

        const auto parametersAfter = allParameterValues();
        const auto stateAfter = allStateReadings();
        // Parameters and bindings are compared index by index below, which needs exactly one
        // reading for each parameter.
        ASSERT_EQ (parametersAfter.size(), stateAfter.size());

        int changed = 0;
        for (size_t i = 0; i < parametersAfter.size(); ++i)
        {
            if (! inRange ((int) i, range))
            {
                // Outside the drum's range the comparison is exact, as nothing may have been
                // written there.
                EXPECT_EQ (parametersAfter[i], parametersBefore[i]) << laneNames[lane] << " moved parameter " << i;
                EXPECT_EQ (stateAfter[i], stateBefore[i]) << laneNames[lane] << " moved the state of parameter " << i;
                continue;
            }

            if (parametersAfter[i] != parametersBefore[i])
                ++changed;

            // The live state now reads as the parameter shows. Only the snare and the clap have a
            // looped noise: elsewhere the binding stores the third noise choice as the second.
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor->getParameters()[(int) i]);
            const auto noiseTypeLimited = withId != nullptr && withId->paramID.endsWith ("NoiseType") && lane != 1 && lane != 4;
            const auto expectedReading = (noiseTypeLimited && parametersAfter[i] == 1.0f) ? 0.5f : parametersAfter[i];
            // A tolerance is needed here: the state keeps a setting in its own units, and
            // converting to them and back can lose the last bits.
            EXPECT_NEAR (stateAfter[i], expectedReading, 1.0e-5f) << laneNames[lane] << " parameter " << i;
        }

        // Guards against a mutation that does nothing, which would pass the checks above.
        EXPECT_GT (changed, 0) << laneNames[lane];
        for (auto index : host.changed)
            EXPECT_TRUE (inRange (index, range)) << laneNames[lane] << " notified " << index;
        // Comparing the lists themselves checks order as well: each change needs one begin and one
        // end for the same index, in the same sequence.
        EXPECT_EQ (host.gesturesBegun, host.changed);
        EXPECT_EQ (host.gesturesEnded, host.changed);
        // One message for the whole mutation, however many parameters moved.
        EXPECT_EQ (changeMessages(), messagesBefore + 1) << laneNames[lane];
    }
}

// The engine sees the drum under the ids and values of its host parameters, so the same seed
// through the engine directly gives exactly what mutateVoice applied.
TEST_F (MutateVoice, AppliesWhatTheEngineMakesOfTheDrumsPresentSettings)
{

    for (int lane = 0; lane < tamzo::numVoices; ++lane)
    {
        for (auto amount : { 0.5f, 0.9f, 1.0f })
        {
            const auto current = currentValuesFromParameters (lane);
            // Gives every drum and amount a seed of its own: lane 2 at 0.5 uses 205, at full
            // amount 210.
            const auto seed = (juce::int64) (lane * 100 + (int) (amount * 10.0f));

            juce::Random engineRandom (seed);
            // Computed before the processor mutates, from the settings as they are now. The two
            // generators share a seed but are separate objects, so this call does not use up
            // numbers that the processor is to draw.
            const auto expected = DrumMutationEngine::createMutation (laneNames[lane], amount, engineRandom, &current);
            // An empty list would let the loop below pass without checking anything.
            ASSERT_FALSE (expected.empty());

            juce::Random random (seed);
            processor->mutateVoiceUsing (laneNames[lane], amount, random);

            for (const auto& entry : expected)
            {
                auto* p = parameter (entry.parameterId);
                ASSERT_NE (p, nullptr) << entry.parameterId;

                // Choices and the sweep's 0.01-semitone grid snap what they are given.
                const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                // The conversion to real units rounds to a legal value, and converting back gives
                // what the parameter can hold. For a noise type with three choices, 0.7 becomes
                // 1.4, rounds to choice 1 and returns as 0.5. The cap that follows works on this
                // snapped value, so 1.0 drops to 0.5 on drums without the third type.
                auto snapped = ranged != nullptr ? ranged->convertTo0to1 (ranged->convertFrom0to1 (entry.value)) : entry.value;

                // Only the snare and the clap have the third noise type; the others keep their highest.
                if (entry.parameterId.endsWith ("NoiseType") && lane != 1 && lane != 4)
                    snapped = std::min (snapped, 0.5f);
                EXPECT_NEAR (p->getValue(), snapped, 1.0e-6f) << laneNames[lane] << " " << entry.parameterId << " at " << amount;
            }
        }
    }
}
