// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorFixture.h"
#include "processor/ChainTestSupport.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"
#include "support/PictureFolder.h"
#include "widgets/WidgetTestSupport.h"

#include <cmath>
#include <functional>

using namespace tolva::test;

namespace
{
// Tests the editor's band controls on a live processor and view: how they are drawn and placed,
// and that they agree with the band parameters. Settings go in through the parameters, as a loaded
// state would change them, or through the controls by simulated clicks, drags, menu choices and
// typed text. Results are read back from parameter values, component bounds, texts and rendered
// pictures. The display mode and the display's animation are stepped by hand, so a test that
// compares pictures sets the layout, then the mode, then settles the display before it takes one.
struct BandControls : EditorFixture
{
    tolva::BandParameters& bands() const { return processor->bandParameters; }

    /** Sets a band or stereo setting by its real value, as the state or the tool would. */
    void setBand (const char* id, float realValue) const
    {
        auto* parameter = bands().find (id);
        // A fatal assertion returns from this helper only, so after an unknown id the calling test
        // goes on with the setting unchanged.
        ASSERT_NE (parameter, nullptr) << id;
        // The parameter stores a 0 to 1 value, so the real value is converted first. Notifying is
        // what lets the editor follow the change as it would a host's.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    float bandValue (const char* id) const
    {
        // The result is used unchecked, so the id must be one that bandParameters knows.
        auto* parameter = bands().find (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    void setLayout (int numBands, bool midSide) const
    {
        // The parameter's real value is a choice index, one below the count: three bands are
        // stored as 2. The stereo choice below is 0 for L/R and 1 for M/S. The two are set one
        // after the other, so the editor passes through an intermediate layout when both change.
        setBand ("bands", (float) (numBands - 1));
        setBand ("stereo", midSide ? 1.0f : 0.0f);
    }

    tolva::BandStrip& strip() const { return controlAs<tolva::BandStrip> (bandStrip); }
    tolva::StereoPanel& stereo() const { return controlAs<tolva::StereoPanel> (stereoPanel); }
    tolva::PixelVisualizer& display() const { return controlAs<tolva::PixelVisualizer> (visualizer); }
    tolva::BandsButton& opener() const { return controlAs<tolva::BandsButton> (bandsButton); }

    void showMode (int mode) const
    {
        // The mode is changed as a user does it, by clicks on the display, until the wanted one
        // comes up. The loop ends only for a mode that such clicks reach, and does nothing when
        // the mode is already showing.
        while (display().getMode() != mode)
            display().mouseUp (mouseAt (display(), { 20.0f, 20.0f }));
    }

    /** Ticks the display until its cells hold still (no audio runs). */
    void settleDisplay() const
    {
        // The timer callback is called directly, so the animation advances without a message loop
        // and by the same number of steps on each run.
        for (int i = 0; i < 60; ++i)
            display().timerCallback();
    }

    /** A component's bounds in the view's design space. */
    juce::Rectangle<int> inView (juce::Component& c) const { return view->getLocalArea (&c, c.getLocalBounds()); }

    /** Every visible component in the view, at any depth, but the view itself. */
    std::vector<juce::Component*> visibleDescendants() const
    {
        std::vector<juce::Component*> found;
        // A std::function rather than auto, because the lambda has to call itself by name.
        std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
        {
            // A hidden child is skipped with everything below it. isVisible() is a component's own
            // flag, so children of a hidden parent may still report true and would otherwise be
            // collected.
            for (auto* child : parent.getChildren())
                if (child->isVisible())
                {
                    found.push_back (child);
                    collect (*child);
                }
        };
        collect (*view);
        return found;
    }

    juce::Image snapshotAt (int width) const
    {
        // Keeps the design's 1000 x 640 proportions, as 640 / 1000 is 16 / 25. Multiplying first
        // keeps the integer division exact for the widths used here: 1250 gives 800, 600 gives
        // 384.
        editor->setSize (width, width * 16 / 25);
        return snapshot();
    }
};

/** The pixels where two images of one size differ, and the smallest rectangle that holds them. */
struct Difference
{
    // Zero pixels and an empty area mean that the images are identical.
    int pixels = 0;
    juce::Rectangle<int> area;
};

// Walks the size of the first image, so both must have the same size for the count to mean
// anything.
Difference differenceOf (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                ++d.pixels;
                // The first differing pixel starts the area and later ones stretch it: pixels at
                // (3, 4) and (7, 5) give x 3, y 4, width 5, height 2.
                d.area = d.area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : d.area.getUnion ({ x, y, 1, 1 });
            }
    return d;
}
}

//==============================================================================
// One band

// With one band in L/R the editor is the editor as it was before there were bands, but for the BANDS
// menu: the view painted without any of the band controls differs from it only inside that menu's
// bounds, at every scale; and it is the same again after a trip through three bands in M/S.
TEST_F (BandControls, WithOneBandInLeftRightTheEditorIsDrawnAsBefore)
{
    EXPECT_EQ (control (visualizer).getBounds(), tolva::MainView::displayArea()) << "the display keeps its whole area";
    EXPECT_FALSE (control (bandStrip).isVisible());
    EXPECT_FALSE (control (stereoPanel).isVisible());

    for (const auto width : { 600, 1000, 1250, 2000 })
    {
        SCOPED_TRACE (width);
        // Both pictures below must show the same display cells, or the animation would count as a
        // difference outside the menu.
        settleDisplay();
        const auto withMenu = snapshotAt (width);

        // The strip and the panel are hidden already in this layout. Hiding them again makes the
        // second picture free of band controls whatever the layout did.
        for (const auto c : { bandsButton, bandStrip, stereoPanel })
            control (c).setVisible (false);
        const auto withoutAny = snapshot();
        // Only the menu is shown again, since the other two belong hidden with one band in L/R.
        control (bandsButton).setVisible (true);

        const auto scale = (float) width / 1000.0f;
        // Scaled bounds rarely fall on whole pixels, so they are rounded outwards and given one
        // pixel more for antialiased edges. At width 600 the menu's 352, 408, 80 x 18 becomes x
        // 211.2 to 259.2 and y 244.8 to 255.6, then 211 to 260 and 244 to 256, then 210 to 261 and
        // 243 to 257.
        const auto menuArea = (control (bandsButton).getBounds().toFloat() * scale).getSmallestIntegerContainer().expanded (1);
        const auto difference = differenceOf (withMenu, withoutAny);
        EXPECT_GT (difference.pixels, 50) << "the BANDS menu is drawn";
        EXPECT_TRUE (menuArea.contains (difference.area)) << "and nothing else differs: " << difference.area.toString();

        // Changes everything the band controls can alter in the picture, so that the return below
        // has something to undo.
        setLayout (3, true);
        showMode (tolva::PixelVisualizer::Spectrum);
        settleDisplay();
        const auto banded = snapshot();
        EXPECT_GT (differenceOf (banded, withMenu).pixels, 1000) << "three bands in M/S look different";

        setLayout (1, false);
        // The mode was changed by clicks and not by the layout, so it is put back separately.
        showMode (tolva::PixelVisualizer::Curve);
        settleDisplay();
        const auto back = differenceOf (snapshot(), withMenu);
        // Not one pixel may differ. This also leaves the editor in its starting state for the next
        // width.
        EXPECT_EQ (back.pixels, 0) << "back to one band in L/R, as it was: " << back.area.toString();
    }
}

//==============================================================================
// The BANDS menu

TEST_F (BandControls, TheBandsMenuSetsTheBandCountAndTheStereo)
{
    auto& menuButton = opener();
    EXPECT_EQ (menuButton.getText(), "BANDS 1");
    // In the description a star follows the ticked item and a dash stands for the separator.
    EXPECT_EQ (describeMenu (menuButton.createMenu()), "1 band *, 2 bands, 3 bands, -, L/R *, M/S");

    // The spies are created before the first choice, so their counts cover the whole list of
    // steps.
    ParameterSpy bandsSpy (bands().getBands()), stereoSpy (bands().getStereoParameter());

    struct Step { int item; int bands; bool midSide; const char* menu; const char* what; };
    // The steps run in order on one editor, each starting from what the last one left. Items 1 to
    // 3 are the band counts themselves, and 0 is the result of a menu closed without a choice.
    const Step steps[] = {
        { 3, 3, false, "1 band, 2 bands, 3 bands *, -, L/R *, M/S", "three bands" },
        { tolva::BandsButton::midSideItem, 3, true, "1 band, 2 bands, 3 bands *, -, L/R, M/S *", "M/S" },
        { 2, 2, true, "1 band, 2 bands *, 3 bands, -, L/R, M/S *", "two bands" },
        { 2, 2, true, "1 band, 2 bands *, 3 bands, -, L/R, M/S *", "the count it has: nothing changes" },
        { 0, 2, true, "1 band, 2 bands *, 3 bands, -, L/R, M/S *", "a dismissed menu" },
        { tolva::BandsButton::leftRightItem, 2, false, "1 band, 2 bands *, 3 bands, -, L/R *, M/S", "L/R" },
        { 1, 1, false, "1 band *, 2 bands, 3 bands, -, L/R *, M/S", "one band again" },
    };

    for (const auto& s : steps)
    {
        menuButton.chooseMenuItem (s.item);
        EXPECT_EQ (bands().getNumBands(), s.bands) << s.what;
        EXPECT_EQ (bands().getStereo() == tolva::BandParameters::Stereo::midSide, s.midSide) << s.what;
        EXPECT_EQ (describeMenu (menuButton.createMenu()), s.menu) << s.what;
        EXPECT_EQ (menuButton.getText(), "BANDS " + juce::String (s.bands)) << s.what;
    }

    // The three are 1 to 3, 3 to 2 and 2 to 1. Choosing 2 again and dismissing the menu must not
    // open a gesture, or the host would record a change that never happened.
    EXPECT_EQ (bandsSpy.gestureBegins, 3) << "each change is one gesture";
    EXPECT_EQ (bandsSpy.gestureEnds, 3);
    // One for M/S and one for L/R; changing the band count must not touch the stereo setting.
    EXPECT_EQ (stereoSpy.gestureBegins, 2);

    // In the AUTO switch's style: the same height on the same row, the same font, ending 8 px inside its section.
    EXPECT_EQ (control (bandsButton).getBounds(), juce::Rectangle<int> (352, 408, 80, 18));
    EXPECT_EQ (control (bandsButton).getHeight(), control (autoGainButton).getHeight());
    EXPECT_EQ (control (bandsButton).getY(), control (autoGainButton).getY());
    // Of the 80 px width, 10 and 9 px are kept free of text, which leaves 61 px.
    EXPECT_LE (tolva::makeFont (11.0f, 0.22f).getStringWidthFloat ("BANDS 3"), 80.0f - 10.0f - 9.0f) << "its text fits";
}

//==============================================================================
// Showing and hiding the band controls

TEST_F (BandControls, BandControlsShowOnlyWithBandsAndTheStereoOnesOnlyInMidSide)
{
    struct Case { int bands; bool midSide; bool strip; bool stereo; juce::Rectangle<int> display; const char* what; };
    // The numbers fit together: the strip costs the display 104 px of height (248 to 144), and the
    // stereo panel costs 124 px of width (860 to 736), which is its own 116 px and an 8 px gap, as
    // 70 + 736 + 8 = 814.
    const Case cases[] = {
        { 2, false, true, false, { 70, 92, 860, 144 }, "two bands: the strip under a lower display" },
        { 3, false, true, false, { 70, 92, 860, 144 }, "three bands" },
        { 3, true, true, true, { 70, 92, 736, 144 }, "three bands in M/S: the stereo panel on the right" },
        { 1, true, false, true, { 70, 92, 736, 248 }, "one band in M/S: Focus is reachable too" },
        { 2, true, true, true, { 70, 92, 736, 144 }, "two bands in M/S" },
        { 1, false, false, false, { 70, 92, 860, 248 }, "one band in L/R again: everything goes" },
    };

    // The cases share one editor, so the last one also proves that controls shown earlier go away
    // again.
    for (const auto& c : cases)
    {
        setLayout (c.bands, c.midSide);
        EXPECT_EQ (control (bandStrip).isVisible(), c.strip) << c.what;
        EXPECT_EQ (control (stereoPanel).isVisible(), c.stereo) << c.what;
        EXPECT_EQ (control (visualizer).getBounds(), c.display) << c.what;

        // The computed layout and the bounds really applied are both checked, so neither can drift
        // from the other.
        const auto layout = tolva::MainView::bandsLayout (c.bands, c.midSide);
        EXPECT_EQ (layout.visualizer, c.display) << c.what;
        if (c.strip)
        {
            EXPECT_EQ (control (bandStrip).getBounds(), layout.strip) << c.what;
            EXPECT_EQ (layout.strip.getBottom(), 340) << c.what << ": the strip ends where the display did";
        }
        if (c.stereo)
        {
            EXPECT_EQ (control (stereoPanel).getBounds(), juce::Rectangle<int> (814, 92, 116, 248)) << c.what;
        }

        // This reads each column's own flag, not whether it can be seen: with one band, column 0
        // still counts as visible although the strip around it is hidden.
        for (int band = 0; band < tolva::BandParameters::maxBands; ++band)
            EXPECT_EQ (strip().getColumn (band).isVisible(), band < c.bands) << c.what << ", band " << band + 1;
    }

    // A state that holds bands, as a project or the tool gives it, shows them at once.
    auto xml = xmlOf (save (*processor));
    // Stops here rather than writing through a null pointer below.
    ASSERT_NE (xml, nullptr);
    // The state holds the band count as text, "3", and not the choice index 2 that setLayout would
    // write. The last case left one band in L/R, so the controls start hidden.
    xml->setAttribute ("bands", "3");
    xml->setAttribute ("stereo", "M/S");
    load (*processor, blobOf (xml->toString()));
    EXPECT_TRUE (control (bandStrip).isVisible());
    EXPECT_TRUE (strip().getColumn (2).isVisible());
    EXPECT_TRUE (control (stereoPanel).isVisible());
}

// Every layout fits the 1000 x 640 design at every scale: nothing of the band controls leaves the
// window, overlaps another control, or has its text cut.
TEST_F (BandControls, EveryLayoutFitsTheDesignAtEveryScale)
{
    struct Layout { int bands; bool midSide; };
    const Layout layouts[] = { { 1, false }, { 2, false }, { 3, false }, { 1, true }, { 2, true }, { 3, true } };
    const juce::Rectangle<int> design (0, 0, tolva::MainView::designWidth, tolva::MainView::designHeight);

    for (const auto& l : layouts)
    {
        setLayout (l.bands, l.midSide);
        const juce::String what = juce::String (l.bands) + (l.midSide ? " bands, M/S" : " bands, L/R");

        for (const auto scale : { 0.6f, 1.0f, 1.25f, 2.0f })
        {
            editor->setSize (juce::roundToInt (1000.0f * scale), juce::roundToInt (640.0f * scale));
            // Fatal, because the measurements below mean nothing unless the view is really drawn
            // at this scale.
            ASSERT_FLOAT_EQ (view->getTransform().mat00, scale) << what;

            for (auto* c : visibleDescendants())
            {
                // Measured in floats in the editor's space, where the view's scale is applied. The
                // 0.01 px of slack below only absorbs rounding in that transform.
                const auto inWindow = editor->getLocalArea (c, c->getLocalBounds().toFloat());
                EXPECT_TRUE (editor->getLocalBounds().toFloat().expanded (0.01f).contains (inWindow))
                    << what << " at " << scale << ": " << c->getTitle() << " " << inWindow.toString();
            }
        }

        // In design space the new controls touch nothing else, and neither do their own parts.
        std::vector<juce::Component*> placed;
        // Collected anew for each layout, as the set of visible controls changes with it.
        for (int i = 0; i < numControls; ++i)
            if (control ((Control) i).isVisible())
                placed.push_back (&control ((Control) i));

        // getBounds() is relative to the parent, so this comparison relies on the controls lying
        // side by side in one view.
        for (const auto c : { bandsButton, bandStrip, stereoPanel })
            for (auto* other : placed)
                if (other != &control (c) && control (c).isVisible())
                {
                    EXPECT_FALSE (control (c).getBounds().intersects (other->getBounds())) << what << ": " << (int) c << " and " << other->getTitle();
                }

        const auto expectApart = [&] (juce::Component& parent)
        {
            for (auto* a : parent.getChildren())
                for (auto* b : parent.getChildren())
                    if (a < b && a->isVisible() && b->isVisible())
                    {
                        EXPECT_FALSE (a->getBounds().intersects (b->getBounds())) << what << ": " << a->getTitle() << " and " << b->getTitle();
                    }
        };

        expectApart (strip());
        expectApart (stereo());
        // With one band the loop does not run, since the strip is hidden and its columns have no
        // range to fit.
        for (int band = 0; l.bands > 1 && band < l.bands; ++band)
        {
            auto& column = strip().getColumn (band);
            expectApart (column);

            // The name and the range fit the name row; the longest model fits the box.
            const auto text = tolva::makeFont (11.0f, 0.34f).getStringWidthFloat (column.getName()) + 8.0f
                            + tolva::makeFont (10.0f, 0.06f).getStringWidthFloat (column.getRangeText());
            // The name, an 8 px gap and the range share one row, and 20 px of the column's width
            // must stay free.
            EXPECT_LE (text, (float) column.getWidth() - 20.0f) << what << ", band " << band + 1;
            EXPECT_LE (tolva::makeFont (11.5f, 0.12f).getStringWidthFloat ("Transistor"), (float) column.modelBox.getWidth() - 24.0f);
        }

        EXPECT_TRUE (design.contains (inView (control (visualizer))));
    }
}

//==============================================================================
// Every band and stereo setting: by the mouse, by a typed value, and reset

TEST_F (BandControls, EveryBandAndStereoSettingIsSetByMouseTypedValueAndReset)
{
    tolva::test::FakeHostContext host;
    editor->setHostContext (&host);
    setLayout (3, true);
    showMode (tolva::PixelVisualizer::Spectrum);
    snapshot(); // the display lays out its grid

    // Positive pixels drag upwards, which is towards a smaller y. The release is sent with no
    // buttons held, as a real one would be.
    const auto drag = [] (tolva::Knob& knob, float pixels)
    {
        const auto centre = knob.getDialBounds().getCentre();
        knob.mouseDown (mouseAt (knob, centre));
        knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -pixels)));
        knob.mouseUp (mouseAt (knob, centre.translated (0.0f, -pixels), juce::ModifierKeys()));
    };

    auto& handles = display().getCrossoverHandles();
    const auto dragHandle = [&] (int index, float pixels)
    {
        // The handle's position is read at each drag, because it moves with its crossover.
        const auto x = handles.getX (index);
        display().mouseDown (mouseAt (display(), { x, 80.0f }));
        display().mouseDrag (mouseAt (display(), { x + pixels, 80.0f }));
        display().mouseUp (mouseAt (display(), { x + pixels, 80.0f }, juce::ModifierKeys()));
    };

    auto& column = strip().getColumn (1);
    // A negative afterMouse means that only a change is expected: where a dragged crossover lands
    // depends on the display's frequency axis, so no exact value is given.
    struct Case { const char* id; std::function<void()> byMouse; float afterMouse; tolva::ValueMenu& menu; const char* typed; float afterTyping; };
    // The model box's item ids are one above the parameter's choices, so id 4 gives 3. The stereo
    // case begins in M/S, set by setLayout above, so that its click on the left part has something
    // to change.
    const Case cases[] = {
        { "band2Drive", [&] { drag (column.driveKnob, 55.0f); }, 12.0f, *column.driveKnob.getValueMenu(), "-7.5 dB", -7.5f },
        { "band2Mix", [&] { drag (column.mixKnob, -110.0f); }, 50.0f, *column.mixKnob.getValueMenu(), "25", 25.0f },
        { "band2Model", [&] { column.modelBox.setSelectedId (4, juce::sendNotificationSync); }, 3.0f, column.modelBox.getValueMenu(), "Tape", 2.0f },
        { "band2Saturate", [&] { click (column.saturateButton); }, 0.0f, *column.saturateButton.getValueMenu(), "on", 1.0f },
        { "band2Solo", [&] { click (column.soloButton); }, 1.0f, *column.soloButton.getValueMenu(), "off", 0.0f },
        { "stereo", [&] { stereo().stereoSelector.mouseDown (mouseAt (stereo().stereoSelector, { 20.0f, 13.0f })); }, 0.0f,
          *stereo().stereoSelector.getValueMenu(), "M/S", 1.0f },
        { "focus", [&] { drag (stereo().focusKnob, 55.0f); }, 50.0f, *stereo().focusKnob.getValueMenu(), "-30 %", -30.0f },
        { "crossover1", [&] { dragHandle (0, -200.0f); }, -1.0f, handles.getValueMenu (0), "90 Hz", 90.0f },
        { "crossover2", [&] { dragHandle (1, 100.0f); }, -1.0f, handles.getValueMenu (1), "5k", 5000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& parameter = *bands().find (c.id);
        // Taken in real units, so that it can be compared with bandValue and the typed values.
        const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
        // A new spy for each case, so the gesture counts start from zero.
        ParameterSpy spy (parameter);

        c.byMouse();
        if (c.afterMouse >= 0.0f)
            EXPECT_NEAR (bandValue (c.id), c.afterMouse, 0.05f) << "by the mouse";
        else
            EXPECT_NE (bandValue (c.id), defaultValue) << "by the mouse";
        // Checked before the menu is used, since typing and resetting may add gestures of their
        // own.
        EXPECT_EQ (spy.gestureBegins, 1) << "one gesture";

        EXPECT_EQ (describeMenu (c.menu.createMenu()), juce::String::fromUTF8 ("Type a value\xe2\x80\xa6, Reset to default"))
            << "the knobs' menu, without the host's entries";
        // The typed texts cover a unit, a bare number, a choice's name and a "k" suffix, where
        // "5k" must give 5000.
        EXPECT_TRUE (c.menu.applyTypedText (c.typed));
        EXPECT_NEAR (bandValue (c.id), c.afterTyping, 0.01f) << "by a typed value";

        // Also returns the setting to its default before the next case, so one crossover's drag
        // does not start from the other's typed value.
        c.menu.chooseMenuItem (tolva::ValueMenu::resetItem);
        EXPECT_NEAR (bandValue (c.id), defaultValue, 0.01f) << "reset to its default";
        // Covers the drag, the typed value and the reset together: each gesture opened must also
        // be closed.
        EXPECT_EQ (spy.gestureBegins, spy.gestureEnds);
    }

    EXPECT_TRUE (host.asked.empty()) << "the host was never asked about a band or stereo setting";
    // The host is a local of this test while the editor belongs to the fixture and outlives it, so
    // the pointer must be cleared first.
    editor->setHostContext (nullptr);
}

