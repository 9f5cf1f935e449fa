// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/BandParameters.h"

#include <optional>
#include <vector>

namespace tolva::cli
{
/** The band and stereo options of render, snapshot and preset save: --bands, --crossover, --band,
    --stereo and --focus.

    parse reads each as it comes on the command line and checks what needs no preset: the shape,
    the keys, each value against its range. applyTo then sets them, after the preset and every
    --set, in this order: --bands, --crossover, --band, --stereo, --focus. What depends on the
    result is checked there, against the band count and the stereo mode that result (the preset's
    own where --bands or --stereo is not given): as many frequencies as the bands have crossovers,
    no band beyond the count, with three bands the upper crossover at least an octave above the
    lower, and a focus only in M/S. Every refusal is one line that starts with the option. */
class BandOptions
{
public:
    /** The options, in the order they apply. */
    static const juce::StringArray flags;

    /** What the option's value looks like in the help ("1|2|3"), and what it does, wrapped by the help. */
    static const char* valueHelp (const juce::String& flag);
    static juce::String help (const juce::String& flag);

    /** Reads one option's value, or says in one line what is wrong with it. A later value of the
        same option wins; --band adds to what came before, a later key of the same band winning. */
    juce::Result parse (const juce::String& flag, const juce::String& value);

    /** True when no band or stereo option was given. */
    bool isEmpty() const noexcept;

    /** Sets the options on the band and stereo settings a preset brought; on failure leaves them as
        they were. */
    juce::Result applyTo (tolva::BandParameters::Values& values) const;

    /** The band and stereo settings that make a sound differ from one band in L/R, for the tool's
        summaries: "3 bands at 200 Hz and 3.00 kHz (band 1: drive +6.0 dB; band 3: saturate off), M/S,
        focus +30 %". Only what is heard: the crossovers and the band settings the count uses, the
        focus in M/S. Empty for one band in L/R. */
    static juce::String describe (const tolva::BandParameters::Values& values);

private:
    struct BandSetting
    {
        int band = 1;
        juce::String id;    // "band2Drive"
        float value = 0.0f;
    };

    std::optional<int> numBands;
    std::vector<float> crossovers;   // one or two, as given
    juce::String crossoverText;      // the value of --crossover as given, for messages
    std::vector<BandSetting> bandSettings;
    std::optional<int> stereo;       // 0 L/R, 1 M/S
    std::optional<float> focus;
};
} // namespace tolva::cli
