// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tolva
{
class PixelVisualizer;

/** The visualizer's SCOPE: the input (dim) and output (bright) waveforms, triggered on a rising zero
    crossing of the input so a steady wave stands still, and scaled up smoothly when they are quiet. */
class ScopeDisplay
{
public:
    /** Finds the trigger, follows the gain and lights the cells of one frame. Never allocates. */
    void render (PixelVisualizer& display) noexcept;

    /** The gain the waveforms are drawn with, 1..8. */
    float getGain() const noexcept { return gain; }

    /** The age of the sample the last frame triggered on. */
    int getTriggerAge() const noexcept { return triggerAge; }

private:
    float gain = 1.0f;
    int triggerAge = 0;
};
} // namespace tolva
