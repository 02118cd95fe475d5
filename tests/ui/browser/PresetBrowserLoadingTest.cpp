/*
 * Drives the preset browser against a real audio processor and checks what auditioning and loading
 * a row do to sound, live state and recorded origins. The fixture builds one listing and an index
 * over it. A test may edit the listing, and the browser works from the edit once the listing is
 * published again. A row is then chosen by tab, lane, category and name, and auditioned or loaded.
 * Results are read from the processor's preview request, from block peaks, from a text form of the
 * live state, and from two lists filled by the browser's callbacks.
 */
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"
#include "state/StateTreeIds.h"
#include "support/BlockRunner.h"
#include "support/BrowserListing.h"
#include "support/GuiTest.h"
#include "support/LibraryFixtures.h"
#include "support/TestEnvironment.h"
#include "ui/browser/BrowserStyle.h"
#include "ui/browser/PresetBrowserComponent.h"
#include "ui/browser/PresetMetadataIndex.h"
#include "ui/browser/PresetMetadataSnapshot.h"

#include <gtest/gtest.h>


namespace
{
using Browser = PresetBrowserComponent;
using Tab = Browser::BrowserTab;
using Item = Browser::BrowserItem;
using Request = PLOVEKAudioProcessor::PresetPreviewState;
namespace ids = StateTreeIds;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;   // 10 ms

Item makeItem (const juce::String& name, const juce::String& category, const juce::ValueTree& state)
{
    Item item;
    item.name = name;
    item.category = category;
    // The id is derived from the name, so "Row Open Hat" becomes "row-open-hat". Later checks on
    // drum ids and asset ids rely on exactly this form.
    item.id = name.toLowerCase().replaceCharacter (' ', '-');
    item.state = state;
    // Only the exact category "USER" marks a row as the user's; "User" would not.
    item.isUser = category == "USER";
    return item;
}
} // namespace

// The browser over the factory listing and a few rows of the test's own, on a processor that plays
// blocks at 48 kHz with its transport stopped, so that whatever sounds is the audition.
class GuiBrowserLoading : public tamzo::test::GuiTest
{
protected:
    // Members are built in this order and destroyed in reverse, so the temporary home exists
    // before the processor is made and outlives it.
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor();
    // A reference into the processor, so it must stay declared after it and is valid only as long
    // as the processor lives.
    TamzoPresetManager& manager = *processor->presetManager;
    // Tests change this copy directly and then call publishListing(); until then the browser still
    // works from what was published before.
    PresetMetadataSnapshot listing;
    std::shared_ptr<PresetMetadataIndex> index;
    juce::Component editor;
    std::unique_ptr<Browser> browser;
    std::unique_ptr<tamzo::test::BlockRunner> runner;
    // One entry for each onItemLoaded call, in order. A failed load must add nothing here.
    std::vector<std::pair<Tab, juce::String>> loads;
    // Filled as "title: message" in place of a message box, so tests can compare the whole text
    // and can use an empty list as proof of success.
    juce::StringArray failures;

    void SetUp() override
    {
        // The processor is prepared before the runner is made and before any block is played, with
        // the same block size that blockPeaks() uses later.
        processor->prepareToPlay (sampleRate, blockSize);
        runner = std::make_unique<tamzo::test::BlockRunner> (*processor);
        listing = *buildPresetMetadataSnapshot (*processor, false, 0, {}, {});
        index = tamzo::test::makeListingIndex (*processor, listing);

        browser = std::make_unique<Browser> (*processor);
        browser->metadataIndex = index;
        // A null item is recorded as the word "null", so such a call would still show up in the
        // list and in its count.
        browser->onItemLoaded = [this] (Tab tab, const Item* item) { loads.emplace_back (tab, item != nullptr ? item->name : "null"); };
        browser->showFailure = [this] (const juce::String& title, const juce::String& message) { failures.add (title + ": " + message); };
        editor.setSize (1126, 744);
        // addChildComponent leaves the browser hidden. Its visibility therefore tells whether it
        // has been opened, which the load tests use to see it close or stay.
        editor.addChildComponent (*browser);
        browser->setBounds (editor.getLocalBounds());
    }

    void TearDown() override
    {
        // The base class tears down first, while the components still exist. The browser then goes
        // before the index it uses, and the processor releases its resources last.
        GuiTest::TearDown();
        browser.reset();
        index.reset();
        processor->releaseResources();
    }

