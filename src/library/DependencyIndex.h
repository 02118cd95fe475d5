#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <set>

namespace tamzo::presets
{
// Who uses which shared asset: the patches linking each kit and each sequence (factory and user)
// and the user kits referring to each drum. Built afresh for each question, from the files as they
// are; ids are kept exactly as read. A user that several documents name counts once.
struct DependencyIndex
{
    std::map<juce::String, std::set<juce::String>> patchesByKit;
    std::map<juce::String, std::set<juce::String>> patchesBySequence;
    std::map<juce::String, std::set<juce::String>> kitsByDrum;

    // How many patches other than `patchId` link the kit; an empty `patchId` excludes nobody.
    int otherPatchCountForKit (const juce::String& kitId, const juce::String& patchId) const;

    // How many kits other than `kitId` refer to the drum.
    int otherKitCountForDrum (const juce::String& drumId, const juce::String& kitId) const;

    // The same count over any of the three maps.
    static int countOthers (const std::map<juce::String, std::set<juce::String>>& users,
                            const juce::String& assetId, const juce::String& excluded);
};
} // namespace tamzo::presets
