// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/LoadedPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace tolva
{
/** One of the user's presets: a name, the subfolder of the presets folder it lives in (empty at
    the top), the twelve values it sets ("bypass" is never part of a preset) and its band and stereo
    settings.

    On disk a preset is one small XML file, "<name>.tolvapreset", that a person can read, edit and
    mail to a friend:

        <?xml version="1.0" encoding="UTF-8"?>

        <TolvaPreset format="2"
                     name="Big Fuzz"
                     drive="36 dB"
                     tone="2.5 dB"
                     ...
                     autoGain="on"
                     model="Fuzz"
                     oversampling="4x"
                     bands="3"
                     crossover1="150 Hz"
                     band3Model="Fry"
                     stereo="M/S"/>

    Each parameter is an attribute named by its ID, holding its value as a person would type it:
    a number with the parameter's unit ("dB", "%", "Hz") and as many decimals as the value has,
    "on" or "off" for a switch, the entry's name for a choice. The band and stereo settings follow,
    written the same way, and only those that differ from their defaults, so a preset of one band in
    L/R holds none of them. Reading is lenient where that loses nothing: every form the editor's
    value field takes ("2.5k", "-3", "800 hz") is read, a value beyond its range is limited to it, an
    attribute that names no parameter is ignored and a parameter or setting that is missing takes its
    default, so a preset from a newer release still loads. A value that cannot be read is an error:
    the preset would not sound as its author made it.

    The file's name is the preset's name (renaming the file renames the preset); the "name"
    attribute only says it to a person reading the file. "format" is the version of this layout:
    1 had no band settings, so a file of format 1 is one band in L/R whatever else it holds; 2 adds
    them. A file of a later version is read as far as it is understood. */
class UserPreset
{
public:
    static constexpr const char* fileExtension = ".tolvapreset";
    static constexpr const char* rootTag = "TolvaPreset";
    static constexpr int formatVersion = 2;

    /** What is read of one file at most; a preset file is a few hundred bytes. */
    static constexpr juce::int64 maximumFileSize = 1 << 20;

    /** The longest name, in characters. */
    static constexpr int maximumNameLength = 100;

    /** A preset holding the parameter defaults. */
    UserPreset();
    UserPreset (const juce::String& name, const LoadedPreset::Values& values, const juce::String& folder = {});

    juce::String name;
    juce::String folder;
    LoadedPreset::Values values;

    /** The band and stereo settings it sets; the defaults (one band, L/R) for a preset that holds none. */
    BandParameters::Values bandValues = BandParameters::defaultValues();

    /** "Name" at the top of the presets folder, "Folder/Name" in a subfolder: what names it in a
        saved state and on the command line. */
    juce::String getReference() const;

    /** The preset a reference names ("Name" or "Folder/Name"), with these values. */
    static UserPreset fromReference (const juce::String& reference, const LoadedPreset::Values& values);

    /** The twelve defaults, in the order presets apply them. */
    static LoadedPreset::Values defaultValues();

    /** Why `name` cannot name a preset file, in one line, or ok: empty or only spaces, ".", "..",
        a "/", a NUL or any other control character, more than maximumNameLength characters, or
        more than a file name holds. */
    static juce::Result checkName (const juce::String& name);

    /** The file's text, as above. */
    juce::String toFileText() const;

    /** Reads a file's text into `values` and `bandValues`; on failure says why in a few words ("it is
        not XML") and leaves both as they were. Text of a shape no preset has (XmlShape: more than 100
        tags, a value of more than InputText::maximumValueLength characters, ...) is refused before the
        XML reader sees it, so reading any text takes time in proportion to its length. */
    static juce::Result parse (const juce::String& text, LoadedPreset::Values& values, BandParameters::Values& bandValues);

    /** The same, for a caller that needs only the twelve values; the band settings are checked all the same. */
    static juce::Result parse (const juce::String& text, LoadedPreset::Values& values);

    /** The band and stereo settings a file holds: those that differ from their defaults (by more than half
        a step of their grid), by ID with their texts, in the order of BandParameters::Values. */
    static std::vector<std::pair<juce::String, juce::String>> bandTexts (const BandParameters::Values& bandValues);

    /** Reads the preset file: at most maximumFileSize bytes of a regular file (never waiting on a
        pipe or a device), parsed; the name is the file's. On failure says why in a few words. */
    static juce::Result readFile (const juce::File& file, UserPreset& preset);

    /** A preset file's text: at most maximumFileSize bytes of a regular file (never waiting on a pipe
        or a device) in UTF-8. On failure says why in a few words ("it is larger than 1 MiB"). */
    static juce::Result readText (const juce::File& file, juce::String& text);

    /** The preset name a file gives: its name without ".tolvapreset" (in any letter case). */
    static juce::String nameOf (const juce::File& file);

    /** How a preset file is laid out: one attribute a line. */
    static juce::XmlElement::TextFormat fileFormat();

    /** A value as the file holds it: "36 dB", "12.34 %", "8000 Hz", "on", "Fuzz". */
    static juce::String textFor (const juce::RangedAudioParameter& parameter, float value);

    /** The parameter or band setting that reads and writes `id`'s texts, attached to no processor;
        nullptr for an ID that is neither's. Any thread. */
    static const juce::RangedAudioParameter* parameterFor (const juce::String& id);
};
}
