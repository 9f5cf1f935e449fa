// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/BandSection.h"

#include "dsp/SmootherRun.h"

#include <algorithm>
#include <cmath>

namespace tolva
{
namespace
{
    constexpr double fadeSeconds = 0.02;       // a new band count cross-fades the split over this
    constexpr double warmUpSeconds = 0.025;    // sections that were idle run this long, unheard, first
    constexpr double stereoDipSeconds = 0.005; // down to the clean signal, and up again, for L/R <-> M/S
    constexpr double mixSeconds = 0.03, switchSeconds = 0.01, focusSeconds = 0.03, gainSeconds = 0.08;

    // Focus takes up to this much drive from the channel it turns away from, as it takes its wet share.
    constexpr float focusDriveRangeDb = 24.0f;

    // The limits of a band's auto gain, and of the powers it trusts: those of the wet signal's.
    constexpr float minimumGain = 0.0316f, maximumGain = 4.0f;
    constexpr double silentInput = 1e-7, silentOutput = 1e-10;

    template <typename Smoother>
    void feed (Smoother& smoother, float value, bool snap) noexcept
    {
        if (snap)
            smoother.setCurrentAndTargetValue (value);
        else if (! juce::approximatelyEqual (smoother.getTargetValue(), value))
            smoother.setTargetValue (value);
    }

    /** The wet share and the drive gain Focus leaves a channel (0 mid, 1 side). */
    float focusShareOf (int channel, float focus) noexcept
    {
        return channel == 0 ? std::min (1.0f, 1.0f + focus) : std::min (1.0f, 1.0f - focus);
    }

    float focusDriveOf (float share) noexcept
    {
        return juce::Decibels::decibelsToGain (-focusDriveRangeDb * (1.0f - share));
    }

