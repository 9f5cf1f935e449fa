// SPDX-License-Identifier: GPL-3.0-or-later
// Bands and stereo through the whole processor: the bands add up with no colour and no comb, they keep
// to themselves, M/S saturates mid and side, every change while playing is smooth, and the auto gain works
// per band.
#include "ChainTestSupport.h"

#include "dsp/Crossover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iostream>
#include <cstring>
#include <numeric>

namespace
{
using tolva::test::Chain;
using tolva::test::Signal;

constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr int latencies[] = { 0, 49, 61, 65, 67 };

void setBand (Chain& chain, const char* id, float value)
{
    auto* parameter = chain.processor.bandParameters.find (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Sets "bandNKey" for every band. */
void setEveryBand (Chain& chain, const char* key, float value)
{
    for (int b = 1; b <= 3; ++b)
        setBand (chain, ("band" + juce::String (b) + key).toRawUTF8(), value);
}

/** A chain at the factor (index 4: 16x, as an offline render runs it), with suppression on or off, no auto
    gain unless asked, prepared later. */
struct BandChain : Chain
{
    BandChain (double sampleRate, int index, bool suppression) : Chain (2, sampleRate)
    {
        if (index >= 4)
            processor.setRenderOversampling (tolva::RenderOversampling::x16);
        else
            with ("oversampling", (float) index);
        processor.setAntiAliasing (suppression);
        processor.setNonRealtime (true);
        with ("autoGain", 0.0f);
    }

    BandChain& bands (int count, float f1 = 200.0f, float f2 = 3000.0f)
    {
        setBand (*this, "bands", (float) (count - 1));
        setBand (*this, "crossover1", f1);
        setBand (*this, "crossover2", f2);
        return *this;
    }
};

/** A point of the sweep, settled longer than the default: the crossovers' low bands take a while. */
struct SweepPoint : tolva::test::SweepPoint
{
    SweepPoint (double f, double r) : tolva::test::SweepPoint (f, r, 24000, 8192) {}
};

const double sweepFrequencies[] = { 20.0, 40.0, 100.0, 199.0, 1000.0, 3001.0, 7000.0, 12000.0, 16000.0, 19000.0, 20000.0 };

/** The chain at its linear point: drive 0 dB, heat 0, bias 0, Tube; the single-band chain as the reference. */
std::vector<float> linearRender (const SweepPoint& point, int index, bool suppression, int numBands, bool saturateOff,
                                 float mix = 100.0f)
{
    BandChain chain (point.rate, index, suppression);
    chain.with ("drive", 0.0f).with ("heat", 0.0f).with ("bias", 0.0f).with ("mix", mix);
    if (numBands > 1)
        chain.bands (numBands);
    if (saturateOff)
        setEveryBand (chain, "Saturate", 0.0f);
    chain.prepare();
    return chain.render (point.input)[0];
}

/** The power of the component of `frequency` over x[start, start + length). */
double powerAt (const std::vector<float>& x, int start, int length, double frequency, double rate)
{
    const auto a = tolva::test::amplitudeAt (x, start, length, frequency, rate);
    return a * a / 2.0;
}

double toDb (double power) { return 10.0 * std::log10 (std::max (power, 1.0e-30)); }

Signal twoTones (int length, double f1, double f2, float amplitude, double rate)
{
    auto a = tolva::test::sine (2, length, f1, rate, amplitude);
    const auto b = tolva::test::sine (2, length, f2, rate, amplitude);
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            a[c][i] += b[c][i];
    return a;
}

Signal difference (const Signal& a, const Signal& b)
{
    auto result = a;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            result[c][i] -= b[c][i];
    return result;
}
} // namespace

// With nothing saturating, the bands add up to an all-pass of what the single-band chain gives: the output's
// magnitude is the single-band chain's (the input's, but for the chain's own filters) within 0.05 dB, at
// every rate and factor, whether every band's Saturate is off or each band runs at the linear point.
class BandsAtRate : public ::testing::TestWithParam<double>
{
};

TEST_P (BandsAtRate, AddUpWithNoColourAtEveryFactor)
{
    const double rate = GetParam();
    for (int index = 0; index <= 4; ++index)
        for (const bool suppression : { true, false })
        {
            double worst = 0.0;
            for (const double frequency : sweepFrequencies)
            {
                const SweepPoint point (frequency, rate);
                const auto reference = point.level (linearRender (point, index, suppression, 1, false));

                for (const int numBands : { 2, 3 })
                    for (const bool saturateOff : { true, false })
                    {
                        const auto deviation = point.level (linearRender (point, index, suppression, numBands, saturateOff)) - reference;
                        worst = std::max (worst, std::abs (deviation));
                        EXPECT_LE (std::abs (deviation), 0.05)
                            << numBands << " bands, " << (saturateOff ? "Saturate off" : "linear") << ", index " << index
                            << (suppression ? " suppressed" : " plain") << " at " << rate << " Hz, " << frequency << " Hz";
                    }
            }

            std::cout << "bands flatness at " << rate << " Hz, index " << index << (suppression ? " on" : " off")
                      << ": worst " << worst << " dB\n";
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, BandsAtRate, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const auto& rate) { return std::to_string ((int) rate.param); });

// The dry part of Mix passes the same all-pass as the bands' sum, so at Mix 50 % dry and wet add up as they do
// with one band: within 0.1 dB of the single-band chain at every factor.
TEST (Bands, MixFiftyNeverCombs)
{
    for (const double rate : { 44100.0, 48000.0 })
        for (int index = 0; index <= 4; ++index)
            for (const bool suppression : { true, false })
            {
                double worst = 0.0;
                for (const double frequency : sweepFrequencies)
                {
                    const SweepPoint point (frequency, rate);
                    const auto reference = point.level (linearRender (point, index, suppression, 1, false, 50.0f));

                    for (const int numBands : { 2, 3 })
                    {
                        const auto deviation = point.level (linearRender (point, index, suppression, numBands, true, 50.0f)) - reference;
                        worst = std::max (worst, std::abs (deviation));
                        EXPECT_LE (std::abs (deviation), 0.1) << numBands << " bands, index " << index << " at " << rate << " Hz, "
                                                              << frequency << " Hz";
                    }
                }

                std::cout << "bands Mix 50 % against one band at " << rate << " Hz, index " << index
                          << (suppression ? " on" : " off") << ": worst " << worst << " dB\n";
            }
}

// With more than one band, Mix 0 is the crossovers' all-pass of the input, delayed by the latency; a finished
// bypass is the delayed input itself, bit for bit; the latency is the factor's at every band count.
TEST (Bands, MixZeroIsTheAllPassAndBypassTheDelayedInput)
{
    const double rate = 48000.0;
    const auto input = tolva::test::noise (2, 24000, 0.5f, 7);

    for (const int numBands : { 1, 2, 3 })
        for (int index = 0; index <= 4; ++index)
        {
            BandChain chain (rate, index, true);
            chain.with ("mix", 0.0f).with ("drive", 36.0f);
            chain.bands (numBands, 150.0f, 5000.0f);
            chain.prepare();
            EXPECT_EQ (chain.processor.getLatencySamples(), latencies[index]) << numBands << " bands";

            const auto output = chain.render (input);

            // The all-pass the bands add up to, on the input, delayed.
            tolva::Crossover crossover;
            crossover.setTargets (150.0f, 5000.0f);
            crossover.prepare (rate);
            auto expected = tolva::test::delayed (input, latencies[index]);
            for (size_t i = 0; i < expected[0].size(); ++i)
            {
                const auto x = tolva::StereoDouble::fromFloats (&expected[0][i], &expected[1][i]);
                const auto passed = crossover.dryPass (x, numBands >= 2, numBands == 3);
                (numBands == 1 ? passed.one : numBands == 2 ? passed.two : passed.three).toFloats (&expected[0][i], &expected[1][i]);
            }

            float worst = 0.0f;
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < input[0].size(); ++i)
                    worst = std::max (worst, std::abs (output[c][i] - expected[c][i]));
            EXPECT_LE (worst, 1.0e-6f) << numBands << " bands, index " << index;

            // Bypassed, once its 20 ms fade is over, the output is the input of latency samples earlier.
            chain.with ("bypass", 1.0f);
            const auto twice = tolva::test::concatenate (input, input);
            const auto bypassed = chain.render (twice);
            const auto expectedTail = tolva::test::delayed (twice, latencies[index]);
            EXPECT_EQ (tolva::test::countDifferences (bypassed, expectedTail, (int) input[0].size()), 0)
                << numBands << " bands, index " << index << ": bypass is the delayed input, bit for bit";
        }
}

// Three bands at 200 Hz and 3 kHz, tones at 100 Hz and 6 kHz, -12 dBFS each, Drive 30 dB. With only the low band
// saturating, the 6 kHz tone gains no harmonic above -80 dBc, and nothing of the one tone's saturation meets
// the other (no intermodulation): what the two tones give together is what each gives alone, added, within
// -80 dBc. With only the high band saturating the same holds for the 100 Hz tone.
TEST (Bands, EachBandKeepsToItself)
{
    const double rate = 48000.0;
    const int settle = 24000, window = 48000; // 1 Hz bins: both tones and all their products sit on bins
    const float amplitude = 0.2511886f;       // -12 dBFS

    struct Case { int saturating; double clean, other; const char* what; };
    const Case cases[] = { { 1, 6000.0, 100.0, "only the low band saturates" }, { 3, 100.0, 6000.0, "only the high band saturates" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto render = [&] (const Signal& input)
        {
            BandChain chain (rate, 2, true);
            chain.with ("drive", 30.0f).with ("model", 2.0f).with ("heat", 70.0f);
            chain.bands (3, 200.0f, 3000.0f);
            setEveryBand (chain, "Saturate", 0.0f);
            setBand (chain, ("band" + juce::String (c.saturating) + "Saturate").toRawUTF8(), 1.0f);
            chain.prepare();
            return chain.render (input);
        };

        const auto both = render (twoTones (settle + window, 100.0, 6000.0, amplitude, rate));
        const auto cleanAlone = render (tolva::test::sine (2, settle + window, c.clean, rate, amplitude));
        const auto otherAlone = render (tolva::test::sine (2, settle + window, c.other, rate, amplitude));
        const auto reference = powerAt (cleanAlone[0], settle, window, c.clean, rate);

        // The clean tone's own harmonics.
        double worstHarmonic = -400.0;
        for (int k = 2; k * c.clean < 23000.0; ++k)
            worstHarmonic = std::max (worstHarmonic, toDb (powerAt (cleanAlone[0], settle, window, k * c.clean, rate)) - toDb (reference));
        EXPECT_LT (worstHarmonic, -80.0);

        // What the two give together beyond each alone, at every bin: intermodulation.
        const auto together = difference (difference (both, cleanAlone), otherAlone);
        double worstProduct = -400.0, worstAt = 0.0;
        for (double f = 10.0; f < 23000.0; f += 10.0)
        {
            const auto level = toDb (powerAt (together[0], settle, window, f, rate)) - toDb (reference);
            if (level > worstProduct)
            {
                worstProduct = level;
                worstAt = f;
            }
        }
        EXPECT_LT (worstProduct, -80.0) << "at " << worstAt << " Hz";
        std::cout << "isolation, " << c.what << ": harmonics " << worstHarmonic << " dBc, intermodulation " << worstProduct
                  << " dBc (at " << worstAt << " Hz)\n";
    }
}

// In M/S the saturation works on mid = (L + R) / 2 and side = (L - R) / 2 and decodes after: the chain in M/S
// on (L, R) gives what the chain in L/R gives on (mid, side), decoded. Focus -100 % leaves the mid clean, so a
// mono signal on a stereo track (L = R) passes with no harmonic; Focus +100 % leaves the side clean.
TEST (Stereo, MidSideSaturatesMidAndSideAndFocusLeavesOneClean)
{
    const double rate = 48000.0;
    const int length = 36000;
    auto input = tolva::test::sine (2, length, 220.0, rate, 0.4f);
    const auto other = tolva::test::sine (1, length, 330.0, rate, 0.25f);
    for (int i = 0; i < length; ++i)
        input[1][(size_t) i] = 0.3f * input[1][(size_t) i] + other[0][(size_t) i];

    const auto configure = [] (Chain& chain, bool midSide, float focus, int numBands)
    {
        chain.with ("drive", 24.0f).with ("model", 3.0f).with ("bias", 20.0f).with ("autoGain", 0.0f);
        setBand (chain, "stereo", midSide ? 1.0f : 0.0f);
        setBand (chain, "focus", focus);
        if (numBands > 1)
        {
            setBand (chain, "bands", (float) (numBands - 1));
            setBand (chain, "band2Drive", 6.0f);
        }
    };

    for (const int numBands : { 1, 3 })
    {
        Chain midSide;
        configure (midSide, true, 0.0f, numBands);
        midSide.prepare();
        const auto encodedOut = midSide.render (input);

        auto encoded = input;
        for (int i = 0; i < length; ++i)
        {
            encoded[0][(size_t) i] = (input[0][(size_t) i] + input[1][(size_t) i]) * 0.5f;
            encoded[1][(size_t) i] = (input[0][(size_t) i] - input[1][(size_t) i]) * 0.5f;
        }
        Chain leftRight;
        configure (leftRight, false, 0.0f, numBands);
        leftRight.prepare();
        const auto plainOut = leftRight.render (encoded);

        float worst = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            worst = std::max (worst, std::abs (encodedOut[0][(size_t) i] - (plainOut[0][(size_t) i] + plainOut[1][(size_t) i])));
            worst = std::max (worst, std::abs (encodedOut[1][(size_t) i] - (plainOut[0][(size_t) i] - plainOut[1][(size_t) i])));
        }
        EXPECT_LE (worst, 2.0e-4f) << numBands << " bands: M/S is the L/R chain on mid and side, decoded";
        EXPECT_GT (tolva::test::rms (difference (encodedOut, leftRight.render (input)), 12000, length), 0.01)
            << "and not the L/R chain on L and R";
    }

    // Focus -100 %: the mid passes clean; a mono signal gains no harmonic. +100 %: the side passes clean.
    struct Case { float focus; bool mono; const char* what; };
    for (const auto& c : { Case { -100.0f, true, "a mono signal with Focus -100 %" }, Case { 100.0f, false, "a side-only signal with Focus +100 %" } })
    {
        auto tone = tolva::test::sine (2, 48000 + 24000, 1000.0, rate, 0.5f);
        if (! c.mono)
            for (auto& x : tone[1])
                x = -x;

        Chain chain;
        configure (chain, true, c.focus, 1);
        chain.with ("bias", 20.0f);
        chain.prepare();
        const auto output = chain.render (tone);
        const auto fundamental = powerAt (output[0], 24000, 48000, 1000.0, rate);
        double worst = -400.0;
        for (int k = 2; k * 1000.0 < 23000.0; ++k)
            worst = std::max (worst, toDb (powerAt (output[0], 24000, 48000, k * 1000.0, rate)) - toDb (fundamental));
        EXPECT_LT (worst, -100.0) << c.what;
        EXPECT_NEAR (toDb (fundamental), toDb (0.125), 0.5) << c.what << " keeps its level";
    }
}

namespace
{
/** Three tones at -18 dBFS, one in each band of a 200 Hz / 3 kHz split (two octaves from each crossover), on
    both channels, the right one a little lower. */
constexpr double lowTone = 50.0, middleTone = 1000.0, highTone = 12000.0;

Signal threeTones (int length, double rate)
{
    auto signal = tolva::test::silence (2, length);
    for (const double f : { lowTone, middleTone, highTone })
    {
        const auto tone = tolva::test::sine (2, length, f, rate, 0.125f);
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < signal[c].size(); ++i)
                signal[c][i] += (c == 0 ? 1.0f : 0.8f) * tone[c][i];
    }
    return signal;
}

/** A chain of three bands with Drive 24 dB on Tube, its auto gain on or off. */
struct ThreeBandChain : BandChain
{
    explicit ThreeBandChain (bool autoGain) : BandChain (48000.0, 2, true)
    {
        with ("drive", 24.0f).with ("autoGain", autoGain ? 1.0f : 0.0f);
        bands (3);
    }
};
} // namespace

