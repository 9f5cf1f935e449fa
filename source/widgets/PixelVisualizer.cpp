#include "widgets/PixelVisualizer.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"

namespace tolva
{
PixelVisualizer::PixelVisualizer (TolvaAudioProcessor& processorToShow)
    : processor (processorToShow),
      inputRing ((size_t) ringSize, 0.0f),
      outputRing ((size_t) ringSize, 0.0f),
      fifoInput ((size_t) fifoReadSize, 0.0f),
      fifoOutput ((size_t) fifoReadSize, 0.0f),
      fftData ((size_t) (2 * fftSize), 0.0f),
      captionFont (makeFont (10.5f, 0.32f))
{
    setColumns (128);
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Visualizer");
    startTimer (16);
}

PixelVisualizer::~PixelVisualizer() = default;

void PixelVisualizer::setColumns (int numColumns)
{
    columns = juce::jmax (numColumns, minimumColumns);
    cellLevel.assign ((size_t) (columns * rows), 0.0f);
    cellKind.assign ((size_t) (columns * rows), (std::uint8_t) Empty);
    barLevel.assign ((size_t) columns, 0.0f);
    barPeak.assign ((size_t) columns, 0.0f);
    barPeakVelocity.assign ((size_t) columns, 0.0f);
    barPeakHold.assign ((size_t) columns, 0);
}

void PixelVisualizer::paint (juce::Graphics& g) { g.fillAll (Palette::screen); }
void PixelVisualizer::mouseUp (const juce::MouseEvent&) {}
void PixelVisualizer::timerCallback() {}
void PixelVisualizer::plotCell (int, int, float, std::uint8_t) noexcept {}
void PixelVisualizer::plotSpan (int, int, int, float, std::uint8_t) noexcept {}
juce::String PixelVisualizer::modeName() const { return {}; }
juce::String PixelVisualizer::rightCaptionText() const { return {}; }
float PixelVisualizer::getCellLevel (int, int) const noexcept { return 0.0f; }
std::uint8_t PixelVisualizer::getCellKind (int, int) const noexcept { return Empty; }
float PixelVisualizer::getBarLevel (int) const noexcept { return 0.0f; }
juce::Colour PixelVisualizer::kindColour (std::uint8_t) noexcept { return {}; }
void PixelVisualizer::pullSamples() noexcept {}
void PixelVisualizer::decayCells() noexcept {}
void PixelVisualizer::renderMode() noexcept {}
void PixelVisualizer::renderCurve() noexcept {}
void PixelVisualizer::renderSpectrum() noexcept {}
void PixelVisualizer::renderScope() noexcept {}
void PixelVisualizer::requestRepaint() {}
void PixelVisualizer::rebuildImages (int, int, float) {}
void PixelVisualizer::drawCells (juce::Image::BitmapData&) const noexcept {}
void PixelVisualizer::drawCaptions (juce::Graphics&, float) {}
}
