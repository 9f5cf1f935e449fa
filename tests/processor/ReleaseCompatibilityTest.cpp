// SPDX-License-Identifier: GPL-3.0-or-later
// Projects saved by TOLVA 1.0.0, 1.1.0 and 1.2.0 must sound as they did. The fixtures were saved and rendered by
// that release's code: from 1.0.0 six saved states (an edited "Fuzz Pedal" with the render setting at 16x,
// and each factory program as selected), from 1.1.0 four (alias suppression on and off, an edited program at
// 8x, another with the render setting at 16x), from 1.2.0 two with bands (three in M/S, two with the low band
// clean), and what each renders from the signal below, sample for sample.
// A later setting that changes the sound is off for a state that does not hold it, so these must
// stay bit for bit what they were.
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
juce::File fixture (const juce::String& name)
{
    return juce::File (TOLVA_TEST_FIXTURES).getChildFile (name);
}

/** 6000 stereo samples at 48 kHz made with float arithmetic alone (no maths library), so every machine
    makes the same numbers: silence, then a 220 Hz saw on the left and a 3150 Hz triangle with a little
    noise on the right, swelling to full scale and falling back. */
tolva::test::Signal releaseSignal()
{
    auto signal = tolva::test::silence (2, 6000);
    float sawPhase = 0.0f, trianglePhase = 0.0f;
    std::uint32_t seed = 12345u;

    for (int i = 300; i < 6000; ++i)
    {
        sawPhase += 220.0f / 48000.0f;
        sawPhase -= sawPhase >= 1.0f ? 1.0f : 0.0f;
        trianglePhase += 3150.0f / 48000.0f;
        trianglePhase -= trianglePhase >= 1.0f ? 1.0f : 0.0f;
        seed = seed * 1664525u + 1013904223u;
        const float noise = (float) (seed >> 8) / 16777216.0f - 0.5f;

        const float position = (float) (i - 300) / 5700.0f;
        const float swell = position < 0.5f ? 2.0f * position : 2.0f - 2.0f * position;
        const float triangle = trianglePhase < 0.5f ? 4.0f * trianglePhase - 1.0f : 3.0f - 4.0f * trianglePhase;

        signal[0][(size_t) i] = swell * (2.0f * sawPhase - 1.0f);
        signal[1][(size_t) i] = swell * (0.9f * triangle + 0.1f * noise);
    }

    return signal;
}

/** A processor that loaded the saved state, renders the signal in real time at 48 kHz in 512-sample blocks. */
tolva::test::Signal renderFromState (const juce::MemoryBlock& state)
{
    tolva::test::Chain chain;
    tolva::test::load (chain.processor, state);
    chain.prepare (48000.0);
    return chain.render (releaseSignal(), 512);
}

/** A render as the fixtures keep it: float samples, channel 0 then channel 1, little-endian. */
tolva::test::Signal readRender (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    auto signal = tolva::test::silence (2, 6000);
    if (bytes.getSize() != 2 * 6000 * sizeof (float))
        return {};

    const auto* data = static_cast<const float*> (bytes.getData());
    for (size_t c = 0; c < 2; ++c)
        std::copy_n (data + c * 6000, 6000, signal[c].data());
    return signal;
}

const char* const fixtureNames[] = { "edited-fuzz-pedal", "warm-toast", "crispy-tape", "deep-fry", "fuzz-pedal", "bit-burn" };
}

TEST (ReleaseCompatibility, StatesSavedBy100RenderAsTheyDid)
{
    for (const auto* name : fixtureNames)
    {
        juce::MemoryBlock state;
        ASSERT_TRUE (fixture (juce::String ("state-1.0.0-") + name + ".bin").loadFileAsData (state)) << name;

        const auto expected = readRender (fixture (juce::String ("render-1.0.0-") + name + ".f32"));
        ASSERT_EQ (expected.size(), 2u) << name << ": the render fixture is missing or damaged";

        const auto rendered = renderFromState (state);
        EXPECT_EQ (tolva::test::countDifferences (rendered, expected), 0) << name << ": not bit for bit what 1.0.0 rendered";
    }
}

TEST (ReleaseCompatibility, StatesSavedBy100LoadTheirSettings)
{
    juce::MemoryBlock state;
    ASSERT_TRUE (fixture ("state-1.0.0-edited-fuzz-pedal.bin").loadFileAsData (state));

    TolvaAudioProcessor processor;
    tolva::test::load (processor, state);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (processor.describeLoadedPreset(), "Fuzz Pedal *");
    EXPECT_FLOAT_EQ (tolva::test::raw (processor, "heat"), 65.0f);
    EXPECT_FLOAT_EQ (tolva::test::raw (processor, "mix"), 80.0f);
    EXPECT_EQ (processor.getRenderOversampling(), tolva::RenderOversampling::x16);
}

