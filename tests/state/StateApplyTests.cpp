/*
 * Checks how a saved state tree becomes the processor's live state, and how a kit is brought into
 * its canonical form. Most tests take a snapshot, edit it, apply it and compare a new snapshot
 * with the target. They also watch the side effects: change messages, loaded textures, host
 * parameters and the parameter work left pending. The second argument of applyStateSnapshot
 * decides whether the host hears of changed parameters. Fields read straight from the processor
 * are read under stateLock.
 */
#include "parameters/ParameterNotification.h"
#include "state/StateInvariants.h"
#include "state/StateTestSupport.h"
#include "state/StateXml.h"
#include "support/TestEnvironment.h"

#include <thread>

namespace
{
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

class StateApplyTest : public tamzo::test::ProcessorTest
{
protected:
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor();
    ChangeCounter changeCounter;

    void SetUp() override
    {
        // Delivers what construction may have queued before the counter is attached, so that
        // counting starts at zero.
        processor->dispatchPendingMessages();
        processor->addChangeListener (&changeCounter);
    }

    // Members are destroyed in reverse order, so the counter goes before the processor and must be
    // detached while both exist.
    void TearDown() override { processor->removeChangeListener (&changeCounter); }

    // Change messages arrive later by default, so they are delivered here first. The result is the
    // total since SetUp, and messages still waiting together arrive as one callback.
    int changeMessages()
    {
        processor->dispatchPendingMessages();
        return changeCounter.changes;
    }

    juce::ValueTree live() const { return processor->captureCurrentStateSnapshot(); }

    // Every host parameter shows what its binding reads from the live state.
    std::string describeParameterMismatch()
    {
        for (size_t i = 0; i < processor->automationBindings.size(); ++i)
        {
            auto& binding = processor->automationBindings[i];
            if (binding.parameter == nullptr)
                continue;

            float expected = 0.0f;
            {
                // The lock is held just for the read from the state; the parameter itself is
                // compared after its release.
                const juce::SpinLock::ScopedLockType lock (processor->stateLock);
                expected = binding.readFromState();
            }
            // Reports the first mismatch only. The small tolerance allows for float rounding
            // between the state and the parameter.
            if (std::abs (binding.parameter->getValue() - expected) > 1.0e-5f)
                return "parameter " + std::to_string (i) + " (" + binding.parameter->getName (64).toStdString() + ")";
        }
        return {};
    }

    // Pending work shows in two places, a bit in one of the words or the apply flag, and either
    // one counts. clearParameterWork has to reset both for the same reason.
    bool anyParameterWorkPending() const
    {
        for (size_t w = 0; w < processor->pendingParameterWordCount; ++w)
            if (processor->pendingParameterBits[w].load() != 0)
                return true;
        return processor->parameterApplyPending.load();
    }

    void clearParameterWork()
    {
        for (size_t w = 0; w < processor->pendingParameterWordCount; ++w)
            processor->pendingParameterBits[w].store (0);
        processor->parameterApplyPending.store (false);
    }
};

// A ValueTree is a shared handle, so these edits also show in any other handle to the same tree.
// The callers pass a new snapshot. Fractions such as 0.125 and 0.375 are exact in binary and
// survive a trip through float unchanged.
juce::ValueTree editedState (juce::ValueTree tree)
{
    tree.setProperty ("presetName", "Edited", nullptr);
    tree.setProperty ("presetCategory", "USER", nullptr);
    tree.setProperty ("presetSource", "user", nullptr);
    tree.setProperty ("internalTempoBpm", 97.0, nullptr);
    tree.setProperty ("masterVolume", 0.5, nullptr);
    tree.setProperty ("dynamicWeightKick", 0.25, nullptr);
    // Children are picked by position: child 4 ends up in voiceStates[2] and child 9 in
    // pattern.lanes[4], as the test of the applied tree reads them. A new child order in the
    // snapshot means new numbers here.
    auto hat = tree.getChild (4);
    hat.setProperty ("filterCutoff", 0.125, nullptr);
    hat.setProperty ("osc1Waveform", 3, nullptr);
    auto laneFour = tree.getChild (9);
    laneFour.setProperty ("muted", true, nullptr);
    laneFour.getChild (3).setProperty ("active", true, nullptr);
    laneFour.getChild (3).setProperty ("velocity", 0.375, nullptr);
    return tree;
}

TEST_F (StateApplyTest, TreeOfAnotherTypeChangesNothing)
{
    const auto before = live();
    // Kept to compare the pointer itself later: a refused tree must not even publish an equal new
    // set.
    const auto textures = processor->getLoadedTextureSamples();
    int program = 0;
    {
        // The block releases the lock before the processor is called again. SpinLock is not
        // re-entrant, so a call that took it on this thread would never return.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        program = processor->currentProgramIndex;
    }

    // Covers two named types that are not the state's and a tree with no type, with notification
    // asked for, so a refusal has to come before any side effect.
    for (const auto& tree : { juce::ValueTree ("Voice"), juce::ValueTree(), juce::ValueTree ("Lane") })
        EXPECT_FALSE (processor->applyStateSnapshot (tree, true));

    EXPECT_EQ (tamzo::test::describeTreeDifference (before, live(), 0.0), "");
    EXPECT_EQ (processor->getLoadedTextureSamples(), textures);
    EXPECT_EQ (changeMessages(), 0);
    const juce::SpinLock::ScopedLockType lock (processor->stateLock);
    EXPECT_EQ (processor->currentProgramIndex, program);
}

TEST_F (StateApplyTest, AppliedTreeBecomesTheLiveStateAndIsAnnounced)
{
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        // A value set by hand, so the check at the end can tell that applying a tree leaves the
        // program index alone.
        processor->currentProgramIndex = 5;
    }

