// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/EditorSize.h"

#include <gtest/gtest.h>

using tolva::EditorSize;

// Runs a table of texts through EditorSize::fromText: an accepted text must give its exact width
// and height and survive being written by toText and read again, a refused one must give an empty
// optional.
TEST (EditorSize, ReadsOnlySizesTheWindowCanTake)
{
    struct Case { const char* text; int width, height; const char* what; };   // width 0: gives nothing
    // The ratio is 1000:640, or 1.5625, so width 1001 asks for height 640.64: 641 is that rounded,
    // 640 is within a pixel. 599x383 and 2001x1281 round onto the ratio, so they test the limits
    // alone.
    const Case cases[] = {
        { "1000x640", 1000, 640, "the design size" },
        { "600x384", 600, 384, "the smallest window" },
        { "2000x1280", 2000, 1280, "the largest window" },
        { "1250x800", 1250, 800, "a size on the ratio" },
        { "1001x641", 1001, 641, "the constrainer rounds the height to the nearest pixel" },
        { "1001x640", 1001, 640, "a pixel off the ratio is still the window's" },
        { "599x383", 0, 0, "below the smallest" },
        { "2001x1281", 0, 0, "above the largest" },
        { "600x1280", 0, 0, "inside the limits but off the ratio" },
        { "1000x642", 0, 0, "two pixels off the ratio" },
        { "2500x1600", 0, 0, "on the ratio but too large" },
        { "1000 x 640", 0, 0, "spaces" },
        { "1000X640", 0, 0, "another letter" },
        { "+1000x640", 0, 0, "a sign" },
        { "1000x640x3", 0, 0, "a third number" },
        { "1000.5x640", 0, 0, "a fraction" },
        { "99999999999x640", 0, 0, "a number too long to hold" },
        { "x640", 0, 0, "no width" },
        { "1000x", 0, 0, "no height" },
        { "", 0, 0, "empty" },
        { "big", 0, 0, "a word" },
    };

    for (const auto& c : cases)
    {
        const auto size = EditorSize::fromText (c.text);
        // A mismatch ends the whole test, leaving later rows unchecked.
        ASSERT_EQ (size.has_value(), c.width != 0) << c.what << ": " << c.text;
        if (size)
        {
            EXPECT_EQ (size->width, c.width) << c.what;
            EXPECT_EQ (size->height, c.height) << c.what;
            // Both sides are optionals, so text that toText writes but fromText refuses fails here
            // too.
            EXPECT_EQ (EditorSize::fromText (size->toText()), size) << c.what << ": written as it is read";
        }
    }

    EXPECT_EQ (EditorSize().toText(), "1000x640") << "a size made without values is the design size";
    EXPECT_TRUE (EditorSize().isValid());
}
