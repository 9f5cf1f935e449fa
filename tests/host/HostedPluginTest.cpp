// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayAtoms.h"
#include "HostedPlugin.h"
#include "WindowClicks.h"
#include "WindowPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <cmath>
#include <iterator>
#include <ostream>
#include <vector>

using tolva::host::Format;
using tolva::host::HostedPlugin;

namespace tolva::host
{
void PrintTo (Format format, std::ostream* out)
{
    *out << formatName (format);
}
}

namespace
{
/** What a host shows for one parameter: the plug-in's own text, and the real value behind it
    (for a switch or a choice, its index). */
struct Shown
{
    const char* parameter;
    const char* text;
    float value;
};

/** The thirteen parameters in the order the plug-in lists them, at their defaults. */
const Shown defaults[] = {
    { "Drive",        "12.0 dB",  12.0f },
    { "Tone",         "0.0 dB",   0.0f },
    { "Heat",         "40 %",     40.0f },
    { "Crunch",       "0 %",      0.0f },
    { "Bias",         "0 %",      0.0f },
    { "Low Cut",      "20 Hz",    20.0f },
    { "High Cut",     "20.0 kHz", 20000.0f },
    { "Mix",          "100 %",    100.0f },
    { "Output",       "0.0 dB",   0.0f },
    { "Auto Gain",    "On",       1.0f },
    { "Model",        "Tube",     0.0f },
    { "Oversampling", "4x",       2.0f },
    { "Bypass",       "Off",      0.0f },
};

const char* const programNames[] = { "Warm Toast", "Crispy Tape", "Deep Fry", "Fuzz Pedal", "Bit Burn" };

bool isDiscrete (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getNumSteps() < 1000;
}

juce::String shownText (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getText (parameter.getValue(), 1024);
}

/** Through VST3 the host shows the plug-in's own value text. JUCE's LV2 host knows only what the
    plug-in's description declares, and no LV2 term says that a parameter is a switch or a choice, so
    it shows every parameter as its plain real value (a switch or a choice by its index). */
void expectShows (Format format, const juce::AudioProcessorParameter* parameter, const Shown& expected, const char* what)
{
    ASSERT_NE (parameter, nullptr) << expected.parameter << ": " << what;

    if (format == Format::vst3)
    {
        EXPECT_EQ (shownText (*parameter), juce::String (expected.text)) << expected.parameter << ": " << what;
    }

    if (isDiscrete (*parameter))
    {
        EXPECT_NEAR (parameter->getValue() * (float) (parameter->getNumSteps() - 1), expected.value, 1.0e-3f)
            << expected.parameter << ": " << what;
    }
    else if (format == Format::lv2)
    {
        EXPECT_NEAR (shownText (*parameter).getFloatValue(), expected.value, 0.01f) << expected.parameter << ": " << what;
    }
}

/** The plug-in's own "Bypass" parameter. Through LV2 the host adds a "Bypass" of its own in front,
    made from the plug-in's "enabled" port, so the plug-in's one is the last of that name. */
juce::AudioProcessorParameter* pluginBypass (const HostedPlugin& plugin)
{
    juce::AudioProcessorParameter* found = nullptr;

    for (auto* parameter : plugin.instance->getParameters())
        if (parameter->getName (1024) == "Bypass")
            found = parameter;

    return found;
}

int programIndex (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        if (instance.getProgramName (i) == name)
            return i;

    return -1;
}

void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() - 0.5f);
}

/** Processes `numBlocks` blocks of noise of varying sizes and returns the output's RMS, or NaN as
    soon as any output sample is not finite. */
double processNoise (juce::AudioPluginInstance& instance, int numBlocks, juce::Random& random)
{
    const int sizes[] = { HostedPlugin::blockSize, 1, 37, 256, 480 };
    const int numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (numChannels, HostedPlugin::blockSize);
    juce::MidiBuffer midi;
    double sumOfSquares = 0.0;
    long numSamples = 0;

    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.setSize (numChannels, sizes[block % std::size (sizes)], false, false, true);
        fillWithNoise (buffer, random);
        instance.processBlock (buffer, midi);

        for (int channel = 0; channel < instance.getTotalNumOutputChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto sample = (double) buffer.getSample (channel, i);

                if (! std::isfinite (sample))
                    return std::nan ("");

                sumOfSquares += sample * sample;
                ++numSamples;
            }
    }

    return std::sqrt (sumOfSquares / (double) juce::jmax (1L, numSamples));
}
}

class HostedPluginTest : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (plugin.isLoaded()) << plugin.error;
    }

    Format format() const { return GetParam(); }

    HostedPlugin plugin { GetParam() };
};

TEST_P (HostedPluginTest, PresentsItsIdentity)
{
    const auto& description = plugin.description;
    auto& instance = *plugin.instance;

    EXPECT_EQ (description.name, juce::String ("TOLVA"));
    EXPECT_EQ (instance.getName(), juce::String ("TOLVA"));
    EXPECT_EQ (description.manufacturerName, juce::String ("Quarrin Industries"));
    EXPECT_FALSE (description.isInstrument) << "an audio effect, not an instrument";
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_FALSE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
    EXPECT_TRUE (instance.hasEditor());
    EXPECT_EQ (instance.getTailLengthSeconds(), 0.0);

    // Only VST3 carries a version and a sub-category to the host: JUCE's LV2 host reports no
    // version, and the LV2 description declares no plug-in class beyond "Plugin".
    if (format() == Format::vst3)
    {
        EXPECT_EQ (description.version, juce::String (TOLVA_VERSION));
        const auto categories = juce::StringArray::fromTokens (description.category, "|", "");
        EXPECT_TRUE (categories.contains ("Fx")) << description.category;
        EXPECT_TRUE (categories.contains ("Distortion")) << description.category;
    }
}

