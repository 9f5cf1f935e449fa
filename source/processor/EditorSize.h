// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tolva
{
/** A size of the editor's window in pixels, as a person chose it: kept with each instance's saved
    state and, for new instances, in the user's settings. Only a size the window can take is valid:
    600 x 384 to 2000 x 1280 and on the design's 1000 x 640 ratio, the height within a pixel of
    width / 1.5625 (the window's constrainer rounds it to the nearest pixel). */
struct EditorSize
{
    static constexpr int minimumWidth = 600, minimumHeight = 384;
    static constexpr int maximumWidth = 2000, maximumHeight = 1280;
    static constexpr int defaultWidth = 1000, defaultHeight = 640;

    int width = defaultWidth, height = defaultHeight;

    /** Inside the limits and on the ratio. */
    bool isValid() const noexcept;

    /** "1250x800", as the state and the settings file hold it. */
    juce::String toText() const;

    /** The size a text such as "1250x800" names (digits, "x", digits, nothing else), when it is a
        valid one; nothing for any other text. */
    static std::optional<EditorSize> fromText (const juce::String& text);

    bool operator== (const EditorSize& other) const noexcept { return width == other.width && height == other.height; }
    bool operator!= (const EditorSize& other) const noexcept { return ! operator== (other); }
};
}
