#include "dsp/Saturator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tolva
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    //==============================================================================
    // Branch-free base-2 logarithm and exponential in double precision, so the Transistor curve can be
    // evaluated without two calls to powf and the loops over a run of samples vectorise. Both are accurate
    // to about 1e-10, far below the float result's own rounding.

    inline double bitsToDouble (std::uint64_t bits) noexcept
    {
        double value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    inline std::uint64_t doubleToBits (double value) noexcept
    {
        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    /** log2 of a positive, normal, finite x. */
    inline double log2Positive (double x) noexcept
    {
        constexpr double twoPow52 = 4503599627370496.0;
        const auto bits = doubleToBits (x);

        // The biased exponent as a double, through the 2^52 trick (no integer-to-double conversion needed).
        double exponent = bitsToDouble ((bits >> 52) | 0x4330000000000000ull) - (twoPow52 + 1023.0);
        double mantissa = bitsToDouble ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);

        // Centre the mantissa on 1: [sqrt 1/2, sqrt 2).
        const bool upperHalf = mantissa > 1.4142135623730951;
        mantissa = upperHalf ? mantissa * 0.5 : mantissa;
        exponent = upperHalf ? exponent + 1.0 : exponent;

        // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.172.
        const double s = (mantissa - 1.0) / (mantissa + 1.0);
        const double s2 = s * s;
        const double series = 1.0 + s2 * (1.0 / 3.0 + s2 * (1.0 / 5.0 + s2 * (1.0 / 7.0 + s2 * (1.0 / 9.0 + s2 * (1.0 / 11.0)))));
        constexpr double twoOverLn2 = 2.8853900817779268;
        return exponent + twoOverLn2 * s * series;
    }

    /** 2^x, with x limited to -1020 .. 1020 so that the result stays a normal number. */
    inline double exp2Bounded (double x) noexcept
    {
        x = std::min (std::max (x, -1020.0), 1020.0);

        // Adding 1.5 * 2^52 rounds x to the nearest integer n and leaves n in the low bits of the sum.
        constexpr double shifter = 6755399441055744.0;
        const double shifted = x + shifter;
        const double n = shifted - shifter;
        const double f = x - n; // -0.5 .. 0.5

        // 2^f by its Taylor series in f: the terms are (ln 2)^k / k!.
        const double poly = 1.0 + f * (0.69314718055994531 + f * (0.24022650695910071 + f * (0.055504108664821580
                          + f * (0.0096181291076284772 + f * (0.0013333558146428443 + f * (1.5403530393381609e-4
                          + f * (1.5252733804059841e-5 + f * (1.3215486790144307e-6 + f * 1.0178086009239699e-7))))))));

        const double scale = bitsToDouble ((doubleToBits (shifted) + 1023u) << 52);
        return poly * scale;
    }

    //==============================================================================
    // The curves, shared by transfer and the audio path so that the visualizer draws what is heard.

    inline float tubeCurve (float u, float heat) noexcept
    {
        const float k = u >= 0.0f ? 1.0f + 0.8f * heat : 0.7f;
        const float y = std::tanh (k * u) / k;
        return y + 0.18f * heat * y * y;
    }

    inline float tapeCurve (float u, float heat) noexcept
    {
        const float v = (1.0f + 0.5f * heat) * u;
        return v / std::sqrt (v * v + 1.0f);
    }

    /** u / (|u|^p + 1)^(1/p) with p = 2 + 8 heat, as 2^(-log2 (2^(p log2 |u|) + 1) / p); beyond |u| = 40 it is
        +-1, which also keeps the power terms finite. */
    inline float transistorCurve (float u, float heat) noexcept
    {
        const float p = 2.0f + 8.0f * heat;
        const float inverseP = 1.0f / p;
        const float magnitude = std::abs (u);
        const double limited = std::min (std::max ((double) magnitude, 1.0e-30), 64.0);
        const double power = exp2Bounded ((double) p * log2Positive (limited));
        const double gain = exp2Bounded (-log2Positive (1.0 + power) * (double) inverseP);
        const float shaped = (float) ((double) u * gain);
        const float clipped = u > 0.0f ? 1.0f : -1.0f;
        return magnitude > 40.0f ? clipped : shaped;
    }

    inline float fuzzCurve (float u, float heat) noexcept
    {
        const float c = (1.0f + 2.0f * heat) * u;
        const float k = 0.15f + 0.35f * heat;
        const float a = k * std::abs (c) + (1.0f - k) * c;
        return a >= 0.0f ? std::tanh (2.0f * a) : 0.45f * std::tanh (2.0f * a / 0.45f);
    }

    /** Quantisation levels of the Fry fold: 32768 at heat 0 down to 8 at heat 1. */
    inline float fryLevels (float heat) noexcept
    {
        return std::exp2 (15.0f - 12.0f * heat);
    }

    inline float fryCurve (float u, float heat, float levels) noexcept
    {
        const float b = ((1.0f + 3.0f * heat) * u + 1.0f) * 0.25f;
        const float tri = 1.0f - 4.0f * std::abs (b - std::floor (b) - 0.5f);
        return std::round (tri * levels) / levels;
    }

    //==============================================================================
    struct FuzzCoefficients
    {
        float envelopeAttack, envelopeRelease, gateAttack, gateRelease;
    };

    inline float tapeStep (float x, Saturator::ChannelState& state, float heat, float bias, float smoothing) noexcept
    {
        const float v = ((state.tapeShaped - x) * (0.05f + 0.2f * heat) + x + 0.5f * bias) * (1.0f + 0.5f * heat);
        const float y = v / std::sqrt (v * v + 1.0f);
        state.tapeShaped = y;
        state.tapeOutput += (y - state.tapeOutput) * smoothing;
        return state.tapeOutput;
    }

    inline float fuzzStep (float x, Saturator::ChannelState& state, float heat, float bias, const FuzzCoefficients& k) noexcept
    {
        const float level = std::abs (x);
        state.fuzzEnvelope += (level - state.fuzzEnvelope) * (level > state.fuzzEnvelope ? k.envelopeAttack : k.envelopeRelease);
        const float r = state.fuzzEnvelope / (0.02f + 0.06f * heat);
        const float g = r >= 1.0f ? 1.0f : r * r * r;
        state.fuzzGate += (g - state.fuzzGate) * (g > state.fuzzGate ? k.gateAttack : k.gateRelease);
        return state.fuzzGate * fuzzCurve (x + 0.5f * bias, heat);
    }

    template <typename Smoother>
    void fillFromSmoother (Smoother& smoother, float* values, int length) noexcept
    {
        if (! smoother.isSmoothing())
        {
            std::fill_n (values, length, smoother.getTargetValue());
            return;
        }

        for (int i = 0; i < length; ++i)
            values[i] = smoother.getNextValue();
    }

    constexpr int runLength = 64;
} // namespace

