// SPDX-License-Identifier: GPL-3.0-or-later
// What the preset box says about the live settings: where they came from, and whether they were
// edited since.
#include "ProcessorTestSupport.h"
#include "support/ChangeCounter.h"

#include <gtest/gtest.h>

#include <functional>

using tolva::test::blobOf;
using tolva::test::raw;
using tolva::test::set;

namespace
{
juce::String nameOf (int program)
{
    return tolva::factoryPresets[program].name;
}

/** One step of the parameter's grid away from its current value, towards the inside of its range. */
float oneStepAway (TolvaAudioProcessor& processor, const char* id)
{
    auto& parameter = tolva::test::parameter (processor, id);
    const auto& range = parameter.getNormalisableRange();
    const auto now = raw (processor, id);
    return now + range.interval <= range.end ? now + range.interval : now - range.interval;
}

/** A state as it was saved before the origin of the settings was recorded: "program" and the
    values, nothing else. */
juce::MemoryBlock stateWithoutOrigin (int program, const std::vector<std::pair<const char*, float>>& values)
{
    juce::String xml = "<TOLVA program=\"" + juce::String (program) + "\">";
    for (const auto& [id, value] : values)
        xml << "<PARAM id=\"" << id << "\" value=\"" << juce::String (value) << "\"/>";
    return blobOf (xml + "</TOLVA>");
}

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
    TolvaAudioProcessor processor;

    for (int program = 0; program < tolva::numFactoryPresets; ++program)
    {
        processor.setCurrentProgram (program);
        ASSERT_EQ (processor.describeLoadedPreset(), nameOf (program));

        for (const auto& [id, value] : tolva::LoadedPreset::valuesOf (tolva::factoryPresets[program]))
        {
            const auto stock = raw (processor, id);
            set (processor, id, oneStepAway (processor, id));
            EXPECT_EQ (processor.describeLoadedPreset(), nameOf (program) + " *") << id << " edited by one step";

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
    struct Step { Action action; const char* expected; const char* what; };

    const Action nothing = [] (TolvaAudioProcessor&) {};
    const auto program = [] (int index) { return Action ([index] (TolvaAudioProcessor& p) { p.setCurrentProgram (index); }); };
    const auto slot = [] (int index) { return Action ([index] (TolvaAudioProcessor& p) { p.switchCompareSlot (index); }); };
    const auto drive = [] (float dB) { return Action ([dB] (TolvaAudioProcessor& p) { set (p, "drive", dB); }); };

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
        EXPECT_GE (processor.getCurrentProgram(), 0) << s.what;
        EXPECT_LT (processor.getCurrentProgram(), 5) << s.what << ": hosts see programs 0..4 only";
    }
}

// A compare slot keeps where its settings came from, the defaults included.
TEST (LoadedPreset, ACompareSlotBringsBackTheDefaults)
{
    TolvaAudioProcessor processor;
    tolva::test::ChangeCounter counter;
    processor.addListener (&counter);

    processor.switchCompareSlot (1);
    EXPECT_EQ (counter.programChanges, 0) << "B starts as a copy: the program stays";
    processor.setCurrentProgram (3);
    ASSERT_EQ (processor.describeLoadedPreset(), "Fuzz Pedal");
    EXPECT_EQ (counter.programChanges, 1) << "a program change is announced";

    processor.switchCompareSlot (0);
    EXPECT_EQ (processor.describeLoadedPreset(), "Default");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (counter.programChanges, 2) << "the host hears that its program moved";

    processor.switchCompareSlot (1);
    EXPECT_EQ (processor.describeLoadedPreset(), "Fuzz Pedal");
    EXPECT_EQ (processor.getCurrentProgram(), 3) << "the host's program follows the slot";
    EXPECT_EQ (counter.programChanges, 3);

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

        TolvaAudioProcessor restored;
        restored.setCurrentProgram (4); // whatever was loaded before must not leak through
        tolva::test::load (restored, block);
        EXPECT_EQ (restored.describeLoadedPreset(), c.expected) << c.what;
        EXPECT_EQ (restored.getCurrentProgram(), source.getCurrentProgram()) << c.what;
    }

    auto withDrive = [] (std::vector<std::pair<const char*, float>> values, float drive)
    {
        for (auto& entry : values)
            if (juce::String (entry.first) == "drive")
                entry.second = drive;
        return values;
    };

    struct OldCase { juce::MemoryBlock state; const char* expected; const char* what; };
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
        TolvaAudioProcessor restored;
        restored.setCurrentProgram (4);
        tolva::test::load (restored, c.state);
        EXPECT_EQ (restored.describeLoadedPreset(), c.expected) << c.what;
    }
}
