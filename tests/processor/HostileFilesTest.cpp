// SPDX-License-Identifier: GPL-3.0-or-later
// Every reader of a file a user can be handed, against every hostile shape: each file is read
// leniently or refused with a reason, none hangs, and nothing that was there before is lost.
#include "ProcessorTestSupport.h"
#include "processor/InputText.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetStore.h"
#include "processor/StandaloneSettings.h"
#include "processor/UserSettings.h"
#include "support/HangGuard.h"
#include "support/HostileFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>

using tolva::InputText;
using tolva::LoadedPreset;
using tolva::PresetStore;
using tolva::UserPreset;
using tolva::test::HangGuard;
using tolva::test::HostileFile;
using tolva::test::TemporaryFolder;

namespace
{
LoadedPreset::Values keeperValues()
{
    auto values = UserPreset::defaultValues();
    for (auto& [id, value] : values)
        if (juce::String (id) == "drive")
            value = 41.25f;
    return values;
}

juce::File written (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, nullptr);
    return file;
}

/** Why the preset reader refuses each shape: the bound or the rule it meets first. */
const std::map<juce::String, const char*>& presetRefusals()
{
    static const std::map<juce::String, const char*> refusals {
        { "nesting", "it is not a TOLVA preset (it has more than 100 tags)" },
        { "unclosed", "more than 100 tags" },
        { "attributes", "it is damaged (more than 100 attributes)" },
        { "digits", "it is damaged (a value of 900000 characters)" },
        { "fraction", "a value of 900002 characters" },
        { "spaces", "a value of 900002 characters" },
        { "name", "it is damaged (a name of 900000 characters)" },
        { "letters", "a value of 900000 characters" },
        { "comment", "it is not XML (a comment that is never closed)" },
        { "cdata", "it is not XML (a CDATA section that is never closed)" },
        { "instructions", "more than 100 tags" },
        { "closedInstructions", "more than 100 tags" },
        { "instructionText", "it is damaged (a processing instruction)" },
        { "references", "a value of 150000 characters" },
        { "endTag", "it is not XML (an end tag that is never closed)" },
        { "entity", "it has a document type" },
    };
    return refusals;
}
}

// A preset file of each shape is refused in one short line that says why, and the values it was
// to be read into stay as they were; the preset list leaves each out by name and keeps the rest.
TEST (HostileFiles, PresetsAreRefusedInOneLineAndTheListKeepsEveryOtherPreset)
{
    TemporaryFolder folder;
    const PresetStore store (folder.folder);
    ASSERT_TRUE (store.save (UserPreset ("Keeper", keeperValues()), false).wasOk());

    const auto hostile = tolva::test::hostileFiles (tolva::test::presetFrame());
    ASSERT_EQ (hostile.size(), presetRefusals().size()) << "every shape has its reason in the table";

    std::map<juce::String, juce::String> reasons;
    {
        const HangGuard guard ("reading the hostile presets");

        for (size_t i = 0; i < hostile.size(); ++i)
        {
            const auto& shape = hostile[i];
            const auto file = written (store.fileFor ("Hostile " + juce::String ((int) i).paddedLeft ('0', 2)), shape.text);
            ASSERT_LT (file.getSize(), UserPreset::maximumFileSize) << shape.what;

            UserPreset preset ("Before", keeperValues());
            const auto read = UserPreset::readFile (file, preset);
            ASSERT_TRUE (read.failed()) << shape.what;
            EXPECT_TRUE (read.getErrorMessage().contains (presetRefusals().at (shape.kind))) << shape.what << ": " << read.getErrorMessage();
            EXPECT_FALSE (read.getErrorMessage().containsAnyOf ("\r\n")) << shape.what << ": one line";
            EXPECT_LE (read.getErrorMessage().length(), 100) << shape.what << ": a reason, not the file";
            EXPECT_EQ (preset.name, "Before") << shape.what;
            EXPECT_EQ (preset.values, keeperValues()) << shape.what;
            reasons[file.getFileName()] = read.getErrorMessage();
        }

        const auto listing = store.list();
        ASSERT_EQ (listing.presets.size(), 1u);
        EXPECT_EQ (listing.presets[0].name, "Keeper");
        EXPECT_EQ (listing.presets[0].values, keeperValues());
        ASSERT_EQ (listing.problems.size(), hostile.size());
        for (const auto& problem : listing.problems)
            EXPECT_EQ (problem.reason, reasons[problem.path]) << problem.path;

        UserPreset found;
        bool unreadable = false;
        EXPECT_TRUE (store.find ("Hostile 03", found, &unreadable).failed());
        EXPECT_TRUE (unreadable) << "a file that is there but cannot be loaded";
    }

    for (size_t i = 0; i < hostile.size(); ++i)
        EXPECT_EQ (store.fileFor ("Hostile " + juce::String ((int) i).paddedLeft ('0', 2)).loadFileAsString(), hostile[i].text)
            << hostile[i].what << ": reading changes no file";
    EXPECT_EQ (tolva::test::filesBelow (folder.folder).size(), hostile.size() + 1);
}

