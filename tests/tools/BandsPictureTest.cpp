// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of the bands for the documentation: the editor with three bands on SPECTRUM while the
// snapshot's demo signal plays, painted as `tolva snapshot` paints it.
#include "SnapshotCommand.h"

#include "processor/ChainTestSupport.h"
#include "processor/TolvaAudioProcessor.h"
#include "support/PictureFolder.h"
#include "editor/BandStrip.h"
#include "widgets/PixelVisualizer.h"

#include <gtest/gtest.h>

// Writes bands.png (the editor at scale 1) into the folder pictureFolder() names, for docs/; not part
// of the suite.
TEST (BandsPicture, DISABLED_WritesTheThreeBandsOnSpectrum)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto folder = tolva::test::pictureFolder();
    ASSERT_TRUE (folder.isDirectory());

    TolvaAudioProcessor processor;
    processor.setCurrentProgram (1);
    const std::pair<const char*, float> settings[] = {
        { "bands", 2.0f },      { "crossover1", 180.0f }, { "crossover2", 2800.0f },
        { "band1Model", 1.0f }, { "band1Drive", 4.0f },   { "band2Model", 2.0f },
        { "band2Mix", 80.0f },  { "band3Model", 5.0f },   { "band3Drive", -6.0f }, { "band3Mix", 45.0f },
    };
    for (const auto& [id, value] : settings)
        processor.bandParameters.find (id)->setValueNotifyingHost (processor.bandParameters.find (id)->convertTo0to1 (value));
    processor.apvts.getParameter ("drive")->setValueNotifyingHost (processor.apvts.getParameter ("drive")->convertTo0to1 (18.0f));

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setSize (tolva::cli::snapshotWidth, tolva::cli::snapshotHeight);
    ASSERT_TRUE (tolva::cli::setVisualizerMode (*editor, "spectrum"));

    auto* strip = tolva::cli::findDescendant<tolva::BandStrip> (*editor);
    ASSERT_NE (strip, nullptr);
    strip->selectBand (1);

    // A second of the demo at about real time, while the editor's timers run.
    tolva::cli::DemoSignal demo (rate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::int64 fed = 0;
    while (fed < (juce::int64) rate)
    {
        const auto due = (juce::int64) ((juce::Time::getMillisecondCounterHiRes() - start) * 0.001 * rate) + blockSize;
        for (; fed < due; fed += blockSize)
        {
            demo.fill (buffer);
            processor.processBlock (buffer, midi);
        }
        tolva::test::runMessageLoop (5);
    }

    juce::Image image (juce::Image::ARGB, tolva::cli::snapshotWidth, tolva::cli::snapshotHeight, true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    const auto file = folder.getChildFile ("bands.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
