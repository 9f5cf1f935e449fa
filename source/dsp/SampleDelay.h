// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace tolva
{
/** A whole-sample delay for up to two channels, a run of samples at a time: the output is the input of
    delay samples ago, silence before the first. A new delay takes effect at once and reads the samples
    already held, so nothing is lost when it moves. Allocates only in prepare. */
class SampleDelay
{
public:
    /** The longest delay there is room for. */
    static constexpr int maximumDelay = 4096;

    /** Makes room for runs of up to this many samples and clears both channels; allocates. */
    void prepare (int maximumRunLength);

    /** Clears both channels; the delay stays. */
    void reset() noexcept;

    /** Sets the delay in samples, limited to 0..maximumDelay. */
    void setDelay (int newDelay) noexcept;

    int getDelay() const noexcept { return delay; }

    /** Delays a run of channel 0 or 1 in place. Each channel must be given every run, the same lengths in the
        same order; the run may be no longer than prepared for. */
    void process (int channel, float* samples, int length) noexcept;

private:
    std::vector<float> buffer[2];
    int mask = 0;
    int writePosition[2] {};
    int delay = 0;
    int maximumRun = 0;
};
} // namespace tolva
