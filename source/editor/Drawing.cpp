// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/Drawing.h"

#include "editor/Palette.h"

namespace tolva
{
juce::Font makeFont (float height, float kerning)
{
    // JUCE 7 has no FontOptions: this is its equivalent of a default-typeface font with the
    // given height, "Regular" style and kerning.
    return juce::Font (height).withTypefaceStyle ("Regular").withExtraKerningFactor (kerning);
}

void drawLed (juce::Graphics& g, juce::Rectangle<float> r, bool on, juce::Colour colour)
{
    if (on)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x38));
        g.fillRoundedRectangle (r.expanded (2.5f), 3.5f);
        g.setColour (colour);
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
        g.fillRoundedRectangle (r.withHeight (r.getHeight() * 0.4f).reduced (1.0f, 0.5f), 1.0f);
    }
    else
    {
        g.setColour (Palette::ledOff);
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
        g.drawRoundedRectangle (r.reduced (0.5f), 2.0f, 1.0f);
    }
}

void drawLogoMark (juce::Graphics& g)
{
    // A soft halo of six discs, faintest outside, a ring, and a black core set slightly down and
    // left so it eats into the ring's inner edge on the lower left only.
    for (int n = 6; n >= 1; --n)
    {
        const auto d = 26.0f + 2.4f * (float) n;
        g.setColour (Palette::accentLight.withAlpha ((float) (7 - n) * 0.045f));
        g.fillEllipse (38.0f - d * 0.5f, 42.0f - d * 0.5f, d, d);
    }

    g.setColour (Palette::accentLight);
    g.drawEllipse ({ 25.5f, 29.5f, 25.0f, 25.0f }, 1.4f);

    g.setColour (juce::Colours::black);
    g.fillEllipse ({ 25.65f, 30.65f, 23.5f, 23.5f });
}

void drawAppIcon (juce::Graphics& g, float size)
{
    const auto tile = juce::Rectangle<float> (size, size).reduced (size * 0.04f);
    const auto corner = size * 0.18f;

    // The editor's ground: dark, lit warmly from the upper right, darker towards the bottom.
    g.setColour (Palette::background);
    g.fillRoundedRectangle (tile, corner);

    g.setGradientFill (juce::ColourGradient (Palette::glow, tile.getRight() - size * 0.2f, tile.getY() + size * 0.2f,
                                             Palette::background.withAlpha (0.0f), tile.getX(), tile.getBottom(), true));
    g.fillRoundedRectangle (tile, corner);

    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, tile.getCentreY(),
                                             juce::Colours::black.withAlpha (0.45f), 0.0f, tile.getBottom(), false));
    g.fillRoundedRectangle (tile, corner);

    g.setColour (Palette::outline);
    g.drawRoundedRectangle (tile.reduced (size / 256.0f), corner, juce::jmax (1.0f, size / 128.0f));

    // The mark, its ring half the icon across, in the middle.
    const auto scale = size * 0.5f / 25.0f;
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::translation (-38.0f, -42.0f).scaled (scale).translated (size * 0.5f, size * 0.5f));
    drawLogoMark (g);
}
}
