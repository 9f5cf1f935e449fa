// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/UserFilesSandbox.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The framework's message manager lives on the test's main thread, so attachments, timers and
// components behave as they do inside a host's message thread. The user's own folders are
// replaced by empty ones of this process's, so no test reads or writes a person's presets or
// settings.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    tolva::test::UserFilesSandbox userFiles;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
