// What the user made comes back from a host blob or a preset file exactly as it was left: lanes
// shorter or longer than the pattern keep their lengths, and a texture that was away for one
// restore keeps its path and amount and plays again once the file is back.
#include "library/TamzoPresetManager.h"
#include "state/ContentHash.h"
#include "state/StateXml.h"
#include "support/AudioFileFixtures.h"
#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Type = TamzoPresetManager::PresetFileType;

// Works through the processor's own save and load calls, and reads lane lengths both from the
// pattern and from the host parameters, since a restore has to update the two together.
class StateSurvival : public tamzo::test::LibraryTest
{
protected:
    juce::MemoryBlock save() const
    {
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        return blob;
    }

    // The cast is there because JUCE's setStateInformation takes its size as an int.
    void restore (const juce::MemoryBlock& blob) { processor->setStateInformation (blob.getData(), (int) blob.getSize()); }

    // Returns a copy taken under the lock, so the comparison runs after it has been released.
    std::array<int, tamzo::numVoices> laneLengths() const
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        std::array<int, tamzo::numVoices> lengths {};
        for (size_t l = 0; l < lengths.size(); ++l)
            lengths[l] = processor->pattern.lanes[l].activeLength;
        return lengths;
    }

    // What the host reads for each lane's length (the parameter counts from one step).
    std::array<int, tamzo::numVoices> laneLengthParameters() const
    {
        std::array<int, tamzo::numVoices> lengths {};
        for (size_t l = 0; l < lengths.size(); ++l)
        {
            // Goes from the lane to its binding and from there to the parameter. A parameter of
            // another type gives -1, which matches no real length and so fails the comparison.
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor->automationBindings[processor->laneLengthBindingIndex[l]].parameter);
            lengths[l] = choice == nullptr ? -1 : choice->getIndex() + 1;
        }
        return lengths;
    }

    // Writes the pattern under the lock, then syncs once the inner scope has released it, so that
    // the host parameters show the same length.
    void setEveryLaneTo (int length)
    {
        {
            const juce::SpinLock::ScopedLockType lock (processor->stateLock);
            for (auto& lane : processor->pattern.lanes)
                lane.activeLength = length;
        }
        processor->syncAutomationParametersFromState (false);
    }
};

// Covers four combinations of metre and bar count, each through both the blob and the preset file.
TEST_F (StateSurvival, LaneLengthsComeBackFromABlobAndFromAPresetFile)
{
    struct Metre { int numerator, denominator; };
    // Mixes lengths below and above the pattern, including the extremes 1 and 56. At 4/4 with one
    // bar, 5 must not grow to 16 and 24 must not shrink to it.
    const std::array<int, tamzo::numVoices> lengths { 1, 5, 12, 15, 56, 16, 24, 12, 3 };

    for (const auto metre : { Metre { 4, 4 }, Metre { 6, 8 } })
        for (const int bars : { 1, 2 })
        {
            const auto label = juce::String (metre.numerator) + "/" + juce::String (metre.denominator) + ", "
                               + juce::String (bars) + " bar(s)";
            {
                const juce::SpinLock::ScopedLockType lock (processor->stateLock);
                processor->internalTimeSignatureNumerator = metre.numerator;
                processor->internalTimeSignatureDenominator = metre.denominator;
                processor->pattern.patternBars = bars;
                for (size_t l = 0; l < lengths.size(); ++l)
                    processor->pattern.lanes[l].activeLength = lengths[l];
            }
            processor->syncAutomationParametersFromState (false);

            const auto blob = save();
            const auto patch = writeAsset (Type::Patch, "Lanes.tamzopreset", processor->captureCurrentStateSnapshot());

            // 40 is not among the expected lengths, so a restore that left a lane alone would be
            // noticed. It is set again before the preset load, or the blob's result would hide a
            // load that did nothing.
            setEveryLaneTo (40);
            restore (blob);
            EXPECT_EQ (laneLengths(), lengths) << "blob, " << label;
            EXPECT_EQ (laneLengthParameters(), lengths) << "blob, " << label;

            setEveryLaneTo (40);
            ASSERT_TRUE (manager.loadUserPreset (patch, Type::Patch, -1, false).wasOk()) << label;
            EXPECT_EQ (laneLengths(), lengths) << "preset file, " << label;
            EXPECT_EQ (laneLengthParameters(), lengths) << "preset file, " << label;

            // A restore changes nothing, so saving again gives the same blob.
            restore (blob);
            EXPECT_TRUE (save() == blob) << label;
        }
}

