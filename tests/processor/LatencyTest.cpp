// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChainTestSupport.h"
#include "support/ChangeCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace tolva::test;

// The factors' latencies themselves come from the framework; what the chain owes is to report them and
// to delay the dry path by exactly that much, so "mix" 0 at 0 dB is a pure delay, bit for bit.
TEST (Latency, DryPathIsTheReportedLatencyPerFactor)
{
    struct Case { int channels, factorIndex, blockSize; const char* what; };
    const Case cases[] = {
        { 2, 0, 512, "1x has no latency: the output is the input itself" },
        { 2, 1, 512, "2x, stereo" },
        { 2, 2, 37, "4x, stereo, in odd blocks" },
        { 2, 3, 4096, "8x, stereo, in large blocks" },
        { 1, 0, 64, "1x, mono" },
        { 1, 2, 256, "4x, mono: the oversampler pairs the channel with a silent one" },
        { 1, 3, 1, "8x, mono, sample by sample" },
    };

    int previousLatency = -1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Chain chain (c.channels);
        chain.with ("oversampling", (float) c.factorIndex).with ("mix", 0.0f).with ("output", 0.0f).prepare();

        const auto expected = oversamplerLatency (c.factorIndex);
        EXPECT_EQ (chain.processor.getLatencySamples(), expected);
        EXPECT_EQ (chain.processor.getChainLatencySamples(), expected);
        if (c.factorIndex == 0)
        {
            EXPECT_EQ (expected, 0);
        }
        else if (c.channels == 2)
        {
            EXPECT_GT (expected, previousLatency) << "each doubling adds a stage, so latency grows";
        }
        if (c.channels == 2)
            previousLatency = expected;

        const auto input = noise (c.channels, 6000, 0.9f, c.factorIndex + 1);
        const auto output = chain.render (input, c.blockSize);
        EXPECT_EQ (countDifferences (output, delayed (input, expected)), 0);
    }
}

TEST (Latency, NewInstanceReports4xBeforeAndAfterPrepare)
{
    const auto latency4x = oversamplerLatency (2);
    ASSERT_GT (latency4x, 0);

    Chain chain;
    EXPECT_EQ (chain.processor.getLatencySamples(), latency4x) << "a host asks before any prepareToPlay";

    ChangeCounter listener;
    chain.processor.addListener (&listener);
    chain.prepare (48000.0);
    chain.render (noise (2, 2048, 0.5f));
    runMessageLoop();
    chain.prepare (96000.0);
    runMessageLoop();
    EXPECT_EQ (chain.processor.getLatencySamples(), latency4x);
    EXPECT_EQ (listener.latencyChanges, 0) << "an unchanged latency is never announced again";
    chain.processor.removeListener (&listener);
}

// A change of factor during playback: the audio thread moves the oversampler and the dry delay in the
// block that sees it (at the bottom of a short dip in the output), and the host hears of the new latency
// from the message thread shortly after.
TEST (Latency, FactorChangeDuringPlayback)
{
    Chain chain;
    chain.with ("mix", 0.0f).prepare();
    ChangeCounter listener;
    chain.processor.addListener (&listener);

    const auto input = noise (2, 24 * 512, 0.8f);
    auto output = chain.render (slice (input, 0, 2 * 512));
    auto reported = oversamplerLatency (2);

    const int sequence[] = { 3, 0, 1, 3, 2, 0, 2 };
    int block = 2;
    int expectedChanges = 0;
    for (const auto index : sequence)
    {
        SCOPED_TRACE (juce::String (index));
        const auto latency = oversamplerLatency (index);
        chain.with ("oversampling", (float) index);

        chain.render (slice (input, block * 512, 512));
        EXPECT_EQ (chain.processor.getChainLatencySamples(), latency) << "in the same block";
        EXPECT_EQ (chain.processor.getLatencySamples(), reported) << "never from the audio thread";

        // Once the dip is over, the output is the input delayed by the new latency.
        chain.render (slice (input, (block + 1) * 512, 512));
        const auto out = chain.render (slice (input, (block + 2) * 512, 512));
        const auto expected = slice (delayed (input, latency), (block + 2) * 512, 512);
        EXPECT_EQ (countDifferences (out, expected), 0);

        EXPECT_TRUE (runMessageLoopUntil ([&] { return chain.processor.getLatencySamples() == latency; }))
            << "after the message loop ran";
        expectedChanges += latency != reported ? 1 : 0;
        EXPECT_EQ (listener.latencyChanges, expectedChanges) << "one announcement per change";
        reported = latency;
        block += 3;
    }
    chain.processor.removeListener (&listener);
}

