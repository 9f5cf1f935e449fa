// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenderCommand.h"
#include "ToolTestSupport.h"

#include <sys/stat.h>

#include <map>

using namespace tolva::test;

namespace
{
// Runs the render command end to end and checks the file it writes, the one-line summary, and what
// is left in the folder when it refuses or stops. A typical test writes a synthetic signal into a
// temporary folder, runs the tool through runTool, then reads the result back and compares samples
// or bytes. Two tests call tolva::cli::renderFile directly instead, because they have to supply a
// progress callback or a free-space answer. Each test makes its own folder, so no test depends on
// another's files. Within a test the fixtures must be written before the folder is listed or the
// tool is run.
constexpr double rate = 44100.0;

// Root mean square over the channels taken together, not one figure per channel. Squares are
// summed in double so that a long run of small terms keeps its precision. The divisor is held at 1
// or more, so an empty buffer gives 0 rather than 0/0. For one channel holding 0.3 and -0.4 the
// sum is 0.25, the mean 0.125 and the result about 0.354.
double rmsOf (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    return std::sqrt (sum / std::max (1, buffer.getNumChannels() * buffer.getNumSamples()));
}
}

// Uses half a second of stereo (22050 frames at 44100 Hz) and the presets' own settings. Two
// things have to hold at once: the container keeps its length, channels, rate and depth, while the
// samples inside move away from the input.
TEST (RenderCommand, EveryPresetChangesTheSoundAndKeepsTheShape)
{
    TemporaryFolder folder;
    const auto input = testSignal (2, 22050, rate, 0.5f);
    ASSERT_TRUE (writeAudio (folder / "in.wav", input, rate, 24));

    // "crispy tape" and "DEEP FRY" are spelled unlike the names the tool lists, so this loop also
    // requires the preset lookup to ignore case.
    for (const auto* preset : { "Warm Toast", "crispy tape", "DEEP FRY", "Fuzz Pedal", "Bit Burn" })
    {
        // The same out.wav is named on each pass, so from the second preset on the tool must
        // replace an existing file. The result is therefore read back before the next run.
        const auto run = runTool ({ "render", (folder / "in.wav").getFullPathName(),
                                    (folder / "out.wav").getFullPathName(), "--preset", preset });
        // An ASSERT, because after a failed run out.wav may be the previous preset's file and the
        // checks below would judge the wrong render.
        ASSERT_EQ (run.exitCode, 0) << preset << ": " << run.output;

        const auto output = readAudio (folder / "out.wav");
        EXPECT_EQ (output.samples.getNumSamples(), input.getNumSamples()) << preset;
        EXPECT_EQ (output.samples.getNumChannels(), 2) << preset;
        EXPECT_EQ (output.sampleRate, rate) << preset;
        EXPECT_EQ (output.bitsPerSample, 24) << preset;

        // Saturation changes the waveform well beyond rounding: the difference is a sizeable
        // part of the signal, not a stray sample.
        auto difference = output.samples;
        // The channel check above is an EXPECT and does not stop the test, so the loop condition
        // tests the count again before it touches channel 1. Adding the input with gain -1 leaves
        // output minus input in the buffer.
        for (int c = 0; c < 2 && output.samples.getNumChannels() == 2; ++c)
            difference.addFrom (c, 0, input, c, 0, input.getNumSamples(), -1.0f);
        // The limit scales with the input: were the input's RMS 0.2, the difference would need an
        // RMS above 0.01. 24-bit rounding is thousands of times smaller than that and cannot pass
        // for a change.
        EXPECT_GT (rmsOf (difference), 0.05 * rmsOf (input)) << preset << " should audibly change the signal";
    }
}