    const auto target = editedState (live());
    EXPECT_TRUE (processor->applyStateSnapshot (target, false));

    EXPECT_EQ (tamzo::test::describeTreeDifference (target, live()), "");
    EXPECT_EQ (changeMessages(), 1);
    EXPECT_EQ (tamzo::test::describeLiveStateViolation (*processor), "");

    const juce::SpinLock::ScopedLockType lock (processor->stateLock);
    EXPECT_EQ (processor->currentProgramIndex, 5);
    EXPECT_EQ (processor->presetName, "Edited");
    EXPECT_FLOAT_EQ (processor->voiceStates[2].filterCutoff, 0.125f);
    EXPECT_TRUE (processor->pattern.lanes[4].muted);
}

TEST_F (StateApplyTest, EmptyNameAndSourceBecomeManual)
{
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        // The XML below has no presetName, so the name falls back from this empty live value to
        // "Manual". The source is present but empty and must replace "init" with "manual", not
        // keep it. An empty category has no such fallback.
        processor->presetName = {};
        processor->presetSource = "init";
    }

    EXPECT_TRUE (processor->applyStateSnapshot (tamzo::state::parseStateTree (R"(<PLOVEKState presetSource="" presetCategory=""/>)"), false));

    const juce::SpinLock::ScopedLockType lock (processor->stateLock);
    EXPECT_EQ (processor->presetName, "Manual");
    EXPECT_EQ (processor->presetSource, "manual");
    EXPECT_EQ (processor->presetCategory, "");
}

TEST_F (StateApplyTest, TexturesArePublishedAndClearedWithTheState)
{
    const auto wav = tamzo::test::writeTestWav (home.folder().getChildFile ("kick.wav"), 1, 400);
    auto withTexture = live();
    withTexture.getChild (0).setProperty ("textureFilePath", wav.getFullPathName(), nullptr);
    withTexture.getChild (0).setProperty ("textureAmount", 0.5, nullptr);

    ASSERT_TRUE (processor->applyStateSnapshot (withTexture, false));
    EXPECT_TRUE (processor->hasLoadedTextureSample (0));
    EXPECT_EQ ((*processor->getLoadedTextureSamples())[0].path, wav.getFullPathName());

    // Only the path is emptied and textureAmount stays at 0.5, so it is the path that decides
    // whether a sample is loaded.
    withTexture.getChild (0).setProperty ("textureFilePath", "", nullptr);
    ASSERT_TRUE (processor->applyStateSnapshot (withTexture, false));
    EXPECT_FALSE (processor->hasLoadedTextureSample (0));
}

TEST_F (StateApplyTest, ParametersFollowTheAppliedStateWithoutTellingTheHost)
{
    // Work left from construction would hide the result: after this, any pending bit must come
    // from the apply.
    clearParameterWork();
    tamzo::test::ParameterNotificationCounter heard (*processor);

    ASSERT_TRUE (processor->applyStateSnapshot (editedState (live()), false));

    EXPECT_EQ (describeParameterMismatch(), "");
    EXPECT_TRUE (heard.counts.empty());
    EXPECT_FALSE (anyParameterWorkPending());
}

TEST_F (StateApplyTest, NotifyingApplyTellsTheHostOncePerChangedParameterAndIgnoresItsOwnEcho)
{
    clearParameterWork();
    const auto target = editedState (live());

    // Values are taken before the apply and the listener is attached after this, so both describe
    // the same step.
    std::vector<float> before;
    for (auto* parameter : processor->getParameters())
        before.push_back (parameter->getValue());

    tamzo::test::ParameterNotificationCounter heard (*processor);
    ASSERT_TRUE (processor->applyStateSnapshot (target, true));

    std::map<int, int> changed;
    const auto parameters = processor->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getValue() != before[(size_t) i])
            changed[i] = 1;

    // Comparing whole maps catches three errors at once: a changed parameter not announced, one
    // announced twice, and one announced without a change.
    EXPECT_EQ (heard.counts, changed);
    EXPECT_EQ (describeParameterMismatch(), "");
    // The processor's own listener took every push for the echo it is.
    EXPECT_FALSE (anyParameterWorkPending());
    // The marker must hold no processor once the apply has returned.
    EXPECT_EQ (presetParameterNotification.processor, nullptr);
}

