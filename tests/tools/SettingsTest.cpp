// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include <gtest/gtest.h>

using tolva::cli::applySettings;
using tolva::cli::Setting;

TEST (Settings, AcceptsWhatAHostWouldType)
{
    struct Case { const char* id; const char* text; float expected; const char* what; };
    const Case cases[] = {
        { "drive", "24 dB", 24.0f, "a value with its unit" },
        { "drive", "+7.5", 7.5f, "a plain signed number" },
        { "drive", "47.999", 48.0f, "a number between steps snaps to the 0.01 grid" },
        { "heat", " 50 % ", 50.0f, "white space around the text" },
        { "lowCut", "0.25k", 250.0f, "k means thousands for a frequency" },
        { "highCut", "3K", 3000.0f, "in either case" },
        { "highCut", "2.5 kHz", 2500.0f, "the cut's own text form" },
        { "bias", "-100", -100.0f, "the very end of the range is inside it" },
        { "model", "fuzz", 3.0f, "choices ignore case" },
        { "oversampling", "8X", 3.0f, "oversampling by its text" },
        { "bypass", "TRUE", 1.0f, "switch words ignore case" },
        { "autoGain", "0", 0.0f, "a switch as a digit" },
        { "LOWCUT", "100", 100.0f, "parameter IDs ignore case" },
    };

    for (const auto& c : cases)
    {
        TolvaAudioProcessor processor;
        const auto result = applySettings (processor, {}, { Setting { c.id, c.text } });
        ASSERT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();

        auto* parameter = processor.apvts.getParameter (juce::String (c.id).equalsIgnoreCase ("lowcut") ? "lowCut" : c.id);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), c.expected, 1e-3f) << c.what;
    }
}

TEST (Settings, ThePresetComesFirstAndABadSettingChangesNothing)
{
    TolvaAudioProcessor processor;
    ASSERT_TRUE (applySettings (processor, "bit burn", { { "mix", "25" }, { "mix", "40" } }).wasOk());
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_FLOAT_EQ (processor.mixParam->load(), 40.0f) << "settings override the preset, the last one wins";
    EXPECT_FLOAT_EQ (processor.outputParam->load(), -3.0f) << "the rest of the preset stays";

    TolvaAudioProcessor untouched;
    EXPECT_TRUE (applySettings (untouched, "Deep Fry", { { "drive", "30" }, { "tone", "9" } }).failed());
    EXPECT_EQ (untouched.getCurrentProgram(), 0) << "the preset was not applied";
    EXPECT_FLOAT_EQ (untouched.driveParam->load(), 12.0f) << "the good setting before the bad one was not applied";
}