// A heavy preset's wet path runs in full, but with "mix" 0 (or bypass on) and the output gain at
// 0 dB none of it may reach the file: what comes out is the input, lined up and bit for bit.
TEST (RenderCommand, DryMixGivesTheInputBackSampleForSample)
{
    struct Case
    {
        const char* oversampling;
        int channels;
        double sampleRate;
        const char* file;
        int bits;
        // Frames per processing block, passed to --block. The files here are 6000 frames long, so
        // 100 gives 60 full blocks, 37 leaves a partial block of 6 at the end (162 x 37 = 5994),
        // and 65536 takes the file in a single short block.
        int block;
        // Null means the case mutes the wet path with mix=0. Otherwise this text is passed to
        // --set in its place, so the mix stays as the preset has it and the extra setting alone
        // must do the muting.
        const char* extraSetting;
        // Peak is the amplitude asked of testSignal. The 1.5 cases use 32 bits, because an integer
        // file could not hold values beyond full scale. Tolerance is the largest absolute sample
        // error allowed, and 0.0f demands exact equality.
        float peak, tolerance;
        const char* what;
    };
    // The rows vary factor, channel count, rate, container, depth and block size together instead
    // of crossing them. A new row needs a depth that can hold its peak, or the fixture itself is
    // clipped before the tool sees it.
    const Case cases[] = {
        { "1x", 2, 44100.0, "in.wav", 24, 512, nullptr, 0.9f, 0.0f, "no oversampling, no latency" },
        { "2x", 1, 48000.0, "in.wav", 16, 100, nullptr, 0.99f, 0.0f, "mono 16-bit near full scale, odd block size" },
        { "4x", 2, 96000.0, "in.wav", 32, 1, nullptr, 1.5f, 0.0f, "float beyond full scale stays float, one-sample blocks" },
        { "8x", 2, 44100.0, "in.aiff", 24, 65536, nullptr, 0.9f, 0.0f, "AIFF in, one block longer than the file" },
        { "8x", 2, 44100.0, "in.wav", 16, 37, nullptr, 0.9f, 0.0f, "latency not a multiple of the block size" },
        { "2x", 2, 22050.0, "in.wav", 8, 512, nullptr, 0.9f, 0.0f, "8-bit WAV, stored unsigned" },
        { "4x", 2, 48000.0, "in.wav", 32, 512, "bypass=on", 1.5f, 0.0f, "bypass with the preset's full mix is the input too" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto in = folder / c.file;
        const auto input = testSignal (c.channels, 6000, c.sampleRate, c.peak);
        ASSERT_TRUE (writeAudio (in, input, c.sampleRate, c.bits)) << c.what;
        // The reference is the input as read back from disk, not the buffer in memory. Writing to
        // 8, 16 or 24 bits rounds the signal, so comparing with the buffer would report the
        // fixture's own rounding as an error of the render.
        const auto original = readAudio (in);

        // Deep Fry is named first and the output gain is then set to 0 dB over it. Any other gain
        // would scale the dry signal and break the exact comparison.
        juce::StringArray arguments { "render", in.getFullPathName(), (folder / "out.wav").getFullPathName(),
                                      "--preset", "Deep Fry", "--set", "output=0 dB",
                                      "--set", juce::String ("oversampling=") + c.oversampling,
                                      "--block", juce::String (c.block) };
        // Adds one more --set pair, either the case's own or mix=0, but not both. With both, the
        // bypass row would pass even if bypass did nothing, since the mix would already mute the
        // wet path.
        arguments.addArray (c.extraSetting != nullptr ? juce::StringArray { "--set", c.extraSetting }
                                                      : juce::StringArray { "--set", "mix=0" });

        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.what << ": " << run.output;

        const auto output = readAudio (folder / "out.wav");
        // The output is named .wav in each row, so the AIFF row also checks that the container
        // follows OUT's name and not IN's format. Depth and float flag, in contrast, must follow
        // IN.
        EXPECT_EQ (output.format, "WAV file") << c.what;
        EXPECT_EQ (output.sampleRate, c.sampleRate) << c.what;
        EXPECT_EQ (output.bitsPerSample, original.bitsPerSample) << c.what;
        EXPECT_EQ (output.floatingPoint, original.floatingPoint) << c.what;
        // These two are ASSERTs because the loops below index both buffers with the case's channel
        // count and the output's length. A mismatch must end the test before a sample is read out
        // of range.
        ASSERT_EQ (output.samples.getNumChannels(), c.channels) << c.what;
        ASSERT_EQ (output.samples.getNumSamples(), original.samples.getNumSamples()) << c.what;

        // Keeps the largest absolute error over the channels, so a failure gives one figure for
        // the case instead of one message per sample. A shift of a single frame shows up here, as
        // neighbouring samples of the signal differ.
        float worst = 0.0f;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < output.samples.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (output.samples.getSample (ch, i) - original.samples.getSample (ch, i)));
        EXPECT_LE (worst, c.tolerance) << c.what;
    }
}

