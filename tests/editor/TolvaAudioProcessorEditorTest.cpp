// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorFixture.h"

#include "editor/Palette.h"
#include "processor/ChainTestSupport.h"
#include "processor/UserSettings.h"
#include "support/PictureFolder.h"

#include <cmath>

using namespace tolva::test;

namespace
{
using EditorShell = EditorFixture;

// Returns the scale of a component's transform after checking that it is nothing but a scale: no
// shear, no offset, and the same factor on both axes. The checks don't stop the test, so a value
// comes back even when one of them fails.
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
    // 1000 x 640 gives the ratio 1.5625 that the size tests below rely on, and width / 1000 is the
    // view's scale.
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 640);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1000, 640));
    EXPECT_TRUE (view->getTransform().isIdentity());
    EXPECT_TRUE (editor->isResizable());

    // A tooltip window inside the editor shows the compare buttons' tips in any host.
    int tooltipWindows = 0;
    // Only direct children are counted: the tip window has to live inside the editor, not on the
    // desktop as a window of its own.
    for (auto* child : editor->getChildren())
        if (dynamic_cast<juce::TooltipWindow*> (child) != nullptr)
            ++tooltipWindows;
    EXPECT_EQ (tooltipWindows, 1);

    // The processor hands the host this editor, not a generic one.
    std::unique_ptr<juce::AudioProcessorEditor> fromProcessor (processor->createEditor());
    // This second editor shares the processor with the fixture's editor and is destroyed when the
    // test body ends.
    EXPECT_NE (dynamic_cast<TolvaAudioProcessorEditor*> (fromProcessor.get()), nullptr);
}

TEST_F (EditorShell, SizeRequestsAreLimitedKeptOnTheRatioAndScaleTheView)
{
    // An expected size of -1 leaves the exact result open. Such a request lies off the ratio, so
    // only the limits and the ratio are checked, not which side gives way.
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
        // Each case starts from the design size, because the result of an off-ratio request may
        // depend on the size before it. setSize sets the bounds directly; setBoundsConstrained is
        // the call that applies the limits and the ratio.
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
        // Sizes are whole pixels, so the height may miss the ratio by up to one. On the ratio it
        // is exact: 600 / 1.5625 = 384 and 2000 / 1.5625 = 1280.
        EXPECT_NEAR ((double) w / 1.5625, (double) h, 1.0) << c.what;

        // The view keeps its design bounds; only its transform follows the window.
        EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1000, 640)) << c.what;
        EXPECT_FLOAT_EQ (scaleOf (*view), (float) w / 1000.0f) << c.what;

        // getBoundsInParent applies the transform, so the right edge is in window pixels: about
        // 600 at scale 0.6, though the view's own width stays 1000. The tolerance of 1 covers
        // rounding to whole pixels.
        const auto corner = view->getBoundsInParent();
        EXPECT_NEAR (corner.getRight(), w, 1) << c.what << ": the view fills the window";
    }
}

