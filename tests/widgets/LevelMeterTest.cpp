// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/LevelMeter.h"

#include "editor/Palette.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using tolva::LevelMeter;
using namespace tolva::test;

namespace
{
/** Counts the repaints a component asks for, by standing in as its cached image. */
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Returning true lets the component carry on with its normal repaint. Both forms count, since
    // a repaint of the whole component and one of an area arrive through different calls.
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}
    int count = 0;
};

/** A meter with its own pair of peaks; its timer is left to the test, which ticks it by hand. */
struct Meter
{
    // The body runs once the members are built, so the timer is stopped after the meter's own
    // constructor is done. From then on a tick happens only when a test asks for one, and the
    // counts are exact.
    Meter() { meter.stopTimer(); }

    void tick (float left, float right)
    {
        peaks[0] = left;
        peaks[1] = right;
        meter.timerCallback();
    }

    void ticks (int n)
    {
        // The peaks are left alone. The meter resets them to 0 when it reads them, so after a
        // tick() these callbacks see silence.
        for (int i = 0; i < n; ++i)
            meter.timerCallback();
    }

    // Declared before the meter, which is handed this array and reads it on each tick; the braces
    // start both peaks at 0.
    std::atomic<float> peaks[2] {};
    LevelMeter meter { peaks, "IN" };
};

// Decibels lost per tick, about 0.867, or 26 dB over 30 ticks.
constexpr float fall = 26.0f / 30.0f;
}

TEST (LevelMeter, RisesAtOnceAndTakesThePeaks)
{
    Meter m;
    EXPECT_FLOAT_EQ (m.meter.getLevelDb (0), -100.0f) << "a new meter is at the floor";
    m.tick (0.5f, 1.0f);
    // A peak is a linear gain: 20 x log10 (0.5) = -6.02 dB, and 1.0 is 0 dB.
    EXPECT_NEAR (m.meter.getLevelDb (0), -6.0206f, 1e-3f);
    EXPECT_NEAR (m.meter.getLevelDb (1), 0.0f, 1e-5f);
    EXPECT_NEAR (m.meter.getHoldDb (0), -6.0206f, 1e-3f);
    EXPECT_EQ (m.peaks[0].load(), 0.0f) << "the tick restarts the audio thread's peak";
    EXPECT_EQ (m.peaks[1].load(), 0.0f);
}

TEST (LevelMeter, FallsLinearlyToTheFloor)
{
    Meter m;
    m.tick (1.0f, 0.1f);
    for (int i = 1; i <= 10; ++i)
    {
        m.tick (0.0f, 0.0f);
        EXPECT_NEAR (m.meter.getLevelDb (0), -fall * (float) i, 1e-4f) << "tick " << i;
        EXPECT_NEAR (m.meter.getLevelDb (1), -20.0f - fall * (float) i, 1e-4f) << "tick " << i;
    }

    // After ten ticks the left level is at -8.67 dB, below the -6.02 dB of this peak. A quieter
    // peak than the falling level would not lift it.
    m.tick (0.5f, 0.0f);
    EXPECT_NEAR (m.meter.getLevelDb (0), -6.0206f, 1e-3f) << "a louder peak than the falling level rises at once";

    // More than enough for both: from -6.02 dB the level needs 109 ticks to the floor. The hold,
    // still at 0 dB, needs 116 once its 30 ticks are over.
    m.ticks (200);
    EXPECT_FLOAT_EQ (m.meter.getLevelDb (0), -100.0f) << "never below the floor";
    EXPECT_FLOAT_EQ (m.meter.getHoldDb (0), -100.0f);
}

TEST (LevelMeter, HoldsPeaksForThirtyTicksThenFalls)
{
    Meter m;
    m.tick (1.0f, 0.0f);
    m.ticks (30);
    EXPECT_NEAR (m.meter.getHoldDb (0), 0.0f, 1e-5f) << "held for 30 ticks";
    m.ticks (1);
    EXPECT_NEAR (m.meter.getHoldDb (0), -fall, 1e-4f) << "falls from the 31st";
    m.ticks (1);
    EXPECT_NEAR (m.meter.getHoldDb (0), -2.0f * fall, 1e-4f) << "at the level's rate";

    // A peak that reaches the hold re-arms it for another 30 ticks.
    m.tick (1.0f, 0.0f);
    m.ticks (30);
    EXPECT_NEAR (m.meter.getHoldDb (0), 0.0f, 1e-5f);
}

