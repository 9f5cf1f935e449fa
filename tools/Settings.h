// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/TolvaAudioProcessor.h"

#include <vector>

namespace tolva::cli
{
/** One "--set ID=TEXT" from the command line: a parameter ID and its value as a host would type it. */
struct Setting
{
    juce::String id, text;
};

/** Splits "ID=TEXT" at its first "="; fails when there is no "=" or no ID. */
juce::Result parseSetting (const juce::String& argument, Setting& setting);

/** The factory program whose name matches, ignoring case; fails listing the five names. */
juce::Result findPreset (const juce::String& name, int& programIndex);

/** Turns a value text into the parameter's normalised value, the way the parameter itself reads
    text, but refuses what a host would silently limit: a float text that is not a number or whose
    number lies outside the range (the message names the range in the parameter's own units), and
    a choice or switch text that is not one of the accepted words (all of them are listed). */
juce::Result normalisedValueForText (juce::RangedAudioParameter& parameter, const juce::String& text, float& normalised);

/** "0.0 dB to 48.0 dB", "Tube, Tape, Transistor, Fuzz, Fry", "on, off": what the parameter accepts. */
juce::String describeAcceptedValues (juce::RangedAudioParameter& parameter);

/** Checks everything first and changes nothing when anything is wrong; then selects the preset
    (when the name is not empty) and sets each parameter in order, so a later setting of the same
    ID wins. */
juce::Result applySettings (TolvaAudioProcessor& processor, const juce::String& presetName,
                            const std::vector<Setting>& settings);

/** The thirteen parameter IDs, comma separated, in the order the host lists them. */
juce::String parameterIdList();

/** The five preset names, quoted and comma separated. */
juce::String presetNameList();
}
