// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace juce
{
/** Lets GoogleTest show file lists in its messages. */
inline void PrintTo (const StringArray& strings, std::ostream* stream)
{
    *stream << "{ " << strings.joinIntoString (", ") << " }";
}
}

namespace tolva::test
{
/** What one run of the built tool gave: its exit code and everything it printed (both streams). */
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

/** Runs the built `tolva` with the arguments and waits for it. Its stderr is a pipe, not a
    terminal, so the tool must not draw a progress bar. The exit code is the one a shell shows: a
    tool ended by a signal (a crash too) gives 128 plus the signal, never 0. */
inline ToolRun runTool (const juce::StringArray& arguments)
{
    // The framework reads only a normal exit's status and calls any other 0; a shell in between
    // turns a death by a signal into an exit with 128 plus the signal.
    juce::StringArray command { "/bin/sh", "-c", "\"$0\" \"$@\"", TOLVA_TOOL_PATH };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " TOLVA_TOOL_PATH };

    ToolRun run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

/** Runs the built `tolva` on a pseudo-terminal, as a user at a shell would, and returns what the
    terminal showed (stdout and stderr together, carriage returns and all) and its exit status as
    the shell shows it. With `pressCtrlCAfter`, Ctrl-C is typed once the terminal shows that text. */
inline ToolRun runToolOnTerminal (const juce::StringArray& arguments, const char* pressCtrlCAfter = nullptr)
{
    std::vector<std::string> strings { TOLVA_TOOL_PATH };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : strings)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    int terminal = -1;
    const auto child = ::forkpty (&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return { -1, "forkpty failed" };
    if (child == 0)
    {
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    ToolRun run;
    std::string shown;
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read (terminal, buffer, sizeof (buffer));
        if (got > 0)
        {
            shown.append (buffer, (size_t) got);
            if (pressCtrlCAfter != nullptr && shown.find (pressCtrlCAfter) != std::string::npos)
            {
                const char ctrlC = 3;    // the terminal turns it into SIGINT for the tool
                if (::write (terminal, &ctrlC, 1) == 1)
                    pressCtrlCAfter = nullptr;
            }
        }
        else if (! (got < 0 && errno == EINTR))
            break;    // EIO once the tool has exited and closed its side
    }
    ::close (terminal);

    int status = 0;
    ::waitpid (child, &status, 0);
    // As a shell shows it: 128 + the signal's number for a tool that a signal ended.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;
    run.output = juce::String::fromUTF8 (shown.data(), (int) shown.size());
    return run;
}

/** A file's bytes. */
inline juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** Where the body of the first chunk with this tag starts (just past its tag and size). */
inline size_t chunkBody (const juce::MemoryBlock& bytes, const char* tag)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, tag, 4) == 0)
            return i + 8;
    ADD_FAILURE() << "no " << tag << " chunk";
    return 0;
}

/** Writes the lowest numBytes bytes of a value, least significant first (WAV) or last (AIFF). */
inline void putInteger (juce::MemoryBlock& bytes, size_t position, juce::uint32 value, int numBytes, bool bigEndian)
{
    for (int i = 0; i < numBytes; ++i)
        bytes[position + (size_t) i] = (char) ((value >> (8 * (bigEndian ? numBytes - 1 - i : i))) & 0xff);
}

/** A decoded audio file. */
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::String format;
};

/** Writes a WAV or AIFF file (chosen by the extension) with the framework's writers. */
inline bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

/** Reads any file the framework's basic formats read; an empty result (no channels) on failure. */
inline Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    Audio audio;
    if (reader == nullptr)
        return audio;

    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.floatingPoint = reader->usesFloatingPointData;
    audio.format = reader->getFormatName();
    return audio;
}

/** A busy test signal: a loud sine per channel (different pitches) with noise on top, so every
    bit of every sample matters, peaking at `peak`. */
inline juce::AudioBuffer<float> testSignal (int numChannels, int numSamples, double sampleRate, float peak = 0.9f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (42);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * (220.0 * (c + 1)) * i / sampleRate;
            const auto noise = random.nextFloat() * 2.0f - 1.0f;
            buffer.setSample (c, i, peak * (0.85f * (float) std::sin (phase) + 0.15f * noise));
        }

    return buffer;
}

/** Counts the samples where two buffers differ; a buffer of another shape counts as all different. */
inline int countDifferences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::max (a.getNumSamples(), b.getNumSamples()) * std::max (1, a.getNumChannels());

    int differences = 0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            differences += a.getSample (c, i) != b.getSample (c, i) ? 1 : 0;
    return differences;
}
}
