// SPDX-License-Identifier: GPL-3.0-or-later
#include "InfoCommand.h"

#include "Console.h"
#include "PresetCommand.h"
#include "processor/PresetStore.h"

namespace tolva::cli
{
namespace
{
    // latencyFor prepares its processor with this rate, and describePlugin reports it as
    // latencySampleRate. The key latencyAt48kHz and the text from formatDescription spell out 48
    // kHz, so a different rate has to be changed there as well.
    constexpr double infoSampleRate = 48000.0;
    constexpr int infoBlockSize = 512;

    // Tells the kinds apart by the parameter's dynamic type. Whatever is neither a bool nor a
    // choice counts as "float".
    juce::String kindOf (const juce::RangedAudioParameter& parameter)
    {
        if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
            return "bool";
        if (dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr)
            return "choice";
        return "float";
    }

    // The latency a host is told after preparing at 48 kHz and processing one block. 16x is reached
    // only as an offline render with the render setting at "16x".
    int latencyFor (int oversamplingIndex)
    {
        // A processor of its own for each measurement, so the oversampling set here never shows up
        // in the instance whose defaults and presets describePlugin reads.
        TolvaAudioProcessor processor;
        auto* oversampling = processor.apvts.getParameter ("oversampling");
        // An index inside oversamplingChoices sets the parameter; one at or past its end takes the
        // offline 16x path. describePlugin passes 4 for that path, so a longer list of choices
        // would need another number there.
        if (oversamplingIndex < tolva::oversamplingChoices.size())
        {
            // The setter takes a normalised value of 0 to 1, so the index is converted through the
            // parameter's own range first.
            oversampling->setValueNotifyingHost (oversampling->convertTo0to1 ((float) oversamplingIndex));
        }
        else
        {
            processor.setRenderOversampling (tolva::RenderOversampling::x16);
            processor.setNonRealtime (true);
        }

        // prepareToPlay, called directly as here, does not itself store the rate and block size
        // that getSampleRate and getBlockSize return. A host's wrapper does this beforehand, so it
        // is done by hand.
        processor.setRateAndBufferSizeDetails (infoSampleRate, infoBlockSize);
        processor.prepareToPlay (infoSampleRate, infoBlockSize);
        juce::AudioBuffer<float> silence (2, infoBlockSize);
        silence.clear();
        juce::MidiBuffer midi;
        processor.processBlock (silence, midi);
        return processor.getLatencySamples();
    }

    // Gives the default twice: as the text a user reads, and as a number in the same unit as min
    // and max. getDefaultValue returns the normalised 0 to 1 form, hence the conversion for
    // defaultValue.
    juce::var describeParameter (juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        auto description = object ({
            { "id", parameter.getParameterID() },
            { "name", parameter.getName (64) },
            { "kind", kindOf (parameter) },
            { "min", range.start },
            { "max", range.end },
            { "range", describeAcceptedValues (parameter) },
            { "default", parameter.getText (parameter.getDefaultValue(), 0) },
            { "defaultValue", parameter.convertFrom0to1 (parameter.getDefaultValue()) },
        });

        // Only a choice parameter gets the "choices" key, so a reader of the JSON must treat it as
        // optional.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        {
            juce::Array<juce::var> choices;
            for (const auto& text : choice->choices)
                choices.add (text);
            description.getDynamicObject()->setProperty ("choices", choices);
        }

        return description;
    }

    // Pads to a column width, with at least one space: "drive" at width 14 gets 9 spaces, while a
    // text of 14 characters or more gets one, which shifts the rest of its row but keeps the
    // columns apart.
    juce::String padded (const juce::String& text, int width)
    {
        return text + juce::String::repeatedString (" ", std::max (1, width - text.length()));
    }
}

