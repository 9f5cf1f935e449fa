// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayAtoms.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace tolva::host
{
namespace
{
bool displayPrepared = false;

// The connection that keeps the atoms alive, held to the end of the process (volatile, so the compiler
// keeps a pointer that nothing reads and a leak checker sees the connection is still in use).
Display* volatile keptOpen = nullptr;
}

bool hasDisplay()
{
    return displayPrepared;
}

bool prepareDisplay()
{
    displayPrepared = false;
    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return false;

    auto* display = XOpenDisplay (name);

    if (display == nullptr)
        return false;

    // Interning an atom with only_if_exists false creates it for the lifetime of the server.
    const char* const names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN" };

    for (const auto* atom : names)
        XInternAtom (display, atom, False);

    // The connection stays open until the process ends: a server started without -noreset resets
    // when its last client leaves, and would forget the atoms again.
    XSync (display, False);
    keptOpen = display;
    displayPrepared = true;
    return true;
}
}
