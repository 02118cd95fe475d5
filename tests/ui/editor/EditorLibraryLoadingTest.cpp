/*
 * Tests how the editor loads factory and user patches, steps through them with the arrows, opens
 * its browsers and names the header. The fixture replaces the editor's library scan with one that
 * builds a listing and passes it through adjustListing, so a test sets that function before
 * calling makeEditor. Loads and steps take effect once the first scan is in, which makeEditor
 * waits for unless told otherwise. Afterwards the tests compare the current patch in the editor,
 * the processor's identity strings and the manager's working origins, and read failed loads from
 * failures instead of a dialog.
 */
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
using Tab = PresetBrowserComponent::BrowserTab;
using Entry = CustomPresetMenuComponent::PresetEntry;
} // namespace

// An editor whose library scans hand over the factory listing, adjusted by the test, in an otherwise
// empty user library; the library is ready once the first scan came in.
class GuiEditorLibrary : public tamzo::test::GuiTest
{
protected:
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    // A reference into the processor, so the processor must be declared above it and must stay the
    // same object for the whole test.
    TamzoPresetManager& manager = *processor->presetManager;
    // Runs on each scan's snapshot before the editor gets it, and does nothing by default.
    // Changing it affects later scans, so a test that needs a new listing builds a new editor.
    std::function<void (PresetMetadataSnapshot&)> adjustListing = [] (PresetMetadataSnapshot&) {};
    std::unique_ptr<PLOVEKAudioProcessorEditor> editor;
    juce::StringArray failures;

    void TearDown() override
    {
        GuiTest::TearDown();
        // The editor refers to the processor and its callbacks capture the fixture, so it is
        // destroyed here while all the members still live.
        editor.reset();
    }

    // Pass false to test the time before the library is ready; the test then pumps for the scan
    // itself.
    void makeEditor (bool waitForTheScan = true)
    {
        editor = std::make_unique<PLOVEKAudioProcessorEditor> (
            *processor, [this] (PLOVEKAudioProcessor& p, bool, int generation, const std::function<bool()>&,
                                const std::function<void (tamzo::presets::StartupIdentity)>&)
            {
                // The generation is passed through so that the snapshot carries the number of the
                // scan that asked for it. The scan's other arguments are ignored.
                auto snapshot = buildPresetMetadataSnapshot (p, false, generation, {}, {});
                adjustListing (*snapshot);
                return snapshot;
            });
        // Records each alert as "title: message", so a test can count failures and check their
        // text without a dialog opening.
        editor->showAlert = [this] (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)
        { failures.add (title + ": " + message); };
        if (waitForTheScan)
        {
            ASSERT_LT (pumpUntil ([this] { return editor->isLibraryIndexReady(); }, 10000.0), 10000.0);
        }
    }

    // The preset-menu entries of a category, as the editor keeps them.
    std::vector<Entry> entries (const juce::String& category) const
    {
        return editor->getCustomPresetEntriesForCategory (category);
    }

    // Factory indices below this one are the regular patches; INIT itself is not loaded as one.
    int initIndex() const { return manager.initPresetIndex; }
    const FactoryPreset& factory (int index) const { return manager.factoryPresets[(size_t) index]; }

    // A user patch file saved from the live state under that name.
    juce::File saveUserPatch (const juce::String& fileName, const juce::String& name)
    {
        // The file name and the stored name are separate arguments so that a test can make them
        // differ.
        const auto file = home.folder().getChildFile (fileName);
        EXPECT_TRUE (manager.savePatchCopyOnWrite (file, name, "USER").wasOk());
        return file;
    }

    // A current patch that is neither INIT nor any listed one.
    void makeCurrentUnknown (const juce::String& name)
    {
        // The identity is kept in three places: the manager's origins, the processor and the
        // editor's header. All three are set, or the arrows could still find the previous patch
        // through one of them.
        manager.workingOrigins.patch = {};
        processor->setCurrentPresetIdentity (name, "", "manual", -1);
        editor->setCurrentPatchPartsFromPresetName (name);
    }

    juce::String processorIdentity() const
    {
        // The three strings are read under one lock, so they belong to the same patch.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        return processor->presetName + "|" + processor->presetCategory + "|" + processor->presetSource;
    }
};