TEST_F (BandControls, SeveralBandsAreSoloedAndABandThatPassesCleanIsDimmed)
{
    setLayout (3, false);
    click (strip().getColumn (0).soloButton);
    click (strip().getColumn (2).soloButton);
    EXPECT_EQ (bandValue ("band1Solo"), 1.0f);
    EXPECT_EQ (bandValue ("band2Solo"), 0.0f);
    EXPECT_EQ (bandValue ("band3Solo"), 1.0f) << "two bands soloed at once";
    EXPECT_EQ (strip().getColumn (2).soloButton.findColour (juce::ToggleButton::tickColourId), tolva::Palette::warn);

    auto& column = strip().getColumn (1);
    // Bands 1 and 3 are soloed at this point, so this also shows that another band's solo does not
    // dim this one.
    EXPECT_FLOAT_EQ (column.driveKnob.getAlpha(), 1.0f);
    setBand ("band2Saturate", 0.0f);
    // The list needs its type spelled out, since the three pointers are of different classes.
    for (auto* c : std::initializer_list<juce::Component*> { &column.driveKnob, &column.mixKnob, &column.modelBox })
        EXPECT_LT (c->getAlpha(), 0.5f) << c->getTitle() << ": dimmed while the band passes clean";
    EXPECT_FLOAT_EQ (column.saturateButton.getAlpha(), 1.0f) << "but not its switch";
    // Switching the band on again must undo the dimming.
    setBand ("band2Saturate", 1.0f);
    EXPECT_FLOAT_EQ (column.mixKnob.getAlpha(), 1.0f);
}

