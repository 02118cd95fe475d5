/*
 * Fills the preset manager's factory list from embedded patch documents and one patch built in
 * code. Each document is parsed, stamped with its name, category and a provisional order, and
 * collected in registration order with the built patch in its fixed place. Ids are then derived
 * from the names, the start-up patch moves to the end as INIT, and the others are numbered again
 * by final position. The results are factoryPresets and initPresetIndex, which belong together:
 * the index is the boundary between the ordinary entries and INIT. The built patch starts from
 * factoryBaseState, so that must be set before the list is made.
 */
#include "factory/FactoryPresets.h"

#include "factory/FactoryPreset.h"
#include "factory/PresetBuilder.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "state/ContentHash.h"
#include "state/StateTreeIds.h"

#include "BinaryData.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
struct EmbeddedPatch
{
    const char* name;
    const char* fileName;
};

// Registered in this order; the registration position is the document's first factoryOrder.
// Three display names differ from their files' names.
constexpr EmbeddedPatch patchesBeforeCleanAnalog[] = {
    { "THE OFFERING", "FACTORY-THE-OFFERING.tamzopreset" },
    { "TAMZO BOY", "FACTORY-TAMZO-BOY.tamzopreset" },
    { "MAJOR TOM", "TOM-TOM-BOOM.tamzopreset" },
    { "PAIN GAME", "FACTORY-PAIN-GAME.tamzopreset" },
    { "SAMHAIN", "FACTORY-SAMHAIN.tamzopreset" },
    { "808 PHATTY", "FACTORY-808-PHATTY.tamzopreset" },
    { "BREAKING GLASS", "FACTORY-BREAKING-GLASS.tamzopreset" },
    { "KICK BASS", "FACTORY-KICK-BASS.tamzopreset" },
    { "BLIPPY BLOPPY", "FACTORY-BLIPPY-BLOPPY.tamzopreset" },
    { "NEON", "FACTORY-NEON.tamzopreset" },
    { "BROKEN CIRCUIT", "FACTORY-BROKEN-CIRCUIT.tamzopreset" },
    { "RAZOR HALO", "FACTORY-RAZOR-HALO.tamzopreset" },
    { "GLITCHY", "FACTORY-GLITCHY.tamzopreset" },
    { "THUD", "FACTORY-THUD.tamzopreset" },
    { "REMEDY", "FACTORY-REMEDY.tamzopreset" },
    { "DX1 BASS", "FACTORY-DX-BASS-1.tamzopreset" },
    { "RITUALISTIC", "FACTORY-RITUALISTIC.tamzopreset" },
    { "CHEAP CHIP", "FACTORY-CHEAP-CHIP.tamzopreset" },
    { "UNDERPASS", "FACTORY-UNDERPASS.tamzopreset" },
    { "WONKY TONKY", "FACTORY-WONKY-TONKY.tamzopreset" },
    { "ATTRACTOR", "FACTORY-ATTRACTOR.tamzopreset" },
    { "BROKEN BEAT", "FACTORY-BROKEN-BEAT.tamzopreset" },
    { "TAPE COLLAPSE", "FACTORY-TAPE-COLLAPSE.tamzopreset" },
    { "BLING BLONG", "FACTORY-BLING-BLONG.tamzopreset" },
    { "RESOLVE", "FACTORY-RESOLVE.tamzopreset" },
    { "SHORTWAVE RITUAL", "FACTORY-SHORTWAVE-RITUAL.tamzopreset" },
    { "MANIC PANIC", "FACTORY-MANIC-PANIC.tamzopreset" },
    { "CIRCUIT BENT", "FACTORY-CIRCUIT-BENT.tamzopreset" },
    { "ZERO", "FACTORY-ZERO.tamzopreset" },
    { "CASIO ALONE", "CASIOTONE-ALONE.tamzopreset" },
    { "FILTER PINGS", "FACTORY-FILTER-PINGS.tamzopreset" },
    { "APOLLON", "FACTORY-APOLLON.tamzopreset" },
    { "VINTAGE BOX", "FACTORY-VINTAGE-BOX.tamzopreset" },
    { "PLASTIC RAIN", "FACTORY-PLASTIC-RAIN.tamzopreset" },
    { "RUST RITE", "FACTORY-RUST-RITE.tamzopreset" },
    { "DARK THUD", "FACTORY-DARK-THUD.tamzopreset" },
};

