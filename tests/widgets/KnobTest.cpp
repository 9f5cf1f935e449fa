// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Knob.h"

#include "editor/Palette.h"
#include "processor/BandParameters.h"
#include "processor/ChainTestSupport.h"
#include "processor/TolvaAudioProcessor.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using tolva::Knob;
using namespace tolva::test;

namespace
{
/** A Small knob bound to one parameter of a real processor, at the size the main view gives it. */
struct KnobOnParameter
{
    // The id must name a parameter that exists: getParameter gives a null pointer for an unknown
    // one, and it is dereferenced here without a check. The same id doubles as the knob's label.
    explicit KnobOnParameter (const char* id, Knob::Size size = Knob::Size::Small)
        : parameter (*processor.apvts.getParameter (id)),
          knob (parameter, id, size)
    {
        // The widths leave equal margins beside the dial: (80 - 58) / 2 = 11 px for Small and (116
        // - 92) / 2 = 12 px for Large, which GeometryOfBothSizes relies on. A Compact knob would
        // get the Large width here, so its test sets its own bounds.
        knob.setBounds (0, 0, size == Knob::Size::Small ? 80 : 116, Knob::getNaturalHeight (size));
    }

    // Takes the 0..1 position, not a value in the parameter's unit, and opens no gesture. Tests
    // that count events therefore call it before they attach their ParameterSpy, or it would show
    // up as a value change.
    void setNormalised (float v) { parameter.setValueNotifyingHost (v); }

    /** Presses at y0, drags through the given y positions, releases at the last. */
    void drag (float y0, std::initializer_list<float> ys, int extraFlags = 0)
    {
        // x stays at 40, the middle of a Small knob, so the press lands in the dial's column and
        // only y varies. The same flags go to the press and to each drag step; a test that changes
        // modifiers halfway has to send its events itself.
        knob.mouseDown (mouseAt (knob, { 40.0f, y0 }, leftButton (extraFlags)));
        auto y = y0;
        for (auto next : ys)
        {
            y = next;
            knob.mouseDrag (mouseAt (knob, { 40.0f, y }, leftButton (extraFlags)));
        }
        // A release carries no buttons, hence the empty modifiers. With an empty list of positions
        // it happens at y0, which makes the call a plain click.
        knob.mouseUp (mouseAt (knob, { 40.0f, y }, juce::ModifierKeys()));
    }

    // The order of these three members matters. The parameter reference is taken from the
    // processor and the knob is built on that reference, so they are initialised in this order and
    // destroyed in reverse, the knob going before the parameter it is bound to.
    TolvaAudioProcessor processor;
    juce::RangedAudioParameter& parameter;
    Knob knob;
};

juce::MouseWheelDetails wheel (float deltaY, bool smooth = false)
{
    // MouseWheelDetails gives its fields no defaults, so each one is set here; a field left out
    // would hold an indeterminate value and the step could differ from run to run.
    juce::MouseWheelDetails w;
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    w.isReversed = false;
    w.isSmooth = smooth;
    w.isInertial = false;
    return w;
}
}

TEST (Knob, GeometryOfBothSizes)
{
    EXPECT_EQ (Knob::getDialDiameter (Knob::Size::Large), 92);
    EXPECT_EQ (Knob::getDialDiameter (Knob::Size::Small), 58);
    EXPECT_EQ (Knob::getNaturalHeight (Knob::Size::Large), 136);
    EXPECT_EQ (Knob::getNaturalHeight (Knob::Size::Small), 102);

    KnobOnParameter small ("crunch");
    // The dial starts 22 px down and ends at 22 + 58 = 80, which leaves 22 px of the 102 for the
    // value text. Large keeps the same 22 px above and below: 22 + 92 + 22 = 136.
    EXPECT_EQ (small.knob.getDialBounds(), juce::Rectangle<float> (11.0f, 22.0f, 58.0f, 58.0f));
    KnobOnParameter large ("drive", Knob::Size::Large);
    EXPECT_EQ (large.knob.getDialBounds(), juce::Rectangle<float> (12.0f, 22.0f, 92.0f, 92.0f));
}

TEST (Knob, FollowsTheParameter)
{
    KnobOnParameter k ("heat");
    EXPECT_FLOAT_EQ (k.knob.getValue(), 0.4f) << "starts at the parameter's value (40 %)";
    // No messages are served between this change and the check below, so the knob's value has to
    // be up to date as soon as the call returns.
    k.setNormalised (0.75f);
    EXPECT_FLOAT_EQ (k.knob.getValue(), 0.75f) << "automation moves the dial";
}

