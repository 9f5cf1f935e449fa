// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/InputText.h"

namespace tolva
{
/** The shape XML text must have before the framework's XML reader is handed it, judged in one
    pass over the text.

    That reader is fast on the files TOLVA writes, but some shapes send it astray: it reads nested
    elements by recursion (a few tens of thousands of them run it off its stack); it loops for ever
    on a processing instruction followed by text inside an element; an entity of a document type
    can make it copy text into itself until memory runs out; it builds a value from character
    references one character at a time, copying the whole value each time, so 150,000 of them take
    seconds; every attribute name goes into a process-wide pool kept sorted, so 60,000 names move
    the pool 60,000 times; and an end tag that never closes makes every open element search the rest
    of the text again. Every check follows that reader's own steps through the text, so it sees the
    elements, attributes and values the reader would see, and refuses the text when

    - it is not valid UTF-8 (the reader would step past the end of a sequence cut short);
    - it has a document type, or a processing instruction other than a declaration at its start;
    - it has more tags (elements, end tags, comments, CDATA sections and the declaration) or more
      attributes than the limits below;
    - a name has more than InputText::maximumValueLength characters, or a value (an attribute's,
      an element's text or a CDATA section) has more, counting a character reference as the one
      character it stands for;
    - a comment, a CDATA section or an end tag is never closed;
    - an "&" starts no character reference (&amp; &quot; &apos; &lt; &gt;, &#NNN; or &#xHHHH;).

    Anything else is left to the reader, junk included: it reads a broken file quickly and says
    so. A text this passes takes the reader time in proportion to its length. Any thread. */
class XmlShape
{
public:
    /** The most tags a text may have. */
    int maximumTags = 100;

    /** The most attributes in the whole text. */
    int maximumAttributes = 100;

    /** The longest value that holds no character reference. The reader copies such a value in one
        piece, so a file that keeps a long blob in one value (the standalone app's settings keep the
        effect's state that way) may raise it; a value with references is always held to
        InputText::maximumValueLength. */
    int maximumPlainValueLength = InputText::maximumValueLength;

    /** Ok, or what in the text is refused, in a few words: "it is damaged (a value of 900000
        characters)", "it is not XML (a comment that is never closed)". */
    juce::Result check (const juce::String& text) const;
};
}
