#pragma once

#include "state/StateXml.h"

#include <string>

namespace tamzo::test
{
// The whole tree cut down to what an outline holds, keeping the tree's own order of properties.
template <typename Keys>
juce::ValueTree keepOnlyOutlineKeys (const juce::ValueTree& tree, const Keys& keys)
{
    juce::ValueTree cut (tree.getType());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        for (const auto* key : keys)
            if (name.toString() == key)
                cut.setProperty (name, tree[name], nullptr);
    }
    return cut;
}

inline juce::ValueTree outlineOfTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    auto cut = keepOnlyOutlineKeys (tree, tamzo::state::outlineRootKeys);
    for (const auto& child : tree)
        cut.appendChild (keepOnlyOutlineKeys (child, tamzo::state::outlineChildKeys), nullptr);
    return cut;
}

// Empty when the outline and the full read refuse the same document or read it to the same root
// and children; otherwise what differs.
inline std::string outlineDifference (const juce::ValueTree& outline, const juce::ValueTree& full)
{
    if (outline.isValid() != full.isValid())
        return full.isValid() ? "refused, but the full read takes it" : "taken, but the full read refuses it";
    if (full.isValid() && ! outline.isEquivalentTo (outlineOfTree (full)))
        return ("outline " + outline.toXmlString() + " against " + outlineOfTree (full).toXmlString()).toStdString();
    return {};
}
} // namespace tamzo::test