TEST (LevelMeter, RepaintsOnlyWhileThePictureChanges)
{
    Meter m;
    m.meter.setBounds (0, 0, 34, 528);
    // An invisible component ignores repaint requests, so the counter would stay at 0 and the
    // first check would pass for the wrong reason.
    m.meter.setVisible (true);
    auto* counter = new RepaintCounter();
    m.meter.setCachedComponentImage (counter); // the meter owns it from here
    // Setting up may already have asked for a repaint, so counting starts here.
    counter->count = 0;

    m.ticks (50);
    EXPECT_EQ (counter->count, 0) << "a silent meter never repaints";

    m.tick (1.0f, 0.0f);
    EXPECT_EQ (counter->count, 1) << "a peak repaints";

    // The level reaches the floor after 116 ticks, the hold falls below -60 dB after about 100.
    m.ticks (120);
    const auto afterFall = counter->count;
    EXPECT_GE (afterFall, 100) << "the fall is animated tick by tick";

    m.ticks (100);
    EXPECT_EQ (counter->count, afterFall) << "settled: no more repaints";

    // 0.001 is -60 dB. Level and hold of the right channel both change in this tick, yet a single
    // repaint has to cover them.
    m.tick (0.0f, 0.001f);
    EXPECT_EQ (counter->count, afterFall + 1) << "a -60 dB peak on the right alone repaints";
}

TEST (LevelMeter, SegmentsLightUpTheScale)
{
    using tolva::Palette::accent, tolva::Palette::warn, tolva::Palette::hot, tolva::Palette::divider, tolva::Palette::background;

    // 34 x 528: bars 15 px wide, 488 px high from y = 20 to 508, 44 segments of 11.09 px.
    const auto unlit = background.overlaidWith (divider.withAlpha ((juce::uint8) 204));
    const auto segmentPixel = [] (int channel, int j) {
        const auto pitch = 488.0f / 44.0f;
        // Segments count upwards from the bottom at y = 508, and this picks the middle of one: j =
        // 0 gives y = 501 and j = 43 gives y = 25. x = 7 and x = 26 are the middles of the bars at
        // 0 to 15 and 19 to 34.
        return juce::Point<int> (channel == 0 ? 7 : 26, (int) (508.0f - ((float) j + 0.5f) * pitch - 0.5f));
    };

    struct Case { float peak; int ticksAfter; int j; juce::Colour expected; const char* what; };
    // Each segment stands for 1.5 dB from -60 dB up, so segment j begins at -60 + 1.5 x j: 40
    // begins at 0 dB and 43 ends at +6. After 10 ticks the level is -8.67 dB, a third of a dB into
    // segment 34, which is not enough to light it. The hold is still within its 30 ticks and stays
    // at 0 dB, on segment 39.
    const Case cases[] = {
        { 1.0f, 0, 0, accent, "0 dB: the bottom segment is lit" },
        { 1.0f, 0, 31, accent, "0 dB: the top gold segment (-13.5..-12 dB) is lit" },
        { 1.0f, 0, 32, warn, "0 dB: the first amber segment is lit" },
        { 1.0f, 0, 39, warn, "0 dB: the top amber segment (-1.5..0 dB) is lit" },
        { 1.0f, 0, 40, unlit, "0 dB: the first red segment stays dark" },
        { 1.0f, 0, 43, unlit, "0 dB: the top segment stays dark" },
        { 2.0f, 0, 40, hot, "+6 dB: the red segments are lit" },
        { 2.0f, 0, 43, hot, "+6 dB: all 44 are lit" },
        { 1.0f, 10, 33, warn, "10 ticks later, at -8.7 dB: segment 33 still lit" },
        { 1.0f, 10, 34, unlit, "...segment 34 dark" },
        { 1.0f, 10, 39, background.overlaidWith (warn.withAlpha ((juce::uint8) 178)), "...and the hold shows, dimmed, at 39" },
        { 0.0f, 0, 0, unlit, "silence: the hold at -100 dB draws no hold segment" },
    };

    for (const auto& c : cases)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            Meter m;
            m.meter.setBounds (0, 0, 34, 528);
            m.tick (channel == 0 ? c.peak : 0.0f, channel == 1 ? c.peak : 0.0f);
            m.ticks (c.ticksAfter);
            const auto image = paintComponent (m.meter, 1.0f, background);
            const auto p = segmentPixel (channel, c.j);
            const auto pixel = image.getPixelAt (p.x, p.y);
            // A distance of 1 allows for rounding when the translucent colours are blended.
            EXPECT_LE (colourDistance (pixel, c.expected), 1)
                << c.what << ", channel " << channel << ": " << pixel.toDisplayString (true);

            const auto other = segmentPixel (1 - channel, c.j);
            EXPECT_LE (colourDistance (image.getPixelAt (other.x, other.y), unlit), 1) << "the other bar stays dark";
        }
    }
}

TEST (LevelMeter, TooShortForBarsDrawsNoSegments)
{
    Meter m;
    // The bars leave 20 px free above and below (528 - 488 = 40), so at this height nothing
    // remains for them.
    m.meter.setBounds (0, 0, 34, 40);
    // +6 dB would light the red segments if there were any, which makes that colour the one to
    // look for.
    m.tick (2.0f, 2.0f);
    const auto image = paintComponent (m.meter, 1.0f, juce::Colours::black);

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 34; ++x)
            ASSERT_NE (image.getPixelAt (x, y), tolva::Palette::hot) << x << ", " << y;
}

TEST (LevelMeter, TakesNoMouseClicks)
{
    Meter m;
    // Both start as true, so a false below must have been written by the call.
    bool self = true, children = true;
    m.meter.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}
