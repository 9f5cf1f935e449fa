// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/TolvaAudioProcessor.h"

#include "dsp/SmootherRun.h"
#include "editor/TolvaAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>


TolvaAudioProcessor::TolvaAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier { "TOLVA" }, tolva::createParameterLayout())
{
    std::atomic<float>** const cached[] = { &driveParam,  &toneParam,    &heatParam,     &crunchParam,
                                            &biasParam,   &lowCutParam,  &highCutParam,  &mixParam,
                                            &outputParam, &autoGainParam, &modelParam,   &oversamplingParam,
                                            &bypassParam };
    for (size_t i = 0; i < std::size (cached); ++i)
    {
        *cached[i] = apvts.getRawParameterValue (tolva::parameterIds[i]);

        if (auto* parameter = apvts.getParameter (tolva::parameterIds[i]))
        {
            const auto& range = parameter->getNormalisableRange();
            guards[i] = { range.start, range.end, parameter->convertFrom0to1 (parameter->getDefaultValue()) };
        }
    }

    for (auto& peak : inputPeaks)
        peak.store (0.0f);
    for (auto& peak : outputPeaks)
        peak.store (0.0f);
    saturationInputPeak.store (0.0f);

    oversamplerBank.setIndex ((int) readParameter (oversampling));
    activeOversamplingIndex.store (oversamplerBank.getCurrentIndex());
    chainLatency.store (oversamplerBank.getLatencySamples());
    reportLatency();

    // The band and stereo settings are part of the state: the host hears that it changed, as it does for the
    // render setting and alias suppression.
    bandParameters.onChange = [this]
    {
        if (loadingState.load() == 0)
            updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    };

    latencyReporter = std::make_unique<LatencyReporter> (*this);
    latencyReporter->startTimer (20);
}

TolvaAudioProcessor::~TolvaAudioProcessor()
{
    // Hosts may delete the processor on a thread that is not the plug-in's message thread, while a
    // report is running there: that report ends before anything of the processor goes.
    LatencyReporter::retire (std::move (latencyReporter));
}

const juce::String TolvaAudioProcessor::getName() const
{
    return "TOLVA";
}

//==============================================================================
float TolvaAudioProcessor::ParameterGuard::read (const std::atomic<float>* raw) const noexcept
{
    if (raw == nullptr)
        return fallback;

    // A host can hand the framework a NaN, which its range limiting lets through; the chain
    // would never recover from one, so it reads the default instead. An infinity is no setting
    // either (it is not "the far end of the range"), so it reads the default too.
    const auto value = raw->load (std::memory_order_relaxed);
    if (! std::isfinite (value))
        return fallback;
    return juce::jlimit (start, end, value);
}

float TolvaAudioProcessor::readParameter (GuardIndex index) const noexcept
{
    const std::atomic<float>* const raw[] = { driveParam,  toneParam,     heatParam,  crunchParam,       biasParam,
                                              lowCutParam, highCutParam,  mixParam,   outputParam,       autoGainParam,
                                              modelParam,  oversamplingParam,         bypassParam };
    return guards[index].read (raw[index]);
}

float TolvaAudioProcessor::readParameterSafely (const char* id) const noexcept
{
    for (int i = 0; i < (int) std::size (tolva::parameterIds); ++i)
        if (id != nullptr && std::strcmp (id, tolva::parameterIds[i]) == 0)
            return readParameter ((GuardIndex) i);

    return 0.0f;
}

void TolvaAudioProcessor::reportLatency()
{
    // The message thread's timer and a prepare on the host's thread may both get here at once; the
    // framework's latency is a plain value, so only one of them touches it. The other does not wait:
    // it may be inside the host's reply while the host holds a lock of its own for the prepare. A
    // prepare that gives way leaves its change to the timer's next call.
    if (latencyReportBusy.exchange (true, std::memory_order_acquire))
        return;

    struct GiveBack
    {
        std::atomic<bool>& busy;
        ~GiveBack() { busy.store (false, std::memory_order_release); }
    } giveBack { latencyReportBusy };

    const auto latency = chainLatency.load();
    if (latency != reportedLatency)
    {
        reportedLatency = latency;
        setLatencySamples (latency);
    }
}

