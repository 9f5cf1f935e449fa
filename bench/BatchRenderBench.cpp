// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's batch render on a sample library's worth of short files, one job against several:
// the files are rendered with "Deep Fry" exactly as `tolva render DIR --out-dir OUT --jobs N` does.
#include "BenchResults.h"

#include "BatchRender.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
using tolva::bench::batchFileSeconds;
using tolva::bench::batchFiles;

/** The batch's inputs, written once into a folder of their own and removed at exit. */
struct ShortFiles
{
    // Any failure returns early and leaves items short of batchFiles, which is how BatchRender
    // learns that the setup did not finish.
    ShortFiles()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tolva-bench-XXXXXX").getFullPathName().toStdString();
        // mkdtemp overwrites the X's in place, so pattern must be a writable string. On failure
        // folder keeps its default value and the destructor deletes nothing.
        if (::mkdtemp (pattern.data()) == nullptr)
            return;
        folder = juce::File (pattern);

        const int numSamples = (int) (batchFileSeconds * 48000.0);
        juce::AudioBuffer<float> signal (2, numSamples);
        juce::WavAudioFormat wav;

        for (int f = 0; f < batchFiles; ++f)
        {
            // The pitch rises with the file number, from 0.01 rad per sample (about 76 Hz) for
            // file 0 to 0.6 (about 4.6 kHz) for file 59. The right channel leads by one radian,
            // and the level decays from 0.4 to about 0.02.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numSamples; ++i)
                    signal.setSample (c, i, 0.4f * (float) std::sin (0.01 * (f + 1) * i + c) * std::exp (-3.0f * (float) i / (float) numSamples));

            const auto input = folder.getChildFile ("hit" + juce::String (f).paddedLeft ('0', 2) + ".wav");
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (input.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
            if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (signal, 0, numSamples))
                return;
            // Destroying the writer completes the WAV header and closes the file, so the render
            // later reads a whole file.
            writer.reset();

            tolva::cli::BatchItem item;
            item.job.input = input;
            item.job.output = folder.getChildFile ("out").getChildFile (input.getFileName());
            item.job.preset.name = "Deep Fry";
            item.seconds = batchFileSeconds;
            items.push_back (item);
        }

        folder.getChildFile ("out").createDirectory();
    }

    ~ShortFiles()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    juce::File folder;
    std::vector<tolva::cli::BatchItem> items;
};

const ShortFiles& shortFiles()
{
    // Built on the first call and shared by the runs of every job count, so writing the inputs
    // stays outside the timed loop.
    static const ShortFiles files;
    return files;
}

void BatchRender (benchmark::State& state)
{
    const auto& files = shortFiles();
    if ((int) files.items.size() != batchFiles)
        return state.SkipWithError ("cannot write the batch's input files");

    for (auto _ : state)
    {
        const auto outcomes = tolva::cli::renderBatch (files.items, (int) state.range (0), {});
        for (const auto& outcome : outcomes)
            if (outcome.result.failed())
                return state.SkipWithError (outcome.result.getErrorMessage().toRawUTF8());
    }

    // One iteration renders 60 x 0.5 = 30 s of audio. The rate flag multiplies that by the
    // iterations and divides by the elapsed time, so a batch taking 1.5 s shows 20.
    state.counters["xRT"] = benchmark::Counter (batchFiles * batchFileSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void jobCounts (benchmark::internal::Benchmark* benchmark)
{
    for (const auto jobs : tolva::bench::batchJobCounts())
        benchmark->Arg (jobs);
}
} // namespace

// Real time is needed because work done on other threads would not show in the main thread's CPU
// time. These settings also add suffixes to the run names, hence the lookup by prefix in the
// summary.
BENCHMARK (BatchRender)->ArgName ("jobs")->Apply (jobCounts)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (1.0)->Repetitions (3);
