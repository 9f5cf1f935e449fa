// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tolva::test;

namespace
{
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

float defaultOf (TolvaAudioProcessor& p, const char* id)
{
    auto& target = parameter (p, id);
    return target.convertFrom0to1 (target.getDefaultValue());
}

/** A processor that takes any bus layout, to see what the chain does with more outputs than inputs. */
struct AnyLayoutProcessor : TolvaAudioProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};
}

// Non-finite input samples are silence where audio enters the chain, for the wet and the dry path alike:
// the output is the same as with a 0 in their place, so it stays finite and nothing has to recover.
TEST (SignalChainRobustness, NonFiniteInputIsSilence)
{
    struct Case { int channels, program, factorIndex; float mix, value; int channel, start, length; const char* what; };
    const Case cases[] = {
        { 2, 0, 2, 100.0f, notANumber, 0, 1000, 1, "one NaN on the left, the defaults" },
        { 2, 3, 3, 50.0f, infinity, 1, 3000, 1, "+Inf on the right, Fuzz Pedal at 8x, half dry" },
        { 2, 4, 0, 0.0f, -infinity, 0, 700, 3, "-Inf, Bit Burn at 1x, dry only" },
        { 2, 2, 1, 100.0f, notANumber, 1, 2048, 512, "a whole block of NaN, Deep Fry at 2x" },
        { 1, 1, 2, 85.0f, notANumber, 0, 10, 2000, "mono, NaN for 40 ms, Crispy Tape" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto clean = noise (c.channels, 9600, 0.5f);
        auto dirty = clean;
        for (int i = c.start; i < c.start + c.length; ++i)
            dirty[(size_t) c.channel][(size_t) i] = c.value;
        auto zeroed = clean;
        for (int i = c.start; i < c.start + c.length; ++i)
            zeroed[(size_t) c.channel][(size_t) i] = 0.0f;

        Chain withBadInput (c.channels), withZeros (c.channels);
        for (auto* chain : { &withBadInput, &withZeros })
        {
            chain->processor.setCurrentProgram (c.program);
            chain->with ("oversampling", (float) c.factorIndex).with ("mix", c.mix).prepare();
        }

        const auto output = withBadInput.render (dirty, 512);
        EXPECT_TRUE (allFinite (output));
        EXPECT_EQ (countDifferences (output, withZeros.render (zeroed, 512)), 0);
        EXPECT_TRUE (std::isfinite (withBadInput.processor.inputPeaks[0].load()));
        EXPECT_TRUE (std::isfinite (withBadInput.processor.saturationInputPeak.load()));
    }
}

// Huge but finite input is limited where the input is cleaned, far above any real signal: a few samples
// near the float maximum no longer overflow a filter state into infinities and NaN for good. Every model
// gives finite output through and after such a burst, and is back at a sane level soon after (the auto
// gain, which follows the input's long-term power, is left out of that: it rightly heard a loud input).
TEST (SignalChainRobustness, HugeFiniteInputNeverPoisonsTheChain)
{
    constexpr auto largest = std::numeric_limits<float>::max();
    struct Case { int model, factorIndex; float value; float mix; const char* what; };
    const Case cases[] = {
        { 0, 2, 1.0e38f, 100.0f, "Tube at 4x" },
        { 1, 3, -1.0e38f, 100.0f, "Tape at 8x" },
        { 2, 0, largest, 100.0f, "Transistor at 1x" },
        { 3, 1, 1.0e38f, 100.0f, "Fuzz at 2x" },
        { 4, 2, -largest, 100.0f, "Fry at 4x" },
        { 3, 0, 1.0e38f, 50.0f, "Fuzz at 1x, half dry" },
    };

    const auto rate = 48000.0;
    const int burstAt = 4800, burstLength = 4;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto input = concatenate (noise (2, 9600, 0.5f), sine (2, 38400, 440.0, rate, 0.5f));
        for (int i = burstAt; i < burstAt + burstLength; ++i)
            input[0][(size_t) i] = input[1][(size_t) i] = (i % 2 == 0 ? 1.0f : -1.0f) * c.value;

        Chain chain (2, rate);
        chain.with ("model", (float) c.model).with ("oversampling", (float) c.factorIndex).with ("mix", c.mix)
            .with ("autoGain", 0.0f).prepare();
        const auto output = chain.render (input, 480);

        EXPECT_TRUE (allFinite (slice (output, burstAt + (int) (0.005 * rate), 48000 - burstAt - 240)))
            << "finite again within 5 ms";
        EXPECT_TRUE (allFinite (output)) << "and never anything else";
        EXPECT_LT (peak (slice (output, 38400, 9600)), 2.0f) << "a sane level once the filters have rung out";
        EXPECT_TRUE (std::isfinite (chain.processor.inputPeaks[0].load()));
    }
}

