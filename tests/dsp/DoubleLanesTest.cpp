// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/DoubleLanes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using One = tolva::DoubleLanes<1>;
using Maths = tolva::LaneMaths<One>;
} // namespace

// The suppressed curves' antiderivatives stand on these: e^x to a few 1e-16 of its value, log (1 + x) to a
// few 1e-16 absolute, floor exact. Against long double.
TEST (DoubleLanes, ElementaryFunctionsKeepTheirBounds)
{
    double worstExp = 0.0;
    for (double x = 0.0; x >= -700.0; x -= 0.0173)
    {
        const auto expected = std::exp ((long double) x);
        worstExp = std::max (worstExp, (double) std::fabs ((Maths::expNonPositive (x) - expected) / expected));
    }
    EXPECT_LE (worstExp, 5.0e-16) << "e^x over 0 .. -700";
    EXPECT_EQ (Maths::expNonPositive (0.0), 1.0);
    EXPECT_GT (Maths::expNonPositive (-1.0e9), 0.0) << "far below -700: tiny, never 0 or a denormal";
    EXPECT_LT (Maths::expNonPositive (-1.0e9), 1.0e-300);

    double worstLog = 0.0;
    for (double x = 0.0; x <= 1.0; x += 0.000137)
        worstLog = std::max (worstLog, (double) std::fabs (Maths::log1pUnit (x) - std::log1p ((long double) x)));
    EXPECT_LE (worstLog, 2.5e-16) << "log (1 + x) over 0 .. 1";

    struct Case { double x, expected; const char* what; };
    const Case cases[] = {
        { 2.5, 2.0, "a half rounds down" }, { -2.5, -3.0, "a negative half" }, { -0.0, 0.0, "zero from below" },
        { 7.0, 7.0, "a whole number stays" }, { -1.0e-300, -1.0, "just below 0" }, { 1.0e15 + 0.75, 1.0e15, "large" },
        { 0.99999999999999989, 0.0, "just below 1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Maths::floor (c.x), c.expected) << c.what;
}
