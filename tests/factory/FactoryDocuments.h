/*
 * Gives the factory tests a hand-written table of the embedded documents, and helpers that turn
 * one of them into text, XML, a state tree or a loaded processor state. The readers are stacked:
 * the tree is made from the XML and the XML from the text, and a failure at one level travels up
 * as an empty value. The part cutters and the load-and-capture helper then work on such trees.
 * Nothing here asserts, so a test that uses a reader has to check the result itself.
 */
#pragma once

#include "BinaryData.h"
#include "library/PresetDocuments.h"
#include "processor/PluginProcessor.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <ostream>
#include <vector>

namespace tamzo::test
{
// Every factory document the program embeds, with the shape its document group gives it.
struct FactoryDocumentShape
{
    // Points at a string literal, so a shape can be copied freely. The same string is handed
    // unchanged to the embedded-data lookup.
    const char* fileName;
    char group;               // root-key group A, B, C or D
    // Not fixed by the group alone: FACTORY-ZERO is a B row with 48 steps, while the other B rows
    // have 56.
    int steps;                // Step children per Lane
    // Not implied by the group either: FACTORY-ZERO and FACTORY-VINTAGE-BOX are B rows without
    // choke or glue, but with the filter envelope amount.
    bool voicesHaveChoke;
    bool voicesHaveFilterEnvAmount;
    bool stepsHaveGlue;
};

// Tests over the documents name each by its file.
inline void PrintTo (const FactoryDocumentShape& shape, std::ostream* out) { *out << shape.fileName; }

inline const std::vector<FactoryDocumentShape>& factoryDocumentShapes()
{
    // Built once, on the first call, and then shared by reference, so it is ready whenever the
    // test parameters are gathered. The order of the rows is also the order of the test instances
    // made from them.
    static const std::vector<FactoryDocumentShape> shapes {
        { "FACTORY-THE-OFFERING.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-TAMZO-BOY.tamzopreset", 'A', 56, true, true, true },
        { "TOM-TOM-BOOM.tamzopreset", 'D', 16, false, false, false },
        { "FACTORY-PAIN-GAME.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-SAMHAIN.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-808-PHATTY.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-BREAKING-GLASS.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-KICK-BASS.tamzopreset", 'B', 56, true, true, true },
        { "FACTORY-BLIPPY-BLOPPY.tamzopreset", 'B', 56, true, true, true },
        { "FACTORY-NEON.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-BROKEN-CIRCUIT.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-RAZOR-HALO.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-GLITCHY.tamzopreset", 'B', 56, true, true, true },
        { "FACTORY-THUD.tamzopreset", 'C', 16, false, false, false },
        { "FACTORY-REMEDY.tamzopreset", 'B', 56, true, true, true },
        { "FACTORY-DX-BASS-1.tamzopreset", 'B', 56, true, true, true },
        { "FACTORY-RITUALISTIC.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-CHEAP-CHIP.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-UNDERPASS.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-WONKY-TONKY.tamzopreset", 'B', 56, true, true, true },
        { "FACTORY-ATTRACTOR.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-BROKEN-BEAT.tamzopreset", 'B', 56, true, true, true },
        { "FACTORY-TAPE-COLLAPSE.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-BLING-BLONG.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-RESOLVE.tamzopreset", 'B', 56, true, true, true },
        { "FACTORY-SHORTWAVE-RITUAL.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-MANIC-PANIC.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-CIRCUIT-BENT.tamzopreset", 'B', 56, true, true, true },
        { "FACTORY-ZERO.tamzopreset", 'B', 48, false, true, false },
        { "CASIOTONE-ALONE.tamzopreset", 'D', 16, false, false, false },
        { "FACTORY-FILTER-PINGS.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-APOLLON.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-VINTAGE-BOX.tamzopreset", 'B', 56, false, true, false },
        { "FACTORY-PLASTIC-RAIN.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-RUST-RITE.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-DARK-THUD.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-STATIC-ANIMAL.tamzopreset", 'A', 56, true, true, true },
        { "FACTORY-CRUST.tamzopreset", 'B', 56, true, true, true },
        // Kept with the program; the factory list does not read them.
        { "BLIP-BLOP.tamzopreset", 'D', 16, false, false, false },
        { "BROKEN-CIRCUIT.tamzopreset", 'C', 16, false, false, false },
        { "BROKEN-ORCH5-ROM.tamzopreset", 'B', 56, true, true, true },
        { "DARK-FLOOR.tamzopreset", 'C', 16, false, false, false },
        { "RUSTED-WIRES.tamzopreset", 'B', 56, true, true, true },
        { "SHORTWAVE-RITUAL.tamzopreset", 'D', 16, false, false, false },
        { "STATIC-ANIMAL.tamzopreset", 'C', 16, false, false, false },
        { "TAPE-COLLAPSE.tamzopreset", 'D', 16, false, false, false },
        { "TIGHT-MACHINE.tamzopreset", 'B', 56, true, true, true },
        { "ZERO.tamzopreset", 'C', 16, false, false, false },
    };
    return shapes;
}

inline juce::String embeddedText (const char* fileName)
{
    int size = 0;
    // The lookup reports the byte count through size, and the text is decoded from that many
    // bytes, so no terminating zero is needed.
    const auto* data = BinaryData::getNamedResource (fileName, size);
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}

inline std::unique_ptr<juce::XmlElement> embeddedXml (const char* fileName)
{
    // The caller owns the element. It is null when the text is not well-formed XML, which includes
    // the empty text of an unknown name.
    return juce::XmlDocument::parse (embeddedText (fileName));
}

inline juce::ValueTree embeddedTree (const char* fileName)
{
    const auto xml = embeddedXml (fileName);
    // Null XML becomes an invalid tree, which has no children and reads as void for any property.
    // Each call parses again, so a test may change its tree without touching another's.
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// The kit or the sequence part of a state, as the library cuts it out to hash it.
inline juce::ValueTree kitPart (const juce::ValueTree& state)
{
    return tamzo::presets::buildSnapshotForPresetType (state, tamzo::presets::PresetFileType::Kit);
}

inline juce::ValueTree sequencePart (const juce::ValueTree& state)
{
    return tamzo::presets::buildSnapshotForPresetType (state, tamzo::presets::PresetFileType::Sequence);
}

// Loads a document into the processor as a patch load would, and returns what a save would capture.
inline juce::ValueTree loadAndCapture (PLOVEKAudioProcessor& processor, const juce::ValueTree& document)
{
    // The load has to come first, because the capture reads the processor's current state. The
    // document stays loaded afterwards.
    processor.applyStateSnapshot (document, false);
    return processor.captureCurrentStateSnapshot();
}
} // namespace tamzo::test
