// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for the signal chain's tests: a prepared processor that renders whole signals in host
// blocks of a chosen size, a few test signals, and level and spectrum measurements.
#include "ProcessorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numeric>
#include <vector>

namespace juce
{
// The framework's one-message dispatch (juce_events, defined for Linux and Windows, not in a header).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tolva::test
{
/** One vector of samples per channel. */
using Signal = std::vector<std::vector<float>>;

inline Signal silence (int channels, int length)
{
    return Signal ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
}

/** Uniform noise in -amplitude..amplitude, independent per channel. */
inline Signal noise (int channels, int length, float amplitude, int seed = 1)
{
    juce::Random random (seed);
    auto signal = silence (channels, length);
    for (auto& channel : signal)
        for (auto& x : channel)
            x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return signal;
}

/** The same sine on every channel. */
inline Signal sine (int channels, int length, double frequency, double rate, float amplitude)
{
    auto signal = silence (channels, length);
    for (auto& channel : signal)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / rate);
    return signal;
}

inline Signal concatenate (const Signal& a, const Signal& b)
{
    auto result = a;
    for (size_t c = 0; c < result.size(); ++c)
        result[c].insert (result[c].end(), b[c].begin(), b[c].end());
    return result;
}

/** Samples [start, start + length) of every channel. */
inline Signal slice (const Signal& signal, int start, int length)
{
    Signal result;
    for (const auto& channel : signal)
        result.emplace_back (channel.begin() + start, channel.begin() + start + length);
    return result;
}

/** The root-mean-square level of samples [start, end) over all channels. */
inline double rms (const Signal& signal, int start, int end)
{
    double sum = 0.0;
    for (const auto& channel : signal)
        for (int i = start; i < end; ++i)
            sum += (double) channel[(size_t) i] * (double) channel[(size_t) i];
    return std::sqrt (sum / ((double) (end - start) * (double) signal.size()));
}

inline float peak (const Signal& signal)
{
    float result = 0.0f;
    for (const auto& channel : signal)
        for (const auto x : channel)
            result = std::max (result, std::abs (x));
    return result;
}

inline bool allFinite (const Signal& signal)
{
    for (const auto& channel : signal)
        for (const auto x : channel)
            if (! std::isfinite (x))
                return false;
    return true;
}

/** The amplitude of one frequency in x[start, start + length), by the Goertzel recursion. Exact for a
    periodic signal when the window holds a whole number of its periods. */
inline double amplitudeAt (const std::vector<float>& x, int start, int length, double frequency, double rate)
{
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    const auto coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto s0 = (double) x[(size_t) (start + i)] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const auto real = s1 - s2 * std::cos (w);
    const auto imaginary = s2 * std::sin (w);
    return 2.0 * std::sqrt (real * real + imaginary * imaginary) / (double) length;
}

/** The complex amplitude of one frequency in x[start, start + length), its phase taken at x[start]: the
    amplitude is that of amplitudeAt, and two signals measured over the same samples compare in phase. Exact
    for a periodic signal when the window holds a whole number of its periods. */
inline std::complex<double> phasorAt (const std::vector<float>& x, int start, int length, double frequency, double rate)
{
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    std::complex<double> sum;
    for (int i = 0; i < length; ++i)
        sum += (double) x[(size_t) (start + i)] * std::polar (1.0, -w * (double) i);

    // A sine of amplitude a and phase p at x[start] gives a * exp (j (p - pi / 2)).
    return 2.0 * sum / (double) length;
}

/** The integer latency that the framework's oversampler for 2^index reports, configured as the chain's. */
inline int oversamplerLatency (int index)
{
    juce::dsp::Oversampling<float> oversampler (2, (size_t) index,
                                                juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampler.initProcessing (256);
    return juce::roundToInt (oversampler.getLatencyInSamples());
}

/** Runs the message loop for a while, as the host's would, so the timers fire. The shared code is built
    without modal loops (no runDispatchLoopUntil), so this loop calls the framework's own per-message
    dispatch, which is what runDispatchLoopUntil does on this platform. */
inline void runMessageLoop (int milliseconds = 50)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (juce::Time::currentTimeMillis() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Runs the message loop in 50 ms steps until the condition holds, for at most two seconds, so a busy
    machine cannot make a timer look late. Returns the condition. */
template <typename Condition>
bool runMessageLoopUntil (Condition condition)
{
    for (int step = 0; step < 40 && ! condition(); ++step)
        runMessageLoop();
    return condition();
}

/** Serves the message loop one message at a time until the condition holds, for at most two seconds: for
    a condition that a few messages make true (a text field answers its keys through messages). */
inline bool serveMessagesUntil (const std::function<bool()>& condition)
{
    const auto end = juce::Time::currentTimeMillis() + 2000;
    while (! condition() && juce::Time::currentTimeMillis() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return condition();
}

/** A processor on a mono or stereo layout at a given rate, rendering signals block by block. */
struct Chain
{
    explicit Chain (int numChannels = 2, double sampleRate = 48000.0) : channels (numChannels), rate (sampleRate)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        processor.setBusesLayout ({ { set }, { set } });
    }

    void prepare (double sampleRate)
    {
        rate = sampleRate;
        processor.setRateAndBufferSizeDetails (rate, 4096);
        processor.prepareToPlay (rate, 4096);
    }

    void prepare() { prepare (rate); }

    /** Sets a real value through the parameter, as a host or the editor would. */
    Chain& with (const char* id, float value)
    {
        set (processor, id, value);
        return *this;
    }

    /** Writes a value straight into the parameter's raw value, past the framework's own limiting. */
    void setRaw (const char* id, float value) { processor.apvts.getRawParameterValue (id)->store (value); }

    /** Processes the signal in consecutive host blocks and returns the output. */
    Signal render (const Signal& input, int blockSize = 512)
    {
        auto output = input;
        const auto length = (int) input[0].size();
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = std::min (blockSize, length - start);
            juce::AudioBuffer<float> buffer ((int) input.size(), n);
            for (int c = 0; c < (int) input.size(); ++c)
                buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < (int) input.size(); ++c)
                std::copy_n (buffer.getReadPointer (c), n, output[(size_t) c].data() + start);
        }
        return output;
    }

    /** Takes everything queued for the display, as the visualizer does. */
    void drainDisplay (std::vector<float>& dry, std::vector<float>& out)
    {
        auto& fifo = processor.displayFifo;
        for (;;)
        {
            int start1, size1, start2, size2;
            fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
            if (size1 + size2 == 0)
                return;
            dry.insert (dry.end(), processor.displayInput + start1, processor.displayInput + start1 + size1);
            dry.insert (dry.end(), processor.displayInput + start2, processor.displayInput + start2 + size2);
            out.insert (out.end(), processor.displayOutput + start1, processor.displayOutput + start1 + size1);
            out.insert (out.end(), processor.displayOutput + start2, processor.displayOutput + start2 + size2);
            fifo.finishedRead (size1 + size2);
        }
    }

    TolvaAudioProcessor processor;
    int channels;
    double rate;
};

/** One point of a small-signal sweep: a sine at -30 dBFS on both channels, analysed over a whole number of its
    periods (at least 4096 samples) after `settle` samples, `lowSettle` below 200 Hz, where the low cut and the
    DC blocker take longer. */
struct SweepPoint
{
    SweepPoint (double f, double r, int lowSettle = 16384, int highSettle = 4096) : frequency (f), rate (r)
    {
        const auto period = (int) r / std::gcd ((int) r, (int) f); // samples in which f makes whole cycles
        window = period * ((4096 + period - 1) / period);
        settle = f < 200.0 ? lowSettle : highSettle;
        input = sine (2, settle + window, f, r, 0.0316228f);
    }

