#include "dsp/Biquad.h"

#include <gtest/gtest.h>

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
