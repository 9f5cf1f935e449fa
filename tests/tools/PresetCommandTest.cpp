// SPDX-License-Identifier: GPL-3.0-or-later
// tolva preset, and the presets of render, snapshot and info, run as a user runs them.
#include "ToolTestSupport.h"
#include "processor/PresetStore.h"
#include "support/ScopedVariable.h"

using namespace tolva::test;
using tolva::PresetStore;
using tolva::UserPreset;

namespace
{
/** The tool's user folders are this test's own, even when tests share a process. */
class PresetCommand : public ::testing::Test
{
protected:
    // Declared before dataHome because members are initialized in declaration order and dataHome's
    // initializer reads this folder's path. Swapping the two would read a folder that is not
    // constructed yet.
    TemporaryFolder dataHomeFolder;
    // The presets live in TOLVA/Presets below this variable's value. The tests use PresetStore to
    // look at what runTool saved, so both sides have to resolve the same XDG_DATA_HOME.
    ScopedVariable dataHome { "XDG_DATA_HOME", dataHomeFolder.folder.getFullPathName().toRawUTF8() };

    // Gives only the path; the file need not exist. Tests use it both to look for a saved preset
    // and to plant a damaged file where the store will find it.
    juce::File presetFile (const juce::String& name) const { return PresetStore().fileFor (name); }

    // Looks a value up through the store, so the file is really read back. The result -1000 stands
    // for a preset that cannot be loaded as well as for an id it does not hold; it lies outside
    // what the callers expect, so either case fails their comparison.
    float valueIn (const juce::String& reference, const char* id) const
    {
        UserPreset preset;
        // Returns the marker instead of asserting, since GoogleTest's ASSERT macros work only in
        // functions that return void.
        if (PresetStore().find (reference, preset).failed())
            return -1000.0f;
        // id is a plain char pointer, so the juce::String around valueId makes this a comparison
        // of text and not of addresses.
        for (const auto& [valueId, value] : preset.values)
            if (juce::String (valueId) == id)
                return value;
        return -1000.0f;
    }
};

bool isOneLine (const juce::String& text)
{
    // The newline that ends the output is trimmed first: "tolva: x\n" is one line, "a\nb\n" is
    // not. Empty text passes too, so callers also check what the text says.
    return text.trimEnd().indexOfChar ('\n') < 0;
}
}

