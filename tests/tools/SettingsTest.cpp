// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include <gtest/gtest.h>

using tolva::cli::applySettings;
using tolva::cli::Setting;

// Checks how applySettings turns typed text into parameter values on a processor, without running
// the command-line tool. It takes a processor, a preset name (empty for none) and a list of ID and
// text pairs, and returns a result whose message explains a refusal. Accepted text is verified by
// reading the parameter back in its own units; refused text by the wording of the message and by
// values that stay put. The tests also fix the order of work: the preset goes in first, settings
// follow in the order given, and one bad setting stops the whole request before anything changes.
TEST (Settings, AcceptsWhatAHostWouldType)
{
    struct Case { const char* id; const char* text; float expected; const char* what; };
    // Expected values are in the parameter's own units, so "0.25k" is 0.25 x 1000 = 250 Hz. For a
    // choice it is the index from zero: Fuzz is 3 in Tube, Tape, Transistor, Fuzz, Fry, and 8x is
    // 3 in 1x, 2x, 4x, 8x. Switches read as 1 and 0.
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
        // A new processor for each row, so a value left by an earlier row cannot make a later one
        // pass.
        TolvaAudioProcessor processor;
        const auto result = applySettings (processor, {}, { Setting { c.id, c.text } });
        ASSERT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();

        // The parameter tree looks IDs up by exact spelling, unlike applySettings, so the "LOWCUT"
        // row has to be turned back into "lowCut" here.
        auto* parameter = processor.apvts.getParameter (juce::String (c.id).equalsIgnoreCase ("lowcut") ? "lowCut" : c.id);
        // getValue returns the normalised 0 to 1 position, and convertFrom0to1 maps it back to
        // units. The small tolerance absorbs float rounding on that round trip.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), c.expected, 1e-3f) << c.what;
    }
}

TEST (Settings, ThePresetComesFirstAndABadSettingChangesNothing)
{
    TolvaAudioProcessor processor;
    // The mix is given twice and ends at 40, not 25, while the output stays at the preset's -3 dB.
    // Had the preset been applied last, it would have put its own mix back.
    ASSERT_TRUE (applySettings (processor, "bit burn", { { "mix", "25" }, { "mix", "40" } }).wasOk());
    // Programs count from zero, so 4 is the fifth of the five presets.
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_FLOAT_EQ (processor.mixParam->load(), 40.0f) << "settings override the preset, the last one wins";
    EXPECT_FLOAT_EQ (processor.outputParam->load(), -3.0f) << "the rest of the preset stays";

    TolvaAudioProcessor untouched;
    // The bad setting comes last, after a valid preset and a valid drive. Applying items while
    // reading them would already have changed both by the time "tone" fails, so the whole list has
    // to be checked first.
    EXPECT_TRUE (applySettings (untouched, "Deep Fry", { { "drive", "30" }, { "tone", "9" } }).failed());
    EXPECT_EQ (untouched.getCurrentProgram(), 0) << "the preset was not applied";
    EXPECT_FLOAT_EQ (untouched.driveParam->load(), 12.0f) << "the good setting before the bad one was not applied";
}

TEST (Settings, RefusesWhatItCannotReadExactly)
{
    // Each refusal names the parameter and what it takes, in one line, and changes nothing.
    struct Case { const char* id; const char* text; const char* named; const char* what; };
    // Units belong to the parameter: "k" is accepted for a frequency, yet "3kHz" is not a number
    // for drive. "1k" for the low cut is read correctly as 1000 Hz and then refused because it
    // passes 500 Hz, hence "out of range" and not "is not a number".
    const Case cases[] = {
        { "drive", "12 dB extra", "Drive takes 0.0 dB to 48.0 dB", "words after the unit" },
        { "drive", "12 extra", "is not a number in dB", "words after the number" },
        { "drive", "3kHz", "is not a number in dB", "a unit that is not the parameter's" },
        { "drive", "12 %", "is not a number in dB", "a percentage for decibels" },
        { "heat", "50 dB", "is not a number in %", "decibels for a percentage" },
        { "lowCut", "100 dB", "is not a number in Hz or kHz", "decibels for a frequency" },
        { "highCut", "2.5 kHzz", "is not a number in Hz or kHz", "a misspelt unit" },
        { "highCut", "k", "is not a number", "a unit with no number" },
        { "mix", "", "is not a number", "nothing at all" },
        { "mix", "fifty", "is not a number", "a word" },
        { "mix", "5.0.1", "is not a number", "two decimal points" },
        { "mix", "- 5", "is not a number", "a sign apart from its digits" },
        { "drive", "60", "out of range", "beyond the range" },
        { "lowCut", "1k", "out of range", "thousands beyond the range" },
        { "bypass", "maybe", "is not a switch value", "a switch word it does not know" },
        { "model", "Tubes", "is not one of the choices", "a choice it does not know" },
        { "oversampling", "16x", "1x, 2x, 4x, 8x", "16x is for renders only, not the parameter" },
    };

    for (const auto& c : cases)
    {
        TolvaAudioProcessor processor;
        const auto result = applySettings (processor, {}, { Setting { c.id, c.text } });
        ASSERT_TRUE (result.failed()) << c.what;
        // The message must open with the ID and a colon, so that a user who passed several
        // settings can tell which one was refused.
        EXPECT_TRUE (result.getErrorMessage().startsWith (juce::String (c.id) + ":")) << c.what << ": " << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.named)) << c.what << ": " << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsChar ('\n')) << c.what;
        EXPECT_FLOAT_EQ (processor.driveParam->load(), 12.0f) << c.what << ": nothing changed";
    }
}
