// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TolvaLookAndFeel.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"

#include <cmath>

namespace tolva
{
namespace
{
// Draws the editor's buttons, toggles, menus, combo boxes, text fields and tooltips in the
// palette's colours. The constructor fills the table of colour ids; some of the drawing code looks
// its colours up there through findColour, while the rest reads the palette directly, so changing
// an id recolours only the former. Text is measured and drawn through shared helpers for fonts and
// tooltip layout, which keeps the sizes reported to the framework in step with what is painted. A
// flag in a combo box's properties switches its font, background and label placement together.
juce::Font comboBoxFontFor (const juce::ComboBox& box)
{
    return TolvaLookAndFeel::isFlat (box) ? makeFont (13.0f, 0.18f) : makeFont (11.5f, 0.12f);
}

// Half the button's height, capped at 12: a 20 px button gets size 10, and from 24 px up the size
// stays at 12. Both the font reported to the framework and the one used for drawing come from
// here, so a width fitted to the text matches what is drawn.
juce::Font textButtonFontFor (int buttonHeight)
{
    return makeFont (juce::jmin ((float) buttonHeight * 0.5f, 12.0f), 0.2f);
}

// A tooltip's text in the product font, its lines balanced so a two-line tip does not end in a
// single word.
juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centredLeft);
    attributed.append (text, makeFont (12.5f, 0.04f), colour);

    juce::TextLayout layout;
    // The width is a limit, not a target: shorter text gives a narrower layout, which
    // getTooltipBounds then turns into a smaller window.
    layout.createLayoutWithBalancedLineLengths (attributed, TolvaLookAndFeel::maxTooltipWidth);
    return layout;
}

// getTooltipBounds adds this padding on both sides and drawTooltip takes it off again, so the two
// must use the same values or the text no longer fits its area.
constexpr int tooltipPaddingX = 8, tooltipPaddingY = 5;

// Half a pixel in on every side, so a 1 px outline lands on whole pixels.
juce::Rectangle<float> insetBounds (int width, int height)
{
    // For 100 x 20 this gives 99 x 19 starting at 0.5, so a 1 px stroke centred on the edge covers
    // exactly the outermost pixels. The clamp keeps an empty component from producing a negative
    // size.
    return { 0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1) };
}
}

TolvaLookAndFeel::TolvaLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, Palette::background);
    setColour (juce::PopupMenu::backgroundColourId, Palette::surface);
    setColour (juce::PopupMenu::textColourId, Palette::textDim);
    // An alpha of 0x29 is 41 of 255, about 16 %, so the highlighted row is a tint over the menu's
    // own fill.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent.withAlpha ((juce::uint8) 0x29));
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::accentLight);
    setColour (juce::PopupMenu::headerTextColourId, Palette::accent);
    setColour (juce::ComboBox::textColourId, Palette::textBright);
    setColour (juce::ComboBox::backgroundColourId, Palette::surface);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::ComboBox::arrowColourId, Palette::accent);
    setColour (juce::ToggleButton::textColourId, Palette::textDim);
    setColour (juce::ToggleButton::tickColourId, Palette::accent);
    setColour (juce::TextButton::textColourOffId, Palette::textDim);
    setColour (juce::TextButton::textColourOnId, Palette::accentLight);
    setColour (juce::TooltipWindow::backgroundColourId, Palette::surface);
    setColour (juce::TooltipWindow::textColourId, Palette::textBright);
    setColour (juce::TextEditor::backgroundColourId, Palette::background);
    setColour (juce::TextEditor::textColourId, Palette::textBright);
    setColour (juce::TextEditor::highlightColourId, Palette::accent.withAlpha ((juce::uint8) 0x55));
    setColour (juce::TextEditor::highlightedTextColourId, Palette::textBright);
    setColour (juce::TextEditor::outlineColourId, Palette::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    setColour (juce::CaretComponent::caretColourId, Palette::accentLight);
}

TolvaLookAndFeel::~TolvaLookAndFeel() = default;

// The mark is a property on the box itself, so no subclass is needed. A box that never had it set
// yields an empty value, which converts to false, and is drawn in the normal style.
bool TolvaLookAndFeel::isFlat (const juce::ComboBox& box)
{
    return static_cast<bool> (box.getProperties()["tolvaFlat"]);
}

//==============================================================================
void TolvaLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto r = insetBounds (button.getWidth(), button.getHeight());
    const bool on = button.getToggleState();

    g.setColour (on ? Palette::accent.withAlpha ((juce::uint8) 0x29) : Palette::surface.withAlpha ((juce::uint8) 0xcc));
    g.fillRoundedRectangle (r, 4.0f);

    // The dark layer goes over the fill but before the outline, so pressing dims the inside and
    // leaves the edge at full strength.
    if (shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
        g.fillRoundedRectangle (r, 4.0f);
    }

    // The toggled state wins over hover: a button that is on keeps its accent outline under the
    // pointer.
    if (on)
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 0xd9));
    else
        g.setColour (shouldDrawButtonAsHighlighted ? Palette::textDim : Palette::outline);

    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

juce::Font TolvaLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return textButtonFontFor (buttonHeight);
}

void TolvaLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                       bool shouldDrawButtonAsHighlighted, bool)
{
    // The text colours come from the palette directly, not from the button's colour ids.
    if (button.getToggleState())
        g.setColour (Palette::accentLight);
    else
        g.setColour (shouldDrawButtonAsHighlighted ? Palette::textBright : Palette::textDim);

    g.setFont (textButtonFontFor (button.getHeight()));
    g.drawText (button.getButtonText(), juce::Rectangle<int> (0, 0, button.getWidth(), button.getHeight()),
                juce::Justification::centred, false);
}

void TolvaLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                         bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    // The indicator sits at the right edge, 2 px in, centred vertically; the text ends 7 px left of it.
    const auto s = juce::jmin (h - 4.0f, 10.0f);
    // At 80 x 20 the indicator is 10 px square with its left edge at 68 and its top at 5; the text
    // area below is then 61 px wide, which leaves the 7 px gap. Under 14 px of height the
    // indicator shrinks to keep 2 px free above and below.
    const juce::Rectangle<float> indicator (w - s - 2.0f, h * 0.5f - s * 0.5f, s, s);

    drawLed (g, indicator, button.getToggleState(), button.findColour (juce::ToggleButton::tickColourId));

    g.setColour (shouldDrawButtonAsHighlighted ? Palette::textBright
                                               : button.findColour (juce::ToggleButton::textColourId));
    // The label is right-aligned against the indicator, so spare width collects on the left.
    g.setFont (makeFont (11.0f, 0.22f));

    const juce::Rectangle<float> textArea (0.0f, 0.0f, juce::jmax (0.0f, w - s - 9.0f), h);
    g.drawText (button.getButtonText(), textArea, juce::Justification::centredRight, false);
}

//==============================================================================
void TolvaLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Palette::surface);
    g.setColour (Palette::outline);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font TolvaLookAndFeel::getPopupMenuFont()
{
    return makeFont (14.0f, 0.1f);
}

//==============================================================================
void TolvaLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    // A flat box is a field that its owner paints; only its text label shows.
    if (isFlat (box))
        return;

    const auto r = insetBounds (width, height);

    g.setColour (Palette::surface);
    g.fillRoundedRectangle (r, 3.0f);

    // Passing true counts child components as well, so the outline also lights up while the
    // pointer is over the text label that covers much of the box.
    g.setColour (box.isMouseOver (true) ? Palette::textDim : Palette::outline);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    // The arrows span from 14 to 8 px off the right edge, inside the 20 px that
    // positionComboBoxText keeps clear of text. The two triangles point away from each other with
    // a 3 px gap around the middle.
    const auto cx = (float) width - 11.0f;
    const auto cy = (float) height * 0.5f;

    juce::Path arrows;
    arrows.addTriangle (cx - 3.0f, cy - 1.5f, cx + 3.0f, cy - 1.5f, cx, cy - 5.0f);
    arrows.addTriangle (cx - 3.0f, cy + 1.5f, cx + 3.0f, cy + 1.5f, cx, cy + 5.0f);
    g.setColour (Palette::accent);
    g.fillPath (arrows);
}

juce::Font TolvaLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return comboBoxFontFor (box);
}

void TolvaLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The framework leaves the label's placement and font to this method, so the font is set here
    // from the same helper that getComboBoxFont uses.
    label.setFont (comboBoxFontFor (box));

    if (isFlat (box))
    {
        label.setBounds (0, 0, box.getWidth(), box.getHeight());
        label.setJustificationType (juce::Justification::centred);
    }
    else
    {
        // 4 px in from the left; 20 px on the right stay free for the arrows.
        label.setBounds (4, 0, juce::jmax (0, box.getWidth() - 24), box.getHeight());
        label.setJustificationType (juce::Justification::centredLeft);
    }
}

//==============================================================================
void TolvaLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The colour is looked up through the editor, so a field that sets its own colour id overrides
    // the one from the constructor.
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (insetBounds (width, height), 3.0f);
}

void TolvaLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A read-only field keeps the plain outline even when focused, since it accepts no typing.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (insetBounds (width, height), 3.0f, 1.0f);
}

//==============================================================================
juce::Rectangle<int> TolvaLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                        juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the measurements; the text is laid out here only for its size.
    // Rounding up matters: a width of 120.3 becomes 121 plus 16 of padding, whereas rounding down
    // would leave less room than the layout needs and could wrap a line differently when drawn.
    const auto layout = layoutTooltip (tipText, Palette::textBright);
    const auto w = (int) std::ceil (layout.getWidth()) + 2 * tooltipPaddingX;
    const auto h = (int) std::ceil (layout.getHeight()) + 2 * tooltipPaddingY;

    // Below and right of the pointer, or above and left of it in the far half of the window.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void TolvaLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The tooltip window is opaque, so its whole rectangle is filled.
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    g.setColour (Palette::outline);
    g.drawRect (0, 0, width, height, 1);

    // The layout is built again from the same text, so its lines break as they did when
    // getTooltipBounds measured it, and removing the padding gives back the measured area.
    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<float> ((float) width, (float) height).reduced ((float) tooltipPaddingX,
                                                                               (float) tooltipPaddingY));
}
}
