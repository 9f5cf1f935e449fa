// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolva::host
{
/** What the X server shows of a window and the windows inside it (a plug-in's editor embedded in the
    host's), as an RGB image of the window's size; an invalid image when there is no display or the
    window is not on screen. Parts that other windows hide show those windows. */
juce::Image windowPixels (void* nativeWindow);
}
