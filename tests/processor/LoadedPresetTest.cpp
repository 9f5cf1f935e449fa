// SPDX-License-Identifier: GPL-3.0-or-later
// What the preset box says about the live settings: where they came from, and whether they were
// edited since.
#include "ProcessorTestSupport.h"
#include "processor/PresetStore.h"
#include "support/ChangeCounter.h"

#include <gtest/gtest.h>

#include <functional>

using tolva::test::blobOf;
using tolva::test::raw;
using tolva::test::set;

namespace
{
// The expected names come from the same table the processor loads, so renaming a preset keeps the
// table-driven test valid, while the later tests spell their names out. There is no bounds check:
// program must lie between 0 and numFactoryPresets - 1.
juce::String nameOf (int program)
{
    return tolva::factoryPresets[program].name;
}

/** One step of the parameter's grid away from its current value, towards the inside of its range. */
float oneStepAway (TolvaAudioProcessor& processor, const char* id)
{
    // Works from the live value, so it must be called before the edit. A step up is preferred and
    // a step down is taken only where the range ends: drive at 12 gives 12.01, while highCut at
    // its end of 20000 gives 19999.99 and model at 4 gives 3. The result therefore always differs
    // from the current value without being limited back to it.
    auto& parameter = tolva::test::parameter (processor, id);
    const auto& range = parameter.getNormalisableRange();
    const auto now = raw (processor, id);
    return now + range.interval <= range.end ? now + range.interval : now - range.interval;
}

/** A state as it was saved before the origin of the settings was recorded: "program" and the
    values, nothing else. */
juce::MemoryBlock stateWithoutOrigin (int program, const std::vector<std::pair<const char*, float>>& values)
{
    // The root gets no "base" attribute, which is what a saved user preset carries further down.
    // Parameters left out of values are absent from the text too, so an empty list tests how
    // missing values are filled in.
    juce::String xml = "<TOLVA program=\"" + juce::String (program) + "\">";
    for (const auto& [id, value] : values)
        xml << "<PARAM id=\"" << id << "\" value=\"" << juce::String (value) << "\"/>";
    return blobOf (xml + "</TOLVA>");
}

// Copies a factory preset's values into a vector that a test can alter before it builds a state
// from them. Only the id pointers are copied, so the texts they point at must outlive the vector.
std::vector<std::pair<const char*, float>> programValues (int program)
{
    std::vector<std::pair<const char*, float>> values;
    for (const auto& entry : tolva::LoadedPreset::valuesOf (tolva::factoryPresets[program]))
        values.push_back (entry);
    return values;
}
}

//==============================================================================
// Each program, then each of its twelve values one grid step away and back again: the smallest
// edit there is marks the name, undoing it clears the mark, and bypass is no part of a preset.
TEST (LoadedPreset, EveryProgramAndEveryValueEditedAndEditedBack)
{
    // One instance goes through all programs, so each round has to undo its own edits before the
    // next one starts.
    TolvaAudioProcessor processor;

    for (int program = 0; program < tolva::numFactoryPresets; ++program)
    {
        processor.setCurrentProgram (program);
        ASSERT_EQ (processor.describeLoadedPreset(), nameOf (program));

        for (const auto& [id, value] : tolva::LoadedPreset::valuesOf (tolva::factoryPresets[program]))
        {
            // The value to put back is read from the parameter, so undoing the edit restores
            // exactly what the processor held after loading.
            const auto stock = raw (processor, id);
            set (processor, id, oneStepAway (processor, id));
            EXPECT_EQ (processor.describeLoadedPreset(), nameOf (program) + " *") << id << " edited by one step";

            // This has to happen before the next id is tried. With one edit left standing the name
            // would stay marked, and the remaining ids would pass without being tested.
            set (processor, id, stock);
            EXPECT_EQ (processor.describeLoadedPreset(), nameOf (program)) << id << " edited back";
        }

        set (processor, "bypass", 1.0f);
        EXPECT_EQ (processor.describeLoadedPreset(), nameOf (program)) << "bypass is not an edit";
        set (processor, "bypass", 0.0f);
    }
}