    void publishListing() { tamzo::test::publishListing (*index); }

    // Opens a tab on a category and selects the row of that name.
    void openOn (Tab tab, int lane, const juce::String& category, const juce::String& name)
    {
        // The order matters: the tab and lane come first, then the category, and only then are the
        // rows read, because the active items are those of the current selection.
        browser->open (tab, lane, {});
        browser->selectCategory (category);
        const auto& items = std::as_const (*browser).getActiveItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].name == name)
            {
                browser->selectItem ((int) i);
                return;
            }
        // FAIL records a fatal failure and returns from this helper only, which is why the helper
        // is void; the calling test carries on with its next line.
        FAIL() << "no row " << name;
    }

    Request request() const
    {
        // The request is copied while the lock is held, so the caller gets one consistent request
        // and can inspect it field by field without locking.
        const juce::ScopedLock lock (processor->previewMutex);
        return processor->previewRequest;
    }

    // Text makes two states comparable with a plain equality check, and a mismatch prints both in
    // full.
    juce::String liveState() const { return processor->captureCurrentStateSnapshot().toXmlString(); }

    // The live state after an edit, as a tree; the live state itself is put back.
    juce::ValueTree stateWith (const std::function<void (PLOVEKAudioProcessor&)>& edit)
    {
        // Taken before the edit, because it is the only way back to the state the test had.
        const auto before = processor->captureCurrentStateSnapshot();
        tamzo::test::editLiveState (*processor, edit);
        auto edited = processor->captureCurrentStateSnapshot();
        // The edited tree has been captured by now. If this restore were refused, the edit would
        // stay in the live state and spoil later before-and-after comparisons, hence the check.
        EXPECT_TRUE (processor->applyStateSnapshot (before, false));
        return edited;
    }

    // Loudest sample of each 10 ms block over that many blocks.
    std::vector<float> blockPeaks (int blocks)
    {
        std::vector<float> peaks;
        for (int i = 0; i < blocks; ++i)
        {
            runner->runBlock (blockSize);
            // Only channel 0 is measured. Entry b starts at b × 10 ms, so entry 200 is the block
            // that begins two seconds in.
            peaks.push_back (runner->lastBlock().getMagnitude (0, 0, blockSize));
        }
        return peaks;
    }
};

//==============================================================================
TEST_F (GuiBrowserLoading, APatchAuditionTogglesReplacesAndSoundsBesideTheStoppedLiveState)
{
    // These 200 ms are played and thrown away, so that whatever the processor does on starting up
    // is over before silence is measured.
    blockPeaks (20);
    const auto quiet = blockPeaks (10);
    ASSERT_LT (*std::max_element (quiet.begin(), quiet.end()), 1.0e-6f) << "the live state is silent";
    const auto before = liveState();
    const auto& patches = listing.patchesByCategory.at ("FACTORY");
    // The second half of the test needs another row to move to, so one patch is not enough.
    ASSERT_GE (patches.size(), 2u);

    show (editor);
    openOn (Tab::patches, 0, "FACTORY", patches[0].name);
    browser->previewSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    EXPECT_TRUE (browser->isPreviewing);
    EXPECT_EQ (browser->previewKey, browser->getPreviewKeyForItem (patches[0]));
    EXPECT_TRUE (processor->previewActive.load());
    EXPECT_TRUE (processor->previewSuspendsSequencer.load());
    // A patch audition has no length and no single lane, shown by 0 and -1; the drum hit in the
    // next test has 96000 and 2 instead.
    EXPECT_EQ (request().lengthSamples, 0);
    EXPECT_EQ (request().laneFilter, -1);

    // 200 blocks are two seconds, the whole length of a drum hit, so an audition still active
    // afterwards was not stopped by that limit.
    const auto playing = blockPeaks (200);
    EXPECT_GT (*std::max_element (playing.begin(), playing.end()), 0.01f) << "the patch's pattern sounds";
    EXPECT_TRUE (processor->previewActive.load()) << "and keeps looping";

    browser->previewSelectedItem();
    EXPECT_FALSE (browser->isPreviewing) << "the same row again stops it";
    EXPECT_TRUE (browser->previewKey.isEmpty());
    EXPECT_FALSE (processor->previewActive.load());
    // The stop may leave a tail, so 300 ms are allowed to pass before the next 200 ms must be
    // silent.
    blockPeaks (30);
    const auto stopped = blockPeaks (20);
    EXPECT_LT (*std::max_element (stopped.begin(), stopped.end()), 1.0e-6f);

    // Hovering another row selects it and leaves the audition; PREVIEW there replaces it.
    browser->previewSelectedItem();
    // Read before any block has run, so this is the position a fresh audition starts from.
    const auto firstStart = processor->previewPosition.load();
    // Moves the position on by 50 ms. Without this the later comparison could pass even if the
    // second audition had not started over.
    blockPeaks (5);
    // The index is set directly, without selectItem(), to stand for a hover: the selection moves
    // while the first audition keeps running. Index 0 is the patches tab.
    browser->tabStates[0].selectedIndex = 1;
    browser->previewSelectedItem();
    EXPECT_TRUE (browser->isPreviewing);
    EXPECT_EQ (browser->previewKey, browser->getPreviewKeyForItem (patches[1]));
    EXPECT_TRUE (processor->previewActive.load());
    EXPECT_EQ (processor->previewPosition.load(), firstStart) << "started again from the beginning";
    EXPECT_EQ (liveState(), before) << "an audition never touches the live state";
}

