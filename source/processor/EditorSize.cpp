// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/EditorSize.h"

#include <cstdlib>

namespace tolva
{
namespace
{
    // A whole number of at most five digits, so it cannot overflow; nothing else, not even a sign or a space.
    std::optional<int> dimensionFromText (const juce::String& text)
    {
        if (text.isEmpty() || text.length() > 5 || ! text.containsOnly ("0123456789"))
            return {};

        return text.getIntValue();
    }
}

bool EditorSize::isValid() const noexcept
{
    // The ratio is 25 / 16: the height is within one pixel of width * 16 / 25.
    return width >= minimumWidth && width <= maximumWidth && height >= minimumHeight && height <= maximumHeight
        && std::abs (16 * width - 25 * height) <= 25;
}

juce::String EditorSize::toText() const
{
    return juce::String (width) + "x" + juce::String (height);
}

std::optional<EditorSize> EditorSize::fromText (const juce::String& text)
{
    const auto separator = text.indexOfChar ('x');
    if (separator < 0)
        return {};

    const auto width = dimensionFromText (text.substring (0, separator));
    const auto height = dimensionFromText (text.substring (separator + 1));
    if (! width || ! height)
        return {};

    const EditorSize size { *width, *height };
    if (! size.isValid())
        return {};

    return size;
}
}
