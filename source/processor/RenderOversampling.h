// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tolva
{
/** The oversampling a host's offline render runs at. "Same" keeps the "oversampling" parameter; "8x"
    and "16x" override it for as long as the processor is prepared for an offline render. It is a
    setting saved with the state, not a host parameter. */
enum class RenderOversampling
{
    same,
    x8,
    x16
};

/** The choices as the editor's menu, the saved state and the command line name them: "Same", "8x", "16x". */
extern const juce::StringArray renderOversamplingChoices;

/** The setting's name, one of renderOversamplingChoices. */
juce::String toText (RenderOversampling setting);

/** The setting a name stands for, exactly as toText writes it; anything else reads as "Same". */
RenderOversampling renderOversamplingFromText (const juce::String& text) noexcept;

/** The oversampler index (2^index) an offline render runs at, given the live index of the parameter. */
int renderOversamplingIndex (RenderOversampling setting, int liveIndex) noexcept;
}
