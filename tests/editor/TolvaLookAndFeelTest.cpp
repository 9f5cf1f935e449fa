// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TolvaLookAndFeel.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using tolva::TolvaLookAndFeel;
using namespace tolva::test;
namespace Palette = tolva::Palette;

namespace
{
/** A component that carries the look-and-feel for whatever is put inside it, as the editor does. */
struct Host
{
    // The parent carries the look-and-feel before any child is added, so a child that sets none of
    // its own finds this one by walking up to its parent.
    Host() { parent.setLookAndFeel (&lookAndFeel); parent.setBounds (0, 0, 400, 100); }
    ~Host() { parent.setLookAndFeel (nullptr); }

    // The host only refers to the child and does not own it. Tests declare the host first and the
    // child after it, so the child is destroyed first and leaves a parent that still exists.
    template <typename C>
    C& add (C& child, juce::Rectangle<int> bounds)
    {
        parent.addAndMakeVisible (child);
        // The bounds come after the adding, so the layout that a resize triggers, such as placing
        // a combo box's label, already goes through the host's look-and-feel.
        child.setBounds (bounds);
        return child;
    }

    // Declared before the parent, so it is built first and destroyed last: the parent never holds
    // a look-and-feel that is gone.
    TolvaLookAndFeel lookAndFeel;
    juce::Component parent;
};

// A combo box shows its text in a child label that it does not expose, so the label is searched
// for by type among the direct children. The result is null when there is none, and callers assert
// on that before using it.
juce::Label* textLabelOf (juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// The comparison is exact: a single pixel one step away from the background makes the image count
// as drawn on.
bool isBlank (const juce::Image& image, juce::Colour background)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
                return false;
    return true;
}
}

TEST (TolvaLookAndFeel, ColourTable)
{
    // The colours are read straight from a new object, so the constructor alone must have filled
    // the table; no component is involved.
    TolvaLookAndFeel lf;
    EXPECT_EQ (lf.findColour (juce::ResizableWindow::backgroundColourId), Palette::background);
    // The value is ARGB: alpha 0x29 is 41 of 255, about 16 percent, so the menu's surface shows
    // through the highlight.
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0x29c9a46bu));
    EXPECT_EQ (lf.findColour (juce::ComboBox::arrowColourId), Palette::accent);
    EXPECT_EQ (lf.findColour (juce::ToggleButton::tickColourId), Palette::accent);
    EXPECT_EQ (lf.findColour (juce::TextButton::textColourOnId), Palette::accentLight);
    EXPECT_EQ (lf.findColour (juce::TooltipWindow::textColourId), Palette::textBright);
}