    std::complex<double> phasor (const std::vector<float>& x, int delay = 0) const
    {
        return phasorAt (x, settle - delay, window, frequency, rate);
    }

    double level (const std::vector<float>& x) const { return 20.0 * std::log10 (std::abs (phasor (x))); }

    double frequency, rate;
    int window = 0, settle = 0;
    Signal input;
};

/** The largest step from one sample to the next in either channel over [from, to). */
inline float largestStepWithin (const Signal& signal, int from, int to)
{
    float largest = 0.0f;
    for (const auto& channel : signal)
        for (int i = std::max (1, from); i < std::min (to, (int) channel.size()); ++i)
            largest = std::max (largest, std::abs (channel[(size_t) i] - channel[(size_t) i - 1]));
    return largest;
}

/** Renders the input through the chain in host blocks, making a change where `at` begins. */
template <typename Change>
Signal renderChangingAt (Chain& chain, const Signal& input, int at, Change&& change, int blockSize = 512)
{
    const auto length = (int) input[0].size();
    const auto before = chain.render (slice (input, 0, at), blockSize);
    change();
    return concatenate (before, chain.render (slice (input, at, length - at), blockSize));
}

/** The number of samples at which two signals differ, so a failure says how much went wrong. */
inline int countDifferences (const Signal& a, const Signal& b, int start = 0)
{
    int count = 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = (size_t) start; i < a[c].size(); ++i)
            if (! (a[c][i] == b[c][i]) && ! (std::isnan (a[c][i]) && std::isnan (b[c][i])))
                ++count;
    return count;
}

/** The input delayed by a whole number of samples, silence shifted in. */
inline Signal delayed (const Signal& input, int delay)
{
    auto result = silence ((int) input.size(), (int) input[0].size());
    for (size_t c = 0; c < input.size(); ++c)
        for (size_t i = (size_t) delay; i < input[c].size(); ++i)
            result[c][i] = input[c][i - (size_t) delay];
    return result;
}
}