TEST_F (GuiBrowserLoading, ADrumHitPlaysItsLaneForTwoSecondsEndsByItselfAndLeavesTheLiveState)
{
    const auto before = liveState();
    // The inner key is a drum type and not a lane: the rows for lane 2 are stored under 3.
    const auto& hats = listing.drumsByCategory.at ("FACTORY").at (3);
    ASSERT_FALSE (hats.empty());

    show (editor);
    openOn (Tab::drums, 2, "FACTORY", hats[0].name);
    browser->previewSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    EXPECT_FALSE (browser->isPreviewing) << "a drum hit is never shown as looping";
    EXPECT_FALSE (browser->previewKey.isEmpty());
    EXPECT_TRUE (processor->previewActive.load());
    EXPECT_FALSE (processor->previewSuspendsSequencer.load());
    EXPECT_EQ (request().laneFilter, 2);
    // Two seconds at 48 kHz: 2 × 48000 = 96000 samples.
    EXPECT_EQ (request().lengthSamples, 96000);

    // 2.5 s of blocks, half a second more than the hit lasts, which leaves 50 blocks to check for
    // silence.
    const auto peaks = blockPeaks (250);
    const auto loudest = std::max_element (peaks.begin(), peaks.end());
    ASSERT_GT (*loudest, 0.01f);
    // The peak must fall in block 0, 1 or 2, that is within the first 30 ms, so a delayed start is
    // caught as well as a missing one.
    EXPECT_LT (loudest - peaks.begin(), 3) << "the hit starts at once";
    // Block 200 starts at 200 × 480 = 96000 samples, exactly where the hit's length ends.
    for (size_t b = 200; b < peaks.size(); ++b)
        EXPECT_LT (peaks[b], 1.0e-6f) << "silent after two seconds, block " << b;
    EXPECT_FALSE (processor->previewActive.load()) << "it ended by itself";
    EXPECT_EQ (liveState(), before);

    // The key stays, and a second press plays the hit again.
    browser->previewSelectedItem();
    EXPECT_TRUE (processor->previewActive.load());
    const auto again = blockPeaks (10);
    EXPECT_GT (*std::max_element (again.begin(), again.end()), 0.01f);
}

