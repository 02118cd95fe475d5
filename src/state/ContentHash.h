#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Content identity of state trees: a canonical text that ignores bookkeeping keys, storage
// order and the difference between a value read from a file and the same value in memory,
// and a 128-bit hash over it. Pure functions; safe on any thread.
namespace tamzo::presets
{
// Appends the canonical text of `tree` (and all its children) to `text`.
void appendCanonicalTree (const juce::ValueTree& tree, juce::String& text);

// Typed text of one value: "b:", "i:", "f:" or "s:" followed by the value.
juce::String canonicalVar (const juce::var& value);

// 32 lower-case hex digits over the canonical text of `tree`.
juce::String contentHash (const juce::ValueTree& tree);

// Hash of one drum: the tree itself when it is a Voice, else its first Voice child, with the
// slot index taken out. Empty when there is no drum.
juce::String drumContentHash (const juce::ValueTree& tree);

// Hash of a text, without building a tree: the two passes that contentHash runs.
juce::String hashCanonicalText (const juce::String& canonicalText);

// A stable id fragment from a display name: lower-case letters and digits, runs of anything
// else turned into one "-", no leading or trailing "-"; `whenEmpty` when nothing is left.
juce::String makeStableContentId (const juce::String& name, const juce::String& whenEmpty = "preset");
} // namespace tamzo::presets
