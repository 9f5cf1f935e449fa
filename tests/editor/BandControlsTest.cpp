// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorFixture.h"
#include "processor/ChainTestSupport.h"

#include "editor/Palette.h"
#include "support/PictureFolder.h"
#include "widgets/WidgetTestSupport.h"

#include <cmath>

using namespace tolva::test;

namespace
{
struct BandControls : EditorFixture
{
    tolva::BandParameters& bands() const { return processor->bandParameters; }

    /** Sets a band or stereo setting by its real value, as the state or the tool would. */
    void setBand (const char* id, float realValue) const
    {
        auto* parameter = bands().find (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    float bandValue (const char* id) const
    {
        auto* parameter = bands().find (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    tolva::BandStrip& strip() const { return controlAs<tolva::BandStrip> (bandStrip); }
    tolva::StereoPanel& stereo() const { return controlAs<tolva::StereoPanel> (stereoPanel); }
    tolva::PixelVisualizer& display() const { return controlAs<tolva::PixelVisualizer> (visualizer); }

    /** Ticks the display until its cells hold still (no audio runs). */
    void settleDisplay() const
    {
        for (int i = 0; i < 60; ++i)
            display().timerCallback();
    }

    juce::Image snapshotAt (int width) const
    {
        editor->setSize (width, width * 16 / 25);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        return image;
    }
};
}

// Writes the editor with every band layout at four scales, for a person to look at, into the folder
// pictureFolder() names; not part of the suite.
TEST_F (BandControls, DISABLED_WritesPictures)
{
    const auto folder = pictureFolder();
    ASSERT_TRUE (folder.isDirectory());

    struct Layout { int bands; bool midSide; int mode; const char* name; };
    const Layout layouts[] = {
        { 1, false, 0, "1-lr" }, { 1, true, 0, "1-ms" }, { 2, false, 1, "2-lr" }, { 3, false, 1, "3-lr" }, { 3, true, 1, "3-ms" },
        { 2, true, 0, "2-ms-curve" },
    };

    for (const auto& l : layouts)
    {
        setBand ("bands", (float) (l.bands - 1));
        setBand ("stereo", l.midSide ? 1.0f : 0.0f);
        while (display().getMode() != l.mode)
            display().mouseUp (mouseAt (display(), { 100.0f, 100.0f }));
        settleDisplay();

        for (const auto width : { 600, 1000, 1250, 2000 })
            writePng (snapshotAt (width), folder.getChildFile ("bands-" + juce::String (l.name) + "-" + juce::String (width) + ".png"));
    }
}
