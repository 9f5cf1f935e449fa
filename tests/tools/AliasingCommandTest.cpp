// SPDX-License-Identifier: GPL-3.0-or-later
#include "AliasingCommand.h"
#include "ToolTestSupport.h"

#include "editor/Palette.h"

#include <algorithm>
#include <cmath>

using namespace tolva::test;
using tolva::cli::AliasingSetup;

namespace
{
/** Half a second at 48 kHz of a sum of sines at whole kHz: { kHz, level in dB re full scale }. */
std::vector<float> tones (std::initializer_list<std::pair<int, double>> components, double dc = 0.0)
{
    std::vector<float> samples ((size_t) AliasingSetup::analysisSamples, (float) dc);
    for (const auto& [kHz, db] : components)
        for (size_t n = 0; n < samples.size(); ++n)
            samples[n] += (float) (juce::Decibels::decibelsToGain (db) * std::sin (0.3 + juce::MathConstants<double>::twoPi * kHz * 1000.0 * (double) n / 48000.0));
    return samples;
}
}

// The analysis itself: harmonics and DC never count, anything else does, at its true level.
TEST (AliasingCommand, CountsEverythingButTheHarmonicsAtItsTrueLevel)
{
    // Signals made in float carry its rounding, some 140 dB down: "nothing" is anything below -120 dB.
    struct Case { std::vector<float> signal; double lowestDb, highestDb; const char* what; };
    const double twoAliases = 10.0 * std::log10 (0.01 + 0.001);
    const Case cases[] = {
        { tones ({ { 7, -6.0 } }), -200.0, -120.0, "a pure 7 kHz sine has nothing else" },
        { tones ({ { 7, -6.0 }, { 14, -10.0 }, { 21, -20.0 } }, 0.1), -200.0, -120.0, "harmonics and DC are not aliases" },
        { tones ({ { 7, -6.0 }, { 1, -46.0 } }), -40.01, -39.99, "an alias at 1 kHz, 40 dB down" },
        { tones ({ { 7, 0.0 }, { 6, -20.0 }, { 13, -30.0 } }), twoAliases - 0.01, twoAliases + 0.01, "two aliases add by power" },
        { tones ({ { 7, -20.0 }, { 23, -20.0 } }), -0.01, 0.01, "an alias as loud as the fundamental" },
    };

    for (const auto& c : cases)
    {
        const auto db = tolva::cli::nonHarmonicPowerDb (c.signal.data(), (int) c.signal.size());
        EXPECT_GE (db, c.lowestDb) << c.what;
        EXPECT_LE (db, c.highestDb) << c.what;
    }
}

// What the README's table says of oversampling alone (alias suppression off): every step up lowers the
// aliasing of "Fuzz Pedal", by some 6 dB a step, and 16x lies well below 4x, the live default.
TEST (AliasingCommand, EveryStepUpInOversamplingLowersTheAliasing)
{
    std::vector<double> db;
    for (int index = 0; index <= 4; ++index)
    {
        const auto measured = tolva::cli::measureAliasing (index, false);
        EXPECT_EQ (measured.oversamplingIndex, index);
        EXPECT_FALSE (measured.antiAliasing);
        ASSERT_EQ (measured.spectrumDb.size(), 25u) << "0 to 24 kHz in 1 kHz steps";
        EXPECT_NEAR (measured.spectrumDb[7], 0.0f, 1.0e-4f) << "the fundamental is the reference";
        db.push_back (measured.nonHarmonicDb);
    }

    for (size_t i = 1; i < db.size(); ++i)
        EXPECT_LT (db[i], db[i - 1] - 4.0) << (1 << i) << "x against " << (1 << (i - 1)) << "x";

    EXPECT_LT (db[4], db[2] - 12.0) << "16x against 4x";
    EXPECT_GT (db[0], -20.0) << "1x aliases plainly: the measurement sees it";
}

