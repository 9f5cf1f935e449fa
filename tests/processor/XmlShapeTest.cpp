// SPDX-License-Identifier: GPL-3.0-or-later
// The shape XML text must have before the framework's XML reader sees it.
#include "processor/XmlShape.h"

#include <gtest/gtest.h>

using tolva::InputText;
using tolva::XmlShape;

namespace
{
juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (piece, times);
}

// Adds three tags of its own, the declaration, the root's start and its end, which the tag counts
// in the cases below have to include.
juce::String inRoot (const juce::String& inside)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root a=\"1\">" + inside + "</Root>\n";
}

juce::String withValue (const juce::String& value)
{
    return "<Root v=\"" + value + "\"/>";
}

juce::String withAttributes (int count)
{
    juce::String text = "<Root";
    // Numbering the names a0, a1 and so on keeps them distinct, so no attribute is a duplicate.
    for (int i = 0; i < count; ++i)
        text << " a" << i << "=\"1\"";
    return text + "/>";
}
}

// Each limit holds at its edge: one more than it allows is refused, naming what it found, and
// anything short of it is left to the reader.
TEST (XmlShape, EveryLimitHoldsAtItsEdge)
{
    // The inputs follow this constant, but the expected messages spell out 257, one more than a
    // limit of 256. Changing the limit means changing those texts as well.
    const auto longest = InputText::maximumValueLength;
    // A null refusal means the text must pass; otherwise it is a part of the expected message. The
    // full wording is spelled out once for several of the refusals, and shorter pieces serve for
    // the rest.
    struct Case { juce::String text; const char* refusal; const char* what; };
    // The cases come mostly in pairs, at the limit and one past it. With references the raw text
    // is much longer than the value: 256 times "&#x39;" is 1536 characters but counts as 256, so
    // it passes. White space counts inside quotes, where 900 spaces and two digits make 902, but
    // not between tags, where 10000 characters of it pass. For tags, 3 from the wrapper and 97
    // children make 100, and a 98th child makes 101.
    const Case cases[] = {
        { withValue (repeated ("7", longest)), nullptr, "a value of the longest length" },
        { withValue (repeated ("7", longest + 1)), "it is damaged (a value of 257 characters)", "one character more" },
        { withValue (repeated ("&#x39;", longest)), nullptr, "references count as the character each stands for" },
        { withValue (repeated ("&quot;", longest + 1)), "a value of 257 characters", "and count towards the length" },
        { withValue (repeated (" ", 900) + "12"), "a value of 902 characters", "white space inside a value counts" },
        { "<Root " + repeated ("n", longest) + "=\"1\"/>", nullptr, "a name of the longest length" },
        { "<Root " + repeated ("n", longest + 1) + "=\"1\"/>", "it is damaged (a name of 257 characters)", "an attribute's name" },
        { "<" + repeated ("r", longest + 1) + "/>", "a name of 257 characters", "an element's name" },
        { inRoot (repeated ("<a/>", 97)), nullptr, "100 tags: declaration, root, 97 children, end tag" },
        { inRoot (repeated ("<a/>", 98)), "it is damaged (more than 100 tags)", "one tag more" },
        { inRoot (repeated ("<!-- c -->", 98)), "more than 100 tags", "comments are tags too" },
        { withAttributes (100), nullptr, "100 attributes" },
        { withAttributes (101), "it is damaged (more than 100 attributes)", "one attribute more" },
        { inRoot (repeated ("x", longest)), nullptr, "text between tags of the longest length" },
        { inRoot (repeated ("x", longest + 1)), "a value of 257 characters", "text between tags is a value too" },
        { inRoot (repeated (" \n", 5000)), nullptr, "white space between tags is no value, however long" },
        { inRoot ("<![CDATA[" + repeated ("x", longest + 1) + "]]>"), "a value of 257 characters", "a CDATA section is a value" },
    };

    for (const auto& c : cases)
    {
        const auto result = XmlShape().check (c.text);
        // A passing result has an empty message, so a case that should be refused but passes fails
        // in the other branch as well.
        if (c.refusal == nullptr)
            EXPECT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
        else
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << c.what << ": " << result.getErrorMessage();
    }
}

