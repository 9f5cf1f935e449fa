// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/BandParameters.h"
#include "processor/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <utility>

namespace tolva
{
/** Where the live settings came from: the parameter defaults (a new instance, a reset), one of
    the factory programs, or one of the user's presets. It names them the way the preset box
    shows them: the preset's name, or "Default", with " *" once any value a preset sets differs
    from that origin. */
class LoadedPreset
{
public:
    /** The name shown while the parameter defaults are loaded. */
    static constexpr const char* defaultName = "Default";

    /** Appended to the name once the live values differ from those loaded, in the same font. */
    static constexpr const char* editedMark = " *";

    /** The twelve values a preset sets (every parameter but "bypass"), by parameter ID, in the
        order they are applied. */
    using Values = std::array<std::pair<const char*, float>, 12>;
    static Values valuesOf (const FactoryPreset& preset) noexcept;

    /** The defaults, or program `index` (limited to 0..4). */
    static LoadedPreset defaults() noexcept { return { Kind::defaults, 0 }; }
    static LoadedPreset program (int index) noexcept;

    /** A user preset, by its reference ("Name", or "Folder/Name" for one in a subfolder), with the
        values it was loaded with. Without values (its file has gone, or no longer holds what was
        loaded) nothing matches it, so it is always shown as edited. */
    static LoadedPreset user (const juce::String& reference, const std::optional<Values>& values,
                              const BandParameters::Values& bandValues = BandParameters::defaultValues());

    bool isDefaults() const noexcept { return kind == Kind::defaults; }
    bool isUser() const noexcept { return kind == Kind::user; }

    /** The program, for a program; 0 otherwise. */
    int getProgram() const noexcept { return programIndex; }

    /** The user preset's reference ("Folder/Name"); empty for the defaults and the programs. */
    const juce::String& getReference() const noexcept { return reference; }

    /** The values a user preset was loaded with, if they are known. */
    const std::optional<Values>& getUserValues() const noexcept { return userValues; }

    /** The band and stereo settings of the origin: a user preset's, or the defaults (one band, L/R), which
        the factory programs and the defaults have. */
    const BandParameters::Values& getBandValues() const noexcept { return bandValues; }

    /** "Default", the program's name, or the user preset's name (without its folder). */
    juce::String getName() const;

    /** True when each of the twelve values a preset sets is, in `state`, the origin's value snapped
        to the parameter's grid, give or take half a step (a value that is not a number never matches). */
    bool matches (juce::AudioProcessorValueTreeState& state) const;

    /** As matches, and the band and stereo settings are the origin's too. */
    bool matches (juce::AudioProcessorValueTreeState& state, const BandParameters& bands) const;

    /** The name, with " *" when the live values or the band and stereo settings do not match. */
    juce::String describe (juce::AudioProcessorValueTreeState& state, const BandParameters& bands) const;

private:
    enum class Kind { defaults, program, user };

    LoadedPreset (Kind k, int index) noexcept : kind (k), programIndex (index) {}

    Kind kind;
    int programIndex;
    juce::String reference;
    std::optional<Values> userValues;
    BandParameters::Values bandValues = BandParameters::defaultValues();
};
}
