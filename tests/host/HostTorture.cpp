// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayAtoms.h"
#include "HostedPlugin.h"
#include "support/UserFilesSandbox.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

// A long, validator-style run of the built VST3 through the framework's VST3 hosting, run by hand
// (it takes about a minute and its thread interleavings differ from run to run, so it is no test of
// the suite). Every sample rate a host offers, block sizes from 0 to 4096 that change within a run,
// mono and stereo, prepares and releases in odd orders, offline switches between prepares, and
// three threads at once: audio, state and programs, and automation. After every phase it checks
// that nothing but finite samples came out, that the latency the host knows is where a bypassed
// impulse comes out, and that every value the host reads is one the parameter can hold.
//
//     build/tests/host/tolva_host_torture [seconds per threaded phase]

using tolva::host::Format;
using tolva::host::HostedPlugin;

namespace
{
int failures = 0;

void fail (const juce::String& what)
{
    ++failures;
    std::printf ("FAIL %s\n", what.toRawUTF8());
    std::fflush (stdout);
}

bool isStepped (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getNumSteps() < 1000;
}

/** The host's value of every parameter is one that parameter can hold: finite, in 0…1, and for a
    switch or choice exactly one of its steps. */
void checkLegalValues (juce::AudioPluginInstance& instance, const juce::String& when)
{
    for (auto* parameter : instance.getParameters())
    {
        const auto value = parameter->getValue();
        const auto name = parameter->getName (64);

        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
        {
            fail (when + ": " + name + " reads " + juce::String (value));
        }
        else if (isStepped (*parameter))
        {
            const auto steps = (float) (parameter->getNumSteps() - 1);
            if (std::abs (value * steps - std::round (value * steps)) > 1.0e-5f)
                fail (when + ": " + name + " reads " + juce::String (value, 6) + ", between two of its steps");
        }
    }
}

struct Prepared
{
    double rate;
    int maximumBlock;
    int channels;
};

bool prepare (juce::AudioPluginInstance& instance, const Prepared& p, bool offline)
{
    const auto set = p.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! instance.setBusesLayout (layout))
        return false;

    instance.setNonRealtime (offline);
    instance.setRateAndBufferSizeDetails (p.rate, p.maximumBlock);
    instance.prepareToPlay (p.rate, p.maximumBlock);
    return true;
}

/** Processes one block of the current layout and counts its samples that are not finite. */
int processBlock (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int numSamples, juce::Random& random, float level)
{
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    buffer.setSize (channels, numSamples, false, false, true);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, level * (random.nextFloat() * 2.0f - 1.0f));

    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);

    int bad = 0;
    for (int channel = 0; channel < instance.getTotalNumOutputChannels(); ++channel)
        for (int i = 0; i < numSamples; ++i)
            bad += std::isfinite (buffer.getSample (channel, i)) ? 0 : 1;

    return bad;
}

/** Block sizes as hosts send them: the maximum, odd sizes, single samples and empty blocks. */
int nextBlockSize (juce::Random& random, int maximumBlock)
{
    switch (random.nextInt (6))
    {
        case 0:  return 0;
        case 1:  return 1;
        case 2:  return maximumBlock;
        default: return random.nextInt (maximumBlock + 1);
    }
}

/** With the plug-in bypassed and settled, where an impulse comes out; -1 when it never does. */
int bypassedImpulseDelay (juce::AudioPluginInstance& instance, const Prepared& p, juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    instance.getBypassParameter()->setValueNotifyingHost (1.0f);

    // The bypass fade takes 20 ms; a factor change's dip 10 ms more.
    const auto settle = (int) (p.rate * 0.1) + 1;
    for (int done = 0; done < settle; done += p.maximumBlock)
    {
        processBlock (instance, buffer, p.maximumBlock, random, 0.0f);
        HostedPlugin::runMessageLoop (1);
    }

    const auto length = juce::jmin (p.maximumBlock, 256);
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    int found = -1, position = 0;

    for (int block = 0; block < 4 && found < 0; ++block, position += length)
    {
        buffer.setSize (channels, length, false, false, true);
        buffer.clear();
        if (block == 0)
            for (int channel = 0; channel < channels; ++channel)
                buffer.setSample (channel, 0, 1.0f);

        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);

        for (int i = 0; i < length && found < 0; ++i)
            if (std::abs (buffer.getSample (0, i)) > 0.5f)
                found = position + i;
    }

    instance.getBypassParameter()->setValueNotifyingHost (0.0f);
    return found;
}