constexpr EmbeddedPatch patchesAfterCleanAnalog[] = {
    { "STATIC ANIMAL", "FACTORY-STATIC-ANIMAL.tamzopreset" },
    { "CRUST", "FACTORY-CRUST.tamzopreset" },
};

// The document whose patch the processor starts with; its entry moves to the end as INIT.
constexpr const char* initSourceFileName = "FACTORY-SAMHAIN.tamzopreset";

const juce::String cleanAnalogName { "CLEAN ANALOG" };
const juce::String factoryCategory { "FACTORY" };
const juce::String factorySource { "factory" };

// A document that is missing, empty or unreadable is left out; the entries after it close up.
juce::ValueTree readEmbeddedDocument (const tamzo::factory::DocumentLookup& lookup, const char* fileName)
{
    // Stays 0 unless the lookup sets it, so a lookup that finds nothing, or none at all, ends in
    // the invalid tree the caller tests for.
    int size = 0;
    const auto* data = lookup != nullptr ? lookup (fileName, size) : nullptr;
    if (data == nullptr || size <= 0)
        return {};

    // These are the program's own documents, so they skip the checks that outside documents
    // pass before they are read: those cost as much again as the parse.
    const auto parse = [data, size]
    {
        // Text that is not well-formed XML gives a null element and so an invalid tree, not an
        // error.
        juce::XmlDocument document (juce::String::fromUTF8 (data, size));
        const auto xml = document.getDocumentElement();
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    };

    // The embedded bytes never change, so each is parsed once per process and every processor
    // takes a copy: parsing was most of a processor's construction. Bytes from anywhere else are
    // parsed every time.
    int embeddedSize = 0;
    // Compares addresses, not contents: a lookup that hands out its own bytes under an embedded
    // file's name is not answered from the cache.
    if (data != BinaryData::getNamedResource (fileName, embeddedSize) || embeddedSize != size)
        return parse();

    // Keyed by the address of the bytes, which identifies a document because only embedded data,
    // fixed in place for the life of the process, gets this far.
    static std::mutex cacheLock;
    static std::map<const char*, juce::ValueTree> parsedDocuments;

    // Held through the parse and the copy, so processors built on several threads neither change
    // the map together nor parse one document twice. A document that fails to parse is remembered
    // too, as an invalid tree.
    const std::lock_guard<std::mutex> lock (cacheLock);
    auto found = parsedDocuments.find (data);
    if (found == parsedDocuments.end())
        found = parsedDocuments.emplace (data, parse()).first;
    // A ValueTree is a handle on shared data: without the copy, the name, ids and order the caller
    // writes would land in the cached document.
    return found->second.createCopy();
}
} // namespace

namespace tamzo::factory
{
juce::String makeUniqueContentId (const juce::String& name, std::map<juce::String, int>& seen)
{
    const auto slug = tamzo::presets::makeStableContentId (name);
    // A new slug enters the map at 0 and the post-increment returns the earlier uses, so one
    // earlier use gives the suffix 2. Counting goes by slug, so different names that reduce to the
    // same slug share a counter.
    const auto count = seen[slug]++;
    return count == 0 ? slug : slug + "-" + juce::String (count + 1);
}
} // namespace tamzo::factory

// Works on a copy of factoryBaseState, so whatever the builder leaves alone keeps its base value
// and the base itself does not change. The name and category are written first, and a builder may
// overwrite them.
void TamzoPresetManager::addFactoryPreset (const juce::String& name, const juce::String& category,
                                           const std::function<void (PresetBuilder&)>& builder)
{
    auto tree = factoryBaseState.createCopy();
    tree.setProperty (StateTreeIds::presetName, name, nullptr);
    tree.setProperty (StateTreeIds::presetCategory, category, nullptr);

    // Shares the tree rather than copying it, so the builder's edits appear in `tree`.
    PresetBuilder presetBuilder { tree };
    if (builder != nullptr)
        builder (presetBuilder);

    // The three empty braces are the preset, kit and sequence ids, which the list's final pass
    // derives from the names.
    factoryPresets.push_back ({ name, category, {}, {}, {}, tree.createCopy(), false });
}

void TamzoPresetManager::initialiseFactoryPresets()
{
    initialiseFactoryPresets (BinaryData::getNamedResource);
}

