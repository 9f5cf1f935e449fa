#include "processor/TolvaAudioProcessor.h"

#include "editor/TolvaAudioProcessorEditor.h"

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
    chainLatency.store (oversamplerBank.getLatencySamples());
    if (chainLatency.load() != getLatencySamples())
        setLatencySamples (chainLatency.load());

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

void TolvaAudioProcessor::LatencyReporter::timerCallback()
{
    const std::lock_guard<std::mutex> held (lock);
    if (processor == nullptr)
        return;

    const auto latency = processor->chainLatency.load();
    if (latency != processor->getLatencySamples())
        processor->setLatencySamples (latency);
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

    auto* const timer = reporter.release();
    if (! juce::MessageManager::callAsync ([timer] { delete timer; }))
        delete timer;
}

//==============================================================================
void TolvaAudioProcessor::prepareToPlay (double sampleRate, int)
{
    hostSampleRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;

    oversamplerBank.prepare (maxChunkSize);

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != maxChunkSize)
        dryBuffer.setSize (2, maxChunkSize);

    dryDelay.prepare ({ hostSampleRate, (juce::uint32) maxChunkSize, 2 });
    dryDelay.reset();

    for (auto* filter : { &lowCutFilter, &preEmphasisFilter, &deEmphasisFilter, &toneFilter, &highCutFilter })
        filter->clearState();
    dcBlocker.prepare (hostSampleRate);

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
    gridPosition = 0;
    gridInputSum = 0.0;
    gridOutputSum = 0.0;

    updateOversampling ((int) readParameter (oversampling), true);
    updateParameters (true);
    saturator.reset();
    updateFilters (0);

    // Not the audio thread's business while playing, but here the host expects to hear of it at once.
    if (chainLatency.load() != getLatencySamples())
        setLatencySamples (chainLatency.load());

    prepared = true;
}

void TolvaAudioProcessor::releaseResources() {}

void TolvaAudioProcessor::updateParameters (bool force) noexcept
{
    saturator.setModel (juce::jlimit (0, 4, (int) readParameter (model)));
    saturator.setParameters (readParameter (drive), readParameter (heat) * 0.01f, readParameter (bias) * 0.01f,
                             force);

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

void TolvaAudioProcessor::updateOversampling (int index, bool force) noexcept
{
    index = juce::jlimit (0, 3, index);
    if (! force && index == oversamplerBank.getCurrentIndex())
        return;

    oversamplerBank.setIndex (index);
    saturator.prepare (std::exp2 ((double) oversamplerBank.getCurrentIndex()) * hostSampleRate);

    // The dry path is delayed by the oversampler's latency so dry and wet line up.
    const auto latency = oversamplerBank.getLatencySamples();
    dryDelay.setDelay ((float) latency);
    chainLatency.store (latency);
}

void TolvaAudioProcessor::updateFilters (int numSamples) noexcept
{
    const auto advance = [numSamples] (auto& smoother)
    { return numSamples >= 1 ? smoother.skip (numSamples) : smoother.getCurrentValue(); };

    const auto lowCutFrequency = advance (lowCutSmoother);
    const auto highCutFrequency = advance (highCutSmoother);
    const auto crunchAmount = advance (crunchSmoother);
    const auto toneDb = advance (toneSmoother);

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

    updateOversampling ((int) readParameter (oversampling), false);
    updateParameters (false);

    // A host block is cut at the grid's chunk boundaries and at its own end.
    for (int start = 0; start < numSamples;)
    {
        const auto length = std::min (maxChunkSize - gridPosition, numSamples - start);
        processChunk (buffer, start, length, numChannels);
        start += length;
    }
}

void TolvaAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int numChannels) noexcept
{
    float* wet[2] {};
    float* dry[2] {};
    for (int c = 0; c < numChannels; ++c)
    {
        wet[c] = buffer.getWritePointer (c, start);
        dry[c] = dryBuffer.getWritePointer (c);
    }

    // Filter coefficients move once per grid chunk, to the smoothed values at the chunk's end.
    if (gridPosition == 0)
        updateFilters (maxChunkSize);

    // Input: measured, cleaned of non-finite samples (one NaN would poison every filter state for
    // good), and pushed through the dry delay.
    for (int c = 0; c < numChannels; ++c)
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            auto x = wet[c][i];
            if (! std::isfinite (x))
                wet[c][i] = x = 0.0f;
            peak = std::max (peak, std::abs (x));
            gridInputSum += (double) x * (double) x;
            dryDelay.pushSample (c, x);
            dry[c][i] = dryDelay.popSample (c);
        }
        raisePeak (inputPeaks[c], peak);
    }
    if (numChannels == 1)
        raisePeak (inputPeaks[1], inputPeaks[0].load());

    float saturationPeak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto y = preEmphasisFilter.processSample (c, lowCutFilter.processSample (c, wet[c][i]));
            saturationPeak = std::max (saturationPeak, std::abs (y));
            wet[c][i] = y;
        }
    }
    raisePeak (saturationInputPeak, saturationPeak);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) start,
                                        (size_t) n);
    auto upsampled = oversamplerBank.processUp (block);
    saturator.process (upsampled);
    oversamplerBank.processDown (block);

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < n; ++i)
        {
            auto y = toneFilter.processSample (c, deEmphasisFilter.processSample (c, wet[c][i]));
            y = dcBlocker.processSample (c, highCutFilter.processSample (c, y * toneCompensationGain));
            gridOutputSum += (double) y * (double) y;
            wet[c][i] = y;
        }
    }

    // Mix, output gain and bypass. Both cross-fades are written so that each end is exact: "mix" 0
    // and a finished bypass give the delayed input bit for bit.
    float outputPeak[2] {};
    const auto channelScale = 1.0f / (float) numChannels;
    for (int i = 0; i < n; ++i)
    {
        const auto g = autoGainSmoother.getNextValue();
        const auto m = mixSmoother.getNextValue();
        const auto o = outputGainSmoother.getNextValue();
        const auto b = bypassSmoother.getNextValue();
        float drySum = 0.0f, outputSum = 0.0f;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto d = dry[c][i];
            auto y = o * (d * (1.0f - m) + g * wet[c][i] * m);
            y = y * (1.0f - b) + d * b;
            wet[c][i] = y;
            outputPeak[c] = std::max (outputPeak[c], std::abs (y));
            drySum += d;
            outputSum += y;
        }

        chunkDryMono[i] = drySum * channelScale;
        chunkOutputMono[i] = outputSum * channelScale;
    }

    raisePeak (outputPeaks[0], outputPeak[0]);
    raisePeak (outputPeaks[1], outputPeak[numChannels > 1 ? 1 : 0]);
    pushDisplaySamples (n);

    gridPosition += n;
    if (gridPosition == maxChunkSize)
    {
        updateAutoGain (numChannels);
        gridPosition = 0;
        gridInputSum = 0.0;
        gridOutputSum = 0.0;
    }
}

void TolvaAudioProcessor::updateAutoGain (int numChannels) noexcept
{
    // Runs at the end of every grid chunk; the new target applies from the next chunk on.
    if (readParameter (autoGain) > 0.5f)
    {
        const auto alpha = 1.0 - std::exp (-maxChunkSize / (hostSampleRate * 0.35));
        const auto count = (double) (maxChunkSize * numChannels);
        autoGainInputPower += alpha * (gridInputSum / count - autoGainInputPower);
        autoGainOutputPower += alpha * (gridOutputSum / count - autoGainOutputPower);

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

    if (! juce::approximatelyEqual (autoGainSmoother.getTargetValue(), autoGainTarget))
        autoGainSmoother.setTargetValue (autoGainTarget);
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
