// SPDX-License-Identifier: GPL-3.0-or-later
// Alias suppression through the whole processor: how far it lowers the aliasing, and that it leaves the
// in-band sound, the timing and the switches as they were.
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iostream>
#include <numeric>

namespace
{
using tolva::test::Chain;
using tolva::test::Signal;

constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** A processor as an offline render runs it: stereo, the program (or none), the factor (index 4 is 16x,
    through the render setting), suppression on or off, prepared at the rate. */
struct Render
{
    Render (int program, int oversamplingIndex, bool suppression, double rate = 48000.0) : chain (2, rate)
    {
        auto& p = chain.processor;
        if (program >= 0)
            p.setCurrentProgram (program);
        if (oversamplingIndex >= 4)
            p.setRenderOversampling (tolva::RenderOversampling::x16);
        else
            chain.with ("oversampling", (float) oversamplingIndex);
        p.setAntiAliasing (suppression);
        p.setNonRealtime (true);
    }

    Signal run (const Signal& input, int blockSize = 512)
    {
        chain.prepare();
        return chain.render (input, blockSize);
    }

    Chain chain;
};

/** A sine whose phase comes from the sample's place in its period, so it never drifts: `cycles` cycles in
    every `period` samples. */
Signal periodicSine (int length, int cycles, int period, float amplitude)
{
    auto signal = tolva::test::silence (2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto x = amplitude * (float) std::sin (twoPi * (double) (((long) i * cycles) % period) / (double) period);
        signal[0][(size_t) i] = signal[1][(size_t) i] = x;
    }
    return signal;
}

/** The power of the component `bin` cycles per `period` samples over x[start, start + length), length a
    multiple of the period (exact: the bins are orthogonal there). */
double binPower (const std::vector<float>& x, int start, int length, int bin, int period)
{
    double re = 0.0, im = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const auto phase = twoPi * (double) (((long) bin * n) % period) / (double) period;
        re += (double) x[(size_t) (start + n)] * std::cos (phase);
        im += (double) x[(size_t) (start + n)] * std::sin (phase);
    }
    re /= length;
    im /= length;
    return (bin == 0 || 2 * bin == period) ? re * re : 2.0 * (re * re + im * im);
}

double toDb (double power)
{
    return 10.0 * std::log10 (std::max (power, 1.0e-30));
}

/** The measure of `tolva aliasing`: a 7 kHz sine at -6 dBFS at 48 kHz, one second to settle, then the power
    of everything in the next half second that is neither DC nor a harmonic of 7 kHz, re the fundamental. */
double aliasingDb (int program, int oversamplingIndex, bool suppression)
{
    constexpr int period = 48, settle = 48000, analysed = 24000;
    Render render (program, oversamplingIndex, suppression);
    const auto output = render.run (periodicSine (settle + analysed, 7, period, 0.5011872f));
    const auto& x = output[0];

    double total = 0.0, harmonics = 0.0;
    for (int n = settle; n < settle + analysed; ++n)
        total += (double) x[(size_t) n] * x[(size_t) n];
    total /= analysed;
    for (int bin = 0; bin <= period / 2; bin += 7)
        harmonics += binPower (x, settle, analysed, bin, period);

    return toDb (std::max (0.0, total - harmonics)) - toDb (binPower (x, settle, analysed, 7, period));
}

const char* factorName (int index)
{
    static const char* names[] = { "1x", "2x", "4x", "8x", "16x" };
    return names[index];
}

const char* presetName (int program)
{
    return tolva::factoryPresets[program].name;
}

/** The largest step from one sample to the next in channel 0 from `from` on. */
float largestStep (const Signal& signal, int from)
{
    float largest = 0.0f;
    for (size_t i = (size_t) std::max (1, from); i < signal[0].size(); ++i)
        largest = std::max (largest, std::abs (signal[0][i] - signal[0][i - 1]));
    return largest;
}
} // namespace

