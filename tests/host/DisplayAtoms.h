// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tolva::host
{
/** Makes sure the window-manager atoms that the framework's windows look up exist on the X display
    named by DISPLAY. A bare virtual X server has no window manager, and the framework reads these
    atoms once, when its window system starts: a window whose protocols are then set with a missing
    atom dies with BadAtom. Call it before the framework starts and before any plug-in is loaded.
    Returns false when there is no display to open. */
bool prepareDisplay();

/** Whether the last prepareDisplay found a display, so that windows can be opened. */
bool hasDisplay();
}