TEST_P (HostedPluginTest, ListsTheThirteenParametersWithTheirDefaults)
{
    const auto parameters = plugin.instance->getParameters();

    if (format() == Format::vst3)
    {
        // In the plug-in's order, followed only by the framework's program-change parameter.
        ASSERT_EQ (parameters.size(), (int) std::size (defaults) + 1);

        for (int i = 0; i < (int) std::size (defaults); ++i)
            EXPECT_EQ (parameters[i]->getName (1024), juce::String (defaults[i].parameter)) << "position " << i;

        EXPECT_EQ (parameters.getLast()->getName (1024), juce::String ("Program"));
        EXPECT_EQ (shownText (*parameters.getLast()), juce::String ("Warm Toast"));
    }
    else
    {
        // JUCE's LV2 host sorts the parameters by their identifiers and puts a "Bypass" of its own,
        // made from the "enabled" port, in front: the thirteen are all there, each once.
        ASSERT_EQ (parameters.size(), (int) std::size (defaults) + 1);
        EXPECT_EQ (parameters[0], plugin.instance->getBypassParameter());

        juce::StringArray names;

        for (int i = 1; i < parameters.size(); ++i)
            names.add (parameters[i]->getName (1024));

        names.sort (false);
        juce::StringArray expectedNames;

        for (const auto& expected : defaults)
            expectedNames.add (expected.parameter);

        expectedNames.sort (false);
        EXPECT_EQ (names, expectedNames);
    }

    for (const auto& expected : defaults)
    {
        const auto* parameter = juce::String (expected.parameter) == "Bypass" ? pluginBypass (plugin)
                                                                               : plugin.findParameter (expected.parameter);
        expectShows (format(), parameter, expected, "default");
    }
}

TEST_P (HostedPluginTest, OffersItsBypassAsTheHostsBypassSwitch)
{
    auto* bypass = plugin.instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (1024), juce::String ("Bypass"));
    EXPECT_EQ (bypass->getValue(), 0.0f) << "a new instance is not bypassed";

    // Through VST3 the host's switch is the plug-in's own parameter. JUCE's LV2 plug-in drives
    // its own "Bypass" from the host's "enabled" port at every block.
    bypass->setValueNotifyingHost (1.0f);
    plugin.processSilence();
    HostedPlugin::runMessageLoop (50);

    if (format() == Format::vst3)
    {
        EXPECT_EQ (bypass, pluginBypass (plugin));
    }

    EXPECT_EQ (pluginBypass (plugin)->getValue(), 1.0f) << "the host's switch bypasses the plug-in";
}