void checkLatency (juce::AudioPluginInstance& instance, const Prepared& p, juce::Random& random, const juce::String& when)
{
    juce::AudioBuffer<float> buffer (2, p.maximumBlock);
    // The plug-in announces a new latency from its message thread within 20 ms; an LV2 host reads it
    // off the latency port after the next block. So time passes, and a block runs, before the check.
    instance.getBypassParameter()->setValueNotifyingHost (1.0f);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    processBlock (instance, buffer, p.maximumBlock, random, 0.0f);
    const auto delay = bypassedImpulseDelay (instance, p, buffer, random);
    HostedPlugin::runMessageLoop (30);
    const auto latency = instance.getLatencySamples();

    if (delay != latency)
        fail (when + ": the host knows a latency of " + juce::String (latency) + ", the bypassed impulse comes out at "
              + juce::String (delay));
}

const double rates[] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000,
                         176400, 192000, 352800, 384000, 705600, 768000 };

/** Every rate, layout and factor; blocks of every size; odd prepare and release orders. */
void sweepRates (juce::AudioPluginInstance& instance, std::initializer_list<int> layouts = { 1, 2 })
{
    juce::Random random (1);
    auto* oversampling = instance.getParameters()[0];
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == "Oversampling")
            oversampling = parameter;
    juce::AudioBuffer<float> buffer (2, 4096);
    long samples = 0;

    for (const auto rate : rates)
        for (const int channels : layouts)
            for (int factor = 0; factor < 4; ++factor)
            {
                const Prepared p { rate, factor == 0 ? 4096 : (factor == 1 ? 1 : (factor == 2 ? 37 : 1024)), channels };
                const auto when = juce::String (rate) + " Hz, " + juce::String (channels) + " ch, factor " + juce::String (factor)
                                  + ", blocks up to " + juce::String (p.maximumBlock);

                instance.releaseResources();
                oversampling->setValueNotifyingHost ((float) factor / 3.0f);
                if (! prepare (instance, p, factor == 3))
                {
                    fail (when + ": layout refused");
                    continue;
                }

                // Prepared a second time without a release, as some hosts do when the rate changes.
                if (factor == 2)
                    prepare (instance, p, false);

                int bad = 0;
                for (int done = 0; done < 6000;)
                {
                    const auto n = nextBlockSize (random, p.maximumBlock);
                    bad += processBlock (instance, buffer, n, random, random.nextInt (50) == 0 ? 1.0e30f : 0.5f);
                    done += juce::jmax (1, n);
                    samples += n;
                }

                if (bad > 0)
                    fail (when + ": " + juce::String (bad) + " samples not finite");

                if (p.maximumBlock >= 37)
                    checkLatency (instance, p, random, when);
                checkLegalValues (instance, when);

                // Released twice, as hosts do when they stop and then remove a track.
                if (factor == 1)
                    instance.releaseResources();
            }

    std::printf ("rates: %d rates x %d layouts x 4 factors, %ld samples processed\n", (int) std::size (rates), (int) layouts.size(), samples);
}

/** In-between values on every switch and choice, then a state load: the host reads legal values. */
void steppedValues (juce::AudioPluginInstance& instance)
{
    juce::Random random (2);
    const Prepared p { 48000.0, 512, 2 };
    instance.releaseResources();
    prepare (instance, p, false);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    int checks = 0;

    for (auto* parameter : instance.getParameters())
    {
        if (! isStepped (*parameter))
            continue;

        for (const auto value : { 0.3f, 0.5f, 0.6f, 0.99f })
        {
            parameter->setValueNotifyingHost (value);
            processBlock (instance, buffer, 512, random, 0.5f);
            HostedPlugin::runMessageLoop (5);

            instance.setStateInformation (state.getData(), (int) state.getSize());
            processBlock (instance, buffer, 512, random, 0.5f);
            HostedPlugin::runMessageLoop (5);
            checkLegalValues (instance, parameter->getName (64) + " left at " + juce::String (value) + ", state loaded");
            ++checks;
        }
    }

    std::printf ("stepped values: %d in-between values followed by a state load\n", checks);
}

/** State blobs a broken project or a careless host hands over. */
std::vector<juce::MemoryBlock> junkStates (const juce::MemoryBlock& good, juce::Random& random)
{
    std::vector<juce::MemoryBlock> junk;
    junk.emplace_back();
    junk.emplace_back (1);
    for (const auto fraction : { 0.1, 0.5, 0.9, 0.99 })
        junk.emplace_back (good.getData(), (size_t) ((double) good.getSize() * fraction));

    for (int n = 0; n < 12; ++n)
    {
        auto bytes = good;
        for (int edits = 0; edits < 1 + random.nextInt (8); ++edits)
            bytes[(size_t) random.nextInt ((int) bytes.getSize())] = (char) random.nextInt (256);
        junk.push_back (bytes);
    }

    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    junk.push_back (noise);
    return junk;
}

