// SPDX-License-Identifier: GPL-3.0-or-later
// The alias-suppressed curves against long-double integrals of the curves as designed.
#include "dsp/Saturator.h"
#include "dsp/TransistorAntiderivative.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using tolva::Saturator;
using Real = long double;

/** The designed curves in long double (Fry's steps at the plain curve's own levels). */
Real curve (int model, Real u, float heat)
{
    const Real h = heat;
    switch (model)
    {
        case 0:
        {
            const Real k = u >= 0 ? 1 + 0.8L * h : 0.7L;
            const Real y = std::tanh (k * u) / k;
            return y + 0.18L * h * y * y;
        }
        case 1:
        {
            const Real v = (1 + 0.5L * h) * u;
            return v / std::sqrt (v * v + 1);
        }
        case 2:
        {
            if (std::fabs (u) > 40)
                return u > 0 ? 1 : -1;
            const Real p = (Real) (2.0f + 8.0f * heat);
            return u / std::pow (std::pow (std::fabs (u), p) + 1, 1 / p);
        }
        case 3:
        {
            const Real c = (1 + 2 * h) * u;
            const Real k = 0.15L + 0.35L * h;
            const Real a = k * std::fabs (c) + (1 - k) * c;
            return a >= 0 ? std::tanh (2 * a) : 0.45L * std::tanh (2 * a / 0.45L);
        }
        default:
        {
            const Real levels = (Real) std::exp2 (15.0f - 12.0f * heat);
            const Real b = ((1 + 3 * h) * u + 1) * 0.25L;
            const Real tri = 1 - 4 * std::fabs (b - std::floor (b) - 0.5L);
            return std::round (tri * levels) / levels;
        }
    }
}

/** The integral of a curve that has flattened out (|u| >= 50 in u, where Tube, Fuzz and Transistor are
    constant to far below 1e-17) from a to b on one side; Tape by its asymptotic series in v. */
Real flatIntegral (int model, Real a, Real b, float heat)
{
    if (model != 1)
        return curve (model, 0.5L * (a + b), heat) * (b - a);

    const Real g = 1 + 0.5L * (Real) heat;
    const auto primitive = [g] (Real u)
    {
        const Real v = g * u;
        const Real sign = v < 0 ? -1 : 1;
        return sign * (v + 1 / (2 * v) - 1 / (8 * v * v * v) + 1 / (16 * v * v * v * v * v)) / g;
    };
    return primitive (b) - primitive (a);
}

/** The integral of the curve over [a, b] by composite Gauss-Legendre on pieces that split at 0, at +-50
    (beyond which the curve is flat) and, for Fry, at every step, so each piece is smooth. */
Real integral (int model, Real a, Real b, float heat)
{
    if (b < a)
        return -integral (model, b, a, heat);

    if (model == 4)
    {
        // Whole periods of the fold integrate to 0: only what is left of the last one counts.
        const Real g = 1 + 3 * (Real) heat, period = 4 / g;
        b -= std::floor ((b - a) / period) * period;
    }
    else
    {
        constexpr Real flat = 50;
        if (b <= -flat || a >= flat)
            return flatIntegral (model, a, b, heat);
        if (a < -flat)
            return flatIntegral (model, a, -flat, heat) + integral (model, -flat, b, heat);
        if (b > flat)
            return integral (model, a, flat, heat) + flatIntegral (model, flat, b, heat);
    }

    std::vector<Real> cuts { a, b };
    if (a < 0 && b > 0)
        cuts.push_back (0);

    if (model == 4)
    {
        // The steps lie where L tri crosses a half; tri rises over the first half of each period, falls over the second.
        const Real levels = (Real) std::exp2 (15.0f - 12.0f * heat), g = 1 + 3 * (Real) heat;
        const auto toU = [&] (Real bb) { return (4 * bb - 1) / g; };
        for (Real period = std::floor ((g * a + 1) / 4); period <= (g * b + 1) / 4; ++period)
        {
            cuts.push_back (toU (period + 0.5L));
            for (Real j = -std::floor (levels) - 1; j <= std::floor (levels) + 1; ++j)
            {
                const Real tri = (j + 0.5L) / levels;
                if (std::fabs (tri) > 1)
                    continue;
                cuts.push_back (toU (period + (tri + 1) / 4));
                cuts.push_back (toU (period + (3 - tri) / 4));
            }
        }
    }

    std::sort (cuts.begin(), cuts.end());
    static const Real x[] = { -0.9061798459386640L, -0.5384693101056831L, 0.0L, 0.5384693101056831L, 0.9061798459386640L };
    static const Real w[] = { 0.2369268850561891L, 0.4786286704993665L, 0.5688888888888889L, 0.4786286704993665L, 0.2369268850561891L };
    Real sum = 0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
    {
        const Real p = std::max (a, cuts[i]), q = std::min (b, cuts[i + 1]);
        if (q <= p)
            continue;
        const int pieces = model == 4 ? 1 : std::max (8, (int) std::min ((Real) 4000, (q - p) * 64));
        for (int k = 0; k < pieces; ++k)
        {
            const Real s = p + (q - p) * k / pieces, t = p + (q - p) * (k + 1) / pieces;
            for (int j = 0; j < 5; ++j)
                sum += w[j] * (t - s) / 2 * curve (model, (s + t) / 2 + (t - s) / 2 * x[j], heat);
        }
    }
    return sum;
}

