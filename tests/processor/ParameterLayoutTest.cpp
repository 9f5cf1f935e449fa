// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
enum class Kind
{
    floating,
    boolean,
    choice
};

bool isKind (const juce::AudioProcessorParameter* parameter, Kind kind)
{
    switch (kind)
    {
        case Kind::floating: return dynamic_cast<const juce::AudioParameterFloat*> (parameter) != nullptr;
        case Kind::boolean: return dynamic_cast<const juce::AudioParameterBool*> (parameter) != nullptr;
        case Kind::choice: return dynamic_cast<const juce::AudioParameterChoice*> (parameter) != nullptr;
    }
    return false;
}

// Real values are compared to a thousandth of the 0.01 grid's step for small numbers and to a few float
// steps near 20000, where one float step is already 0.002.
float tolerance (float value)
{
    return std::max (1.0e-4f, std::abs (value) * 3.0e-7f);
}
}

// The host sees exactly these thirteen parameters in this order, with these names, ranges, defaults and
// texts. A row's texts and typed values are what a user reads and types in a host's generic editor.
TEST (ParameterLayout, ParameterTable)
{
    constexpr auto none = std::numeric_limits<float>::quiet_NaN();
    const float lowCutSkew = (float) (std::log (0.5) / std::log (80.0 / 480.0));

    struct Row
    {
        const char* id;
        const char* name;
        Kind kind;
        float start, end, step, skew;
        float middle; // the real value at normalised 0.5, NaN for the stepped kinds
        float defaultValue;
        std::vector<std::pair<float, const char*>> texts; // real value -> text
        std::vector<std::pair<const char*, float>> typed; // typed text -> real value, limited and snapped
    };

    const Row rows[] = {
        { "drive", "Drive", Kind::floating, 0.0f, 48.0f, 0.01f, 1.0f, 24.0f, 12.0f,
          { { 12.0f, "12.0 dB" }, { 0.0f, "0.0 dB" }, { 48.0f, "48.0 dB" } },
          { { "12.5 dB", 12.5f }, { "+3", 3.0f }, { "  7 ", 7.0f }, { "60", 48.0f }, { "-5", 0.0f },
            { "abc", 0.0f }, { "7.123", 7.12f }, { "7.127", 7.13f } } },
        { "tone", "Tone", Kind::floating, -6.0f, 6.0f, 0.01f, 1.0f, 0.0f, 0.0f,
          { { 0.0f, "0.0 dB" }, { 1.5f, "+1.5 dB" }, { -6.0f, "-6.0 dB" }, { 0.01f, "+0.0 dB" } },
          { { "+3", 3.0f }, { "-2.5 dB", -2.5f }, { "9", 6.0f }, { "-10", -6.0f } } },
        { "heat", "Heat", Kind::floating, 0.0f, 100.0f, 0.01f, 1.0f, 50.0f, 40.0f,
          { { 40.0f, "40 %" }, { 2.5f, "2 %" }, { 3.5f, "4 %" }, { 100.0f, "100 %" } },
          { { "55 %", 55.0f }, { "101", 100.0f }, { "33.333", 33.33f } } },
        { "crunch", "Crunch", Kind::floating, 0.0f, 100.0f, 0.01f, 1.0f, 50.0f, 0.0f,
          { { 0.0f, "0 %" }, { 0.5f, "0 %" }, { 99.5f, "100 %" } },
          { { "12.5", 12.5f }, { "-1", 0.0f } } },
        { "bias", "Bias", Kind::floating, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f, 0.0f,
          { { 0.4f, "0 %" }, { 0.6f, "+1 %" }, { 15.0f, "+15 %" }, { -15.0f, "-15 %" }, { -0.4f, "0 %" },
            { 1.5f, "+2 %" }, { 0.5f, "0 %" } },
          { { "+3", 3.0f }, { "-150", -100.0f } } },
        { "lowCut", "Low Cut", Kind::floating, 20.0f, 500.0f, 0.01f, lowCutSkew, 100.0f, 20.0f,
          { { 20.0f, "20 Hz" }, { 100.0f, "100 Hz" }, { 500.0f, "500 Hz" } },
          { { "300 Hz", 300.0f }, { "0.1k", 100.0f }, { "800 Hz", 500.0f }, { "k", 20.0f }, { "Hz 300", 20.0f } } },
        { "highCut", "High Cut", Kind::floating, 2000.0f, 20000.0f, 0.01f, 0.5f, 6500.0f, 20000.0f,
          { { 20000.0f, "20.0 kHz" }, { 9999.0f, "10.00 kHz" }, { 2000.0f, "2.00 kHz" }, { 6500.0f, "6.50 kHz" },
            { 16000.0f, "16.0 kHz" } },
          { { "3k", 3000.0f }, { "3K", 3000.0f }, { "k", 2000.0f }, { "2.5 kHz", 2500.0f }, { "800 Hz", 2000.0f },
            { " 4.5 KHZ ", 4500.0f }, { "12000", 12000.0f }, { "6543.217", 6543.22f } } },
        { "mix", "Mix", Kind::floating, 0.0f, 100.0f, 0.01f, 1.0f, 50.0f, 100.0f,
          { { 100.0f, "100 %" }, { 70.0f, "70 %" } },
          { { "85", 85.0f } } },
        { "output", "Output", Kind::floating, -24.0f, 12.0f, 0.01f, 1.0f, -6.0f, 0.0f,
          { { 0.0f, "0.0 dB" }, { -3.0f, "-3.0 dB" }, { 12.0f, "+12.0 dB" } },
          { { "+3", 3.0f }, { "-30", -24.0f } } },
        { "autoGain", "Auto Gain", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, none, 1.0f,
          { { 0.0f, "Off" }, { 1.0f, "On" } },
          { { "On", 1.0f }, { "off", 0.0f }, { "yes", 1.0f }, { "0", 0.0f } } },
        { "model", "Model", Kind::choice, 0.0f, 4.0f, 1.0f, 1.0f, none, 0.0f,
          { { 0.0f, "Tube" }, { 1.0f, "Tape" }, { 2.0f, "Transistor" }, { 3.0f, "Fuzz" }, { 4.0f, "Fry" } },
          { { "Fry", 4.0f }, { "Tape", 1.0f } } },
        { "oversampling", "Oversampling", Kind::choice, 0.0f, 3.0f, 1.0f, 1.0f, none, 2.0f,
          { { 0.0f, "1x" }, { 1.0f, "2x" }, { 2.0f, "4x" }, { 3.0f, "8x" } },
          { { "8x", 3.0f }, { "1x", 0.0f } } },
        { "bypass", "Bypass", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, none, 0.0f,
          { { 0.0f, "Off" }, { 1.0f, "On" } },
          { { "true", 1.0f }, { "no", 0.0f } } },
    };

    TolvaAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (rows)) << "exactly thirteen parameters, no more";

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& row = rows[index];
        SCOPED_TRACE (row.id);

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id) << "listed in layout order";
        EXPECT_EQ (juce::String (tolva::parameterIds[index]), row.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_TRUE (isKind (parameter, row.kind));
        EXPECT_EQ (parameter->getLabel(), "") << "the unit belongs to the value text";
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_FALSE (parameter->isOrientationInverted());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_NEAR (range.skew, row.skew, 1.0e-6f);
        EXPECT_FALSE (range.symmetricSkew);
        if (! std::isnan (row.middle))
        {
            EXPECT_NEAR (range.convertFrom0to1 (0.5f), row.middle, 1.0e-3f) << "middle of the control travel";
        }

        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue, tolerance (row.defaultValue));
        EXPECT_NEAR (processor.apvts.getRawParameterValue (row.id)->load(), row.defaultValue, tolerance (row.defaultValue));

        for (const auto& [value, text] : row.texts)
            EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (value), 16), text) << "text of " << value;

        for (const auto& [text, value] : row.typed)
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (text)), value, tolerance (value))
                << "typed \"" << text << "\"";
    }
}