// Changes while playing never click: around each change a signal with something in every band steps no
// further from one sample to the next than 1.5 times the larger step of the two settings played alone.
TEST (Bands, ChangesWhilePlayingAreFreeOfClicks)
{
    struct Change { const char* id; float from, to; const char* what; };
    const Change changes[] = {
        { "bands", 0.0f, 1.0f, "one band to two" },
        { "bands", 1.0f, 2.0f, "two bands to three" },
        { "bands", 2.0f, 0.0f, "three bands to one" },
        { "bands", 0.0f, 2.0f, "one band to three" },
        { "stereo", 0.0f, 1.0f, "L/R to M/S" },
        { "stereo", 1.0f, 0.0f, "M/S to L/R" },
        { "band2Saturate", 1.0f, 0.0f, "a band's Saturate off" },
        { "band1Model", 0.0f, 4.0f, "a band's model" },
        { "band3Mix", 100.0f, 0.0f, "a band's mix" },
        { "band2Drive", 0.0f, 24.0f, "a band's drive" },
        { "crossover1", 200.0f, 1500.0f, "a crossover typed in" },
        { "focus", 0.0f, -100.0f, "the focus" },
        { "band2Solo", 0.0f, 1.0f, "a solo" },
    };

    const auto input = threeTones (36000, 48000.0);
    const int change = 24000 + 37, from = change - 200, to = change + 9600;

    for (const auto& c : changes)
    {
        const auto render = [&] (float startValue, bool changing)
        {
            ThreeBandChain chain (true);
            if (std::strcmp (c.id, "bands") != 0)
                chain.bands (3);
            setBand (chain, c.id, startValue);
            if (std::strcmp (c.id, "focus") == 0)
                setBand (chain, "stereo", 1.0f);
            chain.prepare();
            return changing ? tolva::test::renderChangingAt (chain, input, change, [&] { setBand (chain, c.id, c.to); })
                            : chain.render (input);
        };

        const auto steady = std::max (tolva::test::largestStepWithin (render (c.from, false), from, to),
                                      tolva::test::largestStepWithin (render (c.to, false), from, to));
        const auto changed = tolva::test::largestStepWithin (render (c.from, true), from, to);
        EXPECT_LE (changed, 1.5f * steady) << c.what;
        std::cout << "change " << c.what << ": largest step " << changed / steady << " of the settings' own\n";
    }
}

