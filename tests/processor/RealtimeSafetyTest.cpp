// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/TolvaAudioProcessor.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>
#include <thread>

namespace
{
// Moves every parameter, model, oversampling and bypass included, to a new random value, and turns alias
// suppression on or off as the editor may at any moment; and every band and stereo setting, solos included,
// so the bands come and go, split, solo and switch between L/R and M/S while audio runs.
void automateEveryParameter (TolvaAudioProcessor& processor, juce::Random& random)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    processor.setAntiAliasing (random.nextBool());

    for (auto* setting : processor.bandParameters.getAll())
        setting->setValueNotifyingHost (random.nextFloat());
}
}

// The audio thread never allocates or locks, whatever the host's block size and whatever the
// host automates between blocks from another thread, in real time and in an offline render at 16x.
TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksUnderAutomation)
{
    TolvaAudioProcessor processor;
    processor.setCurrentProgram (2);

    constexpr int maxBlock = 4096;
    const int blockSizes[] = { 1, 2, 3, 17, 64, 255, 256, 257, 500, 1000, 1024, 2048, 4095, 4096 };

    struct Mode { int channels; bool offline; };
    for (const auto [channels, offline] : { Mode { 2, false }, Mode { 1, false }, Mode { 2, true }, Mode { 1, true } })
    {
        processor.setRenderOversampling (tolva::RenderOversampling::x16);
        processor.setNonRealtime (offline);
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        processor.setPlayConfigDetails (channels, channels, 48000.0, maxBlock);
        ASSERT_TRUE (processor.setBusesLayout ({ { set }, { set } }));
        processor.prepareToPlay (48000.0, maxBlock);
        ASSERT_EQ (processor.getActiveOversamplingIndex() == 4, offline);

        juce::AudioBuffer<float> buffer (channels, maxBlock);
        juce::MidiBuffer midi;
        juce::Random random (channels);

        std::atomic<bool> blockDone { false }, automationDone { true };
        std::atomic<bool> finished { false };
        std::size_t allocations = 0, locks = 0;

        // The "host" moves parameters between blocks on its own thread, as automation does.
        std::thread automation ([&]
        {
            juce::Random automationRandom (42 + channels);
            while (! finished.load())
            {
                if (blockDone.exchange (false))
                {
                    automateEveryParameter (processor, automationRandom);
                    automationDone.store (true);
                }
                std::this_thread::yield();
            }
        });

        std::thread audio ([&]
        {
            for (const auto size : blockSizes)
            {
                for (int repeat = 0; repeat < 6; ++repeat)
                {
                    while (! automationDone.exchange (false))
                        std::this_thread::yield();

                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < size; ++i)
                            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

                    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, size);
                    {
                        tolva::test::AudioThreadGuard guard;
                        processor.processBlock (block, midi);
                        allocations += guard.allocations();
                        locks += guard.locks();
                    }
                    blockDone.store (true);
                }
            }
        });

        audio.join();
        finished.store (true);
        automation.join();

        const auto* mode = offline ? " offline at 16x" : " in real time";
        EXPECT_EQ (allocations, 0u) << channels << " channel(s)" << mode;
        EXPECT_EQ (locks, 0u) << channels << " channel(s)" << mode;
    }
}

// The switches that run over many blocks: a factor change dipping to silence and back (and changing its
// mind half way), model changes arriving while a fade runs, and alias suppression changing over (and
// back), in odd block sizes, mono and stereo.
TEST (RealtimeSafety, DipsAndFadesNeitherAllocateNorLock)
{
    for (const auto channels : { 2, 1 })
    {
        TolvaAudioProcessor processor;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        processor.setPlayConfigDetails (channels, channels, 48000.0, 512);
        ASSERT_TRUE (processor.setBusesLayout ({ { set }, { set } }));
        processor.prepareToPlay (48000.0, 512);

        auto* oversampling = processor.apvts.getParameter ("oversampling");
        auto* model = processor.apvts.getParameter ("model");
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        juce::Random random (11);
        std::size_t allocations = 0, locks = 0;

        for (int block = 0; block < 400; ++block)
        {
            if (block % 7 == 0 || (block % 7 == 1 && (block / 7) % 3 == 0))
                oversampling->setValueNotifyingHost (oversampling->convertTo0to1 ((float) ((block / 7 + block % 7) % 4)));
            if (block % 3 == 0)
                model->setValueNotifyingHost (model->convertTo0to1 ((float) (block % 5)));
            if (block % 5 == 0 || block % 11 == 3)
                processor.setAntiAliasing (! processor.getAntiAliasing()); // alias suppression changing over, and back mid-way

            // The band count changing mid-fade, L/R and M/S taking turns, a solo coming and going.
            auto& bands = processor.bandParameters;
            if (block % 4 == 0 || block % 13 == 1)
                bands.getBands().setValueNotifyingHost (bands.getBands().convertTo0to1 ((float) ((block / 4) % 3)));
            if (block % 9 == 0)
                bands.getStereoParameter().setValueNotifyingHost (bands.getStereoParameter().getIndex() == 1 ? 0.0f : 1.0f);
            if (block % 6 == 0)
                bands.getBand (block % 3).solo->setValueNotifyingHost (bands.getBand (block % 3).solo->get() ? 0.0f : 1.0f);

            const auto size = 1 + random.nextInt (511);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, size);
            tolva::test::AudioThreadGuard guard;
            processor.processBlock (view, midi);
            allocations += guard.allocations();
            locks += guard.locks();
        }

        EXPECT_EQ (allocations, 0u) << channels << " channel(s)";
        EXPECT_EQ (locks, 0u) << channels << " channel(s)";
    }
}

// The guard itself sees what it is meant to see, or the test above would prove nothing.
TEST (RealtimeSafety, GuardCountsAllocationsAndLocks)
{
    tolva::test::AudioThreadGuard guard;
    std::vector<char> bytes ((size_t) juce::Random::getSystemRandom().nextInt ({ 16, 64 }));
    bytes[0] = 1;
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    EXPECT_GE (guard.allocations(), 1u);
    EXPECT_GE (guard.locks(), 1u);
}