TEST (Knob, VerticalDragSweepsTheRange)
{
    // A press at y = 200, then two drag events.
    struct Case { float y1, y2; int flags; float expected; const char* what; };
    // The coarse rate is 220 px for the full range, the fine rate 1400 px: 110 / 220 = 0.5 and 140
    // / 1400 = 0.1. In the third row 400 px of upward travel would come to about 1.8. Because the
    // running value is clamped at 1 on each event, the 11 px back count from there and give 0.95;
    // without the clamp the dial would stick at the top until the excess was undone.
    const Case cases[] = {
        { 150.0f, 90.0f, 0, 0.5f, "110 px up, in two steps, is half the range" },
        { 130.0f, 60.0f, juce::ModifierKeys::shiftModifier, 0.1f, "Shift: 140 px up is a tenth of the range" },
        { -200.0f, -189.0f, 0, 1.0f - 11.0f / 220.0f, "past the top the drag value stays clamped: 11 px back responds at once" },
        { 300.0f, 310.0f, 0, 0.0f, "dragging down from the minimum stays at the minimum" },
    };

    for (const auto& c : cases)
    {
        // Each case gets a new processor, so no value carries over from the row before. The
        // expected numbers assume a start at exactly 0, which the assertion checks before the
        // drag.
        KnobOnParameter k ("crunch");
        ASSERT_FLOAT_EQ (k.parameter.getValue(), 0.0f);
        k.drag (200.0f, { c.y1, c.y2 }, c.flags);
        EXPECT_NEAR (k.parameter.getValue(), c.expected, 1e-3f) << c.what;
    }
}

TEST (Knob, ShiftSwitchesToFineFromTheNextDragEvent)
{
    KnobOnParameter k ("crunch");
    // The press is at y = 300 to leave room for 272 px of upward travel in three legs: 110 coarse,
    // 140 fine, 22 coarse.
    k.knob.mouseDown (mouseAt (k.knob, { 40.0f, 300.0f }));
    k.knob.mouseDrag (mouseAt (k.knob, { 40.0f, 190.0f }));
    EXPECT_NEAR (k.parameter.getValue(), 0.5f, 1e-3f);
    // The rate applies to the distance since the previous event, not since the press. Measured
    // from the press, the 250 px would give 250 / 1400 = 0.18 and the dial would jump back from
    // 0.5 as soon as Shift went down.
    k.knob.mouseDrag (mouseAt (k.knob, { 40.0f, 50.0f }, leftButton (juce::ModifierKeys::shiftModifier)));
    EXPECT_NEAR (k.parameter.getValue(), 0.6f, 1e-3f) << "140 px at the fine rate adds a tenth";
    // 22 px up at the coarse rate is 22 / 220 = 0.1 on top of 0.6. The 210 px to the right must
    // add nothing.
    k.knob.mouseDrag (mouseAt (k.knob, { 250.0f, 28.0f }));
    EXPECT_NEAR (k.parameter.getValue(), 0.7f, 1e-3f) << "back to the coarse rate; sideways travel is ignored";
    k.knob.mouseUp (mouseAt (k.knob, { 250.0f, 28.0f }, juce::ModifierKeys()));
}

TEST (Knob, OneDragIsOneGesture)
{
    KnobOnParameter k ("crunch");
    ParameterSpy spy (k.parameter);

    // The gesture opens on the press, before any movement, so a host sees its beginning ahead of
    // the first value change.
    k.knob.mouseDown (mouseAt (k.knob, { 40.0f, 200.0f }));
    EXPECT_TRUE (k.knob.isDragging());
    EXPECT_EQ (spy.gestureBegins, 1) << "the press opens the gesture";
    k.knob.mouseDrag (mouseAt (k.knob, { 40.0f, 180.0f }));
    k.knob.mouseDrag (mouseAt (k.knob, { 40.0f, 160.0f }));
    // One change for each of the two drag events: the press itself sets no value.
    EXPECT_EQ (spy.valueChanges, 2);
    EXPECT_EQ (spy.gestureEnds, 0) << "drag steps are part of the open gesture";
    k.knob.mouseUp (mouseAt (k.knob, { 40.0f, 160.0f }, juce::ModifierKeys()));
    EXPECT_FALSE (k.knob.isDragging());
    EXPECT_EQ (spy.gestureBegins, 1);
    EXPECT_EQ (spy.gestureEnds, 1);
}

