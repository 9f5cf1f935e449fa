// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/BandParameters.h"

#include "processor/ParameterLayout.h"

#include <cmath>

namespace tolva
{
// Creates the band and stereo setting objects and carries their values between three forms: the
// live objects, plain arrays of ID and real value, and text attributes on a state. Saved settings
// are matched by position, so the order in which the constructor keeps them must equal the order
// of the ID table in idOf. A state is read against one shared reference set, and the resulting
// array can then be applied to a live set with setValues. Listeners on the saved settings lead to
// onChange, which setValues holds back until its whole array is in.
const juce::StringArray BandParameters::bandModelChoices { "Same", "Tube", "Tape", "Transistor", "Fuzz", "Fry" };
const juce::StringArray BandParameters::stereoChoices { "L/R", "M/S" };

namespace
{
    // One row per band; the columns are drive, mix, model, saturate, solo. The constructor and
    // idOf pick columns by number, so a reordered column has to change in both. idOf uses columns
    // 0 to 3 only, which keeps the solo out of the saved settings.
    const char* const bandIds[BandParameters::maxBands][5] = {
        { "band1Drive", "band1Mix", "band1Model", "band1Saturate", "band1Solo" },
        { "band2Drive", "band2Mix", "band2Model", "band2Saturate", "band2Solo" },
        { "band3Drive", "band3Mix", "band3Model", "band3Saturate", "band3Solo" },
    };

    juce::NormalisableRange<float> crossoverRange()
    {
        // Half the travel falls on 800 Hz, the middle of the range on a log scale.
        juce::NormalisableRange<float> range { BandParameters::minimumCrossover, BandParameters::maximumCrossover, 0.01f };
        range.setSkewForCentre (800.0f);
        return range;
    }

    // toText goes to the parameter as it is, so it must accept a value and a maximum length;
    // fromText is wrapped so that it is called with the text alone.
    template <typename Text, typename FromText>
    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const juce::String& name,
                                                          juce::NormalisableRange<float> range, float defaultValue,
                                                          Text toText, FromText fromText)
    {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, range, defaultValue, juce::String(),
            juce::AudioProcessorParameter::genericParameter, toText,
            [fromText] (const juce::String& text) { return fromText (text); });
    }

    /** A value as a state holds it: up to two decimals, as the settings' grid has, without trailing zeros. */
    juce::String plainNumber (float value)
    {
        auto text = juce::String (value, 2);
        // The point stops the trimming of zeros: "200.00" becomes "200." and then "200", while
        // "0.50" becomes "0.5". Without a point, "100" would shrink to "1".
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        // A tiny negative value such as -0.001 prints as "-0.00" and is trimmed to "-0".
        return text == "-0" ? juce::String ("0") : text;
    }

    // The trip through the normalised range limits and rounds the value: for a crossover, 50000
    // comes back as 16000 and 200.004 as 200.
    float snapped (const juce::RangedAudioParameter& parameter, float value)
    {
        return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
    }
} // namespace

