// SPDX-License-Identifier: GPL-3.0-or-later
// The band and stereo options of render, snapshot and preset save: the forms they take, the one-line
// refusals, and that what they set is the state the processor holds and the summary lines name.
#include "CommandLine.h"
#include "ToolTestSupport.h"
#include "processor/PresetStore.h"
#include "support/ScopedVariable.h"

using namespace tolva::test;
using tolva::BandParameters;

namespace
{
using Changes = std::vector<std::pair<const char*, float>>;

/** The defaults with these settings changed. */
BandParameters::Values withChanges (const Changes& changes)
{
    // Ids are compared as text and changes are applied in order, so the last of two entries for
    // one id wins; withSplit below relies on that. An id that matches nothing is skipped silently,
    // so a misspelt one in a table leaves the default in the expectation.
    auto values = BandParameters::defaultValues();
    for (auto& [id, value] : values)
        for (const auto& [changedId, changedValue] : changes)
            if (juce::String (id) == changedId)
                value = changedValue;
    return values;
}

/** Parses "render in.wav out.wav" with the options, as the tool does, and applies what it gives to the processor. */
juce::Result applyOptions (const juce::StringArray& options, TolvaAudioProcessor& processor)
{
    // The two file names only satisfy the command's form: nothing is rendered here, so neither
    // file has to exist.
    juce::StringArray arguments { "render", "in.wav", "out.wav" };
    arguments.addArray (options);

    tolva::cli::Invocation invocation;
    // A command line the parser refuses returns here, before the processor is touched. A refusal
    // from applySettings comes back the same way, so callers see one Result for both stages.
    if (auto parsed = tolva::cli::parseCommandLine (arguments, invocation); parsed.failed())
        return parsed;

    tolva::cli::SettingsOutcome outcome;
    return tolva::cli::applySettings (processor, invocation.preset, invocation.settings, invocation.bands, outcome);
}

// Compares by position, so both lists must hold the same ids in the same order, and actual must be
// at least as long as expected. The whole list is compared, not just the changed settings, so a
// side effect on another setting fails too. The tolerance of 0.001 allows for small rounding
// differences.
void expectBandValues (const BandParameters::Values& actual, const BandParameters::Values& expected, const char* what)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i].second, expected[i].second, 1.0e-3f) << what << ": " << expected[i].first;
}

/** A user folder, a working folder and a preset file or two of this test's own. */
class BandOptions : public ::testing::Test
{
protected:
    // The order of these members counts: dataHome takes its path from dataHomeFolder, so the
    // folder must be declared, and so built, first. Destruction runs the other way round, and
    // dataHome goes before the folder it names.
    TemporaryFolder folder, dataHomeFolder;
    // User data looked up by the XDG rules lands in a temporary folder, apart from the presets of
    // the person running the tests.
    ScopedVariable dataHome { "XDG_DATA_HOME", dataHomeFolder.folder.getFullPathName().toRawUTF8() };

    juce::String path (const juce::String& name) const { return (folder / name).getFullPathName(); }

    // Wraps the attributes in a one-element preset file and returns its path, ready for
    // --preset-file. The attributes go in as they are, so their text must already be valid XML.
    // Band settings they leave out load at their defaults.
    juce::String writePreset (const juce::String& name, const juce::String& attributes) const
    {
        (folder / name).replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TolvaPreset format=\"2\" " + attributes + "/>\n",
                                         false, false, nullptr);
        return path (name);
    }

    // Three bands at 100 Hz and 5 kHz in M/S, the top one on Fry, Drive at 30 dB.
    juce::String splitPreset() const
    {
        // The attributes use the written forms, the expectations the parameters' numbers:
        // bands="3" loads as 2, Fry as 5, M/S as 1. Drive is not a band setting; at 30 dB it
        // differs from a new processor's 12 and so shows whether the preset was applied.
        return writePreset ("split.tolvapreset", "drive=\"30 dB\" bands=\"3\" crossover1=\"100 Hz\" crossover2=\"5k\" "
                                                 "band3Model=\"Fry\" stereo=\"M/S\"");
    }
};
} // namespace

