// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the app's icon into a PNG, at build time, for the package's icon theme folders:
//   tolva_make_icon OUT.png SIZE
// The icon is the editor's own drawing code, so it never needs a display.
#include "editor/Drawing.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    const auto size = argc == 3 ? juce::String (argv[2]).getIntValue() : 0;
    if (size < 16 || size > 1024)
    {
        std::fprintf (stderr, "usage: tolva_make_icon OUT.png SIZE (16 to 1024 pixels)\n");
        return 2;
    }

    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        tolva::drawAppIcon (g, (float) size);
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "tolva_make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
