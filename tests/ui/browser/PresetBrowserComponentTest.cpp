/*
 * Drives the preset browser through its tabs, lists, pointer, keys and painting. The fixture fills
 * a listing, publishes it through a metadata index and puts the browser in an editor-sized parent,
 * while callbacks record closes and loads for the tests to read. A test that changes the listing
 * publishes it again, and calls refreshContent if the browser is already open. Pointer positions
 * come from the browser's own bounds functions, so the mouse tests follow the layout, which
 * separate tests pin down in pixels. The look tests paint a snapshot and compare single pixels
 * with expected colours.
 */
#include "processor/PluginProcessor.h"
#include "support/BrowserListing.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/browser/PresetBrowserComponent.h"
#include "ui/browser/PresetMetadataIndex.h"
#include "ui/kit/TamzoFonts.h"

#include <chrono>
#include <thread>

namespace
{
using Browser = PresetBrowserComponent;
using Tab = Browser::BrowserTab;
using Item = Browser::BrowserItem;
using Mode = Browser::DrumFilterMode;
using tamzo::test::coloursClose;

// The expected overlay positions follow from this size: a 690 wide overlay held 8 from the right
// edge starts at 1126 - 8 - 690 = 428.
constexpr int editorWidth = 1126, editorHeight = 744;

Item makeItem (const juce::String& name, const juce::String& category, const juce::String& id = {})
{
    Item item;
    item.name = name;
    item.category = category;
    // Without an id the name gives one: "Factory Patch 2" becomes "factory-patch-2", which is the
    // preview key a test expects for that row.
    item.id = id.isNotEmpty() ? id : name.toLowerCase().replaceCharacter (' ', '-');
    item.isUser = category == "USER";
    return item;
}

// Names count from 1 while rows count from 0, so row 1 of the factory patches is "Factory Patch
// 2".
std::vector<Item> makeItems (const juce::String& prefix, const juce::String& category, int count)
{
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back (makeItem (prefix + " " + juce::String (i + 1), category));
    return items;
}

// The browser inside an editor-sized parent, as the editor holds it; its rows come from a metadata
// index whose scans hand over a listing the test writes.
class GuiPresetBrowser : public tamzo::test::GuiTest
{
protected:
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor();
    PresetMetadataSnapshot listing;
    std::shared_ptr<PresetMetadataIndex> index;
    juce::Component editor;
    std::unique_ptr<Browser> browser;
    int closes = 0;
    std::vector<std::pair<Tab, juce::String>> loads;
    juce::StringArray failures;

    void SetUp() override
    {
        index = tamzo::test::makeListingIndex (*processor, listing);

        browser = std::make_unique<Browser> (*processor);
        browser->onClose = [this] { ++closes; };
        browser->onItemLoaded = [this] (Tab tab, const Item* item) { loads.emplace_back (tab, item != nullptr ? item->name : "null"); };
        browser->metadataIndex = index;
        browser->showFailure = [this] (const juce::String& title, const juce::String& message) { failures.add (title + ": " + message); };
        editor.setSize (editorWidth, editorHeight);
        // addChildComponent leaves the browser hidden, so it becomes visible only through open();
        // the key test relies on this for Escape on a hidden browser.
        editor.addChildComponent (*browser);
        browser->setBounds (editor.getLocalBounds());

        listing.patchesByCategory["FACTORY"] = makeItems ("Factory Patch", "FACTORY", 5);
        listing.patchesByCategory["USER"] = makeItems ("User Patch", "USER", 3);
        listing.kitsByCategory["FACTORY"] = makeItems ("Kit", "FACTORY", 2);
        listing.sequencesByCategory["FACTORY"] = makeItems ("Sequence", "FACTORY", 2);
        // Drums are listed by type number. Types 2 and 8 get no rows here, which gives the tests
        // lanes with an empty list.
        auto& drums = listing.drumsByCategory["FACTORY"];
        drums[0] = makeItems ("Kick", "FACTORY", 2);
        drums[1] = makeItems ("Snare", "FACTORY", 2);
        drums[3] = makeItems ("Hat", "FACTORY", 3);
        drums[4] = makeItems ("Open Hat", "FACTORY", 1);
        drums[5] = makeItems ("Tom", "FACTORY", 2);
        // This has to follow the filling of the lists, because it only reaches rows that already
        // exist. Rows a test puts in later get no state, so the tests that do so select and scroll
        // but do not load.
        giveRowsStates();
        publishListing();
    }

    void TearDown() override
    {
        GuiTest::TearDown();
        // The browser shares ownership of the index, so it goes first; the index can then be
        // released while the processor and the listing it was made with still exist.
        browser.reset();
        index.reset();
    }

