// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>

namespace tolva
{
/** Writes a smoother's next n values, exactly as n calls of getNextValue would give them; a smoother that
    has reached its target fills the run in one go. */
template <typename Smoother>
void fillFromSmoother (Smoother& smoother, float* values, int n) noexcept
{
    if (! smoother.isSmoothing())
    {
        std::fill_n (values, n, smoother.getTargetValue());
        return;
    }

    for (int i = 0; i < n; ++i)
        values[i] = smoother.getNextValue();
}
} // namespace tolva
