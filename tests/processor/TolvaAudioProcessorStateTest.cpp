// SPDX-License-Identifier: GPL-3.0-or-later
// Programs, saved state and the A/B compare snapshots.
#include "ProcessorTestSupport.h"
#include "support/ChangeCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <map>
#include <vector>

using tolva::test::blobOf;
using tolva::test::raw;
using tolva::test::set;

namespace
{
/** Remembers what the processor tells its host. */
struct Recorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // Calls are appended in arrival order and repeats are kept, so comparing this vector with
        // an expected one checks the count, the order and the absence of other parameters in one
        // go.
        parameterIndices.push_back (index);
        // A later notification overwrites an earlier one for the same index. The framework passes
        // the normalised value from 0 to 1, so tests compare it with getValue() and not with
        // raw().
        lastValues[index] = value;
    }

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        changes.push_back (details);
        // The number is read inside the callback and not after the call under test. A processor
        // that announced first and moved its number afterwards would therefore leave the old
        // number here.
        if (details.programChanged)
            programsAnnounced.push_back (processor->getCurrentProgram());
    }

    int programChanges() const
    {
        // One callback can report several kinds of change through its flags, so only those with
        // programChanged set are counted; a pure latency or state change does not add to the
        // result.
        return (int) std::count_if (changes.begin(), changes.end(), [] (const auto& d) { return d.programChanged; });
    }

    std::vector<int> parameterIndices;
    std::map<int, float> lastValues; // the last value the host heard of, by parameter index
    std::vector<ChangeDetails> changes;
    std::vector<int> programsAnnounced; // the program number at each announcement
};

/** The factory programs as the product defines them, in layout order without "bypass". */
struct Program
{
    const char* name;
    // Plain values in the parameter's own units, not normalised ones. Entry i belongs to
    // tolva::parameterIds[i], so the order of the columns must follow that array; a choice is
    // stored as its index, for example model 2 for "Deep Fry".
    float values[12];
};

// clang-format off
const Program programs[5] = {
    //              drive  tone  heat crunch bias lowCut highCut   mix output autoGain model oversampling
    { "Warm Toast",  {  9,  1.0f,  35,  10,   15,   30,   16000,   100,   0,     1,     0,    2 } },
    { "Crispy Tape", { 15,  2.0f,  55,  35,    0,   40,   14000,    85,   0,     1,     1,    2 } },
    { "Deep Fry",    { 30, -1.5f,  70,  20,   10,   60,   11000,   100,  -1,     1,     2,    2 } },
    { "Fuzz Pedal",  { 36,  2.5f,  60,  40,   30,   90,    8000,   100,  -2,     1,     3,    2 } },
    { "Bit Burn",    { 18,  0.0f,  75,   0,    0,   20,   20000,    70,  -3,     1,     4,    2 } },
};
// clang-format on

void expectProgramApplied (TolvaAudioProcessor& processor, int program)
{
    // Stops at 12 because index 12 is "bypass", which no program holds; callers that care about
    // bypass check it themselves. The tolerance of 0.001 allows for the rounding a value takes
    // when it is normalised and converted back.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR (raw (processor, tolva::parameterIds[i]), programs[program].values[i], 1.0e-3f)
            << programs[program].name << ": " << tolva::parameterIds[i];
}

// Builds the text of a state. A null program leaves the attribute out altogether, which is a
// different case from an attribute that holds junk. Both arguments go in as they are, without
// escaping, so tests can pass values and children that a real save would not write.
juce::String stateXml (const char* program, const char* children)
{
    return juce::String ("<TOLVA") + (program != nullptr ? juce::String (" program=\"") + program + "\"" : "") + ">"
           + children + "</TOLVA>";
}

// Looks the child up by its "id" property, whatever its type. If there is none, the framework
// returns an invalid tree whose property converts to 0, so compare the result with a value other
// than 0 to notice a missing child.
float valueIn (const juce::ValueTree& tree, const char* id)
{
    return (float) tree.getChildWithProperty ("id", id).getProperty ("value");
}
} // namespace

//==============================================================================
TEST (ProcessorPrograms, NamesAndCount)
{
    TolvaAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (processor.getProgramName (i), programs[i].name);

    // Asking for a name is stricter than selecting: an index outside 0..4 gives an empty string
    // here, while setCurrentProgram() limits the same index to the nearest program.
    for (const auto index : { 5, -1, INT_MIN, INT_MAX })
        EXPECT_EQ (processor.getProgramName (index), "") << index;

    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Warm Toast") << "program names cannot be changed";
}

// Every program writes its twelve values, one host notification each in a fixed order, and never
// touches "bypass". Indices outside 0..4 are limited, not wrapped, and the limited index is the one
// whose values are applied.
TEST (ProcessorPrograms, SetCurrentProgram)
{
    struct Case { int index, expected; const char* what; };
    const Case cases[] = {
        { 0, 0, "first program" },
        { 1, 1, "second program" },
        { 2, 2, "third program" },
        { 3, 3, "fourth program" },
        { 4, 4, "last program" },
        { -1, 0, "a negative index selects the first program" },
        { 7, 4, "an index above 4 is limited, not wrapped to 2" },
        { 9, 4, "an index above 4 selects the last program" },
        { INT_MIN, 0, "the most negative index" },
        { INT_MAX, 4, "the largest index" },
    };
    // model first, then drive to output, autoGain, oversampling; bypass (12) never.
    const std::vector<int> notificationOrder { 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Run with bypass off and on, because a program that wrote a fixed bypass value would
        // still pass with one of the two.
        for (const auto bypass : { 0.0f, 1.0f })
        {
            TolvaAudioProcessor processor;
            tolva::test::setUnusual (processor);
            // Has to come after setUnusual(), which writes all thirteen parameters, bypass
            // included.
            set (processor, "bypass", bypass);

            Recorder recorder;
            // Added only after the set-up, so the notifications from setUnusual() and from setting
            // bypass are not in the recording.
            processor.addListener (&recorder);
            processor.setCurrentProgram (c.index);
            // The processor keeps a plain pointer to its listener, and the recorder, declared
            // later, is destroyed first. It is taken off before the checks so that nothing can
            // call into it afterwards.
            processor.removeListener (&recorder);

            EXPECT_EQ (processor.getCurrentProgram(), c.expected);
            expectProgramApplied (processor, c.expected);
            EXPECT_EQ (raw (processor, "bypass"), bypass) << "a program leaves bypass as it was";
            EXPECT_EQ (recorder.parameterIndices, notificationOrder);
        }
    }
}

