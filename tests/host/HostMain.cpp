// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayAtoms.h"
#include "support/UserFilesSandbox.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The host's message thread is the test's main thread: plug-ins are created, their editors opened
// and their state read and written on it, as a DAW does on its own. The display is made ready for
// windows before the framework, or any plug-in, starts its window system. The plug-ins loaded here
// see empty user folders of this process's own, never the person's presets or settings.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    tolva::test::UserFilesSandbox userFiles;
    tolva::host::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
