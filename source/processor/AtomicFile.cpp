// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva
{
namespace
{
    juce::String errnoText (int error)
    {
        return juce::String (std::strerror (error)).toLowerCase();
    }

    // Makes the folder's list of names durable: after a rename the new entry is on disk only
    // once the folder itself is synced. Some file systems cannot sync a folder; the rename has
    // happened either way, so that is no failure.
    void syncFolder (const juce::File& folder)
    {
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
}

/** A buffered stream onto a file descriptor it owns; remembers the first error. */
class AtomicFile::DescriptorStream : public juce::OutputStream
{
public:
    explicit DescriptorStream (int fd) : descriptor (fd) { buffer.reserve (capacity); }
    ~DescriptorStream() override { close(); }

    void flush() override { writeBuffer(); }

    bool setPosition (juce::int64 position) override
    {
        if (! writeBuffer())
            return false;
        if (::lseek (descriptor, (off_t) position, SEEK_SET) < 0)
            return fail (errno);
        filePosition = position;
        return true;
    }

    juce::int64 getPosition() override { return filePosition + (juce::int64) buffer.size(); }

    bool write (const void* data, size_t numBytes) override
    {
        if (status.failed())
            return false;

        if (buffer.size() + numBytes > capacity && ! writeBuffer())
            return false;

        if (numBytes >= capacity)
            return writeAll (static_cast<const char*> (data), numBytes);

        const auto* bytes = static_cast<const char*> (data);
        buffer.insert (buffer.end(), bytes, bytes + numBytes);
        return true;
    }

    /** Everything written so far reaches the disk, or the status says why not. */
    juce::Result sync()
    {
        if (writeBuffer() && ::fsync (descriptor) != 0)
            fail (errno);
        return status;
    }

    void close()
    {
        if (descriptor >= 0)
            ::close (descriptor);
        descriptor = -1;
    }

    juce::Result status = juce::Result::ok();

private:
    static constexpr size_t capacity = 1 << 16;

    bool fail (int error)
    {
        if (status.wasOk())
            status = juce::Result::fail (errnoText (error));
        return false;
    }

    bool writeBuffer()
    {
        if (status.failed())
            return false;
        const bool written = writeAll (buffer.data(), buffer.size());
        buffer.clear();
        return written;
    }

    bool writeAll (const char* data, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto done = ::write (descriptor, data, numBytes);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return fail (done < 0 ? errno : ENOSPC);
            data += done;
            numBytes -= (size_t) done;
            filePosition += done;
        }
        return true;
    }

    int descriptor;
    juce::int64 filePosition = 0;
    std::vector<char> buffer;
};

juce::Result createFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return juce::Result::ok();

    // The framework's createDirectory() fails when mkdir finds the name taken, which is what a
    // second instance saving its first preset at the same moment sees; here the folder being
    // there afterwards is what counts, whoever made it.
    const auto parent = folder.getParentDirectory();
    if (parent != folder)
        if (auto made = createFolder (parent); made.failed())
            return made;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) != 0)
    {
        const auto error = errno;
        if (! folder.isDirectory())
            return juce::Result::fail (error == EEXIST ? "a file stands at " + folder.getFullPathName() : errnoText (error));
    }

    return juce::Result::ok();
}

juce::File resolveLinks (const juce::File& file)
{
    // The same limit as the kernel's, so a loop of links ends.
    auto resolved = file;
    for (int depth = 0; depth < 40 && resolved.isSymbolicLink(); ++depth)
        resolved = resolved.getLinkedTarget();
    return resolved;
}

AtomicFile::AtomicFile (const juce::File& targetFile, juce::Random nameSource) : target (targetFile), names (nameSource) {}

AtomicFile::~AtomicFile()
{
    discard();
}

juce::Result AtomicFile::open()
{
    discard();

    destination = resolveLinks (target);
    const auto folder = destination.getParentDirectory();
    if (destination.isDirectory())
        return juce::Result::fail (target.getFullPathName() + " is a folder");

    // The rename would put a plain file where a device (/dev/null), a pipe or a socket was.
    struct stat existing {};
    const bool replacing = ::stat (destination.getFullPathName().toRawUTF8(), &existing) == 0;
    if (replacing && ! S_ISREG (existing.st_mode))
        return juce::Result::fail (target.getFullPathName() + " is a device, a pipe or a socket, not a file; tolva writes files");
    if (! folder.isDirectory())
        return juce::Result::fail ("folder " + folder.getFullPathName() + " does not exist");
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        const auto reason = errnoText (errno);
        return juce::Result::fail ("folder " + folder.getFullPathName() + " is not writable (" + reason + ")");
    }

    // The new file takes the old one's permissions. It is created with them (less whatever the
    // umask takes away), so it is never more open than the old file, then set to them exactly.
    const auto mode = replacing ? (mode_t) (existing.st_mode & 07777) : (mode_t) 0666;

    // Hidden and next to the file it replaces, so the final rename never crosses a file system.
    // O_EXCL: a name that exists (a file or a link someone planted) is never opened; another
    // name is tried instead.
    int fd = -1, error = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = folder.getChildFile ("." + destination.getFileName() + ".tolva-"
                                         + juce::String::toHexString (names.nextInt64()) + ".tmp");
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        error = errno;
        if (fd < 0 && error != EEXIST)
            break;
    }

    if (fd < 0)
    {
        temporary = juce::File();
        return juce::Result::fail ("cannot create a file in " + folder.getFullPathName() + " (" + errnoText (error) + ")");
    }

    output = std::make_unique<DescriptorStream> (fd);

    if (replacing && ::fchmod (fd, mode) != 0)
    {
        const auto reason = errnoText (errno);
        discard();
        return juce::Result::fail ("cannot give the new file the permissions of " + destination.getFullPathName()
                                   + " (" + reason + ")");
    }

    return juce::Result::ok();
}

juce::OutputStream& AtomicFile::stream() noexcept
{
    jassert (output != nullptr);
    return *output;
}

juce::Result AtomicFile::getStatus() const
{
    return output != nullptr ? output->status : juce::Result::ok();
}

juce::Result AtomicFile::commit()
{
    if (output == nullptr)
        return juce::Result::fail ("nothing to write to " + target.getFullPathName());

    const auto status = output->sync();
    output.reset();

    if (status.failed())
    {
        discard();
        return juce::Result::fail ("writing " + target.getFullPathName() + " failed (" + status.getErrorMessage() + ")");
    }

    if (std::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
    {
        const auto reason = errnoText (errno);
        discard();
        return juce::Result::fail ("cannot replace " + target.getFullPathName() + " (" + reason + ")");
    }

    temporary = juce::File();
    syncFolder (destination.getParentDirectory());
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

    if (auto written = write (file.stream()); written.failed())
        return written;

    return file.commit();
}
}