void TolvaAudioProcessor::LatencyReporter::timerCallback()
{
    const std::lock_guard<std::mutex> held (lock);
    if (processor != nullptr)
        processor->reportLatency();
}

void TolvaAudioProcessor::LatencyReporter::retire (std::unique_ptr<LatencyReporter> reporter)
{
    if (reporter == nullptr)
        return;

    // JUCE's timer thread lets go of its lock while it calls a timer, and stopTimer does not wait for
    // that call: on another thread, a call can be running, or just about to start, when stopTimer
    // returns. A running one holds `lock` until it is done, and every later one finds no processor.
    reporter->stopTimer();
    {
        const std::lock_guard<std::mutex> held (reporter->lock);
        reporter->processor = nullptr;
    }

    // A call that was about to start still needs the timer itself, so off the message thread the
    // timer goes from the message thread, after the timer calls in progress there. Without a message
    // loop there are no timer calls, and the timer can go at once.
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;

    // The message owns the timer: it goes when the message has run, when the message manager shuts
    // down with the message never run (a tool that runs no message loop), or at once when it cannot
    // be posted.
    juce::MessageManager::callAsync ([timer = std::shared_ptr<LatencyReporter> (std::move (reporter))] {});
}

//==============================================================================
void TolvaAudioProcessor::prepareToPlay (double sampleRate, int)
{
    hostSampleRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    bandSection.prepare (hostSampleRate);

    oversamplerBank.prepare (maxChunkSize);

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != maxChunkSize)
        dryBuffer.setSize (2, maxChunkSize);

    dryDelay.prepare (maxChunkSize);

    for (auto* filter : { &lowCutFilter, &preEmphasisFilter, &deEmphasisFilter, &toneFilter, &highCutFilter })
        filter->clearState();
    dcBlocker.prepare (hostSampleRate);
    filtersDesigned = false;

    lowCutSmoother.reset (hostSampleRate, 0.05);
    highCutSmoother.reset (hostSampleRate, 0.05);
    crunchSmoother.reset (hostSampleRate, 0.05);
    toneSmoother.reset (hostSampleRate, 0.05);
    mixSmoother.reset (hostSampleRate, 0.03);
    outputGainSmoother.reset (hostSampleRate, 0.03);
    bypassSmoother.reset (hostSampleRate, 0.02);
    autoGainSmoother.reset (hostSampleRate, 0.08);
    autoGainSmoother.setCurrentAndTargetValue (1.0f);

    autoGainInputPower = 0.0;
    autoGainOutputPower = 0.0;
    autoGainTarget = 1.0f;
    autoGainHold = 0;
    autoGainAlpha = 1.0 - std::exp (-maxChunkSize / (hostSampleRate * 0.35));
    gridPosition = 0;
    gridInputSum = {};
    gridOutputSum = {};

    // Nothing has been heard yet, so the first blocks may still switch the factor without a dip.
    dipLength = std::max (1, juce::roundToInt (0.005 * hostSampleRate));
    dipPosition = dipLength;
    dipHold = 0;
    playedSincePrepare = false;

    // An offline render runs at the render setting's factor until the next prepare, whatever the
    // "oversampling" parameter does meanwhile; a real-time prepare, or "Same", follows the parameter.
    const auto setting = getRenderOversampling();
    offlineOversamplingIndex = isNonRealtime() && setting != tolva::RenderOversampling::same
                                   ? tolva::renderOversamplingIndex (setting, 0)
                                   : -1;

    updateOversampling (oversamplingToRun(), true);
    requestedOversampling = oversamplerBank.getCurrentIndex();
    updateParameters (true);
    for (int b = 0; b < tolva::BandSection::maxBands; ++b)
        bandSection.getSaturator (b).reset();

    // Alias suppression starts as set, with no fade.
    suppressionFadeLength = std::max (1, juce::roundToInt (0.005 * hostSampleRate));
    followAntiAliasing (true);
    updateFilters (0);

    // Not the audio thread's business while playing, but here the host expects to hear of it at once.
    reportLatency();

    prepared = true;
}

void TolvaAudioProcessor::releaseResources() {}