TEST (AliasSuppression, MeetsTheAliasingTargetOfEveryFactor)
{
    struct Case { int index; double target; const char* what; };
    const Case cases[] = {
        { 1, -30.0, "2x: below what 8x gave without it" },
        { 2, -42.0, "4x, the live default" },
        { 3, -54.0, "8x" },
        { 4, -62.0, "16x, renders only" },
    };

    constexpr int fuzzPedal = 3;
    for (const auto& c : cases)
    {
        const auto off = aliasingDb (fuzzPedal, c.index, false);
        const auto on = aliasingDb (fuzzPedal, c.index, true);
        std::cout << "aliasing " << factorName (c.index) << ": off " << off << " dB, on " << on << " dB\n";
        EXPECT_LE (on, c.target) << c.what;
        EXPECT_LT (on, off - 10.0) << c.what;
    }

    // 1x has no oversampler to take up the suppression's delay: it stays plain, bit for bit.
    EXPECT_EQ (aliasingDb (fuzzPedal, 0, true), aliasingDb (fuzzPedal, 0, false)) << "1x stays plain";
}

TEST (AliasSuppression, EveryFactoryPresetAliasesAtLeastFifteenDecibelsLessAtFourTimes)
{
    for (int program = 0; program < tolva::numFactoryPresets; ++program)
    {
        const auto off = aliasingDb (program, 2, false);
        const auto on = aliasingDb (program, 2, true);
        std::cout << "preset " << presetName (program) << " at 4x: off " << off << " dB, on " << on << " dB\n";

        // Below -85 dB both ways the oversampling filters' own stop band sets the floor.
        if (off < -85.0 && on < -85.0)
            continue;

        EXPECT_LE (on, off - 15.0) << presetName (program);
    }
}

namespace
{
using tolva::test::SweepPoint;

/** Channel 0 of the small-signal sweep's render: drive 0 dB, heat 0, bias 0, no auto gain, with suppression on
    or off at the factor, with the mix. */
std::vector<float> render (const SweepPoint& point, int index, bool suppression, float mix)
{
    Render r (-1, index, suppression, point.rate);
    r.chain.with ("drive", 0.0f).with ("heat", 0.0f).with ("bias", 0.0f).with ("autoGain", 0.0f).with ("mix", mix);
    return r.run (point.input)[0];
}

const double sweepFrequencies[] = { 20.0, 50.0, 100.0, 1000.0, 5000.0, 10000.0, 14000.0, 16000.0, 18000.0, 19000.0, 20000.0 };
} // namespace

// At small signal the chain is all but linear, and suppression must leave its response where it was: within
// 0.25 dB of off to 20 kHz at 2x, 0.1 dB from 4x up.
TEST (AliasSuppression, KeepsTheSmallSignalResponseFlat)
{
    struct Case { int index; double tolerance; };
    const Case cases[] = { { 1, 0.25 }, { 2, 0.1 }, { 3, 0.1 }, { 4, 0.1 } };

    for (const double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            double worst = 0.0;

            for (const double frequency : sweepFrequencies)
            {
                const SweepPoint point (frequency, rate);
                const auto flat = point.level (render (point, c.index, true, 100.0f)) - point.level (render (point, c.index, false, 100.0f));
                worst = std::max (worst, std::abs (flat));
                EXPECT_LE (std::abs (flat), c.tolerance) << factorName (c.index) << " at " << rate << " Hz, " << frequency << " Hz";
            }

            std::cout << "flatness " << factorName (c.index) << " at " << rate << " Hz: worst " << worst << " dB\n";
        }
}

// At Mix 50 % dry and wet add up, and they must add up as a perfectly aligned pair would: the dry is the input
// delayed by the latency, the wet as it is in level, in the phase that the wet path's own filters at the host
// rate give it (low cut, high cut, DC blocker: the wet path at 1x, where nothing else sits in it) and delayed
// by the latency exactly. Were the suppressed wet path a fraction of a sample off anywhere in the band, they
// would comb. With suppression off the all-pass that makes the latency whole leans in the top octave, as in
// 1.0.0 (that path stays bit for bit as it was); its comb is shown beside.
TEST (AliasSuppression, MixFiftyAddsDryAndWetInPhaseAcrossTheBand)
{
    const int latencies[] = { 0, 49, 61, 65, 67 };

    for (const double rate : { 44100.0, 48000.0 })
    {
        double worstOn[5] {}, worstOff[5] {};

        for (const double frequency : sweepFrequencies)
        {
            const SweepPoint point (frequency, rate);
            const auto hostFilters = point.phasor (render (point, 0, false, 100.0f)) / point.phasor (point.input[0]);

            for (int index = 1; index <= 4; ++index)
                for (const bool suppression : { true, false })
                {
                    const auto dry = point.phasor (point.input[0], latencies[index]);
                    const auto wet = point.phasor (render (point, index, suppression, 100.0f));
                    const auto aligned = 0.5 * dry + 0.5 * std::abs (wet) * dry / std::abs (dry) * hostFilters / std::abs (hostFilters);
                    const auto comb = 20.0 * std::log10 (std::abs (point.phasor (render (point, index, suppression, 50.0f))) / std::abs (aligned));

                    auto& worst = suppression ? worstOn[index] : worstOff[index];
                    if (std::abs (comb) > std::abs (worst))
                        worst = comb;

                    if (suppression)
                    {
                        EXPECT_LE (std::abs (comb), 0.2) << factorName (index) << " at " << rate << " Hz, " << frequency << " Hz";
                    }
                }
        }

        for (int index = 1; index <= 4; ++index)
            std::cout << "Mix 50 % comb " << factorName (index) << " at " << rate << " Hz: on " << worstOn[index]
                      << " dB, off " << worstOff[index] << " dB\n";
    }
}

