/*
 * Checks how the preset manager turns embedded documents into the ordered factory list, and how
 * that list reaches the host as programs. The fixture gives each test its own processor, whose
 * manager has already built the list when the test body runs. Some tests then build it again
 * through a lookup of their own that hides or spoils documents. Such a lookup answers like the
 * embedded data: a pointer and a byte count, or null for a missing name. The id test needs no
 * processor and drives the id maker with its own counters.
 */
#include "factory/FactoryDocuments.h"
#include "library/TamzoPresetManager.h"
#include "state/ContentHash.h"
#include "state/StateXml.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// The factory list's display names in their final order; INIT last.
const char* const listedNames[] = {
    "THE OFFERING", "TAMZO BOY", "MAJOR TOM", "PAIN GAME", "808 PHATTY", "BREAKING GLASS", "KICK BASS",
    "BLIPPY BLOPPY", "NEON", "BROKEN CIRCUIT", "RAZOR HALO", "GLITCHY", "THUD", "REMEDY", "DX1 BASS", "RITUALISTIC",
    "CHEAP CHIP", "UNDERPASS", "WONKY TONKY", "ATTRACTOR", "BROKEN BEAT", "TAPE COLLAPSE", "BLING BLONG", "RESOLVE",
    "SHORTWAVE RITUAL", "MANIC PANIC", "CIRCUIT BENT", "ZERO", "CASIO ALONE", "FILTER PINGS", "APOLLON", "VINTAGE BOX",
    "PLASTIC RAIN", "RUST RITE", "DARK THUD", "CLEAN ANALOG", "STATIC ANIMAL", "CRUST", "SAMHAIN",
};

juce::StringArray namesOf (const std::vector<FactoryPreset>& list)
{
    juce::StringArray names;
    for (const auto& entry : list)
        names.add (entry.name);
    return names;
}

// The embedded documents, except those named.
tamzo::factory::DocumentLookup embeddedWithout (std::set<juce::String> left)
{
    // The set is captured by value, because the returned lookup outlives this function's
    // parameter.
    return [left] (const char* fileName, int& size) -> const char*
    {
        if (left.count (fileName) > 0)
        {
            // Cleared along with the null result, so the caller is not left with a count from an
            // earlier lookup.
            size = 0;
            return nullptr;
        }
        return BinaryData::getNamedResource (fileName, size);
    };
}

class FactoryList : public tamzo::test::ProcessorTest
{
protected:
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor();
    // Must stay below processor: members are initialised in declaration order, and this reference
    // is taken from the finished processor.
    TamzoPresetManager& manager = *processor->presetManager;
};

// The last entry breaks the pattern of the others: its name and ids stay SAMHAIN, while its tree
// says INIT and carries the order -1. With 39 entries counted from 0, it sits at index 38.
TEST_F (FactoryList, StartUpBuildsThe39PatchesInOrderWithInitLast)
{
    const auto& list = manager.factoryPresets;
    ASSERT_EQ (list.size(), 39u);
    EXPECT_EQ (manager.initPresetIndex, 38);

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& entry = list[i];
        const auto isInit = i == 38;
        SCOPED_TRACE (entry.name);
        EXPECT_EQ (entry.name, listedNames[i]);
        EXPECT_EQ (entry.isInit, isInit);
        EXPECT_EQ (entry.category, "FACTORY");
        EXPECT_EQ (entry.state["presetName"].toString(), isInit ? juce::String ("INIT") : entry.name);
        EXPECT_EQ (entry.state["factoryOrder"], juce::var (isInit ? -1 : (int) i));
        EXPECT_EQ (entry.state["presetCategory"].toString(), "FACTORY");
        EXPECT_EQ (entry.state["presetSource"].toString(), "factory");
        EXPECT_EQ (entry.state["presetType"].toString(), "Full");
        EXPECT_EQ (entry.state["presetPluginName"].toString(), "TAMZO");

        // Ids come from the display name, never from what a document stored.
        const auto slug = tamzo::presets::makeStableContentId (entry.name);
        // For 808 PHATTY the slug is 808-phatty, which makes the linked ids 808-phatty-kit and
        // 808-phatty-sequence. No repeat number appears, because no two listed names share a slug.
        EXPECT_EQ (entry.presetId, slug);
        EXPECT_EQ (entry.linkedKitId, slug + "-kit");
        EXPECT_EQ (entry.linkedSequenceId, slug + "-sequence");
        // The ids are held twice, in the entry's fields and as properties of its tree, and both
        // copies have to agree.
        EXPECT_EQ (entry.state["presetId"].toString(), entry.presetId);
        EXPECT_EQ (entry.state["linkedKitId"].toString(), entry.linkedKitId);
        EXPECT_EQ (entry.state["linkedSequenceId"].toString(), entry.linkedSequenceId);
    }

    EXPECT_EQ (list[4].name, "808 PHATTY");
    EXPECT_EQ (list[4].presetId, "808-phatty");

    EXPECT_EQ (list[35].name, "CLEAN ANALOG");
    EXPECT_EQ (list[35].presetId, "clean-analog");
    EXPECT_EQ (list[35].linkedKitId, "clean-analog-kit");
    EXPECT_EQ (list[35].linkedSequenceId, "clean-analog-sequence");

    // Its document stores another name; the entry and its tree carry the display name.
    EXPECT_EQ (tamzo::test::embeddedTree ("TOM-TOM-BOOM.tamzopreset")["presetName"].toString(), "TOM TOM BOOM");
    EXPECT_EQ (list[2].state["presetName"].toString(), "MAJOR TOM");

    EXPECT_EQ (list[38].name, "SAMHAIN");
    EXPECT_EQ (list[38].presetId, "samhain");
    EXPECT_EQ (list[38].linkedKitId, "samhain-kit");
    EXPECT_EQ (list[38].linkedSequenceId, "samhain-sequence");
}