TEST (ProcessorPrograms, EditingKeepsTheProgramNumber)
{
    TolvaAudioProcessor processor;
    processor.setCurrentProgram (3);
    // Program 3 has drive 36 and model 3. With 20 and 0 the settings no longer match it, so a
    // number worked out from the current values would not stay at 3.
    set (processor, "drive", 20.0f);
    set (processor, "model", 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    // Going to B stores the live settings in A, and coming back restores them from there, so the
    // program number has to survive being stored as well as being restored.
    processor.switchCompareSlot (1);
    processor.switchCompareSlot (0);
    EXPECT_EQ (processor.getCurrentProgram(), 3) << "flipping A/B leaves the program number";
}

// Whoever selects a program (the host, the editor or the tool), the host is told once that the program
// and all values changed, after the program number has moved: the framework's VST3 wrapper compares
// that number with its own to decide whether to ask the host to read every value again. Selecting the
// current program again re-applies its values and is announced too.
TEST (ProcessorPrograms, EveryProgramChangeTellsTheHost)
{
    // "from" is the program selected before recording starts, "index" the one asked for, and
    // "expected" the number after limiting. viaSelectProgram picks which of the two entry points
    // is called; the checks below are the same for both.
    struct Case { int from, index, expected; bool viaSelectProgram; const char* what; };
    const Case cases[] = {
        { 0, 2, 2, false, "the host selects another program" },
        { 3, 9, 4, false, "the host's index is limited first" },
        { 2, 2, 2, false, "the host selects the current program again" },
        { 1, 4, 4, true, "the editor or the tool selects another program" },
        { 0, 9, 4, true, "the tool's index is limited first" },
        { 4, -1, 0, true, "the editor's index is limited first" },
        { 3, 3, 3, true, "the editor selects the current program again" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TolvaAudioProcessor processor;
        processor.setCurrentProgram (c.from);
        // None of the five programs has drive 47, so expectProgramApplied() fails if the values
        // are not written again, even in the rows where "from" equals "index".
        set (processor, "drive", 47.0f); // an edit that selecting the program takes back

        Recorder recorder;
        processor.addListener (&recorder);
        if (c.viaSelectProgram)
            processor.selectProgram (c.index);
        else
            processor.setCurrentProgram (c.index);
        processor.removeListener (&recorder);

        EXPECT_EQ (processor.getCurrentProgram(), c.expected);
        expectProgramApplied (processor, c.expected);
        EXPECT_EQ (recorder.parameterIndices.size(), 12u);
        // Twelve parameters move but there is one announcement. Two would mean that the entry
        // points both announce, or that it happens once per value.
        EXPECT_EQ (recorder.programChanges(), 1);
        EXPECT_EQ (recorder.programsAnnounced, std::vector<int> { c.expected }) << "announced after the number moved";
    }
}

//==============================================================================
TEST (ProcessorState, RoundTripOfEveryParameterAndTheProgram)
{
    TolvaAudioProcessor source;
    // The program is selected before setUnusual(), because selecting it afterwards would overwrite
    // twelve of the thirteen values. The saved state then has number 3 with values that were set
    // separately, so both have to be stored.
    source.setCurrentProgram (3);
    tolva::test::setUnusual (source);
    const auto block = tolva::test::save (source);

    const auto xml = tolva::test::xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TOLVA");
    EXPECT_EQ (xml->getStringAttribute ("program"), "3");
    // The twelve program values plus "bypass". The loop below finds a child for each of the
    // thirteen ids, so together the two checks rule out missing, extra and duplicated children.
    EXPECT_EQ (xml->getNumChildElements(), 13);
    for (const auto* id : tolva::parameterIds)
    {
        const auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_EQ (child->getTagName(), "PARAM") << id;
        // An exact comparison: the saved text must carry enough digits that reading it as a double
        // and narrowing it gives the same float again.
        EXPECT_EQ ((float) child->getDoubleAttribute ("value"), raw (source, id)) << id;
    }

    TolvaAudioProcessor restored;
    tolva::test::load (restored, block);
    EXPECT_EQ (restored.getCurrentProgram(), 3);
    // Compared with the fixed table and not with the source processor, so a value that was already
    // wrong in the source would not pass unnoticed.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (raw (restored, tolva::parameterIds[i]), tolva::test::unusual[i]) << tolva::parameterIds[i];
}

// "program" is limited on load and written on every save, also after a state that had none.
TEST (ProcessorState, ProgramAttribute)
{
    struct Case { const char* attribute; int expected; const char* what; };
    const Case cases[] = {
        { "2", 2, "a program in range" },
        { "9", 4, "above the range is limited" },
        { "-3", 0, "below the range is limited" },
        { nullptr, 0, "a state without the attribute loads program 0" },
        { "abc", 0, "not a number reads as 0" },
        { "nan", 0, "not a finite number reads as 0" },
        { "-inf", 0, "minus infinity reads as 0" },
    };

    for (const auto& c : cases)
    {
        TolvaAudioProcessor processor;
        // Program 1 is not the expected result of any row, so a load that left the number alone
        // would fail in all of them, including the one without the attribute.
        processor.setCurrentProgram (1);
        tolva::test::load (processor, blobOf (stateXml (c.attribute, "<PARAM id=\"drive\" value=\"5\"/>")));
        EXPECT_EQ (processor.getCurrentProgram(), c.expected) << c.what;
        // A program number that is out of range or unreadable does not make the load reject the
        // rest of the state: the drive of 5 still arrives.
        EXPECT_EQ (raw (processor, "drive"), 5.0f) << c.what;

        // The limited number is what gets written. A state that came in with "9" is saved with 4,
        // and one that had no attribute is saved with 0.
        const auto saved = tolva::test::xmlOf (tolva::test::save (processor));
        ASSERT_NE (saved, nullptr);
        ASSERT_TRUE (saved->hasAttribute ("program")) << c.what;
        EXPECT_EQ (saved->getIntAttribute ("program"), c.expected) << c.what;
    }
}

TEST (ProcessorState, RootInOtherLetterCaseIsAcceptedAndSavedAsTolva)
{
    for (const auto* root : { "tolva", "Tolva", "tOLVA" })
    {
        TolvaAudioProcessor processor;
        // The closing tag repeats the same spelling as the opening one, because XML names are
        // case-sensitive and a mismatch would make the text malformed instead of merely spelt
        // differently.
        const auto text = juce::String ("<") + root + " program=\"2\"><PARAM id=\"drive\" value=\"5\"/></" + root + ">";
        tolva::test::load (processor, blobOf (text));
        EXPECT_EQ (processor.getCurrentProgram(), 2) << root;
        EXPECT_EQ (raw (processor, "drive"), 5.0f) << root;

        const auto saved = tolva::test::xmlOf (tolva::test::save (processor));
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getTagName(), "TOLVA") << root;
        // hasType() compares the exact spelling, so this shows that the live tree itself took the
        // standard name and that the name was not just corrected while saving.
        EXPECT_TRUE (processor.apvts.state.hasType ("TOLVA")) << root;
    }
}

// Whatever a host hands back: no crash, every parameter finite and inside its range. Data that is not
// a state of ours changes nothing at all; a state of ours is taken, with every value that is not a
// finite number replaced by the parameter's default and every other one limited to its range.
TEST (ProcessorState, JunkStates)
{
    // A marker for "not given". It cannot be -1, because a size of -1 is one of the inputs under
    // test and has to reach the processor unchanged.
    constexpr int blockSize = INT_MIN; // size: use the block's own
    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        // Chooses which checks apply: false means that the processor must be exactly as before,
        // true that the state was taken with its program number 1.
        bool ours;
        const char* id = nullptr; // a parameter with a known outcome, if any
        float expected = 0.0f;
        // What the processor is told, which may differ from what the block holds; this is how a
        // truncated state or a size without data is made.
        int size = blockSize;
        bool nullData = false;
    };

    const auto real = [] {
        TolvaAudioProcessor processor;
        // Program 2 differs from the program 3 that the loop below starts with, so a damaged copy
        // of this state that was accepted after all would show up in the program number.
        processor.setCurrentProgram (2);
        return tolva::test::save (processor);
    }();
    const auto ofOurs = [] (const char* children) { return blobOf (stateXml ("1", children)); };
    // The seed makes the bytes the same on every run, so a failure can be repeated. With a header,
    // the payload gets past the check of the first bytes and reaches the XML parser.
    const auto randomBytes = [] (int seed, size_t count, bool withHeader) {
        juce::Random random (seed);
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        if (withHeader)
        {
            // The header is two 32-bit integers: a fixed marker, then the number of bytes that
            // follow.
            out.writeInt (0x21324356);
            out.writeInt ((int) count);
        }
        for (size_t i = 0; i < count; ++i)
            out.writeByte ((char) random.nextInt (256));
        // The stream may grow the block beyond what was written; flushing trims it to the real
        // length. Without this the returned block could carry extra bytes at its end, and its
        // getSize() would be too large.
        out.flush();
        return block;
    };

    std::vector<Case> cases;
    cases.push_back ({ "an empty block", {}, false });
    cases.push_back ({ "no data but a size", {}, false, nullptr, 0.0f, 100, true });
    cases.push_back ({ "a negative size", real, false, nullptr, 0.0f, -1 });
    // The header takes eight bytes, so sizes 1 to 7 cut it short and size 8 leaves it complete
    // with no text behind it.
    for (int size = 1; size <= 8; ++size)
        cases.push_back ({ "the first bytes of a real state", real, false, nullptr, 0.0f, size });
    // The length field still states the full length while only half of the bytes are passed on, so
    // the length in the header cannot be relied on alone.
    cases.push_back ({ "a real state cut in half", real, false, nullptr, 0.0f, (int) real.getSize() / 2 });
    cases.push_back ({ "64 random bytes", randomBytes (1, 64, false), false });
    cases.push_back ({ "4000 random bytes", randomBytes (2, 4000, false), false });
    cases.push_back ({ "random bytes in a valid header", randomBytes (3, 500, true), false });
    cases.push_back ({ "text that is not XML in a valid header", tolva::test::framedText ("hello, world"), false });
    cases.push_back ({ "an XML declaration only", tolva::test::framedText ("<?xml version=\"1.0\"?>"), false });
    cases.push_back ({ "unterminated XML", tolva::test::framedText ("<TOLVA program=\"2\"><PARAM id=\"drive\" value=\"5\""), false });
    // The text itself is well formed and has our root, so the length field is the only reason to
    // refuse it. The same goes for the next case, where 0xffffffff read as a signed 32-bit number
    // is -1.
    cases.push_back ({ "a length field of 0", tolva::test::framedText (stateXml ("2", ""), 0), false });
    cases.push_back ({ "a negative length field", tolva::test::framedText (stateXml ("2", ""), 0xffffffffu), false });
    {
        // Works on a copy, since "real" is used by other cases. Flipping the lowest bit of the
        // first byte is the only difference from a state that would load.
        auto wrongMagic = real;
        static_cast<char*> (wrongMagic.getData())[0] ^= 1;
        cases.push_back ({ "a wrong magic number", wrongMagic, false });
    }
    cases.push_back ({ "XML of another root", blobOf ("<OTHER program=\"2\"><PARAM id=\"drive\" value=\"5\"/></OTHER>"), false });
    // The root has to match as a whole name; comparing just the first five letters would let this
    // one in.
    cases.push_back ({ "a root that only starts like ours", blobOf ("<TOLVAX program=\"2\"><PARAM id=\"drive\" value=\"5\"/></TOLVAX>"), false });

    // The processor has drive 20 when this is loaded, so 12 shows that a parameter the state does
    // not mention goes to its default and does not keep its current value.
    cases.push_back ({ "a missing PARAM gives the default", ofOurs (""), true, "drive", 12.0f });
    cases.push_back ({ "a missing value reads as the default", ofOurs ("<PARAM id=\"drive\"/>"), true, "drive", 12.0f });
    // Two steps in a row: the text reads as 0, which is a finite number and so does not take the
    // default, and 0 is then limited to the lower end of the range, 2000.
    cases.push_back ({ "a value that is no number reads as 0, limited", ofOurs ("<PARAM id=\"highCut\" value=\"abc\"/>"), true, "highCut", 2000.0f });
    // 1e39 is too large for a float, whose limit is about 3.4e38, but finite as a double. It
    // therefore has to be judged and limited before it is narrowed; as a float it would be
    // infinite and end up at the default of 12 and not at 48.
    cases.push_back ({ "an enormous value is limited", ofOurs ("<PARAM id=\"drive\" value=\"1e39\"/>"), true, "drive", 48.0f });
    cases.push_back ({ "an enormous negative value is limited", ofOurs ("<PARAM id=\"tone\" value=\"-1e39\"/>"), true, "tone", -6.0f });
    // The largest double is about 1.8e308, so 1e400 is already infinite when it is parsed and
    // falls under the rule for values that are not finite.
    cases.push_back ({ "beyond double's range is infinite: default", ofOurs ("<PARAM id=\"output\" value=\"1e400\"/>"), true, "output", 0.0f });
    cases.push_back ({ "nan takes the default", ofOurs ("<PARAM id=\"drive\" value=\"nan\"/>"), true, "drive", 12.0f });
    cases.push_back ({ "NaN on a choice takes the default", ofOurs ("<PARAM id=\"model\" value=\"NaN\"/>"), true, "model", 0.0f });
    cases.push_back ({ "inf takes the default, not the upper limit", ofOurs ("<PARAM id=\"lowCut\" value=\"inf\"/>"), true, "lowCut", 20.0f });
    cases.push_back ({ "-inf takes the default, not the lower limit", ofOurs ("<PARAM id=\"output\" value=\"-inf\"/>"), true, "output", 0.0f });
    cases.push_back ({ "inf on a choice takes the default", ofOurs ("<PARAM id=\"oversampling\" value=\"inf\"/>"), true, "oversampling", 2.0f });
    cases.push_back ({ "a padded -nan on a bool takes the default", ofOurs ("<PARAM id=\"bypass\" value=\" -nan \"/>"), true, "bypass", 0.0f });
    // The expected 40 is also what a missing PARAM gives. What matters here is that the nan does
    // not get through to the parameter, whatever the type of the child it stands in.
    cases.push_back ({ "nan in a child of another type", ofOurs ("<param id=\"heat\" value=\"nan\"/>"), true, "heat", 40.0f });
    cases.push_back ({ "inf in a child of any type", ofOurs ("<OTHER id=\"crunch\" value=\"inf\"/>"), true, "crunch", 0.0f });
    cases.push_back ({ "above the range", ofOurs ("<PARAM id=\"crunch\" value=\"150\"/>"), true, "crunch", 100.0f });
    cases.push_back ({ "a choice below the range", ofOurs ("<PARAM id=\"oversampling\" value=\"-7\"/>"), true, "oversampling", 0.0f });
    cases.push_back ({ "a choice above the range", ofOurs ("<PARAM id=\"model\" value=\"99\"/>"), true, "model", 4.0f });
    // Rounded to the nearest index and not cut off: 1.6 becomes 2, where truncation would give 1.
    cases.push_back ({ "a choice between indices", ofOurs ("<PARAM id=\"model\" value=\"1.6\"/>"), true, "model", 2.0f });
    cases.push_back ({ "an unknown id is ignored", ofOurs ("<PARAM id=\"warp\" value=\"nan\"/><PARAM id=\"drive\" value=\"5\"/>"), true, "drive", 5.0f });
    // No id is given because which duplicate wins is left open. These two cases still have to pass
    // the checks on range, program number and compare slots.
    cases.push_back ({ "duplicated PARAMs", ofOurs ("<PARAM id=\"drive\" value=\"5\"/><PARAM id=\"drive\" value=\"7\"/>"), true });
    cases.push_back ({ "duplicated PARAMs, one not a number", ofOurs ("<PARAM id=\"mix\" value=\"5\"/><PARAM id=\"mix\" value=\"nan\"/>"), true });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TolvaAudioProcessor processor;
        processor.setCurrentProgram (3);
        set (processor, "bypass", 1.0f);
        // Leaving slot 0 stores program 3's settings in A, while B has no snapshot yet. The drive
        // of 20 set next is on the live side alone, so a load that wrote to A, or that read its
        // values from there, would be noticed.
        processor.switchCompareSlot (1);
        set (processor, "drive", 20.0f);

        const auto valuesBefore = tolva::test::values (processor);
        // copyState() first writes pending parameter values into the tree and then returns a
        // separate copy, so the edits made just above are included.
        const auto liveBefore = processor.apvts.copyState();
        // A ValueTree is a reference to shared data. Without createCopy() this would be the same
        // tree as the slot, and the comparison below could not fail.
        const auto slotABefore = processor.compareSlots[0].createCopy();

        const auto size = c.size == blockSize ? (int) c.data.getSize() : c.size;
        // Called directly because the pointer and the size have to be passed independently of the
        // block: null with a size of 100, for example, or real data with -1.
        processor.setStateInformation (c.nullData ? nullptr : c.data.getData(), size);

        for (const auto* id : tolva::parameterIds)
        {
            const auto& range = tolva::test::parameter (processor, id).getNormalisableRange();
            const auto value = raw (processor, id);
            EXPECT_TRUE (std::isfinite (value)) << id;
            EXPECT_GE (value, range.start) << id;
            EXPECT_LE (value, range.end) << id;
        }
        EXPECT_EQ (processor.currentCompareSlot, 1);
        EXPECT_TRUE (processor.compareSlots[0].isEquivalentTo (slotABefore));
        // B gets its snapshot when it is left, and that does not happen here. A load that stored
        // something in the current slot would make it valid.
        EXPECT_FALSE (processor.compareSlots[1].isValid());

        if (! c.ours)
        {
            EXPECT_TRUE (processor.getAntiAliasing()) << "alias suppression stays as it was";
            EXPECT_EQ (processor.getCurrentProgram(), 3);
            const auto valuesAfter = tolva::test::values (processor);
            // Compares the bytes, so there is no tolerance: a value that was converted and written
            // back with a rounding error counts as a change.
            EXPECT_EQ (0, std::memcmp (&valuesBefore, &valuesAfter, sizeof (valuesBefore)));
            EXPECT_TRUE (processor.apvts.copyState().isEquivalentTo (liveBefore));
            continue;
        }

        EXPECT_EQ (processor.getCurrentProgram(), 1);
        EXPECT_FALSE (processor.getAntiAliasing()) << "a state of ours that does not name alias suppression loads it off";
        if (c.id != nullptr)
        {
            EXPECT_EQ (raw (processor, c.id), c.expected) << c.id;
        }
    }
}

