#pragma once

#include "factory/FactoryPreset.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// Small hand-made library documents for the index, writer and migration tests: the shape of what
// the library writes, with only the keys those tests look at.
namespace tamzo::test
{
// A Voice of the given lane whose "filterCutoff" is `marker`, so tests can tell voices apart.
juce::ValueTree makeVoice (int lane, double marker);

// A complete patch state (nine voices, nine lanes) whose voice markers are `marker` + lane / 100.
juce::ValueTree makePatchState (const juce::String& name, double marker);

// A factory entry as the factory list holds it, with the ids made from its name.
FactoryPreset makeFactoryEntry (const juce::String& name, double marker);

// Kit, drum and sequence documents with their identity keys. A kit refers to its drums by
// DrumRef children: one per non-empty id, in lane order.
juce::ValueTree makeKitDocument (const juce::String& kitId, const juce::String& name,
                                 const std::array<juce::String, 9>& drumIds = {}, double marker = 0.5);
juce::ValueTree makeDrumDocument (const juce::String& drumId, const juce::String& name, int lane, double marker = 0.5);
juce::ValueTree makeSequenceDocument (const juce::String& sequenceId, const juce::String& name);

// Writes the tree as an XML document, creating the folders it needs.
void writeDocument (const juce::File& file, const juce::ValueTree& tree);

// Sets a file's modification time to the millisecond, which the framework cannot do here.
void setModificationTime (const juce::File& file, juce::int64 millisecondsSinceEpoch);
} // namespace tamzo::test
