// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/BandColumn.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"
#include "processor/ParameterLayout.h"
#include "widgets/PixelVisualizer.h"

namespace tolva
{
namespace
{
    juce::String knobTip (const char* what)
    {
        return juce::String (what) + " Drag, Shift for fine, double-click to reset.";
    }

    // The column's parts (design-space pixels): the name row, the two knobs, and the box and the
    // switches in a block on the right.
    constexpr int nameRowHeight = 24, knobWidth = 56, knobTop = 24, rightBlockLeft = 126, rightMargin = 8;
}

BandColumn::BandColumn (BandParameters& b, int bandIndex)
    : driveKnob (*b.getBand (bandIndex).drive, "Drive", Knob::Size::Compact),
      mixKnob (*b.getBand (bandIndex).mix, "Mix", Knob::Size::Compact),
      modelBox (*b.getBand (bandIndex).model),
      saturateButton ("SATURATE", *b.getBand (bandIndex).saturate),
      soloButton ("SOLO", *b.getBand (bandIndex).solo),
      bands (b),
      index (bandIndex),
      saturateAttachment (*b.getBand (bandIndex).saturate, saturateButton),
      soloAttachment (*b.getBand (bandIndex).solo, soloButton)
{
    setTitle ("Band " + juce::String (index + 1));
    setTooltip ("Band: click to show its curve on the display.");
    driveKnob.setTooltip (knobTip ("Band drive: added to Drive in this band."));
    mixKnob.setTooltip (knobTip ("Band mix: this band's saturated share."));
    modelBox.setTooltip ("Band model: Same follows Model, or this band's own.");
    saturateButton.setTooltip ("Saturate: off lets this band pass clean.");
    soloButton.setTooltip ("Solo: hear only the soloed bands; never saved.");

    saturateButton.offerValueMenu();
    soloButton.offerValueMenu();
    saturateButton.setColour (juce::ToggleButton::tickColourId, Palette::accent);
    soloButton.setColour (juce::ToggleButton::tickColourId, Palette::warn);
    saturateButton.onStateChange = [this] { refresh(); };

    for (auto* c : std::initializer_list<juce::Component*> { &driveKnob, &mixKnob, &modelBox, &saturateButton, &soloButton })
        addAndMakeVisible (*c);

    addMouseListener (&pressWatcher, true);
    refresh();
}

BandColumn::~BandColumn()
{
    removeMouseListener (&pressWatcher);
}

void BandColumn::PressWatcher::mouseDown (const juce::MouseEvent&)
{
    if (! column.selected && column.onSelect != nullptr)
        column.onSelect();
}

void BandColumn::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    repaint();
}

juce::String BandColumn::getName() const
{
    return PixelVisualizer::bandName (index, bands.getNumBands());
}

juce::String BandColumn::getRangeText() const
{
    // A column of a band that is not there (three columns, fewer bands) has no range.
    const auto numBands = bands.getNumBands();
    if (index < 0 || index >= numBands)
        return {};

    const auto crossovers = bands.getEffectiveCrossovers();
    const auto lower = index == 0 ? 0.0f : crossovers[(size_t) index - 1];
    const auto upper = index == numBands - 1 ? 0.0f : crossovers[(size_t) index];

    if (lower <= 0.0f && upper <= 0.0f)
        return {};

    if (lower <= 0.0f)
        return juce::String::fromUTF8 ("below ") + frequencyText (upper, 16);

    if (upper <= 0.0f)
        return "above " + frequencyText (lower, 16);

    return frequencyText (lower, 16) + juce::String::fromUTF8 (" \xe2\x80\x93 ") + frequencyText (upper, 16);
}

void BandColumn::refresh()
{
    // A band that passes clean shows its settings dimmed: they are kept, and heard again once it saturates.
    const auto alpha = saturateButton.getToggleState() ? 1.0f : 0.45f;
    for (auto* c : std::initializer_list<juce::Component*> { &driveKnob, &mixKnob, &modelBox })
        c->setAlpha (alpha);

    if (const auto name = getName(), range = getRangeText(); name != shownName || range != shownRange)
    {
        shownName = name;
        shownRange = range;
        repaint();
    }
}

void BandColumn::resized()
{
    // The box and the switches on the right, at most 130 px wide; the knobs share what is left, at 30 %
    // and 70 % of it, their dials' columns never closer than 60 px.
    const auto width = getWidth();
    const auto blockWidth = juce::jmin (130, width - rightBlockLeft - rightMargin);
    const auto blockLeft = width - rightMargin - blockWidth;
    modelBox.setBounds (blockLeft, 30, blockWidth, 22);
    saturateButton.setBounds (blockLeft, 56, blockWidth, 18);
    soloButton.setBounds (blockLeft, 74, blockWidth, 18);

    const auto knobArea = (float) (blockLeft - 8);
    const auto driveCentre = juce::jmax (34.0f, knobArea * 0.3f);
    const auto mixCentre = juce::jmax (driveCentre + 60.0f, knobArea * 0.7f);
    const auto knobHeight = Knob::getNaturalHeight (Knob::Size::Compact);
    driveKnob.setBounds (juce::roundToInt (driveCentre) - knobWidth / 2, knobTop, knobWidth, knobHeight);
    mixKnob.setBounds (juce::roundToInt (mixCentre) - knobWidth / 2, knobTop, knobWidth, knobHeight);
}

void BandColumn::paint (juce::Graphics& g)
{
    // A cell as the model row draws one: lit while selected.
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (selected ? Palette::accent.withAlpha ((juce::uint8) 23) : Palette::surface.withAlpha ((juce::uint8) 191));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (selected ? Palette::accent.withAlpha ((juce::uint8) 191) : Palette::outline);
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    // The name as the section titles write theirs, then the range in the knobs' value style.
    const auto titleFont = makeFont (11.0f, 0.34f);
    g.setFont (titleFont);
    g.setColour (selected ? Palette::accentLight : Palette::textDim.brighter (0.15f));
    const juce::Rectangle<float> nameArea (10.0f, 4.0f, (float) getWidth() - 20.0f, (float) nameRowHeight - 4.0f);
    g.drawText (shownName, nameArea, juce::Justification::centredLeft, false);

    const auto nameWidth = titleFont.getStringWidthFloat (shownName);
    g.setFont (makeFont (10.0f, 0.06f));
    g.setColour (Palette::textFaint.brighter (0.35f));
    g.drawText (shownRange, nameArea.withTrimmedLeft (nameWidth + 8.0f), juce::Justification::centredLeft, true);
}
} // namespace tolva
