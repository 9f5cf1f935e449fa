// SPDX-License-Identifier: GPL-3.0-or-later
// Files whose headers lie or make no sense, made here from good files with a few bytes replaced.
#include "AudioFileHeader.h"
#include "RenderCommand.h"
#include "ToolTestSupport.h"

using namespace tolva::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int frames = 2205;    // 0.05 s

/** A byte change made to a good file: a field at an offset from a chunk's body, or (with
    `appended`) a chunk of that tag added after the audio whose size field claims `value` bytes. */
struct Patch
{
    const char* chunk;
    int offset, numBytes;
    juce::int64 value;    // -1: the field's own value plus `delta`
    int delta = 0;
    bool appended = false;
};

juce::MemoryBlock patched (juce::MemoryBlock bytes, const Patch& patch, bool bigEndian)
{
    if (patch.chunk == nullptr)
        return bytes;

    if (patch.appended)
    {
        // A list of cue labels ("adtl") is what the framework's reader walks label by label.
        bytes.append (patch.chunk, 4);
        const auto sizeField = bytes.getSize();
        bytes.append ("....adtl", 8);
        putInteger (bytes, sizeField, (juce::uint32) patch.value, 4, bigEndian);
        putInteger (bytes, 4, (juce::uint32) bytes.getSize() - 8, 4, bigEndian);    // the RIFF or FORM size
        return bytes;
    }
    const auto position = chunkBody (bytes, patch.chunk) + (size_t) patch.offset;

    juce::uint32 value = (juce::uint32) patch.value;
    if (patch.value < 0)
    {
        value = 0;
        for (int i = 0; i < patch.numBytes; ++i)
        {
            const auto byte = (juce::uint8) bytes[position + (size_t) (bigEndian ? i : patch.numBytes - 1 - i)];
            value = (value << 8) | byte;
        }
        value = (juce::uint32) ((juce::int64) value + patch.delta);
    }

    putInteger (bytes, position, value, patch.numBytes, bigEndian);
    return bytes;
}
}