    /** The sum of x[0, n) squared, in eight independent lanes (so it vectorises), added up in double. */
    double sumOfSquares (const float* x, int n) noexcept
    {
        float lanes[8] {};
        int j = 0;
        for (; j + 8 <= n; j += 8)
            for (int k = 0; k < 8; ++k)
                lanes[k] += x[j + k] * x[j + k];

        double total = 0.0;
        for (const auto lane : lanes)
            total += lane;
        for (; j < n; ++j)
            total += (double) x[j] * (double) x[j];
        return total;
    }
} // namespace

BandSection::BandSection()
{
    for (auto* buffers : { &shaped, &suppressedShaped, &plainSums, &suppressedSums })
        for (auto& buffer : *buffers)
            buffer.assign ((size_t) (maxChunk * maxFactor), 0.0f);
    for (auto& buffer : delayedClean)
        buffer.assign ((size_t) (maxChunk * maxFactor + 1), 0.0f);
}

void BandSection::prepare (double hostSampleRate)
{
    hostRate = hostSampleRate > 0.0 ? hostSampleRate : 44100.0;
    fadeLength = std::max (1, juce::roundToInt (fadeSeconds * hostRate));
    warmUpLength = std::max (1, juce::roundToInt (warmUpSeconds * hostRate));
    stereoDipLength = std::max (1, juce::roundToInt (stereoDipSeconds * hostRate));

    crossover.prepare (hostRate);
    dryCrossover.prepare (hostRate);

    for (auto& slot : slots)
    {
        slot.mix.reset (hostRate, mixSeconds);
        slot.saturate.reset (hostRate, switchSeconds);
        slot.solo.reset (hostRate, switchSeconds);
        slot.gain.reset (hostRate, gainSeconds);
    }

    for (auto* smoothers : { &focusShare, &focusDrive })
        for (auto& smoother : *smoothers)
            smoother.reset (hostRate, focusSeconds);

    for (auto& saturator : saturators)
        saturator.reset();

    setSettings (settings, true);
}

void BandSection::setOversampling (double oversampledRate, int oversamplingFactor) noexcept
{
    for (auto& saturator : saturators)
        saturator.prepare (oversampledRate, oversamplingFactor);
}

BandSection::Band BandSection::effectiveBand (int band) const noexcept
{
    // With one band its own settings are not heard: the band is the single-band chain. While the banded path
    // hands back to it, new settings wait.
    if (settings.numBands >= 2 && ! leaving)
        return settings.bands[band];

    return { 0.0f, 1.0f, settings.model, true, false };
}

void BandSection::applyToSaturators (bool snap) noexcept
{
    for (int b = 0; b < maxBands; ++b)
    {
        // A band that is not running keeps its saturator at its settings, with no ramp, for when it starts.
        const bool idle = b > 0 && ! slots[(size_t) b].live;
        if (b > 0 && ! active)
            continue;

        const auto band = effectiveBand (b);
        auto& saturator = saturators[(size_t) b];
        saturator.setModel (band.model);
        saturator.setParameters (settings.driveDb + band.driveOffsetDb, settings.heat, settings.bias, snap || idle);
    }
}

void BandSection::setSettings (const Settings& newSettings, bool snap) noexcept
{
    settings = newSettings;
    settings.numBands = juce::jlimit (1, maxBands, settings.numBands);
    settings.focus = std::isfinite (settings.focus) ? juce::jlimit (-1.0f, 1.0f, settings.focus) : 0.0f;

    if (snap)
    {
        active = ! targetIsSingleBand();
        splitTarget = settings.numBands;
        for (int c = 0; c < maxBands; ++c)
            splitStart[c] = c == splitTarget - 1 ? 1.0f : 0.0f;
        splitRemaining = splitHold = 0;
        secondSplitWarm = splitTarget == 3;
        midSideNow = settings.midSide;
        stereoDipPosition = stereoDipLength;
        soloHold = 0;
        drySplitRunning = false;
        crossover.reset();
        dryCrossover.reset();

        for (int b = 0; b < maxBands; ++b)
        {
            auto& slot = slots[(size_t) b];
            const bool wasLive = slot.live;
            slot.live = active && b < settings.numBands;
            slot.inputPower = slot.outputPower = slot.inputSum = slot.outputSum = 0.0;
            slot.previous[0] = slot.previous[1] = 0.0f;
            slot.gain.setCurrentAndTargetValue (1.0f);
            if (b > 0 && slot.live != wasLive)
                saturators[(size_t) b].reset();
        }
    }
    else if (active && ! leaving && settings.numBands != splitTarget)
    {
        startSplitFade (settings.numBands);
    }

    crossover.setTargets (settings.crossovers[0], settings.crossovers[1]);
    dryCrossover.setTargets (settings.crossovers[0], settings.crossovers[1]);
    if (snap)
    {
        crossover.snapToTargets();
        dryCrossover.snapToTargets();
    }

    const bool anySolo = [this]
    {
        for (int b = 0; b < settings.numBands && settings.numBands >= 2 && ! leaving; ++b)
            if (settings.bands[b].solo)
                return true;
        return false;
    }();

    for (int b = 0; b < maxBands; ++b)
    {
        auto& slot = slots[(size_t) b];

        // A band that is fading out keeps the settings it had.
        if (settings.numBands >= 2 && b >= settings.numBands && slot.live && ! snap)
            continue;

        const auto band = effectiveBand (b);
        feed (slot.mix, juce::jlimit (0.0f, 1.0f, band.mix), snap);
        feed (slot.saturate, band.saturate ? 1.0f : 0.0f, snap);
        const float solo = anySolo && ! band.solo ? 0.0f : 1.0f;
        if (! snap && solo != slot.solo.getTargetValue() && soloHold == 0 && ! drySplitRunning)
        {
            // The dry signal's split starts now, unheard, and the solo follows once it has filled.
            dryCrossover.reset();
            soloHold = warmUpLength;
            drySplitRunning = true;
        }
        if (soloHold == 0 || snap)
            feed (slot.solo, solo, snap);
    }

    // From a snap a solo is heard at once, the dry signal's split with it.
    if (snap)
        drySplitRunning = active && anySolo;

    for (int c = 0; c < 2; ++c)
    {
        const float share = midSideNow ? focusShareOf (c, settings.focus) : 1.0f;
        feed (focusShare[c], share, snap);
        feed (focusDrive[c], focusDriveOf (share), snap);
    }

    applyToSaturators (snap);
}

void BandSection::enterBands (float gain, double inputPower) noexcept
{
    active = true;
    leaving = false;
    splitTarget = 1;
    splitStart[0] = 1.0f;
    splitStart[1] = splitStart[2] = 0.0f;
    splitRemaining = splitHold = 0;
    secondSplitWarm = false;
    midSideNow = false;
    stereoDipPosition = stereoDipLength;
    crossover.reset();
    crossover.snapToTargets();
    dryCrossover.snapToTargets();

    // The first band goes on as the single-band chain did, and takes the wet signal's auto gain over: it
    // ramps there while the caller's ramps to 1, and measures on from where the wet signal's left off.
    auto& first = slots[0];
    gain = juce::jlimit (minimumGain, maximumGain, gain);
    first.live = true;
    first.gain.setCurrentAndTargetValue (1.0f);
    first.gain.setTargetValue (gain);
    first.gainHold = juce::roundToInt (handOverSeconds * hostRate);
    first.inputPower = inputPower;
    first.outputPower = inputPower / ((double) gain * (double) gain);
    first.inputSum = first.outputSum = 0.0;
    first.previous[0] = first.previous[1] = 0.0f;
    first.mix.setCurrentAndTargetValue (1.0f);
    first.saturate.setCurrentAndTargetValue (1.0f);
    first.solo.setCurrentAndTargetValue (1.0f);
    for (auto& smoother : focusShare)
        smoother.setCurrentAndTargetValue (1.0f);
    for (auto& smoother : focusDrive)
        smoother.setCurrentAndTargetValue (1.0f);

    // The split fades from the whole signal to the bands asked for.
    setSettings (settings, false);
}

bool BandSection::canStartLeaving() const noexcept
{
    if (! active || leaving || ! targetIsSingleBand() || midSideNow || splitTarget != 1 || splitRemaining > 0 || splitHold > 0)
        return false;

    const auto& first = slots[0];
    if (slots[1].live || slots[2].live || first.mix.isSmoothing() || first.saturate.isSmoothing() || first.solo.isSmoothing()
        || first.mix.getTargetValue() != 1.0f || first.saturate.getTargetValue() != 1.0f || first.solo.getTargetValue() != 1.0f)
        return false;

    return stereoDipPosition == stereoDipLength && ! focusShare[0].isSmoothing() && ! focusShare[1].isSmoothing()
           && focusShare[0].getTargetValue() == 1.0f && focusShare[1].getTargetValue() == 1.0f;
}

float BandSection::startLeaving() noexcept
{
    leaving = true;
    auto& first = slots[0];
    const float gain = first.gain.getCurrentValue();
    first.gain.setCurrentAndTargetValue (gain);
    first.gain.setTargetValue (1.0f);
    first.gainHold = juce::roundToInt (handOverSeconds * hostRate);
    return gain;
}

bool BandSection::readyToLeave() const noexcept
{
    return leaving && ! slots[0].gain.isSmoothing();
}

void BandSection::leaveBands() noexcept
{
    active = false;
    leaving = false;
    drySplitRunning = false;
    soloHold = 0;
    slots[0].gain.setCurrentAndTargetValue (1.0f);
    slots[0].gainHold = 0;
    slots[0].live = false;
}

void BandSection::startSplitFade (int numBands) noexcept
{
    // The fade starts from the weights heard now, mid-fade too.
    float now[maxBands];
    for (int c = 0; c < maxBands; ++c)
        now[c] = splitWeight (c);
    std::copy (std::begin (now), std::end (now), std::begin (splitStart));

    splitTarget = numBands;
    splitRemaining = fadeLength;

    // Sections that were idle start from silence and fill before anyone hears them.
    const bool needsFirst = numBands >= 2 && splitStart[1] == 0.0f && splitStart[2] == 0.0f;
    const bool needsSecond = numBands == 3 && ! secondSplitWarm;
    if (needsFirst)
        crossover.reset();
    else if (needsSecond)
        crossover.resetSecondSplit();
    if (needsFirst || needsSecond)
        splitHold = warmUpLength;
    secondSplitWarm = secondSplitWarm || numBands == 3;

    for (int b = 1; b < numBands; ++b)
        if (! slots[(size_t) b].live)
            wakeSlot (b);
}

float BandSection::splitWeight (int config) const noexcept
{
    // Filling, the blend stays where the fade began; done, the new count alone.
    if (splitHold > 0)
        return splitStart[config];
    if (splitRemaining <= 0)
        return config == splitTarget - 1 ? 1.0f : 0.0f;

    const float t = 1.0f - (float) splitRemaining / (float) fadeLength;
    return splitStart[config] * (1.0f - t) + (config == splitTarget - 1 ? t : 0.0f);
}

void BandSection::fillSplitWeights (int n) noexcept
{
    if (splitHold == 0 && splitRemaining == 0)
    {
        for (int c = 0; c < maxBands; ++c)
            std::fill_n (splitWeights[c], n, c == splitTarget - 1 ? 1.0f : 0.0f);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            if (splitHold > 0)
                --splitHold;
            else if (splitRemaining > 0)
                --splitRemaining;

            for (int c = 0; c < maxBands; ++c)
                splitWeights[c][i] = splitWeight (c);
        }
    }

