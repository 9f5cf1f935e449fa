// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tolva::test
{
/** Counts what a processor tells its host has changed: programs, latency and settings that are no parameter. */
struct ChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
        latencyChanges += details.latencyChanged ? 1 : 0;
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
    }

    int programChanges = 0;
    int latencyChanges = 0;
    int stateChanges = 0;
};
}
