// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace tolva::bench
{
// The processor benchmark's names and settings, shared with the summary table in BenchMain.
constexpr int blockSize = 256;
constexpr double sampleRate = 48000.0;

inline std::string processorBenchmarkName (int oversamplingIndex)
{
    return "Processor/" + std::to_string (oversamplingIndex);
}

inline std::string floorBenchmarkName (int oversamplingIndex)
{
    return "OversamplingFloor/" + std::to_string (oversamplingIndex);
}

/** The processor with alias suppression, at 2x to 16x (index 1 to 4). */
inline std::string suppressedBenchmarkName (int oversamplingIndex)
{
    return "ProcessorSuppressed/" + std::to_string (oversamplingIndex);
}

/** The program the processor benchmarks run: "Deep Fry" among the factory presets. */
constexpr int deepFry = 2;

/** A preset's run at a factor index (1 to 4), suppression off or on; "Deep Fry" is the processor benchmark's own. */
inline std::string presetBenchmarkName (int program, int oversamplingIndex, bool suppression)
{
    if (program == deepFry)
        return suppression ? suppressedBenchmarkName (oversamplingIndex) : processorBenchmarkName (oversamplingIndex);

    return "PresetProcessor/" + std::to_string (program) + "/" + std::to_string (oversamplingIndex) + "/"
           + (suppression ? "1" : "0");
}

/** What suppression may cost, the processor with it re without it, per index (2x to 8x, 16x). */
constexpr double suppressionTargets[] = { 0.0, 1.5, 1.5, 1.5, 1.3 };

/** The 1x floor: one tanh per sample over the block, nothing else. */
inline std::string bareTanhBenchmarkName()
{
    return "BareTanhFloor";
}

/** The processor at 4x with suppression on (a new instance's) on a preset, in 1 to 3 bands, L/R or M/S. */
inline std::string bandsBenchmarkName (int program, int numBands, bool midSide)
{
    return "Bands/" + std::to_string (program) + "/" + std::to_string (numBands) + "/" + (midSide ? "1" : "0");
}

/** What 2 and 3 bands may cost re one, and M/S re L/R. */
constexpr double bandTargets[] = { 1.0, 1.0, 1.5, 2.0 };
constexpr double midSideTarget = 1.1;

/** The real-time run: 3 bands at 8x, 48 kHz, 128-sample blocks, every parameter automated; its 99.9th
    percentile block against a quarter of the block's period. */
inline std::string realtimeBenchmarkName() { return "BandsRealtime"; }
constexpr int realtimeBlockSize = 128;
constexpr double realtimeTarget = 0.25;

/** What the whole plug-in is meant to reach against its floor, per oversampling index. */
constexpr double processorTargets[] = { 1.5, 0.6, 0.6, 0.5 };
// The batch benchmark: short stereo files, as in a sample library, rendered with 1, 2 and one job
// per core.
constexpr int batchFiles = 60;    // divides evenly among 1, 2, 3, 4, 5, 6, 10, 12, 15, 20 or 30 jobs
constexpr double batchFileSeconds = 0.5;

inline std::vector<int> batchJobCounts()
{
    std::vector<int> counts { 1, 2 };
    const auto cores = (int) std::max (1u, std::thread::hardware_concurrency());
    if (cores > 2)
        counts.push_back (cores);
    return counts;
}

/** What the names of the batch benchmark's runs with this many jobs start with (the framework adds
    its run settings after it). */
inline std::string batchBenchmarkPrefix (int jobs)
{
    return "BatchRender/jobs:" + std::to_string (jobs) + "/";
}

// The oversampler benchmark's names: TOLVA's round trip and the framework's, side by side at each factor index.
inline std::string oversamplerBenchmarkName (int oversamplingIndex)
{
    return "OversamplerRoundTrip/" + std::to_string (oversamplingIndex);
}

inline std::string frameworkOversamplerBenchmarkName (int oversamplingIndex)
{
    return "FrameworkRoundTrip/" + std::to_string (oversamplingIndex);
}

// The visualizer benchmark's names: one 16 ms tick per mode (0 CURVE, 1 SPECTRUM, 2 SCOPE), and one paint
// per mode, display scale (1 or 2) and vector width (32 bytes at a time where the processor has AVX2, or 16).
inline std::string visualizerTickBenchmarkName (int mode)
{
    return "visualizerTick/mode:" + std::to_string (mode);
}

inline std::string visualizerPaintBenchmarkName (int mode, int scale, bool wide)
{
    return "visualizerPaint/mode:" + std::to_string (mode) + "/scale:" + std::to_string (scale) + "/wide:" + (wide ? "1" : "0");
}

/** What painting one frame at display scale 2 may take in any mode, in seconds. */
constexpr double visualizerPaintTarget = 1.0e-3;

// The hostile-file benchmark: every reader of a file a user can be handed, against every shape.
enum class HostileReader
{
    preset,
    state,
    settings,
    standalone,
    typedValue
};

constexpr int numHostileReaders = 5;

inline const char* hostileReaderName (int reader)
{
    const char* names[] = { "preset", "state", "settings", "standalone", "value" };
    return names[reader];
}

/** What the names of a reader's run on one shape start with (the framework adds its settings after it). */
inline std::string hostileFileBenchmarkPrefix (int reader, int shape)
{
    return "HostileFile/reader:" + std::to_string (reader) + "/shape:" + std::to_string (shape) + "/";
}

/** What judging one hostile file, read leniently or refused, may take, in seconds. */
constexpr double hostileFileTarget = 20.0e-3;

/** What the names of the value reader's run on a number of that many digits start with. */
inline std::string typedDigitsBenchmarkPrefix (int digits)
{
    return "TypedDigits/digits:" + std::to_string (digits) + "/";
}

/** The shapes' names, in the order of their numbers. */
std::vector<std::string> hostileShapeNames();

// The preset menu's opening over a folder of this many presets and a set of hostile files, with the
// cache cold (the first opening after the folder appears) and warm; the names start so (the framework
// adds its run settings after them).
constexpr int presetMenuPresets = 1000;

inline std::string presetMenuBenchmarkName (bool warm)
{
    return warm ? "presetMenu/warm" : "presetMenu/cold";
}

/** The same folder listed with every file read in turn, as the menu did before it had a cache. */
inline std::string presetListBenchmarkName()
{
    return "presetMenu/everyFileRead";
}

/** What the message thread may spend from the click until the menu is built, in seconds. */
constexpr double presetMenuTarget = 0.1;
} // namespace tolva::bench
