// SPDX-License-Identifier: GPL-3.0-or-later
#include "InterruptScope.h"

#include "processor/AtomicFile.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <pthread.h>

namespace tolva::cli
{
namespace
{
    constexpr int handledSignals[] = { SIGINT, SIGTERM, SIGHUP };
    constexpr size_t numHandledSignals = sizeof (handledSignals) / sizeof (handledSignals[0]);

    // The first signal that arrived inside a scope, or 0. The handler only ever stores to it, which
    // is safe in a signal handler because the atomic needs no lock.
    std::atomic<int> pendingSignal { 0 };
    static_assert (std::atomic<int>::is_always_lock_free);

    void onSignal (int signalNumber)
    {
        int none = 0;
        pendingSignal.compare_exchange_strong (none, signalNumber);
    }

    // The scopes alive in the process, and what each signal did before the first of them.
    std::mutex scopesLock;
    int numScopes = 0;
    struct sigaction before[numHandledSignals] {};
    bool installed[numHandledSignals] {};
}

InterruptScope::InterruptScope()
{
    const std::lock_guard<std::mutex> lock (scopesLock);
    if (numScopes++ > 0)
        return;

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    // A system call under way on the thread the signal lands on carries on: the code notices the
    // flag at its next check, and no write fails halfway for it.
    action.sa_flags = SA_RESTART;

    for (size_t i = 0; i < numHandledSignals; ++i)
    {
        installed[i] = false;
        if (::sigaction (handledSignals[i], nullptr, &before[i]) != 0 || before[i].sa_handler == SIG_IGN)
            continue;
        installed[i] = ::sigaction (handledSignals[i], &action, nullptr) == 0;
    }
}

InterruptScope::~InterruptScope()
{
    const std::lock_guard<std::mutex> lock (scopesLock);
    if (--numScopes > 0)
        return;

    for (size_t i = 0; i < numHandledSignals; ++i)
        if (installed[i])
            ::sigaction (handledSignals[i], &before[i], nullptr);
}

bool interruptRequested() noexcept
{
    return pendingSignal.load() != 0;
}

void endIfInterrupted()
{
    const auto signalNumber = pendingSignal.load();
    if (signalNumber == 0)
        return;

    std::fflush (nullptr);

    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset (&byDefault.sa_mask);
    ::sigaction (signalNumber, &byDefault, nullptr);

    sigset_t justThisOne;
    sigemptyset (&justThisOne);
    sigaddset (&justThisOne, signalNumber);
    ::pthread_sigmask (SIG_UNBLOCK, &justThisOne, nullptr);

    ::raise (signalNumber);

    // Only reached if the signal could not end the process; the status still says which it was.
    std::_Exit (128 + signalNumber);
}

juce::Result checkWritable (const juce::File& target)
{
    const InterruptScope scope;
    AtomicFile probe (target);
    return probe.open();
}

juce::Result writeUnlessInterrupted (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const InterruptScope scope;
    AtomicFile out (target);
    if (auto opened = out.open(); opened.failed())
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": " + opened.getErrorMessage());

    constexpr size_t pieceSize = 1 << 16;
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t done = 0; done < bytes.getSize(); done += pieceSize)
    {
        if (interruptRequested())
            break;
        if (! out.stream().write (data + done, std::min (pieceSize, bytes.getSize() - done)))
            break;
    }

    if (interruptRequested())
        return juce::Result::fail ("interrupted; " + target.getFullPathName() + " was not written");

    // A failed write is named by commit, which then removes the temporary file.
    return out.commit();
}
}
