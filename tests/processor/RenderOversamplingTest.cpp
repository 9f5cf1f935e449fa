// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChainTestSupport.h"
#include "support/ChangeCounter.h"

#include <gtest/gtest.h>

using namespace tolva::test;
using tolva::RenderOversampling;

namespace
{
/** A chain that lets the dry signal through ("mix" 0), so its output is the input delayed by whatever
    latency the factor that really runs has. */
struct RenderChain : Chain
{
    RenderChain()
    {
        with ("mix", 0.0f).with ("output", 0.0f);
    }

    void prepareFor (bool offline, RenderOversampling setting)
    {
        processor.setRenderOversampling (setting);
        processor.setNonRealtime (offline);
        prepare();
    }

    /** Renders noise and counts the samples that are not the input delayed by `latency`. The first
        `latency` samples come out of the dry delay's memory of what was played before, so they are
        compared only when nothing was. */
    int differencesFromDelay (int latency, int seed = 3, bool afterPlaying = false)
    {
        const auto input = noise (channels, 4000, 0.7f, seed);
        return countDifferences (render (input), delayed (input, latency), afterPlaying ? latency : 0);
    }
};
}

// The prepare decides: offline, the render setting's factor runs and its latency is reported by the
// prepare itself; in real time, and with "Same", the "oversampling" parameter holds.
TEST (RenderOversampling, PrepareRunsTheFactorTheModeAsksFor)
{
    struct Case { bool offline; RenderOversampling setting; int liveIndex, expectedIndex; const char* what; };
    const Case cases[] = {
        { true, RenderOversampling::same, 1, 1, "offline at \"Same\": the parameter's 2x" },
        { true, RenderOversampling::x8, 0, 3, "offline at \"8x\" over a live 1x" },
        { true, RenderOversampling::x16, 2, 4, "offline at \"16x\": the one way to 16x" },
        { true, RenderOversampling::x8, 3, 3, "offline at \"8x\" when live is 8x already" },
        { false, RenderOversampling::x16, 2, 2, "real time ignores the render setting" },
        { false, RenderOversampling::x8, 0, 0, "real time at 1x stays without latency" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RenderChain chain;
        chain.with ("oversampling", (float) c.liveIndex);
        chain.prepareFor (c.offline, c.setting);

        const auto latency = oversamplerLatency (c.expectedIndex);
        EXPECT_EQ (chain.processor.getActiveOversamplingIndex(), c.expectedIndex);
        EXPECT_EQ (chain.processor.getLatencySamples(), latency) << "reported by the prepare, no message loop needed";
        EXPECT_EQ (chain.differencesFromDelay (latency), 0);
        EXPECT_EQ (chain.processor.getChainLatencySamples(), latency);
    }

    EXPECT_GT (oversamplerLatency (4), oversamplerLatency (3)) << "16x adds a stage to 8x";
}

// Back in real time the next prepare returns to the live factor; between prepares the mode and the
// setting change nothing, so a render never switches factor halfway.
TEST (RenderOversampling, OnlyAPrepareSwitchesBetweenRenderAndLiveFactors)
{
    RenderChain chain;
    chain.with ("oversampling", 1.0f);
    chain.prepareFor (true, RenderOversampling::x16);
    ASSERT_EQ (chain.processor.getActiveOversamplingIndex(), 4);

    chain.processor.setNonRealtime (false);
    chain.processor.setRenderOversampling (RenderOversampling::x8);
    EXPECT_EQ (chain.differencesFromDelay (oversamplerLatency (4), 3, true), 0) << "still 16x until prepared again";
    EXPECT_EQ (chain.processor.getActiveOversamplingIndex(), 4);

    chain.prepare();
    EXPECT_EQ (chain.processor.getActiveOversamplingIndex(), 1);
    EXPECT_EQ (chain.processor.getLatencySamples(), oversamplerLatency (1)) << "the live factor's latency at that prepare";
    EXPECT_EQ (chain.differencesFromDelay (oversamplerLatency (1)), 0);
}

// During an offline render the "oversampling" parameter may still move (automation, a preset, the
// user): with a render factor set it holds; at "Same" the render follows the parameter as live
// playback does, and the host hears of the new latency from the message thread.
TEST (RenderOversampling, ParameterChangesDuringAnOfflineRender)
{
    struct Case { RenderOversampling setting; int newLiveIndex, expectedIndex; const char* what; };
    const Case cases[] = {
        { RenderOversampling::x16, 0, 4, "\"16x\" holds when the parameter goes to 1x" },
        { RenderOversampling::x8, 3, 3, "\"8x\" holds, whatever the parameter says" },
        { RenderOversampling::same, 0, 0, "\"Same\" follows the parameter to 1x" },
        { RenderOversampling::same, 3, 3, "\"Same\" follows the parameter to 8x" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RenderChain chain;
        chain.with ("oversampling", 2.0f);
        chain.prepareFor (true, c.setting);
        chain.render (noise (2, 1024, 0.5f));

        // A factor that does change dips the output for a few milliseconds; what follows is compared.
        chain.with ("oversampling", (float) c.newLiveIndex);
        chain.render (noise (2, 1024, 0.5f, 5));
        const auto latency = oversamplerLatency (c.expectedIndex);
        EXPECT_EQ (chain.differencesFromDelay (latency, 7, true), 0);
        EXPECT_EQ (chain.processor.getActiveOversamplingIndex(), c.expectedIndex);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return chain.processor.getLatencySamples() == latency; }));
    }
}

