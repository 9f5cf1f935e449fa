// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace tolva::test
{
/** A desktop of one test's own: a virtual X server (Xvfb) on a display number the server picks
    itself, so tests running side by side never share a display, with openbox managing its windows
    as a person's desktop does (keyboard focus follows the window manager's rules). Programs run on it
    get real X events, from xdotool. The window manager and the server are stopped when it goes.

    Needs Xvfb, openbox, xdotool and xprop on the PATH; hasTools() tells. */
class VirtualDesktop
{
public:
    /** Starts the server and the window manager, waiting until both are ready; see getProblem(). */
    VirtualDesktop();
    ~VirtualDesktop();

    VirtualDesktop (const VirtualDesktop&) = delete;
    VirtualDesktop& operator= (const VirtualDesktop&) = delete;

    /** Whether the programs it needs are installed. */
    static bool hasTools();

    /** Empty once the desktop runs, else what went wrong. */
    const juce::String& getProblem() const noexcept { return problem; }

    /** The display's name, ":12". */
    const juce::String& getDisplayName() const noexcept { return displayName; }

    struct Finished
    {
        int exitCode = -1;   // -1 when it had to be stopped
        juce::String output; // what it wrote to its standard output
    };

    /** Runs a program on this display to its end, stopping it after `timeoutMs`. */
    Finished run (const juce::StringArray& arguments, int timeoutMs = 20000) const;

    /** Starts a program on this display, with `environment` set over this process's own, its output
        and errors going to `log`. Returns its process id, or -1. */
    pid_t start (const juce::StringArray& arguments, const juce::StringPairArray& environment, const juce::File& log) const;

    /** Waits up to `timeoutMs` for a process this desktop started to end; its wait status, or -1 when
        it still runs (0 for one that was reaped already). */
    static int waitFor (pid_t process, int timeoutMs);

    /** Ends a process this desktop started, at once, and reaps it. */
    static void stop (pid_t process);

    /** The top-level windows the window manager manages (its _NET_CLIENT_LIST); menus and tooltips
        are not among them. */
    juce::StringArray clientWindows() const;

private:
    pid_t server = -1, windowManager = -1;
    juce::String displayName, problem;
    juce::File home;
};
} // namespace tolva::test
