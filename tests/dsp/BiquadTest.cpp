// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Biquad.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using tolva::Biquad;

enum class Design { highPass, lowPass, highShelf };

constexpr double pi = 3.14159265358979323846;

/** |H| in dB of the analogue prototypes, mapped by the bilinear transform with the corner pre-warped:
    Butterworth high- and low-pass, and the cookbook high shelf with slope 1 (1/Q = sqrt 2). */
double designMagnitudeDb (Design design, double sampleRate, double corner, double gainDb, double frequency)
{
    const double omega = std::tan (pi * frequency / sampleRate) / std::tan (pi * corner / sampleRate);

    switch (design)
    {
        case Design::highPass: return -10.0 * std::log10 (1.0 + std::pow (omega, -4.0));
        case Design::lowPass:  return -10.0 * std::log10 (1.0 + std::pow (omega, 4.0));
        case Design::highShelf:
        {
            const double A = std::pow (10.0, gainDb / 40.0);
            const std::complex<double> s (0.0, omega);
            const auto h = A * (A * s * s + std::sqrt (2.0 * A) * s + 1.0) / (s * s + std::sqrt (2.0 * A) * s + A);
            return 20.0 * std::log10 (std::abs (h));
        }
    }

    return 0.0;
}

void setDesign (Biquad& biquad, Design design, double sampleRate, double frequency, double gainDb)
{
    switch (design)
    {
        case Design::highPass:  biquad.setHighPass (sampleRate, frequency); break;
        case Design::lowPass:   biquad.setLowPass (sampleRate, frequency); break;
        case Design::highShelf: biquad.setHighShelf (sampleRate, frequency, gainDb); break;
    }
}

std::vector<double> impulseResponse (Biquad& biquad, int channel, int length)
{
    std::vector<double> response ((size_t) length);

    for (int i = 0; i < length; ++i)
        response[(size_t) i] = biquad.processSample (channel, i == 0 ? 1.0f : 0.0f);

    return response;
}

