// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/BandStrip.h"

namespace tolva
{
// Shows one column per band in use and holds which of them is selected. A change of band count or
// crossover reaches refresh through the attachments, and refresh updates and lays out the columns.
// A press in a column goes through its onSelect to selectBand, which relights them and then tells
// onBandSelected.
BandStrip::BandStrip (BandParameters& b)
    : bands (b),
      bandsAttachment (b.getBands(), [this] (float) { refresh(); }),
      lowerAttachment (b.getCrossover (0), [this] (float) { refresh(); }),
      upperAttachment (b.getCrossover (1), [this] (float) { refresh(); })
{
    setTitle ("Bands");
    setTooltip ("Bands: each band's own drive, mix and model.");

    // All columns are made once and stay hidden until refresh, which dereferences each one, so
    // this loop must come first.
    for (int i = 0; i < BandParameters::maxBands; ++i)
    {
        columns[(size_t) i] = std::make_unique<BandColumn> (bands, i);
        columns[(size_t) i]->onSelect = [this, i] { selectBand (i); };
        addChildComponent (*columns[(size_t) i]);
    }

    refresh();
}

BandStrip::~BandStrip() = default;

int BandStrip::getSelectedBand() const noexcept
{
    // The stored choice outlives a drop in the count: with 2 stored, two bands give 1 here, and
    // three give 2 again.
    return juce::jmin (selected, bands.getNumBands() - 1);
}

void BandStrip::selectBand (int band)
{
    selected = juce::jlimit (0, BandParameters::maxBands - 1, band);

    for (auto& column : columns)
        column->setSelected (column->getIndex() == getSelectedBand());

    if (onBandSelected != nullptr)
        onBandSelected (getSelectedBand());
}

void BandStrip::refresh()
{
    const auto numBands = bands.getNumBands();

    for (auto& column : columns)
    {
        column->setVisible (column->getIndex() < numBands);
        column->setSelected (column->getIndex() == getSelectedBand());
        column->refresh();
    }

    // A new band count does not change the strip's own size, so nothing else would trigger the
    // layout.
    resized();
}

void BandStrip::resized()
{
    const auto numBands = bands.getNumBands();
    // At 400 px with three bands, (400 - 12) / 3 gives 129; the last column starts at 270 and gets
    // 130.
    const auto width = (getWidth() - columnGap * (numBands - 1)) / numBands;

    // The last column takes what the division leaves, so the strip ends where it is told to.
    for (int i = 0; i < numBands; ++i)
    {
        const auto x = i * (width + columnGap);
        columns[(size_t) i]->setBounds (x, 0, i == numBands - 1 ? getWidth() - x : width, getHeight());
    }
}
} // namespace tolva