    // Every row a state the library takes (the live one), the factory patches their places in the
    // factory list, so that loads and auditions go through.
    void giveRowsStates()
    {
        const auto state = processor->captureCurrentStateSnapshot();
        for (auto* lists : { &listing.patchesByCategory, &listing.kitsByCategory, &listing.sequencesByCategory })
            for (auto& [category, items] : *lists)
                for (size_t i = 0; i < items.size(); ++i)
                {
                    items[i].state = state;
                    if (lists == &listing.patchesByCategory && category == "FACTORY")
                        items[i].factoryIndex = (int) i;
                }
        for (auto& [category, types] : listing.drumsByCategory)
            for (auto& [type, items] : types)
                for (auto& item : items)
                    item.state = state;
    }

    void publishListing() { tamzo::test::publishListing (*index); }

    // Headers are marked with "#", so "#HH" in an expected list is the header HH and not a drum of
    // that name.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& item : std::as_const (*browser).getActiveItems())
            result.add ((item.isHeader ? "#" : "") + item.name);
        return result;
    }

    // The index counts headers too: in a list that opens with a header the first drum is 1.
    int selection() const { return browser->tabStates[(size_t) browser->currentTab].selectedIndex; }

    juce::Point<float> centreOf (juce::Rectangle<int> area) const { return area.getCentre().toFloat(); }

    // Rows are counted from the top of the visible part, not of the whole list. With a scroll
    // offset of 2, row 7 shows item 9.
    juce::Rectangle<int> itemRow (int row) const { return browser->getRowBounds (browser->getListAreaBounds(), row); }

    // A looping audition on the processor, as the browser's preview starts one.
    void startAudition()
    {
        // Only the processor is touched; the browser's isPreviewing and previewKey stay as they
        // were, so tests that need them set them or call previewSelectedItem. A failed ASSERT_TRUE
        // leaves this helper, not the test that called it.
        PLOVEKAudioProcessor::PresetPreviewState request;
        request.valid = true;
        processor->startPresetPreview (request, false);
        ASSERT_TRUE (processor->previewActive.load());
    }

    void wheel (float deltaY, juce::Point<int> position)
    {
        // The pointer is moved first so that the browser has seen it at this place before the
        // wheel turns. The event goes through the window's peer, so the editor has to be shown
        // beforehand. Browser and peer positions agree because the browser fills the editor from
        // its origin.
        move (*browser, position.toFloat());
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        editor.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(),
                                             juce::Time::currentTimeMillis(), details);
    }
};

