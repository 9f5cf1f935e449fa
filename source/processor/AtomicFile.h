// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tolva
{
/** Writes a file so that nobody ever sees half of it: everything goes into a temporary file in
    the target's own folder, which is renamed over the target only once it is complete. Until
    commit() succeeds the target (missing or an older good file) is left exactly as it was, and a
    temporary file that was never committed is deleted with this object.

    Replacing a file changes nothing but its contents: a symbolic link stays a link and the file
    it names is the one replaced, and the new file gets the old one's permissions (a private
    0600 file stays private, from the temporary file's first byte on). */
class AtomicFile
{
public:
    /** `names` picks the temporary file's name; a seeded one makes the names known in advance
        (tests plant files there), the default is seeded at random. */
    explicit AtomicFile (const juce::File& target, juce::Random names = juce::Random());
    ~AtomicFile();

    /** Creates the temporary file next to the file the target names, exclusively (never opening
        a file or link someone else put there). Fails, naming the reason, when the folder is
        missing or not writable or the target is a folder. */
    juce::Result open();

    /** The stream onto the temporary file; only valid between a successful open() and commit(). */
    juce::OutputStream& stream() noexcept;

    /** Why the last write failed, or ok. */
    juce::Result getStatus() const;

    /** Flushes the temporary file to disk, closes it, renames it over the target and syncs the
        folder, so the new name survives a power cut. On failure the temporary file is removed
        and the target is untouched. */
    juce::Result commit();

    /** Closes and removes the temporary file without touching the target; safe to call twice. */
    void discard();

    /** The file that is replaced: the target, or the file it names when it is a link. */
    const juce::File& getTarget() const noexcept { return destination; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

private:
    class DescriptorStream;

    juce::File target, destination, temporary;
    juce::Random names;
    std::unique_ptr<DescriptorStream> output;

    JUCE_DECLARE_NON_COPYABLE (AtomicFile)
};

/** open(), the caller's writer, commit(): the target is replaced only when the writer succeeds. */
juce::Result writeAtomically (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& write);

/** Makes a folder and whichever of its parents are missing, as for a file about to be written there.
    Another process making the same folders at the same moment is no failure: what counts is that
    the folder is there at the end. Fails, naming the reason, when it cannot be made (a file in the
    way, no permission, no space). */
juce::Result createFolder (const juce::File& folder);

/** Reads a whole file of at most maximumBytes into contents: a regular file only (a pipe, a device
    or a folder where the file should be is refused, never waited on), capped while it is read, so a
    file that grows meanwhile is refused too. On failure says why in a few words ("it is missing",
    "it is larger than 1 MiB (2.0 MiB)") and leaves contents unspecified. */
juce::Result readFileCapped (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& contents);

/** The file a chain of symbolic links ends at (the file itself when it is no link); a link
    whose target is missing names that missing file. */
juce::File resolveLinks (const juce::File& file);

/** A stream that forwards to another one it does not own, for writers that insist on owning
    their stream (the audio format writers delete theirs). */
class ForwardingOutputStream : public juce::OutputStream
{
public:
    explicit ForwardingOutputStream (juce::OutputStream& destination) noexcept : out (destination) {}

    void flush() override { out.flush(); }
    bool setPosition (juce::int64 position) override { return out.setPosition (position); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return out.write (data, numBytes); }

private:
    juce::OutputStream& out;
};
}
