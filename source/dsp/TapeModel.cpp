// SPDX-License-Identifier: GPL-3.0-or-later
// The Tape model's out-of-line parts: the average over one step and the antiderivative, for the
// Saturator's functions of the same names.
#include "dsp/TapeModel.h"

namespace tolva
{
float TapeModel::averageOverStep (float u0, float u1, float heat) noexcept
{
    const float g = 1.0f + 0.5f * heat;
    const float v0 = u0 * g, v1 = u1 * g;
    return (v1 + v0) / (root (v1) + root (v0));
}

double TapeModel::antiderivative (double u, float heat) noexcept
{
    const double g = 1.0 + 0.5 * (double) heat;
    return std::sqrt (g * u * g * u + 1.0) / g;
}
} // namespace tolva
