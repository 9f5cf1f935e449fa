// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace tolva::test;

namespace
{
/** cos and sin of 2 pi f n / rate for n = 0, 1, ...: a rotating phasor, set back onto the exact angle every
    4096 steps so its rounding never builds up. f and the rate are whole numbers of hertz. */
struct Phasor
{
    Phasor (long long f, long long r) : frequency (f), rate (r), step (angle (1)) {}

    double angle (long long index) const
    {
        return juce::MathConstants<double>::twoPi * (double) ((frequency * index) % rate) / (double) rate;
    }

    void next()
    {
        if (++n % 4096 == 0)
        {
            cosine = std::cos (angle (n));
            sine = std::sin (angle (n));
            return;
        }
        const auto c = cosine * std::cos (step) - sine * std::sin (step);
        sine = sine * std::cos (step) + cosine * std::sin (step);
        cosine = c;
    }

    long long frequency, rate, n = 0;
    double step, cosine = 1.0, sine = 0.0;
};

/** What is left of a periodic signal once its mean and harmonics are fitted and subtracted, in dB against
    the fundamental's level. The window must hold a whole number of periods, so the fit is exact. */
double residualBelowFundamentalDb (const std::vector<float>& x, int start, int length, long long frequency, long long rate)
{
    std::vector<double> residual (x.begin() + start, x.begin() + start + length);
    const auto mean = std::accumulate (residual.begin(), residual.end(), 0.0) / length;
    for (auto& v : residual)
        v -= mean;

    double fundamental = 0.0;
    for (long long k = 1; k <= 20 && 2 * k * frequency < rate; ++k)
    {
        double a = 0.0, b = 0.0;
        for (Phasor p (k * frequency, rate); p.n < length; p.next())
        {
            a += residual[(size_t) p.n] * p.cosine;
            b += residual[(size_t) p.n] * p.sine;
        }
        a *= 2.0 / length;
        b *= 2.0 / length;
        for (Phasor p (k * frequency, rate); p.n < length; p.next())
            residual[(size_t) p.n] -= a * p.cosine + b * p.sine;
        if (k == 1)
            fundamental = 0.5 * (a * a + b * b);
    }

    double energy = 0.0;
    for (const auto v : residual)
        energy += v * v;
    return 10.0 * std::log10 (energy / length / fundamental);
}
} // namespace

// Everything neutral at 1x: a clean sine comes out as the sine and its few harmonics from the Tube curve.
// The low cut's poles sit close to z = 1 at high rates, so single-precision filter state would add
// broadband noise that grows with the rate (about -46 dB at 384 kHz); the chain must stay at least 20 dB
// below that at every rate.
TEST (SignalChainPrecision, NeutralChainAddsNoNoiseAtAnyRate)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 };
    constexpr long long frequency = 997; // one second holds 997 whole periods at every rate
    const float amplitude = juce::Decibels::decibelsToGain (-26.0f);

    for (const auto rate : rates)
    {
        SCOPED_TRACE (rate);
        Chain chain (1, rate);
        chain.with ("oversampling", 0.0f).with ("drive", 0.0f).with ("heat", 0.0f).with ("autoGain", 0.0f).prepare();

        // Half a second lets the low cut and the DC blocker settle, then one second is measured.
        const auto settle = (int) (rate / 2), window = (int) rate;
        const auto output = chain.render (sine (1, settle + window, (double) frequency, rate, amplitude), 512);

        const auto residualDb = residualBelowFundamentalDb (output[0], settle, window, frequency, (long long) rate);
        EXPECT_LT (residualDb, -66.0);
        RecordProperty ("residualDb" + std::to_string ((int) rate), juce::String (residualDb, 1).toStdString());
    }
}
