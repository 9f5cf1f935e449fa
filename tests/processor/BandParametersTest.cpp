// SPDX-License-Identifier: GPL-3.0-or-later
// The band and stereo settings: their texts and ranges, the state, A / B, programs and the edited mark.
#include "ProcessorTestSupport.h"
#include "support/ChangeCounter.h"

#include <gtest/gtest.h>

using tolva::BandParameters;
using tolva::test::blobOf;
using tolva::test::load;
using tolva::test::save;

namespace
{
// These tests follow the band and stereo settings from single parameters up to the whole
// processor: ranges and texts, typed input, effective crossovers, saved state, compare slots,
// programs and user presets. The helpers work in real units and convert through each parameter's
// own range, so the tests do not handle normalised values. Tests that expect a reset first move
// the settings away from their defaults, since otherwise doing nothing would pass too. Solo is
// handled apart throughout: it is a band parameter, but neither saved nor counted as an edit.
void setBand (TolvaAudioProcessor& p, const char* id, float realValue)
{
    auto* parameter = p.bandParameters.find (id);
    // An ASSERT in a helper leaves only the helper: an unknown id is reported, nothing is set, and
    // the calling test goes on.
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

float bandValue (const TolvaAudioProcessor& p, const char* id)
{
    auto* parameter = p.bandParameters.find (id);
    // The number for an unknown id lies far outside the ranges tested here, so a mistyped id shows
    // up as a failed comparison and not as a null access.
    return parameter == nullptr ? -12345.0f : parameter->convertFrom0to1 (parameter->getValue());
}

/** Three bands in M/S with every band setting away from its default. */
void setUnusualBands (TolvaAudioProcessor& p)
{
    // Choices are given by index, not by what they display: bands 2 means three bands, and stereo
    // 1 means M/S.
    const std::pair<const char*, float> unusual[] = {
        { "bands", 2 },          { "crossover1", 150 },  { "crossover2", 4500 }, { "band1Drive", -6.5f },
        { "band1Mix", 40 },      { "band1Model", 3 },    { "band1Saturate", 0 }, { "band2Drive", 12.25f },
        { "band2Mix", 75 },      { "band2Model", 5 },    { "band2Saturate", 1 }, { "band3Drive", -24 },
        { "band3Mix", 0 },       { "band3Model", 1 },    { "band3Saturate", 0 }, { "stereo", 1 },
        { "focus", -37.5f },
    };
    for (const auto& [id, value] : unusual)
        setBand (p, id, value);
}

// Goes through the list that BandParameters itself supplies, so a setting added there is checked
// here without a change.
void expectDefaults (const TolvaAudioProcessor& p, const char* what)
{
    for (const auto& [id, value] : BandParameters::defaultValues())
        EXPECT_EQ (bandValue (p, id), value) << what << ": " << id;
}
} // namespace

TEST (BandParameters, EverySettingHasItsIdRangeDefaultAndText)
{
    // The value is in real units and text is what it must display; fallback is the expected
    // default. For the choices the value is an index, so "bands" at 1 reads "2".
    struct Case { const char* id; float value; const char* text; float start, end, fallback; };
    const Case cases[] = {
        { "bands",         1.0f,    "2",         0.0f,   2.0f,     0.0f },
        { "crossover1",    200.0f,  "200 Hz",    40.0f,  16000.0f, 200.0f },
        { "crossover2",    3000.0f, "3.00 kHz",  40.0f,  16000.0f, 3000.0f },
        { "band2Drive",    -6.0f,   "-6.0 dB",   -24.0f, 24.0f,    0.0f },
        { "band3Drive",    4.5f,    "+4.5 dB",   -24.0f, 24.0f,    0.0f },
        { "band1Mix",      40.0f,   "40 %",      0.0f,   100.0f,   100.0f },
        { "band1Model",    0.0f,    "Same",      0.0f,   5.0f,     0.0f },
        { "band2Model",    3.0f,    "Transistor", 0.0f,  5.0f,     0.0f },
        { "band3Saturate", 0.0f,    "Off",       0.0f,   1.0f,     1.0f },
        { "band1Solo",     1.0f,    "On",        0.0f,   1.0f,     0.0f },
        { "stereo",        1.0f,    "M/S",       0.0f,   1.0f,     0.0f },
        { "focus",         25.0f,   "+25 %",     -100.0f, 100.0f,  0.0f },
    };

    BandParameters bands;
    for (const auto& c : cases)
    {
        auto* parameter = bands.find (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, c.start) << c.id;
        EXPECT_EQ (range.end, c.end) << c.id;
        EXPECT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), c.fallback) << c.id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.value));
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.text) << c.id;
    }

    EXPECT_EQ (bands.find ("drive"), nullptr) << "the host's parameters are not band settings";
}