// Hosts send switches and choices any normalised value (automation curves, generic sliders). After a
// state load or an A/B switch, every stepped parameter holds exactly the normalised value of the step the
// state has, also when the value the host left already counted as that step, and the host has heard of
// that exact value.
TEST (ProcessorState, SteppedParametersLandOnTheStepTheStateHolds)
{
    const char* const stepped[] = { "autoGain", "model", "oversampling", "bypass" };
    // For a switch, 0.99 already counts as on although its step is exactly 1. For "model", with
    // indices 0 to 4, the steps are a quarter apart: 0.3 counts as index 1, whose exact value is
    // 0.25, while 0.5 lies right on index 2.
    const float inBetween[] = { 0.3f, 0.5f, 0.6f, 0.99f };
    enum class Restore { load, compare };

    for (const auto* id : stepped)
    {
        for (const auto restore : { Restore::load, Restore::compare })
        {
            // Needed just for the number of steps; the processor under test is created anew for
            // each combination, so nothing carries over from one to the next.
            TolvaAudioProcessor probe;
            const auto steps = tolva::test::parameter (probe, id).getNumSteps();
            ASSERT_TRUE (tolva::test::parameter (probe, id).isDiscrete()) << id;

            for (int step = 0; step < steps; ++step)
            {
                for (const auto value : inBetween)
                {
                    SCOPED_TRACE (juce::String (id) + (restore == Restore::load ? ", loaded" : ", from slot A")
                                  + ", saved at step " + juce::String (step) + ", left at " + juce::String (value));
                    TolvaAudioProcessor processor;
                    auto& parameter = tolva::test::parameter (processor, id);
                    set (processor, id, (float) step);
                    const auto saved = parameter.getValue();
                    const auto block = tolva::test::save (processor);
                    // In the compare variant this puts the step into slot A and moves to B, so the
                    // in-between value below is left on B and switching back has to bring the step
                    // from A.
                    if (restore == Restore::compare)
                        processor.switchCompareSlot (1);

                    Recorder recorder;
                    processor.addListener (&recorder);
                    // This call is itself recorded, so lastValues has an entry for the parameter
                    // from here on. Only if the restore notifies again, with the exact step, does
                    // that entry change to the saved value.
                    parameter.setValueNotifyingHost (value);
                    if (restore == Restore::load)
                        tolva::test::load (processor, block);
                    else
                        processor.switchCompareSlot (0);
                    processor.removeListener (&recorder);

                    // Compared in normalised form because raw() can hide the difference: a switch
                    // left at 0.99 reads as 1 in plain units but would not equal the saved 1.0
                    // here.
                    EXPECT_EQ (parameter.getValue(), saved);
                    EXPECT_EQ (raw (processor, id), (float) step);
                    ASSERT_EQ (recorder.lastValues.count (parameter.getParameterIndex()), 1u);
                    EXPECT_EQ (recorder.lastValues[parameter.getParameterIndex()], saved) << "what the host heard last";

                    // And every other parameter is on its step or grid too.
                    for (const auto* other : tolva::parameterIds)
                    {
                        auto& p = tolva::test::parameter (processor, other);
                        // Takes the plain value back to its normalised form. If a parameter lay
                        // between two steps, its plain value would be the rounded one and the two
                        // would differ.
                        EXPECT_EQ (p.getValue(), p.convertTo0to1 (raw (processor, other))) << other;
                    }
                }
            }
        }
    }
}

