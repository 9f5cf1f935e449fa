// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenderCommand.h"

#include "processor/AtomicFile.h"
#include "AudioFileHeader.h"
#include "BatchRender.h"
#include "Console.h"
#include "InterruptScope.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace tolva::cli
{
namespace
{
    juce::String dbfs (float peak)
    {
        if (peak <= 0.0f)
            return "-inf dBFS";
        return juce::String (juce::Decibels::gainToDecibels (peak, -300.0f), 1) + " dBFS";
    }

    float peakOf (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        float peak = 0.0f;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = std::max (peak, buffer.getMagnitude (channel, start, numSamples));
        return peak;
    }

    // Integer output is rounded to the file's own resolution and then left-aligned in 32 bits,
    // the way the writers take it. This is the exact inverse of how the readers turn integer
    // samples into floats, so audio that passes untouched comes back bit for bit.
    class IntegerConverter
    {
    public:
        IntegerConverter (int bits, int numChannels, int maxSamples)
            : bitsPerSample (bits), samples ((size_t) numChannels, std::vector<int> ((size_t) maxSamples))
        {
            for (auto& channel : samples)
                pointers.push_back (channel.data());
            pointers.push_back (nullptr);
        }

        const int** convert (const juce::AudioBuffer<float>& source, int start, int numSamples)
        {
            const double scale = std::ldexp (1.0, bitsPerSample - 1);
            const auto highest = (juce::int64) scale - 1, lowest = -(juce::int64) scale;
            const auto alignment = (juce::int64) 1 << (32 - bitsPerSample);

            for (size_t c = 0; c < samples.size(); ++c)
            {
                const auto* in = source.getReadPointer ((int) c, start);
                auto* out = samples[c].data();

                for (int i = 0; i < numSamples; ++i)
                {
                    const auto x = (double) in[i];
                    const auto q = std::isfinite (x) ? juce::jlimit (lowest, highest, (juce::int64) std::llround (x * scale))
                                                     : (juce::int64) 0;
                    out[i] = (int) (q * alignment);
                }
            }

            return pointers.data();
        }

    private:
        int bitsPerSample;
        std::vector<std::vector<int>> samples;
        std::vector<const int*> pointers;
    };

    juce::Result openInput (const juce::File& file, juce::AudioFormatManager& formats,
                            std::unique_ptr<juce::AudioFormatReader>& reader, AudioFileHeader& header)
    {
        const auto name = file.getFullPathName();

        if (file.isDirectory())
            return juce::Result::fail ("cannot read " + name + ": it is a folder (tolva render FOLDER --out-dir DIR renders its files)");
        if (! file.existsAsFile())
            return juce::Result::fail ("cannot read " + name + ": no such file");
        if (! isRegularFile (file))
            return juce::Result::fail ("cannot read " + name + ": it is a pipe, a device or a socket, not a file");

        auto stream = file.createInputStream();
        if (stream == nullptr || stream->failedToOpen())
            return juce::Result::fail ("cannot read " + name + ": "
                                       + (stream != nullptr ? stream->getStatus().getErrorMessage()
                                                            : juce::String ("permission denied")));

        // The header is judged before the framework's reader sees the file: that reader trusts
        // sizes and depths it is given, and divides by a frame size that a bad depth makes 0.
        header = readAudioFileHeader (file);
        if (auto renderable = checkRenderable (header, file); renderable.failed())
            return renderable;

        // The reader sees the file up to its last real frame (see AudioFileHeader::bytesToRead).
        reader.reset (formats.createReaderFor (std::make_unique<juce::SubregionStream> (stream.release(), 0, header.bytesToRead, true)));
        if (reader == nullptr)
            return juce::Result::fail (name + " is a broken " + header.format + " file that tolva cannot read");

        if ((int) reader->numChannels != header.numChannels || (int) reader->bitsPerSample != header.bitsPerSample
            || reader->usesFloatingPointData != header.floatingPoint || std::abs (reader->sampleRate - header.sampleRate) >= 1.0)
            return juce::Result::fail (name + " is a broken " + header.format + " file: its format chunk contradicts itself");

        // The AIFF reader takes a frame count of 2^31 or more for a negative one; the header knows
        // better. Everywhere else the reader's length may only shrink to what the file holds, so
        // nothing past the real audio (the next chunk, or the end of the file) is ever read.
        if (reader->lengthInSamples < 0 && header.format == "AIFF")
            reader->lengthInSamples = header.framesHeld;
        reader->lengthInSamples = std::min (reader->lengthInSamples, header.framesHeld);

        if (reader->lengthInSamples <= 0)
            return juce::Result::fail (name + " holds no audio frames tolva can find");

        return juce::Result::ok();
    }

    // The render's size on disk: the samples, a header with room for every chunk the writer adds,
    // and a margin for the file system's own blocks.
    juce::int64 bytesNeededFor (const RenderReport& report)
    {
        const auto samples = report.lengthInSamples * report.numChannels * (report.bitsPerSample / 8);
        return samples + 4096 + std::max ((juce::int64) 1 << 20, samples / 100);
    }

    juce::int64 bytesFreeIn (const juce::File& folder)
    {
        struct statvfs info {};
        if (::statvfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
            return -1;
        return (juce::int64) info.f_bavail * (juce::int64) info.f_frsize;
    }

    juce::Result prepareProcessor (TolvaAudioProcessor& processor, const RenderJob& job, int numChannels,
                                   double sampleRate, RenderReport& report)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (! processor.setBusesLayout (layout))
            return juce::Result::fail ("the processor refused the " + set.getDescription() + " layout");

        SettingsOutcome outcome;
        const auto applied = applySettings (processor, job.preset, job.settings, job.bands, outcome);
        report.preset = outcome.presetDescription;
        if (applied.failed())
        {
            report.badSettings = ! outcome.unreadable;
            return applied;
        }

        // A file render is an offline render: it runs at the render setting's factor.
        if (job.renderOversampling.has_value())
            processor.setRenderOversampling (*job.renderOversampling);
        processor.setAntiAliasing (job.antiAliasing);
        processor.setNonRealtime (true);
        processor.setRateAndBufferSizeDetails (sampleRate, job.blockSize);
        processor.prepareToPlay (sampleRate, job.blockSize);

        // A changed oversampling factor may only reach the processor's latency once it has
        // processed a block, so one block of silence goes first; preparing again clears every
        // trace of it before the real audio starts.
        juce::AudioBuffer<float> silence (numChannels, job.blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        processor.processBlock (silence, midi);
        processor.prepareToPlay (sampleRate, job.blockSize);

        report.bands = BandOptions::describe (processor.getPresetBandValues());
        report.latencySamples = processor.getLatencySamples();
        report.oversamplingIndex = processor.getActiveOversamplingIndex();
        report.antiAliasing = processor.getAntiAliasing();
        return juce::Result::ok();
    }
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::Result renderFile (const RenderJob& job, RenderReport& report, const std::function<bool (double)>& keepGoing)
{
    report = RenderReport();
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    if (isSameFile (job.input, job.output))
        return juce::Result::fail ("OUT is the same file as IN (" + job.input.getFullPathName()
                                   + "); refusing to overwrite the input");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader;
    AudioFileHeader header;
    if (auto opened = openInput (job.input, formats, reader, header); opened.failed())
        return opened;

    report.lengthInSamples = reader->lengthInSamples;
    report.claimedLength = header.claimedFrames;
    if (report.claimedLength > report.lengthInSamples)
        report.warning = job.input.getFullPathName() + ": header claims "
                         + formatDuration ((double) report.claimedLength / reader->sampleRate) + ", the file holds "
                         + formatDuration ((double) report.lengthInSamples / reader->sampleRate) + " ("
                         + juce::String (report.lengthInSamples) + " of " + juce::String (report.claimedLength)
                         + " frames); rendering what is there";
    report.sampleRate = reader->sampleRate;
    report.numChannels = (int) reader->numChannels;
    report.floatingPoint = reader->usesFloatingPointData;
    report.bitsPerSample = (int) reader->bitsPerSample;

    // The WAV writer stores every 32-bit file as float; anything it cannot write becomes float too.
    juce::WavAudioFormat wav;
    if (job.floatOutput || report.floatingPoint || ! wav.getPossibleBitDepths().contains (report.bitsPerSample)
        || report.bitsPerSample == 32)
    {
        report.floatingPoint = true;
        report.bitsPerSample = 32;
    }

    TolvaAudioProcessor processor;
    if (auto prepared = prepareProcessor (processor, job, report.numChannels, report.sampleRate, report);
        prepared.failed())
        return prepared;

    // Up to here nothing is on disk, and a signal ends the process at once, even in the middle of
    // reading the preset. From here on a temporary file exists, so a signal only stops the loop
    // below at its next block, and the file goes with `out`.
    const InterruptScope scope;
    AtomicFile out (job.output);
    if (auto opened = out.open(); opened.failed())
        return juce::Result::fail ("cannot write " + job.output.getFullPathName() + ": " + opened.getErrorMessage());

    const auto folder = out.getTarget().getParentDirectory();
    const auto needed = bytesNeededFor (report);
    const auto available = job.freeSpace != nullptr ? job.freeSpace (folder) : bytesFreeIn (folder);
    if (available >= 0 && available < needed)
        return juce::Result::fail ("not enough free space for " + job.output.getFullPathName() + ": the render needs "
                                   + juce::File::descriptionOfSizeInBytes (needed) + " with its margin, "
                                   + folder.getFullPathName() + " has " + juce::File::descriptionOfSizeInBytes (available)
                                   + " free");

    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new ForwardingOutputStream (out.stream()), report.sampleRate,
                             (unsigned int) report.numChannels, report.bitsPerSample, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("cannot write a " + juce::String (report.bitsPerSample) + "-bit WAV file at "
                                   + juce::String (report.sampleRate) + " Hz");

    const auto latency = (juce::int64) report.latencySamples;
    const auto length = report.lengthInSamples;
    const auto total = length + latency;
    const int blockSize = job.blockSize;

    juce::AudioBuffer<float> buffer (report.numChannels, blockSize);
    juce::MidiBuffer midi;
    IntegerConverter converter (report.bitsPerSample, report.numChannels, blockSize);

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const auto numSamples = (int) std::min ((juce::int64) blockSize, total - position);

        // Past the end of IN the reader fills in silence: that flushes the oversampler's delay.
        buffer.clear();
        if (! reader->read (buffer.getArrayOfWritePointers(), report.numChannels, position, numSamples))
            return juce::Result::fail ("reading " + job.input.getFullPathName() + " failed");

        const auto inputSamples = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, length - position);
        if (inputSamples > 0)
            report.peakIn = std::max (report.peakIn, peakOf (buffer, 0, inputSamples));

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), report.numChannels, numSamples);
        processor.processBlock (block, midi);

        if (processor.getLatencySamples() != report.latencySamples)
            return juce::Result::fail ("the processor's latency changed during the render");

        // Output sample k lines up with input sample k - latency: the first `latency` are dropped.
        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, latency - position);
        const auto keep = numSamples - skip;
        if (keep > 0)
        {
            report.peakOut = std::max (report.peakOut, peakOf (block, skip, keep));

            const bool written = report.floatingPoint
                                     ? writer->writeFromAudioSampleBuffer (block, skip, keep)
                                     : writer->write (converter.convert (block, skip, keep), keep);
            if (! written || out.getStatus().failed())
                return juce::Result::fail ("writing " + job.output.getFullPathName() + " failed ("
                                           + out.getStatus().getErrorMessage() + ")");
        }

        if (keepGoing != nullptr && ! keepGoing ((double) (position + numSamples) / (double) std::max ((juce::int64) 1, total)))
        {
            report.interrupted = true;
            return juce::Result::fail ("interrupted; " + job.output.getFullPathName() + " was not written");
        }
    }

    writer.reset();   // completes the WAV header through the forwarding stream

    if (auto committed = out.commit(); committed.failed())
        return committed;

    report.seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001;
    return juce::Result::ok();
}

