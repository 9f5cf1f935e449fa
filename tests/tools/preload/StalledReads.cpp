// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the built tool by the interrupt tests (LD_PRELOAD): every read of one file waits
// for ever, as on a network share that stopped answering. The file is TOLVA_STALLED_FILE; when a
// read of it begins, the file TOLVA_STALLED_MARK is made, so the test knows the tool is stuck in
// it. Every other read goes to the C library as usual.
#undef _FORTIFY_SOURCE    // read() is defined here, not wrapped

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* stalledFile()
{
    static const char* const path = []() -> const char*
    {
        const char* named = std::getenv ("TOLVA_STALLED_FILE");
        return named != nullptr ? ::realpath (named, nullptr) : nullptr;
    }();
    return path;
}

bool readsStalledFile (int fd)
{
    const auto* wanted = stalledFile();
    if (wanted == nullptr)
        return false;

    char link[64], path[PATH_MAX];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    const auto length = ::readlink (link, path, sizeof (path) - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return std::strcmp (path, wanted) == 0;
}

[[noreturn]] void waitForEver()
{
    if (const char* mark = std::getenv ("TOLVA_STALLED_MARK"))
        if (const auto fd = ::open (mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
            ::close (fd);

    // A signal the tool handles only interrupts the sleep; the read still never returns.
    for (;;)
    {
        timespec second { 1, 0 };
        ::nanosleep (&second, nullptr);
    }
}
}

extern "C" ssize_t read (int fd, void* buffer, size_t size)
{
    using Read = ssize_t (*) (int, void*, size_t);
    static const auto next = reinterpret_cast<Read> (::dlsym (RTLD_NEXT, "read"));

    if (readsStalledFile (fd))
        waitForEver();
    return next (fd, buffer, size);
}

// What read() becomes in a build with _FORTIFY_SOURCE.
extern "C" ssize_t __read_chk (int fd, void* buffer, size_t size, size_t)
{
    return read (fd, buffer, size);
}
