/*
 * Tests the block of bytes in which the host keeps the plugin state: a four-byte magic, a
 * little-endian length, single-line XML and a closing zero. Blobs are made either by the processor
 * and the state writer or by hand, with lengths and texts that need not agree, and are fed back
 * through setStateInformation. The tests then compare captured snapshots, or read live fields
 * under stateLock. They cover the layout, the library ids added on saving, input that must be
 * refused without side effects, full round trips and the program a restored state selects.
 */
#include "library/TamzoPresetManager.h"
#include "state/StateTestSupport.h"
#include "state/StateXml.h"
#include "support/TestEnvironment.h"

namespace
{
// Uses the real writer. The size is passed along because the blob holds zero bytes, at which a
// plain C string would end.
std::string blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    tamzo::state::writeStateBlob (*tree.createXml(), block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Takes the length apart from the text, so that a test can make the two disagree. Four characters
// of the magic are used.
std::string blobWithLength (const std::string& text, juce::uint32 length, const char* magic = "VC2!")
{
    std::string blob (magic, 4);
    // Lowest byte first: a length of 14 is stored as 0e 00 00 00.
    for (int i = 0; i < 4; ++i)
        blob += (char) ((length >> (8 * i)) & 0xff);
    // The closing zero is not part of the length. It is built by count because the literal "\0"
    // would append nothing.
    return blob + text + std::string (1, '\0');
}

// Skips the four magic bytes; the block must hold at least eight.
juce::uint32 lengthField (const juce::MemoryBlock& block)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
}

class HostStateBlobTest : public tamzo::test::ProcessorTest
{
protected:
    // Created after the base fixture has been constructed and destroyed before it, with a new
    // processor for each test.
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor();

    int programIndex() const
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        return processor->currentProgramIndex;
    }

    void setProgramIndex (int index)
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->currentProgramIndex = index;
    }

    void restore (const std::string& blob) { processor->setStateInformation (blob.data(), (int) blob.size()); }

    // A known factory list: two host-visible patches, then INIT.
    void useFactoryList()
    {
        auto& library = *processor->presetManager;
        // The three entries share one state, so a test can tell them apart only by id, name and
        // position.
        const auto state = processor->captureCurrentStateSnapshot();
        library.factoryPresets = {
            { "ALPHA", "USUAL SUSPECTS", "factory-alpha", {}, {}, state, false },
            { "BETA", "PHAT AND NASTY", "factory-beta", {}, {}, state, false },
            { "INIT", "FACTORY", "factory-init", {}, {}, state, true },
        };
        // Must match the position of INIT in the list above.
        library.initPresetIndex = 2;
    }
};