// A file render is an offline render: it runs at the render factor when one is asked for and at
// the "oversampling" parameter otherwise, lines the result up by the latency of the factor that
// really ran, and names that factor in its summary.
TEST (RenderCommand, RunsAtTheRenderOversamplingAndCompensatesItsLatency)
{
    struct Case { const char* parameter; const char* renderOption; const char* ran; const char* what; };
    // parameter goes into the "oversampling" setting, renderOption into --render-oversampling
    // (null leaves the option out), and ran is the factor the summary must name. In the 1x/16x row
    // the option wins over the parameter, while "same" hands the choice back to it.
    const Case cases[] = {
        { "2x", nullptr, "2x", "without the option the parameter holds" },
        { "8x", "same", "8x", "same keeps the parameter" },
        { "1x", "16x", "16x", "16x overrides 1x" },
        { "2x", "8X", "8x", "8x in capitals" },
        { "8x", "16x", "16x", "16x, the longest latency" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto input = testSignal (2, 6000, rate, 0.9f);
        ASSERT_TRUE (writeAudio (folder / "in.wav", input, rate, 24)) << c.what;
        const auto original = readAudio (folder / "in.wav");

        // A block of 300 splits the 6000 frames into 20 blocks, so the delay has to carry over
        // from one block to the next. With mix at 0 and the output at 0 dB, a wrong latency is the
        // error left to show.
        juce::StringArray arguments { "render", (folder / "in.wav").getFullPathName(),
                                      (folder / "out.wav").getFullPathName(), "--preset", "Fuzz Pedal",
                                      "--set", "mix=0", "--set", "output=0 dB", "--set", "autoGain=off",
                                      "--set", juce::String ("oversampling=") + c.parameter, "--block", "300" };
        if (c.renderOption != nullptr)
            arguments.addArray ({ "--render-oversampling", c.renderOption });

        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.what << ": " << run.output;
        // The comma and space after the factor end the match there, so the text has to name the
        // factor alone with nothing attached to it.
        EXPECT_TRUE (run.output.contains (juce::String (", oversampling ") + c.ran + ", "))
            << c.what << ": the summary names the factor that ran: " << run.output;

        // With the wet path muted the file is the input itself only if the dry path was delayed,
        // and the delay taken off again, by exactly the latency of the factor that ran.
        const auto output = readAudio (folder / "out.wav");
        ASSERT_EQ (output.samples.getNumSamples(), original.samples.getNumSamples()) << c.what;
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.samples.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (output.samples.getSample (ch, i) - original.samples.getSample (ch, i)));
        EXPECT_EQ (worst, 0.0f) << c.what;
    }
}

