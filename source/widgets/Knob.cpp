// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Knob.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"

#include <cmath>

namespace tolva
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The dial sweeps 270 degrees, from 7:30 (-3/4 pi) to 4:30 (+3/4 pi), clockwise from 12 o'clock.
constexpr float startAngle = -0.75f * pi;
constexpr float sweepAngle = 1.5f * pi;

// How far outside its dial box a knob still takes the mouse. A Small knob has 11 px beside its
// dial on either side and neighbours in the main view overlap by about 9 px, so neither knob's
// column ever reaches the other's dial.
constexpr int hitMargin = 8;

bool isCompact (Knob::Size size) noexcept
{
    return size == Knob::Size::Compact;
}

// The texts' heights: the label's and the value's.
float labelFontHeight (Knob::Size size) noexcept
{
    return size == Knob::Size::Large ? 12.0f : (isCompact (size) ? 9.5f : 10.5f);
}

float valueFontHeight (Knob::Size size) noexcept
{
    return size == Knob::Size::Large ? 12.0f : (isCompact (size) ? 9.5f : 10.5f);
}

/** The dial alone: shadow, track, value arc, body, rings, rim and pointer, fitted into `bounds`.
    The arc runs from the normalised position `origin` to `value`. */
void drawKnobDial (juce::Graphics& g, juce::Rectangle<float> bounds, float value, float origin, bool highlighted)
{
    const auto cx = bounds.getCentreX();
    const auto cy = bounds.getCentreY();
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f - 6.0f;
    const auto diameter = 2.0f * radius;
    const auto left = cx - radius;
    const auto top = cy - radius;
    const auto s = 0.35f * radius;

    // Drop shadow, offset downwards.
    {
        juce::ColourGradient shadow (juce::Colours::black.withAlpha ((juce::uint8) 140), cx, cy + s,
                                     juce::Colours::transparentBlack, cx, cy + s + 1.25f * radius, true);
        g.setGradientFill (shadow);
        const auto size = juce::jmax (0.0f, diameter + 2.0f * s);
        g.fillEllipse (left - s, top - s + 0.3f * radius, size, size);
    }

    const auto arcRadius = radius + 4.0f;

    // Track.
    {
        juce::Path track;
        track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, startAngle + sweepAngle, true);
        g.setColour (Palette::divider);
        g.strokePath (track, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto angle = value * sweepAngle + startAngle;

    // Value arc: from where the value 0 sits for a parameter whose range holds it (the top for
    // Tone and Bias, two thirds of the way for Output), from the start otherwise.
    {
        const auto originAngle = origin * sweepAngle + startAngle;

        if (std::abs (angle - originAngle) > 0.001f)
        {
            juce::Path arc;
            arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, juce::jmin (angle, originAngle),
                               juce::jmax (angle, originAngle), true);
            g.setColour (Palette::accent.withAlpha ((juce::uint8) (highlighted ? 242 : 166)));
            g.strokePath (arc, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    const juce::Rectangle<float> body (left, top, diameter, diameter);

    // Body, lit from the upper left.
    {
        juce::ColourGradient fill (Palette::knobLight, left + 0.55f * radius, top + 0.35f * radius,
                                   Palette::knobDark, left + diameter - 0.2f * radius, top + diameter, true);
        g.setGradientFill (fill);
        g.fillEllipse (body);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
    g.drawEllipse (body.reduced (0.14f * radius), 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 9));
    g.drawEllipse (body.reduced (0.14f * radius + 1.0f), 1.0f);

    // Rim, bright at the top and fading towards the bottom.
    {
        juce::ColourGradient rim (Palette::knobRim.withAlpha ((juce::uint8) (highlighted ? 242 : 191)), cx, top,
                                  Palette::knobRim.withAlpha ((juce::uint8) 46), cx, top + diameter, false);
        g.setGradientFill (rim);
        g.drawEllipse (body.reduced (0.6f), 1.3f);
    }

    // Pointer with its shadow one pixel below.
    {
        const auto pointAt = [&] (float r) {
            return juce::Point<float> (cx + r * std::sin (angle), cy - r * std::cos (angle));
        };
        const auto inner = pointAt (0.38f * radius);
        const auto outer = pointAt (0.86f * radius);
        const juce::Point<float> drop (0.0f, 1.0f);

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
        g.drawLine ({ inner + drop, outer + drop }, 2.6f);

        g.setColour (highlighted ? Palette::accentLight : Palette::textBright);
        g.drawLine ({ inner, outer }, juce::jmax (0.06f * radius, 1.6f));
    }
}
}

Knob::Knob (juce::RangedAudioParameter& param, juce::String labelText, Size knobSize)
    : parameter (param),
      attachment (param, [this] (float newValue) {
          value = parameter.convertTo0to1 (newValue);
          repaint();
      }),
      label (std::move (labelText)),
      size (knobSize),
      valueMenu (*this, param, [this] (float realValue) { attachment.setValueAsCompleteGesture (realValue); })
{
    valueMenu.fieldArea = [this] { return valueFieldArea(); };
    valueMenu.fieldFont = valueFont();

    const auto& range = parameter.getNormalisableRange();
    bipolar = range.start < 0.0f && range.end > 0.0f;
    arcOrigin = bipolar ? parameter.convertTo0to1 (0.0f) : 0.0f;

    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setTitle (parameter.getName (64));

    attachment.sendInitialUpdate();
}

Knob::~Knob()
{
    valueMenu.closeValueField();
}

int Knob::getDialDiameter (Size knobSize) noexcept
{
    return knobSize == Size::Large ? 92 : (isCompact (knobSize) ? 36 : 58);
}

int Knob::getNaturalHeight (Size knobSize) noexcept
{
    return getDialDiameter (knobSize) + (isCompact (knobSize) ? 34 : 44);
}

juce::Rectangle<float> Knob::getDialBounds() const noexcept
{
    const auto diameter = (float) getDialDiameter (size);
    return { ((float) getWidth() - diameter) * 0.5f, isCompact (size) ? 14.0f : 22.0f, diameter, diameter };
}

juce::Rectangle<float> Knob::getValueTextBounds() const noexcept
{
    const auto height = isCompact (size) ? 14.0f : 16.0f;
    return { 0.0f, (float) getHeight() - height, (float) getWidth(), height };
}

bool Knob::hitTest (int x, int y)
{
    if (! juce::Component::hitTest (x, y))
        return false;

    const auto dial = getDialBounds();
    const auto fx = (float) x + 0.5f;
    return fx >= dial.getX() - (float) hitMargin && fx < dial.getRight() + (float) hitMargin;
}

void Knob::setNormalisedValue (float v, bool partOfGesture)
{
    const auto realValue = parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v));

    if (partOfGesture)
        attachment.setValueAsPartOfGesture (realValue);
    else
        attachment.setValueAsCompleteGesture (realValue);
}

