// SPDX-License-Identifier: GPL-3.0-or-later
#include "SnapshotCommand.h"

#include "Console.h"
#include "InterruptScope.h"

#include "widgets/PixelVisualizer.h"

#include <cmath>

namespace tolva::cli
{
namespace
{
    // The rate and block size are shared by the Feeder and by prepareToPlay in takeSnapshot, so
    // the processor is fed the blocks it was prepared for. One block lasts 512 / 48000 s, about
    // 10.7 ms.
    constexpr double demoSampleRate = 48000.0;
    constexpr int demoBlockSize = 512;

    // Feeds the processor from the message thread, keeping pace with the wall clock, and ends
    // the message loop once the whole demo has been played.
    class Feeder : private juce::Timer
    {
    public:
        // Keeps only a reference, so the processor must outlive the Feeder, and it must be
        // prepared before run(). The length is cut to whole samples: 1 second is 48000.
        Feeder (juce::AudioProcessor& processorToFeed, double seconds)
            : processor (processorToFeed),
              signal (demoSampleRate),
              buffer (2, demoBlockSize),
              totalSamples ((juce::int64) (seconds * demoSampleRate))
        {
        }

        /** Runs the message loop until the demo is over. */
        void run()
        {
            // The start time must be set before the timer runs, as each callback measures from it.
            // The dispatch loop then blocks here, on the message thread, while other timers and
            // repaints get their turn between callbacks; that is how the editor can follow the
            // audio.
            startMs = juce::Time::getMillisecondCounterHiRes();
            startTimer (5);
            juce::MessageManager::getInstance()->runDispatchLoop();
            stopTimer();
        }

    private:
        void timerCallback() override
        {
            const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001;
            // Stays up to a block ahead of the clock, capped at the demo's length. At 5 ms, 240 +
            // 512 = 752 samples are due, so two blocks bring `fed` to 1024; at 10 ms, 992 are due
            // and nothing is fed.
            const auto due = std::min (totalSamples, (juce::int64) (elapsed * demoSampleRate) + demoBlockSize);

            // Catches up with several blocks when a callback comes late. Blocks are fed whole, so
            // the end can be overshot: 48000 samples take 94 blocks, which are 48128.
            while (fed < due)
            {
                signal.fill (buffer);
                // Processes in place; the next fill overwrites every sample, so no output is fed
                // back in. The MIDI buffer gets no events from this class.
                processor.processBlock (buffer, midi);
                fed += demoBlockSize;
            }

            if (fed >= totalSamples)
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }

        juce::AudioProcessor& processor;
        DemoSignal signal;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        juce::int64 totalSamples, fed = 0;
        double startMs = 0.0;
    };
}

DemoSignal::DemoSignal (double rate) : sampleRate (rate) {}

// Each sample is computed from its absolute time, and `position` carries that time from call to
// call, so phase and envelope run on across block borders whatever the block size.
void DemoSignal::fill (juce::AudioBuffer<float>& buffer)
{
    // A power chord (root, fifth, octave) on A2 and then D3, re-plucked every quarter second;
    // the right channel is detuned a little so the two meters differ.
    constexpr double roots[] = { 110.0, 110.0, 146.83, 130.81 };
    // 1.4983 is the equal-tempered fifth, 2 to the power 7/12.
    constexpr double ratios[] = { 1.0, 1.4983, 2.0 };
    constexpr double pluckSeconds = 0.25;
    constexpr int harmonics = 12;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = (double) (position + i) / sampleRate;
        // At t = 0.6 s this is pluck 2, begun 0.1 s earlier, with the root 146.83 Hz. The four
        // roots last a quarter second each, so the pattern repeats after one second.
        const auto pluck = (int) (t / pluckSeconds);
        const auto sincePluck = t - pluck * pluckSeconds;
        // The gain starts at zero and its ramp is complete after 2.5 ms, which keeps a pluck from
        // starting with a click; the decay has fallen to about 0.1 when the next pluck begins.
        const auto envelope = std::exp (-sincePluck * 9.0) * std::min (1.0, sincePluck * 400.0);
        const auto root = roots[pluck % 4];

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto detune = channel == 0 ? 1.0 : 1.003;
            double sum = 0.0;

            for (auto ratio : ratios)
                for (int h = 1; h <= harmonics; ++h)
                    sum += std::sin (juce::MathConstants<double>::twoPi * root * ratio * detune * h * t) / h;

            buffer.setSample (channel, i, (float) (0.17 * envelope * sum));
        }
    }

    // Moved on only after the whole block, since the loop above adds `i` to it.
    position += buffer.getNumSamples();
}

