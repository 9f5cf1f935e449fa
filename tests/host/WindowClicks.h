// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace tolva::host
{
/** Clicks the left mouse button at a point of a window, as the X server would report a person's
    click: the motion, the press and the release go to the innermost window under that point (the
    window a plug-in's editor made inside the host's, whichever program owns it). The events are
    sent to that window alone, so tests running side by side on one display never click into each
    other's windows, even where their windows overlap; the shared pointer is only moved to the
    point, since the framework asks where it is. `between` runs after each event, so the host's
    message loop can deliver them. False when there is no display. */
bool clickInWindow (void* nativeWindow, juce::Point<int> position, const std::function<void()>& between);

/** How many windows the X server shows right under its root window with this title, whichever
    program made them: a plug-in's menus, which are windows of their own; 0 without a display. */
int shownTopLevelWindows (const char* title);
}
