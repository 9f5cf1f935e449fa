// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tolva
{
class PixelVisualizer;

/** The visualizer's CURVE: the saturation's transfer curve between the axes, and while a signal
    plays the live signal riding on it and how far its peak drives into it. */
class CurveDisplay
{
public:
    /** What the curve is drawn for: a model (0..4), the drive in dB, Heat and Bias as fractions of
        their range, and whether the saturation is off, so the signal passes clean (a straight line). */
    struct Shape
    {
        int model = 0;
        float driveDb = 0.0f;
        float heat = 0.0f;
        float bias = 0.0f;
        bool clean = false;

        bool operator== (const Shape& other) const noexcept
        {
            return model == other.model && driveDb == other.driveDb && heat == other.heat && bias == other.bias
                && clean == other.clean;
        }
        bool operator!= (const Shape& other) const noexcept { return ! operator== (other); }
    };

    /** Lights the display's cells for one frame of the curve. Never allocates. */
    static void render (PixelVisualizer& display, const Shape& shape) noexcept;
};
} // namespace tolva