//==============================================================================
// The editor's A and B buttons, step by step from a new processor.
TEST (ProcessorCompare, Sequence)
{
    // Stands in the slot column for "edit the drive instead of switching". It has to be a number
    // that no row uses as a slot, and -3 and 7 are used to test limiting.
    constexpr int setDrive = -100;
    struct Step { int slot; float drive; float expectedDrive; int expectedSlot; bool aValid, bValid; const char* what; };
    const Step steps[] = {
        { 0, 0, 12, 0, false, false, "the current slot does nothing and takes no snapshot" },
        { 1, 0, 12, 1, true, false, "the first switch keeps the live settings and stores them in A" },
        { setDrive, 30, 30, 1, true, false, "an edit on B" },
        { 0, 0, 12, 0, true, true, "A brings back the earlier drive" },
        { setDrive, 5, 5, 0, true, true, "an edit on A" },
        { 7, 0, 30, 1, true, true, "7 acts as 1: B brings back 30" },
        { setDrive, 40, 40, 1, true, true, "another edit on B" },
        { 1, 0, 40, 1, true, true, "switching to B on B keeps the edit" },
        { -3, 0, 5, 0, true, true, "-3 acts as 0: A holds the 5 stored when it was left" },
        { 1, 0, 40, 1, true, true, "B holds the 40 stored when it was left" },
    };

    TolvaAudioProcessor processor;
    // One processor goes through all rows, so their order matters. Leaving a slot stores the live
    // drive and entering one loads it: A gets 12, B 30, A 5, B 40 and A 5 again, which leaves B
    // current with 40 live.
    for (const auto& s : steps)
    {
        if (s.slot == setDrive)
            set (processor, "drive", s.drive);
        else
            processor.switchCompareSlot (s.slot);

        EXPECT_EQ (raw (processor, "drive"), s.expectedDrive) << s.what;
        EXPECT_EQ (processor.currentCompareSlot, s.expectedSlot) << s.what;
        EXPECT_EQ (processor.compareSlots[0].isValid(), s.aValid) << s.what;
        EXPECT_EQ (processor.compareSlots[1].isValid(), s.bValid) << s.what;
    }

    // The live tree is a copy of the snapshot, so editing B now leaves the stored B alone.
    set (processor, "drive", 44.0f);
    // The result is not used. The call is made because it writes the new drive into the live tree;
    // before that, a tree shared with the snapshot might still show 40 and the check would prove
    // nothing.
    processor.apvts.copyState();
    EXPECT_EQ (valueIn (processor.compareSlots[1], "drive"), 40.0f);
}

