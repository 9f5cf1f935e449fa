// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/ParameterLayout.h"

#include "processor/InputText.h"

#include <cmath>
#include <limits>

namespace tolva
{
// Defines the host's parameters with their ranges and defaults, and converts their values to text
// and back. createParameters builds the list, which createParameterLayout passes on for a
// processor's state. Each float parameter carries a formatter and a lenient reader that takes text
// without a number as 0. valueFromTypedText stands apart from those readers and is strict: it
// checks the length, branches on the parameter's type, and for a number accepts only the unit that
// unitOf derives from the ID.
const juce::StringArray modelChoices { "Tube", "Tape", "Transistor", "Fuzz", "Fry" };
const juce::StringArray oversamplingChoices { "1x", "2x", "4x", "8x" };

// Must stay in step with the order in which createParameters adds its entries; nothing here
// compares the two.
const char* const parameterIds[13] = { "drive", "tone",   "heat",     "crunch", "bias",         "lowCut", "highCut",
                                       "mix",   "output", "autoGain", "model",  "oversampling", "bypass" };

namespace
{
    // Rounds to the nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4). A value
    // that is not a number reads as 0 and the rest is kept inside int's range, so the conversion to
    // int is always defined, even for a NaN that a host pushed into a parameter.
    int roundHalfEven (float value)
    {
        if (! std::isfinite (value))
            return 0;

        // nearbyint follows the current rounding mode, which sends halves to the even neighbour
        // unless something has changed it.
        return (int) std::nearbyint (juce::jlimit (-1.0e9f, 1.0e9f, value));
    }

    using Parameters = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;
    using ToText = juce::String (*) (float, int);
    using FromText = float (*) (const juce::String&);

    // The formatters used here write the unit into the text themselves, so the label stays empty;
    // a label as well could make a host show the unit twice.
    void addFloat (Parameters& parameters, const char* id, const char* name, juce::NormalisableRange<float> range,
                   float defaultValue, ToText toText, FromText fromText)
    {
        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, range, defaultValue, juce::String(),
            juce::AudioProcessorParameter::genericParameter, toText,
            [fromText] (const juce::String& text) { return fromText (text); }));
    }

    juce::NormalisableRange<float> linear (float start, float end)
    {
        return { start, end, 0.01f };
    }

    juce::NormalisableRange<float> centredOn (float start, float end, float centre)
    {
        juce::NormalisableRange<float> range { start, end, 0.01f };
        // Puts the centre at half of the control's travel: the low cut reaches 100 Hz there, where
        // a linear 20 to 500 range would be at 260 Hz. The centre must lie strictly between start
        // and end.
        range.setSkewForCentre (centre);
        return range;
    }
}

std::vector<std::unique_ptr<juce::RangedAudioParameter>> createParameters()
{
    Parameters parameters;
    addFloat (parameters, "drive", "Drive", linear (0.0f, 48.0f), 12.0f, decibelText, numberFromText);
    addFloat (parameters, "tone", "Tone", linear (-6.0f, 6.0f), 0.0f, signedDecibelText, numberFromText);
    addFloat (parameters, "heat", "Heat", linear (0.0f, 100.0f), 40.0f, percentText, numberFromText);
    addFloat (parameters, "crunch", "Crunch", linear (0.0f, 100.0f), 0.0f, percentText, numberFromText);
    addFloat (parameters, "bias", "Bias", linear (-100.0f, 100.0f), 0.0f, signedPercentText, numberFromText);
    addFloat (parameters, "lowCut", "Low Cut", centredOn (20.0f, 500.0f, 100.0f), 20.0f, frequencyText, frequencyFromText);
    addFloat (parameters, "highCut", "High Cut", centredOn (2000.0f, 20000.0f, 6500.0f), 20000.0f, frequencyText,
              frequencyFromText);
    addFloat (parameters, "mix", "Mix", linear (0.0f, 100.0f), 100.0f, percentText, numberFromText);
    addFloat (parameters, "output", "Output", linear (-24.0f, 12.0f), 0.0f, signedDecibelText, numberFromText);
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "autoGain", 1 }, "Auto Gain", true));
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "model", 1 }, "Model",
                                                                        modelChoices, 0));
    // The default is an index into the choices, so 2 means "4x"; reordering the list would change
    // both the default and what a stored index means.
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "oversampling", 1 },
                                                                        "Oversampling", oversamplingChoices, 2));
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
    return parameters;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    auto parameters = createParameters();
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Moves each parameter into the layout, which leaves the local vector holding null pointers.
    layout.add (parameters.begin(), parameters.end());
    return layout;
}

juce::String signedText (float value, int decimals)
{
    // Zero decimals goes through the integer rounding, because juce::String does not take 0 as "no
    // decimals" for a float.
    const auto digits = decimals > 0 ? juce::String (value, decimals) : juce::String (roundHalfEven (value));
    return value > 0.0f ? "+" + digits : digits;
}