//==============================================================================
juce::PopupMenu Knob::createMenu()
{
    return valueMenu.createMenu();
}

void Knob::chooseMenuItem (int itemId)
{
    valueMenu.chooseMenuItem (itemId);
}

juce::Font Knob::valueFont() const
{
    return makeFont (valueFontHeight (size), 0.06f);
}

juce::Rectangle<int> Knob::valueFieldArea() const
{
    // Over the value text, as wide as the part of the knob that takes the mouse.
    const auto dial = getDialBounds();
    const auto text = getValueTextBounds();
    return juce::Rectangle<float> (dial.getX() - (float) hitMargin, text.getY(), dial.getWidth() + 2.0f * (float) hitMargin,
                                   text.getHeight())
        .getIntersection (getLocalBounds().toFloat())
        .getSmallestIntegerContainer();
}

void Knob::openValueField()
{
    valueMenu.openValueField();
}

bool Knob::applyTypedText (const juce::String& text)
{
    return valueMenu.applyTypedText (text);
}

juce::MouseCursor Knob::getMouseCursor()
{
    if (getValueTextBounds().contains (getMouseXYRelative().toFloat()))
        return juce::MouseCursor::IBeamCursor;

    return juce::Component::getMouseCursor();
}

//==============================================================================
void Knob::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    pressedOnValueText = false;

    if (e.mods.isPopupMenu())
    {
        valueMenu.show (e);
        return;
    }

    if (e.mods.isRightButtonDown())
        return;

    // The value text is a field to click into, not a handle to drag.
    if (getValueTextBounds().contains (e.position))
    {
        pressedOnValueText = true;
        return;
    }

    dragging = true;
    lastDragY = e.position.y;
    dragValue = value;
    attachment.beginGesture();
    repaint();
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Moving up turns the knob up; the horizontal position plays no part.
    const auto delta = lastDragY - e.position.y;
    lastDragY = e.position.y;

    const auto divisor = e.mods.isShiftDown() ? 1400.0f : 220.0f;
    dragValue = juce::jlimit (0.0f, 1.0f, dragValue + delta / divisor);
    setNormalisedValue (dragValue, true);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    if (pressedOnValueText)
    {
        pressedOnValueText = false;

        if (! e.mouseWasDraggedSinceMouseDown() && getValueTextBounds().contains (e.position))
            openValueField();

        return;
    }

    if (! dragging)
        return;

    dragging = false;
    attachment.endGesture();
    repaint();
}

void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (getValueTextBounds().contains (e.position))
        return; // the first click opened the field, which takes the second

    // The second press of a double-click has already opened a drag gesture: the reset joins it
    // rather than nesting a gesture of its own inside it, which hosts do not expect.
    if (dragging)
    {
        dragValue = parameter.getDefaultValue();
        setNormalisedValue (dragValue, true);
        return;
    }

    setNormalisedValue (parameter.getDefaultValue(), false);
}

void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (dragging)
        return;

    auto delta = std::abs (wheel.deltaY) > std::abs (wheel.deltaX) ? wheel.deltaY : -wheel.deltaX;

    if (wheel.isReversed)
        delta = -delta;

    const auto step = e.mods.isShiftDown() ? 0.08f : 0.5f;
    const auto factor = wheel.isSmooth ? 1.0f : 1.5f;
    setNormalisedValue (value + step * delta * 0.1f * factor, false);
}

void Knob::paint (juce::Graphics& g)
{
    const bool highlighted = dragging || isMouseOver (true);
    const auto width = (float) getWidth();

    g.setColour (highlighted ? Palette::textBright : Palette::textDim);
    g.setFont (makeFont (labelFontHeight (size), 0.24f));
    g.drawText (label.toUpperCase(), juce::Rectangle<float> (0.0f, 0.0f, width, isCompact (size) ? 13.0f : 16.0f),
                juce::Justification::centred, false);

    drawKnobDial (g, getDialBounds(), value, arcOrigin, highlighted);

    // An open field covers the value text.
    if (getValueField() != nullptr)
        return;

    g.setColour (highlighted ? Palette::accentLight : Palette::textFaint.brighter (0.35f));
    g.setFont (valueFont());
    g.drawText (parameter.getCurrentValueAsText(), getValueTextBounds(), juce::Justification::centred, false);
}
}