// A session at the shell: save from a factory preset with changes, list, show, refuse to replace,
// replace, delete.
TEST_F (PresetCommand, SavesListsShowsAndDeletes)
{
    // output is a piece that must occur somewhere in what the tool prints, not the whole of it;
    // what labels the step when it fails.
    struct Step { juce::StringArray arguments; int exitCode; const char* output; const char* what; };
    // The steps share one presets folder and depend on their order: alpha must be saved before it
    // is listed and deleted, and its second delete fails because the first one worked. In the list
    // alpha comes before Big Fuzz, which needs an order that ignores letter case; by character
    // code "B" (66) would come before "a" (97).
    const Step steps[] = {
        { { "preset", "list" }, 0, "factory  Warm Toast\nfactory  Crispy Tape\nfactory  Deep Fry\nfactory  Fuzz Pedal\n"
                                   "factory  Bit Burn\n", "the factory presets, nothing of the user's yet" },
        { { "preset", "save", "Big Fuzz", "--preset", "fuzz pedal", "--set", "drive=42", "--set", "mix=80" }, 0,
          "saved \"Big Fuzz\" as ", "saved from a factory preset with two changes" },
        { { "preset", "save", "alpha" }, 0, "from the parameter defaults", "saved from the defaults" },
        { { "preset", "list" }, 0, "factory  Bit Burn\nuser     alpha\nuser     Big Fuzz\n", "the user's after the factory's" },
        { { "preset", "show", "big fuzz" }, 0, "Big Fuzz (user preset, ", "shown by its name in any letter case" },
        { { "preset", "show", "Deep Fry" }, 0, "Deep Fry (factory preset)\n  drive         30 dB\n", "a factory preset too" },
        { { "preset", "save", "Big Fuzz", "--set", "drive=1" }, 1,
          "tolva: a preset named \"Big Fuzz\" exists already; --overwrite replaces it", "kept without --overwrite" },
        { { "preset", "save", "Big Fuzz", "--preset", "Big Fuzz", "--set", "drive=12.5", "--overwrite" }, 0, "saved",
          "replaced with --overwrite, starting from itself" },
        { { "preset", "delete", "alpha" }, 0, "deleted \"alpha\"", "deleted" },
        { { "preset", "delete", "alpha" }, 2, "tolva: there is no preset named \"alpha\"", "not there any more" },
        { { "preset", "delete", "Deep Fry" }, 2, "tolva: \"Deep Fry\" is a factory preset; only your own presets can be deleted",
          "a factory preset stays" },
    };

    for (const auto& s : steps)
    {
        const auto run = runTool (s.arguments);
        EXPECT_EQ (run.exitCode, s.exitCode) << s.what << ":\n" << run.output;
        EXPECT_TRUE (run.output.contains (s.output)) << s.what << ":\n" << run.output;
        // Only refusals and failures have to fit in one line; list and show print several when
        // they succeed.
        if (s.exitCode != 0)
        {
            EXPECT_TRUE (isOneLine (run.output)) << s.what << ": one line\n" << run.output;
        }
    }

    // Drive was saved as 42, the refused save asked for 1, and the overwriting save set 12.5, so
    // 12.5 shows that the refusal changed nothing that lasted. The number is exact in a float, so
    // plain equality will do.
    EXPECT_EQ (valueIn ("Big Fuzz", "drive"), 12.5f);
    EXPECT_EQ (valueIn ("Big Fuzz", "mix"), 80.0f) << "the changes made before, kept from the preset it started from";
    // A choice is held as a number: 3 is the model that the JSON below writes as "Fuzz". It came
    // from the factory preset and was carried through the save that started from Big Fuzz itself.
    EXPECT_EQ (valueIn ("Big Fuzz", "model"), 3.0f);
    // The complete content of the folder: alpha is gone, the refused save left nothing behind, and
    // the file name keeps the letter case the preset was saved with.
    EXPECT_EQ (filesBelow (PresetStore().getFolder()), juce::StringArray { "Big Fuzz.tolvapreset" });

    const auto shown = runTool ({ "preset", "show", "Big Fuzz", "--json" });
    const auto json = juce::JSON::parse (shown.output);
    EXPECT_EQ (json["name"].toString(), "Big Fuzz");
    EXPECT_EQ (json["source"].toString(), "user");
    EXPECT_EQ (json["file"].toString(), presetFile ("Big Fuzz").getFullPathName());
    EXPECT_EQ (json["values"]["drive"].toString(), "12.5 dB");
    EXPECT_EQ (json["values"]["model"].toString(), "Fuzz");
    // Bypass is kept out on both sides: it is not shown here, and save refuses it as a --set, as
    // the test below checks.
    EXPECT_FALSE (json["values"].hasProperty ("bypass"));
}

