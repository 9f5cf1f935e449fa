// SPDX-License-Identifier: GPL-3.0-or-later
#include "AliasingCommand.h"

#include "Console.h"
#include "InterruptScope.h"

#include "editor/Palette.h"

#include <algorithm>
#include <cmath>

namespace tolva::cli
{
namespace
{
    // At 48 samples per period the lowest bin is 48000 / 48 = 1000 Hz, so a bin's index is its
    // frequency in kHz. This holds only at 48 kHz, and harmonicStep and the plot's axis labels
    // depend on it.
    constexpr int period = 48;          // samples at 48 kHz in which 7 kHz and every 1 kHz multiple repeat
    constexpr int numBins = period / 2 + 1; // 0 to 24 kHz in 1 kHz steps
    constexpr int harmonicStep = 7;     // the harmonics of 7 kHz are every 7th bin
    // Stands for silence: toDb gives it for zero power and never returns less.
    constexpr double floorDb = -200.0;

    /** The power of the component at bin * 1 kHz over a whole number of periods (exact: the bins
        are orthogonal over such a window). */
    double binPower (const float* samples, int numSamples, int bin)
    {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < numSamples; ++n)
        {
            // The product is reduced to one period before it becomes a double, so the phase is as
            // precise at the last sample as at the first. For bin 7 at n = 48, 336 % 48 = 0, the
            // same phase as n = 0.
            const auto phase = juce::MathConstants<double>::twoPi * (double) ((bin * n) % period) / (double) period;
            re += (double) samples[n] * std::cos (phase);
            im += (double) samples[n] * std::sin (phase);
        }

        re /= numSamples;
        im /= numSamples;
        const bool real = bin == 0 || bin == period / 2; // DC and 24 kHz have no second half
        // A sine of amplitude A leaves re * re + im * im = A * A / 4, because half of it sits at
        // the negative frequency. Doubling gives A * A / 2, its mean square, which is the scale
        // totalPower uses, so the two can be subtracted.
        return real ? re * re : 2.0 * (re * re + im * im);
    }

    // The mean square over time. For a signal that repeats every 48 samples it equals the sum of
    // binPower over all 25 bins, and it also catches anything that lies between the bins.
    double totalPower (const float* samples, int numSamples)
    {
        double sum = 0.0;
        for (int n = 0; n < numSamples; ++n)
            sum += (double) samples[n] * samples[n];
        return sum / numSamples;
    }

    // Both arguments are powers, hence 10 and not 20 times the logarithm. A silent reference or a
    // NaN fails the comparison and gives the floor, so no infinity or NaN reaches the table or the
    // plot.
    double toDb (double power, double reference)
    {
        return power > 0.0 && reference > 0.0 ? std::max (floorDb, 10.0 * std::log10 (power / reference)) : floorDb;
    }

    // Index 3 shifts 1 to 8 and gives "8x". The text is a label and also the value measureAliasing
    // passes to applySettings, so rewording it would change the setting as well.
    juce::String factorName (int index)
    {
        return juce::String (1 << index) + "x";
    }

    // For the plot only: the hyphen becomes a true minus sign, while the console table keeps the
    // plain one.
    juce::String figure (double db)
    {
        return juce::String (db, 1).replace ("-", juce::String::charToString ((juce::juce_wchar) 0x2212)) + " dB";
    }
}

// Works by subtraction: the total power less the bins at 0, 7, 14 and 21 kHz. The window must hold
// at least one whole period, otherwise the bins leak into each other and harmonics count as
// aliases.
double nonHarmonicPowerDb (const float* samples, int numSamples)
{
    double harmonics = 0.0;
    for (int bin = 0; bin < numBins; bin += harmonicStep)
        harmonics += binPower (samples, numSamples, bin);

    const auto fundamental = binPower (samples, numSamples, harmonicStep);
    // With hardly any aliasing, rounding can make the harmonics' sum slightly larger than the
    // total. The clamp turns that into zero power, which toDb reports as the floor.
    return toDb (std::max (0.0, totalPower (samples, numSamples) - harmonics), fundamental);
}

