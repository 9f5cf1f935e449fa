// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolva
{
/** The only place the editor makes a font: the platform's default sans-serif, "Regular", at
    `height` pixels with the given kerning factor. A new font on every call. */
juce::Font makeFont (float height, float kerning);

/** The small square indicator of toggles and the model selector: lit with a halo and a sheen,
    or unlit with a dark rim. */
void drawLed (juce::Graphics& g, juce::Rectangle<float> r, bool on, juce::Colour colour);
}
