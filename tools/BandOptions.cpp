// SPDX-License-Identifier: GPL-3.0-or-later
#include "BandOptions.h"

#include "Console.h"
#include "Settings.h"
#include "processor/InputText.h"
#include "processor/ParameterLayout.h"
#include "processor/UserPreset.h"

namespace tolva::cli
{
namespace
{
    using tolva::BandParameters;

    // The keys of --band, each with the end of its setting's ID ("band2" + "Drive").
    struct Key
    {
        const char* name;
        const char* idSuffix;
    };
    // parse matches a typed key against this table and describe walks it to build its text, so the
    // order here is also the order the settings are listed in.
    const Key keys[] = { { "drive", "Drive" }, { "mix", "Mix" }, { "model", "Model" }, { "saturate", "Saturate" } };

    // Spelled out separately from the table above for the error messages, so a key added there has
    // to be added here too.
    const juce::String keyList ("drive, mix, model, saturate");

    // Looks the ID up among the shared reference parameters, which supply the range, the grid and
    // the text of each setting. The result is dereferenced without a runtime check in release
    // builds, so callers may only pass IDs that exist.
    juce::RangedAudioParameter& setting (const juce::String& id)
    {
        auto* found = BandParameters::reference().find (id);
        jassert (found != nullptr);
        return *found;
    }

    // Bands count from 1 here: band 2 with the suffix "Drive" gives "band2Drive".
    juce::String bandId (int band, const char* idSuffix)
    {
        return "band" + juce::String (band) + idSuffix;
    }

    // Reads a value as --set reads it, into the setting's own grid; on failure the reason
    // without the ID normalisedValueForText puts in front ("\"30\" is out of range; ...").
    juce::Result readValue (const juce::String& id, const juce::String& text, float& value)
    {
        auto& parameter = setting (id);
        float normalised = 0.0f;
        // The cut takes what follows the first ": ", so it relies on the message starting with the
        // ID and that separator. The callers put their own option and key in front instead.
        if (auto read = normalisedValueForText (parameter, text, normalised); read.failed())
            return juce::Result::fail (read.getErrorMessage().fromFirstOccurrenceOf (": ", false, false));

        // Values are kept in the setting's own units, such as dB or Hz, and not as 0 to 1. applyTo
        // can then write them straight into the preset's values.
        value = parameter.convertFrom0to1 (normalised);
        return juce::Result::ok();
    }

    bool parseWholeNumber (const juce::String& text, int& value)
    {
        const auto digits = text.trim();
        // Nine digits at most keeps the number inside an int, since 999999999 is below 2147483647.
        // Signs and decimal points are refused because only digits pass, while spaces around the
        // number were trimmed above.
        if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
            return false;
        value = digits.getIntValue();
        return true;
    }

    juce::String frequencies (int count)
    {
        return juce::String (count) + (count == 1 ? " frequency" : " frequencies");
    }

    // Returns a reference into the list, so applyTo can assign through it. The fallback at the end
    // takes the first entry, so the list must not be empty.
    float& valueIn (BandParameters::Values& values, const juce::String& id)
    {
        for (auto& [valueId, value] : values)
            if (id == valueId)
                return value;

        jassertfalse; // every ID used here is one of the saved settings
        return values.front().second;
    }

    // The read-only counterpart, chosen for const lists such as the ones bandCountOf and describe
    // receive. An unknown ID reads as 0 here.
    float valueIn (const BandParameters::Values& values, const juce::String& id)
    {
        for (const auto& [valueId, value] : values)
            if (id == valueId)
                return value;

        jassertfalse;
        return 0.0f;
    }

    int bandCountOf (const BandParameters::Values& values)
    {
        // The "bands" setting stores the count less one: 0 is one band and 2 is three. Rounding
        // absorbs a value that is not quite whole, and the limit keeps the count usable for
        // whatever a preset holds.
        return juce::jlimit (1, BandParameters::maxBands, juce::roundToInt (valueIn (values, "bands")) + 1);
    }

