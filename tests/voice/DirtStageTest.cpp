/*
 * Checks the voice's distortion: fuzz, drive and a crush stage that quantises and holds samples.
 * Triggering a hit turns the settings into stage parameters and picks a path through the stages,
 * and rendering then applies them before or after the filters. The tests follow that order: first
 * the parameters and the path, read from the voice right after a trigger, then single stages
 * called by hand, then whole rendered hits. Many comparisons are exact, so the voices compared
 * there are prepared with the same arguments.
 */
#include "VoiceTestSupport.h"

#include <cmath>

namespace
{
using tamzo::DrumSynthVoice;
using tamzo::dirt::Path;
using tamzo::test::makePreparedVoice;
using tamzo::test::renderHit;

// Starts from the drum's default state, so two hits of the same type differ in nothing but these
// four fields.
tamzo::DrumVoiceState withDirt (int type, float fuzz, float drive, float crust, int placement)
{
    auto s = tamzo::makeDefaultVoiceState (type);
    s.dirtFuzz = fuzz;
    s.dirtDrive = drive;
    s.dirtCrust = crust;
    s.dirtPlacement = placement;
    return s;
}

// Triggers without rendering. The trigger alone works out the stage parameters, so a test can read
// them or call a stage function straight afterwards.
void triggerWithDirt (DrumSynthVoice& voice, int type, float fuzz, float drive, float crust, int placement = 0)
{
    voice.trigger (withDirt (type, fuzz, drive, crust, placement), {}, type, 1.0f, 0.5f, {}, 0.0);
}

TEST (DirtStage, FuzzResponseCurveFollowsItsBreakpoints)
{
    // Between breakpoints the curve is a straight line: 0.15 lies midway between 0.1 and 0.2, so
    // it gives (0.1 + 0.33) / 2 = 0.215. The last two rows show amounts outside 0 to 1 being
    // limited.
    const std::pair<float, float> cases[] = { { 0.0f, 0.0f }, { 0.05f, 0.05f }, { 0.1f, 0.1f }, { 0.15f, 0.215f }, { 0.2f, 0.33f },
                                              { 0.3f, 0.42f }, { 0.4f, 0.495f }, { 0.5f, 0.57f }, { 0.6f, 0.666f }, { 0.75f, 0.81f },
                                              { 0.8f, 0.84f }, { 0.9f, 0.9f }, { 1.0f, 1.0f }, { -1.0f, 0.0f }, { 2.0f, 1.0f } };
    for (const auto& [amount, response] : cases)
        EXPECT_NEAR (tamzo::dirt::fuzzResponse (amount), response, 1.0e-5f) << amount;
}

// Shared by fuzz and drive rows. The drive rows leave hardBlend, hardGain and threshold at 0, and
// those are not compared, as drive has no hard clip.
struct StageParameterCase
{
    const char* what;
    float fuzz, drive;
    float inputGain, mix, compensation, asymmetry, hardBlend, hardGain, threshold, makeup;
};

TEST (DirtStage, StageParametersMatchTheirWorkedValues)
{
    // With a as the amount, the input gains fit 1 + 4a + 5a² and the mixes 0.04 + 0.96a. Drive
    // uses its setting as it is, so 0.5 gives 4.25 and 0.52; fuzz goes through its response curve
    // first, so 0.5 becomes 0.57 and gives 4.9045 and 0.5872.
    const StageParameterCase cases[] = {
        { "fuzz 0.5", 0.5f, 0.0f, 4.9045f, 0.5872f, 0.6961f, 0.109f, 0.3857f, 3.7f, 0.838f, 0.9961f },
        { "fuzz 1", 1.0f, 0.0f, 10.0f, 1.0f, 0.4405f, 0.26f, 1.0f, 8.0f, 0.58f, 0.672f },
        { "drive 0.5", 0.0f, 0.5f, 4.25f, 0.52f, 0.7328f, 0.09f, 0.0f, 0.0f, 0.0f, 1.3094f },
        { "drive 1", 0.0f, 1.0f, 10.0f, 1.0f, 0.4405f, 0.26f, 0.0f, 0.0f, 0.0f, 1.2328f },
    };

    auto voice = makePreparedVoice (0);
    for (const auto& c : cases)
    {
        triggerWithDirt (*voice, 0, c.fuzz, c.drive, 0.0f);
        if (c.fuzz > 0.0f)
        {
            EXPECT_NEAR (voice->fuzzInputGain, c.inputGain, 1.0e-3f) << c.what;
            EXPECT_NEAR (voice->fuzzMix, c.mix, 1.0e-4f) << c.what;
            EXPECT_NEAR (voice->fuzzCompensation, c.compensation, 1.0e-4f) << c.what;
            EXPECT_NEAR (voice->fuzzAsymmetry, c.asymmetry, 1.0e-3f) << c.what;
            EXPECT_NEAR (voice->fuzzHardBlend, c.hardBlend, 1.0e-4f) << c.what;
            EXPECT_NEAR (voice->fuzzHardGain, c.hardGain, 1.0e-3f) << c.what;
            // The voice has no threshold read here; it is worked out from the hard blend: 1 - 0.42
            // * 0.3857 = 0.838.
            EXPECT_NEAR (1.0f - 0.42f * voice->fuzzHardBlend, c.threshold, 1.0e-3f) << c.what;
            EXPECT_NEAR (voice->fuzzMakeup, c.makeup, 1.0e-4f) << c.what;
            EXPECT_EQ (voice->driveMix, 0.0f) << c.what;
        }
        else
        {
            EXPECT_NEAR (voice->driveInputGain, c.inputGain, 1.0e-3f) << c.what;
            EXPECT_NEAR (voice->driveMix, c.mix, 1.0e-4f) << c.what;
            EXPECT_NEAR (voice->driveCompensation, c.compensation, 1.0e-4f) << c.what;
            EXPECT_NEAR (voice->driveAsymmetry, c.asymmetry, 1.0e-3f) << c.what;
            EXPECT_NEAR (voice->driveMakeup, c.makeup, 1.0e-4f) << c.what;
            // A stage that is off must have a mix of exactly 0, since a later test forces paths
            // through such stages and expects the signal unchanged.
            EXPECT_EQ (voice->fuzzMix, 0.0f) << c.what;
            EXPECT_EQ (voice->fuzzInputGain, 1.0f) << c.what;
        }
    }
}

struct CrushParameterCase
{
    float crust;
    float levels;
    int holdLength; // 0 = no hold
    float errorGain;
    float mix;
};

TEST (DirtStage, CrushParametersMatchTheirWorkedValues)
{
    // The error gain is 0.55 * crust and the mix 0.08 + 0.92 * crust, so 0.5 gives 0.275 and 0.54.
    // Holding begins just above 0.35: the row at 0.35 has none and the one at 0.3501 has a length
    // of 1, rising to 16 at full crust.
    const CrushParameterCase cases[] = {
        { 0.1f, 5581.0f, 0, 0.055f, 0.172f },   { 0.2f, 2351.0f, 0, 0.11f, 0.264f },  { 0.35f, 720.8f, 0, 0.1925f, 0.402f },
        { 0.4f, 495.1f, 2, 0.22f, 0.448f },     { 0.5f, 238.4f, 4, 0.275f, 0.54f },   { 0.6f, 117.3f, 7, 0.33f, 0.632f },
        { 0.75f, 41.8f, 10, 0.4125f, 0.77f },   { 0.9f, 15.37f, 14, 0.495f, 0.908f }, { 1.0f, 8.0f, 16, 0.55f, 1.0f },
        { 0.3501f, 720.5f, 1, 0.19256f, 0.4021f },
    };

    auto voice = makePreparedVoice (2);
    for (const auto& c : cases)
    {
        triggerWithDirt (*voice, 2, 0.0f, 0.0f, c.crust);
        EXPECT_TRUE (voice->crushEnabled) << c.crust;
        // Compared as a ratio, because the levels run from 5581 down to 8 and one absolute
        // tolerance could not suit both ends.
        EXPECT_NEAR (voice->crushLevels / c.levels, 1.0f, 2.0e-3f) << c.crust;
        EXPECT_EQ (voice->holdEnabled, c.holdLength > 0) << c.crust;
        if (c.holdLength > 0)
        {
            EXPECT_EQ (voice->holdLength, c.holdLength) << c.crust;
        }
        EXPECT_NEAR (voice->crushErrorGain, c.errorGain, 1.0e-5f) << c.crust;
        EXPECT_NEAR (voice->crushMix, c.mix, 1.0e-4f) << c.crust;
    }

    // Set by the last row, crust 0.3501, so about 720.5.
    const auto lastLevels = voice->crushLevels;
    // A crust of 0.001 still counts as off. Switching off clears the flag and leaves the old
    // parameters in place, so crushLevels means something only while crushEnabled is true.
    for (const auto off : { 0.001f, 0.0f, -0.5f })
    {
        triggerWithDirt (*voice, 2, 0.0f, 0.0f, off);
        EXPECT_FALSE (voice->crushEnabled) << off;
        EXPECT_EQ (voice->crushLevels, lastLevels) << "left as the last crushing hit set it";
    }
}

struct PathCase
{
    const char* what;
    int type;
    float fuzz, drive;
    Path expected;
};

TEST (DirtStage, SettingsChooseTheTopology)
{
    // The soft and harder fuzz rows lie on either side of the point where hard clipping begins.
    // The blends in the parameter table fit (response - 0.3) / 0.7, held at 0 below that: fuzz
    // 0.18 has a response of 0.284 and stays light, while 0.19 has 0.307 and needs the full fuzz
    // stage.
    const PathCase cases[] = {
        { "clean", 0, 0.0f, 0.0f, Path::none },
        { "threshold fuzz is off", 0, 0.001f, 0.0f, Path::none },
        { "threshold drive is off", 1, 0.0f, 0.001f, Path::none },
        { "fuzz alone", 1, 0.05f, 0.0f, Path::fuzz },
        { "strong fuzz alone", 5, 1.0f, 0.0f, Path::fuzz },
        { "drive alone", 0, 0.0f, 0.3f, Path::drive },
        { "soft fuzz with drive", 0, 0.18f, 0.5f, Path::lightFuzzDrive },
        { "harder fuzz with drive", 7, 0.19f, 0.5f, Path::fuzzDrive },
        { "fuzz on a hat is ignored", 2, 1.0f, 0.0f, Path::none },
        { "fuzz on an open hat with drive", 3, 1.0f, 0.4f, Path::drive },
        { "fuzz on the clap is ignored", 4, 0.8f, 0.0f, Path::none },
        { "fuzz on the crash with drive", 8, 0.5f, 0.2f, Path::drive },
    };

    auto voice = makePreparedVoice (0);
    for (const auto& c : cases)
    {
        // Crust is on in all rows, even the clean one, which shows that crushing has no part in
        // choosing the path.
        triggerWithDirt (*voice, c.type, c.fuzz, c.drive, 0.9f);
        EXPECT_EQ (voice->dirtPath, c.expected) << c.what;
    }
}

struct StageValueCase
{
    const char* what;
    float fuzz, drive, crust;
    float input, expected;
};

TEST (DirtStage, SingleStagesGiveTheirWorkedValues)
{
    // At crust 1 there are 8 levels: 0.3 * 8 = 2.4 rounds to 2, giving 0.25, and 0.55 of the error
    // -0.05 is added, making 0.2225. For 0.01 the rounded value is 0 and only the scaled error
    // remains, hence the flipped sign. Drive 1 shows its asymmetry: 0.05 * 10 = 0.5 grows to 0.63
    // on the positive side and shrinks to 0.37 on the negative one. Full fuzz has already clipped
    // at 0.05, so 0.5 comes out the same.
    const StageValueCase cases[] = {
        { "crush 1, positive", 0.0f, 0.0f, 1.0f, 0.3f, 0.2225f },
        { "crush 1, negative", 0.0f, 0.0f, 1.0f, -0.3f, -0.2225f },
        { "crush 1 flips a small input", 0.0f, 0.0f, 1.0f, 0.01f, -0.0055f },
        { "crush keeps zero", 0.0f, 0.0f, 0.3f, 0.0f, 0.0f },
        { "fuzz 0.5, positive", 0.5f, 0.0f, 0.0f, 0.05f, 0.2312f },
        { "fuzz 0.5, negative", 0.5f, 0.0f, 0.0f, -0.05f, -0.2170f },
        { "fuzz 1, small", 1.0f, 0.0f, 0.0f, 0.05f, 0.2960f },
        { "fuzz 1, small negative", 1.0f, 0.0f, 0.0f, -0.05f, -0.2960f },
        { "fuzz 1, large", 1.0f, 0.0f, 0.0f, 0.5f, 0.2960f },
        { "fuzz 1, large negative", 1.0f, 0.0f, 0.0f, -0.5f, -0.2960f },
        { "fuzz keeps zero", 0.7f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "drive 1, positive", 0.0f, 1.0f, 0.0f, 0.05f, 0.2969f },
        { "drive 1, negative", 0.0f, 1.0f, 0.0f, -0.05f, -0.1918f },
        { "drive 1, large", 0.0f, 1.0f, 0.0f, 0.5f, 0.3621f },
        { "drive 1, large negative", 0.0f, 1.0f, 0.0f, -0.5f, -0.3621f },
        { "drive keeps zero", 0.0f, 0.6f, 0.0f, 0.0f, 0.0f },
    };

    auto voice = makePreparedVoice (1);
    for (const auto& c : cases)
    {
        triggerWithDirt (*voice, 1, c.fuzz, c.drive, c.crust);
        // An empty slot makes the crush take in this input; a slot kept from the row before could
        // still be holding that row's value.
        DrumSynthVoice::CrushHoldSlot fresh;
        // Each row turns on a single stage, so the first setting above zero names the function to
        // call.
        const auto y = c.crust > 0.0f ? voice->crushSample (c.input, fresh)
                     : c.fuzz > 0.0f  ? voice->fuzzSample (c.input)
                                      : voice->driveSample (c.input);
        EXPECT_NEAR (y, c.expected, 1.0e-4f) << c.what;
    }
}

TEST (DirtStage, LightFuzzEqualsFullFuzzBelowTheHardClip)
{
    auto voice = makePreparedVoice (0);
    triggerWithDirt (*voice, 0, 0.18f, 0.0f, 0.0f);
    // The two functions need to agree only while the hard blend is 0, so the comparison below
    // depends on this.
    ASSERT_EQ (voice->fuzzHardBlend, 0.0f);
    // Goes past the stages' 1.2 input limit on both sides, so the limited range is compared too.
    for (float x = -1.5f; x <= 1.5f; x += 0.01f)
        EXPECT_EQ (voice->lightFuzzSample (x), voice->fuzzSample (x)) << x;
}

TEST (DirtStage, HeldValuesLastHoldLengthPlusOneSamples)
{
    auto voice = makePreparedVoice (0);
    // All three lie above 0.35, where holding starts; 0.36 gives the shortest hold, a length of 1.
    for (const auto crust : { 0.36f, 0.5f, 1.0f })
    {
        triggerWithDirt (*voice, 0, 0.0f, 0.0f, crust);
        const auto span = voice->holdLength + 1;
        DrumSynthVoice::CrushHoldSlot slot;
        DrumSynthVoice::CrushHoldSlot fresh;

        for (int i = 0; i < 3 * span; ++i)
        {
            const auto x = 0.001f * (float) (i + 1);
            // The integer division finds the start of the current span. With crust 0.5 the length
            // is 4 and the span 5, so sample 7 must repeat the input of sample 5, which is 0.006.
            const auto captured = 0.001f * (float) ((i / span) * span + 1);
            // Emptied each time so that this call takes in the captured input and gives the
            // reference value for a newly held sample.
            fresh = {};
            EXPECT_EQ (voice->crushSample (x, slot), voice->crushSample (captured, fresh)) << crust << " sample " << i;
        }
    }
}

TEST (DirtStage, ANewHitStartsAFreshHold)
{
    auto voice = makePreparedVoice (1);
    const auto settings = withDirt (1, 0.0f, 0.0f, 1.0f, 0);
    voice->trigger (settings, {}, 1, 1.0f, 0.5f, {}, 0.0);
    juce::AudioBuffer<float> buffer (2, 100);
    // Full crust holds for 17 samples, so five samples stop in the middle of the first hold, with
    // the counter still running.
    voice->render (buffer, 0, 5);
    ASSERT_GT (voice->crushHold[0].holdCounter, 0);

    // The same voice is triggered again without being prepared anew, so the trigger itself must
    // clear the slots. Otherwise the new hit would open with a value held from the old one.
    voice->trigger (settings, {}, 1, 1.0f, 0.5f, {}, 0.0);
    for (const auto& slot : voice->crushHold)
    {
        EXPECT_EQ (slot.holdCounter, 0);
        EXPECT_EQ (slot.heldSample, 0.0f);
    }
}

TEST (DirtStage, PlacementChoosesTheShapedSignals)
{
    // A snare whose noise side has its own envelope renders in two branches.
    auto settings = withDirt (1, 0.0f, 0.0f, 1.0f, 0);
    settings.noiseAmpAdsr.decay = 0.3f;

    auto voice = makePreparedVoice (1);
    voice->trigger (settings, {}, 1, 1.0f, 0.5f, {}, 0.0);
    ASSERT_TRUE (voice->usesTwoBranchForm());
    juce::AudioBuffer<float> buffer (2, 64);
    // Eight samples are fewer than the 17 of one hold, so a slot in use is caught with a counter
    // that is not 0. The counters thus tell which signals went through the crush, without looking
    // at the sound.
    voice->render (buffer, 0, 8);
    EXPECT_NE (voice->crushHold[0].holdCounter, 0);
    EXPECT_NE (voice->crushHold[1].holdCounter, 0) << "before the filters both sides are shaped";

    settings.dirtPlacement = 1;
    // Triggering clears both slots, so a zero in slot 1 below means it was not used in this render
    // and is not left over from the one before.
    voice->trigger (settings, {}, 1, 1.0f, 0.5f, {}, 0.0);
    voice->render (buffer, 0, 8);
    EXPECT_NE (voice->crushHold[0].holdCounter, 0);
    EXPECT_EQ (voice->crushHold[1].holdCounter, 0) << "after the filters only the mono signal is";
    EXPECT_EQ (voice->crushHold[1].heldSample, 0.0f);

    settings.dirtPlacement = 2;
    voice->trigger (settings, {}, 1, 1.0f, 0.5f, {}, 0.0);
    voice->render (buffer, 0, 8);
    EXPECT_EQ (voice->crushHold[0].holdCounter, 0) << "any other placement shapes nothing";
}

// Covers the ways a hit can be free of dirt: all amounts at 0 with other placements, and a path
// forced on while its stages are neutral. Both must match the clean render exactly, so a stage
// that is off may not even round a sample differently.
TEST (DirtStage, WithoutDirtEveryPlacementAndTopologyRendersTheCleanVoice)
{
    for (int type = 0; type < tamzo::numVoices; ++type)
    {
        SCOPED_TRACE (type);
        auto reference = makePreparedVoice (type, 44100.0, 11);
        const auto clean = renderHit (*reference, withDirt (type, 0.0f, 0.0f, 0.0f, 0), type, 0.25);
        EXPECT_EQ (reference->dirtPath, Path::none);

        // 1 is after the filters; 5 is a placement that shapes nothing.
        for (const auto placement : { 1, 5 })
        {
            auto voice = makePreparedVoice (type, 44100.0, 11);
            EXPECT_EQ (renderHit (*voice, withDirt (type, 0.0f, 0.0f, 0.0f, placement), type, 0.25).left, clean.left) << placement;
        }

        // Every topology with neutral stage parameters passes the signal unchanged, as long
        // as it stays within the stages' +-1.2 limit. The cymbal chain's sum before the
        // filters can go past that, so the cymbals are checked after the filters only.
        for (const auto path : { Path::fuzz, Path::drive, Path::fuzzDrive, Path::lightFuzzDrive })
        {
            for (const auto placement : { 0, 1 })
            {
                if (placement == 0 && (type == 2 || type == 3 || type == 8))
                    continue;

                auto voice = makePreparedVoice (type, 44100.0, 11);
                voice->trigger (withDirt (type, 0.0f, 0.0f, 0.0f, placement), {}, type, 1.0f, 0.5f, {}, 0.0);
                // Set after the trigger, which chooses the path itself and would put it back to
                // none for these settings.
                voice->dirtPath = path;
                juce::AudioBuffer<float> buffer (2, (int) clean.left.size());
                // The samples are compared here, unlike in the hold tests, and a new
                // juce::AudioBuffer does not start out cleared.
                buffer.clear();
                voice->render (buffer, 0, buffer.getNumSamples());
                const std::vector<float> left (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
                EXPECT_EQ (left, clean.left) << "path " << (int) path << " placement " << placement;
            }
        }
    }
}

// Drive and crust stay on in both hits, so the fuzz setting must also leave the other stages and
// the choice of path untouched.
TEST (DirtStage, FuzzHasNoEffectOnHatsClapAndCrash)
{
    for (const auto type : { 2, 3, 4, 8 })
    {
        auto plain = makePreparedVoice (type, 44100.0, 4);
        auto fuzzed = makePreparedVoice (type, 44100.0, 4);
        const auto a = renderHit (*plain, withDirt (type, 0.0f, 0.3f, 0.2f, 0), type, 0.4);
        const auto b = renderHit (*fuzzed, withDirt (type, 1.0f, 0.3f, 0.2f, 0), type, 0.4);
        EXPECT_EQ (a.left, b.left) << type;
    }
}

TEST (DirtStage, DirtChangesTheSound)
{
    for (int type = 0; type < tamzo::numVoices; ++type)
    {
        auto plain = makePreparedVoice (type, 44100.0, 4);
        auto dirty = makePreparedVoice (type, 44100.0, 4);
        const auto a = renderHit (*plain, withDirt (type, 0.0f, 0.0f, 0.0f, 1), type, 0.3);
        // All three amounts are up because fuzz alone would change nothing on types 2, 3, 4 and 8;
        // there the difference has to come from drive and crush.
        const auto b = renderHit (*dirty, withDirt (type, 0.8f, 0.8f, 0.6f, 1), type, 0.3);
        EXPECT_NE (a.left, b.left) << type;
    }
}

TEST (DirtStage, PlacementChangesTheSpectrum)
{
    // Before the filters the drive meets the full-scale signal and lifts its quiet parts
    // and noise, which the opening filter lets through; after them it meets the
    // enveloped signal and mostly thickens the low body.
    for (const auto type : { 0, 7 })
    {
        auto pre = makePreparedVoice (type, 44100.0, 6);
        auto post = makePreparedVoice (type, 44100.0, 6);
        const auto before = renderHit (*pre, withDirt (type, 0.0f, 1.0f, 0.0f, 0), type, 0.3);
        const auto after = renderHit (*post, withDirt (type, 0.0f, 1.0f, 0.0f, 1), type, 0.3);

        const auto brightBefore = tamzo::test::energyShareAbove (before.left, 44100.0, 1000.0);
        const auto brightAfter = tamzo::test::energyShareAbove (after.left, 44100.0, 1000.0);
        // The two hits differ in placement alone. The factor of 2 asks for a clear shift in
        // brightness, where a plain inequality would pass on a tiny difference.
        EXPECT_GT (brightBefore, 2.0 * brightAfter) << type;
    }
}

// Puts the dirt stages and the settings that feed them at their upper end together, for each drum
// and both placements, to catch a blow-up that single stages would not show.
TEST (DirtStage, ExtremeSettingsStayFiniteAndBounded)
{
    for (int type = 0; type < tamzo::numVoices; ++type)
    {
        for (const auto placement : { 0, 1 })
        {
            auto settings = withDirt (type, 1.0f, 1.0f, 1.0f, placement);
            settings.filterRes = 1.0f;
            settings.filterEnvAmount = 1.0f;
            settings.fmAmount = 1.0f;
            settings.noiseFmAmount = 1.0f;
            settings.punch = 1.0f;
            settings.masterVolume = 1.0f;
            settings.metalAmount = 1.0f;
            settings.clapSnap = 1.0f;
            settings.clapBody = 1.0f;
            settings.textureAmount = 1.0f;
            settings.noiseType = type == 1 || type == 4 ? 2 : 1;
            // The placement test changes the same field to bring out the snare's two-branch form,
            // where the dirt runs on two signals.
            settings.noiseAmpAdsr.decay = 0.9f;

            tamzo::KitDynamicState dynamics;
            dynamics.dynamicEnabled = true;
            dynamics.dynamicOverallAmount = 1.0f;

            auto voice = makePreparedVoice (type);
            const auto hit = renderHit (*voice, settings, type, 0.5, 1.25f, 1.0f, 256, dynamics);
            for (auto s : hit.left)
                ASSERT_TRUE (std::isfinite (s)) << type << " placement " << placement;
            EXPECT_LT (tamzo::test::peakOf (hit.left), 10.0f) << type << " placement " << placement;
            // Silence would pass the two checks above, so the hit must also be heard.
            EXPECT_GT (tamzo::test::peakOf (hit.left), 0.001f) << type << " placement " << placement;
        }
    }
}
} // namespace