/** |H| in dB at one frequency, from the filter's own impulse response. */
double measuredMagnitudeDb (const std::vector<double>& response, double sampleRate, double frequency)
{
    std::complex<double> sum;

    for (size_t n = 0; n < response.size(); ++n)
        sum += response[n] * std::polar (1.0, -2.0 * pi * frequency * (double) n / sampleRate);

    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace

TEST (Biquad, MagnitudeResponsesMatchTheDesigns)
{
    // Tolerances in dB. A corner at a tiny fraction of the rate is sensitive to the coefficients' float
    // rounding, so the 5 Hz limit at 8 kHz gets a wider one. Deep in a stop band the levels are compared
    // as amplitudes instead.
    struct Case { Design design; double rate, requested, corner, gainDb, tolerance; const char* what; };
    const Case cases[] = {
        { Design::highPass,  44100.0, 20.0,    20.0,    0.0, 0.02,   "low cut at its 20 Hz minimum" },
        { Design::highPass,  48000.0, 320.0,   320.0,   0.0, 0.02,   "low cut at its 320 Hz maximum" },
        { Design::highPass,  8000.0,  1.0,     5.0,     0.0, 0.15,   "a corner below 5 Hz is raised to 5 Hz" },
        { Design::highPass,  44100.0, 30000.0, 21609.0, 0.0, 0.02,   "a high-pass corner above 0.49 fs is lowered to it" },
        { Design::lowPass,   44100.0, 19845.0, 19845.0, 0.0, 0.02,   "high cut at 0.45 of 44.1 kHz" },
        { Design::lowPass,   96000.0, 2000.0,  2000.0,  0.0, 0.02,   "high cut at its 2 kHz minimum" },
        { Design::lowPass,   8000.0,  3600.0,  3600.0,  0.0, 0.02,   "high cut at 0.45 of 8 kHz" },
        { Design::lowPass,   48000.0, 30000.0, 23520.0, 0.0, 0.02,   "a low-pass corner above 0.49 fs is lowered to it" },
        { Design::lowPass,   8000.0,  2.0,     5.0,     0.0, 0.15,   "a low-pass corner below 5 Hz is raised to 5 Hz" },
        { Design::highShelf, 44100.0, 1800.0,  1800.0,  15.0, 0.02,  "crunch pre-emphasis at full crunch" },
        { Design::highShelf, 48000.0, 1800.0,  1800.0,  -9.0, 0.02,  "crunch de-emphasis at full crunch" },
        { Design::highShelf, 96000.0, 900.0,   900.0,   6.0, 0.02,   "tone tilt +6 dB" },
        { Design::highShelf, 44100.0, 900.0,   900.0,   -12.0, 0.02, "tone tilt -12 dB" },
        { Design::highShelf, 8000.0,  6000.0,  3920.0,  6.0, 0.02,   "a shelf corner above 0.49 fs is lowered to it" },
    };

    for (const auto& c : cases)
    {
        Biquad biquad;
        setDesign (biquad, c.design, c.rate, c.requested, c.gainDb);
        const auto response = impulseResponse (biquad, 1, (int) c.rate * 2);

        for (const double ratio : { 0.1, 0.5, 1.0, 2.0, 4.0 })
        {
            const double frequency = c.corner * ratio;

            if (frequency >= 0.499 * c.rate)
                continue;

            const double expected = designMagnitudeDb (c.design, c.rate, c.corner, c.gainDb, frequency);
            const double measured = measuredMagnitudeDb (response, c.rate, frequency);

            if (expected < -30.0)
                EXPECT_NEAR (std::pow (10.0, measured / 20.0), std::pow (10.0, expected / 20.0), 0.003)
                    << c.what << ", stop band at " << frequency << " Hz";
            else
                EXPECT_NEAR (measured, expected, c.tolerance) << c.what << ", at " << frequency << " Hz";
        }
    }
}

TEST (Biquad, CornerAndShelfLevelsAreWhereTheDesignsPutThem)
{
    // The same designs seen from the outside: -3 dB at the cut corners, half the gain at the shelf corner,
    // the full gain well above it.
    struct Case { Design design; double rate, frequency, gainDb, at, expectedDb, tolerance; const char* what; };
    const Case cases[] = {
        { Design::highPass,  44100.0, 100.0,  0.0,   100.0,   -3.01, 0.02, "high-pass -3 dB at the corner" },
        { Design::lowPass,   44100.0, 5000.0, 0.0,   5000.0,  -3.01, 0.02, "low-pass -3 dB at the corner" },
        { Design::lowPass,   44100.0, 5000.0, 0.0,   100.0,   0.0,   0.01, "low-pass passes the bass" },
        { Design::highShelf, 44100.0, 1800.0, 15.0,  1800.0,  7.5,   0.02, "shelf: half the gain at the corner" },
        { Design::highShelf, 44100.0, 1800.0, 15.0,  18000.0, 15.0,  0.3,  "shelf: the full gain well above" },
        { Design::highShelf, 44100.0, 1800.0, 15.0,  50.0,    0.0,   0.05, "shelf: unity well below" },
    };

    for (const auto& c : cases)
    {
        Biquad biquad;
        setDesign (biquad, c.design, c.rate, c.frequency, c.gainDb);
        EXPECT_NEAR (measuredMagnitudeDb (impulseResponse (biquad, 0, 88200), c.rate, c.at), c.expectedDb, c.tolerance) << c.what;
    }
}

TEST (Biquad, IdentityWhenNewAndAsAShelfOfZeroDecibels)
{
    Biquad fresh, flatShelf, flatTone;
    flatShelf.setHighShelf (44100.0, 1800.0, 0.0);
    flatTone.setHighShelf (192000.0, 900.0, 0.0);

    for (int i = 0; i < 4096; ++i)
    {
        const float x = std::sin (0.37f * (float) i) * (i % 7 == 0 ? 1.0f : 0.3f);

        for (int channel = 0; channel < 2; ++channel)
        {
            ASSERT_EQ (fresh.processSample (channel, x), x) << "a new biquad passes audio unchanged";
            ASSERT_NEAR (flatShelf.processSample (channel, x), x, 1.0e-6f) << "0 dB crunch shelf";
            ASSERT_NEAR (flatTone.processSample (channel, x), x, 1.0e-6f) << "0 dB tone shelf";
        }
    }
}

TEST (Biquad, ChannelsAreIndependentAndClearStateKeepsTheDesign)
{
    Biquad reference, used;
    reference.setLowPass (48000.0, 1000.0);
    used.setLowPass (48000.0, 1000.0);

    // Channel 0 carries a signal, then the state is cleared: both channels must answer like a fresh filter.
    for (int i = 0; i < 500; ++i)
        used.processSample (0, 0.8f);

    EXPECT_EQ (impulseResponse (used, 1, 64), impulseResponse (reference, 1, 64)) << "channel 1 never saw channel 0's signal";

    used.clearState();
    reference.clearState();
    EXPECT_EQ (impulseResponse (used, 0, 256), impulseResponse (reference, 0, 256));
}

TEST (Biquad, ANewDesignKeepsTheStateSoItNeverClicks)
{
    Biquad biquad;
    biquad.setLowPass (48000.0, 1000.0);

    float last = 0.0f;
    for (int i = 0; i < 2000; ++i)
        last = biquad.processSample (0, 0.5f);

    biquad.setLowPass (48000.0, 1100.0);
    EXPECT_NEAR (biquad.processSample (0, 0.5f), last, 1.0e-3f) << "a settled DC level carries over the change";
}

namespace
{
/** The designs once more, as a reference that shares nothing with the filter: the same formulas in long
    double, run in the plain direct form. */
struct ReferenceHighPass
{
    ReferenceHighPass (long double rate, long double frequency)
    {
        const long double w0 = 2.0L * 3.14159265358979323846264338327950288L * frequency / rate;
        const long double alpha = std::sin (w0) / 1.41421356L, a0 = 1.0L + alpha, c = std::cos (w0);
        b0 = b2 = (1.0L + c) / 2.0L / a0;
        b1 = -(1.0L + c) / a0;
        a1 = -2.0L * c / a0;
        a2 = (1.0L - alpha) / a0;
    }

    long double process (long double x)
    {
        const long double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    long double b0, b1, b2, a1, a2, x1 = 0.0L, x2 = 0.0L, y1 = 0.0L, y2 = 0.0L;
};

/** The steady-state gain in dB of a sine of the given frequency, over whole periods after the filter
    has settled. */
double steadyGainDb (Biquad biquad, double rate, double frequency)
{
    const int period = (int) std::lround (rate / frequency);
    const double exact = rate / (double) period; // a frequency with a whole number of samples per period
    double sumIn = 0.0, sumOut = 0.0;
    for (int i = 0; i < 40 * period; ++i)
    {
        const double x = std::sin (2.0 * pi * exact * (double) i / rate);
        const double y = biquad.processSample (0, x);
        if (i >= 30 * period)
        {
            sumIn += x * x;
            sumOut += y * y;
        }
    }
    return 10.0 * std::log10 (sumOut / sumIn);
}
} // namespace

// The low cut sits at 20 Hz by default, where its poles come closer to z = 1 the higher the rate. With
// double-precision coefficients and state the filter stays the design at every rate: it follows a
// long-double reference of the same design closely, its corner stays within 1 % of 20 Hz, and a
// constant input dies away instead of passing.
TEST (Biquad, LowCutStaysTheDesignAtHighRates)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        Biquad biquad;
        biquad.setHighPass (rate, 20.0);

        // A 997 Hz sine at -26 dBFS, as float samples, against the reference.
        ReferenceHighPass reference (rate, 20.0);
        auto filtered = biquad;
        double error = 0.0, signal = 0.0;
        for (int i = 0; i < (int) rate; ++i)
        {
            const float x = 0.05f * (float) std::sin (2.0 * pi * 997.0 * (double) i / rate);
            const auto y = (double) filtered.processSample (0, x);
            const auto expected = (double) reference.process (x);
            error += (y - expected) * (y - expected);
            signal += expected * expected;
        }
        EXPECT_LT (10.0 * std::log10 (error / signal), -66.0) << "noise against the reference";

        EXPECT_LT (steadyGainDb (biquad, rate, 19.8), -3.0103) << "the -3 dB point lies above 19.8 Hz";
        EXPECT_GT (steadyGainDb (biquad, rate, 20.2), -3.0103) << "and below 20.2 Hz";

        auto constant = biquad;
        double last = 1.0;
        for (int i = 0; i < (int) rate; ++i)
            last = constant.processSample (0, 0.5);
        EXPECT_LT (std::abs (last), 1.0e-9) << "no DC after a second of it";
    }
}

