// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchResults.h"

#include "processor/FactoryPresets.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{
/** Prints as usual and keeps the fastest real time of every benchmark, for the summary table. */
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    // The framework calls this with finished runs as the benchmarks proceed. Repetitions of a
    // benchmark share a name, so the maps gather them under one key for the tables printed at the
    // end.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            // A failed run has no usable time, and aggregates such as the mean or median of
            // repetitions are not measurements of their own, so neither may enter the maps.
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;

            // The adjusted time is per iteration in the run's own unit. Dividing by the unit's
            // multiplier gives seconds: 250 us / 1e6 = 0.00025 s. The tables rely on seconds
            // whatever unit a benchmark was registered with.
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            const auto name = run.benchmark_name();
            const auto found = fastest.find (name);

            if (found == fastest.end() || seconds < found->second)
                fastest[name] = seconds;

            // Unlike the times, counters are overwritten by later runs of the same name, so with
            // repetitions they come from the last one and not necessarily from the fastest.
            for (const auto& [counter, value] : run.counters)
                counters[name][counter] = value.value;
        }
    }

    // Seconds per iteration, keyed by the full benchmark name, including any arguments and run
    // settings the framework appended.
    std::map<std::string, double> fastest;
    std::map<std::string, std::map<std::string, double>> counters;
};

/** The whole plug-in against the floor: the framework's oversampling round trip with one tanh per oversampled
    sample, and at 1x, where no oversampler runs, a bare tanh loop. */
void printProcessorTable (const std::map<std::string, double>& fastest)
{
    const char* factors[] = { "1x", "2x", "4x", "8x" };
    const auto bareTanh = fastest.find (tolva::bench::bareTanhBenchmarkName());
    bool headerPrinted = false;

    // i is the oversampling index used in the benchmark names, in factors and in processorTargets,
    // so the three must stay in the same order.
    for (int i = 0; i < 4; ++i)
    {
        const auto plugin = fastest.find (tolva::bench::processorBenchmarkName (i));
        auto floor = fastest.find (tolva::bench::floorBenchmarkName (i));

        // At 1x the bare tanh loop replaces the round trip as the floor. If it was not run, the
        // round-trip result for index 0 is used when there is one.
        if (i == 0 && bareTanh != fastest.end())
            floor = bareTanh;

        // A command-line filter may leave out either side, and without both there is no ratio to
        // show.
        if (plugin == fastest.end() || floor == fastest.end())
            continue;

        // The header waits for the first complete row, so a table without rows prints nothing.
        if (! headerPrinted)
        {
            std::printf ("\nStereo, 48 kHz, 256-sample blocks, \"Deep Fry\" (floor: framework round trip + tanh; 1x: bare tanh)\n");
            std::printf ("%-7s %14s %14s %12s %12s %14s %8s\n", "factor", "plugin us/blk", "floor us/blk",
                         "plugin xRT", "floor xRT", "plugin/floor", "target");
            headerPrinted = true;
        }

        // A block lasts 256 / 48000 s, about 5.33 ms. A plug-in time of 100 us per block is then
        // about 53.3 times real time.
        const double blockSeconds = tolva::bench::blockSize / tolva::bench::sampleRate;
        const double ratio = plugin->second / floor->second;
        const double target = tolva::bench::processorTargets[i];
        std::printf ("%-7s %14.2f %14.2f %12.1f %12.1f %14.3f %5s%.1f %s\n", factors[i], plugin->second * 1.0e6,
                     floor->second * 1.0e6, blockSeconds / plugin->second, blockSeconds / floor->second, ratio, "<=",
                     target, ratio <= target ? "met" : "MISSED");
    }
}