// A tip is set in the product font, wrapped when long, and placed beside the pointer on the side
// with room, never outside the window.
TEST (TolvaLookAndFeel, TooltipsInTheProductFontBesideThePointer)
{
    TolvaLookAndFeel lf;
    const juce::Rectangle<int> window (0, 0, 1000, 640);
    const juce::String shortTip ("Next preset.");
    const juce::String longTip ("Drive: gain into the saturation. Drag, Shift for fine, double-click to reset.");

    // One line: the text's own width in the product font, 8 px of padding on each side.
    const auto oneLine = lf.getTooltipBounds (shortTip, { 100, 100 }, window);
    // The expected width is measured with the same font height and kerning instead of being
    // written down, so the check follows the font's own metrics.
    const auto textWidth = tolva::makeFont (12.5f, 0.04f).getStringWidthFloat (shortTip);
    EXPECT_NEAR ((float) oneLine.getWidth(), textWidth + 16.0f, 2.0f);
    // The sum is 22.5 and bounds are whole pixels, so a height of 22 or 23 passes.
    EXPECT_NEAR ((float) oneLine.getHeight(), 12.5f + 10.0f, 1.0f);

    // A long tip wraps into balanced lines no wider than the limit.
    const auto wrapped = lf.getTooltipBounds (longTip, { 100, 100 }, window);
    // The limit applies to the text alone; the 16 px are the padding of both sides on top of it.
    EXPECT_LE ((float) wrapped.getWidth(), TolvaLookAndFeel::maxTooltipWidth + 16.0f);
    // Two lines of 12.5 px, rounded down, plus 10 px of padding make 34, well above the 23 or so
    // of a single line.
    EXPECT_GE (wrapped.getHeight(), 2 * 12 + 10) << "two lines";

    struct Case { juce::Point<int> pointer; juce::Point<int> topLeft; const char* what; };
    // The gap is 24 px when the tip is to the right of the pointer, 12 px when it is to the left,
    // and 6 px above or below. The axes flip separately: at (990, 5) there is no room on the right
    // but there is below, so the tip goes left while y is 5 + 6 = 11. The last pointer lies
    // outside on both axes, and the tip is clamped to x = 0 and to the window's bottom edge.
    const Case cases[] = {
        { { 100, 100 }, { 124, 106 }, "upper left: right of and below the pointer" },
        { { 900, 600 }, { 900 - oneLine.getWidth() - 12, 600 - oneLine.getHeight() - 6 }, "lower right: left and above" },
        { { 990, 5 }, { 990 - oneLine.getWidth() - 12, 11 }, "upper right: left of and below the pointer" },
        { { -50, 700 }, { 0, 640 - oneLine.getHeight() }, "outside the window: kept inside it" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lf.getTooltipBounds (shortTip, c.pointer, window).getPosition(), c.topLeft) << c.what;

    // Drawn: outline, surface and bright text, and nothing else.
    juce::Image image (juce::Image::ARGB, wrapped.getWidth(), wrapped.getHeight(), true);
    {
        // The inner scope ends the drawing context before any pixel is read.
        juce::Graphics g (image);
        lf.drawTooltip (g, longTip, image.getWidth(), image.getHeight());
    }
    // Opposite corner pixels hold the full outline colour, so the frame has square corners and
    // reaches the last row and column.
    EXPECT_EQ (image.getPixelAt (0, 0), Palette::outline);
    EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1), Palette::outline);
    EXPECT_EQ (image.getPixelAt (2, 2), Palette::surface);

    // Counts the pixels that differ from the surface. The loops leave out the outermost pixel on
    // every side, because the outline would otherwise count as text.
    int ink = 0;
    for (int y = 1; y < image.getHeight() - 1; ++y)
        for (int x = 1; x < image.getWidth() - 1; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            ink += p != Palette::surface;
            // Anti-aliased text is a blend of the two, so its channels keep their order.
            EXPECT_TRUE (p.getRed() >= p.getGreen() && p.getGreen() >= p.getBlue()) << x << ", " << y;
            EXPECT_LE (p.getRed(), Palette::textBright.getRed()) << x << ", " << y;
        }
    EXPECT_GT (ink, 200) << "the text is drawn";
}

TEST (TolvaLookAndFeel, FlatAndOrdinaryComboBoxes)
{
    // No property, false, and true: only true is flat.
    struct Case { juce::var flat; bool isFlat; const char* what; };
    const Case cases[] = {
        { juce::var(), false, "no property: an ordinary box" },
        { juce::var (false), false, "property false: an ordinary box" },
        { juce::var (true), true, "property true: flat" },
    };

    for (const auto& c : cases)
    {
        Host host;
        juce::ComboBox box;
        // A void value leaves the property unset, which is a different case from setting it to
        // false. It is set before the box joins the host, so the label's first layout there
        // already sees it.
        if (! c.flat.isVoid())
            box.getProperties().set ("tolvaFlat", c.flat);
        host.add (box, { 0, 0, 80, 28 });

        EXPECT_EQ (TolvaLookAndFeel::isFlat (box), c.isFlat) << c.what;

        const auto font = host.lookAndFeel.getComboBoxFont (box);
        EXPECT_FLOAT_EQ (font.getHeight(), c.isFlat ? 13.0f : 11.5f) << c.what;

        // Looked up only after the box is in the host, since the label's bounds, font and
        // justification are the look-and-feel's work.
        auto* label = textLabelOf (box);
        ASSERT_NE (label, nullptr);
        // The ordinary label starts 4 px in and is 80 - 24 = 56 px wide, which leaves 20 px on the
        // right for the arrows. The flat label fills the box, so its centred text is centred in
        // the whole width.
        EXPECT_EQ (label->getBounds(), c.isFlat ? juce::Rectangle<int> (0, 0, 80, 28) : juce::Rectangle<int> (4, 0, 56, 28)) << c.what;
        EXPECT_EQ (label->getJustificationType(), c.isFlat ? juce::Justification::centred : juce::Justification::centredLeft) << c.what;
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), font.getHeight()) << c.what;

        // An empty box: a flat one draws nothing at all, an ordinary one its field and double arrow.
        const auto image = paintComponent (box, 1.0f, Palette::background);
        EXPECT_EQ (isBlank (image, Palette::background), c.isFlat) << c.what;

        if (! c.isFlat)
        {
            EXPECT_EQ (image.getPixelAt (40, 14), Palette::surface) << "the field";
            EXPECT_EQ (image.getPixelAt (80 - 11, 14 - 3), Palette::accent) << "inside the upward arrow";
            EXPECT_EQ (image.getPixelAt (80 - 11, 14 + 2), Palette::accent) << "inside the downward arrow";
            EXPECT_EQ (image.getPixelAt (80 - 11, 14), Palette::surface) << "between the arrows";
            EXPECT_LE (colourDistance (image.getPixelAt (40, 0), Palette::outline), 1) << "the outline, mouse away";
        }
    }
}