/** The audio thread processes while a second thread loads states, junk and programs and a third
    automates every parameter; the message loop runs. Between phases the plug-in is prepared again
    at another rate, layout and mode. */
void threads (juce::AudioPluginInstance& instance, double seconds)
{
    juce::Random setup (3);
    juce::MemoryBlock good;
    instance.getStateInformation (good);
    const auto junk = junkStates (good, setup);

    // What the host reads once that state is loaded in quiet: every phase must end on the same values.
    std::vector<float> goodValues;
    instance.setStateInformation (good.getData(), (int) good.getSize());
    HostedPlugin::runMessageLoop (50);
    for (auto* parameter : instance.getParameters())
        goodValues.push_back (parameter->getValue());

    long blocks = 0, stateLoads = 0, programChanges = 0, automations = 0, junkLoads = 0;

    for (int phase = 0; phase < 12; ++phase)
    {
        const Prepared p { rates[(size_t) setup.nextInt ((int) std::size (rates))], 1 + setup.nextInt (4096), 1 + setup.nextInt (2) };
        const bool offline = setup.nextBool();
        const auto when = "phase " + juce::String (phase) + " (" + juce::String (p.rate) + " Hz, " + juce::String (p.channels)
                          + " ch, blocks up to " + juce::String (p.maximumBlock) + (offline ? ", offline)" : ")");

        instance.releaseResources();
        if (! prepare (instance, p, offline))
        {
            fail (when + ": layout refused");
            continue;
        }

        std::atomic<bool> running { true };
        std::atomic<int> bad { 0 }, finished { 0 };

        std::thread audio ([&] {
            juce::Random random (100 + phase);
            juce::AudioBuffer<float> buffer (2, p.maximumBlock);
            while (running)
            {
                bad += processBlock (instance, buffer, nextBlockSize (random, p.maximumBlock), random, 0.5f);
                ++blocks;
                // Real time, roughly, so the other threads meet the audio thread in every part of a block.
                if (! offline)
                    std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (300)));
            }
            ++finished;
        });

        std::thread state ([&] {
            juce::Random random (200 + phase);
            while (running)
            {
                switch (random.nextInt (5))
                {
                    case 0:
                    {
                        juce::MemoryBlock saved;
                        instance.getStateInformation (saved);
                        instance.setStateInformation (saved.getData(), (int) saved.getSize());
                        ++stateLoads;
                        break;
                    }
                    case 1:
                        instance.setStateInformation (good.getData(), (int) good.getSize());
                        ++stateLoads;
                        break;
                    case 2:
                    {
                        const auto& blob = junk[(size_t) random.nextInt ((int) junk.size())];
                        instance.setStateInformation (blob.getData(), (int) blob.getSize());
                        ++junkLoads;
                        break;
                    }
                    default:
                        instance.setCurrentProgram (random.nextInt (instance.getNumPrograms()));
                        ++programChanges;
                        break;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (5)));
            }
            ++finished;
        });

        std::thread automation ([&] {
            juce::Random random (300 + phase);
            const auto parameters = instance.getParameters();
            const float favourites[] = { 0.0f, 1.0f, 0.3f, 0.5f, 0.6f, 0.99f };
            while (running)
            {
                auto* parameter = parameters[random.nextInt (parameters.size())];
                const auto value = random.nextBool() ? favourites[random.nextInt (6)] : random.nextFloat();
                // Bypass and oversampling only now and then, so the signal is mostly heard and the
                // factor mostly settled.
                if (parameter == instance.getBypassParameter() || parameter->getName (64) == "Oversampling")
                    if (random.nextInt (10) != 0)
                        continue;
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (value);
                parameter->endChangeGesture();
                ++automations;
                std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (2000)));
            }
            ++finished;
        });

        HostedPlugin::runMessageLoop ((int) (seconds * 1000.0 / 12.0));
        running = false;

        // The host's state load takes the message thread's lock, so the loop runs until all three end.
        HostedPlugin::runMessageLoopUntil ([&] { return finished == 3; }, 20000);
        audio.join();
        state.join();
        automation.join();

        if (bad > 0)
            fail (when + ": " + juce::String (bad.load()) + " samples not finite");

        // Quiet now. The framework's VST3 host hands a program set on another thread to the plug-in
        // from a 60 Hz timer on the message thread, or else at the start of its next state load; the
        // values the plug-in then reports wait in the host's queue for the next block, and would land
        // after the state. So the timer runs and the blocks carry that queue out before the state loads.
        // Then a good state loads, the host reads its values, the latency is where the audio is.
        juce::Random random (400 + phase);
        juce::AudioBuffer<float> buffer (2, p.maximumBlock);
        for (int i = 0; i < 3; ++i)
        {
            processBlock (instance, buffer, p.maximumBlock, random, 0.5f);
            HostedPlugin::runMessageLoop (50);
        }
        instance.setStateInformation (good.getData(), (int) good.getSize());
        processBlock (instance, buffer, p.maximumBlock, random, 0.5f);
        HostedPlugin::runMessageLoop (50);
        checkLegalValues (instance, when + ", after the threads");

        for (int i = 0; i < instance.getParameters().size(); ++i)
        {
            auto* parameter = instance.getParameters()[i];
            if (parameter->getValue() != goodValues[(size_t) i])
                fail (when + ": after the state load the host reads " + parameter->getName (64) + " at "
                      + juce::String (parameter->getValue(), 6) + ", the state holds " + juce::String (goodValues[(size_t) i], 6));
        }

        if (p.maximumBlock >= 128)
            checkLatency (instance, p, random, when);
    }

    std::printf ("threads: %ld blocks, %ld state loads, %ld junk states, %ld program changes, %ld automation moves\n",
                 blocks, stateLoads, junkLoads, programChanges, automations);
}
}

