/*
 * Builds library documents in memory as value trees and puts them on disk. The builders share the
 * root type PLOVEKState; what sets kit, drum and sequence apart is presetType and the name of the
 * id property. The two file helpers assert, so a failure ends just the helper and marks the test
 * failed while its caller runs on.
 */
#include "support/LibraryDocuments.h"

#include "state/ContentHash.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace tamzo::test
{
juce::ValueTree makeVoice (int lane, double marker)
{
    juce::ValueTree voice ("Voice");
    voice.setProperty ("index", lane, nullptr);
    voice.setProperty ("filterCutoff", marker, nullptr);
    voice.setProperty ("ampDecay", 0.25, nullptr);
    return voice;
}

juce::ValueTree makePatchState (const juce::String& name, double marker)
{
    juce::ValueTree state ("PLOVEKState");
    state.setProperty ("presetName", name, nullptr);
    state.setProperty ("internalTempoBpm", 120.0, nullptr);
    state.setProperty ("dynamicEnabled", false, nullptr);
    // With a marker of 0.5 the lanes get cutoffs 0.50, 0.51 and so on up to 0.58, so a mix-up of
    // lanes shows.
    for (int lane = 0; lane < 9; ++lane)
        state.appendChild (makeVoice (lane, marker + lane / 100.0), nullptr);
    for (int lane = 0; lane < 9; ++lane)
    {
        juce::ValueTree laneTree ("Lane");
        laneTree.setProperty ("index", lane, nullptr);
        laneTree.setProperty ("activeLength", 16, nullptr);
        state.appendChild (laneTree, nullptr);
    }
    return state;
}

FactoryPreset makeFactoryEntry (const juce::String& name, double marker)
{
    FactoryPreset entry;
    entry.name = name;
    entry.category = "FACTORY";
    // The ids depend on the name alone, so two entries of the same name share them; the suffixes
    // give kit and sequence inputs of their own.
    entry.presetId = presets::makeStableContentId (name);
    entry.linkedKitId = presets::makeStableContentId (name + " Kit");
    entry.linkedSequenceId = presets::makeStableContentId (name + " Sequence");
    entry.state = makePatchState (name, marker);
    return entry;
}

juce::ValueTree makeKitDocument (const juce::String& kitId, const juce::String& name,
                                 const std::array<juce::String, 9>& drumIds, double marker)
{
    juce::ValueTree kit ("PLOVEKState");
    kit.setProperty ("presetName", name, nullptr);
    kit.setProperty ("presetType", "Kit", nullptr);
    kit.setProperty ("kitId", kitId, nullptr);
    kit.setProperty ("dynamicEnabled", true, nullptr);
    // Unlike in a patch state, the nine voices share one marker.
    for (int lane = 0; lane < 9; ++lane)
        kit.appendChild (makeVoice (lane, marker), nullptr);
    for (int lane = 0; lane < 9; ++lane)
    {
        // A lane without an id gets no DrumRef at all, so the default argument yields a kit with
        // no references.
        if (drumIds[(size_t) lane].isEmpty())
            continue;
        juce::ValueTree reference ("DrumRef");
        reference.setProperty ("index", lane, nullptr);
        reference.setProperty ("drumId", drumIds[(size_t) lane], nullptr);
        kit.appendChild (reference, nullptr);
    }
    return kit;
}

juce::ValueTree makeDrumDocument (const juce::String& drumId, const juce::String& name, int lane, double marker)
{
    juce::ValueTree drum ("PLOVEKState");
    drum.setProperty ("presetName", name, nullptr);
    drum.setProperty ("presetType", "Drum", nullptr);
    drum.setProperty ("drumId", drumId, nullptr);
    drum.appendChild (makeVoice (lane, marker), nullptr);
    return drum;
}

juce::ValueTree makeSequenceDocument (const juce::String& sequenceId, const juce::String& name)
{
    juce::ValueTree sequence ("PLOVEKState");
    sequence.setProperty ("presetName", name, nullptr);
    sequence.setProperty ("presetType", "Sequence", nullptr);
    sequence.setProperty ("sequenceId", sequenceId, nullptr);
    sequence.setProperty ("internalTempoBpm", 96.0, nullptr);
    return sequence;
}

void writeDocument (const juce::File& file, const juce::ValueTree& tree)
{
    // The parent folders are made first; createDirectory() also succeeds when they exist already.
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const auto xml = tree.createXml();
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->writeTo (file));
}

void setModificationTime (const juce::File& file, juce::int64 millisecondsSinceEpoch)
{
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    // 1500 ms become 1 s and 500,000,000 ns. The time should not lie before 1970: a negative
    // remainder is no valid nanosecond count, and the call fails.
    times[1].tv_sec = (time_t) (millisecondsSinceEpoch / 1000);
    times[1].tv_nsec = (long) (millisecondsSinceEpoch % 1000) * 1000000L;
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}
} // namespace tamzo::test
