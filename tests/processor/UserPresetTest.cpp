// SPDX-License-Identifier: GPL-3.0-or-later
// One preset file: what it says, what is read from it, and what is refused.
#include "processor/ParameterLayout.h"
#include "processor/UserPreset.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using tolva::LoadedPreset;
using tolva::UserPreset;
using tolva::test::TemporaryFolder;

namespace
{
// Comparing through juce::String compares the text of the IDs, not their addresses. An unknown ID
// records a failure without ending the test, and the 0 returned only lets the caller go on.
float valueOf (const LoadedPreset::Values& values, const char* id)
{
    for (const auto& [valueId, value] : values)
        if (juce::String (valueId) == id)
            return value;
    ADD_FAILURE() << "no value " << id;
    return 0.0f;
}

// Unlike valueOf, this says nothing when no entry has the ID: the values simply stay as they were,
// so a misspelt ID shows up only in a later comparison.
void setValue (LoadedPreset::Values& values, const char* id, float newValue)
{
    for (auto& [valueId, value] : values)
        if (juce::String (valueId) == id)
            value = newValue;
}

/** A value on the grid for every parameter, never its default and never a round number. */
LoadedPreset::Values unusualValues()
{
    // Starting from the defaults takes the IDs and their order from UserPreset itself; the table
    // below only replaces values. A parameter that is not in the table would keep its default.
    auto values = UserPreset::defaultValues();
    // Choices are held as the index of their entry, counted from 0, and switches as 0 or 1. So
    // model 3 is written as "Fuzz", oversampling 3 as "8x" and autoGain 0 as "off".
    const std::pair<const char*, float> unusual[] = {
        { "model", 3.0f },     { "drive", 41.25f },  { "tone", -4.5f },     { "heat", 12.34f },
        { "crunch", 77.0f },   { "bias", -63.5f },   { "lowCut", 250.37f }, { "highCut", 3333.33f },
        { "mix", 0.01f },      { "output", -23.99f }, { "autoGain", 0.0f }, { "oversampling", 3.0f },
    };
    for (const auto& [id, value] : unusual)
        setValue (values, id, value);
    return values;
}

using tolva::BandParameters;

// The counterpart of valueOf for band settings, with the same rule: an unknown ID is a recorded
// failure and a 0, not the end of the test.
float bandValueOf (const BandParameters::Values& values, const char* id)
{
    for (const auto& [valueId, value] : values)
        if (juce::String (valueId) == id)
            return value;
    ADD_FAILURE() << "no band setting " << id;
    return 0.0f;
}

/** Every band and stereo setting away from its default, on the grid and not a round number. */
BandParameters::Values unusualBandValues()
{
    auto values = BandParameters::defaultValues();
    // The band count is an index as well: bands 2 is the entry "3", so all three bands are in use.
    // In the same way band1Model 5 is "Fry" and band2Model 1 is "Tube".
    const std::pair<const char*, float> unusual[] = {
        { "bands", 2.0f },          { "crossover1", 123.45f },  { "crossover2", 7777.77f },
        { "band1Drive", -23.99f },  { "band1Mix", 0.01f },      { "band1Model", 5.0f },     { "band1Saturate", 0.0f },
        { "band2Drive", 12.34f },   { "band2Mix", 66.6f },      { "band2Model", 1.0f },     { "band2Saturate", 0.0f },
        { "band3Drive", 0.5f },     { "band3Mix", 99.99f },     { "band3Model", 3.0f },     { "band3Saturate", 0.0f },
        { "stereo", 1.0f },         { "focus", -12.5f },
    };
    // The outer loop takes the value by reference, so the defaults are changed in place. A setting
    // that the table does not name keeps its default, which would weaken the tests that rely on
    // each one differing.
    for (auto& [id, value] : values)
        for (const auto& [unusualId, unusualValue] : unusual)
            if (juce::String (id) == unusualId)
                value = unusualValue;
    return values;
}

juce::File fixture (const juce::String& name)
{
    // The build has to define TOLVA_TEST_FIXTURES as an absolute path, since juce::File does not
    // accept a relative one in its constructor.
    return juce::File (TOLVA_TEST_FIXTURES).getChildFile (name);
}

// The attributes go in exactly as given, without escaping. That lets a row hold broken content
// such as an unknown entity, but a row that means valid XML has to escape its own special
// characters.
juce::String presetText (const juce::String& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TolvaPreset " + attributes + "/>\n";
}
}