TEST_P (HostedPluginTest, ListsTheFiveProgramsAndSelectingOneSetsItsValues)
{
    auto& instance = *plugin.instance;
    ASSERT_EQ (instance.getNumPrograms(), 5);

    for (int i = 0; i < 5; ++i)
    {
        // VST3 keeps the plug-in's numbering; JUCE's LV2 host lists the presets in an order of its own.
        if (format() == Format::vst3)
        {
            EXPECT_EQ (instance.getProgramName (i), juce::String (programNames[i])) << "program " << i;
        }
        else
        {
            EXPECT_GE (programIndex (instance, programNames[i]), 0) << programNames[i];
        }
    }

    // Every value the host shows after it selected a program, as a DAW's own views read them with no
    // editor open. Through VST3 the plug-in hears of the program on the host's thread, and its values
    // reach the host's copies only because the plug-in tells the host that all values changed.
    // Each program differs from the one before it: the framework's VST3 wrapper passes a program change
    // on to the plug-in only when the number moves, so Warm Toast, current in a new instance, comes last.
    struct Case { const char* program; Shown shown[12]; };
    // clang-format off
    const Case cases[] = {
        { "Crispy Tape", { { "Drive", "15.0 dB", 15 }, { "Tone", "+2.0 dB", 2 },    { "Heat", "55 %", 55 },
                           { "Crunch", "35 %", 35 },   { "Bias", "0 %", 0 },        { "Low Cut", "40 Hz", 40 },
                           { "High Cut", "14.0 kHz", 14000 }, { "Mix", "85 %", 85 }, { "Output", "0.0 dB", 0 },
                           { "Auto Gain", "On", 1 },   { "Model", "Tape", 1 },      { "Oversampling", "4x", 2 } } },
        { "Deep Fry",    { { "Drive", "30.0 dB", 30 }, { "Tone", "-1.5 dB", -1.5f }, { "Heat", "70 %", 70 },
                           { "Crunch", "20 %", 20 },   { "Bias", "+10 %", 10 },     { "Low Cut", "60 Hz", 60 },
                           { "High Cut", "11.0 kHz", 11000 }, { "Mix", "100 %", 100 }, { "Output", "-1.0 dB", -1 },
                           { "Auto Gain", "On", 1 },   { "Model", "Transistor", 2 }, { "Oversampling", "4x", 2 } } },
        { "Fuzz Pedal",  { { "Drive", "36.0 dB", 36 }, { "Tone", "+2.5 dB", 2.5f }, { "Heat", "60 %", 60 },
                           { "Crunch", "40 %", 40 },   { "Bias", "+30 %", 30 },     { "Low Cut", "90 Hz", 90 },
                           { "High Cut", "8.00 kHz", 8000 }, { "Mix", "100 %", 100 }, { "Output", "-2.0 dB", -2 },
                           { "Auto Gain", "On", 1 },   { "Model", "Fuzz", 3 },      { "Oversampling", "4x", 2 } } },
        { "Bit Burn",    { { "Drive", "18.0 dB", 18 }, { "Tone", "0.0 dB", 0 },     { "Heat", "75 %", 75 },
                           { "Crunch", "0 %", 0 },     { "Bias", "0 %", 0 },        { "Low Cut", "20 Hz", 20 },
                           { "High Cut", "20.0 kHz", 20000 }, { "Mix", "70 %", 70 }, { "Output", "-3.0 dB", -3 },
                           { "Auto Gain", "On", 1 },   { "Model", "Fry", 4 },       { "Oversampling", "4x", 2 } } },
        { "Warm Toast",  { { "Drive", "9.0 dB", 9 },   { "Tone", "+1.0 dB", 1 },    { "Heat", "35 %", 35 },
                           { "Crunch", "10 %", 10 },   { "Bias", "+15 %", 15 },     { "Low Cut", "30 Hz", 30 },
                           { "High Cut", "16.0 kHz", 16000 }, { "Mix", "100 %", 100 }, { "Output", "0.0 dB", 0 },
                           { "Auto Gain", "On", 1 },   { "Model", "Tube", 0 },      { "Oversampling", "4x", 2 } } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        const auto index = programIndex (instance, c.program);
        ASSERT_GE (index, 0) << c.program;

        // As a host does it: select, process a block, let the message loop run.
        instance.setCurrentProgram (index);
        plugin.processSilence();
        const auto shown = [&] {
            for (const auto& expected : c.shown)
            {
                const auto* parameter = plugin.findParameter (expected.parameter);

                if (parameter == nullptr || (format() == Format::vst3 && shownText (*parameter) != expected.text))
                    return false;
            }

            return true;
        };
        HostedPlugin::runMessageLoopUntil (shown);

        EXPECT_EQ (instance.getCurrentProgram(), index) << c.program;
        EXPECT_EQ (instance.getProgramName (instance.getCurrentProgram()), juce::String (c.program));

        for (const auto& expected : c.shown)
            expectShows (format(), plugin.findParameter (expected.parameter), expected, c.program);
    }
}

// A strict validator's state check: the host leaves a switch or a choice between two of its steps, as
// automation curves and generic sliders do, then loads a saved state. The host must read the saved
// step again, exactly, also when the in-between value already counts as that step inside the plug-in.
TEST_P (HostedPluginTest, RestoresSteppedParametersWhateverValueTheHostLeft)
{
    auto& instance = *plugin.instance;
    const float inBetween[] = { 0.3f, 0.5f, 0.6f, 0.99f };

    // The plug-in's own steps: a VST3 host is told them, while through LV2 they are the plug-in's
    // alone (the description names them by scale points only), and the host moves a plain number.
    // Through LV2 the plug-in's "Bypass" follows the host's "enabled" port at every block, so the host
    // cannot leave it anywhere of its own.
    struct Stepped { juce::String name; int steps; };
    std::vector<Stepped> stepped { { "Auto Gain", 2 }, { "Model", 5 }, { "Oversampling", 4 } };
    if (format() == Format::vst3)
        stepped.push_back ({ "Bypass", 2 });

    for (const auto& [name, steps] : stepped)
    {
        auto* parameter = name == "Bypass" ? pluginBypass (plugin) : plugin.findParameter (name);
        ASSERT_NE (parameter, nullptr) << name;
        if (format() == Format::vst3)
        {
            ASSERT_EQ (parameter->getNumSteps(), steps) << name;
        }

        for (int step = 0; step < steps; ++step)
        {
            const auto saved = (float) step / (float) (steps - 1);
            parameter->setValueNotifyingHost (saved);
            plugin.processSilence();
            HostedPlugin::runMessageLoop (10);

            juce::MemoryBlock state;
            instance.getStateInformation (state);

            for (const auto value : inBetween)
            {
                parameter->setValueNotifyingHost (value);
                plugin.processSilence();

                instance.setStateInformation (state.getData(), (int) state.getSize());
                plugin.processSilence();
                HostedPlugin::runMessageLoop (10);

                EXPECT_EQ (parameter->getValue(), saved) << name << ": saved at step " << step << ", left at " << value;
            }
        }
    }
}

TEST_P (HostedPluginTest, ProgramsLeaveBypassAsItWas)
{
    plugin.instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    plugin.processSilence();
    plugin.selectProgram (programIndex (*plugin.instance, "Fuzz Pedal"));

    EXPECT_EQ (pluginBypass (plugin)->getValue(), 1.0f);
    EXPECT_EQ (plugin.instance->getBypassParameter()->getValue(), 1.0f);
}

TEST_P (HostedPluginTest, AcceptsOnlyMatchingMonoAndStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool acceptedVst3, acceptedLv2; const char* what; };
    const Case cases[] = {
        { Set::stereo(),         Set::stereo(),         true,  true,  "stereo in, stereo out" },
        { Set::mono(),           Set::mono(),           true,  false, "mono in, mono out; LV2 ports are fixed at stereo" },
        { Set::mono(),           Set::stereo(),         false, false, "mono in, stereo out" },
        { Set::stereo(),         Set::mono(),           false, false, "stereo in, mono out" },
        { Set::create5point1(),  Set::create5point1(),  false, false, "a surround set" },
    };

    juce::Random random (7);
    plugin.release();

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        const auto accepted = format() == Format::vst3 ? c.acceptedVst3 : c.acceptedLv2;
        auto& instance = *plugin.instance;

        EXPECT_EQ (instance.checkBusesLayoutSupported (layout), accepted) << c.what;

        // An accepted layout is one the host can then run.
        if (accepted)
        {
            ASSERT_TRUE (instance.setBusesLayout (layout)) << c.what;
            instance.prepareToPlay (HostedPlugin::sampleRate, HostedPlugin::blockSize);
            EXPECT_EQ (instance.getTotalNumOutputChannels(), c.out.size()) << c.what;
            EXPECT_TRUE (std::isfinite (processNoise (instance, 20, random))) << c.what;
            instance.releaseResources();
        }
    }
}

