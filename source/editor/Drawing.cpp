// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/Drawing.h"

#include "editor/Palette.h"

namespace tolva
{
juce::Font makeFont (float height, float kerning)
{
    // JUCE 7 has no FontOptions: this is its equivalent of a default-typeface font with the
    // given height, "Regular" style and kerning.
    return juce::Font (height).withTypefaceStyle ("Regular").withExtraKerningFactor (kerning);
}

void drawLed (juce::Graphics& g, juce::Rectangle<float> r, bool on, juce::Colour colour)
{
    if (on)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x38));
        g.fillRoundedRectangle (r.expanded (2.5f), 3.5f);
        g.setColour (colour);
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
        g.fillRoundedRectangle (r.withHeight (r.getHeight() * 0.4f).reduced (1.0f, 0.5f), 1.0f);
    }
    else
    {
        g.setColour (Palette::ledOff);
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
        g.drawRoundedRectangle (r.reduced (0.5f), 2.0f, 1.0f);
    }
}
}