AliasingMeasurement measureAliasing (int oversamplingIndex, bool antiAliasing)
{
    using Setup = AliasingSetup;
    AliasingMeasurement result;
    // An index out of range is clamped and the clamped value is stored, so the result names the
    // factor that was really measured: 7 is measured and reported as 4, which is 16x.
    result.oversamplingIndex = juce::jlimit (0, 4, oversamplingIndex);
    result.antiAliasing = antiAliasing;

    TolvaAudioProcessor processor;
    processor.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
    std::vector<Setting> settings;
    if (result.oversamplingIndex <= 3)
        settings.push_back ({ "oversampling", factorName (result.oversamplingIndex) });
    else
        processor.setRenderOversampling (tolva::RenderOversampling::x16);
    // At index 4 the settings list is empty, since the factor has already gone to the processor
    // through setRenderOversampling.
    applySettings (processor, "Fuzz Pedal", settings);
    processor.setAntiAliasing (antiAliasing);

    // As `tolva render` runs it: an offline render, prepared once the settings are in.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (Setup::sampleRate, Setup::blockSize);
    processor.prepareToPlay (Setup::sampleRate, Setup::blockSize);

    const int total = Setup::settleSamples + Setup::analysisSamples;
    std::vector<float> output ((size_t) total);
    juce::AudioBuffer<float> buffer (2, Setup::blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += Setup::blockSize)
    {
        // The total of 72000 samples is not a multiple of 512: after 140 full blocks the last one
        // holds 320.
        const auto numSamples = std::min (Setup::blockSize, total - start);
        // Refers to the memory of `buffer` without copying, so the processor sees a buffer of
        // exactly numSamples even for the short last block.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numSamples);
        for (int n = 0; n < numSamples; ++n)
        {
            // The phase from the sample's place in its period, so it never drifts.
            const auto phase = juce::MathConstants<double>::twoPi * (double) (((start + n) * harmonicStep) % period) / period;
            const auto x = Setup::level * (float) std::sin (phase);
            block.setSample (0, n, x);
            block.setSample (1, n, x);
        }

        processor.processBlock (block, midi);
        // The processor has overwritten the block with its output. Both channels were fed the same
        // sine, and only the left one is kept for the analysis.
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + numSamples, output.begin() + start);
    }

    const auto* analysed = output.data() + Setup::settleSamples;
    // The reference is the fundamental in the output, not in the input, so bin 7 reads 0 dB and a
    // plain change of level cancels out of the figures.
    const auto fundamental = binPower (analysed, Setup::analysisSamples, harmonicStep);
    result.nonHarmonicDb = nonHarmonicPowerDb (analysed, Setup::analysisSamples);
    for (int bin = 0; bin < numBins; ++bin)
        result.spectrumDb.push_back ((float) toDb (binPower (analysed, Setup::analysisSamples, bin), fundamental));

    return result;
}

