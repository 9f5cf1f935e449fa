// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "Console.h"
#include "processor/InputText.h"

#include <cerrno>
#include <cstdlib>

namespace tolva::cli
{
namespace
{
    // Turns the argument list of the tolva command line into a filled Invocation or a refusal with
    // its reason, and builds the help and version text. Two constant tables drive both jobs: the
    // command table says which options and how many file names a command takes, and the option
    // table holds the help of each option. parseCommandLine settles help and version requests
    // first, then walks the arguments once, sending switches through switchFor and options with a
    // value through applyFlag, and checks combinations and file counts last. The order matters,
    // because those last checks read the list of flags collected during the walk. helpText lays
    // the same tables out as pages through taggedLine and wrapped.
    const juce::StringArray visualizerModes { "curve", "spectrum", "scope" };

    // Every option the tool takes, with the help text that describes it. A command names the
    // options it takes in the command table below; its help lists those, from here.
    struct Option
    {
        const char* flag;
        const char* value;     // its value in the help ("N"), or "" for a switch
        juce::String help;     // wrapped to the page; "\n" starts a new line
    };

    // The table is a local static, built on the first call and then kept, so its entries never
    // move and the pointers findOption hands out stay valid. Building it calls presetNameList()
    // and parameterIdList(), which a constant at namespace scope would do during static
    // initialization. An entry here only documents an option: the parser accepts it once a command
    // lists it in its flags and switchFor or applyFlag handles it.
    const std::vector<Option>& optionTable()
    {
        static const std::vector<Option> options {
            { "--preset", "NAME",
              "start from a preset: a factory preset (case does not matter): " + presetNameList()
                  + "; or one of your own by its name, FOLDER/NAME for one in a subfolder of the presets folder" },
            { "--preset-file", "PATH", "start from a preset file anywhere, such as one a friend mailed you (instead of --preset)" },
            { "--set", "ID=TEXT",
              "set a parameter after the preset, with its value typed as a host would: a number, "
              "optionally followed by the parameter's own unit (\"-3 dB\", \"40 %\", \"800 Hz\", "
              "\"2.5k\" or \"2.5 kHz\" for a frequency), within the parameter's range; on or off "
              "(true, false, 1, 0) for a switch; one of its choices for a choice, such as model=Fuzz or "
              "oversampling=8x (case does not matter). Other words after the number, another unit or a "
              "value out of range are refused. Repeat it for more parameters; a later one wins.\n"
              "IDs: " + parameterIdList() },
            { "--bands", BandOptions::valueHelp ("--bands"), BandOptions::help ("--bands") },
            { "--crossover", BandOptions::valueHelp ("--crossover"), BandOptions::help ("--crossover") },
            { "--band", BandOptions::valueHelp ("--band"), BandOptions::help ("--band") },
            { "--stereo", BandOptions::valueHelp ("--stereo"), BandOptions::help ("--stereo") },
            { "--focus", BandOptions::valueHelp ("--focus"), BandOptions::help ("--focus") },
            { "--block", "N", "block size handed to the processor, " + juce::String (minimumBlockSize) + " to "
                                  + juce::String (maximumBlockSize) + " (default 512)" },
            { "--float", "", "write 32-bit float, which keeps peaks above full scale" },
            { "--render-oversampling", "same|8x|16x",
              "the factor of offline renders: same (as the oversampling parameter, the default), 8x or 16x" },
            { "--anti-aliasing", "on|off",
              "alias suppression: on (the default, as in a new instance) takes away most of what folds back at "
              "2x to 16x (1x stays plain); off sounds as a project saved before the setting existed" },
            { "--out-dir", "DIR", "render every IN into DIR (made if missing) under its own name, several at once" },
            { "--suffix", "TEXT", "with --out-dir: added to each output's name, so kick.wav becomes kick-TEXT.wav "
                                  "with -TEXT" },
            { "--overwrite", "", "replace what exists already: with --out-dir the outputs (otherwise nothing is rendered), "
                                 "with preset save a user preset of that name (otherwise it is kept and nothing is saved)" },
            { "--jobs", "N", "with --out-dir: files rendered at once, 1 to " + juce::String (maximumJobs)
                                 + " (default: one per core)" },
            { "--recursive", "", "with --out-dir: take a folder's subfolders too; DIR gets the same subfolders" },
            { "--scale", "S", "the editor's scale, " + juce::String (minimumScale, 1) + " to "
                                  + juce::String (maximumScale, 1) + " (default 1)" },
            { "--mode", "MODE", "the visualizer's mode: " + visualizerModes.joinIntoString (", ") },
            { "--json", "", "print JSON for scripts instead of text" },
        };
        return options;
    }