TEST_F (HostStateBlobTest, FreshBlobIsMagicLengthSingleLineXmlAndZero)
{
    juce::MemoryBlock block;
    // The old content must be replaced; if the save appended to it, the magic check below would
    // fail.
    block.append ("stale bytes", 11);
    processor->getStateInformation (block);

    const auto* bytes = static_cast<const char*> (block.getData());
    const auto size = block.getSize();
    // Needed before size - 9 is used, since that unsigned subtraction would wrap on a shorter
    // block.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The same four characters read as a little-endian number: V is 0x56 and ends up in the lowest
    // byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // Nine bytes are not text: four of magic, four of length and the closing zero.
    EXPECT_EQ (lengthField (block), size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (bytes + 8, size - 9);
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    // Searching backwards from position 0 can only match at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PLOVEKState ", 0), 0u);

    const auto tree = tamzo::state::parseStateTree (text);
    ASSERT_TRUE (tree.isValid());
    // The captured state, plus nothing but library identity.
    const auto captured = juce::ValueTree::fromXml (*processor->captureCurrentStateSnapshot().createXml());
    auto withoutIdentity = tree.createCopy();
    for (auto* key : { "presetId", "linkedKitId", "linkedSequenceId" })
        withoutIdentity.removeProperty (key, nullptr);
    EXPECT_EQ (tamzo::test::describeTreeDifference (captured, withoutIdentity), "");

    // Whatever follows the captured keys is library identity, each key once, in its order.
    const juce::StringArray identity { "presetId", "linkedKitId", "linkedSequenceId" };
    int last = -1;
    // Index 21 is where the captured root keys end. If a property is added to or removed from the
    // captured root, this start has to move with it, here and in the next test.
    for (int i = 21; i < tree.getNumProperties(); ++i)
    {
        const auto position = identity.indexOf (tree.getPropertyName (i).toString());
        // A strictly rising position rules out repeats and wrong order. It also rules out foreign
        // keys, because indexOf gives -1 for them and that is never greater than last.
        EXPECT_GT (position, last);
        EXPECT_TRUE (tree[tree.getPropertyName (i)].toString().isNotEmpty());
        last = position;
    }
}

TEST_F (HostStateBlobTest, LibraryIdentityIsAppendedFromTheWorkingOrigins)
{
    struct Case
    {
        const char* originPatch;
        const char* originKit;
        const char* originSequence;
        const char* workingPatch;
        const char* workingKit;
        const char* workingSequence;
        const char* patch;
        const char* kit;
        const char* sequence;
    };

    // The ids of the working origins win as a set: once one of them is filled in, the pending host
    // state is not used for the gaps. In the second case only the kit k-2 is saved, although w-p
    // and w-s are available. The pending ids count only when the three origin ids are all empty.
    const Case cases[] = {
        { "p-1", "k-2", "s-3", "w-p", "w-k", "w-s", "p-1", "k-2", "s-3" },
        { "", "k-2", "", "w-p", "w-k", "w-s", "", "k-2", "" },
        { "", "", "", "w-p", "", "w-s", "w-p", "", "w-s" },
        { "", "", "", "", "", "", "", "", "" },
    };

    for (const auto& c : cases)
    {
        auto& library = *processor->presetManager;
        // Clears what the previous case left, since the cases share one library.
        library.workingOrigins = {};
        library.workingOrigins.patch.assetId = c.originPatch;
        library.workingOrigins.kit.assetId = c.originKit;
        library.workingOrigins.sequence.assetId = c.originSequence;
        library.publishWorkingOriginIds();
        {
            // The braces end the lock before the save below; a std::mutex must not be locked twice
            // by the same thread.
            const std::lock_guard<std::mutex> lock (library.managerMutex);
            auto& pending = library.pendingHostState;
            pending = juce::ValueTree ("PLOVEKState");
            // An empty id leaves the key out altogether instead of storing an empty text.
            if (*c.workingPatch != 0) pending.setProperty ("presetId", c.workingPatch, nullptr);
            if (*c.workingKit != 0) pending.setProperty ("linkedKitId", c.workingKit, nullptr);
            if (*c.workingSequence != 0) pending.setProperty ("linkedSequenceId", c.workingSequence, nullptr);
        }

        juce::MemoryBlock block;
        processor->getStateInformation (block);
        const auto tree = juce::ValueTree::fromXml (*tamzo::state::readStateBlob (block.getData(), (int) block.getSize()));

        juce::StringArray expectedKeys;
        for (const auto& [key, value] : { std::pair { "presetId", c.patch }, { "linkedKitId", c.kit }, { "linkedSequenceId", c.sequence } })
        {
            EXPECT_EQ (tree.hasProperty (key), *value != 0) << key << " " << c.patch;
            // A missing property reads as an empty string, so the same check serves ids that are
            // present and ids that are absent.
            EXPECT_EQ (tree[key].toString(), juce::String (value));
            if (*value != 0)
                expectedKeys.add (key);
        }

        juce::StringArray trailingKeys;
        for (int i = 21; i < tree.getNumProperties(); ++i)
            trailingKeys.add (tree.getPropertyName (i).toString());
        EXPECT_EQ (trailingKeys, expectedKeys);
    }
}

TEST_F (HostStateBlobTest, MalformedBlobsChangeNothing)
{
    auto other = processor->captureCurrentStateSnapshot();
    // Tempo and source differ from the live state, so a blob that got through by mistake would be
    // noticed. The init source would also move the program index.
    other.setProperty ("internalTempoBpm", 99.0, nullptr);
    other.setProperty ("presetSource", "init", nullptr);
    const auto text = other.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    const auto valid = text.toStdString();

    auto lowerCaseRoot = other.createXml();
    lowerCaseRoot->setTagName ("plovekstate");

    // Most entries break one thing in an otherwise readable blob. 0xfffffff0 is -16 when read as a
    // signed number. The literal lengths 14, 28 and 15 are the exact sizes of their texts, so
    // those entries fail for their content and not for their length. The last entry counts one
    // byte more for the zero in front.
    const std::pair<const char*, std::string> cases[] = {
        { "empty", std::string() },
        { "eight bytes", blobWithLength ("", 4).substr (0, 8) },
        { "wrong magic", blobWithLength (valid, (juce::uint32) valid.size(), "VC3!") },
        { "zero length", blobWithLength (valid, 0) },
        { "negative length", blobWithLength (valid, 0xfffffff0u) },
        { "length past the data, document cut short", blobWithLength (valid.substr (0, valid.size() / 2), (juce::uint32) valid.size()) },
        { "no root element", blobWithLength ("not a document", 14) },
        { "another root", blobWithLength ("<Voice index=\"0\" punch=\"1\"/>", 28) },
        { "root name in other letter case", blobOf (juce::ValueTree::fromXml (*lowerCaseRoot)) },
        { "longer root name", blobWithLength ("<PLOVEKStateX/>", 15) },
        { "zero first byte", blobWithLength (std::string (1, '\0') + valid, (juce::uint32) valid.size() + 1) },
    };

    // A marker value: a restore that selected a program would overwrite it.
    setProgramIndex (7);
    const auto before = processor->captureCurrentStateSnapshot();
    const auto textures = processor->getLoadedTextureSamples();
    const auto origins = processor->presetManager->workingOrigins;

    for (const auto& [what, blob] : cases)
    {
        restore (blob);
        // With a tolerance of 0.0, even a tiny shift in a number counts as a change.
        EXPECT_EQ (tamzo::test::describeTreeDifference (before, processor->captureCurrentStateSnapshot(), 0.0), "") << what;
        EXPECT_EQ (programIndex(), 7) << what;
        EXPECT_EQ (processor->getLoadedTextureSamples(), textures) << what;
        EXPECT_EQ (processor->presetManager->workingOrigins.patch.assetId, origins.patch.assetId) << what;
    }

    processor->setStateInformation (nullptr, 0);
    // A size that promises data must not lead to a read through the null pointer.
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (programIndex(), 7);
}

TEST_F (HostStateBlobTest, LengthPastTheDataIsReadToTheEndOfTheData)
{
    auto other = processor->captureCurrentStateSnapshot();
    other.setProperty ("internalTempoBpm", 99.0, nullptr);
    const auto valid = other.createXml()->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

    // The document is complete and only the length is too large. This is accepted, unlike the cut
    // document in the test above.
    auto blob = blobWithLength (valid, (juce::uint32) valid.size() + 1000);
    blob.pop_back();  // no terminator either
    restore (blob);

    const juce::SpinLock::ScopedLockType lock (processor->stateLock);
    EXPECT_EQ (processor->internalTempoBpm, 99.0);
}

TEST_F (HostStateBlobTest, SavedStateComesBackInANewProcessor)
{
    // The file has to exist on disk, because the restored processor loads the sample again from
    // the stored path.
    const auto texture = tamzo::test::writeTestWav (home.folder().getChildFile ("Textures").getChildFile ("tom.wav"), 2, 256);

    {
        // Held just for the direct writes. The block closes before further processor calls, since
        // a juce SpinLock cannot be taken again by the thread that holds it.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        for (int v = 0; v < 9; ++v)
        {
            auto& voice = processor->voiceStates[(size_t) v];
            // Values vary by voice, so a mix-up between voices would show.
            voice.osc1Frequency = 0.0625f * (float) (v + 1);
            voice.osc2Waveform = v % 4;
            voice.filterMode = v % 3;
            voice.filterAdsr.decay = 0.5f - 0.03125f * (float) v;
            voice.pitchSweepAmount = 1.25f * (float) v;
            voice.masterPan = 0.25f;
            voice.chokeEnabled = v % 2 == 0;
        }
        processor->voiceStates[6].textureFilePath = texture.getFullPathName();
        processor->voiceStates[6].textureAmount = 0.75f;

        processor->internalTimeSignatureNumerator = 3;
        processor->internalTimeSignatureDenominator = 4;
        processor->pattern.patternBars = 2;
        // Two bars of 3/4 make 24 steps, so the lengths run from that loop length up to the 56
        // steps filled below.
        const int lengths[] = { 24, 31, 40, 56, 24, 25, 33, 47, 24 };
        for (int l = 0; l < 9; ++l)
        {
            auto& lane = processor->pattern.lanes[(size_t) l];
            lane.activeLength = lengths[l];
            lane.complexity = l % 9;
            lane.volume = 0.125f * (float) (l % 8);
            lane.pan = 0.75f;
            for (int s = 0; s < 56; ++s)
            {
                auto& step = lane.steps[(size_t) s];
                // The pattern shifts by one step from lane to lane, so neighbouring lanes never
                // carry the same hits.
                step.active = (s + l) % 3 == 0;
                // Stays within 0 to 63/64: step 9 of lane 0 gives 63 and a velocity of 0.984375.
                step.velocity = 0.015625f * (float) ((s * 7 + l) % 64);
                step.pitch = 0.5f + 0.0078125f * (float) (s % 8);
            }
        }
        // This glue covers steps 4 and 5 and the one on step 8 covers 8 to 10, so the two do not
        // overlap.
        processor->pattern.lanes[2].steps[4].rollGlueLength = 2;
        processor->pattern.lanes[2].steps[4].rollDivision = 6;
        processor->pattern.lanes[2].steps[4].rollTiming = tamzo::StepData::RollTiming::swing;
        processor->pattern.lanes[2].steps[8].rollGlueLength = 3;
        processor->pattern.lanes[1].solo = true;
        processor->pattern.lanes[3].muted = true;

        processor->kitDynamics.dynamicEnabled = true;
        processor->kitDynamics.dynamicOverallAmount = 0.375f;
        processor->kitDynamics.dynamicWeightOpenHat = 0.125f;
        processor->internalTempoBpm = 133.0;
        processor->masterVolume = 0.625f;
        processor->swing = 0.3125f;
        processor->sequencerMode = 1;
    }
    // The fields above were written directly, so the host parameters are brought in line before
    // the save, which also takes in parameter values not yet applied.
    processor->syncAutomationParametersFromState (false);
    processor->setCurrentPresetIdentity ("Round Trip", "USER", "user", -1);

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    const auto saved = processor->captureCurrentStateSnapshot();

    auto restored = tamzo::test::makeProcessor();
    restored->setStateInformation (blob.getData(), (int) blob.getSize());

    // The small tolerance allows for rounding on the way through text and back.
    EXPECT_EQ (tamzo::test::describeTreeDifference (saved, restored->captureCurrentStateSnapshot(), 1.0e-4), "");
    EXPECT_TRUE (restored->hasLoadedTextureSample (6));
    // Taken only after the snapshot and the sample query, and kept for plain reads of the fields.
    const juce::SpinLock::ScopedLockType lock (restored->stateLock);
    EXPECT_EQ (restored->presetName, "Round Trip");
    EXPECT_EQ (restored->pattern.lanes[1].activeLength, 31);
    EXPECT_EQ (restored->pattern.lanes[3].activeLength, 56);
    EXPECT_EQ (restored->internalTimeSignatureNumerator, 3);
    EXPECT_EQ (restored->pattern.patternBars, 2);
}

TEST_F (HostStateBlobTest, SavingTakesHostChangesTheAudioThreadHasNotAppliedYet)
{
    // A binding whose parameter value has not reached the live state yet.
    PLOVEKAudioProcessor::AutomationBinding pending;
    // Stands for a host value of 0.25 still waiting to be applied. The save has to run this before
    // it captures the state.
    pending.applyToState = [this] { processor->masterVolume = 0.25f; };
    pending.readFromState = [this] { return processor->masterVolume; };
    pending.pushToHost = [] (float, bool) {};
    processor->automationBindings.push_back (pending);

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    // Removed again once the save is done, since the callbacks belong to this test alone.
    processor->automationBindings.pop_back();

    const auto tree = juce::ValueTree::fromXml (*tamzo::state::readStateBlob (blob.getData(), (int) blob.getSize()));
    EXPECT_DOUBLE_EQ ((double) tree["masterVolume"], 0.25);
}

TEST_F (HostStateBlobTest, RestoredStateSelectsItsProgram)
{
    useFactoryList();

    struct Case
    {
        const char* source;
        const char* id;
        const char* name;
        int program;
    };

    // An init source selects INIT whatever its letter case. Otherwise an id decides, even against
    // the name: factory-beta with the name ALPHA gives 1. An id that is not in the list gives -1
    // and does not fall back to the name. Without an id, the name is looked up for factory sources
    // only, ignoring letter case and outer spaces.
    const Case cases[] = {
        { "init", "", "Anything", 2 },
        { "INIT", "", "", 2 },
        { "user", "factory-init", "Mine", 2 },
        { "factory", "factory-beta", "ALPHA", 1 },
        { "user", "factory-alpha", "", 0 },
        { "factory", "", "beta", 1 },
        { " Factory-Old ", "", " Alpha ", 0 },
        { "factory", "unknown-id", "ALPHA", -1 },
        { "factory", "", "GAMMA", -1 },
        { "user", "", "ALPHA", -1 },
        { "manual", "", "", -1 },
    };

    for (const auto& c : cases)
    {
        auto tree = processor->captureCurrentStateSnapshot();
        tree.setProperty ("presetSource", c.source, nullptr);
        tree.setProperty ("presetName", c.name, nullptr);
        if (*c.id != 0)
            tree.setProperty ("presetId", c.id, nullptr);

        // Set anew for each case, so that a -1 must come from the restore and not from the case
        // before.
        setProgramIndex (7);
        restore (blobOf (tree));
        EXPECT_EQ (programIndex(), c.program) << c.source << " / " << c.id << " / " << c.name;
    }
}

} // namespace

