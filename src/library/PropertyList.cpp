#include "library/PropertyList.h"

#include "state/StateXml.h"

namespace tamzo::plist
{
namespace
{
constexpr int maxDepth = 64;

juce::var parseValue (const juce::XmlElement& e, int depth)
{
    if (depth > maxDepth)
        return {};

    const auto tag = e.getTagName();

    if (tag == "dict")
    {
        auto* object = new juce::DynamicObject();
        juce::var result (object);
        juce::String pendingKey;
        bool haveKey = false;

        for (auto* child : e.getChildIterator())
        {
            if (child->hasTagName ("key"))
            {
                pendingKey = child->getAllSubText();
                haveKey = true;
            }
            else if (haveKey)
            {
                object->setProperty (pendingKey, parseValue (*child, depth + 1));
                haveKey = false;
            }
        }
        return result;
    }

    if (tag == "array")
    {
        juce::Array<juce::var> items;
        for (auto* child : e.getChildIterator())
            items.add (parseValue (*child, depth + 1));
        return items;
    }

    const auto text = e.getAllSubText().trim();

    if (tag == "integer")
        return (juce::int64) text.getLargeIntValue();
    if (tag == "real")
        return text.getDoubleValue();
    if (tag == "true")
        return true;
    if (tag == "false")
        return false;
    if (tag == "string" || tag == "date")
        return e.getAllSubText();
    if (tag == "data")
    {
        juce::MemoryOutputStream decoded;
        juce::String compact;
        for (auto c : text)
            if (! juce::CharacterFunctions::isWhitespace (c))
                compact << juce::String::charToString (c);

        if (! juce::Base64::convertFromBase64 (decoded, compact))
            return {};
        return decoded.getMemoryBlock();
    }

    return {};
}
} // namespace

juce::var parse (const juce::String& text)
{
    // Host preset files come from anywhere: they pass the same size and depth checks as state
    // documents. The plist document type names a public DTD and declares nothing, so it is dropped.
    auto body = text;
    const auto doctype = body.indexOf ("<!DOCTYPE");
    if (doctype >= 0)
    {
        const auto end = body.indexOfChar (doctype, '>');
        if (end < 0 || body.substring (doctype, end).containsChar ('['))
            return {};
        body = body.substring (0, doctype) + body.substring (end + 1);
    }

    if (! tamzo::state::isAcceptableStateDocument (body))
        return {};

    juce::XmlDocument doc (body);
    doc.setEmptyTextElementsIgnored (false);
    auto root = doc.getDocumentElement();

    if (root == nullptr || ! root->hasTagName ("plist"))
        return {};

    if (auto* first = root->getFirstChildElement())
        return parseValue (*first, 0);

    return {};
}
} // namespace tamzo::plist
