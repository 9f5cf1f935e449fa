// SPDX-License-Identifier: GPL-3.0-or-later
// The Saturator's drive, model cross-fade and run loop; each model's curves and memory are in its own file
// (TubeModel, TapeModel, TransistorModel, FuzzModel, FryModel), the work compiled per vector width in
// SaturatorWidths.
#include "dsp/Saturator.h"

#include "dsp/FryModel.h"
#include "dsp/FuzzModel.h"
#include "dsp/SaturatorWidths.h"
#include "dsp/SmootherRun.h"
#include "dsp/TapeModel.h"
#include "dsp/TransistorModel.h"
#include "dsp/TubeModel.h"

#include <algorithm>
#include <cmath>

#if TOLVA_SATURATOR_VECTORS
// The double-lane maths is inlined all the way into the functions compiled for each width, so no AVX vector
// ever crosses a call; the compiler's note that one would change the calling convention does not apply.
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace tolva
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    /** F at one input at a steady run's heat, on the scalar twin. */
    double firstAntiderivative (const SuppressedRun& run, float u) noexcept
    {
        using One = DoubleLanes<1>;
        switch (run.model)
        {
            case 0:  return ShapedCurve<One, TubeModel> (run).atSteady (u);
            case 2:  return TransistorModel::TableCurve<One> (run).atSteady (u);
            case 3:  return ShapedCurve<One, FuzzModel> (run).atSteady (u);
            default: return ShapedCurve<One, FryModel> (run).atSteady (u);
        }
    }
} // namespace

//==============================================================================
void Saturator::allowWideVectors (bool allowed) noexcept
{
    SaturatorWidths::allowWideVectors (allowed);
}

float Saturator::transfer (int model, float x, float heat, float bias) noexcept
{
    const float u = x + 0.5f * bias;

    switch (model)
    {
        case 0:  return TubeModel::curve (u, heat);
        case 1:  return TapeModel::curve (u, heat);
        case 2:  return TransistorModel::curve (u, heat);
        case 3:  return FuzzModel::curve (u, heat);
        case 4:  return FryModel::curve (u, heat, FryModel::levelsOf (heat));
        default: return u;
    }
}

float Saturator::processSample (int modelIndex, float x, ChannelState& state, float heatValue, float biasValue) const noexcept
{
    switch (modelIndex)
    {
        case 1:  return TapeModel::step (x, state, heatValue, biasValue, tapeSmoothing);
        case 3:  return FuzzModel::step (x, state, heatValue, biasValue, { envelopeAttack, envelopeRelease, gateAttack, gateRelease });
        default: return transfer (modelIndex, x, heatValue, biasValue);
    }
}

void Saturator::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    process (block, Curves::plain, nullptr);
}

void Saturator::process (juce::dsp::AudioBlock<float>& block, Curves curves, juce::dsp::AudioBlock<float>* suppressed) noexcept
{
    // The Tape low-pass follows the heat target, not its ramp: 18 kHz at heat 0, 10 kHz at heat 1.
    const double tapeCutoff = std::min (0.45 * oversampledRate, 18000.0 - 8000.0 * (double) heat.getTargetValue());
    tapeSmoothing = (float) (1.0 - std::exp (-twoPi * tapeCutoff / oversampledRate));

    const int numChannels = (int) std::min<size_t> (block.getNumChannels(), 2);
    const int numSamples = (int) block.getNumSamples();
    float* channels[2] {};
    float* suppressedChannels[2] {};

    if (curves == Curves::both && (suppressed == nullptr || suppressed->getNumSamples() < (size_t) numSamples
                                   || suppressed->getNumChannels() < (size_t) numChannels))
        curves = Curves::plain;

    for (int c = 0; c < numChannels; ++c)
    {
        channels[c] = block.getChannelPointer ((size_t) c);
        suppressedChannels[c] = curves == Curves::both ? suppressed->getChannelPointer ((size_t) c) : channels[c];
    }

    for (int start = 0; start < numSamples;)
    {
        int length = std::min (runLength, numSamples - start);

        if (crossfadeRemaining > 0)
            length = std::min (length, crossfadeRemaining);

        processRunWith (curves, channels, suppressedChannels, numChannels, start, length);
        start += length;
    }
}

