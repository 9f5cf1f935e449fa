// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/QuitSignals.h"
#include "processor/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>

using tolva::QuitSignals;

namespace
{
void (*handlerOf (int signal)) (int)
{
    struct sigaction action {};
    ::sigaction (signal, nullptr, &action);
    return action.sa_handler;
}
}

// The session's SIGTERM, Ctrl-C's SIGINT and a closed terminal's SIGHUP each reach the app on its
// message thread, where it can save, instead of ending it on the spot; the handlers that were there
// before come back afterwards.
TEST (QuitSignals, EachSignalReachesTheMessageThreadOnce)
{
    struct Case { int signal; const char* what; };
    const Case cases[] = {
        { SIGTERM, "SIGTERM, as a desktop session ends its apps" },
        { SIGINT, "SIGINT, Ctrl-C in the terminal that started it" },
        { SIGHUP, "SIGHUP, that terminal closing" },
    };

    for (const auto& c : cases)
    {
        const auto before = handlerOf (c.signal);
        std::optional<int> got;
        int calls = 0;

        {
            QuitSignals signals ([&] (int signal)
            {
                got = signal;
                ++calls;
            });
            ASSERT_TRUE (signals.isWatching()) << c.what;

            ASSERT_EQ (::raise (c.signal), 0) << c.what;
            EXPECT_FALSE (got.has_value()) << c.what << ": nothing runs inside the handler";

            EXPECT_TRUE (tolva::test::runMessageLoopUntil ([&] { return got.has_value(); })) << c.what;
            EXPECT_EQ (got.value_or (0), c.signal) << c.what;
            tolva::test::runMessageLoop (20);
            EXPECT_EQ (calls, 1) << c.what;
        }

        EXPECT_EQ (handlerOf (c.signal), before) << c.what << ": the earlier handler is back";
    }
}

// The first signal starts the app's own way out; should it get stuck there, or the person insist,
// the next one ends the process as the signal does by default.
TEST (QuitSignals, ASecondSignalEndsTheProcess)
{
    // Forked where it stands, so the process that dies shares this one's user folders; one started
    // afresh would make folders of its own and die before it could remove them.
    GTEST_FLAG_SET (death_test_style, "fast");
    EXPECT_EXIT (
        {
            bool taken = false;
            QuitSignals signals ([&] (int) { taken = true; });
            ::raise (SIGTERM);
            tolva::test::runMessageLoopUntil ([&] { return taken; });
            if (taken)
                std::fputs ("the first one was taken\n", stderr);
            ::raise (SIGTERM);
            std::_Exit (0);
        },
        testing::KilledBySignal (SIGTERM), "the first one was taken");
}