// Each row replaces one field of a good file and names what tolva must do with it: render the
// frames that are really there (saying so when the header claims more), or refuse in one line
// without writing anything. With bypass on, what is rendered must be IN's own first frames.
TEST (AudioFileHeader, LyingAndBrokenHeadersRenderWhatIsThereOrAreRefused)
{
    TemporaryFolder folder;
    struct Source { const char* name; int channels, bits; };
    const Source sources[] = { { "int16.wav", 2, 16 }, { "float.wav", 2, 32 }, { "int24.aiff", 2, 24 } };
    for (const auto& source : sources)
        ASSERT_TRUE (writeAudio (folder / source.name, testSignal (source.channels, frames, rate, 0.5f), rate, source.bits));

    // WAV fields sit in "fmt " (channels at 2, rate at 4, bits at 14) and "data" (its size at -4);
    // AIFF's in "COMM" (frames at 2, bits at 6) and "SSND" (its size at -4).
    enum Outcome { rendered, renderedWithWarning, refused };
    struct Case
    {
        const char* source;
        Patch patch;
        Outcome outcome;
        int framesOut;                 // rendered: the length of the output
        juce::StringArray mentions;    // in what the tool prints
        const char* what;
        Patch also {};                 // a second field changed, for faults that take two
    };
    const Case cases[] = {
        { "int16.wav", { "data", -4, 4, 0xFFFFFFFF }, renderedWithWarning, frames,
          { "header claims 6 h 45 min", "the file holds 0.05 s", "2205 of 1073741823 frames", "rendering what is there" },
          "data size 0xFFFFFFFF" },
        { "int16.wav", { "data", -4, 4, 0x7FFFFFFF }, renderedWithWarning, frames, { "header claims 3 h 22 min", "the file holds 0.05 s" },
          "data size 0x7FFFFFFF" },
        { "float.wav", { "data", -4, 4, 0xFFFFFFFF }, renderedWithWarning, frames, { "header claims 3 h 22 min", "2205 of 536870911 frames" },
          "float WAV, data size 0xFFFFFFFF" },
        { "int16.wav", { "data", -4, 4, -1, 4 }, renderedWithWarning, frames, { "2205 of 2206 frames", "rendering what is there" },
          "data size one frame larger than the file" },
        { "int16.wav", { "data", -4, 4, -1, 1 }, rendered, frames, {}, "data size one byte more, not a multiple of the frame" },
        { "int16.wav", { "data", -4, 4, -1, -1 }, rendered, frames - 1, {},
          "data size one byte less: the whole frames it claims" },
        { "int16.wav", { "LIST", 0, 4, 0xFFFFFFF0, 0, true }, rendered, frames, {},
          "a list of labels after the audio that claims 4 GB (the reader would walk it for hours)" },
        { "int16.wav", { "data", -4, 4, 0 }, refused, 0, { "holds no audio frames" }, "no audio frames" },
        { "int16.wav", { "fmt ", -8, 4, 0x61746164 /* "data" */ }, refused, 0, { "no format chunk" }, "no format chunk" },
        { "int16.wav", { "fmt ", 2, 2, 0 }, refused, 0, { "no audio channels" }, "zero channels" },
        { "int16.wav", { "fmt ", 2, 2, 3 }, refused, 0, { "3 channels", "mono or stereo" }, "three channels" },
        { "int16.wav", { "fmt ", 4, 4, 0 }, refused, 0, { "sample rate of 0 Hz", "1 MHz" }, "rate 0" },
        { "int16.wav", { "fmt ", 4, 4, 2000000 }, refused, 0, { "sample rate of 2000000 Hz", "1 MHz" }, "rate 2 MHz" },
        { "int16.wav", { "fmt ", 14, 2, 0 }, refused, 0, { "0-bit integer", "cannot decode" }, "bits per sample 0" },
        { "int16.wav", { "fmt ", 14, 2, 7 }, refused, 0, { "7-bit integer", "cannot decode" }, "bits per sample 7" },
        { "int16.wav", { "fmt ", 0, 2, 0x55 }, refused, 0, { "compressed audio (format 0x0055)", "cannot decode" },
          "a compressed format" },
        { "float.wav", { "fmt ", 14, 2, 16 }, refused, 0, { "16-bit float", "cannot decode" }, "16-bit float" },
        { "int24.aiff", { "COMM", 2, 4, 0xFFFFFFFF }, renderedWithWarning, frames, { "header claims 27 h 3 min", "2205 of 4294967295 frames" },
          "AIFF frame count 0xFFFFFFFF" },
        { "int24.aiff", { "COMM", 2, 4, 0x7FFFFFFF }, renderedWithWarning, frames, { "header claims 13 h 31 min", "the file holds 0.05 s" },
          "AIFF frame count 0x7FFFFFFF" },
        { "int24.aiff", { "SSND", -4, 4, 0x7FFFFFFF }, rendered, frames, {}, "AIFF sound chunk larger than the file" },
        { "int24.aiff", { "COMM", 6, 2, 7 }, refused, 0, { "7-bit integer", "cannot decode" }, "AIFF bits per sample 7" },
        { "int24.aiff", { "COMM", 0, 2, 0 }, refused, 0, { "no audio channels" }, "AIFF zero channels" },
        { "int16.wav", { "fmt ", 4, 4, 0xFFFFFFFF }, refused, 0, { "sample rate of 4294967295 Hz", "1 MHz" },
          "rate 0xFFFFFFFF with a container size for a depth", { "fmt ", 14, 2, 0xFFFF } },
        { "int24.aiff", { "SSND", -4, 4, 8 }, refused, 0, { "holds no audio frames (its header claims an absurd length)" },
          "AIFF rate of 2^-997 Hz and no frames: the claim is no number of hours", { "COMM", 8, 2, 0x3C1A } },
    };

    for (const auto& c : cases)
    {
        const auto source = folder / c.source;
        const auto in = folder / (juce::String ("crafted.") + source.getFileExtension().substring (1));
        const auto out = folder / "out.wav";
        const bool bigEndian = source.hasFileExtension ("aiff");
        const auto bytes = patched (patched (contentsOf (source), c.patch, bigEndian), c.also, bigEndian);
        ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize())) << c.what;
        const auto filesBefore = folder.fileNames();

        const auto run = runTool ({ "render", in.getFullPathName(), out.getFullPathName(), "--set", "bypass=on" });
        EXPECT_EQ (run.exitCode, c.outcome == refused ? 1 : 0) << c.what << ": " << run.output;
        for (const auto& mention : c.mentions)
            EXPECT_TRUE (run.output.contains (mention)) << c.what << ": should mention " << mention << ", got " << run.output;
        EXPECT_EQ (run.output.contains ("rendering what is there"), c.outcome == renderedWithWarning) << c.what << ": " << run.output;
        EXPECT_EQ (contentsOf (in), bytes) << c.what << ": IN must be untouched";

        if (c.outcome == refused)
        {
            EXPECT_FALSE (run.output.trim().containsChar ('\n')) << c.what << ": one line, got\n" << run.output;
            EXPECT_EQ (folder.fileNames(), filesBefore) << c.what << ": no output and no temporary file";
        }
        else
        {
            auto expected = filesBefore;
            expected.addIfNotAlreadyThere ("out.wav");
            expected.sort (false);
            EXPECT_EQ (folder.fileNames(), expected) << c.what << ": the output and no temporary file";

            const auto original = readAudio (source), output = readAudio (out);
            ASSERT_EQ (output.samples.getNumSamples(), c.framesOut) << c.what;
            ASSERT_EQ (output.samples.getNumChannels(), original.samples.getNumChannels()) << c.what;
            juce::AudioBuffer<float> head (original.samples.getNumChannels(), c.framesOut);
            for (int ch = 0; ch < head.getNumChannels(); ++ch)
                head.copyFrom (ch, 0, original.samples, ch, 0, c.framesOut);
            EXPECT_EQ (countDifferences (output.samples, head), 0) << c.what << ": the output is IN's own audio";
        }

        out.deleteFile();
        in.deleteFile();
    }
}