    // The match is exact, dashes and letter case included. A null return means the option has no
    // help entry, and commandHelp then leaves it out of the page.
    const Option* findOption (const juce::String& flag)
    {
        for (const auto& option : optionTable())
            if (flag == option.flag)
                return &option;
        return nullptr;
    }

    // Every command: what it takes on the command line, and its help. "tolva COMMAND --help" shows
    // its entry; "tolva --help" shows them all.
    struct Form
    {
        // Printed as it stands and never parsed, so a change to what a command accepts has to be
        // repeated here by hand.
        const char* arguments;  // what follows "tolva NAME" on its usage line, before [OPTION]...
        const char* about;      // what the command does in this form; wrapped to the page
    };

    struct Command
    {
        // The word typed after "tolva", compared exactly by findCommand. A name added here appears
        // at once in the help pages and in the "commands are" messages.
        const char* name;
        // The exact number parseCommandLine demands, except where another check takes over: a
        // batch needs at least one input instead, and preset counts its own words in
        // checkPresetCommand.
        int numFiles;                       // file names of its first form
        const char* fileNames;              // their names, for messages
        std::vector<Form> forms;
        // Also the parser's list of what is allowed: an option missing here is refused for this
        // command even when the option table describes it.
        juce::StringArray flags;            // the options it takes, in the order its help lists them
        std::vector<const char*> examples;  // command lines, each shown after "$ "
    };

    // Order matters for reading only: help pages, examples and commandList() follow it, while
    // lookups go by name. The "help" entry exists for its page and for "tolva help help", since
    // parseCommandLine deals with that word before it looks up a command to run. The version
    // command has no entry, so messages that mention it add it themselves.
    const Command commands[] = {
        { "render", 2, "IN OUT",
          { { "IN OUT",
              "Runs an audio file (WAV or AIFF, mono or stereo) through TOLVA and writes a WAV file of the same "
              "length, rate, channels and bit depth, lined up sample for sample with IN. This is an offline render, "
              "so it runs at the render oversampling setting. A file whose header claims more audio than it holds "
              "is rendered as far as it goes. OUT is written only when complete: a failed or interrupted run leaves "
              "an existing file as it was." },
            { "IN... --out-dir DIR",
              "Renders every IN (a file, or a folder's WAV and AIFF files) into DIR under its own name, several at "
              "once; a file that fails does not stop the others." } },
          { "--preset", "--preset-file", "--set", "--bands", "--crossover", "--band", "--stereo", "--focus", "--block",
            "--float", "--render-oversampling", "--anti-aliasing", "--out-dir", "--suffix", "--overwrite", "--jobs",
            "--recursive" },
          { "tolva render vocal.wav warm.wav --preset \"Warm Toast\"",
            "tolva render bass.wav fuzz.wav --set model=Fuzz --set mix=60",
            "tolva render mix.wav split.wav --bands 3 --band 1:saturate=off --stereo ms",
            "tolva render drums --out-dir fried --preset \"Deep Fry\"" } },
        { "snapshot", 1, "OUT.png",
          { { "OUT.png",
              "Opens the editor, plays a second of a built-in demo signal through the processor and writes the "
              "whole window as a PNG of 1000*S x 640*S pixels." } },
          { "--scale", "--preset", "--preset-file", "--set", "--bands", "--crossover", "--band", "--stereo", "--focus",
            "--mode", "--anti-aliasing" },
          { "tolva snapshot editor.png --scale 2 --mode spectrum" } },
        { "preset", 1, "list|save|show|delete",
          { { "list",
              "Lists the factory presets and your own, each with its source. Your presets are the files NAME.tolvapreset "
              "in $XDG_DATA_HOME/TOLVA/Presets (~/.local/share/TOLVA/Presets when XDG_DATA_HOME is unset) and in its "
              "subfolders, where every TOLVA, plug-in or tool, finds them; a file there that cannot be read is named "
              "on standard error with the reason. --json prints the list for scripts." },
            { "save NAME",
              "Saves a preset of your own: the parameter defaults, or the preset --preset or --preset-file names, "
              "with each --set and band option after it. NAME cannot be a factory preset's name in any letter case, nor hold a slash "
              "or a control character, nor be longer than 100 characters. A preset of that name is replaced only "
              "with --overwrite." },
            { "show NAME", "Prints the values of a preset, factory or your own, as a preset file holds them; --json "
                           "prints them for scripts." },
            { "delete NAME", "Deletes a preset of your own: the file of exactly that name, even one that cannot be read." } },
          { "--preset", "--preset-file", "--set", "--bands", "--crossover", "--band", "--stereo", "--focus", "--overwrite",
            "--json" },
          { "tolva preset save \"Big Fuzz\" --preset \"Fuzz Pedal\" --set drive=42",
            "tolva preset list --json",
            "tolva render in.wav out.wav --preset \"Big Fuzz\"" } },
        { "demo", 1, "OUT.wav",
          { { "OUT.wav", "Writes eight seconds of a drum-and-bass test pattern made in code (24-bit WAV)." } },
          {},
          { "tolva demo input.wav" } },
        { "info", 0, "",
          { { "", "Prints what a host sees: identity, latency, the render setting, alias suppression, parameters and "
                  "presets." } },
          { "--json" },
          { "tolva info --json" } },
        { "aliasing", 1, "OUT.png",
          { { "OUT.png",
              "Renders a 7 kHz sine through \"Fuzz Pedal\" at 1x, 2x, 4x, 8x and 16x, each with alias suppression "
              "off and on, prints how much of each result is not a harmonic of 7 kHz, and draws their spectra into "
              "a PNG." } },
          {},
          {} },
        { "help", 0, "",
          { { "[COMMAND]",
              "Prints one command's help, or with no command this whole page; \"tolva COMMAND --help\" (or -h) "
              "does the same." } },
          {},
          { "tolva help render" } },
    };

