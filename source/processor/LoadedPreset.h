// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <utility>

namespace tolva
{
/** Where the live settings came from: the parameter defaults (a new instance, a reset) or one of
    the factory programs. It names them the way the preset box shows them: the program's name,
    or "Default", with " *" once any value a preset sets differs from that origin. */
class LoadedPreset
{
public:
    /** The name shown while the parameter defaults are loaded. */
    static constexpr const char* defaultName = "Default";

    /** Appended to the name once the live values differ from those loaded, in the same font. */
    static constexpr const char* editedMark = " *";

    /** The twelve values a program sets, by parameter ID, in the order they are applied. */
    using Values = std::array<std::pair<const char*, float>, 12>;
    static Values valuesOf (const FactoryPreset& preset) noexcept;

    /** The defaults, or program `index` (limited to 0..4). */
    static LoadedPreset defaults() noexcept { return { true, 0 }; }
    static LoadedPreset program (int index) noexcept;

    bool isDefaults() const noexcept { return fromDefaults; }
    int getProgram() const noexcept { return programIndex; }

    /** "Default" or the program's name. */
    juce::String getName() const;

    /** True when each of the twelve values a preset sets is, in `state`, the origin's value snapped
        to the parameter's grid, give or take half a step (a value that is not a number never matches). */
    bool matches (juce::AudioProcessorValueTreeState& state) const;

    /** The name, with " *" when the live values do not match. */
    juce::String describe (juce::AudioProcessorValueTreeState& state) const;

private:
    LoadedPreset (bool defaultsLoaded, int index) noexcept : fromDefaults (defaultsLoaded), programIndex (index) {}

    bool fromDefaults;
    int programIndex;
};
}
