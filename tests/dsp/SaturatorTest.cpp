// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Saturator.h"

#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using tolva::Saturator;

/** The five curves exactly as designed, with the plain single-precision maths. The saturator may evaluate
    them differently but must stay within 1e-6 of these. */
float transferReference (int model, float x, float heat, float bias)
{
    // Bias enters at half its value, ahead of every curve and of the pass-through: x = 40 with
    // bias 1 gives u = 40.5.
    const float u = x + 0.5f * bias;

    switch (model)
    {
        case 0:
        {
            // Dividing by k after the tanh keeps the slope at rest at 1 whatever k is, and makes
            // the ceiling 1 / k. At full heat that is about 0.556 above zero and 1.429 below it.
            const float k = u >= 0.0f ? 1.0f + 0.8f * heat : 0.7f;
            const float y = std::tanh (k * u) / k;
            // The square is positive on both halves, so it lifts the output instead of scaling it.
            // At full heat the ceilings become about 0.611 and -1.061.
            return y + 0.18f * heat * y * y;
        }
        case 1:
        {
            // This is the curve alone. The audio path also pulls the input towards the last shaped
            // value and low-passes the result, so it cannot be compared with this value sample by
            // sample.
            const float v = (1.0f + 0.5f * heat) * u;
            return v / std::sqrt (v * v + 1.0f);
        }
        case 2:
        {
            // Without this shortcut the power can overflow a float: u = 10000 at p = 10 would be
            // 1e40, the divisor infinite and the result 0 instead of 1. The comparison is strict,
            // so exactly 40 still takes the formula, which at p = 2 gives about 0.9997.
            if (std::abs (u) > 40.0f)
                return u > 0.0f ? 1.0f : -1.0f;

            // p runs from 2 to 10 and sets how sharp the knee is. At u = 1 the curve returns
            // 0.5^(1/p), so about 0.707 at heat 0 and 0.933 at full heat.
            const float p = 2.0f + 8.0f * heat;
            return u / std::pow (std::pow (std::abs (u), p) + 1.0f, 1.0f / p);
        }
        case 3:
        {
            const float c = (1.0f + 2.0f * heat) * u;
            const float k = 0.15f + 0.35f * heat;
            // For positive c the two terms add up to c itself. For negative c they give (1 - 2k)
            // c: 0.7 c at heat 0, and 0 at full heat where k = 0.5, so the negative half then goes
            // flat.
            const float a = k * std::abs (c) + (1.0f - k) * c;
            // The 0.45 both divides inside the tanh and multiplies outside it, so the slope in a
            // is 2 on both sides of zero and only the negative limit changes.
            return a >= 0.0f ? std::tanh (2.0f * a) : 0.45f * std::tanh (2.0f * a / 0.45f);
        }
        case 4:
        {
            // The step count is a power of two at the heats 0, 0.5 and 1: 32768, 512 and 8.
            const float levels = std::exp2 (15.0f - 12.0f * heat);
            // The added 1 places u = 0 a quarter of the way through a period, where the triangle
            // crosses 0. At heat 0, u = 0.5 gives b = 0.375 and tri = 0.5, u = 1 reaches the peak
            // of 1, and u = 2 is back at 0. One period spans 4 / (1 + 3 heat) in u.
            const float b = ((1.0f + 3.0f * heat) * u + 1.0f) * 0.25f;
            const float tri = 1.0f - 4.0f * std::abs (b - std::floor (b) - 0.5f);
            return std::round (tri * levels) / levels;
        }
        // Reached by any model number outside 0 to 4, negative ones included.
        default:
            return u;
    }
}

/** Inputs over the whole useful range: a dense linear sweep past the Transistor's +-40 shortcut, plus
    magnitudes from 1e-30 to 1 on a log scale, both signs. */