BandParameters::BandParameters()
{
    // Takes the raw pointer before ownership moves into `owned`. The pointer stays good when the
    // vector grows, because only the unique_ptr moves, and returning it with its concrete type
    // lets the caller store it in a typed field.
    auto keep = [this] (auto parameter)
    {
        auto* raw = parameter.get();
        owned.push_back (std::move (parameter));
        all.push_back (raw);
        return raw;
    };

    bands = keep (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "bands", 1 }, "Bands",
                                                               juce::StringArray { "1", "2", "3" }, 0));
    crossovers[0] = keep (makeFloat ("crossover1", "Crossover 1", crossoverRange(), 200.0f, frequencyText, frequencyFromText));
    crossovers[1] = keep (makeFloat ("crossover2", "Crossover 2", crossoverRange(), 3000.0f, frequencyText, frequencyFromText));

    for (int b = 0; b < maxBands; ++b)
    {
        const auto prefix = "Band " + juce::String (b + 1) + " ";
        auto& band = bandsInOrder[(size_t) b];
        band.drive = keep (makeFloat (bandIds[b][0], prefix + "Drive", { -24.0f, 24.0f, 0.01f }, 0.0f, signedDecibelText,
                                      numberFromText));
        band.mix = keep (makeFloat (bandIds[b][1], prefix + "Mix", { 0.0f, 100.0f, 0.01f }, 100.0f, percentText, numberFromText));
        band.model = keep (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { bandIds[b][2], 1 }, prefix + "Model",
                                                                         bandModelChoices, 0));
        band.saturate = keep (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { bandIds[b][3], 1 },
                                                                          prefix + "Saturate", true));
    }

    stereo = keep (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "stereo", 1 }, "Stereo", stereoChoices, 0));
    focus = keep (makeFloat ("focus", "Focus", { -100.0f, 100.0f, 0.01f }, 0.0f, signedPercentText, numberFromText));

    // The solos come last: they are no saved setting.
    for (int b = 0; b < maxBands; ++b)
        bandsInOrder[(size_t) b].solo = keep (std::make_unique<juce::AudioParameterBool> (
            juce::ParameterID { bandIds[b][4], 1 }, "Band " + juce::String (b + 1) + " Solo", false));

    // 17 saved settings and 3 solos make 20 objects.
    jassert ((int) all.size() == numValues + maxBands);

    // Only the saved settings are listened to, so switching a solo does not call onChange.
    for (int i = 0; i < numValues; ++i)
        all[(size_t) i]->addListener (&listener);
}

// `quiet` is a count rather than a flag, so nested ScopedQuiet objects keep the callback silent
// until the last one is gone.
void BandParameters::Listener::parameterValueChanged (int, float)
{
    if (owner.onChange != nullptr && owner.quiet.load() == 0)
        owner.onChange();
}

std::array<float, 2> BandParameters::effectiveCrossovers (float lower, float upper, int numBands) noexcept
{
    // jlimit would let a NaN through, so anything not finite, infinity included, becomes the
    // minimum.
    const auto limit = [] (float f)
    { return std::isfinite (f) ? juce::jlimit (minimumCrossover, maximumCrossover, f) : minimumCrossover; };

    lower = limit (lower);
    upper = limit (upper);

    if (numBands >= 3)
    {
        // The upper crossover is raised to at least 80 Hz first, so that half of it is never below
        // the 40 Hz minimum. With 3000 and 200 the upper stays at 200 and the lower drops to 100;
        // with 3000 and 50 the result is 40 and 80.
        upper = std::max (upper, minimumCrossover * minimumCrossoverRatio);
        lower = std::min (lower, upper / minimumCrossoverRatio);
    }

    return { lower, upper };
}

std::array<float, 2> BandParameters::getEffectiveCrossovers() const noexcept
{
    return effectiveCrossovers (crossovers[0]->get(), crossovers[1]->get(), getNumBands());
}

int BandParameters::getBandModel (int index, int globalModel) const noexcept
{
    const auto choice = getBand (index).model->getIndex();
    // Entry 0 is "Same" and takes the global model; the others sit one above their model number,
    // so entry 3, "Transistor", gives 2. The limit also covers a global model outside 0 to 4.
    return juce::jlimit (0, 4, choice >= 1 ? choice - 1 : globalModel);
}

juce::RangedAudioParameter* BandParameters::find (const juce::String& id) const noexcept
{
    for (auto* parameter : all)
        if (parameter->getParameterID() == id)
            return parameter;

    return nullptr;
}

BandParameters::Values BandParameters::getValues() const noexcept
{
    Values values {};
    for (int i = 0; i < numValues; ++i)
    {
        auto* parameter = all[(size_t) i];
        values[(size_t) i] = { idOf (i), parameter->convertFrom0to1 (parameter->getValue()) };
    }
    return values;
}

// The pointers refer to string literals, so a Values array may keep them for as long as it likes.
// An index out of range gives the first or last ID.
const char* BandParameters::idOf (int index) noexcept
{
    static const char* const ids[numValues] = { "bands",         "crossover1", "crossover2",
                                                bandIds[0][0],   bandIds[0][1], bandIds[0][2], bandIds[0][3],
                                                bandIds[1][0],   bandIds[1][1], bandIds[1][2], bandIds[1][3],
                                                bandIds[2][0],   bandIds[2][1], bandIds[2][2], bandIds[2][3],
                                                "stereo",        "focus" };
    return ids[juce::jlimit (0, numValues - 1, index)];
}

