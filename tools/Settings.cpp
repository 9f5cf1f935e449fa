// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include "BandOptions.h"
#include "Console.h"
#include "processor/InputText.h"
#include "processor/PresetStore.h"

namespace tolva::cli
{
namespace
{
    // Goes by the parameter's class: a pointer dynamic_cast gives null for any other kind, so the
    // answer is then false.
    bool isSwitch (const juce::RangedAudioParameter& parameter)
    {
        return dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
    }

    // Null for a parameter that is no choice, so callers use the result both as the test and as
    // the way to the list of choices.
    const juce::AudioParameterChoice* asChoice (const juce::RangedAudioParameter& parameter)
    {
        return dynamic_cast<const juce::AudioParameterChoice*> (&parameter);
    }

    /** "\"1111…\" is refused as damaged (a value of 100000 characters)". */
    juce::String damaged (const juce::String& text, const juce::Result& length)
    {
        return tolva::InputText::quoted (text) + " is refused as damaged (" + length.getErrorMessage() + ")";
    }
}

juce::Result parseSetting (const juce::String& argument, Setting& setting)
{
    // Only the first "=" splits, so "a=b=c" gives the ID "a" and the text "b=c". Without one,
    // `setting` is left untouched.
    const auto equals = argument.indexOfChar ('=');
    if (equals < 0)
        return juce::Result::fail ("--set needs ID=TEXT (for example drive=\"24 dB\"), got " + tolva::InputText::quoted (argument));

    // A value too long to be one is kept as it was given, not trimmed into shape, so that
    // normalisedValueForText refuses it as damaged.
    const auto text = argument.substring (equals + 1);
    // Trimmed before the check for an empty ID below, so " =5" is refused as having none. An empty
    // text, as in "drive=", passes here and is left for normalisedValueForText to judge.
    setting.id = argument.substring (0, equals).trim();
    setting.text = tolva::InputText::checkValueLength (text).wasOk() ? text.trim() : text;

    if (setting.id.isEmpty())
        return juce::Result::fail ("--set " + tolva::InputText::quoted (argument) + " has no parameter ID; IDs are " + parameterIdList());

    return juce::Result::ok();
}

// Writes `programIndex` only on a match. The lookup of a PresetChoice relies on this: a name that
// is no factory program's leaves ChosenPreset::program at -1.
juce::Result findPreset (const juce::String& name, int& programIndex)
{
    for (int i = 0; i < tolva::numFactoryPresets; ++i)
    {
        if (name.trim().equalsIgnoreCase (tolva::factoryPresets[i].name))
        {
            programIndex = i;
            return juce::Result::ok();
        }
    }

    return juce::Result::fail ("unknown preset " + tolva::InputText::quoted (name) + "; presets are " + presetNameList());
}

// Switches and choices list their words; any other parameter formats the two ends of its
// normalised range itself, so the limits appear in the same units as its values.
juce::String describeAcceptedValues (juce::RangedAudioParameter& parameter)
{
    if (isSwitch (parameter))
        return "on, off (or true, false, 1, 0)";

    if (auto* choice = asChoice (parameter))
        return choice->choices.joinIntoString (", ");

    return parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
}

// A text passes three gates in turn: its length, its reading as a value, and the range.
// `normalised` is written only after the last one, so a caller must not use it after a failure.
juce::Result normalisedValueForText (juce::RangedAudioParameter& parameter, const juce::String& text, float& normalised)
{
    // Builds each refusal in one shape: the ID, the problem, then the parameter's name with what
    // it takes, so the user can correct the value from the message alone.
    const auto fail = [&] (const juce::String& problem)
    {
        return juce::Result::fail (parameter.getParameterID() + ": " + problem + "; " + parameter.getName (64)
                                   + " takes " + describeAcceptedValues (parameter));
    };

    if (auto length = tolva::InputText::checkValueLength (text); length.failed())
        return fail (damaged (text, length));

    const auto value = tolva::valueFromTypedText (parameter, text);

    if (! value.has_value())
    {
        if (isSwitch (parameter))
            return fail (tolva::InputText::quoted (text) + " is not a switch value");
        if (asChoice (parameter) != nullptr)
            return fail (tolva::InputText::quoted (text) + " is not one of the choices");

        // A host would read the leading number and drop the rest; a command line says what it means.
        const auto unit = tolva::unitOf (parameter);
        // The hint follows the unit: "Hz" gives " in Hz or kHz", another unit such as "dB" gives "
        // in dB", and a parameter without a unit gets no hint.
        return fail (tolva::InputText::quoted (text) + " is not a number" + (unit == "Hz" ? " in Hz or kHz" : unit.isNotEmpty() ? " in " + unit : juce::String()));
    }

    const auto& range = parameter.getNormalisableRange();
    // Tested on the plain value, both ends included: with a range of 0 to 48, 48 passes and 48.1
    // is refused. It has to come before convertTo0to1, which brings a value into the range and
    // would turn 48.1 into a silent 1.0.
    if (*value < range.start || *value > range.end)
        return fail (tolva::InputText::quoted (text) + " is out of range");

    normalised = parameter.convertTo0to1 (*value);
    return juce::Result::ok();
}

// A file wins over a name when both are given. With neither, the lookup succeeds with program -1,
// no preset and the description "none", which applySettings takes as "load nothing".
juce::Result findPreset (const PresetChoice& choice, ChosenPreset& chosen, bool& unreadable)
{
    unreadable = false;
    chosen = ChosenPreset();
    chosen.description = "none";

    if (choice.file.isNotEmpty())
    {
        // A relative path is resolved against the working directory; an absolute one is used as it
        // is.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (choice.file);
        tolva::UserPreset preset;
        if (auto read = tolva::UserPreset::readFile (file, preset); read.failed())
        {
            unreadable = true;
            return juce::Result::fail ("cannot load preset file " + file.getFullPathName() + ": " + read.getErrorMessage());
        }

        chosen.preset = preset;
        chosen.description = quoted (file.getFileName()) + " (file)";
        return juce::Result::ok();
    }

    if (choice.name.isEmpty())
        return juce::Result::ok();

    // The message of a failed factory lookup is dropped, because the name may still be a user
    // preset's; the error at the end covers both places.
    if (findPreset (choice.name, chosen.program).wasOk())
    {
        chosen.description = quoted (tolva::factoryPresets[chosen.program].name);
        return juce::Result::ok();
    }

    const tolva::PresetStore store;
    tolva::UserPreset preset;
    if (auto found = store.find (choice.name.trim(), preset, &unreadable); found.failed())
    {
        // A file of that name that cannot be read is a failure of the file, not of the name.
        if (unreadable)
            return found;

        return juce::Result::fail ("unknown preset " + tolva::InputText::quoted (choice.name) + "; the factory presets are " + presetNameList()
                                   + ", and tolva preset list shows the user presets in " + store.getFolder().getFullPathName());
    }

    chosen.preset = preset;
    chosen.description = quoted (preset.getReference()) + " (user)";
    return juce::Result::ok();
}

// Starts from a name alone, with no preset file and empty band options; the outcome is dropped, so
// a caller that must tell an unreadable preset from a wrong name needs the other overload.
juce::Result applySettings (TolvaAudioProcessor& processor, const juce::String& presetName,
                            const std::vector<Setting>& settings)
{
    SettingsOutcome outcome;
    return applySettings (processor, PresetChoice { presetName, {} }, settings, BandOptions(), outcome);
}

// Works in two phases. Down to the band options everything is looked up and checked into local
// values, and each failure returns from there; from selectProgram on, the processor changes and
// nothing returns an error. A new check belongs in the first phase, or a failure would leave the
// processor half set.
juce::Result applySettings (TolvaAudioProcessor& processor, const PresetChoice& choice,
                            const std::vector<Setting>& settings, const BandOptions& bands, SettingsOutcome& outcome)
{
    ChosenPreset chosen;
    bool unreadable = false;
    const auto found = findPreset (choice, chosen, unreadable);
    // Filled in before the failure is returned, since takeSnapshot reads `unreadable` exactly when
    // this call has failed.
    outcome = { unreadable, chosen.description };
    if (found.failed())
        return found;

    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    for (const auto& setting : settings)
    {
        juce::RangedAudioParameter* parameter = nullptr;
        // The ID is matched ignoring case, but getParameter is given the table's own spelling,
        // because its lookup is case sensitive: "DRIVE" finds "drive".
        for (auto* id : tolva::parameterIds)
            if (setting.id.equalsIgnoreCase (id))
                parameter = processor.apvts.getParameter (id);

        if (parameter == nullptr)
            return juce::Result::fail ("unknown parameter " + tolva::InputText::quoted (setting.id) + "; IDs are " + parameterIdList());

        float normalised = 0.0f;
        if (auto checked = normalisedValueForText (*parameter, setting.text, normalised); checked.failed())
            return checked;

        values.emplace_back (parameter, normalised);
    }

    // The band options go on top of the band settings the preset brings: a program's are one band in L/R.
    auto bandValues = chosen.program >= 0         ? tolva::BandParameters::defaultValues()
                      : chosen.preset.has_value() ? chosen.preset->bandValues
                                                  : processor.getPresetBandValues();
    // Applied to a local copy while the processor is still untouched, because this step can fail
    // too.
    if (auto banded = bands.applyTo (bandValues); banded.failed())
        return banded;

    if (chosen.program >= 0)
        processor.selectProgram (chosen.program);
    else if (chosen.preset.has_value())
        processor.loadUserPreset (*chosen.preset);

    // Has to follow the loading of the preset, which would otherwise overwrite these values. A
    // repeated ID is in the list twice, and its later entry is set last.
    for (const auto& [parameter, normalised] : values)
        parameter->setValueNotifyingHost (normalised);

    // Without band options the band settings stay as the loading above left them.
    if (! bands.isEmpty())
        processor.bandParameters.setValues (bandValues);

    return juce::Result::ok();
}

juce::String parameterIdList()
{
    juce::StringArray ids;
    for (auto* id : tolva::parameterIds)
        ids.add (id);
    return ids.joinIntoString (", ");
}

// Quoted because a name can contain a space, as in "Deep Fry".
juce::String presetNameList()
{
    juce::StringArray names;
    for (const auto& preset : tolva::factoryPresets)
        names.add (quoted (preset.name));
    return names.joinIntoString (", ");
}
}