// The framework's choice parameter never holds an index outside 0..3, but the audio thread must not trust
// that: a raw value out of range is limited, a non-finite one reads as the default "4x".
TEST (Latency, RawOversamplingValuesOutOfRange)
{
    struct Case { float raw; int expectedIndex; const char* what; };
    const Case cases[] = {
        { 7.0f, 3, "above the range: 8x" },
        { 3.9f, 3, "a fraction is truncated: 8x" },
        { -2.0f, 0, "below the range: 1x" },
        { std::numeric_limits<float>::quiet_NaN(), 2, "NaN reads as the default" },
        { std::numeric_limits<float>::infinity(), 2, "+Inf reads as the default" },
        { -std::numeric_limits<float>::infinity(), 2, "-Inf reads as the default" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Chain chain;
        chain.with ("oversampling", 1.0f).with ("mix", 0.0f).prepare();
        chain.setRaw ("oversampling", c.raw);

        const auto input = noise (2, 3000, 0.5f);
        const auto output = chain.render (input);
        const auto latency = oversamplerLatency (c.expectedIndex);
        EXPECT_EQ (chain.processor.getChainLatencySamples(), latency);
        EXPECT_EQ (countDifferences (output, delayed (input, latency)), 0);

        EXPECT_TRUE (runMessageLoopUntil ([&] { return chain.processor.getLatencySamples() == latency; }));
    }
}

// A host may delete a processor on a thread of its own while the message thread is in the middle of
// the latency report, or about to start one. The destructor waits for a report in progress, and no
// report reaches a processor once its destructor has returned.
TEST (Latency, ProcessorsDeletedOnAnotherThreadWhileReportsRun)
{
    struct Watch : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (! details.latencyChanged)
                return;

            ++reports;
            lateReports += gone.load() ? 1 : 0;
        }

        std::atomic<bool> gone { false };
        std::atomic<int> reports { 0 }, lateReports { 0 };
    };

    constexpr int numProcessors = 80;
    std::vector<std::unique_ptr<Watch>> watches;
    for (int i = 0; i < numProcessors; ++i)
        watches.push_back (std::make_unique<Watch>());

    std::atomic<bool> finished { false };
    std::thread host ([&] {
        juce::Random random (17);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        for (auto& watch : watches)
        {
            auto processor = std::make_unique<TolvaAudioProcessor>();
            processor->addListener (watch.get());

            // One block at 1x moves the chain's latency, so the next report has a change to tell.
            processor->prepareToPlay (48000.0, 64);
            auto* oversampling = processor->apvts.getParameter ("oversampling");
            oversampling->setValueNotifyingHost (oversampling->convertTo0to1 (0.0f));
            buffer.clear();
            processor->processBlock (buffer, midi);

            // Around the report's 20 ms period, so deletions meet reports in every phase.
            juce::Thread::sleep (10 + random.nextInt (20));
            processor.reset();
            watch->gone = true;
        }

        finished = true;
    });

    while (! finished)
        runMessageLoop (5);
    host.join();
    runMessageLoop (100);

    int reports = 0, lateReports = 0;
    for (const auto& watch : watches)
        reports += watch->reports, lateReports += watch->lateReports;

    EXPECT_EQ (lateReports, 0) << "a report reached a deleted processor";
    EXPECT_GT (reports, numProcessors / 8) << "reports ran while processors came and went";
}

// A host may also prepare on a thread of its own while the message thread runs the latency report, and
// a plug-in's message thread is then not the host's. The prepare tells the host at once and the report
// catches up later; the two never touch the latency the host reads at the same time (which only the
// thread sanitizer sees), and once both are done the host knows the latency of the last prepare.
TEST (Latency, PreparedOnAnotherThreadWhileReportsRun)
{
    TolvaAudioProcessor processor;
    auto* oversampling = processor.apvts.getParameter ("oversampling");
    std::atomic<bool> finished { false };
    std::atomic<int> lastFactor { 2 };

    std::thread host ([&] {
        juce::Random random (23);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        for (int i = 0; i < 40; ++i)
        {
            // A factor change between prepares moves the latency, so every prepare has a change to tell.
            lastFactor = (lastFactor + 1 + random.nextInt (3)) % 4;
            oversampling->setValueNotifyingHost (oversampling->convertTo0to1 ((float) lastFactor.load()));
            processor.prepareToPlay (48000.0, 64);
            buffer.clear();
            processor.processBlock (buffer, midi);
            juce::Thread::sleep (random.nextInt (25));
        }

        finished = true;
    });

    while (! finished)
        runMessageLoop (5);
    host.join();
    runMessageLoop (100);

    EXPECT_EQ (processor.getLatencySamples(), oversamplerLatency (lastFactor));
}
