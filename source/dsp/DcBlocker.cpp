// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/DcBlocker.h"

#include <cmath>

namespace tolva
{
// Places the pole at exp (-2 pi 8 / rate), about 0.99895 at 48 kHz, then clears the history.
void DcBlocker::prepare (double sampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    coefficient = std::exp (-twoPi * 8.0 / sampleRate);
    reset();
}

void DcBlocker::reset() noexcept
{
    x1 = {};
    y1 = {};
}
} // namespace tolva
