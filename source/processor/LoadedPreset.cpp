// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/LoadedPreset.h"

#include <cmath>

namespace tolva
{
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
    return { false, juce::jlimit (0, numFactoryPresets - 1, index) };
}

juce::String LoadedPreset::getName() const
{
    return fromDefaults ? juce::String (defaultName) : juce::String (factoryPresets[programIndex].name);
}

bool LoadedPreset::matches (juce::AudioProcessorValueTreeState& state) const
{
    // The IDs are the program's own, so the defaults are compared on exactly the same twelve.
    for (const auto& [id, programValue] : valuesOf (factoryPresets[programIndex]))
    {
        auto* parameter = state.getParameter (id);
        auto* live = state.getRawParameterValue (id);
        if (parameter == nullptr || live == nullptr)
            continue;

        const auto normalised = fromDefaults ? parameter->getDefaultValue() : parameter->convertTo0to1 (programValue);
        const auto expected = parameter->convertFrom0to1 (normalised);
        const auto& range = parameter->getNormalisableRange();
        const auto tolerance = range.interval > 0.0f ? range.interval * 0.5f : 1.0e-6f * (range.end - range.start);

        if (! (std::abs (live->load() - expected) <= tolerance))
            return false;
    }

    return true;
}

juce::String LoadedPreset::describe (juce::AudioProcessorValueTreeState& state) const
{
    return matches (state) ? getName() : getName() + editedMark;
}
}
