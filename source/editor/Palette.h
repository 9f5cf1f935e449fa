// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolva::Palette
{
// Every colour the editor draws with. All opaque; drawings that need less opacity say so.
inline const juce::Colour background { 0xff0c0b0a };
// Written as ARGB: ff is the alpha, then 12 red, 11 green and 10 blue.
inline const juce::Colour surface { 0xff121110 };
inline const juce::Colour outline { 0xff3a342d };
inline const juce::Colour divider { 0xff2a2622 };
// The three text tones darken in steps: their red falls from ec to a0 to 5f.
inline const juce::Colour textBright { 0xffece3d3 };
inline const juce::Colour textDim { 0xffa0978a };
inline const juce::Colour textFaint { 0xff5f5951 };
inline const juce::Colour accent { 0xffc9a46b };
inline const juce::Colour accentLight { 0xffe6c88e };
inline const juce::Colour hot { 0xffff5a1f };
inline const juce::Colour warn { 0xffffb020 };
inline const juce::Colour glow { 0xff3a2c1c };
inline const juce::Colour ledOff { 0xff4a4640 };
inline const juce::Colour knobLight { 0xff302d29 };
inline const juce::Colour knobDark { 0xff0d0c0b };
inline const juce::Colour knobRim { 0xffc9bfae };
// Darker than background, 08 against 0c in red, so a screen still stands out from it.
inline const juce::Colour screen { 0xff080706 };
}