// The audio thread never runs on a raw parameter value outside its range: a non-finite one reads as the
// parameter's default, an out-of-range one as the nearest end, so the output is that of the value read.
TEST (SignalChainRobustness, RawParameterValuesAreGuarded)
{
    struct Case { float raw; const char* what; };
    const Case cases[] = {
        { notANumber, "NaN" }, { infinity, "+Inf" }, { -infinity, "-Inf" }, { 1.0e9f, "far above" }, { -1.0e9f, "far below" },
    };

    const auto input = concatenate (noise (2, 2400, 0.8f), sine (2, 2400, 250.0, 48000.0, 0.6f));
    for (const auto* id : tolva::parameterIds)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + ", " + c.what);
            Chain guarded, reference;
            const auto& range = parameter (reference.processor, id).getNormalisableRange();
            const auto readAs = ! std::isfinite (c.raw) ? defaultOf (reference.processor, id)
                                                        : (c.raw > 0.0f ? range.end : range.start);
            guarded.setRaw (id, c.raw);
            reference.setRaw (id, readAs);
            guarded.prepare();
            reference.prepare();

            const auto output = guarded.render (input);
            ASSERT_TRUE (allFinite (output));
            EXPECT_EQ (countDifferences (output, reference.render (input)), 0);
        }
    }
}

// prepareToPlay starts the chain again from a cleared state at the new rate: whatever ran before, the
// result is that of a new processor prepared only at that rate.
TEST (SignalChainRobustness, PrepareAgainAtEachRate)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    for (size_t r = 0; r < std::size (rates); ++r)
    {
        const auto rate = rates[r];
        const auto factorIndex = (float) (r % 4);
        SCOPED_TRACE (rate);

        Chain replayed;
        replayed.prepare (rates[(r + 3) % std::size (rates)]);
        replayed.with ("bypass", 1.0f).render (noise (2, 3000, 0.9f, 3), 500);
        replayed.with ("model", 3.0f).with ("oversampling", 3.0f).with ("drive", 40.0f).with ("bypass", 0.0f);
        replayed.render (noise (2, 3000, 0.9f, 4), 700);

        // New settings mid-ramp, a model cross-fade and an oversampler switch under way.
        replayed.processor.setCurrentProgram (1);
        replayed.with ("oversampling", factorIndex).with ("model", 4.0f);
        replayed.render (noise (2, 300, 0.9f, 5), 300);
        replayed.with ("model", 1.0f);
        replayed.prepare (rate);
        EXPECT_EQ (replayed.processor.getLatencySamples(), oversamplerLatency ((int) factorIndex))
            << "a latency in samples whatever the rate, reported at once";

        Chain fresh;
        fresh.processor.setCurrentProgram (1);
        fresh.with ("oversampling", factorIndex).prepare (rate);

        const auto input = concatenate (sine (2, 4000, 1000.0, rate, 0.5f), noise (2, 4000, 0.3f));
        EXPECT_EQ (countDifferences (replayed.render (input, 256), fresh.render (input, 256)), 0);
    }
}

// Every setting at either end of its range, with every model and factor, on a signal well over full scale:
// the output stays finite and within what the gains allow.
TEST (SignalChainRobustness, ExtremeSettingsStayFiniteAndBounded)
{
    // The ids of every parameter but "model" and "oversampling", which the loops below set.
    const char* const settings[] = { "drive", "tone",   "heat", "crunch",   "bias", "lowCut",
                                     "highCut", "mix", "output", "autoGain", "bypass" };

    // One setting per row: 0 all at the bottom, 1 all at the top, 2 and 3 alternating, then each
    // parameter alone at each end with the others at their defaults.
    struct Corner { int only; bool top, alternate; };
    std::vector<Corner> corners { { -1, false, false }, { -1, true, false }, { -1, false, true }, { -1, true, true } };
    for (int i = 0; i < (int) std::size (settings); ++i)
        for (const auto top : { false, true })
            corners.push_back ({ i, top, false });

    auto input = concatenate (noise (2, 2048, 1.0f), silence (2, 1024));
    const auto hum = sine (2, 3072, 60.0, 48000.0, 1.0f);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 2048; ++i)
            input[c][i] += hum[c][i];

    // Output gain (+12 dB) times auto gain (+12 dB) on a wet signal that the curves keep near 1 and the
    // filters can raise by at most the tone and crunch boosts (+6 dB each), or the dry signal at 2.
    const auto bound = 4.0f * 4.0f * 4.0f * 2.0f;
    float loudest = 0.0f;

    for (int model = 0; model < 5; ++model)
    {
        for (int factorIndex = 0; factorIndex < 4; ++factorIndex)
        {
            for (const auto& corner : corners)
            {
                Chain chain;
                chain.with ("model", (float) model).with ("oversampling", (float) factorIndex);
                for (int i = 0; i < (int) std::size (settings); ++i)
                {
                    if (corner.only >= 0 && corner.only != i)
                        continue;
                    const auto top = corner.alternate ? (i % 2 == 0) == corner.top : corner.top;
                    const auto& range = parameter (chain.processor, settings[i]).getNormalisableRange();
                    chain.with (settings[i], top ? range.end : range.start);
                }
                chain.prepare();

                const auto output = chain.render (input, 512);
                ASSERT_TRUE (allFinite (output)) << "model " << model << ", factor " << factorIndex << ", corner "
                                                 << corner.only << (corner.top ? " top" : " bottom");
                loudest = std::max (loudest, peak (output));
            }
        }
    }
    EXPECT_LT (loudest, bound);
    EXPECT_GT (loudest, 2.0f) << "some corner is louder than the input, so the bound means something";
}

