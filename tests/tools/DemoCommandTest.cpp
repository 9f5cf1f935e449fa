// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoCommand.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

using namespace tolva::test;

// The demo the README's main command renders: drums and a bass line, the same on every run,
// loud enough to drive the presets but with headroom.
TEST (DemoCommand, WritesTheSamePatternEveryTime)
{
    TemporaryFolder folder;
    const auto first = folder / "first.wav";
    const auto second = folder / "second.wav";

    ASSERT_EQ (runTool ({ "demo", first.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (runTool ({ "demo", second.getFullPathName() }).exitCode, 0);

    const auto a = readAudio (first);
    const auto b = readAudio (second);
    EXPECT_EQ (a.samples.getNumChannels(), 2);
    EXPECT_EQ (a.samples.getNumSamples(), 8 * 48000);
    EXPECT_EQ (a.sampleRate, 48000.0);
    EXPECT_EQ (a.bitsPerSample, 24);
    EXPECT_EQ (countDifferences (a.samples, b.samples), 0);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (a.samples.getMagnitude (0, a.samples.getNumSamples())), -6.0f, 0.1f);
}

// Low end from the kick and the bass, top end from the hats: a pattern, not a tone.
TEST (DemoCommand, HasBassAndTreble)
{
    const auto demo = tolva::cli::makeDrumAndBassDemo();
    ASSERT_EQ (demo.getNumChannels(), 2);

    // Energy below ~150 Hz (a slow one-pole low-pass) and above ~5 kHz (first difference).
    double low = 0.0, high = 0.0, lowPass = 0.0, previous = 0.0;
    for (int i = 0; i < demo.getNumSamples(); ++i)
    {
        const auto x = (double) demo.getSample (0, i);
        lowPass += 0.02 * (x - lowPass);
        low += lowPass * lowPass;
        high += (x - previous) * (x - previous);
        previous = x;
    }
    EXPECT_GT (low / demo.getNumSamples(), 1e-3);
    EXPECT_GT (high / demo.getNumSamples(), 1e-4);
}

TEST (DemoCommand, RefusesAnUnwritableFolderAndLeavesNothing)
{
    TemporaryFolder folder;
    const auto run = runTool ({ "demo", (folder / "missing/demo.wav").getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.containsIgnoreCase ("demo.wav")) << run.output;
    EXPECT_TRUE (folder.fileNames().isEmpty());
}