TEST_F (FactoryList, InitIsTheStartUpSoundAndBeat)
{
    // The start-up kit and pattern, before and after INIT is loaded, are one and the same.
    const auto loaded = processor->captureCurrentStateSnapshot();
    const auto& base = manager.factoryBaseState;
    // Hashing the cut-out parts limits the comparison to what the kit and sequence cutters keep,
    // so other differences between the two states do not count.
    EXPECT_EQ (tamzo::presets::contentHash (tamzo::test::kitPart (loaded)), tamzo::presets::contentHash (tamzo::test::kitPart (base)));
    EXPECT_EQ (tamzo::presets::contentHash (tamzo::test::sequencePart (loaded)),
               tamzo::presets::contentHash (tamzo::test::sequencePart (base)));
    EXPECT_EQ (loaded["masterVolume"], base["masterVolume"]);
}

TEST_F (FactoryList, AMissingDocumentLeavesAGapThatTheLaterEntriesClose)
{
    const struct
    {
        std::set<juce::String> missing;
        int size;
        // Where INIT stands or, when its document is missing, the number of entries. In the second
        // case both are 38, so the index lies one past the end.
        int initIndex;
        // Without PAIN GAME the list starts THE OFFERING, TAMZO BOY, MAJOR TOM, 808 PHATTY,
        // BREAKING GLASS, which moves the last of these from index 5 to 4.
        const char* atFour;
    } cases[] = {
        { { "FACTORY-PAIN-GAME.tamzopreset" }, 38, 37, "BREAKING GLASS" },
        { { "FACTORY-SAMHAIN.tamzopreset" }, 38, 38, "808 PHATTY" },
        { { "FACTORY-SAMHAIN.tamzopreset", "FACTORY-THE-OFFERING.tamzopreset" }, 37, 37, "BREAKING GLASS" },
    };

    for (const auto& c : cases)
    {
        // Building again on the same manager has to replace the list and not add to it: the
        // expected sizes do not grow from case to case.
        manager.initialiseFactoryPresets (embeddedWithout (c.missing));
        const auto& list = manager.factoryPresets;
        ASSERT_EQ ((int) list.size(), c.size);
        EXPECT_EQ (manager.initPresetIndex, c.initIndex);
        EXPECT_EQ (list[4].name, c.atFour);
        EXPECT_EQ (manager.hasInitPreset(), c.initIndex < c.size);

        // The order numbers must run on without a hole after a document drops out. The bound is
        // the INIT index, so INIT's own entry is skipped when it is there, and the whole list is
        // covered when it is not.
        for (int i = 0; i < manager.initPresetIndex; ++i)
        {
            EXPECT_EQ (list[(size_t) i].state["factoryOrder"], juce::var (i)) << list[(size_t) i].name;
            EXPECT_NE (list[(size_t) i].state["presetName"].toString(), "INIT");
        }
    }
}

