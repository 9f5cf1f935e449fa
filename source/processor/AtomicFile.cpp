// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/AtomicFile.h"

#include <algorithm>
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

namespace
{
    /** "1 MiB", "64 KiB", "2.0 MiB": a cap in whole units, a size to a tenth of a MiB. */
    juce::String capText (juce::int64 bytes)
    {
        return bytes % (1 << 20) == 0 ? juce::String (bytes >> 20) + " MiB" : juce::String (bytes >> 10) + " KiB";
    }

    juce::String sizeText (juce::int64 bytes)
    {
        return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MiB";
    }
}

juce::Result readFileCapped (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& contents)
{
    // O_NONBLOCK: a pipe put where the file should be would otherwise wait for a writer for ever.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        const auto error = errno;
        return juce::Result::fail (error == ENOENT ? juce::String ("it is missing") : "it cannot be read (" + errnoText (error) + ")");
    }

    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    struct stat status {};
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
        return juce::Result::fail ("it is not a file");

    if ((juce::int64) status.st_size > maximumBytes)
        return juce::Result::fail ("it is larger than " + capText (maximumBytes) + " (" + sizeText ((juce::int64) status.st_size) + ")");

    // The file may grow while it is read, so reading goes on to the end, or to one byte past the cap.
    const auto cap = (size_t) maximumBytes;
    contents.setSize (std::min ((size_t) status.st_size, cap) + 1);
    size_t got = 0;
    for (;;)
    {
        if (got == contents.getSize())
        {
            if (got > cap)
                break;
            contents.setSize (std::min (got * 2, cap + 1));
        }

        const auto done = ::read (fd, static_cast<char*> (contents.getData()) + got, contents.getSize() - got);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return juce::Result::fail ("it cannot be read (" + errnoText (errno) + ")");
        if (done == 0)
            break;
        got += (size_t) done;
    }

    if (got > cap)
        return juce::Result::fail ("it is larger than " + capText (maximumBytes));

    contents.setSize (got);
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