void TolvaAudioProcessor::updateParameters (bool force) noexcept
{
    // The saturators of the bands take the model, drive, heat and bias; with one band in L/R the first is
    // the single-band chain's, set exactly as it always was.
    bandSection.setSettings (readBandSettings(), force);

    const auto feed = [force] (auto& smoother, float value)
    {
        if (force)
            smoother.setCurrentAndTargetValue (value);
        else if (! juce::approximatelyEqual (smoother.getTargetValue(), value))
            smoother.setTargetValue (value);
    };

    feed (lowCutSmoother, readParameter (lowCut));
    feed (highCutSmoother, readParameter (highCut));
    feed (crunchSmoother, readParameter (crunch) * 0.01f);
    feed (toneSmoother, readParameter (tone));
    feed (mixSmoother, readParameter (mix) * 0.01f);
    feed (outputGainSmoother, juce::Decibels::decibelsToGain (readParameter (output)));
    feed (bypassSmoother, readParameter (bypass) > 0.5f ? 1.0f : 0.0f);
}

int TolvaAudioProcessor::oversamplingToRun() const noexcept
{
    if (offlineOversamplingIndex >= 0)
        return offlineOversamplingIndex;

    // The parameter reaches 8x; 16x is for offline renders only.
    return juce::jlimit (0, 3, (int) readParameter (oversampling));
}

void TolvaAudioProcessor::updateOversampling (int index, bool force) noexcept
{
    index = juce::jlimit (0, tolva::OversamplerBank::maxIndex, index);
    if (! force && index == oversamplerBank.getCurrentIndex())
        return;

    oversamplerBank.setIndex (index);
    activeOversamplingIndex.store (oversamplerBank.getCurrentIndex());
    bandSection.setOversampling (std::exp2 ((double) oversamplerBank.getCurrentIndex()) * hostSampleRate,
                                 1 << oversamplerBank.getCurrentIndex());

    // The dry path is delayed by the oversampler's latency so dry and wet line up.
    const auto latency = oversamplerBank.getLatencySamples();
    dryDelay.setDelay (latency);
    chainLatency.store (latency);
}

bool TolvaAudioProcessor::oversamplingSwitchPending() const noexcept
{
    return requestedOversampling != oversamplerBank.getCurrentIndex();
}

void TolvaAudioProcessor::switchOversamplingAtSilence() noexcept
{
    updateOversampling (requestedOversampling, false);

    // The new oversampler starts empty: silence is held until its filters are full of the signal (twice
    // its latency covers the linear-phase filters and the fractional delay), so the way back up is smooth.
    dipHold = 2 * oversamplerBank.getLatencySamples();

    // In the silence alias suppression takes its setting for the new factor at once.
    followAntiAliasing (true);
}

void TolvaAudioProcessor::updateFilters (int numSamples) noexcept
{
    const auto advance = [numSamples] (auto& smoother)
    { return numSamples >= 1 ? smoother.skip (numSamples) : smoother.getCurrentValue(); };

    const float values[] = { advance (lowCutSmoother), advance (highCutSmoother), advance (crunchSmoother),
                             advance (toneSmoother) };

    // The same values give the same coefficients: a settled chain designs nothing.
    if (filtersDesigned && std::equal (std::begin (values), std::end (values), std::begin (designedFilterValues)))
        return;

    std::copy (std::begin (values), std::end (values), std::begin (designedFilterValues));
    filtersDesigned = true;

    const auto [lowCutFrequency, highCutFrequency, crunchAmount, toneDb] = values;
    lowCutFilter.setHighPass (hostSampleRate, lowCutFrequency);
    highCutFilter.setLowPass (hostSampleRate, std::min ((double) highCutFrequency, 0.45 * hostSampleRate));
    preEmphasisFilter.setHighShelf (hostSampleRate, 1800.0, 15.0 * crunchAmount);
    deEmphasisFilter.setHighShelf (hostSampleRate, 1800.0, -9.0 * crunchAmount);
    toneFilter.setHighShelf (hostSampleRate, 900.0, toneDb);
    toneCompensationGain = juce::Decibels::decibelsToGain (-0.5f * toneDb);
}