TEST_F (GuiBrowserLoading, KitAndSequenceAuditionsMergeTheRowIntoTheLiveStateWithoutChangingIt)
{
    // The row and the live state get opposite values for one voice field and two pattern fields.
    // Each value in a merged request then tells which side it came from.
    const auto rowState = stateWith ([] (PLOVEKAudioProcessor& p)
    {
        p.voiceStates[0].filterCutoff = 0.123f;
        p.pattern.lanes[0].volume = 0.3f;
        p.pattern.lanes[0].steps[3].active = true;
    });
    // The live edit comes after stateWith(), which puts the earlier live state back and would undo
    // it in the other order.
    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p)
    {
        p.voiceStates[0].filterCutoff = 0.9f;
        p.pattern.lanes[0].volume = 0.7f;
        p.pattern.lanes[0].steps[3].active = false;
    });
    // Taken after the live edit, so the last check compares with 0.9 and 0.7 and not with the
    // initial state.
    const auto before = liveState();
    listing.kitsByCategory["USER"] = { makeItem ("Row Kit", "USER", rowState) };
    listing.sequencesByCategory["USER"] = { makeItem ("Row Sequence", "USER", rowState) };
    publishListing();

    openOn (Tab::kits, 0, "USER", "Row Kit");
    browser->previewSelectedItem();
    ASSERT_TRUE (processor->previewActive.load()) << failures.joinIntoString ("; ");
    // A kit gives the voices and the live state gives the pattern: 0.123 from the row, 0.7 and an
    // inactive step from the live side.
    auto kit = request();
    EXPECT_FLOAT_EQ (kit.voiceStates[0].filterCutoff, 0.123f) << "the row's voices";
    EXPECT_FLOAT_EQ (kit.pattern.lanes[0].volume, 0.7f) << "the live pattern";
    EXPECT_FALSE (kit.pattern.lanes[0].steps[3].active);

    openOn (Tab::sequences, 0, "USER", "Row Sequence");
    browser->previewSelectedItem();
    ASSERT_TRUE (processor->previewActive.load()) << failures.joinIntoString ("; ");
    // The sequence case is the mirror image: 0.9 from the live voices, 0.3 and an active step from
    // the row. It also shows that the new request has replaced the kit's.
    auto sequence = request();
    EXPECT_FLOAT_EQ (sequence.voiceStates[0].filterCutoff, 0.9f) << "the live voices";
    EXPECT_FLOAT_EQ (sequence.pattern.lanes[0].volume, 0.3f) << "the row's pattern";
    EXPECT_TRUE (sequence.pattern.lanes[0].steps[3].active);
    EXPECT_EQ (liveState(), before);
}

TEST_F (GuiBrowserLoading, ADrumRowTakesItsVoiceFromWhereItWasAndPlaysOnTheLaneItWasOpenedFor)
{
    // An open hat (voice 3) opened for the closed-hat lane.
    const auto kitState = stateWith ([] (PLOVEKAudioProcessor& p) { p.voiceStates[3].filterCutoff = 0.321f; });
    // A ValueTree is a handle to shared data, so the copy is needed: removing the name below would
    // otherwise change kitState too, which is used again further down.
    auto openHat = makeItem ("Row Open Hat", "USER", kitState.createCopy());
    // With no name stored in the state, the name in the result can only come from the item.
    openHat.state.removeProperty (ids::presetName, nullptr);
    openHat.sourceVoiceIndex = 3;

    browser->open (Tab::drums, 2, {});
    // The source voice is 3 and the target lane is 2. The result keeps a single voice renumbered
    // to 2, while its source index and type still tell of 3 and HH_OPEN.
    const auto drum = browser->makeDrumState (openHat, 2);
    ASSERT_EQ (drum.getNumChildren(), 1);
    EXPECT_EQ ((int) drum.getChild (0).getProperty (ids::index), 2);
    EXPECT_EQ ((int) drum.getProperty (ids::presetSourceDrumIndex), 3);
    EXPECT_EQ (drum.getProperty (ids::presetSourceDrumType).toString(), "HH_OPEN");
    EXPECT_EQ (drum.getProperty (ids::drumId).toString(), "row-open-hat");
    EXPECT_EQ (drum.getProperty (ids::presetName).toString(), "Row Open Hat");

    // A lone voice without an index, from nowhere in particular, lands on the lane too.
    juce::ValueTree lone (ids::root);
    // The stored name has blanks around it and differs from the item's name "Lone". The result
    // must be the stored one, trimmed.
    lone.setProperty (ids::presetName, "  Stored Name ", nullptr);
    lone.appendChild (kitState.getChildWithName (ids::voice).createCopy(), nullptr);
    // With neither an index on the voice nor a source index on the item, the lane is all that is
    // left to decide the type, so lane 6 gives TOM_2.
    lone.getChild (0).removeProperty (ids::index, nullptr);
    const auto loneDrum = browser->makeDrumState (makeItem ("Lone", "USER", lone), 6);
    ASSERT_EQ (loneDrum.getNumChildren(), 1);
    EXPECT_EQ ((int) loneDrum.getChild (0).getProperty (ids::index), 6);
    EXPECT_EQ (loneDrum.getProperty (ids::presetSourceDrumType).toString(), "TOM_2");
    EXPECT_EQ (loneDrum.getProperty (ids::presetName).toString(), "Stored Name");

    // Filed under type 4, while the rows of lane 2 are under 3. The row is reached only by
    // changing the filter to compatible types.
    listing.drumsByCategory["USER"][4] = { openHat };
    publishListing();
    browser->open (Tab::drums, 2, {});
    // openOn() cannot be used here, because the filter mode has to change between choosing the
    // category and choosing the row.
    browser->selectCategory ("USER");
    browser->selectDrumFilterMode (Browser::DrumFilterMode::compatibleType);
    ASSERT_EQ (browser->drumFilterType, 4);
    browser->selectItem (browser->getFirstSelectableItemIndex());
    browser->previewSelectedItem();
    ASSERT_TRUE (processor->previewActive.load()) << failures.joinIntoString ("; ");
    const auto hit = request();
    EXPECT_EQ (hit.laneFilter, 2);
    // The voice was number 3 in the row's state and is now at 2, the lane that the request plays.
    EXPECT_FLOAT_EQ (hit.voiceStates[2].filterCutoff, 0.321f);
}

