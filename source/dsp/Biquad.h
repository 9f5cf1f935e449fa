#pragma once

namespace tolva
{
/** One second-order section for up to two channels, transposed direct form II, single precision.
    A new section is the identity. The designs write the coefficients only, so a change never clicks. */
class Biquad
{
public:
    /** Second-order Butterworth-like high-pass (Q = 1/sqrt 2); the frequency is kept within 5 Hz .. 0.49 fs. */
    void setHighPass (double sampleRate, double frequency) noexcept;

    /** Second-order Butterworth-like low-pass (Q = 1/sqrt 2); the frequency is kept within 5 Hz .. 0.49 fs. */
    void setLowPass (double sampleRate, double frequency) noexcept;

    /** Cookbook high shelf with slope 1; 0 dB is the identity. The frequency is kept within 5 Hz .. 0.49 fs. */
    void setHighShelf (double sampleRate, double frequency, double gainDb) noexcept;

    /** Clears both channels' state; the coefficients stay. */
    void clearState() noexcept;

    /** Filters one sample of channel 0 or 1. */
    float processSample (int channel, float x) noexcept
    {
        const float y = b0 * x + s1[channel];
        s1[channel] = b1 * x - a1 * y + s2[channel];
        s2[channel] = b2 * x - a2 * y;
        return y;
    }

private:
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1[2] {}, s2[2] {};
};
} // namespace tolva
