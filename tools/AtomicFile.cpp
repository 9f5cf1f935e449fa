/*
 * Replaces a file in one step, so a failed write leaves the old content in place. open() creates a
 * temporary file beside the target, the caller writes to its stream, and commit() closes it and
 * renames it over the target. `temporary` names the file still to be cleaned up: discard() deletes
 * it after a failure or on destruction. writeAtomically runs these steps in order and stops at the
 * first that fails.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tolva::cli
{
namespace
{
    juce::String errnoText (int error)
    {
        return juce::String (std::strerror (error)).toLowerCase();
    }
}

AtomicFile::AtomicFile (const juce::File& targetFile) : target (targetFile) {}

AtomicFile::~AtomicFile()
{
    discard();
}

juce::Result AtomicFile::open()
{
    discard();

    const auto folder = target.getParentDirectory();
    if (target.isDirectory())
        return juce::Result::fail (target.getFullPathName() + " is a folder");
    if (! folder.isDirectory())
        return juce::Result::fail ("folder " + folder.getFullPathName() + " does not exist");
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        // Turned into text at once, since later calls may overwrite errno.
        const auto reason = errnoText (errno);
        return juce::Result::fail ("folder " + folder.getFullPathName() + " is not writable (" + reason + ")");
    }

    // Hidden and next to the target, so the final rename never crosses a file system.
    juce::Random random;
    do
        temporary = folder.getChildFile ("." + target.getFileName() + ".tolva-"
                                         + juce::String::toHexString (random.nextInt()) + ".tmp");
    while (temporary.exists());

    output = std::make_unique<juce::FileOutputStream> (temporary);
    if (output->failedToOpen())
    {
        const auto reason = output->getStatus().getErrorMessage();
        discard();
        return juce::Result::fail ("cannot create a file in " + folder.getFullPathName() + " (" + reason + ")");
    }

    return juce::Result::ok();
}

juce::Result AtomicFile::commit()
{
    if (output == nullptr)
        return juce::Result::fail ("nothing to write to " + target.getFullPathName());

    output->flush();
    // Read after the flush, so that errors in the last buffered bytes count, and before the stream
    // is destroyed.
    const auto status = output->getStatus();
    output.reset();

    if (status.failed())
    {
        discard();
        return juce::Result::fail ("writing " + target.getFullPathName() + " failed (" + status.getErrorMessage() + ")");
    }

    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto reason = errnoText (errno);
        discard();
        return juce::Result::fail ("cannot replace " + target.getFullPathName() + " (" + reason + ")");
    }

    // The name is cleared because the file is now the target and discard() must not look for it.
    temporary = juce::File();
    return juce::Result::ok();
}

void AtomicFile::discard()
{
    output.reset();

    if (temporary != juce::File())
        temporary.deleteFile();

    temporary = juce::File();
}

juce::Result writeAtomically (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& write)
{
    AtomicFile file (target);

    if (auto opened = file.open(); opened.failed())
        return opened;

    // On an early return the destructor removes the half-written temporary file.
    if (auto written = write (file.stream()); written.failed())
        return written;

    return file.commit();
}
}
