// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/LoadedPreset.h"

#include <cmath>

namespace tolva
{
// Remembers which values the live settings started from and tells whether they still hold. Every
// origin is brought to one table of ID and value pairs, built here for a factory program and
// handed in for a user preset. Matching walks that table against the live state, then the band
// settings, and the shown name gains its mark when either differs.
LoadedPreset::Values LoadedPreset::valuesOf (const FactoryPreset& preset) noexcept
{
    return { {
        { "model", (float) preset.model },
        { "drive", preset.drive },
        { "tone", preset.tone },
        { "heat", preset.heat },
        { "crunch", preset.crunch },
        { "bias", preset.bias },
        { "lowCut", preset.lowCut },
        { "highCut", preset.highCut },
        { "mix", preset.mix },
        { "output", preset.output },
        { "autoGain", preset.autoGain ? 1.0f : 0.0f },
        { "oversampling", (float) preset.oversampling },
    } };
}

LoadedPreset LoadedPreset::program (int index) noexcept
{
    // An index of 9 becomes 4 and -1 becomes 0; getName and matches index the program table
    // without a check of their own.
    return { Kind::program, juce::jlimit (0, numFactoryPresets - 1, index) };
}

LoadedPreset LoadedPreset::user (const juce::String& presetReference, const std::optional<Values>& values,
                                 const BandParameters::Values& bands)
{
    LoadedPreset preset { Kind::user, 0 };
    preset.reference = presetReference;
    preset.userValues = values;
    preset.bandValues = bands;
    return preset;
}

juce::String LoadedPreset::getName() const
{
    switch (kind)
    {
        case Kind::defaults: return defaultName;
        case Kind::program: return factoryPresets[programIndex].name;
        case Kind::user: break;
    }

    // A reference without a slash comes back whole, so "Warm" and "Bass/Warm" both show as "Warm".
    return reference.fromLastOccurrenceOf ("/", false, false);
}

bool LoadedPreset::matches (juce::AudioProcessorValueTreeState& state) const
{
    if (kind == Kind::user && ! userValues.has_value())
        return false;

    // The IDs are the same twelve for every origin, so the defaults are compared on exactly those.
    const auto origin = kind == Kind::user ? *userValues : valuesOf (factoryPresets[programIndex]);

    for (const auto& [id, originValue] : origin)
    {
        auto* parameter = state.getParameter (id);
        auto* live = state.getRawParameterValue (id);
        if (parameter == nullptr || live == nullptr)
            continue;

        // For the defaults the table supplies only the IDs; its program values are ignored here.
        const auto normalised = kind == Kind::defaults ? parameter->getDefaultValue() : parameter->convertTo0to1 (originValue);
        const auto expected = parameter->convertFrom0to1 (normalised);
        const auto& range = parameter->getNormalisableRange();
        // A step of 0.01 allows a difference of 0.005; a range without a step allows a millionth
        // of its span.
        const auto tolerance = range.interval > 0.0f ? range.interval * 0.5f : 1.0e-6f * (range.end - range.start);

        // Written as a negated "within tolerance" because every comparison with a NaN is false; a
        // plain "greater than" would let a NaN pass as a match.
        if (! (std::abs (live->load() - expected) <= tolerance))
            return false;
    }

    return true;
}

bool LoadedPreset::matches (juce::AudioProcessorValueTreeState& state, const BandParameters& bands) const
{
    return matches (state) && bands.matches (bandValues);
}

juce::String LoadedPreset::describe (juce::AudioProcessorValueTreeState& state, const BandParameters& bands) const
{
    return matches (state, bands) ? getName() : getName() + editedMark;
}
}