// A session of one producer, step by step from a new instance; every step says what it protects.
TEST (LoadedPreset, TheNameFollowsProgramsEditsAndCompareSlots)
{
    using Action = std::function<void (TolvaAudioProcessor&)>;
    // The rows form one sequence on one processor, so each expected text depends on all rows
    // before it, and a row can't be moved or removed alone.
    struct Step { Action action; const char* expected; const char* what; };

    // A real callable is needed even for doing nothing, because calling an empty std::function
    // throws.
    const Action nothing = [] (TolvaAudioProcessor&) {};
    // The index is captured by value because the returned Action is called long after this helper
    // has ended; a reference to its argument would dangle.
    const auto program = [] (int index) { return Action ([index] (TolvaAudioProcessor& p) { p.setCurrentProgram (index); }); };
    const auto slot = [] (int index) { return Action ([index] (TolvaAudioProcessor& p) { p.switchCompareSlot (index); }); };
    const auto drive = [] (float dB) { return Action ([dB] (TolvaAudioProcessor& p) { set (p, "drive", dB); }); };

    // Drive tells the slots apart. Deep Fry holds 30, so 31 marks it and loading program 2 again
    // puts 30 back. After B was copied and moved to Bit Burn, 40 is set on A only: B returns
    // unmarked, A returns with 40 and its mark, and setting 30 clears it. The mark is thus a
    // comparison with the stock values, not a flag that an edit has happened.
    const Step steps[] = {
        { nothing, "Default", "a new instance holds the parameter defaults, not the first program" },
        { drive (20.0f), "Default *", "an edit of the defaults is marked" },
        { drive (12.0f), "Default", "back at the default drive" },
        { program (2), "Deep Fry", "a host program change shows that program" },
        { drive (31.0f), "Deep Fry *", "an edited program is marked" },
        { program (2), "Deep Fry", "choosing the same program again reloads it" },
        { slot (1), "Deep Fry", "B starts as a copy of A, program included" },
        { program (4), "Bit Burn", "a program chosen on B" },
        { slot (0), "Deep Fry", "A brings back its own program" },
        { drive (40.0f), "Deep Fry *", "an edit on A" },
        { slot (1), "Bit Burn", "B brings back its program" },
        { slot (0), "Deep Fry *", "A brings back its edit and its mark" },
        { drive (30.0f), "Deep Fry", "A edited back to the stock value" },
    };

    TolvaAudioProcessor processor;
    for (const auto& s : steps)
    {
        s.action (processor);
        EXPECT_EQ (processor.describeLoadedPreset(), s.expected) << s.what;
        // "Default" belongs to no program, yet a host still needs a valid index at that moment, so
        // the number is checked after every step and not only after program changes.
        EXPECT_GE (processor.getCurrentProgram(), 0) << s.what;
        EXPECT_LT (processor.getCurrentProgram(), 5) << s.what << ": hosts see programs 0..4 only";
    }
}

// A compare slot keeps where its settings came from, the defaults included.
TEST (LoadedPreset, ACompareSlotBringsBackTheDefaults)
{
    TolvaAudioProcessor processor;
    tolva::test::ChangeCounter counter;
    // The processor keeps a pointer to the counter, not a copy. The counter is declared later and
    // so destroyed first, which is why it is removed again at the end of the test.
    processor.addListener (&counter);

    processor.switchCompareSlot (1);
    // Switching slots is announced only when the program number differs. B has just been filled
    // from A, so both stand at 0 and the count stays at 0.
    EXPECT_EQ (counter.programChanges, 0) << "B starts as a copy: the program stays";
    processor.setCurrentProgram (3);
    ASSERT_EQ (processor.describeLoadedPreset(), "Fuzz Pedal");
    EXPECT_EQ (counter.programChanges, 1) << "a program change is announced";

    processor.switchCompareSlot (0);
    EXPECT_EQ (processor.describeLoadedPreset(), "Default");
    // The defaults report number 0, the same as Warm Toast, so the number alone can't tell the two
    // apart and the name has to be checked as well.
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (counter.programChanges, 2) << "the host hears that its program moved";

    processor.switchCompareSlot (1);
    EXPECT_EQ (processor.describeLoadedPreset(), "Fuzz Pedal");
    EXPECT_EQ (processor.getCurrentProgram(), 3) << "the host's program follows the slot";
    EXPECT_EQ (counter.programChanges, 3);

    // B moves from program 3 to 0, which is the fourth announcement. A still holds the defaults,
    // also numbered 0, so the switch that follows changes the settings but not the number, and the
    // count must stay at 4.
    processor.setCurrentProgram (0);
    EXPECT_EQ (counter.programChanges, 4);
    processor.switchCompareSlot (0);
    EXPECT_EQ (counter.programChanges, 4) << "both slots on program 0: nothing to tell";

    processor.removeListener (&counter);
}

