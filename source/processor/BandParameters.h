// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tolva
{
/** The band and stereo settings: how many bands the saturation is split into and where, each band's
    drive, mix, model and switch, and whether the saturation works on left and right or on mid and side.

    They are no host parameters: the host sees the thirteen it always saw, and a project saved before
    they existed loads with their defaults (one band, L/R), which is exactly the single-band chain. They
    are parameter objects all the same, owned here and never added to a processor, so the editor's knobs,
    typed values and menus, the preset files and the tool read and show them as they do the parameters,
    with the same texts. Values are read and written from any thread; the audio thread reads them
    through the objects' atomics. */
class BandParameters
{
public:
    static constexpr int maxBands = 3;

    /** The crossover range, and the smallest distance from the lower crossover to the upper one. */
    static constexpr float minimumCrossover = 40.0f, maximumCrossover = 16000.0f, minimumCrossoverRatio = 2.0f;

    /** The saved settings, in the order presets apply them: "bands", "crossover1", "crossover2", then for
        each band "bandNDrive", "bandNMix", "bandNModel", "bandNSaturate", then "stereo" and "focus". */
    static constexpr int numValues = 3 + 4 * maxBands + 2;
    using Values = std::array<std::pair<const char*, float>, numValues>;

    /** The entries of "bandNModel": "Same" (the Model parameter) and the five models. */
    static const juce::StringArray bandModelChoices;

    /** The entries of "stereo". */
    static const juce::StringArray stereoChoices;

    enum class Stereo { leftRight = 0, midSide = 1 };

    BandParameters();

    struct Band
    {
        juce::AudioParameterFloat* drive = nullptr;     // dB, added to Drive
        juce::AudioParameterFloat* mix = nullptr;       // %, the band's own wet share
        juce::AudioParameterChoice* model = nullptr;    // 0 "Same", 1..5 the models
        juce::AudioParameterBool* saturate = nullptr;   // off: the band passes clean
        juce::AudioParameterBool* solo = nullptr;       // for listening only: never saved, never in a preset
    };

    juce::AudioParameterChoice& getBands() const noexcept { return *bands; }
    juce::AudioParameterFloat& getCrossover (int index) const noexcept { return *crossovers[index != 0 ? 1 : 0]; }
    const Band& getBand (int index) const noexcept { return bandsInOrder[(size_t) juce::jlimit (0, maxBands - 1, index)]; }
    juce::AudioParameterChoice& getStereoParameter() const noexcept { return *stereo; }
    juce::AudioParameterFloat& getFocus() const noexcept { return *focus; }

    /** How many bands run: 1..3. */
    int getNumBands() const noexcept { return juce::jlimit (1, maxBands, bands->getIndex() + 1); }

    Stereo getStereo() const noexcept { return stereo->getIndex() == 1 ? Stereo::midSide : Stereo::leftRight; }

    /** The crossovers as they are heard with this many bands: inside the range, and with three bands the
        upper one at least an octave above the lower (the lower gives way first, so an upper crossover set
        low takes the lower one with it). */
    static std::array<float, 2> effectiveCrossovers (float lower, float upper, int numBands) noexcept;
    std::array<float, 2> getEffectiveCrossovers() const noexcept;

    /** The model band `index` runs with the Model parameter at `globalModel`: 0..4. */
    int getBandModel (int index, int globalModel) const noexcept;

    /** Every setting object, solos included; the saved ones first, in the order of Values. */
    const std::vector<juce::RangedAudioParameter*>& getAll() const noexcept { return all; }

    /** The object of a setting by its ID ("crossover1", "band2Mix", ...), or nullptr. */
    juce::RangedAudioParameter* find (const juce::String& id) const noexcept;

    /** The saved settings' current values (real values: choices as indices, switches 0 or 1). */
    Values getValues() const noexcept;

    /** The defaults, in the order of Values. */
    static Values defaultValues() noexcept;

    /** Sets each value (limited to its range and snapped to its step), telling every listener. Solos stay. */
    void setValues (const Values& values);

    /** True when each value is, here, the given one snapped to its setting's grid, give or take half a step. */
    bool matches (const Values& values) const noexcept;

    /** Writes the saved settings as attributes of a state's root: numbers as plain numbers, choices by their
        entry, switches as "on" or "off". */
    void writeTo (juce::ValueTree& state) const;

    /** The saved settings a state's root holds: an attribute it does not have, or cannot read, gives the
        default, so a state saved before bands existed reads as one band in L/R. */
    static Values readFrom (const juce::ValueTree& state);

    /** The ID of saved setting `index` (0 .. numValues - 1), in the order of Values. */
    static const char* idOf (int index) noexcept;

    /** A set nobody changes, for the defaults, the texts and the ranges. */
    static const BandParameters& reference();

    /** Every solo off. */
    void clearSolos();

    /** Called on the thread that changed a saved setting, after the change. */
    std::function<void()> onChange;

private:
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        explicit Listener (BandParameters& o) : owner (o) {}
        void parameterValueChanged (int, float) override;
        void parameterGestureChanged (int, bool) override {}
        BandParameters& owner;
    };

    /** While one is alive, changes made here call onChange once at the end instead of once each. */
    struct ScopedQuiet
    {
        explicit ScopedQuiet (BandParameters& p) : owner (p) { ++owner.quiet; }
        ~ScopedQuiet() { --owner.quiet; }
        BandParameters& owner;
    };

    std::atomic<int> quiet { 0 };
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> owned;
    std::vector<juce::RangedAudioParameter*> all;
    juce::AudioParameterChoice* bands = nullptr;
    juce::AudioParameterFloat* crossovers[2] {};
    std::array<Band, maxBands> bandsInOrder {};
    juce::AudioParameterChoice* stereo = nullptr;
    juce::AudioParameterFloat* focus = nullptr;
    Listener listener { *this };

    JUCE_DECLARE_NON_COPYABLE (BandParameters)
};
} // namespace tolva