// With every document readable the list has 39 entries: 38 ordinary ones at 0 to 37, and INIT at
// 38, which is then initPresetIndex.
void TamzoPresetManager::initialiseFactoryPresets (const tamzo::factory::DocumentLookup& findDocument)
{
    // addFactoryPreset appends to this member, so it serves as a workbench for the built patch
    // until the finished list replaces it. Clearing it also lets the method run again without
    // doubling entries.
    factoryPresets.clear();

    // The code-built patch is made first, on its own, and copied into its place below.
    addFactoryPreset (cleanAnalogName, factoryCategory, tamzo::factory::buildCleanAnalogPreset);

    std::vector<FactoryPreset> list;
    list.reserve (std::size (patchesBeforeCleanAnalog) + 1 + std::size (patchesAfterCleanAnalog));

    auto addEmbeddedFactoryPreset = [&list, &findDocument] (const juce::String& name, const char* fileName, int order, bool isInit)
    {
        auto tree = readEmbeddedDocument (findDocument, fileName);
        if (! tree.isValid())
            return;

        tamzo::presets::applyPresetMetadata (tree, PresetFileType::Patch, name, factoryCategory, factorySource);
        tree.setProperty (StateTreeIds::factoryOrder, order, nullptr);
        list.push_back ({ name, factoryCategory, {}, {}, {}, tree, isInit });
    };

    auto order = 0;
    for (const auto& patch : patchesBeforeCleanAnalog)
    {
        // The file name decides, not the display name, so renaming an entry in the table does not
        // change which patch becomes INIT.
        addEmbeddedFactoryPreset (patch.name, patch.fileName, order, std::strcmp (patch.fileName, initSourceFileName) == 0);
        ++order;
    }

    const auto built = std::find_if (factoryPresets.begin(), factoryPresets.end(),
                                     [] (const FactoryPreset& entry) { return entry.name == cleanAnalogName; });
    if (built != factoryPresets.end())
    {
        auto tree = built->state.createCopy();
        tamzo::presets::applyPresetMetadata (tree, PresetFileType::Patch, cleanAnalogName, factoryCategory, factorySource);
        tree.setProperty (StateTreeIds::factoryOrder, order, nullptr);
        list.push_back ({ cleanAnalogName, factoryCategory, {}, {}, {}, tree, false });
    }
    // Advances even when an entry was left out, so these first numbers follow the tables and may
    // have gaps; the last loop closes them.
    ++order;

    for (const auto& patch : patchesAfterCleanAnalog)
        addEmbeddedFactoryPreset (patch.name, patch.fileName, order++, false);

    factoryPresets = std::move (list);

    // Ids from the names, unique within each kind; a patch id may equal another entry's kit id.
    std::map<juce::String, int> patchIds, kitIds, sequenceIds;
    // Runs before INIT is moved and renamed, so its ids come from its registered name, and
    // repeated slugs are counted in registration order.
    for (auto& entry : factoryPresets)
    {
        entry.presetId = tamzo::factory::makeUniqueContentId (entry.name, patchIds);
        entry.linkedKitId = tamzo::factory::makeUniqueContentId (entry.name + " Kit", kitIds);
        entry.linkedSequenceId = tamzo::factory::makeUniqueContentId (entry.name + " Sequence", sequenceIds);
        entry.state.setProperty (StateTreeIds::presetId, entry.presetId, nullptr);
        entry.state.setProperty (StateTreeIds::linkedKitId, entry.linkedKitId, nullptr);
        entry.state.setProperty (StateTreeIds::linkedSequenceId, entry.linkedSequenceId, nullptr);
    }

    // Stable, so the ordinary entries keep their registration order. If the INIT document could
    // not be read, the index equals the list's size and the block below is skipped.
    const auto initStart = std::stable_partition (factoryPresets.begin(), factoryPresets.end(),
                                                  [] (const FactoryPreset& entry) { return ! entry.isInit; });
    initPresetIndex = (int) std::distance (factoryPresets.begin(), initStart);

    if (initPresetIndex < (int) factoryPresets.size())
    {
        auto& init = factoryPresets[(size_t) initPresetIndex];
        init.state = init.state.createCopy();
        init.state.setProperty (StateTreeIds::presetName, "INIT", nullptr);
        // Lies below the 0 and up given to the ordinary entries, so it cannot equal one of theirs.
        init.state.setProperty (StateTreeIds::factoryOrder, -1, nullptr);
    }

    // Taking SAMHAIN out of position 4 moves the later entries up by one: with every document
    // readable, 808 PHATTY goes from 5 to 4 and CLEAN ANALOG from 36 to 35.
    for (int i = 0; i < initPresetIndex; ++i)
        factoryPresets[(size_t) i].state.setProperty (StateTreeIds::factoryOrder, i, nullptr);
}