// The selected band is the editor's: the strip lights it and CURVE draws its curve; it stays below
// the band count, and comes back when the bands do.
TEST_F (BandControls, TheSelectedBandIsLitAndShownByTheCurve)
{
    setLayout (3, false);
    // Gives the high band a model of its own, so that the curve's shape reveals which band is
    // drawn. Choice 5 of the parameter comes out as model 4 in the shape.
    setBand ("band3Model", 5.0f);
    EXPECT_EQ (strip().getSelectedBand(), 0);
    EXPECT_TRUE (strip().getColumn (0).isSelected());

    // Bands are counted from 0 here, so this is the third one.
    strip().selectBand (2);
    EXPECT_EQ (display().getSelectedBand(), 2);
    EXPECT_EQ (display().getCurveShape().model, 4) << "the high band's Fry";
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ (strip().getColumn (band).isSelected(), band == 2);

    // The band shown is limited to the highest there is: 2 becomes 1 with two bands. The return to
    // 2 below shows that the user's choice is kept and not overwritten by that limit.
    setLayout (2, false);
    EXPECT_EQ (display().getSelectedBand(), 1) << "two bands: the highest";
    EXPECT_TRUE (strip().getColumn (1).isSelected());
    setLayout (3, false);
    EXPECT_EQ (display().getSelectedBand(), 2) << "and back";

    // Names and ranges follow the count and the crossovers.
    setBand ("crossover1", 120.0f);
    EXPECT_EQ (strip().getColumn (0).getName(), "LOW");
    EXPECT_EQ (strip().getColumn (0).getRangeText(), "below 120 Hz");
    // The upper crossover has not been set in this test, so 3.00 kHz is where it starts.
    EXPECT_EQ (strip().getColumn (1).getRangeText(), juce::String::fromUTF8 ("120 Hz \xe2\x80\x93 3.00 kHz"));
    EXPECT_EQ (strip().getColumn (2).getRangeText(), "above 3.00 kHz");
    // The crossovers are now 120 and 150 Hz, less than an octave apart. The lower one is shown at
    // half the upper, 150 / 2 = 75 Hz, while its parameter keeps the 120 Hz that comes back below
    // with two bands.
    setBand ("crossover2", 150.0f);
    EXPECT_EQ (strip().getColumn (1).getRangeText(), juce::String::fromUTF8 ("75 Hz \xe2\x80\x93 150 Hz")) << "as heard: an octave apart";

    // A column of a band that is not there has no range (the strip keeps all three columns).
    setLayout (2, false);
    EXPECT_EQ (strip().getColumn (1).getRangeText(), "above 120 Hz") << "two bands: the lower crossover as set";
    EXPECT_EQ (strip().getColumn (2).getRangeText(), "");
    // With one band there is no crossover in use, so even the first column has no range.
    setLayout (1, false);
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ (strip().getColumn (band).getRangeText(), "") << band;
}