// A command line that cannot work is refused in one line with exit status 2, and nothing is written.
TEST_F (PresetCommand, RefusesCommandLinesThatCannotWork)
{
    TemporaryFolder folder;
    // The render case gets an input that really exists and can be read (4410 frames at 44100 Hz, a
    // tenth of a second), so the unknown preset is the one thing left to refuse.
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (1, 4410, 44100.0), 44100.0, 16));
    const auto in = (folder / "in.wav").getFullPathName();
    const auto out = (folder / "out.wav").getFullPathName();

    // message leaves out the leading "tolva: ", which the loop checks separately at the start of
    // the output.
    struct Case { juce::StringArray arguments; const char* message; const char* what; };
    // The cases do not depend on each other, as none of them may save anything. Some sit right at
    // a rule's edge: 101 characters is one more than the 100 allowed, and "DEEP FRY" differs from
    // the factory name only in letter case. With two starting points, x.tolvapreset does not
    // exist, yet the answer is about the options, so the conflict has to be noticed before the
    // file is read.
    const Case cases[] = {
        { { "preset" }, "preset needs what to do: list, save, show or delete", "no action" },
        { { "preset", "rename", "a" }, "preset takes list, save, show or delete, got \"rename\"", "an unknown action" },
        { { "preset", "save" }, "preset save takes one preset NAME, got 0", "no name" },
        { { "preset", "save", "a", "b" }, "preset save takes one preset NAME, got 2", "two names" },
        { { "preset", "list", "a" }, "preset list takes no NAME, got \"a\"", "a name for list" },
        { { "preset", "list", "--overwrite" }, "--overwrite is not for preset list; it takes --json", "an option of another action" },
        { { "preset", "delete", "a", "--json" }, "--json is not for preset delete; it takes no options", "delete takes none" },
        { { "preset", "save", "   " }, "a preset needs a name", "only spaces" },
        { { "preset", "save", "Bass/Lead" }, "a preset name cannot contain \"/\"", "a slash" },
        { { "preset", "save", ".." }, "\"..\" names a folder, not a preset", "the folder above" },
        { { "preset", "save", "Big\tFuzz" }, "control characters", "a tab" },
        { { "preset", "save", juce::String::repeatedString ("x", 101) }, "at most 100 characters; this one has 101", "too long" },
        { { "preset", "save", "DEEP FRY" }, "\"DEEP FRY\" is the name of a factory preset; choose another name",
          "a factory name in any letter case, so --preset never means two presets" },
        { { "preset", "save", "a", "--preset", "Nope" }, "unknown preset \"Nope\"; the factory presets are", "an unknown base" },
        { { "preset", "save", "a", "--set", "drive=99" }, "drive: \"99\" is out of range", "a value out of range" },
        { { "preset", "save", "a", "--set", "bypass=on" }, "bypass is no part of a preset", "bypass" },
        { { "preset", "save", "a", "--preset", "Deep Fry", "--preset-file", "x.tolvapreset" },
          "--preset and --preset-file both say where to start", "two starting points" },
        { { "preset", "show", "Nope" }, "unknown preset \"Nope\"", "show an unknown preset" },
        { { "render", in, out, "--preset", "Nope" }, "unknown preset \"Nope\"", "render an unknown preset" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        // Status 2 means the command line was refused; status 1, in the tests below, means that a
        // file or folder failed. Scripts can tell the two apart, so a case must not drift from one
        // to the other.
        EXPECT_EQ (run.exitCode, 2) << c.what << ":\n" << run.output;
        EXPECT_TRUE (run.output.startsWith ("tolva: ")) << c.what << ":\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << c.what << ":\n" << run.output;
        EXPECT_TRUE (isOneLine (run.output)) << c.what << ":\n" << run.output;
    }

    // This also fixes the order of work inside save: a late refusal such as drive=99 has to come
    // before the folder is made. Asking PresetStore for its folder must not create it either, or
    // this check would fail by its own doing.
    EXPECT_FALSE (PresetStore().getFolder().exists()) << "nothing was saved, so not even the folder was made";
    EXPECT_FALSE ((folder / "out.wav").exists());
}