// False means only that the editor has no visualizer; a word that is no mode returns true and
// changes nothing.
bool setVisualizerMode (juce::Component& editor, const juce::String& mode)
{
    auto* visualizer = findDescendant<tolva::PixelVisualizer> (editor);
    if (visualizer == nullptr)
        return false;

    // The index is compared with getMode() below, so the order of these words must match the
    // visualizer's numbering of its modes.
    const auto wanted = juce::StringArray { "curve", "spectrum", "scope" }.indexOf (mode, true);
    if (wanted < 0)
        return true;

    // A click moves to the next mode, exactly as the user would do it.
    const auto now = juce::Time::getCurrentTime();
    const auto centre = visualizer->getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(),
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, visualizer, visualizer, now, centre, now, 1,
                                  false);

    // Stops as soon as the wanted mode shows, with no click if it already does. The limit keeps
    // the loop finite should the mode never come up.
    for (int clicks = 0; clicks < 3 && visualizer->getMode() != wanted; ++clicks)
        visualizer->mouseUp (click);

    return true;
}

// Must run on the message thread, as it makes an editor and runs the message loop. The call takes
// at least as long as the demo, which plays in real time. The two optional strings are written
// only on success.
juce::Result takeSnapshot (const SnapshotJob& job, juce::Image& image, bool& badSettings, juce::String* shownPreset,
                           juce::String* shownBands)
{
    badSettings = false;

    TolvaAudioProcessor processor;
    SettingsOutcome outcome;
    if (auto applied = applySettings (processor, job.preset, job.settings, job.bands, outcome); applied.failed())
    {
        // A preset that cannot be read is a failure of the file; any other refusal is a fault of
        // the command line. runSnapshot picks its exit code by this.
        badSettings = ! outcome.unreadable;
        return applied;
    }
    processor.setAntiAliasing (job.antiAliasing);

    // prepareToPlay does not store these figures in the base class, so they are set first for
    // getSampleRate() and getBlockSize() to answer with.
    processor.setRateAndBufferSizeDetails (demoSampleRate, demoBlockSize);
    processor.prepareToPlay (demoSampleRate, demoBlockSize);

    // The caller owns the editor. It is declared after the processor, so on an early return it is
    // destroyed first, as it must be. It exists before the demo plays, so it can show what the
    // audio does.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return juce::Result::fail ("the processor made no editor");

    editor->setSize (snapshotWidth, snapshotHeight);

    if (job.mode.isNotEmpty())
        setVisualizerMode (*editor, job.mode);

    Feeder feeder (processor, job.seconds);
    feeder.run();

    const auto scale = (float) job.scale;
    image = juce::Image (juce::Image::ARGB, juce::roundToInt (snapshotWidth * job.scale),
                         juce::roundToInt (snapshotHeight * job.scale), true);
    {
        juce::Graphics g (image);
        // The editor is painted through the scale instead of being enlarged as a finished bitmap,
        // so text and lines are drawn at the image's full resolution. The block ends the Graphics
        // object before the image is used.
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, false);
    }

    if (shownPreset != nullptr)
        *shownPreset = processor.describeLoadedPreset();
    if (shownBands != nullptr)
        *shownBands = BandOptions::describe (processor.getPresetBandValues());

    // The editor refers to the processor and has to go first; the resources are released once no
    // more audio will be fed.
    editor.reset();
    processor.releaseResources();
    return juce::Result::ok();
}

// Needs at least one file in the invocation, the first being the target. Wrong settings end with
// exitUsage, while a preset, editor, encoding or writing failure ends with exitFailure.
int runSnapshot (const Invocation& invocation)
{
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (invocation.files[0]);

    // The folder is checked before a second of audio is spent on a picture that cannot be saved.
    // Nothing is on disk while the picture is made, so a signal ends the process there at once.
    if (auto writable = checkWritable (target); writable.failed())
    {
        printError ("cannot write " + target.getFullPathName() + ": " + writable.getErrorMessage());
        return exitFailure;
    }
    endIfInterrupted();    // a signal that came while the folder was checked ends the process now

    SnapshotJob job;
    job.preset = invocation.preset;
    job.settings = invocation.settings;
    job.bands = invocation.bands;
    job.scale = invocation.scale;
    job.mode = invocation.mode;
    job.antiAliasing = invocation.antiAliasing;

    juce::Image image;
    bool badSettings = false;
    juce::String shownPreset, shownBands;
    if (auto taken = takeSnapshot (job, image, badSettings, &shownPreset, &shownBands); taken.failed())
    {
        printError (taken.getErrorMessage());
        return badSettings ? exitUsage : exitFailure;
    }

    // Encoded in memory first, so a picture that cannot be encoded never touches the target.
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, encoded))
    {
        printError ("cannot encode the snapshot as PNG");
        return exitFailure;
    }

    if (auto written = writeUnlessInterrupted (target, encoded.getMemoryBlock()); written.failed())
    {
        printError (written.getErrorMessage());
        // An interrupted write also comes back as a failure, so the flag decides which exit code
        // is returned.
        return interruptRequested() ? exitInterrupted : exitFailure;
    }

    // The preset as the picture's preset box shows it: "Default", a program, or one edited ("Deep Fry *").
    printOut ("wrote " + target.getFileName() + ": " + juce::String (image.getWidth()) + " x "
              + juce::String (image.getHeight()) + " pixels, preset " + quoted (shownPreset)
              + (shownBands.isEmpty() ? juce::String() : ", " + shownBands) + "\n");
    return exitOk;
}
}
