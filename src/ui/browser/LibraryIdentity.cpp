/*
 * Works out which patch, kit, drum and sequence names the header shows, and which factory entry
 * the current state stands for. Names come from the manager's working origins first; the
 * processor's own name is a fallback or something to match against. The strip is written in one of
 * three ways, depending on whether the library index is ready, the live patch is INIT, or a
 * start-up identity still applies. Calls that keep a previous name depend on the caller passing
 * the same names back each time.
 */
#include "ui/browser/LibraryIdentity.h"

#include "processor/PluginProcessor.h"
#include "ui/browser/PresetBrowserStripComponent.h"

namespace
{
struct ProcessorIdentity
{
    juce::String name;
    int program = 0;
};

ProcessorIdentity readProcessorIdentity (PLOVEKAudioProcessor& processor)
{
    juce::String name;
    {
        // The lock covers just the copy of the name. Trimming waits until it is released, since
        // another thread may be spinning on it.
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        name = processor.presetName;
    }
    return { name.trim(), processor.getCurrentProgram() };
}

// The name must arrive trimmed, because one made of spaces would pass as usable.
bool isUsableStateName (const juce::String& name) { return name.isNotEmpty() && ! name.equalsIgnoreCase ("Manual"); }

// The name, else `fallback`, trimmed; the previous name when that is blank too.
juce::String nameOr (const juce::String& name, const juce::String& fallback, const juce::String& previous)
{
    // The fallback replaces an empty name, not one made of spaces. With the fallback "Current Kit"
    // and the previous name "TIGHT", an empty name gives "CURRENT KIT" and a blank one gives
    // "TIGHT".
    auto result = (name.isNotEmpty() ? name : fallback).trim();
    if (result.isEmpty())
        result = previous.trim();
    return result.toUpperCase();
}

juce::String drumOriginName (const TamzoPresetManager::AssetOrigin& origin)
{
    // Without an asset id the origin's name is dropped, so the caller shows its previous drum name
    // or nothing.
    return origin.assetId.isNotEmpty() ? origin.name : juce::String();
}
} // namespace