// Files that cannot be read: the list names each on standard error and goes on; loading one by name
// fails in one line with exit status 1, as a file that fails does.
TEST_F (PresetCommand, DamagedFilesAreNamedAndLoadingThemFails)
{
    // This save makes the presets folder that the three files below are written into, and gives
    // the list one readable preset to go on to.
    ASSERT_EQ (runTool ({ "preset", "save", "Good" }).exitCode, 0);
    // Each file fails at a different stage: this one breaks off inside an attribute, the next has
    // no content at all, and the third is well-formed XML with the wrong root. Each stage has its
    // own message.
    presetFile ("Broken").replaceWithText ("<TolvaPreset format=\"1\" drive=", false, false, nullptr);
    presetFile ("Empty").replaceWithText ({}, false, false, nullptr);
    presetFile ("Foreign").replaceWithText ("<svg/>", false, false, nullptr);

    const auto listed = runTool ({ "preset", "list" });
    EXPECT_EQ (listed.exitCode, 0) << listed.output;
    EXPECT_TRUE (listed.output.contains ("user     Good\n")) << listed.output;
    for (const auto* expected : { "tolva: left out Broken.tolvapreset: it is not XML", "tolva: left out Empty.tolvapreset: it is empty",
                                  "tolva: left out Foreign.tolvapreset: it is not a TOLVA preset (its root is <svg>)" })
        EXPECT_TRUE (listed.output.contains (expected)) << expected << "\n" << listed.output;

    // The output holds standard error as well, so the lines about files left out can stand before
    // the JSON. Parsing starts at the first brace to skip them.
    const auto json = juce::JSON::parse (runTool ({ "preset", "list", "--json" }).output.fromFirstOccurrenceOf ("{", true, false));
    // getArray gives a null pointer when the property is not an array, so this has to stop the
    // test before the sizes are read through it.
    ASSERT_NE (json["unreadable"].getArray(), nullptr);

    TemporaryFolder folder;
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (1, 4410, 44100.0), 44100.0, 16));
    const auto in = (folder / "in.wav").getFullPathName();
    const auto out = (folder / "out.wav").getFullPathName();
    EXPECT_EQ (json["unreadable"].getArray()->size(), 3);
    // The five factory presets and Good; the damaged files are counted only under "unreadable".
    EXPECT_EQ (json["presets"].getArray()->size(), 6);

    struct Case { juce::StringArray arguments; const char* message; const char* what; };
    // A damaged preset still counts as found by its name. The answer is therefore that it cannot
    // be loaded, with status 1, and not "unknown preset" with status 2.
    const Case cases[] = {
        { { "preset", "show", "Broken" }, "cannot load preset \"Broken\" from ", "show" },
        { { "preset", "save", "New", "--preset", "Empty" }, "it is empty", "as a base" },
        { { "render", in, out, "--preset", "Foreign" }, "it is not a TOLVA preset", "render" },
        { { "snapshot", (folder / "out.png").getFullPathName(), "--preset", "Broken" }, "it is not XML", "snapshot" },
        { { "render", in, out, "--preset-file", "/no/such.tolvapreset" },
          "cannot load preset file /no/such.tolvapreset: it is missing", "a preset file that is not there" },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, 1) << c.what << ":\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << c.what << ":\n" << run.output;
        EXPECT_TRUE (isOneLine (run.output)) << c.what << ":\n" << run.output;
    }

    // Neither out.wav nor out.png may be left behind, not even empty, when the preset fails to
    // load.
    EXPECT_EQ (folder.fileNames(), juce::StringArray { "in.wav" }) << "nothing written";

    // Deleting must not depend on the content being readable, or a user could not get rid of a
    // broken preset through the tool.
    const auto removed = runTool ({ "preset", "delete", "Broken" });
    EXPECT_EQ (removed.exitCode, 0) << "a damaged preset can be deleted: " << removed.output;
    EXPECT_FALSE (presetFile ("Broken").exists());
}

// A folder that takes no file: exit status 1 and one line naming it.
TEST_F (PresetCommand, AFolderThatCannotBeWrittenFailsInOneLine)
{
    // Replaces the fixture's value for this test. As a local it is destroyed before the fixture's
    // own members, so the two settings unwind in reverse order. Folders cannot be made in /proc
    // even by root, so the test does not depend on who runs it.
    const ScopedVariable unwritable ("XDG_DATA_HOME", "/proc/tolva-no-such-place");
    const auto run = runTool ({ "preset", "save", "Big Fuzz" });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_EQ (run.output.trimEnd(), "tolva: cannot make the presets folder /proc/tolva-no-such-place/TOLVA/Presets "
                                     "(no such file or directory)");
}

