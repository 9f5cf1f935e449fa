// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tolva
{
/** One factory program: the values of every parameter but "bypass". */
struct FactoryPreset
{
    const char* name;
    int model;
    float drive, tone, heat, crunch, bias, lowCut, highCut, mix, output;
    bool autoGain;
    int oversampling;
};

constexpr int numFactoryPresets = 5;

/** The five programs, one per saturation model; the program number is the index. */
extern const FactoryPreset factoryPresets[numFactoryPresets];
}