// A snapshot holds every parameter, "bypass" and "oversampling" included, and the program its
// settings came from.
TEST (ProcessorCompare, SnapshotsHoldEveryParameter)
{
    TolvaAudioProcessor processor;
    processor.setCurrentProgram (2);
    processor.switchCompareSlot (1);
    // Done on B, after A was stored with program 2's settings, so the two slots differ. Edits do
    // not move the program number, which is why both slots are expected to bring back 2.
    tolva::test::setUnusual (processor);

    processor.switchCompareSlot (0);
    expectProgramApplied (processor, 2);
    // Checked on its own, because expectProgramApplied() leaves bypass out.
    EXPECT_EQ (raw (processor, "bypass"), 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 2);

    processor.switchCompareSlot (1);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (raw (processor, tolva::parameterIds[i]), tolva::test::unusual[i]) << tolva::parameterIds[i];
    EXPECT_EQ (processor.getCurrentProgram(), 2);
}

TEST (ProcessorCompare, LoadingAStateLeavesTheSnapshots)
{
    TolvaAudioProcessor processor;
    processor.switchCompareSlot (1);
    set (processor, "drive", 30.0f);
    processor.switchCompareSlot (0);
    // At this point A holds the default drive of 12, B holds 30 and the live settings have 20. An
    // edit reaches a snapshot when its slot is left, so A does not know the 20 yet.
    set (processor, "drive", 20.0f);
    const auto a = processor.compareSlots[0].createCopy();
    const auto b = processor.compareSlots[1].createCopy();

    tolva::test::load (processor, blobOf (stateXml ("3", "<PARAM id=\"drive\" value=\"44\"/>")));
    EXPECT_EQ (raw (processor, "drive"), 44.0f);
    EXPECT_EQ (processor.currentCompareSlot, 0);
    EXPECT_TRUE (processor.compareSlots[0].isEquivalentTo (a));
    EXPECT_TRUE (processor.compareSlots[1].isEquivalentTo (b));

    // Leaving A stores the live settings there, which are now the loaded ones, so its 12 becomes
    // 44. B was not touched by the load and still brings 30.
    processor.switchCompareSlot (1);
    EXPECT_EQ (raw (processor, "drive"), 30.0f);
    EXPECT_EQ (valueIn (processor.compareSlots[0], "drive"), 44.0f) << "the loaded settings went into A";
}