TEST (BandParameters, TypedValuesReadAsTheParametersRead)
{
    // No value means that the text must be refused. A wrong unit is refused, as in "8 dB" for a
    // crossover, and so is an unknown choice. Choices are matched by their text whatever the case,
    // so "3" for the bands gives index 2, and "4" matches nothing.
    struct Case { const char* id; const char* typed; std::optional<float> value; };
    const Case cases[] = {
        { "crossover1", "3k",      3000.0f },
        { "crossover1", "3 kHz",   3000.0f },
        { "crossover2", "800 hz",  800.0f },
        { "crossover2", "8 dB",    std::nullopt },
        { "band1Drive", "-3 dB",   -3.0f },
        { "band1Drive", "-3 %",    std::nullopt },
        { "band2Mix",   "55 %",    55.0f },
        { "band3Model", "fuzz",    4.0f },
        { "band3Model", "same",    0.0f },
        { "band3Model", "Loud",    std::nullopt },
        { "band1Saturate", "off",  0.0f },
        { "stereo",     "m/s",     1.0f },
        { "stereo",     "MS",      std::nullopt },
        { "focus",      "-100",    -100.0f },
        { "bands",      "3",       2.0f },
        { "bands",      "4",       std::nullopt },
    };

    BandParameters bands;
    for (const auto& c : cases)
        EXPECT_EQ (tolva::valueFromTypedText (*bands.find (c.id), c.typed), c.value) << c.id << " = " << c.typed;
}

TEST (BandParameters, CrossoversAsTheyAreHeard)
{
    struct Case { float lower, upper; int bands; float heardLower, heardUpper; const char* what; };
    // With three bands the lower crossover is held to at most half the upper: 2000 and 3000 give
    // 1500 and 3000. The lower cannot go under 40, so 10 and 50 become 40 and 80. At the top,
    // 30000 and 20000 become 8000 and 16000. With two bands only the range applies to the lower
    // one.
    const Case cases[] = {
        { 200, 3000, 3, 200, 3000, "an octave apart and more: as set" },
        { 2000, 3000, 3, 1500, 3000, "too close: the lower gives way" },
        { 10000, 3000, 2, 10000, 3000, "two bands: the upper is not heard, the lower is free" },
        { 10000, 3000, 3, 1500, 3000, "an inverted pair: the lower goes an octave below the upper" },
        { 10, 50, 3, 40, 80, "below the range: limited, then an octave apart" },
        { 30000, 20000, 3, 8000, 16000, "above the range" },
        { std::numeric_limits<float>::quiet_NaN(), 3000, 3, 40, 3000, "not a number: the bottom of the range" },
    };

    for (const auto& c : cases)
    {
        const auto heard = BandParameters::effectiveCrossovers (c.lower, c.upper, c.bands);
        EXPECT_EQ (heard[0], c.heardLower) << c.what;
        EXPECT_EQ (heard[1], c.heardUpper) << c.what;
    }
}

