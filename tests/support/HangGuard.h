// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace tolva::test
{
/** Ends the test process with a message when what it guards has not finished after a long while:
    a reader that loops for ever would otherwise hold the whole run until CTest gives up on it. The
    time is far beyond any real reading time, so it catches a hang and never a slow machine; how
    fast a reader is, the benchmarks measure. */
class HangGuard
{
public:
    explicit HangGuard (std::string whatItGuards, int seconds = 120)
        : what (std::move (whatItGuards)),
          watcher ([this, seconds]
          {
              std::unique_lock<std::mutex> held (lock);
              if (! finished.wait_for (held, std::chrono::seconds (seconds), [this] { return done; }))
              {
                  std::fprintf (stderr, "%s has not finished after %d s: it hangs\n", what.c_str(), seconds);
                  std::fflush (stderr);
                  std::_Exit (1);
              }
          })
    {
    }

    ~HangGuard()
    {
        {
            const std::lock_guard<std::mutex> held (lock);
            done = true;
        }
        finished.notify_all();
        watcher.join();
    }

    HangGuard (const HangGuard&) = delete;
    HangGuard& operator= (const HangGuard&) = delete;

private:
    std::string what;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher;
};
}