/** The processor with alias suppression against itself without, factor by factor in the same run. */
void printSuppressionTable (const std::map<std::string, double>& fastest)
{
    const char* factors[] = { "1x", "2x", "4x", "8x", "16x" };
    bool headerPrinted = false;

    // Starts at 2x, because suppressed runs are named for indices 1 to 4. Entry 0 of factors and
    // of suppressionTargets just keeps the indices aligned.
    for (int i = 1; i <= 4; ++i)
    {
        const auto off = fastest.find (tolva::bench::processorBenchmarkName (i));
        const auto on = fastest.find (tolva::bench::suppressedBenchmarkName (i));
        if (off == fastest.end() || on == fastest.end())
            continue;

        if (! headerPrinted)
        {
            std::printf ("\nAlias suppression, stereo, 48 kHz, 256-sample blocks, \"Deep Fry\" (16x as an offline render)\n");
            std::printf ("%-7s %14s %14s %10s %8s\n", "factor", "off us/blk", "on us/blk", "on/off", "target");
            headerPrinted = true;
        }

        // Both times are for the same block, so the ratio is the relative cost: 120 us on against
        // 80 us off is 1.5, which still meets a target of 1.5.
        const double ratio = on->second / off->second;
        const double target = tolva::bench::suppressionTargets[i];
        std::printf ("%-7s %14.2f %14.2f %10.3f %5s%.1f %s\n", factors[i], off->second * 1.0e6, on->second * 1.0e6, ratio, "<=",
                     target, ratio <= target ? "met" : "MISSED");
    }
}

/** The same ratio for a preset of every model, factor by factor; a factor whose runs are missing is left blank. */
void printPresetSuppressionTable (const std::map<std::string, double>& fastest)
{
    bool headerPrinted = false;

    for (int program = 0; program < tolva::numFactoryPresets; ++program)
    {
        std::string row;
        // allMet covers the factors that were measured; a blank cell does not count as a miss. any
        // tells whether the row has a result at all.
        bool any = false, allMet = true;

        for (int i = 1; i <= 4; ++i)
        {
            // For the "Deep Fry" program presetBenchmarkName returns the names of the main
            // processor benchmarks, so that row reuses their runs.
            const auto off = fastest.find (tolva::bench::presetBenchmarkName (program, i, false));
            const auto on = fastest.find (tolva::bench::presetBenchmarkName (program, i, true));
            // The placeholder is as wide as a filled cell, 13 characters, which keeps later
            // columns in line when a factor is missing.
            char cell[32] = "            -";

            if (off != fastest.end() && on != fastest.end())
            {
                const double ratio = on->second / off->second;
                const bool met = ratio <= tolva::bench::suppressionTargets[i];
                std::snprintf (cell, sizeof (cell), " %10.3f%s", ratio, met ? "  " : " !");
                any = true;
                allMet = allMet && met;
            }

            row += cell;
        }

        // A preset without a complete pair is dropped here; otherwise allMet, still true, would
        // print as "met".
        if (! any)
            continue;

        if (! headerPrinted)
        {
            std::printf ("\nAlias suppression on/off per preset (targets 1.5 at 2x-8x, 1.3 at 16x; ! marks a miss)\n");
            std::printf ("%-13s %12s %12s %12s %12s\n", "preset", "2x", "4x", "8x", "16x");
            headerPrinted = true;
        }

        std::printf ("%-13s%s   %s\n", tolva::factoryPresets[program].name, row.c_str(), allMet ? "met" : "MISSED");
    }
}

/** The fastest run whose name starts with the prefix, or none. */
std::map<std::string, double>::const_iterator findByPrefix (const std::map<std::string, double>& fastest, const std::string& prefix)
{
    // Scans in name order and returns the first match. Prefixes that end in a slash keep numbers
    // apart: "BatchRender/jobs:1/" does not match a run with 16 jobs.
    for (auto run = fastest.begin(); run != fastest.end(); ++run)
        if (run->first.compare (0, prefix.size(), prefix) == 0)
            return run;
    return fastest.end();
}

/** Batch renders against one job, measured in the same run. */
void printBatchTable (const std::map<std::string, double>& fastest)
{
    // The one-job run is the baseline of the speed-up column, so without it the whole table is
    // left out.
    const auto one = findByPrefix (fastest, tolva::bench::batchBenchmarkPrefix (1));
    if (one == fastest.end())
        return;

    std::printf ("\nBatch render: %d stereo 48 kHz files of %.1f s, \"Deep Fry\", %u cores\n", tolva::bench::batchFiles,
                 tolva::bench::batchFileSeconds, std::thread::hardware_concurrency());
    std::printf ("%-6s %14s %12s %10s\n", "jobs", "ms / batch", "xRT", "speed-up");

    // The benchmark registers its arguments from this same function, so the job counts looked up
    // here match those that ran on this machine.
    for (const auto jobs : tolva::bench::batchJobCounts())
    {
        const auto run = findByPrefix (fastest, tolva::bench::batchBenchmarkPrefix (jobs));
        if (run == fastest.end())
            continue;

        // Seconds of audio in one batch, 60 x 0.5 = 30. A batch taking 0.75 s gives an xRT of 40,
        // and if one job took 3 s the speed-up is 4.00.
        const double audio = tolva::bench::batchFiles * tolva::bench::batchFileSeconds;
        std::printf ("%-6d %14.1f %12.1f %10.2f\n", jobs, run->second * 1.0e3, audio / run->second, one->second / run->second);
    }
}