// A host may hand over whatever a project file holds: a state of any hostile shape changes
// nothing, not a parameter, not the program, the preset's name or any setting.
TEST (HostileFiles, AHostStateOfAnyShapeChangesNothing)
{
    TolvaAudioProcessor processor;
    processor.setCurrentProgram (3);
    tolva::test::setUnusual (processor);
    processor.setLoadedUserPreset ("Bass/Keeper", keeperValues());
    processor.setAntiAliasing (false);
    processor.setRenderOversampling (tolva::RenderOversampling::x16);
    const auto before = tolva::test::save (processor);

    const HangGuard guard ("loading the hostile states");
    for (const auto& shape : tolva::test::hostileFiles (tolva::test::stateFrame()))
    {
        const auto blob = tolva::test::stateBlob (shape.text);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (tolva::test::save (processor), before) << shape.what;
    }
}

// A settings file of any hostile shape reads as no settings, and reading it writes nothing: the
// user's settings file waits for the next change a person makes, and the standalone app never
// writes over a file it did not read (nor takes one over from where 1.0.0 kept it).
TEST (HostileFiles, SettingsFallBackToTheDefaultsAndNoFileIsWritten)
{
    const HangGuard guard ("reading the hostile settings");

    for (const auto& shape : tolva::test::hostileFiles (tolva::test::settingsFrame(), (int) tolva::UserSettings::maximumFileSize))
    {
        TemporaryFolder folder;
        const auto file = written (folder / "TOLVA/settings.xml", shape.text);
        ASSERT_LE (file.getSize(), tolva::UserSettings::maximumFileSize) << shape.what << ": read, not refused for its size";

        const tolva::UserSettings settings (file);
        EXPECT_FALSE (settings.getEditorSize().has_value()) << shape.what;
        EXPECT_EQ (file.loadFileAsString(), shape.text) << shape.what;
    }

    for (const auto& shape : tolva::test::hostileFiles (tolva::test::standaloneFrame()))
    {
        TemporaryFolder folder;
        const auto file = written (folder / "config/TOLVA/standalone.settings", shape.text);
        const auto earlier = written (folder / "home/.config/TOLVA.settings", shape.text);

        {
            const auto settings = tolva::StandaloneSettings::open (file, earlier);
            EXPECT_EQ (settings->getAllProperties().size(), 0) << shape.what;
            settings->setValue ("windowX", 123);
            settings->saveIfNeeded();
        }
        EXPECT_EQ (file.loadFileAsString(), shape.text) << shape.what << ": not written over";

        ASSERT_TRUE (file.deleteFile());
        EXPECT_EQ (tolva::StandaloneSettings::open (file, earlier)->getAllProperties().size(), 0) << shape.what;
        EXPECT_FALSE (file.exists()) << shape.what << ": 1.0.0's file is not taken over";
        EXPECT_EQ (earlier.loadFileAsString(), shape.text) << shape.what;
    }
}