// The rows hold pointers into `measurements`, which must stay unchanged until the drawing is done.
// Positions follow from the row number, so the image grows with the number of factors.
juce::Image drawAliasingPlot (const std::vector<AliasingMeasurement>& measurements)
{
    // One row per factor, in the order the factors first come, with its measurement off and on.
    struct Row
    {
        int oversamplingIndex;
        const AliasingMeasurement* off = nullptr;
        const AliasingMeasurement* on = nullptr;
    };
    std::vector<Row> rows;
    for (const auto& m : measurements)
    {
        auto row = std::find_if (rows.begin(), rows.end(), [&] (const Row& r) { return r.oversamplingIndex == m.oversamplingIndex; });
        // Inserting may move the vector's storage, so `row` takes the iterator that insert
        // returns. A second measurement of the same factor and mode replaces the pointer of the
        // first.
        if (row == rows.end())
            row = rows.insert (rows.end(), Row { m.oversamplingIndex });
        (m.antiAliasing ? row->on : row->off) = &m;
    }

    constexpr int width = 1000, rowHeight = 112, top = 96, left = 150, right = 40, bottom = 56;
    constexpr float rangeDb = 140.0f, stemOffset = 5.0f;
    // Five factors give 96 + 5 * 112 + 56 = 712 pixels.
    const int height = top + rowHeight * (int) rows.size() + bottom;
    const auto plotWidth = (float) (width - left - right);
    // Bin 0 falls on x = 150 and bin 24 on 960, which leaves 33.75 pixels per bin: room for two
    // stems 5 pixels either side of the centre.
    const auto xOf = [&] (int bin) { return (float) left + plotWidth * (float) bin / (float) (numBins - 1); };

    // Suppression off is drawn left of each component's place, suppression on right of it.
    const auto aliasColour = [] (bool antiAliasing) { return antiAliasing ? Palette::accentLight : Palette::hot; };
    const auto harmonicColour = [] (bool antiAliasing) { return antiAliasing ? Palette::textDim : Palette::textFaint; };

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (Palette::background);

    g.setColour (Palette::textBright);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText ("TOLVA aliasing by oversampling factor, alias suppression off and on", 24, 14, width - 48, 26,
                juce::Justification::left);
    g.setColour (Palette::textDim);
    g.setFont (juce::Font (14.0f));
    g.drawFittedText ("\"Fuzz Pedal\" on a 7 kHz sine at -6 dBFS, 48 kHz. Each pair of lines is one 1 kHz component, 0 to "
                      "-140 dB re the fundamental: suppression off on the left, on on the right; harmonics of 7 kHz grey, "
                      "aliases orange with suppression off and gold with it on.\nThe figures are the power of all that is "
                      "not a harmonic, re the fundamental.",
                      24, 40, width - 48, 52, juce::Justification::topLeft, 3, 1.0f);

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& row = rows[r];
        const auto y0 = (float) (top + rowHeight * (int) r) + 8.0f;
        const auto plotHeight = (float) rowHeight - 16.0f;
        // 0 dB is the top of the row and -140 dB its bottom; -70 dB lies 48 pixels down. A
        // component louder than the fundamental is held at the top edge instead of running into
        // the row above.
        const auto yOf = [&] (float db) { return y0 + plotHeight * juce::jlimit (0.0f, 1.0f, -db / rangeDb); };

        g.setColour (Palette::surface);
        g.fillRect (juce::Rectangle<float> ((float) left, y0, plotWidth, plotHeight));
        g.setColour (Palette::divider);
        for (const float db : { -40.0f, -80.0f, -120.0f })
            g.drawHorizontalLine ((int) yOf (db), (float) left, (float) left + plotWidth);

        g.setColour (Palette::textBright);
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        g.drawText (factorName (row.oversamplingIndex), 24, (int) y0 + 6, 60, 24, juce::Justification::left);

        // Counts the labels drawn, not the modes, so a lone "on" figure takes the first place.
        int line = 0;
        for (const auto* m : { row.off, row.on })
        {
            if (m == nullptr)
                continue;

            g.setColour (aliasColour (m->antiAliasing));
            g.setFont (juce::Font (15.0f));
            g.drawText ((m->antiAliasing ? "on  " : "off  ") + figure (m->nonHarmonicDb), 24, (int) y0 + 34 + 24 * line++,
                        left - 34, 22, juce::Justification::left);

            const auto offset = row.off != nullptr && row.on != nullptr ? (m->antiAliasing ? stemOffset : -stemOffset) : 0.0f;
            for (int bin = 0; bin < (int) m->spectrumDb.size(); ++bin)
            {
                const auto db = m->spectrumDb[(size_t) bin];
                // Leaves out components at or below the bottom of the scale, the -200 dB floor
                // included; they would otherwise show as dots on the base line.
                if (db <= -rangeDb)
                    continue;

                // Bin 0 passes this test too, so DC is drawn as a harmonic, in line with
                // nonHarmonicPowerDb.
                const bool harmonic = bin % harmonicStep == 0;
                g.setColour (harmonic ? harmonicColour (m->antiAliasing) : aliasColour (m->antiAliasing));
                const auto x = xOf (bin) + offset;
                g.fillRect (juce::Rectangle<float> (x - 1.5f, yOf (db), 3.0f, y0 + plotHeight - yOf (db)));
                g.fillEllipse (x - 3.0f, yOf (db) - 3.0f, 6.0f, 6.0f);
            }
        }
    }

    // The frequency axis under the last row, and the dB marks of the first.
    g.setColour (Palette::textDim);
    g.setFont (juce::Font (13.0f));
    const auto axisY = top + rowHeight * (int) rows.size() + 4;
    // Every second bin is labelled: the labels are 67.5 pixels apart and 60 wide, so they do not
    // overlap.
    for (int bin = 0; bin < numBins; bin += 2)
        g.drawText (juce::String (bin) + (bin == 24 ? " kHz" : ""), (int) xOf (bin) - 30, axisY, 60, 18,
                    juce::Justification::centred);
    // Repeats the mapping of yOf for the first row, whose plot starts at top + 8. The final -8
    // centres the 16 pixel high text on its level.
    for (const int db : { 0, -40, -80, -120 })
        g.drawText (juce::String (db), left - 44, top + 8 + (int) ((rowHeight - 16) * (float) -db / rangeDb) - 8, 38, 16,
                    juce::Justification::right);

    return image;
}

