/*
 * Builds deterministic drum-voice test cases and measures how far one render of a case lies from
 * another. A scenario from makeScenarioTable goes through renderScenario once for each render
 * function, each time on a fresh voice with the same seed, hits and block sizes, so the render
 * function is what differs between two runs. The resulting Render pairs go to compare, which
 * reduces them to one Difference. Comparison is meaningful only between renders of the same
 * scenario, because the samples and the active flags are matched by position.
 */
#include "voice/reference/VoiceEquivalence.h"

#include "processor/VoiceRendering.h"
#include "voice/VoiceMath.h"

#include <cmath>

namespace tamzo::test::equivalence
{
namespace
{
// Builds a decaying noise burst plus a sine and reports its rate through textureRate. The
// generator starts from a constant seed, so two renders of one scenario receive identical texture
// samples. For unknownRate the audio is ordinary but the rate is given as 0.
std::shared_ptr<const juce::AudioBuffer<float>> makeTexture (TextureKind kind, double& textureRate, double voiceRate)
{
    const auto channels = kind == TextureKind::stereoAtHalfRate ? 2 : 1;
    const auto length = kind == TextureKind::tenSamples ? 10 : 9000;
    // For a voice at 44100 Hz, stereoAtHalfRate reports 22050, unknownRate reports 0, and the
    // other kinds report 44100. Only the number changes; the samples are generated by the same
    // formula at every rate.
    textureRate = kind == TextureKind::stereoAtHalfRate ? voiceRate * 0.5 : (kind == TextureKind::unknownRate ? 0.0 : voiceRate);

    auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, length);
    juce::Random random (77);
    // The channels are filled one after the other from a single random stream, so the second gets
    // different noise, and its sine runs at twice the step (0.10 instead of 0.05 radians per
    // sample). Swapped or merged channels would therefore show up in the output.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer->setSample (ch, i, (2.0f * random.nextFloat() - 1.0f) * std::exp (-(float) i / 2000.0f)
                                          + 0.5f * std::sin (0.05f * (float) i * (float) (ch + 1)));
    return buffer;
}
} // namespace

// Walks the timeline from hit to hit and block to block. Where the calls begin and end depends
// only on the scenario, not on the voice, so two render functions get the same sequence of calls
// and their activeAfterCall lists line up.
Render renderScenario (const Scenario& scenario, const RenderFunction& render)
{
    auto voice = std::make_unique<ReferenceVoice>();
    // The seed is set before prepare and before the first trigger, so no random draw made by
    // either can come from an unseeded state.
    voice->setRandomSeed (scenario.seed);
    voice->prepare (scenario.rate, scenario.type);

    double textureRate = 0.0;
    std::shared_ptr<const juce::AudioBuffer<float>> texture;
    // Must come after prepare, because the texture rate is derived from the voice's own
    // sampleRate. With TextureKind::none, trigger gets a null texture and a rate of 0.
    if (scenario.texture != TextureKind::none)
        texture = makeTexture (scenario.texture, textureRate, voice->sampleRate);

    // Rounded up so that a fractional last sample still counts; 0.25 s at 44100 Hz gives 11025
    // samples.
    const auto total = (int) std::ceil (scenario.seconds * voice->sampleRate);
    juce::AudioBuffer<float> buffer (2, total);
    // AudioBuffer does not zero its memory on construction. Without this, stretches the voice
    // leaves untouched would hold arbitrary values and two renders could differ for no reason.
    buffer.clear();

    Render result;
    size_t nextHit = 0, nextBlock = 0;
    auto cursor = 0;

    while (cursor < total)
    {
        // Applies every hit that is due before any audio is rendered, so several hits at one
        // position all take effect, in list order. The list must be sorted by position: an early
        // hit stored behind a later one would wait for the later one.
        while (nextHit < scenario.hits.size() && scenario.hits[nextHit].at <= cursor)
        {
            const auto& hit = scenario.hits[nextHit++];
            if (hit.choke)
            {
                // A choke on a voice that has already ended is dropped, and the hit is still used
                // up.
                if (voice->active)
                    tamzo::engine::chokeVoice (*voice);
            }
            else
            {
                voice->trigger (scenario.settings, scenario.dynamics, scenario.type, hit.velocity, hit.pitch, texture, textureRate);
            }
        }

        // The block list is cycled, so it must not be empty, and its sizes must be positive or the
        // cursor would stop advancing. A size counts as used even when a hit or the end of the
        // buffer cuts it short.
        auto end = std::min (total, cursor + scenario.blocks[nextBlock++ % scenario.blocks.size()]);
        // Ends the call at the next hit so that it starts on its exact sample. With blocks 512,
        // 64, 31 and hits at 2000 and 2001, the call starting at 1821 would reach 2333 but stops
        // at 2000, the next renders one sample, and the one after runs to 2032. The lower bound of
        // cursor + 1 keeps every call at least one sample long.
        if (nextHit < scenario.hits.size())
            end = std::min (end, std::max (cursor + 1, scenario.hits[nextHit].at));

        render (*voice, buffer, cursor, end - cursor);
        // One entry per call, so a voice that ends in a different block is noticed even if the
        // samples agree.
        result.activeAfterCall.push_back (voice->active ? 1 : 0);
        cursor = end;
    }

    result.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + total);
    result.right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + total);
    return result;
}