TEST_F (StateSurvival, LanesADocumentLeavesOutCoverThePattern)
{
    // Writes the blob straight from XML. A blob saved by the processor could not be used to choose
    // which lanes are left out. The parsed pointer is dereferenced at once, so the text must be
    // well formed.
    const auto blobOf = [] (const juce::String& xml)
    {
        juce::MemoryBlock blob;
        tamzo::state::writeStateBlob (*juce::parseXML (xml), blob);
        return blob;
    };

    // A live length of 3 is shorter than any expected result, so a lane that kept its old value
    // would stand out.
    setEveryLaneTo (3);
    restore (blobOf ("<PLOVEKState/>"));
    for (const auto length : laneLengths())
        EXPECT_EQ (length, 16);

    setEveryLaneTo (3);
    restore (blobOf (R"(<PLOVEKState patternBars="2"><Lane index="5" activeLength="12"/><Lane index="2" activeLength="7"/></PLOVEKState>)"));
    const auto lengths = laneLengths();
    EXPECT_EQ (lengths[5], 12);
    EXPECT_EQ (lengths[2], 7);
    // Two bars of 16 steps give 32 for the lanes left out, while lanes 5 and 2 keep their stated
    // 12 and 7.
    for (const size_t l : { 0u, 1u, 3u, 4u, 6u, 7u, 8u })
        EXPECT_EQ (lengths[l], 32) << l;
}

// The kick plays nothing but its texture, so the texture is what is heard.
TEST_F (StateSurvival, ATextureAwayForOneRestoreKeepsItsPathAndAmountAndPlaysAgainWhenBack)
{
    manager.ensureTextureDirectoryExists();
    juce::WavAudioFormat wav;
    const auto file = tamzo::test::writeAudioFixture (manager.getTextureDirectory().getChildFile ("Thump.wav"), wav, 1, 22050, 44100.0);
    // A sibling name keeps the move inside one folder while the saved name no longer finds the
    // file.
    const auto away = file.getSiblingFile ("Thump.away");
    ASSERT_TRUE (file.existsAsFile());

    auto tree = processor->captureCurrentStateSnapshot();
    // The search is by index alone, and other child types have an index too, so the next line
    // confirms that this is a Voice. A ValueTree refers to shared data, so the edits to kick also
    // change tree.
    auto kick = tree.getChildWithProperty ("index", 0);
    ASSERT_TRUE (kick.hasType ("Voice"));
    kick.setProperty ("textureFilePath", "Thump.wav", nullptr);
    kick.setProperty ("textureAmount", 0.8, nullptr);
    for (const char* blend : { "blendOsc1", "blendOsc2", "blendNoise" })
        kick.setProperty (blend, 0.0, nullptr);
    ASSERT_TRUE (processor->applyStateSnapshot (tree, false));
    ASSERT_TRUE (processor->hasLoadedTextureSample (0));

    processor->prepareToPlay (44100.0, 512);
    // Triggers the kick once and returns the RMS level of the left channel over 16 blocks of 512
    // samples. That is 8192 samples, about 0.19 seconds at 44100 Hz, less than the half second the
    // file holds.
    const auto kickLevel = [this]
    {
        processor->laneAuditionRequests[0].velocity.store (1.0f);
        processor->laneAuditionRequests[0].pitch.store (0.5f);
        // Raised last, when velocity and pitch are already in place for the request.
        processor->laneAuditionRequests[0].pendingCount.fetch_add (1);

        double sum = 0.0;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 16; ++block)
        {
            processor->processBlock (buffer, midi);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }
        return std::sqrt (sum / (16 * 512));
    };

    const auto withTexture = kickLevel();
    // Makes sure there is a real signal; the later limits are fractions of this level and would
    // mean nothing against silence.
    ASSERT_GT (withTexture, 1.0e-3);
    const auto saved = save();

    // The file must be gone before the restore, because that is when the texture is loaded.
    ASSERT_TRUE (file.moveFileTo (away));
    restore (saved);
    EXPECT_FALSE (processor->hasLoadedTextureSample (0));
    // One hundredth of the level is 40 dB down, which leaves no room for an old copy of the
    // texture still sounding.
    EXPECT_LT (kickLevel(), withTexture * 0.01) << "the kick plays without its texture while the file is away";
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        EXPECT_EQ (processor->voiceStates[0].textureFilePath, "Thump.wav");
        EXPECT_FLOAT_EQ (processor->voiceStates[0].textureAmount, 0.8f);
    }

    // The save in between still names the texture, and so does the kit's content hash.
    const auto savedWhileAway = save();
    // Byte equality shows that the failed load left no trace in the saved state.
    EXPECT_TRUE (savedWhileAway == saved);
    const auto hashWhileAway = tamzo::presets::contentHash (processor->canonicalKitStateForPersistence (processor->captureCurrentStateSnapshot()));

    // Restores from the blob saved while the file was missing, not from the first one, so recovery
    // depends on what that save kept.
    ASSERT_TRUE (away.moveFileTo (file));
    restore (savedWhileAway);
    EXPECT_TRUE (processor->hasLoadedTextureSample (0));
    // Allows 1 percent of difference, as two renders need not match sample for sample.
    EXPECT_NEAR (kickLevel(), withTexture, withTexture * 0.01);
    EXPECT_EQ (tamzo::presets::contentHash (processor->canonicalKitStateForPersistence (processor->captureCurrentStateSnapshot())),
               hashWhileAway);
}
} // namespace
