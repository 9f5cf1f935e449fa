#include "dsp/DcBlocker.h"

#include <cmath>

namespace tolva
{
void DcBlocker::prepare (double sampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    coefficient = (float) std::exp (-twoPi * 8.0 / sampleRate);
    reset();
}

void DcBlocker::reset() noexcept
{
    x1[0] = x1[1] = 0.0f;
    y1[0] = y1[1] = 0.0f;
}
} // namespace tolva
