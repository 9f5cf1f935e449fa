// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tolva::test::raw;

TEST (TolvaAudioProcessor, Identity)
{
    TolvaAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "TOLVA");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());

    auto* bypass = processor.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, processor.apvts.getParameter ("bypass")) << "host bypass and \"bypass\" are one control";
    EXPECT_EQ (bypass, processor.getBypassParameter()) << "the same object on every call";

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (TolvaAudioProcessor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; const char* what; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true, "mono in, mono out" },
        { Set::stereo(), Set::stereo(), true, "stereo in, stereo out" },
        { Set::mono(), Set::stereo(), false, "mono in, stereo out" },
        { Set::stereo(), Set::mono(), false, "stereo in, mono out" },
        { Set::disabled(), Set::stereo(), false, "a disabled input with a stereo output" },
        { Set::stereo(), Set::disabled(), false, "a disabled output" },
        { Set::create5point1(), Set::create5point1(), false, "5.1 in and out" },
        { Set::stereo(), Set::create5point1(), false, "stereo in, 5.1 out" },
    };

    TolvaAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (processor.isBusesLayoutSupported (noBuses)) << "no buses at all";
}

// The audio thread reads the parameters only through these pointers, so each must point at its own
// parameter's value from the start.
TEST (TolvaAudioProcessor, NewInstance)
{
    TolvaAudioProcessor processor;
    std::atomic<float>* const cached[] = {
        processor.driveParam,   processor.toneParam,     processor.heatParam,    processor.crunchParam,
        processor.biasParam,    processor.lowCutParam,   processor.highCutParam, processor.mixParam,
        processor.outputParam,  processor.autoGainParam, processor.modelParam,   processor.oversamplingParam,
        processor.bypassParam,
    };

    for (size_t i = 0; i < std::size (cached); ++i)
    {
        const auto* id = tolva::parameterIds[i];
        auto& parameter = tolva::test::parameter (processor, id);
        ASSERT_NE (cached[i], nullptr) << id;
        EXPECT_EQ (cached[i], processor.apvts.getRawParameterValue (id)) << id;
        EXPECT_EQ (cached[i]->load(), parameter.convertFrom0to1 (parameter.getDefaultValue())) << id;
    }

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.currentCompareSlot, 0);
    EXPECT_FALSE (processor.compareSlots[0].isValid());
    EXPECT_FALSE (processor.compareSlots[1].isValid());
}

// A host may send any float through the parameter API. Below 0 and above 1 end at the range limits.
// NaN is a different story in JUCE 7.0.5, which limits with comparisons: AudioParameterFloat and
// AudioParameterBool keep it, so the raw value becomes NaN (a bool then reads as off), while
// AudioParameterChoice's own snapping rounds it to the first entry. The audio thread guards against
// non-finite raw values; what must hold here is that NaN never sticks (the next finite value replaces
// it) and that a state saved meanwhile loads with finite values.
TEST (TolvaAudioProcessor, OutOfRangeHostValues)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto* id : tolva::parameterIds)
    {
        SCOPED_TRACE (id);
        TolvaAudioProcessor processor;
        auto& parameter = tolva::test::parameter (processor, id);
        const auto& range = parameter.getNormalisableRange();

        parameter.setValueNotifyingHost (-0.5f);
        EXPECT_EQ (raw (processor, id), range.start) << "below 0 through setValueNotifyingHost";
        parameter.setValueNotifyingHost (1.5f);
        EXPECT_EQ (raw (processor, id), range.end) << "above 1 through setValueNotifyingHost";
        parameter.setValue (-7.0f);
        EXPECT_EQ (parameter.convertFrom0to1 (parameter.getValue()), range.start) << "below 0 through setValue";
        parameter.setValue (7.0f);
        EXPECT_EQ (parameter.convertFrom0to1 (parameter.getValue()), range.end) << "above 1 through setValue";

        parameter.setValueNotifyingHost (nan);
        const auto afterNan = raw (processor, id);
        if (dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr)
            EXPECT_EQ (afterNan, range.start) << "a choice rounds NaN to its first entry";
        else
            EXPECT_TRUE (std::isnan (afterNan)) << "JUCE 7.0.5 lets NaN through to the raw value";

        // Written out, the value is a number: a NaN has no text a state can hold.
        const auto saved = tolva::test::save (processor);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        const auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr);
        const auto text = child->getStringAttribute ("value");
        EXPECT_TRUE (text.isNotEmpty() && text.containsOnly ("0123456789.-e") && std::isfinite (text.getDoubleValue()))
            << "saved as \"" << text << "\"";

        TolvaAudioProcessor reloaded;
        tolva::test::load (reloaded, saved);
        auto& reloadedParameter = tolva::test::parameter (reloaded, id);
        const auto defaultValue = reloadedParameter.convertFrom0to1 (reloadedParameter.getDefaultValue());
        EXPECT_EQ (raw (reloaded, id), std::isnan (afterNan) ? defaultValue : afterNan)
            << "a NaN saved with the state loads as the default";

        parameter.setValueNotifyingHost (0.0f);
        EXPECT_EQ (raw (processor, id), range.start) << "the next finite value replaces the NaN";
    }
}
