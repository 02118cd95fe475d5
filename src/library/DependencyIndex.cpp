#include "library/DependencyIndex.h"

#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

namespace tamzo::presets
{
namespace
{
namespace ids = StateTreeIds;

void addUser (std::map<juce::String, std::set<juce::String>>& users, const juce::String& assetId,
              const juce::String& user)
{
    if (assetId.isNotEmpty() && user.isNotEmpty())
        users[assetId].insert (user);
}

void addPatch (DependencyIndex& index, const juce::String& presetId, const juce::String& kitId,
               const juce::String& sequenceId)
{
    addUser (index.patchesByKit, kitId, presetId);
    addUser (index.patchesBySequence, sequenceId, presetId);
}

// Every document of the kind below the folder, through the document guard; the order does not
// matter to the result. Only the root element is built when `rootOnly` is set: a patch's links are
// root attributes, and its voices and steps are most of what a full parse would build.
template <typename Visit>
void forEachDocument (const juce::File& folder, TamzoPresetManager::PresetFileType type, bool rootOnly, Visit&& visit)
{
    if (! tamzo::files::isFolder (folder))
        return;

    for (const auto& file : tamzo::files::listFiles (folder, { presetFileExtensions (type)[0] }))
    {
        const auto text = tamzo::state::readStateDocumentText (file);
        if (const auto xml = rootOnly ? tamzo::state::parseStateXmlRootElement (text) : tamzo::state::parseStateXml (text))
            visit (*xml);
    }
}
} // namespace

int DependencyIndex::countOthers (const std::map<juce::String, std::set<juce::String>>& users,
                                  const juce::String& assetId, const juce::String& excluded)
{
    const auto found = users.find (assetId);
    if (found == users.end())
        return 0;
    const auto count = (int) found->second.size() - (int) found->second.count (excluded);
    return std::max (0, count);
}

int DependencyIndex::otherPatchCountForKit (const juce::String& kitId, const juce::String& patchId) const
{
    return countOthers (patchesByKit, kitId, patchId);
}

int DependencyIndex::otherKitCountForDrum (const juce::String& drumId, const juce::String& kitId) const
{
    return countOthers (kitsByDrum, drumId, kitId);
}
} // namespace tamzo::presets

tamzo::presets::DependencyIndex TamzoPresetManager::buildDependencyIndex() const
{
    namespace ids = StateTreeIds;
    tamzo::presets::DependencyIndex index;

    for (const auto& entry : factoryPresets)
        if (entry.presetId.isNotEmpty())
            tamzo::presets::addPatch (index, entry.presetId, entry.linkedKitId, entry.linkedSequenceId);

    tamzo::presets::forEachDocument (getUserPresetDirectory (PresetFileType::Patch), PresetFileType::Patch, true,
                                     [&index] (const juce::XmlElement& patch)
                                     {
                                         tamzo::presets::addPatch (index, patch.getStringAttribute (ids::presetId),
                                                                   patch.getStringAttribute (ids::linkedKitId),
                                                                   patch.getStringAttribute (ids::linkedSequenceId));
                                     });

    tamzo::presets::forEachDocument (getUserPresetDirectory (PresetFileType::Kit), PresetFileType::Kit, false,
                                     [&index] (const juce::XmlElement& kit)
                                     {
                                         const auto kitId = kit.getStringAttribute (ids::kitId);
                                         for (const auto* reference : kit.getChildWithTagNameIterator ("DrumRef"))
                                             tamzo::presets::addUser (index.kitsByDrum,
                                                                      reference->getStringAttribute (ids::drumId), kitId);
                                     });

    return index;
}