TEST (RenderOversampling, NamesAndTheirFallback)
{
    struct Case { const char* text; RenderOversampling expected; const char* what; };
    const Case cases[] = {
        { "Same", RenderOversampling::same, "the default by its name" },
        { "8x", RenderOversampling::x8, "8x" },
        { "16x", RenderOversampling::x16, "16x" },
        { "", RenderOversampling::same, "nothing at all" },
        { "32x", RenderOversampling::same, "a factor TOLVA does not have" },
        { "16X", RenderOversampling::same, "a saved value is taken exactly as written" },
        { "4x", RenderOversampling::same, "a live factor is no render setting" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tolva::renderOversamplingFromText (c.text), c.expected) << c.what;

    for (const auto setting : { RenderOversampling::same, RenderOversampling::x8, RenderOversampling::x16 })
        EXPECT_EQ (tolva::renderOversamplingFromText (tolva::toText (setting)), setting) << tolva::toText (setting);
}

//==============================================================================
// Saved with the state, carried by A/B, and announced to the host as a change of state.

TEST (RenderOversampling, TravelsWithTheSavedState)
{
    for (const auto setting : { RenderOversampling::same, RenderOversampling::x8, RenderOversampling::x16 })
    {
        TolvaAudioProcessor saved;
        saved.setRenderOversampling (setting);
        const auto block = save (saved);
        EXPECT_EQ (xmlOf (block)->getStringAttribute ("renderOversampling"), tolva::toText (setting));

        TolvaAudioProcessor loaded;
        loaded.setRenderOversampling (setting == RenderOversampling::x16 ? RenderOversampling::x8 : RenderOversampling::x16);
        load (loaded, block);
        EXPECT_EQ (loaded.getRenderOversampling(), setting) << tolva::toText (setting);
    }
}

TEST (RenderOversampling, StatesWithoutAKnownValueReadSame)
{
    struct Case { const char* xml; RenderOversampling expected; const char* what; };
    const Case cases[] = {
        { "<TOLVA program=\"1\"/>", RenderOversampling::same, "saved before the setting existed" },
        { "<TOLVA renderOversampling=\"4x\"/>", RenderOversampling::same, "an unknown value" },
        { "<TOLVA renderOversampling=\"\"/>", RenderOversampling::same, "an empty value" },
        { "<TOLVA renderOversampling=\"8x\"/>", RenderOversampling::x8, "a known value alone" },
        { "<OTHER renderOversampling=\"8x\"/>", RenderOversampling::x16, "not TOLVA's state: nothing changes" },
    };

    for (const auto& c : cases)
    {
        TolvaAudioProcessor processor;
        processor.setRenderOversampling (RenderOversampling::x16);
        load (processor, framedText (c.xml));
        EXPECT_EQ (processor.getRenderOversampling(), c.expected) << c.what;
    }
}

TEST (RenderOversampling, TravelsWithTheCompareSnapshots)
{
    TolvaAudioProcessor processor;
    processor.setRenderOversampling (RenderOversampling::x16);

    processor.switchCompareSlot (1);
    EXPECT_EQ (processor.getRenderOversampling(), RenderOversampling::x16) << "B starts as a copy of A";

    processor.setRenderOversampling (RenderOversampling::x8);
    processor.switchCompareSlot (0);
    EXPECT_EQ (processor.getRenderOversampling(), RenderOversampling::x16) << "A's own setting comes back";

    processor.switchCompareSlot (1);
    EXPECT_EQ (processor.getRenderOversampling(), RenderOversampling::x8) << "and B's";

    load (processor, framedText ("<TOLVA/>"));
    EXPECT_EQ (processor.getRenderOversampling(), RenderOversampling::same);
    processor.switchCompareSlot (0);
    EXPECT_EQ (processor.getRenderOversampling(), RenderOversampling::x16) << "loading a state leaves the snapshots";
}

TEST (RenderOversampling, AChangeTellsTheHostTheStateChangedAndNothingElse)
{
    TolvaAudioProcessor processor;
    ChangeCounter listener;
    processor.addListener (&listener);
    const auto latency = processor.getLatencySamples();

    processor.setRenderOversampling (RenderOversampling::x16);
    EXPECT_EQ (listener.stateChanges, 1) << "the host marks the project as changed";
    processor.setRenderOversampling (RenderOversampling::x16);
    EXPECT_EQ (listener.stateChanges, 1) << "the same value again is no change";

    EXPECT_EQ (processor.getLatencySamples(), latency) << "no prepare, no new latency";
    EXPECT_EQ (processor.getParameters().size(), 13) << "not a host parameter";
    EXPECT_EQ (listener.latencyChanges, 0);
    processor.removeListener (&listener);
}
