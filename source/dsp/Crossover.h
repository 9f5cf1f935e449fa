// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tolva
{
/** The band split for two channels at the host rate: fourth-order Linkwitz-Riley crossovers (24 dB per
    octave) whose bands add up to an all-pass, in double precision.

    At the lower frequency f1 the input goes into a low band, LR4 (f1), and the rest, AP (f1) - LR4 (f1),
    which is exactly the LR4 high-pass; with three bands the rest is split again at f2, and the low band
    passes AP (f2) so that its phase matches. So two bands add up to AP (f1), three to AP (f1) AP (f2), and
    the dry path passes the same all-pass through dryPass, so that dry and wet never comb. A band's split
    costs three sections, the second split four more; only the splits asked for run.

    Both frequencies glide to a new setting over 50 ms (their ratio moves smoothly), the coefficients
    following every 32 frames, so a crossover moved while audio plays never clicks. No latency. */
class Crossover
{
public:
    static constexpr int maxBands = 3;

    /** Frames between two designs while a frequency glides. */
    static constexpr int designInterval = 32;

    /** Sets the rate and snaps both frequencies to their targets; the state is cleared. */
    void prepare (double sampleRate) noexcept;

    /** Clears every section's state; the frequencies stay. */
    void reset() noexcept;

    /** Clears the sections of the second split (f2) only, before they start to run again. */
    void resetSecondSplit() noexcept;

    /** The frequencies to glide to (f1 below f2; the caller keeps them apart). */
    void setTargets (float lower, float upper) noexcept;

    /** Ends the glide at the targets. */
    void snapToTargets() noexcept;

    /** Moves the glide on by up to designInterval frames and designs the sections for the frequencies reached;
        call before each run of that many frames. */
    void advance (int numFrames) noexcept;

    /** The outputs of one frame: the input split into two bands at f1 and into three at f1 and f2, as asked. */
    struct Split
    {
        StereoDouble two[2];
        StereoDouble three[3];
    };

    /** Splits one frame: into two bands when `two`, into three when `three` (which also computes the two). */
    Split split (StereoDouble x, bool two, bool three) noexcept
    {
        Split out;
        if (! (two || three))
            return out;

        const auto low = lowPass[1].process (lowPass[0].process (x));
        const auto rest = allPass.process (x) - low;
        out.two[0] = low;
        out.two[1] = rest;

        if (three)
        {
            out.three[0] = lowAllPass.process (low);
            const auto mid = secondLowPass[1].process (secondLowPass[0].process (rest));
            out.three[1] = mid;
            out.three[2] = restAllPass.process (rest) - mid;
        }

        return out;
    }

    /** What the bands of one, two and three add up to, for the dry path: the frame itself, AP (f1) of it and
        AP (f1) AP (f2) of it. */
    struct DryPass
    {
        StereoDouble one, two, three;
    };

    DryPass dryPass (StereoDouble x, bool two, bool three) noexcept
    {
        DryPass out { x, x, x };
        if (two || three)
            out.two = dryAllPass.process (x);
        if (three)
            out.three = drySecondAllPass.process (out.two);
        return out;
    }

    float getLower() const noexcept { return lower.getCurrentValue(); }
    float getUpper() const noexcept { return upper.getCurrentValue(); }

private:
    void design() noexcept;

    double sampleRate = 44100.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> lower { 200.0f }, upper { 3000.0f };
    Biquad lowPass[2], allPass, lowAllPass, secondLowPass[2], restAllPass;
    Biquad dryAllPass, drySecondAllPass;
    float designed[2] {};
};
} // namespace tolva
