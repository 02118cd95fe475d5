/*
 * Checks which names the browser strip shows before and after a library scan, and which factory
 * patch or menu entries a shown name leads to. The fixture keeps a strip and a LibraryNames value
 * together: write() settles the patch name first, then hands both to writeBrowserStrip, so the
 * names of one write are there as fallbacks for the next. Tests steer the result through the
 * manager's working origins, the processor's current preset identity and the lane, and read it
 * back from the strip's fields.
 */
#include "support/LibraryFixtures.h"
#include "ui/browser/LibraryIdentity.h"
#include "ui/browser/PresetBrowserStripComponent.h"

#include <gtest/gtest.h>

namespace
{
using tamzo::ui::LibraryNames;
using tamzo::test::PresetFileType;

// Named "Gui" so the sanitizer pass, which does not run the window code, leaves it out.
class GuiLibraryIdentity : public tamzo::test::LibraryTest
{
protected:
    PresetBrowserStripComponent strip;
    LibraryNames names;

    // The default program of -1 is no position in the factory list, so only a test that passes a
    // program ties the state to an entry.
    void setStateName (const juce::String& name, int program = -1)
    {
        processor->setCurrentPresetIdentity (name, "FACTORY", "factory", program);
    }

    static void setOrigin (TamzoPresetManager::AssetOrigin& origin, const juce::String& id, const juce::String& name)
    {
        origin.assetId = id;
        origin.name = name;
    }

    // The order is patch, kit, drum, sequence; the expected arrays in the tests rely on it.
    juce::StringArray fieldTexts() const
    {
        return { strip.patchField.getPatchName(), strip.kitField.getDisplayText(),
                 strip.drumPresetField.getDisplayText(), strip.sequenceField.getDisplayText() };
    }