/** The average of the curve over the step from a to b (the curve itself where they are equal). */
Real average (int model, Real a, Real b, float heat)
{
    return a == b ? curve (model, a, heat) : integral (model, a, b, heat) / (b - a);
}

/** Steps over the whole input range up to the input limit: small and large steps at small and large
    levels, both signs, across zero. */
std::vector<std::pair<float, float>> steps()
{
    std::vector<std::pair<float, float>> result;
    juce::Random random (17);
    for (int i = 0; i < 250; ++i)
    {
        const float level = std::pow (10.0f, -4.0f + 10.0f * random.nextFloat()) * (random.nextBool() ? 1.0f : -1.0f);
        const float step = std::pow (10.0f, -7.0f + 9.0f * random.nextFloat()) * (random.nextBool() ? 1.0f : -1.0f);
        result.push_back ({ level, level + step * std::max (1.0f, std::abs (level) * 1.0e-3f) });
    }
    for (const float a : { -3.0f, -1.0f, -0.2f, 0.0f, 0.05f, 0.9f, 2.5f })
        for (const float d : { 1.0e-7f, 3.0e-5f, 0.01f, 0.3f, 2.0f })
            result.push_back ({ a, a + d });
    result.push_back ({ -1.0e6f, 1.0e6f });
    result.push_back ({ 1.0e6f, 999999.9375f });
    return result;
}
} // namespace

TEST (SaturatorSuppression, EachAntiderivativeIsTheIntegralOfItsCurve)
{
    struct Case { int model; float heat; const char* what; };
    const Case cases[] = {
        { 0, 0.0f, "Tube, no heat" }, { 0, 1.0f, "Tube, full heat: asymmetric slopes and the square term" },
        { 1, 0.5f, "Tape" },
        { 2, 0.0f, "Transistor, softest knee" }, { 2, 0.37f, "Transistor between table rows" }, { 2, 1.0f, "Transistor, p = 10" },
        { 3, 0.0f, "Fuzz" }, { 3, 1.0f, "Fuzz at full heat: the negative side flat" },
        { 4, 0.0f, "Fry, finest steps" }, { 4, 1.0f, "Fry, eight levels" },
    };
    const float points[] = { -60.0f, -7.5f, -1.3f, -0.4f, 0.0f, 0.02f, 0.77f, 1.0f, 3.3f, 41.0f };

    for (const auto& c : cases)
        for (const float a : points)
            for (const float b : points)
                if (a < b)
                {
                    const auto expected = integral (c.model, a, b, c.heat);
                    const auto got = Saturator::antiderivative (c.model, b, c.heat) - Saturator::antiderivative (c.model, a, c.heat);
                    EXPECT_NEAR ((double) got, (double) expected, 1.0e-7 * std::max (1.0, (double) (b - a)))
                        << c.what << " from " << a << " to " << b;
                }
}

