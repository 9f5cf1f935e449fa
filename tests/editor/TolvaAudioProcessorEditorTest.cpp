// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorFixture.h"

#include "editor/Palette.h"
#include "support/PictureFolder.h"

#include <cmath>

using namespace tolva::test;

namespace
{
using EditorShell = EditorFixture;

float scaleOf (const juce::Component& c)
{
    const auto t = c.getTransform();
    EXPECT_FLOAT_EQ (t.mat01, 0.0f);
    EXPECT_FLOAT_EQ (t.mat10, 0.0f);
    EXPECT_FLOAT_EQ (t.mat02, 0.0f);
    EXPECT_FLOAT_EQ (t.mat12, 0.0f);
    EXPECT_FLOAT_EQ (t.mat00, t.mat11) << "one scale on both axes";
    return t.mat00;
}
}

TEST_F (EditorShell, OpensAtTheDesignSizeDrawnAtScaleOne)
{
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 640);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1000, 640));
    EXPECT_TRUE (view->getTransform().isIdentity());
    EXPECT_TRUE (editor->isResizable());

    // A tooltip window inside the editor shows the compare buttons' tips in any host.
    int tooltipWindows = 0;
    for (auto* child : editor->getChildren())
        if (dynamic_cast<juce::TooltipWindow*> (child) != nullptr)
            ++tooltipWindows;
    EXPECT_EQ (tooltipWindows, 1);

    // The processor hands the host this editor, not a generic one.
    std::unique_ptr<juce::AudioProcessorEditor> fromProcessor (processor->createEditor());
    EXPECT_NE (dynamic_cast<TolvaAudioProcessorEditor*> (fromProcessor.get()), nullptr);
}

TEST_F (EditorShell, SizeRequestsAreLimitedKeptOnTheRatioAndScaleTheView)
{
    struct Case { int w, h, expectedW, expectedH; const char* what; };
    const Case cases[] = {
        { 600, 384, 600, 384, "the smallest window: scale 0.6" },
        { 2000, 1280, 2000, 1280, "the largest window: scale 2" },
        { 1250, 800, 1250, 800, "an in-between size on the ratio" },
        { 300, 192, 600, 384, "too small is raised to the minimum" },
        { 4000, 2560, 2000, 1280, "too large is lowered to the maximum" },
        { 1000, 900, -1, -1, "off the ratio is brought back onto it" },
        { 1600, 640, -1, -1, "too wide for its height is brought back onto the ratio" },
    };

    for (const auto& c : cases)
    {
        editor->setSize (1000, 640);
        editor->setBoundsConstrained ({ 0, 0, c.w, c.h });

        const auto w = editor->getWidth();
        const auto h = editor->getHeight();
        if (c.expectedW > 0)
        {
            EXPECT_EQ (w, c.expectedW) << c.what;
            EXPECT_EQ (h, c.expectedH) << c.what;
        }

        EXPECT_GE (w, 600) << c.what;
        EXPECT_LE (w, 2000) << c.what;
        EXPECT_GE (h, 384) << c.what;
        EXPECT_LE (h, 1280) << c.what;
        EXPECT_NEAR ((double) w / 1.5625, (double) h, 1.0) << c.what;

        // The view keeps its design bounds; only its transform follows the window.
        EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1000, 640)) << c.what;
        EXPECT_FLOAT_EQ (scaleOf (*view), (float) w / 1000.0f) << c.what;

        const auto corner = view->getBoundsInParent();
        EXPECT_NEAR (corner.getRight(), w, 1) << c.what << ": the view fills the window";
    }
}

