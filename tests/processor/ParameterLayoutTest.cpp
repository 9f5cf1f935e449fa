// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
// A new kind also needs a case in isKind, or rows that use it will fail.
enum class Kind
{
    floating,
    boolean,
    choice
};

// Asks for the concrete JUCE class, because the range can't settle it: a switch runs from 0 to 1
// in steps of 1, as a choice with two entries would. A null parameter gives false for every kind.
bool isKind (const juce::AudioProcessorParameter* parameter, Kind kind)
{
    switch (kind)
    {
        case Kind::floating: return dynamic_cast<const juce::AudioParameterFloat*> (parameter) != nullptr;
        case Kind::boolean: return dynamic_cast<const juce::AudioParameterBool*> (parameter) != nullptr;
        case Kind::choice: return dynamic_cast<const juce::AudioParameterChoice*> (parameter) != nullptr;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return false;
}

// Real values are compared to a thousandth of the 0.01 grid's step for small numbers and to a few float
// steps near 20000, where one float step is already 0.002.
float tolerance (float value)
{
    // The two limits meet near 333: at 12 the fixed 0.0001 applies, at 20000 the scaled one gives
    // 0.006. That is still less than one 0.01 grid step, so a value that landed on the
    // neighbouring step fails.
    return std::max (1.0e-4f, std::abs (value) * 3.0e-7f);
}
}

// The host sees exactly these thirteen parameters in this order, with these names, ranges, defaults and
// texts. A row's texts and typed values are what a user reads and types in a host's generic editor.
TEST (ParameterLayout, ParameterTable)
{
    constexpr auto none = std::numeric_limits<float>::quiet_NaN();
    // The skew that puts 100 Hz in the middle of the travel. JUCE raises the proportion of the
    // range to the power of the skew, so (80 / 480) ^ skew has to be 0.5, which gives about 0.387.
    // The 80 is 100 - 20 and the 480 is 500 - 20.
    const float lowCutSkew = (float) (std::log (0.5) / std::log (80.0 / 480.0));

    // Rows are filled by position, so the order of these fields has to match the braces in the
    // table.
    struct Row
    {
        const char* id;
        const char* name;
        Kind kind;
        float start, end, step, skew;
        float middle; // the real value at normalised 0.5, NaN for the stepped kinds
        float defaultValue;
        // Halves go to the even number: heat 2.5 shows "2 %" and 3.5 shows "4 %". A signed
        // percentage that rounds to zero loses its sign, so bias -0.4 is "0 %", while tone 0.01
        // keeps it as "+0.0 dB". The decimals of highCut follow the value before rounding: 9999
        // still gets two and shows "10.00 kHz", 16000 gets one.
        std::vector<std::pair<float, const char*>> texts; // real value -> text
        // This is the lenient reading a host uses, which always gives a value. Text without a
        // leading number reads as 0 and is then limited, so "abc" gives 0 for drive but "k" gives
        // 20 for lowCut and 2000 for highCut. Numbers snap to the grid: 7.127 becomes 7.13.
        std::vector<std::pair<const char*, float>> typed; // typed text -> real value, limited and snapped
    };

    // The middle column follows from range and skew. For highCut, a skew of 0.5 squares the
    // position, so 0.5 becomes 0.25 and 2000 + 0.25 * 18000 gives 6500.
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
    // Has to stop the test: the loop below runs over the processor's parameters, and one more than
    // the table has would read past the end of rows.
    ASSERT_EQ (parameters.size(), (int) std::size (rows)) << "exactly thirteen parameters, no more";

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& row = rows[index];
        SCOPED_TRACE (row.id);

        // The processor lists its parameters by their base class, while the id, the range and the
        // conversions belong to RangedAudioParameter. The cast gives null for any other kind, so
        // it is checked before use.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id) << "listed in layout order";
        // Ties the separate id list to the same order. The last test in this file walks that list
        // to reach the parameters.
        EXPECT_EQ (juce::String (tolva::parameterIds[index]), row.id);
        // JUCE uses this hint to order Audio Unit parameters across plugin versions, so it has to
        // stay as it is for a parameter that hosts already know.
        EXPECT_EQ (parameter->getVersionHint(), 1);
        // The 100 is a length limit, far above the longest name, so the full name is compared.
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
        // A symmetric skew would bend the travel around the centre of the range, and half way on
        // lowCut would then be 260 Hz instead of 100.
        EXPECT_FALSE (range.symmetricSkew);
        // The stepped kinds have to be left out here, because a comparison with NaN fails whatever
        // the range returns.
        if (! std::isnan (row.middle))
        {
            EXPECT_NEAR (range.convertFrom0to1 (0.5f), row.middle, 1.0e-3f) << "middle of the control travel";
        }

        // The default is stored as a position from 0 to 1, so it is converted first: drive's 12 of
        // 48 dB is held as 0.25. The next check reads the raw value separately, which must hold
        // the default before anything has been set.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue, tolerance (row.defaultValue));
        EXPECT_NEAR (processor.apvts.getRawParameterValue (row.id)->load(), row.defaultValue, tolerance (row.defaultValue));

        // getText takes a position, not a real value, so each value makes the trip through the
        // range first, as it would when a host asks for the text.
        for (const auto& [value, text] : row.texts)
            EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (value), 16), text) << "text of " << value;

        // getValueForText also answers with a position. Converting it back is what makes the limit
        // and the grid visible: "60" for drive ends at position 1, which is 48.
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
    // The two drive rows lie on either side of half a step: 12.344 is 1234.4 steps and goes to
    // 1234, 12.346 is 1234.6 and goes to 1235. No row sits exactly on a half, where the float's
    // own rounding error would decide the result.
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
        // Writing and reading take different paths: the value is set through the parameter and
        // then read from the raw value, so both the snapping and the hand-over are tested.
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

    // The two finite values matter as much as the others: 3.0e9 is above the largest 32-bit int,
    // 2147483647, so converting it would be just as undefined as converting a NaN.
    for (const auto value : { nan, inf, -inf, 3.0e9f, -3.0e9f })
    {
        EXPECT_TRUE (tolva::percentText (value, 0).endsWith (" %"));
        EXPECT_TRUE (tolva::signedPercentText (value, 0).endsWith (" %"));
        // The ending "Hz" also accepts "kHz", so the check does not depend on which unit such a
        // value is shown in. In the same way, only the unit is checked for the percentages above.
        EXPECT_TRUE (tolva::frequencyText (value, 0).endsWith ("Hz"));
        EXPECT_TRUE (tolva::signedText (value, 0).isNotEmpty());
    }
    EXPECT_EQ (tolva::percentText (nan, 0), "0 %");
    EXPECT_EQ (tolva::numberFromText ("nan"), 0.0f) << "a typed NaN reads as no number";
}