TEST_F (StateApplyTest, ApplyingTheLiveStateAgainPushesNoParameter)
{
    tamzo::test::ParameterNotificationCounter heard (*processor);
    // Notification is on, so silence here means that capturing and applying again gives each
    // parameter the very value it had.
    ASSERT_TRUE (processor->applyStateSnapshot (live(), true));
    EXPECT_TRUE (heard.counts.empty());
}

TEST_F (StateApplyTest, CanonicalKitFillsEveryVoiceFromTheReader)
{
    // The kit names one voice and few values, so nearly everything in the result has to come from
    // defaults. The Lane child must not reach the result, which holds nine Voice nodes only.
    juce::ValueTree kit ("PLOVEKState");
    kit.setProperty ("presetName", "Kit", nullptr);
    kit.setProperty ("internalTempoBpm", 90.0, nullptr);
    juce::ValueTree kick ("Voice");
    kick.setProperty ("index", 0, nullptr);
    kick.setProperty ("dirtFuzz", 0.5, nullptr);
    kit.appendChild (kick, nullptr);
    kit.appendChild (juce::ValueTree ("Lane"), nullptr);

    // The kit is what the voices hold, never a host parameter's value.
    auto* const ownParameter = processor->clapSpreadParameter;
    juce::AudioParameterFloat spread ("testClapSpread", "Clap Spread", 0.0f, 1.0f, 0.8f);
    processor->clapSpreadParameter = &spread;
    const auto canonical = processor->canonicalKitStateForPersistence (kit);
    // Put back before the first ASSERT, which can leave the test early and would leave the
    // processor pointing at a destroyed local.
    processor->clapSpreadParameter = ownParameter;

    ASSERT_TRUE (canonical.hasType ("PLOVEKState"));
    EXPECT_EQ (canonical.getNumProperties(), 9);
    EXPECT_FLOAT_EQ ((float) (double) canonical["dynamicOverallAmount"], 0.7f);
    EXPECT_FLOAT_EQ ((float) (double) canonical["dynamicWeightToms"], 0.95f);
    ASSERT_EQ (canonical.getNumChildren(), 9);

    const auto defaults = tamzo::makeDefaultVoiceStates();
    for (int v = 0; v < 9; ++v)
    {
        const auto node = canonical.getChild (v);
        EXPECT_TRUE (node.hasType ("Voice"));
        EXPECT_EQ ((int) node["index"], v);
        // The kit sets no punch, so all nine voices, the first included, must show their own
        // default.
        EXPECT_FLOAT_EQ ((float) (double) node["punch"], defaults[(size_t) v].punch);
    }
    EXPECT_FLOAT_EQ ((float) (double) canonical.getChild (0)["dirtFuzz"], 0.5f);
    EXPECT_FLOAT_EQ ((float) (double) canonical.getChild (4)["clapSpread"], 0.25f);
    // A voice carries only the properties that apply to it, so dirtFuzz appears in the first node
    // but not in this one.
    EXPECT_FALSE (canonical.getChild (4).hasProperty ("dirtFuzz"));

    EXPECT_FALSE (processor->canonicalKitStateForPersistence (juce::ValueTree ("Lane")).isValid());
}

TEST_F (StateApplyTest, KitsThatDifferOnlyInWhatTheReaderNormalisesAreTheSameCanonicalKit)
{
    // The two kits are written differently but must read alike: a missing index counts as 0 for
    // the first voice, a filterCutoff of 2.0 is limited to 1, the text "1" reads as a number, and
    // metalAmount makes no difference for this voice.
    juce::ValueTree a ("PLOVEKState"), b ("PLOVEKState");
    juce::ValueTree kickA ("Voice"), kickB ("Voice");
    kickA.setProperty ("index", 0, nullptr);
    kickA.setProperty ("metalAmount", 0.9, nullptr);
    kickA.setProperty ("filterCutoff", 2.0, nullptr);
    kickB.setProperty ("filterCutoff", "1", nullptr);
    a.appendChild (kickA, nullptr);
    b.appendChild (kickB, nullptr);

    EXPECT_EQ (tamzo::test::describeTreeDifference (processor->canonicalKitStateForPersistence (a),
                                                    processor->canonicalKitStateForPersistence (b), 0.0), "");
}

} // namespace