namespace tamzo::ui
{
juce::String currentPatchDisplayName (PLOVEKAudioProcessor& processor, const juce::String& previous)
{
    const auto stateName = readProcessorIdentity (processor).name;
    const auto originName = processor.presetManager->workingOrigins.patch.name.trim();
    if (originName.isNotEmpty())
        return originName.toUpperCase();
    if (isUsableStateName (stateName))
        return stateName.toUpperCase();
    return previous.trim().toUpperCase();
}

bool currentPatchIsInit (const TamzoPresetManager& manager)
{
    const auto& presets = manager.factoryPresets;
    if (! juce::isPositiveAndBelow (manager.initPresetIndex, (int) presets.size()))
        return false;
    const auto& init = presets[(size_t) manager.initPresetIndex];
    // The list position only finds the INIT entry. It is the id comparison that tells whether the
    // live patch came from it.
    return init.isInit && init.presetId == manager.workingOrigins.patch.assetId;
}

void writeBrowserStrip (PresetBrowserStripComponent& strip, LibraryNames& names, PLOVEKAudioProcessor& processor,
                        bool libraryIndexReady, int selectedLane,
                        const std::optional<tamzo::presets::StartupIdentity>& startupIdentity)
{
    const auto& manager = *processor.presetManager;
    const auto& origins = manager.workingOrigins;
    const int lane = juce::jlimit (0, 8, selectedLane);

    strip.patchField.setPatchName (names.patchName);

    if (libraryIndexReady)
    {
        strip.setReferencedAssetsReady (true);
        names.kitName = nameOr (origins.kit.name, "Current Kit", names.kitName);
        names.sequenceName = nameOr (origins.sequence.name, "Current Sequence", names.sequenceName);
        // All nine names are updated although one is shown, so that `names` is current for every
        // lane.
        for (size_t i = 0; i < names.drumNames.size(); ++i)
            names.drumNames[i] = nameOr (drumOriginName (origins.drums[i]), {}, names.drumNames[i]);

        strip.kitField.setDisplayText (names.kitName);
        strip.setSelectedDrumIndex (lane);
        strip.drumPresetField.setDisplayText (names.drumNames[(size_t) lane]);
        strip.sequenceField.setDisplayText (names.sequenceName);
        return;
    }

    // INIT needs no index, since its names come straight from the origins. An empty previous name
    // is passed and `names` keeps its old kit, drum and sequence.
    if (currentPatchIsInit (manager))
    {
        strip.setReferencedAssetsReady (true);
        strip.kitField.setDisplayText (nameOr (origins.kit.name, "Current Kit", {}));
        strip.setSelectedDrumIndex (lane);
        strip.drumPresetField.setDisplayText (drumOriginName (origins.drums[(size_t) lane]).toUpperCase());
        strip.sequenceField.setDisplayText (nameOr (origins.sequence.name, "Current Sequence", {}));
        return;
    }

    // The manager must still accept the identity as the current one, or the start-up names would
    // outlive the state they describe. Each read of the optional below is guarded by `known`.
    const bool known = startupIdentity.has_value() && manager.isCurrentStartupIdentity (*startupIdentity);
    const auto shown = [known] (const juce::String& name)
    { return known && name.trim().isNotEmpty() ? name.trim().toUpperCase() : juce::String ("-"); };

    strip.setReferencedAssetsReady (known);
    strip.kitField.setDisplayText (shown (known ? startupIdentity->kitName : juce::String()));
    strip.setSelectedDrumIndex (lane);
    strip.drumPresetField.setDisplayText (shown (known ? startupIdentity->drumNames[(size_t) lane] : juce::String()));
    strip.sequenceField.setDisplayText (shown (known ? startupIdentity->sequenceName : juce::String()));
}

std::optional<FactorySelection> identifyFactoryPatch (PLOVEKAudioProcessor& processor, const juce::File& currentUserFile,
                                                      const juce::String& shownPatchName)
{
    if (currentUserFile.existsAsFile())
        return std::nullopt;

    const auto state = readProcessorIdentity (processor);
    const auto shown = shownPatchName.trim();
    const bool nameUsable = isUsableStateName (state.name);
    const bool shownUsable = shown.isNotEmpty() && shown != "-";
    if (! nameUsable && ! shownUsable)
        return std::nullopt;

    const auto& manager = *processor.presetManager;
    const auto& presets = manager.factoryPresets;
    // Entries from the INIT position onwards are not searched: INIT at 39 in a list of 40 leaves 0
    // to 38. A negative position leaves nothing to find.
    const int listed = juce::jlimit (0, (int) presets.size(), manager.initPresetIndex);
    const auto matches = [&] (int i)
    {
        const auto entryName = presets[(size_t) i].name.trim();
        return (nameUsable && entryName.equalsIgnoreCase (state.name))
               || (shownUsable && entryName.equalsIgnoreCase (shown));
    };
    const auto select = [&] (int i)
    {
        const auto category = presets[(size_t) i].category.toUpperCase().trim();
        return FactorySelection { i, category.isNotEmpty() ? category : juce::String ("FACTORY") };
    };

    // The program number is tried first because it can settle which of several entries with the
    // same name is meant.
    if (juce::isPositiveAndBelow (state.program, listed) && matches (state.program))
        return select (state.program);

    int found = -1;
    for (int i = 0; i < listed; ++i)
    {
        if (! matches (i))
            continue;
        // A second match makes the name ambiguous, and a guess could select the wrong patch.
        if (found >= 0)
            return std::nullopt;
        found = i;
    }
    return found >= 0 ? std::optional<FactorySelection> (select (found)) : std::nullopt;
}

std::vector<CustomPresetMenuComponent::PresetEntry> presetMenuEntries (
    const std::shared_ptr<const PresetMetadataSnapshot>& published,
    std::shared_ptr<const PresetMetadataSnapshot>& factoryOnlyCache, PLOVEKAudioProcessor& processor,
    const juce::String& category)
{
    // Holding a shared pointer keeps the snapshot alive during the lookup, and the entries are
    // returned as a copy, so the caller does not depend on its lifetime.
    auto snapshot = published;
    if (snapshot == nullptr)
    {
        if (factoryOnlyCache == nullptr)
            factoryOnlyCache = buildPresetMetadataSnapshot (processor, false, 0, {}, {});
        snapshot = factoryOnlyCache;
    }
    if (snapshot == nullptr)
        return {};
    const auto found = snapshot->presetEntriesByCategory.find (category.toUpperCase().trim());
    return found != snapshot->presetEntriesByCategory.end() ? found->second
                                                             : std::vector<CustomPresetMenuComponent::PresetEntry>();
}
} // namespace tamzo::ui