namespace
{
// Uses 80 characters in turn from 0x3042 on. Each takes three bytes in UTF-8, so 2500000
// characters make 7.5 MB. A shorter result is a prefix of a longer one, which the expected cut
// names rely on.
juce::String nonAscii (int length)
{
    juce::MemoryOutputStream text;
    for (int i = 0; i < length; ++i)
        text.appendUTF8Char ((juce::juce_wchar) (0x3042 + (i % 80)));
    return text.toUTF8();
}

// Returns a copy made while the lock is still held.
juce::String presetNameOf (PLOVEKAudioProcessor& p)
{
    const juce::SpinLock::ScopedLockType lock (p.stateLock);
    return p.presetName;
}
} // namespace

TEST_F (HostStateBlobTest, EveryAcceptedStateSavesABlobThatIsAcceptedAgain)
{
    using TextLimits = tamzo::state::StateTextLimits;

    struct Case
    {
        const char* what;
        juce::String name;
        juce::String path;
        juce::String id;
        juce::String expectedName;
        juce::String expectedPath;
    };
    const auto longest = nonAscii (TextLimits::maxNameLength);
    // The slash counts as one character, so the path is exactly as long as the limit allows.
    const auto longestPath = "/" + nonAscii (TextLimits::maxPathLength - 1);
    // Names and paths are treated differently past their limits: a name is cut to the longest
    // allowed, while a path one character too long is dropped entirely, since a shortened path
    // would point elsewhere.
    const Case cases[] = {
        { "texts at their longest, all outside ASCII", longest, longestPath, longest, longest, longestPath },
        { "texts one past their longest", nonAscii (TextLimits::maxNameLength + 1), longestPath + "x", longest + "x", longest, "" },
        // Written as UTF-8 rather than as references, a name of 7.5 MB passes the document guard;
        // it used to be saved back into a blob too large to restore.
        { "a name of 2.5 million characters", nonAscii (2500000), "/t.wav", "p-1", longest, "/t.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto tree = processor->captureCurrentStateSnapshot();
        // A short placeholder that is swapped for the real name in the finished text below. That
        // way the name enters the document as raw UTF-8 instead of being escaped by the XML
        // writer.
        tree.setProperty ("presetName", "NAME", nullptr);
        // Kept to 2000 characters so that the huge name appears only once in the document.
        tree.setProperty ("presetCategory", c.name.substring (0, 2000), nullptr);
        tree.setProperty ("presetSource", c.name.substring (0, 2000), nullptr);
        for (auto* key : { "presetId", "linkedKitId", "linkedSequenceId" })
            tree.setProperty (key, c.id, nullptr);
        // The loop variable is a handle, so setting the path on it changes the voice inside the
        // tree.
        for (auto voice : tree)
            if (voice.hasType ("Voice"))
                voice.setProperty ("textureFilePath", c.path, nullptr);

        const auto document = tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine())
                                  .replace ("presetName=\"NAME\"", "presetName=\"" + c.name + "\"");
        // The length counts bytes, not characters, which matters here as one character may take
        // three.
        restore (blobWithLength (document.toStdString(), (juce::uint32) document.getNumBytesAsUTF8()));
        EXPECT_EQ (presetNameOf (*processor), c.expectedName);
        {
            const juce::SpinLock::ScopedLockType lock (processor->stateLock);
            EXPECT_EQ (processor->voiceStates[4].textureFilePath, c.expectedPath) << "the clap keeps its path as written";
        }

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        // A null result means the reader refused the blob, and the rest of the case would have
        // nothing to restore.
        ASSERT_NE (tamzo::state::readStateBlob (saved.getData(), (int) saved.getSize()), nullptr)
            << "saved " << saved.getSize() << " bytes that do not read back";

        // Restored over a fresh processor, the saved blob gives the same state.
        auto fresh = tamzo::test::makeProcessor();
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (presetNameOf (*fresh), c.expectedName);
        juce::MemoryBlock savedAgain;
        fresh->getStateInformation (savedAgain);
        // The first save already holds the shortened texts, so restoring and saving once more must
        // give the same bytes.
        EXPECT_EQ (savedAgain, saved);
    }
}