std::vector<float> sweepInputs()
{
    std::vector<float> inputs;

    // Multiplying an integer counter, rather than adding up a step, keeps rounding from
    // accumulating and lands exactly on 0. The ends are at -45 and 45.
    for (int i = -180000; i <= 180000; ++i)
        inputs.push_back ((float) i * 2.5e-4f);

    // The linear sweep has nothing between 0 and 2.5e-4, so this loop fills in the small
    // magnitudes, growing by 1 % each time.
    for (float magnitude = 1.0e-30f; magnitude < 1.0f; magnitude *= 1.01f)
    {
        inputs.push_back (magnitude);
        inputs.push_back (-magnitude);
    }

    return inputs;
}

/** A saturator at a rate, with fixed drive, heat and bias, one model and no fade running. */
Saturator makeSaturator (double rate, int model, float driveDb, float heat, float bias)
{
    Saturator saturator;
    saturator.prepare (rate);
    // The last argument makes the values apply at once; with false they would ramp and the first
    // samples would not be at the requested settings.
    saturator.setParameters (driveDb, heat, bias, true);
    saturator.setModel (model);
    // Must come after setModel, which otherwise leaves a cross-fade from the previous model
    // running over the first 12 ms.
    saturator.reset();
    return saturator;
}

// Runs the samples through as a single channel. The block only refers to the vector's memory, so
// the output replaces the input, and callers that need the input later must keep a copy.
void processInPlace (Saturator& saturator, std::vector<float>& samples)
{
    float* channels[] = { samples.data() };
    juce::dsp::AudioBlock<float> block (channels, 1, samples.size());
    saturator.process (block);
}

// Takes a value that already has its gain applied, because the Tape tests have to apply the pull
// towards the last shaped value before that gain.
float tapeCurve (float v)
{
    return v / std::sqrt (v * v + 1.0f);
}
} // namespace

TEST (Saturator, TransferCurveEdgeCases)
{
    struct Case { int model; float x, heat, bias, expected, tolerance; const char* what; };
    // A tolerance of 0 demands the exact value. The Tube ceilings follow from a tanh of 1 or -1: y
    // = 1 / 1.8 or -1 / 0.7, plus 0.18 y squared.
    const Case cases[] = {
        { 0, 0.0f,    0.4f, 0.0f,  0.0f,                                0.0f,  "Tube is silent at rest" },
        { 1, 0.0f,    0.4f, 0.0f,  0.0f,                                0.0f,  "Tape is silent at rest" },
        { 2, 0.0f,    0.4f, 0.0f,  0.0f,                                0.0f,  "Transistor is silent at rest" },
        { 3, 0.0f,    0.4f, 0.0f,  0.0f,                                0.0f,  "Fuzz is silent at rest" },
        { 4, 0.0f,    0.4f, 0.0f,  0.0f,                                0.0f,  "Fry's fold is exactly 0 at rest" },
        { 4, 0.0f,    1.0f, 0.0f,  0.0f,                                0.0f,  "Fry is silent at rest at full heat" },
        { 0, 1.0e-4f, 0.0f, 0.0f,  1.0e-4f,                             1e-9f, "Tube has slope 1 at rest" },
        { 0, 100.0f,  1.0f, 0.0f,  1.0f / 1.8f + 0.18f / (1.8f * 1.8f), 1e-5f, "Tube's positive ceiling at full heat" },
        { 0, -100.0f, 1.0f, 0.0f,  -1.0f / 0.7f + 0.18f / 0.49f,        1e-5f, "Tube's negative ceiling at full heat" },
        { 1, 1.0f,    0.0f, 0.0f,  0.70710678f,                         1e-6f, "Tape at unity gain, heat 0" },
        { 1, 1.0f,    1.0f, 0.0f,  1.5f / std::sqrt (3.25f),            1e-6f, "Tape's gain reaches 1.5 at full heat" },
        { 2, 40.5f,   0.5f, 0.0f,  1.0f,                                0.0f,  "Transistor shortcut beyond 40" },
        { 2, -40.5f,  0.5f, 0.0f,  -1.0f,                               0.0f,  "Transistor negative shortcut beyond -40" },
        { 2, 40.0f,   0.0f, 0.0f,  40.0f / std::sqrt (1601.0f),         1e-6f, "Transistor uses the formula at exactly 40" },
        { 2, 40.0f,   0.0f, 1.0f,  1.0f,                                0.0f,  "Transistor: bias shifts 40 past the shortcut" },
        { 2, 1.0f,    1.0f, 0.0f,  std::pow (0.5f, 0.1f),               1e-6f, "Transistor knee at p = 10" },
        { 3, 100.0f,  0.0f, 0.0f,  1.0f,                                1e-6f, "Fuzz's positive ceiling is 1" },
        { 3, -100.0f, 0.0f, 0.0f,  -0.45f,                              1e-6f, "Fuzz's negative ceiling is 0.45" },
        { 4, 0.5f,    0.0f, 0.0f,  0.5f,                                0.0f,  "Fry folds a quarter of the way at heat 0" },
        { 5, 0.3f,    0.4f, 0.5f,  0.55f,                               1e-7f, "Unknown model passes x + bias / 2" },
        { -1, 0.3f,   0.4f, -0.5f, 0.05f,                               1e-7f, "Negative model passes x + bias / 2" },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Saturator::transfer (c.model, c.x, c.heat, c.bias), c.expected, c.tolerance) << c.what;
}

