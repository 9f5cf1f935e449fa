// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <cerrno>
#include <cstdlib>

namespace tolva::cli
{
namespace
{
    const juce::StringArray visualizerModes { "curve", "spectrum", "scope" };

    struct CommandShape
    {
        const char* name;
        int numFiles;
        const char* fileNames;
        juce::StringArray flags;
    };

    const CommandShape shapes[] = {
        { "render", 2, "IN OUT", { "--preset", "--set", "--block", "--float", "--render-oversampling", "--out-dir",
                                   "--suffix", "--overwrite", "--jobs", "--recursive" } },
        { "snapshot", 1, "OUT.png", { "--scale", "--preset", "--set", "--mode" } },
        { "info", 0, "", { "--json" } },
        { "demo", 1, "OUT.wav", {} },
        { "aliasing", 1, "OUT.png", {} },
    };

    const CommandShape* findShape (const juce::String& command)
    {
        for (const auto& shape : shapes)
            if (command == shape.name)
                return &shape;
        return nullptr;
    }

    bool parseInteger (const juce::String& text, int& value)
    {
        const auto digits = text.trim();
        if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
            return false;
        value = digits.getIntValue();
        return true;
    }

    bool parseNumber (const juce::String& text, double& value)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty())
            return false;

        char* end = nullptr;
        errno = 0;
        value = std::strtod (trimmed.toRawUTF8(), &end);
        return errno == 0 && end != nullptr && *end == 0 && std::isfinite (value);
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }

    // The flags that take no value: present or not.
    bool* switchFor (const juce::String& flag, Invocation& invocation)
    {
        if (flag == "--json")
            return &invocation.json;
        if (flag == "--float")
            return &invocation.floatOutput;
        if (flag == "--overwrite")
            return &invocation.overwrite;
        if (flag == "--recursive")
            return &invocation.recursive;
        return nullptr;
    }

    juce::Result applyFlag (const juce::String& flag, const juce::String& value, Invocation& invocation)
    {
        if (flag == "--preset")
        {
            invocation.preset = value;
            return juce::Result::ok();
        }

        if (flag == "--set")
        {
            Setting setting;
            if (auto parsed = parseSetting (value, setting); parsed.failed())
                return parsed;
            invocation.settings.push_back (setting);
            return juce::Result::ok();
        }

        if (flag == "--block")
        {
            if (! parseInteger (value, invocation.blockSize) || invocation.blockSize < minimumBlockSize
                || invocation.blockSize > maximumBlockSize)
                return juce::Result::fail ("--block must be a whole number from " + juce::String (minimumBlockSize)
                                           + " to " + juce::String (maximumBlockSize) + ", got " + quoted (value));
            return juce::Result::ok();
        }

        if (flag == "--out-dir")
        {
            if (value.isEmpty())
                return juce::Result::fail ("--out-dir needs a folder name");
            invocation.outDir = value;
            return juce::Result::ok();
        }

        if (flag == "--suffix")
        {
            if (value.containsAnyOf ("/\\") || value.containsChar (0))
                return juce::Result::fail ("--suffix goes into a file name and cannot hold a slash, got " + quoted (value));
            invocation.suffix = value;
            return juce::Result::ok();
        }

        if (flag == "--jobs")
        {
            if (! parseInteger (value, invocation.jobs) || invocation.jobs < 1 || invocation.jobs > maximumJobs)
                return juce::Result::fail ("--jobs must be a whole number from 1 to " + juce::String (maximumJobs) + ", got "
                                           + quoted (value));
            return juce::Result::ok();
        }

        if (flag == "--scale")
        {
            if (! parseNumber (value, invocation.scale) || invocation.scale < minimumScale
                || invocation.scale > maximumScale)
                return juce::Result::fail ("--scale must be a number from " + juce::String (minimumScale, 1) + " to "
                                           + juce::String (maximumScale, 1) + ", got " + quoted (value));
            return juce::Result::ok();
        }

        if (flag == "--mode")
        {
            const auto index = visualizerModes.indexOf (value.trim(), true);
            if (index < 0)
                return juce::Result::fail ("--mode must be one of " + visualizerModes.joinIntoString (", ") + ", got "
                                           + quoted (value));
            invocation.mode = visualizerModes[index];
            return juce::Result::ok();
        }

        if (flag == "--render-oversampling")
        {
            const auto index = tolva::renderOversamplingChoices.indexOf (value.trim(), true);
            if (index < 0)
                return juce::Result::fail ("--render-oversampling must be one of "
                                           + tolva::renderOversamplingChoices.joinIntoString (", ").toLowerCase()
                                           + ", got " + quoted (value));
            invocation.renderOversampling = (tolva::RenderOversampling) index;
            return juce::Result::ok();
        }

        jassertfalse;
        return juce::Result::fail ("unhandled flag " + flag);
    }
}

