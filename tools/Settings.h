// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/TolvaAudioProcessor.h"

#include <optional>
#include <vector>

namespace tolva::cli
{
class BandOptions;

/** One "--set ID=TEXT" from the command line: a parameter ID and its value as a host would type it. */
struct Setting
{
    juce::String id, text;
};

/** Splits "ID=TEXT" at its first "="; fails when there is no "=" or no ID. Both are trimmed, but a
    TEXT longer than any value (InputText::maximumValueLength) is kept as given. */
juce::Result parseSetting (const juce::String& argument, Setting& setting);

/** The factory program whose name matches, ignoring case; fails listing the five names. */
juce::Result findPreset (const juce::String& name, int& programIndex);

/** Where the settings of a command start: --preset NAME or --preset-file PATH, or neither (the
    parameter defaults). */
struct PresetChoice
{
    juce::String name;  // a factory program's name in any letter case, or else a user preset's ("Folder/Name")
    juce::String file;  // a preset file anywhere, as given

    bool isEmpty() const { return name.isEmpty() && file.isEmpty(); }
};

/** What a choice names, once read: a factory program, or a preset's values. */
struct ChosenPreset
{
    int program = -1;
    std::optional<tolva::UserPreset> preset;
    juce::String description;   // "\"Deep Fry\"", "\"Big Fuzz\" (user)", "\"lead.tolvapreset\" (file)"; "none"
};

/** Looks a choice up: a name among the factory programs first (a user preset never has one of their
    names), then in the user's presets folder; a file where it is. Fails in one line. `unreadable`
    tells a preset that exists but cannot be loaded (a damaged file, a missing --preset-file), a
    failure of the command, from a name that is no preset's, a fault of its command line. */
juce::Result findPreset (const PresetChoice& choice, ChosenPreset& chosen, bool& unreadable);

/** Turns a value text into the parameter's normalised value, the way the parameter itself reads
    text, but refuses what a host would silently limit: a float text that is not a number or whose
    number lies outside the range (the message names the range in the parameter's own units), and
    a choice or switch text that is not one of the accepted words (all of them are listed). A text
    longer than any value is refused as damaged before it is read. Messages quote at most the
    start of the text (InputText::quoted). */
juce::Result normalisedValueForText (juce::RangedAudioParameter& parameter, const juce::String& text, float& normalised);

/** "0.0 dB to 48.0 dB", "Tube, Tape, Transistor, Fuzz, Fry", "on, off": what the parameter accepts. */
juce::String describeAcceptedValues (juce::RangedAudioParameter& parameter);

/** What applySettings found out beside its result. */
struct SettingsOutcome
{
    bool unreadable = false;              // as findPreset sets it
    juce::String presetDescription = "none"; // as findPreset describes the preset
};

/** Checks everything first and changes nothing when anything is wrong; then loads the preset (a
    program or a user preset, as the editor loads them), sets each parameter in order, so a later
    setting of the same ID wins, and then the band and stereo options on the band settings the
    preset brought. */
juce::Result applySettings (TolvaAudioProcessor& processor, const PresetChoice& choice,
                            const std::vector<Setting>& settings, const BandOptions& bands, SettingsOutcome& outcome);

/** The same, starting from a factory program's or a user preset's name. */
juce::Result applySettings (TolvaAudioProcessor& processor, const juce::String& presetName,
                            const std::vector<Setting>& settings);

/** The thirteen parameter IDs, comma separated, in the order the host lists them. */
juce::String parameterIdList();

/** The five preset names, quoted and comma separated. */
juce::String presetNameList();
}