// Works from the output alone: multiplied by the number of levels, a quantised value must be a
// whole number. The sweep is 6 wide and a fold at full heat is 1 wide, so it covers several folds.
TEST (Saturator, FryQuantisesToStepsSetByHeat)
{
    struct Case { float heat, levels; const char* what; };
    const Case cases[] = {
        { 1.0f, 8.0f,     "full heat: multiples of 1/8" },
        { 0.0f, 32768.0f, "no heat: multiples of 1/32768" },
        { 0.5f, 512.0f,   "half heat: multiples of 1/512" },
    };

    for (const auto& c : cases)
        for (float x = -3.0f; x <= 3.0f; x += 0.0013f)
        {
            // The level counts are powers of two, so this multiplication adds no rounding of its
            // own and the comparison below can be exact.
            const float scaled = Saturator::transfer (4, x, c.heat, 0.0f) * c.levels;
            ASSERT_EQ (scaled, std::round (scaled)) << c.what << " at x = " << x;
        }
}

TEST (Saturator, CurvesStayWithinOneMillionthOfTheFormulaOverTheWholeRange)
{
    // transfer is what the visualizer draws; process is what is heard (drive 0 dB, so x is the sample).
    const auto inputs = sweepInputs();

    for (int model = 0; model < 5; ++model)
        for (int step = 0; step <= 20; ++step)
        {
            const float heat = (float) step * 0.05f;
            // Bias is 0 at every fourth heat step and -0.3 at the others, so both the centred and
            // the shifted curves are covered without another loop.
            const float bias = step % 4 == 0 ? 0.0f : -0.3f;
            float worstTransfer = 0.0f;

            for (const float x : inputs)
                worstTransfer = std::max (worstTransfer, std::abs (Saturator::transfer (model, x, heat, bias) - transferReference (model, x, heat, bias)));

            EXPECT_LE (worstTransfer, 1.0e-6f) << "transfer, model " << model << ", heat " << heat;

            if (model == 1 || model == 3)
                continue; // Tape and Fuzz have memory in the audio path

            // Copied because processing overwrites its samples, while the reference below still
            // needs the inputs.
            auto processed = inputs;
            auto saturator = makeSaturator (96000.0, model, 0.0f, heat, bias);
            processInPlace (saturator, processed);
            float worstProcess = 0.0f;

            for (size_t i = 0; i < inputs.size(); ++i)
                worstProcess = std::max (worstProcess, std::abs (processed[i] - transferReference (model, inputs[i], heat, bias)));

            EXPECT_LE (worstProcess, 1.0e-6f) << "process, model " << model << ", heat " << heat;
        }
}

