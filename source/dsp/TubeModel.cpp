// SPDX-License-Identifier: GPL-3.0-or-later
// The Tube model's out-of-line part: its antiderivative on one double, for Saturator::antiderivative.
#include "dsp/TubeModel.h"

namespace tolva
{
double TubeModel::antiderivative (double u, float heat) noexcept
{
    using One = DoubleLanes<1>;
    return at<One> (u, shapeOf<One> ((double) heat, 0.0));
}
} // namespace tolva
