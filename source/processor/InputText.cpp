// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/InputText.h"

namespace tolva
{
// Limits how much of a text from outside gets handled or repeated: one check refuses overlong
// values, and the excerpt, which the quoting wraps, cuts what a message shows.
juce::Result InputText::checkValueLength (const juce::String& text)
{
    // One pass to count: a long text is measured once, and nothing else is done with it.
    const auto length = text.length();
    if (length <= maximumValueLength)
        return juce::Result::ok();

    return juce::Result::fail ("a value of " + juce::String (length) + " characters");
}

juce::String InputText::excerpt (const juce::String& text)
{
    juce::String shown;
    // Four bytes is the most UTF-8 needs for one character, so sixty take at most 240.
    shown.preallocateBytes ((size_t) maximumQuotedLength * 4 + 4);

    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // Tested only while another character remains, so a text of exactly 60 comes back whole,
        // without the ellipsis.
        if (count == maximumQuotedLength)
            return shown + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

        const auto c = *p;
        shown += (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029) ? (juce::juce_wchar) '?' : c;
        ++count;
    }

    return shown;
}

juce::String InputText::quoted (const juce::String& text)
{
    return "\"" + excerpt (text) + "\"";
}
}