//==============================================================================
TEST_F (GuiBrowserLoading, EachTabLoadsIntoTheLiveStateAndOnlyPatchesSetTheIdentity)
{
    const auto& factory = listing.patchesByCategory.at ("FACTORY");
    ASSERT_GE (factory.size(), 2u);
    const auto userFile = home.folder().getChildFile ("Deep Night.tamzopreset");
    // The patch is saved to a real file, and its row gets an empty state and only the path, so
    // loading it has to read the file.
    ASSERT_TRUE (manager.savePatchCopyOnWrite (userFile, "Deep Night", "USER").wasOk());
    auto user = makeItem ("Deep Night", "USER", {});
    user.filePath = userFile;
    listing.patchesByCategory["USER"] = { user };

    const auto tomState = stateWith ([] (PLOVEKAudioProcessor& p) { p.voiceStates[5].filterCutoff = 0.456f; });
    auto tom = makeItem ("Row Tom", "USER", tomState);
    tom.sourceVoiceIndex = 5;
    listing.drumsByCategory["USER"][5] = { tom };
    const auto sequenceState = stateWith ([] (PLOVEKAudioProcessor& p) { p.pattern.lanes[1].steps[7].active = true; });
    auto sequence = makeItem ("Row Sequence", "USER", sequenceState.createCopy());
    // The origin must later show this id, taken from the state, and not "row-sequence", which
    // makeItem() derived from the name. The row's state is a copy, so sequenceState stays as it
    // was.
    sequence.state.setProperty (ids::sequenceId, "user-sequence-row", nullptr);
    listing.sequencesByCategory["USER"] = { sequence };
    publishListing();

    // The lock lasts only as long as the three reads. SpinLock is not re-entrant, so a call that
    // took it again on this thread while it was held would never return.
    const auto identity = [this]
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        return processor->presetName + "|" + processor->presetCategory + "|" + processor->presetSource;
    };

    openOn (Tab::patches, 0, "FACTORY", factory[1].name);
    browser->loadSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    EXPECT_EQ (identity(), factory[1].name + "|" + factory[1].category + "|factory");
    // The second factory patch is also program 1, so the program number follows the row's place in
    // the factory list.
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_EQ (manager.workingOrigins.patch.assetId, factory[1].id);
    // A successful load closes the browser, so each later step opens it again.
    EXPECT_FALSE (browser->isVisible());

    openOn (Tab::patches, 0, "USER", "Deep Night");
    browser->loadSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    EXPECT_EQ (identity(), "Deep Night|USER|user");
    // From here on the identity must stay that of "Deep Night", whatever drum, sequence or kit is
    // loaded.
    const auto afterPatch = identity();

    // A tom on the kick lane.
    browser->open (Tab::drums, 0, {});
    browser->selectCategory ("USER");
    browser->selectDrumFilterMode (Browser::DrumFilterMode::compatibleType);
    ASSERT_EQ (browser->drumFilterType, 5);
    browser->selectItem (browser->getFirstSelectableItemIndex());
    browser->loadSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        // The cutoff set on voice 5 in the row arrives in voice 0, because the lane the browser
        // was opened for decides the target.
        EXPECT_FLOAT_EQ (processor->voiceStates[0].filterCutoff, 0.456f);
    }
    // Origins are kept by target lane, so the tom is recorded in slot 0.
    EXPECT_EQ (manager.workingOrigins.drums[0].assetId, "row-tom");
    EXPECT_EQ (identity(), afterPatch);

    openOn (Tab::sequences, 0, "USER", "Row Sequence");
    browser->loadSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        EXPECT_TRUE (processor->pattern.lanes[1].steps[7].active);
    }
    EXPECT_EQ (manager.workingOrigins.sequence.assetId, "user-sequence-row");
    EXPECT_EQ (identity(), afterPatch);

    const auto& kits = listing.kitsByCategory.at ("FACTORY");
    openOn (Tab::kits, 0, "FACTORY", kits[0].name);
    browser->loadSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    EXPECT_EQ (manager.workingOrigins.kit.assetId, kits[0].id);
    EXPECT_EQ (identity(), afterPatch);

    // Two patches, one drum, one sequence and one kit make five, so index 2 is the drum.
    ASSERT_EQ (loads.size(), 5u);
    EXPECT_EQ (loads[2], std::make_pair (Tab::drums, juce::String ("Row Tom")));
}