// A click at a window position must reach the control drawn there, at the position inside it that
// the design puts under the pointer, whatever the scale.
TEST_F (EditorShell, AClickAtAScaledPositionLandsOnTheControlDrawnThere)
{
    // Works out a cell's centre from design numbers instead of asking the control, so a layout
    // mistake shows. The row starts at x = 70 and is 620 wide with four gaps of 8, so a cell is
    // 588 / 5 = 117.6 wide. Cell 3 is centred at 70 + 3 * 125.6 + 58.8 = 505.6.
    const auto modelCellCentre = [] (int cell)
    {
        const auto cellWidth = (620.0f - 4.0f * 8.0f) / 5.0f;
        return juce::Point<float> (70.0f + (float) cell * (cellWidth + 8.0f) + cellWidth * 0.5f, 368.0f);
    };

    struct Case { int windowWidth, cell; const char* what; };
    // Neighbouring cases click different cells, so from the second case on, a click that did
    // nothing would leave the previous model in place and fail.
    const Case cases[] = {
        { 600, 1, "scale 0.6: the \"TAPE\" cell" },
        { 1000, 3, "scale 1: the \"FUZZ\" cell" },
        { 2000, 4, "scale 2: the \"FRY\" cell" },
        { 1250, 0, "scale 1.25: the \"TUBE\" cell" },
    };

    for (const auto& c : cases)
    {
        // The multiplication comes first because this is integer arithmetic: 1250 * 640 / 1000 is
        // 800, while 640 / 1000 alone would be 0.
        editor->setSize (c.windowWidth, c.windowWidth * 640 / 1000);
        const auto scale = (float) c.windowWidth / 1000.0f;

        // From design space to window pixels: cell 1 at scale 0.6 goes from (254.4, 368) to
        // (152.64, 220.8), which rounds to (153, 221) for the hit test.
        const auto inWindow = modelCellCentre (c.cell) * scale;
        auto* hit = editor->getComponentAt (inWindow.roundToInt());
        // Stops the test on a miss, since hit is dereferenced below and may be null when nothing
        // lies at the point.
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
        // getEventRelativeTo takes the position back through the view's transform into the
        // selector's own coordinates. No release is sent, so the model has to change on the press
        // itself.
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
            // The component found may be a child of the control, such as a label inside a box, so
            // the check accepts those too.
            auto* hit = editor->getComponentAt (centre.roundToInt());
            EXPECT_TRUE (hit == &expected || expected.isParentOf (hit))
                << "control " << (int) c << " at window width " << windowWidth;
        }

        for (const auto c : { driveKnob, toneKnob, heatKnob, crunchKnob, biasKnob, lowCutKnob, highCutKnob, mixKnob,
                              outputKnob })
        {
            // The centre of the dial is used, not that of the whole component. getDialBounds is
            // relative to the knob, so the knob's position in the view is added before scaling.
            // Here the knob itself must be hit, not a child of it.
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
    // The pointer positions are in pixels of the resized window, not in design units: (560, 350)
    // is 40 px from the right edge and 34 px from the bottom of a 600 x 384 window, so the tip has
    // to be moved to fit.
    const Case cases[] = {
        { 1000, { 131, 508 }, "over Drive at scale 1" },
        { 600, { 560, 350 }, "near the corner of the smallest window" },
        { 2000, { 1000, 60 }, "over the preset box at scale 2" },
    };

    for (const auto& c : cases)
    {
        editor->setSize (c.windowWidth, c.windowWidth * 640 / 1000);
        // Shows the tip directly, without a real pointer or the delay of hovering.
        tooltips.displayTip (c.pointer, "Drive: gain into the saturation. Drag, Shift for fine, double-click to reset.");
        ASSERT_TRUE (tooltips.isVisible()) << c.what;

        const auto tip = tooltips.getBounds();
        EXPECT_TRUE (editor->getLocalBounds().contains (tip)) << c.what << ": inside the window";
        // Children are kept in z-order from back to front, so the last one is drawn on top.
        EXPECT_EQ (editor->getChildren().getLast(), &tooltips) << c.what << ": above the main view";

        const auto image = snapshot();
        EXPECT_EQ (image.getPixelAt (tip.getX(), tip.getY()), tolva::Palette::outline) << c.what << ": outline";
        // getBottom() is one past the last row, so this is the third row from the bottom, two
        // pixels in from the left: inside the outline and clear of the text.
        EXPECT_EQ (image.getPixelAt (tip.getX() + 2, tip.getBottom() - 3), tolva::Palette::surface)
            << c.what << ": background";

        // Its brightest ink is the palette's bright text.
        juce::Colour ink;
        // ink starts as the default colour, transparent black with a brightness of 0, so the first
        // lighter pixel replaces it and the brightest one in the tip remains.
        for (int y = tip.getY(); y < tip.getBottom(); ++y)
            for (int x = tip.getX(); x < tip.getRight(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getPerceivedBrightness() > ink.getPerceivedBrightness())
                    ink = p;
        // Thin glyph strokes are blended with the background and may not reach the full text
        // colour, hence the tolerance of 16 out of 255.
        EXPECT_LE (std::abs (ink.getRed() - tolva::Palette::textBright.getRed()), 16) << c.what;
        EXPECT_LE (std::abs (ink.getBlue() - tolva::Palette::textBright.getBlue()), 16) << c.what;

        // Hidden again so that the next case's visibility check can't pass on this tip.
        tooltips.hideTip();
    }
}

TEST_F (EditorShell, ClosingAndReopeningLeavesTheProcessorUntouched)
{
    set (*processor, "drive", 33.0f);
    processor->selectProgram (3);
    // Edited after the program was chosen, so the state to keep is "program 3 with a changed
    // drive". An editor that selected the program again on opening could lose this edit.
    set (*processor, "drive", 21.0f);
    const auto before = values (*processor);

    // Destroyed before the new one is made: assigning make_unique straight away would build the
    // second editor while the first still existed.
    editor.reset();
    editor = std::make_unique<TolvaAudioProcessorEditor> (*processor);
    editor.reset();

    const auto after = values (*processor);
    // Compares the 13 parameter values exactly, with no tolerance: opening and closing must not
    // even round a value.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (before.v[i], after.v[i]) << tolva::parameterIds[i];
    EXPECT_EQ (processor->currentProgram.load(), 3);
    EXPECT_EQ (processor->currentCompareSlot, 0);
    // The view went with its editor, so the fixture's pointer is cleared rather than left
    // dangling.
    view = nullptr;
}

//==============================================================================
// The window keeps its size: the instance's own, else the size last chosen in any instance.

namespace
{
using tolva::EditorSize;

/** The settings file of this test process, empty before and after each test. */
struct EditorSizeMemory : EditorFixture
{
    void SetUp() override
    {
        // Goes before the fixture's set-up, so that a size left in the file can't decide how an
        // editor made there opens.
        settingsFile().deleteFile();
        EditorFixture::SetUp();
    }

    void TearDown() override
    {
        // The fixture goes first: an editor destroyed with a size still waiting to be written
        // writes it then, and the file would come back after being deleted.
        EditorFixture::TearDown();
        settingsFile().deleteFile();
    }

    static juce::File settingsFile() { return tolva::UserFolders::settingsFile(); }

    // Makes a new UserSettings for each call, so the answer reflects what has been saved by now.
    // It is empty when no size is stored.
    static std::optional<EditorSize> lastChosen() { return tolva::UserSettings().getEditorSize(); }

    static void chooseInSettings (EditorSize size)
    {
        tolva::UserSettings settings;
        settings.setEditorSize (size);
        // A failure here returns from this helper only; the calling test carries on.
        ASSERT_TRUE (settings.save().wasOk());
    }

    /** A person's drag of the editor's corner by (dx, dy), in steps; `beforeRelease` runs before the button goes up. */
    static void dragCorner (TolvaAudioProcessorEditor& e, int dx, int dy, const std::function<void()>& beforeRelease = {})
    {
        juce::Component* corner = nullptr; // its mouse handlers are public as a Component's
        for (auto* child : e.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                corner = child;
        ASSERT_NE (corner, nullptr);

        const juce::Point<float> start (10.0f, 10.0f);
        // Builds an event in the corner's coordinates whose press position is fixed at start, so
        // the distance dragged is at - start. The last argument marks it as a drag once the
        // pointer has left start.
        const auto event = [&] (juce::Point<float> at)
        {
            const auto now = juce::Time::getCurrentTime();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, corner, corner, now,
                                     start, now, 1, at != start);
        };

        corner->mouseDown (event (start));
        // Each step gives the whole distance from the press, not an increment. With integer
        // division, a drag of (250, 160) passes (62, 40), (125, 80) and (187, 120) and ends at
        // exactly (250, 160).
        for (int step = 1; step <= 4; ++step)
            corner->mouseDrag (event (start + juce::Point<float> ((float) (dx * step / 4), (float) (dy * step / 4))));
        // By now the last drag has reached the full distance with the button still down, so the
        // callback sees the final size before the release is handled.
        if (beforeRelease != nullptr)
            beforeRelease();
        corner->mouseUp (event (start + juce::Point<float> ((float) dx, (float) dy)));
    }
};

/** Holds an editor as the hosts' wrappers do: the editor takes the window's size, within its limits. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor& e) : editor (e)
    {
        // Takes the editor's size before adding it. The resized() this triggers hands the editor
        // the size it already has, so being placed in the window changes nothing.
        setSize (e.getWidth(), e.getHeight());
        addAndMakeVisible (editor);
    }

    // The window doesn't own the editor and only detaches it.
    ~HostWindow() override { removeChildComponent (&editor); }

    // Goes through the constrained call, as a host's resize does, which is what sets it apart from
    // a plain setSize on the editor.
    void resized() override { editor.setBoundsConstrained (getLocalBounds()); }

    juce::AudioProcessorEditor& editor;
};
}

TEST_F (EditorSizeMemory, OpensAtTheInstancesSizeElseTheLastChosenElseTheDesignSize)
{
    struct Case { const char* settings; std::optional<EditorSize> own; EditorSize opens; const char* what; };
    // A null settings text means no file, and an empty own size means the instance has none. 1250
    // x 800 and 1500 x 960 are on the ratio. 3000 x 1920 is too, but exceeds the maximum width of
    // 2000, and an unusable stored size falls back to the design size instead of being clamped.
    const Case cases[] = {
        { nullptr, {}, { 1000, 640 }, "nothing chosen anywhere: the design size" },
        { "1250x800", {}, { 1250, 800 }, "a new instance: the size last chosen in any instance" },
        { "1250x800", EditorSize { 1500, 960 }, { 1500, 960 }, "an instance with a size of its own" },
        { "3000x1920", {}, { 1000, 640 }, "a last chosen size outside the limits" },
        { "1000x900", {}, { 1000, 640 }, "one off the ratio" },
        { "junk", {}, { 1000, 640 }, "junk" },
    };

    for (const auto& c : cases)
    {
        settingsFile().deleteFile();
        if (c.settings != nullptr)
        {
            settingsFile().getParentDirectory().createDirectory();
            // The XML is written by hand so that sizes the editor would not accept, and plain
            // junk, reach the code that reads it.
            settingsFile().replaceWithText (juce::String ("<TOLVASettings formatVersion=\"1\" editorSize=\"") + c.settings + "\"/>");
        }

        TolvaAudioProcessor instance;
        if (c.own)
            instance.setEditorSize (*c.own);

        {
            // The inner scope closes the editor before the checks below, so they cover closing as
            // well as opening.
            TolvaAudioProcessorEditor opened (instance);
            EXPECT_EQ (opened.getWidth(), c.opens.width) << c.what;
            EXPECT_EQ (opened.getHeight(), c.opens.height) << c.what;
        }

        EXPECT_EQ (instance.getEditorSize(), c.opens) << c.what << ": the instance keeps the size it opened at";
        EXPECT_EQ (settingsFile().existsAsFile(), c.settings != nullptr) << c.what << ": opening writes no settings";
    }
}

TEST_F (EditorSizeMemory, ACornerDragIsKeptWithTheInstanceAndForNewInstances)
{
    // 1000 + 250 by 640 + 160 is 1250 x 800, which is on the ratio, so the limits leave the
    // dragged size as it is.
    dragCorner (*editor, 250, 160, [this]
    {
        EXPECT_EQ (processor->getEditorSize(), (EditorSize { 1250, 800 })) << "kept with the instance at once";
        EXPECT_FALSE (settingsFile().exists()) << "no file is written while the corner moves";
    });

    EXPECT_EQ (editor->getWidth(), 1250);
    // Read without running the message loop, so the write has to happen during the release itself,
    // not on a timer.
    EXPECT_EQ (lastChosen(), (EditorSize { 1250, 800 })) << "written when the drag ends";

    // The same instance, reopened in this session, and after the project is saved and reopened.
    editor.reset();
    editor = std::make_unique<TolvaAudioProcessorEditor> (*processor);
    EXPECT_EQ (editor->getWidth(), 1250);

    TolvaAudioProcessor reopened;
    reopened.setStateInformation (save (*processor).getData(), (int) save (*processor).getSize());
    // A size that differs from the project's, so that the 1250 expected next can't have come from
    // the settings file.
    chooseInSettings ({ 2000, 1280 }); // another instance chose since
    EXPECT_EQ (TolvaAudioProcessorEditor (reopened).getWidth(), 1250) << "the project's own size wins";

    TolvaAudioProcessor fresh;
    EXPECT_EQ (TolvaAudioProcessorEditor (fresh).getWidth(), 2000) << "a new instance opens at the last chosen size";
}

TEST_F (EditorSizeMemory, TheHostWindowsSizeIsKeptOnceItHoldsStill)
{
    HostWindow window (*editor);
    EXPECT_FALSE (settingsFile().exists()) << "being put in a window is no resize";

    window.setSize (1500, 960);
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (processor->getEditorSize(), (EditorSize { 1500, 960 }));
    // A second resize before the message loop runs: the first size must not be the one that gets
    // written.
    window.setSize (1600, 1024);
    EXPECT_FALSE (settingsFile().exists()) << "not while the window is still moving";

    // Running the message loop lets the delayed write happen. The first size to appear must be the
    // latest, 1600 x 1024, not 1500 x 960.
    EXPECT_TRUE (runMessageLoopUntil ([] { return lastChosen().has_value(); }));
    EXPECT_EQ (lastChosen(), (EditorSize { 1600, 1024 }));

    // A window closed at once after a resize still leaves its size.
    window.setSize (1250, 800);
    // Detached before it is destroyed, as a host does. The message loop doesn't run in between, so
    // the pending size has to be written by the closing and not by the delay running out.
    window.removeChildComponent (editor.get());
    editor.reset();
    EXPECT_EQ (lastChosen(), (EditorSize { 1250, 800 }));
    EXPECT_EQ (processor->getEditorSize(), (EditorSize { 1250, 800 }));
}

TEST_F (EditorSizeMemory, ASizeSetInCodeIsNeverRemembered)
{
    // 16 / 25 is the inverse of the ratio 1.5625, so the heights are 384, 1280 and 800: valid
    // sizes that would be worth keeping had a person chosen them.
    for (const auto width : { 600, 2000, 1250 })
        editor->setSize (width, width * 16 / 25);

    // Twice the delay, so that a write wrongly scheduled by setSize would have happened by now.
    // Closing the editor next rules out a late write on destruction too.
    runMessageLoop (2 * TolvaAudioProcessorEditor::settingsDelayMs);
    editor.reset();

    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (processor->getEditorSize(), (EditorSize { 1000, 640 })) << "still the size it opened at";
}

// Writes the editor at three scales for a person to look at, into the folder pictureFolder() names;
// not part of the suite.
TEST_F (EditorShell, DISABLED_WritesSnapshots)
{
    // The DISABLED_ prefix makes GoogleTest skip this test unless disabled tests are asked for.
    const auto folder = tolva::test::pictureFolder();
    ASSERT_TRUE (folder.isDirectory());

    for (const auto windowWidth : { 600, 1000, 2000 })
    {
        editor->setSize (windowWidth, windowWidth * 640 / 1000);
        const auto image = snapshot();
        const auto file = folder.getChildFile ("tolva-editor-" + juce::String (windowWidth) + ".png");
        // A FileOutputStream appends to an existing file, so a picture from an earlier run has to
        // go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Close-ups of the scale-1 picture, each pixel drawn as a 4 x 4 block.
    editor->setSize (1000, 640);
    // The areas are in design pixels, which match the picture's pixels only at scale 1, hence the
    // size set just above.
    const std::pair<const char*, juce::Rectangle<int>> closeUps[] = {
        { "header", { 0, 0, 300, 90 } },    { "preset", { 350, 0, 300, 64 } },
        { "compare", { 720, 0, 280, 64 } }, { "oversampling", { 680, 340, 260, 60 } },
        { "titles", { 60, 390, 880, 40 } }, { "tooltip", { 100, 480, 400, 120 } },
    };
    // Shown before the snapshot, so that the "tooltip" close-up, which covers x 100 to 500 and y
    // 480 to 600, has a tip in it.
    editor->getTooltipWindow().displayTip ({ 131, 508 }, "Drive: gain into the saturation. Drag, Shift for fine, "
                                                         "double-click to reset.");
    const auto image = snapshot();
    for (const auto& [name, area] : closeUps)
    {
        juce::Image zoomed (juce::Image::ARGB, area.getWidth() * 4, area.getHeight() * 4, true);
        {
            // The Graphics object lives in a scope of its own, so that drawing is finished before
            // the image is written out.
            juce::Graphics g (zoomed);
            // Low quality picks the nearest pixel instead of blending neighbours, which keeps the
            // blocks' edges sharp.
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