    void write (bool ready, int lane, const std::optional<tamzo::presets::StartupIdentity>& identity = std::nullopt)
    {
        // The last shown name goes in as the fallback and the result replaces it, so this has to
        // happen before the strip is written from names.
        names.patchName = tamzo::ui::currentPatchDisplayName (*processor, names.patchName);
        tamzo::ui::writeBrowserStrip (strip, names, *processor, ready, lane, identity);
    }
};

TEST_F (GuiLibraryIdentity, PatchNameFallsBackFromTheOriginToTheStateToTheLastShown)
{
    auto& origins = manager.workingOrigins;
    // The origin wins over the state's name "Other", and its own name is trimmed and upper-cased
    // on the way.
    setOrigin (origins.patch, "user-patch-a", " Deep Pad ");
    setStateName ("Other");
    EXPECT_EQ (tamzo::ui::currentPatchDisplayName (*processor, "OLD"), "DEEP PAD");

    setOrigin (origins.patch, "", "");
    EXPECT_EQ (tamzo::ui::currentPatchDisplayName (*processor, "OLD"), "OTHER");
    // "Manual" counts as no name in any case or padding, so the last shown name is used, itself
    // trimmed and upper-cased.
    for (auto manual : { "Manual", "MANUAL", " manual " })
    {
        setStateName (manual);
        EXPECT_EQ (tamzo::ui::currentPatchDisplayName (*processor, " old "), "OLD") << manual;
    }
}

TEST_F (GuiLibraryIdentity, AfterTheScanOriginsNameTheFieldsWithFallbacks)
{
    auto& origins = manager.workingOrigins;
    origins = {};
    setOrigin (origins.patch, "user-patch-a", "Deep Pad");
    setOrigin (origins.sequence, "user-sequence-s", "Groove");
    setOrigin (origins.drums[0], "user-drum-k", "Fat Kick");
    setOrigin (origins.drums[8], "user-drum-c", "Wide Crash");
    names.drumNames[1] = "OLD SNARE";
    // Starting from false makes the check for true below prove that the write set the flag.
    strip.setReferencedAssetsReady (false);

    // Lane 12 takes its name from drum origin 8, the crash. The kit has no origin after the reset,
    // so its field shows the fallback text.
    write (true, 12);
    EXPECT_EQ (fieldTexts(), juce::StringArray ({ "DEEP PAD", "CURRENT KIT", "WIDE CRASH", "GROOVE" }));
    EXPECT_TRUE (strip.areReferencedAssetsReady());
    EXPECT_EQ (strip.drumPresetField.getPresetTypeToken(), "CRASH");
    EXPECT_EQ (names.drumNames[1], "OLD SNARE");   // no origin: the last shown name stays
    EXPECT_EQ (names.drumNames[2], "-");

    // A negative lane falls back to the kick, drum origin 0.
    write (true, -1);
    EXPECT_EQ (strip.drumPresetField.getDisplayText(), "FAT KICK");
    EXPECT_EQ (strip.drumPresetField.getPresetTypeToken(), "KICK");
}

TEST_F (GuiLibraryIdentity, BeforeTheScanOnlyInitAndThePendingStartupStateAreNamed)
{
    auto& origins = manager.workingOrigins;
    const auto& init = manager.factoryPresets[(size_t) manager.initPresetIndex];
    ASSERT_TRUE (init.isInit);

    // INIT: its origins, with the fallback names, and the tokens.
    origins = {};
    // INIT is recognised by its preset id, which lets its fields be named although no scan has
    // finished.
    setOrigin (origins.patch, init.presetId, "Init");
    write (false, 0);
    EXPECT_EQ (fieldTexts(), juce::StringArray ({ "INIT", "CURRENT KIT", "-", "CURRENT SEQUENCE" }));
    EXPECT_TRUE (strip.areReferencedAssetsReady());
    // The fallback text goes to the field only; the stored kit name stays a dash.
    EXPECT_EQ (names.kitName, "-");

    // A restored state still waiting for the first complete index: the names the scan found.
    manager.restoreWorkingOriginsForHostState (makePatch ("Host", 0.6, "user-kit-k", "user-sequence-s"));
    // The empty sequence name is shown as a dash further down, while the drum name at index 2 is
    // the one lane 2 shows.
    tamzo::presets::StartupIdentity identity { "user-patch-host", "user-kit-k", "user-sequence-s", "Kay", "", {} };
    identity.drumNames[2] = "tight hat";
    // Without a patch origin the patch field has to take the state's name, "Host".
    origins.patch = {};
    setStateName ("Host");
    write (false, 2, identity);
    EXPECT_EQ (fieldTexts(), juce::StringArray ({ "HOST", "KAY", "TIGHT HAT", "-" }));
    EXPECT_TRUE (strip.areReferencedAssetsReady());

    // Without the identity, or once the state is no longer pending: nothing is known.
    write (false, 2);
    EXPECT_EQ (fieldTexts(), juce::StringArray ({ "HOST", "-", "-", "-" }));
    EXPECT_FALSE (strip.areReferencedAssetsReady());

    // This write puts the identity's names back on the strip, so the dashes after the index is
    // adopted show that they are cleared and not just left out.
    write (false, 2, identity);
    manager.adoptPublishedLibraryIndex (makeIndex ({}));
    origins.patch = {};
    write (false, 2, identity);
    EXPECT_EQ (fieldTexts(), juce::StringArray ({ "HOST", "-", "-", "-" }));
    EXPECT_FALSE (strip.areReferencedAssetsReady());
    EXPECT_EQ (strip.kitField.getNameParts().token, "");
}

TEST_F (GuiLibraryIdentity, TheFactoryPatchIsIdentifiedOnlyWhenItsNameIsUnambiguous)
{
    // An empty category is reported as FACTORY, and " house " as HOUSE.
    auto beta = makeFactoryPatch ("Beta", "beta", 0.2);
    beta.category = "";
    auto gamma = makeFactoryPatch ("Gamma", "gamma", 0.3);
    gamma.category = " house ";
    // The first two names differ only in case and so count as the same name. Beta is entry 2 and
    // Gamma entry 3.
    setFactoryPatches ({ makeFactoryPatch ("Alpha", "alpha", 0.1), makeFactoryPatch ("ALPHA", "alpha2", 0.1), beta, gamma });
    const auto identify = [&] (const juce::String& shown, const juce::File& file = {})
    {
        const auto found = tamzo::ui::identifyFactoryPatch (*processor, file, shown);
        return found.has_value() ? juce::String (found->index) + " " + found->category : juce::String ("none");
    };

    // The shown name "-" says nothing, so the state's name decides, and program 1 picks between
    // the two equal names.
    setStateName ("alpha", 1);
    EXPECT_EQ (identify ("-"), "1 FACTORY");   // the program's own entry
    setStateName ("alpha", 2);
    EXPECT_EQ (identify ("-"), "none");        // two entries of that name, the program at neither
    setStateName ("Manual", 0);
    EXPECT_EQ (identify ("beta"), "2 FACTORY");
    EXPECT_EQ (identify (" Gamma "), "3 HOUSE");
    EXPECT_EQ (identify ("-"), "none");
    EXPECT_EQ (identify ("Init"), "none");     // INIT is not listed

    const auto userFile = writeDocument (userFolder (PresetFileType::Patch).getChildFile ("Gamma.tamzopreset"),
                                         makePatch ("Gamma", 0.4));
    setStateName ("Gamma", 3);
    // An existing user file rules out a factory match even though name and program both fit entry
    // 3; a folder is not a preset file and does not.
    EXPECT_EQ (identify ("GAMMA", userFile), "none");
    EXPECT_EQ (identify ("GAMMA", userFile.getParentDirectory()), "3 HOUSE");
}

TEST_F (GuiLibraryIdentity, BeforeTheScanTheMenuListsTheFactoryFromOneCachedListing)
{
    setFactoryPatches ({ makeFactoryPatch ("Alpha", "alpha", 0.1), makeFactoryPatch ("Beta", "beta", 0.2) });
    writeDocument (userFolder (PresetFileType::Patch).getChildFile ("Mine.tamzopreset"), makePatch ("Mine", 0.4));

    std::shared_ptr<const PresetMetadataSnapshot> cache;
    const auto fresh = buildPresetMetadataSnapshot (*processor, false, 0, {}, {});
    const auto factory = tamzo::ui::presetMenuEntries (nullptr, cache, *processor, " factory ");
    const auto* cached = cache.get();
    ASSERT_NE (cached, nullptr);
    // Mine is on disk, but the listing used before a scan holds no user patches. The unchanged
    // pointer below shows that the second call reused the cache and did not rebuild it.
    EXPECT_TRUE (tamzo::ui::presetMenuEntries (nullptr, cache, *processor, "USER").empty());
    EXPECT_EQ (cache.get(), cached);

    const auto& expected = fresh->presetEntriesByCategory.at ("FACTORY");
    ASSERT_EQ (factory.size(), expected.size());
    ASSERT_EQ (factory.size(), 2u);
    for (size_t i = 0; i < factory.size(); ++i)
    {
        EXPECT_EQ (factory[i].name, expected[i].name);
        EXPECT_EQ (factory[i].factoryIndex, expected[i].factoryIndex);
        EXPECT_FALSE (factory[i].isUser);
    }

    // Once a scan is published, its listing is used.
    const std::shared_ptr<const PresetMetadataSnapshot> scanned =
        buildPresetMetadataSnapshot (*processor, true, 1, {}, {});
    // The cache is still filled at this point, so finding Mine shows that the scanned listing
    // takes precedence.
    const auto user = tamzo::ui::presetMenuEntries (scanned, cache, *processor, "USER");
    ASSERT_EQ (user.size(), 1u);
    EXPECT_EQ (user[0].name, "Mine");
}
} // namespace
