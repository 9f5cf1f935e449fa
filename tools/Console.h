// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace tolva::cli
{
/** Prints "tolva: " and the message as one line on stderr. */
void printError (const juce::String& message);

/** Prints the text on stdout as it stands. */
void printOut (const juce::String& text);

/** The text in straight double quotes, as the tool's output names a file or a preset it made or
    used. An error that quotes what it was given quotes it through InputText::quoted instead, which
    shows at most the start of a long text. */
inline juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

/** A JSON object with these properties in this order, for the tool's --json output. */
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* result = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        result->setProperty (name, value);
    return juce::var (result);
}

/** A one-line progress bar on stderr, drawn only when stderr is a terminal; otherwise silent. */
class ProgressBar
{
public:
    explicit ProgressBar (const juce::String& label);
    ~ProgressBar();

    /** Redraws the bar for a fraction of 0 to 1 with a text after it ("3/10 files"), at most
        about ten times a second. */
    void update (double fraction, const juce::String& detail = {});

    /** Clears the bar's line, so a line printed next starts on a clean one; the next update
        draws the bar again. Called by the destructor too. */
    void finish();

    /** True when the bar is drawn at all: stderr is a terminal. */
    bool isEnabled() const noexcept { return enabled; }

private:
    juce::String label, lastDetail;
    bool enabled, drawn = false;
    juce::uint32 lastDrawMs = 0;
    int lastPercent = -1;
};
}