// Rendering with a user preset is rendering with its values: bit for bit what the same values
// give through --set, whether the preset is found by name, in a subfolder or as a file anywhere.
TEST_F (PresetCommand, RenderingAUserPresetIsRenderingItsValues)
{
    TemporaryFolder folder;
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (2, 22050, 48000.0, 0.5f), 48000.0, 24));

    // All twelve parameters, mostly with values that rounding would damage: a preset that kept
    // drive as 33.3 instead of 33.33 would render different samples and fail the comparison below.
    const juce::StringArray values { "drive=33.33", "tone=-2.5", "heat=61.5", "crunch=12", "bias=-7.25", "lowCut=123.45",
                                     "highCut=7777", "mix=91", "output=-1.5", "autoGain=off", "model=Fry", "oversampling=2x" };
    juce::StringArray save { "preset", "save", "Odd Values" };
    juce::StringArray withSets { "render", (folder / "in.wav").getFullPathName(), (folder / "sets.wav").getFullPathName() };
    // Both command lines are built from the same list, so the saved preset and the reference
    // render cannot drift apart when a value is edited.
    for (const auto& value : values)
    {
        save.addArray ({ "--set", value });
        withSets.addArray ({ "--set", value });
    }
    ASSERT_EQ (runTool (save).exitCode, 0);
    ASSERT_EQ (runTool (withSets).exitCode, 0);

    // Only the folder changes, so the store then holds the same name twice: at the top and below
    // Mine. The first case shows that the bare name still means the one at the top.
    auto inFolder = tolva::UserPreset ();
    ASSERT_TRUE (PresetStore().find ("Odd Values", inFolder).wasOk());
    inFolder.folder = "Mine";
    ASSERT_TRUE (PresetStore().save (inFolder, false).wasOk());
    // The copy lies outside the presets folder, so only --preset-file can reach it. It is reported
    // by its file name, extension included, with "(file)" in place of "(user)".
    presetFile ("Odd Values").copyFileTo (folder / "mailed.tolvapreset");

    struct Case { juce::StringArray how; const char* summary; const char* what; };
    const Case cases[] = {
        { { "--preset", "odd values" }, "preset \"Odd Values\" (user)", "by name" },
        { { "--preset", "Mine/Odd Values" }, "preset \"Mine/Odd Values\" (user)", "in a subfolder" },
        { { "--preset-file", (folder / "mailed.tolvapreset").getFullPathName() }, "preset \"mailed.tolvapreset\" (file)",
          "a file from anywhere" },
    };
    for (const auto& c : cases)
    {
        // Every case renders to the same preset.wav. The ASSERT on the exit status below matters
        // for that reason: after a failed render, the file of the case before would still be there
        // and would compare equal.
        auto arguments = juce::StringArray { "render", (folder / "in.wav").getFullPathName(), (folder / "preset.wav").getFullPathName() };
        arguments.addArray (c.how);
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.what << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.summary)) << c.what << ": " << run.output;
        EXPECT_EQ (countDifferences (readAudio (folder / "preset.wav").samples, readAudio (folder / "sets.wav").samples), 0)
            << c.what;
    }

    // With --out-dir the result takes the input's file name, so it is read back from batch/in.wav.
    const auto batch = runTool ({ "render", (folder / "in.wav").getFullPathName(), "--out-dir", (folder / "batch").getFullPathName(),
                                  "--preset", "Odd Values" });
    ASSERT_EQ (batch.exitCode, 0) << batch.output;
    EXPECT_EQ (countDifferences (readAudio (folder / "batch/in.wav").samples, readAudio (folder / "sets.wav").samples), 0)
        << "a batch too";

    const auto snapshot = runTool ({ "snapshot", (folder / "shot.png").getFullPathName(), "--preset", "Odd Values" });
    EXPECT_EQ (snapshot.exitCode, 0) << snapshot.output;
    EXPECT_TRUE (snapshot.output.contains ("preset \"Odd Values\"")) << "the box names it: " << snapshot.output;
}

