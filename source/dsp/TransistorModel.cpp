// SPDX-License-Identifier: GPL-3.0-or-later
// The Transistor model's out-of-line part: its antiderivative on one double, for Saturator::antiderivative.
#include "dsp/TransistorModel.h"

namespace tolva
{
double TransistorModel::antiderivative (double u, float heat) noexcept
{
    TransistorAntiderivative::build();
    return std::abs (u) + TransistorAntiderivative::remainder (std::abs (u), (double) exponentOf (heat));
}
} // namespace tolva
