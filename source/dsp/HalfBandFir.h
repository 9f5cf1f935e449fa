#pragma once

#include <vector>

namespace tolva
{
/** The outer taps of a linear-phase half-band FIR, with its zero taps skipped and its symmetry used: for
    M pair taps g and span S = 2M - 1,

        y[i] = sum over m = 0 .. M-1 of g[m] * (x[i - S + m] + x[i - m]),

    summed from the outermost pair inwards. The centre tap is its caller's. The input is one contiguous line,
    so a filter's history sits in front of the block instead of being shifted sample by sample; several
    outputs are formed at once in SIMD, and a plain scalar path gives the same numbers. */
class HalfBandFir
{
public:
    /** Takes the pair taps, outermost first, each times the given gain (2 for an up-sampler, which makes up
        for the zeros it stuffs in); allocates. */
    void setPairTaps (const float* pairTaps, int numPairs, float gain);

    int getNumPairs() const noexcept { return numPairs; }

    /** Samples of history each output reaches back for: the caller keeps this many in front of x[0]. */
    int getSpan() const noexcept { return 2 * numPairs - 1; }

    /** Writes y[0 .. n-1] from x[-span .. n-1]; SIMD where the machine has it, the same numbers as processScalar. */
    void process (const float* x, float* y, int n) const noexcept;

    /** The reference path, one output at a time. */
    void processScalar (const float* x, float* y, int n) const noexcept;

private:
    std::vector<float> taps;
    int numPairs = 0;
};
} // namespace tolva