juce::Result parseCommandLine (const juce::StringArray& arguments, Invocation& invocation)
{
    invocation = Invocation();

    if (arguments.isEmpty())
        return juce::Result::fail ("no command given; commands are render, snapshot, demo, info, aliasing, help (see tolva --help)");

    const auto first = arguments[0];
    if (first == "--help" || first == "-h" || first == "help")
        return invocation.command = "help", juce::Result::ok();
    if (first == "--version" || first == "version")
        return invocation.command = "version", juce::Result::ok();

    const auto* shape = findShape (first);
    if (shape == nullptr)
        return juce::Result::fail ("unknown command " + quoted (first)
                                   + "; commands are render, snapshot, demo, info, aliasing, help, --version");

    invocation.command = shape->name;
    bool flagsEnded = false;
    juce::StringArray flagsGiven;

    for (int i = 1; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (flagsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            invocation.files.add (argument);
            continue;
        }

        if (argument == "--")
        {
            flagsEnded = true;
            continue;
        }

        if (argument == "--help" || argument == "-h")
            return invocation.command = "help", juce::Result::ok();

        const auto flag = argument.upToFirstOccurrenceOf ("=", false, false);
        if (! shape->flags.contains (flag))
            return juce::Result::fail ("unknown option " + quoted (flag) + " for " + shape->name + "; it takes "
                                       + shape->flags.joinIntoString (", "));
        flagsGiven.addIfNotAlreadyThere (flag);

        if (auto* on = switchFor (flag, invocation))
        {
            if (argument.containsChar ('='))
                return juce::Result::fail (flag + " takes no value");
            *on = true;
            continue;
        }

        juce::String value;
        if (argument.containsChar ('='))
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return juce::Result::fail (flag + " needs a value");

        if (auto applied = applyFlag (flag, value, invocation); applied.failed())
            return applied;
    }

    if (invocation.command == "render" && ! invocation.isBatch())
    {
        for (const auto* batchFlag : { "--suffix", "--overwrite", "--jobs", "--recursive" })
            if (flagsGiven.contains (batchFlag))
                return juce::Result::fail (juce::String (batchFlag) + " is for batch renders and needs --out-dir DIR");
    }

    if (invocation.isBatch())
    {
        if (invocation.files.isEmpty())
            return juce::Result::fail ("render --out-dir takes one or more files or folders (IN...), got none");
    }
    else if (invocation.files.size() != shape->numFiles)
    {
        const auto expected = shape->numFiles == 0 ? juce::String ("no file names")
                                                   : juce::String (shape->numFiles) + " file name"
                                                         + (shape->numFiles > 1 ? "s (" : " (") + shape->fileNames + ")";
        return juce::Result::fail (juce::String (shape->name) + " takes " + expected + ", got "
                                   + juce::String (invocation.files.size()));
    }

    for (const auto& file : invocation.files)
        if (file.isEmpty())
            return juce::Result::fail ("an empty file name was given");

    return juce::Result::ok();
}

juce::String versionText()
{
    return juce::String ("tolva ") + JucePlugin_VersionString;
}

juce::String usageText()
{
    return versionText() + " - " + JucePlugin_Name + " by " + JucePlugin_Manufacturer
           + ": saturation & distortion, warm to extreme\n"
             "\n"
             "Usage:\n"
             "  tolva render IN OUT [--preset NAME] [--set ID=TEXT]... [--block N] [--float] [--render-oversampling R]\n"
             "  tolva render IN... --out-dir DIR [--suffix TEXT] [--overwrite] [--jobs N] [--recursive] [options]\n"
             "      Runs an audio file (WAV or AIFF, mono or stereo) through TOLVA and writes a WAV file\n"
             "      of the same length, rate, channels and bit depth, lined up sample for sample with IN.\n"
             "      This is an offline render, so it runs at the render oversampling setting.\n"
             "      A file whose header claims more audio than it holds is rendered as far as it goes.\n"
             "      --block N        block size handed to the processor, 1 to 65536 (default 512)\n"
             "      --float          write 32-bit float, which keeps peaks above full scale\n"
             "      --render-oversampling same|8x|16x\n"
             "                       the factor of offline renders: same (as the oversampling\n"
             "                       parameter, the default), 8x or 16x\n"
             "      With --out-dir, every IN (a file, or a folder's WAV and AIFF files) is rendered into DIR\n"
             "      under its own name, several at once; a file that fails does not stop the others.\n"
             "      --suffix TEXT    added to each output's name: kick.wav becomes kick-TEXT.wav with -TEXT\n"
             "      --overwrite      replace outputs that exist already (otherwise nothing is rendered)\n"
             "      --jobs N         files rendered at once, 1 to 1024 (default: one per core)\n"
             "      --recursive      take a folder's subfolders too; DIR gets the same subfolders\n"
             "\n"
             "  tolva snapshot OUT.png [--scale S] [--preset NAME] [--set ID=TEXT]... [--mode MODE]\n"
             "      Opens the editor, plays a second of a built-in demo signal through the processor and\n"
             "      writes the whole window as a PNG of 1000*S x 640*S pixels.\n"
             "      --scale S        0.6 to 2 (default 1)\n"
             "      --mode MODE      the visualizer's mode: curve, spectrum or scope\n"
             "\n"
             "  tolva demo OUT.wav\n"
             "      Writes eight seconds of a drum-and-bass test pattern made in code (24-bit WAV).\n"
             "\n"
             "  tolva info [--json]\n"
             "      Prints what a host sees: identity, latency, the render setting, parameters and presets.\n"
             "\n"
             "  tolva aliasing OUT.png\n"
             "      Renders a 7 kHz sine through \"Fuzz Pedal\" at 1x, 2x, 4x, 8x and 16x, prints how much of\n"
             "      each result is not a harmonic of 7 kHz, and draws their spectra into a PNG.\n"
             "\n"
             "  tolva help | --help       this text\n"
             "  tolva --version           the version\n"
             "\n"
             "Common options:\n"
             "  --preset NAME     start from a factory preset (case does not matter): "
           + presetNameList()
           + "\n"
             "  --set ID=TEXT     set a parameter after the preset, with its value typed as a host would:\n"
             "                    --set drive=\"24 dB\" --set highCut=\"2.5 kHz\" --set model=Fuzz --set bypass=on\n"
             "                    IDs: "
           + parameterIdList()
           + "\n"
             "\n"
             "Exit status: 0 on success, 1 when the command failed, 2 for a bad command line, 130 when interrupted.\n"
             "A file is written only when complete: a failed run leaves an existing file as it was.\n";
}
}