/** TOLVA's oversampler round trip against the framework's, per factor. */
void printOversamplerTable (const std::map<std::string, double>& fastest)
{
    bool headerPrinted = false;

    // Index 0 means 1x, where there is no round trip to compare.
    for (int i = 1; i <= 4; ++i)
    {
        const auto own = fastest.find (tolva::bench::oversamplerBenchmarkName (i));
        const auto framework = fastest.find (tolva::bench::frameworkOversamplerBenchmarkName (i));

        if (own == fastest.end() || framework == fastest.end())
            continue;

        if (! headerPrinted)
        {
            std::printf ("\nOversampler round trip, stereo, 256-sample blocks\n");
            std::printf ("%-7s %14s %16s %16s\n", "factor", "TOLVA us/blk", "framework us/blk", "TOLVA/framework");
            headerPrinted = true;
        }

        // The factor is two to the power of the index, so 1 << 3 labels the row "8x" and 1 << 4
        // "16x". A last column below 1 means TOLVA's oversampler took less time.
        std::printf ("%-7s %14.2f %16.2f %16.3f\n", (std::to_string (1 << i) + "x").c_str(), own->second * 1.0e6,
                     framework->second * 1.0e6, own->second / framework->second);
    }
}
/** The visualizer's tick and paint per mode, the paint at scale 2 against its target. */
void printVisualizerTable (const std::map<std::string, double>& fastest)
{
    const char* modes[] = { "CURVE", "SPECTRUM", "SCOPE" };
    bool headerPrinted = false;

    for (int mode = 0; mode < 3; ++mode)
    {
        // The row needs four runs: the tick, the wide paint at both scales, and the 16-byte paint
        // at scale 2. If one is missing, the mode is skipped.
        const auto tick = fastest.find (tolva::bench::visualizerTickBenchmarkName (mode));
        const auto small = fastest.find (tolva::bench::visualizerPaintBenchmarkName (mode, 1, true));
        const auto large = fastest.find (tolva::bench::visualizerPaintBenchmarkName (mode, 2, true));
        const auto narrow = fastest.find (tolva::bench::visualizerPaintBenchmarkName (mode, 2, false));
        if (tick == fastest.end() || small == fastest.end() || large == fastest.end() || narrow == fastest.end())
            continue;

        if (! headerPrinted)
        {
            std::printf ("\nVisualizer, 860 x 248 display, busy signal: one 16 ms tick, one frame painted at display scale 1 and 2\n"
                         "(32 bytes at a time where the processor has AVX2; the last column 16 at a time, SSE2 only)\n");
            std::printf ("%-9s %9s %12s %12s %17s %8s\n", "mode", "tick us", "scale 1 ms", "scale 2 ms", "scale 2 SSE2 ms", "target");
            headerPrinted = true;
        }

        const double target = tolva::bench::visualizerPaintTarget;
        // Both vector widths have to meet the target at scale 2. The tick and the scale 1 paint
        // are shown for information and do not affect the verdict.
        const bool met = large->second <= target && narrow->second <= target;
        std::printf ("%-9s %9.1f %12.2f %12.2f %17.2f %5s%.1f %s\n", modes[mode], tick->second * 1.0e6, small->second * 1.0e3,
                     large->second * 1.0e3, narrow->second * 1.0e3, "<=", target * 1.0e3, met ? "met" : "MISSED");
    }
}
/** Every reader's time to judge each hostile file, beside the target. */
void printHostileFileTable (const std::map<std::string, double>& fastest)
{
    const auto shapes = tolva::bench::hostileShapeNames();
    bool headerPrinted = false;

    // A shape's position in the name list is its number in the benchmark names, so reordering the
    // list without the benchmark would mislabel rows.
    for (size_t shape = 0; shape < shapes.size(); ++shape)
    {
        std::string row;
        bool any = false;
        // The largest time among the readers that ran. The row is judged by it, so one slow reader
        // is enough for a miss: 3, 25 and 4 ms against 20 ms is MISSED.
        double slowest = 0.0;

        for (int reader = 0; reader < tolva::bench::numHostileReaders; ++reader)
        {
            const auto run = findByPrefix (fastest, tolva::bench::hostileFileBenchmarkPrefix (reader, (int) shape));
            char cell[32] = "          -";
            // Same width as a measured cell, 11 characters, so a reader without a run on this
            // shape leaves the columns aligned.
            if (run != fastest.end())
            {
                std::snprintf (cell, sizeof (cell), " %10.3f", run->second * 1.0e3);
                slowest = std::max (slowest, run->second);
                any = true;
            }
            row += cell;
        }

        if (! any)
            continue;

        if (! headerPrinted)
        {
            std::printf ("\nHostile files (under 1 MiB; for the settings, scaled to their 64 kB cap), ms to judge one: read leniently or refused\n");
            std::printf ("%-44s", "shape");
            // Column titles follow the reader numbers in the same order as the cells of a row.
            for (int reader = 0; reader < tolva::bench::numHostileReaders; ++reader)
                std::printf (" %10s", tolva::bench::hostileReaderName (reader));
            std::printf (" %8s\n", "target");
            headerPrinted = true;
        }

        const auto met = slowest <= tolva::bench::hostileFileTarget;
        std::printf ("%-44s%s %5s%.0f %s\n", shapes[shape].c_str(), row.c_str(), "<=", tolva::bench::hostileFileTarget * 1.0e3,
                     met ? "met" : "MISSED");
    }

    // These lines stand apart from the shape table and print even if it had no rows. The counts
    // are part of the benchmark names, so a count added here shows up only if a run with that many
    // digits exists.
    for (const auto digits : { 20000, 100000, 900000 })
    {
        const auto run = findByPrefix (fastest, tolva::bench::typedDigitsBenchmarkPrefix (digits));
        if (run != fastest.end())
            std::printf ("typed value of %d digits (--set, value field): %.3f ms %5s%.0f %s\n", digits, run->second * 1.0e3, "<=",
                         tolva::bench::hostileFileTarget * 1.0e3, run->second <= tolva::bench::hostileFileTarget ? "met" : "MISSED");
    }
}