// A saved state reloads with the same name, and a state saved before the origin was recorded is
// named by comparing its values.
TEST (LoadedPreset, SavedStatesKeepTheirName)
{
    using Prepare = std::function<void (TolvaAudioProcessor&)>;
    // Each prepare function brings a new processor into the state to be saved, so these rows are
    // independent of each other, unlike the steps of the test above.
    struct Case { Prepare prepare; const char* expected; const char* what; };
    const Case cases[] = {
        { [] (TolvaAudioProcessor&) {}, "Default", "a new instance's state" },
        { [] (TolvaAudioProcessor& p) { set (p, "heat", 90.0f); }, "Default *", "edited defaults" },
        { [] (TolvaAudioProcessor& p) { p.setCurrentProgram (1); }, "Crispy Tape", "a program" },
        { [] (TolvaAudioProcessor& p) { p.setCurrentProgram (3); set (p, "mix", 50.0f); }, "Fuzz Pedal *",
          "an edited program" },
        { [] (TolvaAudioProcessor& p) { p.setCurrentProgram (0); }, "Warm Toast",
          "program 0 chosen on purpose is not the defaults" },
    };

    for (const auto& c : cases)
    {
        TolvaAudioProcessor source;
        c.prepare (source);
        const auto block = tolva::test::save (source);

        // Program 4 is Bit Burn, a name no row expects, so a load that kept the earlier name or
        // number would fail in every row.
        TolvaAudioProcessor restored;
        restored.setCurrentProgram (4); // whatever was loaded before must not leak through
        tolva::test::load (restored, block);
        EXPECT_EQ (restored.describeLoadedPreset(), c.expected) << c.what;
        EXPECT_EQ (restored.getCurrentProgram(), source.getCurrentProgram()) << c.what;
    }

    // Takes the list by value and returns the changed copy. The ids are wrapped in juce::String
    // because comparing two char pointers would compare addresses and not text; a list without a
    // drive entry comes back unchanged.
    auto withDrive = [] (std::vector<std::pair<const char*, float>> values, float drive)
    {
        for (auto& entry : values)
            if (juce::String (entry.first) == "drive")
                entry.second = drive;
        return values;
    };

    struct OldCase { juce::MemoryBlock state; const char* expected; const char* what; };
    // Without a recorded origin the values decide. Both "Default" rows carry program 0, so a match
    // with the defaults has to win over the number. Drive 20 matches neither the defaults, whose
    // drive is 12, nor program 0, so the number supplies the name and a mark is added. Deep Fry
    // with 33 instead of 30 is marked in the same way.
    const OldCase oldCases[] = {
        { stateWithoutOrigin (0, {}), "Default", "an old state of a new instance: every value at its default" },
        { stateWithoutOrigin (0, { { "drive", 12.0f }, { "heat", 40.0f } }), "Default", "old, defaults written out" },
        { stateWithoutOrigin (0, { { "drive", 20.0f } }), "Warm Toast *", "old, neither defaults nor program 0" },
        { stateWithoutOrigin (2, programValues (2)), "Deep Fry", "old, a program's values" },
        { stateWithoutOrigin (2, withDrive (programValues (2), 33.0f)), "Deep Fry *", "old, an edited program" },
        { stateWithoutOrigin (0, programValues (0)), "Warm Toast", "old, program 0's values" },
    };

    for (const auto& c : oldCases)
    {
        // No source processor exists for these states, so only the name can be checked. Program 4
        // is loaded first for the same reason as above.
        TolvaAudioProcessor restored;
        restored.setCurrentProgram (4);
        tolva::test::load (restored, c.state);
        EXPECT_EQ (restored.describeLoadedPreset(), c.expected) << c.what;
    }
}