// tolva info lists the user's presets beside the factory ones, which stay the host's programs.
TEST_F (PresetCommand, InfoListsTheUserPresets)
{
    // One good preset and one damaged file, so that each of the two lists in the output has
    // exactly one entry.
    ASSERT_EQ (runTool ({ "preset", "save", "Big Fuzz", "--preset", "Fuzz Pedal", "--set", "drive=42" }).exitCode, 0);
    presetFile ("Broken").replaceWithText ("junk", false, false, nullptr);

    const auto info = juce::JSON::parse (runTool ({ "info", "--json" }).output.fromFirstOccurrenceOf ("{", true, false));
    EXPECT_EQ (info["presets"].getArray()->size(), 5) << "the programs are the five factory presets";
    // Stops here on a wrong count, because the lines below index the first entry.
    ASSERT_EQ (info["userPresets"].getArray()->size(), 1);
    EXPECT_EQ (info["userPresets"][0]["name"].toString(), "Big Fuzz");
    // Info writes the drive with one decimal, "42.0 dB", where preset show writes a whole number
    // without one, as in "30 dB".
    EXPECT_EQ (info["userPresets"][0]["settings"]["drive"].toString(), "42.0 dB");
    EXPECT_EQ (info["userPresets"][0]["settings"]["model"].toString(), "Fuzz");
    EXPECT_EQ (info["userPresetsFolder"].toString(), PresetStore().getFolder().getFullPathName());
    EXPECT_EQ (info["unreadableUserPresets"].getArray()->size(), 1);

    const auto text = runTool ({ "info" }).output;
    // One unbroken piece of text, so it also fixes the order: the count and folder, then the name,
    // then its values.
    EXPECT_TRUE (text.contains ("User presets (1) in " + PresetStore().getFolder().getFullPathName() + "\n  Big Fuzz\n     drive 42.0 dB"))
        << text;
    EXPECT_TRUE (text.contains ("left out " + presetFile ("Broken").getFullPathName() + ": it is not XML")) << text;
}