void Saturator::processRunWith (Curves curves, float* const* channels, float* const* suppressedChannels, int numChannels,
                                int start, int length) noexcept
{
    // The smoothers advance once per sample, shared by both channels; the channels then run one after the
    // other, which is exact because their memories are separate.
    float driveValues[runLength], heatValues[runLength + maximumLanes], biasValues[runLength];
    fillFromSmoother (drive, driveValues, length);
    fillFromSmoother (heat, heatValues, length);
    fillFromSmoother (bias, biasValues, length);

    // The suppressed curves read heat in whole vectors: its last value stands in past the run's end.
    std::fill (heatValues + length, std::end (heatValues), heatValues[length - 1]);

    const bool fading = crossfadeRemaining > 0;

    // During a fade each model still heard keeps its own weight for every sample of the run: the weights
    // move in straight lines from where the fade began to the current model alone.
    int fadingModels[numModels] {};
    int numFading = 0;
    float modelWeights[numModels][runLength];

    if (fading)
    {
        // The incoming model runs first, as the models share each channel's memory.
        for (int m = 0; m < numModels; ++m)
        {
            const int index = (model + m) % numModels;
            if (index != model && fadeStart[index] <= 0.0f)
                continue;

            for (int i = 0; i < length; ++i)
            {
                // The weight of the incoming model runs 0, 1/N, ... (N - 1)/N; the caller keeps a run inside the fade.
                const float t = 1.0f - (float) (crossfadeRemaining - i) / (float) crossfadeLength;
                modelWeights[numFading][i] = (index == model ? t : 0.0f) + fadeStart[index] * (1.0f - t);
            }

            fadingModels[numFading++] = index;
        }

        crossfadeRemaining -= length;
    }

    // Fry's levels, once for both kinds of curve: the suppressed ones take Fry whenever it is heard, the plain
    // ones read the levels only for Fry alone (a fade goes sample by sample).
    const bool fryHeard = fading ? std::find (fadingModels, fadingModels + numFading, 4) != fadingModels + numFading : model == 4;
    float fryLevelValues[runLength + maximumLanes];
    const bool fryLevelsRead = fryHeard && (curves != Curves::plain || ! fading);

    if (fryLevelsRead)
        FryModel::fillLevels (heatValues, fryLevelValues, runLength + maximumLanes);

    // The suppressed curves read the input before the plain ones shape it in place.
    if (curves != Curves::plain)
    {
        const int singleModel[] = { model };
        const int* models = fading ? fadingModels : singleModel;
        const int count = fading ? numFading : 1;

        float* inputs[2] {};
        float* outputs[2] {};
        for (int c = 0; c < numChannels; ++c)
        {
            inputs[c] = channels[c] + start;
            outputs[c] = suppressedChannels[c] + start;
        }

        suppressedRun (inputs, outputs, numChannels, length, models, fading ? modelWeights : nullptr, count, driveValues,
                       heatValues, biasValues, fryLevelsRead ? fryLevelValues : nullptr);

        if (curves == Curves::suppressed)
            return;
    }

    const FuzzModel::Coefficients fuzzCoefficients { envelopeAttack, envelopeRelease, gateAttack, gateRelease };

    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = channels[c] + start;
        auto& state = channelState[c];

        if (fading)
        {
            for (int i = 0; i < length; ++i)
            {
                const float x = driveValues[i] * samples[i];
                float sum = modelWeights[0][i] * processSample (fadingModels[0], x, state, heatValues[i], biasValues[i]);
                for (int k = 1; k < numFading; ++k)
                    sum += modelWeights[k][i] * processSample (fadingModels[k], x, state, heatValues[i], biasValues[i]);
                samples[i] = sum;
            }

            continue;
        }

        switch (model)
        {
            case 0:
                for (int i = 0; i < length; ++i)
                    samples[i] = TubeModel::curve (driveValues[i] * samples[i] + 0.5f * biasValues[i], heatValues[i]);
                break;

            case 1:
                for (int i = 0; i < length; ++i)
                    samples[i] = TapeModel::step (driveValues[i] * samples[i], state, heatValues[i], biasValues[i], tapeSmoothing);
                break;

            case 2:
                SaturatorWidths::transistorRun (samples, driveValues, heatValues, biasValues, length);
                break;

            case 3:
                for (int i = 0; i < length; ++i)
                    samples[i] = FuzzModel::step (driveValues[i] * samples[i], state, heatValues[i], biasValues[i], fuzzCoefficients);
                break;

            case 4:
                for (int i = 0; i < length; ++i)
                    samples[i] = FryModel::curve (driveValues[i] * samples[i] + 0.5f * biasValues[i], heatValues[i], fryLevelValues[i]);
                break;

            default:
                for (int i = 0; i < length; ++i)
                    samples[i] = driveValues[i] * samples[i] + 0.5f * biasValues[i];
                break;
        }
    }
}


