// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/SampleDelay.h"

#include <algorithm>

namespace tolva
{
void SampleDelay::prepare (int maximumRunLength)
{
    maximumRun = std::max (1, maximumRunLength);

    // A power of two that holds the longest delay plus one run, so a run is written before it is read.
    int size = 1;
    while (size < maximumDelay + maximumRun)
        size *= 2;

    for (auto& channel : buffer)
        channel.assign ((size_t) size, 0.0f);

    mask = size - 1;
    reset();
}

void SampleDelay::reset() noexcept
{
    for (auto& channel : buffer)
        std::fill (channel.begin(), channel.end(), 0.0f);

    writePosition[0] = writePosition[1] = 0;
}

void SampleDelay::setDelay (int newDelay) noexcept
{
    delay = std::clamp (newDelay, 0, maximumDelay);
}

void SampleDelay::process (int channel, float* samples, int length) noexcept
{
    if (buffer[channel].empty() || length <= 0)
        return;

    length = std::min (length, maximumRun);
    float* const ring = buffer[channel].data();
    const int start = writePosition[channel];

    // In: the run goes in at the write position, in at most two pieces where the ring wraps.
    const int firstIn = std::min (length, mask + 1 - start);
    std::copy_n (samples, firstIn, ring + start);
    std::copy_n (samples + firstIn, length - firstIn, ring);

    // Out: the same run, delay samples earlier.
    const int readStart = (start - delay) & mask;
    const int firstOut = std::min (length, mask + 1 - readStart);
    std::copy_n (ring + readStart, firstOut, samples);
    std::copy_n (ring, length - firstOut, samples + firstOut);

    writePosition[channel] = (start + length) & mask;
}
} // namespace tolva
