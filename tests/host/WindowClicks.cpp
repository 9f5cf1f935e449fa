// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowClicks.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace tolva::host
{
bool clickInWindow (void* nativeWindow, juce::Point<int> position, const std::function<void()>& between)
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0 || nativeWindow == nullptr)
        return false;

    auto* display = XOpenDisplay (name);
    if (display == nullptr)
        return false;

    // Down to the innermost window under the point, with the point in its own coordinates.
    auto target = (Window) (juce::pointer_sized_uint) nativeWindow;
    int x = position.x, y = position.y;
    for (;;)
    {
        Window child = None;
        int childX = 0, childY = 0;
        if (! XTranslateCoordinates (display, target, target, x, y, &childX, &childY, &child) || child == None)
            break;

        XTranslateCoordinates (display, target, child, x, y, &childX, &childY, &child);
        target = child;
        x = childX;
        y = childY;
    }

    Window root = None, ignoredChild = None;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates (display, target, DefaultRootWindow (display), x, y, &rootX, &rootY, &ignoredChild);
    root = DefaultRootWindow (display);

    const auto send = [&] (int type, unsigned int state, long mask)
    {
        XEvent event {};
        if (type == EnterNotify)
        {
            event.xcrossing = { EnterNotify, 0, True, display, target, root, None, CurrentTime, x, y, rootX, rootY, NotifyNormal, NotifyAncestor, True, True, state };
        }
        else if (type == MotionNotify)
        {
            event.xmotion = { MotionNotify, 0, True, display, target, root, None, CurrentTime, x, y, rootX, rootY, state, NotifyNormal, True };
        }
        else
        {
            event.xbutton = { type, 0, True, display, target, root, None, CurrentTime, x, y, rootX, rootY, state, Button1, True };
        }

        XSendEvent (display, target, True, mask, &event);
        XSync (display, False);
        if (between != nullptr)
            between();
    };

    // The framework asks the server where the pointer is when a button goes down, to know whether
    // it is still over the button, so the pointer itself is put there too. That is all the shared
    // pointer is used for: the events go to this window alone.
    XWarpPointer (display, None, root, 0, 0, 0, 0, rootX, rootY);
    XSync (display, False);

    send (EnterNotify, 0, EnterWindowMask);
    send (MotionNotify, 0, PointerMotionMask);
    send (ButtonPress, 0, ButtonPressMask);
    send (ButtonRelease, Button1Mask, ButtonReleaseMask);

    XCloseDisplay (display);
    return true;
}

int shownTopLevelWindows (const char* title)
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return 0;

    auto* display = XOpenDisplay (name);
    if (display == nullptr)
        return 0;

    int count = 0;
    Window root = None, parent = None, *children = nullptr;
    unsigned int numChildren = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &numChildren))
    {
        for (unsigned int i = 0; i < numChildren; ++i)
        {
            // The framework sets titles as UTF-8 text, which XFetchName does not return.
            XWindowAttributes attributes {};
            XTextProperty windowName {};
            if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable
                && XGetWMName (display, children[i], &windowName) && windowName.value != nullptr)
                count += std::strcmp (reinterpret_cast<const char*> (windowName.value), title) == 0 ? 1 : 0;
            if (windowName.value != nullptr)
                XFree (windowName.value);
        }
        if (children != nullptr)
            XFree (children);
    }

    XCloseDisplay (display);
    return count;
}
}
