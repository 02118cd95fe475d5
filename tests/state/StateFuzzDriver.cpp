#include "state/StateFuzzDriver.h"

#include "state/ContentHash.h"
#include "state/StateInvariants.h"
#include "state/StateOutlineCheck.h"
#include "state/StateXml.h"

namespace tamzo::test
{
namespace
{
std::string prepareAndCheck (PLOVEKAudioProcessor& processor, const juce::ValueTree& tree, const char* road)
{
    if (! tree.isValid())
        return {};

    PLOVEKAudioProcessor::PreparedStateUpdate update;
    if (processor.prepareStateUpdate (tree, update).wasOk())
    {
        auto violation = describeUpdateViolation (update);
        if (! violation.empty())
            return std::string (road) + ": " + violation;
    }

    if (tamzo::presets::contentHash (tree).length() != 32)
        return std::string (road) + ": content hash";
    tamzo::presets::drumContentHash (tree);

    const auto kit = processor.canonicalKitStateForPersistence (tree);
    if (kit.isValid() && (kit.getNumChildren() != tamzo::numVoices || tamzo::presets::contentHash (kit).length() != 32))
        return std::string (road) + ": canonical kit";
    return {};
}
} // namespace

std::string wrapAsStateBlob (const void* data, size_t size)
{
    std::string blob ("VC2!");
    const auto length = (juce::uint32) size;
    for (int i = 0; i < 4; ++i)
        blob += (char) ((length >> (8 * i)) & 0xff);
    blob.append (static_cast<const char*> (data), size);
    blob += '\0';
    return blob;
}

std::string exerciseStateInput (PLOVEKAudioProcessor& processor, const void* data, size_t size, bool alsoSave)
{
    if (size > (size_t) std::numeric_limits<int>::max() / 2)
        return {};

    // A preset file: its bytes decoded as a file's text is.
    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto tree = tamzo::state::parseStateTree (text);
    // The library scan reads the same files for their outline alone: it must take and refuse them alike.
    if (const auto difference = tamzo::test::outlineDifference (tamzo::state::parseStateOutline (text), tree);
        ! difference.empty())
        return "file outline: " + difference;
    auto violation = prepareAndCheck (processor, tree, "file");
    if (! violation.empty())
        return violation;

    // A host blob, as given and with a well-formed header around the same bytes: read, and
    // restored into the processor.
    const auto wrapped = wrapAsStateBlob (data, size);
    for (const auto& blob : { std::string (static_cast<const char*> (data), size), wrapped })
    {
        if (auto xml = tamzo::state::readStateBlob (blob.data(), (int) blob.size()))
        {
            violation = prepareAndCheck (processor, tamzo::state::stateTreeFromXml (*xml), "blob");
            if (! violation.empty())
                return violation;
        }

        processor.setStateInformation (blob.data(), (int) blob.size());
        violation = describeLiveStateViolation (processor);
        if (! violation.empty())
            return "restored blob: " + violation;

    }

    if (alsoSave)
    {
        // Whatever was restored saves into a blob that reads back.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        if (tamzo::state::readStateBlob (saved.getData(), (int) saved.getSize()) == nullptr)
            return "saved blob does not read back";
    }

    return {};
}
} // namespace tamzo::test
