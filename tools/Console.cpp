// SPDX-License-Identifier: GPL-3.0-or-later
#include "Console.h"

#include <cstdio>
#include <unistd.h>

namespace tolva::cli
{
void printError (const juce::String& message)
{
    std::fprintf (stderr, "tolva: %s\n", message.toRawUTF8());
    std::fflush (stderr);
}

void printOut (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stdout);
    std::fflush (stdout);
}

// The terminal test runs once, here. Without a terminal update returns early, drawn stays false,
// and finish writes nothing either.
ProgressBar::ProgressBar (const juce::String& labelText)
    : label (labelText), enabled (::isatty (STDERR_FILENO) != 0)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update (double fraction, const juce::String& detail)
{
    if (! enabled)
        return;

    const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
    const auto now = juce::Time::getMillisecondCounter();
    // The unsigned subtraction stays right when the millisecond counter wraps. At 100 percent the
    // time limit is waived, so a full bar is not held back by a draw just before it.
    if ((percent == lastPercent && detail == lastDetail && drawn) || (drawn && now - lastDrawMs < 100 && percent < 100))
        return;

    constexpr int width = 40;
    // Integer division rounds down: 37 percent gives 1480 / 100, so 14 of the 40 cells.
    const auto filled = percent * width / 100;
    const auto bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled);
    const auto after = detail.isEmpty() ? juce::String() : " " + detail;
    std::fprintf (stderr, "\r%s [%s] %3d%%%s\033[K", label.toRawUTF8(), bar.toRawUTF8(), percent, after.toRawUTF8());
    std::fflush (stderr);

    drawn = true;
    lastDrawMs = now;
    lastPercent = percent;
    lastDetail = detail;
}

void ProgressBar::finish()
{
    if (! drawn)
        return;

    // Wipe the line, so the summary that follows starts on a clean one.
    std::fprintf (stderr, "\r\033[K");
    std::fflush (stderr);
    // Makes a second call do nothing, as when the destructor follows an explicit finish.
    drawn = false;
}
}