// Every band and stereo control, and every part of them that shows a tip, says what it does in the
// editor's own words.
TEST_F (BandControls, EveryBandControlHasItsTooltip)
{
    // Three bands in M/S is the layout that shows all the band controls at once.
    setLayout (3, true);

    // The walk covers the whole view, so components outside the strip are filtered out by their
    // parents, and parts that cannot carry a settable tip by the cast.
    for (auto* c : visibleDescendants())
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (c); client != nullptr && c->findParentComponentOfClass<tolva::BandStrip>() != nullptr)
        {
            const auto tip = client->getTooltip();
            EXPECT_TRUE (tip.endsWithChar ('.')) << tip;
            EXPECT_LE (tip.length(), 90) << tip;
            // A strip tip must start with some text, then a colon and a space, then the rest.
            EXPECT_TRUE (tip.upToFirstOccurrenceOf (": ", false, false).isNotEmpty() && tip.contains (": ")) << tip;
        }

    // These lie outside the strip, so the loop above passes them by. Their tips need no colon.
    for (auto* c : std::initializer_list<juce::TooltipClient*> { &stereo(), &stereo().stereoSelector, &stereo().focusKnob, &opener() })
    {
        const auto tip = c->getTooltip();
        EXPECT_TRUE (tip.endsWithChar ('.')) << tip;
        EXPECT_LE (tip.length(), 90) << tip;
    }

    EXPECT_TRUE (stereo().focusKnob.getTooltip().endsWith (" Drag, Shift for fine, double-click to reset."));
    EXPECT_TRUE (strip().getColumn (0).driveKnob.getTooltip().endsWith (" Drag, Shift for fine, double-click to reset."));
}