TEST (Knob, RightButtonOpensTheMenuAndNeverDrags)
{
    KnobOnParameter k ("crunch");
    ParameterSpy spy (k.parameter);

    // With the left button these 40 px upwards would add 40 / 220 = 0.18, so an unchanged value
    // shows that the right button was kept out of the drag path on the press and on the drag event
    // alike.
    k.knob.mouseDown (mouseAt (k.knob, { 40.0f, 50.0f }, rightButton()));
    k.knob.mouseDrag (mouseAt (k.knob, { 40.0f, 10.0f }, rightButton()));
    k.knob.mouseUp (mouseAt (k.knob, { 40.0f, 10.0f }, juce::ModifierKeys()));

    EXPECT_FALSE (k.knob.isDragging());
    // The counts do not go below zero, so a sum of 0 proves that each of the three is 0.
    EXPECT_EQ (spy.gestureBegins + spy.gestureEnds + spy.valueChanges, 0);
    EXPECT_FLOAT_EQ (k.parameter.getValue(), 0.0f);
    EXPECT_NE (findOpenMenu(), nullptr) << "the knob's menu";

    // Open menus are global to the process rather than owned by this fixture. Left open, this one
    // could be found by a later test's findOpenMenu.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_EQ (k.parameter.getValue(), 0.0f) << "dismissing it changes nothing";
}

TEST (Knob, WheelStepsAreCompleteGestures)
{
    struct Case { float deltaY; bool smooth; int flags; float expected; const char* what; };
    // The step is deltaY x 0.5 x 0.1, times 1.5 for a wheel that is not smooth. Shift puts 0.08 in
    // place of 0.5 and keeps the other factors: 0.08 x 0.1 x 1.5 = 0.012. A negative deltaY turns
    // the dial down.
    const Case cases[] = {
        { 1.0f, false, 0, 0.5f + 0.075f, "a notched wheel step: 0.5 x 0.1 x 1.5" },
        { 1.0f, true, 0, 0.5f + 0.05f, "a smooth wheel has no 1.5 factor" },
        { -1.0f, false, juce::ModifierKeys::shiftModifier, 0.5f - 0.012f, "Shift: the fine step 0.08, downwards" },
    };

    for (const auto& c : cases)
    {
        KnobOnParameter k ("heat");
        // The middle of the range leaves room for a step in either direction, so clamping cannot
        // hide a wrong step size. It is set ahead of the spy to keep it out of the counts.
        k.setNormalised (0.5f);
        ParameterSpy spy (k.parameter);
        k.knob.mouseWheelMove (mouseAt (k.knob, { 40.0f, 50.0f }, juce::ModifierKeys (c.flags)), wheel (c.deltaY, c.smooth));
        EXPECT_NEAR (k.parameter.getValue(), c.expected, 1e-4f) << c.what;
        EXPECT_EQ (spy.gestureBegins, 1) << c.what;
        EXPECT_EQ (spy.gestureEnds, 1) << c.what;
    }
}

TEST (Knob, WheelDuringADragIsIgnored)
{
    KnobOnParameter k ("heat");
    k.knob.mouseDown (mouseAt (k.knob, { 40.0f, 50.0f }));
    // A press without movement already counts as a drag. Were this notch applied, the value would
    // go from 0.4 to 0.475, and a second gesture would have to open inside the one the press
    // began.
    k.knob.mouseWheelMove (mouseAt (k.knob, { 40.0f, 50.0f }), wheel (1.0f));
    EXPECT_FLOAT_EQ (k.parameter.getValue(), 0.4f);
    k.knob.mouseUp (mouseAt (k.knob, { 40.0f, 50.0f }, juce::ModifierKeys()));
}

TEST (Knob, DoubleClickResetsToTheDefault)
{
    KnobOnParameter k ("drive", Knob::Size::Large);
    k.setNormalised (0.9f);
    ParameterSpy spy (k.parameter);

    // The double-click arrives here without a press before it, so no gesture is open and the reset
    // has to begin and end its own. The next test covers the case where one is already open.
    k.knob.mouseDoubleClick (mouseAt (k.knob, { 58.0f, 60.0f }, leftButton(), 2));

    EXPECT_FLOAT_EQ (k.parameter.getValue(), k.parameter.getDefaultValue());
    EXPECT_NEAR (k.parameter.convertFrom0to1 (k.parameter.getValue()), 12.0f, 1e-4f);
    EXPECT_EQ (spy.gestureBegins, 1);
    EXPECT_EQ (spy.gestureEnds, 1);
}