    // A band no split feeds any more stops; the second split stops with the third band.
    if (splitRemaining == 0 && splitHold == 0)
    {
        for (int b = splitTarget; b < maxBands; ++b)
            slots[(size_t) b].live = false;
        if (splitTarget < 3)
            secondSplitWarm = false;
    }
}

void BandSection::wakeSlot (int band) noexcept
{
    auto& slot = slots[(size_t) band];
    slot.live = true;

    // It starts from silence, at its settings, with the gain the first band is heading for until it has
    // measured its own.
    const auto settingsNow = effectiveBand (band);
    auto& saturator = saturators[(size_t) band];
    saturator.setModel (settingsNow.model);
    saturator.reset();
    saturator.setParameters (settings.driveDb + settingsNow.driveOffsetDb, settings.heat, settings.bias, true);

    slot.gain.setCurrentAndTargetValue (slots[0].gain.getTargetValue());
    slot.inputPower = slot.outputPower = slot.inputSum = slot.outputSum = 0.0;
    slot.previous[0] = slot.previous[1] = 0.0f;
    slot.mix.setCurrentAndTargetValue (juce::jlimit (0.0f, 1.0f, settingsNow.mix));
    slot.saturate.setCurrentAndTargetValue (settingsNow.saturate ? 1.0f : 0.0f);
    slot.solo.setCurrentAndTargetValue (slot.solo.getTargetValue());
    laneResetPending[band] = true;
}

