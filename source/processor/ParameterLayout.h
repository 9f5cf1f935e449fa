// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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
}
