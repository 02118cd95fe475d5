#include "library/PropertyList.h"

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
    juce::XmlDocument doc (text);
    doc.setEmptyTextElementsIgnored (false);
    auto root = doc.getDocumentElement();

    if (root == nullptr || ! root->hasTagName ("plist"))
        return {};

    if (auto* first = root->getFirstChildElement())
        return parseValue (*first, 0);

    return {};
}
} // namespace tamzo::plist