//==============================================================================
float Saturator::transfer (int model, float x, float heat, float bias) noexcept
{
    const float u = x + 0.5f * bias;

    switch (model)
    {
        case 0:  return tubeCurve (u, heat);
        case 1:  return tapeCurve (u, heat);
        case 2:  return transistorCurve (u, heat);
        case 3:  return fuzzCurve (u, heat);
        case 4:  return fryCurve (u, heat, fryLevels (heat));
        default: return u;
    }
}

float Saturator::processSample (int modelIndex, float x, ChannelState& state, float heatValue, float biasValue) const noexcept
{
    switch (modelIndex)
    {
        case 1:  return tapeStep (x, state, heatValue, biasValue, tapeSmoothing);
        case 3:  return fuzzStep (x, state, heatValue, biasValue, { envelopeAttack, envelopeRelease, gateAttack, gateRelease });
        default: return transfer (modelIndex, x, heatValue, biasValue);
    }
}

void Saturator::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    // The Tape low-pass follows the heat target, not its ramp: 18 kHz at heat 0, 10 kHz at heat 1.
    const double tapeCutoff = std::min (0.45 * oversampledRate, 18000.0 - 8000.0 * (double) heat.getTargetValue());
    tapeSmoothing = (float) (1.0 - std::exp (-twoPi * tapeCutoff / oversampledRate));

    const int numChannels = (int) std::min<size_t> (block.getNumChannels(), 2);
    const int numSamples = (int) block.getNumSamples();
    float* channels[2] {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = block.getChannelPointer ((size_t) c);

    for (int start = 0; start < numSamples;)
    {
        int length = std::min (runLength, numSamples - start);

        if (crossfadeRemaining > 0)
            length = std::min (length, crossfadeRemaining);

        processRun (channels, numChannels, start, length);
        start += length;
    }
}

