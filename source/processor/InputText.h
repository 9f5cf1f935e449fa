// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tolva
{
/** What every reader of text a user can be handed holds to, and how a message quotes such text.

    A value (a parameter's typed text, an attribute of a preset, a setting, a value in a host's
    state) is a few dozen characters at most. One of more than maximumValueLength characters is
    refused as damaged before anything reads it, so no reader spends its time on it. A message that
    quotes what it was given shows at most maximumQuotedLength characters of it and then "…", so a
    line of junk never turns into a line of 100 kB. Any thread. */
class InputText
{
public:
    /** The longest value any reader takes, in characters. */
    static constexpr int maximumValueLength = 256;

    /** The most characters of its input a message quotes. */
    static constexpr int maximumQuotedLength = 60;

    /** Fails with "a value of 900000 characters" when the text is longer than maximumValueLength. */
    static juce::Result checkValueLength (const juce::String& text);

    /** At most maximumQuotedLength characters of the text, then "…" when there was more. A control
        character shows as "?", so a quote never breaks its message's line. */
    static juce::String excerpt (const juce::String& text);

    /** The excerpt in straight double quotes, as the tool's and the presets' messages name a
        value, a name or an option they were given. */
    static juce::String quoted (const juce::String& text);
};
}