TEST_P (HostedPluginTest, RestoresItsStateThroughTheHost)
{
    auto& instance = *plugin.instance;
    const auto set = [this] (const char* name, float value)
    {
        auto* parameter = plugin.findParameter (name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    };

    plugin.selectProgram (programIndex (instance, "Fuzz Pedal"));
    set ("Drive", 0.75f);
    set ("Model", 1.0f);
    set ("Mix", 0.5f);
    set ("Oversampling", 0.0f);
    set ("Auto Gain", 0.0f);
    plugin.processSilence();

    juce::Array<float> saved;

    for (auto* parameter : instance.getParameters())
        saved.add (parameter->getValue());

    juce::MemoryBlock state;
    instance.getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    const auto savedDrive = plugin.findParameter ("Drive")->getValue();
    plugin.selectProgram (programIndex (instance, "Crispy Tape"));
    set ("Drive", 0.1f);
    set ("Oversampling", 1.0f);
    plugin.processSilence();
    ASSERT_NE (plugin.findParameter ("Drive")->getValue(), savedDrive) << "the changes after saving took effect";

    instance.setStateInformation (state.getData(), (int) state.getSize());
    plugin.processSilence();
    HostedPlugin::runMessageLoop (50);

    const auto parameters = instance.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR (parameters[i]->getValue(), saved[i], 1.0e-6f) << parameters[i]->getName (1024);

    // The program number travels with the state through VST3. JUCE's LV2 host numbers the presets
    // itself and reports the one it last applied, whatever the state says.
    if (format() == Format::vst3)
    {
        EXPECT_EQ (instance.getProgramName (instance.getCurrentProgram()), juce::String ("Fuzz Pedal"));
    }
}

TEST_P (HostedPluginTest, ReportsTheLatencyItsBypassedSignalHas)
{
    auto& instance = *plugin.instance;
    auto* oversampling = plugin.findParameter ("Oversampling");
    ASSERT_NE (oversampling, nullptr);
    instance.getBypassParameter()->setValueNotifyingHost (1.0f);
    int previous = -1;

    for (int index = 0; index < 4; ++index)
    {
        // The blocks let the plug-in see the new factor and tell the host, and the bypass fade settle.
        oversampling->setValueNotifyingHost ((float) index / 3.0f);

        for (int i = 0; i < 30; ++i)
        {
            plugin.processSilence();
            HostedPlugin::runMessageLoop (10);
        }

        const auto latency = instance.getLatencySamples();
        const auto factor = shownText (*oversampling);

        if (index == 0)
        {
            EXPECT_EQ (latency, 0) << factor << " has no latency";
        }
        else
        {
            EXPECT_GT (latency, previous) << factor << ": the latency grows with the factor";
        }

        previous = latency;
        ASSERT_LT (latency, HostedPlugin::blockSize);

        // Bypassed, the plug-in hands back its input delayed by exactly the latency the host knows,
        // so the host's delay compensation keeps the track in time.
        juce::AudioBuffer<float> buffer (2, HostedPlugin::blockSize);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, -1.0f);
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            const auto peak = std::max_element (samples, samples + buffer.getNumSamples(),
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ ((int) (peak - samples), latency) << factor << ", channel " << channel;
            EXPECT_NEAR (std::abs (*peak), 1.0f, 1.0e-3f) << factor << ", channel " << channel;
        }
    }
}

namespace
{
/** Plays the bypassed plug-in until its bypass fade has settled, then sends an impulse through and
    returns where it comes out: the delay of the factor that runs. */
int bypassedImpulseDelay (HostedPlugin& plugin)
{
    auto& instance = *plugin.instance;
    instance.getBypassParameter()->setValueNotifyingHost (1.0f);

    for (int i = 0; i < 30; ++i)
    {
        plugin.processSilence();
        HostedPlugin::runMessageLoop (5);
    }

    juce::AudioBuffer<float> buffer (2, HostedPlugin::blockSize);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);

