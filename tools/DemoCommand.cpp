// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoCommand.h"

#include "processor/AtomicFile.h"
#include "Console.h"
#include "InterruptScope.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tolva::cli
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double seconds = 8.0;
    constexpr double beat = 60.0 / 174.0;
    constexpr double sixteenth = beat / 4.0;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // One bar of sixteenths: which steps carry a drum hit.
    constexpr bool kickSteps[16] = { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0 };
    constexpr bool snareSteps[16] = { 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1 };

    // The bass line, one note per eighth over two bars, as semitones above E1 (-1 rests).
    constexpr int bassNotes[16] = { 0, -1, 0, 12, 3, -1, 5, 3, 0, -1, 0, 10, 7, -1, 5, 3 };
    constexpr double bassRoot = 41.2034; // E1

    double decay (double t, double timeConstant)
    {
        return std::exp (-t / timeConstant);
    }
}

juce::AudioBuffer<float> makeDrumAndBassDemo()
{
    const auto numSamples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();

    juce::Random noise (174);
    double kickPhase = 0.0, bassPhase = 0.0, bassLowPass = 0.0, hatHighPass = 0.0, lastNoise = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        const auto step = (int) (t / sixteenth);
        const auto inStep = t - step * sixteenth;
        const auto barStep = step % 16;

        // Kick: a sine falling from 150 Hz to 45 Hz, with a short click on top.
        const auto lastKick = [&]
        {
            for (int back = 0; back < 16; ++back)
                if (kickSteps[(barStep - back + 16) % 16])
                    return back * sixteenth + inStep;
            return 1.0;
        }();
        const auto kickFrequency = 45.0 + 105.0 * decay (lastKick, 0.03);
        kickPhase += twoPi * kickFrequency / sampleRate;
        const auto kick = std::sin (kickPhase) * decay (lastKick, 0.18) + 0.3 * decay (lastKick, 0.002);

        // Snare and hats: noise, the snare with a tone under it, the hats high-passed and short.
        const auto white = noise.nextDouble() * 2.0 - 1.0;
        hatHighPass = 0.6 * (hatHighPass + white - lastNoise);
        lastNoise = white;
        const auto snare = snareSteps[barStep]
                               ? (0.7 * white + 0.5 * std::sin (twoPi * 185.0 * inStep)) * decay (inStep, 0.06)
                               : 0.0;
        const auto hat = (barStep % 2 == 0 ? 0.35 : 0.2) * hatHighPass * decay (inStep, 0.012);

        // Bass: a sawtooth through a one-pole low-pass, each note gated to most of its eighth.
        const auto eighth = (step / 2) % 16;
        const auto note = bassNotes[eighth];
        const auto inEighth = t - (step / 2) * 2.0 * sixteenth;
        double bass = 0.0;
        if (note >= 0 && inEighth < 1.6 * sixteenth)
        {
            const auto frequency = bassRoot * std::pow (2.0, note / 12.0);
            bassPhase = std::fmod (bassPhase + frequency / sampleRate, 1.0);
            bass = (2.0 * bassPhase - 1.0) * (1.0 - decay (inEighth, 0.003));
        }
        bassLowPass += 0.08 * (bass - bassLowPass);

        const auto centre = 0.9 * kick + 0.55 * snare + 0.8 * bassLowPass;
        buffer.setSample (0, i, (float) (centre + hat));
        buffer.setSample (1, i, (float) (centre + 0.8 * hat - 0.1 * snare));
    }

    const auto peak = buffer.getMagnitude (0, numSamples);
    if (peak > 0.0f)
        buffer.applyGain (juce::Decibels::decibelsToGain (-6.0f) / peak);
    return buffer;
}

int runDemo (const Invocation& invocation)
{
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (invocation.files[0]);
    const auto demo = makeDrumAndBassDemo();

    // Encoded in memory first: nothing is on disk until the file is written, in one short step.
    juce::MemoryOutputStream encoded;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new ForwardingOutputStream (encoded), sampleRate, 2, 24, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (demo, 0, demo.getNumSamples()))
        {
            printError ("cannot write " + target.getFullPathName() + ": could not encode the demo as WAV");
            return exitFailure;
        }
    }   // the writer completes the WAV header as it goes

    if (auto written = writeUnlessInterrupted (target, encoded.getMemoryBlock()); written.failed())
    {
        printError (written.getErrorMessage());
        return interruptRequested() ? exitInterrupted : exitFailure;
    }

    printOut ("wrote " + target.getFullPathName() + ": " + juce::String (seconds, 1)
              + " s of drums and bass, stereo, 48 kHz, 24-bit\n");
    return exitOk;
}
}
