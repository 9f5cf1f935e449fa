#pragma once

#include <string>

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

// The oversampler benchmark's names: TOLVA's round trip and the framework's, side by side at each factor index.
inline std::string oversamplerBenchmarkName (int oversamplingIndex)
{
    return "OversamplerRoundTrip/" + std::to_string (oversamplingIndex);
}

inline std::string frameworkOversamplerBenchmarkName (int oversamplingIndex)
{
    return "FrameworkRoundTrip/" + std::to_string (oversamplingIndex);
}
} // namespace tolva::bench
