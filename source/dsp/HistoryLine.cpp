// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/HistoryLine.h"

#include <algorithm>

namespace tolva
{
void HistoryLine::prepare (int historyLength, int maximumBlock)
{
    history = std::max (0, historyLength);

    // Room for two whole blocks after the history: at the largest block the history moves every other block,
    // at one sample per block once in 2 * maximumBlock samples.
    samples.assign ((size_t) (history + 2 * std::max (1, maximumBlock)), 0.0f);
    clear();
}

void HistoryLine::clear() noexcept
{
    std::fill_n (samples.begin(), history, 0.0f);
    writePosition = history;
}

float* HistoryLine::next (int n) noexcept
{
    if (writePosition + n > (int) samples.size())
    {
        // The source lies after the front, so a forward copy is safe even when the two overlap.
        std::copy (samples.begin() + (writePosition - history), samples.begin() + writePosition, samples.begin());
        writePosition = history;
    }

    float* block = samples.data() + writePosition;
    writePosition += n;
    return block;
}
} // namespace tolva