    // The files and folders the tool reads or writes of its own accord, beside those named on its
    // command line: the "Files:" of the whole help, and so the FILES of the manual page.
    struct FileEntry
    {
        const char* path;   // as a shell user writes it: "$XDG_CONFIG_HOME/TOLVA/settings.xml"
        const char* about;  // wrapped to the page
    };

    // Used by helpText alone. The paths are text for the reader and nothing expands the variables
    // in them, so a change of the real location has to be made here too.
    const std::vector<FileEntry> files {
        { "$XDG_DATA_HOME/TOLVA/Presets",
          "your presets, one NAME.tolvapreset file each, and in subfolders one level down, shared with the "
          "plug-ins and the app: preset lists, saves, shows and deletes them, --preset and info find them; "
          "~/.local/share/TOLVA/Presets when XDG_DATA_HOME is unset" },
    };

    // Returns a pointer into the constant table, valid for as long as the program runs, or null
    // for a name it does not hold. An empty name finds nothing, which is how helpText comes to
    // print the whole page.
    const Command* findCommand (const juce::String& name)
    {
        for (const auto& command : commands)
            if (name == command.name)
                return &command;
        return nullptr;
    }

    juce::String commandList()
    {
        juce::StringArray names;
        for (const auto& command : commands)
            names.add (command.name);
        return names.joinIntoString (", ");
    }

    // Takes plain decimal digits, with spaces around them allowed, and so refuses "-4", "+4" and
    // "1.5". The limit of nine digits keeps the largest value at 999999999, below the 2147483647
    // an int can hold, so the conversion cannot overflow. On failure `value` keeps what it had.
    bool parseInteger (const juce::String& text, int& value)
    {
        const auto digits = text.trim();
        if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
            return false;
        value = digits.getIntValue();
        return true;
    }

    // Unlike parseInteger, this may have written to `value` by the time it fails, so a caller must
    // look at the return value before using the number.
    bool parseNumber (const juce::String& text, double& value)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty())
            return false;

