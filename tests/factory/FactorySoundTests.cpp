/*
 * Renders embedded documents to audio and measures the result, which shows whether a document that
 * loads also plays as it should. Each render applies the document to the fixture's processor and
 * then reads the tempo and time signature back from it, so the document stays loaded for later
 * reads of pattern and timing. One parameterised test puts each row of the shape table through
 * broad level checks. The others take chosen documents and check kick length, tom energy, pitches
 * and pass length.
 */
#include "factory/FactoryDocuments.h"
#include "support/TestEnvironment.h"
#include "voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

namespace
{
// Used both to render and to turn seconds into samples and bins into hertz, so the measurements
// hold only while every render uses it.
constexpr double rate = 44100.0;
constexpr int kick = 0;

// Takes the mean of left and right, so 0.2 on one side with silence on the other counts as 0.1.
// The level limits in the tests apply to this mean.
std::vector<float> monoOf (const juce::AudioBuffer<float>& buffer)
{
    std::vector<float> mono ((size_t) buffer.getNumSamples());
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        mono[(size_t) i] = 0.5f * (buffer.getSample (0, i) + buffer.getSample (1, buffer.getNumChannels() > 1 ? i : 0));
    return mono;
}

class FactorySound : public tamzo::test::ProcessorTest
{
protected:
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor();

    // One pass of the document's pattern, as the export renders it: the whole mix, or one lane.
    juce::AudioBuffer<float> render (const juce::ValueTree& document, int lane = -1)
    {
        // Has to come before the timing is read, because the tempo and time signature passed to
        // the render are the document's.
        processor->applyStateSnapshot (document, false);
        const auto status = processor->getSequencerTimingStatus();
        return processor->renderPatternToBuffer (rate, status.internalBpm, status.internalTimeSignature, lane);
    }

    std::vector<float> renderLane (const char* fileName, int lane)
    {
        return monoOf (render (tamzo::test::embeddedTree (fileName), lane));
    }

    // The lanes with a hit inside the pass the export plays.
    std::vector<int> lanesThatPlay()
    {
        // Read before the lock is taken. A juce::SpinLock is not re-entrant, so nothing called
        // while it is held may take it again.
        const auto status = processor->getSequencerTimingStatus();
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        // Hits stored beyond the pass are not played and must not count. With 24 steps a bar and
        // two bars, the limit is 48.
        const auto passSteps = status.stepsPerBar * processor->pattern.patternBars;
        std::vector<int> lanes;
        for (int lane = 0; lane < 9; ++lane)
        {
            const auto& l = processor->pattern.lanes[(size_t) lane];
            for (int s = 0; s < passSteps; ++s)
                if (l.steps[(size_t) s].active && ! l.muted)
                {
                    // One hit is enough. Leaving the step loop here keeps a lane from being listed
                    // twice.
                    lanes.push_back (lane);
                    break;
                }
        }
        return lanes;
    }
};

size_t firstSampleAbove (const std::vector<float>& x, float threshold)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return i;
    // With nothing above the threshold the result is the length of the sound, which is not a valid
    // index.
    return x.size();
}