//==============================================================================
void TolvaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, numSamples);

    const auto numChannels =
        std::min ({ getTotalNumInputChannels(), getTotalNumOutputChannels(), buffer.getNumChannels(), 2 });
    if (! prepared || numChannels <= 0 || numSamples <= 0)
        return;

    // A new factor is taken at once while nothing has been heard since the last prepare; during playback
    // the output dips to silence first, and the switch happens there, wherever the host's blocks end.
    requestedOversampling = oversamplingToRun();
    if (! playedSincePrepare)
        updateOversampling (requestedOversampling, false);
    updateParameters (false);
    followAntiAliasing (! playedSincePrepare);

    // A host block is cut at the grid's chunk boundaries, at its own end and where a dip reaches silence.
    for (int start = 0; start < numSamples;)
    {
        if (oversamplingSwitchPending() && dipPosition == 0)
            switchOversamplingAtSilence();

        auto length = std::min (maxChunkSize - gridPosition, numSamples - start);
        if (oversamplingSwitchPending())
            length = std::min (length, dipPosition);

        processChunk (buffer, start, length, numChannels);
        start += length;
    }

    playedSincePrepare = true;
}

namespace
{
// Input samples are limited to about +120 dBFS: far above any real signal, far below what would
// overflow a filter state. Non-finite samples are silence.
constexpr double inputLimit = 1.0e6;
} // namespace

void TolvaAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int numChannels) noexcept
{
    using tolva::StereoDouble;

    float* wet[2] {};
    float* dry[2] {};
    for (int c = 0; c < numChannels; ++c)
    {
        wet[c] = buffer.getWritePointer (c, start);
        dry[c] = dryBuffer.getWritePointer (c);
    }

    // The filters run both channels at once, one lane each. A mono chunk feeds its channel to both lanes
    // and lets the second lane's output go.
    const bool stereo = numChannels > 1;
    const float* const inRight = stereo ? wet[1] : wet[0];
    float* const outRight = stereo ? wet[1] : monoScratch;
    float* const dryRight = dryBuffer.getWritePointer (1);

    // Filter coefficients move once per grid chunk, to the smoothed values at the chunk's end.
    if (gridPosition == 0)
        updateFilters (maxChunkSize);

    // Input: cleaned (one NaN or one 1e38 would poison every filter state for good), measured, kept
    // for the dry path, then low cut and crunch pre-emphasis.
    {
        auto lowCutRun = lowCutFilter;
        auto preEmphasisRun = preEmphasisFilter;
        StereoDouble inputPeak, saturationPeak, inputSum = gridInputSum;

        for (int i = 0; i < n; ++i)
        {
            const auto x = finiteWithin (StereoDouble::fromFloats (wet[0] + i, inRight + i), inputLimit);
            x.toFloats (dry[0] + i, dryRight + i);
            inputPeak = max (inputPeak, abs (x));
            inputSum = inputSum + x * x;

            const auto y = preEmphasisRun.process (lowCutRun.process (x));
            y.toFloats (wet[0] + i, outRight + i);
            saturationPeak = max (saturationPeak, abs (y));
        }

        lowCutFilter = lowCutRun;
        preEmphasisFilter = preEmphasisRun;
        gridInputSum = inputSum;

        for (int c = 0; c < numChannels; ++c)
            raisePeak (inputPeaks[c], (float) inputPeak[c]);
        if (numChannels == 1)
            raisePeak (inputPeaks[1], inputPeaks[0].load());
        raisePeak (saturationInputPeak, (float) std::max (saturationPeak[0], saturationPeak[1]));
    }

    // The dry path is delayed by the oversampler's latency so dry and wet line up.
    for (int c = 0; c < numChannels; ++c)
        dryDelay.process (c, dry[c], n);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) start,
                                        (size_t) n);
    saturate (block, dry, n);
    const float* const mixDryPointers[2] { bandSection.runsSingleBand() ? dry[0] : mixDry[0],
                                           bandSection.runsSingleBand() ? dry[numChannels > 1 ? 1 : 0] : mixDry[1] };

    // De-emphasis, tone, high cut and DC blocker.
    {
        auto deEmphasisRun = deEmphasisFilter;
        auto toneRun = toneFilter;
        auto highCutRun = highCutFilter;
        auto blockerRun = dcBlocker;
        const StereoDouble compensation ((double) toneCompensationGain);
        StereoDouble outputSum = gridOutputSum;

        for (int i = 0; i < n; ++i)
        {
            const auto x = StereoDouble::fromFloats (wet[0] + i, inRight + i);
            const auto y = blockerRun.process (highCutRun.process (toneRun.process (deEmphasisRun.process (x)) * compensation));
            outputSum = outputSum + y * y;
            y.toFloats (wet[0] + i, outRight + i);
        }

        deEmphasisFilter = deEmphasisRun;
        toneFilter = toneRun;
        highCutFilter = highCutRun;
        dcBlocker = blockerRun;
        gridOutputSum = outputSum;
    }

    // Mix, output gain and bypass. Both cross-fades are written so that each end is exact: "mix" 0
    // and a finished bypass give the delayed input bit for bit. A factor change dips it all.
    fillOutputGains (n);
    const bool dipping = fillDipGains (n);

    float outputPeak[2] {};
    for (int c = 0; c < numChannels; ++c)
    {
        float* const y = wet[c];
        const float* const d = dry[c];
        const float* const dm = mixDryPointers[c];

        // The dry part of Mix is the delayed input, through the bands' all-pass when there are bands; a
        // finished bypass is always the delayed input itself.
        for (int i = 0; i < n; ++i)
        {
            const auto m = mixGains[i], b = bypassGains[i];
            const auto mixed = outputGains[i] * (dm[i] * (1.0f - m) + autoGains[i] * y[i] * m);
            y[i] = mixed * (1.0f - b) + d[i] * b;
        }

        if (dipping)
            for (int i = 0; i < n; ++i)
                y[i] *= dipGains[i];

        outputPeak[c] = buffer.getMagnitude (c, start, n);
    }

    if (stereo)
    {
        for (int i = 0; i < n; ++i)
        {
            chunkDryMono[i] = (dry[0][i] + dry[1][i]) * 0.5f;
            chunkOutputMono[i] = (wet[0][i] + wet[1][i]) * 0.5f;
        }
    }
    else
    {
        std::copy_n (dry[0], n, chunkDryMono);
        std::copy_n (wet[0], n, chunkOutputMono);
    }

    raisePeak (outputPeaks[0], outputPeak[0]);
    raisePeak (outputPeaks[1], outputPeak[numChannels > 1 ? 1 : 0]);
    pushDisplaySamples (n);

    // Back at the single-band chain, the banded path hands its gain back, then stops.
    if (bandSection.canStartLeaving())
        startLeavingBandPath();
    else if (bandSection.readyToLeave())
        bandSection.leaveBands();

    gridPosition += n;
    if (gridPosition == maxChunkSize)
    {
        updateAutoGain (numChannels);
        gridPosition = 0;
        gridInputSum = {};
        gridOutputSum = {};
    }
}