// Values outside the grid or the range, set by a host or a preset through the real value, end snapped
// and limited; the raw value the audio thread reads follows.
TEST (ParameterLayout, RealValuesAreSnappedAndLimited)
{
    struct Case { const char* id; float set, expected; const char* what; };
    const Case cases[] = {
        { "drive", 12.344f, 12.34f, "below half a step rounds down" },
        { "drive", 12.346f, 12.35f, "above half a step rounds up" },
        { "drive", -3.0f, 0.0f, "below the range" },
        { "highCut", 25000.0f, 20000.0f, "above a skewed range" },
        { "lowCut", 123.456f, 123.46f, "the grid holds on a skewed range" },
        { "model", 2.6f, 3.0f, "a choice snaps to the nearest index" },
        { "model", 9.0f, 4.0f, "a choice limits to its last entry" },
        { "oversampling", -1.0f, 0.0f, "a choice limits to its first entry" },
    };

    TolvaAudioProcessor processor;
    for (const auto& c : cases)
    {
        tolva::test::set (processor, c.id, c.set);
        EXPECT_NEAR (tolva::test::raw (processor, c.id), c.expected, tolerance (c.expected)) << c.what;
    }
}

// The text functions never turn a value that is not a number into an int (undefined behaviour): a NaN
// a host pushed into a parameter shows as a text like any other value.
TEST (ParameterLayout, TextsOfNonFiniteValues)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (const auto value : { nan, inf, -inf, 3.0e9f, -3.0e9f })
    {
        EXPECT_TRUE (tolva::percentText (value, 0).endsWith (" %"));
        EXPECT_TRUE (tolva::signedPercentText (value, 0).endsWith (" %"));
        EXPECT_TRUE (tolva::frequencyText (value, 0).endsWith ("Hz"));
        EXPECT_TRUE (tolva::signedText (value, 0).isNotEmpty());
    }
    EXPECT_EQ (tolva::percentText (nan, 0), "0 %");
    EXPECT_EQ (tolva::numberFromText ("nan"), 0.0f) << "a typed NaN reads as no number";
}