void Saturator::processRun (float* const* channels, int numChannels, int start, int length) noexcept
{
    // The smoothers advance once per sample, shared by both channels; the channels then run one after the
    // other, which is exact because their memories are separate.
    float driveValues[runLength], heatValues[runLength], biasValues[runLength], fadeWeights[runLength];
    fillFromSmoother (drive, driveValues, length);
    fillFromSmoother (heat, heatValues, length);
    fillFromSmoother (bias, biasValues, length);

    const bool fading = crossfadeRemaining > 0;

    if (fading)
    {
        // The weight of the incoming model runs 0, 1/N, ... (N - 1)/N; the caller keeps a run inside the fade.
        for (int i = 0; i < length; ++i)
            fadeWeights[i] = 1.0f - (float) (crossfadeRemaining - i) / (float) crossfadeLength;

        crossfadeRemaining -= length;
    }

    const FuzzCoefficients fuzzCoefficients { envelopeAttack, envelopeRelease, gateAttack, gateRelease };

    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = channels[c] + start;
        auto& state = channelState[c];

        if (fading)
        {
            for (int i = 0; i < length; ++i)
            {
                const float x = driveValues[i] * samples[i];
                const float incoming = processSample (model, x, state, heatValues[i], biasValues[i]);
                const float outgoing = processSample (previousModel, x, state, heatValues[i], biasValues[i]);
                samples[i] = outgoing * (1.0f - fadeWeights[i]) + incoming * fadeWeights[i];
            }

            continue;
        }

        switch (model)
        {
            case 0:
                for (int i = 0; i < length; ++i)
                    samples[i] = tubeCurve (driveValues[i] * samples[i] + 0.5f * biasValues[i], heatValues[i]);
                break;

            case 1:
                for (int i = 0; i < length; ++i)
                    samples[i] = tapeStep (driveValues[i] * samples[i], state, heatValues[i], biasValues[i], tapeSmoothing);
                break;

            case 2:
                for (int i = 0; i < length; ++i)
                    samples[i] = transistorCurve (driveValues[i] * samples[i] + 0.5f * biasValues[i], heatValues[i]);
                break;

            case 3:
                for (int i = 0; i < length; ++i)
                    samples[i] = fuzzStep (driveValues[i] * samples[i], state, heatValues[i], biasValues[i], fuzzCoefficients);
                break;

            case 4:
            {
                // The levels depend on heat alone: recomputed only when heat moves.
                float levelsHeat = heatValues[0];
                float levels = fryLevels (levelsHeat);

                for (int i = 0; i < length; ++i)
                {
                    if (heatValues[i] != levelsHeat)
                    {
                        levelsHeat = heatValues[i];
                        levels = fryLevels (levelsHeat);
                    }

                    samples[i] = fryCurve (driveValues[i] * samples[i] + 0.5f * biasValues[i], heatValues[i], levels);
                }
                break;
            }

            default:
                for (int i = 0; i < length; ++i)
                    samples[i] = driveValues[i] * samples[i] + 0.5f * biasValues[i];
                break;
        }
    }
}

//==============================================================================
void Saturator::setParameters (float driveDb, float heatFraction, float biasFraction, bool force) noexcept
{
    const float driveGain = juce::Decibels::decibelsToGain (driveDb);

    if (force)
    {
        drive.setCurrentAndTargetValue (driveGain);
        heat.setCurrentAndTargetValue (heatFraction);
        bias.setCurrentAndTargetValue (biasFraction);
        return;
    }

    // The framework only skips exactly equal targets; a target within rounding of the present one must not
    // restart the ramp either.
    const auto retarget = [] (auto& smoother, float value) noexcept
    {
        if (! juce::approximatelyEqual (value, smoother.getTargetValue()))
            smoother.setTargetValue (value);
    };

    retarget (drive, driveGain);
    retarget (heat, heatFraction);
    retarget (bias, biasFraction);
}

void Saturator::setModel (int newModel) noexcept
{
    if (newModel == model)
        return;

    previousModel = model;
    crossfadeRemaining = crossfadeLength;
    model = newModel;
}

void Saturator::prepare (double newOversampledRate) noexcept
{
    oversampledRate = newOversampledRate;

    drive.reset (oversampledRate, 0.03);
    heat.reset (oversampledRate, 0.05);
    bias.reset (oversampledRate, 0.05);

    crossfadeLength = std::max (1, (int) (oversampledRate * 0.012));
    crossfadeRemaining = std::min (crossfadeRemaining, crossfadeLength);

    const auto onePole = [this] (double seconds) noexcept { return (float) (1.0 - std::exp (-1.0 / (oversampledRate * seconds))); };
    envelopeAttack = onePole (0.0005);
    envelopeRelease = onePole (0.03);
    gateAttack = onePole (0.002);
    gateRelease = onePole (0.12);
}

void Saturator::reset() noexcept
{
    for (auto& state : channelState)
        state = {};

    previousModel = model;
    crossfadeRemaining = 0;
}
} // namespace tolva
