// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/DesktopFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolva
{
juce::File DesktopFolder::findOpener()
{
    const char* path = std::getenv ("PATH");
    if (path == nullptr)
        return {};

    for (const auto& folder : juce::StringArray::fromTokens (juce::String::fromUTF8 (path), ":", {}))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile ("xdg-open");
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}

juce::Result DesktopFolder::open (const juce::File& folder)
{
    const auto opener = findOpener();
    if (opener == juce::File())
        return juce::Result::fail ("xdg-open was not found, so no file manager can be asked to show the folder");

    // Everything the child needs is made before the fork: between fork and exec a child of a
    // threaded host may only make plain system calls.
    const auto program = opener.getFullPathName().toStdString();
    const auto argument = folder.getFullPathName().toStdString();
    char* const arguments[] = { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    // The grandchild reports a failed exec through this pipe; a successful one closes it.
    int status[2];
    if (::pipe2 (status, O_CLOEXEC) != 0)
        return juce::Result::fail ("cannot start xdg-open (" + juce::String (std::strerror (errno)).toLowerCase() + ")");

    const auto child = ::fork();
    if (child < 0)
    {
        const auto error = errno;
        ::close (status[0]);
        ::close (status[1]);
        return juce::Result::fail ("cannot start xdg-open (" + juce::String (std::strerror (error)).toLowerCase() + ")");
    }

    if (child == 0)
    {
        // The middle process exits at once, so xdg-open is nobody's child here and the system
        // reaps it when it ends.
        if (const auto grandchild = ::fork(); grandchild != 0)
        {
            if (grandchild < 0)
            {
                const int error = errno;
                [[maybe_unused]] const auto written = ::write (status[1], &error, sizeof (error));
            }
            ::_exit (0);
        }

        ::setsid();

        // The host's descriptors (audio devices, project files) stay with the host.
        const auto null = ::open ("/dev/null", O_RDWR);
        if (null >= 0)
        {
            ::dup2 (null, 0);
            ::dup2 (null, 1);
        }
        if (status[1] > 3)
            ::close_range (3, (unsigned int) status[1] - 1, 0);
        ::close_range ((unsigned int) status[1] + 1, ~0u, 0);

        ::execv (arguments[0], arguments);
        const int error = errno;
        [[maybe_unused]] const auto written = ::write (status[1], &error, sizeof (error));
        ::_exit (127);
    }

    ::close (status[1]);
    while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR) {}

    int error = 0;
    ssize_t got;
    while ((got = ::read (status[0], &error, sizeof (error))) < 0 && errno == EINTR) {}
    ::close (status[0]);

    if (got == (ssize_t) sizeof (error))
        return juce::Result::fail ("cannot start " + opener.getFullPathName() + " (" + juce::String (std::strerror (error)).toLowerCase() + ")");

    return juce::Result::ok();
}
}