// A typed value (the tool's --set, the editor's value field) longer than any value is refused
// before it is read; within the bound, white space around a value is forgiven as before.
TEST (HostileFiles, ATypedValueTooLongToBeOneIsRefusedBeforeItIsRead)
{
    const HangGuard guard ("reading the hostile values");

    for (const auto& shape : tolva::test::hostileFiles (tolva::test::presetFrame()))
    {
        if (shape.value.isEmpty())
            continue;

        for (const auto* id : tolva::parameterIds)
            EXPECT_FALSE (tolva::valueFromTypedText (*UserPreset::parameterFor (id), shape.value).has_value()) << shape.what << ", " << id;

        EXPECT_EQ (InputText::checkValueLength (shape.value).getErrorMessage(),
                   "a value of " + juce::String (shape.value.length()) + " characters") << shape.what;
    }

    const auto padded = juce::String::repeatedString (" ", InputText::maximumValueLength - 5) + "12 dB";
    EXPECT_EQ (tolva::valueFromTypedText (*UserPreset::parameterFor ("drive"), padded), 12.0f) << "the longest value still reads";
    EXPECT_FALSE (tolva::valueFromTypedText (*UserPreset::parameterFor ("drive"), " " + padded).has_value()) << "one more does not";
}

// The bounds never refuse what TOLVA writes: the longest preset names of characters the file must
// escape, a state that names the longest user preset, and the standalone app's settings with its
// device and that state in them all read back exactly.
TEST (HostileFiles, TheLargestFilesTolvaWritesStillRead)
{
    const auto longest = [] (const char* utf8) { return juce::String::repeatedString (juce::CharPointer_UTF8 (utf8), UserPreset::maximumNameLength); };
    const juce::String names[] = { longest ("\""), longest ("&"), longest ("<"), longest ("\xc3\xa9"), longest ("\xf0\x9f\x98\x80") };

    for (const auto& name : names)
    {
        const UserPreset preset (name, keeperValues());
        LoadedPreset::Values read {};
        const auto parsed = UserPreset::parse (preset.toFileText(), read);
        EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
        EXPECT_EQ (read, keeperValues());
    }

    // A user preset in a subfolder, both names as long as they can be, of characters a state escapes.
    const auto reference = longest ("\xf0\x9f\x98\x80") + "/" + longest ("\xc3\xa9");
    TolvaAudioProcessor saved;
    tolva::test::setUnusual (saved);
    saved.setLoadedUserPreset (reference, keeperValues());
    saved.setEditorSize (tolva::EditorSize { 2000, 1280 });
    const auto state = tolva::test::save (saved);

    TolvaAudioProcessor loaded;
    tolva::test::load (loaded, state);
    EXPECT_EQ (loaded.getLoadedPreset().getReference(), reference);
    EXPECT_EQ (tolva::test::save (loaded), state);

    TemporaryFolder folder;
    const auto file = folder / "TOLVA/standalone.settings";
    {
        tolva::StandaloneSettings written (file);
        written.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"HDA Intel PCH; Front output / input\" "
                                        "audioInputDeviceName=\"HDA Intel PCH; Front output / input\" audioDeviceRate=\"48000.0\" "
                                        "audioDeviceBufferSize=\"256\" audioDeviceInChans=\"11\" audioDeviceOutChans=\"11\"/>");
        written.setValue ("filterState", state.toBase64Encoding());
        written.setValue ("shouldMuteInput", true);
        ASSERT_TRUE (written.write().wasOk());
    }

    const auto settings = tolva::StandaloneSettings::open (file, folder / "none");
    EXPECT_EQ (settings->getFile(), file);
    juce::MemoryBlock restored;
    ASSERT_TRUE (restored.fromBase64Encoding (settings->getValue ("filterState")));
    EXPECT_EQ (restored, state);
    ASSERT_NE (settings->getXmlValue ("audioSetup"), nullptr);
    EXPECT_EQ (settings->getXmlValue ("audioSetup")->getStringAttribute ("audioDeviceRate"), "48000.0");
}