void BandSection::fillStereo (int n) noexcept
{
    // The change of domain happens between chunks, at the bottom of the dip.
    if (stereoDipPosition == 0 && ! leaving && midSideNow != settings.midSide)
    {
        midSideNow = settings.midSide;
        for (int c = 0; c < 2; ++c)
        {
            const float share = midSideNow ? focusShareOf (c, settings.focus) : 1.0f;
            focusShare[c].setCurrentAndTargetValue (share);
            focusDrive[c].setCurrentAndTargetValue (focusDriveOf (share));
        }
    }

    const bool changing = ! leaving && midSideNow != settings.midSide;
    float dip[maxChunk];
    for (int i = 0; i < n; ++i)
    {
        if (changing)
            stereoDipPosition = std::max (0, stereoDipPosition - 1);
        else if (stereoDipPosition < stereoDipLength)
            ++stereoDipPosition;
        dip[i] = (float) stereoDipPosition / (float) stereoDipLength;
    }

    float focusShares[2][maxChunk];
    for (int c = 0; c < 2; ++c)
    {
        fillFromSmoother (focusShare[c], focusShares[c], n);
        fillFromSmoother (focusDrive[c], driveGains[c], n);
    }

    for (int b = 0; b < maxBands; ++b)
    {
        auto& slot = slots[(size_t) b];
        if (! slot.live)
            continue;

        float mix[maxChunk], saturate[maxChunk];
        fillFromSmoother (slot.mix, mix, n);
        fillFromSmoother (slot.saturate, saturate, n);
        fillFromSmoother (slot.gain, gains[b], n);

        if (soloHold > 0)
            std::fill_n (soloGains[b], n, slot.solo.getCurrentValue());
        else
            fillFromSmoother (slot.solo, soloGains[b], n);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                shares[b][c][i] = mix[i] * saturate[i] * focusShares[c][i] * dip[i];
    }
}
} // namespace tolva