//==============================================================================
// A user preset loads as a program does: its twelve values, each through the host-notifying path,
// and nothing else. The host's program number, bypass, the render setting and alias suppression stay.
TEST (ProcessorUserPresets, LoadingOneSetsItsValuesThroughTheHost)
{
    TolvaAudioProcessor processor;
    processor.setCurrentProgram (3);
    set (processor, "bypass", 1.0f);
    processor.setRenderOversampling (tolva::RenderOversampling::x16);
    // Off is the opposite of what a new instance has, so a preset load that reset it to the
    // starting value would be caught.
    processor.setAntiAliasing (false);

    auto values = tolva::LoadedPreset::valuesOf (tolva::factoryPresets[1]);
    // The elements are bound by reference so that the assignment changes "values" itself. No
    // factory program has drive 41.25, so the result cannot be mistaken for one of them.
    for (auto& [id, value] : values)
        if (juce::String (id) == "drive")
            value = 41.25f;
    const tolva::UserPreset preset ("Big Fuzz", values, "Bass");

    Recorder recorder;
    processor.addListener (&recorder);
    processor.loadUserPreset (preset);
    processor.removeListener (&recorder);

    EXPECT_EQ (recorder.parameterIndices.size(), 12u) << "every value but bypass, each announced";
    for (const auto& [id, value] : values)
    {
        EXPECT_FLOAT_EQ (raw (processor, id), value) << id;
        const auto index = tolva::test::parameter (processor, id).getParameterIndex();
        ASSERT_EQ (recorder.lastValues.count (index), 1u) << id;
        // The host is told normalised values while the preset has plain ones, so the comparison is
        // with getValue() and not with "value".
        EXPECT_FLOAT_EQ (recorder.lastValues[index], tolva::test::parameter (processor, id).getValue())
            << id << ": the host heard the value that is live";
    }

    EXPECT_EQ (raw (processor, "bypass"), 1.0f) << "bypass is no part of a preset";
    EXPECT_EQ (processor.getRenderOversampling(), tolva::RenderOversampling::x16) << "nor the render setting";
    EXPECT_FALSE (processor.getAntiAliasing()) << "nor alias suppression";
    EXPECT_EQ (processor.getCurrentProgram(), 3) << "hosts see programs 0..4 only: the number stays";
    EXPECT_EQ (recorder.programChanges(), 0) << "no program changed";
    EXPECT_EQ (processor.getNumPrograms(), 5);
    EXPECT_EQ (processor.describeLoadedPreset(), "Big Fuzz");
}

//==============================================================================
// Alias suppression is a setting saved with the state like the render setting: no host parameter, on in a
// new instance, off in a state saved before it existed, carried by A/B, left alone by programs.