// Alias suppression is on unless the command line turns it off, as in a new instance; the summary names
// it as it ran, beside the factor (at 1x the curves stay plain, and the line says so). Each setting gives
// its own sound: the same file whichever way it was asked for, and another one from the other setting.
TEST (RenderCommand, RunsWithAliasSuppressionAsAsked)
{
    struct Case { const char* option; const char* factor; const char* ran; const char* what; };
    // option is passed to --anti-aliasing as written, or left out when null. ran is the summary's
    // wording and also part of the map key. The six rows give four keys: "2x on" and "2x off" come
    // up twice, the two 1x keys once each.
    const Case cases[] = {
        { nullptr, "2x", "on", "without the option: on, as a new instance" },
        { "off", "2x", "off", "off" },
        { "on", "2x", "on", "on" },
        { " OFF ", "2x", "off", "off in capitals, padded" },
        { "on", "1x", "on (none at 1x)", "on at 1x, where the curves stay plain" },
        { "off", "1x", "off", "off at 1x" },
    };

    TemporaryFolder folder;
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (2, 6000, rate, 0.9f), rate, 24));
    // Holds whole files, header included, so equality means byte for byte. That requires a render
    // to be repeatable: anything that varied from run to run, in the samples or the header, would
    // fail the comparison.
    std::map<juce::String, juce::MemoryBlock> rendered; // by factor and the setting that ran

    for (const auto& c : cases)
    {
        juce::StringArray arguments { "render", (folder / "in.wav").getFullPathName(), (folder / "out.wav").getFullPathName(),
                                      "--preset", "Fuzz Pedal", "--set", juce::String ("oversampling=") + c.factor };
        if (c.option != nullptr)
            arguments.addArray ({ "--anti-aliasing", c.option });

        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.what << ": " << run.output;
        // Spells out factor and suppression as one run of text, so their order and separators in
        // the summary are fixed too. Rewording the summary means changing this string and the ran
        // column.
        EXPECT_TRUE (run.output.contains (juce::String (", oversampling ") + c.factor + ", alias suppression " + c.ran + ", "))
            << c.what << ": " << run.output;

        const auto key = juce::String (c.factor) + " " + c.ran;
        const auto output = contentsOf (folder / "out.wav");
        // Finds a match only when an earlier row ran with the same factor and setting. The third
        // row is compared with the first ("2x on") and the fourth with the second ("2x off").
        if (const auto earlier = rendered.find (key); earlier != rendered.end())
        {
            EXPECT_EQ (output, earlier->second) << c.what << ": not what the same setting gave before";
        }
        rendered[key] = output;
    }

    // The keys must match the loop's spelling exactly, since operator[] on a std::map quietly
    // inserts an empty block for a key it does not find. Two misspelt keys would then compare
    // equal.
    EXPECT_NE (rendered["2x on"], rendered["2x off"]) << "suppression changes the sound at 2x";
    EXPECT_EQ (rendered["1x on (none at 1x)"], rendered["1x off"]) << "and leaves 1x plain";
}