// This function and the four after it share one signature, so each can be passed to renderScenario
// as a RenderFunction. They differ only in which ReferenceVoice entry point or math policy they
// select.
void renderProduction (ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n)
{
    voice.render (buffer, start, n);
}

void renderExactMath (ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n)
{
    voice.renderWith<voicemath::Exact> (buffer, start, n);
}

void renderPortableFastMath (ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n)
{
    voice.renderWith<voicemath::Fast> (buffer, start, n);
}

void renderWideVectors (ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n)
{
    voice.renderWithWideVectors (buffer, start, n);
}

void renderReference (ReferenceVoice& voice, juce::AudioBuffer<float>& buffer, int start, int n)
{
    voice.renderReference (buffer, start, n);
}

// Goes through the left channel, then the right, adding both into one Difference. The loops run
// over the reference's length, so the candidate's channels must be at least as long, which holds
// when both come from the same scenario.
Difference compare (const Render& candidate, const Render& reference)
{
    Difference d;
    double differenceEnergy = 0.0, referenceEnergy = 0.0;

    auto compareChannel = [&] (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < b.size(); ++i)
        {
            // NaN never equals itself, so a pair of NaNs needs its own test. Equality is by value,
            // not by bits: 0.0 and -0.0 count as the same.
            const auto same = a[i] == b[i] || (std::isnan (a[i]) && std::isnan (b[i]));
            if (! same)
            {
                // Reads the flag before the next statement clears it, so only the first mismatch
                // is recorded. As the whole left channel is scanned first, a left mismatch at 900
                // is reported even if the right channel differs at 10, and the index does not say
                // which channel it belongs to.
                if (d.identical)
                    d.firstDifference = (int) i;
                d.identical = false;
            }

            // Only finite pairs enter the sums, since one NaN or infinity would spoil the totals.
            // Unequal pairs with a non-finite side set maxAbs to HUGE_VAL instead, and the later
            // std::max calls keep it there.
            if (std::isfinite (a[i]) && std::isfinite (b[i]))
            {
                const auto diff = (double) a[i] - (double) b[i];
                d.maxAbs = std::max (d.maxAbs, std::abs (diff));
                differenceEnergy += diff * diff;
                referenceEnergy += (double) b[i] * (double) b[i];
            }
            else if (! same)
            {
                d.maxAbs = HUGE_VAL;
            }
        }
    };

    compareChannel (candidate.left, reference.left);
    compareChannel (candidate.right, reference.right);

    // Also catches lists of different length. If this is the only mismatch, identical is false
    // while firstDifference stays -1.
    if (candidate.activeAfterCall != reference.activeAfterCall)
        d.identical = false;

    // An error of 0.001 against a constant level of 1.0 gives an energy ratio of 1e-6, or -60 dB.
    // With no finite difference the value stays at -400, and any difference against a silent
    // reference gives HUGE_VAL. A mismatch involving NaN or infinity shows in maxAbs, not here.
    if (differenceEnergy > 0.0)
        d.energyDb = referenceEnergy > 0.0 ? 10.0 * std::log10 (differenceEnergy / referenceEnergy) : HUGE_VAL;
    return d;
}