TEST_F (GuiBrowserLoading, AFailedLoadSaysWhyKeepsTheBrowserOpenAndRecordsNothing)
{
    // Only the path is made; no file is ever written there.
    const auto gone = home.folder().getChildFile ("Gone.tamzopreset");
    auto user = makeItem ("Gone", "USER", {});
    user.filePath = gone;
    listing.patchesByCategory["USER"] = { user };
    const auto sequenceState = stateWith ([] (PLOVEKAudioProcessor& p) { p.pattern.lanes[1].steps[7].active = true; });
    auto sequence = makeItem ("Refused", "USER", sequenceState);
    sequence.state.setProperty (ids::sequenceId, "user-sequence-refused", nullptr);
    // Two different failures: the first row merges but will be refused by the processor, the
    // second has the wrong root type.
    listing.sequencesByCategory["USER"] = { sequence, makeItem ("Not A State", "USER", juce::ValueTree ("Other")) };
    publishListing();
    // The origin and the live state are noted before the first attempt, so that all three failures
    // are measured against the same start.
    const auto origins = manager.workingOrigins.sequence.assetId;
    const auto before = liveState();

    openOn (Tab::patches, 0, "USER", "Gone");
    browser->loadSelectedItem();
    ASSERT_EQ (failures.size(), 1);
    EXPECT_EQ (failures[0], "LOAD FAILED: Preset file does not exist: " + gone.getFullPathName());
    // showFailure is replaced in this fixture, so the wording of the real message box is checked
    // separately: its body is the same message in capitals.
    EXPECT_EQ (tamzo::ui::tamzoMessageBoxTexts ("LOAD FAILED", "Preset file does not exist: " + gone.getFullPathName()).second,
               ("PRESET FILE DOES NOT EXIST: " + gone.getFullPathName()).toUpperCase());
    EXPECT_TRUE (browser->isVisible());
    EXPECT_EQ (browser->tabStates[0].selectedIndex, 0);

    // A processor that refuses the merged sequence: no origin names it, the browser stays.
    bool asked = false;
    browser->applySequenceState = [&] (const juce::ValueTree& merged)
    {
        // Noting the root type shows that a merged state was really offered, so the failure comes
        // from the refusal. The callback refers to a local variable and must not run after the
        // test body ends.
        asked = merged.hasType (ids::root);
        return false;
    };
    openOn (Tab::sequences, 0, "USER", "Refused");
    browser->loadSelectedItem();
    EXPECT_TRUE (asked);
    ASSERT_EQ (failures.size(), 2);
    // A refused sequence gives the same message as an invalid row, so the two cannot be told apart
    // by their text.
    EXPECT_EQ (failures[1], "LOAD FAILED: Sequence preset is not a valid TAMZO state.");
    EXPECT_EQ (manager.workingOrigins.sequence.assetId, origins);
    EXPECT_TRUE (browser->isVisible());

    openOn (Tab::sequences, 0, "USER", "Not A State");
    browser->loadSelectedItem();
    ASSERT_EQ (failures.size(), 3);
    EXPECT_EQ (failures[2], "LOAD FAILED: Sequence preset is not a valid TAMZO state.");

    EXPECT_TRUE (loads.empty());
    EXPECT_EQ (liveState(), before);
}