// Feeds the tool one bad command line after another and checks four things each time: a non-zero
// exit code, a single line naming what is wrong, unchanged input bytes, and a folder holding
// exactly the files it held before. Refusal must therefore come before anything is created or
// replaced, or be fully cleaned up.
TEST (RenderCommand, BadInputIsRefusedAndLosesNothing)
{
    TemporaryFolder folder;
    const auto in = folder / "in.wav";
    ASSERT_TRUE (writeAudio (in, testSignal (2, 2000, rate), rate, 16));
    ASSERT_TRUE (writeAudio (folder / "good.wav", testSignal (1, 500, rate), rate, 16));
    ASSERT_TRUE (writeAudio (folder / "three.wav", testSignal (3, 500, rate), rate, 16));
    (folder / "text.wav").replaceWithText ("this is not audio\n");
    (folder / "sub").createDirectory();
    // A symbolic link to in.wav. Comparing path text would miss that it is the same file, and
    // writing through it would destroy the input.
    in.createSymbolicLink (folder / "link.wav", false);
    // Opening a FIFO for reading blocks until some process opens it for writing. The tool has to
    // recognise the pipe without opening it like an ordinary file, or the test would hang instead
    // of fail.
    ASSERT_EQ (::mkfifo ((folder / "pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    // The byte copies and the listing are taken once, after the last fixture and before the first
    // run. A fixture added below this point would be missing from filesBefore and fail each case.
    const auto inBefore = contentsOf (in);
    // Content for the pre-existing out.wav: mono and 500 frames, unlike the stereo 2000-frame
    // input, so a partial or complete overwrite changes the bytes.
    const auto goodOut = contentsOf (folder / "good.wav");
    const auto filesBefore = folder.fileNames();

    // {IN} and {OUT} stand for in.wav and out.wav in the folder, {DIR} for the folder. "outIsOurs"
    // cases also run with a good out.wav already there, which must survive.
    struct Case { juce::StringArray arguments; bool outIsOurs; juce::StringArray mentions; const char* what; };
    // Limits are tested from just outside where they matter: 0 and 65537 around a block range of 1
    // to 65536, and -101 against -100 %. 2.5 kHz for the low cut is read as 2500 Hz, well over its
    // 500 Hz top. A mention must appear word for word in the tool's message.
    const Case cases[] = {
        { { "{DIR}/missing.wav", "{OUT}" }, true, { "missing.wav", "no such file" }, "IN does not exist" },
        { { "{DIR}/sub", "{OUT}" }, true, { "sub", "folder", "--out-dir" }, "IN is a folder, and the batch form is named" },
        { { "{DIR}/text.wav", "{OUT}" }, true, { "not an audio file", "WAV", "AIFF" }, "IN is not audio" },
        { { "{DIR}/pipe.wav", "{OUT}" }, true, { "pipe.wav", "a pipe" }, "IN is a pipe that no one writes to, which would wait for ever" },
        { { "{DIR}/three.wav", "{OUT}" }, true, { "3 channels", "mono or stereo" }, "IN has three channels" },
        { { "{IN}", "{IN}" }, false, { "same file" }, "OUT is IN" },
        { { "{IN}", "{DIR}/sub/../in.wav" }, false, { "same file" }, "OUT is IN by another path" },
        { { "{IN}", "{DIR}/link.wav" }, false, { "same file" }, "OUT is a link to IN" },
        { { "{IN}", "{OUT}", "--preset", "Nope" }, true,
          { "Nope", "Warm Toast", "Crispy Tape", "Deep Fry", "Fuzz Pedal", "Bit Burn" }, "unknown preset lists the five" },
        { { "{IN}", "{OUT}", "--set", "gain=3" }, true,
          { "gain", "drive", "tone", "heat", "crunch", "bias", "lowCut", "highCut", "mix", "output", "autoGain", "model",
            "oversampling", "bypass" },
          "unknown parameter lists the thirteen" },
        { { "{IN}", "{OUT}", "--set", "drive=60" }, true, { "drive", "0.0 dB to 48.0 dB" }, "drive above its range" },
        { { "{IN}", "{OUT}", "--set", "lowCut=2.5 kHz" }, true, { "lowCut", "20 Hz to 500 Hz" }, "low cut in kHz above its range" },
        { { "{IN}", "{OUT}", "--set", "bias=-101" }, true, { "bias", "-100 % to +100 %" }, "bias below its range" },
        { { "{IN}", "{OUT}", "--set", "drive=loud" }, true, { "not a number", "0.0 dB to 48.0 dB" }, "a word for a number" },
        { { "{IN}", "{OUT}", "--set", "model=Funk" }, true, { "Funk", "Tube, Tape, Transistor, Fuzz, Fry" }, "unknown model" },
        { { "{IN}", "{OUT}", "--set", "oversampling=16x" }, true, { "1x, 2x, 4x, 8x" }, "unknown oversampling factor" },
        { { "{IN}", "{OUT}", "--set", "bypass=maybe" }, true, { "on, off" }, "a switch that is neither" },
        { { "{IN}", "{OUT}", "--set", "drive" }, true, { "ID=TEXT" }, "a setting without a value" },
        { { "{IN}", "{OUT}", "--block", "0" }, true, { "--block", "1 to 65536" }, "block size 0" },
        { { "{IN}", "{OUT}", "--block", "65537" }, true, { "--block", "1 to 65536" }, "block size above 65536" },
        { { "{IN}", "{OUT}", "--block", "12a" }, true, { "--block", "1 to 65536" }, "block size not a number" },
        { { "{IN}", "{OUT}", "--render-oversampling", "4x" }, true, { "--render-oversampling", "same, 8x, 16x" },
          "a render factor there is none of" },
        { { "{IN}", "{OUT}", "--anti-aliasing", "maybe" }, true, { "--anti-aliasing", "on or off" },
          "alias suppression neither on nor off" },
        { { "{IN}", "{OUT}", "--anti-aliasing=" }, true, { "--anti-aliasing", "on or off" }, "alias suppression left empty" },
        { { "{IN}", "{DIR}/missing/out.wav" }, false, { "does not exist" }, "OUT's folder is missing" },
        { { "{IN}", "/proc/tolva-test-out.wav" }, false, { "cannot write" }, "OUT's folder takes no files" },
        { { "{IN}", "{DIR}/sub" }, false, { "is a folder" }, "OUT is a folder" },
        { { "{IN}", "{DIR}/pipe.wav" }, false, { "pipe.wav", "not a file" }, "OUT is a pipe (or a device, as /dev/null): never replaced by a file" },
        { { "{IN}" }, true, { "2 file names" }, "OUT left out" },
        { { "{IN}", "{OUT}", "--gain", "3" }, true, { "--gain", "--preset", "--set", "--block" }, "unknown option" },
    };

    for (const auto& c : cases)
    {
        // The first pass runs without an out.wav and shows that a refusal creates none. The second
        // puts a good one there and shows that a refusal does not replace or delete it.
        for (const bool goodOutExists : { false, true })
        {
            // Rows whose second argument is some other path have nothing to show by a second pass,
            // because the tool is not pointed at out.wav.
            if (goodOutExists && ! c.outIsOurs)
                continue;

            const auto out = folder / "out.wav";
            if (goodOutExists)
                out.replaceWithData (goodOut.getData(), goodOut.getSize());

            juce::StringArray arguments { "render" };
            // Placeholders are filled in here because the temporary folder's path is known only at
            // run time. {DIR} may be followed by more path, as in "{DIR}/sub/../in.wav", and the
            // ".." is passed on unresolved.
            for (auto argument : c.arguments)
                arguments.add (argument.replace ("{IN}", in.getFullPathName())
                                   .replace ("{OUT}", out.getFullPathName())
                                   .replace ("{DIR}", folder.folder.getFullPathName()));

            const auto what = juce::String (c.what) + (goodOutExists ? " (with a good OUT)" : "");
            const auto run = runTool (arguments);
            EXPECT_NE (run.exitCode, 0) << what;
            // Trimming drops the final line break, so a newline found after it means a second line
            // of output, such as a usage text or stack of errors.
            EXPECT_FALSE (run.output.trim().containsChar ('\n')) << what << ": one line, got\n" << run.output;
            for (const auto& mention : c.mentions)
                EXPECT_TRUE (run.output.contains (mention)) << what << ": should mention " << mention << ", got " << run.output;

            EXPECT_EQ (contentsOf (in), inBefore) << what << ": IN must be untouched";
            if (goodOutExists)
            {
                EXPECT_EQ (contentsOf (out), goodOut) << what << ": the good OUT must survive";
            }

            // Starts from a copy of the earlier listing, leaving filesBefore as it is for the next
            // pass. The added out.wav lands at the end and has to be sorted into place, between
            // link.wav and pipe.wav, because the arrays are compared element by element.
            auto expectedFiles = filesBefore;
            if (goodOutExists)
                expectedFiles.add ("out.wav");
            expectedFiles.sort (false);
            EXPECT_EQ (folder.fileNames(), expectedFiles) << what << ": no OUT and no temporary file left";

            // Clears the way for the next pass, which may need to start without an out.wav. This
            // also removes a file left by a run that wrongly succeeded, so one failure does not
            // spread to later cases.
            out.deleteFile();
        }
    }
}

// 44100 frames at 44100 Hz make the "1.00 s" looked for below. The preset is typed in lower case,
// yet the summary has to show its proper spelling.
TEST (RenderCommand, PrintsOneSummaryLineAndNoProgressBarIntoAPipe)
{
    TemporaryFolder folder;
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (2, 44100, rate, 0.5f), rate, 24));

    const auto run = runTool ({ "render", (folder / "in.wav").getFullPathName(), (folder / "out.wav").getFullPathName(),
                                "--preset", "fuzz pedal" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto summary = run.output.trim();
    // Forbids '#' along with line breaks, since a progress bar redrawn on one line would not be
    // caught by looking for a newline.
    EXPECT_FALSE (summary.containsAnyOf ("\r\n#")) << "a single line and no progress bar:\n" << run.output;
    // The minus sign in "peak in -" is part of the check: a peak of 0.5 is about -6 dB, and the
    // peak after the preset must lie below full scale as well.
    for (const auto* mention : { "1.00 s", "\"Fuzz Pedal\"", "peak in -", "peak out -", "realtime" })
        EXPECT_TRUE (summary.contains (mention)) << "should mention " << mention << ": " << summary;
}

TEST (RenderCommand, AnInterruptedRenderLeavesTheOldOutputAlone)
{
    TemporaryFolder folder;
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (2, 20000, rate), rate, 16));
    (folder / "out.wav").replaceWithText ("an older render");

    // Filled in by hand and passed straight to renderFile, because the command line offers no way
    // to stop at a chosen block. Fields not set here keep their defaults.
    tolva::cli::RenderJob job;
    job.input = folder / "in.wav";
    job.output = folder / "out.wav";
    job.blockSize = 1000;

    int calls = 0;
    tolva::cli::RenderReport report;
    // The callback returns true to go on and false to stop. Calls 1 to 4 return true and the fifth
    // returns false, well before the end, as 20000 frames in blocks of 1000 make at least 20
    // blocks. A count of 5 also shows the callback is not called again after it said stop.
    const auto result = tolva::cli::renderFile (job, report, [&] (double) { return ++calls < 5; });

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (report.interrupted);
    EXPECT_EQ (calls, 5) << "the render stops at the block where it was told to";
    // The old content is plain text, so any audio written over it would show. Together with the
    // listing below, this requires the new file to be built under another name and removed when
    // the render stops.
    EXPECT_EQ ((folder / "out.wav").loadFileAsString(), "an older render");
    EXPECT_EQ (folder.fileNames(), (juce::StringArray { "in.wav", "out.wav" })) << "no temporary file left";
}

// A hot preset drives past full scale. The default keeps IN's depth, so the integer file clips and
// the summary says so and names the way out; --float keeps every peak, and below full scale both
// files hold the same audio to within the integer file's rounding.
TEST (RenderCommand, FloatOutputKeepsWhatAnIntegerFileClips)
{
    TemporaryFolder folder;
    const auto in = folder / "in.wav";
    ASSERT_TRUE (writeAudio (in, testSignal (2, 22050, rate, 0.9f), rate, 24));

    struct Case { const char* name; bool useFloat; bool floatOut; int bits; bool clips; const char* what; };
    // The file names tie this table to the comparison after the loop, which opens "fixed.wav" and
    // "float.wav" by name. Both rows use the same input and settings, so --float is the one
    // difference between the two renders.
    const Case cases[] = {
        { "fixed.wav", false, false, 24, true, "the default keeps 24 bits, clips and names --float" },
        { "float.wav", true, true, 32, false, "--float writes 32-bit float and keeps the peaks" },
    };

    for (const auto& c : cases)
    {
        // +6 dB is a gain of about 2, which takes the preset's output beyond full scale. Without
        // peaks above 1.0 neither the clipping message nor the float file would have anything to
        // show.
        juce::StringArray arguments { "render", in.getFullPathName(), (folder / c.name).getFullPathName(), "--preset", "Deep Fry",
                                      "--set", "output=+6 dB" };
        if (c.useFloat)
            arguments.add ("--float");

        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.what << ": " << run.output;
        EXPECT_EQ (run.output.contains ("clipped"), c.clips) << c.what << ": " << run.output;
        // The option is looked for in the output text, not in the arguments: it is offered as the
        // remedy when something clipped and must not be mentioned when nothing did.
        EXPECT_EQ (run.output.contains ("--float"), c.clips) << c.what << ": " << run.output;

        const auto output = readAudio (folder / c.name);
        EXPECT_EQ (output.floatingPoint, c.floatOut) << c.what;
        EXPECT_EQ (output.bitsPerSample, c.bits) << c.what;
        // Reads as "the file has samples above 1.0 exactly when it is the float one". An integer
        // file cannot hold such values, so there the magnitude must stay at or below 1.0.
        EXPECT_EQ (output.samples.getMagnitude (0, output.samples.getNumSamples()) > 1.0f, c.floatOut) << c.what;
    }

    const auto fixed = readAudio (folder / "fixed.wav"), floating = readAudio (folder / "float.wav");
    ASSERT_EQ (fixed.samples.getNumSamples(), floating.samples.getNumSamples());
    int differences = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < fixed.samples.getNumSamples(); ++i)
        {
            // Clamping the float sample repeats what the integer file did to it: 1.3 becomes 1.0,
            // while 0.4 stays as it is.
            const auto wide = juce::jlimit (-1.0f, 1.0f, floating.samples.getSample (ch, i));
            // 1/8388608 is 2^-23, one step of a 24-bit sample. The largest positive 24-bit value
            // is one step below 1.0, so a clipped peak differs by exactly that much and passes
            // because the test is "greater than". Counting gives one failure message instead of
            // thousands.
            differences += std::abs (fixed.samples.getSample (ch, i) - wide) > 1.0f / 8388608.0f ? 1 : 0;
        }
    EXPECT_EQ (differences, 0) << "the two files differ by more than the 24-bit rounding";
}