TEST (BandOptionsForms, EveryFormReachesTheBandSettings)
{
    struct Case { juce::StringArray options; Changes expected; const char* what; };
    // Choices are expected as indexes from 0: two bands are 1.0, and in Same, Tube, Tape,
    // Transistor, Fuzz, Fry the model FUZZ is 4. Settings a row does not list must be at their
    // defaults. In the row with three --band options, band 1 first gets Tape (2) and 3 dB; the
    // last option then moves its drive to -24 and leaves the model at 2. Same and on are defaults,
    // so band 3 adds nothing to the list.
    const Case cases[] = {
        { { "--bands", "2" }, { { "bands", 1.0f } }, "two bands, the crossover at its default" },
        { { "--bands=3", "--crossover=150,4k" }, { { "bands", 2.0f }, { "crossover1", 150.0f }, { "crossover2", 4000.0f } },
          "the = form, and k for thousands" },
        { { "--bands", "2", "--crossover", "3 kHz" }, { { "bands", 1.0f }, { "crossover1", 3000.0f } }, "a frequency with its unit" },
        { { "--bands", "3", "--crossover", " 200 Hz , 400 " }, { { "bands", 2.0f }, { "crossover1", 200.0f }, { "crossover2", 400.0f } },
          "exactly an octave apart is enough; white space around each" },
        { { "--bands", "2", "--band", "2:drive=+6 dB,mix=50 %,model=FUZZ,saturate=off" },
          { { "bands", 1.0f }, { "band2Drive", 6.0f }, { "band2Mix", 50.0f }, { "band2Model", 4.0f }, { "band2Saturate", 0.0f } },
          "every key, with units and in any letter case" },
        { { "--bands", "3", "--band", "1:model=tape,drive=3", "--band", "3:Model=Same,saturate=on", "--band", "1:drive=-24" },
          { { "bands", 2.0f }, { "band1Model", 2.0f }, { "band1Drive", -24.0f } },
          "keys add up, a later value of the same band wins, same is the Model parameter" },
        { { "--bands", "3", "--bands", "2" }, { { "bands", 1.0f } }, "a later --bands wins" },
        { { "--stereo", "ms", "--focus", "-100" }, { { "stereo", 1.0f }, { "focus", -100.0f } }, "M/S, the focus at the end of its range" },
        { { "--stereo", "M/S", "--focus", "+30 %" }, { { "stereo", 1.0f }, { "focus", 30.0f } },
          "the mode as a preset file writes it, a focus with its unit" },
        { { "--stereo", "ms", "--stereo", "LR" }, {}, "a later --stereo wins" },
        { { "--set", "drive=30" }, {}, "no band option: one band in L/R" },
    };

    for (const auto& c : cases)
    {
        TolvaAudioProcessor processor;
        const auto applied = applyOptions (c.options, processor);
        ASSERT_TRUE (applied.wasOk()) << c.what << ": " << applied.getErrorMessage();
        expectBandValues (processor.getPresetBandValues(), withChanges (c.expected), c.what);
    }
}

