// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

namespace tolva
{
/** The drive gain and the five saturation models ("Tube", "Tape", "Transistor", "Fuzz", "Fry"), run at the
    oversampled rate for up to two channels. A change of model is cross-faded over 12 ms. Allocates nothing. */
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

    /** Drive in dB (-100 dB and below is silence), heat and bias as fractions. Unless forced they ramp
        (30, 50 and 50 ms); the drive jumps instead when it goes to or comes from silence. */
    void setParameters (float driveDb, float heatFraction, float biasFraction, bool force) noexcept;

    /** Starts a 12 ms cross-fade to the new model (0..4) if it differs from the current one. The fade starts
        from what is heard at that moment: from the current model, or mid-fade from the blend of models that
        fade is playing. */
    void setModel (int newModel) noexcept;

    /** Sets every rate-dependent value for this oversampled rate and snaps the smoothers to their targets. */
    void prepare (double newOversampledRate) noexcept;

    /** Clears both channels' memory and cancels a running cross-fade. */
    void reset() noexcept;

    /** Lets the audio path use the widest vectors the processor has (the default), or keeps it to four
        lanes; the numbers are the same either way. For tests and benchmarks, never while audio runs. */
    static void allowWideVectors (bool allowed) noexcept;

    int getModel() const noexcept { return model; }
    int getCrossfadeLength() const noexcept { return crossfadeLength; }
    double getOversampledRate() const noexcept { return oversampledRate; }

private:
    void processRun (float* const* channels, int numChannels, int start, int length) noexcept;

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
};
} // namespace tolva
