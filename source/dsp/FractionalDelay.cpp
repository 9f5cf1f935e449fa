#include "dsp/FractionalDelay.h"

#include <algorithm>
#include <cmath>

namespace tolva
{
void FractionalDelay::setDelay (float delayInSamples) noexcept
{
    delay = std::clamp (delayInSamples, 0.618f, 1.618f);

    // Split into whole and fraction and back, as the framework's delay line does, so the coefficient comes out
    // the same to the last bit.
    const float whole = std::floor (delay);
    float fraction = delay - whole;

    if (fraction < 0.618f && whole >= 1.0f)
        fraction += 1.0f;

    alpha = (1.0f - fraction) / (1.0f + fraction);
}

void FractionalDelay::reset() noexcept
{
    resetChannel (0);
    resetChannel (1);
}

void FractionalDelay::resetChannel (int channel) noexcept
{
    previousInput[channel] = 0.0f;
    previousOutput[channel] = 0.0f;
}

void FractionalDelay::process (int channel, float* samples, int n) noexcept
{
    float x1 = previousInput[channel], y1 = previousOutput[channel];

    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float y = x1 + alpha * (x - y1);
        samples[i] = y;
        x1 = x;
        y1 = y;
    }

    previousInput[channel] = x1;
    previousOutput[channel] = y1;
}
} // namespace tolva
