// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/CurveDisplay.h"

#include "processor/TolvaAudioProcessor.h"
#include "widgets/PixelVisualizer.h"

#include <gtest/gtest.h>

using tolva::PixelVisualizer;

namespace
{
/** A visualizer on CURVE whose timer never runs on its own, at the size it has beside the band strip. */
struct CurveRig
{
    CurveRig()
    {
        processor.prepareToPlay (48000.0, 512);
        visualizer.stopTimer();
        visualizer.setSize (860, 144);
    }

    void set (const char* id, float realValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        if (parameter == nullptr)
            parameter = processor.bandParameters.find (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    TolvaAudioProcessor processor;
    PixelVisualizer visualizer { processor };
};

/** How many cells of two displays differ in level or kind. */
int differences (const PixelVisualizer& a, const PixelVisualizer& b)
{
    int count = 0;
    for (int column = 0; column < a.getColumns(); ++column)
        for (int row = 0; row < PixelVisualizer::rows; ++row)
            count += a.getCellLevel (column, row) != b.getCellLevel (column, row)
                  || a.getCellKind (column, row) != b.getCellKind (column, row);
    return count;
}
}

// With bands, CURVE draws the selected band's curve: its own model (or Model's, for "Same") and Drive
// plus its offset. It is exactly the curve a single band with those settings shows.
TEST (CurveDisplay, FollowsTheSelectedBandsDriveAndModel)
{
    struct Case { int bands, selected; float bandModel, bandDrive; int model; float drive; const char* caption; const char* what; };
    const Case cases[] = {
        { 2, 1, 5.0f, 6.0f, 4, 18.0f, "HIGH   FRY   DRIVE 18.0 dB", "the high band's Fry, 6 dB above Drive" },
        { 3, 0, 0.0f, -12.0f, 1, 0.0f, "LOW   TAPE   DRIVE 0.0 dB", "\"Same\" follows Model (Tape here); Drive less 12 dB" },
        { 3, 1, 3.0f, 24.0f, 2, 36.0f, "MID   TRANSISTOR   DRIVE 36.0 dB", "the middle band at the top of its offset" },
        { 3, 5, 4.0f, 3.0f, 3, 15.0f, "HIGH   FUZZ   DRIVE 15.0 dB", "a selection past the bands is the highest band" },
        { 1, 0, 5.0f, 12.0f, 1, 12.0f, "TAPE   DRIVE 12.0 dB", "one band: the band settings do not show" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CurveRig banded, single;
        banded.set ("model", 1.0f);
        banded.set ("drive", 12.0f);
        banded.set ("bands", (float) (c.bands - 1));
        const auto band = juce::jmin (c.selected, c.bands - 1);
        banded.set (("band" + juce::String (band + 1) + "Model").toRawUTF8(), c.bandModel);
        banded.set (("band" + juce::String (band + 1) + "Drive").toRawUTF8(), c.bandDrive);
        banded.visualizer.setSelectedBand (c.selected);

        single.set ("model", (float) c.model);
        single.set ("drive", c.drive);

        for (auto* rig : { &banded, &single })
            for (int i = 0; i < 3; ++i)
                rig->visualizer.timerCallback();

        EXPECT_EQ (differences (banded.visualizer, single.visualizer), 0);
        EXPECT_EQ (banded.visualizer.rightCaptionText(), c.caption);
    }
}

// A band whose Saturate is off passes clean: its curve is the straight line through the middle.
TEST (CurveDisplay, ABandThatPassesCleanIsAStraightLine)
{
    CurveRig rig;
    rig.set ("bands", 1.0f);
    rig.set ("band2Saturate", 0.0f);
    rig.visualizer.setSelectedBand (1);
    rig.visualizer.timerCallback();

    auto& v = rig.visualizer;
    const int c = v.getColumns();
    for (int column = 0; column < c; ++column)
    {
        const auto s = 2.0f * (float) column / (float) (c - 1) - 1.0f;
        const auto row = PixelVisualizer::rowFromPosition ((0.5f - s * 0.5f / 1.5f) * 47.0f);

        if (row == PixelVisualizer::centreRow || column == juce::roundToInt ((float) (c - 1) * 0.5f))
            continue; // on an axis, which is brighter than the curve where they cross
        EXPECT_EQ (v.getCellKind (column, row), PixelVisualizer::Trace) << "column " << column;
    }
    EXPECT_EQ (v.rightCaptionText(), "HIGH   OFF   DRIVE 12.0 dB");

    rig.visualizer.setSelectedBand (0);
    EXPECT_FALSE (v.getCurveShape().clean) << "the other band still saturates";
}