// Band and stereo settings in a preset of one's own: save takes the options, the file keeps what
// differs, list, show and info name them, and the preset brings them back as the base of a render
// or of another save.
TEST_F (PresetCommand, BandSettingsAreSavedShownAndUsed)
{
    const auto saved = runTool ({ "preset", "save", "Split", "--preset", "Fuzz Pedal", "--bands", "3", "--crossover", "150,4k",
                                  "--band", "3:model=fry,mix=40", "--stereo", "ms", "--focus", "25" });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;
    // Compared whole, so nothing else may be printed. The summary has its own way of writing
    // numbers: 4k becomes "4.00 kHz" and focus 25 becomes "+25 %", while the file checked below
    // holds "4000 Hz" and "25 %".
    EXPECT_EQ (saved.output, "saved \"Split\" as " + presetFile ("Split").getFullPathName() + ", from preset \"Fuzz Pedal\"; "
                             "3 bands at 150 Hz and 4.00 kHz (band 3: mix 40 %, model Fry), M/S, focus +25 %\n");

    // Read as raw text and not through PresetStore, because what matters here is which attributes
    // are written and how.
    const auto file = presetFile ("Split").loadFileAsString();
    for (const auto* attribute : { "format=\"2\"", "model=\"Fuzz\"", "bands=\"3\"", "crossover1=\"150 Hz\"", "crossover2=\"4000 Hz\"",
                                   "band3Mix=\"40 %\"", "band3Model=\"Fry\"", "stereo=\"M/S\"", "focus=\"25 %\"" })
        EXPECT_TRUE (file.contains (attribute)) << attribute << "\n" << file;
    // "Solo" matches any attribute with that word in it, so it covers all the bands at once.
    for (const auto* untouched : { "band1Drive", "band2Mix", "band3Saturate", "Solo" })
        EXPECT_FALSE (file.contains (untouched)) << untouched << ": only what differs\n" << file;

    // The options are given but ask for what a preset has anyway. What is written depends on the
    // values, not on whether an option was used.
    ASSERT_EQ (runTool ({ "preset", "save", "Plain", "--preset", "Fuzz Pedal", "--bands", "1", "--stereo", "lr" }).exitCode, 0);
    EXPECT_FALSE (presetFile ("Plain").loadFileAsString().contains ("bands=")) << "one band in L/R adds nothing";

    EXPECT_TRUE (runTool ({ "preset", "list" }).output.endsWith ("user     Plain\nuser     Split\n"));

    // The first and last parts of the output are checked, which fixes the order: name and path,
    // summary, parameters, stored band settings. Drive is 36 dB because it comes unchanged from
    // Fuzz Pedal.
    const auto shown = runTool ({ "preset", "show", "Split" });
    EXPECT_TRUE (shown.output.startsWith ("Split (user preset, " + presetFile ("Split").getFullPathName() + ")\n"
                                          "  3 bands at 150 Hz and 4.00 kHz (band 3: mix 40 %, model Fry), M/S, focus +25 %\n"
                                          "  drive         36 dB\n"))
        << shown.output;
    EXPECT_TRUE (shown.output.endsWith ("  oversampling  4x\n  bands         3\n  crossover1    150 Hz\n  crossover2    4000 Hz\n"
                                        "  band3Mix      40 %\n  band3Model    Fry\n  stereo        M/S\n  focus         25 %\n"))
        << "the settings as the file holds them, after the parameters:\n" << shown.output;

    const auto json = juce::JSON::parse (runTool ({ "preset", "show", "Split", "--json" }).output);
    EXPECT_EQ (json["values"]["band3Model"].toString(), "Fry");
    EXPECT_EQ (json["values"]["stereo"].toString(), "M/S");
    // The top-level "bands" is the whole summary, while "bands" inside "values" is just the stored
    // count. The plain preset below must have neither.
    EXPECT_EQ (json["bands"].toString(), "3 bands at 150 Hz and 4.00 kHz (band 3: mix 40 %, model Fry), M/S, focus +25 %");

    const auto plainShown = runTool ({ "preset", "show", "Plain", "--json" });
    EXPECT_FALSE (juce::JSON::parse (plainShown.output).hasProperty ("bands")) << plainShown.output;
    EXPECT_FALSE (juce::JSON::parse (plainShown.output)["values"].hasProperty ("bands")) << plainShown.output;
    // One line for the name and twelve for the parameters make 13; any line about bands would
    // raise the count.
    EXPECT_EQ (juce::StringArray::fromLines (runTool ({ "preset", "show", "Plain" }).output.trimEnd()).size(), 13)
        << "the name and the twelve values, as before";

    // Starting from it: its band settings, with the options on top.
    ASSERT_EQ (runTool ({ "preset", "save", "Split 2", "--preset", "Split", "--band", "1:drive=3" }).exitCode, 0);
    UserPreset again;
    ASSERT_TRUE (PresetStore().find ("Split 2", again).wasOk());
    UserPreset split;
    ASSERT_TRUE (PresetStore().find ("Split", split).wasOk());
    // The expectation is Split's full set of band values with one changed, so a setting lost or
    // altered on the way through the second save fails too. Split's file does not mention
    // band1Drive, yet its loaded values must have an entry for it; otherwise the loop below would
    // change nothing.
    auto expected = split.bandValues;
    for (auto& [id, value] : expected)
        if (juce::String (id) == "band1Drive")
            value = 3.0f;
    EXPECT_EQ (again.bandValues, expected);

    TemporaryFolder folder;
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (2, 4800, 48000.0), 48000.0, 16));
    // With two bands only the first crossover is left, so the summary names 150 Hz but neither 4
    // kHz nor band 3's mix and model.
    const auto rendered = runTool ({ "render", (folder / "in.wav").getFullPathName(), (folder / "out.wav").getFullPathName(),
                                     "--preset", "Split", "--bands", "2" });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.output;
    EXPECT_TRUE (rendered.output.contains ("preset \"Split\" (user), 2 bands at 150 Hz, M/S, focus +25 %, oversampling 4x"))
        << "the preset's settings with --bands on top; its third band goes unheard:\n" << rendered.output;
}