    const auto* samples = buffer.getReadPointer (0);
    const auto peak = std::max_element (samples, samples + buffer.getNumSamples(),
                                        [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return std::abs (*peak) > 0.5f ? (int) (peak - samples) : -1;
}
}

// A project saved with a render setting, rendered offline: through VST3 the host's offline set-up
// prepares the render factor and the host knows its latency at once; back in real time the next
// prepare returns to the live factor. JUCE 7's LV2 wrapper prepares only when it is created and
// tells of offline work only while processing, so through LV2 the live factor always holds.
TEST_P (HostedPluginTest, RendersOfflineAtTheRenderFactorWithItsLatency)
{
    auto& instance = *plugin.instance;
    auto* oversampling = plugin.findParameter ("Oversampling");
    ASSERT_NE (oversampling, nullptr);

    // The live latencies of 4x (the default) and 8x, as the host learns them.
    const auto live4x = bypassedImpulseDelay (plugin);
    oversampling->setValueNotifyingHost (1.0f);
    const auto live8x = bypassedImpulseDelay (plugin);
    oversampling->setValueNotifyingHost (2.0f / 3.0f);
    ASSERT_EQ (bypassedImpulseDelay (plugin), live4x);
    ASSERT_EQ (instance.getLatencySamples(), live4x);
    ASSERT_GT (live8x, live4x);

    struct Case { const char* setting; bool beyond8x; int vst3Latency; const char* what; };
    const Case cases[] = {
        { "16x", true, -1, "16x: a stage beyond 8x" },
        { "8x", false, live8x, "8x over the live 4x" },
        { "Same", false, live4x, "Same keeps the live 4x" },
        { "32x", false, live4x, "a value TOLVA does not know reads Same" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (plugin.loadStateWith ("renderOversampling", c.setting));

        plugin.prepareFor (true);
        const auto latency = instance.getLatencySamples();
        if (format() == Format::lv2)
            EXPECT_EQ (latency, live4x) << "the live factor holds";
        else if (c.beyond8x)
            EXPECT_GT (latency, live8x);
        else
            EXPECT_EQ (latency, c.vst3Latency);

        EXPECT_EQ (bypassedImpulseDelay (plugin), latency) << "the host's delay compensation keeps the render in time";
        EXPECT_EQ (instance.getLatencySamples(), latency) << "the factor holds through the render";

        plugin.prepareFor (false);
        EXPECT_EQ (instance.getLatencySamples(), live4x) << "back in real time";
        EXPECT_EQ (bypassedImpulseDelay (plugin), live4x);

        instance.getBypassParameter()->setValueNotifyingHost (0.0f);
    }
}

namespace
{
/** What the host hears of a sine at -6 dBFS, 48 kHz, after a second of it: the level of each of its
    harmonics below 24 kHz and of everything that is neither a harmonic nor DC, in dB re the
    fundamental. The tone has a whole number of cycles in one second and shares no factor with 48000,
    so over a second every harmonic, and everything that folds back, is a whole number of cycles and
    falls on a bin of its own: the harmonics are measured exactly, without anything folded onto them. */
struct SineResponse
{
    std::vector<double> harmonicsDb; // the fundamental first, at 0 dB
    double restDb = 0.0;
};

SineResponse respondToSine (juce::AudioPluginInstance& instance, int hertz)
{
    constexpr int period = 48000, settle = 48000, analysed = 48000, blockSize = HostedPlugin::blockSize;
    std::vector<double> cosine (period), sine (period);
    for (int n = 0; n < period; ++n)
    {
        cosine[(size_t) n] = std::cos (juce::MathConstants<double>::twoPi * n / period);
        sine[(size_t) n] = std::sin (juce::MathConstants<double>::twoPi * n / period);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;

    for (int start = 0; start < settle + analysed; start += blockSize)
    {
        const auto numSamples = std::min (blockSize, settle + analysed - start);
        buffer.setSize (2, numSamples, false, false, true);
        for (int n = 0; n < numSamples; ++n)
        {
            const auto x = 0.5011872f * (float) sine[(size_t) ((juce::int64) (start + n) * hertz % period)];
            buffer.setSample (0, n, x);
            buffer.setSample (1, n, x);
        }
        instance.processBlock (buffer, midi);

        for (int n = std::max (0, settle - start); n < numSamples; ++n)
            output.push_back (buffer.getSample (0, n));
    }

    // The power of the component at `frequency` Hz, exact over whole cycles.
    const auto power = [&] (int frequency)
    {
        double re = 0.0, im = 0.0;
        for (size_t n = 0; n < output.size(); ++n)
        {
            const auto index = (size_t) ((juce::int64) frequency * (juce::int64) n % period);
            re += output[n] * cosine[index];
            im += output[n] * sine[index];
        }
        re /= (double) output.size();
        im /= (double) output.size();
        return frequency == 0 ? re * re : 2.0 * (re * re + im * im);
    };

    double total = 0.0;
    for (const auto sample : output)
        total += (double) sample * sample;
    total /= (double) output.size();

    SineResponse response;
    const auto fundamental = power (hertz);
    auto harmonics = power (0);
    for (int frequency = hertz; frequency < 24000; frequency += hertz)
    {
        const auto p = power (frequency);
        harmonics += p;
        response.harmonicsDb.push_back (10.0 * std::log10 (std::max (p, 1.0e-30) / fundamental));
    }
    response.restDb = 10.0 * std::log10 (std::max (total - harmonics, 1.0e-30) / fundamental);
    return response;
}
}

// Alias suppression, loaded with a project as a host does, takes away what folds back and nothing the
// saturation means to make: "Fuzz Pedal" at its own 4x keeps every harmonic it makes plainly below 20 kHz as
// it was, while all else in the output falls far below where it lies with suppression off.
TEST_P (HostedPluginTest, AliasSuppressionTakesAwayOnlyWhatFoldsBack)
{
    auto& instance = *plugin.instance;
    plugin.selectProgram (programIndex (instance, "Fuzz Pedal"));
    expectShows (format(), plugin.findParameter ("Oversampling"), { "Oversampling", "4x", 2.0f }, "the program's own 4x");
    ASSERT_FALSE (HasFailure());

    struct Case { int hertz; const char* what; };
    const Case cases[] = {
        { 997, "about 1 kHz: twenty harmonics in the audible band" },
        { 4987, "about 5 kHz: three harmonics above the fundamental, and much folds back" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (plugin.loadStateWith ("antiAliasing", "off"));
        const auto off = respondToSine (instance, c.hertz);
        ASSERT_TRUE (plugin.loadStateWith ("antiAliasing", "on"));
        const auto on = respondToSine (instance, c.hertz);
        ASSERT_EQ (on.harmonicsDb.size(), off.harmonicsDb.size());

        int compared = 0;
        for (size_t k = 1; k < off.harmonicsDb.size() && (int) (k + 1) * c.hertz <= 20000; ++k)
        {
            if (off.harmonicsDb[k] <= -80.0)
                continue;

            ++compared;
            EXPECT_NEAR (on.harmonicsDb[k], off.harmonicsDb[k], 0.5) << "harmonic " << k + 1 << " (" << off.harmonicsDb[k]
                                                                     << " dBc with suppression off)";
        }
        EXPECT_GE (compared, 2) << "the fuzz makes harmonics plainly";
        EXPECT_LT (on.restDb, off.restDb - 15.0) << "all but the harmonics, " << off.restDb << " dB with suppression off";
    }
}

TEST_P (HostedPluginTest, OpensItsEditor)
{
    if (! tolva::host::hasDisplay())
        GTEST_SKIP() << "no X display: run under xvfb-run -a";

    auto* editor = plugin.instance->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (plugin.instance->getActiveEditor(), editor);

    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    HostedPlugin::runMessageLoop (500);

    EXPECT_TRUE (editor->isShowing());
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);

    HostedPlugin::closeEditor (std::unique_ptr<juce::AudioProcessorEditor> (editor));
    EXPECT_EQ (plugin.instance->getActiveEditor(), nullptr);
}

// The editor's size goes with the project through the host: a state that holds one opens the editor at
// it in a new instance, and through VST3, where the host can size the plug-in's window, a resize by the
// host's window is what the saved state then holds.
TEST_P (HostedPluginTest, ItsEditorOpensAtTheSizeTheProjectSaved)
{
    if (! tolva::host::hasDisplay())
        GTEST_SKIP() << "no X display: run under xvfb-run -a";

    const auto openEditor = [] (juce::AudioPluginInstance& instance)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            HostedPlugin::runMessageLoop (200);
        }
        return editor;
    };

    ASSERT_TRUE (plugin.loadStateWith ("editorSize", "1500x960"));
    {
        auto editor = openEditor (*plugin.instance);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1500);
        EXPECT_EQ (editor->getHeight(), 960);

        if (format() == Format::vst3)
        {
            editor->setSize (1250, 800); // the host's window, as a person drags it
            HostedPlugin::runMessageLoop (200);
            EXPECT_EQ (editor->getWidth(), 1250);
        }

        HostedPlugin::closeEditor (std::move (editor));
    }

