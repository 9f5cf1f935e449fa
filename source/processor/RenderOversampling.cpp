// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/RenderOversampling.h"

namespace tolva
{
// The order must match the enum, because both conversions below cast between index and value: "8x"
// at index 1 is x8.
const juce::StringArray renderOversamplingChoices { "Same", "8x", "16x" };

juce::String toText (RenderOversampling setting)
{
    return renderOversamplingChoices[(int) setting];
}

RenderOversampling renderOversamplingFromText (const juce::String& text) noexcept
{
    // Case-sensitive, as saved; an unknown name (index -1) is "Same".
    const auto index = renderOversamplingChoices.indexOf (text);
    return index > 0 ? (RenderOversampling) index : RenderOversampling::same;
}

int renderOversamplingIndex (RenderOversampling setting, int liveIndex) noexcept
{
    // The fixed settings ignore the live index: 2^3 = 8 and 2^4 = 16. "Same" leaves the switch and
    // returns liveIndex unchanged.
    switch (setting)
    {
        case RenderOversampling::x8:  return 3;
        case RenderOversampling::x16: return 4;
        case RenderOversampling::same: break;
    }
    return liveIndex;
}
}