namespace tolva
{
void BandSection::process (juce::dsp::AudioBlock<float>& wet, const float* const* dry, float* const* mixDry,
                           OversamplerBank& bank, Saturator::Curves curves, const float* weights) noexcept
{
    const int numChannels = std::min (2, (int) wet.getNumChannels());
    const int n = std::min (maxChunk, (int) wet.getNumSamples());
    if (numChannels <= 0 || n <= 0)
        return;

    fillSplitWeights (n);
    fillStereo (n);
    split (wet, dry, mixDry, n);

    // The bands' sums: at 1x the chunk itself, where no down-sampler runs.
    const bool direct = bank.getFactor() == 1;
    float* plainSum[2] { direct ? wet.getChannelPointer (0) : plainSums[0].data(),
                         direct ? wet.getChannelPointer ((size_t) (numChannels - 1)) : plainSums[1].data() };
    float* suppressedSum[2] { suppressedSums[0].data(), suppressedSums[1].data() };

    for (int b = 0; b < maxBands; ++b)
        if (slots[(size_t) b].live && laneResetPending[b])
        {
            bank.resetLane (b);
            laneResetPending[b] = false;
        }

    // One band heard whole, nothing of its clean signal in it: it is shaped where it was up-sampled and the
    // down-sampler reads it there (M/S formed and decoded in place).
    if (! direct && runsWholeAlone (n))
    {
        const float* const* shapedAt = runLean (numChannels, n, bank, curves);
        if (shapedAt == nullptr)
            return;

        float* const second[2] { suppressedShaped[0].data(), suppressedShaped[1].data() };
        switch (curves)
        {
            case Saturator::Curves::plain: bank.processDownFrom (shapedAt, wet); break;
            case Saturator::Curves::suppressed: bank.processDownSuppressedFrom (shapedAt, wet); break;
            case Saturator::Curves::both: bank.processDownBothFrom (shapedAt, second, wet, weights); break;
        }
        return;
    }

    bool first = true;
    for (int b = 0; b < maxBands; ++b)
    {
        if (! slots[(size_t) b].live)
            continue;

        runSlot (b, numChannels, n, bank, curves, plainSum, suppressedSum, first);
        first = false;
    }

    if (direct)
        return;

    switch (curves)
    {
        case Saturator::Curves::plain: bank.processDownFrom (plainSum, wet); break;
        case Saturator::Curves::suppressed: bank.processDownSuppressedFrom (plainSum, wet); break;
        case Saturator::Curves::both: bank.processDownBothFrom (plainSum, suppressedSum, wet, weights); break;
    }
}

void BandSection::split (juce::dsp::AudioBlock<float>& wet, const float* const* dry, float* const* mixDry, int n) noexcept
{
    const int numChannels = std::min (2, (int) wet.getNumChannels());
    const bool stereo = numChannels > 1;

    // Which splits are heard anywhere in the chunk: the weights move in straight lines, so their ends tell.
    const auto heard = [&] (int config) { return splitWeights[config][0] > 0.0f || splitWeights[config][n - 1] > 0.0f
                                                 || (splitHold > 0 && splitTarget == config + 1); };
    const bool three = heard (2) || (splitTarget == 3);
    const bool two = three || heard (1) || splitTarget == 2;

    // The dry signal's split runs while a solo is heard, or warms up for one.
    bool anySoloGain = false;
    for (int b = 0; b < maxBands; ++b)
        anySoloGain = anySoloGain || soloGains[b][0] != 1.0f || soloGains[b][n - 1] != 1.0f;
    if (soloHold == 0 && ! anySoloGain && drySplitRunning)
    {
        bool settled = true;
        for (const auto& slot : slots)
            settled = settled && slot.solo.getTargetValue() == 1.0f;
        drySplitRunning = ! settled;
    }
    const bool drySplit = drySplitRunning && two;
    const bool soloHeard = drySplit && soloHold == 0 && anySoloGain;
    bool settled = splitHold == 0 && splitRemaining == 0;
    for (int b = splitTarget; b < maxBands; ++b)
        settled = settled && ! slots[(size_t) b].live;

    const float* const wetRight = wet.getChannelPointer ((size_t) (stereo ? 1 : 0));
    const float* const dryRight = dry[stereo ? 1 : 0];

    const auto addInputPower = [&]
    {
        // The auto gain weighs each channel by the share Focus leaves it (a channel that passes clean does not count).
        const float s0 = focusShare[0].getCurrentValue(), s1 = focusShare[1].getCurrentValue();
        for (int b = 0; b < maxBands; ++b)
            if (slots[(size_t) b].live)
                slots[(size_t) b].inputSum += s0 * sumOfSquares (slotInput[b][0], n)
                                              + (stereo ? s1 * sumOfSquares (slotInput[b][1], n) : 0.0);
    };

    if (settled && splitTarget == 1 && ! drySplit)
    {
        // One band, nothing fading: its input is the chunk, the dry part the dry signal.
        for (int c = 0; c < 2; ++c)
        {
            std::copy_n (wet.getChannelPointer ((size_t) (stereo ? c : 0)), n, slotInput[0][c]);
            if (c < numChannels)
                std::copy_n (dry[c], n, mixDry[c]);
        }
        crossover.advance (n);
        dryCrossover.advance (n);
        addInputPower();
        return;
    }

    for (int start = 0; start < n; start += Crossover::designInterval)
    {
        const int length = std::min (Crossover::designInterval, n - start);
        crossover.advance (length);
        dryCrossover.advance (length);

        if (settled && ! drySplit)
        {
            // No fade: each band's input is one split's output, the dry part its all-pass.
            for (int i = start; i < start + length; ++i)
            {
                const auto x = StereoDouble::fromFloats (wet.getChannelPointer (0) + i, wetRight + i);
                const auto bands = crossover.split (x, two, three);
                const StereoDouble inputs[maxBands] { splitTarget == 1 ? x : (splitTarget == 2 ? bands.two[0] : bands.three[0]),
                                                      splitTarget == 2 ? bands.two[1] : bands.three[1], bands.three[2] };

                for (int b = 0; b < splitTarget; ++b)
                {
                    float right;
                    inputs[b].toFloats (slotInput[b][0] + i, &right);
                    slotInput[b][1][i] = right;
                }

                const auto d = StereoDouble::fromFloats (dry[0] + i, dryRight + i);
                const auto passed = crossover.dryPass (d, two, three);
                float right;
                (splitTarget == 1 ? passed.one : splitTarget == 2 ? passed.two : passed.three)
                    .toFloats (mixDry[0] + i, stereo ? mixDry[1] + i : &right);
            }
            continue;
        }

        for (int i = start; i < start + length; ++i)
        {
            const StereoDouble w1 ((double) splitWeights[0][i]), w2 ((double) splitWeights[1][i]),
                               w3 ((double) splitWeights[2][i]);

            const auto x = StereoDouble::fromFloats (wet.getChannelPointer (0) + i, wetRight + i);
            const auto bands = crossover.split (x, two, three);
            const StereoDouble inputs[maxBands] { w1 * x + w2 * bands.two[0] + w3 * bands.three[0],
                                                  w2 * bands.two[1] + w3 * bands.three[1],
                                                  w3 * bands.three[2] };

            for (int b = 0; b < maxBands; ++b)
            {
                if (! slots[(size_t) b].live)
                    continue;

                float right;
                inputs[b].toFloats (slotInput[b][0] + i, &right);
                slotInput[b][1][i] = right;
            }

            // The dry part of Mix passes the all-pass the bands add up to; with a solo, the soloed bands of it.
            const auto d = StereoDouble::fromFloats (dry[0] + i, dryRight + i);
            const auto passed = crossover.dryPass (d, two, three);
            auto dryOut = w1 * passed.one + w2 * passed.two + w3 * passed.three;

            if (drySplit)
            {
                const auto dryBands = dryCrossover.split (d, two, three);
                if (soloHeard)
                {
                    const StereoDouble parts[maxBands] { w1 * d + w2 * dryBands.two[0] + w3 * dryBands.three[0],
                                                         w2 * dryBands.two[1] + w3 * dryBands.three[1],
                                                         w3 * dryBands.three[2] };
                    dryOut = StereoDouble ((double) soloGains[0][i]) * parts[0]
                             + StereoDouble ((double) soloGains[1][i]) * parts[1]
                             + StereoDouble ((double) soloGains[2][i]) * parts[2];
                }
            }

            float right;
            dryOut.toFloats (mixDry[0] + i, stereo ? mixDry[1] + i : &right);
        }
    }

    if (soloHold > 0)
        soloHold = std::max (0, soloHold - n);

    addInputPower();
}
} // namespace tolva

