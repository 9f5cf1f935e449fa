// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace tolva
{
/** The outer taps of a linear-phase half-band FIR, with its zero taps skipped and its symmetry used: for
    M pair taps g and span S = 2M - 1,

        y[i] = sum over m = 0 .. M-1 of g[m] * (x[i - S + m] + x[i - m]),

    summed from the outermost pair inwards. The centre tap is its caller's. The input is one contiguous line,
    so a filter's history sits in front of the block instead of being shifted sample by sample; several
    outputs are formed at once in SIMD, each lane adding in the scalar order, so every path gives the same
    numbers. */
class HalfBandFir
{
public:
    /** The ways of forming the outputs: one at a time, four at a time (SSE2) or eight at a time (AVX). */
    enum class Instructions { scalar, sse2, avx };

    /** Whether this build and this processor can run the given path. */
    static bool isAvailable (Instructions instructions) noexcept;

    /** Takes the pair taps, outermost first, each times the given gain (2 for an up-sampler, which makes up
        for the zeros it stuffs in), and picks the widest path the processor has; allocates. */
    void setPairTaps (const float* pairTaps, int numPairs, float gain);

    int getNumPairs() const noexcept { return numPairs; }

    /** Samples of history each output reaches back for: the caller keeps this many in front of x[0]. */
    int getSpan() const noexcept { return 2 * numPairs - 1; }

    /** Writes y[0 .. n-1] from x[-span .. n-1] on the widest path available. */
    void process (const float* x, float* y, int n) const noexcept { processWith (fastest, x, y, n); }

    /** The same on the given path, which must be available; an unavailable one falls back to the next narrower. */
    void processWith (Instructions instructions, const float* x, float* y, int n) const noexcept;

private:
    std::vector<float> taps;
    int numPairs = 0;
    Instructions fastest = Instructions::scalar;
};
} // namespace tolva
