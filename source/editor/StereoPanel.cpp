// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/StereoPanel.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"

namespace tolva
{
namespace
{
    // The panel's rows (design-space pixels): the title, the cells, the knob and its two ends.
    constexpr float titleTop = 14.0f, titleHeight = 18.0f;
    constexpr int cellsTop = 46, cellsHeight = 26, knobTop = 92, endsTop = 198;
}

StereoPanel::StereoPanel (BandParameters& bands)
    : stereoSelector (bands.getStereoParameter(), BandParameters::stereoChoices),
      focusKnob (bands.getFocus(), "Focus", Knob::Size::Small)
{
    setTitle ("Stereo");
    setTooltip ("Stereo: saturate left and right, or mid and side.");
    stereoSelector.setTooltip ("Stereo: saturate left and right, or mid and side.");
    stereoSelector.setCellTooltips ({ "L/R: saturate left and right.", "M/S: saturate mid and side, weighed by Focus." });
    stereoSelector.offerValueMenu();
    focusKnob.setTooltip ("Focus: more mid (+) or side (-). Drag, Shift for fine, double-click to reset.");

    addAndMakeVisible (stereoSelector);
    addAndMakeVisible (focusKnob);
}

StereoPanel::~StereoPanel() = default;

void StereoPanel::resized()
{
    const auto width = getWidth();
    stereoSelector.setBounds (8, cellsTop, width - 16, cellsHeight);
    focusKnob.setBounds ((width - 80) / 2, knobTop, 80, Knob::getNaturalHeight (Knob::Size::Small));
}

void StereoPanel::paint (juce::Graphics& g)
{
    // A panel as the control panel is drawn: its fill, its outline and a section title.
    const auto r = getLocalBounds().toFloat();
    g.setColour (Palette::surface.withAlpha (0.92f));
    g.fillRoundedRectangle (r, 7.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (r.reduced (0.5f), 7.0f, 1.0f);

    g.setColour (Palette::textDim.brighter (0.15f));
    g.setFont (makeFont (11.0f, 0.34f));
    g.drawText ("STEREO", juce::Rectangle<float> (0.0f, titleTop, r.getWidth(), titleHeight), juce::Justification::centred, false);

    // The Focus dial's two ends: side on the left, mid on the right.
    const auto dial = focusKnob.getDialBounds() + focusKnob.getPosition().toFloat();
    g.setColour (Palette::textFaint.brighter (0.35f));
    g.setFont (makeFont (9.5f, 0.24f));
    g.drawText ("SIDE", juce::Rectangle<float> (4.0f, (float) endsTop, dial.getCentreX() - 4.0f, 14.0f),
                juce::Justification::centredLeft, false);
    g.drawText ("MID", juce::Rectangle<float> (dial.getCentreX(), (float) endsTop, r.getWidth() - dial.getCentreX() - 4.0f, 14.0f),
                juce::Justification::centredRight, false);
}
} // namespace tolva