// What the file says: every value but bypass, each as a person would type it, at its full
// precision, in the order the host lists them; and reading it back gives exactly what was written.
TEST (UserPreset, TheFileHoldsEveryValueAsTextAndReadsBackExactly)
{
    const UserPreset preset ("Big & \"Bold\" <Fuzz>", unusualValues());
    const auto text = preset.toFileText();

    struct Case { const char* attribute; const char* what; };
    const Case cases[] = {
        { "format=\"2\"", "the format version" },
        { "name=\"Big &amp; &quot;Bold&quot; &lt;Fuzz&gt;\"", "the name, escaped" },
        { "drive=\"41.25 dB\"", "a level with its unit and its decimals" },
        { "tone=\"-4.5 dB\"", "a negative level without trailing zeros" },
        { "heat=\"12.34 %\"", "a percentage keeps the hundredths the knob holds" },
        { "crunch=\"77 %\"", "a whole percentage" },
        { "lowCut=\"250.37 Hz\"", "a frequency in Hz" },
        { "highCut=\"3333.33 Hz\"", "a frequency above 1 kHz, still in Hz" },
        { "mix=\"0.01 %\"", "the smallest step" },
        { "autoGain=\"off\"", "a switch" },
        { "model=\"Fuzz\"", "a choice by its entry" },
        { "oversampling=\"8x\"", "the oversampling by its entry" },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (text.contains (c.attribute)) << c.what << "\n" << text;

    EXPECT_FALSE (text.contains ("bypass")) << "bypass is no part of a preset";
    // The thirteen spaces are the width of "<TolvaPreset ", so each attribute starts in the column
    // of the first one. Renaming the root element would change this number.
    EXPECT_TRUE (text.contains ("\n             drive=")) << "one attribute a line, aligned:\n" << text;
    // indexOf gives -1 for text that is not there, which would also count as "before". The order
    // means something only because the checks above already look for both attributes.
    EXPECT_LT (text.indexOf ("drive="), text.indexOf ("oversampling=")) << "in the host's order";

    // The target is not filled from defaultValues() first, so a value that parse left out could
    // not pass by already being there.
    LoadedPreset::Values read {};
    ASSERT_TRUE (UserPreset::parse (text, read).wasOk());
    // The comparison is exact, with no tolerance: the text has to carry enough digits for a value
    // such as 250.37 to become the same float again.
    for (const auto& [id, value] : preset.values)
        EXPECT_EQ (valueOf (read, id), value) << id << " reads back bit for bit";
}

TEST (UserPreset, WhatIsReadFromAFile)
{
    using Check = std::function<void (const LoadedPreset::Values&)>;
    // A null refusal means the text must be accepted, and then the row needs a check, because
    // calling an empty std::function throws. Rows with a refusal leave the check null; it is not
    // called for them.
    struct Case { juce::String text; const char* refusal; Check check; const char* what; };

    const auto defaults = UserPreset::defaultValues();
    // Builds a check for one value only and ignores the rest, so a row using it proves nothing
    // about the other parameters. The float comparison allows a few units in the last place, as
    // typed text goes through a conversion.
    const auto expect = [] (const char* id, float value)
    {
        return Check ([id, value] (const LoadedPreset::Values& v) { EXPECT_FLOAT_EQ (valueOf (v, id), value) << id; });
    };
    const Check allDefaults = [defaults] (const LoadedPreset::Values& v)
    {
        for (const auto& [id, value] : defaults)
            EXPECT_EQ (valueOf (v, id), value) << id;
    };

    // None of the 40000 tags is closed, so this is broken XML too. The row below still expects the
    // message about the number of tags, which means the count has to come before the XML reader
    // sees the text.
    const auto deep = "<TolvaPreset format=\"1\">" + juce::String::repeatedString ("<a>", 40000);

    // Worked values: 60 dB for drive ends at the upper limit of 48, 33.333 % for mix lands on the
    // 0.01 grid as 33.33, and 2.5k for highCut becomes 2500. In the refusals a part of the message
    // is enough, as the loop searches for it.
    const Case cases[] = {
        { presetText ("format=\"1\""), nullptr, allDefaults, "a preset with no values: every one takes its default" },
        { presetText ("format=\"1\" drive=\"30 dB\""), nullptr, expect ("heat", 40.0f), "a missing value takes its default" },
        { presetText ("format=\"1\" drive=\"30 dB\" flutter=\"12 %\" name=\"x\""), nullptr, expect ("drive", 30.0f),
          "an entry that names no parameter is ignored" },
        { presetText ("format=\"4\" drive=\"30 dB\" warmth=\"high\""), nullptr, expect ("drive", 30.0f),
          "a later format loads as far as it is understood" },
        { "<TolvaPreset format=\"1\" drive=\"30 dB\"><Macro/><Macro/></TolvaPreset>", nullptr, expect ("drive", 30.0f),
          "elements a later release adds are ignored" },
        { presetText ("format=\"1\" highCut=\"2.5k\""), nullptr, expect ("highCut", 2500.0f), "typed forms: 2.5k" },
        { presetText ("format=\"1\" output=\"-3\""), nullptr, expect ("output", -3.0f), "typed forms: no unit" },
        { presetText ("format=\"1\" lowCut=\"90 hz\""), nullptr, expect ("lowCut", 90.0f), "typed forms: unit in lower case" },
        { presetText ("format=\"1\" model=\"fuzz\" autoGain=\"Off\""), nullptr, expect ("model", 3.0f),
          "choices and switches in any letter case" },
        { presetText ("format=\"1\" drive=\"60 dB\""), nullptr, expect ("drive", 48.0f), "beyond the range: limited to it" },
        { presetText ("format=\"1\" mix=\"33.333 %\""), nullptr, expect ("mix", 33.33f), "between steps: on the grid" },
        { presetText ("format=\"1\" bypass=\"on\""), nullptr, allDefaults, "bypass in a file is ignored" },
        { "\n\n  \t", "it is empty", nullptr, "only white space" },
        { "PK\x03\x04 not a preset", "it is not XML", nullptr, "not XML at all" },
        { "<TolvaPreset format=\"1\" drive=\"30 dB\"", "the file was cut short", nullptr, "cut short between entries" },
        { "<TolvaPreset format=\"1\" drive=\"30 d", "it is not XML", nullptr, "cut short inside a value" },
        { presetText ("format=\"1\" drive=\"&deep;30 dB\""), "it is not XML", nullptr, "an entity XML does not know" },
        { "<TOLVA program=\"2\"/>", "it is not a TOLVA preset (its root is <TOLVA>)", nullptr,
          "another file of TOLVA's: a saved state" },
        { "<svg/>", "it is not a TOLVA preset (its root is <svg>)", nullptr, "a foreign XML file" },
        { presetText ("drive=\"30 dB\""), "it has no format version", nullptr, "no format version" },
        { presetText ("format=\"one\""), "is not a whole number from 1", nullptr, "a format version that is no number" },
        { presetText ("format=\"0\""), "is not a whole number from 1", nullptr, "format 0 never existed" },
        { presetText ("format=\"1\" drive=\"24 dbb\""), "drive \"24 dbb\" is not a value of Drive", nullptr,
          "a value that cannot be read refuses the file rather than load something else" },
        { presetText ("format=\"1\" model=\"Crackle\""), "model \"Crackle\" is not a value of Model", nullptr,
          "a choice this release does not have" },
        { presetText ("format=\"1\" drive=\"nan\""), "is not a value of Drive", nullptr, "not a number" },
        { "<!DOCTYPE x [<!ENTITY e \"ab;cdef&g;\">]><TolvaPreset format=\"1\" drive=\"&e;\"/>",
          "it has a document type", nullptr, "an entity that would make the XML reader loop for ever" },
        { deep, "more than 100 tags", nullptr, "nesting deep enough to run the XML reader off its stack" },
    };

    for (const auto& c : cases)
    {
        auto values = defaults;
        // The marker serves accepted rows too: the first row names no drive, and its check wants
        // the default, so parse has to overwrite entries the file does not mention rather than
        // leave the caller's value.
        setValue (values, "drive", 1.0f); // left as it was when the file is refused
        const auto result = UserPreset::parse (c.text, values);

        if (c.refusal == nullptr)
        {
            // ASSERT ends the whole test at the first row wrongly refused, so its values are not
            // checked as if they had been read. The refusal branch uses EXPECT and goes on to the
            // next row.
            ASSERT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
            c.check (values);
        }
        else
        {
            EXPECT_TRUE (result.failed()) << c.what;
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << c.what << ": " << result.getErrorMessage();
            EXPECT_FALSE (result.getErrorMessage().containsChar ('\n')) << c.what << ": one line";
            // Parsing is all or nothing. The row without a format version holds a readable drive
            // of 30 dB, and even so the caller's 1.0 must survive; writing values while still
            // checking the file would break this.
            EXPECT_EQ (valueOf (values, "drive"), 1.0f) << c.what << ": nothing read from a refused file";
        }
    }
}

TEST (UserPreset, NamesThatCannotNameAFile)
{
    struct Case { juce::String name; const char* refusal; const char* what; };
    // Two limits apply, one in characters and one in bytes. 100 times "ü" is 200 bytes and passes,
    // while 70 emoji are well under 100 characters but take 4 bytes each, 280 in all, more than
    // the 255 bytes usual for a file name on Linux.
    const Case cases[] = {
        { "Big Fuzz", nullptr, "letters and a space" },
        { juce::String::fromUTF8 ("Überdrive 2 – 😀"), nullptr, "any letters and symbols" },
        { juce::String::repeatedString ("x", 100), nullptr, "100 characters" },
        { juce::String::repeatedString (juce::String::fromUTF8 ("ü"), 100), nullptr, "100 two-byte characters fit a file name" },
        { "", "needs a name", "empty" },
        { "   ", "needs a name", "only spaces" },
        { ".", "names a folder", "the folder itself" },
        { "..", "names a folder", "the folder above" },
        { "Bass/Big", "cannot contain \"/\"", "a slash would name a folder" },
        { "Big\tFuzz", "control characters", "a tab" },
        { "Big\nFuzz", "control characters", "a line break" },
        { juce::String::charToString (0x7f), "control characters", "DEL" },
        { juce::String::repeatedString ("x", 101), "at most 100 characters; this one has 101", "101 characters" },
        { juce::String::repeatedString (juce::String::fromUTF8 ("😀"), 70), "must fit a file name", "280 bytes of UTF-8" },
    };

    for (const auto& c : cases)
    {
        const auto result = UserPreset::checkName (c.name);
        if (c.refusal == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
        }
        else
        {
            // A successful juce::Result has an empty message, so this search also fails when a
            // name is wrongly accepted; no separate check for failure is needed.
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << c.what << ": " << result.getErrorMessage();
            EXPECT_FALSE (result.getErrorMessage().containsChar ('\n')) << c.what;
        }
    }
}

// Files as a folder can hold them: each gives a preset or a reason, and none makes the reader
// wait or read more than it should.
TEST (UserPreset, ReadingFilesOfEveryKind)
{
    // Has to be declared before the lambdas below, which hold it by reference and write into it
    // when they are called.
    TemporaryFolder folder;
    // Holds a drive of 41.25 dB, the value that the loop looks for in each accepted file to show
    // that the content was really read.
    const auto good = UserPreset ("Big Fuzz", unusualValues()).toFileText();

    using Make = std::function<juce::File()>;
    // Each row holds a function rather than a file, so its file, link or pipe is created only when
    // the loop reaches that row.
    struct Case { Make make; const char* refusal; const char* what; };

    const auto withText = [&] (const char* fileName, const juce::String& text)
    {
        // The text is copied into the returned function, since the argument may be a temporary
        // that is gone by the time the row runs. The file name is kept as a pointer, which is
        // enough for string literals.
        return Make ([&folder, fileName, text]
        {
            const auto file = folder / fileName;
            // The null line ending makes JUCE write the text's own line breaks unchanged instead
            // of converting them, so the file has the same bytes as the text.
            file.replaceWithText (text, false, false, nullptr);
            return file;
        });
    };
    // For content that a juce::String cannot carry, such as zero bytes or a single byte that is
    // not valid UTF-8.
    const auto withBytes = [&] (const char* fileName, const juce::MemoryBlock& bytes)
    {
        return Make ([&folder, fileName, bytes]
        {
            const auto file = folder / fileName;
            file.replaceWithData (bytes.getData(), bytes.getSize());
            return file;
        });
    };

    juce::MemoryBlock withMark ("\xef\xbb\xbf", 3);
    // getNumBytesAsUTF8 does not count the terminating zero, so no zero byte gets into the file;
    // the row of zeros shows that such content is refused as binary data.
    withMark.append (good.toRawUTF8(), good.getNumBytesAsUTF8());
    // The length of 37 is the number of bytes without the terminator and has to follow any change
    // to the text. The byte 0xe9 would open a longer sequence in UTF-8, but a quote comes next, so
    // the text is not valid UTF-8.
    juce::MemoryBlock latin1 ("<TolvaPreset format=\"1\" name=\"Caf\xe9\"/>", 37);
    // The block is filled with zeros and starts with a valid preset. The size has to be judged
    // before the content, or the refusal would speak of binary data instead. One byte over the cap
    // still shows as 1.0 MiB in the message because of rounding.
    juce::MemoryBlock huge ((size_t) UserPreset::maximumFileSize + 1, true);
    std::memcpy (huge.getData(), good.toRawUTF8(), good.getNumBytesAsUTF8());
    juce::MemoryBlock exactlyTheCap ((size_t) UserPreset::maximumFileSize, false);
    {
        // Spaces after the root element are allowed in XML and take one byte each in UTF-8, so the
        // padded text has exactly maximumFileSize bytes and still parses as the same preset.
        const auto padded = good + juce::String::repeatedString (" ", (int) UserPreset::maximumFileSize - (int) good.getNumBytesAsUTF8());
        exactlyTheCap.replaceAll (padded.toRawUTF8(), padded.getNumBytesAsUTF8());
    }

    const Case cases[] = {
        { withText ("Big Fuzz.tolvapreset", good), nullptr, "a preset as saved" },
        { withBytes ("Marked.tolvapreset", withMark), nullptr, "UTF-8 with a byte order mark, as some editors write it" },
        { withBytes ("Padded.tolvapreset", exactlyTheCap), nullptr, "exactly 1 MiB is still read" },
        { withText ("Empty.tolvapreset", ""), "it is empty", "an empty file" },
        { withBytes ("Huge.tolvapreset", huge), "it is larger than 1 MiB (1.0 MiB)", "one byte over the cap" },
        { withBytes ("Latin.tolvapreset", latin1), "not UTF-8", "another text encoding" },
        { withBytes ("Zeros.tolvapreset", juce::MemoryBlock (64, true)), "binary data", "zeros" },
        { [&] { return folder / "Gone.tolvapreset"; }, "it is missing", "no such file" },
        { [&]
          {
              // The link itself exists but its target is never created, so a look at the folder
              // finds an entry that cannot be opened. It has to be reported in the same words as a
              // file that is gone.
              const auto link = folder / "Dangling.tolvapreset";
              (folder / "nowhere").createSymbolicLink (link, true);
              return link;
          },
          "it is missing", "a link to nothing" },
        { [&]
          {
              // Nothing ever opens the pipe for writing, so an ordinary blocking open for reading
              // would hang the test. The reader has to find out what kind of file it is before it
              // waits for content.
              const auto pipe = folder / "Pipe.tolvapreset";
              ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644);
              return pipe;
          },
          "it is not a file", "a pipe: never waited on" },
        { [&]
          {
              const auto link = folder / "Unreadable.tolvapreset";
              // On Linux this file can be opened, but a read at its start fails, as nothing is
              // mapped at address 0. This gives an error in the middle of reading that does not
              // depend on permissions.
              juce::File ("/proc/self/mem").createSymbolicLink (link, true);
              return link;
          },
          "it cannot be read (input/output error)", "a file that fails as it is read, even for root" },
    };

    for (const auto& c : cases)
    {
        const auto file = c.make();
        UserPreset preset;
        const auto result = UserPreset::readFile (file, preset);

        if (c.refusal == nullptr)
        {
            ASSERT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
            // Both sides matter for the accepted rows: their text says "Big Fuzz" inside, but the
            // marked file has to come back as "Marked" and the padded one as "Padded".
            EXPECT_EQ (preset.name, file.getFileNameWithoutExtension()) << c.what << ": the file's name is the preset's";
            EXPECT_EQ (valueOf (preset.values, "drive"), 41.25f) << c.what;
        }
        else
        {
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << c.what << ": " << result.getErrorMessage();
            // The preset starts with an empty name, so this shows that readFile does not set the
            // name before it knows that the file can be used.
            EXPECT_EQ (preset.name, "") << c.what << ": nothing read";
        }
    }

    // Root may read a file whatever its permission bits say, so the refusal can be provoked only
    // as another user. As root this part is skipped and the rest of the test still counts.
    if (::geteuid() != 0)
    {
        // The second pair of parentheses runs the function at once. The file has to be written
        // before its permissions are taken away, or the write itself would fail.
        const auto locked = withText ("Locked.tolvapreset", good)();
        ::chmod (locked.getFullPathName().toRawUTF8(), 0);
        UserPreset preset;
        EXPECT_TRUE (UserPreset::readFile (locked, preset).getErrorMessage().contains ("cannot be read (permission denied)"));
    }
}