//==============================================================================
// User presets

namespace
{
// Builds a preset in memory only; no file is written until a test saves it. It starts from the
// full default list, so every value is present, and changes drive and model, where 3 is Fuzz. The
// loop binds by reference, otherwise the changes would be made to copies.
tolva::UserPreset userPreset (const char* name, float drive, const char* folder = "")
{
    auto values = tolva::UserPreset::defaultValues();
    for (auto& [id, value] : values)
        if (juce::String (id) == "drive")
            value = drive;
        else if (juce::String (id) == "model")
            value = 3.0f;
    return { name, values, folder };
}

// A state that can't be read gives "(no state)" and a missing attribute gives "(none)". Keeping
// them apart matters where a test expects "(none)": a failed read must not pass as an absent
// preset.
juce::String rootAttribute (const juce::MemoryBlock& state, const char* name)
{
    const auto xml = tolva::test::xmlOf (state);
    return xml != nullptr ? xml->getStringAttribute (name, "(none)") : juce::String ("(no state)");
}
}

TEST (LoadedPreset, AUserPresetIsNamedMarkedAndBroughtBackByCompareSlots)
{
    using Action = std::function<void (TolvaAudioProcessor&)>;
    struct Step { Action action; const char* expected; const char* what; };

    // The preset is copied into the Action, so the temporary built in each row may go away before
    // the step runs.
    const auto load = [] (tolva::UserPreset preset) { return Action ([preset] (TolvaAudioProcessor& p) { p.loadUserPreset (preset); }); };
    const auto slot = [] (int index) { return Action ([index] (TolvaAudioProcessor& p) { p.switchCompareSlot (index); }); };
    const auto drive = [] (float dB) { return Action ([dB] (TolvaAudioProcessor& p) { set (p, "drive", dB); }); };

    // Setting the loaded preset changes what the live values are compared with, not the values.
    // Drive is still 9 when "Init 2" is recorded with the live values, so the mark disappears.
    // With std::nullopt there is nothing to compare with, so the name is marked although no value
    // moved.
    const Step steps[] = {
        { load (userPreset ("Big Fuzz", 30.0f)), "Big Fuzz", "a user preset shows its name" },
        { drive (31.0f), "Big Fuzz *", "and its edits" },
        { drive (30.0f), "Big Fuzz", "edited back" },
        { load (userPreset ("Init", 5.0f, "Bass")), "Init", "a preset in a subfolder shows its own name" },
        { slot (1), "Init", "B starts as a copy" },
        { [] (TolvaAudioProcessor& p) { p.setCurrentProgram (2); }, "Deep Fry", "a program on B" },
        { slot (0), "Init", "A brings its user preset back" },
        { drive (9.0f), "Init *", "an edit on A" },
        { slot (1), "Deep Fry", "B its program" },
        { slot (0), "Init *", "and A its edit" },
        { [] (TolvaAudioProcessor& p) { p.setLoadedUserPreset ("Init 2", p.getPresetValues()); }, "Init 2",
          "saved as another preset: the live values are that preset's now" },
        { [] (TolvaAudioProcessor& p) { p.setLoadedUserPreset ("Init 2", std::nullopt); }, "Init 2 *",
          "its file deleted: nothing to match any more" },
        { [] (TolvaAudioProcessor& p) { p.setCurrentProgram (0); }, "Warm Toast", "a program replaces it" },
    };

    TolvaAudioProcessor processor;
    for (const auto& s : steps)
    {
        s.action (processor);
        EXPECT_EQ (processor.describeLoadedPreset(), s.expected) << s.what;
    }
}

