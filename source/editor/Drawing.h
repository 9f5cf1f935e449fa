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

/** The logo mark, as the editor's header shows it: centred on (38, 42) with a ring 25 px across
    and a halo 40 px across. A transform on `g` puts it anywhere at any size. */
void drawLogoMark (juce::Graphics& g);

/** The app's icon, `size` pixels square: the logo mark on the editor's dark, warmly lit ground,
    in a rounded square that leaves a small transparent margin. */
void drawAppIcon (juce::Graphics& g, float size);
}