juce::String decibelText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

juce::String signedDecibelText (float value, int)
{
    return signedText (value, 1) + " dB";
}

juce::String percentText (float value, int)
{
    return juce::String (roundHalfEven (value)) + " %";
}

juce::String signedPercentText (float value, int)
{
    // Rounding comes before the sign is chosen, so 0.4 gives "0 %" rather than "+0 %", and -0.4
    // gives "0 %" too.
    return signedText ((float) roundHalfEven (value), 0) + " %";
}

juce::String frequencyText (float value, int)
{
    if (value < 1000.0f)
        return juce::String (roundHalfEven (value)) + " Hz";

    const auto kiloHertz = value / 1000.0f;
    // The limit is in hertz, not kilohertz: 9500 gives "9.50 kHz" and 12500 gives "12.5 kHz".
    return juce::String (kiloHertz, value < 10000.0f ? 2 : 1) + " kHz";
}

float numberFromText (const juce::String& text)
{
    const auto value = text.trim().getFloatValue();
    // JUCE's number parser accepts the word "nan", so a NaN can come from text as well as from
    // arithmetic.
    return std::isnan (value) ? 0.0f : value;
}

float frequencyFromText (const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();
    const auto value = numberFromText (lower);
    // Reads back what frequencyText writes: "2.00 kHz" parses as 2 and the "k" makes it 2000,
    // while "800 Hz" stays 800.
    return lower.containsChar ('k') ? value * 1000.0f : value;
}

// Goes by the ID alone. A float parameter whose ID matches none of these tests gets an empty unit,
// and valueFromTypedText then refuses a number with any unit after it, so a new parameter needs
// its place here.
juce::String unitOf (const juce::RangedAudioParameter& parameter)
{
    const auto id = parameter.getParameterID();
    if (id == "drive" || id == "tone" || id == "output" || (id.startsWith ("band") && id.endsWith ("Drive")))
        return "dB";
    if (id == "heat" || id == "crunch" || id == "bias" || id == "mix" || id == "focus"
        || (id.startsWith ("band") && id.endsWith ("Mix")))
        return "%";
    if (id == "lowCut" || id == "highCut" || id.startsWith ("crossover"))
        return "Hz";
    return {};
}

std::optional<float> valueFromTypedText (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    // Too long to be any value: refused before it is read at all.
    if (InputText::checkValueLength (text).failed())
        return std::nullopt;

    const auto typed = text.trim();

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        for (auto* word : { "on", "true", "1" })
            if (typed.equalsIgnoreCase (word))
                return 1.0f;

        for (auto* word : { "off", "false", "0" })
            if (typed.equalsIgnoreCase (word))
                return 0.0f;

        return std::nullopt;
    }

    // Choices match by their wording and not by index: for the oversampling, "4x" gives 2 but a
    // bare "2" gives nothing.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
            if (typed.equalsIgnoreCase (choice->choices[i]))
                return (float) i;

        return std::nullopt;
    }

    // The number: a sign, digits with at most one point, at least one digit. Walked once from the
    // start (indexing a string counts from its start every time).
    auto p = typed.getCharPointer();
    // end counts every character accepted, sign and point included, and marks where the unit
    // begins; digits counts digits alone, so that "+" or "-." can be refused below.
    int end = 0, digits = 0;
    bool point = false;

    if (*p == '+' || *p == '-')
        ++p, ++end;

    for (; ! p.isEmpty(); ++p, ++end)
    {
        const auto character = *p;
        if (juce::CharacterFunctions::isDigit (character))
            ++digits;
        else if (character == '.' && ! point)
            point = true;
        else
            break;
    }

    if (digits == 0)
        return std::nullopt;

    // For "2.5 kHz" end is 3, so the number is 2.5 and the unit "kHz", which scales it to 2500 on
    // a frequency. Exponents are not read: "1e3" stops at the "e" and fails because "e3" is no
    // unit.
    const auto number = typed.substring (0, end).getDoubleValue();
    const auto unit = typed.substring (end).trimStart();
    const auto expected = unitOf (parameter);

    double scale = 1.0;
    // The thousands forms count only where the unit is hertz, so "3k" typed for a decibel value
    // falls to the next test and is refused.
    if (expected == "Hz" && (unit.equalsIgnoreCase ("k") || unit.equalsIgnoreCase ("kHz")))
        scale = 1000.0;
    else if (unit.isNotEmpty() && ! (expected.isNotEmpty() && unit.equalsIgnoreCase (expected)))
        return std::nullopt;

    const auto value = number * scale;
    // A long run of digits can fit a double yet exceed a float, 1 followed by 40 zeros for
    // example, and converting such a value to float would be undefined. The test comes after
    // scaling, since the factor of 1000 can also carry a value past the limit.
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return std::nullopt;

    return (float) value;
}
}
