// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/BandsButton.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"
#include "widgets/ValueMenu.h"

namespace tolva
{
// Draws the current band count with an arrow, and opens a menu that sets the count and the stereo
// mode. A press builds the menu from the current parameters, and the picked id comes back later to
// chooseMenuItem, which writes the parameter. The button keeps no copy of either setting: both are
// read from the shared BandParameters when needed, and the attachments only ask for a repaint.
BandsButton::BandsButton (BandParameters& b)
    : juce::Button ("Bands"),
      bands (b),
      bandsAttachment (b.getBands(), [this] (float) { repaint(); }),
      stereoAttachment (b.getStereoParameter(), [this] (float) { repaint(); })
{
    setTitle ("Bands");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

BandsButton::~BandsButton() = default;

juce::String BandsButton::getText() const
{
    return "BANDS " + juce::String (bands.getNumBands());
}

juce::PopupMenu BandsButton::createMenu() const
{
    juce::PopupMenu menu;
    const auto numBands = bands.getNumBands();
    menu.addItem (1, "1 band", true, numBands == 1);
    menu.addItem (2, "2 bands", true, numBands == 2);
    menu.addItem (3, "3 bands", true, numBands == 3);
    menu.addSeparator();

    const auto midSide = bands.getStereo() == BandParameters::Stereo::midSide;
    menu.addItem (leftRightItem, BandParameters::stereoChoices[0], true, ! midSide);
    menu.addItem (midSideItem, BandParameters::stereoChoices[1], true, midSide);
    return menu;
}

void BandsButton::chooseMenuItem (int itemId)
{
    // The band count parameter is written as an index from zero, so id 3 writes 2. A menu closed
    // without a pick returns 0, which matches neither branch and changes nothing.
    if (itemId >= 1 && itemId <= BandParameters::maxBands)
        ValueMenu::setAsCompleteGesture (bands.getBands(), (float) (itemId - 1));
    else if (itemId == leftRightItem || itemId == midSideItem)
        ValueMenu::setAsCompleteGesture (bands.getStereoParameter(), itemId == midSideItem ? 1.0f : 0.0f);
}

void BandsButton::mouseDown (const juce::MouseEvent&)
{
    // The menu opens on the press, as a box's list does; the button itself is never pressed.
    auto menu = createMenu();
    // The menu opens in a window of its own and would not inherit the editor's look from this
    // button.
    menu.setLookAndFeel (&getLookAndFeel());
    // This call returns at once. The editor may be closed while the menu is still open, so the
    // callback holds a SafePointer, which turns null when the button is deleted.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                        [safeThis = juce::Component::SafePointer<BandsButton> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->chooseMenuItem (result);
                        });
}

void BandsButton::mouseUp (const juce::MouseEvent&)
{
    // The menu took the click: the release clicks nothing.
}

void BandsButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // Laid out as the look-and-feel lays out a switch: the arrow where the light sits, 2 px in from
    // the right and centred, the text ending 7 px left of it.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // At 80 by 18 px this gives 10, so the indicator starts at x = 68 and the text area below ends
    // at 80 - 10 - 9 = 61.
    const auto s = juce::jmin (h - 4.0f, 10.0f);
    const juce::Rectangle<float> indicator (w - s - 2.0f, h * 0.5f - s * 0.5f, s, s);

    juce::Path arrow;
    // The flat edge lies 2 px above the centre and the tip 3 px below it, so the arrow points
    // down.
    arrow.addTriangle (indicator.getX() + 1.0f, indicator.getCentreY() - 2.0f, indicator.getRight() - 1.0f,
                       indicator.getCentreY() - 2.0f, indicator.getCentreX(), indicator.getCentreY() + 3.0f);
    g.setColour (shouldDrawButtonAsHighlighted ? Palette::accentLight : Palette::accent);
    g.fillPath (arrow);

    g.setColour (shouldDrawButtonAsHighlighted ? Palette::textBright : Palette::textDim);
    g.setFont (makeFont (11.0f, 0.22f));
    // The lower limit keeps the text area from getting a negative width on a very narrow button.
    g.drawText (getText(), juce::Rectangle<float> (0.0f, 0.0f, juce::jmax (0.0f, w - s - 9.0f), h),
                juce::Justification::centredRight, false);
}
} // namespace tolva