TEST_F (FactoryList, UnreadableDocumentsAreLeftOutLikeMissingOnes)
{
    static const char notXml[] = "this is not a preset";
    static const char empty[] = "";

    manager.initialiseFactoryPresets ([] (const char* fileName, int& size) -> const char*
    {
        const juce::String name (fileName);
        if (name == "FACTORY-NEON.tamzopreset")
        {
            // One less than the array, which also holds the literal's terminating zero.
            size = (int) sizeof (notXml) - 1;
            return notXml;
        }
        if (name == "FACTORY-CRUST.tamzopreset")
        {
            // A valid pointer with no bytes is a different answer from the null pointer that
            // stands for a missing document, yet it must lead to the same result.
            size = 0;
            return empty;
        }
        return BinaryData::getNamedResource (fileName, size);
    });

    const auto names = namesOf (manager.factoryPresets);
    // The 39 entries of the full list, less the two unreadable ones.
    EXPECT_EQ (names.size(), 37);
    EXPECT_FALSE (names.contains ("NEON"));
    EXPECT_FALSE (names.contains ("CRUST"));
    EXPECT_EQ (names[names.size() - 1], "SAMHAIN");

    // With nothing embedded only the code-built patch is left, and there is no INIT.
    manager.initialiseFactoryPresets ([] (const char*, int& size) -> const char* { size = 0; return nullptr; });
    ASSERT_EQ (manager.factoryPresets.size(), 1u);
    EXPECT_EQ (manager.factoryPresets[0].name, "CLEAN ANALOG");
    EXPECT_EQ (manager.factoryPresets[0].state["factoryOrder"], juce::var (0));
    // One patch at index 0 puts the INIT index at 1, just past the end, as when only INIT's
    // document is missing.
    EXPECT_EQ (manager.initPresetIndex, 1);
}

TEST (UniqueContentIds, RepeatsCountUpAndEmptyNamesFallBack)
{
    // Patches and kits count in separate maps, and the counts carry over from row to row, so the
    // order of the rows matters. The last row gets the plain patch id kit, although the kit map
    // has used kit twice by then.
    std::map<juce::String, int> patches, kits;
    const struct { const char* name; const char* patchId; const char* kitId; } cases[] = {
        { "808 PHATTY", "808-phatty", "808-phatty-kit" },
        { "808 phatty!", "808-phatty-2", "808-phatty-kit-2" },
        { " 808  PHATTY ", "808-phatty-3", "808-phatty-kit-3" },
        { "?!", "preset", "kit" },
        { "   ", "preset-2", "kit-2" },
        { "KIT", "kit", "kit-kit" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tamzo::factory::makeUniqueContentId (c.name, patches), c.patchId) << c.name;
        // The suffix joins the name before the id is made. So "?! Kit" still leaves kit, while
        // "?!" alone leaves nothing and falls back to preset. A repeat number goes at the very
        // end, as in 808-phatty-kit-2.
        EXPECT_EQ (tamzo::factory::makeUniqueContentId (juce::String (c.name) + " Kit", kits), c.kitId) << c.name;
    }
}

TEST_F (FactoryList, TheHostSeesThePatchesThenInit)
{
    ASSERT_EQ (processor->getNumPrograms(), 39);
    // The host is shown INIT here, though the entry's own name is SAMHAIN.
    EXPECT_EQ (processor->getProgramName (38), "INIT");
    EXPECT_EQ (processor->getProgramName (35), "CLEAN ANALOG");
    EXPECT_EQ (processor->getCurrentProgram(), 38);

    processor->setCurrentProgram (4);
    EXPECT_EQ (processor->getCurrentProgram(), 4);

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    const auto xml = tamzo::state::readStateBlob (blob.getData(), (int) blob.getSize());
    // Ends the test on null, since the lines below dereference the element.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "808 PHATTY");
    EXPECT_EQ (xml->getStringAttribute ("presetId"), "808-phatty");
    EXPECT_EQ (xml->getStringAttribute ("linkedKitId"), "808-phatty-kit");
    EXPECT_EQ (xml->getStringAttribute ("presetSource"), "factory");

    // Restoring that blob selects the patch again.
    auto other = tamzo::test::makeProcessor();
    // A new processor starts at program 38, so a reading of 4 can only come from the blob.
    other->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (other->getCurrentProgram(), 4);
}
} // namespace