TEST (TolvaLookAndFeel, ComboBoxLabelNeverGetsNegativeWidth)
{
    Host host;
    juce::ComboBox box;
    // At 10 px wide, taking off the usual 24 px would give -14. The width must stop at 0, while x
    // stays at 4 and the height is still the box's.
    host.add (box, { 0, 0, 10, 20 });
    ASSERT_NE (textLabelOf (box), nullptr);
    EXPECT_EQ (textLabelOf (box)->getBounds(), juce::Rectangle<int> (4, 0, 0, 20));
}

TEST (TolvaLookAndFeel, TextButtonFontNeverExceedsTwelvePixels)
{
    TolvaLookAndFeel lf;
    juce::TextButton button ("A");
    struct Case { int height; float expected; const char* what; };
    // The expected height is the smaller of 12 and half the button's height: 28 gives 14, which is
    // cut to 12, while 18 gives 9.
    const Case cases[] = {
        { 28, 12.0f, "a 28 px button is capped at 12" },
        { 18, 9.0f, "an 18 px button uses half its height" },
        { 24, 12.0f, "24 px: exactly the cap" },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, c.height).getHeight(), c.expected) << c.what;
}

TEST (TolvaLookAndFeel, TextButtonStates)
{
    // Each image comes from a new host and button, so no state carries over from one drawing to
    // the next.
    const auto draw = [] (bool on, juce::Button::ButtonState state) {
        Host host;
        juce::TextButton button ("B");
        host.add (button, { 0, 0, 30, 28 });
        button.setToggleState (on, juce::dontSendNotification);
        // Forces the hovered or pressed look without a mouse.
        button.setState (state);
        return paintComponent (button, 1.0f, Palette::background);
    };

    const auto bg = Palette::background;
    // The fills are translucent, so the expected colours are blended over the background that the
    // button is painted on: 0x29 is about 16 percent of the accent, and 0xcc is 80 percent of the
    // surface. The checks below allow a distance of 1 for rounding in the blend.
    const auto onFill = bg.overlaidWith (Palette::accent.withAlpha ((juce::uint8) 0x29));
    const auto offFill = bg.overlaidWith (Palette::surface.withAlpha ((juce::uint8) 0xcc));
    const juce::Point<int> inside (4, 14); // clear of the text and of the rounded outline

    const auto onNormal = draw (true, juce::Button::buttonNormal);
    const auto onOver = draw (true, juce::Button::buttonOver);
    const auto offNormal = draw (false, juce::Button::buttonNormal);
    const auto offOver = draw (false, juce::Button::buttonOver);
    const auto offDown = draw (false, juce::Button::buttonDown);

    EXPECT_LE (colourDistance (onNormal.getPixelAt (inside.x, inside.y), onFill), 1);
    EXPECT_LE (colourDistance (offNormal.getPixelAt (inside.x, inside.y), offFill), 1);
    // Pressing lays black at 0x4c, about 30 percent, over the fill of the off state.
    EXPECT_LE (colourDistance (offDown.getPixelAt (inside.x, inside.y),
                               offFill.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x4c))), 1)
        << "pressing darkens the fill";

    // A button that is on looks the same whether hovered or not; hovering an off one brightens its outline.
    bool same = true;
    // Compares the full 30 x 28 px, so the fill, outline and text must all be identical.
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 30; ++x)
            same = same && onNormal.getPixelAt (x, y) == onOver.getPixelAt (x, y);
    EXPECT_TRUE (same) << "on: hover changes nothing";
    // Column 0 at half height lies on the left outline, away from the rounded corners.
    EXPECT_NE (offNormal.getPixelAt (0, 14), offOver.getPixelAt (0, 14)) << "off: hover brightens the outline";
    EXPECT_GT (onNormal.getPixelAt (0, 14).getRed(), offOver.getPixelAt (0, 14).getRed()) << "on: the accent outline";
}