// A crossover dragged across its whole range during a sine sweep (a new value every block, as a drag sends
// them): no step larger than 1.5 times the sweep's own largest step, with the bands clean, and no larger than
// 1.5 times the steps of the same sweep with the crossover still, with the bands saturating.
TEST (Bands, ACrossoverDraggedDuringASweepNeverSteps)
{
    const double rate = 48000.0;
    const int length = 96000;
    auto sweep = tolva::test::silence (2, length);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double f = 50.0 * std::pow (100.0, (double) i / length); // 50 Hz to 5 kHz
        phase += twoPi * f / rate;
        sweep[0][(size_t) i] = sweep[1][(size_t) i] = 0.25f * (float) std::sin (phase);
    }

    for (const bool saturating : { false, true })
    {
        const auto render = [&] (bool dragging)
        {
            BandChain chain (rate, 2, true);
            chain.with ("drive", 18.0f);
            chain.bands (2, 40.0f);
            if (! saturating)
                setEveryBand (chain, "Saturate", 0.0f);
            chain.prepare();

            Signal out = tolva::test::silence (2, 0);
            const int block = 512;
            for (int start = 0; start < length; start += block)
            {
                if (dragging)
                    setBand (chain, "crossover1", 40.0f * (float) std::pow (400.0, (double) start / (length - block)));
                out = tolva::test::concatenate (out, chain.render (tolva::test::slice (sweep, start, std::min (block, length - start)), block));
            }
            return out;
        };

        const auto dragged = tolva::test::largestStepWithin (render (true), 100, length);
        const auto reference = saturating ? tolva::test::largestStepWithin (render (false), 100, length)
                                          : tolva::test::largestStepWithin (sweep, 1, length);
        EXPECT_LE (dragged, 1.5f * reference) << (saturating ? "saturating" : "clean");
        std::cout << "crossover drag, " << (saturating ? "saturating" : "clean") << ": largest step " << dragged / reference
                  << " of the reference\n";
    }
}

