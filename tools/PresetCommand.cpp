// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetCommand.h"

#include "Console.h"
#include "InterruptScope.h"
#include "processor/InputText.h"
#include "processor/PresetStore.h"

namespace tolva::cli
{
namespace
{
    /** The values in the host's order, as a preset file holds them. */
    std::vector<std::pair<juce::String, juce::String>> valueTexts (const tolva::LoadedPreset::Values& values)
    {
        // The outer loop over parameterIds fixes the order, whatever order the values arrive in.
        // An ID without a value adds no entry, and a value whose ID is not in parameterIds is left
        // out.
        std::vector<std::pair<juce::String, juce::String>> texts;
        for (const auto* id : tolva::parameterIds)
            for (const auto& [valueId, value] : values)
                if (juce::String (id) == valueId)
                    texts.emplace_back (id, tolva::UserPreset::textFor (*tolva::UserPreset::parameterFor (id), value));
        return texts;
    }

    /** The values, then the band and stereo settings a preset file holds (those that differ from one band in L/R). */
    std::vector<std::pair<juce::String, juce::String>> valueTexts (const tolva::LoadedPreset::Values& values,
                                                                   const tolva::BandParameters::Values& bandValues)
    {
        auto texts = valueTexts (values);
        for (const auto& entry : tolva::UserPreset::bandTexts (bandValues))
            texts.push_back (entry);
        return texts;
    }

    // Prints the message and hands the exit code back, so a command can report and leave in one
    // return statement.
    int fail (const juce::String& message, int exitCode)
    {
        printError (message);
        return exitCode;
    }

    // A preset file that cannot be read does not fail the command: it is reported as an error
    // line, in JSON also under "unreadable", and the status is still exitOk.
    int list (const Invocation& invocation)
    {
        const tolva::PresetStore store;
        const auto listing = store.list();

        // Reported before either form of output, so --json gets these lines too. The path goes
        // through printablePath here, while the JSON below keeps it as it is.
        for (const auto& problem : listing.problems)
            printError ("left out " + printablePath (problem.path) + ": " + problem.reason);

        if (invocation.json)
        {
            juce::Array<juce::var> presets, unreadable;
            // "program" is the index into factoryPresets, the same number show() tests and uses as
            // chosen.program. User presets have no such number and carry their file instead.
            for (int i = 0; i < tolva::numFactoryPresets; ++i)
                presets.add (object ({ { "name", tolva::factoryPresets[i].name }, { "source", "factory" }, { "program", i } }));
            for (const auto& preset : listing.presets)
                presets.add (object ({ { "name", preset.getReference() },
                                       { "source", "user" },
                                       { "file", store.fileFor (preset.name, preset.folder).getFullPathName() } }));
            // problem.path is taken relative to the store's folder, so the JSON gives a full path
            // where the error line shows the path as the store reported it.
            for (const auto& problem : listing.problems)
                unreadable.add (object ({ { "file", store.getFolder().getChildFile (problem.path).getFullPathName() },
                                          { "reason", problem.reason } }));

            printOut (juce::JSON::toString (object ({ { "folder", store.getFolder().getFullPathName() },
                                                      { "presets", presets },
                                                      { "unreadable", unreadable } }))
                      + "\n");
            return exitOk;
        }

        juce::String text;
        for (const auto& preset : tolva::factoryPresets)
            text << "factory  " << preset.name << "\n";
        for (const auto& preset : listing.presets)
            text << "user     " << preset.getReference() << "\n";
        printOut (text);
        return exitOk;
    }

    int show (const Invocation& invocation)
    {
        ChosenPreset chosen;
        bool unreadable = false;
        // A preset that was found but could not be read is a failure; any other refusal counts as
        // a mistake in the command line.
        if (auto found = findPreset (PresetChoice { invocation.presetName, {} }, chosen, unreadable); found.failed())
            return fail (found.getErrorMessage(), unreadable ? exitFailure : exitUsage);

        // A program of 0 or more means a factory preset. Only a negative one lets the lines below
        // touch chosen.preset, so each of them has to test `factory` first.
        const auto factory = chosen.program >= 0;
        const auto name = factory ? juce::String (tolva::factoryPresets[chosen.program].name) : chosen.preset->getReference();
        const auto values = factory ? tolva::LoadedPreset::valuesOf (tolva::factoryPresets[chosen.program]) : chosen.preset->values;
        // A factory preset brings no band settings of its own; the defaults stand in, so both
        // kinds pass through the same output code.
        const auto bandValues = factory ? tolva::BandParameters::defaultValues() : chosen.preset->bandValues;
        const auto bands = BandOptions::describe (bandValues);
        const auto file = factory ? juce::String() : tolva::PresetStore().fileFor (chosen.preset->name, chosen.preset->folder).getFullPathName();

        if (invocation.json)
        {
            // The object is reference counted and belongs to nobody until the juce::var below
            // takes it, so nothing may return in between.
            auto* texts = new juce::DynamicObject();
            for (const auto& [id, text] : valueTexts (values, bandValues))
                texts->setProperty (id, text);

            auto description = object ({ { "name", name }, { "source", factory ? "factory" : "user" } });
            // "file" and "bands" are left out when they do not apply, rather than written as empty
            // strings.
            if (! factory)
                description.getDynamicObject()->setProperty ("file", file);
            description.getDynamicObject()->setProperty ("values", juce::var (texts));
            if (bands.isNotEmpty())
                description.getDynamicObject()->setProperty ("bands", bands);
            printOut (juce::JSON::toString (description) + "\n");
            return exitOk;
        }

        juce::String text = name + (factory ? " (factory preset)" : " (user preset, " + printablePath (file) + ")") + "\n";
        if (bands.isNotEmpty())
            text << "  " << bands << "\n";
        // paddedRight only adds spaces and never cuts: a 6-letter ID gets 8 of them, which puts
        // its value in column 14 after the indent.
        for (const auto& [id, value] : valueTexts (values, bandValues))
            text << "  " << id.paddedRight (' ', 14) << value << "\n";
        printOut (text);
        return exitOk;
    }