TEST (BandOptionsForms, TheSummaryNamesWhatIsHeard)
{
    struct Case { Changes values; const char* expected; const char* what; };
    // Rows give the values directly, so combinations the command line refuses can be described
    // too. With crossovers at 5000 and 3000 Hz the upper one stands and the lower is shown at half
    // of it, 3000 / 2 = 1.50 kHz, which keeps them an octave apart. Frequencies are rounded for
    // show: 1234 Hz reads 1.23 kHz. A band appears in the brackets only if it is in use and
    // differs from its defaults.
    const Case cases[] = {
        { {}, "", "one band in L/R says nothing" },
        { { { "band1Drive", 6.0f }, { "crossover1", 500.0f }, { "focus", 30.0f } }, "",
          "one band in L/R: settings it does not use go unnamed" },
        { { { "bands", 1.0f } }, "2 bands at 200 Hz", "two bands" },
        { { { "bands", 2.0f } }, "3 bands at 200 Hz and 3.00 kHz", "three bands" },
        { { { "bands", 1.0f }, { "band2Mix", 50.0f }, { "band3Drive", 6.0f } }, "2 bands at 200 Hz (band 2: mix 50 %)",
          "the third band is not heard with two" },
        { { { "bands", 2.0f }, { "crossover1", 5000.0f }, { "crossover2", 3000.0f } }, "3 bands at 1.50 kHz and 3.00 kHz",
          "the crossovers as they are heard: the lower gives way" },
        { { { "bands", 2.0f }, { "band1Drive", -3.5f }, { "band1Mix", 40.0f }, { "band1Model", 5.0f }, { "band1Saturate", 0.0f },
            { "band3Model", 1.0f } },
          "3 bands at 200 Hz and 3.00 kHz (band 1: drive -3.5 dB, mix 40 %, model Fry, saturate off; band 3: model Tube)",
          "each band's settings that differ, in order" },
        { { { "stereo", 1.0f } }, "M/S", "M/S at the centre" },
        { { { "stereo", 1.0f }, { "focus", -100.0f } }, "M/S, focus -100 %", "M/S with a focus" },
        { { { "bands", 1.0f }, { "crossover1", 1234.0f }, { "stereo", 1.0f }, { "focus", 30.0f } }, "2 bands at 1.23 kHz, M/S, focus +30 %",
          "bands and M/S together" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tolva::cli::BandOptions::describe (withChanges (c.values)), c.expected) << c.what;
}

TEST (BandOptionsForms, TheHelpOfEveryCommandThatTakesThemDocumentsThem)
{
    for (const auto* command : { "render", "snapshot", "preset", "" })
    {
        const auto help = tolva::cli::helpText (command);
        // Walks the flags the options class itself lists, so a flag added there is checked without
        // a change here. The line break and two spaces make the match start at an entry of its
        // own, not at a mention inside a sentence.
        for (const auto& flag : tolva::cli::BandOptions::flags)
            EXPECT_TRUE (help.contains ("\n  " + flag + " " + tolva::cli::BandOptions::valueHelp (flag)))
                << flag << " in the help of " << (*command != 0 ? command : "the whole page") << ":\n" << help;
    }

    EXPECT_TRUE (tolva::cli::helpText ("render").contains ("in this order: --bands,")) << "the order they apply in";
    EXPECT_FALSE (tolva::cli::helpText ("demo").contains ("--bands"));
}

// The preset comes first, with its own band settings; the options go on top, checked against the
// band count and stereo mode that result.
TEST_F (BandOptions, ThePresetComesFirstAndTheOptionsGoOnTop)
{
    const auto split = splitPreset();
    const Changes splitValues { { "bands", 2.0f }, { "crossover1", 100.0f }, { "crossover2", 5000.0f }, { "band3Model", 5.0f },
                                { "stereo", 1.0f } };
    // Puts a row's changes after the preset's own. Both may name the same id, and withChanges lets
    // the later one win: with bands at 2.0 from the preset and 1.0 from the row, 1.0 is expected.
    const auto withSplit = [&splitValues] (const Changes& more)
    {
        auto changes = splitValues;
        changes.insert (changes.end(), more.begin(), more.end());
        return changes;
    };

    struct Case { juce::StringArray options; Changes expected; const char* what; };
    // The second and third rows give only --band 3 and --focus, which are refused without a
    // preset; they pass because the preset has already brought three bands and M/S. Going down to
    // two bands does not clear what it hides: crossover2 and band3Model keep the preset's values.
    const Case cases[] = {
        { { "--preset-file", split }, splitValues, "the preset's own" },
        { { "--preset-file", split, "--band", "3:drive=3" }, withSplit ({ { "band3Drive", 3.0f } }),
          "band 3 exists by the preset's count; the preset's other settings stay" },
        { { "--preset-file", split, "--focus", "20" }, withSplit ({ { "focus", 20.0f } }), "a focus for the preset's M/S" },
        { { "--preset-file", split, "--bands", "2", "--stereo", "lr" }, withSplit ({ { "bands", 1.0f }, { "stereo", 0.0f } }),
          "fewer bands and L/R: the rest stays for later" },
        { { "--preset", "Deep Fry", "--bands", "2" }, { { "bands", 1.0f } },
          "a program is one band in L/R, whatever the processor held before" },
    };

    for (const auto& c : cases)
    {
        TolvaAudioProcessor processor;
        // Starts from a state that whatever is loaded must replace. Focus at 50 and band 2 at +5
        // dB appear in no expected list, so a preset or program that left them in place would
        // fail.
        processor.bandParameters.setValues (withChanges ({ { "stereo", 1.0f }, { "focus", 50.0f }, { "band2Drive", 5.0f } }));

        const auto applied = applyOptions (c.options, processor);
        ASSERT_TRUE (applied.wasOk()) << c.what << ": " << applied.getErrorMessage();
        expectBandValues (processor.getPresetBandValues(), withChanges (c.expected), c.what);
    }

    // A refusal changes nothing, the preset's values included.
    TolvaAudioProcessor processor;
    // The preset alone would load, but --bands 2 takes away the band that --band 3 then names. Had
    // the preset gone in before the refusal, drive would read 30 instead of the 12 checked below.
    EXPECT_TRUE (applyOptions ({ "--preset-file", split, "--bands", "2", "--band", "3:drive=3" }, processor).failed());
    EXPECT_FLOAT_EQ (processor.driveParam->load(), 12.0f);
    EXPECT_EQ (processor.getPresetBandValues(), BandParameters::defaultValues());
}

// Each refusal is one line naming the option and what it takes, with exit status 2, and nothing is
// rendered, drawn or saved.
TEST_F (BandOptions, WrongFormsAreRefusedInOneLine)
{
    // A good input file, so a missing or broken IN cannot be the cause of a refusal.
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (2, 4410, 44100.0), 44100.0, 16));
    const auto split = splitPreset();
    // Two bands use crossover1 alone, so these values clash only when --bands 3 brings crossover2
    // into use: it would have to be at least an octave above 5 kHz.
    const auto tooClose = writePreset ("close.tolvapreset", "bands=\"2\" crossover1=\"5k\" crossover2=\"3k\"");

    struct Case { juce::StringArray options; const char* message; };
    // The rows also fix which complaint comes first: --crossover 20k is refused for its range
    // although one band has no crossover at all, and --band 4 for its number, not for the band
    // count. The octave rule doubles the first frequency: 200 asks for 400 Hz, 3k for 6.00 kHz.
    // For 10k the double, 20 kHz, is past the top of 16.0 kHz, so that message offers no
    // frequency.
    const Case renderCases[] = {
        { { "--bands", "4" }, "--bands must be 1, 2 or 3, got \"4\"" },
        { { "--bands", "two" }, "--bands must be 1, 2 or 3, got \"two\"" },
        { { "--crossover", "20k" }, "--crossover: \"20k\" is out of range; Crossover 1 takes 40 Hz to 16.0 kHz" },
        { { "--crossover", "200,39" }, "--crossover: \"39\" is out of range; Crossover 2 takes 40 Hz to 16.0 kHz" },
        { { "--crossover", "3 dB" }, "--crossover: \"3 dB\" is not a number in Hz or kHz; Crossover 1 takes 40 Hz to 16.0 kHz" },
        { { "--crossover", "200,3k,8k" }, "--crossover takes one frequency or two (HZ or HZ,HZ), got \"200,3k,8k\"" },
        { { "--crossover=" }, "--crossover takes one frequency or two (HZ or HZ,HZ), got \"\"" },
        { { "--crossover", "300" }, "--crossover gives 1 frequency, but 1 band has no crossover; --bands 2 or 3 splits the sound" },
        { { "--bands", "2", "--crossover", "200,3k" }, "--crossover gives 2 frequencies, but 2 bands have 1 crossover" },
        { { "--bands", "3", "--crossover", "300" }, "--crossover gives 1 frequency, but 3 bands have 2 crossovers" },
        { { "--bands", "3", "--crossover", "200,300" },
          "--crossover 200,300: with 3 bands the second frequency must be at least an octave above the first, so 400 Hz or more" },
        { { "--bands", "3", "--crossover", "3k,2k" },
          "--crossover 3k,2k: with 3 bands the second frequency must be at least an octave above the first, so 6.00 kHz or more" },
        { { "--bands", "3", "--crossover", "10k,16k" },
          "--crossover 10k,16k: with 3 bands the second frequency must be at least an octave above the first, and 10.0 kHz "
          "leaves no room for one below 16.0 kHz" },
        { { "--preset-file", tooClose, "--bands", "3" },
          "--bands 3: the preset's crossovers, 5.00 kHz and 3.00 kHz, are less than an octave apart; --crossover LOW,HIGH sets both" },
        { { "--band", "drive=3" }, "--band needs N:KEY=VALUE (for example 2:drive=6,model=Tape), got \"drive=3\"" },
        { { "--band", "4:drive=3" }, "--band 4: bands are numbered 1 to 3" },
        { { "--band", "0:drive=3" }, "--band 0: bands are numbered 1 to 3" },
        { { "--bands", "2", "--band", "2:gain=3" }, "--band 2: unknown key \"gain\"; keys are drive, mix, model, saturate" },
        { { "--bands", "2", "--band", "2:drive" }, "--band 2: \"drive\" is not KEY=VALUE; keys are drive, mix, model, saturate" },
        { { "--bands", "2", "--band", "2:drive=3," }, "--band 2: \"\" is not KEY=VALUE; keys are drive, mix, model, saturate" },
        { { "--bands", "2", "--band", "2:drive=30" }, "--band 2: drive \"30\" is out of range; Band 2 Drive takes -24.0 dB to +24.0 dB" },
        { { "--bands", "2", "--band", "1:drive=6 %" }, "--band 1: drive \"6 %\" is not a number in dB; Band 1 Drive takes -24.0 dB to +24.0 dB" },
        { { "--bands", "2", "--band", "1:mix=101" }, "--band 1: mix \"101\" is out of range; Band 1 Mix takes 0 % to 100 %" },
        { { "--bands", "2", "--band", "2:model=Tubes" },
          "--band 2: model \"Tubes\" is not one of the choices; Band 2 Model takes Same, Tube, Tape, Transistor, Fuzz, Fry" },
        { { "--bands", "2", "--band", "2:saturate=maybe" },
          "--band 2: saturate \"maybe\" is not a switch value; Band 2 Saturate takes on, off (or true, false, 1, 0)" },
        { { "--band", "1:drive=6" },
          "--band 1: with 1 band the sound is not split and has no band settings; --bands 2 or 3 splits it" },
        { { "--bands", "2", "--band", "3:drive=6" }, "--band 3: the sound has 2 bands; --bands 3 gives it a third" },
        { { "--preset-file", split, "--bands", "2", "--band", "3:mix=5" }, "--band 3: the sound has 2 bands; --bands 3 gives it a third" },
        { { "--preset-file", split, "--crossover", "4k" }, "--crossover gives 1 frequency, but 3 bands have 2 crossovers" },
        { { "--stereo", "wide" }, "--stereo must be lr or ms, got \"wide\"" },
        { { "--focus", "30" }, "--focus works in M/S, and the stereo mode is L/R; --stereo ms saturates mid and side" },
        { { "--preset", "Deep Fry", "--focus", "30" },
          "--focus works in M/S, and the stereo mode is L/R; --stereo ms saturates mid and side" },
        { { "--stereo", "ms", "--focus", "150" }, "--focus: \"150\" is out of range; Focus takes -100 % to +100 %" },
        { { "--stereo", "ms", "--focus", "half" }, "--focus: \"half\" is not a number in %; Focus takes -100 % to +100 %" },
        { { "--bands" }, "--bands needs a value" },
    };

    for (const auto& c : renderCases)
    {
        auto arguments = juce::StringArray { "render", path ("in.wav"), path ("out.wav") };
        arguments.addArray (c.options);
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 2) << c.message;
        // Compares everything the tool printed, so a second line or a usage text would fail as
        // surely as a changed word.
        EXPECT_EQ (run.output, juce::String ("tolva: ") + c.message + "\n");
    }

    struct Command { juce::StringArray arguments; const char* message; const char* what; };
    // The same refusals reached through other commands. snapshot, preset save and the batch give
    // render's messages word for word, while preset list and info take no band options and refuse
    // the flag itself. --out-dir makes the render a batch; it must stop before its folder is made,
    // which the listing at the end would show.
    const Command commands[] = {
        { { "snapshot", path ("shot.png"), "--focus", "30" },
          "--focus works in M/S, and the stereo mode is L/R; --stereo ms saturates mid and side", "snapshot" },
        { { "preset", "save", "Split", "--band", "4:drive=1" }, "--band 4: bands are numbered 1 to 3", "preset save" },
        { { "preset", "save", "Split", "--bands", "2", "--band", "3:mix=1" }, "--band 3: the sound has 2 bands; --bands 3 gives it a third",
          "preset save, against the count" },
        { { "preset", "list", "--bands", "2" }, "--bands is not for preset list; it takes --json", "preset list" },
        { { "render", path ("in.wav"), "--out-dir", path ("batch"), "--bands", "2", "--band", "3:mix=1" },
          "--band 3: the sound has 2 bands; --bands 3 gives it a third", "a batch, refused once before it starts" },
        { { "info", "--stereo", "ms" }, "unknown option \"--stereo\" for info; it takes --json", "info" },
    };

    for (const auto& c : commands)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, 2) << c.what;
        EXPECT_EQ (run.output, juce::String ("tolva: ") + c.message + "\n") << c.what;
    }

    // One listing after all the runs covers out.wav, shot.png, the batch folder and any temporary
    // file at once.
    EXPECT_EQ (folder.fileNames(), (juce::StringArray { "close.tolvapreset", "in.wav", "split.tolvapreset" })) << "nothing written";
    EXPECT_FALSE (tolva::PresetStore().getFolder().exists()) << "nothing saved";
}