// Writes the editor with every band layout at four scales, for a person to look at, into the folder
// pictureFolder() names; not part of the suite.
TEST_F (BandControls, DISABLED_WritesPictures)
{
    const auto folder = pictureFolder();
    // Without an existing folder the test stops before anything is drawn.
    ASSERT_TRUE (folder.isDirectory());

    struct Layout { int bands; bool midSide; int mode; const char* name; };
    const Layout layouts[] = {
        { 1, false, 0, "1-lr" }, { 1, true, 0, "1-ms" }, { 2, false, 1, "2-lr" }, { 3, false, 1, "3-lr" }, { 3, true, 1, "3-ms" },
        { 2, true, 0, "2-ms-curve" },
    };

    for (const auto& l : layouts)
    {
        setLayout (l.bands, l.midSide);
        showMode (l.mode);
        settleDisplay();

        // The display is settled once for each layout, and the four widths then show the same
        // cells. Names come out like "bands-3-ms-1250.png".
        for (const auto width : { 600, 1000, 1250, 2000 })
            writePng (snapshotAt (width), folder.getChildFile ("bands-" + juce::String (l.name) + "-" + juce::String (width) + ".png"));
    }

    // Bypassed: the band controls are shaded with the display and the panel.
    set (*processor, "bypass", 1.0f);
    // The layout is still the last of the list, two bands in M/S, so both the strip and the stereo
    // panel are in this picture.
    writePng (snapshotAt (1000), folder.getChildFile ("bands-bypassed-1000.png"));
}
