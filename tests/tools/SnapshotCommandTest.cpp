// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <set>

using namespace tolva::test;

// Runs the snapshot command and inspects the PNG it writes, its report, and the files around it.
// The successful cases load the picture back and check its size, that it was really painted, and
// which preset name is shown. The refused cases start with an older picture in place and require
// it to survive untouched. The last test points XDG_CONFIG_HOME at a temporary folder to watch for
// changes to user settings, and puts the variable back at the end.
TEST (SnapshotCommand, WritesTheWholeWindowAtTheRequestedScale)
{
    // `shows` is what the picture's preset box says, and so what the tool reports.
    struct Case { const char* scale; int width, height; juce::StringArray extra; const char* shows; const char* what; };
    // Sizes are the 1000 x 640 design size times the scale: 0.6 gives 600 x 384 and 2 gives 2000 x
    // 1280. A star after the name marks values that differ from the preset. Deep Fry already has a
    // drive of 30 dB, so setting 30 adds no star and 31 does.
    const Case cases[] = {
        { "0.6", 600, 384, { "--mode", "spectrum", "--preset", "fuzz pedal" }, "Fuzz Pedal", "smallest scale, spectrum, a preset" },
        { "1", 1000, 640, {}, "Default", "the design size with the defaults" },
        { "2", 2000, 1280, { "--mode", "SCOPE", "--set", "model=Fry", "--set", "drive=30 dB" }, "Default *",
          "largest scale, scope, settings" },
        { "1", 1000, 640, { "--preset", "Deep Fry", "--set", "drive=30 dB" }, "Deep Fry", "a preset's own value" },
        { "1", 1000, 640, { "--preset", "Deep Fry", "--set", "drive=31 dB" }, "Deep Fry *", "a preset edited" },
        { "1", 1000, 640, { "--preset", "Fuzz Pedal", "--anti-aliasing", "off" }, "Fuzz Pedal",
          "alias suppression off, which is no parameter: the preset is as it was" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto png = folder / "shot.png";

        juce::StringArray arguments { "snapshot", png.getFullPathName(), "--scale", c.scale };
        arguments.addArray (c.extra);
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.what << ": " << run.output;
        // The closing quote matters: without it, "Default" would also be found in "Default *" and
        // an unwanted edit mark would go unnoticed.
        EXPECT_TRUE (run.output.contains ("preset \"" + juce::String (c.shows) + "\""))
            << c.what << ": " << run.output;

        const auto image = juce::ImageFileFormat::loadFrom (png);
        // An ASSERT, since a file that failed to load gives a null image and the pixel checks
        // below would mean nothing.
        ASSERT_TRUE (image.isValid()) << c.what;
        EXPECT_EQ (image.getWidth(), c.width) << c.what;
        EXPECT_EQ (image.getHeight(), c.height) << c.what;
        EXPECT_EQ (folder.fileNames(), (juce::StringArray { "shot.png" })) << c.what << ": no temporary file left";

        // Something was painted: the picture is not one flat colour, and it covers the window.
        std::set<juce::uint32> colours;
        // Looks at one pixel in 49, which is quick even at 2000 x 1280 and still gives 86 x 55 =
        // 4730 samples at the smallest size.
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                colours.insert (image.getPixelAt (x, y).getARGB());
        // A blank or barely drawn window would give only a few colours. The limit is far below
        // what a drawn editor with smoothed edges gives, so it does not depend on exact shades.
        EXPECT_GT (colours.size(), 20u) << c.what;
        // The last pixel of the last row is the first to be missed if the drawing ends short of
        // the image. Full alpha there shows that the scaled window reaches the far corner.
        EXPECT_EQ (image.getPixelAt (c.width - 1, c.height - 1).getAlpha(), 255) << c.what << ": the corner is painted";
    }
}

// Each case has to fail with one line of explanation and without touching the folder, so arguments
// must be checked before the old picture is replaced.
TEST (SnapshotCommand, RefusesBadFlagsAndLeavesAnOldPictureAlone)
{
    TemporaryFolder folder;
    const auto png = folder / "shot.png";
    (folder / "sub").createDirectory();

    struct Case { juce::StringArray arguments; juce::StringArray mentions; const char* what; };
    // 0.5 and 2.01 lie just outside the accepted 0.6 to 2.0. "Toast" shows that part of a preset's
    // name is not enough. --block belongs to render, so snapshot must refuse it and list its own
    // options instead.
    const Case cases[] = {
        { { "{PNG}", "--scale", "0.5" }, { "--scale", "0.6 to 2.0" }, "scale below the range" },
        { { "{PNG}", "--scale", "2.01" }, { "--scale", "0.6 to 2.0" }, "scale above the range" },
        { { "{PNG}", "--scale", "big" }, { "--scale", "0.6 to 2.0" }, "scale not a number" },
        { { "{PNG}", "--mode", "waterfall" }, { "curve, spectrum, scope" }, "unknown visualizer mode" },
        { { "{PNG}", "--anti-aliasing", "half" }, { "--anti-aliasing", "on or off" }, "alias suppression neither on nor off" },
        { { "{PNG}", "--preset", "Toast" }, { "Warm Toast", "Bit Burn" }, "unknown preset" },
        { { "{PNG}", "--set", "drive=99" }, { "0.0 dB to 48.0 dB" }, "value out of range" },
        { { "{PNG}", "--set", "colour=red" }, { "colour", "oversampling" }, "unknown parameter" },
        { { "{PNG}", "--block", "64" }, { "--scale", "--mode" }, "render's option on snapshot" },
        { {}, { "1 file name" }, "no file name" },
        { { "{DIR}/missing/shot.png" }, { "does not exist" }, "missing folder" },
        { { "{DIR}/sub" }, { "is a folder" }, "the file name is a folder" },
    };

    const juce::String oldPicture ("an older picture");
    for (const auto& c : cases)
    {
        // Written afresh for each case, so a picture damaged by one failing case does not make the
        // later ones fail too.
        png.replaceWithText (oldPicture);

        juce::StringArray arguments { "snapshot" };
        for (auto argument : c.arguments)
            arguments.add (argument.replace ("{PNG}", png.getFullPathName()).replace ("{DIR}", folder.folder.getFullPathName()));

        const auto run = runTool (arguments);
        EXPECT_NE (run.exitCode, 0) << c.what;
        EXPECT_FALSE (run.output.trim().containsChar ('\n')) << c.what << ": one line, got\n" << run.output;
        for (const auto& mention : c.mentions)
            EXPECT_TRUE (run.output.contains (mention)) << c.what << ": should mention " << mention << ", got " << run.output;

        EXPECT_EQ (png.loadFileAsString(), oldPicture) << c.what;
        EXPECT_EQ (folder.fileNames(), (juce::StringArray { "shot.png", "sub" })) << c.what << ": nothing else left";
    }
}

// A snapshot is drawn by code, not by a person resizing a window: at any scale it changes no user file,
// and the size last chosen in the editor does not change the picture.
TEST (SnapshotCommand, ChangesNoUserFileAtAnyScale)
{
    // Two folders keep the pictures apart from the settings, so the listing of the first shows
    // exactly what the tool did to user files.
    TemporaryFolder config, pictures;
    const auto settings = config.folder.getChildFile ("TOLVA").getChildFile ("settings.xml");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory().wasOk());
    // 1500x960 is 1.5 times the design size and matches none of the scales below. If the stored
    // size leaked into a snapshot, the width would come out wrong.
    ASSERT_TRUE (settings.replaceWithText ("<TOLVASettings formatVersion=\"1\" editorSize=\"1500x960\"/>"));
    const auto chosen = contentsOf (settings);
    // Kept beside the bytes because a rewrite with identical content would pass a comparison of
    // contents alone.
    const auto modified = settings.getLastModificationTime();

    const auto* previous = std::getenv ("XDG_CONFIG_HOME");
    // Copied into a string before setenv runs, as the pointer from getenv may no longer be valid
    // after the environment changes. Afterwards previous is only compared with null.
    const std::string restore = previous != nullptr ? previous : "";
    ::setenv ("XDG_CONFIG_HOME", config.folder.getFullPathName().toRawUTF8(), 1);

    struct Case { const char* scale; int width; };
    // Widths are 1000 times the scale, so 1.37 must give 1370. That scale also covers a size
    // between the two ends of the range.
    for (const auto& c : { Case { "0.6", 600 }, Case { "1.37", 1370 }, Case { "2", 2000 } })
    {
        const auto png = pictures / (juce::String ("shot-") + c.scale + ".png");
        const auto run = runTool ({ "snapshot", png.getFullPathName(), "--scale", c.scale });
        ASSERT_EQ (run.exitCode, 0) << c.scale << ": " << run.output;
        EXPECT_EQ (juce::ImageFileFormat::loadFrom (png).getWidth(), c.width) << "scale " << c.scale;

        EXPECT_EQ (contentsOf (settings), chosen) << "scale " << c.scale;
        EXPECT_EQ (settings.getLastModificationTime(), modified) << "scale " << c.scale;
        EXPECT_EQ (filesBelow (config.folder), juce::StringArray { "TOLVA/settings.xml" }) << "scale " << c.scale;
    }

    // Without settings it writes none either.
    settings.deleteFile();
    // The TOLVA folder still exists but is now empty. A tool that saved defaults on first use
    // would create settings.xml here.
    const auto run = runTool ({ "snapshot", (pictures / "plain.png").getFullPathName(), "--scale", "2" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (filesBelow (config.folder).isEmpty());

    // Unset and set-but-empty are different states for a program that reads the variable, so a
    // variable that was absent is removed and not restored as an empty string.
    if (previous != nullptr)
        ::setenv ("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");
}
