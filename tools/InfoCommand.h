// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommandLine.h"

namespace tolva::cli
{
/** Everything a host sees of the plug-in, as a tree of juce::var: "name", "vendor", "version",
    "category", "tagLine", "layouts", "midi", "latencyAt48kHz" (one entry per oversampling factor),
    "parameters" (ID, name, kind, range, default, choices), "presets" (name and every setting), and
    the user's presets: "userPresetsFolder", "userPresets" (name, file and every setting; for a
    preset that is not one band in L/R also "bands", naming what it has, and "bandSettings", each
    band and stereo setting that differs from its default) and "unreadableUserPresets" (file and
    reason). */
juce::var describePlugin();

/** The same description as aligned text for people. */
juce::String formatDescription (const juce::var& description);

/** "tolva info [--json]". */
int runInfo (const Invocation& invocation);
}