// A project never needs the preset's file: it reopens with the name and all values, and the name is
// marked when the file no longer holds the values (deleted, changed) or they were edited before saving.
TEST (LoadedPreset, ASavedStateKeepsTheUserPresetsNameWhateverBecomesOfItsFile)
{
    // The expected marks rest on the reopened processor looking for the file in the same place as
    // this default-constructed store.
    const tolva::PresetStore store;
    const auto preset = userPreset ("Big Fuzz", 30.0f, "Bass");

    using Change = std::function<void()>;
    // editBeforeSaving acts on the live values and afterSaving on the file, so each row shows
    // which of the two caused the mark.
    struct Case { bool editBeforeSaving; Change afterSaving; const char* expected; const char* what; };
    const Case cases[] = {
        { false, [] {}, "Big Fuzz", "the file as it was" },
        { true, [] {}, "Big Fuzz *", "edited before the project was saved" },
        { false, [&] { store.remove (preset); }, "Big Fuzz *", "the file deleted since" },
        { false, [&] { store.save (userPreset ("Big Fuzz", 44.0f, "Bass"), true); }, "Big Fuzz *", "the file changed since" },
        { false, [&] { store.fileFor ("Big Fuzz", "Bass").replaceWithText ("junk"); }, "Big Fuzz *", "the file damaged since" },
    };

    for (const auto& c : cases)
    {
        // Written anew in every round, because the round before may have deleted, changed or
        // damaged the file. The true lets the save replace a file that is already there.
        ASSERT_TRUE (store.save (preset, true).wasOk());

        TolvaAudioProcessor source;
        // Program and bypass are set before the user preset is loaded, to show that loading it
        // leaves both alone: the state must still hold program 4 and bypass on.
        source.setCurrentProgram (4);
        set (source, "bypass", 1.0f);
        source.loadUserPreset (preset);
        if (c.editBeforeSaving)
            set (source, "heat", 77.0f);
        const auto state = tolva::test::save (source);

        EXPECT_EQ (rootAttribute (state, "base"), "user") << c.what;
        // The reference includes the folder, while the box shows only "Big Fuzz". Without the
        // folder, the file could not be told from one of the same name elsewhere.
        EXPECT_EQ (rootAttribute (state, "preset"), "Bass/Big Fuzz") << c.what << ": by its reference";
        EXPECT_EQ (rootAttribute (state, "program"), "4") << c.what << ": the host's program number as it was";

        // The file has to change after the save and before the load. Earlier it could affect the
        // saved state, and later the reopened processor would not see it.
        c.afterSaving();

        TolvaAudioProcessor reopened;
        tolva::test::load (reopened, state);
        EXPECT_EQ (reopened.describeLoadedPreset(), c.expected) << c.what;
        EXPECT_EQ (tolva::test::values (reopened).v[0], tolva::test::values (source).v[0]) << c.what << ": the values are the project's";
        // Heat is the value the edited row changed, so 77 must come back from the state and not
        // the preset's own heat.
        EXPECT_EQ (raw (reopened, "heat"), raw (source, "heat")) << c.what;
        EXPECT_EQ (raw (reopened, "bypass"), 1.0f) << c.what;
        EXPECT_EQ (reopened.getCurrentProgram(), 4) << c.what;
        // A second save must keep the reference even when the file is gone or unreadable,
        // otherwise opening and saving a project once would lose the name.
        EXPECT_EQ (rootAttribute (tolva::test::save (reopened), "preset"), "Bass/Big Fuzz") << c.what << ": saved again, still named";
    }

    // Loading a state that came from a program forgets the user preset.
    TolvaAudioProcessor processor;
    // The last row left junk in the file, which doesn't matter here: the values come from the
    // preset object passed in.
    processor.loadUserPreset (preset);
    TolvaAudioProcessor fresh;
    tolva::test::load (processor, tolva::test::save (fresh));
    EXPECT_EQ (processor.describeLoadedPreset(), "Default");
    // The shown name alone would not reveal a reference that was kept behind it, so the state is
    // saved again and its attribute checked.
    EXPECT_EQ (rootAttribute (tolva::test::save (processor), "preset"), "(none)");
}