RenderJob makeRenderJob (const Invocation& invocation, const juce::File& input, const juce::File& output)
{
    RenderJob job;
    job.input = input;
    job.output = output;
    job.preset = invocation.preset;
    job.settings = invocation.settings;
    job.bands = invocation.bands;
    job.blockSize = invocation.blockSize;
    job.floatOutput = invocation.floatOutput;
    job.renderOversampling = invocation.renderOversampling;
    job.antiAliasing = invocation.antiAliasing;
    return job;
}

juce::String describeRender (const juce::String& name, const RenderReport& report)
{
    const auto duration = (double) report.lengthInSamples / report.sampleRate;
    const auto format = report.floatingPoint ? juce::String ("32-bit float")
                                             : juce::String (report.bitsPerSample) + "-bit";
    const auto clipped = ! report.floatingPoint && report.peakOut > 1.0f ? " (clipped; --float keeps it)" : "";
    // The curves stay plain at 1x whatever the setting, so the line does not claim what did not run.
    const auto suppression = juce::String (report.antiAliasing ? "on" : "off")
                             + (report.antiAliasing && report.oversamplingIndex == 0 ? " (none at 1x)" : "");
    // One band in L/R, every earlier release's sound, adds nothing to the line.
    const auto preset = report.bands.isEmpty() ? report.preset : report.preset + ", " + report.bands;

    return "rendered " + name + ": " + juce::String (duration, 2) + " s (" + juce::String (report.lengthInSamples)
           + " samples, " + juce::String (report.sampleRate, 0) + " Hz, " + juce::String (report.numChannels) + " ch, "
           + format + "), preset " + preset + ", oversampling " + juce::String (1 << report.oversamplingIndex)
           + "x, alias suppression " + suppression + ", peak in " + dbfs (report.peakIn) + ", peak out " + dbfs (report.peakOut)
           + clipped + ", took " + juce::String (report.seconds, 2) + " s (" + describeSpeed (duration, report.seconds) + ")";
}

juce::String describeSpeed (double audioSeconds, double elapsedSeconds)
{
    return juce::String (audioSeconds / std::max (elapsedSeconds, 1e-6), 1) + "x realtime";
}

int runRender (const Invocation& invocation)
{
    if (invocation.isBatch())
        return runBatchRender (invocation);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto job = makeRenderJob (invocation, cwd.getChildFile (invocation.files[0]), cwd.getChildFile (invocation.files[1]));

    RenderReport report;
    juce::Result result = juce::Result::ok();
    {
        ProgressBar progress ("rendering");
        result = renderFile (job, report, [&] (double fraction)
        {
            progress.update (fraction);
            return ! interruptRequested();
        });
    }

    if (report.warning.isNotEmpty())
        printError (report.warning);

    if (result.failed())
    {
        printError (result.getErrorMessage());
        return report.interrupted ? exitInterrupted : report.badSettings ? exitUsage : exitFailure;
    }

    printOut (describeRender (job.output.getFileName(), report) + "\n");
    return exitOk;
}
}