// Builds the whole description as one tree, which runInfo prints as JSON or hands to
// formatDescription. A single processor serves for the defaults and then for each preset in turn,
// so the order matters: what describes a new instance is read before the first preset is loaded.
juce::var describePlugin()
{
    TolvaAudioProcessor processor;

    // A new instance holds the parameter defaults, which its preset box names as such.
    const auto presetAtStart = processor.describeLoadedPreset();
    // Has to be read before the loop over the programs, which changes the current program.
    const auto programAtStart = processor.getCurrentProgram();
    const auto antiAliasingAtStart = processor.getAntiAliasing();

    juce::Array<juce::var> layouts;
    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        // One input and one output bus with the same channel set; a layout is listed only if the
        // processor accepts it.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (processor.checkBusesLayoutSupported (layout))
            layouts.add (set.getDescription().toLowerCase() + " in, " + set.getDescription().toLowerCase() + " out");
    }

    juce::Array<juce::var> latencies;
    for (int i = 0; i < tolva::oversamplingChoices.size(); ++i)
        latencies.add (object ({ { "oversampling", tolva::oversamplingChoices[i] }, { "samples", latencyFor (i) } }));

    juce::Array<juce::var> renderChoices;
    for (const auto& choice : tolva::renderOversamplingChoices)
        renderChoices.add (choice);

    juce::Array<juce::var> parameters;
    // Follows the order of parameterIds, which thereby sets the order in the JSON and in the
    // printed table. An id without a parameter is passed over.
    for (auto* id : tolva::parameterIds)
        if (auto* parameter = processor.apvts.getParameter (id))
            parameters.add (describeParameter (*parameter));

    // Every setting a preset makes, as the host shows it once the preset is loaded.
    const auto settingsNow = [&processor]
    {
        // Reads whatever the processor holds at the moment of the call, so a preset must be loaded
        // first. Bypass is left out, as it is no setting of a preset. The returned var shares
        // ownership of the object by reference count.
        auto* settings = new juce::DynamicObject();
        for (auto* id : tolva::parameterIds)
            if (auto* parameter = processor.apvts.getParameter (id); parameter != nullptr && juce::String (id) != "bypass")
                settings->setProperty (id, parameter->getCurrentValueAsText());
        return juce::var (settings);
    };

    juce::Array<juce::var> presets;
    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        // Comes before the entry is built, because settingsNow reads the live parameters.
        processor.selectProgram (program);
        presets.add (object ({ { "program", program }, { "name", processor.getProgramName (program) }, { "settings", settingsNow() } }));
    }

    // The user's presets are no programs: a host lists the five above, the editor and the tool these too.
    const tolva::PresetStore store;
    const auto listing = store.list();
    juce::Array<juce::var> userPresets, unreadable;
    for (const auto& preset : listing.presets)
    {
        // Replaces the state the last program or preset left, so that settingsNow, and the band
        // parameters read further down, show this preset.
        processor.loadUserPreset (preset);
        auto entry = object ({ { "name", preset.getReference() },
                               { "file", store.fileFor (preset.name, preset.folder).getFullPathName() },
                               { "settings", settingsNow() } });

        // One band in L/R, what every program is, adds nothing; a preset of more says what it has.
        if (const auto bands = BandOptions::describe (preset.bandValues); bands.isNotEmpty())
        {
            // bandTexts supplies only the ids here; the values come from the processor's band
            // parameters, so they read as a host would show them. An id with no band parameter is
            // skipped.
            auto* bandSettings = new juce::DynamicObject();
            for (const auto& [id, text] : tolva::UserPreset::bandTexts (preset.bandValues))
                if (auto* setting = processor.bandParameters.find (id))
                    bandSettings->setProperty (id, setting->getCurrentValueAsText());

            // Both keys are added together or not at all. formatDescription tests for "bands"
            // before it prints the line.
            entry.getDynamicObject()->setProperty ("bands", bands);
            entry.getDynamicObject()->setProperty ("bandSettings", juce::var (bandSettings));
        }
        userPresets.add (entry);
    }
    // A preset file that could not be read is reported with its reason rather than ending the
    // listing. The path is resolved against the store's folder.
    for (const auto& problem : listing.problems)
        unreadable.add (object ({ { "file", store.getFolder().getChildFile (problem.path).getFullPathName() },
                                  { "reason", problem.reason } }));

    // formatDescription looks these keys up by name and dereferences the lists without a check, so
    // a key renamed or dropped here must change there too. The lists are present even when empty.
    return object ({
        { "name", processor.getName() },
        { "vendor", JucePlugin_Manufacturer },
        { "version", JucePlugin_VersionString },
        { "category", JucePlugin_Vst3Category },
        { "tagLine", "Saturation & distortion, warm to extreme" },
        { "layouts", layouts },
        { "midi", processor.acceptsMidi() || processor.producesMidi() ? "yes" : "none" },
        { "latencySampleRate", infoSampleRate },
        { "latencyAt48kHz", latencies },
        { "renderOversampling", object ({ { "value", tolva::toText (processor.getRenderOversampling()) },
                                          { "choices", renderChoices },
                                          { "latency16xAt48kHz", latencyFor (4) } }) },
        { "antiAliasing", object ({ { "value", antiAliasingAtStart ? "on" : "off" },
                                    { "choices", juce::Array<juce::var> { "on", "off" } },
                                    { "stateWithout", "off" } }) },
        { "parameters", parameters },
        { "presetAtStart", presetAtStart },
        { "programAtStart", programAtStart },
        { "presets", presets },
        { "userPresetsFolder", store.getFolder().getFullPathName() },
        { "userPresets", userPresets },
        { "unreadableUserPresets", unreadable },
    });
}