void TolvaAudioProcessor::saturate (juce::dsp::AudioBlock<float>& block, const float* const* dry, int n) noexcept
{
    if (bandSection.wantsBands())
        enterBandPath();

    const auto curves = suppressionBoth ? tolva::Saturator::Curves::both
                                        : (suppressionTarget ? tolva::Saturator::Curves::suppressed : tolva::Saturator::Curves::plain);
    if (suppressionBoth)
        fillSuppressionWeights (n);

    if (! bandSection.runsSingleBand())
    {
        float* const mixDryOut[2] { mixDry[0], mixDry[1] };
        bandSection.process (block, dry, mixDryOut, oversamplerBank, curves, suppressionWeights);
    }
    else
    {
        // The single-band chain: one saturator on the whole oversampled signal.
        auto& saturator = bandSection.getSaturator (0);
        auto upsampled = oversamplerBank.processUp (block);

        if (curves == tolva::Saturator::Curves::both)
        {
            // Changing over: both kinds of curves run, each through its own down-sampler, blended at the host rate.
            auto second = oversamplerBank.getSecondBlock (block);
            saturator.process (upsampled, curves, &second);
            oversamplerBank.processDownBoth (block, suppressionWeights);
        }
        else if (curves == tolva::Saturator::Curves::suppressed)
        {
            saturator.process (upsampled, curves, nullptr);
            oversamplerBank.processDownSuppressed (block);
        }
        else
        {
            saturator.process (upsampled);
            oversamplerBank.processDown (block);
        }
    }

    if (suppressionBoth && suppressionFill == 0 && suppressionPosition == (suppressionTarget ? suppressionFadeLength : 0))
        suppressionBoth = false;
}