//==============================================================================
TEST_F (GuiEditorLibrary, OneNameGivesAllTwelveAndABlankNameChangesNothing)
{
    makeEditor (false);
    // A copy, not a reference, so that it keeps the names from before the calls.
    const auto before = editor->getCurrentPatchParts();
    for (auto blank : { "", "   " })
    {
        editor->setCurrentPatchPartsFromPresetName (blank);
        EXPECT_EQ (editor->getCurrentPatchParts().patchName, before.patchName);
        EXPECT_EQ (editor->getCurrentPatchParts().kitName, before.kitName);
        EXPECT_EQ (editor->getCurrentPatchParts().drumNames[8], before.drumNames[8]);
    }

    // The spaces at the ends are trimmed and the rest is upper-cased. The twelve names are the
    // patch, kit and sequence plus one for each of the nine lanes.
    editor->setCurrentPatchPartsFromPresetName (" Deep Night ");
    const auto& parts = editor->getCurrentPatchParts();
    EXPECT_EQ (parts.patchName, "DEEP NIGHT");
    EXPECT_EQ (parts.kitName, "DEEP NIGHT KIT");
    EXPECT_EQ (parts.sequenceName, "DEEP NIGHT SEQUENCE");
    const juce::StringArray drums { "DEEP NIGHT KICK", "DEEP NIGHT SNARE", "DEEP NIGHT HH", "DEEP NIGHT HH OPEN", "DEEP NIGHT CLAP",
                                    "DEEP NIGHT TOM 1", "DEEP NIGHT TOM 2", "DEEP NIGHT TOM 3", "DEEP NIGHT CRASH" };
    for (int lane = 0; lane < 9; ++lane)
        EXPECT_EQ (parts.drumNames[(size_t) lane], drums[lane]);
}

TEST_F (GuiEditorLibrary, FactoryAndUserLoadsMakeThePatchCurrentOnceTheLibraryIsReady)
{
    // The message loop has not been pumped yet, so the scan result cannot have come in when the
    // three calls below are made.
    makeEditor (false);
    ASSERT_GE (initIndex(), 2);
    editor->loadCustomFactoryPreset (1);
    editor->navigateCustomPreset (1);
    editor->openKitBrowser();
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), -1) << "nothing before the first scan";
    EXPECT_FALSE (editor->presetBrowser.isVisible());
    ASSERT_LT (pumpUntil ([this] { return editor->isLibraryIndexReady(); }, 10000.0), 10000.0);

    editor->loadCustomFactoryPreset (1);
    // Mirrors the category rule: trimmed and upper-cased, with FACTORY standing in for a blank
    // one.
    const auto expectedCategory = factory (1).category.toUpperCase().trim().isEmpty() ? juce::String ("FACTORY")
                                                                                      : factory (1).category.toUpperCase().trim();
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), 1);
    EXPECT_EQ (editor->getCurrentCustomPresetFile(), juce::File());
    EXPECT_EQ (editor->getCurrentCustomPresetCategory(), expectedCategory);
    EXPECT_EQ (editor->customPresetMenu.activeCategory, expectedCategory);
    EXPECT_EQ (processorIdentity(), factory (1).name + "|" + expectedCategory + "|factory");
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    // A reference, so the checks further down see the names as they are after each later load.
    const auto& parts = editor->getCurrentPatchParts();
    EXPECT_EQ (parts.patchName, factory (1).name.trim().toUpperCase());
    const auto& origins = manager.workingOrigins;
    // The kit is named by its own origin, not by the patch, and gets a fixed text when that origin
    // has no name.
    EXPECT_EQ (parts.kitName, origins.kit.name.isNotEmpty() ? origins.kit.name.toUpperCase() : juce::String ("CURRENT KIT"));
    // The load must request all five refreshes in the low bits (1 + 2 + 4 + 8 + 16 = 31). The mask
    // lets other pending bits be set as well.
    EXPECT_EQ (editor->getPendingRefreshFlags() & 31, 31);

    // INIT and anything past it is no regular factory patch: nothing changes, nothing is said.
    for (auto index : { initIndex(), initIndex() + 1, -1 })
    {
        // A refused index must leave patch 1 current, not reset the selection to -1.
        editor->loadCustomFactoryPreset (index);
        EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), 1) << index;
    }

    // A missing user file is reported and changes nothing.
    const auto missing = home.folder().getChildFile ("Missing.tamzopreset");
    editor->loadCustomUserPreset (missing);
    ASSERT_EQ (failures.size(), 1);
    // Only the start is compared because the rest of the message depends on the temporary folder.
    EXPECT_TRUE (failures[0].startsWith ("PRESET LOAD FAILED: Preset file does not exist: ")) << failures[0];
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), 1);
    EXPECT_EQ (parts.patchName, factory (1).name.trim().toUpperCase());

    // A user file is named by its stored name, whatever the file is called.
    const auto file = saveUserPatch ("Something Else.tamzopreset", "Loop 7");
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // Spaces are put around the stored name to show that it is trimmed: the identity reads "Loop
    // 7" and the header "LOOP 7", with nothing taken from the file's own name.
    xml->setAttribute ("presetName", "  Loop 7  ");
    ASSERT_TRUE (xml->writeTo (file));
    editor->loadCustomUserPreset (file);
    // Still one, the failure of the missing file above; this load adds none.
    EXPECT_EQ (failures.size(), 1) << failures.joinIntoString ("; ");
    EXPECT_EQ (editor->getCurrentCustomPresetFile(), file);
    // A user file and a factory index exclude each other: loading the file sets the index to -1,
    // just as the factory load left the file empty.
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), -1);
    EXPECT_EQ (editor->getCurrentCustomPresetCategory(), expectedCategory) << "the menu's category, as it was";
    EXPECT_EQ (processorIdentity(), "Loop 7|" + expectedCategory + "|user");
    EXPECT_EQ (parts.patchName, "LOOP 7");
}

