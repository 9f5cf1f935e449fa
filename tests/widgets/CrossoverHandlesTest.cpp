// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/CrossoverHandles.h"

#include "editor/Palette.h"
#include "processor/TolvaAudioProcessor.h"
#include "widgets/PixelVisualizer.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tolva::CrossoverHandles;
using tolva::PixelVisualizer;
using namespace tolva::test;

namespace
{
/** A visualizer as the editor shows it above the band strip, on SPECTRUM, painted once so its grid
    is laid out; its timer never runs on its own. */
struct HandlesRig
{
    // The mode is reached by clicking through the display, so it must be one that the clicks come
    // round to, or the loop never ends. The grid is laid out only by the paint at the end;
    // positions of handles mean nothing before it.
    explicit HandlesRig (int numBands, int mode = PixelVisualizer::Spectrum)
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        visualizer.stopTimer();
        // The setting holds an index, not a count: three bands are stored as 2.
        set ("bands", (float) (numBands - 1));

        while (visualizer.getMode() != mode)
            visualizer.mouseUp (mouseAt (visualizer, { 20.0f, 20.0f }));

        paint();
    }

    // Takes the value in the parameter's own unit and converts it to the 0 to 1 range that the
    // host call expects. The id must be one of the band parameters, as the result of the lookup is
    // used at once.
    void set (const char* id, float realValue)
    {
        auto* parameter = processor.bandParameters.find (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    float crossover (int index) const { return processor.bandParameters.getCrossover (index).get(); }

    // Sets the same size every time, so positions stay comparable between calls; the scale changes
    // only the resolution of the image.
    juce::Image paint (float scale = 1.0f)
    {
        visualizer.setSize (860, 144);
        return paintComponent (visualizer, scale);
    }

    // These three call the visualizer's own mouse callbacks, in its coordinates. The tests
    // therefore also cover how it shares events between the handles and its click to the next
    // mode.
    void press (juce::Point<float> at, juce::ModifierKeys mods = leftButton()) { visualizer.mouseDown (mouseAt (visualizer, at, mods)); }
    void dragTo (float x, float y = 70.0f) { visualizer.mouseDrag (mouseAt (visualizer, { x, y })); }
    void release (juce::Point<float> at) { visualizer.mouseUp (mouseAt (visualizer, at, juce::ModifierKeys())); }

    // The visualizer is built from the processor and the handles belong to the visualizer, so this
    // order of declaration has to stay.
    TolvaAudioProcessor processor;
    PixelVisualizer visualizer { processor };
    CrossoverHandles& handles { visualizer.getCrossoverHandles() };
};
}

TEST (CrossoverHandles, AMovedHandleKeepsTheOctaveRuleAndTheRange)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { int index; float frequency, lower, upper; int bands; float newLower, newUpper; const char* what; };
    // The octave rule by numbers: with the upper at 3000 Hz the lower may reach 3000 / 2 = 1500,
    // and with the lower at 200 Hz the upper may fall to 200 * 2 = 400. In the row with 5000
    // stored, the lower counts as 1500, so the upper's limit is 1500 * 2 = 3000 and a request for
    // 2000 ends there. The stored 5000 itself comes back unchanged.
    const Case cases[] = {
        { 0, 500.0f, 200.0f, 3000.0f, 2, 500.0f, 3000.0f, "two bands: the one handle goes where it is put" },
        { 0, 10.0f, 200.0f, 3000.0f, 2, 40.0f, 3000.0f, "no lower than 40 Hz" },
        { 0, 30000.0f, 200.0f, 3000.0f, 2, 16000.0f, 3000.0f, "no higher than 16 kHz, and with two bands no octave rule" },
        { 0, 2000.0f, 200.0f, 3000.0f, 3, 1500.0f, 3000.0f, "three bands: the lower stops an octave below the upper" },
        { 0, 10.0f, 200.0f, 3000.0f, 3, 40.0f, 3000.0f, "and at 40 Hz" },
        { 1, 300.0f, 200.0f, 3000.0f, 3, 200.0f, 400.0f, "the upper stops an octave above the lower" },
        { 1, 20000.0f, 200.0f, 3000.0f, 3, 200.0f, 16000.0f, "and at 16 kHz" },
        { 1, 2000.0f, 5000.0f, 3000.0f, 3, 5000.0f, 3000.0f, "the lower as it is heard (1.5 kHz), not as it is stored" },
        { 0, nan, 200.0f, 3000.0f, 3, 200.0f, 3000.0f, "no number: nothing moves" },
        { 1, 900.0f, 200.0f, 3000.0f, 2, 200.0f, 3000.0f, "two bands have no upper handle" },
    };