    juce::MemoryBlock project;
    plugin.instance->getStateInformation (project);

    HostedPlugin reopened (format());
    ASSERT_TRUE (reopened.isLoaded()) << reopened.error;
    reopened.instance->setStateInformation (project.getData(), (int) project.getSize());
    HostedPlugin::runMessageLoop (50);

    auto editor = openEditor (*reopened.instance);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), format() == Format::vst3 ? 1250 : 1500);
    HostedPlugin::closeEditor (std::move (editor));
}

// A person loads a preset of their own in the plug-in's editor: its values reach the host, which shows
// them (and so automates from them), bypass stays as it was, the host's program list stays the five
// factory programs, and the project the host saves names the preset, also once it is reopened.
TEST_P (HostedPluginTest, ItsEditorLoadsAUserPresetWhoseValuesTheHostSees)
{
    if (! tolva::host::hasDisplay())
        GTEST_SKIP() << "no X display: run under xvfb-run -a";

    // The presets folder the plug-in reads in this process, where another instance or the tool saved
    // the preset.
    const auto presets = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("TOLVA/Presets");
    ASSERT_TRUE (presets.createDirectory().wasOk());
    ASSERT_TRUE (presets.getChildFile ("Night Drive.tolvapreset")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<TolvaPreset format=\"1\" name=\"Night Drive\" drive=\"36 dB\" tone=\"2.5 dB\" heat=\"60 %\"\n"
                                       "             crunch=\"40 %\" bias=\"30 %\" lowCut=\"90 Hz\" highCut=\"8000 Hz\" mix=\"70 %\"\n"
                                       "             output=\"-2 dB\" autoGain=\"off\" model=\"Fuzz\" oversampling=\"8x\"/>\n"));

    const Shown loaded[] = {
        { "Drive", "36.0 dB", 36.0f },     { "Tone", "+2.5 dB", 2.5f },        { "Heat", "60 %", 60.0f },
        { "Crunch", "40 %", 40.0f },       { "Bias", "+30 %", 30.0f },         { "Low Cut", "90 Hz", 90.0f },
        { "High Cut", "8.00 kHz", 8000.0f }, { "Mix", "70 %", 70.0f },         { "Output", "-2.0 dB", -2.0f },
        { "Auto Gain", "Off", 0.0f },      { "Model", "Fuzz", 3.0f },          { "Oversampling", "8x", 3.0f },
    };

    auto& instance = *plugin.instance;
    // The host's own switch: through LV2 the plug-in's "Bypass" follows the host's "enabled" port.
    instance.getBypassParameter()->setValueNotifyingHost (1.0f);
    plugin.processSilence();

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (60, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        HostedPlugin::runMessageLoop (300);

        // From the parameter defaults, the previous-preset arrow gives the last preset of all: the
        // user's one, after the five programs.
        const auto scale = (float) editor->getWidth() / 1000.0f;
        const auto arrow = juce::Point<float> (378.0f * scale, 42.0f * scale).roundToInt();

        // On a busy machine the plug-in's window can take a while to be embedded in the host's, and a
        // click before then lands on the host's window and does nothing. So the arrow is clicked again
        // while Drive has not moved: a click that arrived loads the preset, which moves it.
        const auto* drive = plugin.findParameter ("Drive");
        ASSERT_NE (drive, nullptr);
        const auto driveBefore = drive->getValue();
        bool clicked = false;
        for (int attempt = 0; attempt < 5 && ! clicked; ++attempt)
        {
            ASSERT_TRUE (tolva::host::clickInWindow (editor->getWindowHandle(), arrow, [] { HostedPlugin::runMessageLoop (60); }));
            clicked = HostedPlugin::runMessageLoopUntil ([&]
            {
                plugin.processSilence();
                return drive->getValue() != driveBefore;
            }, 3000);
        }

        // The audio runs on as in a DAW: JUCE's LV2 plug-in tells its host of changed values as it
        // processes a block.
        EXPECT_TRUE (HostedPlugin::runMessageLoopUntil ([&]
        {
            plugin.processSilence();
            return std::abs (drive->getValue() - 0.75f) < 1.0e-3f;
        })) << "the host sees the preset's drive";

        plugin.processSilence();
        HostedPlugin::runMessageLoop (50);
        HostedPlugin::closeEditor (std::move (editor));
    }

    for (const auto& shown : loaded)
        expectShows (format(), plugin.findParameter (shown.parameter), shown, "the user preset, as the host sees it");

    EXPECT_NEAR (pluginBypass (plugin)->getValue(), 1.0f, 1.0e-6f) << "bypass is no part of a preset";
    EXPECT_EQ (instance.getNumPrograms(), 5) << "the host's programs stay the factory presets";
    EXPECT_EQ (plugin.savedStateAttribute ("base"), "user");
    EXPECT_EQ (plugin.savedStateAttribute ("preset"), "Night Drive") << "the project names the preset";

    // The project reopened: the values are the project's own and the name comes back with them.
    juce::MemoryBlock project;
    instance.getStateInformation (project);
    HostedPlugin reopened (format());
    ASSERT_TRUE (reopened.isLoaded()) << reopened.error;
    reopened.instance->setStateInformation (project.getData(), (int) project.getSize());
    reopened.processSilence();
    HostedPlugin::runMessageLoop (50);

    for (const auto& shown : loaded)
        expectShows (format(), reopened.findParameter (shown.parameter), shown, "reopened");
    EXPECT_EQ (reopened.savedStateAttribute ("preset"), "Night Drive") << "saved again, still named";
}

