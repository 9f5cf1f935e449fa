// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/LevelMeter.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"

#include <cmath>

namespace tolva
{
namespace
{
// Below this a hold marker sits off the bottom of the scale and need not be redrawn.
constexpr float repaintHoldDb = -60.0f;

// Level changes smaller than this leave the picture as it is.
constexpr float repaintStepDb = 0.05f;

constexpr float textStripHeight = 14.0f;
constexpr float barGap = 6.0f;
}

LevelMeter::LevelMeter (std::atomic<float>* peaksToRead, juce::String labelText)
    : peaks (peaksToRead),
      label (std::move (labelText)),
      levelDb { floorDb, floorDb },
      holdDb { floorDb, floorDb },
      holdTicks { 0, 0 }
{
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

LevelMeter::~LevelMeter() = default;

float LevelMeter::getLevelDb (int channel) const noexcept
{
    return levelDb[juce::jlimit (0, 1, channel)];
}

float LevelMeter::getHoldDb (int channel) const noexcept
{
    return holdDb[juce::jlimit (0, 1, channel)];
}

float LevelMeter::dbToFraction (float db) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 66.0f);
}

void LevelMeter::timerCallback()
{
    bool needsRepaint = false;

    for (int c = 0; c < 2; ++c)
    {
        // Take what the audio thread gathered since the last tick and start it again.
        const auto p = peaks[c].exchange (0.0f);
        const auto db = p > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (p)) : floorDb;

        // Instant rise, linear fall in dB.
        const auto oldDb = levelDb[c];
        const auto newDb = juce::jmax (oldDb - fallDbPerTick, db);

        // A new maximum re-arms the hold; after 30 ticks without one it falls at the level's rate.
        if (newDb >= holdDb[c])
        {
            holdDb[c] = newDb;
            holdTicks[c] = holdTicksMax;
        }
        else
        {
            // Kept at -1 once it runs out, so a meter left open for years never wraps round.
            holdTicks[c] = juce::jmax (holdTicks[c] - 1, -1);

            if (holdTicks[c] < 0)
                holdDb[c] -= fallDbPerTick;
        }

        if (! needsRepaint)
            needsRepaint = std::abs (newDb - oldDb) > repaintStepDb || holdDb[c] > repaintHoldDb;

        levelDb[c] = newDb;
    }

    if (needsRepaint)
        repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setFont (makeFont (10.0f, 0.25f));
    g.setColour (Palette::textDim);

    const auto topHeight = juce::jmin (height, textStripHeight);
    g.drawText (label, juce::Rectangle<float> (0.0f, 0.0f, width, topHeight), juce::Justification::centred, false);

    // Label strip, gap, bars, gap, "L R" strip; the gaps shrink first when there is no room.
    const auto rest = height - topHeight;
    const auto bottomHeight = juce::jmin (rest, textStripHeight);
    auto left = rest - bottomHeight;
    const auto gapTop = juce::jmin (left, barGap);
    left -= gapTop;
    const auto gapBottom = juce::jmin (left, barGap);
    const auto barsHeight = left - gapBottom;
    const auto barsBottom = topHeight + gapTop + barsHeight;

    const auto barWidth = (width - 4.0f) * 0.5f;
    const auto segmentHeight = barsHeight / (float) numSegments;

    for (int c = 0; c < 2; ++c)
    {
        const auto x = c == 0 ? 0.0f : barWidth + 4.0f;
        const auto lit = dbToFraction (levelDb[c]);
        const auto holdIndex = juce::jlimit (-1, numSegments - 1,
                                             (int) std::ceil (dbToFraction (holdDb[c]) * (float) numSegments) - 1);

        for (int j = 0; j < numSegments; ++j)
        {
            // 32 gold segments up to -12 dB, 8 amber ones up to 0 dB, 4 red ones above.
            const auto t = ((float) j + 0.5f) / (float) numSegments;
            const auto zone = t > 0.90909094f ? Palette::hot : (t > 0.72727275f ? Palette::warn : Palette::accent);

            if (lit >= t)
                g.setColour (zone);
            else if (j == holdIndex)
                g.setColour (zone.withAlpha ((juce::uint8) 178));
            else
                g.setColour (Palette::divider.withAlpha ((juce::uint8) 204));

            g.fillRect (juce::Rectangle<float> (x, barsBottom - (float) (j + 1) * segmentHeight, barWidth, segmentHeight - 1.0f));
        }
    }

    g.setColour (Palette::textDim);
    const auto bottomY = height - bottomHeight;
    g.drawText ("L", juce::Rectangle<float> (0.0f, bottomY, juce::jmax (barWidth + 2.0f, 0.0f), bottomHeight),
                juce::Justification::centred, false);
    g.drawText ("R", juce::Rectangle<float> (barWidth + 2.0f, bottomY, juce::jmax (width - barWidth - 2.0f, 0.0f), bottomHeight),
                juce::Justification::centred, false);
}
}
