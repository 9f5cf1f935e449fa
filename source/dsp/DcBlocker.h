#pragma once

namespace tolva
{
/** One-pole, one-zero high-pass for two channels with its corner near 8 Hz: removes the offset that
    bias and the asymmetric curves leave in the wet signal. */
class DcBlocker
{
public:
    /** Sets the coefficient for a corner near 8 Hz at this rate and clears both channels. */
    void prepare (double sampleRate) noexcept;

    /** Clears both channels' state; the coefficient stays. */
    void reset() noexcept;

    /** Filters one sample of channel 0 or 1. */
    float processSample (int channel, float x) noexcept
    {
        const float y = x - x1[channel] + coefficient * y1[channel];
        x1[channel] = x;
        y1[channel] = y;
        return y;
    }

private:
    float coefficient = 0.999f;
    float x1[2] {}, y1[2] {};
};
} // namespace tolva