// A host that processes before preparing gets its audio back untouched, and nothing else happens.
TEST (SignalChainRobustness, ProcessBeforePrepareIsAPassThrough)
{
    for (const auto channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        Chain chain (channels);
        const auto input = noise (channels, 3000, 0.9f);
        EXPECT_EQ (countDifferences (chain.render (input, 1024), input), 0);

        auto& p = chain.processor;
        EXPECT_EQ (p.inputPeaks[0].load(), 0.0f);
        EXPECT_EQ (p.outputPeaks[0].load(), 0.0f);
        EXPECT_EQ (p.saturationInputPeak.load(), 0.0f);
        EXPECT_EQ (p.displayFifo.getNumReady(), 0);
        EXPECT_EQ (p.getLatencySamples(), oversamplerLatency (2));
    }
}

// A block without samples or without channels returns at once: nothing advances, no parameter is read.
TEST (SignalChainRobustness, EmptyBlocksChangeNothing)
{
    const auto input = noise (2, 4000, 0.7f);
    Chain interrupted, straight;
    for (auto* chain : { &interrupted, &straight })
        chain->with ("mix", 60.0f).prepare();

    auto output = interrupted.render (slice (input, 0, 1500), 500);
    auto& p = interrupted.processor;
    p.inputPeaks[0].exchange (0.0f);
    const auto queued = p.displayFifo.getNumReady();

    interrupted.with ("oversampling", 0.0f).with ("model", 4.0f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 512);
    p.processBlock (noSamples, midi);
    p.processBlock (noChannels, midi);
    EXPECT_EQ (p.getChainLatencySamples(), oversamplerLatency (2)) << "the factor is not re-read";
    EXPECT_EQ (p.inputPeaks[0].load(), 0.0f);
    EXPECT_EQ (p.displayFifo.getNumReady(), queued);

    interrupted.with ("oversampling", 2.0f).with ("model", 0.0f);
    output = concatenate (output, interrupted.render (slice (input, 1500, 2500), 500));
    EXPECT_EQ (countDifferences (output, straight.render (input, 500)), 0);
}

// Output channels beyond the inputs are cleared; the inputs are processed as the chain of their own width.
TEST (SignalChainRobustness, SurplusOutputChannelsAreSilent)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; const char* what; };
    const Case cases[] = {
        { Set::mono(), Set::stereo(), "mono in, stereo out" },
        { Set::stereo(), Set::quadraphonic(), "stereo in, four out" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AnyLayoutProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout ({ { c.in }, { c.out } }));
        processor.prepareToPlay (48000.0, 512);

        const auto inputs = c.in.size(), outputs = c.out.size();
        const auto block = noise (outputs, 512, 0.8f);
        Chain sameWidth (inputs);
        sameWidth.prepare();
        const auto expected = sameWidth.render (Signal (block.begin(), block.begin() + inputs), 512);

        juce::AudioBuffer<float> buffer (outputs, 512);
        for (int ch = 0; ch < outputs; ++ch)
            buffer.copyFrom (ch, 0, block[(size_t) ch].data(), 512);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < outputs; ++ch)
        {
            const auto* x = buffer.getReadPointer (ch);
            if (ch >= inputs)
            {
                EXPECT_EQ (buffer.getMagnitude (ch, 0, 512), 0.0f) << "surplus channel " << ch;
            }
            else
            {
                EXPECT_TRUE (std::equal (x, x + 512, expected[(size_t) ch].begin())) << "channel " << ch;
            }
        }
    }
}

// Rates no real host uses still give a working chain: an invalid one runs as 44.1 kHz, and at a rate
// so low that 5 Hz lies above Nyquist the filters sit just below Nyquist instead.
TEST (SignalChainRobustness, UnusualSampleRatesStayFinite)
{
    const double rates[] = { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 1.0, 8.0, 8000.0, 384000.0 };
    for (const auto rate : rates)
    {
        SCOPED_TRACE (rate);
        for (const auto program : { 2, 3 })
        {
            Chain chain (2);
            chain.processor.setCurrentProgram (program);
            chain.with ("highCut", 2000.0f).with ("lowCut", 500.0f).prepare (rate);
            EXPECT_TRUE (allFinite (chain.render (noise (2, 4096, 0.7f), 300)));
        }
    }
}