TEST (AliasSuppression, KeepsTheHarmonicsOfEveryFactoryPreset)
{
    // A 1 kHz tone at -6 dBFS, 48 kHz, made 997 Hz: then nothing that folds back (from the oversampled rate or
    // the host rate) lands on a harmonic, and over one second every component is a whole number of cycles,
    // so the harmonics are measured exactly and without what suppression removes.
    constexpr int period = 48000, settle = 48000, analysed = 48000, fundamentalHz = 997;
    const auto input = periodicSine (settle + analysed, fundamentalHz, period, 0.5011872f);
    // At 2x the top harmonics are left out: the compensation is made for the small-signal response, which
    // suppression drops by cos (w / 2); a harmonic that the curve makes of a low tone drops only by
    // sin (w / 2) / (w / 2), so at 2x it comes out up to 1.2 dB strong at 18 to 20 kHz, and no correction
    // can keep both within their tolerance up there.
    struct Case { int index; double tolerance; int highestHz; };
    const Case cases[] = { { 1, 1.0, 17500 }, { 2, 0.5, 20000 }, { 3, 0.5, 20000 } };

    for (const auto& c : cases)
    {
        double worst = 0.0;

        for (int program = 0; program < tolva::numFactoryPresets; ++program)
        {
            const auto harmonics = [&] (bool suppression)
            {
                Render render (program, c.index, suppression);
                const auto output = render.run (input);
                std::vector<double> db;
                const auto fundamental = toDb (binPower (output[0], settle, analysed, fundamentalHz, period));
                for (int k = 1; k <= 20; ++k)
                    db.push_back (toDb (binPower (output[0], settle, analysed, fundamentalHz * k, period)) - fundamental);
                return db;
            };

            const auto off = harmonics (false), on = harmonics (true);
            for (int k = 2; k <= 20; ++k)
            {
                const auto i = (size_t) k - 1;
                if (off[i] <= -80.0 || k * fundamentalHz > c.highestHz)
                    continue;

                worst = std::max (worst, std::abs (on[i] - off[i]));
                EXPECT_NEAR (on[i], off[i], c.tolerance) << presetName (program) << " at " << factorName (c.index)
                                                           << ", harmonic " << k << " (" << off[i] << " dBc)";
            }
        }

        std::cout << "harmonics at " << factorName (c.index) << ": worst deviation " << worst << " dB\n";
    }
}

// Where the suppressed curves fall back to the curve at the midpoint (inputs that stand still or barely
// move) the output must not step: every model, from silence up to full scale, DC steps, and inputs that
// sit still and then jump, against the plain path's largest step on the same input.
TEST (AliasSuppression, TheFallbackNeverClicks)
{
    const int length = 24000;
    struct Input { const char* what; std::function<float (int)> sample; };
    const Input inputs[] = {
        { "a 200 Hz sine swelling from silence to full scale",
          [] (int i) { return (float) i / 24000.0f * (float) std::sin (twoPi * 200.0 * i / 48000.0); } },
        { "DC steps", [] (int i) { return (float) ((i / 3000) % 5) * 0.25f - 0.5f; } },
        { "still, then a jump to a slow sine",
          [] (int i) { return i < 6000 ? 0.3f : 0.3f + 0.5f * (float) std::sin (twoPi * 3.0 * (i - 6000) / 48000.0); } },
        { "tiny moves around a level", [] (int i) { return 0.2f + 1.0e-6f * (float) ((i * 7919) % 13); } },
    };

    double worstRatio = 0.0;
    for (int model = 0; model < 5; ++model)
        for (const auto& input : inputs)
        {
            auto signal = tolva::test::silence (2, length);
            for (int i = 0; i < length; ++i)
                signal[0][(size_t) i] = signal[1][(size_t) i] = input.sample (i);

            const auto render = [&] (bool suppression)
            {
                Render r (-1, 2, suppression);
                r.chain.with ("model", (float) model).with ("drive", 18.0f).with ("autoGain", 0.0f);
                return r.run (signal);
            };

            const auto plain = largestStep (render (false), 200);
            const auto suppressed = largestStep (render (true), 200);
            worstRatio = std::max (worstRatio, (double) (suppressed / plain));
            EXPECT_LE (suppressed, 1.5f * plain) << "model " << model << ", " << input.what;
        }

    std::cout << "largest step, suppressed re plain: worst ratio " << worstRatio << "\n";
}