namespace tolva
{
namespace
{
    /** Adds (or, for the first band, writes) one band's output into the sums over a chunk of n host samples,
        `oversampling` oversampled samples each: per channel, share x gain x the shaped signal plus (1 - share) x the
        clean one, all times the solo gain. In M/S the clean signal is formed from the up-sampled L/R input
        and the result decoded, L = mid + side, R = mid - side. Every inner loop runs over one host sample's
        oversampled samples with its weights fixed, so it vectorises. */
    template <bool midSide, bool replace>
    void accumulate (float* const* sum, const float* const* shapedSignal, const float* const* clean, int numChannels, int n,
                     int oversampling, const float (*shares)[BandSection::maxChunk], const float* gains, const float* solos) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const int begin = i * oversampling, end = begin + oversampling;

            if constexpr (midSide)
            {
                const float a0 = solos[i] * shares[0][i] * gains[i], b0 = solos[i] * (1.0f - shares[0][i]) * 0.5f;
                const float a1 = solos[i] * shares[1][i] * gains[i], b1 = solos[i] * (1.0f - shares[1][i]) * 0.5f;
                const float* __restrict const s0 = shapedSignal[0];
                const float* __restrict const s1 = shapedSignal[1];
                const float* __restrict const left = clean[0];
                const float* __restrict const right = clean[1];
                float* __restrict const out0 = sum[0];
                float* __restrict const out1 = sum[1];

                for (int j = begin; j < end; ++j)
                {
                    const float mid = a0 * s0[j] + b0 * (left[j] + right[j]);
                    const float side = a1 * s1[j] + b1 * (left[j] - right[j]);
                    out0[j] = replace ? mid + side : out0[j] + (mid + side);
                    out1[j] = replace ? mid - side : out1[j] + (mid - side);
                }
            }
            else
            {
                for (int c = 0; c < numChannels; ++c)
                {
                    const float a = solos[i] * shares[c][i] * gains[i], b = solos[i] * (1.0f - shares[c][i]);
                    const float* __restrict const shapedRun = shapedSignal[c];
                    const float* __restrict const cleanRun = clean[c];
                    float* __restrict const out = sum[c];

                    for (int j = begin; j < end; ++j)
                        out[j] = replace ? a * shapedRun[j] + b * cleanRun[j] : out[j] + (a * shapedRun[j] + b * cleanRun[j]);
                }
            }
        }
    }

    void accumulateAny (bool midSide, bool replace, float* const* sum, const float* const* shapedSignal, const float* const* clean,
                        int numChannels, int n, int oversampling, const float (*shares)[BandSection::maxChunk],
                        const float* gains, const float* solos) noexcept
    {
        if (midSide)
            replace ? accumulate<true, true> (sum, shapedSignal, clean, numChannels, n, oversampling, shares, gains, solos)
                    : accumulate<true, false> (sum, shapedSignal, clean, numChannels, n, oversampling, shares, gains, solos);
        else
            replace ? accumulate<false, true> (sum, shapedSignal, clean, numChannels, n, oversampling, shares, gains, solos)
                    : accumulate<false, false> (sum, shapedSignal, clean, numChannels, n, oversampling, shares, gains, solos);
    }

} // namespace

