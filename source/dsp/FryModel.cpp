// SPDX-License-Identifier: GPL-3.0-or-later
// The Fry model's out-of-line part: its antiderivative on one double, for Saturator::antiderivative.
#include "dsp/FryModel.h"

namespace tolva
{
double FryModel::antiderivative (double u, float heat) noexcept
{
    using One = DoubleLanes<1>;
    return at<One> (u, shapeOf<One> ((double) heat, (double) levelsOf (heat)));
}
} // namespace tolva
