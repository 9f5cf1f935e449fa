// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/XmlShape.h"

#include <cstring>

namespace tolva
{
namespace
{
    using Pointer = juce::String::CharPointerType;

    // A refusal of the text's shape comes back as a finished Result, while notXml() gives only the
    // message, so that check() can wrap it itself and refuse() needs an overload for each form.
    juce::Result damaged (const juce::String& what) { return juce::Result::fail ("it is damaged (" + what + ")"); }
    juce::String notXml (const juce::String& what) { return "it is not XML (" + what + ")"; }

    /** A character of a tag's or an attribute's name, as the framework's reader takes them. */
    bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        // One bit for each character code below 160: c >> 5 picks one of the five words and c & 31
        // the bit in it, so code 65 looks at word 2, bit 1. The bound of 160 below is five words
        // of 32 bits and must change with the table.
        static const juce::uint32 legal[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

        if ((int) c < 160)
            return (legal[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0;

        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    /** One walk through a text, step by step as the framework's XmlDocument reads it, counting what
        it would make instead of making it. Each step mirrors the reader's function of the same name;
        the reader's recursion into child elements is a depth count here. */
    class Walk
    {
    public:
        Walk (const XmlShape& shapeToCheck, const juce::String& text) : shape (shapeToCheck), input (text.getCharPointer()) {}

        juce::Result run()
        {
            // Empty text has no shape to refuse, so judging it is left to the reader.
            if (input.isEmpty())
                return juce::Result::ok();

            // Passes white space, comments and a declaration before the root. The declaration is
            // accepted in this first call only, because the call clears atStart.
            skipNextWhiteSpace();
            if (refused())
                return result;

            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
                return damaged ("a document type");

            // Only a root with children to come starts the loop. Without one, or with a root that
            // closes itself, the depth is 0 and whatever follows is not looked at.
            auto depth = readNextElement() == Element::open ? 1 : 0;

            // readChildElements, for every open element at once.
            while (depth > 0 && ! refused())
            {
                // White space in front of text belongs to the value, so the position is kept for
                // readText() to start from: "  ab" counts as four characters, not two.
                const auto preWhiteSpaceInput = input;
                skipNextWhiteSpace();
                if (refused() || outOfData)
                    break;

                if (*input == '<')
                {
                    // The end tag's name is not compared with the open element's: whichever end
                    // tag comes next closes the innermost element.
                    if (input[1] == '/')
                    {
                        // Unclosed, every open element would search the rest of the text for it.
                        countTag();
                        // The index counts from the "<", so for "</a>" it is 3 and the walk moves
                        // on four characters, past the ">".
                        const auto closeTag = input.indexOf ((juce::juce_wchar) '>');
                        if (closeTag < 0)
                            refuse (notXml ("an end tag that is never closed"));
                        else
                            input += closeTag + 1;
                        --depth;
                        continue;
                    }

                    // This has to come before readNextElement(), which would find no name after
                    // the "<" and end the parent's children.
                    if (input[1] == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                    {
                        countTag();
                        readCData();
                        continue;
                    }

                    // Only an open element deepens the walk: after "<a>" the depth is 1, "<b/>"
                    // leaves it at 1 and "<c>" makes it 2. Where there is no element, the parent's
                    // children end as if its end tag had been read.
                    switch (readNextElement())
                    {
                        case Element::none: --depth; break;
                        case Element::closed: break;
                        case Element::open: ++depth; break;
                    }
                    continue;
                }

                input = preWhiteSpaceInput;
                readText();
            }

            // Text that runs out with elements still open is not refused for that; the result is
            // still ok unless a step refused something.
            return result;
        }

    private:
        enum class Element
        {
            none,   // no element here: the reader returns nothing, and its parent's children end
            closed, // an empty element ("/>"), or one whose tag the reader gave up on
            open    // an element whose children follow
        };

        bool refused() const noexcept { return result.failed(); }

        // The first reason is kept and later ones are dropped, so a step may go on checking after
        // a refusal without changing what is reported.
        void refuse (const juce::Result& reason)
        {
            if (! refused())
                result = reason;
        }

        void refuse (const juce::String& reason) { refuse (juce::Result::fail (reason)); }

        // The limit itself is allowed: with a maximum of 100, the hundredth tag passes and the
        // next one is refused. Comments and end tags are counted before their closing marks are
        // searched for.
        void countTag()
        {
            if (++tags > shape.maximumTags)
                refuse (damaged ("more than " + juce::String (shape.maximumTags) + " tags"));
        }

        void checkName (int length)
        {
            if (length > InputText::maximumValueLength)
                refuse (damaged ("a name of " + juce::String (length) + " characters"));
        }

        // The shape can raise the limit for plain values but not lower it: a
        // maximumPlainValueLength of 10 still allows InputText::maximumValueLength characters. A
        // single reference in the value brings back the lower limit.
        void checkValue (int length, bool holdsReferences)
        {
            const auto longest = holdsReferences ? InputText::maximumValueLength
                                                 : juce::jmax (InputText::maximumValueLength, shape.maximumPlainValueLength);
            if (length > longest)
                refuse (damaged ("a value of " + juce::String (length) + " characters"));
        }

        // Takes one character. At the terminating null it steps back, so the input stays on the
        // null and further reads find it again instead of running past the end.
        juce::juce_wchar readNextChar() noexcept
        {
            const auto c = input.getAndAdvance();
            if (c == 0)
            {
                outOfData = true;
                --input;
            }
            return c;
        }

        // Works on a copy of the position, so the caller decides when the input moves. The length
        // is in characters, not bytes, and is 0 when there is no name here.
        Pointer findEndOfName (Pointer p, int& length) const noexcept
        {
            length = 0;
            while (isNameCharacter (*p))
                ++p, ++length;
            return p;
        }

        // At "<!--": counts the tag and moves past the comment, or refuses one that never closes. False,
        // and nothing moved, anywhere else.
        bool skipComment()
        {
            // The order matters: each test runs only when the one before it matched, so a text
            // that ends after "<" is not read past its null.
            if (! (input[0] == '<' && input[1] == '!' && input[2] == '-' && input[3] == '-'))
                return false;

            countTag();
            // The opening mark is passed before the search, so its own dashes cannot serve as the
            // end: "<!-->" is still an unclosed comment.
            input += 4;
            const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));
            if (closeComment < 0)
                refuse (notXml ("a comment that is never closed"));
            else
                input += closeComment + 3;
            // True also when the comment was refused, so callers have to look at refused() before
            // they go on.
            return true;
        }

        // White space, comments and processing instructions, which the reader skips wherever it
        // skips white space, inside tags too.
        void skipNextWhiteSpace()
        {
            // Goes round again after each comment or declaration, since more white space or
            // another comment may follow it.
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
                {
                    outOfData = true;
                    break;
                }

                if (*input == '<')
                {
                    if (skipComment())
                    {
                        if (refused())
                            return;
                        atStart = false;
                        continue;
                    }

                    if (input[1] == '?')
                    {
                        // Followed by text inside an element, one makes the reader loop for ever.
                        if (! atStart)
                            return refuse (damaged ("a processing instruction"));

                        countTag();
                        atStart = false;
                        input += 2;
                        const auto closeBracket = input.indexOf (juce::CharPointer_ASCII ("?>"));
                        // A declaration that never ends is treated as the end of the text, not as
                        // a refusal.
                        if (closeBracket < 0)
                        {
                            outOfData = true;
                            break;
                        }

                        input += closeBracket + 2;
                        continue;
                    }
                }

                break;
            }

            // Even a call that skipped nothing ends the start of the text, so a later "<?" is
            // refused.
            atStart = false;
        }

        // "&" and what follows; false when it is refused.
        bool readEntity()
        {
            ++input;

            // The semicolon is part of each name, so "&ampx" does not match, and case is ignored,
            // so "&AMP;" does.
            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = (int) std::strlen (name);
                if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
                {
                    input += length;
                    return true;
                }
            }

            if (*input == '#')
            {
                ++input;
                const auto hex = *input == 'x' || *input == 'X';
                if (hex)
                    ++input;

                // Only the form is checked; the character's number is never worked out, which is
                // why a decimal digit simply gives 0. "&#x41;" has two digits and passes, "&#;"
                // has none and is refused, and a ninth hex or thirteenth decimal digit ends the
                // loop short of the semicolon. The terminating null is no digit, so it ends the
                // loop too.
                int digits = 0;
                for (; *input != ';'; ++input)
                {
                    const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*input)
                                           : (*input >= '0' && *input <= '9' ? 0 : -1);
                    if (digit < 0 || ++digits > (hex ? 8 : 12))
                        break;
                }

                if (*input == ';' && digits > 0)
                {
                    ++input;
                    return true;
                }
            }

            refuse (notXml ("an & that starts no character reference"));
            return false;
        }