    int save (const Invocation& invocation)
    {
        // The trimmed name is the one checked, saved and printed, so " Warm " is stored as "Warm".
        const auto name = invocation.presetName.trim();
        if (auto checked = tolva::PresetStore::checkNewName (name); checked.failed())
            return fail (checked.getErrorMessage(), exitUsage);

        // The comparison ignores letter case, so "Bypass" is refused as well, before a processor
        // is built.
        for (const auto& setting : invocation.settings)
            if (setting.id.equalsIgnoreCase ("bypass"))
                return fail ("--set bypass: bypass is no part of a preset, which never changes it", exitUsage);

        // The processor is never prepared for audio here. It only merges the base preset or the
        // defaults with the --set values and band options; reading the result back gives a
        // complete preset, not just the settings that were typed.
        TolvaAudioProcessor processor;
        SettingsOutcome outcome;
        if (auto applied = applySettings (processor, invocation.preset, invocation.settings, invocation.bands, outcome);
            applied.failed())
            return fail (applied.getErrorMessage(), outcome.unreadable ? exitFailure : exitUsage);

        const tolva::PresetStore store;
        tolva::UserPreset preset (name, processor.getPresetValues());
        preset.bandValues = processor.getPresetBandValues();
        // The preset file goes through a temporary file, in one short step that a signal waits for.
        auto saved = juce::Result::ok();
        {
            const InterruptScope scope;
            saved = store.save (preset, invocation.overwrite);
        }
        if (saved.failed())
        {
            // With --overwrite already given, the failure has another cause and the hint would
            // mislead.
            const auto exists = ! invocation.overwrite && store.fileFor (name).exists();
            return fail (saved.getErrorMessage() + (exists ? "; --overwrite replaces it" : ""), exitFailure);
        }

        const auto base = invocation.preset.isEmpty() ? juce::String ("the parameter defaults") : "preset " + outcome.presetDescription;
        const auto bands = BandOptions::describe (preset.bandValues);
        printOut ("saved " + quoted (name) + " as " + printablePath (store.fileFor (name).getFullPathName()) + ", from " + base
                  + (invocation.settings.empty() ? juce::String() : " with " + juce::String ((int) invocation.settings.size()) + " --set")
                  + (bands.isEmpty() ? juce::String() : "; " + bands) + "\n");
        return exitOk;
    }

    int remove (const Invocation& invocation)
    {
        const tolva::PresetStore store;
        // A reference can name a folder as well as a preset, so both parts go on to fileFor.
        const auto preset = tolva::UserPreset::fromReference (invocation.presetName, {});
        const auto file = store.fileFor (preset.name, preset.folder);

        // Only the file of exactly that name goes, damaged or not; a name in another letter case
        // may mean another preset.
        if (tolva::UserPreset::checkName (preset.name).failed() || ! file.existsAsFile())
        {
            // Nothing is deleted on this path. The factory lookup only picks the clearer of two
            // messages, and both end with exitUsage.
            int program = -1;
            if (findPreset (invocation.presetName, program).wasOk())
                return fail (quoted (tolva::factoryPresets[program].name) + " is a factory preset; only your own presets can be deleted",
                             exitUsage);
            return fail ("there is no preset named " + tolva::InputText::quoted (invocation.presetName) + " in " + store.getFolder().getFullPathName(),
                         exitUsage);
        }

        if (auto removed = store.remove (preset); removed.failed())
            return fail (removed.getErrorMessage(), exitFailure);

        printOut ("deleted " + quoted (preset.getReference()) + " (" + printablePath (file.getFullPathName()) + ")\n");
        return exitOk;
    }
}

juce::String printablePath (const juce::String& path)
{
    juce::String shown;
    // Walks characters, not bytes, so accented letters stay whole. Each control character becomes
    // one "?": a name of "a", a line feed and "b" shows as "a?b". The result is for display and
    // cannot be used to open the file.
    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        shown << (*p < 0x20 || *p == 0x7f ? (juce::juce_wchar) '?' : *p);
    return shown;
}

int runPreset (const Invocation& invocation)
{
    if (invocation.presetAction == "list")
        return list (invocation);
    if (invocation.presetAction == "show")
        return show (invocation);
    if (invocation.presetAction == "save")
        return save (invocation);
    // Every action not matched above ends in a deletion, so a new action needs its own branch
    // before this line.
    return remove (invocation);
}
}