// The output's size is known before the render starts, so a folder without room for it (and a
// margin) is refused at once, naming both figures, and nothing is written. When the free space
// cannot be told, the render goes ahead.
TEST (RenderCommand, RefusesAnOutputItsFolderHasNoRoomFor)
{
    TemporaryFolder folder;
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (2, 88200, rate), rate, 24));    // 529 KB of samples

    struct Case { juce::int64 bytesFree; bool renders; const char* freeText; const char* what; };
    // The samples take 88200 x 2 x 3 = 529200 bytes, about 0.5 MB, and the message must ask for
    // 1.5 MB with the margin. So 1 << 20 bytes (1.0 MB) is refused although the samples alone
    // would fit, and 8 << 20 is enough. -1 stands for "unknown".
    const Case cases[] = {
        { 1000, false, "1000 bytes free", "a nearly full disk" },
        { 1 << 20, false, "1.0 MB free", "room for the samples, not for the margin" },
        { 8 << 20, true, "", "room enough" },
        { -1, true, "", "free space unknown" },
    };

    for (const auto& c : cases)
    {
        tolva::cli::RenderJob job;
        job.input = folder / "in.wav";
        job.output = folder / "out.wav";
        // Replaces the real disk query, so the outcome does not depend on the machine. The lambda
        // holds c and folder by reference, which is fine because job ends with the loop pass. The
        // check inside is an EXPECT, as ASSERT returns without a value and would not compile in a
        // lambda that returns one.
        job.freeSpace = [&] (const juce::File& where)
        {
            EXPECT_EQ (where, folder.folder) << c.what << ": the folder OUT goes to is the one asked";
            return c.bytesFree;
        };

        tolva::cli::RenderReport report;
        // Passes no progress callback, so a render may also run without one and is then not
        // interrupted.
        const auto result = tolva::cli::renderFile (job, report, nullptr);
        EXPECT_EQ (result.wasOk(), c.renders) << c.what << ": " << result.getErrorMessage();
        EXPECT_EQ (job.output.existsAsFile(), c.renders) << c.what;

        if (! c.renders)
        {
            const auto message = result.getErrorMessage();
            for (const auto* mention : { "not enough free space", "needs 1.5", "MB with its margin", c.freeText })
                EXPECT_TRUE (message.contains (mention)) << c.what << ": should mention " << mention << ", got " << message;
            EXPECT_TRUE (message.contains (folder.folder.getFullPathName())) << c.what << ": " << message;
        }

        // The rows that render leave an out.wav behind. It goes before the listing, so the same
        // expected list serves both outcomes and the next row starts without an output. For the
        // refused rows there is nothing to delete.
        job.output.deleteFile();
        EXPECT_EQ (folder.fileNames(), juce::StringArray { "in.wav" }) << c.what << ": no temporary file left";
    }
}