/** Bands and M/S against one band in L/R, preset by preset, and the block times under full automation. */
void printBandsTable (const std::map<std::string, double>& fastest, const std::map<std::string, std::map<std::string, double>>& counters)
{
    using tolva::bench::bandsBenchmarkName;
    bool headerPrinted = false;

    for (int program = 0; program < tolva::numFactoryPresets; ++program)
    {
        // The five runs feed four ratios, and a preset lacking one of them is skipped. The last
        // argument selects M/S.
        const auto one = fastest.find (bandsBenchmarkName (program, 1, false));
        const auto two = fastest.find (bandsBenchmarkName (program, 2, false));
        const auto three = fastest.find (bandsBenchmarkName (program, 3, false));
        const auto oneMs = fastest.find (bandsBenchmarkName (program, 1, true));
        const auto threeMs = fastest.find (bandsBenchmarkName (program, 3, true));
        if (one == fastest.end() || two == fastest.end() || three == fastest.end() || oneMs == fastest.end() || threeMs == fastest.end())
            continue;

        if (! headerPrinted)
        {
            std::printf ("\nBands and stereo, 4x, alias suppression on, stereo, 48 kHz, 256-sample blocks (targets: 2 bands <= %.1f,"
                         " 3 bands <= %.1f, M/S <= %.1f of L/R; ! marks a miss)\n",
                         tolva::bench::bandTargets[2], tolva::bench::bandTargets[3], tolva::bench::midSideTarget);
            std::printf ("%-13s %10s %10s %10s %10s %10s %12s %12s\n", "preset", "1 band us", "2 bands", "3 bands", "2/1", "3/1",
                         "M/S 1 band", "M/S 3 bands");
            headerPrinted = true;
        }

        // The M/S ratios compare equal band counts, so the cost of splitting is not charged to
        // M/S. With 100 us for one band, 190 for three and 200 for three in M/S, r3 is 1.9 and m3
        // about 1.05.
        const double r2 = two->second / one->second, r3 = three->second / one->second;
        const double m1 = oneMs->second / one->second, m3 = threeMs->second / three->second;
        // Both marks are two characters wide, so a miss does not shift the columns.
        const auto mark = [] (double ratio, double target) { return ratio <= target ? "  " : " !"; };
        std::printf ("%-13s %10.2f %10.2f %10.2f %8.3f%s %8.3f%s %10.3f%s %10.3f%s\n", tolva::factoryPresets[program].name,
                     one->second * 1.0e6, two->second * 1.0e6, three->second * 1.0e6, r2, mark (r2, tolva::bench::bandTargets[2]),
                     r3, mark (r3, tolva::bench::bandTargets[3]), m1, mark (m1, tolva::bench::midSideTarget), m3,
                     mark (m3, tolva::bench::midSideTarget));
    }

    const auto realtime = counters.find (tolva::bench::realtimeBenchmarkName());
    if (realtime != counters.end() && realtime->second.count ("p99.9") != 0)
    {
        const auto& c = realtime->second;
        // The counters are already divided by the block's period, so they are compared directly
        // with the target. A share of 0.25 of 128 / 48000 s is about 0.67 ms.
        const double p999 = c.at ("p99.9");
        std::printf ("\n3 bands at 8x, 48 kHz, %d-sample blocks, every parameter automated: block time as a share of its period:"
                     " median %.3f, 99.9th percentile %.3f (target <= %.2f %s), longest %.3f\n",
                     tolva::bench::realtimeBlockSize, c.at ("p50"), p999, tolva::bench::realtimeTarget,
                     p999 <= tolva::bench::realtimeTarget ? "met" : "MISSED", c.at ("max"));
    }
}