        // Expects the input on the opening quote, which readNextElement() has checked. Only the
        // same kind of quote ends the value, so an apostrophe inside double quotes is ordinary
        // text. A reference counts as one character: "a&lt;b" has a length of 3 and is held to the
        // limit for values with references.
        void readQuotedString()
        {
            const auto quote = readNextChar();
            int length = 0;
            bool references = false;

            while (! outOfData && ! refused())
            {
                // Finds the closing quote of an empty value, or one that comes straight after a
                // reference; the inner loop finds it after plain characters.
                const auto c = readNextChar();
                if (c == quote)
                    break;

                --input;

                if (c == '&')
                {
                    if (readEntity())
                        ++length, references = true;
                    continue;
                }

                bool closed = false;
                for (;;)
                {
                    const auto character = *input;
                    if (character == quote)
                    {
                        ++input;
                        closed = true;
                        break;
                    }
                    // Leaves the "&" in place for the outer loop to read as a reference.
                    if (character == '&')
                        break;
                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }
                    ++input;
                    ++length;
                }

                if (closed)
                    break;
            }

            checkValue (length, references);
        }

        // Reads a start tag with its attributes and leaves the input behind it; the children are
        // left to run(). When an attribute is malformed the element counts as closed, and the walk
        // goes on from where the tag broke off.
        Element readNextElement()
        {
            skipNextWhiteSpace();
            if (refused() || outOfData || *input != '<')
                return Element::none;

            ++input;
            int length = 0;
            auto endOfToken = findEndOfName (input, length);

            // A name may be set off from its "<", so "< a>" is the element a; with no name after
            // the white space either, there is no element.
            if (endOfToken == input)
            {
                skipNextWhiteSpace();
                if (refused())
                    return Element::none;
                endOfToken = findEndOfName (input, length);
                if (endOfToken == input)
                    return Element::none;
            }

            checkName (length);
            countTag();
            input = endOfToken;

            while (! refused())
            {
                skipNextWhiteSpace();
                if (refused())
                    break;

                const auto c = *input;
                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Element::closed;
                }

                if (c == '>')
                {
                    ++input;
                    return Element::open;
                }

                if (! isNameCharacter (c))
                    break;

                const auto attributeNameEnd = findEndOfName (input, length);
                checkName (length);
                input = attributeNameEnd;
                skipNextWhiteSpace();
                // White space may stand on both sides of the "=". The character read here is used
                // up even when it is something else.
                if (refused() || readNextChar() != '=')
                    break;

                skipNextWhiteSpace();
                if (refused() || (*input != '"' && *input != '\''))
                    break;

                // Counted over the whole text, not for each element. The value of the attribute
                // that exceeds the limit is not read.
                if (++attributes > shape.maximumAttributes)
                    refuse (damaged ("more than " + juce::String (shape.maximumAttributes) + " attributes"));
                else
                    readQuotedString();
            }

