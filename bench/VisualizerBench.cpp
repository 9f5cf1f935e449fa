// SPDX-License-Identifier: GPL-3.0-or-later
// The visualizer's two costs on the message thread: one 16 ms tick (drain the FIFO, decay, render
// the mode) and one paint of a full frame of the editor's 860 x 248 display, for every mode, at
// display scales 1 and 2, with the frame drawn 32 bytes at a time (where the processor has AVX2) and
// 16 at a time (SSE2), side by side.
#include "processor/TolvaAudioProcessor.h"
#include "widgets/PixelVisualizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int samplesPerTick = 768; // 16 ms at 48 kHz

// Two tones and a little noise, so every mode has plenty of lit cells.
struct BusySignal
{
    BusySignal()
    {
        input.resize (1 << 16);
        output.resize (input.size());

        for (size_t n = 0; n < input.size(); ++n)
        {
            const double t = (double) n / sampleRate;
            const auto noise = (float) (((unsigned) n * 1103515245u + 12345u) >> 16 & 0x7fff) / 32768.0f - 0.5f;
            input[n] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                     + 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 2300.0 * t) + 0.05f * noise;
            output[n] = std::tanh (3.0f * input[n]);
        }
    }

    std::vector<float> input, output;
};

struct VisualizerRig
{
    explicit VisualizerRig (int mode)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, 512);
        processor.prepareToPlay (sampleRate, 512);
        visualizer.stopTimer();
        visualizer.setSize (860, 248);

        while (visualizer.getMode() != mode)
            clickVisualizer();

        for (int i = 0; i < 30; ++i)
            feedAndTick();
    }

    // What the audio thread does for one tick's worth of samples, written straight into the FIFO.
    void feed()
    {
        auto& fifo = processor.displayFifo;
        int start1, size1, start2, size2;
        fifo.prepareToWrite (samplesPerTick, start1, size1, start2, size2);
        const auto mask = signal.input.size() - 1;

        for (int i = 0; i < size1 + size2; ++i)
        {
            const int index = i < size1 ? start1 + i : start2 + i - size1;
            processor.displayInput[index] = signal.input[(position + (size_t) i) & mask];
            processor.displayOutput[index] = signal.output[(position + (size_t) i) & mask];
        }

        fifo.finishedWrite (size1 + size2);
        position += (size_t) (size1 + size2);
    }

    void feedAndTick()
    {
        feed();
        visualizer.timerCallback();
    }

    void clickVisualizer()
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &visualizer,
                                  &visualizer, now, {}, now, 1, false);
        visualizer.mouseUp (e);
    }

    BusySignal signal;
    size_t position = 0;
    TolvaAudioProcessor processor;
    tolva::PixelVisualizer visualizer { processor };
};

void visualizerTick (benchmark::State& state)
{
    VisualizerRig rig ((int) state.range (0));

    for (auto _ : state)
        rig.feedAndTick();

    state.SetLabel (rig.visualizer.modeName().toStdString());
}

void visualizerPaint (benchmark::State& state)
{
    VisualizerRig rig ((int) state.range (0));
    const auto scale = (float) state.range (1);
    const bool wide = state.range (2) != 0;
    tolva::PixelVisualizer::allowWideVectors (wide);
    // An opaque editor window's back buffer on the software renderer is an RGB image.
    juce::Image image (juce::Image::RGB, juce::roundToInt (860 * scale), juce::roundToInt (248 * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    rig.visualizer.paintEntireComponent (g, false); // builds the cached images once

    for (auto _ : state)
        rig.visualizer.paintEntireComponent (g, false);

    tolva::PixelVisualizer::allowWideVectors (true);
    state.SetLabel (rig.visualizer.modeName().toStdString() + " x" + std::to_string ((int) scale) + (wide ? "" : " SSE2"));
}
}

BENCHMARK (visualizerTick)->ArgName ("mode")->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (visualizerPaint)->ArgNames ({ "mode", "scale", "wide" })->ArgsProduct ({ { 0, 1, 2 }, { 1, 2 }, { 1, 0 } })->Unit (benchmark::kMicrosecond);