TEST (BandParameters, TheStateKeepsThemAndAnOlderStateLoadsOneBandInLeftRight)
{
    TolvaAudioProcessor source;
    setUnusualBands (source);
    // Set before saving, so the 0 found after loading shows that the solo was left out and not
    // merely never switched on.
    setBand (source, "band2Solo", 1.0f);
    const auto saved = save (source);

    TolvaAudioProcessor restored;
    load (restored, saved);
    // The list from getValues leaves the solos out. If it held them, band2Solo would differ
    // between the two processors and fail here.
    for (const auto& [id, value] : source.bandParameters.getValues())
        EXPECT_EQ (bandValue (restored, id), value) << id;
    EXPECT_EQ (bandValue (restored, "band2Solo"), 0.0f) << "a solo is for listening only and never saved";

    // Every state saved before bands existed: the settings go back to one band in L/R.
    load (restored, blobOf ("<TOLVA program=\"2\"><PARAM id=\"drive\" value=\"30\"/></TOLVA>"));
    // The processor still held the unusual settings from the first load, so finding the defaults
    // proves that missing attributes reset a setting and do not just leave it alone.
    expectDefaults (restored, "a state without band settings");
    EXPECT_EQ (restored.bandParameters.getNumBands(), 1);
    EXPECT_EQ (restored.bandParameters.getStereo(), BandParameters::Stereo::leftRight);
}

TEST (BandParameters, JunkInTheStateReadsAsTheDefaultAndNeverOutsideTheRange)
{
    struct Case { const char* attributes; const char* id; float expected; };
    // Plain numbers outside a continuous range are limited to its ends: 99999 becomes 16000 and
    // -1000 becomes -24. What does not read as a plain number, such as "3k", "-1e3" or "inf",
    // gives the default. Choices accept their text, so "Tape" gives 2, but an index past the last
    // choice falls back to the default and is not limited.
    const Case cases[] = {
        { "bands=\"7\"", "bands", 0.0f },
        { "bands=\"two\"", "bands", 0.0f },
        { "crossover1=\"99999\"", "crossover1", 16000.0f },
        { "crossover1=\"nan\"", "crossover1", 200.0f },
        { "crossover2=\"3k\"", "crossover2", 3000.0f },
        { "band1Drive=\"-1000\"", "band1Drive", -24.0f },
        { "band1Drive=\"-1e3\"", "band1Drive", 0.0f },
        { "band2Mix=\"\"", "band2Mix", 100.0f },
        { "band3Model=\"Tape\"", "band3Model", 2.0f },
        { "band3Model=\"9\"", "band3Model", 0.0f },
        { "band1Saturate=\"maybe\"", "band1Saturate", 1.0f },
        { "stereo=\"M/S\"", "stereo", 1.0f },
        { "focus=\"inf\"", "focus", 0.0f },
    };

    for (const auto& c : cases)
    {
        // A new processor for each row, so the result can come only from that one attribute or
        // from the default.
        TolvaAudioProcessor processor;
        load (processor, blobOf (juce::String ("<TOLVA ") + c.attributes + "/>"));
        EXPECT_EQ (bandValue (processor, c.id), c.expected) << c.attributes;
    }
}

TEST (BandParameters, ChangesTellTheHostOnceAndLoadingAStateTellsItNothingOfThem)
{
    TolvaAudioProcessor processor;
    tolva::test::ChangeCounter counter;
    processor.addListener (&counter);

    setBand (processor, "crossover1", 400.0f);
    EXPECT_EQ (counter.stateChanges, 1) << "a band setting is part of the state";

    setBand (processor, "band1Solo", 1.0f);
    EXPECT_EQ (counter.stateChanges, 1) << "a solo is not";

    auto values = BandParameters::defaultValues();
    // The entries are addressed by position, so changing the order of the list changes which
    // settings this test moves.
    values[0].second = 2.0f;
    values[16].second = 50.0f;
    // Two settings change in this call, yet the count may rise only from 1 to 2.
    processor.bandParameters.setValues (values);
    EXPECT_EQ (counter.stateChanges, 2) << "many settings at once are one change";

    TolvaAudioProcessor other;
    setUnusualBands (other);
    // Set back to 0 so that the next check sees the load alone. Preparing the other processor does
    // not count, as the listener is not attached to it.
    counter.stateChanges = 0;
    load (processor, save (other));
    EXPECT_EQ (counter.stateChanges, 0);
    // The counter was declared after the processor and is destroyed before it, so it must be
    // detached first or the processor would keep a dangling pointer.
    processor.removeListener (&counter);
}