// Auto Gain works per band: with it on, raising one band's drive from 6 to 24 dB changes that band's level by at most
// 1.5 dB and the other bands' by at most 0.5 dB; with it off the band gets far louder.
TEST (Bands, AutoGainHoldsEachBandsLevel)
{
    const double rate = 48000.0;
    const auto input = threeTones (3 * 48000, rate);
    const int start = 2 * 48000, window = 48000;

    const auto render = [&] (bool autoGain, float bandDrive, bool soloMiddle)
    {
        ThreeBandChain chain (autoGain);
        chain.with ("drive", 6.0f);
        setBand (chain, "band2Drive", bandDrive);
        setBand (chain, "band2Solo", soloMiddle ? 1.0f : 0.0f);
        chain.prepare();
        return chain.render (input);
    };

    const auto levelOf = [&] (const Signal& out) { return 20.0 * std::log10 (tolva::test::rms (out, start, start + window)); };
    const auto toneOf = [&] (const Signal& out, double f) { return 20.0 * std::log10 (tolva::test::amplitudeAt (out[0], start, window, f, rate)); };

    const auto middleBefore = levelOf (render (true, 0.0f, true)), middleAfter = levelOf (render (true, 18.0f, true));
    EXPECT_NEAR (middleAfter, middleBefore, 1.5) << "the band whose drive went up";

    const auto before = render (true, 0.0f, false), after = render (true, 18.0f, false);
    EXPECT_NEAR (toneOf (after, lowTone), toneOf (before, lowTone), 0.5) << "the low band";
    EXPECT_NEAR (toneOf (after, highTone), toneOf (before, highTone), 0.5) << "the high band";

    const auto uncompensated = levelOf (render (false, 18.0f, true)) - levelOf (render (false, 0.0f, true));
    EXPECT_GT (uncompensated, 6.0) << "without auto gain the band gets louder";
    std::cout << "per-band auto gain: the band " << middleAfter - middleBefore << " dB (without: +" << uncompensated
              << " dB), low " << toneOf (after, lowTone) - toneOf (before, lowTone) << " dB, high "
              << toneOf (after, highTone) - toneOf (before, highTone) << " dB\n";
}

