// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/HalfBandFir.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <vector>

// The SIMD paths form thirty-two or sixteen outputs at a time, then eight or four, and leave the rest to the
// next narrower path; every path at every length must give the scalar path's numbers exactly.
TEST (HalfBandFir, FastPathsGiveTheScalarPathsNumbersAtEveryLength)
{
    using Instructions = tolva::HalfBandFir::Instructions;
    struct Path { Instructions instructions; const char* name; };
    const Path paths[] = { { Instructions::sse2, "SSE2" }, { Instructions::avx, "AVX" } };

    struct Case { int numPairs, n; const char* what; };
    const Case cases[] = {
        { 30, 0,   "an empty block writes nothing" },
        { 30, 1,   "one output: the scalar tail alone" },
        { 30, 3,   "just below one register" },
        { 13, 4,   "one register of four" },
        { 13, 15,  "three registers and a tail, just below the sixteen-wide loop" },
        { 9,  16,  "one pass of the sixteen-wide loop" },
        { 6,  37,  "sixteen-wide twice, four-wide once, a tail of one" },
        { 11, 45,  "thirty-two-wide once, eight-wide once, four-wide once, a tail of one" },
        { 1,  21,  "a single pair" },
        { 20, 256, "a whole chunk with the first stage's longest filter" },
    };

    juce::Random random (7);

    for (const auto& c : cases)
    {
        std::vector<float> taps ((size_t) c.numPairs);
        for (auto& t : taps)
            t = random.nextFloat() - 0.5f;

        tolva::HalfBandFir filter;
        filter.setPairTaps (taps.data(), c.numPairs, 2.0f);

        std::vector<float> line ((size_t) (filter.getSpan() + c.n + 1));
        for (auto& x : line)
            x = 2.0f * random.nextFloat() - 1.0f;

        // One guard sample after the block shows a write past its end.
        std::vector<float> scalar ((size_t) c.n + 1, 123.0f);
        filter.processWith (Instructions::scalar, line.data() + filter.getSpan(), scalar.data(), c.n);

        for (const auto& path : paths)
        {
            if (! tolva::HalfBandFir::isAvailable (path.instructions))
                continue;

            std::vector<float> fast ((size_t) c.n + 1, 123.0f);
            filter.processWith (path.instructions, line.data() + filter.getSpan(), fast.data(), c.n);

            for (int i = 0; i < c.n; ++i)
                ASSERT_EQ (fast[(size_t) i], scalar[(size_t) i]) << path.name << ", " << c.what << ", output " << i;

            EXPECT_EQ (fast[(size_t) c.n], 123.0f) << path.name << ", " << c.what << ": nothing past the block";
        }
    }

    EXPECT_TRUE (tolva::HalfBandFir::isAvailable (Instructions::scalar));
   #if defined(__SSE2__)
    EXPECT_TRUE (tolva::HalfBandFir::isAvailable (Instructions::sse2)) << "every x86-64 build has SSE2";
   #endif
}

TEST (HalfBandFir, SumsEachSymmetricPairTimesItsTap)
{
    // Two pairs, span 3: y[i] = g0 (x[i-3] + x[i]) + g1 (x[i-2] + x[i-1]); an impulse walks through both taps.
    const float taps[] = { 0.25f, -0.5f };
    tolva::HalfBandFir filter;
    filter.setPairTaps (taps, 2, 2.0f);
    ASSERT_EQ (filter.getSpan(), 3);

    const float line[] = { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float y[5] {};
    filter.process (line + 3, y, 5);

    const float expected[] = { 0.5f, -1.0f, -1.0f, 0.5f, 0.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (y[i], expected[i]) << "output " << i << ": the impulse response is the taps, symmetric, times the gain";
}