// Both channels run at once, one per vector lane; each lane gives exactly what the one-channel path
// gives, for every design, while the coefficients move under a running signal.
TEST (Biquad, BothChannelsAtOnceGiveThePlainPathsNumbers)
{
    struct Case { Design design; double rate, from, to, gainDb; const char* what; };
    const Case cases[] = {
        { Design::highPass, 192000.0, 20.0, 320.0, 0.0, "low cut sweeping up" },
        { Design::lowPass, 44100.0, 20000.0, 2000.0, 0.0, "high cut sweeping down" },
        { Design::highShelf, 96000.0, 1800.0, 1800.0, 15.0, "crunch shelf" },
        { Design::highShelf, 768000.0, 900.0, 900.0, -6.0, "tone shelf at a high rate" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Biquad both, plain;
        juce::Random random (7);
        for (int block = 0; block < 64; ++block)
        {
            const auto frequency = c.from + (c.to - c.from) * block / 63.0;
            setDesign (both, c.design, c.rate, frequency, c.gainDb);
            setDesign (plain, c.design, c.rate, frequency, c.gainDb);

            for (int i = 0; i < 256; ++i)
            {
                const double left = random.nextDouble() - 0.5, right = std::sin (0.01 * (block * 256 + i));
                const auto y = both.process (tolva::StereoDouble (left, right));
                ASSERT_EQ (y[0], plain.processSample (0, left));
                ASSERT_EQ (y[1], plain.processSample (1, right));
            }
        }
    }
}