tolva::BandSection::Settings TolvaAudioProcessor::readBandSettings() const noexcept
{
    // Read from the settings' atomics; a value that is no number reads as the setting's default.
    const auto finiteOr = [] (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; };
    const auto& bands = bandParameters;

    tolva::BandSection::Settings settings;
    settings.model = juce::jlimit (0, 4, (int) readParameter (model));
    settings.driveDb = readParameter (drive);
    settings.heat = readParameter (heat) * 0.01f;
    settings.bias = readParameter (bias) * 0.01f;
    settings.autoGain = readParameter (autoGain) > 0.5f;
    settings.numBands = bands.getNumBands();

    const auto crossovers = bands.getEffectiveCrossovers();
    settings.crossovers[0] = crossovers[0];
    settings.crossovers[1] = crossovers[1];

    for (int b = 0; b < tolva::BandSection::maxBands; ++b)
    {
        const auto& band = bands.getBand (b);
        auto& out = settings.bands[b];
        out.driveOffsetDb = juce::jlimit (-24.0f, 24.0f, finiteOr (band.drive->get(), 0.0f));
        out.mix = juce::jlimit (0.0f, 1.0f, finiteOr (band.mix->get(), 100.0f) * 0.01f);
        out.model = bands.getBandModel (b, settings.model);
        out.saturate = band.saturate->get();
        out.solo = band.solo->get();
    }

    settings.midSide = bands.getStereo() == tolva::BandParameters::Stereo::midSide;
    settings.focus = juce::jlimit (-1.0f, 1.0f, finiteOr (bands.getFocus().get(), 0.0f) * 0.01f);
    return settings;
}

void TolvaAudioProcessor::enterBandPath() noexcept
{
    // The wet signal's auto gain moves into the first band while the wet gain moves to 1, both over the same
    // ramp, so the level goes on as it was; the wet gain's averages are told what the band will take.
    const float gain = autoGainSmoother.getCurrentValue();
    bandSection.enterBands (gain, autoGainInputPower);
    handOverAutoGain (1.0f / juce::jlimit (0.0316f, 4.0f, gain));
}

void TolvaAudioProcessor::startLeavingBandPath() noexcept
{
    handOverAutoGain (bandSection.startLeaving());
}

void TolvaAudioProcessor::handOverAutoGain (float factor) noexcept
{
    const auto current = autoGainSmoother.getCurrentValue();
    autoGainSmoother.setCurrentAndTargetValue (current);
    autoGainSmoother.setTargetValue (juce::jlimit (0.001f, 16.0f, current * factor));
    autoGainTarget = juce::jlimit (0.0316f, 4.0f, autoGainTarget * factor);
    autoGainOutputPower /= (double) factor * (double) factor;
    autoGainHold = juce::roundToInt (tolva::BandSection::handOverSeconds * hostSampleRate);
}

void TolvaAudioProcessor::fillOutputGains (int n) noexcept
{
    using tolva::fillFromSmoother;
    fillFromSmoother (autoGainSmoother, autoGains, n);
    fillFromSmoother (mixSmoother, mixGains, n);
    fillFromSmoother (outputGainSmoother, outputGains, n);
    fillFromSmoother (bypassSmoother, bypassGains, n);
}

bool TolvaAudioProcessor::fillDipGains (int n) noexcept
{
    const bool pending = oversamplingSwitchPending();
    if (! pending && dipHold == 0 && dipPosition == dipLength)
        return false;

    // Down while a switch waits (the caller ends the chunk where silence is reached), then the hold, then up.
    for (int i = 0; i < n; ++i)
    {
        if (pending)
            dipPosition = std::max (0, dipPosition - 1);
        else if (dipHold > 0)
            --dipHold;
        else if (dipPosition < dipLength)
            ++dipPosition;

        dipGains[i] = (float) dipPosition / (float) dipLength;
    }

    return true;
}