// Within 1e-6 of full scale, at small and large steps, up to the input limit: the difference of the
// antiderivatives must not lose its precision where F is large and the step small.
TEST (SaturatorSuppression, EachModelsAverageMatchesAHighPrecisionIntegralOverTheStep)
{
    const auto cases = steps();
    for (int model = 0; model < 5; ++model)
        for (const float heat : { 0.0f, 0.35f, 0.6f, 1.0f })
            for (const float bias : { 0.0f, 0.3f })
            {
                double worst = 0.0;
                for (const auto& [x0, x1] : cases)
                {
                    // The curve sees u = x + bias / 2, in float as the audio path forms it.
                    const float u0 = x0 + 0.5f * bias, u1 = x1 + 0.5f * bias;
                    const auto expected = (double) average (model, u0, u1, heat);
                    const auto error = std::abs ((double) Saturator::averageOverStep (model, x0, x1, heat, bias) - expected);
                    if (error > 1.0e-6 && worst <= 1.0e-6)
                        ADD_FAILURE() << "first miss at " << x0 << " .. " << x1 << ": " << error;
                    worst = std::max (worst, error);
                }
                EXPECT_LE (worst, 1.0e-6) << "model " << model << ", heat " << heat << ", bias " << bias;
            }
}

TEST (SaturatorSuppression, EqualAndNearlyEqualInputsFallBackToTheCurveWithoutAStep)
{
    struct Case { int model; float x, heat; const char* what; };
    const Case cases[] = {
        { 0, 0.4f, 0.7f, "Tube" }, { 2, 1.01f, 1.0f, "Transistor at the knee" }, { 3, -0.03f, 0.5f, "Fuzz's negative side" },
        { 3, 0.0f, 0.5f, "Fuzz at its kink" }, { 4, 0.333f, 0.2f, "Fry" }, { 1, 2.0f, 0.3f, "Tape (no fallback needed)" },
        { 0, 1.0e6f, 0.4f, "Tube at the input limit" },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (Saturator::averageOverStep (c.model, c.x, c.x, c.heat, 0.0f), Saturator::transfer (c.model, c.x, c.heat, 0.0f),
                     2.0e-7f) << c.what << ": equal inputs give the curve";

        // Across the threshold, from one float step to steps well above it, the value moves smoothly.
        float previous = Saturator::averageOverStep (c.model, c.x, c.x, c.heat, 0.0f);
        float x1 = c.x;
        for (int i = 0; i < 60; ++i)
        {
            x1 = std::nextafter (x1, 1.0e30f) + std::abs (x1 - c.x) * 0.3f;
            const float value = Saturator::averageOverStep (c.model, c.x, x1, c.heat, 0.0f);
            const auto expected = (double) average (c.model, c.x, x1, c.heat);
            ASSERT_NEAR (value, expected, 1.0e-6) << c.what << ", step " << x1 - c.x;
            EXPECT_LE (std::abs (value - previous), 1.0e-6f + 2.0f * std::abs (x1 - c.x)) << c.what << ": no jump at the threshold";
            previous = value;
            if (x1 - c.x > 1.0e-3f)
                break;
        }
    }
}

// The Transistor's antiderivative is a table: its slope must stay within 5e-7 of the curve everywhere,
// between rows of p and between knots of s, or the averages would carry the table's error.
TEST (SaturatorSuppression, TheTransistorTableKeepsItsErrorBound)
{
    tolva::TransistorAntiderivative::build();
    double worst = 0.0;
    for (int j = 0; j <= 160; ++j)
    {
        const double p = std::min (10.0, 2.0 + 8.0 * j / 160.0 + (j % 3) * 0.013);
        for (double s = 0.0; s < 41.0; s += 0.00377)
        {
            const double h = 1.0e-6;
            const double slope = (tolva::TransistorAntiderivative::remainder (s + h, p)
                                  - tolva::TransistorAntiderivative::remainder (s, p)) / h + 1.0;
            worst = std::max (worst, std::abs (slope - tolva::TransistorAntiderivative::curve (s + 0.5 * h, p)));
        }
    }
    std::cout << "Transistor table: worst slope error " << worst << "\n";
    EXPECT_LE (worst, 5.0e-7);

    // A filled row gives the same numbers as the table.
    tolva::TransistorAntiderivative::Row row;
    tolva::TransistorAntiderivative::fillRow (row, 6.3);
    for (double s = 0.0; s < 45.0; s += 0.0911)
        ASSERT_EQ (tolva::TransistorAntiderivative::remainder (row, s), tolva::TransistorAntiderivative::remainder (s, 6.3)) << s;
}