int runAliasing (const Invocation& invocation)
{
    // Needs at least one file name in the invocation. A relative name is taken from the working
    // directory.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (invocation.files[0]);

    // Nothing is on disk while the factors are measured, so a signal ends the process there at once.
    if (auto writable = checkWritable (target); writable.failed())
    {
        printError ("cannot write " + target.getFullPathName() + ": " + writable.getErrorMessage());
        return exitFailure;
    }
    endIfInterrupted();    // a signal that came while the folder was checked ends the process now

    std::vector<AliasingMeasurement> measurements;
    juce::String table ("  factor  suppression off  suppression on\n");
    // Ten renders of 1.5 seconds of audio each, which is why the target is checked before them.
    for (int index = 0; index <= 4; ++index)
    {
        table << "  " << factorName (index).paddedLeft (' ', 6);
        for (const auto antiAliasing : { false, true })
        {
            measurements.push_back (measureAliasing (index, antiAliasing));
            // The widths 17 and 16 are those of the two column titles with their leading spaces,
            // so the figures line up under them.
            table << (juce::String (measurements.back().nonHarmonicDb, 1) + " dB").paddedLeft (' ', antiAliasing ? 16 : 17);
        }
        table << "\n";
    }

    // The PNG is built in memory first, so a failed encoding ends the command before the target is
    // touched.
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (drawAliasingPlot (measurements), encoded))
    {
        printError ("cannot encode the plot as PNG");
        return exitFailure;
    }

    if (auto written = writeUnlessInterrupted (target, encoded.getMemoryBlock()); written.failed())
    {
        printError (written.getErrorMessage());
        // An interrupt also comes back as a failed write; the exit code tells the two apart.
        return interruptRequested() ? exitInterrupted : exitFailure;
    }

    printOut ("Aliasing of \"Fuzz Pedal\" on a 7 kHz sine at -6 dBFS, 48 kHz: the power of everything that is not\n"
              "a harmonic of 7 kHz, relative to the fundamental, with alias suppression off and on\n"
              + table + "wrote " + target.getFullPathName() + "\n");
    return exitOk;
}
}
