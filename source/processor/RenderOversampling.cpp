#include "processor/RenderOversampling.h"

namespace tolva
{
const juce::StringArray renderOversamplingChoices { "Same", "8x", "16x" };

juce::String toText (RenderOversampling setting)
{
    return renderOversamplingChoices[(int) setting];
}

RenderOversampling renderOversamplingFromText (const juce::String& text) noexcept
{
    if (text == "8x")
        return RenderOversampling::x8;
    if (text == "16x")
        return RenderOversampling::x16;
    return RenderOversampling::same;
}

int renderOversamplingIndex (RenderOversampling setting, int liveIndex) noexcept
{
    switch (setting)
    {
        case RenderOversampling::x8:  return 3;
        case RenderOversampling::x16: return 4;
        case RenderOversampling::same: break;
    }
    return liveIndex;
}
}