/** The LV2 and the VST3, each as its framework host loads it, give the same samples at the
    parameter defaults for the same noise, at rates from 44.1 to 192 kHz and blocks of every size:
    neither host compensates latency, so both come out equally delayed. */
void lv2AgainstVst3()
{
    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        HostedPlugin vst3 (Format::vst3), lv2 (Format::lv2);
        if (! vst3.isLoaded() || ! lv2.isLoaded())
        {
            fail ("LV2 against VST3: not loaded: " + vst3.error + lv2.error);
            return;
        }

        const Prepared p { rate, 1024, 2 };
        for (auto* plugin : { &vst3, &lv2 })
        {
            plugin->release();
            prepare (*plugin->instance, p, false);
        }

        juce::Random sizes (5), noiseA (6), noiseB (6);
        juce::AudioBuffer<float> a (2, 1024), b (2, 1024);
        double largest = 0.0, peak = 0.0;
        long samples = 0;

        while (samples < (long) rate)
        {
            const auto n = 1 + sizes.nextInt (1024);
            processBlock (*vst3.instance, a, n, noiseA, 0.3f);
            processBlock (*lv2.instance, b, n, noiseB, 0.3f);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                {
                    largest = std::max (largest, (double) std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
                    peak = std::max (peak, (double) std::abs (a.getSample (channel, i)));
                }
            samples += n;
        }

        std::printf ("LV2 against VST3 at %.0f Hz: %ld frames, largest difference %g, peak %.3f\n", rate, samples, largest, peak);
        if (largest > 0.0 || peak < 0.1)
            fail ("LV2 against VST3 at " + juce::String (rate) + " Hz: largest difference " + juce::String (largest));
    }
}

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? juce::jmax (1.0, std::atof (argv[1])) : 24.0;
    tolva::test::UserFilesSandbox userFiles;
    tolva::host::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;

    {
        HostedPlugin plugin (Format::vst3);
        if (! plugin.isLoaded())
        {
            std::printf ("FAIL not loaded: %s\n", plugin.error.toRawUTF8());
            return 1;
        }

        auto& instance = *plugin.instance;
        sweepRates (instance);
        steppedValues (instance);
        // The good state of the threaded run renders at 16x, so offline prepares reach the fourth stage.
        if (! plugin.loadStateWith ("renderOversampling", "16x"))
            fail ("the render setting could not be set");
        threads (instance, seconds);
        instance.releaseResources();
    }

    lv2AgainstVst3();

    // The LV2 through the same rates, factors and block sizes; its ports are stereo only.
    {
        HostedPlugin plugin (Format::lv2);
        if (plugin.isLoaded())
        {
            std::printf ("LV2 ");
            sweepRates (*plugin.instance, { 2 });
            plugin.instance->releaseResources();
        }
        else
        {
            fail ("LV2 not loaded: " + plugin.error);
        }
    }
    std::printf ("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