TEST (UserPreset, TheNameIsTheFileName)
{
    struct Case { const char* fileName; const char* name; };
    // Only the last extension is removed, so the dot in "v1.2 lead" stays part of the name, and
    // the extension is recognised in any letter case.
    const Case cases[] = {
        { "Big Fuzz.tolvapreset", "Big Fuzz" },
        { "v1.2 lead.tolvapreset", "v1.2 lead" },
        { "Mailed.TolvaPreset", "Mailed" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UserPreset::nameOf (juce::File ("/x").getChildFile (c.fileName)), c.name);

    TemporaryFolder folder;
    const auto file = folder / "Renamed by hand.tolvapreset";
    // Called with its default arguments, replaceWithText writes CRLF line endings, so this also
    // shows that a preset with such line breaks can be read.
    file.replaceWithText (UserPreset ("Old Name", unusualValues()).toFileText());
    UserPreset preset;
    ASSERT_TRUE (UserPreset::readFile (file, preset).wasOk());
    EXPECT_EQ (preset.name, "Renamed by hand") << "renaming the file renames the preset, whatever it says inside";
}

// The band and stereo settings follow the parameters, by their IDs and as a person would type them,
// only where they differ from their defaults: a preset of one band in L/R holds none of them.
TEST (UserPreset, TheFileHoldsTheBandSettingsThatDifferAndReadsThemBackExactly)
{
    // No band values are given here, so the preset keeps those it was constructed with, and the
    // loop below shows that these count as the defaults.
    UserPreset plain ("Plain", unusualValues());
    const auto plainText = plain.toFileText();
    // The space before the ID and the equals sign after it tie the search to a whole attribute
    // name, so an ID that is part of a longer one, or a word in a value, does not match.
    for (int i = 0; i < BandParameters::numValues; ++i)
        EXPECT_FALSE (plainText.contains (juce::String (" ") + BandParameters::idOf (i) + "=")) << BandParameters::idOf (i) << "\n" << plainText;

    UserPreset split ("Split", unusualValues());
    split.bandValues = unusualBandValues();
    const auto text = split.toFileText();

    struct Case { const char* attribute; const char* what; };
    const Case cases[] = {
        { "bands=\"3\"", "the band count by its entry" },
        { "crossover1=\"123.45 Hz\"", "a crossover in Hz with its decimals" },
        { "crossover2=\"7777.77 Hz\"", "above 1 kHz still in Hz, as the cuts are" },
        { "band1Drive=\"-23.99 dB\"", "a band's drive" },
        { "band1Mix=\"0.01 %\"", "a band's mix at the smallest step" },
        { "band1Model=\"Fry\"", "a band's model by its entry" },
        { "band2Model=\"Tube\"", "another" },
        { "band1Saturate=\"off\"", "a band switched off" },
        { "stereo=\"M/S\"", "the stereo mode by its entry" },
        { "focus=\"-12.5 %\"", "the focus" },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (text.contains (c.attribute)) << c.what << "\n" << text;
    EXPECT_LT (text.indexOf ("oversampling="), text.indexOf ("bands=")) << "after the parameters";
    EXPECT_TRUE (text.contains ("\n             focus=")) << "one attribute a line, aligned:\n" << text;

    // Moves a single setting away from its default. This shows that each setting is left out or
    // written by itself, and that one changed setting does not bring the whole group into the
    // file.
    UserPreset partial ("Partial", unusualValues());
    partial.bandValues = BandParameters::defaultValues();
    for (auto& [id, value] : partial.bandValues)
        if (juce::String (id) == "stereo")
            value = 1.0f;
    const auto partialText = partial.toFileText();
    EXPECT_TRUE (partialText.contains ("stereo=\"M/S\"")) << partialText;
    for (const auto* untouched : { "bands=", "crossover1=", "band1Drive=", "band2Saturate=", "focus=" })
        EXPECT_FALSE (partialText.contains (untouched)) << untouched << ": only what differs is written\n" << partialText;

    LoadedPreset::Values values {};
    // The targets start at the defaults while each value in the file differs from its default, so
    // a setting that parse skipped would fail the comparison below.
    auto bands = BandParameters::defaultValues();
    ASSERT_TRUE (UserPreset::parse (text, values, bands).wasOk());
    for (const auto& [id, value] : split.bandValues)
        EXPECT_EQ (bandValueOf (bands, id), value) << id << " reads back bit for bit";
    for (const auto& [id, value] : split.values)
        EXPECT_EQ (valueOf (values, id), value) << id;
}

TEST (UserPreset, WhatIsReadOfTheBandSettings)
{
    using Check = std::function<void (const BandParameters::Values&)>;
    struct Case { juce::String text; const char* refusal; Check check; const char* what; };

    // Takes only the settings that differ from the defaults and builds the full set from them, so
    // a check also catches a setting that changed without being named in the row. The set is built
    // at once and captured by value, because the initializer list does not outlive the call.
    const auto expect = [] (std::initializer_list<std::pair<const char*, float>> expected)
    {
        auto values = BandParameters::defaultValues();
        for (auto& [id, value] : values)
            for (const auto& [expectedId, expectedValue] : expected)
                if (juce::String (id) == expectedId)
                    value = expectedValue;
        return Check ([values] (const BandParameters::Values& v)
        {
            // The tolerance leaves room for rounding when typed text is converted, yet is finer
            // than the hundredths in which these settings are written.
            for (const auto& [id, value] : values)
                EXPECT_NEAR (bandValueOf (v, id), value, 1.0e-3f) << id;
        });
    };
    const auto oneBandInLR = expect ({});

    // Band counts are compared as indices, so a file that says "2" gives 1 and "3" gives 2. Limits
    // are applied to what was typed: focus 250 % becomes 100, band2Mix -5 becomes 0 and a 10 Hz
    // crossover becomes 40.
    const Case cases[] = {
        { presetText ("format=\"2\" drive=\"30 dB\""), nullptr, oneBandInLR, "a file without band settings is one band in L/R" },
        { presetText ("format=\"1\" bands=\"3\" stereo=\"M/S\" band1Drive=\"6 dB\""), nullptr, oneBandInLR,
          "format 1 had no bands: such a file is one band in L/R, as the release that wrote it plays it" },
        { presetText ("format=\"2\" bands=\"2\" crossover1=\"2.5k\""), nullptr,
          expect ({ { "bands", 1.0f }, { "crossover1", 2500.0f } }), "a missing setting takes its default; typed forms: 2.5k" },
        { presetText ("format=\"2\" bands=\"3\" crossover2=\"5 kHz\" band3Model=\"tape\" band3Saturate=\"OFF\""), nullptr,
          expect ({ { "bands", 2.0f }, { "crossover2", 5000.0f }, { "band3Model", 2.0f }, { "band3Saturate", 0.0f } }),
          "choices and switches in any letter case" },
        { presetText ("format=\"2\" stereo=\"m/s\" focus=\"250 %\" band2Mix=\"-5\""), nullptr,
          expect ({ { "stereo", 1.0f }, { "focus", 100.0f }, { "band2Mix", 0.0f } }), "beyond the range: limited to it" },
        { presetText ("format=\"2\" crossover1=\"10 Hz\""), nullptr, expect ({ { "crossover1", 40.0f } }),
          "a crossover below the range: limited to it" },
        { presetText ("format=\"2\" band1Solo=\"on\""), nullptr, oneBandInLR, "a solo is never part of a preset" },
        { presetText ("format=\"5\" bands=\"2\" band4Drive=\"3 dB\" width=\"80 %\""), nullptr, expect ({ { "bands", 1.0f } }),
          "a later format: what is known is read, the rest ignored" },
        { presetText ("format=\"2\" bands=\"4\""), "bands \"4\" is not a value of Bands", nullptr, "a band count there is not" },
        { presetText ("format=\"2\" stereo=\"wide\""), "stereo \"wide\" is not a value of Stereo", nullptr, "a stereo mode there is not" },
        { presetText ("format=\"2\" band2Model=\"Crackle\""), "band2Model \"Crackle\" is not a value of Band 2 Model", nullptr,
          "a model this release does not have" },
        { presetText ("format=\"2\" crossover1=\"200 dB\""), "crossover1 \"200 dB\" is not a value of Crossover 1", nullptr,
          "another unit" },
        { presetText ("format=\"2\" band1Saturate=\"maybe\""), "band1Saturate \"maybe\" is not a value of Band 1 Saturate", nullptr,
          "a switch word it does not know" },
    };

    for (const auto& c : cases)
    {
        auto values = UserPreset::defaultValues();
        setValue (values, "drive", 1.0f);
        // Accepted rows depend on this as well: the settings start away from their defaults, so a
        // row that names none passes only if parse resets them all. Starting from the defaults
        // would hide settings left over from an earlier preset.
        auto bands = unusualBandValues(); // left as they were when the file is refused
        const auto result = UserPreset::parse (c.text, values, bands);

        if (c.refusal == nullptr)
        {
            ASSERT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
            c.check (bands);
        }
        else
        {
            EXPECT_TRUE (result.failed()) << c.what;
            // Here the whole message is compared, not a part of it, so any change to the wording
            // or to a setting's display name has to be made in the table too.
            EXPECT_EQ (result.getErrorMessage(), c.refusal) << c.what;
            EXPECT_EQ (valueOf (values, "drive"), 1.0f) << c.what << ": nothing read from a refused file";
            EXPECT_EQ (bands, unusualBandValues()) << c.what << ": nor any band setting";

            // Each refused row is wrong only in a band setting. The overload that returns no band
            // settings must therefore still check them, so that both overloads agree on which
            // files are valid.
            LoadedPreset::Values valuesAlone = UserPreset::defaultValues();
            EXPECT_TRUE (UserPreset::parse (c.text, valuesAlone).failed()) << c.what << ": refused by a reader of the values alone too";
        }
    }
}

// A preset file as 1.1.0 saved it loads as it did: its values, and one band in L/R.
TEST (UserPreset, AFileSavedBy110LoadsAsBefore)
{
    UserPreset preset;
    // Filled with other values on purpose: the file has no band settings, so the final comparison
    // passes only if readFile puts the defaults in place of what the preset held before.
    preset.bandValues = unusualBandValues();
    ASSERT_TRUE (UserPreset::readFile (fixture ("preset-1.1.0-big-fuzz.tolvapreset"), preset).wasOk());

    // Covers the twelve parameters a preset holds, with choices as indices: model 3 is "Fuzz" and
    // oversampling 3 is "8x".
    const std::pair<const char*, float> expected[] = {
        { "drive", 42.0f },    { "tone", 2.5f },      { "heat", 60.5f },  { "crunch", 40.0f },  { "bias", 30.0f },
        { "lowCut", 90.0f },   { "highCut", 8250.0f }, { "mix", 80.0f },  { "output", -2.0f },  { "autoGain", 0.0f },
        { "model", 3.0f },     { "oversampling", 3.0f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (valueOf (preset.values, id), value) << id;
    EXPECT_EQ (preset.bandValues, BandParameters::defaultValues()) << "one band in L/R";
}

// 1.1.0 reads a preset's root for a whole-number format of 1 or more and for the twelve attributes it
// knows, and ignores the others. A format-2 file keeps to that: one element, format "2", the twelve
// attributes exactly as 1.1.0 writes them, and the band settings under names 1.1.0 does not know.
TEST (UserPreset, AFormat2FileIsWhatA110ReaderReadsAsTheSameValues)
{
    UserPreset preset;
    ASSERT_TRUE (UserPreset::readFile (fixture ("preset-1.1.0-big-fuzz.tolvapreset"), preset).wasOk());
    // The values stay as read from the old file and only the band settings change, so a difference
    // between the two texts in a known attribute can come only from the way it is written.
    preset.bandValues = unusualBandValues();

    const auto old = juce::parseXML (fixture ("preset-1.1.0-big-fuzz.tolvapreset").loadFileAsString());
    const auto now = juce::parseXML (preset.toFileText());
    ASSERT_NE (old, nullptr);
    ASSERT_NE (now, nullptr);

    EXPECT_EQ (now->getTagName(), old->getTagName());
    EXPECT_EQ (now->getNumChildElements(), 0);
    EXPECT_EQ (now->getStringAttribute ("format"), "2");

    // The list of IDs includes bypass, which presets leave out. getStringAttribute gives an empty
    // string for an absent attribute, so bypass compares as equal as long as neither file has it.
    for (const auto* id : tolva::parameterIds)
        EXPECT_EQ (now->getStringAttribute (id), old->getStringAttribute (id)) << id << " is written as 1.1.0 wrote it";

    for (int i = 0; i < now->getNumAttributes(); ++i)
    {
        const auto name = now->getAttributeName (i);
        const auto known = old->hasAttribute (name) || name == "format" || name == "name";
        const auto banded = BandParameters::reference().find (name) != nullptr;
        // The inequality of the two flags demands exactly one of them. "drive" is known and not
        // banded, "focus" is banded and not known; an attribute that is neither, or a band setting
        // whose name the old file already uses, fails here.
        EXPECT_TRUE (known != banded) << name << ": either an attribute 1.1.0 knows, or a band setting it ignores";
    }

    // The values 1.1.0 would read from the file are the ones this release reads.
    LoadedPreset::Values values {};
    // The text is written out again by JUCE from the parsed element, so its layout need not match
    // that of toFileText. The overload without band settings is used because it returns just the
    // values an older reader has.
    ASSERT_TRUE (UserPreset::parse (now->toString(), values).wasOk());
    for (const auto& [id, value] : preset.values)
        EXPECT_EQ (valueOf (values, id), value) << id;
}