        // strtod reports an out-of-range result through errno but does not clear it on success, so
        // it is zeroed first; otherwise an older error would refuse a good number. `end` points
        // into the text of `trimmed`, which therefore has to be a named variable that outlives the
        // call.
        char* end = nullptr;
        errno = 0;
        value = std::strtod (trimmed.toRawUTF8(), &end);
        // The whole text must have been read: for "2x" `end` stops at the "x" and the number is
        // refused, and for "abc" it stays at the start. isfinite turns away "inf" and "nan", which
        // strtod reads without an error.
        return errno == 0 && end != nullptr && *end == 0 && std::isfinite (value);
    }

    // With the text of an option starting at column 24, 56 columns are left for it on each line.
    constexpr int pageWidth = 80;
    constexpr int optionColumn = 24;

    // Lays text out in lines of at most pageWidth columns, each indented by `indent` spaces; a
    // "\n" starts a new line. `column` is where the first line starts when something stands
    // before it on that line already. A word longer than a line stands on a line of its own.
    juce::String wrapped (const juce::String& text, int indent, int column = 0)
    {
        juce::String result;
        for (const auto& paragraph : juce::StringArray::fromLines (text))
        {
            // When a tag already fills the line up to the indent, `column` equals `indent` and no
            // spaces are added. From the second paragraph on `column` is 0, so the full indent is
            // written.
            if (column < indent)
                result << juce::String::repeatedString (" ", indent - column);
            column = indent;
            bool lineEmpty = true;

            juce::StringArray words;
            words.addTokens (paragraph, " ", "");
            // Runs of spaces leave empty tokens behind; dropping them means that words are parted
            // by exactly one space in the output.
            words.removeEmptyStrings();

            for (const auto& word : words)
            {
                // The 1 is the space before the word. At column 75 a word of four letters ends at
                // 75 + 1 + 4 = 80 and still fits, while one of five would reach 81 and moves to
                // the next line. Without the lineEmpty test a word too long for any line would be
                // preceded by a line holding nothing but the indent.
                if (! lineEmpty && column + 1 + word.length() > pageWidth)
                {
                    result << "\n" << juce::String::repeatedString (" ", indent);
                    column = indent;
                    lineEmpty = true;
                }
                // The comma keeps both steps under the one condition, so `column` counts the space
                // exactly when it is written.
                if (! lineEmpty)
                    result << " ", ++column;
                result << word;
                column += word.length();
                lineEmpty = false;
            }
            result << "\n";
            // The next paragraph begins at the left edge, whatever column the caller gave for the
            // first one.
            column = 0;
        }
        return result;
    }

    // A tagged line, the text aligned at optionColumn; a long tag stands on its own line above it.
    juce::String taggedLine (const juce::String& tag, const juce::String& text)
    {
        // At least two spaces must part a tag from its text, so the longest tag that shares the
        // line has 22 characters. "  --block N" has 11 and gets 13 spaces, while "
        // --render-oversampling same|8x|16x" has 35 and stands alone, with its text indented in
        // full below it.
        if (tag.length() + 2 > optionColumn)
            return tag + "\n" + wrapped (text, optionColumn);
        return tag + juce::String::repeatedString (" ", optionColumn - tag.length()) + wrapped (text, optionColumn, optionColumn);
    }

    // "  --block N             block size handed ...", its text aligned at optionColumn; a long
    // option name stands on its own line above its text.
    juce::String optionHelp (const Option& option)
    {
        auto tag = juce::String ("  ") + option.flag;
        // This looks at the first character, so a switch, whose value text is empty, gets no space
        // after its name.
        if (*option.value != 0)
            tag << " " << option.value;
        return taggedLine (tag, option.help);
    }

    // This text is broken into lines by hand and does not pass through wrapped(), so an edit has
    // to keep its lines within the page width. It appears on the whole help page and not on the
    // page of a single command.
    juce::String exitStatusHelp()
    {
        return "  0    success\n"
               "  1    the command could not do its work (a batch: any file failed)\n"
               "  2    a command line that cannot work; nothing was done\n"
               "  130  ended by Ctrl-C (SIGINT)\n"
               "  143  ended by SIGTERM (and 129 by SIGHUP)\n"
               "\n"
               "A signal ends every command within a second. A write under way is abandoned\n"
               "first and its temporary file removed, so no half-written file is left (a batch\n"
               "keeps the files that finished); then tolva ends by the signal itself, which a\n"
               "shell shows as 128 + the signal's number.\n";
    }

    // "tolva render IN OUT [OPTION]...": one usage line of a command, without "Usage:".
    juce::String usageLine (const Command& command, const Form& form)
    {
        juce::StringArray words { "tolva", command.name, form.arguments };
        if (! command.flags.isEmpty())
            words.add ("[OPTION]...");
        // A form with empty arguments would otherwise leave two spaces in the joined line.
        words.removeEmptyStrings();
        return words.joinIntoString (" ");
    }

    juce::String commandHelp (const Command& command)
    {
        juce::String text;
        // The text is empty only before the first form, so that one gets "Usage: " and later ones
        // get "  or:  ", which has the same width and keeps the forms aligned.
        for (const auto& form : command.forms)
            text << (text.isEmpty() ? "Usage: " : "  or:  ") << usageLine (command, form) << "\n";

        // The first form is recognised by its address, so the loop has to bind by reference; a
        // copy would never match. Later forms get a blank line before their text.
        for (const auto& form : command.forms)
            text << (&form == &command.forms.front() ? "" : "\n") << wrapped (form.about, 0);

        if (! command.flags.isEmpty())
        {
            text << "\nOptions:\n";
            // The else belongs to the inner if. In a release build the assertion does nothing and
            // an option without an entry is simply missing from the page.
            for (const auto& flag : command.flags)
                if (const auto* option = findOption (flag))
                    text << optionHelp (*option);
                else
                    jassertfalse; // every option a command takes needs its line in the option table
        }

        if (! command.examples.empty())
        {
            text << "\nExamples:\n";
            for (const auto* example : command.examples)
                text << "  $ " << example << "\n";
        }
        return text;
    }

    // "preset ACTION [NAME]": the action, its name, and only the options that action takes.
    juce::Result checkPresetCommand (Invocation& invocation, const juce::StringArray& flagsGiven)
    {
        struct Action { const char* name; bool takesName; juce::StringArray flags; };
        // These lists narrow the option list of the preset command: the parser has already
        // accepted "--set" for preset as a whole, and here "preset list --set drive=42" is refused
        // because list takes only --json. An option needs to be in both places to be usable.
        const Action actions[] = {
            { "list", false, { "--json" } },
            { "save", true, { "--preset", "--preset-file", "--set", "--bands", "--crossover", "--band", "--stereo", "--focus",
                              "--overwrite" } },
            { "show", true, { "--json" } },
            { "delete", true, {} },
        };

        // The general parser files words without a dash as file names, so for preset the first is
        // the action and the second the preset's name.
        const auto given = invocation.files.isEmpty() ? juce::String() : invocation.files[0];
        const Action* action = nullptr;
        for (const auto& candidate : actions)
            if (given == candidate.name)
                action = &candidate;

        // Returning here for a missing action also guarantees that there is at least one word
        // below, so numNames cannot become -1.
        if (action == nullptr)
            return juce::Result::fail (given.isEmpty() ? juce::String ("preset needs what to do: list, save, show or delete")
                                                       : "preset takes list, save, show or delete, got " + tolva::InputText::quoted (given));

        // The action itself is not counted: "preset save A B" holds three words and is refused
        // with "got 2".
        const auto numNames = invocation.files.size() - 1;
        if (action->takesName && numNames != 1)
            return juce::Result::fail (juce::String ("preset ") + action->name + " takes one preset NAME, got "
                                       + juce::String (numNames));
        if (! action->takesName && numNames != 0)
            return juce::Result::fail (juce::String ("preset ") + action->name + " takes no NAME, got " + tolva::InputText::quoted (invocation.files[1]));

        // The Invocation alone cannot show whether an option was typed or merely has its default
        // value, which is why the flags seen on the line are passed in.
        for (const auto& flag : flagsGiven)
            if (! action->flags.contains (flag))
                return juce::Result::fail (flag + " is not for preset " + action->name
                                           + (action->flags.isEmpty() ? juce::String ("; it takes no options")
                                                                      : "; it takes " + action->flags.joinIntoString (", ")));

        // Reached only when all the checks have passed, so a refused command leaves the action and
        // the name unset.
        invocation.presetAction = action->name;
        invocation.presetName = numNames == 1 ? invocation.files[1] : juce::String();
        return juce::Result::ok();
    }

    // The flags that take no value: present or not.
    bool* switchFor (const juce::String& flag, Invocation& invocation)
    {
        // A null return tells the parser that the flag needs a value. A new switch therefore has
        // to be added here as well as in the tables; without that the parser would take the next
        // argument as its value and hand it to applyFlag. The pointer leads into the caller's
        // Invocation and is written through at once.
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

    // Checks one value and stores it. The caller has made sure that the command takes the flag and
    // that it is not a switch. Giving an option twice overwrites the earlier value for those
    // stored here in a single field, while --set adds to a list. After a failure the Invocation
    // may already hold the refused number, so it must not be used.
    juce::Result applyFlag (const juce::String& flag, const juce::String& value, Invocation& invocation)
    {
        if (flag == "--preset" || flag == "--preset-file")
        {
            // Trimming serves this test only: a name of nothing but spaces is refused, and any
            // other is stored exactly as typed.
            if (value.trim().isEmpty())
                return juce::Result::fail (flag + " needs a " + (flag == "--preset" ? "preset name" : "file name"));
            (flag == "--preset" ? invocation.preset.name : invocation.preset.file) = value;
            return juce::Result::ok();
        }

        if (flag == "--set")
        {
            // Settings are kept in the order of the command line, repeats included, because the
            // help promises that a later one wins. Nothing is added when the text does not parse.
            Setting setting;
            if (auto parsed = parseSetting (value, setting); parsed.failed())
                return parsed;
            invocation.settings.push_back (setting);
            return juce::Result::ok();
        }

        if (BandOptions::flags.contains (flag))
            return invocation.bands.parse (flag, value);

        if (flag == "--block")
        {
            // The range is looked at only after the parse has succeeded, so a text such as "abc"
            // is refused for itself and not for the value the field held before. Both limits are
            // allowed values.
            if (! parseInteger (value, invocation.blockSize) || invocation.blockSize < minimumBlockSize
                || invocation.blockSize > maximumBlockSize)
                return juce::Result::fail ("--block must be a whole number from " + juce::String (minimumBlockSize)
                                           + " to " + juce::String (maximumBlockSize) + ", got " + tolva::InputText::quoted (value));
            return juce::Result::ok();
        }

        if (flag == "--out-dir")
        {
            // "--out-dir=" arrives here as an empty value. Other names are kept untrimmed, since
            // spaces can belong to a folder's name.
            if (value.isEmpty())
                return juce::Result::fail ("--out-dir needs a folder name");
            invocation.outDir = value;
            return juce::Result::ok();
        }

        if (flag == "--suffix")
        {
            // The suffix becomes part of an output's file name, where a separator would point to
            // another folder. An empty suffix is accepted.
            if (value.containsAnyOf ("/\\") || value.containsChar (0))
                return juce::Result::fail ("--suffix goes into a file name and cannot hold a slash, got " + tolva::InputText::quoted (value));
            invocation.suffix = value;
            return juce::Result::ok();
        }

        if (flag == "--jobs")
        {
            if (! parseInteger (value, invocation.jobs) || invocation.jobs < 1 || invocation.jobs > maximumJobs)
                return juce::Result::fail ("--jobs must be a whole number from 1 to " + juce::String (maximumJobs) + ", got "
                                           + tolva::InputText::quoted (value));
            return juce::Result::ok();
        }

        if (flag == "--scale")
        {
            // These two comparisons would both be false for a NaN and let it through, so they
            // depend on parseNumber turning it away.
            if (! parseNumber (value, invocation.scale) || invocation.scale < minimumScale
                || invocation.scale > maximumScale)
                return juce::Result::fail ("--scale must be a number from " + juce::String (minimumScale, 1) + " to "
                                           + juce::String (maximumScale, 1) + ", got " + tolva::InputText::quoted (value));
            return juce::Result::ok();
        }

        if (flag == "--mode")
        {
            // The true asks for a match in any letter case. What is stored is the table's own
            // spelling, so "Scope" becomes "scope" and later code can compare exactly.
            const auto index = visualizerModes.indexOf (value.trim(), true);
            if (index < 0)
                return juce::Result::fail ("--mode must be one of " + visualizerModes.joinIntoString (", ") + ", got "
                                           + tolva::InputText::quoted (value));
            invocation.mode = visualizerModes[index];
            return juce::Result::ok();
        }

        if (flag == "--render-oversampling")
        {
            const auto index = tolva::renderOversamplingChoices.indexOf (value.trim(), true);
            if (index < 0)
                return juce::Result::fail ("--render-oversampling must be one of "
                                           + tolva::renderOversamplingChoices.joinIntoString (", ").toLowerCase()
                                           + ", got " + tolva::InputText::quoted (value));
            // The position in renderOversamplingChoices is used directly as the enum's value, so
            // the list and the enum have to stay in the same order.
            invocation.renderOversampling = (tolva::RenderOversampling) index;
            return juce::Result::ok();
        }

        if (flag == "--anti-aliasing")
        {
            const auto word = value.trim();
            if (! word.equalsIgnoreCase ("on") && ! word.equalsIgnoreCase ("off"))
                return juce::Result::fail ("--anti-aliasing must be on or off, got " + tolva::InputText::quoted (value));
            // The check above has left only "on" and "off", so one comparison decides.
            invocation.antiAliasing = word.equalsIgnoreCase ("on");
            return juce::Result::ok();
        }

        // Reached when a command lists an option that takes a value but no branch above handles
        // it. A debug build stops here, and a release build refuses the command line.
        jassertfalse;
        return juce::Result::fail ("unhandled flag " + flag);
    }
}