//==============================================================================
Saturator::Saturator()
{
    // The shared Transistor table and the compensator designs are made here, never on the audio thread.
    TransistorAntiderivative::build();
    TransistorAntiderivative::fillRow (transistorRow, (double) TransistorModel::exponentOf (heat.getTargetValue()));
}

void Saturator::useScalarTwin (bool scalar) noexcept
{
    SaturatorWidths::useScalarTwin (scalar);
}

double Saturator::antiderivative (int modelIndex, double x, float heatValue) noexcept
{
    switch (modelIndex)
    {
        case 0:  return TubeModel::antiderivative (x, heatValue);
        case 1:  return TapeModel::antiderivative (x, heatValue);
        case 2:  return TransistorModel::antiderivative (x, heatValue);
        case 3:  return FuzzModel::antiderivative (x, heatValue);
        case 4:  return FryModel::antiderivative (x, heatValue);
        default: return 0.5 * x * x;
    }
}

float Saturator::averageOverStep (int modelIndex, float x0, float x1, float heatValue, float biasValue) noexcept
{
    const float u0 = x0 + 0.5f * biasValue, u1 = x1 + 0.5f * biasValue;

    if (modelIndex == 1)
        return TapeModel::averageOverStep (u0, u1, heatValue);

    if (modelIndex < 0 || modelIndex >= numModels)
        return (float) (0.5 * ((double) u0 + (double) u1));

    // One step on the scalar twin, as the audio path takes it (the Transistor from its table).
    TransistorAntiderivative::build();
    float inputs[2 + maximumLanes], heats[maximumLanes], parameters[maximumLanes];
    std::fill (std::begin (inputs), std::end (inputs), u1);
    inputs[0] = u0;
    std::fill (std::begin (heats), std::end (heats), heatValue);
    std::fill (std::begin (parameters), std::end (parameters), modelIndex == 4 ? FryModel::levelsOf (heatValue)
                                                                                : TransistorModel::exponentOf (heatValue));

    const SuppressedRun run { modelIndex, 1, inputs, heats, parameters, false, nullptr };
    double endF;
    float average[maximumLanes];
    int fallback;
    if (SaturatorWidths::scalarTwin().averages (run, 0.0, &endF, average, &fallback) == 0)
        return average[0];

    SuppressedState::Fallback none;
    return fallbackCurve (modelIndex, u0, u1, heatValue, parameters[0], none);
}

float Saturator::fallbackCurve (int modelIndex, float u0, float u1, float heatValue, float levels, SuppressedState::Fallback& last) noexcept
{
    const double middle = 0.5 * ((double) u0 + (double) u1);
    if (last.valid && last.middle == middle && last.heat == heatValue)
        return last.value;

    float value;
    switch (modelIndex)
    {
        case 0:  value = TubeModel::curve ((float) middle, heatValue); break;
        case 2:  value = TransistorModel::curve ((float) middle, heatValue); break;
        case 3:  value = FuzzModel::curve ((float) middle, heatValue); break;
        default: value = FryModel::curveAccurate (middle, (double) heatValue, (double) levels); break;
    }

    last = { middle, heatValue, value, true };
    return value;
}