void TolvaAudioProcessor::followAntiAliasing (bool snap) noexcept
{
    // Suppression needs an oversampler to take up its delay; at 1x the curves stay plain.
    const bool wanted = antiAliasing.load() && oversamplerBank.getCurrentIndex() > 0;

    if (snap)
    {
        if (wanted != suppressionTarget || suppressionBoth)
        {
            handOverCurves (wanted);
            oversamplerBank.resetDownPath (wanted);
        }

        suppressionTarget = wanted;
        suppressionBoth = false;
        suppressionFill = 0;
        suppressionPosition = wanted ? suppressionFadeLength : 0;
        return;
    }

    if (wanted == suppressionTarget)
        return;

    suppressionTarget = wanted;

    // From a settled state the incoming curves start now, unheard until their down-sampler has filled;
    // a change back during the change-over only turns the fade round.
    if (! suppressionBoth)
    {
        suppressionBoth = true;
        suppressionFill = 2 * oversamplerBank.getLatencySamples();
        handOverCurves (wanted);
        oversamplerBank.resetDownPath (wanted);
    }
}

void TolvaAudioProcessor::handOverCurves (bool toSuppressed) noexcept
{
    for (int b = 0; b < tolva::BandSection::maxBands; ++b)
        bandSection.getSaturator (b).handOverTo (toSuppressed ? tolva::Saturator::Curves::suppressed
                                                              : tolva::Saturator::Curves::plain);
}

void TolvaAudioProcessor::fillSuppressionWeights (int n) noexcept
{
    const int end = suppressionTarget ? suppressionFadeLength : 0;

    for (int i = 0; i < n; ++i)
    {
        if (suppressionFill > 0)
            --suppressionFill;
        else if (suppressionPosition != end)
            suppressionPosition += suppressionTarget ? 1 : -1;

        suppressionWeights[i] = (float) suppressionPosition / (float) suppressionFadeLength;
    }
}

void TolvaAudioProcessor::updateAutoGain (int numChannels) noexcept
{
    // During a hand-over to or from the bands the gain ramps on its own; the averages go on.
    const bool held = autoGainHold > 0;
    autoGainHold = std::max (0, autoGainHold - maxChunkSize);

    // Runs at the end of every grid chunk; the new target applies from the next chunk on.
    if (readParameter (autoGain) > 0.5f)
    {
        const auto count = (double) (maxChunkSize * numChannels);
        const auto inputSum = numChannels > 1 ? gridInputSum[0] + gridInputSum[1] : gridInputSum[0];
        const auto outputSum = numChannels > 1 ? gridOutputSum[0] + gridOutputSum[1] : gridOutputSum[0];
        autoGainInputPower += autoGainAlpha * (inputSum / count - autoGainInputPower);
        autoGainOutputPower += autoGainAlpha * (outputSum / count - autoGainOutputPower);

        // Silence freezes the gain where it was, so nothing jumps when sound resumes.
        if (autoGainInputPower > 1e-7 && autoGainOutputPower > 1e-10)
        {
            const auto ratio = (float) std::sqrt (autoGainInputPower / autoGainOutputPower);
            autoGainTarget = ratio < 0.0316f ? 0.0316f : std::min (ratio, 4.0f);
        }
    }
    else
    {
        autoGainTarget = 1.0f;
    }

    if (! held && ! juce::approximatelyEqual (autoGainSmoother.getTargetValue(), autoGainTarget))
        autoGainSmoother.setTargetValue (autoGainTarget);

    bandSection.endGridChunk();
}

//==============================================================================
void TolvaAudioProcessor::raisePeak (std::atomic<float>& peak, float value) noexcept
{
    if (value > peak.load())
        peak.store (value);
}

void TolvaAudioProcessor::pushDisplaySamples (int numSamples) noexcept
{
    int start1, size1, start2, size2;
    displayFifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    std::copy_n (chunkDryMono, size1, displayInput + start1);
    std::copy_n (chunkOutputMono, size1, displayOutput + start1);
    std::copy_n (chunkDryMono + size1, size2, displayInput + start2);
    std::copy_n (chunkOutputMono + size1, size2, displayOutput + start2);

    displayFifo.finishedWrite (size1 + size2);
}

double TolvaAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool TolvaAudioProcessor::acceptsMidi() const
{
    return false;
}

bool TolvaAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorParameter* TolvaAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* TolvaAudioProcessor::createEditor()
{
    return new TolvaAudioProcessorEditor (*this);
}

bool TolvaAudioProcessor::hasEditor() const
{
    return true;
}

//==============================================================================
bool TolvaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TolvaAudioProcessor();
}
