// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolTestSupport.h"

#include "processor/FactoryPresets.h"
#include "processor/ParameterLayout.h"

using namespace tolva::test;

// Checks what the info command reports, first as text and then as JSON, and ends with a table of
// help, version and misuse runs. The text test searches rows and phrases. The JSON test parses the
// output and walks its arrays by index, comparing ids, preset names and models with the plugin's
// own tables, so order counts there. Default texts and the numbers of parameters, presets and
// latencies are written out by hand, so a change to the plugin's parameters or presets has to be
// made here too.
TEST (InfoCommand, TextListsIdentityEveryParameterAndEveryPreset)
{
    const auto run = runTool ({ "info" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    for (const auto* identity : { "TOLVA", "Quarrin Industries", JucePlugin_VersionString, "Fx|Distortion", "latency" })
        EXPECT_TRUE (run.output.contains (identity)) << identity;

    // Each parameter's row holds its ID, its name, its range and its default text.
    const auto rows = juce::StringArray::fromLines (run.output);
    const std::pair<const char*, const char*> parameters[] = {
        { "drive", "12.0 dB" }, { "tone", "0.0 dB" }, { "heat", "40 %" }, { "crunch", "0 %" }, { "bias", "0 %" },
        { "lowCut", "20 Hz" }, { "highCut", "20.0 kHz" }, { "mix", "100 %" }, { "output", "0.0 dB" },
        { "autoGain", "On" }, { "model", "Tube" }, { "oversampling", "4x" }, { "bypass", "Off" },
    };
    // The ID and its default must stand on the same row: for drive, a row that starts with "drive
    // " and ends with "12.0 dB". The space closes the ID, so a longer one with the same beginning
    // does not match.
    for (const auto& [id, defaultText] : parameters)
    {
        bool found = false;
        for (const auto& line : rows)
            found = found || (line.trimStart().startsWith (juce::String (id) + " ") && line.trimEnd().endsWith (defaultText));
        EXPECT_TRUE (found) << id << " with default " << defaultText;
    }

    for (const auto& preset : tolva::factoryPresets)
        EXPECT_TRUE (run.output.contains (preset.name)) << preset.name;

    bool listsRendering = false;
    // Both phrases have to be on one row. The first stops before its closing bracket and the
    // second before the number, so the latency itself is not fixed here.
    for (const auto& line : rows)
        listsRendering = listsRendering
                         || (line.trimStart().startsWith ("rendering  Same (of Same, 8x, 16x") && line.contains ("16x, offline only, has "));
    EXPECT_TRUE (listsRendering) << "the render setting and the latency of 16x:\n" << run.output;
    // This compares a complete row, not a part of one, so the two leading spaces and each word of
    // the sentence count.
    EXPECT_TRUE (rows.contains ("  aliasing   suppression on (of on, off) in a new instance; a state saved without the "
                                "setting loads it off"))
        << "alias suppression of a new instance, and of an old project:\n" << run.output;

    EXPECT_TRUE (run.output.contains ("a new instance shows \"Default\", host program 0"))
        << "a new instance holds the defaults, not the first program";
}

TEST (InfoCommand, JsonParsesAndMatchesWhatTheHostSees)
{
    const auto run = runTool ({ "info", "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::var info;
    // The whole output has to be JSON: a stray message printed beside it would make the parse
    // fail.
    ASSERT_TRUE (juce::JSON::parse (run.output, info).wasOk()) << run.output;

    EXPECT_EQ (info["name"].toString(), "TOLVA");
    EXPECT_EQ (info["vendor"].toString(), "Quarrin Industries");
    EXPECT_EQ (info["version"].toString(), JucePlugin_VersionString);
    EXPECT_EQ (info["category"].toString(), "Fx|Distortion");

    const auto* latencies = info["latencyAt48kHz"].getArray();
    // getArray gives null when the value is not an array. The ASSERT checks end the test there,
    // before the pointer or an index is used.
    ASSERT_NE (latencies, nullptr);
    ASSERT_EQ (latencies->size(), 4);
    EXPECT_EQ ((int) (*latencies)[0]["samples"], 0) << "1x adds no latency";
    // Starts at 1 because each entry is compared with the one before it. Equal neighbours pass.
    for (int i = 1; i < 4; ++i)
        EXPECT_GE ((int) (*latencies)[i]["samples"], (int) (*latencies)[i - 1]["samples"]) << "latency grows with the factor";

    // The render setting of a new instance, its choices, and the latency of 16x, which only an
    // offline render reaches and which lies beyond that of 8x.
    const auto& rendering = info["renderOversampling"];
    EXPECT_EQ (rendering["value"].toString(), "Same");
    ASSERT_NE (rendering["choices"].getArray(), nullptr);
    // Written out on one line, the array is checked for its choices, their spelling and their
    // order in a single comparison.
    EXPECT_EQ (juce::JSON::toString (rendering["choices"], true), "[\"Same\", \"8x\", \"16x\"]");
    // Index 3 is the last of the four latencies above. Here the value must be strictly greater,
    // unlike in the loop.
    EXPECT_GT ((int) rendering["latency16xAt48kHz"], (int) (*latencies)[3]["samples"]);

    // Alias suppression: on in a new instance, off in a state saved before it existed.
    const auto& suppression = info["antiAliasing"];
    EXPECT_EQ (suppression["value"].toString(), "on");
    EXPECT_EQ (juce::JSON::toString (suppression["choices"], true), "[\"on\", \"off\"]");
    EXPECT_EQ (suppression["stateWithout"].toString(), "off");

    const auto* parameters = info["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    ASSERT_EQ (parameters->size(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ ((*parameters)[i]["id"].toString(), tolva::parameterIds[i]) << "in the host's order";
    EXPECT_EQ ((*parameters)[0]["range"].toString(), "0.0 dB to 48.0 dB");
    // The range is display text, while the maximum is a plain number: 20000.0 where the text would
    // say 20.0 kHz. Counted from 0 in the text test's list, 6 is highCut and 10 is model.
    EXPECT_EQ ((double) (*parameters)[6]["max"], 20000.0);
    EXPECT_EQ ((*parameters)[10]["choices"].size(), 5);

    const auto* presets = info["presets"].getArray();
    ASSERT_NE (presets, nullptr);
    ASSERT_EQ (presets->size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ ((*presets)[i]["name"].toString(), tolva::factoryPresets[i].name);
        // The factory table holds the model as an index into modelChoices; the JSON gives its
        // name.
        EXPECT_EQ ((*presets)[i]["settings"]["model"].toString(), tolva::modelChoices[tolva::factoryPresets[i].model]);
        EXPECT_FALSE ((*presets)[i]["settings"].hasProperty ("bypass")) << "a preset has no bypass value";
    }
    // Preset settings are given as display text with their unit, so these two compare strings,
    // sign and decimals included.
    EXPECT_EQ ((*presets)[4]["settings"]["highCut"].toString(), "20.0 kHz");
    EXPECT_EQ ((*presets)[2]["settings"]["tone"].toString(), "-1.5 dB");
    // The name shown and the program number are separate: a new instance says "Default" although
    // the host is told program 0.
    EXPECT_EQ (info["presetAtStart"].toString(), "Default");
    EXPECT_EQ ((int) info["programAtStart"], 0);
}

TEST (InfoCommand, HelpAndVersion)
{
    struct Case { juce::StringArray arguments; int exitCode; const char* mention; const char* what; };
    const Case cases[] = {
        { { "--help" }, 0, "  render IN OUT", "--help shows the usage" },
        { { "help" }, 0, "  snapshot OUT.png", "help shows the usage" },
        { { "render", "--help" }, 0, "Usage: tolva render IN OUT", "--help after a command shows that command's" },
        { { "--version" }, 0, "tolva " JucePlugin_VersionString, "the version" },
        { {}, 2, "no command", "no arguments at all" },
        { { "mangle" }, 2, "render, snapshot, preset, demo, info", "an unknown command lists the commands" },
        { { "info", "--xml" }, 2, "--json", "an unknown option of info" },
    };

    // The expected words may stand anywhere in the output, since a refusal names the valid
    // commands or options after its message. Misuse ends with 2, help and version with 0. A
    // failing case does not stop the ones after it.
    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what;
        EXPECT_TRUE (run.output.contains (c.mention)) << c.what << ": " << run.output;
    }
}