TEST (BandParameters, TheCompareSlotsCarryThem)
{
    TolvaAudioProcessor processor;
    setUnusualBands (processor);
    const auto a = processor.bandParameters.getValues();

    processor.switchCompareSlot (1);
    // Slot 1 gets defaults plus two bands, so the two slots clearly differ and a mix-up between
    // them cannot pass.
    processor.bandParameters.setValues (BandParameters::defaultValues());
    setBand (processor, "bands", 1.0f);
    const auto b = processor.bandParameters.getValues();

    // Going back shows that the first slot was stored on leaving it; the switch after that shows
    // the same for the second.
    processor.switchCompareSlot (0);
    EXPECT_TRUE (processor.bandParameters.matches (a));
    processor.switchCompareSlot (1);
    EXPECT_TRUE (processor.bandParameters.matches (b));
}

TEST (BandParameters, AFactoryProgramIsOneBandInLeftRightAndTheEditedMarkCountsThem)
{
    TolvaAudioProcessor processor;
    setUnusualBands (processor);
    processor.setCurrentProgram (2);
    expectDefaults (processor, "after a program");
    EXPECT_EQ (processor.describeLoadedPreset(), "Deep Fry");

    setBand (processor, "stereo", 1.0f);
    EXPECT_EQ (processor.describeLoadedPreset(), "Deep Fry *") << "M/S is no part of the program";
    // The mark comes from comparing the present values with the program's, not from remembering
    // that something was touched, so putting the value back removes the star.
    setBand (processor, "stereo", 0.0f);
    EXPECT_EQ (processor.describeLoadedPreset(), "Deep Fry");

    // The program has left a single band, so band 3 is silent here and its mix changes nothing
    // that can be heard.
    setBand (processor, "band3Mix", 50.0f);
    EXPECT_EQ (processor.describeLoadedPreset(), "Deep Fry *") << "a setting of a band not heard still counts";
    // Back to the default first, so that a star in the next check could come only from the solo.
    setBand (processor, "band3Mix", 100.0f);
    setBand (processor, "band2Solo", 1.0f);
    EXPECT_EQ (processor.describeLoadedPreset(), "Deep Fry") << "a solo is no setting";
}

TEST (BandParameters, AUserPresetKeepsItsBandSettingsAsTheOrigin)
{
    TolvaAudioProcessor processor;
    tolva::UserPreset preset;
    preset.name = "Split";
    // The host's own parameters are taken as they stand, so the star below can come only from the
    // band settings.
    preset.values = processor.getPresetValues();
    preset.bandValues = BandParameters::defaultValues();
    preset.bandValues[0].second = 1.0f;
    preset.bandValues[1].second = 120.0f;

    processor.loadUserPreset (preset);
    EXPECT_EQ (bandValue (processor, "bands"), 1.0f);
    EXPECT_EQ (bandValue (processor, "crossover1"), 120.0f);
    EXPECT_EQ (processor.describeLoadedPreset(), "Split");

    // A step of 1 Hz away from the preset's 120 is enough to count as an edit.
    setBand (processor, "crossover1", 121.0f);
    EXPECT_EQ (processor.describeLoadedPreset(), "Split *");
}

TEST (BandParameters, TheBandAPresetNamesFollowsTheModelParameterUntilItChoosesItsOwn)
{
    BandParameters bands;
    // The first argument is the band, counted from 0, the second the model parameter's value. A
    // band set to "Same", choice 0, hands the second argument back.
    EXPECT_EQ (bands.getBandModel (0, 3), 3) << "Same";
    bands.getBand (0).model->setValueNotifyingHost (bands.getBand (0).model->convertTo0to1 (2.0f));
    // "Same" takes up choice 0, so a band's own choices lie one higher than the model numbers:
    // choice 2, "Tape", is model 1, and the 3 passed in is ignored.
    EXPECT_EQ (bands.getBandModel (0, 3), 1) << "Tape";
    // Band 1 is still on "Same", so choosing a model for band 0 must not affect it.
    EXPECT_EQ (bands.getBandModel (1, 4), 4);
}
