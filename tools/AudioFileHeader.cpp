// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioFileHeader.h"

#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace tolva::cli
{
namespace
{
    /** Reads fixed-size fields at any position; a field past the end of the file reads as zero. */
    class FieldReader
    {
    public:
        explicit FieldReader (const juce::File& file) : stream (file) {}

        bool opened() const { return stream.openedOk(); }
        juce::int64 size() { return stream.getTotalLength(); }

        // The buffer is cleared first, so a failed or short read leaves zeros where no bytes
        // arrived. The field helpers below ignore the result and rely on that.
        bool read (juce::int64 position, void* destination, int numBytes)
        {
            std::memset (destination, 0, (size_t) numBytes);
            return stream.setPosition (position) && stream.read (destination, numBytes) == numBytes;
        }

        // Compared with all four characters, so the space in "fmt " counts. Past the end of the
        // file the tag matches none of the names looked for.
        juce::String tag (juce::int64 position)
        {
            char text[4];
            read (position, text, 4);
            return juce::String (text, 4);
        }

        juce::uint32 u32le (juce::int64 position) { juce::uint8 b[4]; read (position, b, 4); return juce::ByteOrder::littleEndianInt (b); }
        juce::uint32 u32be (juce::int64 position) { juce::uint8 b[4]; read (position, b, 4); return juce::ByteOrder::bigEndianInt (b); }
        juce::uint16 u16le (juce::int64 position) { juce::uint8 b[2]; read (position, b, 2); return juce::ByteOrder::littleEndianShort (b); }
        juce::uint16 u16be (juce::int64 position) { juce::uint8 b[2]; read (position, b, 2); return juce::ByteOrder::bigEndianShort (b); }
        juce::int64 i64le (juce::int64 position) { juce::uint8 b[8]; read (position, b, 8); return (juce::int64) juce::ByteOrder::littleEndianInt64 (b); }

        /** The 80-bit extended float AIFF stores its rate in. */
        double extended (juce::int64 position)
        {
            juce::uint8 b[10];
            read (position, b, 10);
            // The mantissa carries its leading 1 explicitly, so the value is mantissa *
            // 2^(exponent - 63). For 48000 Hz the stored exponent is 16398, which gives 15, and
            // the mantissa is 48000 * 2^48; scaling by 2^(15 - 63) gives 48000. A field of zeros
            // gives 0, a rate checkRenderable refuses.
            const int exponent = ((b[0] & 0x7f) << 8 | b[1]) - 16383;
            const auto mantissa = juce::ByteOrder::bigEndianInt64 (b + 2);
            const auto value = std::ldexp ((double) mantissa, exponent - 63);
            return (b[0] & 0x80) != 0 ? -value : value;
        }

    private:
        juce::FileInputStream stream;
    };

    bool isIntegerDepth (int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

    juce::String depthText (int bits, bool floatingPoint)
    {
        return juce::String (bits) + "-bit " + (floatingPoint ? "float" : "integer");
    }

    // Needs the channel count, depth, dataStart and claimedFrames to be set. It lowers the claim
    // to the whole frames the file really contains, so a truncated recording can still be rendered
    // as far as it goes.
    void countFrames (AudioFileHeader& header, juce::int64 dataBytes, juce::int64 fileSize)
    {
        const auto frameSize = header.bytesPerFrame();
        if (frameSize <= 0 || ! header.hasDataChunk)
            return;

        // With 4-byte frames, audio from byte 44 and a claim of 4000 bytes, a file of 1044 bytes
        // holds 1000 of them: 250 frames instead of 1000. A negative claim, or a start beyond the
        // end of the file, gives zero.
        const auto bytesThere = juce::jlimit ((juce::int64) 0, std::max ((juce::int64) 0, dataBytes), fileSize - header.dataStart);
        header.framesHeld = std::min (header.claimedFrames, bytesThere / frameSize);
    }

    // The framework's reader is handed only this much of the file. Its parser walks every chunk
    // it can see, and some of its loops stop only at a chunk's claimed end: a metadata chunk after
    // the audio that claims gigabytes would keep it stepping through nothing for hours. Every
    // chunk before the audio (and before the format chunk) ends inside the file, or the walk
    // would not have reached them.
    void limitReading (AudioFileHeader& header, juce::int64 formatEnd, juce::int64 fileSize)
    {
        const auto audioEnd = header.dataStart + header.framesHeld * std::max (0, header.bytesPerFrame());
        // formatEnd matters when the format chunk follows the audio. It comes from a claimed
        // length, hence the limit to the file's size.
        header.bytesToRead = juce::jlimit ((juce::int64) 0, fileSize, std::max (formatEnd, audioEnd));
    }

    void readWav (FieldReader& in, AudioFileHeader& header, bool rf64)
    {
        const auto fileSize = in.size();
        // The size at byte 4 does not count the 8 bytes before its end. The first chunk starts at
        // 12, after "WAVE".
        juce::int64 end = 8 + (juce::int64) in.u32le (4), position = 12, rf64DataSize = 0;

        // RF64 keeps its true sizes in a "ds64" chunk that must come first.
        if (rf64)
        {
            // The fields of "ds64" take 28 bytes. Returning here leaves hasFormatChunk unset, so
            // checkRenderable calls the file broken.
            const auto length = in.u32le (16);
            if (in.tag (12) != "ds64" || length < 28)
                return;
            end = 8 + in.i64le (20);
            rf64DataSize = in.i64le (28);
            // The chunk's body starts at 20 and an odd length has a padding byte: a length of 28
            // leads to position 48.
            position = 20 + length + (length & 1);
        }

        juce::int64 dataBytes = 0, formatEnd = 0;
        int byteRate = 0;

        // A chunk header takes 8 bytes. The walk ends at the claimed end or at the real one,
        // whichever comes first, and it does not stop at the audio, as the format chunk may come
        // later.
        while (position + 8 <= std::min (end, fileSize))
        {
            const auto type = in.tag (position);
            auto length = (juce::int64) in.u32le (position + 4);
            const auto body = position + 8;

            if (type == "fmt ")
            {
                header.hasFormatChunk = true;
                formatEnd = body + length;
                const auto tag = in.u16le (body);
                header.numChannels = in.u16le (body + 2);
                const auto rate = in.u32le (body + 4);
                header.sampleRate = (double) rate;
                byteRate = (int) in.u32le (body + 8);
                header.bitsPerSample = in.u16le (body + 14);

                // The reader's own rule for headers that give a container size instead of a depth, in its
                // own unsigned steps. A rate beyond the int range reads as negative there, and is refused.
                if (header.bitsPerSample > 64 && rate != 0 && rate <= (juce::uint32) std::numeric_limits<int>::max()
                    && header.numChannels != 0)
                {
                    // For stereo at 48000 Hz with a byte rate of 288000 this is 6 bytes per frame,
                    // and the depth becomes 8 * 6 / 2 = 24 bits. The conditions above keep both
                    // divisors from being zero.
                    const auto bytesPerFrame = (juce::uint32) (byteRate / (int) rate);
                    header.bitsPerSample = (int) (8u * bytesPerFrame / (juce::uint32) header.numChannels);
                }

                // Tag 0xfffe marks the extensible form, whose real format code opens the
                // sub-format field at byte 24 of the body. A chunk too short to hold that field
                // gets kind 0, which is not decodable.
                auto kind = (juce::uint32) tag;
                if (tag == 0xfffe)
                    kind = length >= 40 ? in.u32le (body + 24) : 0;

                header.floatingPoint = kind == 3;
                // Kind 1 is integer PCM and kind 3 is float. A 64-bit float file is therefore
                // described correctly in `encoding` but is not decodable.
                header.decodable = kind == 1 ? isIntegerDepth (header.bitsPerSample)
                                             : kind == 3 && header.bitsPerSample == 32;
                header.encoding = kind == 1 || kind == 3 ? depthText (header.bitsPerSample, header.floatingPoint)
                                                         : "compressed audio (format 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4) + ")";
            }
            else if (type == "data")
            {
                header.hasDataChunk = true;
                header.dataStart = body;
                // An RF64 file keeps the real data size in "ds64", as the chunk's own 32-bit
                // length cannot hold it. If that size is zero, the walk still steps on by the
                // chunk's own length.
                dataBytes = rf64 ? rf64DataSize : length;
                if (rf64 && rf64DataSize > 0)
                    length = rf64DataSize;
            }

            position = body + length + (length & 1);
        }

        const auto frameSize = header.bytesPerFrame();
        // The frame count is derived from the data size: 96000 bytes of 4-byte frames claim 24000.
        // This waits until after the walk because "fmt " and "data" may come in either order, and
        // countFrames needs the result.
        header.claimedFrames = frameSize > 0 && header.hasDataChunk ? std::max ((juce::int64) 0, dataBytes) / frameSize : 0;
        countFrames (header, dataBytes, fileSize);
        limitReading (header, formatEnd, fileSize);
    }

    // The same walk as readWav with big-endian fields. The claimed frame count is stored in "COMM"
    // itself, so it need not be worked out from the data size.
    void readAiff (FieldReader& in, AudioFileHeader& header)
    {
        const auto fileSize = in.size();
        const juce::int64 end = 8 + (juce::int64) in.u32be (4);
        juce::int64 position = 12, dataBytes = 0, formatEnd = 0;

        while (position + 8 <= std::min (end, fileSize))
        {
            const auto type = in.tag (position);
            const auto length = (juce::int64) in.u32be (position + 4);
            const auto body = position + 8;

            if (type == "COMM")
            {
                header.hasFormatChunk = true;
                formatEnd = body + length;
                header.numChannels = in.u16be (body);
                header.claimedFrames = in.u32be (body + 2);
                // The depth is a signed field, so a broken header can make it negative;
                // countFrames and limitReading both guard against the frame size that follows from
                // it.
                header.bitsPerSample = (juce::int16) in.u16be (body + 6);
                header.sampleRate = in.extended (body + 8);

                // Plain AIFF is big-endian integer; AIFC names its encoding after the rate.
                const auto compression = length > 18 ? in.tag (body + 18) : juce::String ("NONE");
                const bool integer = compression == "NONE" || compression == "twos" || compression == "sowt";
                header.floatingPoint = compression == "fl32" || compression == "FL32";
                header.decodable = integer ? isIntegerDepth (header.bitsPerSample)
                                           : header.floatingPoint && header.bitsPerSample == 32;
                header.encoding = integer || header.floatingPoint ? depthText (header.bitsPerSample, header.floatingPoint)
                                                                  : "compressed audio ('" + compression + "')";
            }
            else if (type == "SSND")
            {
                header.hasDataChunk = true;
                const auto offset = (juce::int64) in.u32be (body);
                // The body opens with two 4-byte fields, offset and block size, and the audio
                // starts `offset` bytes after them. With a length of 4008 and offset 0, 4000 bytes
                // are audio. An offset larger than the chunk makes dataBytes negative, which
                // countFrames treats as none.
                header.dataStart = body + 8 + offset;
                dataBytes = length - 8 - offset;
            }

            // Chunks start on even positions.
            const auto chunkEnd = body + length;
            position = chunkEnd + (chunkEnd & 1);
        }

        countFrames (header, dataBytes, fileSize);
        limitReading (header, formatEnd, fileSize);
    }
}

// stat follows symbolic links, so a link to a regular file passes; a missing file, a folder or a
// pipe does not.
bool isRegularFile (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

AudioFileHeader readAudioFileHeader (const juce::File& file)
{
    // Returned unfilled when the file cannot be opened or recognised. Its empty format is what
    // checkRenderable takes as "not an audio file".
    AudioFileHeader header;

    // Opening a pipe waits until something writes to it.
    if (! isRegularFile (file))
        return header;

    FieldReader in (file);
    if (! in.opened())
        return header;

    const auto first = in.tag (0), kind = in.tag (8);
    if ((first == "RIFF" || first == "RF64") && kind == "WAVE")
    {
        header.format = "WAV";
        readWav (in, header, first == "RF64");
    }
    else if (first == "FORM" && (kind == "AIFF" || kind == "AIFC"))
    {
        header.format = "AIFF";
        readAiff (in, header);
    }

    return header;
}

// The order matters: each message relies on the checks before it. The format is known before it is
// named, and the sample rate is above zero before it divides the claimed frames.
juce::Result checkRenderable (const AudioFileHeader& header, const juce::File& file)
{
    const auto name = file.getFullPathName();

    if (header.format.isEmpty())
        return juce::Result::fail (name + " is not an audio file tolva can read (it reads WAV and AIFF)");
    if (! header.hasFormatChunk)
        return juce::Result::fail (name + " is a broken " + header.format + " file: it has no format chunk");
    if (header.numChannels == 0)
        return juce::Result::fail (name + " has no audio channels");
    if (header.numChannels > 2)
        return juce::Result::fail (name + " has " + juce::String (header.numChannels)
                                   + " channels; tolva renders mono or stereo files only");
    // Written as a negated range so that NaN is refused too. The message rounds the rate to an
    // integer only below 1.0e15, since llround has no defined result for NaN or for values too
    // large for its type.
    if (! (header.sampleRate > 0.0 && header.sampleRate <= maximumSampleRate))
        return juce::Result::fail (name + (std::abs (header.sampleRate) < 1.0e15
                                               ? " has a sample rate of " + juce::String ((juce::int64) std::llround (header.sampleRate)) + " Hz"
                                               : juce::String (" has an absurd sample rate"))
                                   + "; tolva renders rates above 0 Hz up to 1 MHz");
    if (! header.decodable)
        return juce::Result::fail (name + " stores its samples as " + header.encoding
                                   + ", which tolva cannot decode (it reads 8, 16, 24 and 32-bit integer and 32-bit float)");
    if (! header.hasDataChunk)
        return juce::Result::fail (name + " is a broken " + header.format + " file: tolva finds no audio chunk in it");
    // A claim without frames points to a file cut off before its audio, so the message adds the
    // length the header promised.
    if (header.framesHeld <= 0)
        return juce::Result::fail (name + " holds no audio frames"
                                   + (header.claimedFrames > 0 ? " (its header claims "
                                                                     + formatDuration ((double) header.claimedFrames / header.sampleRate) + ")"
                                                               : juce::String()));
    return juce::Result::ok();
}

juce::String formatDuration (double seconds)
{
    // A header can claim any length at any rate; a tiny rate makes the figure too large for any count.
    if (! (seconds < 1.0e12))
        return "an absurd length";

    // Parts are cut off, not rounded: 3725 seconds are 62 whole minutes, shown as "1 h 2 min".
    if (seconds >= 3600.0)
    {
        const auto minutes = (juce::int64) (seconds / 60.0);
        return juce::String (minutes / 60) + " h " + juce::String (minutes % 60) + " min";
    }
    if (seconds >= 60.0)
    {
        // 125.9 seconds become "2 min 5 s".
        const auto whole = (juce::int64) seconds;
        return juce::String (whole / 60) + " min " + juce::String (whole % 60) + " s";
    }
    // Rounded to two decimals, so 59.999 shows as "60.00 s" and not as a minute.
    return juce::String (seconds, 2) + " s";
}
}