// The audio path evaluates the memoryless curves many samples at a time in vector registers (as wide as
// the processor allows); the visualizer calls transfer one value at a time. Both must give the same
// numbers, bit for bit, with the parameters still ramping and in runs that do not fill a whole group.
TEST (Saturator, TheVectorPathGivesTransfersNumbersExactly)
{
    const auto inputs = sweepInputs();
    struct Case { int model; float driveDb, heat, bias; size_t runLength; const char* what; };
    const Case cases[] = {
        { 2, 0.0f, 0.0f, 0.0f, inputs.size(), "Transistor, softest knee" },
        { 2, 0.0f, 1.0f, -0.3f, inputs.size(), "Transistor, hardest knee, biased" },
        { 2, 0.0f, 0.55f, 0.2f, 37, "Transistor in runs shorter than a group" },
        { 0, 0.0f, 0.7f, 0.1f, 64, "Tube" },
        { 4, 0.0f, 0.3f, 0.0f, 5, "Fry" },
    };

    // Every width runs here, whatever this processor has; the widest is restored however the test ends.
    struct WidestAgain
    {
        // ASSERT_EQ returns from the test body on failure, so code after the loops would be
        // skipped, but a destructor still runs. The setting belongs to the class, not to one
        // saturator, and would otherwise carry over into later tests.
        ~WidestAgain() { Saturator::allowWideVectors (true); }
    } widestAgain;

    for (const bool wide : { true, false })
    {
        Saturator::allowWideVectors (wide);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (wide ? ", widest vectors" : ", four lanes"));
            // Starts settled at heat 0 and bias 0, so the ramps requested next begin at the same
            // point as the rebuilt smoothers.
            auto saturator = makeSaturator (96000.0, c.model, c.driveDb, 0.0f, 0.0f);
            saturator.setParameters (c.driveDb, c.heat, c.bias, false); // heat and bias ramp from 0

            // The ramps the saturator follows, rebuilt with the framework's smoothers of the same kind.
            juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> heat (0.0f), bias (0.0f);
            // The ramp length must be set before the target, since reset also jumps to the current
            // target and would cancel a ramp already requested. At 96 kHz, 0.05 s is 4800 samples;
            // the rest of the sweep runs on settled values.
            heat.reset (96000.0, 0.05);
            bias.reset (96000.0, 0.05);
            heat.setTargetValue (c.heat);
            bias.setTargetValue (c.bias);

            auto processed = inputs;
            // The same saturator handles every run, so its ramps have to carry on across run
            // boundaries. With runs of 37 samples the 4800-sample ramp crosses more than a hundred
            // of them.
            for (size_t start = 0; start < processed.size(); start += c.runLength)
            {
                std::vector<float> run (processed.begin() + (long) start,
                                        processed.begin() + (long) std::min (processed.size(), start + c.runLength));
                processInPlace (saturator, run);
                std::copy (run.begin(), run.end(), processed.begin() + (long) start);
            }

            for (size_t i = 0; i < inputs.size(); ++i)
            {
                // Each smoother must advance exactly once per sample, in input order. One step too
                // many or too few would put every later ramp value out of line with the
                // saturator's.
                const auto h = heat.getNextValue(), b = bias.getNextValue();
                ASSERT_EQ (processed[i], Saturator::transfer (c.model, inputs[i], h, b)) << "sample " << i << ", x " << inputs[i];
            }
        }
    }
}