// A scanned user row keeps only its ids: the patch, kit, sequence or drum is read from its file when
// the row is loaded or previewed, and a file gone since the scan fails as an invalid row does.
TEST_F (GuiBrowserLoading, UserRowsReadTheirFileWhenChosenAndAFileGoneSinceTheScanIsRefused)
{
    using Type = TamzoPresetManager::PresetFileType;
    // Returns the file so that it can be kept for the later deletion. EXPECT is used because
    // ASSERT needs a function that returns nothing.
    const auto write = [] (const juce::File& file, const juce::ValueTree& tree)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (tree.toXmlString()));
        return file;
    };
    // Each file gets its own mark (0.7 for the kit, 0.3 for the patch, 0.55 for the drum), so a
    // value found later names its source. The file is "K" but the row is "Kay": rows are named by
    // the stored name.
    const auto kitFile = write (manager.getUserPresetDirectory (Type::Kit).getChildFile ("K.tamzokit"),
                                tamzo::test::makeKit ("user-kit-k", 0.7, "Kay"));
    const auto sequenceFile = write (manager.getUserPresetDirectory (Type::Sequence).getChildFile ("S.tamzoseq"),
                                     tamzo::test::makeSequence ("user-sequence-s", 101.0, "Ess"));
    auto selfContained = processor->captureCurrentStateSnapshot();
    selfContained.setProperty (ids::presetName, "Self", nullptr);
    selfContained.setProperty (ids::presetId, "user-patch-self", nullptr);
    // Each voice is a handle into the tree, so setting a property on the loop variable changes
    // selfContained itself.
    for (auto voice : selfContained)
        if (voice.hasType (ids::voice))
            voice.setProperty ("masterPitch", 0.3, nullptr);
    const auto patchFile = write (manager.getUserPresetDirectory (Type::Patch).getChildFile ("Self.tamzopreset"), selfContained);
    const auto drumFile = write (manager.getDrumPresetDirectory (2).getChildFile ("D.drum"),
                                 tamzo::test::makeDrum ("user-drum-d", 2, 0.55, "Dee"));
    // The copy still holds its own voices at 0.3 next to the link to the kit at 0.7. That makes
    // the two distinguishable when the patch is played.
    auto linking = selfContained.createCopy();
    linking.setProperty (ids::presetName, "Linking", nullptr);
    linking.setProperty (ids::presetId, "user-patch-linking", nullptr);
    linking.setProperty ("presetFormatVersion", 2, nullptr);
    linking.setProperty (ids::linkedKitId, "user-kit-k", nullptr);
    const auto linkingFile = write (manager.getUserPresetDirectory (Type::Patch).getChildFile ("Linking.tamzopreset"), linking);

    // The scan must follow the writing of all five files. The manager then adopts the library
    // index from this same scan, so both know the same user assets.
    listing = *buildPresetMetadataSnapshot (*processor, true, 1, {}, {});
    manager.adoptPublishedLibraryIndex (listing.libraryIndex);
    // These pointers lead into the listing, which must not be rebuilt or edited while they are in
    // use.
    std::vector<const Item*> userRows;
    for (const auto* rows : { &listing.patchesByCategory.at ("USER"), &listing.kitsByCategory.at ("USER"),
                              &listing.sequencesByCategory.at ("USER") })
        for (const auto& row : *rows)
            userRows.push_back (&row);
    for (const auto& [type, rows] : listing.drumsByCategory.at ("USER"))
        for (const auto& row : rows)
            userRows.push_back (&row);
    // Two patches, two kits, two sequences, nine drums taken from the voices of a patch and one
    // drum from its own file: 16 rows from five files.
    EXPECT_EQ (userRows.size(), 2u + 2u + 2u + 9u + 1u);
    for (const auto* row : userRows)
    {
        EXPECT_TRUE (row->stateInFile) << row->name;
        EXPECT_EQ (row->state.getNumChildren(), 0) << row->name;
    }
    publishListing();
    browser->applySequenceState = [this] (const juce::ValueTree& merged) { return processor->applyStateSnapshot (merged, false); };

    openOn (Tab::kits, 0, "USER", "Kay");
    browser->loadSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    EXPECT_EQ (manager.workingOrigins.kit.assetId, "user-kit-k");
    EXPECT_DOUBLE_EQ (tamzo::test::markOf (manager.workingOrigins.kit.state, 3), 0.7);

    openOn (Tab::kits, 0, "USER", "Self");
    browser->loadSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    // A kit taken from a patch gets the patch's id with "-kit" added, and names the patch as its
    // source.
    EXPECT_EQ (manager.workingOrigins.kit.state["kitId"].toString(), "user-patch-self-kit");
    EXPECT_EQ (manager.workingOrigins.kit.state["sourcePresetId"].toString(), "user-patch-self");
    EXPECT_DOUBLE_EQ (tamzo::test::markOf (manager.workingOrigins.kit.state, 3), 0.3);

    openOn (Tab::sequences, 0, "USER", "Ess");
    browser->loadSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    EXPECT_EQ (manager.workingOrigins.sequence.assetId, "user-sequence-s");
    EXPECT_EQ (manager.workingOrigins.sequence.file, sequenceFile);

    openOn (Tab::patches, 0, "USER", "Self");
    browser->previewSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    EXPECT_TRUE (request().valid);
    browser->stopPreview();

    // A linking patch plays with the kit it links.
    openOn (Tab::patches, 0, "USER", "Linking");
    browser->previewSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    ASSERT_TRUE (request().valid);
    // 0.7 is the kit's mark; the patch's own voices would have given 0.3.
    EXPECT_FLOAT_EQ (request().voiceStates[3].masterPitch, 0.7f);
    browser->stopPreview();

    // Drums: from a drum file, and from a self-contained patch.
    openOn (Tab::drums, 2, "USER", "Dee");
    browser->loadSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    EXPECT_EQ (manager.workingOrigins.drums[2].assetId, "user-drum-d");
    // The mark is read back from the processor's live state and compared as a float, while the
    // origin trees above are compared as doubles.
    EXPECT_FLOAT_EQ ((float) tamzo::test::markOf (processor->captureCurrentStateSnapshot(), 2), 0.55f);

    openOn (Tab::drums, 2, "USER", "Self HH");
    browser->loadSelectedItem();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    // Lane 2 held 0.55 from the step before, so 0.3 proves that this load replaced it.
    EXPECT_FLOAT_EQ ((float) tamzo::test::markOf (processor->captureCurrentStateSnapshot(), 2), 0.3f);

    // ASSERT, because everything below rests on the files being gone. The listing is not rebuilt,
    // so the rows can still be chosen.
    for (const auto& file : { kitFile, sequenceFile, patchFile, drumFile, linkingFile })
        ASSERT_TRUE (file.deleteFile());
    // Taken after the successful loads, which did change the live state; only the failures below
    // must leave it alone.
    const auto before = liveState();

    openOn (Tab::kits, 0, "USER", "Kay");
    browser->loadSelectedItem();
    openOn (Tab::sequences, 0, "USER", "Ess");
    browser->loadSelectedItem();
    openOn (Tab::patches, 0, "USER", "Self");
    browser->previewSelectedItem();
    openOn (Tab::patches, 0, "USER", "Linking");
    browser->previewSelectedItem();
    openOn (Tab::drums, 2, "USER", "Dee");
    browser->loadSelectedItem();
    openOn (Tab::drums, 2, "USER", "Self HH");
    browser->previewSelectedItem();
    // No failure was recorded before, so the joined text holds exactly six entries in the order of
    // the six attempts. Loads and previews differ in their title, and the drum messages differ
    // from the others.
    EXPECT_EQ (failures.joinIntoString ("|"), "LOAD FAILED: Kit preset is not a valid TAMZO state."
                                              "|LOAD FAILED: Sequence preset is not a valid TAMZO state."
                                              "|PREVIEW FAILED: Preview item is not a valid TAMZO state."
                                              "|PREVIEW FAILED: Preview item is not a valid TAMZO state."
                                              "|LOAD FAILED: Selected drum item has no valid HH voice."
                                              "|PREVIEW FAILED: Drum preview item does not contain a drum voice.");
    EXPECT_EQ (liveState(), before);
}