// What the framework really sends for a double-click: the second press opens a drag, then the
// double-click arrives inside it. The reset must join that gesture, never nest one of its own.
TEST (Knob, DoubleClickInsideTheSecondPressMakesOneGestureAtATime)
{
    KnobOnParameter k ("drive", Knob::Size::Large);
    k.setNormalised (0.9f);
    ParameterSpy spy (k.parameter);

    const auto at = juce::Point<float> { 58.0f, 60.0f };
    // The first click is a complete gesture of its own, even though it moves nothing. That is why
    // the final counts are 2 and 2.
    k.knob.mouseDown (mouseAt (k.knob, at, leftButton()));
    k.knob.mouseUp (mouseAt (k.knob, at, juce::ModifierKeys()));
    k.knob.mouseDown (mouseAt (k.knob, at, leftButton(), 2));
    k.knob.mouseDoubleClick (mouseAt (k.knob, at, leftButton(), 2));
    // At this point two presses and one release have been sent: 2 begins - 1 end = 1. A reset that
    // opened its own gesture and closed it again would leave the same difference, so the totals of
    // 2 at the end are what rule that out.
    EXPECT_EQ (spy.gestureBegins - spy.gestureEnds, 1) << "only the drag's gesture is open";
    k.knob.mouseUp (mouseAt (k.knob, at, juce::ModifierKeys()));

    EXPECT_FLOAT_EQ (k.parameter.getValue(), k.parameter.getDefaultValue());
    EXPECT_EQ (spy.gestureBegins, 2);
    EXPECT_EQ (spy.gestureEnds, 2);
}

