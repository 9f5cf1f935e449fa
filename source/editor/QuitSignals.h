// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace tolva
{
/** Turns the signals that end a desktop app, SIGTERM (the session logging out), SIGINT (Ctrl-C in
    its terminal) and SIGHUP (the terminal closing), into a call on the message thread, where the app
    can save and quit as it does when its window is closed. The handler itself only writes one byte
    into a pipe whose other end the message loop watches; nothing else happens inside it.

    Only the first signal is handed on. A second one ends the process at once, as the signal would
    have without this object: the app is stuck, or the person insists.

    One at a time; made and destroyed on the message thread, which runs the framework's event loop.
    Destroying it puts the earlier handlers back. */
class QuitSignals
{
public:
    /** Installs the handlers; `onSignal` gets the signal's number on the message thread. */
    explicit QuitSignals (std::function<void (int signal)> onSignal);
    ~QuitSignals();

    /** False when the pipe or a handler could not be set up; the signals then keep their old effect. */
    bool isWatching() const noexcept { return watching; }

private:
    void readPipe();

    std::function<void (int)> onSignal;
    bool watching = false;

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;
};
} // namespace tolva
