// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Crossover.h"

namespace tolva
{
// Turns two gliding frequencies into coefficients for the filter sections that split and dryPass
// run. New targets reach the sections gradually through advance, or at once through snapToTargets.
// Both end in design, which rewrites a frequency's sections only when it differs from the value
// last designed.
void Crossover::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    lower.reset (sampleRate, 0.05);
    upper.reset (sampleRate, 0.05);
    // No accepted frequency is negative, so both comparisons in design must fail and every section
    // is rewritten.
    designed[0] = designed[1] = -1.0f; // the rate changed: design anew
    snapToTargets();
    reset();
}

void Crossover::reset() noexcept
{
    for (auto* section : { &lowPass[0], &lowPass[1], &allPass, &dryAllPass })
        section->clearState();
    resetSecondSplit();
}

void Crossover::resetSecondSplit() noexcept
{
    for (auto* section : { &lowAllPass, &secondLowPass[0], &secondLowPass[1], &restAllPass, &drySecondAllPass })
        section->clearState();
}

void Crossover::setTargets (float lowerFrequency, float upperFrequency) noexcept
{
    // A multiplicative glide cannot pass through zero, so zero, negative and NaN settings leave
    // the old target.
    if (lowerFrequency > 0.0f && lowerFrequency != lower.getTargetValue())
        lower.setTargetValue (lowerFrequency);
    if (upperFrequency > 0.0f && upperFrequency != upper.getTargetValue())
        upper.setTargetValue (upperFrequency);
}

void Crossover::snapToTargets() noexcept
{
    lower.setCurrentAndTargetValue (lower.getTargetValue());
    upper.setCurrentAndTargetValue (upper.getTargetValue());
    design();
}

void Crossover::advance (int numFrames) noexcept
{
    // Once settled, the last step has already designed the targets. At 48 kHz a glide lasts 2400
    // frames, 75 steps of 32.
    if (! lower.isSmoothing() && ! upper.isSmoothing())
        return;

    lower.skip (numFrames);
    upper.skip (numFrames);
    design();
}

void Crossover::design() noexcept
{
    const float f1 = lower.getCurrentValue(), f2 = upper.getCurrentValue();

    if (f1 != designed[0])
    {
        for (auto& section : lowPass)
            section.setCrossoverLowPass (sampleRate, f1);
        allPass.setCrossoverAllPass (sampleRate, f1);
        // Must match allPass, or dry and wet drift apart in phase.
        dryAllPass.setCrossoverAllPass (sampleRate, f1);
        designed[0] = f1;
    }

    if (f2 != designed[1])
    {
        for (auto& section : secondLowPass)
            section.setCrossoverLowPass (sampleRate, f2);
        lowAllPass.setCrossoverAllPass (sampleRate, f2);
        restAllPass.setCrossoverAllPass (sampleRate, f2);
        drySecondAllPass.setCrossoverAllPass (sampleRate, f2);
        designed[1] = f2;
    }
}
} // namespace tolva
