// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tolva::cli
{
/** What a WAV (RIFF or RF64) or AIFF (AIFF or AIFC) header says about its audio, read without
    trusting it, and how many frames the file really holds. The chunks are walked the way the
    framework's readers walk them (the last format and data chunks count), so both agree on where
    the samples start. */
struct AudioFileHeader
{
    juce::String format;            // "WAV" or "AIFF"; empty when the file is neither
    bool hasFormatChunk = false;    // "fmt " or "COMM"
    bool hasDataChunk = false;      // "data" or "SSND"
    int numChannels = 0;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    bool decodable = false;         // a sample format the readers decode: 8, 16, 24, 32-bit integer, 32-bit float
    juce::String encoding;          // how the samples are stored, in words: "16-bit integer", "7-bit integer", "compressed (format 0x0055)"
    juce::int64 dataStart = 0;      // where the first frame starts
    juce::int64 claimedFrames = 0;  // the length the header gives
    juce::int64 framesHeld = 0;     // the whole frames that are really there, at most claimedFrames
    juce::int64 bytesToRead = 0;    // the file up to its last frame held, or to the format chunk's end when that is later


    int bytesPerFrame() const noexcept { return numChannels * (bitsPerSample / 8); }
};

/** Reads the header of a file. Never fails: a file that is no WAV or AIFF gives an empty format.
    Takes at most one step per 8 bytes of the file, whatever its sizes claim. */
AudioFileHeader readAudioFileHeader (const juce::File& file);

/** Fails, in one line that names the file and the fault, for what tolva will not render: a file
    that is neither WAV nor AIFF or has no format chunk, no channels or more than two, a sample
    rate of 0 or above 1 MHz, samples it cannot decode, no audio chunk, no audio frames at all. */
juce::Result checkRenderable (const AudioFileHeader& header, const juce::File& file);

/** True for a file whose contents end: not a pipe, a device or a socket, whose opening or reading
    can wait for ever. A link counts as what it names. */
bool isRegularFile (const juce::File& file);

/** "0.05 s", "3 min 12 s", "6 h 2 min"; "an absurd length" from about 30,000 years on. */
juce::String formatDuration (double seconds);

constexpr double maximumSampleRate = 1.0e6;
}