// Energy-weighted mean frequency of a stretch of sound.
double spectralCentroid (const std::vector<float>& x, size_t from, size_t size)
{
    const auto spectrum = tamzo::test::magnitudeSpectrum (x, from, size);
    double weighted = 0.0, total = 0.0;
    // Bin 0 is the constant offset. It would add nothing to the weighted sum but would enlarge the
    // total and pull the mean down.
    for (size_t bin = 1; bin < spectrum.size(); ++bin)
    {
        const auto e = spectrum[bin] * spectrum[bin];
        // Bin number times rate over size is the frequency in hertz: with a size of 8192, bin 10
        // lies near 53.8 Hz.
        weighted += e * (double) bin * rate / (double) size;
        total += e;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

// Seconds from the loudest 10 ms of a single hit until its level stays 40 dB below that.
double ringTime (const std::vector<float>& x, size_t from, size_t to)
{
    const auto window = (size_t) (0.01 * rate);
    double loudest = 0.0;
    size_t loudestAt = from;
    std::vector<double> levels;
    // Windows of 441 samples lie side by side, and a shorter remainder is dropped. The stretch has
    // to end before the next hit, or that hit is measured as part of the ring.
    for (size_t start = from; start + window <= to; start += window)
    {
        levels.push_back (tamzo::test::rmsOf (x, start, start + window));
        if (levels.back() > loudest)
        {
            loudest = levels.back();
            loudestAt = levels.size() - 1;
        }
    }
    size_t last = loudestAt;
    // 40 dB down is a hundredth of the amplitude. The scan does not stop at the first quiet
    // window, so a sound that dips and swells again counts up to its last window over the limit.
    for (size_t k = loudestAt; k < levels.size(); ++k)
        if (levels[k] > loudest * 0.01)
            last = k;
    // With the loudest window at index 2 and the last one over the limit at 62, the result is 0.6
    // s.
    return (double) (last - loudestAt) * 0.01;
}

class EachFactoryDocument : public FactorySound,
                             public ::testing::WithParamInterface<tamzo::test::FactoryDocumentShape>
{
};

TEST_P (EachFactoryDocument, PlaysAndEveryLaneWithHitsSounds)
{
    const auto document = tamzo::test::embeddedTree (GetParam().fileName);
    const auto mix = render (document);

    // Gathered in one flag, so that a bad render reports one failure and not one for each sample.
    bool finite = true;
    for (int c = 0; c < mix.getNumChannels(); ++c)
        for (int i = 0; i < mix.getNumSamples(); ++i)
            finite = finite && std::isfinite (mix.getSample (c, i));
    EXPECT_TRUE (finite);

    const auto mono = monoOf (mix);
    EXPECT_GT (tamzo::test::peakOf (mono), 0.1f) << "the mix is too quiet";

    // Reads the pattern that the render above left in the processor, so it cannot move ahead of
    // that render.
    const auto lanes = lanesThatPlay();
    EXPECT_FALSE (lanes.empty());
    for (auto lane : lanes)
    {
        const auto stem = monoOf (render (document, lane));
        EXPECT_GT (tamzo::test::peakOf (stem), 0.01f) << "lane " << lane << " is silent";
    }
}

// One test per document, so that they run side by side.
INSTANTIATE_TEST_SUITE_P (FactoryDocumentSound, EachFactoryDocument, ::testing::ValuesIn (tamzo::test::factoryDocumentShapes()),
                          [] (const ::testing::TestParamInfo<tamzo::test::FactoryDocumentShape>& paramInfo)
                          {
                              // GoogleTest needs these names unique and made of letters, digits
                              // and underscores. FACTORY-808-PHATTY.tamzopreset becomes
                              // FACTORY808PHATTY: hyphens are dropped and the loop stops at the
                              // dot.
                              std::string name;
                              for (const auto* c = paramInfo.param.fileName; *c != 0 && *c != '.'; ++c)
                                  if (std::isalnum ((unsigned char) *c))
                                      name += *c;
                              return name;
                          });

TEST_F (FactorySound, PhattyKickIsLongAndLowAgainstTheChipKick)
{
    const auto phatty = renderLane ("FACTORY-808-PHATTY.tamzopreset", kick);
    const auto chip = renderLane ("FACTORY-CHEAP-CHIP.tamzopreset", kick);

    // The first hit of each, up to where the next one starts.
    const auto phattyStart = firstSampleAbove (phatty, 0.001f);
    const auto chipStart = firstSampleAbove (chip, 0.001f);
    // About 186 ms. Both sounds use the same length, which gives their spectra the same bin width
    // of about 5.4 Hz.
    const auto window = (size_t) 8192;

    const auto phattyCentroid = spectralCentroid (phatty, phattyStart, window);
    const auto chipCentroid = spectralCentroid (chip, chipStart, window);
    EXPECT_LT (phattyCentroid, 150.0);
    EXPECT_GT (chipCentroid, 4.0 * phattyCentroid);

    // 808 PHATTY's next kick comes seven steps later at 70 BPM, 1.5 s; the chip's after four at 150 BPM.
    EXPECT_GT (ringTime (phatty, phattyStart, phattyStart + (size_t) (1.4 * rate)), 0.6);
    // Four steps at 150 BPM last 0.4 s, so a stretch of 0.35 s ends before the chip's second kick.
    EXPECT_LT (ringTime (chip, chipStart, chipStart + (size_t) (0.35 * rate)), 0.25);
}

TEST_F (FactorySound, TomPatchesAreLedByTheirToms)
{
    for (const auto* fileName : { "TOM-TOM-BOOM.tamzopreset", "FACTORY-THUD.tamzopreset" })
    {
        SCOPED_TRACE (fileName);
        double toms = 0.0, loudestOther = 0.0;
        for (int lane = 0; lane < 9; ++lane)
        {
            const auto energy = tamzo::test::energyOf (renderLane (fileName, lane));
            // Lanes 5 to 7 are the toms. Their summed energy is set against the loudest single
            // lane among the rest, not against the sum of the rest.
            if (lane >= 5 && lane <= 7)
                toms += energy;
            else
                loudestOther = std::max (loudestOther, energy);
        }
        EXPECT_GT (toms, 4.0 * loudestOther);
    }
}

TEST_F (FactorySound, DxBassKickPlaysALineOfNotes)
{
    const auto stem = renderLane ("FACTORY-DX-BASS-1.tamzopreset", kick);
    const auto status = processor->getSequencerTimingStatus();
    // A step is a sixteenth, a quarter of a beat. At 150 BPM it would last 0.1 s, or 4410 samples.
    const auto samplesPerStep = 60.0 / status.internalBpm / 4.0 * rate;

    // Pitch of each of the first hits, well after the attack's sweep.
    std::vector<double> pitches;
    const juce::SpinLock::ScopedLockType lock (processor->stateLock);
    const auto& lane = processor->pattern.lanes[0];
    for (int s = 0; s < 16; ++s)
    {
        if (! lane.steps[(size_t) s].active)
            continue;
        // Starts 20 ms, or 882 samples, into the step. The 2048 samples analysed from there last
        // about 46 ms.
        const auto from = (size_t) (s * samplesPerStep + 0.02 * rate);
        pitches.push_back (tamzo::test::peakFrequency (stem, from, 2048, rate));
    }

    std::vector<double> distinct;
    // A pitch within 5 percent of one already kept counts as the same. A semitone is nearly 6
    // percent, so neighbouring notes still count as two.
    for (auto p : pitches)
        if (std::none_of (distinct.begin(), distinct.end(), [p] (double d) { return std::abs (p - d) < 0.05 * d; }))
            distinct.push_back (p);
    EXPECT_GE (distinct.size(), 3u);
}

TEST_F (FactorySound, ZeroPlaysTwoBarsOfTwelveEight)
{
    const auto mix = render (tamzo::test::embeddedTree ("FACTORY-ZERO.tamzopreset"));
    const auto status = processor->getSequencerTimingStatus();
    EXPECT_EQ (status.internalTimeSignature.numerator, 12);
    EXPECT_EQ (status.internalTimeSignature.denominator, 8);
    // Twelve eighths make 24 sixteenth steps in a bar.
    EXPECT_EQ (status.stepsPerBar, 24);

    // 48 sixteenths at its tempo, then the render's six seconds of tail.
    const auto pass = 48.0 * 60.0 / status.internalBpm / 4.0 * rate;
    EXPECT_EQ (mix.getNumSamples(), (int) std::ceil (pass + 6.0 * rate));
}
} // namespace