// A few hundred files from good ones with random bytes replaced, random fields set to the sizes a
// broken header likes best, or cut short. None may crash the render, none may be rendered longer
// than the file could hold, and nothing but a complete output may be left behind.
TEST (AudioFileHeader, MutatedFilesNeverRenderMoreThanTheyHold)
{
    TemporaryFolder folder;
    struct Source { const char* name; int channels, bits; };
    const Source sources[] = { { "a.wav", 2, 16 }, { "b.wav", 1, 24 }, { "c.wav", 2, 32 }, { "d.wav", 1, 8 },
                               { "e.aiff", 2, 16 }, { "f.aiff", 1, 24 } };
    std::vector<juce::MemoryBlock> goodFiles;
    for (const auto& source : sources)
    {
        ASSERT_TRUE (writeAudio (folder / source.name, testSignal (source.channels, 300, rate, 0.5f), rate, source.bits));
        goodFiles.push_back (contentsOf (folder / source.name));
        (folder / source.name).deleteFile();
    }

    juce::Random random (20261231);
    const juce::uint32 favourites[] = { 0, 1, 2, 3, 7, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x10000 };
    int rendered = 0, refused = 0;

    for (int n = 0; n < 300; ++n)
    {
        auto bytes = goodFiles[(size_t) random.nextInt ((int) goodFiles.size())];
        const bool aiff = static_cast<const char*> (bytes.getData())[0] == 'F';
        for (int edits = 1 + random.nextInt (3); --edits >= 0;)
        {
            const auto size = (int) bytes.getSize();
            // Mostly the header, where the lengths and the format live.
            const auto position = (size_t) (random.nextInt (4) == 0 ? random.nextInt (size - 4) : random.nextInt (std::min (size - 4, 80)));
            switch (random.nextInt (3))
            {
                case 0:  bytes[position] = (char) random.nextInt (256); break;
                case 1:
                {
                    const auto value = favourites[(size_t) random.nextInt ((int) std::size (favourites))];
                    putInteger (bytes, position, value, 4, aiff);
                    break;
                }
                default: bytes.setSize ((size_t) std::max (12, size - random.nextInt (size / 2)), false); break;
            }
        }

        const auto in = folder / (aiff ? "in.aiff" : "in.wav");
        ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize()));

        tolva::cli::RenderJob job;
        job.input = in;
        job.output = folder / "out.wav";
        tolva::cli::RenderReport report;
        const auto result = tolva::cli::renderFile (job, report, nullptr);
        const auto what = "mutation " + juce::String (n) + ": " + result.getErrorMessage();

        if (result.wasOk())
        {
            ++rendered;
            const auto output = readAudio (job.output);
            EXPECT_EQ ((juce::int64) output.samples.getNumSamples(), report.lengthInSamples) << what;
            EXPECT_LE ((juce::int64) output.samples.getNumSamples() * output.samples.getNumChannels(), (juce::int64) bytes.getSize())
                << what << ": more samples than the file has bytes";
        }
        else
        {
            ++refused;
            EXPECT_FALSE (job.output.exists()) << what;
        }

        EXPECT_LE (folder.fileNames().size(), 2) << what << ": a temporary file was left";
        job.output.deleteFile();
        in.deleteFile();
    }

    EXPECT_GT (rendered, 30) << "the mutations should leave many files renderable";
    EXPECT_GT (refused, 30) << "and break many";
}
