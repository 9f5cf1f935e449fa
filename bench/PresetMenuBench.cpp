// SPDX-License-Identifier: GPL-3.0-or-later
// The preset menu's opening over a folder of a thousand presets and a set of hostile files: the
// time the message thread spends from the click until the menu is built (PresetBox::createMenu,
// what the box's popup shows). Cold is the first opening after the folder appears, when the cache
// knows none of it; warm is any later one, once every file has been read. Beside them, for the
// record, one list of the folder with every file read in turn, as the menu did before the cache.
#include "BenchResults.h"

#include "editor/PresetBox.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** Files that have made readers of such files slow or worse, each under 1 MiB. */
std::vector<std::pair<juce::String, juce::String>> hostileFiles()
{
    const juce::String start = "<TolvaPreset format=\"1\"";

    juce::String attributes;
    for (int i = 0; i < 60000; ++i)
        attributes << " a" << juce::String (i).paddedLeft ('0', 5) << "=\"1\"";

    return {
        { "Deep Nesting", start + ">" + repeated ("<a>", 340000) },
        { "Many Attributes", start + attributes + "/>" },
        { "Long Number", start + " drive=\"" + repeated ("9", 900000) + "\"/>" },
        { "Long Fraction", start + " drive=\"1." + repeated ("9", 900000) + "\"/>" },
        { "Leading Spaces", start + " drive=\"" + repeated (" ", 900000) + "12\"/>" },
        { "Long Name", start + " " + repeated ("n", 900000) + "=\"1\"/>" },
        { "Unclosed Comment", start + "/><!--" + repeated ("x", 900000) },
        { "Unclosed CDATA", start + "><![CDATA[" + repeated ("x", 900000) },
        { "Processing Instructions", start + "/>" + repeated ("<?" "?>", 260000) },
        { "Character References", start + " drive=\"" + repeated ("&#x39;", 150000) + "\"/>" },
    };
}

/** A data home of its own holding the presets folder, an editor's preset box over it, and the
    folder's contents: a thousand presets, half of them in five subfolders, and the hostile files. */
struct MenuRig
{
    MenuRig()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tolva-bench-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            return;
        home = juce::File (pattern);
        ::setenv ("XDG_DATA_HOME", pattern.c_str(), 1);
        presets = tolva::PresetStore().getFolder();

        auto values = tolva::UserPreset::defaultValues();
        for (int i = 0; i < tolva::bench::presetMenuPresets; ++i)
        {
            values[0].second = (float) (i % 48);
            const tolva::UserPreset preset ("Preset " + juce::String (i), values,
                                            i < 500 ? juce::String() : "Folder " + juce::String (i / 100));
            const auto file = tolva::PresetStore().fileFor (preset.name, preset.folder);
            file.getParentDirectory().createDirectory();
            file.replaceWithText (preset.toFileText(), false, false, nullptr);
        }

        for (const auto& [name, text] : hostileFiles())
            presets.getChildFile (name + tolva::UserPreset::fileExtension).replaceWithText (text, false, false, nullptr);

        processor = std::make_unique<TolvaAudioProcessor>();
        box = std::make_unique<tolva::PresetBox> (*processor);
    }

    ~MenuRig()
    {
        box.reset(); // the last user of the cache: its thread ends with the read it may be in
        processor.reset();
        if (home != juce::File())
            home.deleteRecursively();
    }

    bool isReady() const { return box != nullptr; }

    /** Waits until the cache has read every file it found. */
    bool waitUntilRead (std::chrono::seconds longest)
    {
        const auto cache = tolva::PresetCache::getShared();
        const auto until = std::chrono::steady_clock::now() + longest;
        while (cache->isReading())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

    juce::File home, presets;
    std::unique_ptr<TolvaAudioProcessor> processor;
    std::unique_ptr<tolva::PresetBox> box;
};

/** Counts the user presets a menu holds. */
int userPresetsIn (const juce::PopupMenu& menu)
{
    int count = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        count += it.getItem().itemID >= tolva::PresetBox::firstUserItemId ? 1 : 0;
    return count;
}

void timeMenus (benchmark::State& state, MenuRig& rig, const std::function<void()>& beforeEach)
{
    double slowest = 0.0;
    int shown = 0;
    for (auto _ : state)
    {
        if (beforeEach != nullptr)
        {
            state.PauseTiming();
            beforeEach();
            state.ResumeTiming();
        }

        const auto start = std::chrono::steady_clock::now();
        auto menu = rig.box->createMenu();
        slowest = std::max (slowest, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());

        state.PauseTiming();
        shown = userPresetsIn (menu);
        menu = juce::PopupMenu();
        state.ResumeTiming();
    }
    state.counters["slowest_ms"] = slowest;
    state.counters["presets_shown"] = shown;
}

void presetMenuCold (benchmark::State& state)
{
    MenuRig rig;
    if (! rig.isReady())
        return state.SkipWithError ("no temporary folder");

    // The folder goes and comes back, and the cache forgets what it had read of it.
    const auto away = rig.home.getChildFile ("away");
    timeMenus (state, rig, [&rig, &away]
    {
        rig.presets.moveFileTo (away);
        rig.box->createMenu();
        away.moveFileTo (rig.presets);
    });
}

void presetMenuWarm (benchmark::State& state)
{
    MenuRig rig;
    if (! rig.isReady())
        return state.SkipWithError ("no temporary folder");

    rig.box->createMenu();
    if (! rig.waitUntilRead (std::chrono::seconds (900)))
        return state.SkipWithError ("the folder was not read within 15 minutes");

    timeMenus (state, rig, nullptr);
}

void presetMenuEveryFileRead (benchmark::State& state)
{
    MenuRig rig;
    if (! rig.isReady())
        return state.SkipWithError ("no temporary folder");

    for (auto _ : state)
        benchmark::DoNotOptimize (tolva::PresetStore().list());
}

BENCHMARK (presetMenuCold)->Name (tolva::bench::presetMenuBenchmarkName (false))->Iterations (20)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (presetMenuWarm)->Name (tolva::bench::presetMenuBenchmarkName (true))->Iterations (50)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (presetMenuEveryFileRead)->Name (tolva::bench::presetListBenchmarkName())->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