// A solo is heard alone: the other bands' tones go, in the wet and in the dry part of Mix alike, and the
// soloed band's stays as it was.
TEST (Bands, ASoloedBandIsHeardAlone)
{
    const double rate = 48000.0;
    const auto input = threeTones (2 * 48000, rate);
    const int start = 48000, window = 48000;

    for (const float mix : { 100.0f, 50.0f, 0.0f })
    {
        const auto render = [&] (bool solo)
        {
            ThreeBandChain chain (false);
            chain.with ("mix", mix);
            setBand (chain, "band2Solo", solo ? 1.0f : 0.0f);
            chain.prepare();
            return chain.render (input);
        };

        const auto all = render (false), soloed = render (true);
        const auto tone = [&] (const Signal& out, double f) { return 20.0 * std::log10 (tolva::test::amplitudeAt (out[0], start, window, f, rate)); };

        // Two octaves from a crossover a fourth-order band is down by more than 48 dB; in it, by about 0.1 dB.
        EXPECT_NEAR (tone (soloed, middleTone), tone (all, middleTone), 0.2) << "mix " << mix << ": the soloed band";
        EXPECT_LT (tone (soloed, lowTone) - tone (all, lowTone), -45.0) << "mix " << mix << ": the low band";
        EXPECT_LT (tone (soloed, highTone) - tone (all, highTone), -45.0) << "mix " << mix << ": the high band";
    }
}