// On failure the Invocation can be partly filled, so the result has to be checked before anything
// in it is used. The first fault found is the one reported.
juce::Result parseCommandLine (const juce::StringArray& arguments, Invocation& invocation)
{
    // Starting from the defaults keeps anything from an earlier parse into the same object out of
    // this one.
    invocation = Invocation();

    if (arguments.isEmpty())
        return juce::Result::fail ("no command given; commands are " + commandList() + " (see tolva --help)");

    const auto first = arguments[0];
    const auto isHelpFlag = [] (const juce::String& argument) { return argument == "--help" || argument == "-h"; };

    if (isHelpFlag (first) || first == "help")
    {
        // Without this case "tolva help --help" would be looked up as a command called "--help"
        // and refused.
        if (first == "help" && arguments.size() == 2 && isHelpFlag (arguments[1]))
            return invocation.command = "help", invocation.helpTopic = "help", juce::Result::ok();
        if (arguments.size() > 2)
            return juce::Result::fail ("help takes one command name at most, got " + juce::String (arguments.size() - 1));
        if (arguments.size() == 2 && findCommand (arguments[1]) == nullptr)
            return juce::Result::fail ("unknown command " + tolva::InputText::quoted (arguments[1]) + "; commands are " + commandList());
        invocation.command = "help";
        // With no second argument the array returns an empty string for this index, and an empty
        // topic makes helpText give the whole page.
        invocation.helpTopic = arguments[1];
        return juce::Result::ok();
    }
    // Whatever follows the version request is ignored.
    if (first == "--version" || first == "version")
        return invocation.command = "version", juce::Result::ok();

    const auto* shape = findCommand (first);
    if (shape == nullptr)
        return juce::Result::fail ("unknown command " + tolva::InputText::quoted (first) + "; commands are " + commandList() + ", --version");

    // A request for help anywhere before "--" wins over whatever else the line holds.
    for (const auto& argument : arguments)
    {
        // After "--" an argument is a file name, so "tolva demo -- --help" writes to a file of
        // that name instead of printing help.
        if (argument == "--")
            break;
        // This pass runs before options are paired with their values, so "--preset --help" shows
        // the help too and does not look for a preset of that name.
        if (isHelpFlag (argument))
        {
            invocation.command = "help";
            invocation.helpTopic = shape->name;
            return juce::Result::ok();
        }
    }

    invocation.command = shape->name;
    bool flagsEnded = false;
    // Holds each flag once, without its value. The checks after the loop need it to tell an option
    // that was typed from one left at its default.
    juce::StringArray flagsGiven;

    for (int i = 1; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // A lone "-" counts as a file name. Values that start with a dash do not come through
        // here, because the option before them has already consumed them further down.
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

        // Only the first "=" separates flag and value, so "--set=mix=60" gives the flag "--set"
        // and the value "mix=60", the same as "--set mix=60" in two arguments.
        const auto flag = argument.upToFirstOccurrenceOf ("=", false, false);
        if (! shape->flags.contains (flag))
            return juce::Result::fail ("unknown option " + tolva::InputText::quoted (flag) + " for " + shape->name
                                       + (shape->flags.isEmpty() ? juce::String ("; it takes no options")
                                                                 : "; it takes " + shape->flags.joinIntoString (", ")));
        flagsGiven.addIfNotAlreadyThere (flag);

        if (auto* on = switchFor (flag, invocation))
        {
            // A switch can only be turned on, so even "--json=1" is refused rather than read as a
            // choice.
            if (argument.containsChar ('='))
                return juce::Result::fail (flag + " takes no value");
            *on = true;
            continue;
        }

        juce::String value;
        // The next argument is taken whatever it looks like, which lets "--suffix -TEXT" work
        // without an equals sign. The ++i steps over it so that the loop does not read it again as
        // an option or a file. "--suffix=" counts as having a value, an empty one.
        if (argument.containsChar ('='))
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return juce::Result::fail (flag + " needs a value");

        if (auto applied = applyFlag (flag, value, invocation); applied.failed())
            return applied;
    }

    // Checked after the walk so that the order of the two does not matter, and before the preset
    // branch so that "preset save" obeys it as well.
    if (flagsGiven.contains ("--preset") && flagsGiven.contains ("--preset-file"))
        return juce::Result::fail ("--preset and --preset-file both say where to start; give one of them");

    // The file count check further down does not apply to preset, whose number of words depends on
    // the action.
    if (invocation.command == "preset")
        return checkPresetCommand (invocation, flagsGiven);

    if (invocation.command == "render" && ! invocation.isBatch())
    {
        // The render command lists these flags, so the loop has accepted them; a single render
        // would otherwise ignore them without a word.
        for (const auto* batchFlag : { "--suffix", "--overwrite", "--jobs", "--recursive" })
            if (flagsGiven.contains (batchFlag))
                return juce::Result::fail (juce::String (batchFlag) + " is for batch renders and needs --out-dir DIR");
    }

    if (invocation.isBatch())
    {
        // A batch takes any number of inputs from one up, so the fixed count of two from the
        // command table is passed over.
        if (invocation.files.isEmpty())
            return juce::Result::fail ("render --out-dir takes one or more files or folders (IN...), got none");
    }
    else if (invocation.files.size() != shape->numFiles)
    {
        // The sentence follows the table entry: "demo takes 1 file name (OUT.wav), got 0", "render
        // takes 2 file names (IN OUT), got 1", and "no file names" for a command that takes none.
        const auto expected = shape->numFiles == 0 ? juce::String ("no file names")
                                                   : juce::String (shape->numFiles) + " file name"
                                                         + (shape->numFiles > 1 ? "s (" : " (") + shape->fileNames + ")";
        return juce::Result::fail (juce::String (shape->name) + " takes " + expected + ", got "
                                   + juce::String (invocation.files.size()));
    }

    // An empty argument, such as a quoted shell variable that is not set, was counted as a file
    // above and so passes the count check.
    for (const auto& file : invocation.files)
        if (file.isEmpty())
            return juce::Result::fail ("an empty file name was given");

    return juce::Result::ok();
}