TEST_F (GuiEditorLibrary, FromInitNextIsTheFirstFactoryPatchAndPreviousTheLastRegularOne)
{
    makeEditor();
    // With at least two regular patches, the first and the last are different, so the two
    // directions can be told apart.
    ASSERT_GE (initIndex(), 2);
    manager.loadInitialPreset();
    editor->navigateCustomPreset (1);
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), 0);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    // The step before made patch 0 current, so INIT is loaded again to give the second step the
    // same start.
    manager.loadInitialPreset();
    editor->navigateCustomPreset (-1);
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), initIndex() - 1);

    // With INIT the only entry of the list, there is nowhere to go.
    manager.loadInitialPreset();
    const auto before = editor->getCurrentFactoryPresetIndex();
    // Copied out first, because factory() returns a reference into the very list that the next
    // line replaces.
    const auto init = factory (initIndex());
    manager.factoryPresets = { init };
    manager.initPresetIndex = 0;
    for (auto direction : { -1, 1 })
    {
        editor->navigateCustomPreset (direction);
        EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), before) << direction;
    }
}

TEST_F (GuiEditorLibrary, ArrowsWrapWithinTheCategoryAndAListOfOneReloadsItsEntry)
{
    makeEditor();
    const auto list = entries (factory (0).category.toUpperCase().trim().isEmpty() ? "FACTORY"
                                                                                   : factory (0).category.toUpperCase().trim());
    std::vector<int> order;
    // Keeps the regular factory patches in the order the menu shows them. User entries carry -1
    // and drop out, as does INIT.
    for (const auto& e : list)
        if (e.factoryIndex >= 0 && e.factoryIndex < initIndex())
            order.push_back (e.factoryIndex);
    ASSERT_GE (order.size(), 2u);

    editor->loadCustomFactoryPreset (order.back());
    editor->navigateCustomPreset (1);
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), order.front()) << "next on the last wraps to the first";
    editor->navigateCustomPreset (-1);
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), order.back()) << "previous on the first wraps to the last";
    editor->navigateCustomPreset (-1);
    // One step back from the last. With a list of two this is the first again.
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), order[order.size() - 2]);

    // A category listing one patch: both arrows load it again.
    const auto only = order.front();
    adjustListing = [only] (PresetMetadataSnapshot& snapshot)
    {
        // Empties every category of everything but the one patch, so the arrows find no neighbour
        // anywhere.
        for (auto& [category, listed] : snapshot.presetEntriesByCategory)
            listed.erase (std::remove_if (listed.begin(), listed.end(), [only] (const Entry& e) { return e.factoryIndex != only; }),
                          listed.end());
    };
    // The old editor goes before the new one is built, so there are never two on the same
    // processor. The new one scans again and so picks up the new adjustListing.
    editor.reset();
    makeEditor();
    editor->loadCustomFactoryPreset (only);
    for (auto direction : { 1, -1 })
    {
        // The index stays the same whether or not the patch is loaded again, so the id is blanked
        // first: getting it back proves the load.
        manager.workingOrigins.patch.assetId = {};
        editor->navigateCustomPreset (direction);
        EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), only) << direction;
        EXPECT_EQ (manager.workingOrigins.patch.assetId, factory (only).presetId) << direction << ": loaded again";
    }
}