// With their memory around them the suppressed curves stay bounded for any input: no NaN, no runaway,
// in every model, with drive, heat and bias ramping, on inputs up to the input limit.
TEST (SaturatorSuppression, StaysFiniteAndBoundedForAnyInput)
{
    juce::Random random (3);
    for (int model = 0; model < 5; ++model)
    {
        Saturator saturator;
        saturator.prepare (192000.0, 4);
        saturator.setParameters (48.0f, 1.0f, 1.0f, true);
        saturator.setModel (model);
        saturator.reset();

        std::vector<float> samples (8192);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / 700) % 2 == 0 ? 1.0e6f * (2.0f * random.nextFloat() - 1.0f) : 1.0e-9f * (float) (i % 5);

        for (int pass = 0; pass < 4; ++pass)
        {
            saturator.setParameters (pass % 2 == 0 ? 0.0f : 48.0f, pass * 0.3f, -0.9f + pass * 0.6f, false);
            auto block = samples;
            float* channels[] = { block.data() };
            juce::dsp::AudioBlock<float> audio (channels, 1, block.size());
            saturator.process (audio, Saturator::Curves::suppressed, nullptr);

            for (const auto y : block)
                ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 4.0f) << "model " << model << ", pass " << pass << ": " << y;
        }
    }
}

// The suppressed curves and the plain ones run from the same smoothers and model fade; with both at once
// each must be what it is alone.
TEST (SaturatorSuppression, BothAtOnceGiveWhatEachGivesAlone)
{
    for (int model = 0; model < 5; ++model)
    {
        const auto make = [model]
        {
            Saturator s;
            s.prepare (96000.0, 2);
            s.setParameters (12.0f, 0.5f, 0.2f, true);
            s.setModel (model);
            s.reset();
            s.setModel ((model + 2) % 5); // a model fade runs too
            return s;
        };

        std::vector<float> input (3000);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.7f * (float) std::sin (0.031 * (double) i);

        auto plainAlone = input, suppressedAlone = input, both = input, second = input;
        const auto run = [] (Saturator& s, std::vector<float>& x, Saturator::Curves curves, std::vector<float>* other)
        {
            float* channels[] = { x.data() };
            float* otherChannels[] = { other != nullptr ? other->data() : nullptr };
            juce::dsp::AudioBlock<float> block (channels, 1, x.size()), otherBlock (otherChannels, 1, x.size());
            s.process (block, curves, other != nullptr ? &otherBlock : nullptr);
        };

        auto a = make(), b = make(), c = make();
        run (a, plainAlone, Saturator::Curves::plain, nullptr);
        run (b, suppressedAlone, Saturator::Curves::suppressed, nullptr);
        run (c, both, Saturator::Curves::both, &second);

        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_EQ (both[i], plainAlone[i]) << "model " << model << ", sample " << i;
            ASSERT_EQ (second[i], suppressedAlone[i]) << "model " << model << ", sample " << i;
        }
    }
}