TEST (Knob, ArcStartsAtTheValueZero)
{
    // Which points of the ring carry the accent arc, on a Small dial (centre (40, 51), ring radius
    // 27), by angle in degrees clockwise from the top; the dial sweeps -135 ... +135.
    constexpr float left = -90.0f, top = 0.0f, right = 90.0f;
    // `value` is the normalised position, and `where` the angle at which the ring is sampled. The
    // dial's angle for a value is -135 + 270 x value: output at 12 / 36 points to -45 degrees and
    // at 30 / 36 to +90, so a sample at 67.5 lies halfway along the boost arc from +45.
    struct Case { const char* id; float value; float where; bool arc; const char* what; };
    const Case cases[] = {
        { "bias", 0.5f, top, false, "a bipolar knob at its centre draws no arc" },
        { "bias", 0.5f, left, false, "...on either side" },
        { "bias", 0.5f, right, false, "...on either side" },
        { "bias", 1.0f, right, true, "bipolar at the maximum: arc from the top to the right" },
        { "bias", 1.0f, left, false, "...and nothing on the left" },
        { "bias", 0.0f, -45.0f, true, "bias at the minimum: arc from the top to the left" },
        { "tone", 0.0f, left, true, "bipolar at the minimum: arc from the top to the left" },
        { "tone", 0.0f, right, false, "...and nothing on the right" },
        { "tone", 0.5f, top, false, "tone at 0 dB: no arc" },
        { "tone", 0.75f, 45.0f, true, "tone at +3 dB: arc from the top to 1:30" },
        { "tone", 0.75f, -20.0f, false, "...and nothing left of the top" },
        // Output runs -24 ... +12 dB, so 0 dB sits at two thirds of the travel, at +45 degrees.
        { "output", 24.0f / 36.0f, top, false, "output at 0 dB draws no arc: not over the top" },
        { "output", 24.0f / 36.0f, 30.0f, false, "...nor beside 0 dB" },
        { "output", 24.0f / 36.0f, 60.0f, false, "...on either side" },
        { "output", 12.0f / 36.0f, top, true, "output at -12 dB: a cut, its arc runs back over the top" },
        { "output", 12.0f / 36.0f, -30.0f, true, "...to -45 degrees" },
        { "output", 12.0f / 36.0f, 70.0f, false, "...and nothing beyond 0 dB" },
        { "output", 30.0f / 36.0f, 67.5f, true, "output at +6 dB: a boost, arc from 0 dB towards the right" },
        { "output", 30.0f / 36.0f, top, false, "...and nothing over the top" },
        { "crunch", 0.0f, left, false, "a unipolar knob at its minimum draws no arc" },
        { "crunch", 0.5f, left, true, "a unipolar arc starts at 7:30 and passes 9 o'clock" },
        { "crunch", 0.5f, right, false, "...and stops at the top" },
    };

    for (const auto& c : cases)
    {
        KnobOnParameter k (c.id);
        k.setNormalised (c.value);

        // The reddest of the 3 x 3 pixels around the ring's centre line at that angle, so a
        // diagonal stroke, spread over its neighbours by anti-aliasing, still counts in full.
        const auto image = paintComponent (k.knob);
        // Angles run clockwise from the top while y grows downwards, so x takes the sine and y
        // subtracts the cosine. For -90 degrees that gives (13, 51), the left end of the ring; for
        // 0 degrees (40, 24), its top.
        const auto radians = juce::degreesToRadians (c.where);
        const auto x = (int) std::floor (40.0f + 27.0f * std::sin (radians));
        const auto y = (int) std::floor (51.0f - 27.0f * std::cos (radians));

        // Red tells arc and track apart because the two are far from each other in that channel:
        // 0xc9 is 201, and two thirds of it is 134 before anything beneath shows through, against
        // 42 for the track. The limit 0x60 = 96 lies between them.
        auto reddest = image.getPixelAt (x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (const auto p = image.getPixelAt (x + dx, y + dy); p.getRed() > reddest.getRed())
                    reddest = p;

        // The arc is accent (red 0xc9 at two thirds opacity); the bare track is divider (red 0x2a).
        EXPECT_EQ (reddest.getRed() > 0x60, c.arc) << c.what << " (pixel " << reddest.toDisplayString (true)
                                                   << " around " << x << ", " << y << ")";
    }

    // Bipolar means that the range has zero inside it, not that zero is in the middle: output
    // counts although its range is lopsided, while drive starts at 0 dB. Each temporary fixture
    // lives until the end of its full expression, long enough for the call on its knob.
    EXPECT_TRUE (KnobOnParameter ("bias").knob.isBipolar());
    EXPECT_TRUE (KnobOnParameter ("output").knob.isBipolar());
    EXPECT_FALSE (KnobOnParameter ("drive").knob.isBipolar());
    EXPECT_FALSE (KnobOnParameter ("lowCut").knob.isBipolar());

    // The origin is the normalised position of zero, here 24 / 36 = 2/3 for output. It is 0 for a
    // knob that is not bipolar, so that arc starts at the minimum.
    EXPECT_FLOAT_EQ (KnobOnParameter ("tone").knob.getArcOrigin(), 0.5f);
    EXPECT_FLOAT_EQ (KnobOnParameter ("output").knob.getArcOrigin(), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (KnobOnParameter ("drive").knob.getArcOrigin(), 0.0f);
}

TEST (Knob, OverlappingNeighboursKeepTheirOwnDials)
{
    // The SHAPE pair of the main view: their bounds overlap by 9 px, but every point of either
    // dial's column must reach that dial's knob, whichever of the two lies on top.
    for (const bool biasOnTop : { true, false })
    {
        TolvaAudioProcessor processor;
        Knob crunch (*processor.apvts.getParameter ("crunch"), "Crunch", Knob::Size::Small);
        Knob bias (*processor.apvts.getParameter ("bias"), "Bias", Knob::Size::Small);
        juce::Component parent;
        parent.setBounds (0, 0, 1000, 640);
        // A component starts out invisible, and getComponentAt finds nothing in an invisible
        // parent, so without this line the lookups below would return null.
        parent.setVisible (true);
        // The child added last lies on top, so the order of these two calls is what biasOnTop
        // selects. The parent does not own the knobs; they are locals of the loop body.
        parent.addAndMakeVisible (biasOnTop ? crunch : bias);
        parent.addAndMakeVisible (biasOnTop ? bias : crunch);
        // Crunch covers x = 446 to 526 and bias 517 to 597, hence the 9 px they share. Their dials
        // cover 457 to 515 and 528 to 586, so the shared strip lies in the gap between the dials.
        crunch.setBounds (446, 457, 80, 102);
        bias.setBounds (517, 457, 80, 102);

        for (auto* knob : { &crunch, &bias })
        {
            // getDialBounds is in the knob's own coordinates; adding the knob's position turns it
            // into the parent's, which getComponentAt expects.
            const auto dial = knob->getDialBounds().toNearestInt() + knob->getPosition();
            // The right edge is exclusive, so x stops at the last pixel column of the dial. The y
            // values run from 2 px below the knob's top to 2 px above its bottom, so the label and
            // the value text over and under the dial are covered as well.
            for (int x = dial.getX(); x < dial.getRight(); ++x)
                for (const int y : { 457 + 2, dial.getY(), dial.getCentreY(), dial.getBottom() - 1, 457 + 100 })
                    ASSERT_EQ (parent.getComponentAt (x, y), knob)
                        << "at (" << x << ", " << y << ") with " << (biasOnTop ? "bias" : "crunch") << " on top";
        }

        // In the overlap, a point beside only one knob's dial column goes to that knob, even
        // when the other lies on top; outside both columns the parent gets the click.
        EXPECT_EQ (parent.getComponentAt (518, 470), &crunch) << "3 px past crunch's dial, under bias";
        // 525 is 8 px into bias but 79 px into crunch. The part that takes the mouse is narrower
        // than the bounds: x = 8 hits and x = 79 misses, which lets the click through to the knob
        // beneath.
        EXPECT_EQ (parent.getComponentAt (525, 540), &bias) << "3 px before bias's dial, under crunch";
        // 1 px inside crunch's left edge is too far from its dial to count as a hit, and no other
        // knob lies there.
        EXPECT_EQ (parent.getComponentAt (446 + 1, 500), &parent);
    }
}

TEST (Knob, DragOnEitherOverlappingDialMovesThatKnob)
{
    // The columns of the two dials nearest to each other, routed as the framework routes a click.
    TolvaAudioProcessor processor;
    auto& crunchParameter = *processor.apvts.getParameter ("crunch");
    auto& biasParameter = *processor.apvts.getParameter ("bias");
    Knob crunch (crunchParameter, "Crunch", Knob::Size::Small);
    Knob bias (biasParameter, "Bias", Knob::Size::Small);
    juce::Component parent;
    parent.setBounds (0, 0, 1000, 640);
    parent.setVisible (true);
    parent.addAndMakeVisible (crunch);
    parent.addAndMakeVisible (bias);
    crunch.setBounds (446, 457, 80, 102);
    bias.setBounds (517, 457, 80, 102);

    struct Case { juce::Point<int> point; Knob* knob; juce::RangedAudioParameter* parameter; const char* what; };
    // A dial 58 px wide has columns 0 to 57, so 11 + 57 is crunch's last one, at x = 514, and 11
    // is bias's first, at x = 528. 51 is the height of the dial's centre, 22 + 29.
    const Case cases[] = {
        { { 446 + 11 + 57, 457 + 51 }, &crunch, &crunchParameter, "the right-most column of crunch's dial" },
        { { 517 + 11, 457 + 51 }, &bias, &biasParameter, "the left-most column of bias's dial" },
    };

    for (const auto& c : cases)
    {
        auto& parameter = *c.parameter;
        // The two parameters need not start at the same value, so the check is on the change from
        // here and not on a fixed result.
        const auto before = parameter.getValue();
        auto* target = parent.getComponentAt (c.point);
        // This has to stop the test on failure: the lines below dereference the component that was
        // found.
        ASSERT_EQ (target, c.knob) << c.what;

        // Mouse events carry positions relative to the component that receives them. They are then
        // sent to the component the lookup returned, not to the knob named in the case, so the
        // lookup decides which parameter moves.
        const auto local = target->getLocalPoint (&parent, c.point).toFloat();
        target->mouseDown (mouseAt (*target, local));
        // 22 px up at the coarse rate: 22 / 220 = 0.1.
        target->mouseDrag (mouseAt (*target, local.translated (0.0f, -22.0f)));
        target->mouseUp (mouseAt (*target, local.translated (0.0f, -22.0f), juce::ModifierKeys()));
        EXPECT_NEAR (parameter.getValue(), before + 0.1f, 1e-3f) << c.what;
    }
}

//==============================================================================
// Typing a value

namespace
{
/** Opens the knob's value field, types `text` over the value shown and presses `key`. */
void typeInto (Knob& knob, const juce::String& text, int key = juce::KeyPress::returnKey)
{
    knob.openValueField();
    auto* field = knob.getValueField();
    // A failed assertion leaves this helper but not the test that called it, so the caller's own
    // checks still run afterwards.
    ASSERT_NE (field, nullptr);
    field->setText (text, true);
    // The key handler may leave the field in place until messages are served, so the wait below
    // asks the knob for its field again instead of touching `field`, which may be gone by then.
    field->keyPressed (juce::KeyPress (key));
    EXPECT_TRUE (serveMessagesUntil ([&] { return knob.getValueField() == nullptr; })) << "the key closes the field";
}
}

TEST (Knob, TypedTextIsReadAsTheToolReadsItAndLimitedToTheRange)
{
    struct Case { const char* id; const char* text; float expected; const char* what; };
    // Expected values are in the parameter's unit. A new row needs a result unlike the parameter's
    // default, because a value the knob already has opens no gesture and the counts below would be
    // 0.
    const Case cases[] = {
        { "drive", "24", 24.0f, "a plain number, in the parameter's unit" },
        { "drive", "60", 48.0f, "above the range: limited to the top, as a host limits it" },
        { "drive", "-3", 0.0f, "below the range: limited to the bottom" },
        { "output", "-3 dB", -3.0f, "the unit after a space" },
        { "output", "-3dB", -3.0f, "the unit without a space" },
        { "output", "+7.5", 7.5f, "a plus sign" },
        { "tone", "2.344", 2.34f, "snapped to the parameter's steps of 0.01" },
        { "highCut", "2.5k", 2500.0f, "thousands with a k" },
        { "highCut", "2.5 kHz", 2500.0f, "kilohertz" },
        { "highCut", "800 Hz", 2000.0f, "a frequency below the range" },
        { "lowCut", "800 Hz", 500.0f, "a frequency above the range" },
        { "lowCut", "90", 90.0f, "hertz without the unit" },
        { "mix", "60 %", 60.0f, "percent" },
        { "mix", "  45  ", 45.0f, "spaces around it" },
        { "bias", "-150", -100.0f, "a bipolar range's bottom" },
    };

    for (const auto& c : cases)
    {
        KnobOnParameter k (c.id);
        ParameterSpy spy (k.parameter);
        typeInto (k.knob, c.text);

        EXPECT_NEAR (k.parameter.convertFrom0to1 (k.parameter.getValue()), c.expected, 1.0e-3f) << c.what << ": " << c.text;
        EXPECT_EQ (spy.gestureBegins, 1) << c.what << ": one gesture, so the host records one change";
        EXPECT_EQ (spy.gestureEnds, 1) << c.what;
        // Exactly one change means that limiting and snapping are done before the value is set.
        // Setting 60 first and correcting it to 48 afterwards would count as two.
        EXPECT_EQ (spy.valueChanges, 1) << c.what;
        EXPECT_EQ (k.knob.getValueField(), nullptr) << c.what << ": Return closes the field";
    }
}

TEST (Knob, TextThatIsNoValueAndCancellingChangeNothing)
{
    struct Case { const char* text; int key; const char* what; };
    // "nan" needs a check of its own: it compares false with both ends of a range, so limiting
    // alone would let it through. "30" is a value Return would accept, so that row tests the
    // Escape key and not the text.
    const Case cases[] = {
        { "12 dB extra", juce::KeyPress::returnKey, "words after the value" },
        { "3kHz", juce::KeyPress::returnKey, "a unit that does not fit" },
        { "loud", juce::KeyPress::returnKey, "no number" },
        { "", juce::KeyPress::returnKey, "nothing" },
        { "nan", juce::KeyPress::returnKey, "not a number" },
        { "12.0 dB", juce::KeyPress::returnKey, "the value it already has: no gesture either" },
        { "30", juce::KeyPress::escapeKey, "Escape cancels a good value" },
    };

    for (const auto& c : cases)
    {
        KnobOnParameter k ("drive");
        // The start is set explicitly so that the row typing "12.0 dB" matches the present value
        // whatever the default is, and ahead of the spy so that it is not counted.
        k.parameter.setValueNotifyingHost (k.parameter.convertTo0to1 (12.0f));
        ParameterSpy spy (k.parameter);
        typeInto (k.knob, c.text, c.key);

        EXPECT_FLOAT_EQ (k.parameter.convertFrom0to1 (k.parameter.getValue()), 12.0f) << c.what;
        EXPECT_EQ (spy.gestureBegins + spy.gestureEnds + spy.valueChanges, 0) << c.what;
        EXPECT_EQ (k.knob.getValueField(), nullptr) << c.what << ": the field closes";
    }
}

TEST (Knob, AClickOnTheValueTextOpensTheFieldInPlace)
{
    KnobOnParameter k ("highCut");
    k.parameter.setValueNotifyingHost (k.parameter.convertTo0to1 (6500.0f));
    ParameterSpy spy (k.parameter);

    // The value text is the bottom 16 px of the knob, 102 - 16 = 86. The dial ends at 80, so the
    // centre used below, (40, 94), is well clear of it.
    const auto valueText = k.knob.getValueTextBounds();
    EXPECT_EQ (valueText, juce::Rectangle<float> (0.0f, 86.0f, 80.0f, 16.0f));
    const auto at = valueText.getCentre();

    k.knob.mouseDown (mouseAt (k.knob, at));
    EXPECT_FALSE (k.knob.isDragging()) << "the value text is no drag handle";
    EXPECT_EQ (k.knob.getValueField(), nullptr) << "the field opens with the click, not the press";
    // The field is there as soon as the release has been handled; no messages are served before
    // the check that follows.
    k.knob.mouseUp (mouseAt (k.knob, at, juce::ModifierKeys()));

    auto* field = k.knob.getValueField();
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->isVisible());
    EXPECT_EQ (field->getParentComponent(), &k.knob);
    EXPECT_EQ (field->getText(), "6.50 kHz") << "the value as it was shown";
    EXPECT_EQ (field->getHighlightedRegion().getLength(), field->getText().length()) << "all selected, so typing replaces it";
    EXPECT_TRUE (valueText.contains (field->getBounds().toFloat().getCentre())) << "in place of the value text";
    // Since hitTest turns away the outer parts of the bounds, a field placed there would be
    // visible but out of the mouse's reach.
    EXPECT_TRUE (k.knob.hitTest (field->getBounds().getCentreX(), field->getBounds().getCentreY()))
        << "within the part of the knob that takes the mouse";
    EXPECT_FLOAT_EQ (field->getFont().getHeight(), 10.5f) << "the value's own font";
    EXPECT_EQ (spy.gestureBegins + spy.valueChanges, 0) << "opening it changes nothing";

    // A press on the dial still drags.
    field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (serveMessagesUntil ([&] { return k.knob.getValueField() == nullptr; }));
    // y = 60 is on the dial, which spans 22 to 80. The wait above comes first so that the drag
    // meets a knob without an open field, and the one begin counted below can only be the drag's.
    k.drag (60.0f, { 50.0f });
    EXPECT_EQ (spy.gestureBegins, 1);
}

TEST (Knob, TheMenuTypesAValueOrResetsInOneGesture)
{
    KnobOnParameter k ("drive", Knob::Size::Large);
    k.parameter.setValueNotifyingHost (k.parameter.convertTo0to1 (30.0f));
    ParameterSpy spy (k.parameter);

    // The bytes e2 80 a6 are one ellipsis character in UTF-8. fromUTF8 is needed because a
    // juce::String made from a plain char pointer expects ASCII.
    EXPECT_EQ (describeMenu (k.knob.createMenu()), juce::String::fromUTF8 ("Type a value\xe2\x80\xa6, Reset to default"))
        << "no host here: only the knob's own entries";

    // A popup menu reports 0 when it closes without a choice, which is why the knob's own items
    // need ids other than 0.
    k.knob.chooseMenuItem (0);
    EXPECT_EQ (k.knob.getValueField(), nullptr) << "a dismissed menu does nothing";

    k.knob.chooseMenuItem (Knob::typeValueItem);
    ASSERT_NE (k.knob.getValueField(), nullptr);
    EXPECT_EQ (k.knob.getValueField()->getText(), "30.0 dB");
    EXPECT_FLOAT_EQ (k.knob.getValueField()->getFont().getHeight(), 12.0f) << "a Large knob's value font";
    k.knob.getValueField()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (serveMessagesUntil ([&] { return k.knob.getValueField() == nullptr; }));
    EXPECT_EQ (spy.gestureBegins + spy.valueChanges, 0);

    // The value is 30 dB here, away from the default, so the reset has something to change and
    // must open its gesture.
    k.knob.chooseMenuItem (Knob::resetItem);
    EXPECT_FLOAT_EQ (k.parameter.getValue(), k.parameter.getDefaultValue());
    EXPECT_EQ (spy.gestureBegins, 1);
    EXPECT_EQ (spy.gestureEnds, 1);
}


// The band strip's knobs: a smaller dial with its texts packed closer, the same gestures.
TEST (Knob, CompactSizeFitsItsPartsInSeventyPixels)
{
    EXPECT_EQ (Knob::getDialDiameter (Knob::Size::Compact), 36);
    EXPECT_EQ (Knob::getNaturalHeight (Knob::Size::Compact), 70);

    tolva::BandParameters bands;
    // This parameter comes straight from a BandParameters object, with no processor around it.
    // `bands` is declared before the knob and so outlives it.
    auto& drive = *bands.getBand (0).drive;
    Knob knob (drive, "Drive", Knob::Size::Compact);
    // At 56 px wide the margins beside the dial are (56 - 36) / 2 = 10 px. The dial ends at 14 +
    // 36 = 50, and the value text takes the bottom 14 px from 56 on, which leaves 6 px between
    // them.
    knob.setBounds (0, 0, 56, Knob::getNaturalHeight (Knob::Size::Compact));

    EXPECT_EQ (knob.getDialBounds(), juce::Rectangle<float> (10.0f, 14.0f, 36.0f, 36.0f)) << "below a 13 px label";
    EXPECT_EQ (knob.getValueTextBounds(), juce::Rectangle<float> (0.0f, 56.0f, 56.0f, 14.0f)) << "clear of the dial";
    EXPECT_TRUE (knob.isBipolar()) << "the offset's arc starts at 0 dB";

    knob.chooseMenuItem (Knob::typeValueItem);
    ASSERT_NE (knob.getValueField(), nullptr);
    EXPECT_FLOAT_EQ (knob.getValueField()->getFont().getHeight(), 9.5f) << "the compact value font";
    EXPECT_EQ (knob.getValueField()->getText(), "0.0 dB");
    // This hands the text to the knob directly, not through the field, which is still open from
    // the menu choice above. The result says whether the text was accepted.
    EXPECT_TRUE (knob.applyTypedText ("+6"));
    EXPECT_FLOAT_EQ (drive.get(), 6.0f);
    knob.chooseMenuItem (Knob::resetItem);
    EXPECT_FLOAT_EQ (drive.get(), 0.0f);

    // A drag of 55 px up moves it a quarter of its range, as every knob.
    knob.mouseDown (mouseAt (knob, { 28.0f, 300.0f }));
    knob.mouseDrag (mouseAt (knob, { 28.0f, 245.0f }));
    knob.mouseUp (mouseAt (knob, { 28.0f, 245.0f }, juce::ModifierKeys()));
    // 55 / 220 is a quarter of the travel, and 12 dB from a start at 0 dB makes the whole range 48
    // dB. The value is read in dB here, so the tolerance is wider than for the normalised checks.
    EXPECT_NEAR (drive.get(), 12.0f, 0.05f);
}