// Works from the description alone and asks no processor, so the text and the JSON cannot disagree
// on a value.
juce::String formatDescription (const juce::var& d)
{
    juce::String text;
    text << d["name"].toString() << " " << d["version"].toString() << " by " << d["vendor"].toString() << "\n"
         << "  " << d["tagLine"].toString() << "\n"
         << "  category   " << d["category"].toString() << "\n";

    juce::StringArray layouts;
    for (const auto& layout : *d["layouts"].getArray())
        layouts.add (layout.toString());
    text << "  buses      " << layouts.joinIntoString ("; ") << "; MIDI " << d["midi"].toString() << "\n";

    juce::StringArray latencies;
    for (const auto& entry : *d["latencyAt48kHz"].getArray())
        latencies.add (entry["oversampling"].toString() + " " + entry["samples"].toString());
    text << "  latency    " << latencies.joinIntoString (", ") << " samples at 48 kHz\n";

    const auto& rendering = d["renderOversampling"];
    juce::StringArray renderChoices;
    for (const auto& choice : *rendering["choices"].getArray())
        renderChoices.add (choice.toString());
    text << "  rendering  " << rendering["value"].toString() << " (of " << renderChoices.joinIntoString (", ")
         << "; Same keeps the oversampling parameter); 16x, offline only, has "
         << rendering["latency16xAt48kHz"].toString() << " samples latency at 48 kHz\n";

    const auto& suppression = d["antiAliasing"];
    text << "  aliasing   suppression " << suppression["value"].toString() << " (of on, off) in a new instance; a state "
         << "saved without the setting loads it " << suppression["stateWithout"].toString() << "\n\n";

    const auto& parameters = *d["parameters"].getArray();
    // The header and the rows use the same widths, 14, 14 and 36; change them together or the
    // columns no longer line up.
    text << "Parameters (" << parameters.size() << ")\n"
         << "  " << padded ("ID", 14) << padded ("Name", 14) << padded ("Range", 36) << "Default\n";
    for (const auto& p : parameters)
        text << "  " << padded (p["id"].toString(), 14) << padded (p["name"].toString(), 14)
             << padded (p["range"].toString(), 36) << p["default"].toString() << "\n";

    // "drive 12.0 dB, tone 0.0 dB, ...": a preset's settings on one line.
    const auto settingsLine = [] (const juce::var& settings)
    {
        juce::StringArray parts;
        // Properties come in the order they were set, so a line follows parameterIds.
        for (const auto& [name, value] : settings.getDynamicObject()->getProperties())
            parts.add (name.toString() + " " + value.toString());
        return parts.joinIntoString (", ");
    };

    const auto& presets = *d["presets"].getArray();
    text << "\nFactory presets, the host's programs (" << presets.size() << "); a new instance shows \"" << d["presetAtStart"].toString()
         << "\", host program " << d["programAtStart"].toString() << "\n";
    for (const auto& preset : presets)
    {
        text << "  " << preset["program"].toString() << "  " << preset["name"].toString() << "\n";
        text << "     " << settingsLine (preset["settings"]) << "\n";
    }

    const auto& userPresets = *d["userPresets"].getArray();
    text << "\nUser presets (" << userPresets.size() << ") in " << printablePath (d["userPresetsFolder"].toString()) << "\n";
    for (const auto& preset : userPresets)
    {
        text << "  " << printablePath (preset["name"].toString()) << "\n";
        text << "     " << settingsLine (preset["settings"]) << "\n";
        // Absent for a preset with one band in L/R, which then takes two lines instead of three.
        if (preset.hasProperty ("bands"))
            text << "     " << preset["bands"].toString() << "\n";
    }
    for (const auto& problem : *d["unreadableUserPresets"].getArray())
        text << "  left out " << printablePath (problem["file"].toString()) << ": " << problem["reason"].toString() << "\n";

    return text;
}

int runInfo (const Invocation& invocation)
{
    const auto description = describePlugin();
    // JSON::toString ends without a line break, so one is added; formatDescription ends each of
    // its lines itself.
    printOut (invocation.json ? juce::JSON::toString (description) + "\n" : formatDescription (description));
    return exitOk;
}
}
