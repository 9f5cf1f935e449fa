// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace tolva
{
namespace
{
constexpr int watchedSignals[] = { SIGTERM, SIGINT, SIGHUP };

// What the handler may touch: plain values set before it is installed.
int pipeEnds[2] = { -1, -1 };
volatile std::sig_atomic_t received = 0;
struct sigaction earlierActions[std::size (watchedSignals)];

extern "C" void handleQuitSignal (int signal)
{
    const auto savedErrno = errno;

    if (received != 0)
    {
        // The first one is on its way to the message thread; this one ends the process as the signal
        // does by default. The signal is blocked inside its own handler, so it lands once this returns.
        ::signal (signal, SIG_DFL);
        ::raise (signal);
    }
    else
    {
        received = signal;
        const auto byte = (unsigned char) signal;
        [[maybe_unused]] const auto written = ::write (pipeEnds[1], &byte, 1);
    }

    errno = savedErrno;
}

void closePipe()
{
    for (auto& end : pipeEnds)
    {
        if (end >= 0)
            ::close (end);
        end = -1;
    }
}
}

QuitSignals::QuitSignals (std::function<void (int)> callback) : onSignal (std::move (callback))
{
    jassert (pipeEnds[0] < 0); // one at a time

    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }

    received = 0;
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int) { readPipe(); });

    struct sigaction action {};
    action.sa_handler = handleQuitSignal;
    action.sa_flags = SA_RESTART; // the app's own reads and writes go on undisturbed
    sigemptyset (&action.sa_mask);

    size_t installed = 0;
    for (; installed < std::size (watchedSignals); ++installed)
        if (::sigaction (watchedSignals[installed], &action, &earlierActions[installed]) != 0)
            break;

    watching = installed == std::size (watchedSignals);
    if (! watching)
    {
        while (installed > 0)
        {
            --installed;
            ::sigaction (watchedSignals[installed], &earlierActions[installed], nullptr);
        }
        juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
        closePipe();
    }
}

QuitSignals::~QuitSignals()
{
    if (! watching)
        return;

    for (size_t i = 0; i < std::size (watchedSignals); ++i)
        ::sigaction (watchedSignals[i], &earlierActions[i], nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    closePipe();
}

void QuitSignals::readPipe()
{
    unsigned char bytes[16];
    int signal = 0;
    for (;;)
    {
        const auto got = ::read (pipeEnds[0], bytes, sizeof (bytes));
        if (got > 0)
        {
            signal = bytes[got - 1];
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }

    if (signal != 0 && onSignal != nullptr)
        onSignal (signal);
}
} // namespace tolva