// tolva info names the band and stereo settings of a preset that has them, and nothing more for one
// band in L/R.
TEST_F (PresetCommand, InfoNamesTheBandSettings)
{
    ASSERT_EQ (runTool ({ "preset", "save", "Split", "--bands", "2", "--crossover", "500", "--band", "2:drive=-6", "--stereo", "ms" }).exitCode, 0);
    ASSERT_EQ (runTool ({ "preset", "save", "Plain", "--set", "drive=20" }).exitCode, 0);

    // No search for the first brace is needed here: this folder has no damaged file whose message
    // could come before the JSON.
    const auto info = juce::JSON::parse (runTool ({ "info", "--json" }).output);
    ASSERT_EQ (info["userPresets"].getArray()->size(), 2);
    // Plain comes first although it was saved second, so the index relies on the list being
    // ordered by name.
    const auto& plain = info["userPresets"][0];
    const auto& split = info["userPresets"][1];
    EXPECT_EQ (split["bands"].toString(), "2 bands at 500 Hz (band 2: drive -6.0 dB), M/S");
    // Comparing the text on one line fixes the keys and their order, and shows that settings left
    // alone, such as focus or anything of band 1, are not listed.
    EXPECT_EQ (juce::JSON::toString (split["bandSettings"], true),
               "{\"bands\": \"2\", \"crossover1\": \"500 Hz\", \"band2Drive\": \"-6.0 dB\", \"stereo\": \"M/S\"}");
    EXPECT_FALSE (plain.hasProperty ("bands"));
    EXPECT_FALSE (plain.hasProperty ("bandSettings"));
    for (const auto& program : *info["presets"].getArray())
        EXPECT_FALSE (program.hasProperty ("bands")) << "a program is one band in L/R";

    const auto text = runTool ({ "info" }).output;
    // Plain's last parameter must be followed directly by Split's name, which leaves no room for a
    // band line under Plain.
    EXPECT_TRUE (text.contains ("\n  Plain\n     drive 20.0 dB, ") && text.contains (", oversampling 4x\n  Split\n")) << text;
    EXPECT_TRUE (text.contains (", oversampling 4x\n     2 bands at 500 Hz (band 2: drive -6.0 dB), M/S\n")) << text;
}

// Two tools saving one name at the same moment, over and over: every save succeeds, and what is left
// is one of them, whole.
TEST_F (PresetCommand, ConcurrentSavesOfOneNameLeaveOneWholeFile)
{
    constexpr int writers = 4;
    // The processes are held by pointer because juce::ChildProcess cannot be copied or moved
    // within a vector.
    std::vector<std::unique_ptr<juce::ChildProcess>> processes;
    for (int round = 0; round < 5; ++round)
    {
        // All four are started before any is waited for, so that their saves can overlap. Waiting
        // inside this loop would run them one after another and test nothing concurrent.
        for (int w = 0; w < writers; ++w)
        {
            auto process = std::make_unique<juce::ChildProcess>();
            // Started directly because runTool returns only once it has the output and exit
            // status. Without --overwrite, a save that finds the name already there would be
            // refused with status 1.
            ASSERT_TRUE (process->start (juce::StringArray { TOLVA_TOOL_PATH, "preset", "save", "Shared", "--overwrite", "--set",
                                                             "drive=" + juce::String (10 + w) }));
            processes.push_back (std::move (process));
        }
        for (auto& process : processes)
        {
            // The output is read to its end before waiting, as a child that filled its pipe would
            // otherwise never finish. The exit status means something only once the process has
            // ended.
            const auto output = process->readAllProcessOutput();
            process->waitForProcessToFinish (60000);
            EXPECT_EQ (process->getExitCode(), 0u) << "round " << round << ": " << output;
        }
        processes.clear();

        // Which writer comes last is left open, so any of 10, 11, 12 or 13 is right. A file that
        // cannot be loaded gives -1000 and fails the lower bound.
        const auto drive = valueIn ("Shared", "drive");
        EXPECT_GE (drive, 10.0f) << "round " << round;
        EXPECT_LT (drive, 10.0f + writers) << "round " << round;
    }
    // Twenty saves in five rounds must leave just the one file.
    EXPECT_EQ (filesBelow (PresetStore().getFolder()), juce::StringArray { "Shared.tolvapreset" }) << "no temporary file left";
}