TEST_F (GuiEditorLibrary, UserPatchesAreFoundByTheirFileOrFallBackOnTheFactoryRules)
{
    const auto first = saveUserPatch ("First.tamzopreset", "First");
    const auto second = saveUserPatch ("Second.tamzopreset", "Second");
    adjustListing = [first, second] (PresetMetadataSnapshot& snapshot)
    {
        // Replaces whatever the scan found for USER, which fixes the order to First, then Second.
        // The -1 marks both as having no factory index.
        snapshot.presetEntriesByCategory["USER"] = { Entry { "First", "USER", first, -1, true },
                                                     Entry { "Second", "USER", second, -1, true } };
    };
    makeEditor();
    ASSERT_EQ (entries ("USER").size(), 2u);

    // Loaded while the menu shows FACTORY, the file is found under USER and the step taken there.
    editor->loadCustomUserPreset (first);
    // Makes sure the menu is not on USER yet, or the step would not show that the file is looked
    // up in other categories.
    ASSERT_EQ (editor->getCurrentCustomPresetCategory(), "FACTORY");
    editor->navigateCustomPreset (1);
    EXPECT_EQ (editor->getCurrentCustomPresetFile(), second);
    EXPECT_EQ (editor->customPresetMenu.activeCategory, "USER");
    editor->navigateCustomPreset (1);
    EXPECT_EQ (editor->getCurrentCustomPresetFile(), first) << "and wraps there";
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");

    // A deleted current file counts as none: the step starts from the menu's category, where
    // nothing matches, so next is its first entry.
    ASSERT_TRUE (first.deleteFile());
    // The steps above moved the menu to USER, so it is set back to make FACTORY the category the
    // step falls back on.
    editor->customPresetMenu.setActiveCategory ("FACTORY");
    editor->navigateCustomPreset (1);
    const auto factoryList = entries ("FACTORY");
    ASSERT_FALSE (factoryList.empty());
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), factoryList.front().factoryIndex);
}

TEST_F (GuiEditorLibrary, WithNothingMatchingNextIsTheFirstEntryAndPreviousTheLast)
{
    makeEditor();
    const auto list = entries ("FACTORY");
    ASSERT_GE (list.size(), 2u);
    // Walks back from the end to the last entry that is a regular factory patch, giving -1 if the
    // list has none.
    const auto lastRegular = [&]
    {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->factoryIndex >= 0 && it->factoryIndex < initIndex())
                return it->factoryIndex;
        return -1;
    }();

    makeCurrentUnknown ("Nowhere");
    editor->navigateCustomPreset (1);
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), list.front().factoryIndex);

    // The step before loaded a patch, which would now match an entry, so the current patch is made
    // unknown again.
    makeCurrentUnknown ("Nowhere");
    editor->navigateCustomPreset (-1);
    // The expected patch depends on how the listing ends. If the last entry is a regular patch,
    // previous lands on it; if it is INIT, the step must end on the nearest regular patch before
    // it.
    if (list.back().factoryIndex < initIndex())
        EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), list.back().factoryIndex);
    else
        EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), lastRegular) << "the last entry is INIT, which does not load";
}

TEST_F (GuiEditorLibrary, ManualNamesNoFactoryPatchButAnEntryCalledManualStillMatches)
{
    makeEditor();
    ASSERT_GE (initIndex(), 3);
    manager.factoryPresets[0].name = "Manual";
    // The entry is renamed as well as the factory patch, so that the listing and the manager agree
    // on the name.
    adjustListing = [] (PresetMetadataSnapshot& snapshot)
    {
        for (auto& [category, list] : snapshot.presetEntriesByCategory)
            for (auto& e : list)
                if (e.factoryIndex == 0)
                    e.name = "Manual";
    };
    editor.reset();
    makeEditor();
    const auto list = entries (editor->customPresetMenu.activeCategory);
    const auto at = std::find_if (list.begin(), list.end(), [] (const Entry& e) { return e.factoryIndex == 0; });
    ASSERT_NE (at, list.end());
    // The entry after the renamed one, or the first if it stands last. Had nothing matched, next
    // would give the first entry instead, which is how the test tells a match from none.
    const auto next = at + 1 != list.end() ? (at + 1)->factoryIndex : list.front().factoryIndex;

    makeCurrentUnknown ("Manual");
    // Takes the name out of the header again, leaving the processor's preset name as the one that
    // still says Manual.
    editor->setCurrentPatchPartsFromPresetName ("-");
    editor->navigateCustomPreset (1);
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), next) << "the entry named Manual was the one stepped from";
}