namespace
{
DrumVoiceState defaults (int type) { return makeDefaultVoiceState (type); }

// Whatever is not set here keeps the Scenario defaults: 44.1 kHz, blocks of 512, no texture and
// one full-velocity hit at sample 0. The seed depends on the type alone, so type 3 always starts
// from 1003 unless the caller replaces it.
Scenario make (std::string name, int type, DrumVoiceState settings, double seconds = 0.6)
{
    Scenario s;
    s.name = std::move (name);
    s.type = type;
    s.settings = std::move (settings);
    s.seconds = seconds;
    s.seed = 1000 + type;
    return s;
}

// Three rolls in ten give a special value: the low end, the high end, or a tenth of the range
// beyond the high end. For 0 to 48 that last value is 52.8. It never goes below the low end. The
// float is drawn only for the other seven rolls, so the number of draws varies.
float pick (juce::Random& r, float lo, float hi)
{
    // Now and then exactly an end of the range, or a little past it.
    const auto roll = r.nextInt (10);
    if (roll == 0)
        return lo;
    if (roll == 1)
        return hi;
    if (roll == 2)
        return hi + 0.1f * (hi - lo);
    return lo + (hi - lo) * r.nextFloat();
}

AdsrSettings randomAdsr (juce::Random& r)
{
    // Braced initialisation evaluates from left to right, which fixes the order of the four draws.
    return { pick (r, 0.0f, 0.3f), pick (r, 0.0f, 0.5f), pick (r, 0.0f, 1.0f), pick (r, 0.0f, 0.5f) };
}

// Starts from the type's defaults and overwrites fields from the caller's random stream. Adding,
// removing or moving a draw shifts everything drawn afterwards, including the later random
// scenarios.
DrumVoiceState randomSettings (juce::Random& r, int type)
{
    auto s = defaults (type);
    s.osc1Waveform = r.nextInt (5);
    s.osc2Waveform = r.nextInt (5);
    s.osc1Quant = r.nextInt (2);
    s.osc2Quant = r.nextInt (2);
    s.osc1Frequency = pick (r, 0.0f, 1.0f);
    s.osc2Frequency = pick (r, 0.0f, 1.0f);
    s.noiseType = r.nextInt (3);
    s.fmAmount = pick (r, 0.0f, 1.0f);
    // A coin toss forces an exact zero here, as it does for several amounts below, so the disabled
    // case comes up far more often than pick alone would produce it.
    s.noiseFmAmount = r.nextBool() ? pick (r, 0.0f, 1.0f) : 0.0f;
    s.hardSync = r.nextInt (2);
    s.blendOsc1 = pick (r, 0.0f, 1.0f);
    s.blendOsc2 = pick (r, 0.0f, 1.0f);
    s.blendNoise = pick (r, 0.0f, 1.0f);
    s.metalAmount = pick (r, 0.0f, 1.0f);
    s.textureAmount = pick (r, 0.0f, 1.0f);
    s.clapBody = pick (r, 0.0f, 1.0f);
    s.clapSnap = r.nextBool() ? pick (r, 0.0f, 1.0f) : 0.0f;
    s.clapSpread = pick (r, 0.0f, 1.0f);
    s.useLegacyCymbalDSP = r.nextInt (6) == 0;
    s.masterPitch = pick (r, 0.0f, 1.0f);
    s.masterVolume = pick (r, 0.3f, 1.0f);
    s.masterPan = pick (r, 0.0f, 1.0f);
    s.filterCutoff = pick (r, 0.0f, 1.0f);
    s.filterRes = pick (r, 0.0f, 1.0f);
    s.filterEnvAmount = pick (r, 0.0f, 1.0f);
    // Yields -1 to 3. The value -1 needs a 0 from the first draw and a 0 from the second, which is
    // a chance of 1 in 32.
    s.filterMode = r.nextInt (4) - (r.nextInt (8) == 0 ? 1 : 0);
    s.snareFilterTarget = r.nextInt (3);
    s.snareOscFilterCutoff = pick (r, 0.0f, 1.0f);
    s.snareOscFilterRes = pick (r, 0.0f, 1.0f);
    s.snareOscFilterMode = r.nextInt (3);
    s.snareNoiseFilterCutoff = pick (r, 0.0f, 1.0f);
    s.snareNoiseFilterRes = pick (r, 0.0f, 1.0f);
    s.snareNoiseFilterMode = r.nextInt (3);
    s.ampAdsr = randomAdsr (r);
    // Half the time the noise envelope is an exact copy of the amp envelope, so both equal and
    // differing envelopes are covered. The filter envelopes below are treated the same way.
    s.noiseAmpAdsr = r.nextBool() ? s.ampAdsr : randomAdsr (r);
    s.filterAdsr = randomAdsr (r);
    s.noiseFilterAdsr = r.nextBool() ? s.filterAdsr : randomAdsr (r);
    s.pitchSweepAmount = r.nextBool() ? pick (r, 0.0f, 48.0f) : 0.0f;
    s.pitchSweepDecay = pick (r, 0.0f, 1.0f);
    s.pitchSweepCurve = pick (r, 0.0f, 1.0f);
    s.punch = pick (r, 0.0f, 1.0f);
    s.dirtCrust = r.nextBool() ? pick (r, 0.0f, 1.0f) : 0.0f;
    s.dirtFuzz = r.nextBool() ? pick (r, 0.0f, 1.0f) : 0.0f;
    s.dirtDrive = r.nextBool() ? pick (r, 0.0f, 1.0f) : 0.0f;
    // Can give 2, while the hand-written scenarios in the table set only 0 and 1.
    s.dirtPlacement = r.nextInt (3);
    return s;
}
} // namespace

