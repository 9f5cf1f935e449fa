// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BandOptions.h"
#include "Settings.h"

#include <optional>

namespace tolva::cli
{
/** What the process returns: 2 for a command line that makes no sense, 1 for a command that
    could not do its work. A command that a signal stopped returns exitInterrupted, and the tool
    then ends by that signal (see endIfInterrupted), which a shell shows as 130 for Ctrl-C. */
enum ExitCode
{
    exitOk = 0,
    exitFailure = 1,
    exitUsage = 2,
    exitInterrupted = 130
};

constexpr int minimumBlockSize = 1;
constexpr int maximumBlockSize = 65536;
constexpr double minimumScale = 0.6;
constexpr double maximumScale = 2.0;
constexpr int maximumJobs = 1024;

/** One parsed command line. Defaults are what the tool uses when a flag is left out. */
struct Invocation
{
    juce::String command;        // "render", "snapshot", "preset", "demo", "info", "aliasing", "help" or "version"
    juce::String helpTopic;      // help: the command whose help to show, or empty for the whole page
    juce::StringArray files;     // the positional arguments, in order
    PresetChoice preset;         // --preset, --preset-file; neither: the processor's defaults
    juce::String presetAction;   // preset: "list", "save", "show" or "delete"
    juce::String presetName;     // preset save, show and delete: NAME
    std::vector<Setting> settings;
    BandOptions bands;           // --bands, --crossover, --band, --stereo, --focus
    int blockSize = 512;
    double scale = 1.0;
    juce::String mode;           // "curve", "spectrum", "scope", or empty to leave the visualizer as it starts
    std::optional<tolva::RenderOversampling> renderOversampling; // empty: the processor's own setting
    bool antiAliasing = true;    // render and snapshot: alias suppression, on as in a new instance
    bool json = false;
    bool floatOutput = false;    // render: write 32-bit float whatever the input's depth

    // A batch render: every file is IN, the outputs go into outDir.
    juce::String outDir;         // empty: one file, "render IN OUT"
    juce::String suffix;         // added to each output's name before its extension
    bool overwrite = false;      // replace outputs, or a user preset, that exist already
    bool recursive = false;      // a folder given as IN includes its subfolders
    int jobs = 0;                // files rendered at once; 0 is one per core

    bool isBatch() const { return outDir.isNotEmpty(); }
};

/** Parses the arguments after the program name. Flags take their value as the next argument or
    after "=" ("--block 64", "--block=64"); "--" ends the flags. Checks the shape of everything
    that needs no processor: commands, flags, counts of file names, numbers and their ranges, the
    mode names, the band options' values. Preset names, parameter values and what the band options
    make of a preset are checked by applySettings. */
juce::Result parseCommandLine (const juce::StringArray& arguments, Invocation& invocation);

/** The help of one command ("tolva render --help", "tolva help render"), or with an empty or
    unknown name the whole page ("tolva --help"): every command, every option, the exit status and
    examples. Lines fit 80 columns; the manual page is made from this text. */
juce::String helpText (const juce::String& commandName = {});

/** The text of "tolva --version": "tolva 1.2.0" on its first line, then the copyright and the licence. */
juce::String versionText();
}