TEST (Saturator, DriveIsInDecibelsAndRampsOverThirtyMillisecondsAtTheOversampledRate)
{
    // Tube has slope 1 at rest, so a tiny input comes out multiplied by the drive gain.
    constexpr float tiny = 1.0e-6f;
    constexpr double rate = 96000.0;
    // 2880 samples at 96 kHz, so the ramp's last sample has index 2879. The ten extra samples in
    // the vector show that the gain then holds.
    const int rampSamples = (int) std::floor (0.03 * rate);

    auto saturator = makeSaturator (rate, 0, 0.0f, 0.0f, 0.0f);
    saturator.setParameters (20.0f, 0.0f, 0.0f, false);
    std::vector<float> samples ((size_t) rampSamples + 10, tiny);
    processInPlace (saturator, samples);

    EXPECT_GT (samples.front(), tiny) << "the ramp starts at once";
    // A multiplicative ramp from 1 to 10 passes the square root of 10, about 3.16, at its middle.
    EXPECT_LT (samples[(size_t) rampSamples / 2], 9.0f * tiny) << "half way, a multiplicative ramp is well short of 10x";
    EXPECT_LT (samples[(size_t) rampSamples - 2], 10.0f * tiny);
    EXPECT_NEAR (samples[(size_t) rampSamples - 1], 10.0f * tiny, 1.0e-11f) << "20 dB reached after 30 ms";
    EXPECT_NEAR (samples.back(), 10.0f * tiny, 1.0e-11f);

    saturator.setParameters (-100.0f, 0.0f, 0.0f, true);
    std::vector<float> silenced (16, 0.5f);
    processInPlace (saturator, silenced);
    EXPECT_EQ (silenced[15], 0.0f) << "-100 dB is silence";

    saturator.setParameters (0.0f, 0.0f, 0.0f, false);
    std::vector<float> restored (16, tiny);
    processInPlace (saturator, restored);
    EXPECT_NEAR (restored[0], tiny, 1.0e-12f) << "out of silence the drive jumps back: a multiplicative ramp cannot leave 0";
}

// Holds the input constant and uses models without memory, so once the settings are fixed only the
// fade can change the output, and each sample can be checked against a straight-line blend.
TEST (Saturator, ModelChangeCrossFadesOverTwelveMilliseconds)
{
    constexpr float input = 0.8f, heat = 0.5f;
    const float tube = transferReference (0, input, heat, 0.0f);
    const float transistor = transferReference (2, input, heat, 0.0f);
    const float fry = transferReference (4, input, heat, 0.0f);

    for (const double rate : { 44100.0, 96000.0, 352800.0 })
    {
        // Rounds down to whole samples: 529 at 44.1 kHz, 1152 at 96 kHz and 4233 at 352.8 kHz.
        const auto fadeLength = (size_t) std::floor (0.012 * rate);
        auto saturator = makeSaturator (rate, 0, 0.0f, heat, 0.0f);
        saturator.setModel (2);

        std::vector<float> samples (fadeLength + 40, input);
        processInPlace (saturator, samples);

        EXPECT_FLOAT_EQ (samples[0], tube) << rate << " Hz: the first sample after the change is the old model alone";
        EXPECT_NE (samples[fadeLength - 1], transistor) << rate << " Hz: the last sample of the fade still holds some old model";
        EXPECT_NEAR (samples[fadeLength], transistor, 1.0e-6f) << rate << " Hz: after 12 ms only the new model";
        EXPECT_NEAR (samples.back(), transistor, 1.0e-6f) << rate << " Hz";

        for (size_t i = 1; i < fadeLength; ++i)
        {
            // The weight of the new model is i / N, starting at 0, so the last faded sample still
            // holds 1 / N of the old one and sample N is the first without it.
            const float t = (float) i / (float) fadeLength;
            ASSERT_NEAR (samples[i], tube * (1.0f - t) + transistor * t, 2.0e-6f) << rate << " Hz: weight " << i << "/N";
        }
    }

    // Reset cancels a fade; a block without channels still moves it on.
    auto saturator = makeSaturator (48000.0, 0, 0.0f, heat, 0.0f);
    const auto fadeLength = (size_t) saturator.getCrossfadeLength();
    saturator.setModel (4);
    std::vector<float> one (1, input);
    saturator.reset();
    // The vector is refilled before each call because the previous call wrote its output over the
    // input.
    processInPlace (saturator, one = { input });
    EXPECT_FLOAT_EQ (one[0], fry) << "reset ends the fade at once";

    saturator.setModel (0);
    // The block has no channels but is exactly one fade long, so the next real sample must already
    // be the new model alone.
    juce::dsp::AudioBlock<float> noChannels (static_cast<float* const*> (nullptr), 0, fadeLength);
    saturator.process (noChannels);
    processInPlace (saturator, one = { input });
    EXPECT_NEAR (one[0], tube, 1.0e-6f) << "a block without channels still runs the fade";
}

