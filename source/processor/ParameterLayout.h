// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace tolva
{
/** The entries of the "model" choice; the parameter's value is an index into this list. */
extern const juce::StringArray modelChoices;

/** The entries of the "oversampling" choice; index i oversamples by 2^i. */
extern const juce::StringArray oversamplingChoices;

/** The thirteen parameter IDs in the order the host lists them. */
extern const char* const parameterIds[13];

/** Builds the thirteen host parameters in their listed order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The same thirteen parameters, owned by the caller rather than a processor: what reads and
    writes value texts where no processor is (preset files) uses a set of these. */
std::vector<std::unique_ptr<juce::RangedAudioParameter>> createParameters();

/** "+" in front of a positive value, then the value with the given number of decimals. */
juce::String signedText (float value, int decimals);

/** "12.0 dB". */
juce::String decibelText (float value, int maximumLength);

/** "+1.5 dB", "0.0 dB", "-6.0 dB". */
juce::String signedDecibelText (float value, int maximumLength);

/** "40 %", rounded halves to even. */
juce::String percentText (float value, int maximumLength);

/** "+15 %", "0 %", "-15 %": the sign follows the rounded value. */
juce::String signedPercentText (float value, int maximumLength);

/** "20 Hz", "2.00 kHz", "16.0 kHz". */
juce::String frequencyText (float value, int maximumLength);

/** The leading number of the trimmed text, 0 when there is none (a NaN reads as no number). */
float numberFromText (const juce::String& text);

/** Like numberFromText, times 1000 when the text contains a "k" in either case. */
float frequencyFromText (const juce::String& text);

/** The unit a float parameter's texts carry ("dB", "%" or "Hz"), empty for a switch or a choice. */
juce::String unitOf (const juce::RangedAudioParameter& parameter);

/** The real value a person typed for a parameter, read strictly, as the editor's value field and the
    tool's --set read it. A float parameter takes a number ("-3", "+7.5", ".5") with nothing after it
    but its own unit, in either case and with or without a space: "-3 dB", "40 %", "800 Hz", and for
    frequencies "2.5k" or "2.5 kHz" for thousands. A switch takes on/off, true/false or 1/0, a choice
    one of its entries, ignoring case. Anything else (other words after the number, another unit, no
    number) gives nothing, and so does a text of more than InputText::maximumValueLength characters,
    before it is read. The value is not limited to the range: the caller decides what an
    out-of-range value means. Surrounding white space is ignored. */
std::optional<float> valueFromTypedText (const juce::RangedAudioParameter& parameter, const juce::String& text);
}