// Suppression on or off during playback: no step at the change, and once the change-over is done the output
// is what suppression set from the start gives.
TEST (AliasSuppression, TurningItOnOrOffWhilePlayingCrossFades)
{
    const auto input = tolva::test::sine (2, 48000, 997.0, 48000.0, 0.5f);

    for (const int program : { 0, 2, 3, 4 })
        for (const bool turnOn : { true, false })
        {
            SCOPED_TRACE (std::string (presetName (program)) + (turnOn ? ", turned on" : ", turned off"));
            // Without the auto gain, whose slow average remembers what came before the change.
            const auto steady = [&] (bool suppression)
            {
                Chain chain;
                chain.processor.setCurrentProgram (program);
                chain.with ("autoGain", 0.0f);
                chain.processor.setAntiAliasing (suppression);
                chain.prepare();
                return chain.render (input, 480);
            };

            Chain chain;
            chain.processor.setCurrentProgram (program);
            chain.with ("autoGain", 0.0f);
            chain.processor.setAntiAliasing (! turnOn);
            chain.prepare();
            const auto before = chain.render (tolva::test::slice (input, 0, 24000), 480);
            chain.processor.setAntiAliasing (turnOn);
            const auto after = chain.render (tolva::test::slice (input, 24000, 24000), 480);
            const auto changed = tolva::test::concatenate (before, after);

            const auto from = steady (! turnOn), to = steady (turnOn);
            const auto steadyStep = std::max (largestStep (from, 4800), largestStep (to, 4800));
            EXPECT_LE (largestStep (changed, 4800), 1.05f * steadyStep) << "no click at the change";

            // 2 x 61 samples of fill and 240 of fade at 4x and 48 kHz; the auto gain is the same either way.
            float worst = 0.0f;
            for (size_t i = 24000 + 600; i < changed[0].size(); ++i)
                worst = std::max (worst, std::abs (changed[0][i] - to[0][i]));
            EXPECT_LE (worst, 1.0e-3f) << "after the change-over the output is the new setting's";
        }
}

TEST (AliasSuppression, LeavesTheLatencyOfEveryFactor)
{
    const int expected[] = { 0, 49, 61, 65, 67 };
    for (int index = 0; index < 5; ++index)
    {
        Render render (-1, index, true);
        render.chain.prepare();
        EXPECT_EQ (render.chain.processor.getChainLatencySamples(), expected[index]) << factorName (index);
    }
}

namespace
{
using tolva::test::largestStepWithin;

/** Renders the input through the chain in host blocks of 512, setting one parameter where `at` begins. */
Signal renderChanging (Chain& chain, const Signal& input, int at, const char* id, float value)
{
    return tolva::test::renderChangingAt (chain, input, at, [&] { chain.with (id, value); });
}
} // namespace