bool BandSection::runsWholeAlone (int n) const noexcept
{
    if (! slots[0].live || slots[1].live || slots[2].live || splitTarget != 1 || splitHold > 0 || splitRemaining > 0)
        return false;

    // The shares are products of ramps: at 1 at both ends with nothing moving, they are 1 throughout.
    const auto& slot = slots[0];
    if (slot.mix.isSmoothing() || slot.saturate.isSmoothing() || slot.solo.isSmoothing() || focusShare[0].isSmoothing()
        || focusShare[1].isSmoothing() || stereoDipPosition != stereoDipLength || soloHold > 0)
        return false;

    return shares[0][0][0] == 1.0f && shares[0][1][0] == 1.0f && shares[0][0][n - 1] == 1.0f && shares[0][1][n - 1] == 1.0f
           && soloGains[0][0] == 1.0f && soloGains[0][n - 1] == 1.0f;
}

const float* const* BandSection::runLean (int numChannels, int n, OversamplerBank& bank, Saturator::Curves curves) noexcept
{
    auto& slot = slots[0];
    float* inputs[2] { slotInput[0][0], slotInput[0][1] };
    const juce::dsp::AudioBlock<float> input (inputs, (size_t) numChannels, (size_t) n);
    auto up = bank.processUpLane (0, input);
    if (up.getNumChannels() == 0)
        return nullptr;

    const int total = (int) up.getNumSamples();
    const int f = total / n;
    const bool midSide = midSideNow && numChannels == 2;
    float* const u[2] { up.getChannelPointer (0), up.getChannelPointer ((size_t) (numChannels - 1)) };

    for (int c = 0; c < numChannels; ++c)
        slot.previous[c] = u[c][total - 1];

    // Mid and side, with Focus's drive, in place.
    if (midSide)
        for (int i = 0; i < n; ++i)
        {
            const float h0 = 0.5f * driveGains[0][i], h1 = 0.5f * driveGains[1][i];
            float* __restrict const left = u[0];
            float* __restrict const right = u[1];
            for (int j = i * f; j < (i + 1) * f; ++j)
            {
                const float l = left[j], r = right[j];
                left[j] = h0 * (l + r);
                right[j] = h1 * (l - r);
            }
        }

    float* const secondChannels[2] { suppressedShaped[0].data(), suppressedShaped[1].data() };
    juce::dsp::AudioBlock<float> secondBlock (secondChannels, (size_t) numChannels, (size_t) total);
    auto& saturator = saturators[0];

    switch (curves)
    {
        case Saturator::Curves::plain: saturator.process (up); break;
        case Saturator::Curves::suppressed: saturator.process (up, curves, nullptr); break;
        case Saturator::Curves::both: saturator.process (up, curves, &secondBlock); break;
    }

    double power[2] {};
    for (int c = 0; c < numChannels; ++c)
        power[c] = sumOfSquares (u[c], total);
    slot.outputSum += (focusShare[0].getCurrentValue() * power[0] + focusShare[1].getCurrentValue() * power[1]) / f;

    // The band's auto gain, and L and R again, in place.
    const auto finish = [&] (float* const* x)
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = gains[0][i];
            const int begin = i * f, end = begin + f;

            if (midSide)
            {
                float* __restrict const mid = x[0];
                float* __restrict const side = x[1];
                for (int j = begin; j < end; ++j)
                {
                    const float m = mid[j], s = side[j];
                    mid[j] = g * (m + s);
                    side[j] = g * (m - s);
                }
            }
            else
            {
                for (int c = 0; c < numChannels; ++c)
                    for (int j = begin; j < end; ++j)
                        x[c][j] *= g;
            }
        }
    };

    finish (u);
    if (curves == Saturator::Curves::both)
        finish (secondChannels);

    leanChannels[0] = u[0];
    leanChannels[1] = u[1];
    return leanChannels;
}