/** The preset menu's opening, cold and warm, against its target, and the folder read whole beside it. */
void printPresetMenuTable (const std::map<std::string, double>& fastest)
{
    const auto cold = findByPrefix (fastest, tolva::bench::presetMenuBenchmarkName (false));
    const auto warm = findByPrefix (fastest, tolva::bench::presetMenuBenchmarkName (true));
    const auto everyFile = findByPrefix (fastest, tolva::bench::presetListBenchmarkName());
    // Either cache state is enough for the table. The run that reads every file is a reference and
    // does not bring up the table by itself.
    if (cold == fastest.end() && warm == fastest.end())
        return;

    std::printf ("\nPreset menu, %d presets and 10 hostile files: message thread from the click until the menu is built\n",
                 tolva::bench::presetMenuPresets);
    std::printf ("%-7s %12s %10s\n", "cache", "ms / open", "target");
    const double target = tolva::bench::presetMenuTarget;
    // Pairs each label with its lookup result, so a missing cold or warm run drops its own line
    // and leaves the other.
    for (const auto& [name, run] : { std::pair<const char*, decltype (cold)> { "cold", cold }, { "warm", warm } })
        if (run != fastest.end())
            std::printf ("%-7s %12.2f %5s%.0f %s\n", name, run->second * 1.0e3, "<=", target * 1.0e3,
                         run->second <= target ? "met" : "MISSED");

    // Has no target or verdict; it is there to compare with the two lines above.
    if (everyFile != fastest.end())
        std::printf ("every file read in turn, as the menu did before its cache: %.1f ms\n", everyFile->second * 1.0e3);
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE's message manager alive for the whole of main, so benchmarks that use GUI classes
    // or processor parameters run with it in place.
    juce::ScopedJuceInitialiser_GUI juce;

    // Takes the framework's own flags out of argv, so what remains for the next check is unknown
    // to it. A mistyped flag then ends the program with 1 before anything is timed.
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RecordingReporter reporter;
    // Passing the reporter replaces the default console one; its base class still prints the usual
    // lines while the maps fill.
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    // The tables are printed after the last run because their rows combine results of different
    // benchmarks. With a filter, those lacking the runs they need stay silent.
    printProcessorTable (reporter.fastest);
    printSuppressionTable (reporter.fastest);
    printPresetSuppressionTable (reporter.fastest);
    printBatchTable (reporter.fastest);
    printOversamplerTable (reporter.fastest);
    printVisualizerTable (reporter.fastest);
    printHostileFileTable (reporter.fastest);
    printPresetMenuTable (reporter.fastest);
    printBandsTable (reporter.fastest, reporter.counters);
    // A missed target is reported in the tables and does not change the exit code, so a script has
    // to read the output to notice it.
    return 0;
}
