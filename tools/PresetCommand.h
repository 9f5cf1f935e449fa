// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommandLine.h"

namespace tolva::cli
{
/** "tolva preset list|save|show|delete": the user's presets from the command line, in the same
    folder the plug-ins read. */
int runPreset (const Invocation& invocation);

/** A file's path as one line of text: control characters, which a file name may hold, shown as "?". */
juce::String printablePath (const juce::String& path);
}
