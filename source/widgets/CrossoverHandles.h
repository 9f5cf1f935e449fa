// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/BandParameters.h"
#include "widgets/ValueMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace tolva
{
class PixelVisualizer;

/** SPECTRUM's crossover handles, one for each crossover in use (one with two bands, two with three):
    a line at the crossover's frequency as it is heard (BandParameters::effectiveCrossovers) on the
    display's log scale, with a tag at its foot naming the frequency. A press on a handle drags it as one
    gesture; with three bands a handle stops an octave from the other, and every handle stays within
    40 Hz to 16 kHz. A right-click opens the crossover's ValueMenu, its field over the tag. Around them
    the selected band's stretch of the spectrum is lit a little, and each band is named at its foot where
    there is room. Message thread only. */
class CrossoverHandles
{
public:
    explicit CrossoverHandles (PixelVisualizer& display);
    ~CrossoverHandles();

    /** How many handles there are: the number of bands less one. */
    int getNumHandles() const noexcept;

    /** The crossover frequency a handle marks, as heard. */
    float getFrequency (int index) const noexcept;

    /** The x of a handle's line, in the display's coordinates. */
    float getX (int index) const noexcept;

    /** The tag naming a handle's frequency, in the display's coordinates. */
    juce::Rectangle<float> getTagBounds (int index) const;

    /** The handle under a point: within 5 px of its line below the captions, or on its tag; -1 for none.
        Where two are that near, the nearer line. */
    int handleAt (juce::Point<float> position) const;

    /** Starts dragging a handle from a press at x, opening the crossover's gesture; the handle keeps
        its distance from the pointer rather than jumping to it. */
    void beginDrag (int index, float x);

    /** Moves the dragged handle with the pointer, keeping the octave rule and the range. */
    void dragTo (float x);

    /** Ends the drag and its gesture; nothing when no handle is being dragged. */
    void endDrag();

    /** The handle being dragged, or -1. */
    int getDragged() const noexcept { return dragged; }

    /** The crossovers (lower, upper) after handle `index` was moved to `frequency` with this many
        bands: within the range, and with three bands at least an octave from the other handle as it is
        heard. A frequency that is not a finite number changes nothing. */
    static std::array<float, 2> moved (int index, float frequency, float lower, float upper, int numBands) noexcept;

    /** The handle the mouse is over, lit like a dragged one; -1 for none. */
    void setHovered (int index);
    int getHovered() const noexcept { return hovered; }

    /** A crossover's ValueMenu ("Type a value…", "Reset to default"; never the host's). */
    ValueMenu& getValueMenu (int index) noexcept { return *valueMenus[index != 0 ? 1 : 0]; }

    /** Shows a handle's ValueMenu where the click `e` happened. */
    void showMenu (int index, const juce::MouseEvent& e);

    /** The open value field of either crossover, or nullptr. */
    ValueField* getValueField() const noexcept;

    /** The selected band's light, the lines, their tags and the band names. */
    void paint (juce::Graphics& g, int selectedBand) const;

    /** The top of the lines: just below the caption row. */
    static constexpr float lineTop = 34.0f;

private:
    juce::AudioParameterFloat& crossover (int index) const noexcept;

    PixelVisualizer& display;
    BandParameters& bands;
    juce::Font font;
    std::array<std::unique_ptr<ValueMenu>, 2> valueMenus;
    int dragged = -1, hovered = -1;
    float dragOffset = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (CrossoverHandles)
};
} // namespace tolva
