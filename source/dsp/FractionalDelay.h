// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tolva
{
/** A fractional delay of 0.618 to just under 1.618 samples for up to two channels: a first-order Thiran all-pass,
    y[n] = x[n-1] + a (x[n] - y[n-1]) with a = (1 - d) / (1 + d), flat in level and close to the delay d in phase
    at low frequencies. The oversampler adds one to make its latency a whole number of samples. */
class FractionalDelay
{
public:
    /** Sets the delay d, limited to 0.618 up to just under 1.618 samples; the state is kept. */
    void setDelay (float delayInSamples) noexcept;

    float getDelay() const noexcept { return delay; }

    /** Clears both channels' state. */
    void reset() noexcept;

    /** Clears one channel's state. */
    void resetChannel (int channel) noexcept;

    /** Delays n samples of one channel in place. */
    void process (int channel, float* samples, int n) noexcept;

    /** Delays n samples of both channels in place, the two side by side in SIMD where the machine has it; the
        same numbers as processing each channel on its own. */
    void processStereo (float* left, float* right, int n) noexcept;

private:
    float delay = 1.0f, alpha = 0.0f;
    float previousInput[2] {}, previousOutput[2] {};
};
} // namespace tolva
