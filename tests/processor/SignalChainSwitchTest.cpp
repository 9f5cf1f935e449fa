// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

using namespace tolva::test;

namespace
{
constexpr double rate = 48000.0;

/** The largest sample-to-sample step of any channel in samples [start, end). */
float largestStep (const Signal& signal, int start, int end)
{
    float largest = 0.0f;
    for (const auto& channel : signal)
        for (int i = std::max (1, start); i < end; ++i)
            largest = std::max (largest, std::abs (channel[(size_t) i] - channel[(size_t) i - 1]));
    return largest;
}

/** Renders the input in pieces, applying each change (sample, parameter, value) where its piece begins. */
struct Change
{
    int at;
    const char* id;
    float value;
};

Signal renderWithChanges (Chain& chain, const Signal& input, const std::vector<Change>& changes)
{
    Signal output = silence ((int) input.size(), 0);
    int position = 0;
    for (size_t k = 0; k <= changes.size(); ++k)
    {
        const auto end = k < changes.size() ? changes[k].at : (int) input[0].size();
        output = concatenate (output, chain.render (slice (input, position, end - position), 512));
        position = end;
        if (k < changes.size())
            chain.with (changes[k].id, changes[k].value);
    }
    return output;
}
} // namespace

// A factor change during playback dips the whole output, wet and dry alike, to silence over a few
// milliseconds, switches there and comes back: nowhere does a sine step further from one sample to the
// next than it does in steady state at either factor. Once the dip is over, "mix" 0 and bypass are the
// input delayed by the new factor's latency again, bit for bit.
TEST (SignalChainSwitch, FactorChangeDuringPlaybackNeverClicks)
{
    struct Case { int from, to; float mix; bool bypass; const char* what; };
    const Case cases[] = {
        { 2, 3, 100.0f, false, "4x to 8x, wet" },
        { 3, 0, 100.0f, false, "8x to 1x, wet" },
        { 0, 1, 50.0f, false, "1x to 2x, half dry" },
        { 1, 3, 0.0f, false, "2x to 8x, dry only: the dry delay moves" },
        { 3, 1, 100.0f, true, "8x to 2x, bypassed" },
    };

    const auto input = sine (2, 48000, 220.0, rate, 0.5f);
    const int switchAt = 24000, settled = 24000 + 2400; // the dip is over well within 50 ms

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto steadyStep = [&] (int factorIndex)
        {
            Chain steady (2, rate);
            steady.with ("oversampling", (float) factorIndex).with ("mix", c.mix).with ("autoGain", 0.0f)
                .with ("bypass", c.bypass ? 1.0f : 0.0f).prepare();
            return largestStep (steady.render (input), 12000, 48000);
        };

        Chain chain (2, rate);
        chain.with ("oversampling", (float) c.from).with ("mix", c.mix).with ("autoGain", 0.0f)
            .with ("bypass", c.bypass ? 1.0f : 0.0f).prepare();
        const auto output = renderWithChanges (chain, input, { { switchAt, "oversampling", (float) c.to } });

        EXPECT_LE (largestStep (output, switchAt - 100, settled), 1.1f * std::max (steadyStep (c.from), steadyStep (c.to)));
        double quietest = 1.0;
        for (int i = switchAt; i + 48 <= settled; ++i)
            quietest = std::min (quietest, rms (output, i, i + 48));
        EXPECT_LT (quietest, 0.25 * rms (output, settled, 48000)) << "the output did dip to silence";
        EXPECT_EQ (chain.processor.getChainLatencySamples(), oversamplerLatency (c.to)) << "the new factor's latency";

        if (c.mix == 0.0f || c.bypass)
        {
            const auto expected = delayed (input, oversamplerLatency (c.to));
            EXPECT_EQ (countDifferences (slice (output, settled, 48000 - settled), slice (expected, settled, 48000 - settled)), 0);
        }
    }
}

// A factor chosen after a prepare but before any audio (a host setting up a project, a program picked
// before playing) is taken at once: no dip, the same output as a chain prepared at that factor.
TEST (SignalChainSwitch, FactorChangeBeforeAnyAudioSwitchesAtOnce)
{
    const auto input = concatenate (sine (2, 6000, 220.0, rate, 0.5f), noise (2, 6000, 0.5f));
    for (const auto& [from, to] : { std::pair { 2, 3 }, std::pair { 0, 2 }, std::pair { 3, 0 } })
    {
        SCOPED_TRACE (juce::String (from) + " to " + juce::String (to));
        Chain switched (2, rate), direct (2, rate);
        switched.with ("oversampling", (float) from).prepare();
        switched.with ("oversampling", (float) to);
        direct.with ("oversampling", (float) to).prepare();

        EXPECT_EQ (countDifferences (switched.render (input, 300), direct.render (input, 300)), 0);
        EXPECT_EQ (switched.processor.getChainLatencySamples(), oversamplerLatency (to));
    }
}

// A model change fades from what is heard at that moment, also when it arrives during a running fade:
// around the changes a sine steps no further from sample to sample than the models do in steady state.
TEST (SignalChainSwitch, ModelChangeMidFadeNeverClicks)
{
    // 100 Hz, so each change lands near a peak, where the models differ most.
    struct Case { std::vector<Change> changes; std::vector<int> models; const char* what; };
    const int peak = 24000 + 120, fade = (int) (0.012 * rate);
    const Case cases[] = {
        { { { peak, "model", 3.0f }, { peak + fade / 2, "model", 4.0f } }, { 0, 3, 4 }, "Tube to Fuzz, half way on to Fry" },
        { { { peak, "model", 3.0f }, { peak + fade / 4, "model", 0.0f } }, { 0, 3 }, "Tube to Fuzz, early back to Tube" },
        { { { peak, "model", 4.0f }, { peak + 240, "model", 3.0f }, { peak + 480, "model", 1.0f } }, { 0, 4, 3, 1 },
          "three changes in quick succession" },
    };

    const auto input = sine (2, 48000, 100.0, rate, 0.9f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        float steady = 0.0f;
        for (const auto model : c.models)
        {
            Chain chain (2, rate);
            chain.with ("model", (float) model).with ("drive", 0.0f).with ("autoGain", 0.0f).prepare();
            steady = std::max (steady, largestStep (chain.render (input), 12000, 48000));
        }

        Chain chain (2, rate);
        chain.with ("drive", 0.0f).with ("autoGain", 0.0f).prepare();
        const auto output = renderWithChanges (chain, input, c.changes);
        EXPECT_LE (largestStep (output, peak - 100, peak + 4800), 1.1f * steady);
    }
}
