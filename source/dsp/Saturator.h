// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/DroopCompensator.h"
#include "dsp/TransistorAntiderivative.h"

#include <juce_dsp/juce_dsp.h>

namespace tolva
{
/** The drive gain and the five saturation models ("Tube", "Tape", "Transistor", "Fuzz", "Fry"), run at the
    oversampled rate for up to two channels. A change of model is cross-faded over 12 ms. Allocates nothing
    after construction.

    Each curve also has an alias-suppressed form, first-order antiderivative anti-aliasing: instead of f (u[n])
    it gives the average of f over the straight line from u[n-1] to u[n], (F (u[n]) - F (u[n-1])) / (u[n] -
    u[n-1]) with F an antiderivative, worked out in double, and f at the midpoint when the two inputs are
    within suppressionThreshold of each other. The suppressed curves are followed by the DroopCompensator,
    so together they are one oversampled sample late, flat over the host band. Tape's feedback and low-pass
    and Fuzz's gate stay around the suppressed curve.

    The memoryless suppressed curves run in double lanes (DoubleLanes: four with AVX2, two with SSE2) and have
    a scalar twin, the same formulas on one double, that gives the same numbers; Tape's curve is exact in
    float and, like Fuzz's gate, runs sample by sample with the two channels side by side. */
class Saturator
{
public:
    /** Per-channel memory of the models that have it: Tape feeds its last shaped value back and low-passes its
        output; Fuzz follows the input level and gates with it. */
    struct ChannelState
    {
        float tapeShaped = 0.0f;
        float tapeOutput = 0.0f;
        float fuzzEnvelope = 0.0f;
        float fuzzGate = 0.0f;
    };

    /** The memoryless curve of a model for an input already multiplied by the drive gain; heat 0..1, bias -1..1.
        Pure, so the editor may call it from any thread. An unknown model passes x + bias / 2 through. */
    static float transfer (int model, float x, float heat, float bias) noexcept;

    /** One sample of one channel in the audio path: Tape and Fuzz use and update the state, the others do not. */
    float processSample (int model, float x, ChannelState& state, float heat, float bias) const noexcept;

    /** Shapes the first one or two channels of the block in place; with no channel the smoothers and the
        cross-fade still advance over its samples. */
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    /** Which curves process applies: the plain ones, the alias-suppressed ones, or both (while one takes over
        from the other). */
    enum class Curves { plain, suppressed, both };

    /** As process, with the curves chosen. With both, the block gets the plain curves and `suppressed` (as
        many channels and samples as the block) the suppressed ones, from the same input; the smoothers and
        the model fade advance once. The two keep separate memories. */
    void process (juce::dsp::AudioBlock<float>& block, Curves curves, juce::dsp::AudioBlock<float>* suppressed) noexcept;

    /** Hands the memory of the curves that are heard (Tape's feedback and low-pass, Fuzz's gate) to the other
        kind, which then starts from it with a fresh history of its own; called when the other kind starts. */
    void handOverTo (Curves incoming) noexcept;

    /** The average of transfer (model, x, heat, bias) over the straight line from x0 to x1, as the suppressed
        path forms it (Tape and Fuzz without their memory); pure, for tests. */
    static float averageOverStep (int model, float x0, float x1, float heat, float bias) noexcept;

    /** An antiderivative of transfer (model, x, heat, 0) with respect to x, in double; pure, for tests. */
    static double antiderivative (int model, double x, float heat) noexcept;

    /** Below this difference between two curve inputs the suppressed curves take f at the midpoint. */
    static constexpr double suppressionThreshold = 1.0 / 67108864.0; // 2^-26

    /** Drive in dB (-100 dB and below is silence), heat and bias as fractions. Unless forced they ramp
        (30, 50 and 50 ms); the drive jumps instead when it goes to or comes from silence. */
    void setParameters (float driveDb, float heatFraction, float biasFraction, bool force) noexcept;

    /** Starts a 12 ms cross-fade to the new model (0..4) if it differs from the current one. The fade starts
        from what is heard at that moment: from the current model, or mid-fade from the blend of models that
        fade is playing. */
    void setModel (int newModel) noexcept;

    /** Sets every rate-dependent value for this oversampled rate and snaps the smoothers to their targets;
        the factor chooses the droop compensation of the suppressed curves. */
    void prepare (double newOversampledRate, int oversamplingFactor = 1) noexcept;

    /** Clears both channels' memory, plain and suppressed, and cancels a running cross-fade. */
    void reset() noexcept;

    Saturator();

    /** Lets the audio path use the widest vectors the processor has (the default), or keeps it to four
        float lanes and two double lanes (SSE2); the numbers are the same either way. For tests and
        benchmarks, never while audio runs. */
    static void allowWideVectors (bool allowed) noexcept;

    /** Runs the alias-suppressed curves on their scalar twin, one sample at a time, instead of in vectors;
        the numbers are the same either way. For tests and benchmarks, never while audio runs. */
    static void useScalarTwin (bool scalar) noexcept;

    int getModel() const noexcept { return model; }
    int getCrossfadeLength() const noexcept { return crossfadeLength; }
    double getOversampledRate() const noexcept { return oversampledRate; }

    /** The memory of the suppressed curves of one channel. */
    struct SuppressedState
    {
        ChannelState curve;          // Tape's and Fuzz's memory, as the plain curves have it
        float lastInput = 0.0f;      // the last curve input u (all but Tape)
        bool haveLast = false;

        /** F at the last input and its heat, per model, so each F is formed once. */
        struct Antiderivative
        {
            float input = 0.0f, heat = 0.0f;
            double value = 0.0;
            bool valid = false;
        };
        Antiderivative antiderivative[5];

        /** The curve at the last midpoint a step fell back to, per model: input that stands still takes it once. */
        struct Fallback
        {
            double middle = 0.0;
            float heat = 0.0f, value = 0.0f;
            bool valid = false;
        };
        Fallback fallback[5];

        float tapeLastV = 0.0f, tapeLastRoot = 1.0f; // Tape's last v and sqrt (v^2 + 1)
        bool tapeValid = false;
        float history[DroopCompensator::maximumTaps - 1] {}; // the compensator's last inputs, oldest first
    };

private:
    void processRunWith (Curves curves, float* const* channels, float* const* suppressedChannels, int numChannels,
                         int start, int length) noexcept;
    void suppressedRun (float* const* inputs, float* const* outputs, int numChannels, int length, const int* models,
                        const float (*weights)[64], int numModels, const float* driveValues, const float* heatValues,
                        const float* biasValues, const float* levels) noexcept;
    static float fallbackCurve (int model, float u0, float u1, float heat, float levels, SuppressedState::Fallback& last) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> drive { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> heat { 0.4f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bias { 0.0f };
    ChannelState channelState[2] {};
    static constexpr int numModels = 5;

    /** Each model's weight in the output at this point of a fade (1 for the current model when none runs). */
    float fadeWeight (int index) const noexcept;

    int model = 0;
    float fadeStart[numModels] { 1.0f }; // each model's weight when the running fade began; they sum to 1
    int crossfadeRemaining = 0;
    int crossfadeLength = 1;
    double oversampledRate = 176400.0;
    float tapeSmoothing = 1.0f;
    float envelopeAttack = 1.0f, envelopeRelease = 1.0f;
    float gateAttack = 1.0f, gateRelease = 1.0f;
    SuppressedState suppressedState[2] {};
    const float* compensatorTaps = DroopCompensator::taps (2);
    int compensatorLength = DroopCompensator::numTaps (2);
    TransistorAntiderivative::Row transistorRow; // the Transistor table at the last settled heat
};
} // namespace tolva
