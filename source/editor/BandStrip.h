// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/BandColumn.h"
#include "processor/BandParameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace tolva
{
/** The band strip under the display: a column for each band in use, side by side and 6 px apart,
    the selected one lit. The selection is the editor's own, never saved; it stays below the band
    count. The columns follow the band count and the crossovers, whoever changes them. */
class BandStrip : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    static constexpr int columnGap = 6;

    explicit BandStrip (BandParameters& bands);
    ~BandStrip() override;

    /** Selects a band (0 = the lowest), as a press in its column does, and tells onBandSelected. */
    void selectBand (int band);

    /** The selected band, below the band count. */
    int getSelectedBand() const noexcept;

    /** Called after a band was selected. */
    std::function<void (int)> onBandSelected;

    BandColumn& getColumn (int band) const noexcept { return *columns[(size_t) juce::jlimit (0, BandParameters::maxBands - 1, band)]; }

    /** Shows the columns of the bands in use, their names and ranges as they are now. */
    void refresh();

    void resized() override;

private:
    BandParameters& bands;
    std::array<std::unique_ptr<BandColumn>, BandParameters::maxBands> columns;
    int selected = 0;
    juce::ParameterAttachment bandsAttachment, lowerAttachment, upperAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandStrip)
};
} // namespace tolva