// A change that arrives during a fade starts a new one from what is heard at that moment: the blend of the
// models the running fade plays, each model's weight moving in a straight line to the newest model alone.
TEST (Saturator, ModelChangeMidFadeFadesFromWhatIsHeard)
{
    constexpr float input = 0.8f, heat = 0.5f;
    const auto curve = [&] (int model) { return transferReference (model, input, heat, 0.0f); };

    // Entry k of models is selected just before the sample at entry k of at, so both lists need
    // the same length and at must be ascending.
    struct Case { std::vector<int> models; std::vector<int> at; const char* what; };
    const Case cases[] = {
        { { 2, 4 }, { 0, 288 }, "Tube to Transistor, half way on to Fry" },
        { { 2, 0 }, { 0, 100 }, "Tube to Transistor, early back to Tube" },
        { { 2, 4, 0 }, { 0, 200, 350 }, "three changes in quick succession: three models blend" },
        { { 4, 2 }, { 0, 575 }, "on the fade's last sample" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto saturator = makeSaturator (48000.0, 0, 0.0f, heat, 0.0f);
        const auto length = saturator.getCrossfadeLength();
        // The sample positions in the cases depend on this length: 288 is half of 576, and 575 is
        // the last sample of the fade.
        ASSERT_EQ (length, 576);

        // The expected weights, kept as the description says: straight lines from where each fade began,
        // a new fade beginning with the weights the next sample would have had.
        float start[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        // Setting sinceChange to the full length means that no fade is running yet, so weight
        // gives model 0 everything.
        int current = 0, sinceChange = length;
        const auto weight = [&] (int m)
        {
            if (sinceChange >= length)
                return m == current ? 1.0f : 0.0f;
            const float t = (float) sinceChange / (float) length;
            // The weights always add up to 1. In the first case the change at 288 stores 0.5 for
            // models 0 and 2; 144 samples later t = 0.25, so model 4 has 0.25 and the other two
            // 0.375 each. A model that is faded back to adds t to what it still had.
            return (m == current ? t : 0.0f) + start[m] * (1.0f - t);
        };

        const auto total = c.at.back() + 2 * length;
        size_t next = 0;
        float previous = curve (0), largestStep = 0.0f;

        for (int i = 0; i < total; ++i)
        {
            if (next < c.at.size() && i == c.at[next])
            {
                // All five weights are taken before anything is updated, because weight reads
                // start, current and sinceChange. Writing straight into start would mix old and
                // new values.
                float now[5];
                for (int m = 0; m < 5; ++m)
                    now[m] = weight (m);
                std::copy (std::begin (now), std::end (now), std::begin (start));
                current = c.models[next++];
                saturator.setModel (current);
                sinceChange = 0;
            }

            float expected = 0.0f;
            for (int m = 0; m < 5; ++m)
                expected += weight (m) * curve (m);
            // Advances only after the expected value is formed, so the sample at a change uses t =
            // 0 and equals the blend that was due there anyway.
            ++sinceChange;

            std::vector<float> one (1, input);
            processInPlace (saturator, one);
            ASSERT_NEAR (one[0], expected, 4.0e-6f) << "sample " << i;
            largestStep = std::max (largestStep, std::abs (one[0] - previous));
            previous = one[0];
        }

        EXPECT_NEAR (previous, curve (c.models.back()), 1.0e-6f) << "the newest model alone at the end";

        // A fade from one model to the next moves by at most the difference of the two over its length.
        float widest = 0.0f;
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b)
                widest = std::max (widest, std::abs (curve (a) - curve (b)));
        // Each sample of a fade moves the output by 1 / N of the distance from the starting blend
        // to the newest model. That blend is a weighted average of the curves, so the distance
        // cannot exceed the widest gap between two of them.
        EXPECT_LE (largestStep, widest / (float) length + 1.0e-6f) << "no step anywhere, not even at a change";
    }
}

// Drives processSample directly with a state of its own, which exposes the gate. Model, heat and
// bias are passed with each call, so neither setModel nor setParameters is needed.
TEST (Saturator, FuzzGateOpensFastAndClosesWithItsRelease)
{
    constexpr double rate = 48000.0;
    const auto samplesIn = [] (double seconds) { return (int) std::lround (seconds * rate); };
    Saturator saturator;
    saturator.prepare (rate);

    struct Case { float heat, level, seconds, startGate, expectedGate, tolerance; const char* what; };
    // A level below the threshold settles at the cube of its ratio to it: 0.01 against 0.02 gives
    // 0.5 cubed, or 0.125. The silent rows start from an open gate and expect exp(-t / 0.12),
    // about 0.368 after 120 ms and 0.920 after 10 ms.
    const Case cases[] = {
        { 0.0f, 0.2f,   0.005f, 0.0f, 1.0f,                  0.1f,   "a level 10x over the threshold opens the gate within 5 ms" },
        { 0.0f, 0.2f,   0.015f, 0.0f, 1.0f,                  0.002f, "... and fully soon after" },
        { 1.0f, 0.1f,   0.015f, 0.0f, 1.0f,                  0.002f, "the threshold rises to 0.08 at full heat: 0.1 still opens it" },
        { 0.0f, 0.01f,  1.000f, 0.0f, 0.125f,                0.001f, "half the threshold settles at a gain of 1/8 (the cube)" },
        { 1.0f, 0.04f,  1.000f, 0.0f, 0.125f,                0.001f, "half of 0.08 at full heat: also 1/8" },
        { 0.5f, 0.0f,   0.120f, 1.0f, std::exp (-1.0f),      0.002f, "on silence the gate falls with a 120 ms time constant" },
        { 0.5f, 0.0f,   0.010f, 1.0f, std::exp (-1.0f / 12), 0.002f, "... so it has barely moved after 10 ms" },
    };

    for (const auto& c : cases)
    {
        // A new state for each case keeps the gate left by one from affecting the next.
        Saturator::ChannelState state;
        state.fuzzGate = c.startGate;
        float output = 0.0f;

        for (int i = 0; i < samplesIn (c.seconds); ++i)
            output = saturator.processSample (3, c.level, state, c.heat, 0.0f);

        EXPECT_NEAR (state.fuzzGate, c.expectedGate, c.tolerance) << c.what;
        // The output must use the gate as it stands after the same sample's update, not the value
        // before it.
        EXPECT_NEAR (output, state.fuzzGate * transferReference (3, c.level, c.heat, 0.0f), 1.0e-6f) << c.what;
    }
}

// Recovers the cutoff from a single sample: a one-pole low-pass starting from 0 returns its input
// times its coefficient. The expected cutoff is 18000 - 8000 heat, limited to 0.45 of the rate, so
// 32 kHz gives 14400.
TEST (Saturator, TapeLowPassFollowsTheHeatTargetBelowNyquist)
{
    struct Case { double rate; float heat; bool ramping; double cutoff; const char* what; };
    const Case cases[] = {
        { 44100.0,  0.0f, false, 18000.0, "18 kHz at heat 0" },
        { 176400.0, 1.0f, false, 10000.0, "10 kHz at heat 1" },
        { 352800.0, 0.5f, false, 14000.0, "14 kHz half way" },
        { 32000.0,  0.0f, false, 14400.0, "never above 0.45 of the oversampled rate" },
        { 176400.0, 1.0f, true,  10000.0, "the heat target sets it, not the ramping value" },
    };

    for (const auto& c : cases)
    {
        // The ramping case is built at heat 0 and then given its target, so during the block below
        // the smoothed heat is still close to 0 while the target is already 1.
        auto saturator = makeSaturator (c.rate, 1, 0.0f, c.ramping ? 0.0f : c.heat, 0.0f);

        if (c.ramping)
            saturator.setParameters (0.0f, c.heat, 0.0f, false);

        std::vector<float> oneSample (1, 0.0f);
        processInPlace (saturator, oneSample); // the coefficient is set once per block

        // From a cleared state, one Tape sample is the shaped value times the low-pass coefficient.
        constexpr float x = 0.3f;
        Saturator::ChannelState state;
        // The last shaped value is 0 here, so the pull simply shrinks x. At heat 1 it takes 25 %:
        // 0.3 becomes 0.225, and the gain of 1.5 makes it 0.3375 before the curve.
        const float shaped = tapeCurve ((x - x * (0.05f + 0.2f * c.heat)) * (1.0f + 0.5f * c.heat));
        // At 176.4 kHz and a 10 kHz cutoff this is 1 - exp(-0.356), about 0.30.
        const auto coefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * c.cutoff / c.rate));

        EXPECT_NEAR (saturator.processSample (1, x, state, c.heat, 0.0f), shaped * coefficient, 1.0e-6f) << c.what;
        // The state keeps the value from before the low-pass, and that is what the next sample is
        // pulled towards.
        EXPECT_FLOAT_EQ (state.tapeShaped, shaped) << c.what;
    }
}