// The shapes that send the reader astray are refused wherever the reader would meet them; junk and
// files cut short are left to the reader, which refuses them at once.
TEST (XmlShape, RefusesWhatSendsTheReaderAstrayAndLeavesJunkToIt)
{
    struct Case { juce::String text; const char* refusal; const char* what; };
    // The two UTF-8 cases give their length in bytes, 17 and 14, which covers the whole literal.
    // Byte f0 announces a sequence of four and e2 one of three, and neither gets the continuation
    // bytes it needs. Dropping eight characters in the CDATA case removes the closing root tag and
    // its newline, so the text ends inside the section. The cases that must pass stay within the
    // other limits: 90 open elements and the root make 91 tags, and the value cut short has 200
    // characters. The 500 brackets after the root would exceed the tag limit if they were counted.
    const Case cases[] = {
        { "<?xml version=\"1.0\"?><Root/>", nullptr, "the declaration at the start" },
        { "  \n<?xml version=\"1.0\"?><Root/>", nullptr, "after white space" },
        { "<!-- c --><?xml version=\"1.0\"?><Root/>", "it is damaged (a processing instruction)", "after anything else" },
        { "<?xml version=\"1.0\"?><?other?><Root/>", "a processing instruction", "a second one" },
        { inRoot ("<?p?>x"), "a processing instruction", "before text, where the reader loops for ever" },
        { "<Root <?p?> a=\"1\"/>", "a processing instruction", "inside a tag" },
        { "<!DOCTYPE r [<!ENTITY a \"&a;&a;\">]><Root v=\"&a;\"/>", "it is damaged (a document type)", "a document type" },
        { inRoot ("<!-- " + repeated ("x", 1000)), "it is not XML (a comment that is never closed)", "an unclosed comment" },
        { "<Root <!-- never", "a comment that is never closed", "inside a tag" },
        { inRoot ("<![CDATA[" + repeated ("x", 100)).dropLastCharacters (8), "it is not XML (a CDATA section that is never closed)",
          "an unclosed CDATA section" },
        { "<Root>" + repeated ("<a>", 50) + "</" + repeated ("x", 100), "it is not XML (an end tag that is never closed)",
          "an end tag that never closes, which every open element would search for" },
        { withValue ("&unknown;"), "it is not XML (an & that starts no character reference)", "an entity XML does not know" },
        { withValue ("a & b"), "an & that starts no character reference", "a bare &" },
        { withValue ("&#x;"), "starts no character reference", "no digits" },
        { withValue ("&#x123456789;"), "starts no character reference", "too many digits" },
        { withValue ("&#12a;"), "starts no character reference", "a letter among decimal digits" },
        { withValue ("&#x"), "starts no character reference", "at the very end" },
        { withValue ("&amp;&QUOT;&apos;&lt;&Gt;&#233;&#x1F600;"), nullptr, "the references the reader knows, in any case" },
        { inRoot ("a &amp; b &#10;"), nullptr, "references in text" },
        { juce::String::fromUTF8 ("<Root v=\"\xf0\xf0\xf0\xf0 \"/>", 17), "it is not XML (it is not UTF-8 text)",
          "bytes that are no UTF-8, which the reader would step past the end of" },
        { juce::String::fromUTF8 ("<Root v=\"1\"/>\xe2", 14), "it is not UTF-8 text", "a sequence cut short at the end" },
        { "not XML at all", nullptr, "junk: the reader refuses it at once" },
        { "", nullptr, "nothing" },
        { "<Root a=\"1\" b=", nullptr, "cut short inside a tag" },
        { "<Root a=\"" + repeated ("x", 200), nullptr, "cut short inside a value" },
        { "<Root>" + repeated ("<a>", 90), nullptr, "elements never closed, no more than the tags allowed" },
        { "<Root a=\"1\" /> trailing " + repeated ("<", 500), nullptr, "what follows the root is never read" },
        { "<Root a=\"x\" junk <b/>", nullptr, "a tag the reader gives up on" },
    };

    for (const auto& c : cases)
    {
        // A new checker with default limits for each case, so no result can depend on the text
        // before it.
        const auto result = XmlShape().check (c.text);
        if (c.refusal == nullptr)
            EXPECT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
        else
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << c.what << ": " << result.getErrorMessage();
    }
}

// A file that keeps a long blob in one value may take it, but only as plain text: a value with
// character references is held to the usual bound whatever the limit.
TEST (XmlShape, ALongPlainValueNeedsItsOwnLimit)
{
    XmlShape shape;
    // Raises the limit for plain values alone; the bound for values with references stays where it
    // was.
    shape.maximumPlainValueLength = 4096;

    // The piece has four characters, so 1000 of them make 4000, within 4096.
    EXPECT_TRUE (shape.check (withValue (repeated ("QUJD", 1000))).wasOk());
    // 1025 pieces make 4100 characters, the first multiple of four above 4096.
    EXPECT_TRUE (shape.check (withValue (repeated ("QUJD", 1025))).getErrorMessage().contains ("a value of 4100 characters"));
    // The reference counts as one character, so the value has 301. That is far below 4096, yet
    // refused, because a single reference brings back the limit of 256.
    EXPECT_TRUE (shape.check (withValue ("&amp;" + repeated ("x", 300))).getErrorMessage().contains ("a value of 301 characters"));
    // The same 4000 characters that passed above fail here, which shows that the longer limit has
    // to be asked for on each checker.
    EXPECT_TRUE (XmlShape().check (withValue (repeated ("QUJD", 1000))).failed()) << "the default limit is the usual bound";
}