// What the options set is what a preset holding those settings sets: the same state, the same
// render and the same summary, for one file and for every file of a batch. A render of one band
// in L/R keeps the line it always had.
TEST_F (BandOptions, ARenderWithTheOptionsIsARenderOfThatState)
{
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (2, 22050, 48000.0, 0.5f), 48000.0, 24));
    ASSERT_TRUE (writeAudio (folder / "second.wav", testSignal (1, 4800, 48000.0, 0.3f), 48000.0, 16));

    const juce::StringArray options { "--bands", "3", "--crossover", "150,4k", "--band", "1:drive=6,model=tape",
                                      "--band", "3:saturate=off", "--stereo", "ms", "--focus", "30" };
    // The same settings as the options, spelt as a preset file has them; 4k and 4 kHz, tape and
    // Tape must end at the same value.
    const auto same = writePreset ("same.tolvapreset", "bands=\"3\" crossover1=\"150 Hz\" crossover2=\"4 kHz\" band1Drive=\"6 dB\" "
                                                       "band1Model=\"Tape\" band3Saturate=\"off\" stereo=\"M/S\" focus=\"30 %\"");
    // Starts and ends with a comma and runs from the preset's name through the alias suppression,
    // so an extra setting named in between would break the match.
    const juce::String named = ", 3 bands at 150 Hz and 4.00 kHz (band 1: drive +6.0 dB, model Tape; band 3: saturate off), M/S, "
                               "focus +30 %, oversampling 4x, alias suppression on, ";

    TolvaAudioProcessor byOptions, byPreset;
    ASSERT_TRUE (applyOptions (options, byOptions).wasOk());
    ASSERT_TRUE (applyOptions ({ "--preset-file", same }, byPreset).wasOk());
    EXPECT_EQ (byOptions.getPresetBandValues(), byPreset.getPresetBandValues()) << "the same band settings, bit for bit";
    EXPECT_EQ (byOptions.getPresetValues(), byPreset.getPresetValues());

    auto withOptions = juce::StringArray { "render", path ("in.wav"), path ("options.wav") };
    withOptions.addArray (options);
    const auto optionsRun = runTool (withOptions);
    ASSERT_EQ (optionsRun.exitCode, 0) << optionsRun.output;
    EXPECT_TRUE (optionsRun.output.contains ("), preset none" + named)) << optionsRun.output;

    const auto presetRun = runTool ({ "render", path ("in.wav"), path ("preset.wav"), "--preset-file", same });
    ASSERT_EQ (presetRun.exitCode, 0) << presetRun.output;
    EXPECT_TRUE (presetRun.output.contains ("), preset \"same.tolvapreset\" (file)" + named)) << presetRun.output;
    // Compares decoded samples rather than the files' bytes. Zero differences also needs the
    // render to be repeatable, since these are two separate runs.
    EXPECT_EQ (countDifferences (readAudio (folder / "options.wav").samples, readAudio (folder / "preset.wav").samples), 0);

    // Giving the defaults outright must read like giving nothing: the line goes from the preset
    // straight to oversampling, with no word of bands or stereo.
    const auto plain = runTool ({ "render", path ("in.wav"), path ("plain.wav"), "--bands", "1", "--stereo", "lr" });
    ASSERT_EQ (plain.exitCode, 0) << plain.output;
    EXPECT_TRUE (plain.output.contains ("), preset none, oversampling 4x, alias suppression on, peak in ")) << plain.output;

    auto batch = juce::StringArray { "render", path ("in.wav"), path ("second.wav"), "--out-dir", path ("batch") };
    batch.addArray (options);
    const auto batchRun = runTool (batch);
    ASSERT_EQ (batchRun.exitCode, 0) << batchRun.output;
    // Cuts out the text from a file's name to the end of its line, so each file must have the
    // settings on its own line; a search of the whole output would pass if only one had them.
    for (const auto* name : { "rendered in.wav: ", "rendered second.wav: " })
        EXPECT_TRUE (batchRun.output.fromFirstOccurrenceOf (name, false, false).upToFirstOccurrenceOf ("\n", false, false).contains (named))
            << name << "\n" << batchRun.output;
    EXPECT_EQ (countDifferences (readAudio (folder / "batch/in.wav").samples, readAudio (folder / "options.wav").samples), 0)
        << "a file of a batch is the file rendered alone";

    // No crossover and no preset are given, so the line shows the default 200 Hz and the Default
    // program.
    const auto snapshot = runTool ({ "snapshot", path ("shot.png"), "--bands", "2", "--stereo", "ms" });
    ASSERT_EQ (snapshot.exitCode, 0) << snapshot.output;
    EXPECT_EQ (snapshot.output, "wrote shot.png: 1000 x 640 pixels, preset \"Default *\", 2 bands at 200 Hz, M/S\n")
        << "the box marks the change; the line names it";
}
