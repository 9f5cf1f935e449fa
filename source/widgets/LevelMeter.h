// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace tolva
{
/** A stereo peak meter: its label on top, two bars of 44 segments from -60 to +6 dB with a
    peak-hold segment, "L" and "R" below. Every 33 ms it takes the two peaks the audio thread
    gathered (exchange (0)), rises at once, falls 26 dB per second and holds peaks for 30 ticks.
    It repaints only when its picture changes, so a silent meter settles to no repaints. */
class LevelMeter : public juce::Component,
                   public juce::Timer,
                   public juce::SettableTooltipClient
{
public:
    /** `peaks` points at two atomics, left and right, that outlive the meter. */
    LevelMeter (std::atomic<float>* peaks, juce::String label);
    ~LevelMeter() override;

    /** The displayed level of a channel (0 left, 1 right) in dB, -100 at the floor. */
    float getLevelDb (int channel) const noexcept;

    /** The peak-hold level of a channel in dB, -100 at the floor. */
    float getHoldDb (int channel) const noexcept;

    /** Where a level sits on the scale: 0 at -60 dB, 1 at +6 dB, clamped. */
    static float dbToFraction (float db) noexcept;

    /** One tick of the ballistics; the meter's timer calls it every 33 ms. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;

    static constexpr int numSegments = 44;
    static constexpr float fallDbPerTick = 0.8666667f;
    static constexpr int holdTicksMax = 30;
    static constexpr float floorDb = -100.0f;

private:
    std::atomic<float>* peaks;
    juce::String label;
    float levelDb[2];
    float holdDb[2];
    int holdTicks[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
}