// Editors read the presets folder in the background, on one thread of the plug-in's that they share;
// it goes with the last editor, so a host may unload the plug-in whenever no editor is open. A person
// opens the editors of two instances and closes them soon, later, and with the preset menu open,
// while the folder (thousands of presets, a damaged file and a pipe that no program writes to) is
// still being read.
TEST_P (HostedPluginTest, ItsEditorsReadThePresetsFolderOnOneThreadThatEndsWithTheLast)
{
    if (! tolva::host::hasDisplay())
        GTEST_SKIP() << "no X display: run under xvfb-run -a";

    const auto presets = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("TOLVA/Presets");
    ASSERT_TRUE (presets.createDirectory().wasOk());
    for (int i = 0; i < 3000; ++i)
    {
        const auto folder = i < 1500 ? presets : presets.getChildFile ("Pack " + juce::String (i / 500));
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile ("Preset " + juce::String (i) + ".tolvapreset")
                         .replaceWithText ("<TolvaPreset format=\"1\" drive=\"" + juce::String (i % 48) + " dB\"/>\n"));
    }
    ASSERT_TRUE (presets.getChildFile ("Broken.tolvapreset").replaceWithText ("<TolvaPreset format=\"1\""));
    presets.getChildFile ("Pipe.tolvapreset").deleteFile();
    ASSERT_EQ (::mkfifo (presets.getChildFile ("Pipe.tolvapreset").getFullPathName().toRawUTF8(), 0644), 0);

    // The plug-in names its reader's thread; the host counts this process's threads of that name.
    const auto readers = []
    {
        int count = 0;
        for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
            count += task.getFile().getChildFile ("comm").loadFileAsString().trim() == "TOLVA presets" ? 1 : 0;
        return count;
    };

    const auto open = [] (juce::AudioPluginInstance& instance, int x)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
        if (editor != nullptr)
        {
            editor->setTopLeftPosition (x, 40);
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        return editor;
    };

    HostedPlugin second (format());
    ASSERT_TRUE (second.isLoaded()) << second.error;
    ASSERT_EQ (readers(), 0);

    for (const int openFor : { 0, 100, 400 })
    {
        auto first = open (*plugin.instance, 60);
        auto other = open (*second.instance, 400);
        ASSERT_NE (first, nullptr);
        ASSERT_NE (other, nullptr);
        EXPECT_TRUE (HostedPlugin::runMessageLoopUntil ([&] { return readers() == 1; }, 2000)) << "one reader for both editors";
        HostedPlugin::runMessageLoop (openFor);

        if (openFor == 400)
        {
            // A click on the preset box opens its menu, which stays open while the editor closes.
            const auto scale = (float) first->getWidth() / 1000.0f;
            const auto box = juce::Point<float> (500.0f * scale, 42.0f * scale).roundToInt();
            for (int attempt = 0; attempt < 5 && tolva::host::shownTopLevelWindows ("menu") == 0; ++attempt)
            {
                ASSERT_TRUE (tolva::host::clickInWindow (first->getWindowHandle(), box, [] { HostedPlugin::runMessageLoop (60); }));
                HostedPlugin::runMessageLoopUntil ([] { return tolva::host::shownTopLevelWindows ("menu") > 0; }, 1000);
            }
            EXPECT_GT (tolva::host::shownTopLevelWindows ("menu"), 0) << "the preset menu opened";
        }

        HostedPlugin::closeEditor (std::move (first));
        EXPECT_EQ (readers(), 1) << "the other editor still has it";
        HostedPlugin::closeEditor (std::move (other));
        EXPECT_EQ (readers(), 0) << "gone with the last editor, after " << openFor << " ms";
        EXPECT_TRUE (HostedPlugin::runMessageLoopUntil ([] { return tolva::host::shownTopLevelWindows ("menu") == 0; }))
            << "and no menu is left";
    }

    plugin.processSilence();
    second.processSilence();
}