//==============================================================================
TEST_F (GuiPresetBrowser, EachLaneListsTheDrumTypesItAccepts)
{
    struct Case
    {
        int lane;
        int laneType;
        std::vector<int> types;
        juce::StringArray rows;
    };
    // The lane's own type comes first among the accepted ones and is the filter after opening, so
    // only its drums are listed: lane 2 is type 3, accepts 3, 4 and 8, and shows the hats. A
    // header appears only where several types are accepted and the current one has drums, which is
    // why the snare lane has none. Lane -1 behaves like lane 0.
    const Case cases[] {
        { 2, 3, { 3, 4, 8 }, { "#HH", "Hat 1", "Hat 2", "Hat 3" } },
        { 1, 1, { 1 }, { "Snare 1", "Snare 2" } },
        { 5, 5, { 5, 6, 7, 0 }, { "#TOM 1", "Tom 1", "Tom 2" } },
        { 0, 0, { 0, 5, 6, 7 }, { "#KICK", "Kick 1", "Kick 2" } },
        { 9, 8, { 8, 3, 4 }, {} },
        { -1, 0, { 0, 5, 6, 7 }, { "#KICK", "Kick 1", "Kick 2" } },
        { 4, 2, { 2 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lane);
        browser->open (Tab::drums, c.lane, {});
        EXPECT_EQ (browser->laneDrumType, c.laneType);
        EXPECT_EQ (browser->drumFilterType, c.laneType);
        EXPECT_EQ (browser->getCompatibleDrumTypes (browser->laneDrumType), c.types);
        EXPECT_EQ (names(), c.rows);
        EXPECT_EQ (browser->hasDrumFilterChips(), c.types.size() > 1);
        EXPECT_EQ (browser->getDrumFilterChipBounds (0).isEmpty(), c.types.size() == 1);
        // An empty list has to leave the selection at 0.
        EXPECT_FALSE (c.rows.isEmpty() && selection() != 0);
        if (! c.rows.isEmpty())
        {
            EXPECT_FALSE (browser->getActiveItems()[(size_t) selection()].isHeader) << "a header is never the selection";
        }
        browser->close();
    }
}

TEST_F (GuiPresetBrowser, TabsKeepTheirCategoryAndSelectionAndChangesStopTheAudition)
{
    browser->open (Tab::patches, 0, {});
    browser->selectCategory ("user ");
    EXPECT_EQ (browser->tabStates[0].category, "USER") << "upper-cased and trimmed";
    browser->selectItem (2);
    browser->close();

    // The lane differs from the first opening, but the remembered category and row do not depend
    // on it.
    browser->open (Tab::patches, 3, {});
    EXPECT_EQ (browser->tabStates[0].category, "USER");
    EXPECT_EQ (selection(), 2);
    EXPECT_EQ (names()[selection()], "User Patch 3");
    EXPECT_EQ (browser->openCategoryIndex, 1);

    // Each change of tab, category or row ends an audition; reopening on the same tab does not.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool stops;
    };
    // The steps run in this order on one browser and build on each other: "the same row" repeats
    // the row chosen just before, and "the same category" passes in lower case the one already
    // open.
    const Step steps[] {
        { "reopen, same tab", [&] { browser->open (Tab::patches, 0, {}); }, false },
        { "another row", [&] { browser->selectItem (0); }, true },
        { "the same row", [&] { browser->selectItem (0); }, false },
        { "another category", [&] { browser->selectCategory ("FACTORY"); }, true },
        { "the same category", [&] { browser->selectCategory ("factory"); }, false },
        { "another tab", [&] { browser->selectTab (Tab::kits); }, true },
        { "reopen, other tab", [&] { browser->open (Tab::sequences, 0, {}); }, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Each step gets a running audition of its own. The browser's flags are set by hand
        // because the helper starts only the processor's side.
        startAudition();
        browser->isPreviewing = true;
        browser->previewKey = "key";
        step.act();
        EXPECT_EQ (processor->previewActive.load(), ! step.stops);
        EXPECT_EQ (browser->isPreviewing, ! step.stops);
        // Ends an audition the step let run on, so the next step starts from the same point.
        processor->stopPresetBrowserPreview();
    }

    // A category without rows: the selection and the hovered row go to 0.
    browser->selectTab (Tab::kits);
    browser->selectCategory ("USER");
    EXPECT_TRUE (names().isEmpty());
    // Row 5 does not exist in an empty list, so the request ends at 0.
    browser->selectItem (5);
    EXPECT_EQ (selection(), 0);
    EXPECT_EQ (browser->hoveredItemIndex, 0);
}

TEST_F (GuiPresetBrowser, TheDrumFilterStepsThroughCompatibleTypesAndRefreshesKeepItOffHeaders)
{
    browser->open (Tab::drums, 2, {});
    EXPECT_EQ (selection(), 1);

    startAudition();
    browser->previewKey = "key";
    // Lane 2 accepts 3, 4 and 8 in that order, so each call moves one further: 3 to 4, then 4 to
    // 8. The selection returns to 1 since row 0 is the header.
    browser->selectDrumFilterMode (Mode::compatibleType);
    EXPECT_EQ (browser->drumFilterType, 4);
    EXPECT_EQ (names(), juce::StringArray ({ "#HH OPEN", "Open Hat 1" }));
    EXPECT_EQ (selection(), 1);
    EXPECT_FALSE (processor->previewActive.load());

    browser->selectDrumFilterMode (Mode::compatibleType);
    EXPECT_EQ (browser->drumFilterType, 8);
    EXPECT_TRUE (names().isEmpty()) << "no crash drums listed";

    // Already the last compatible type: nothing changes, the audition goes on.
    startAudition();
    browser->previewKey = "key";
    browser->selectDrumFilterMode (Mode::compatibleType);
    EXPECT_EQ (browser->drumFilterType, 8);
    EXPECT_TRUE (processor->previewActive.load());
    EXPECT_EQ (browser->previewKey, "key");

    // Goes straight back to the lane's own type, however far the filter has moved.
    browser->selectDrumFilterMode (Mode::laneType);
    EXPECT_EQ (browser->drumFilterType, 3);

    // A refresh that leaves the selection on the header moves it to the first drum.
    browser->tabStates[2].selectedIndex = 0;
    browser->refreshContent();
    EXPECT_EQ (selection(), 1);

    // Fewer rows after a refresh: the selection is pulled into the list.
    browser->tabStates[2].selectedIndex = 3;
    listing.drumsByCategory["FACTORY"][3] = makeItems ("Hat", "FACTORY", 1);
    publishListing();
    browser->refreshContent();
    EXPECT_EQ (names(), juce::StringArray ({ "#HH", "Hat 1" }));
    EXPECT_EQ (selection(), 1);
}

TEST_F (GuiPresetBrowser, WithoutAnIndexTheFactoryListIsShown)
{
    // With no index to ask, the browser builds the factory listing itself, so the fixture's user
    // patches must not show up. The comparison is with a snapshot built here without the user's
    // files.
    browser->metadataIndex = nullptr;
    browser->open (Tab::patches, 0, {});
    const auto factoryOnly = buildPresetMetadataSnapshot (*processor, false, 0, {}, {});
    ASSERT_FALSE (factoryOnly->patchesByCategory.empty());
    EXPECT_EQ (browser->patchItems.size(), factoryOnly->patchesByCategory.size());
    EXPECT_TRUE (browser->kitItems.count ("USER") == 0 || browser->kitItems["USER"].empty());
}

//==============================================================================
TEST_F (GuiPresetBrowser, TheOverlayHangsUnderItsFieldInsideTheWindow)
{
    struct Case
    {
        const char* field;
        Tab tab;
        juce::Rectangle<int> anchor;
        juce::Point<int> expected;
    };
    // With an anchor the overlay starts 6 below it: 60 + 20 + 6 = 86. Patches line up with the
    // anchor's left edge, and the drum overlay starts 258 to the left of it, 600 - 258 = 342. The
    // result is then held 8 inside the window, so the kit at 520 moves back to 428, the drum at
    // 100 stops at 8, and the low anchor gives 744 - 232 - 8 = 504. An empty anchor gives the
    // fixed place 428, 118.
    const Case cases[] {
        { "patch", Tab::patches, { 20, 60, 208, 20 }, { 20, 86 } },
        { "kit", Tab::kits, { 520, 60, 158, 20 }, { 428, 86 } },
        { "drum", Tab::drums, { 600, 60, 158, 20 }, { 342, 86 } },
        { "sequence", Tab::sequences, { 840, 60, 158, 20 }, { 428, 86 } },
        { "drum, near the left edge", Tab::drums, { 100, 60, 158, 20 }, { 8, 86 } },
        { "no anchor", Tab::patches, {}, { 428, 118 } },
        { "an anchor without height", Tab::kits, { 30, 40, 100, 0 }, { 428, 118 } },
        { "low in the window", Tab::patches, { 20, 700, 208, 20 }, { 20, editorHeight - 232 - 8 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.field);
        browser->open (c.tab, 2, c.anchor);
        const auto overlay = browser->getOverlayBounds();
        EXPECT_EQ (overlay.getPosition(), c.expected);
        EXPECT_EQ (overlay.getWidth(), 690);
        EXPECT_LE (overlay.getRight(), editorWidth - 8);
        browser->close();
    }
}

TEST_F (GuiPresetBrowser, ListsUpToEightRowsGrowTheOverlayLongerOnesScroll)
{
    // Ten rows are more than the eight that can be visible, so this category needs the scrollbar
    // while the factory list of five does not.
    listing.patchesByCategory["USER"] = makeItems ("User Patch", "USER", 10);
    publishListing();

    browser->open (Tab::patches, 0, {});
    EXPECT_EQ (browser->getOverlayBounds().getHeight(), 232) << "five rows: the category column's height";
    EXPECT_EQ (browser->getVisibleRowCount(), 5);

    browser->selectCategory ("USER");
    const auto overlay = browser->getOverlayBounds();
    EXPECT_EQ (overlay.getHeight(), 328);
    EXPECT_EQ (browser->getVisibleRowCount(), 8);

    // The scrollbar's thumb, at the top of its track.
    const auto area = browser->getListAreaBounds();
    const auto image = browser->createComponentSnapshot (browser->getLocalBounds(), false, 1.0f);
    const juce::Point<int> thumb { area.getRight() - 5 - 4 + 2, area.getY() + 46 + 4 };
    // Both samples share one x. With the scroll offset at 0 the thumb covers only the upper part
    // of the track, so the lower sample shows the bare track, which must be darker.
    const juce::Point<int> trackEnd { thumb.x, area.getBottom() - 12 };
    EXPECT_GT (image.getPixelAt (thumb.x, thumb.y).getBrightness(), image.getPixelAt (trackEnd.x, trackEnd.y).getBrightness() + 0.05f);

    // Item 9 has to become the last of eight visible rows, so the offset is 9 - 7 = 2.
    browser->selectItem (9);
    EXPECT_EQ (browser->scrollOffset, 2);
    EXPECT_EQ (browser->getItemAt (centreOf (itemRow (7)).roundToInt()), 9);
}

TEST_F (GuiPresetBrowser, DrumRowsSitBelowTheChipsOrTheTypeLine)
{
    browser->open (Tab::drums, 2, {});
    auto top = browser->getOverlayBounds().getY();
    // The header takes 33 pixels, from 86 to 119, and the drums below it follow 34 apart.
    EXPECT_EQ (itemRow (0).getY(), top + 86);
    EXPECT_EQ (itemRow (1).getY(), top + 119);
    EXPECT_EQ (itemRow (2).getY(), top + 153);
    EXPECT_EQ (browser->getDrumFilterChipBounds (0).getY(), top + 48);
    EXPECT_EQ (browser->getDrumFilterChipBounds (0).getX(), browser->getOverlayBounds().getX() + 266);
    EXPECT_EQ (browser->getDrumFilterChipBounds (1).getX(), browser->getDrumFilterChipBounds (0).getRight() + 7);
    // Lane 2 accepts three types, so its chips are 0 to 2 and index 3 has no bounds.
    EXPECT_TRUE (browser->getDrumFilterChipBounds (3).isEmpty());
    EXPECT_EQ (browser->getItemAt (centreOf (itemRow (0)).roundToInt()), -1) << "the header is not a row to pick";
    EXPECT_EQ (browser->getItemAt (centreOf (itemRow (1)).roundToInt()), 1);

    browser->open (Tab::drums, 1, {});
    // Read again because opening another lane lays the overlay out anew. A snare lane has no
    // header, so its first row is already a drum and starts at 84.
    top = browser->getOverlayBounds().getY();
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ (itemRow (row).getY(), top + 84 + 34 * row);
    // The point is 14 right of and 10 below the corner where the first chip starts on a hat lane;
    // on a snare lane it must hit nothing.
    EXPECT_EQ (browser->getDrumFilterChipAt (browser->getOverlayBounds().getPosition() + juce::Point<int> (280, 58)), -1);
}

//==============================================================================
TEST_F (GuiPresetBrowser, HoverSelectsRowsAndOpensCategoriesWithoutStoppingTheAudition)
{
    show (editor);
    browser->open (Tab::patches, 0, {});
    browser->selectItem (0);
    // This sets the browser's own preview state, and the helper then makes sure the processor is
    // auditioning too. Both are checked after the move.
    browser->previewSelectedItem();
    startAudition();
    ASSERT_TRUE (browser->isPreviewing);

    // Hovering moves the selection as selectItem does, but unlike selectItem it leaves the
    // audition running.
    move (*browser, centreOf (itemRow (2)));
    EXPECT_EQ (selection(), 2);
    EXPECT_EQ (browser->hoveredItemIndex, 2);
    EXPECT_TRUE (browser->isPreviewing);
    EXPECT_TRUE (processor->previewActive.load());

    move (*browser, centreOf (browser->getRowBounds (browser->getCategoryColumnBounds(), 1)));
    EXPECT_EQ (browser->tabStates[0].category, "USER");
    EXPECT_EQ (browser->openCategoryIndex, 1);
    EXPECT_FALSE (processor->previewActive.load()) << "a new category stops it";
}

TEST_F (GuiPresetBrowser, LeavingOrPressingOutsideCloses)
{
    show (editor);
    browser->open (Tab::patches, 0, {});
    move (*browser, centreOf (itemRow (1)));
    ASSERT_TRUE (browser->isVisible());
    moveAway();
    // Lets pending messages run before the browser is checked, since leaving need not close it at
    // once.
    pump();
    EXPECT_FALSE (browser->isVisible());
    EXPECT_EQ (closes, 1);

    browser->open (Tab::drums, 2, { 600, 60, 158, 20 });
    startAudition();
    move (*browser, centreOf (itemRow (1)));
    // With the anchor at 600 the overlay starts at x 342, so x 5 lies outside it but still on the
    // browser, which fills the editor.
    click (*browser, { 5.0f, 700.0f });
    EXPECT_FALSE (browser->isVisible());
    EXPECT_EQ (closes, 2);
    EXPECT_FALSE (processor->previewActive.load()) << "the audition stops with it";

    // A press inside the overlay on nothing does nothing.
    browser->open (Tab::patches, 0, {});
    // The point is right of the column separator at 250 and above the list, so neither a category
    // nor a row lies under it.
    click (*browser, (browser->getOverlayBounds().getPosition() + juce::Point<int> (400, 10)).toFloat());
    EXPECT_TRUE (browser->isVisible());
}

TEST_F (GuiPresetBrowser, LoadAndPreviewButtonsAndDoubleClicksActOnce)
{
    show (editor);
    browser->open (Tab::patches, 0, {});
    const auto row = itemRow (1);

    // The pointer has to be on the row before the press, because hovering selects it and its
    // buttons belong to the selected row.
    move (*browser, centreOf (row));
    click (*browser, centreOf (Browser::getPreviewButtonBounds (row)));
    EXPECT_TRUE (browser->isPreviewing);
    EXPECT_EQ (browser->previewKey, "factory-patch-2");
    click (*browser, centreOf (Browser::getPreviewButtonBounds (row)));
    EXPECT_FALSE (browser->isPreviewing) << "a second press on STOP ends it";

    // The row's bounds were taken while the browser was open, so the second press lands on the
    // same spot even though the first has closed it. A second entry in loads would mean one press
    // too many got through.
    click (*browser, centreOf (Browser::getLoadButtonBounds (row)));
    click (*browser, centreOf (Browser::getLoadButtonBounds (row)));
    pump();
    ASSERT_EQ (loads.size(), 1u) << "the first press loads, the second finds the browser closed";
    EXPECT_EQ (loads[0].first, Tab::patches);
    EXPECT_EQ (loads[0].second, "Factory Patch 2");
    EXPECT_FALSE (browser->isVisible());

    // A double-click on the row's name loads it.
    browser->open (Tab::kits, 0, {});
    move (*browser, centreOf (itemRow (0)));
    // 30 pixels in from the row's left edge is on the name and clear of the PREVIEW and LOAD
    // buttons, so only the double-click can load.
    const juce::Point<float> name { (float) itemRow (0).getX() + 30.0f, centreOf (itemRow (0)).y };
    click (*browser, name);
    click (*browser, name);
    pump();
    ASSERT_EQ (loads.size(), 2u);
    EXPECT_EQ (loads[1].second, "Kit 1");
}

TEST_F (GuiPresetBrowser, TheWheelScrollsOnlyALongListInTheItemColumn)
{
    listing.patchesByCategory["USER"] = makeItems ("User Patch", "USER", 20);
    publishListing();
    show (editor);
    browser->open (Tab::patches, 0, {});
    browser->selectCategory ("USER");
    const auto inList = centreOf (itemRow (3)).roundToInt();

    // A negative delta scrolls down, here by three rows. With 20 items and eight visible rows the
    // largest offset is 20 - 8 = 12, which is where the turn of -10 stops.
    wheel (-0.5f, inList);
    EXPECT_EQ (browser->scrollOffset, 3);
    wheel (0.0f, inList);
    EXPECT_EQ (browser->scrollOffset, 2) << "no movement scrolls up one row";
    wheel (-10.0f, inList);
    EXPECT_EQ (browser->scrollOffset, 12) << "held at the end";
    // The delta is positive, so it would scroll up from 12 if the category column took it.
    wheel (1.0f, browser->getCategoryColumnBounds().getPosition() + juce::Point<int> (100, 10));
    EXPECT_EQ (browser->scrollOffset, 12) << "outside the item column";

    browser->selectCategory ("FACTORY");
    wheel (-1.0f, inList);
    EXPECT_EQ (browser->scrollOffset, 0) << "a list that fits does not scroll";
}

TEST_F (GuiPresetBrowser, KeysCloseLoadStepPastHeadersAndCycleTheFilter)
{
    // The result tells whether the browser took the key; an unused key gives false and is left to
    // others.
    const auto key = [&] (int code, juce::ModifierKeys mods = {}) { return browser->keyPressed (juce::KeyPress (code, mods, 0)); };

    EXPECT_TRUE (key (juce::KeyPress::escapeKey)) << "also when hidden";
    EXPECT_EQ (closes, 0);

    browser->open (Tab::drums, 2, {});
    EXPECT_EQ (selection(), 1);
    // The list is the header and three hats, indices 0 to 3. Up from 1 finds only the header and
    // stays, and three presses of Down go 2, 3 and then stay at 3.
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ (selection(), 1) << "the header above is skipped, nothing above it";
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_EQ (selection(), 3);
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ (selection(), 2);
    // With Shift held the arrow is not taken and the selection stays.
    EXPECT_FALSE (key (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (selection(), 2);

    startAudition();
    browser->previewKey = "key";
    std::vector<int> filters;
    // Tab wraps round, from 3 to 4, 8, 3 and 4 again, where selectDrumFilterMode stops at the last
    // type. It also keeps the audition running, which that method ends when the type changes.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (key (juce::KeyPress::tabKey));
        filters.push_back (browser->drumFilterType);
    }
    EXPECT_EQ (filters, std::vector<int> ({ 4, 8, 3, 4 }));
    EXPECT_TRUE (processor->previewActive.load()) << "Tab does not stop an audition";

    browser->open (Tab::drums, 1, {});
    EXPECT_FALSE (key (juce::KeyPress::tabKey)) << "a snare lane has nothing to cycle";

    browser->open (Tab::sequences, 0, {});
    browser->selectItem (1);
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    ASSERT_EQ (loads.size(), 1u);
    EXPECT_EQ (loads[0].second, "Sequence 2");
    EXPECT_FALSE (browser->isVisible());

    browser->open (Tab::sequences, 0, {});
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (browser->isVisible());
    // One close came from loading with Return and one from Escape. Opening another tab while the
    // browser is visible counts as none.
    EXPECT_EQ (closes, 2);

    // An empty list: the arrows are still taken.
    browser->open (Tab::kits, 0, {});
    browser->selectCategory ("USER");
    EXPECT_TRUE (key (juce::KeyPress::downKey));
}

TEST_F (GuiPresetBrowser, SaveActionsCloseTheBrowserFirst)
{
    std::vector<juce::String> events;
    // Replaces the fixture's counter so that closes and saves land in one list and their order can
    // be checked.
    browser->onClose = [&] { events.push_back ("close"); };
    // The word "shown" would appear in the event if the browser were still visible when the save
    // begins.
    browser->onSave = [&] (Tab tab, int lane) { events.push_back ("save " + juce::String ((int) tab) + " " + juce::String (lane) + (browser->isVisible() ? " shown" : "")); };
    browser->onSaveAs = [&] (Tab tab, int lane) { events.push_back ("save as " + juce::String ((int) tab) + " " + juce::String (lane)); };

    show (editor);
    browser->open (Tab::kits, 0, {});
    // Outside the drums tab the callback gets lane -1, whatever lane the browser was opened with;
    // the drums tab passes on its own, here 3.
    click (*browser, centreOf (browser->getSaveActionBounds (0)));
    browser->open (Tab::drums, 3, { 600, 60, 158, 20 });
    startAudition();
    click (*browser, centreOf (browser->getSaveActionBounds (1)));
    EXPECT_FALSE (processor->previewActive.load());

    // With no callback set the press still closes the browser, which is the last "close" in the
    // expected list.
    browser->onSave = nullptr;
    browser->open (Tab::patches, 0, {});
    click (*browser, centreOf (browser->getSaveActionBounds (0)));

    EXPECT_EQ (events, std::vector<juce::String> ({ "close", "save 1 -1", "close", "save as 2 3", "close" }));
}

//==============================================================================
// What the overlay paints, checked against its colours.
class GuiPresetBrowserLook : public GuiPresetBrowser
{
protected:
    juce::Image image;

    // at() reads the last picture taken, so every change to the browser needs a new call before
    // its pixels are checked.
    void paintBrowser() { image = snapshot (*browser); }

    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }

    // The colour a fill of `colour` gives over what lies at a nearby unfilled pixel.
    static juce::Colour over (juce::Colour below, juce::Colour colour) { return below.overlaidWith (colour); }

    // The x of the rightmost pixel in the area that differs from the area's first pixel.
    int rightmostInk (juce::Rectangle<int> area) const
    {
        const auto background = at (area.getX(), area.getY());
        int right = -1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! coloursClose (at (x, y), background, 24))
                    right = juce::jmax (right, x);
        return right;
    }
};

TEST_F (GuiPresetBrowserLook, EveryTabShowsTheOverlayItsColumnsAndItsSelection)
{
    for (const auto tab : { Tab::patches, Tab::kits, Tab::drums, Tab::sequences })
    {
        SCOPED_TRACE ((int) tab);
        browser->open (tab, 2, {});
        paintBrowser();
        const auto ov = browser->getOverlayBounds();
        const auto midY = ov.getY() + 150;

        // Wash and outline.
        const auto wash = at (ov.getX() + 6, midY);
        // The wash may be slightly see-through, so its colour is compared as if opaque and its
        // alpha is checked on its own below.
        EXPECT_TRUE (coloursClose (wash.withAlpha (1.0f), juce::Colour (0xff18181a), 10)) << wash.toString();
        EXPECT_GE (wash.getAlpha(), 0xf0);
        EXPECT_TRUE (coloursClose (at (ov.getX(), midY), juce::Colour (0xff303033), 3)) << at (ov.getX(), midY).toString();
        EXPECT_TRUE (coloursClose (at (ov.getRight() - 1, midY), juce::Colour (0xff303033), 3));

        // The column separator at 250.
        const auto left = at (ov.getX() + 249, midY);
        // The separator is translucent, so the expected colour is its fill laid over the pixel
        // just left of it.
        EXPECT_TRUE (coloursClose (at (ov.getX() + 250, midY), over (left, juce::Colour (0xff303033).withAlpha ((juce::uint8) 0xdb)), 6));
        EXPECT_FALSE (coloursClose (at (ov.getX() + 250, midY), left, 6));

        // FACTORY is the selected category.
        const auto factoryRow = browser->getRowBounds (browser->getCategoryColumnBounds(), 0);
        const auto y = factoryRow.getCentreY();
        // The pixel 6 inside the overlay's left edge lies beside the row's fill at the same
        // height, so it gives the bare background the fill was painted on.
        EXPECT_TRUE (coloursClose (at (factoryRow.getX() + 4, y), over (at (ov.getX() + 6, y), juce::Colour (0xff3f9f91).withAlpha ((juce::uint8) 0x57)), 6))
            << at (factoryRow.getX() + 4, y).toString();
        const auto userRow = browser->getRowBounds (browser->getCategoryColumnBounds(), 1);
        EXPECT_TRUE (coloursClose (at (userRow.getX() + 4, userRow.getCentreY()), at (ov.getX() + 6, userRow.getCentreY()), 6));

        // The selected row carries the same fill, with its buttons (LOAD has a light face).
        const auto row = itemRow (browser->tabStates[(size_t) tab].selectedIndex - browser->scrollOffset);
        EXPECT_TRUE (coloursClose (at (row.getX() + 4, row.getCentreY()), over (at (ov.getX() + 6, row.getCentreY()), juce::Colour (0xff3f9f91).withAlpha ((juce::uint8) 0x57)), 6));
        const auto load = Browser::getLoadButtonBounds (row);
        // A point near the button's corner shows its face and avoids the label.
        EXPECT_GT (at (load.getX() + 3, load.getY() + 3).getBrightness(), 0.7f);
        browser->close();
    }
}

TEST_F (GuiPresetBrowserLook, ChipsAndTheSingleTypeLabel)
{
    browser->open (Tab::drums, 2, {});
    paintBrowser();
    const auto ov = browser->getOverlayBounds();
    const auto wash = at (ov.getX() + 6, ov.getY() + 150);

    const auto selected = browser->getDrumFilterChipBounds (0);
    EXPECT_TRUE (coloursClose (at (selected.getX() + 3, selected.getCentreY()), over (wash, juce::Colour (0xff3f9f91).withAlpha ((juce::uint8) 0x57)), 8))
        << at (selected.getX() + 3, selected.getCentreY()).toString();
    const auto other = browser->getDrumFilterChipBounds (1);
    EXPECT_TRUE (coloursClose (at (other.getX() + 3, other.getCentreY()), juce::Colour (0xff19191c), 3));
    EXPECT_TRUE (coloursClose (at (other.getX(), other.getCentreY()), juce::Colour (0xff36363a), 3));

    // The chip's label is centred in it.
    const auto labelRight = rightmostInk (other.reduced (4, 3));
    // A centred label ends half its width right of the chip's centre; 3 pixels allow for rounding
    // and for space beside the last letter.
    const auto textWidth = tamzo::ui::measureTextWidth (TamzoFonts::regular (10.8f), "HH OPEN");
    EXPECT_NEAR (labelRight, other.getCentreX() + textWidth / 2, 3);

    // Hovering a chip outlines it in teal.
    browser->hoveredChipIndex = 1;
    paintBrowser();
    const auto outline = at (other.getX(), other.getCentreY());
    EXPECT_GT (outline.getGreen(), outline.getRed() + 20) << outline.toString();

    // A snare lane: no chips, a line and its type's label.
    browser->open (Tab::drums, 1, {});
    paintBrowser();
    // The overlay position read for lane 2 still holds, because both openings pass no anchor and
    // so use the same fixed place.
    const auto chipRowY = ov.getY() + 48;
    EXPECT_TRUE (coloursClose (at (ov.getX() + 300, chipRowY), over (at (ov.getX() + 300, chipRowY + 3), juce::Colour (0xff303033).withAlpha ((juce::uint8) 0xdb)), 6));
    const auto label = juce::Rectangle<int> (ov.getX() + 284, ov.getY() + 59, 200, 16);
    // This label is left-aligned, so its right end is the start plus the full text width, not half
    // of it as in a chip.
    EXPECT_NEAR (rightmostInk (label), label.getX() + tamzo::ui::measureTextWidth (TamzoFonts::regular (10.8f), "SNARE"), 3);
}

TEST_F (GuiPresetBrowserLook, EmptyListsSaySo)
{
    for (const auto tab : { Tab::kits, Tab::drums })
    {
        SCOPED_TRACE ((int) tab);
        // Lane 8 leads to a drum type without rows, while the kits need the USER category, since
        // their factory list has two.
        browser->open (tab, tab == Tab::drums ? 8 : 0, {});
        if (tab == Tab::kits)
            browser->selectCategory ("USER");
        paintBrowser();

        const auto row = itemRow (0);
        const auto text = tab == Tab::drums ? "NO DRUM PRESETS" : "NO ITEMS";
        // The area starts 4 before the text, which begins 8 into the row, so its first pixel is
        // background as rightmostInk requires. The first row's place is used although the list has
        // no rows, because the message is drawn there.
        const auto textArea = juce::Rectangle<int> (row.getX() + 4, row.getY(), 300, row.getHeight());
        EXPECT_NEAR (rightmostInk (textArea), row.getX() + 8 + tamzo::ui::measureTextWidth (TamzoFonts::semiBold (11.0f), text), 3);
        browser->close();
    }
}
} // namespace