TEST (ProcessorAntiAliasing, NewInstancesStartOnAndEitherValueTravelsWithTheSavedState)
{
    EXPECT_TRUE (TolvaAudioProcessor().getAntiAliasing()) << "a new instance";

    for (const auto on : { true, false })
    {
        SCOPED_TRACE (on ? "on" : "off");
        TolvaAudioProcessor saved;
        saved.setAntiAliasing (on);
        const auto block = tolva::test::save (saved);
        EXPECT_EQ (tolva::test::xmlOf (block)->getStringAttribute ("antiAliasing"), on ? "on" : "off");

        TolvaAudioProcessor loaded;
        // Starts from the opposite setting, so the load has to change it in both runs and cannot
        // pass by leaving it alone.
        loaded.setAntiAliasing (! on);
        tolva::test::load (loaded, block);
        EXPECT_EQ (loaded.getAntiAliasing(), on);
        EXPECT_EQ (tolva::test::xmlOf (tolva::test::save (loaded))->getStringAttribute ("antiAliasing"), on ? "on" : "off")
            << "saved again as loaded";
    }
}

TEST (ProcessorAntiAliasing, WhatASavedStateHolds)
{
    struct Case { const char* xml; bool expected; const char* what; };
    const Case cases[] = {
        { "<TOLVA program=\"1\" renderOversampling=\"8x\"/>", false, "saved before the setting existed: off, as it sounded" },
        { "<TOLVA antiAliasing=\"off\"/>", false, "off" },
        { "<TOLVA antiAliasing=\"on\"/>", true, "on" },
        { "<TOLVA antiAliasing=\"2nd order\"/>", true, "a value from a later release reads on" },
        { "<TOLVA antiAliasing=\"\"/>", true, "an empty value is an unknown one: on" },
        { "<TOLVA antiAliasing=\"OFF\"/>", true, "a value is taken exactly as written" },
        { "<tolva program=\"2\"/>", false, "a root in another letter case is ours, saved before the setting" },
    };

    for (const auto& c : cases)
        for (const auto before : { true, false })
        {
            // Loading over on and over off shows that the result depends on the state alone. A
            // state without the attribute has to switch the setting off, not keep what was there.
            TolvaAudioProcessor processor;
            processor.setAntiAliasing (before);
            tolva::test::load (processor, tolva::test::framedText (c.xml));
            EXPECT_EQ (processor.getAntiAliasing(), c.expected) << c.what << (before ? ", loaded over on" : ", loaded over off");
        }

    // Data that is not a state of ours changes nothing.
    const char* const notOurs[] = { "<OTHER antiAliasing=\"on\"/>", "<TOLVA antiAliasing=\"on\"><PARAM id=\"drive\" value=\"5\"", "" };
    for (const auto* text : notOurs)
        for (const auto before : { true, false })
        {
            TolvaAudioProcessor processor;
            // Starting from off would reveal an "on" taken from a document that should be refused;
            // starting from on would reveal a refused document that resets the setting to off, as
            // an old state of ours does.
            processor.setAntiAliasing (before);
            tolva::test::load (processor, tolva::test::framedText (text));
            EXPECT_EQ (processor.getAntiAliasing(), before) << "not our state: " << text;
        }
}

TEST (ProcessorAntiAliasing, TravelsWithTheCompareSnapshots)
{
    TolvaAudioProcessor processor;
    processor.setAntiAliasing (false);

    processor.switchCompareSlot (1);
    EXPECT_FALSE (processor.getAntiAliasing()) << "B starts as a copy of A";

    processor.setAntiAliasing (true);
    // Stores B with the setting on and restores A, which was stored with it off, so the two slots
    // now differ.
    processor.switchCompareSlot (0);
    EXPECT_FALSE (processor.getAntiAliasing()) << "A's own setting comes back";

    processor.switchCompareSlot (1);
    EXPECT_TRUE (processor.getAntiAliasing()) << "and B's";

    // Replaces the live setting while B is current. B's snapshot still has the earlier on until
    // the next switch stores the loaded off over it.
    tolva::test::load (processor, tolva::test::framedText ("<TOLVA/>"));
    EXPECT_FALSE (processor.getAntiAliasing()) << "an old state loaded on B";
    processor.switchCompareSlot (0);
    EXPECT_FALSE (processor.getAntiAliasing()) << "A kept its own off";
    processor.switchCompareSlot (1);
    EXPECT_FALSE (processor.getAntiAliasing()) << "B kept what was loaded on it";

    // Bringing a slot back tells the host the state changed only when the setting does change.
    tolva::test::ChangeCounter listener;
    // Changed before the listener is added, so this does not count. The live setting is now on and
    // A holds off, which makes the switch below a real change, to be announced once.
    processor.setAntiAliasing (true);
    processor.addListener (&listener);
    processor.switchCompareSlot (0);
    EXPECT_FALSE (processor.getAntiAliasing());
    EXPECT_EQ (listener.stateChanges, 1);
    processor.removeListener (&listener);
}

TEST (ProcessorAntiAliasing, ProgramsLeaveIt)
{
    for (const auto on : { true, false })
        for (int program = 0; program < 5; ++program)
        {
            TolvaAudioProcessor processor;
            processor.setAntiAliasing (on);
            processor.setCurrentProgram (program);
            EXPECT_EQ (processor.getAntiAliasing(), on) << programs[program].name;
            // The remainder wraps program 4 round to 0, so the second index stays in range and
            // differs from the first, and selectProgram() is covered along with
            // setCurrentProgram().
            processor.selectProgram ((program + 1) % 5);
            EXPECT_EQ (processor.getAntiAliasing(), on) << programs[program].name << ", then the next one";
        }
}