    for (const auto& c : cases)
    {
        // A pure calculation that needs no rig: it takes both stored crossovers and gives both
        // back, the lower first.
        const auto moved = CrossoverHandles::moved (c.index, c.frequency, c.lower, c.upper, c.bands);
        EXPECT_FLOAT_EQ (moved[0], c.newLower) << c.what;
        EXPECT_FLOAT_EQ (moved[1], c.newUpper) << c.what;
    }
}

TEST (CrossoverHandles, APressOnAHandleDragsItAsOneGestureAndIsNoClick)
{
    HandlesRig rig (3);
    auto& v = rig.visualizer;
    ASSERT_TRUE (v.showsCrossoverHandles());
    ASSERT_EQ (rig.handles.getNumHandles(), 2);
    // The spies are made after the rig, so the changes of its setup are not counted.
    ParameterSpy lowerSpy (rig.processor.bandParameters.getCrossover (0));
    ParameterSpy upperSpy (rig.processor.bandParameters.getCrossover (1));

    // The line sits at the crossover on the display's scale; a press 3 px beside it takes it without a jump.
    const auto x = rig.handles.getX (0);
    EXPECT_NEAR (v.frequencyAtX (x), 200.0f, 0.5f);
    rig.press ({ x + 3.0f, 70.0f });
    EXPECT_EQ (rig.handles.getDragged(), 0);
    rig.dragTo (x + 3.0f);
    EXPECT_NEAR (rig.crossover (0), 200.0f, 0.5f) << "the handle keeps its distance from the pointer";

    // The press was 3 px to the right of the line and that distance is kept, so a pointer at x +
    // 103 puts the handle at x + 100.
    rig.dragTo (x + 103.0f);
    EXPECT_NEAR (rig.crossover (0), v.frequencyAtX (x + 100.0f), 1.0f) << "it follows the pointer along the scale";
    EXPECT_NEAR (rig.handles.getX (0), x + 100.0f, 0.5f);

    // The upper crossover is at its 3 kHz default, so the lower stops at 1500 Hz however far right
    // the pointer goes.
    rig.dragTo (850.0f);
    EXPECT_FLOAT_EQ (rig.crossover (0), 1500.0f) << "past the other handle: stopped an octave below it";
    rig.dragTo (-50.0f);
    EXPECT_FLOAT_EQ (rig.crossover (0), 40.0f) << "past the left edge: 40 Hz";
    // The gesture ends only with this release, so the counts below must come after it.
    rig.release ({ -50.0f, 70.0f });

    EXPECT_EQ (v.getMode(), PixelVisualizer::Spectrum) << "a drag of a handle is no click on the display";
    EXPECT_EQ (rig.handles.getDragged(), -1);
    EXPECT_EQ (lowerSpy.gestureBegins, 1) << "the whole drag is one gesture";
    EXPECT_EQ (lowerSpy.gestureEnds, 1);
    // Three of the four drags ask for a new value: 100 px along, 1500 Hz and 40 Hz. The first one
    // asks for the value already set, so it may or may not add a change.
    EXPECT_GE (lowerSpy.valueChanges, 3);
    EXPECT_EQ (upperSpy.gestureBegins + upperSpy.valueChanges, 0) << "the other crossover stays";

    // Its tag takes a press too, and even a press that does not move it is no click.
    const auto tag = rig.handles.getTagBounds (1);
    rig.press (tag.getCentre());
    EXPECT_EQ (rig.handles.getDragged(), 1);
    rig.release (tag.getCentre());
    EXPECT_EQ (v.getMode(), PixelVisualizer::Spectrum);

    // A click away from the handles still moves to the next mode.
    rig.press ({ 20.0f, 70.0f });
    // The drag above left the lower handle at 40 Hz, near the left side, and x = 20 must still be
    // out of its reach.
    rig.release ({ 20.0f, 70.0f });
    EXPECT_EQ (v.getMode(), PixelVisualizer::Scope);
}

