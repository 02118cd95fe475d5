/*
 * Checks that a state's root element can be read from text without parsing what follows its start
 * tag. Each row gives a text and the kitId expected from it, or null where the text must be
 * refused.
 */
#include "state/StateXml.h"

#include <gtest/gtest.h>

namespace
{
TEST (StateRootElement, OnlyTheRootStartTagIsCheckedAndRead)
{
    // Damage after the start tag is accepted, damage inside it is not. A document type is refused
    // even though it defines the entity used.
    const struct
    {
        const char* what;
        const char* text;
        const char* kitId;  // null: refused
    } cases[] = {
        { "plain", "<PLOVEKState kitId=\"a\"><Voice index=\"0\"/></PLOVEKState>", "a" },
        { "declaration and comment", "<?xml version=\"1.0\"?>\r\n<!-- c --><PLOVEKState kitId='b'/>", "b" },
        { "entities", "<PLOVEKState kitId=\"&lt;&#65;&gt;\"/>", "<A>" },
        { "broken after the start tag", "<PLOVEKState kitId=\"c\"><Voice", "c" },
        { "document type", "<!DOCTYPE x [<!ENTITY e \"d\">]><PLOVEKState kitId=\"&e;\"/>", nullptr },
        { "unknown entity", "<PLOVEKState kitId=\"&e;\"/>", nullptr },
        { "unterminated start tag", "<PLOVEKState kitId=\"e\"", nullptr },
        { "unquoted value", "<PLOVEKState kitId=e/>", nullptr },
        { "not XML", "kitId=\"f\"", nullptr },
        { "empty", "", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto root = tamzo::state::parseStateXmlRootElement (c.text);
        if (c.kitId == nullptr)
        {
            EXPECT_EQ (root, nullptr);
            continue;
        }
        // Fatal, because the pointer is dereferenced next.
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "PLOVEKState");
        EXPECT_EQ (root->getStringAttribute ("kitId"), juce::String::fromUTF8 (c.kitId));
        // Even the plain row, which contains a Voice, yields no children.
        EXPECT_EQ (root->getNumChildElements(), 0);
    }
}
} // namespace
