// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace tolva::host
{
/** Clicks the left mouse button at a point of the screen as a person's mouse does it: through the X
    server's test extension, so the window under the point, whichever program or plug-in owns it,
    gets the pointer's motion, the press and the release from the server itself. `between` runs after
    each of the three, so the host's message loop can deliver them. False when there is no display or
    it lacks the extension. */
bool clickOnScreen (juce::Point<int> position, const std::function<void()>& between);
}