void Saturator::suppressedRun (float* const* inputs, float* const* outputs, int numChannels, int length, const int* models,
                               const float (*weights)[64], int count, const float* driveValues, const float* heatValues,
                               const float* biasValues, const float* levels) noexcept
{
    constexpr int padded = runLength + maximumLanes;
    constexpr int past = DroopCompensator::maximumTaps - 1;
    numChannels = std::min (numChannels, 2);
    if (numChannels <= 0 || length <= 0)
        return;

    bool runs[numModels] {};
    for (int n = 0; n < count; ++n)
        if (models[n] >= 0 && models[n] < numModels)
            runs[models[n]] = true;

    // Tape's last v belongs to the sample before only if Tape ran there.
    if (! runs[1])
        for (auto& state : suppressedState)
            state.tapeValid = false;

    // Heat comes padded to whole vectors with its last value. The smoother is linear, so heat stands still
    // over the run when its ends agree.
    const float* heats = heatValues;
    const bool steady = heats[0] == heats[length - 1];

    // What the curves take from heat per sample: Fry's levels (the caller's), the Transistor's p.
    float exponents[padded];
    const TransistorAntiderivative::Row* row = nullptr;
    if (runs[2])
        row = TransistorModel::exponentsOf (heats, padded, steady, ! heat.isSmoothing(), transistorRow, exponents);

    const auto path = SaturatorWidths::suppressedPath();

    // Every input is read before any output is written: the two may be the same block. Tape and Fuzz also
    // take the driven input itself.
    float x[2][runLength], u[2][padded + 1];
    for (int c = 0; c < numChannels; ++c)
    {
        path.curveInputs (inputs[c], driveValues, biasValues, length, runs[1] || runs[3] ? x[c] : nullptr, u[c]);

        const auto& state = suppressedState[c];
        u[c][0] = state.haveLast ? state.lastInput : u[c][1];
        std::fill (u[c] + length + 1, u[c] + padded + 1, u[c][length]);
    }

    // The models' sum, after the compensator's history; one model alone is written there straight away.
    float shaped[2][past + padded];
    float y[2][padded];
    const bool alone = count == 1 && weights == nullptr;
    float* modelOutput[2] = { alone ? shaped[0] + past : y[0], alone ? shaped[1] + past : y[1] };

    for (int n = 0; n < count; ++n)
    {
        const int m = models[n];

        if (m == 1)
        {
            // Tape's feedback and low-pass around its averaged curve, sample by sample.
            TapeModel::suppressedRun (suppressedState, numChannels, x, modelOutput, length, heatValues, biasValues, tapeSmoothing);
        }
        else if (m >= 0 && m < numModels)
        {
            // The averages of the memoryless curve over each step, in vectors; steps below the threshold
            // take the curve at their midpoint.
            for (int c = 0; c < numChannels; ++c)
            {
                auto& state = suppressedState[c];
                auto& last = state.antiderivative[m];
                const float* parameters = m == 4 ? levels : m == 2 ? exponents : heats;
                float* out = modelOutput[c];

                // Input that stands still (silence, DC) falls back at every step, to one value: taken once, and
                // F at the end is formed only when the input moves again.
                if (steady && std::all_of (u[c] + 1, u[c] + length + 1, [&] (float v) { return v == u[c][0]; }))
                {
                    std::fill_n (out, length, fallbackCurve (m, u[c][0], u[c][0], heats[0], m == 4 ? levels[0] : 0.0f, state.fallback[m]));
                    last.valid = false;
                    continue;
                }

                const SuppressedRun run { m, length, u[c], heats, parameters, steady, row };

                double first = 0.0;
                if (steady)
                    first = last.valid && last.input == u[c][0] && last.heat == heats[0] ? last.value
                                                                                            : firstAntiderivative (run, u[c][0]);

                double endF;
                int fallbackAt[runLength];
                const int fallbacks = path.averages (run, first, &endF, out, fallbackAt);
                last = { u[c][length], heats[length - 1], endF, true };

                for (int j = 0; j < fallbacks; ++j)
                {
                    const int i = fallbackAt[j];
                    out[i] = fallbackCurve (m, u[c][i], u[c][i + 1], heats[i], m == 4 ? levels[i] : 0.0f, state.fallback[m]);
                }
            }

            if (m == 3)
            {
                // Fuzz gates the averaged curve with its envelope.
                const FuzzModel::Coefficients k { envelopeAttack, envelopeRelease, gateAttack, gateRelease };
                FuzzModel::gateSuppressed (suppressedState, numChannels, x, modelOutput, length, heatValues, k);
            }
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                std::copy_n (u[c] + 1, length, modelOutput[c]);
        }

        if (alone)
            break;

        // Each model's share, summed in the order the models come.
        for (int c = 0; c < numChannels; ++c)
        {
            float* sum = shaped[c] + past;
            const float* share = weights != nullptr ? weights[n] : nullptr;

            if (n == 0)
                for (int i = 0; i < length; ++i)
                    sum[i] = share != nullptr ? share[i] * y[c][i] : y[c][i];
            else
                for (int i = 0; i < length; ++i)
                    sum[i] += share != nullptr ? share[i] * y[c][i] : y[c][i];
        }
    }

    // The droop compensation, newest sample first.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& state = suppressedState[c];
        std::copy_n (state.history, past, shaped[c]);
        path.compensate (compensatorTaps, compensatorLength, shaped[c] + past, length, outputs[c]);
        std::copy_n (shaped[c] + length, past, state.history);

        state.lastInput = u[c][length];
        state.haveLast = true;
    }
}