    // "+6.0 dB", "50 %", "Tape", "off": a band or stereo setting's text as the tool's lines show it.
    juce::String shownText (const juce::String& id, float value)
    {
        auto& parameter = setting (id);
        if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
            return value >= 0.5f ? "on" : "off";
        // getText expects a value from 0 to 1, so the plain value is converted back first.
        return parameter.getText (parameter.convertTo0to1 (value), 0);
    }
} // namespace

// A new option needs a branch in valueHelp, help and parse as well, because the last return of
// each takes whatever is left to be --focus.
const juce::StringArray BandOptions::flags { "--bands", "--crossover", "--band", "--stereo", "--focus" };

const char* BandOptions::valueHelp (const juce::String& flag)
{
    if (flag == "--bands")
        return "1|2|3";
    if (flag == "--crossover")
        return "HZ[,HZ]";
    if (flag == "--band")
        return "N:KEY=VALUE[,KEY=VALUE]...";
    if (flag == "--stereo")
        return "lr|ms";
    // Reached by --focus, and by any flag the tests above do not know.
    return "PERCENT";
}

juce::String BandOptions::help (const juce::String& flag)
{
    if (flag == "--bands")
        return "split the saturation into 1 band (the default: the whole sound as one), 2 or 3. The band and "
               "stereo options apply after the preset and each --set, in this order: --bands, --crossover, "
               "--band, --stereo, --focus; each is checked against the band count and the stereo mode that "
               "result, the preset's own where --bands or --stereo is not given";
    if (flag == "--crossover")
        return "where the bands split, each from 40 Hz to 16 kHz, typed as --set takes a frequency (200, 3k, "
               "\"3 kHz\"): one frequency for 2 bands, the lower and then the upper for 3, the upper at least an "
               "octave above the lower (defaults 200 Hz and 3 kHz)";
    // The model names are joined from the shared list of choices, so this text follows that list
    // when a model is added.
    if (flag == "--band")
        return "set band N, counted from the lowest, 1 up to the band count: drive=DB, -24 to +24 dB added to "
               "Drive (default 0); mix=PERCENT, the band's own wet share, 0 to 100 (default 100); model=same "
               "(the model parameter, the default) or one of " + tolva::modelChoices.joinIntoString (", ")
               + "; saturate=on|off, where off lets the band pass clean (default on). Repeat it for more bands; "
                 "a later value wins";
    if (flag == "--stereo")
        return "saturate left and right (lr, the default) or mid and side (ms), decoded back to left and right";
    return "with --stereo ms (or a preset in M/S), -100 to +100 (default 0): towards +100 the side gets less "
           "drive and at +100 only the mid saturates; towards -100 the reverse";
}

// Each branch reads into local variables and stores into the members only once the whole value has
// passed, so a refused option leaves the earlier ones as they were.
juce::Result BandOptions::parse (const juce::String& flag, const juce::String& value)
{
    if (flag == "--bands")
    {
        int count = 0;
        if (! parseWholeNumber (value, count) || count < 1 || count > BandParameters::maxBands)
            return juce::Result::fail ("--bands must be 1, 2 or 3, got " + InputText::quoted (value));
        numBands = count;
        return juce::Result::ok();
    }

    if (flag == "--crossover")
    {
        // An empty value gives no parts at all, while "200," gives two, the second of them empty.
        const auto parts = juce::StringArray::fromTokens (value, ",", "");
        if (parts.isEmpty() || parts.size() > BandParameters::maxBands - 1)
            return juce::Result::fail ("--crossover takes one frequency or two (HZ or HZ,HZ), got " + InputText::quoted (value));

        std::vector<float> read;
        for (int i = 0; i < parts.size(); ++i)
        {
            float frequency = 0.0f;
            // The position decides which setting's range and grid apply: the first frequency is
            // read as crossover1 and the second as crossover2. Their distance from each other is
            // left to applyTo, which knows the band count.
            if (auto checked = readValue (i == 0 ? "crossover1" : "crossover2", parts[i], frequency); checked.failed())
                return juce::Result::fail ("--crossover: " + checked.getErrorMessage());
            read.push_back (frequency);
        }

        // Assigned, not appended, so a second --crossover replaces the first entirely: "200,3k"
        // followed by "500" leaves one frequency.
        crossovers = read;
        crossoverText = value.trim();
        return juce::Result::ok();
    }

    if (flag == "--band")
    {
        const auto colon = value.indexOfChar (':');
        int band = 0;
        // The test for the colon comes first, so the substring is only taken when there is one.
        // "x:drive=6" fails here, while "0:drive=6" parses as a number and is refused by the range
        // test below.
        if (colon < 0 || ! parseWholeNumber (value.substring (0, colon), band))
            return juce::Result::fail ("--band needs N:KEY=VALUE (for example 2:drive=6,model=Tape), got " + InputText::quoted (value));
        if (band < 1 || band > BandParameters::maxBands)
            return juce::Result::fail ("--band " + juce::String (band) + ": bands are numbered 1 to "
                                       + juce::String (BandParameters::maxBands));

        const auto prefix = "--band " + juce::String (band) + ": ";
        // The settings are gathered here first, so one bad item drops the whole option:
        // "2:drive=6,mix=abc" adds no drive either.
        std::vector<BandSetting> read;
        for (const auto& item : juce::StringArray::fromTokens (value.substring (colon + 1), ",", ""))
        {
            const auto equals = item.indexOfChar ('=');
            if (equals < 0)
                return juce::Result::fail (prefix + InputText::quoted (item.trim()) + " is not KEY=VALUE; keys are " + keyList);

            const auto name = item.substring (0, equals).trim();
            const Key* key = nullptr;
            for (const auto& candidate : keys)
                if (name.equalsIgnoreCase (candidate.name))
                    key = &candidate;
            if (key == nullptr)
                return juce::Result::fail (prefix + "unknown key " + InputText::quoted (name) + "; keys are " + keyList);

            // The value is a placeholder until readValue fills it in on the next line. The band
            // number is kept beside the ID because applyTo checks it against the count.
            BandSetting change { band, bandId (band, key->idSuffix), 0.0f };
            if (auto checked = readValue (change.id, item.substring (equals + 1), change.value); checked.failed())
                return juce::Result::fail (prefix + key->name + " " + checked.getErrorMessage());
            read.push_back (change);
        }

        // Appended in the order typed, which is what lets a later value win: applyTo writes them
        // one after another, so 2:drive=6 followed by 2:drive=3 ends at 3.
        bandSettings.insert (bandSettings.end(), read.begin(), read.end());
        return juce::Result::ok();
    }

    if (flag == "--stereo")
    {
        const auto word = value.trim();
        if (word.equalsIgnoreCase ("lr") || word.equalsIgnoreCase ("L/R"))
            stereo = 0;
        else if (word.equalsIgnoreCase ("ms") || word.equalsIgnoreCase ("M/S"))
            stereo = 1;
        else
            return juce::Result::fail ("--stereo must be lr or ms, got " + InputText::quoted (value));
        return juce::Result::ok();
    }

    // The assertion covers debug builds only. In others an unknown flag would be read as a focus
    // value, so callers must pass one of the listed flags.
    jassert (flag == "--focus");
    float percent = 0.0f;
    if (auto checked = readValue ("focus", value, percent); checked.failed())
        return juce::Result::fail ("--focus: " + checked.getErrorMessage());
    focus = percent;
    return juce::Result::ok();
}

bool BandOptions::isEmpty() const noexcept
{
    // The optionals record that an option was given, whatever its value, so --focus 0 or --stereo
    // lr already makes this false.
    return ! numBands.has_value() && crossovers.empty() && bandSettings.empty() && ! stereo.has_value() && ! focus.has_value();
}

juce::Result BandOptions::applyTo (BandParameters::Values& values) const
{
    // All changes go into a copy that is handed back only at the end, so any refusal on the way
    // leaves the caller's values untouched.
    auto result = values;

    if (numBands.has_value())
        valueIn (result, "bands") = (float) (*numBands - 1);
    // Read after --bands has been written, so it is the new count where one was given and the
    // preset's otherwise. With --bands 3 the setting becomes 2 and this gives 3.
    const auto count = bandCountOf (result);

    if (! crossovers.empty())
    {
        const auto given = (int) crossovers.size();
        if (count == 1)
            return juce::Result::fail ("--crossover gives " + frequencies (given)
                                       + ", but 1 band has no crossover; --bands 2 or 3 splits the sound");
        // Each split needs one frequency, so 2 bands take one and 3 take two. Two frequencies for
        // 2 bands are refused, not cut down to the first.
        if (given != count - 1)
            return juce::Result::fail ("--crossover gives " + frequencies (given) + ", but " + juce::String (count) + " bands have "
                                       + juce::String (count - 1) + (count == 2 ? " crossover" : " crossovers"));

        valueIn (result, "crossover1") = crossovers[0];
        if (given > 1)
            valueIn (result, "crossover2") = crossovers[1];
    }

    // The spacing is checked only when an option touched the crossovers or the count. A preset
    // whose own three bands lie closer together passes when neither option is given.
    if (count == 3 && (! crossovers.empty() || numBands.has_value()))
    {
        const auto lower = valueIn (result, "crossover1"), upper = valueIn (result, "crossover2");
        // An octave doubles the frequency, so a lower crossover of 200 Hz needs an upper one of
        // 400 Hz. With 390 Hz the test below refuses the pair.
        const auto needed = lower * BandParameters::minimumCrossoverRatio;

        // One step of the settings' grid of give, so a pair typed exactly an octave apart passes.
        if (upper < needed - 0.01f)
        {
            // Without --crossover the pair came from the preset, and --bands 3 is what brought its
            // second frequency into use, so the message names that option and both values.
            if (crossovers.empty())
                return juce::Result::fail ("--bands 3: the preset's crossovers, " + tolva::frequencyText (lower, 0) + " and "
                                           + tolva::frequencyText (upper, 0)
                                           + ", are less than an octave apart; --crossover LOW,HIGH sets both");

            // When the octave above the lower frequency passes the highest crossover allowed, no
            // upper value could satisfy the rule. The message then says there is no room instead
            // of suggesting a frequency.
            const auto room = needed <= BandParameters::maximumCrossover
                                  ? ", so " + tolva::frequencyText (needed, 0) + " or more"
                                  : ", and " + tolva::frequencyText (lower, 0) + " leaves no room for one below "
                                        + tolva::frequencyText (BandParameters::maximumCrossover, 0);
            return juce::Result::fail ("--crossover " + crossoverText
                                       + ": with 3 bands the second frequency must be at least an octave above the first"
                                       + room);
        }
    }

    for (const auto& change : bandSettings)
    {
        const auto prefix = "--band " + juce::String (change.band) + ": ";
        if (count == 1)
            return juce::Result::fail (prefix + "with 1 band the sound is not split and has no band settings; "
                                                "--bands 2 or 3 splits it");
        // The single band was handled above, so this catches band 3 when the count is 2.
        if (change.band > count)
            return juce::Result::fail (prefix + "the sound has " + juce::String (count) + " bands; --bands 3 gives it a third");

        valueIn (result, change.id) = change.value;
    }

    if (stereo.has_value())
        valueIn (result, "stereo") = (float) *stereo;

    if (focus.has_value())
    {
        // Tested after --stereo has been written, so "--stereo ms --focus 30" works on an L/R
        // preset in either order on the command line. A focus of 0 is refused in L/R as well.
        if (juce::roundToInt (valueIn (result, "stereo")) != 1)
            return juce::Result::fail ("--focus works in M/S, and the stereo mode is L/R; --stereo ms saturates mid and side");
        valueIn (result, "focus") = *focus;
    }

    values = result;
    return juce::Result::ok();
}

juce::String BandOptions::describe (const BandParameters::Values& values)
{
    // What differs from its default is what a preset file would hold.
    juce::StringArray changed;
    for (const auto& [id, text] : tolva::UserPreset::bandTexts (values))
        changed.add (id);

    juce::StringArray parts;
    const auto count = bandCountOf (values);

    if (count > 1)
    {
        // The frequencies come from effectiveCrossovers for this count and not straight from the
        // stored settings. The second one is read only when there are 3 bands.
        const auto crossoverAt = BandParameters::effectiveCrossovers (valueIn (values, "crossover1"),
                                                                      valueIn (values, "crossover2"), count);
        auto text = juce::String (count) + " bands at " + tolva::frequencyText (crossoverAt[0], 0);
        if (count == 3)
            text << " and " << tolva::frequencyText (crossoverAt[1], 0);

        juce::StringArray bands;
        for (int band = 1; band <= count; ++band)
        {
            juce::StringArray settings;
            // Only settings that differ from their defaults are listed. With just band 2's drive
            // at 6 dB, the loop yields "band 2: drive +6.0 dB" and the other bands add nothing.
            for (const auto& key : keys)
                if (const auto id = bandId (band, key.idSuffix); changed.contains (id))
                    settings.add (juce::String (key.name) + " " + shownText (id, valueIn (values, id)));

            if (! settings.isEmpty())
                bands.add ("band " + juce::String (band) + ": " + settings.joinIntoString (", "));
        }

        if (! bands.isEmpty())
            text << " (" << bands.joinIntoString ("; ") << ")";
        parts.add (text);
    }

    // Independent of the band count: a single band in M/S is described as "M/S" alone.
    if (juce::roundToInt (valueIn (values, "stereo")) == 1)
    {
        parts.add ("M/S");
        if (changed.contains ("focus"))
            parts.add ("focus " + shownText ("focus", valueIn (values, "focus")));
    }

    return parts.joinIntoString (", ");
}
} // namespace tolva::cli