juce::String versionText()
{
    // TOLVA_COPYRIGHT has to be a string literal, because the compiler joins it with the literals
    // on either side of it.
    return juce::String ("tolva ") + JucePlugin_VersionString + "\n"
           "Copyright (C) " TOLVA_COPYRIGHT "\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

juce::String helpText (const juce::String& commandName)
{
    // A name that is not in the table, the empty one included, is no error here and leads to the
    // whole page; parseCommandLine has already refused unknown topics.
    if (const auto* command = findCommand (commandName))
        return commandHelp (*command);

    juce::String text = "Usage: tolva COMMAND [ARGUMENT]... [OPTION]...\n"
                        "  or:  tolva help [COMMAND]\n"
                        "  or:  tolva --version\n";
    text << wrapped (juce::String (JucePlugin_Name) + " by " + JucePlugin_Manufacturer
                         + ", saturation & distortion from warm to extreme, on the command line: renders audio "
                           "files through the plug-in's own processor, takes pictures of its editor and shows "
                           "what a host sees. \"tolva help COMMAND\" or \"tolva COMMAND --help\" shows one "
                           "command's help.",
                     0)
         << "\nCommands:\n";

    for (const auto& command : commands)
    {
        for (const auto& form : command.forms)
        {
            // A form with empty arguments leaves a space at the end of the tag, which is trimmed
            // away.
            const auto tag = ("  " + juce::String (command.name) + " " + form.arguments).trimEnd();
            auto about = juce::String (form.about);
            // The option names follow the last form only, so a command with several forms, such as
            // render, lists them once. The line break inside the text is honoured by wrapped() and
            // puts them on a line of their own.
            if (&form == &command.forms.back() && ! command.flags.isEmpty())
                about << "\nOptions: " << command.flags.joinIntoString (", ");
            text << taggedLine (tag, about);
        }
    }

    // The manual page is made from this text: "Exit status:" comes before "Options:" so that it
    // stays a part of the description there.
    text << "\nExit status:\n" << exitStatusHelp() << "\nOptions:\n";
    // The full text of each option stands here once for the whole tool, while the command entries
    // above give only the names.
    for (const auto& option : optionTable())
        text << optionHelp (option);

    if (! files.empty())
    {
        text << "\nFiles:\n";
        for (const auto& file : files)
            text << taggedLine (juce::String ("  ") + file.path, file.about);
    }

    text << "\nExamples:\n";
    for (const auto& command : commands)
        for (const auto* example : command.examples)
            text << "  $ " << example << "\n";

    return text;
}
}