void Saturator::handOverTo (Curves incoming) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        auto& suppressed = suppressedState[c];

        if (incoming == Curves::plain)
        {
            channelState[c] = suppressed.curve;
            continue;
        }

        suppressed = {};
        suppressed.curve = channelState[c];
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

    // A multiplicative ramp cannot start or end at 0 (silence at -100 dB), so to or from silence it jumps.
    if (driveGain <= 0.0f || drive.getCurrentValue() <= 0.0f)
        drive.setCurrentAndTargetValue (driveGain);
    else
        retarget (drive, driveGain);

    retarget (heat, heatFraction);
    retarget (bias, biasFraction);
}

float Saturator::fadeWeight (int index) const noexcept
{
    if (crossfadeRemaining <= 0)
        return index == model ? 1.0f : 0.0f;

    const float t = 1.0f - (float) crossfadeRemaining / (float) crossfadeLength;
    return (index == model ? t : 0.0f) + fadeStart[index] * (1.0f - t);
}

void Saturator::setModel (int newModel) noexcept
{
    newModel = juce::jlimit (0, numModels - 1, newModel);
    if (newModel == model)
        return;

    // The new fade begins with the weights the next sample would have had, so the output does not step.
    float weights[numModels];
    for (int m = 0; m < numModels; ++m)
        weights[m] = fadeWeight (m);

    std::copy (std::begin (weights), std::end (weights), std::begin (fadeStart));
    crossfadeRemaining = crossfadeLength;
    model = newModel;
}

void Saturator::prepare (double newOversampledRate, int oversamplingFactor) noexcept
{
    oversampledRate = newOversampledRate;
    compensatorTaps = DroopCompensator::taps (oversamplingFactor);
    compensatorLength = DroopCompensator::numTaps (oversamplingFactor);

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
    for (auto& state : suppressedState)
        state = {};

    std::fill (std::begin (fadeStart), std::end (fadeStart), 0.0f);
    fadeStart[model] = 1.0f;
    crossfadeRemaining = 0;
}
} // namespace tolva