TEST (CrossoverHandles, TheyAreOnSpectrumOnlyAndOnlyWithBands)
{
    // `handles` is the number the band count gives, always one less than the bands, whatever the
    // mode. `shown` also needs SPECTRUM, which is why three bands on CURVE have two handles but
    // show none.
    struct Case { int bands, mode, handles; bool shown; const char* what; };
    const Case cases[] = {
        { 1, PixelVisualizer::Spectrum, 0, false, "one band: no crossover" },
        { 2, PixelVisualizer::Spectrum, 1, true, "two bands: one handle" },
        { 3, PixelVisualizer::Spectrum, 2, true, "three bands: two" },
        { 3, PixelVisualizer::Curve, 2, false, "not on CURVE" },
        { 2, PixelVisualizer::Scope, 1, false, "nor on SCOPE" },
    };

    for (const auto& c : cases)
    {
        // Each row gets its own rig, since a click changes the mode and a drag may change the
        // crossover.
        HandlesRig rig (c.bands, c.mode);
        EXPECT_EQ (rig.handles.getNumHandles(), c.handles) << c.what;
        EXPECT_EQ (rig.visualizer.showsCrossoverHandles(), c.shown) << c.what;

        // Where a handle would be: a press there drags only while the handles show.
        const auto x = rig.visualizer.xOfFrequency (200.0f);
        // The position comes from the frequency scale, not from a handle, so the press also makes
        // sense in rows without one. 200 Hz is the lower crossover's default, hence index 0 when
        // it is taken.
        rig.press ({ x, 70.0f });
        EXPECT_EQ (rig.handles.getDragged(), c.shown ? 0 : -1) << c.what;
        rig.release ({ x, 70.0f });
        // The three modes follow each other in a ring, so a click on the last one leads back to
        // the first.
        EXPECT_EQ (rig.visualizer.getMode(), c.shown ? c.mode : (c.mode + 1) % 3) << c.what << ": else a click as before";
    }
}

TEST (CrossoverHandles, LinesAndTagsAreDrawnOverTheSpectrumAtEveryScale)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        // The one-band display has no handles and serves as the background to compare with.
        HandlesRig plain (1), banded (3);
        const auto without = plain.paint (scale), with = banded.paint (scale);

        for (int i = 0; i < 2; ++i)
        {
            // The line: accent over the dark screen, half way down.
            const auto x = juce::roundToInt (std::floor (banded.handles.getX (i)) * scale);
            // The handle's x is rounded down before it is scaled, because the line starts on a
            // whole unscaled pixel. A handle at 250.7 is looked up in column 250 at scale 1 and in
            // column 500 at scale 2, not 501.
            const auto line = with.getPixelAt (x, juce::roundToInt (80.0f * scale));
            EXPECT_GT (line.getRed(), without.getPixelAt (x, juce::roundToInt (80.0f * scale)).getRed() + 40) << "line " << i;

            // The tag: its outline in the accent, its text lit.
            const auto tag = (banded.handles.getTagBounds (i) * scale).toNearestInt();
            int ink = 0;
            for (int y = tag.getY(); y < tag.getBottom(); ++y)
                for (int tx = tag.getX(); tx < tag.getRight(); ++tx)
                    ink += with.getPixelAt (tx, y).getBrightness() > 0.5f;
            // Only a lower bound on the bright pixels: enough to show that something is drawn in
            // the tag, without fixing the shape of its text.
            EXPECT_GT (ink, 20) << "tag " << i << " at scale " << scale;
        }
    }

    // With one band SPECTRUM is drawn as it always was: below the captions and inside the rounded
    // corners, the frame alone.
    HandlesRig one (1);
    // Painted at scale 1, so a pixel of the image and a pixel of the frame have the same
    // coordinates.
    const auto image = one.paint();
    const juce::Image::BitmapData frame (one.visualizer.getFrameImage(), juce::Image::BitmapData::readOnly);
    int differing = 0;
    // Leaves out the top 34 rows and 6 pixels at each of the other three edges of the 860 x 144
    // display.
    for (int y = 34; y < 138; ++y)
        for (int x = 6; x < 854; ++x)
            differing += image.getPixelAt (x, y) != frame.getPixelColour (x, y);
    // No tolerance here: a single pixel of a line or tag drawn with one band fails the test.
    EXPECT_EQ (differing, 0) << "pixels other than the frame's";
}

