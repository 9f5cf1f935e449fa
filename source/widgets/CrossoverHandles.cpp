// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/CrossoverHandles.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"
#include "processor/ParameterLayout.h"
#include "widgets/PixelVisualizer.h"

#include <cmath>

namespace tolva
{
namespace
{
    // In pixels; grabDistance applies to either side of a line.
    constexpr float tagHeight = 16.0f, tagBottomMargin = 8.0f, grabDistance = 5.0f;
}

// No frequency or position is stored here: every method works them out from the band parameters
// and the display's present size, so automation and resizing need no update step.
CrossoverHandles::CrossoverHandles (PixelVisualizer& d)
    : display (d),
      bands (d.getProcessor().bandParameters),
      font (makeFont (10.5f, 0.32f))
{
    // Both crossovers get a menu whatever the number of bands, so changing that number never
    // leaves a handle without one.
    for (int i = 0; i < 2; ++i)
    {
        auto& menu = valueMenus[(size_t) i];
        menu = std::make_unique<ValueMenu> (display, crossover (i));
        menu->fieldFont = font;
        // A function rather than a fixed rectangle, so that the field's place follows the tag's
        // current position. It captures this and must not be called once the handles are gone.
        menu->fieldArea = [this, i]
        {
            // Over the tag, wide enough for "16.0 kHz" and a caret.
            const auto tag = getTagBounds (i);
            return tag.withSizeKeepingCentre (juce::jmax (tag.getWidth(), 70.0f), tag.getHeight() + 2.0f)
                .getSmallestIntegerContainer()
                .constrainedWithin (display.getLocalBounds());
        };
    }
}

// The display and the parameters must still exist here, since ending a drag uses both.
CrossoverHandles::~CrossoverHandles()
{
    // Closes a gesture left open, so the host is not left waiting for its end.
    endDrag();

    for (auto& menu : valueMenus)
        menu->closeValueField();
}

juce::AudioParameterFloat& CrossoverHandles::crossover (int index) const noexcept
{
    return bands.getCrossover (index);
}

// Handles lie between bands: three bands have two, and a single band has none.
int CrossoverHandles::getNumHandles() const noexcept
{
    return bands.getNumBands() - 1;
}

// The frequency in effect, which can differ from the parameter's stored value; the lines and tags
// are placed by it.
float CrossoverHandles::getFrequency (int index) const noexcept
{
    return bands.getEffectiveCrossovers()[index != 0 ? 1 : 0];
}

float CrossoverHandles::getX (int index) const noexcept
{
    return display.xOfFrequency (getFrequency (index));
}

juce::Rectangle<float> CrossoverHandles::getTagBounds (int index) const
{
    const auto width = font.getStringWidthFloat (frequencyText (getFrequency (index), 16)) + 12.0f;
    const auto height = (float) display.getHeight();
    // Centred on the line but kept 4 pixels from the display's sides: a 50-pixel tag for a line at
    // 10 would start at -15 and is moved to 4. The inner jmax keeps the range valid when the
    // display is narrower than the tag.
    const auto x = juce::jlimit (4.0f, juce::jmax (4.0f, (float) display.getWidth() - 4.0f - width), getX (index) - width * 0.5f);
    return { x, height - tagBottomMargin - tagHeight, width, tagHeight };
}

// Gives -1 when nothing is near enough. A tag under the pointer wins at once, even over a closer
// line found earlier; lines compete by distance and only from lineTop down.
int CrossoverHandles::handleAt (juce::Point<float> position) const
{
    int nearest = -1;
    float nearestDistance = grabDistance;

    for (int i = 0; i < getNumHandles(); ++i)
    {
        if (getTagBounds (i).contains (position))
            return i;

        const auto distance = std::abs (position.x - getX (i));
        // With "<=" a tie goes to the later handle: for lines at 100 and 106, a pointer at 103
        // takes the second. It also lets exactly grabDistance count as a hit.
        if (position.y >= lineTop && distance <= nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }

    return nearest;
}

// Gives the pair of stored values after a move, changing at most the one at index. The other is
// returned as stored, not as heard, so a drag never rewrites it.
std::array<float, 2> CrossoverHandles::moved (int index, float frequency, float lower, float upper, int numBands) noexcept
{
    if (! std::isfinite (frequency))
        return { lower, upper };

    // When the bounds cross, the low one wins, since jlimit needs a range that is not reversed.
    const auto limit = [] (float f, float low, float high) { return juce::jlimit (low, juce::jmax (low, high), f); };
    constexpr auto bottom = BandParameters::minimumCrossover, top = BandParameters::maximumCrossover;

    // With fewer than three bands there is no neighbour to keep clear of, so the first handle has
    // the whole range and the second does not move.
    if (numBands < 3)
        return index == 0 ? std::array<float, 2> { limit (frequency, bottom, top), upper } : std::array<float, 2> { lower, upper };

    // The other handle is where it is heard; the moved one stops an octave from it.
    const auto heard = BandParameters::effectiveCrossovers (lower, upper, numBands);
    const auto ratio = BandParameters::minimumCrossoverRatio;

    // If the upper crossover is heard at 1000 Hz, an octave's distance stops the lower one at 500
    // Hz.
    if (index == 0)
        return { limit (frequency, bottom, heard[1] / ratio), upper };

    return { lower, limit (frequency, heard[0] * ratio, top) };
}

void CrossoverHandles::beginDrag (int index, float x)
{
    // Ends a drag still under way first, so that every gesture begun is also ended.
    endDrag();

    if (! juce::isPositiveAndBelow (index, getNumHandles()))
        return;

    dragged = index;
    // Keeps the line from jumping to the pointer: pressed at 103 on a line at 100, the offset is
    // 3, and dragging to 153 puts the line at 150.
    dragOffset = x - getX (index);
    crossover (index).beginChangeGesture();
    display.repaint();
}

void CrossoverHandles::dragTo (float x)
{
    if (dragged < 0)
        return;

    const auto numBands = bands.getNumBands();
    const auto values = moved (dragged, display.frequencyAtX (x - dragOffset), crossover (0).get(), crossover (1).get(), numBands);
    // Taken as the base class because AudioParameterFloat keeps its own getValue() private.
    juce::RangedAudioParameter& parameter = crossover (dragged);
    const auto normalised = parameter.convertTo0to1 (values[(size_t) dragged]);

    // Movement that leaves the value as it is, such as pushing against a limit, sends the host
    // nothing.
    if (normalised != parameter.getValue())
        parameter.setValueNotifyingHost (normalised);

    display.repaint();
}

void CrossoverHandles::endDrag()
{
    if (dragged < 0)
        return;

    // The gesture is ended before dragged is cleared, because the index is needed to find its
    // parameter. With no drag under way the method does nothing, so it may be called at any time.
    crossover (dragged).endChangeGesture();
    dragged = -1;
    display.repaint();
}

// An index that matches no handle, such as -1, lights none. Repainting only on a change keeps
// ordinary mouse movement cheap.
void CrossoverHandles::setHovered (int index)
{
    if (index == hovered)
        return;

    hovered = index;
    display.repaint();
}

void CrossoverHandles::showMenu (int index, const juce::MouseEvent& e)
{
    getValueMenu (index).show (e);
}

// The first open field of the two menus, or null when neither has one.
ValueField* CrossoverHandles::getValueField() const noexcept
{
    for (auto& menu : valueMenus)
        if (auto* field = menu->getValueField())
            return field;

    return nullptr;
}

void CrossoverHandles::paint (juce::Graphics& g, int selectedBand) const
{
    const int numHandles = getNumHandles();
    if (numHandles <= 0)
        return;

    const auto width = (float) display.getWidth(), height = (float) display.getHeight();
    const int numBands = numHandles + 1;

    // Where the bands meet: the display's edges and the lines.
    std::array<float, BandParameters::maxBands + 1> edges {};
    // In a display 600 wide with lines at 200.4 and 410.9 the edges are 0, 200, 410 and 600.
    // Rounding down keeps the one-pixel lines sharp.
    edges[0] = 0.0f;
    for (int i = 0; i < numHandles; ++i)
        edges[(size_t) i + 1] = std::floor (getX (i));
    edges[(size_t) numBands] = width;

    // The selected band's stretch, lit a little.
    const auto selected = juce::jlimit (0, numBands - 1, selectedBand);
    g.setColour (Palette::accent.withAlpha (0.07f));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (edges[(size_t) selected], 0.0f, edges[(size_t) selected + 1], height));

    g.setFont (font);

    // Each band's name at its foot, between the tags, where it fits.
    for (int b = 0; b < numBands; ++b)
    {
        const auto left = b == 0 ? 4.0f : getTagBounds (b - 1).getRight();
        const auto right = b == numBands - 1 ? width - 4.0f : getTagBounds (b).getX();
        const auto name = PixelVisualizer::bandName (b, numBands);
        const auto nameWidth = font.getStringWidthFloat (name);

        // The limits below take 6 pixels on each side of the name, so asking for 14 spare ones
        // ensures that the lower limit stays under the upper.
        if (right - left < nameWidth + 14.0f)
            continue;

        // On a dark ground as the tags and captions are, so a bar behind it never hides it.
        const auto centre = juce::jlimit (left + nameWidth * 0.5f + 6.0f, right - nameWidth * 0.5f - 6.0f,
                                          (edges[(size_t) b] + edges[(size_t) b + 1]) * 0.5f);
        const juce::Rectangle<float> box (centre - nameWidth * 0.5f - 5.0f, height - tagBottomMargin - tagHeight,
                                          nameWidth + 10.0f, tagHeight);
        g.setColour (Palette::screen.withAlpha ((juce::uint8) 191));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (b == selected ? Palette::accentLight : Palette::textDim);
        g.drawText (name, box, juce::Justification::centred, false);
    }

    // The lines, then their tags over them.
    for (int i = 0; i < numHandles; ++i)
    {
        // A dragged handle stays lit even when the pointer is no longer over it.
        const bool active = i == dragged || i == hovered;
        const auto tag = getTagBounds (i);

        g.setColour (active ? Palette::accentLight.withAlpha (0.95f) : Palette::accent.withAlpha (0.6f));
        g.fillRect (juce::Rectangle<float> (edges[(size_t) i + 1], lineTop, 1.0f, tag.getY() - lineTop));

        g.setColour (Palette::screen.withAlpha ((juce::uint8) 217));
        g.fillRoundedRectangle (tag, 3.0f);
        g.setColour (active ? Palette::accentLight : Palette::accent.withAlpha ((juce::uint8) 204));
        // Drawn half a pixel in, so that the one-pixel outline lies wholly inside the tag.
        g.drawRoundedRectangle (tag.reduced (0.5f), 3.0f, 1.0f);

        g.setColour (active ? Palette::accentLight : Palette::textDim);
        g.drawText (frequencyText (getFrequency (i), 16), tag, juce::Justification::centred, false);
    }
}
} // namespace tolva