// A model change with suppression on cross-fades over 12 ms as the plain curves do: around the change a sine
// steps no further from one sample to the next than the suppressed path steps on either model alone (the
// plain path is no measure here: its all-pass rounds the steepest edges of Fuzz and Fry by a few per cent,
// where the suppressed path is a pure delay to the top of the band), and 12 ms on
// (plus the oversampler's latency) the old model is gone: what is left of the difference from a render that
// had the new model all along is the DC blocker settling from the other history, a slow drift with nothing
// of the old curve's shape in it, soon gone.
TEST (AliasSuppression, AModelChangeCrossFadesWithoutAClick)
{
    struct Case { int from, to; bool compareAfter; const char* what; };
    const Case cases[] = {
        { 0, 3, false, "Tube to Fuzz (Fuzz's gate then opens over its own attack)" },
        { 2, 4, true, "Transistor to Fry" },
        { 4, 1, true, "Fry to Tape" },
        { 1, 2, true, "Tape to Transistor" },
    };

    const auto input = tolva::test::sine (2, 36000, 100.0, 48000.0, 0.9f);
    const int change = 24000 + 120; // near a peak of the 100 Hz sine, where the models differ most
    const int fadeOver = change + 576 + 61; // 12 ms at 48 kHz, and the latency at 4x
    const int soonAfter = change + 4800;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // With suppression on: the change, or one model all along.
        const auto render = [&] (int startModel, bool changing)
        {
            Chain chain;
            chain.with ("model", (float) startModel).with ("drive", 0.0f).with ("autoGain", 0.0f);
            chain.processor.setAntiAliasing (true);
            chain.prepare();
            return changing ? renderChanging (chain, input, change, "model", (float) c.to) : chain.render (input, 512);
        };

        // Either model alone, over the same samples: the steepest step the change may take without a click.
        const auto alone = render (c.to, false);
        const auto steady = std::max (largestStepWithin (render (c.from, false), change - 100, soonAfter),
                                      largestStepWithin (alone, change - 100, soonAfter));
        const auto changed = render (c.from, true);
        EXPECT_LE (largestStepWithin (changed, change - 100, soonAfter), 1.01f * steady) << "no click at the change";

        if (! c.compareAfter)
            continue;

        float drift = 0.0f, left = 0.0f;
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = (size_t) fadeOver; i < input[0].size(); ++i)
            {
                const auto difference = changed[channel][i] - alone[channel][i];
                drift = std::max (drift, std::abs (difference - (changed[channel][i - 1] - alone[channel][i - 1])));
                if (i >= (size_t) soonAfter)
                    left = std::max (left, std::abs (difference));
            }

        EXPECT_LE (drift, 1.0e-5f) << "12 ms on nothing of the old model's curve is left";
        EXPECT_LE (left, 1.0e-4f) << "100 ms on the output is the new model's alone";
    }
}

// A factor change while audio plays, with suppression on: the whole output dips to silence, the factor (and
// with it the suppression's compensation) changes there, and it comes back without a click; the latency is
// the new factor's. At 1x the curves are plain, so a change to or from 1x also changes the curves.
TEST (AliasSuppression, AFactorChangeDipsAndComesBackWithoutAClick)
{
    struct Case { int from, to; const char* what; };
    const Case cases[] = {
        { 2, 3, "4x to 8x" }, { 3, 1, "8x to 2x" }, { 1, 2, "2x to 4x" },
        { 2, 0, "4x to 1x: the curves become plain" }, { 0, 3, "1x to 8x: suppression starts at the switch" },
    };
    const int expectedLatency[] = { 0, 49, 61, 65, 67 };

    const auto input = tolva::test::sine (2, 48000, 220.0, 48000.0, 0.5f);
    const int change = 24000, settled = 24000 + 2400; // the dip is over well within 50 ms

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto makeChain = [] (Chain& chain, int index)
        {
            chain.with ("oversampling", (float) index).with ("autoGain", 0.0f);
            chain.processor.setAntiAliasing (true);
            chain.prepare();
        };

        const auto steadyStep = [&] (int index)
        {
            Chain steady;
            makeChain (steady, index);
            return largestStepWithin (steady.render (input), 12000, 48000);
        };

        Chain chain;
        makeChain (chain, c.from);
        const auto output = renderChanging (chain, input, change, "oversampling", (float) c.to);

        const auto steady = std::max (steadyStep (c.from), steadyStep (c.to));
        EXPECT_LE (largestStepWithin (output, change - 100, settled), 1.1f * steady) << "no click";

        double quietest = 1.0;
        for (int i = change; i + 48 <= settled; ++i)
            quietest = std::min (quietest, tolva::test::rms (output, i, i + 48));
        EXPECT_LT (quietest, 0.25 * tolva::test::rms (output, settled, 48000)) << "the output did dip to silence";
        EXPECT_GT (tolva::test::rms (output, settled, 48000), 0.5 * tolva::test::rms (output, 12000, change)) << "and came back";
        EXPECT_EQ (chain.processor.getChainLatencySamples(), expectedLatency[c.to]) << "the new factor's latency";
    }
}
