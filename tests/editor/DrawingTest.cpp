// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/Drawing.h"

#include "editor/Palette.h"

#include <gtest/gtest.h>

namespace Palette = tolva::Palette;

TEST (Drawing, AppIconAtEverySizeThePackageInstalls)
{
    // The icon is the header's logo mark scaled up: its ring lies at a quarter of the size from the
    // middle, around a black core, on a dark rounded tile with transparent corners.
    for (const int size : { 48, 128, 256 })
    {
        juce::Image icon (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (icon);
            tolva::drawAppIcon (g, (float) size);
        }

        const auto at = [&] (float x, float y) { return icon.getPixelAt ((int) (x * (float) size), (int) (y * (float) size)); };

        EXPECT_EQ (icon.getPixelAt (0, 0).getAlpha(), 0) << size << ": a corner stays transparent";
        EXPECT_EQ (icon.getPixelAt (size - 1, size - 1).getAlpha(), 0) << size << ": the opposite corner too";
        EXPECT_EQ (at (0.5f, 0.5f), juce::Colours::black) << size << ": the core is black";
        EXPECT_EQ (at (0.5f, 0.08f).getAlpha(), 255) << size << ": the tile is opaque";
        EXPECT_LT (at (0.5f, 0.08f).getBrightness(), 0.25f) << size << ": and dark";

        float brightest = 0.0f;
        for (int x = (int) (0.70f * (float) size); x <= (int) (0.80f * (float) size); ++x)
            brightest = std::max (brightest, icon.getPixelAt (x, size / 2).getBrightness());
        EXPECT_GT (brightest, 0.75f * Palette::accentLight.getBrightness()) << size << ": the ring shines on the right";
    }
}