// A click at a window position must reach the control drawn there, at the position inside it that
// the design puts under the pointer, whatever the scale.
TEST_F (EditorShell, AClickAtAScaledPositionLandsOnTheControlDrawnThere)
{
    const auto modelCellCentre = [] (int cell)
    {
        const auto cellWidth = (620.0f - 4.0f * 8.0f) / 5.0f;
        return juce::Point<float> (70.0f + (float) cell * (cellWidth + 8.0f) + cellWidth * 0.5f, 368.0f);
    };

    struct Case { int windowWidth, cell; const char* what; };
    const Case cases[] = {
        { 600, 1, "scale 0.6: the \"TAPE\" cell" },
        { 1000, 3, "scale 1: the \"FUZZ\" cell" },
        { 2000, 4, "scale 2: the \"FRY\" cell" },
        { 1250, 0, "scale 1.25: the \"TUBE\" cell" },
    };

    for (const auto& c : cases)
    {
        editor->setSize (c.windowWidth, c.windowWidth * 640 / 1000);
        const auto scale = (float) c.windowWidth / 1000.0f;

        const auto inWindow = modelCellCentre (c.cell) * scale;
        auto* hit = editor->getComponentAt (inWindow.roundToInt());
        ASSERT_EQ (hit, &control (modelSelector)) << c.what;

        // The event as the framework delivers it: made in the window, translated to the target.
        const juce::MouseEvent inEditor (juce::Desktop::getInstance().getMainMouseSource(), inWindow,
                                         juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                         juce::MouseInputSource::defaultPressure,
                                         juce::MouseInputSource::defaultOrientation,
                                         juce::MouseInputSource::defaultRotation,
                                         juce::MouseInputSource::defaultTiltX,
                                         juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(),
                                         juce::Time::getCurrentTime(), inWindow, juce::Time::getCurrentTime(), 1,
                                         false);
        hit->mouseDown (inEditor.getEventRelativeTo (hit));
        EXPECT_EQ ((int) raw (*processor, "model"), c.cell) << c.what;
    }

    // Every control's centre, at the smallest and the largest scale, finds that control.
    for (const auto windowWidth : { 600, 2000 })
    {
        editor->setSize (windowWidth, windowWidth * 640 / 1000);
        const auto scale = (float) windowWidth / 1000.0f;

        for (const auto c : { presetBox, previousButton, nextButton, compareAButton, compareBButton, bypassButton,
                              visualizer, oversamplingBox, autoGainButton })
        {
            auto& expected = control (c);
            const auto centre = expected.getBounds().toFloat().getCentre() * scale;
            auto* hit = editor->getComponentAt (centre.roundToInt());
            EXPECT_TRUE (hit == &expected || expected.isParentOf (hit))
                << "control " << (int) c << " at window width " << windowWidth;
        }

        for (const auto c : { driveKnob, toneKnob, heatKnob, crunchKnob, biasKnob, lowCutKnob, highCutKnob, mixKnob,
                              outputKnob })
        {
            auto& knob = controlAs<tolva::Knob> (c);
            const auto dialCentre = (knob.getDialBounds().getCentre() + knob.getPosition().toFloat()) * scale;
            EXPECT_EQ (editor->getComponentAt (dialCentre.roundToInt()), &knob)
                << "knob " << (int) c << " at window width " << windowWidth;
        }
    }
}