// What a person types into a value field or after --set: a number and at most the parameter's own unit.
// The value is not limited here; the editor limits it to the range and the tool refuses it.
TEST (ParameterLayout, TypedTextsAreReadStrictly)
{
    // Serves only as a marker in the expected column. NaN is unequal even to itself, so the loop
    // has to look for it with std::isnan.
    const auto none = std::numeric_limits<float>::quiet_NaN();    // the text gives no value

    struct Case { const char* id; const char* text; float expected; const char* what; };
    // The accepted texts come first, then the refused ones. Several differ on purpose from the
    // lenient reading in ParameterTable: "60" for drive stays 60 here instead of becoming 48, "k"
    // for highCut gives nothing instead of 2000, and "yes" for a switch is refused instead of read
    // as on. Names and units match in either case, but a choice is not taken by its number.
    const Case cases[] = {
        { "drive", "-3", -3.0f, "a bare negative number (not limited here)" },
        { "drive", "-3 dB", -3.0f, "with its unit" },
        { "drive", "24dB", 24.0f, "the unit without a space" },
        { "drive", "24 DB", 24.0f, "the unit in either case" },
        { "drive", "+7.5", 7.5f, "a plus sign" },
        { "drive", ".5", 0.5f, "no digit before the point" },
        { "drive", "5.", 5.0f, "no digit after the point" },
        { "drive", "60", 60.0f, "beyond the range, left to the caller" },
        { "drive", "  12.0 dB  ", 12.0f, "the parameter's own text with space around it" },
        { "heat", "40 %", 40.0f, "a percentage" },
        { "bias", "-15%", -15.0f, "a signed percentage without a space" },
        { "highCut", "2.5k", 2500.0f, "k for thousands" },
        { "highCut", "2.5 kHz", 2500.0f, "kHz for thousands" },
        { "highCut", "3K", 3000.0f, "K in upper case" },
        { "highCut", "2.5 k", 2500.0f, "k apart from its number" },
        { "lowCut", "800 Hz", 800.0f, "hertz" },
        { "lowCut", "90 hz", 90.0f, "hertz in lower case" },
        { "model", "fry", 4.0f, "a choice by its name" },
        { "oversampling", "8X", 3.0f, "oversampling by its name" },
        { "autoGain", "Off", 0.0f, "a switch word" },
        { "bypass", "1", 1.0f, "a switch digit" },
        { "drive", "12 dB extra", none, "words after the unit" },
        { "drive", "12 extra", none, "words after the number" },
        { "drive", "3kHz", none, "a frequency unit on decibels" },
        { "drive", "3k", none, "thousands on decibels" },
        { "heat", "40 dB", none, "decibels on a percentage" },
        { "lowCut", "100 %", none, "a percentage on a frequency" },
        { "highCut", "k", none, "a unit without a number" },
        { "drive", "", none, "nothing" },
        { "drive", "dB", none, "only the unit" },
        { "drive", "1.2.3", none, "two points" },
        { "drive", "--3", none, "two signs" },
        { "drive", "- 3", none, "a sign apart from its digits" },
        { "drive", "nan", none, "not a number" },
        { "drive", "inf", none, "infinity" },
        { "drive", "1e3", none, "exponents are not typed values" },
        { "drive", "0x1A", none, "nor are hexadecimal numbers" },
        { "drive", "1,5", none, "a decimal comma is not taken for a point" },
        { "drive", ".", none, "a point without digits" },
        { "drive", "\xef\xbc\x91\xef\xbc\x92", none, "digits other than 0 to 9 (full-width 12)" },
        { "drive", "99999999999999999999999999999999999999999999", none, "beyond any float" },
        { "model", "Tubes", none, "a choice that does not exist" },
        { "model", "2", none, "a choice by number" },
        { "autoGain", "yes", none, "a switch word it does not know" },
    };

    TolvaAudioProcessor processor;
    for (const auto& c : cases)
    {
        auto* parameter = processor.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        // The full-width digits are given as UTF-8 bytes, which the plain juce::String constructor
        // does not accept, so every text is decoded explicitly.
        const auto value = tolva::valueFromTypedText (*parameter, juce::String::fromUTF8 (c.text));

        // The order of the branches keeps the optional from being read while empty: a refusal is
        // handled first, then a missing value is reported, and only then is it dereferenced. The
        // value_or only supplies something to print.
        if (std::isnan (c.expected))
            EXPECT_FALSE (value.has_value()) << c.what << ": \"" << c.text << "\" gave " << value.value_or (0.0f);
        else if (! value.has_value())
            ADD_FAILURE() << c.what << ": \"" << c.text << "\" gave nothing";
        else
            EXPECT_NEAR (*value, c.expected, tolerance (c.expected)) << c.what;
    }
}

// Every text a parameter shows reads back, strictly, as the value it shows.
TEST (ParameterLayout, ShownTextsReadBackStrictly)
{
    TolvaAudioProcessor processor;
    for (auto* id : tolva::parameterIds)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // Both ends, the middle and two uneven positions, so that limits, signs and rounded values
        // all occur in the shown texts.
        for (const auto proportion : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            const auto text = parameter->getText (proportion, 0);
            const auto value = tolva::valueFromTypedText (*parameter, text);
            // Stops the test on a text that can't be read, since the next line uses the value.
            ASSERT_TRUE (value.has_value()) << id << ": \"" << text << "\"";
            // Texts are compared and not values, because a text has fewer digits than the value
            // behind it. Drive at 0.13 is 6.24 and shows "6.2 dB"; that reads back as 6.2, a
            // different value with the same text.
            EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (*value), 0), text) << id;
        }
    }
}