TEST (ProcessorAntiAliasing, AChangeTellsTheHostTheStateChangedAndNothingElse)
{
    TolvaAudioProcessor processor;
    tolva::test::ChangeCounter listener;
    // The two listeners look at different things: the counter at the kinds of change announced,
    // the recorder at any parameter that moves along with the setting.
    Recorder recorder;
    processor.addListener (&listener);
    processor.addListener (&recorder);
    const auto latency = processor.getLatencySamples();

    // A new instance has the setting on, so this first call is a real change. The second call with
    // the same value must stay silent, or a host would mark a project as changed without reason.
    processor.setAntiAliasing (false);
    EXPECT_EQ (listener.stateChanges, 1) << "the host marks the project as changed";
    processor.setAntiAliasing (false);
    EXPECT_EQ (listener.stateChanges, 1) << "the same value again is no change";
    processor.setAntiAliasing (true);
    EXPECT_EQ (listener.stateChanges, 2);

    EXPECT_EQ (processor.getParameters().size(), 13) << "not a host parameter";
    EXPECT_TRUE (recorder.parameterIndices.empty()) << "no parameter moves";
    EXPECT_EQ (listener.programChanges, 0);
    EXPECT_EQ (listener.latencyChanges, 0);
    EXPECT_EQ (processor.getLatencySamples(), latency);
    processor.removeListener (&recorder);
    processor.removeListener (&listener);
}

//==============================================================================
// The editor's size goes with the saved state, never with a compare slot.

TEST (ProcessorEditorSize, TravelsWithTheSavedStateButNotWithTheCompareSlots)
{
    TolvaAudioProcessor processor;
    EXPECT_FALSE (processor.getEditorSize()) << "a new instance has none of its own";
    EXPECT_FALSE (tolva::test::xmlOf (tolva::test::save (processor))->hasAttribute ("editorSize"))
        << "and saves none";

    // 1250 by 800 is the design size of 1000 by 640 times 1.25, so it has the same ratio; a size
    // off that ratio would not be taken back on load.
    processor.setEditorSize ({ 1250, 800 });
    const auto block = tolva::test::save (processor);
    EXPECT_EQ (tolva::test::xmlOf (block)->getStringAttribute ("editorSize"), "1250x800");

    TolvaAudioProcessor reopened;
    tolva::test::load (reopened, block);
    EXPECT_EQ (reopened.getEditorSize(), (tolva::EditorSize { 1250, 800 }));

    // A/B hold settings: neither slot holds the size, and flipping never changes it.
    reopened.switchCompareSlot (1);
    // Set while B is current and different from the size at the time A was stored. If the slots
    // held it, switching back to A would bring 1250 by 800 again.
    reopened.setEditorSize ({ 2000, 1280 });
    reopened.switchCompareSlot (0);
    // Both slots have been left once by now, so both hold a real snapshot and the check does not
    // pass merely because a tree is empty.
    for (const auto& slot : reopened.compareSlots)
        EXPECT_FALSE (slot.hasProperty ("editorSize"));
    EXPECT_FALSE (reopened.apvts.state.hasProperty ("editorSize")) << "nor the live tree, which the slots copy";
    EXPECT_EQ (reopened.getEditorSize(), (tolva::EditorSize { 2000, 1280 }));
}

TEST (ProcessorEditorSize, AStateWithoutAValidSizeOpensANewInstanceAtTheDesignSize)
{
    // Width and height are what a new instance has after the load. They equal the attribute in the
    // one valid row and are the design size of 1000 by 640 in the others.
    struct Case { const char* attribute; int width, height; const char* what; };   // attribute nullptr: none
    const Case cases[] = {
        { nullptr, 1000, 640, "a state saved before sizes were kept opens as it always did" },
        { "1500x960", 1500, 960, "a valid size" },
        { "599x384", 1000, 640, "below the smallest window" },
        { "2001x1281", 1000, 640, "above the largest" },
        { "1600x640", 1000, 640, "off the ratio" },
        { "-1000x-640", 1000, 640, "negative" },
        { "wide", 1000, 640, "junk" },
        { "", 1000, 640, "empty" },
    };

    for (const auto& c : cases)
    {
        const auto xml = juce::String ("<TOLVA program=\"0\"") + (c.attribute != nullptr ? juce::String (" editorSize=\"") + c.attribute + "\"" : "")
                       + "><PARAM id=\"drive\" value=\"20\"/></TOLVA>";

        TolvaAudioProcessor fresh;
        tolva::test::load (fresh, blobOf (xml));
        // A load settles the size even if the state has no usable one: a new instance has none
        // before and the design size afterwards. The drive check below shows that a bad size does
        // not cost the other values.
        EXPECT_EQ (fresh.getEditorSize(), (tolva::EditorSize { c.width, c.height })) << c.what;
        EXPECT_EQ (raw (fresh, "drive"), 20.0f) << c.what << ": the rest of the state loads";

        // An instance that has a size keeps it when a state brings none it can use (a host preset
        // saved by 1.0.0, say).
        TolvaAudioProcessor older;
        older.setEditorSize ({ 1250, 800 });
        tolva::test::load (older, blobOf (xml));
        // The width tells the rows apart: 1500 occurs only in the row with a valid size, which
        // replaces the instance's own. In the other rows 1000 by 640 is the fallback for new
        // instances, and this one keeps 1250 by 800.
        const auto kept = c.width == 1500 ? tolva::EditorSize { 1500, 960 } : tolva::EditorSize { 1250, 800 };
        EXPECT_EQ (older.getEditorSize(), kept) << c.what;
    }
}

TEST (ProcessorEditorSize, StatesSavedByTheFirstReleaseOpenAtTheDesignSize)
{
    for (const auto* name : { "state-1.0.0-deep-fry.bin", "state-1.0.0-edited-fuzz-pedal.bin" })
    {
        juce::MemoryBlock state;
        // Stops at once if the file cannot be read, since an empty block would then fail further
        // down in a way that looks like a fault in loading the state.
        ASSERT_TRUE (juce::File (TOLVA_TEST_FIXTURES).getChildFile (name).loadFileAsData (state)) << name;

        TolvaAudioProcessor processor;
        tolva::test::load (processor, state);
        // These are stored files and not states made by the current save code, so they also check
        // that blocks written earlier are still accepted.
        EXPECT_EQ (processor.getEditorSize(), (tolva::EditorSize { 1000, 640 })) << name;
    }
}