// The suppressed curves run in vectors of double lanes (four with AVX2, two with SSE2) and on a scalar twin
// one sample at a time: every width must give the twin's numbers exactly, for every model, both channels,
// steady and moving heat (the Transistor's combined row and its per-lane table), a model fade, blocks that
// end inside a vector, and steps that fall back to the curve in one lane of a vector while its neighbours
// do not.
TEST (SaturatorSuppression, EveryWidthGivesTheScalarTwinsNumbers)
{
    constexpr int length = 2500;
    constexpr double twoPi = 6.283185307179586476925286766559;
    std::vector<float> noise[2];
    juce::Random random (5);
    for (auto& channel : noise)
        for (int i = 0; i < length; ++i)
            channel.push_back (2.0f * random.nextFloat() - 1.0f);

    struct Signal { const char* what; std::function<float (int channel, int i)> sample; };
    const Signal signals[] = {
        { "a sine swelling from silence, the channels apart",
          [] (int c, int i) { return (float) i / length * (float) std::sin (twoPi * (0.013 + 0.004 * c) * i); } },
        { "noise at full scale", [&noise] (int c, int i) { return noise[c][(size_t) i]; } },
        { "every fourth sample held, so the third lane of a vector falls back alone",
          [] (int c, int i) { const int n = i % 4 == 2 ? i - 1 : i; return 0.8f * (float) std::sin (twoPi * 0.021 * n + c); } },
        { "standing still, then a step, then a slow ramp",
          [] (int c, int i) { return i < 700 ? 0.25f * (float) c : i < 1400 ? -0.6f : -0.6f + 1.0e-6f * (float) (i - 1400); } },
        { "inputs up to the input limit", [] (int c, int i) { return 1.0e6f * (float) std::sin (0.37 * i + c); } },
        // Steps of a float step or two where F is large: the division magnifies the last bits of the doubles,
        // so a multiply and add fused in one path and not in the other would show here.
        { "creeping up a float step at a time", [] (int c, int i) { return 0.3f + 0.1f * c + 3.0e-8f * (float) i; } },
    };

    struct Setting { float heatFrom, heatTo, bias; int fadeTo; const char* what; };
    const Setting settings[] = {
        { 0.37f, 0.37f, 0.0f, -1, "heat standing still" },
        { 0.0f, 1.0f, 0.3f, -1, "heat moving the whole way, biased" },
        { 1.0f, 1.0f, -0.4f, -1, "full heat" },
        { 0.6f, 0.6f, 0.1f, 2, "a fade to the Transistor" },
    };

    // The block sizes: ends inside vectors and inside runs, and single samples.
    const int blocks[] = { 700, 1, 3, 333, 64, 5, 1394 };

    const auto render = [&] (int model, const Signal& signal, const Setting& setting)
    {
        Saturator saturator;
        saturator.prepare (192000.0, 4);
        saturator.setParameters (18.0f, setting.heatFrom, setting.bias, true);
        saturator.setModel (model);
        saturator.reset();
        saturator.setParameters (18.0f, setting.heatTo, setting.bias, false);
        if (setting.fadeTo >= 0)
            saturator.setModel (setting.fadeTo);

        std::vector<float> left (length), right (length);
        for (int i = 0; i < length; ++i)
        {
            left[(size_t) i] = signal.sample (0, i);
            right[(size_t) i] = signal.sample (1, i);
        }

        int start = 0;
        for (int k = 0; start < length; ++k)
        {
            const int n = std::min (blocks[k % (int) std::size (blocks)], length - start);
            float* channels[] = { left.data() + start, right.data() + start };
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
            saturator.process (block, Saturator::Curves::suppressed, nullptr);
            start += n;
        }

        left.insert (left.end(), right.begin(), right.end());
        return left;
    };

    struct Restore
    {
        ~Restore()
        {
            Saturator::useScalarTwin (false);
            Saturator::allowWideVectors (true);
        }
    } restore;

    for (int model = 0; model < 5; ++model)
        for (const auto& signal : signals)
            for (const auto& setting : settings)
            {
                SCOPED_TRACE (std::string ("model ") + std::to_string (model) + ", " + signal.what + ", " + setting.what);

                Saturator::useScalarTwin (true);
                const auto twin = render (model, signal, setting);
                Saturator::useScalarTwin (false);

                for (const bool wide : { false, true })
                {
                    Saturator::allowWideVectors (wide);
                    const auto vectors = render (model, signal, setting);

                    for (size_t i = 0; i < twin.size(); ++i)
                    {
                        ASSERT_TRUE (std::isfinite (twin[i])) << "sample " << i % length;
                        ASSERT_EQ (vectors[i], twin[i]) << (wide ? "widest" : "SSE2") << ", channel " << i / length
                                                        << ", sample " << i % length;
                    }
                }
            }
}