            return Element::closed;
        }

        void readCData()
        {
            // The nine characters of "<![CDATA[", which run() has already matched.
            input += 9;
            int length = 0;

            for (;;)
            {
                const auto c = *input;
                if (c == 0)
                    return refuse (notXml ("a CDATA section that is never closed"));

                // A lone "]" is content; only the three characters together end the section.
                if (c == ']' && input[1] == ']' && input[2] == '>')
                {
                    input += 3;
                    break;
                }

                ++input;
                ++length;
            }

            // An "&" in a CDATA section stands for itself, so the limit for plain values applies.
            checkValue (length, false);
        }

        // A run of text between tags; white space alone is no value.
        void readText()
        {
            // One value may span comments and references: "ab<!--x-->cd" counts as four
            // characters, because the length is not reset at the comment.
            int length = 0;
            bool references = false, content = false;

            while (! refused())
            {
                const auto c = *input;

                if (c == '<')
                {
                    if (skipComment())
                        continue; // the loop ends on a refusal
                    // Any other "<" ends the run and stays unread for run() to interpret.
                    break;
                }

                if (c == 0)
                {
                    outOfData = true;
                    break;
                }

                if (c == '&')
                {
                    if (readEntity())
                        ++length, references = true, content = true;
                    continue;
                }

                for (;; ++input)
                {
                    const auto next = *input;
                    if (next == '<' || next == '&' || next == 0)
                        break;

                    // White space counts towards the length even though it does not make the run a
                    // value by itself.
                    ++length;
                    content = content || ! juce::CharacterFunctions::isWhitespace (next);
                }
            }

            if (content)
                checkValue (length, references);
        }

        // A reference, and the input below points into the caller's string without copying it, so
        // both must outlive the walk. They do in check(), where the walk is a temporary.
        const XmlShape& shape;
        Pointer input;
        juce::Result result = juce::Result::ok();
        // Once set, outOfData stays set for the rest of the walk.
        bool outOfData = false, atStart = true;
        int tags = 0, attributes = 0;
    };
}

juce::Result XmlShape::check (const juce::String& text) const
{
    // The reader steps over a character by the length its first byte claims, so a sequence cut
    // short would take it past the end of the text; text from a file or a host may be any bytes.
    // (The bytes are counted as bytes: the string's own count decodes them first.)
    const auto* bytes = text.toRawUTF8();
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes)))
        return juce::Result::fail (notXml ("it is not UTF-8 text"));

    // Each check makes a new walk, so the counts start at zero and nothing is kept in the shape
    // between calls.
    return Walk (*this, text).run();
}
}