//==============================================================================
TEST_F (GuiEditorLibrary, EachFieldOpensItsTabUnderItselfForTheSelectedPad)
{
    makeEditor();
    // Laid out at full size so that the fields have real bounds to compare with the anchors.
    editor->setSize (PLOVEKAudioProcessorEditor::editorWidth, PLOVEKAudioProcessorEditor::editorHeight);
    show (*editor);
    editor->handlePadSelected (4);

    struct Case
    {
        std::function<void()> open;
        Tab tab;
        juce::Component* field;
    };
    auto& strip = editor->browserStrip;
    const Case cases[] = {
        { [&] { editor->openPresetBrowser(); }, Tab::patches, &strip.patchField },
        { [&] { editor->openKitBrowser(); }, Tab::kits, &strip.kitField },
        { [&] { editor->openDrumPresetBrowser(); }, Tab::drums, &strip.drumPresetField },
        { [&] { editor->openSequenceBrowser(); }, Tab::sequences, &strip.sequenceField },
    };
    for (const auto& c : cases)
    {
        // Closed before each case, so that being visible afterwards is due to that case's own
        // call.
        editor->presetBrowser.close();
        c.open();
        EXPECT_TRUE (editor->presetBrowser.isVisible()) << (int) c.tab;
        EXPECT_EQ (editor->presetBrowser.currentTab, c.tab);
        // A field's bounds are relative to the strip and the anchor is in editor coordinates, so
        // the strip's position is added. A field at (10, 5) in a strip at (0, 40) gives an anchor
        // at (10, 45).
        EXPECT_EQ (editor->presetBrowser.anchorBounds, c.field->getBounds() + strip.getPosition()) << (int) c.tab;
        EXPECT_EQ (editor->presetBrowser.laneDrumType, 2) << "lane 4 is a clap";
    }
}

TEST_F (GuiEditorLibrary, WhatTheBrowserLoadedNamesTheHeader)
{
    makeEditor();
    // Lets the refreshes requested while the editor was built run, so that the flags below come
    // from the call under test and can be compared with exactly 31.
    pump (50);
    const auto before = editor->getCurrentPatchParts();
    editor->handleBrowserItemLoaded (Tab::kits, nullptr);
    EXPECT_EQ (editor->getPendingRefreshFlags(), 31) << "a null item only asks for the refresh";
    EXPECT_EQ (editor->getCurrentPatchParts().kitName, before.kitName);

    PresetBrowserComponent::BrowserItem item;
    item.name = "Deep Night";
    item.category = " user ";
    item.isUser = true;
    item.filePath = home.folder().getChildFile ("Deep Night.tamzopreset");
    auto& origins = manager.workingOrigins;
    // The origins are set up to cover each naming rule: a kit without a name, a sequence with one,
    // a drum with its own id and name, and a drum with neither, which falls back on the patch name
    // plus its lane's name.
    origins.kit.name = {};
    origins.sequence.name = "Groove";
    origins.drums[0] = {};
    origins.drums[0].assetId = "user-drum-k";
    origins.drums[0].name = "Fat Kick";
    origins.drums[3] = {};
    editor->handleBrowserItemLoaded (Tab::patches, &item);
    const auto& parts = editor->getCurrentPatchParts();
    EXPECT_EQ (parts.patchName, "DEEP NIGHT");
    EXPECT_EQ (parts.kitName, "CURRENT KIT");
    EXPECT_EQ (parts.sequenceName, "GROOVE");
    EXPECT_EQ (parts.drumNames[0], "FAT KICK");
    EXPECT_EQ (parts.drumNames[3], "DEEP NIGHT HH OPEN");
    EXPECT_EQ (editor->getCurrentCustomPresetFile(), item.filePath);
    EXPECT_EQ (editor->getCurrentFactoryPresetIndex(), -1);
    // The category " user " was trimmed and upper-cased, and the menu follows it.
    EXPECT_EQ (editor->getCurrentCustomPresetCategory(), "USER");
    EXPECT_EQ (editor->customPresetMenu.activeCategory, "USER");

    item.name = "Snappy";
    // The lane is worked out from the browser's drum type, not from the pad selected before: type
    // 2 selects pad 4 and puts the name there.
    editor->presetBrowser.laneDrumType = 2;
    editor->handleBrowserItemLoaded (Tab::drums, &item);
    EXPECT_EQ (editor->getSelectedPadIndex(), 4) << "a clap lands on lane 4";
    EXPECT_EQ (editor->padGrid.getSelectedPad(), 4);
    EXPECT_EQ (parts.drumNames[4], "SNAPPY");

    item.name = "Big Room";
    editor->handleBrowserItemLoaded (Tab::kits, &item);
    item.name = "Shuffle";
    editor->handleBrowserItemLoaded (Tab::sequences, &item);
    EXPECT_EQ (parts.kitName, "BIG ROOM");
    EXPECT_EQ (parts.sequenceName, "SHUFFLE");
    EXPECT_EQ (editor->getCurrentCustomPresetFile(), item.filePath) << "kit, drum and sequence leave the identity";
}