// Alias suppression came after 1.0.0: its states load with it off, also into an instance that had it on,
// and a project saved again from there still holds it off and still renders as 1.0.0 did.
TEST (ReleaseCompatibility, StatesSavedBy100LoadWithAliasSuppressionOffAndKeepItOff)
{
    for (const auto* name : fixtureNames)
    {
        juce::MemoryBlock state;
        ASSERT_TRUE (fixture (juce::String ("state-1.0.0-") + name + ".bin").loadFileAsData (state)) << name;

        TolvaAudioProcessor processor;
        processor.setAntiAliasing (true);
        tolva::test::load (processor, state);
        EXPECT_FALSE (processor.getAntiAliasing()) << name;

        const auto savedAgain = tolva::test::save (processor);
        EXPECT_EQ (tolva::test::xmlOf (savedAgain)->getStringAttribute ("antiAliasing"), "off") << name;

        const auto expected = readRender (fixture (juce::String ("render-1.0.0-") + name + ".f32"));
        ASSERT_EQ (expected.size(), 2u) << name;
        EXPECT_EQ (tolva::test::countDifferences (renderFromState (savedAgain), expected), 0)
            << name << ": saved again, not bit for bit what 1.0.0 rendered";
    }
}

namespace
{
const char* const fixtureNames110[] = { "edited-deep-fry-8x", "warm-toast", "bit-burn-plain-2x", "edited-fuzz-pedal" };
}

// Bands and stereo came after 1.1.0: its states load as one band in L/R, also into an instance that had three
// bands in M/S, and render bit for bit as 1.1.0 rendered them; saved again, they still do.
TEST (ReleaseCompatibility, StatesSavedBy110LoadAsOneBandInLeftRightAndRenderAsTheyDid)
{
    for (const auto* name : fixtureNames110)
    {
        juce::MemoryBlock state;
        ASSERT_TRUE (fixture (juce::String ("state-1.1.0-") + name + ".bin").loadFileAsData (state)) << name;
        const auto expected = readRender (fixture (juce::String ("render-1.1.0-") + name + ".f32"));
        ASSERT_EQ (expected.size(), 2u) << name << ": the render fixture is missing or damaged";

        EXPECT_EQ (tolva::test::countDifferences (renderFromState (state), expected), 0) << name << ": not bit for bit what 1.1.0 rendered";

        TolvaAudioProcessor processor;
        for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> { { "bands", 2.0f }, { "stereo", 1.0f }, { "focus", 40.0f } })
            processor.bandParameters.find (id)->setValueNotifyingHost (processor.bandParameters.find (id)->convertTo0to1 (value));
        tolva::test::load (processor, state);
        EXPECT_EQ (processor.bandParameters.getNumBands(), 1) << name;
        EXPECT_EQ (processor.bandParameters.getStereo(), tolva::BandParameters::Stereo::leftRight) << name;
        EXPECT_TRUE (processor.bandParameters.matches (tolva::BandParameters::defaultValues())) << name;

        EXPECT_EQ (tolva::test::countDifferences (renderFromState (tolva::test::save (processor)), expected), 0)
            << name << ": saved again, not bit for bit what 1.1.0 rendered";
    }
}

// The bands and stereo of 1.2.0: what a project saved with them renders must stay what it rendered, so a
// later change to the bands' sound is a choice, not an accident.
TEST (ReleaseCompatibility, StatesWithBandsSavedBy120RenderAsTheyDid)
{
    for (const auto* name : { "three-bands-mid-side", "two-bands-clean-low" })
    {
        juce::MemoryBlock state;
        ASSERT_TRUE (fixture (juce::String ("state-1.2.0-") + name + ".bin").loadFileAsData (state)) << name;
        const auto expected = readRender (fixture (juce::String ("render-1.2.0-") + name + ".f32"));
        ASSERT_EQ (expected.size(), 2u) << name << ": the render fixture is missing or damaged";

        EXPECT_EQ (tolva::test::countDifferences (renderFromState (state), expected), 0) << name << ": not bit for bit what 1.2.0 rendered";
        EXPECT_FALSE (tolva::test::xmlOf (state)->getStringAttribute ("bands").isEmpty()) << name << ": the state holds its bands";
    }
}
