// SPDX-License-Identifier: GPL-3.0-or-later
#include "PointerClicks.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace tolva::host
{
// Opens a display connection of its own for one click and closes it before returning. The motion,
// press and release go out in that order, each finished before the next starts.
bool clickOnScreen (juce::Point<int> position, const std::function<void()>& between)
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return false;

    auto* display = XOpenDisplay (name);
    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const auto available = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != False;

    if (available)
    {
        // XSync returns once the server has handled the request, so the callback runs with the
        // event already generated.
        const auto step = [&] (auto fake)
        {
            fake();
            XSync (display, False);
            if (between != nullptr)
                between();
        };

        // Screen -1 means the one the pointer is on. The button events carry no position, so the
        // motion must come first.
        step ([&] { XTestFakeMotionEvent (display, -1, position.x, position.y, CurrentTime); });
        step ([&] { XTestFakeButtonEvent (display, 1, True, CurrentTime); });
        step ([&] { XTestFakeButtonEvent (display, 1, False, CurrentTime); });
    }

    XCloseDisplay (display);
    return available;
}
}