TEST (CrossoverHandles, ARightClickOnAHandleOffersItsValueMenuAndTypesItsFrequency)
{
    HandlesRig rig (2);
    auto& menu = rig.handles.getValueMenu (0);
    EXPECT_EQ (describeMenu (menu.createMenu()), juce::String::fromUTF8 ("Type a value\xe2\x80\xa6, Reset to default"));

    // The right press opens no drag and is no click.
    const auto tag = rig.handles.getTagBounds (0);
    rig.press (tag.getCentre(), rightButton());
    EXPECT_EQ (rig.handles.getDragged(), -1);
    rig.release (tag.getCentre());
    EXPECT_EQ (rig.visualizer.getMode(), PixelVisualizer::Spectrum);
    // Closes whatever popup the right press opened, so that none is left over for the steps and
    // tests that follow.
    juce::PopupMenu::dismissAllActiveMenus();

    menu.chooseMenuItem (tolva::ValueMenu::typeValueItem);
    auto* field = rig.handles.getValueField();
    // An assertion that stops the test, since the field is used through the pointer right after.
    ASSERT_NE (field, nullptr);
    // Being a child of the visualizer, the field has its bounds in the same coordinates as the
    // tag, so the two can be compared directly below.
    EXPECT_EQ (field->getParentComponent(), &rig.visualizer);
    EXPECT_TRUE (field->getBounds().toFloat().contains (tag.getCentre())) << "over the tag";
    EXPECT_TRUE (rig.visualizer.getLocalBounds().contains (field->getBounds())) << "inside the display";
    EXPECT_EQ (field->getText(), "200 Hz");

    ParameterSpy spy (rig.processor.bandParameters.getCrossover (0));
    // A number without a unit is taken as Hz.
    EXPECT_TRUE (menu.applyTypedText ("120"));
    EXPECT_FLOAT_EQ (rig.crossover (0), 120.0f);
    menu.chooseMenuItem (tolva::ValueMenu::resetItem);
    EXPECT_FLOAT_EQ (rig.crossover (0), 200.0f);
    // Typing a value and resetting it are one gesture each. The spy was made after the field
    // opened, so opening it is not part of the count.
    EXPECT_EQ (spy.gestureBegins, 2);
    // The field is a child of the rig's visualizer, so it is closed while the rig still exists.
    menu.closeValueField();
}

TEST (CrossoverHandles, AHandleIsLitWhileTheMouseIsOverIt)
{
    HandlesRig rig (2);
    auto& v = rig.visualizer;

    // Two bands give one handle, so the index is 0 on its line and -1 away from it. No button is
    // held: hovering is separate from dragging.
    v.mouseMove (mouseAt (v, { rig.handles.getX (0), 80.0f }));
    EXPECT_EQ (rig.handles.getHovered(), 0) << "lit while the mouse is over it";
    v.mouseMove (mouseAt (v, { 600.0f, 80.0f }));
    EXPECT_EQ (rig.handles.getHovered(), -1);
    v.mouseExit (mouseAt (v, { 900.0f, 80.0f }));
    EXPECT_EQ (rig.handles.getHovered(), -1);
}