TEST (Saturator, TapeInputIsPulledTowardsItsLastShapedValue)
{
    auto saturator = makeSaturator (48000.0, 1, 0.0f, 1.0f, 0.0f);
    Saturator::ChannelState state;
    state.tapeShaped = 0.5f;

    // At heat 1 the pull is 25 %: from 0.5 towards an input of 0, then a gain of 1.5.
    saturator.processSample (1, 0.0f, state, 1.0f, 0.0f);
    // A quarter of the way from 0 to 0.5 is 0.125; times 1.5 that is 0.1875, which the curve turns
    // into about 0.184.
    EXPECT_NEAR (state.tapeShaped, tapeCurve (0.125f * 1.5f), 1.0e-7f);
}

TEST (Saturator, ProcessShapesOnlyTheFirstTwoChannelsAndAllocatesNothing)
{
    auto saturator = makeSaturator (96000.0, 2, 6.0f, 0.7f, 0.1f);
    // Starts a fade from model 2 to model 3. It lasts 1152 samples at 96 kHz, so the block of 2048
    // checks both the blend and the new model alone for allocations and locks.
    saturator.setModel (3);
    juce::AudioBuffer<float> buffer (3, 2048);

    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 2048; ++i)
            buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) i * (float) (c + 1)));

    // A separate copy taken before processing, since the block below refers to the buffer's own
    // samples.
    const juce::AudioBuffer<float> original (buffer);
    juce::dsp::AudioBlock<float> block (buffer);
    {
        // The guard has a scope of its own, so the buffers set up earlier and the comparisons
        // afterwards fall outside what it counts.
        tolva::test::AudioThreadGuard guard;
        saturator.process (block);
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.locks(), 0u);
    }

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (buffer.getSample (2, i), original.getSample (2, i)) << "a third channel is left alone";

    EXPECT_NE (buffer.getSample (0, 1000), original.getSample (0, 1000));
    EXPECT_NE (buffer.getSample (1, 1000), original.getSample (1, 1000));
}
