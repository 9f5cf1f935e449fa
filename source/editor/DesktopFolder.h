// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tolva
{
/** Shows a folder in the desktop's file manager, through xdg-open as every Linux desktop
    provides it. Message thread. */
class DesktopFolder
{
public:
    /** The xdg-open the PATH names, or an empty File when there is none. */
    static juce::File findOpener();

    /** Starts xdg-open on the folder and returns at once. It runs detached: it holds none of the
        host's open files, its own child processes are never left as zombies, and the host never
        waits for it. Fails, saying why, when it cannot be started. */
    static juce::Result open (const juce::File& folder);
};
}