const BandParameters& BandParameters::reference()
{
    // One set of objects reads every state and knows every default: the texts and ranges are all it needs.
    static const BandParameters parameters;
    // Built once, on the first call, even when several threads arrive together. The constructor
    // copies the static choice lists, so that first call has to come after they are initialised.
    return parameters;
}

BandParameters::Values BandParameters::defaultValues() noexcept
{
    Values values {};
    const auto& all = reference().getAll();
    for (int i = 0; i < numValues; ++i)
    {
        auto* parameter = all[(size_t) i];
        values[(size_t) i] = { idOf (i), parameter->convertFrom0to1 (parameter->getDefaultValue()) };
    }
    return values;
}

void BandParameters::setValues (const Values& values)
{
    bool changed = false;
    {
        // The inner block ends before onChange is called, so a setting changed from inside the
        // callback is reported in its turn.
        const ScopedQuiet hush (*this);

        for (const auto& [id, value] : values)
            if (auto* parameter = find (id); parameter != nullptr && std::isfinite (value))
            {
                const auto normalised = parameter->convertTo0to1 (value);
                // Compared after limiting and snapping, so a value that lands on the current one
                // notifies nobody; if none differs, onChange is not called either.
                if (normalised != parameter->getValue())
                {
                    parameter->setValueNotifyingHost (normalised);
                    changed = true;
                }
            }
    }

    if (changed && onChange != nullptr)
        onChange();
}

bool BandParameters::matches (const Values& values) const noexcept
{
    for (const auto& [id, value] : values)
    {
        auto* parameter = find (id);
        // An unknown ID is passed over, as in setValues, and does not count as a difference.
        if (parameter == nullptr)
            continue;

        const auto expected = snapped (*parameter, value);
        const auto live = parameter->convertFrom0to1 (parameter->getValue());
        const auto& range = parameter->getNormalisableRange();
        // For a step of 0.01 the tolerance is 0.005; a range without a step allows a millionth of
        // its span.
        const auto tolerance = range.interval > 0.0f ? range.interval * 0.5f : 1.0e-6f * (range.end - range.start);

        // Written as a negated "within tolerance" so that a NaN difference, for which every
        // comparison is false, counts as a mismatch.
        if (! (std::abs (live - expected) <= tolerance))
            return false;
    }

    return true;
}

void BandParameters::writeTo (juce::ValueTree& state) const
{
    for (int i = 0; i < numValues; ++i)
    {
        auto* parameter = all[(size_t) i];
        const auto value = parameter->convertFrom0to1 (parameter->getValue());
        juce::String text;

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            text = choice->getCurrentChoiceName();
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            text = value > 0.5f ? "on" : "off";
        else
            text = plainNumber (value);

        // The null undo manager keeps these writes out of any undo history.
        state.setProperty (juce::Identifier { idOf (i) }, text, nullptr);
    }
}

BandParameters::Values BandParameters::readFrom (const juce::ValueTree& state)
{
    const auto& reader = reference();
    // Starting from the defaults means that a missing or unreadable attribute needs no handling of
    // its own: its entry just stays as it is.
    auto values = defaultValues();

    for (auto& [id, value] : values)
    {
        const juce::Identifier name { id };
        if (! state.hasProperty (name))
            continue;

        // The IDs come from idOf, whose entries all exist in the reference set, so the pointer is
        // used without a null check.
        auto* parameter = reader.find (id);
        if (const auto read = valueFromTypedText (*parameter, state.getProperty (name).toString()); read && std::isfinite (*read))
            value = snapped (*parameter, *read);
    }

    return values;
}

void BandParameters::clearSolos()
{
    // Only solos that are on get set, so listeners hear of real changes alone.
    for (const auto& band : bandsInOrder)
        if (band.solo->get())
            band.solo->setValueNotifyingHost (0.0f);
}
} // namespace tolva