void BandSection::runSlot (int b, int numChannels, int n, OversamplerBank& bank, Saturator::Curves curves,
                           float* const* plainSum, float* const* suppressedSum, bool first) noexcept
{
    auto& slot = slots[(size_t) b];
    float* inputs[2] { slotInput[b][0], slotInput[b][1] };
    const juce::dsp::AudioBlock<float> input (inputs, (size_t) numChannels, (size_t) n);
    const auto up = bank.processUpLane (b, input);
    if (up.getNumChannels() == 0)
        return;

    const int total = (int) up.getNumSamples();
    const int f = total / n;
    const float* const clean[2] { up.getChannelPointer (0), up.getChannelPointer ((size_t) (numChannels - 1)) };
    const bool midSide = midSideNow && numChannels == 2;

    // The driven input: M/S formed here, at the oversampled rate, and Focus's drive taken from a channel.
    float* const driven[2] { shaped[0].data(), shaped[1].data() };
    bool unityDrive = true;
    for (int c = 0; c < 2; ++c)
        unityDrive = unityDrive && driveGains[c][0] == 1.0f && driveGains[c][n - 1] == 1.0f && ! focusDrive[c].isSmoothing();

    if (unityDrive && ! midSide)
    {
        for (int c = 0; c < numChannels; ++c)
            std::copy_n (clean[c], total, driven[c]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float g0 = driveGains[0][i], g1 = driveGains[1][i];
            const int begin = i * f, end = begin + f;

            if (midSide)
            {
                const float h0 = 0.5f * g0, h1 = 0.5f * g1;
                for (int j = begin; j < end; ++j)
                {
                    driven[0][j] = h0 * (clean[0][j] + clean[1][j]);
                    driven[1][j] = h1 * (clean[0][j] - clean[1][j]);
                }
            }
            else
            {
                for (int j = begin; j < end; ++j)
                    driven[0][j] = g0 * clean[0][j];
                if (numChannels > 1)
                    for (int j = begin; j < end; ++j)
                        driven[1][j] = g1 * clean[1][j];
            }
        }
    }

    juce::dsp::AudioBlock<float> shapedBlock (driven, (size_t) numChannels, (size_t) total);
    float* const secondChannels[2] { suppressedShaped[0].data(), suppressedShaped[1].data() };
    juce::dsp::AudioBlock<float> secondBlock (secondChannels, (size_t) numChannels, (size_t) total);
    auto& saturator = saturators[(size_t) b];

    switch (curves)
    {
        case Saturator::Curves::plain: saturator.process (shapedBlock); break;
        case Saturator::Curves::suppressed: saturator.process (shapedBlock, curves, nullptr); break;
        case Saturator::Curves::both: saturator.process (shapedBlock, curves, &secondBlock); break;
    }

    // The band's auto gain compares what it shapes with what came in, per host sample.
    double power[2] {};
    for (int c = 0; c < numChannels; ++c)
        power[c] = sumOfSquares (driven[c], total);
    slot.outputSum += (focusShare[0].getCurrentValue() * power[0] + focusShare[1].getCurrentValue() * power[1]) / f;

    // The suppressed curves are one oversampled sample late: their clean signal is taken as late.
    const float* const shapedOut[2] { driven[0], driven[1] };
    const float* const suppressedOut[2] { secondChannels[0], secondChannels[1] };
    const float* lateClean[2] { clean[0], clean[1] };
    if (curves != Saturator::Curves::plain)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto& late = delayedClean[(size_t) c];
            late[0] = slot.previous[c];
            std::copy_n (clean[c], total, late.data() + 1);
            lateClean[c] = late.data();
        }
    }

    accumulateAny (midSide, first, plainSum, shapedOut, curves == Saturator::Curves::suppressed ? lateClean : clean, numChannels, n, f,
                   shares[b], gains[b], soloGains[b]);

    if (curves == Saturator::Curves::both)
        accumulateAny (midSide, first, suppressedSum, suppressedOut, lateClean, numChannels, n, f, shares[b], gains[b], soloGains[b]);

    for (int c = 0; c < numChannels; ++c)
        slot.previous[c] = clean[c][total - 1];
}

void BandSection::endGridChunk() noexcept
{
    if (! active)
        return;

    const double alpha = 1.0 - std::exp (-maxChunk / (hostRate * 0.35));
    const double count = 2.0 * maxChunk;

    for (auto& slot : slots)
    {
        if (! slot.live)
            continue;

        // During a hand-over the gain ramps on its own; the averages go on.
        const bool held = slot.gainHold > 0;
        slot.gainHold = std::max (0, slot.gainHold - maxChunk);

        float target = 1.0f;
        if (settings.autoGain)
        {
            slot.inputPower += alpha * (slot.inputSum / count - slot.inputPower);
            slot.outputPower += alpha * (slot.outputSum / count - slot.outputPower);

            // Silence freezes the gain where it was, so nothing jumps when sound resumes.
            target = slot.gain.getTargetValue();
            if (slot.inputPower > silentInput && slot.outputPower > silentOutput)
            {
                const auto ratio = (float) std::sqrt (slot.inputPower / slot.outputPower);
                target = juce::jlimit (minimumGain, maximumGain, ratio);
            }
        }

        if (! held && ! juce::approximatelyEqual (slot.gain.getTargetValue(), target))
            slot.gain.setTargetValue (target);

        slot.inputSum = slot.outputSum = 0.0;
    }
}
} // namespace tolva