// The README's second row: alias suppression takes away most of what folds back from 2x up, and still
// more with every step up; 1x stays plain, so there it measures as without it.
TEST (AliasingCommand, SuppressionLowersTheAliasingFromTwoTimesUp)
{
    std::vector<double> on;
    for (int index = 0; index <= 4; ++index)
    {
        const auto withIt = tolva::cli::measureAliasing (index, true);
        const auto without = tolva::cli::measureAliasing (index, false);
        EXPECT_TRUE (withIt.antiAliasing);
        EXPECT_NEAR (withIt.spectrumDb[7], 0.0f, 1.0e-4f) << "the fundamental is the reference";
        on.push_back (withIt.nonHarmonicDb);

        if (index == 0)
        {
            EXPECT_EQ (withIt.nonHarmonicDb, without.nonHarmonicDb) << "1x stays plain";
        }
        else
        {
            EXPECT_LT (withIt.nonHarmonicDb, without.nonHarmonicDb - 12.0) << (1 << index) << "x";
        }
    }

    for (size_t i = 2; i < on.size(); ++i)
        EXPECT_LT (on[i], on[i - 1] - 4.0) << (1 << i) << "x against " << (1 << (i - 1)) << "x, both with suppression";
}

// The plot gives each factor one row that holds both of its spectra, suppression off in orange and on in gold.
TEST (AliasingCommand, ThePlotPairsEachFactorsSpectraInOneRow)
{
    const auto measurement = [] (int index, bool on)
    {
        tolva::cli::AliasingMeasurement m;
        m.oversamplingIndex = index;
        m.antiAliasing = on;
        m.nonHarmonicDb = on ? -50.0 : -20.0;
        m.spectrumDb.assign (25, on ? -60.0f : -30.0f);
        m.spectrumDb[7] = 0.0f;
        return m;
    };
    const auto count = [] (const juce::Image& image, juce::Colour colour)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getARGB() == colour.getARGB() ? 1 : 0;
        return n;
    };

    const auto offOnly = tolva::cli::drawAliasingPlot ({ measurement (1, false), measurement (2, false) });
    const auto both = tolva::cli::drawAliasingPlot ({ measurement (1, false), measurement (1, true), measurement (2, false),
                                                      measurement (2, true) });
    EXPECT_EQ (both.getHeight(), offOnly.getHeight()) << "a row per factor, not per measurement";
    EXPECT_GT (count (offOnly, tolva::Palette::hot), 500);
    EXPECT_EQ (count (offOnly, tolva::Palette::accentLight), 0) << "nothing drawn for suppression on when not measured";
    EXPECT_GT (count (both, tolva::Palette::accentLight), 500);
    EXPECT_GT (count (both, tolva::Palette::hot), 500) << "suppression off still drawn beside it";
}

TEST (AliasingCommand, WritesThePlotAndPrintsTheTable)
{
    TemporaryFolder folder;
    const auto png = folder / "aliasing.png";
    const auto run = runTool ({ "aliasing", png.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1000);
    EXPECT_GT (image.getHeight(), 500);

    // One row per factor, with the figures measureAliasing gives with suppression off and on, in that order.
    const auto lines = juce::StringArray::fromLines (run.output);
    EXPECT_TRUE (lines.contains ("  factor  suppression off  suppression on")) << run.output;
    for (int index = 0; index <= 4; ++index)
    {
        const auto figure = [&] (bool on) { return juce::String (tolva::cli::measureAliasing (index, on).nonHarmonicDb, 1); };
        const auto row = juce::String (1 << index) + "x " + figure (false) + " dB " + figure (true) + " dB";
        const auto found = std::any_of (lines.begin(), lines.end(), [&] (const juce::String& line)
        {
            auto words = juce::StringArray::fromTokens (line, " ", "");
            words.removeEmptyStrings();
            return words.joinIntoString (" ") == row;
        });
        EXPECT_TRUE (found) << row << " in\n" << run.output;
    }

    // A folder that is not there: nothing is written and the tool says why.
    const auto missing = runTool ({ "aliasing", (folder / "no/plot.png").getFullPathName() });
    EXPECT_EQ (missing.exitCode, 1) << missing.output;
    EXPECT_TRUE (missing.output.contains ("cannot write")) << missing.output;
    EXPECT_EQ (folder.fileNames(), juce::StringArray { "aliasing.png" });

    EXPECT_EQ (runTool ({ "aliasing" }).exitCode, 2) << "OUT.png is needed";
}