// Each call returns the same list, because the hand-written cases are constant and the random ones
// start from a constant seed. The scenario names carry the varied parameters, so that a failing
// case can be identified from its name.
std::vector<Scenario> makeScenarioTable()
{
    std::vector<Scenario> table;
    // Indexed by voice type, so the order must match the type numbers and there must be an entry
    // for each of the numVoices types. The literal types below rely on the same order: 0 is kick,
    // 1 snare, 4 clap, 5 tom 1.
    const char* const names[] = { "kick", "snare", "closed hat", "open hat", "clap", "tom 1", "tom 2", "tom 3", "crash" };
    auto add = [&table] (Scenario s) { table.push_back (std::move (s)); };

    // Every voice as it starts, at both rates, in the engine's block sizes.
    for (int type = 0; type < numVoices; ++type)
        for (const auto rate : { 44100.0, 96000.0 })
        {
            auto s = make (std::string (names[type]) + " default " + std::to_string ((int) rate), type, defaults (type), 1.0);
            s.rate = rate;
            s.blocks = rate > 50000.0 ? std::vector<int> { 64 } : std::vector<int> { 512 };
            add (s);
        }

    // Each dirt topology, before and after the filters, with and without crush and its hold.
    struct Dirt
    {
        const char* what;
        float crust, fuzz, drive;
    };
    const Dirt dirts[] = { { "clean", 0.0f, 0.0f, 0.0f }, { "crush", 0.8f, 0.0f, 0.0f }, { "fuzz", 0.5f, 0.6f, 0.0f },
                           { "drive", 0.36f, 0.0f, 0.8f }, { "fuzz drive", 1.0f, 1.0f, 1.0f }, { "light fuzz drive", 0.2f, 0.15f, 0.5f } };
    for (int type = 0; type < numVoices; ++type)
        for (const auto& dirt : dirts)
            for (const auto placement : { 0, 1 })
            {
                auto settings = defaults (type);
                settings.dirtCrust = dirt.crust;
                settings.dirtFuzz = dirt.fuzz;
                settings.dirtDrive = dirt.drive;
                settings.dirtPlacement = placement;
                if (type == 1 || type == 4)
                    settings.noiseAmpAdsr.decay = 0.3f; // the two-branch form, where pre shapes both sides
                auto s = make (std::string (names[type]) + " " + dirt.what + (placement == 0 ? " pre" : " post"), type, settings, 0.4);
                // One cycle is 546 samples, with calls starting at 0, 1, 4, 21, 149 and 482. State
                // that is not carried properly across a call boundary, such as a held crush
                // sample, would show at these uneven cuts.
                s.blocks = { 1, 3, 17, 128, 333, 64 };
                add (s);
            }

    // Rendering forms, filters and noise kinds.
    for (const auto type : { 0, 1, 4, 5 })
    {
        auto s = defaults (type);
        s.noiseAmpAdsr = { 0.2f, 0.4f, 0.3f, 0.2f };
        s.noiseFilterAdsr = { 0.0f, 0.5f, 0.0f, 0.3f };
        s.blendNoise = 0.7f;
        add (make (std::string (names[type]) + " two branches", type, s));
    }
    for (const auto target : { 1, 2 })
        for (const auto twoBranches : { false, true })
        {
            auto s = defaults (1);
            s.snareFilterTarget = target;
            s.snareOscFilterMode = 1;
            s.snareNoiseFilterMode = 2;
            s.snareOscFilterRes = 1.0f;
            if (twoBranches)
                s.noiseAmpAdsr.decay = 0.4f;
            add (make ("snare split filters " + std::to_string (target) + (twoBranches ? " two branches" : ""), 1, s));
        }
    // Includes one value on each side of 0 to 2, so out-of-range modes must also agree between
    // renders.
    for (const auto mode : { -1, 0, 1, 2, 3 })
        for (const auto type : { 0, 2 })
        {
            auto s = defaults (type);
            s.filterMode = mode;
            s.filterRes = 1.0f;
            // The kick gets the filter envelope at full amount and the closed hat gets none, so
            // each mode is run both ways at full resonance.
            s.filterEnvAmount = type == 0 ? 1.0f : 0.0f;
            s.filterAdsr = { 0.1f, 0.3f, 0.2f, 0.3f };
            add (make (std::string (names[type]) + " filter mode " + std::to_string (mode), type, s));
        }
    for (const auto type : { 0, 1, 2, 4, 8 })
        for (const auto noiseType : { 0, 1, 2 })
        {
            auto s = defaults (type);
            s.noiseType = noiseType;
            s.blendNoise = 0.8f;
            add (make (std::string (names[type]) + " noise type " + std::to_string (noiseType), type, s));
        }
    for (const auto type : { 0, 1, 6 })
        for (const auto amount : { 0.3f, 1.0f })
        {
            auto s = defaults (type);
            s.noiseFmAmount = amount;
            s.osc2Waveform = 1;
            auto scenario = make (std::string (names[type]) + " noise fm " + std::to_string (amount), type, s);
            scenario.blocks = { 7, 64, 200 };
            add (scenario);
        }
    for (int w1 = 0; w1 <= 4; ++w1)
        for (int w2 = 0; w2 <= 4; ++w2)
        {
            auto s = defaults (5);
            s.osc1Waveform = w1;
            s.osc2Waveform = w2;
            // Hard sync is on when the sum is odd, 12 of the 25 pairs, so every waveform meets it
            // both on and off in either oscillator.
            s.hardSync = (w1 + w2) % 2;
            s.fmAmount = 0.8f;
            add (make ("tom waveforms " + std::to_string (w1) + " " + std::to_string (w2), 5, s, 0.25));
        }

    // Textures.
    const std::pair<TextureKind, const char*> textures[] = { { TextureKind::monoAtVoiceRate, "mono" }, { TextureKind::stereoAtHalfRate, "stereo half rate" },
                                                             { TextureKind::unknownRate, "unknown rate" }, { TextureKind::tenSamples, "ten samples" } };
    for (const auto type : { 0, 1, 7 })
        for (const auto& [kind, what] : textures)
            for (const auto rate : { 44100.0, 96000.0 })
            {
                auto s = defaults (type);
                s.textureAmount = 0.8f;
                auto scenario = make (std::string (names[type]) + " texture " + what + " " + std::to_string ((int) rate), type, s, 0.4);
                scenario.texture = kind;
                scenario.rate = rate;
                add (scenario);
            }
    {
        auto s = defaults (0);
        // With both oscillators and the noise blended to zero, the texture is not masked by the
        // other sources.
        s.blendOsc1 = s.blendOsc2 = s.blendNoise = 0.0f;
        s.textureAmount = 1.0f;
        auto scenario = make ("kick texture only", 0, s, 0.4);
        scenario.texture = TextureKind::monoAtVoiceRate;
        add (scenario);
    }

    // Chokes and retriggers.
    for (const auto rate : { 44100.0, 96000.0 })
    {
        auto s = defaults (3);
        s.ampAdsr.release = s.noiseAmpAdsr.release = 0.6f;
        auto scenario = make ("open hat choked " + std::to_string ((int) rate), 3, s, 0.6);
        scenario.rate = rate;
        // At 44100 Hz the events fall at 0, 3087 (choke), 8820, 8830 (choke) and 19845. The second
        // choke comes only 10 samples after its hit, and the last hit starts the voice again at
        // lower velocity.
        scenario.hits = { Hit {}, Hit { (int) (0.07 * rate), 1.0f, 0.5f, true }, Hit { (int) (0.2 * rate) },
                          Hit { (int) (0.2 * rate) + 10, 1.0f, 0.5f, true }, Hit { (int) (0.45 * rate), 0.6f } };
        scenario.blocks = { 100, 64, 1, 513 };
        add (scenario);
    }
    {
        auto s = defaults (3);
        s.dirtCrust = 1.0f;
        s.dirtPlacement = 1;
        auto scenario = make ("open hat choked with post hold", 3, s, 0.3);
        scenario.hits = { Hit {}, Hit { 1500, 1.0f, 0.5f, true } };
        add (scenario);
    }
    for (int type = 0; type < numVoices; ++type)
    {
        auto scenario = make (std::string (names[type]) + " retriggered", type, defaults (type), 1.5);
        // Covers retriggers one sample apart (2000 and 2001), widely spaced ones, and a run of
        // three spaced 2756 samples, about 62 ms. The last lands at 57512, inside the 66150
        // samples that 1.5 s gives at 44.1 kHz.
        scenario.hits = { Hit {}, Hit { 2000, 0.7f, 0.2f }, Hit { 2001, 1.0f, 0.9f }, Hit { 9000 }, Hit { 30000, 0.5f },
                          Hit { 52000, 1.0f, 0.5f }, Hit { 52000 + 2756 }, Hit { 52000 + 5512 } };
        scenario.blocks = { 512, 64, 31 };
        add (scenario);
    }

    // Extreme settings.
    for (int type = 0; type < numVoices; ++type)
    {
        // Built from a plain DrumVoiceState, not from the type's defaults. Fields not assigned
        // here, such as masterVolume and pitchSweepAmount, keep the value the struct starts with.
        DrumVoiceState zeros;
        zeros.osc1Waveform = zeros.osc2Waveform = zeros.osc1Quant = zeros.osc2Quant = zeros.noiseType = zeros.hardSync = 0;
        zeros.osc1Frequency = zeros.osc2Frequency = zeros.fmAmount = zeros.noiseFmAmount = 0.0f;
        zeros.blendOsc1 = zeros.blendOsc2 = zeros.blendNoise = zeros.metalAmount = zeros.textureAmount = 0.0f;
        zeros.clapBody = zeros.clapSnap = zeros.clapSpread = 0.0f;
        zeros.masterPitch = zeros.masterPan = zeros.filterCutoff = zeros.filterRes = zeros.filterEnvAmount = 0.0f;
        zeros.ampAdsr = zeros.noiseAmpAdsr = zeros.filterAdsr = zeros.noiseFilterAdsr = { 0.0f, 0.0f, 0.0f, 0.0f };
        zeros.pitchSweepDecay = zeros.pitchSweepCurve = zeros.punch = 0.0f;
        zeros.dirtCrust = zeros.dirtFuzz = zeros.dirtDrive = 0.0f;
        add (make (std::string (names[type]) + " all zero", type, zeros, 0.2));

        // A copy of zeros, so fields not raised below stay at zero, for example osc1Quant and
        // osc2Quant. No texture is attached, so textureAmount is at 1 while trigger gets a null
        // texture.
        auto ones = zeros;
        ones.osc1Waveform = 1;
        ones.osc2Waveform = 3;
        ones.noiseType = 2;
        ones.hardSync = 1;
        ones.osc1Frequency = ones.osc2Frequency = ones.fmAmount = ones.noiseFmAmount = 1.0f;
        ones.blendOsc1 = ones.blendOsc2 = ones.blendNoise = ones.metalAmount = ones.textureAmount = 1.0f;
        ones.clapBody = ones.clapSnap = ones.clapSpread = 1.0f;
        ones.masterPitch = ones.masterPan = ones.masterVolume = ones.filterCutoff = ones.filterRes = ones.filterEnvAmount = 1.0f;
        ones.ampAdsr = ones.noiseAmpAdsr = ones.filterAdsr = ones.noiseFilterAdsr = { 1.0f, 1.0f, 1.0f, 1.0f };
        ones.pitchSweepAmount = 48.0f;
        ones.pitchSweepDecay = ones.pitchSweepCurve = ones.punch = 1.0f;
        ones.dirtCrust = ones.dirtFuzz = ones.dirtDrive = 1.0f;
        ones.dirtPlacement = 1;
        auto scenario = make (std::string (names[type]) + " all one", type, ones, 0.5);
        scenario.hits = { Hit { 0, 1.25f, 1.0f } };
        add (scenario);

        auto low = defaults (type);
        low.masterPitch = 0.0f;
        low.pitchSweepAmount = 48.0f;
        low.pitchSweepDecay = 0.0f;
        low.pitchSweepCurve = 0.0f;
        low.fmAmount = 1.0f;
        low.punch = 1.0f;
        auto lowScenario = make (std::string (names[type]) + " low, deep sweep, full fm", type, low, 0.5);
        // Velocity 3.0 is far above the usual 1.0 and is combined with full dynamics, to drive the
        // level calculation well past its normal range.
        lowScenario.hits = { Hit { 0, 3.0f, 0.0f } };
        lowScenario.dynamics.dynamicEnabled = true;
        lowScenario.dynamics.dynamicOverallAmount = 1.0f;
        add (lowScenario);
    }
    {
        auto s = defaults (4);
        // NaN may reach the output here; compare accepts that as long as both renders have NaN at
        // the same samples.
        s.clapSpread = std::numeric_limits<float>::quiet_NaN();
        s.clapSnap = 0.0f;
        add (make ("clap spread not a number", 4, s, 0.2));
    }
    for (const auto type : { 2, 8 })
    {
        auto s = defaults (type);
        s.useLegacyCymbalDSP = true;
        add (make (std::string (names[type]) + " legacy cymbal", type, s));
    }
    {
        auto s = defaults (1);
        s.ampAdsr = s.noiseAmpAdsr = { 0.0f, 0.1f, 1.0f, 0.6f };
        s.punch = 0.0f;
        add (make ("snare full sustain long release", 1, s, 2.0));
    }

    // Random settings, at both rates, in ragged blocks.
    juce::Random random (20240611);
    // With nine voices, 36 rounds give each type four scenarios. As 4 and 9 share no factor, each
    // type gets 96 kHz once and 44.1 kHz three times.
    for (int i = 0; i < 36; ++i)
    {
        const auto type = i % numVoices;
        auto scenario = make (std::string (names[type]) + " random " + std::to_string (i), type, randomSettings (random, type), 0.5);
        scenario.rate = i % 4 == 3 ? 96000.0 : 44100.0;
        // The added 1 keeps the random sizes within 1 to 600 and 1 to 64, because a size of zero
        // would stall the render loop.
        scenario.blocks = { 1 + random.nextInt (600), 1 + random.nextInt (64), 512 };
        scenario.seed = 5000 + i;
        scenario.hits = { Hit { 0, random.nextFloat() * 1.25f, random.nextFloat() } };
        // The position is drawn below 0.4 of a second's samples, so it falls within the 0.5 s
        // render and never before the first hit. It uses scenario.rate, which must already be set.
        if (random.nextBool())
            scenario.hits.push_back (Hit { random.nextInt ((int) (0.4 * scenario.rate)), 1.0f, 0.5f });
        // Only types 0 to 3 can get a texture. The coin is not tossed for the other types, so
        // changing this condition also changes the random values that follow.
        if (type < 5 && type != 4 && random.nextBool())
            scenario.texture = TextureKind::monoAtVoiceRate;
        if (random.nextInt (3) == 0)
        {
            scenario.dynamics.dynamicEnabled = true;
            scenario.dynamics.dynamicOverallAmount = random.nextFloat();
        }
        add (scenario);
    }

    return table;
}
} // namespace tamzo::test::equivalence
