// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace tolva
{
/** One channel's input to a filter, kept as a single run: every new block lands right after the samples that
    came before it, so the filter reads its history and the block as one contiguous line. The line is longer
    than a block; only when it is full do the last samples move back to its front, once every few blocks, never
    sample by sample. */
class HistoryLine
{
public:
    /** Sizes the line for this much history and blocks of up to maximumBlock samples, and clears it; allocates. */
    void prepare (int historyLength, int maximumBlock);

    /** Zeroes the history: the next block follows silence. */
    void clear() noexcept;

    /** Room for the next n samples (n up to the prepared block size), which the caller then writes; the
        historyLength samples in front of it are the ones written before. */
    float* next (int n) noexcept;

private:
    std::vector<float> samples;
    int history = 0, writePosition = 0;
};
} // namespace tolva
