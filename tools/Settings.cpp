// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

namespace tolva::cli
{
namespace
{
    bool isSwitch (const juce::RangedAudioParameter& parameter)
    {
        return dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
    }

    const juce::AudioParameterChoice* asChoice (const juce::RangedAudioParameter& parameter)
    {
        return dynamic_cast<const juce::AudioParameterChoice*> (&parameter);
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }
}

juce::Result parseSetting (const juce::String& argument, Setting& setting)
{
    const auto equals = argument.indexOfChar ('=');
    if (equals < 0)
        return juce::Result::fail ("--set needs ID=TEXT (for example drive=\"24 dB\"), got " + quoted (argument));

    setting.id = argument.substring (0, equals).trim();
    setting.text = argument.substring (equals + 1).trim();

    if (setting.id.isEmpty())
        return juce::Result::fail ("--set " + quoted (argument) + " has no parameter ID; IDs are " + parameterIdList());

    return juce::Result::ok();
}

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

    return juce::Result::fail ("unknown preset " + quoted (name) + "; presets are " + presetNameList());
}

juce::String describeAcceptedValues (juce::RangedAudioParameter& parameter)
{
    if (isSwitch (parameter))
        return "on, off (or true, false, 1, 0)";

    if (auto* choice = asChoice (parameter))
        return choice->choices.joinIntoString (", ");

    return parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
}

juce::Result normalisedValueForText (juce::RangedAudioParameter& parameter, const juce::String& text, float& normalised)
{
    const auto fail = [&] (const juce::String& problem)
    {
        return juce::Result::fail (parameter.getParameterID() + ": " + problem + "; " + parameter.getName (64)
                                   + " takes " + describeAcceptedValues (parameter));
    };

    const auto value = tolva::valueFromTypedText (parameter, text);

    if (! value.has_value())
    {
        if (isSwitch (parameter))
            return fail (quoted (text) + " is not a switch value");
        if (asChoice (parameter) != nullptr)
            return fail (quoted (text) + " is not one of the choices");

        // A host would read the leading number and drop the rest; a command line says what it means.
        const auto unit = tolva::unitOf (parameter);
        return fail (quoted (text) + " is not a number" + (unit == "Hz" ? " in Hz or kHz" : unit.isNotEmpty() ? " in " + unit : juce::String()));
    }

    const auto& range = parameter.getNormalisableRange();
    if (*value < range.start || *value > range.end)
        return fail (quoted (text) + " is out of range");

    normalised = parameter.convertTo0to1 (*value);
    return juce::Result::ok();
}

juce::Result applySettings (TolvaAudioProcessor& processor, const juce::String& presetName,
                            const std::vector<Setting>& settings)
{
    int program = -1;
    if (presetName.isNotEmpty())
        if (auto found = findPreset (presetName, program); found.failed())
            return found;

    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    for (const auto& setting : settings)
    {
        juce::RangedAudioParameter* parameter = nullptr;
        for (auto* id : tolva::parameterIds)
            if (setting.id.equalsIgnoreCase (id))
                parameter = processor.apvts.getParameter (id);

        if (parameter == nullptr)
            return juce::Result::fail ("unknown parameter " + quoted (setting.id) + "; IDs are " + parameterIdList());

        float normalised = 0.0f;
        if (auto checked = normalisedValueForText (*parameter, setting.text, normalised); checked.failed())
            return checked;

        values.emplace_back (parameter, normalised);
    }

    if (program >= 0)
        processor.selectProgram (program);

    for (const auto& [parameter, normalised] : values)
        parameter->setValueNotifyingHost (normalised);

    return juce::Result::ok();
}

juce::String parameterIdList()
{
    juce::StringArray ids;
    for (auto* id : tolva::parameterIds)
        ids.add (id);
    return ids.joinIntoString (", ");
}

juce::String presetNameList()
{
    juce::StringArray names;
    for (const auto& preset : tolva::factoryPresets)
        names.add (quoted (preset.name));
    return names.joinIntoString (", ");
}
}