// A project that holds three bands in M/S opens the editor with the band strip under the display and
// the stereo panel beside it, and one that holds one band in L/R without them: the two pictures of the
// window differ where those controls sit, and nowhere in the control panel but at the BANDS menu.
TEST_P (HostedPluginTest, ItsEditorShowsTheBandsTheProjectHolds)
{
    if (! tolva::host::hasDisplay())
        GTEST_SKIP() << "no X display: run under xvfb-run -a";

    const auto pictureWith = [&] (const char* bands, const char* stereo)
    {
        EXPECT_TRUE (plugin.loadStateWith ("bands", bands));
        EXPECT_TRUE (plugin.loadStateWith ("stereo", stereo));
        HostedPlugin::runMessageLoop (50);

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.instance->createEditorIfNeeded());
        juce::Image picture;
        if (editor != nullptr)
        {
            editor->setTopLeftPosition (60, 40);
            editor->addToDesktop (0);
            editor->setVisible (true);
            HostedPlugin::runMessageLoop (600);
            picture = tolva::host::windowPixels (editor->getWindowHandle());
            HostedPlugin::closeEditor (std::move (editor));
        }
        return picture;
    };

    const auto banded = pictureWith ("3", "M/S");
    const auto single = pictureWith ("1", "L/R");
    ASSERT_TRUE (banded.isValid() && single.isValid());
    ASSERT_EQ (banded.getBounds(), single.getBounds());
    const auto scale = (float) banded.getWidth() / 1000.0f;

    const auto differingShare = [&] (juce::Rectangle<float> design)
    {
        const auto area = (design * scale).toNearestInt().getIntersection (banded.getBounds());
        int differing = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                differing += banded.getPixelAt (x, y) != single.getPixelAt (x, y);
        return (float) differing / (float) juce::jmax (1, area.getWidth() * area.getHeight());
    };

    EXPECT_GT (differingShare ({ 70.0f, 244.0f, 736.0f, 96.0f }), 0.3f) << "the band strip";
    EXPECT_GT (differingShare ({ 814.0f, 92.0f, 116.0f, 248.0f }), 0.3f) << "the stereo panel";
    EXPECT_EQ (differingShare ({ 70.0f, 440.0f, 860.0f, 170.0f }), 0.0f) << "the knobs of the panel";
}

TEST_P (HostedPluginTest, KeepsNoiseFiniteFromDefaultsToExtremes)
{
    auto& instance = *plugin.instance;
    juce::Random random (42);

    const auto defaultRms = processNoise (instance, 200, random);
    EXPECT_TRUE (std::isfinite (defaultRms)) << "defaults";
    EXPECT_GT (defaultRms, 1.0e-3) << "the defaults let sound through";

    // Every parameter at the top of its range, then at the bottom (bypass stays off).
    for (const float end : { 1.0f, 0.0f })
    {
        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter() && parameter != pluginBypass (plugin)
                && parameter->getName (1024) != "Program")
                parameter->setValueNotifyingHost (end);

        EXPECT_TRUE (std::isfinite (processNoise (instance, 200, random))) << "every parameter at " << end;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPluginTest, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& param) { return tolva::host::formatName (param.param).toStdString(); });
