// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Crossover.h"
#include "dsp/OversamplerBank.h"
#include "dsp/Saturator.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace tolva
{
/** The saturation stage between the crunch pre-emphasis and its de-emphasis, in up to three bands and in
    L/R or M/S.

    With one band in L/R it is the single-band chain: the caller runs the first band's saturator alone on
    the oversampler as it always did (runsSingleBand), and nothing here costs anything. Otherwise the chunk
    is split by the Crossover at the host rate, each band is up-sampled on its own lane of the current
    oversampler, driven (Drive plus the band's offset) and shaped by its own saturator, and the bands are
    added up at the oversampled rate, where the caller's down-sampler takes them. Each band's output is
    its saturated signal, level-matched by its own auto gain, blended with its clean signal by its mix
    (0 or a Saturate switched off: the band passes clean), so the bands still add up to the crossovers'
    all-pass of the input when nothing saturates. In M/S every band works on mid = (L + R) / 2 and
    side = (L - R) / 2, formed and decoded at the oversampled rate; Focus takes drive and wet share from
    one of them.

    Every change while audio plays is smooth: a new band count cross-fades the bands' inputs from the old
    split to the new (the crossover's sections that were idle warm up first, unheard), the crossovers glide,
    a band's mix, Saturate, solo and the focus ramp, a band's model cross-fades in its saturator, and a
    switch between L/R and M/S takes the saturation down to the clean signal (5 ms), changes over there,
    and brings it back (5 ms). The dry path passes dryPass, the same all-pass the bands add up to.

    Latency: none of its own beyond the oversampler's; the clean signal is taken one oversampled sample
    late on the alias-suppressed path, whose curves are that late. Allocates only in prepare. */
class BandSection
{
public:
    static constexpr int maxBands = 3;
    static constexpr int maxChunk = 256;
    static constexpr int maxFactor = 16;

    struct Band
    {
        float driveOffsetDb = 0.0f; // added to Drive
        float mix = 1.0f;           // the band's wet share, 0..1
        int model = 0;              // 0..4
        bool saturate = true;       // false: the band passes clean
        bool solo = false;          // for listening: only soloed bands are heard
    };

    /** What the section is set to, once per block. With one band the bands' own settings are not heard. */
    struct Settings
    {
        int numBands = 1;
        float crossovers[2] { 200.0f, 3000.0f }; // as heard: in range, the upper an octave above with three
        Band bands[maxBands];
        bool midSide = false;
        float focus = 0.0f; // -1: only the side saturates .. +1: only the mid
        bool autoGain = true;
        float driveDb = 12.0f, heat = 0.4f, bias = 0.0f;
        int model = 0; // the Model parameter, 0..4
    };

    BandSection();

    /** Sizes everything for chunks of up to maxChunk host samples at this rate, clears every state and
        snaps to the settings last given; allocates. */
    void prepare (double hostSampleRate);

    /** Follows a new oversampling factor: every band's saturator takes the rate. */
    void setOversampling (double oversampledRate, int factor) noexcept;

    /** Takes the settings for the next block; `snap` jumps to them with no fade (a prepare, or nothing has
        been heard yet). Also sets every band's saturator's drive, heat, bias and model. */
    void setSettings (const Settings& settings, bool snap) noexcept;

    /** True while the single-band chain runs as it always did: one band, L/R, nothing fading. */
    bool runsSingleBand() const noexcept { return ! active; }

    /** True when the settings ask for more than the single-band chain while it still runs: the caller then
        calls enterBands before the next chunk. */
    bool wantsBands() const noexcept { return ! active && ! targetIsSingleBand(); }

    /** Starts the banded path from the single-band chain. The auto gain heard on the wet signal (`gain`, with
        the input power it was measured on) moves into the first band over handOverSeconds, while the caller
        moves its own to 1 over the same time, so the level goes on as it was. */
    void enterBands (float gain, double inputPower) noexcept;

    /** How long the auto gain takes to move between the wet signal and the first band, either way. */
    static constexpr double handOverSeconds = 0.08;

    /** True when the banded path has come back to the single-band chain but for the first band's auto gain:
        the caller then calls startLeaving. */
    bool canStartLeaving() const noexcept;

    /** Moves the first band's auto gain back to 1 over handOverSeconds, and returns what it was: the caller's wet
        gain takes it over in the same time. Until the path has stopped, new settings wait. */
    float startLeaving() noexcept;

    /** True when the hand-over has ended and the banded path may stop. */
    bool readyToLeave() const noexcept;

    /** Ends the banded path: the single-band chain runs again, exactly as it always did. */
    void leaveBands() noexcept;

    /** The saturator of band 0 .. 2; the first is the single-band chain's. */
    Saturator& getSaturator (int band) noexcept { return saturators[(size_t) band]; }

    /** The banded path for one chunk of 1 or 2 channels: `wet` holds the pre-emphasised input and gets the
        bands' sum, down-sampled by the bank (plain, suppressed or both blended by `weights`, as the caller's
        curves are); `dry` is the delayed dry input and `mixDry` gets what the dry part of Mix should be:
        the same all-pass as the bands' sum (with a solo, only the soloed bands of it). */
    void process (juce::dsp::AudioBlock<float>& wet, const float* const* dry, float* const* mixDry,
                  OversamplerBank& bank, Saturator::Curves curves, const float* weights) noexcept;

    /** Ends one grid chunk of the stream (as the caller's auto gain does): each band's auto gain takes its
        new target from the powers of that chunk. */
    void endGridChunk() noexcept;


private:
    using Linear = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Multiplicative = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;

    struct Slot
    {
        bool live = false;
        Linear mix { 1.0f }, saturate { 1.0f }, solo { 1.0f };
        Multiplicative gain { 1.0f };
        double inputPower = 0.0, outputPower = 0.0; // the auto gain's averages
        double inputSum = 0.0, outputSum = 0.0;     // this grid chunk's
        float previous[2] {};                       // the last up-sampled input, for the suppressed path's clean signal
        int gainHold = 0;                           // samples of a hand-over left, while the gain ramps on its own
    };

    bool targetIsSingleBand() const noexcept { return settings.numBands <= 1 && ! settings.midSide; }
    Band effectiveBand (int band) const noexcept;
    void applyToSaturators (bool snap) noexcept;
    void startSplitFade (int numBands) noexcept;
    float splitWeight (int config) const noexcept;
    void fillSplitWeights (int n) noexcept;
    void fillStereo (int n) noexcept;
    void wakeSlot (int band) noexcept;
    void split (juce::dsp::AudioBlock<float>& wet, const float* const* dry, float* const* mixDry, int n) noexcept;
    bool runsWholeAlone (int n) const noexcept;
    const float* const* runLean (int numChannels, int n, OversamplerBank& bank, Saturator::Curves curves) noexcept;
    void runSlot (int band, int numChannels, int n, OversamplerBank& bank, Saturator::Curves curves,
                  float* const* plainSum, float* const* suppressedSum, bool first) noexcept;

    Settings settings;
    std::array<Saturator, maxBands> saturators;
    std::array<Slot, maxBands> slots;
    Crossover crossover, dryCrossover;
    double hostRate = 44100.0;
    bool active = false, leaving = false;

    // The split's blend: the weight of the split into 1, 2 and 3 bands in each slot's input. A fade moves the
    // weights in straight lines from where it began to the new count alone; before it, `hold` samples let the
    // sections that were idle fill, unheard.
    float splitStart[maxBands] { 1.0f, 0.0f, 0.0f };
    int splitTarget = 1, splitRemaining = 0, splitHold = 0;
    int fadeLength = 1, warmUpLength = 1;
    bool secondSplitWarm = false;

    // M/S: the domain in effect, and the dip that takes the saturation down for a change of domain.
    bool midSideNow = false;
    int stereoDipLength = 1, stereoDipPosition = 1;
    Linear focusShare[2] { 1.0f, 1.0f }, focusDrive[2] { 1.0f, 1.0f };

    // A solo needs the dry signal split too; its crossover warms up, unheard, before the solo fades in.
    int soloHold = 0;
    bool drySplitRunning = false;

    // A band that starts clears its lane's up-sampling history before its first chunk.
    bool laneResetPending[maxBands] {};

    // Per host sample of one chunk.
    float splitWeights[maxBands][maxChunk] {};
    float shares[maxBands][2][maxChunk] {};
    float soloGains[maxBands][maxChunk] {};
    float gains[maxBands][maxChunk] {};
    float driveGains[2][maxChunk] {};
    float slotInput[maxBands][2][maxChunk] {};

    // The oversampled scratch: the driven input the saturator shapes, the suppressed curves' output, and the
    // bands' sums (plain, suppressed) that the down-sampler reads.
    std::vector<float> shaped[2], suppressedShaped[2], plainSums[2], suppressedSums[2];
    std::array<std::vector<float>, 2> delayedClean;
    const float* leanChannels[2] {}; // the clean signal one oversampled sample late, the sample before first
};
} // namespace tolva