TEST (TolvaLookAndFeel, ToggleIndicatorSizeAndTextPlacement)
{
    // The indicator is min(h - 4, 10) square at 2 px from the right; the text ends 7 px to its left.
    struct Case { int width, height, size; const char* what; };
    const Case cases[] = {
        { 108, 28, 10, "a 28 px toggle gets a 10 x 10 indicator" },
        { 62, 12, 8, "a 12 px toggle gets an 8 x 8 indicator" },
    };

    for (const auto& c : cases)
    {
        Host host;
        juce::ToggleButton button ("BYPASS");
        host.add (button, { 0, 0, c.width, c.height });
        const auto image = paintComponent (button, 1.0f, Palette::background);

        // Unlit, the indicator is exactly its rectangle: scan its middle row and column.
        const auto right = c.width - 2, left = right - c.size;
        // The right and bottom edges are exclusive. The 108 x 28 toggle has its indicator in
        // columns 96 to 105 and rows 9 to 18; the 62 x 12 one has it in columns 52 to 59 and rows
        // 2 to 9.
        const auto top = c.height / 2 - c.size / 2, bottom = top + c.size;
        const auto midX = (left + right) / 2, midY = (top + bottom) / 2;
        const auto drawn = [&] (int x, int y) { return image.getPixelAt (x, y) != Palette::background; };

        // The first and last pixels inside must be drawn and their neighbours just outside must
        // not, which pins both size and position along each axis.
        EXPECT_TRUE (drawn (left, midY) && drawn (right - 1, midY)) << c.what;
        EXPECT_FALSE (drawn (left - 1, midY) || drawn (right, midY)) << c.what;
        EXPECT_TRUE (drawn (midX, top) && drawn (midX, bottom - 1)) << c.what;
        EXPECT_FALSE (drawn (midX, top - 1) || drawn (midX, bottom)) << c.what;
        EXPECT_LE (colourDistance (image.getPixelAt (midX, midY), Palette::ledOff), 1) << c.what;

        // The text is right-aligned against a line 7 px left of the indicator (the glyphs' own
        // side bearing and the extra kerning after the last letter keep ink a few pixels short of it).
        int rightmostText = -1;
        // Columns are scanned from left to right, so the last hit is the rightmost ink, and the
        // scan stops before the indicator. With no text the value stays -1 and the lower bound
        // below fails.
        for (int x = 0; x < left; ++x)
            for (int y = 0; y < c.height; ++y)
                if (drawn (x, y))
                    rightmostText = x;
        EXPECT_LT (rightmostText, left - 7) << c.what;
        // For the 108 px toggle the line is at 96 - 7 = 89, so the ink must end in columns 84 to
        // 88.
        EXPECT_GE (rightmostText, left - 7 - 5) << c.what;
    }
}

TEST (TolvaLookAndFeel, ToggleIndicatorTakesTheTickColour)
{
    Host host;
    juce::ToggleButton button ("BYPASS");
    host.add (button, { 0, 0, 108, 28 });
    // A colour set on the button itself takes precedence over the look-and-feel's table, so the
    // indicator must ask the button for its colour rather than use the accent directly.
    button.setColour (juce::ToggleButton::tickColourId, Palette::hot);
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = paintComponent (button, 1.0f, Palette::background);
    // Column 101 is the middle of the indicator, and row 17 is the last but one of its rows 9 to
    // 18.
    EXPECT_EQ (image.getPixelAt (108 - 7, 17), Palette::hot) << "the lit indicator, below its sheen";
}

TEST (TolvaLookAndFeel, PopupMenu)
{
    TolvaLookAndFeel lf;
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 14.0f);

    juce::Image image (juce::Image::ARGB, 40, 30, true);
    juce::Graphics g (image);
    lf.drawPopupMenuBackground (g, 40, 30);
    EXPECT_EQ (image.getPixelAt (0, 15), Palette::outline);
    // The bottom right pixel of the 40 x 30 image: the outline runs along the very edge of the
    // size passed in.
    EXPECT_EQ (image.getPixelAt (39, 29), Palette::outline);
    EXPECT_EQ (image.getPixelAt (20, 15), Palette::surface);
}
