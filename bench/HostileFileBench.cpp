// SPDX-License-Identifier: GPL-3.0-or-later
// How long each reader of a file a user can be handed takes to judge a hostile one (read it
// leniently or refuse it): a preset file, a host state, the user settings, the standalone app's
// settings and a typed value (--set, the editor's value field). Every shape is under 1 MiB.
#include "BenchResults.h"

#include "processor/ParameterLayout.h"
#include "processor/StandaloneSettings.h"
#include "processor/TolvaAudioProcessor.h"
#include "processor/UserPreset.h"
#include "processor/UserSettings.h"
#include "support/HostileFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

namespace
{
using tolva::bench::HostileReader;

tolva::test::HostileFrame frameOf (HostileReader reader)
{
    switch (reader)
    {
        case HostileReader::state: return tolva::test::stateFrame();
        case HostileReader::settings: return tolva::test::settingsFrame();
        case HostileReader::standalone: return tolva::test::standaloneFrame();
        case HostileReader::preset:
        case HostileReader::typedValue: break;
    }
    return tolva::test::presetFrame();
}

/** The hostile files of every frame, written once into a folder of their own and removed at exit. */
struct HostileFolder
{
    HostileFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tolva-bench-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }

    ~HostileFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    const std::vector<tolva::test::HostileFile>& filesOf (HostileReader reader)
    {
        // A typed value is judged as a preset's value is.
        auto& files = frames[reader == HostileReader::typedValue ? HostileReader::preset : reader];
        // The user settings take at most 64 kB: their shapes are scaled to that, so they reach the reader.
        if (files.empty())
            files = tolva::test::hostileFiles (frameOf (reader), reader == HostileReader::settings ? (int) tolva::UserSettings::maximumFileSize
                                                                                                    : 1 << 20);
        return files;
    }

    /** The shape's file for that reader, on disk. */
    juce::File fileFor (HostileReader reader, size_t shape)
    {
        const auto file = folder.getChildFile (juce::String ((int) reader) + "-" + juce::String ((int) shape) + ".xml");
        if (! file.existsAsFile())
            file.replaceWithText (filesOf (reader)[shape].text, false, false, nullptr);
        return file;
    }

    juce::File folder;
    std::map<HostileReader, std::vector<tolva::test::HostileFile>> frames;
};

HostileFolder& hostileFolder()
{
    static HostileFolder folder;
    return folder;
}

void HostileFile (benchmark::State& state)
{
    const auto reader = (HostileReader) state.range (0);
    const auto shape = (size_t) state.range (1);
    auto& folder = hostileFolder();
    const auto& hostile = folder.filesOf (reader)[shape];

    switch (reader)
    {
        case HostileReader::preset:
        {
            const auto file = folder.fileFor (reader, shape);
            for (auto _ : state)
            {
                tolva::UserPreset preset;
                benchmark::DoNotOptimize (tolva::UserPreset::readFile (file, preset).wasOk());
            }
            break;
        }
        case HostileReader::state:
        {
            TolvaAudioProcessor processor;
            const auto blob = tolva::test::stateBlob (hostile.text);
            for (auto _ : state)
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
            break;
        }
        case HostileReader::settings:
        {
            const auto file = folder.fileFor (reader, shape);
            for (auto _ : state)
            {
                const tolva::UserSettings settings (file);
                benchmark::DoNotOptimize (settings.getEditorSize().has_value());
            }
            break;
        }
        case HostileReader::standalone:
        {
            const auto file = folder.fileFor (reader, shape);
            const auto earlier = folder.folder.getChildFile ("no-earlier-file");
            for (auto _ : state)
            {
                const auto settings = tolva::StandaloneSettings::open (file, earlier);
                benchmark::DoNotOptimize (settings->getAllProperties().size());
            }
            break;
        }
        case HostileReader::typedValue:
        {
            const auto* drive = tolva::UserPreset::parameterFor ("drive");
            for (auto _ : state)
                benchmark::DoNotOptimize (tolva::valueFromTypedText (*drive, hostile.value).has_value());
            break;
        }
    }
}

/** The value reader on a number of that many digits, as --set and the editor's value field hand it over. */
void TypedDigits (benchmark::State& state)
{
    const auto digits = juce::String::repeatedString ("1", (int) state.range (0));
    const auto* drive = tolva::UserPreset::parameterFor ("drive");
    for (auto _ : state)
        benchmark::DoNotOptimize (tolva::valueFromTypedText (*drive, digits).has_value());
}

void hostileShapes (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames ({ "reader", "shape" });
    for (int reader = 0; reader < tolva::bench::numHostileReaders; ++reader)
    {
        const auto& files = hostileFolder().filesOf ((HostileReader) reader);
        for (size_t shape = 0; shape < files.size(); ++shape)
            if ((HostileReader) reader != HostileReader::typedValue || files[shape].value.isNotEmpty())
                benchmark->Args ({ reader, (int64_t) shape });
    }
}
} // namespace

namespace tolva::bench
{
std::vector<std::string> hostileShapeNames()
{
    std::vector<std::string> names;
    for (const auto& file : hostileFolder().filesOf (HostileReader::preset))
        names.push_back (file.what.toStdString());
    return names;
}
}

BENCHMARK (HostileFile)->Apply (hostileShapes)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (TypedDigits)->ArgName ("digits")->Arg (20000)->Arg (100000)->Arg (900000)->Unit (benchmark::kMillisecond)->UseRealTime();