// The tooltip window draws with the editor's look-and-feel, so a tip shows in the palette's colours,
// above the main view, wherever the pointer is.
TEST_F (EditorShell, TooltipsShowInThePalettesColours)
{
    auto& tooltips = editor->getTooltipWindow();
    EXPECT_EQ (&tooltips.getLookAndFeel(), &editor->getLookAndFeel());
    EXPECT_NE (dynamic_cast<tolva::TolvaLookAndFeel*> (&tooltips.getLookAndFeel()), nullptr);

    struct Case { int windowWidth; juce::Point<int> pointer; const char* what; };
    const Case cases[] = {
        { 1000, { 131, 508 }, "over Drive at scale 1" },
        { 600, { 560, 350 }, "near the corner of the smallest window" },
        { 2000, { 1000, 60 }, "over the preset box at scale 2" },
    };

    for (const auto& c : cases)
    {
        editor->setSize (c.windowWidth, c.windowWidth * 640 / 1000);
        tooltips.displayTip (c.pointer, "Drive: gain into the saturation. Drag, Shift for fine, double-click to reset.");
        ASSERT_TRUE (tooltips.isVisible()) << c.what;

        const auto tip = tooltips.getBounds();
        EXPECT_TRUE (editor->getLocalBounds().contains (tip)) << c.what << ": inside the window";
        EXPECT_EQ (editor->getChildren().getLast(), &tooltips) << c.what << ": above the main view";

        const auto image = snapshot();
        EXPECT_EQ (image.getPixelAt (tip.getX(), tip.getY()), tolva::Palette::outline) << c.what << ": outline";
        EXPECT_EQ (image.getPixelAt (tip.getX() + 2, tip.getBottom() - 3), tolva::Palette::surface)
            << c.what << ": background";

        // Its brightest ink is the palette's bright text.
        juce::Colour ink;
        for (int y = tip.getY(); y < tip.getBottom(); ++y)
            for (int x = tip.getX(); x < tip.getRight(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getPerceivedBrightness() > ink.getPerceivedBrightness())
                    ink = p;
        EXPECT_LE (std::abs (ink.getRed() - tolva::Palette::textBright.getRed()), 16) << c.what;
        EXPECT_LE (std::abs (ink.getBlue() - tolva::Palette::textBright.getBlue()), 16) << c.what;

        tooltips.hideTip();
    }
}

TEST_F (EditorShell, ClosingAndReopeningLeavesTheProcessorUntouched)
{
    set (*processor, "drive", 33.0f);
    processor->selectProgram (3);
    set (*processor, "drive", 21.0f);
    const auto before = values (*processor);

    editor.reset();
    editor = std::make_unique<TolvaAudioProcessorEditor> (*processor);
    editor.reset();

    const auto after = values (*processor);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (before.v[i], after.v[i]) << tolva::parameterIds[i];
    EXPECT_EQ (processor->currentProgram.load(), 3);
    EXPECT_EQ (processor->currentCompareSlot, 0);
    view = nullptr;
}

// Writes the editor at three scales for a person to look at, into the folder pictureFolder() names;
// not part of the suite.
TEST_F (EditorShell, DISABLED_WritesSnapshots)
{
    const auto folder = tolva::test::pictureFolder();
    ASSERT_TRUE (folder.isDirectory());

    for (const auto windowWidth : { 600, 1000, 2000 })
    {
        editor->setSize (windowWidth, windowWidth * 640 / 1000);
        const auto image = snapshot();
        const auto file = folder.getChildFile ("tolva-editor-" + juce::String (windowWidth) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Close-ups of the scale-1 picture, each pixel drawn as a 4 x 4 block.
    editor->setSize (1000, 640);
    const std::pair<const char*, juce::Rectangle<int>> closeUps[] = {
        { "header", { 0, 0, 300, 90 } },    { "preset", { 350, 0, 300, 64 } },
        { "compare", { 720, 0, 280, 64 } }, { "oversampling", { 680, 340, 260, 60 } },
        { "titles", { 60, 390, 880, 40 } }, { "tooltip", { 100, 480, 400, 120 } },
    };
    editor->getTooltipWindow().displayTip ({ 131, 508 }, "Drive: gain into the saturation. Drag, Shift for fine, "
                                                         "double-click to reset.");
    const auto image = snapshot();
    for (const auto& [name, area] : closeUps)
    {
        juce::Image zoomed (juce::Image::ARGB, area.getWidth() * 4, area.getHeight() * 4, true);
        {
            juce::Graphics g (zoomed);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImageTransformed (image.getClippedImage (area), juce::AffineTransform::scale (4.0f));
        }
        const auto file = folder.getChildFile ("tolva-closeup-" + juce::String (name) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (zoomed, out);
    }
}
