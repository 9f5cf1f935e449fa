// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tolva::cli
{
/** Where the tool has a temporary file to clean up, SIGINT, SIGTERM and SIGHUP only set a flag
    while one of these exists; the code inside checks interruptRequested() in its loops, stops,
    removes its temporary file and returns. Everywhere else the three signals keep their default
    action, so the kernel ends the process at once, whatever it is doing and whichever thread
    the signal reaches: a read that never returns, a full pipe, a long computation.

    A scope holds only work that ends soon on its own or loops checking the flag: never a read
    of a file the user named, never a wait for a person. Scopes nest and may be made on any
    thread; the handler is in place from the first one made until the last one goes. A signal
    the process started with ignored (nohup, a background job) stays ignored. */
class InterruptScope
{
public:
    InterruptScope();
    ~InterruptScope();

    JUCE_DECLARE_NON_COPYABLE (InterruptScope)
};

/** True once SIGINT, SIGTERM or SIGHUP arrived inside a scope. Safe on any thread. */
bool interruptRequested() noexcept;

/** Ends the process by the signal that arrived inside a scope, with that signal's default
    action, so the parent sees it (a shell shows 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP,
    and a script running tolva in a loop stops as well). Returns when no signal arrived. Call it
    once every temporary file is gone and everything that was to be printed is out. */
void endIfInterrupted();

/** Checks that `target` can be written, before time is spent on what goes into it: makes the
    temporary file an AtomicFile would write and removes it again, inside a scope. Fails with
    AtomicFile::open's reason. A signal that arrives meanwhile is only noted: the caller ends by
    it with endIfInterrupted() before it starts the work. */
juce::Result checkWritable (const juce::File& target);

/** Writes `bytes` over `target` atomically, inside a scope, a piece at a time. When a signal
    arrives before the end, stops with the target untouched and fails saying so. */
juce::Result writeUnlessInterrupted (const juce::File& target, const juce::MemoryBlock& bytes);
}
