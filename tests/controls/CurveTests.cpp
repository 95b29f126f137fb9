/*
 * Exercises the curve control through the host's handle-based calls as well as through the
 * widget's own fields and mouse handlers. The fixture builds a 200 by 200 curve from a module
 * record and hooks one shared counter to its change messages. Tests then set values, send mouse
 * events, paint or load presets, and compare stored points, pixels or message counts with worked
 * numbers. Change messages arrive while the message loop is pumped, so a count is read after
 * pumping and then starts again from zero. Preset values loaded on another thread wait for that
 * loop too.
 */
#include "ControlsFixture.h"

#include "controls/KXCurveControl.h"
#include "prefs/KXPrefs.h"

#include <thread>
#include <utility>

namespace
{
/** Counts the change messages a curve sends, once they are delivered. */
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// One row of the evaluation table. The text goes into the failure trace. The second point matters
// only to the cubic formula, so quadratic rows may leave it empty, which makes it (0, 0).
struct CurveCase
{
    const char* what;
    TCurveType type;
    TCurveEditType editType;
    juce::Point<float> control1, control2;
};

/** The curve's evaluation written out independently, in value units. */
juce::Point<float> Expected (const CurveCase& c, float start, float end, float p)
{
    // Positions outside 0 to 1 are held at the ends: -0.5 gives the start point and 1.5 the end
    // point.
    p = juce::jlimit (0.0f, 1.0f, p);
    const float u = 1.0f - p;
    auto c1 = c.control1;
    // The edit type tells which coordinate is kept; the other is derived so that x + y = 1. With
    // the Y type (0.1, 0.7) becomes (0.3, 0.7), and with the X type (0.3, 0.9) becomes the same
    // point. The sum is 1 because the range here is 0 to 1; in general it is maximum plus minimum.
    if (c.editType == CURVE_EDIT_ANTIDIAGONAL_Y)
        c1.x = 1.0f - c1.y;
    else if (c.editType == CURVE_EDIT_ANTIDIAGONAL_X)
        c1.y = 1.0f - c1.x;
    if (c.type == CURVE_QUADRATIC)
    {
        // Both offsets must be under 0.01. The point (0.505, 0.495) is 0.005 off on each axis, so
        // x is simply p. The full formula would give x = 0.2519 at p = 0.25, far outside the 1e-5
        // tolerance of the test, so a missing shortcut shows.
        if (std::abs (c1.x - 0.5f) < 0.01f && std::abs (c1.y - 0.5f) < 0.01f)
            return { p, start + (end - start) * p };
        // The end points sit at x = 0 and x = 1; only their heights are free. For the first row,
        // with start 0.1 and end 0.8, p = 0.5 gives x = 0.4 + 0.25 = 0.65 and y = 0.025 + 0.1 +
        // 0.2 = 0.325.
        return { 2 * u * p * c1.x + p * p, u * u * start + 2 * u * p * c1.y + p * p * end };
    }
    // The cubic reads the points as given: neither the anti-diagonal rule nor the straight
    // shortcut applies. With the first point centred and the second at (0.9, 0.9), p = 0.5 gives x
    // = 0.65, not 0.5.
    return { 3 * u * u * p * c.control1.x + 3 * u * p * p * c.control2.x + p * p * p,
             u * u * u * start + 3 * u * u * p * c.control1.y + 3 * u * p * p * c.control2.y + p * p * p * end };
}
} // namespace

class CurveTest : public ControlsTest
{
protected:
    // Side of the square curve in pixels. The anti-diagonal test presses at fixed places such as
    // (3, 190), which must stay inside it.
    static constexpr int SIZE = 200;

    // Creates the curve the way a module does, from a record handed to the host, then gives it a
    // size, since handle positions and painting depend on the layout. The name matters to presets,
    // where it prefixes the property names.
    KXCurveControl& MakeCurve (const char* name = "velocityCurve")
    {
        auto& record = NewRecord<ModuleCurve> (name, "Velocity curve");
        auto* curve = Get<KXCurveControl> (Made (host->ModuleCurve_CreateCurveGUIObject (&record)));
        curve->setBounds (0, 0, SIZE, SIZE);
        curve->addChangeListener (&changes);
        return *curve;
    }

    /** Delivers the change messages sent so far; returns how many arrived. */
    int Changes()
    {
        // JUCE can fold several pending change messages into one callback, so this counts
        // callbacks, not sends. The exchange empties the counter, so each call reports only what
        // came since the last one.
        PumpMessagesFor (30);
        return std::exchange (changes.count, 0);
    }

    void TearDown() override
    {
        // The curves hold a plain pointer to the counter, which is a member of this fixture. It is
        // taken off them before the base class tears down, while the container can still be
        // walked.
        for (int i = 0; i < Container().GetNumKXComponents(); ++i)
            if (auto* curve = dynamic_cast<KXCurveControl*> (Container().GetKXComponentAt (i).get()))
                curve->removeChangeListener (&changes);
        ControlsTest::TearDown();
    }

    ChangeCounter changes;
};

TEST_F (CurveTest, EvaluationFollowsTheCurveFormulasForEveryType)
{
    auto& curve = MakeCurve();
    const CurveCase cases[] = {
        { "quadratic, free point", CURVE_QUADRATIC, CURVE_EDIT_FREE, { 0.8f, 0.2f }, { 0.5f, 0.5f } },
        { "quadratic, nearly centred: straight", CURVE_QUADRATIC, CURVE_EDIT_FREE, { 0.505f, 0.495f }, {} },
        { "quadratic, y on the anti-diagonal", CURVE_QUADRATIC, CURVE_EDIT_ANTIDIAGONAL_Y, { 0.1f, 0.7f }, {} },
        { "quadratic, x on the anti-diagonal", CURVE_QUADRATIC, CURVE_EDIT_ANTIDIAGONAL_X, { 0.3f, 0.9f }, {} },
        { "cubic", CURVE_CUBIC, CURVE_EDIT_FREE, { 0.2f, 0.9f }, { 0.7f, 0.1f } },
        { "cubic, centred: never straight", CURVE_CUBIC, CURVE_EDIT_FREE, { 0.5f, 0.5f }, { 0.9f, 0.9f } },
    };
    // Start and end differ from 0 and 1, so a formula that ignored them would fail at the outer
    // positions.
    const float start = 0.1f, end = 0.8f;
    host->ModuleCurve_SetStartValue (curve.id, start);
    host->ModuleCurve_SetEndValue (curve.id, end);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host->ModuleCurve_SetCurveType (curve.id, c.type);
        host->ModuleCurve_SetControlPoint1EditType (curve.id, c.editType);
        host->ModuleCurve_SetControlPoint1 (curve.id, c.control1.x, c.control1.y, false);
        host->ModuleCurve_SetControlPoint2 (curve.id, c.control2.x, c.control2.y, false);
        for (const float p : { -0.5f, 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f, 1.5f })
        {
            SCOPED_TRACE (p);
            const auto want = Expected (c, start, end, p);
            const auto got = host->ModuleCurve_GetCurvePosition (curve.id, p);
            EXPECT_NEAR (got.x, want.x, 1e-5f);
            EXPECT_NEAR (got.y, want.y, 1e-5f);
            // Compared exactly, not within a tolerance: no range was set in this test, so
            // normalising must leave the position as it is.
            EXPECT_EQ (host->ModuleCurve_GetCurvePositionNormalized (curve.id, p), got);
        }
    }
    // At the clamped p = 1 the terms with u vanish, so the end value must come out exactly,
    // without rounding.
    EXPECT_EQ (host->ModuleCurve_GetCurvePosition (curve.id, 1.5f), juce::Point<float> (1.0f, end));
}

TEST_F (CurveTest, DeadHandlesAnswerDefaultsAndLeaveOutputsAlone)
{
    // No curve has been made in this test, so the number cannot belong to one.
    const KXHandle dead = 987654;
    EXPECT_TRUE (host->ModuleCurve_IsHorizontal (dead));
    EXPECT_EQ (host->ModuleCurve_GetCurveType (dead), CURVE_QUADRATIC);
    EXPECT_EQ (host->ModuleCurve_GetControlPt1EditType (dead), CURVE_EDIT_FREE);
    EXPECT_FALSE (host->ModuleCurve_IsEditable (dead));
    EXPECT_EQ (host->ModuleCurve_GetCurvePosition (dead, 0.5f), juce::Point<float>());

    // The outputs are filled with 7 beforehand, so a getter that wrote anything, even zeros, would
    // be noticed. The four floats are checked together through their sum, 4 × 7 = 28.
    juce::Point<float> a (7.0f, 7.0f), b (7.0f, 7.0f);
    float x1 = 7, y1 = 7, x2 = 7, y2 = 7;
    host->ModuleCurve_GetControlPoints (dead, a, b);
    host->ModuleCurve_GetStartAndEndPoints (dead, a, b);
    host->ModuleCurve_GetNormalizedControlPts (dead, x1, y1, x2, y2);
    EXPECT_EQ (a, juce::Point<float> (7.0f, 7.0f));
    EXPECT_EQ (b, juce::Point<float> (7.0f, 7.0f));
    EXPECT_EQ (x1 + y1 + x2 + y2, 28.0f);

    // A handle of another kind is no curve either.
    auto& record = NewRecord<ModuleKnob> ("knob");
    const auto knob = Made (host->ModuleKnob_CreateKnobGUIObject (&record, 0.0, 1.0, 0.0));
    // The setter must ignore the knob's handle, and the getter must then answer with the same
    // default as for a dead one.
    host->ModuleCurve_SetRange (knob, 0.0f, 1.0f);
    EXPECT_TRUE (host->ModuleCurve_IsHorizontal (knob));
}

TEST_F (CurveTest, RangeIsSortedAndClampsEveryCoordinate)
{
    auto& curve = MakeCurve();
    host->ModuleCurve_SetStartValue (curve.id, 3.0f);
    host->ModuleCurve_SetEndValue (curve.id, -2.0f);
    host->ModuleCurve_SetControlPoint1 (curve.id, 1.5f, -0.2f, false);
    host->ModuleCurve_SetControlPoint2 (curve.id, 0.3f, 9.0f, false);
    EXPECT_EQ (curve.startValue.load(), 3.0f) << "setters do not clamp";

    // The limits are passed in reverse and come out as 0 to 1. This call, unlike the setters
    // above, pulls the stored values in: 1.5 becomes 1, -0.2 becomes 0, 9 becomes 1, and 0.3
    // stays.
    host->ModuleCurve_SetRange (curve.id, 1.0f, 0.0f);
    EXPECT_EQ (curve.rangeMinimum.load(), 0.0f);
    EXPECT_EQ (curve.rangeMaximum.load(), 1.0f);
    // Start and end are clamped one by one and not put in order, so a curve may fall from 1 to 0.
    EXPECT_EQ (curve.startValue.load(), 1.0f);
    EXPECT_EQ (curve.endValue.load(), 0.0f);
    EXPECT_EQ (curve.controlPoint1.load(), juce::Point<float> (1.0f, 0.0f));
    EXPECT_EQ (curve.controlPoint2.load(), juce::Point<float> (0.3f, 1.0f));
}

TEST_F (CurveTest, ColourSettersTakeOneStateAllStatesOrNothing)
{
    auto& curve = MakeCurve();
    const juce::Colour red (0xffff0000), blue (0xff0000ff);
    host->ModuleCurve_SetBackgroundColor (curve.id, red, CURVE_ALL_STATES);
    for (const auto& c : curve.backgroundColours)
        EXPECT_EQ (c.load(), red);
    host->ModuleCurve_SetBackgroundColor (curve.id, blue, CURVE_DOWN);
    EXPECT_EQ (curve.backgroundColours[CURVE_DOWN].load(), blue);
    EXPECT_EQ (curve.backgroundColours[CURVE_OVER].load(), red);

    // None of these numbers names a state. Used as an array index, -1 or 1000 would reach outside
    // the colour arrays, so the setters have to drop them.
    for (const int state : { -1, 4, 6, 1000 })
    {
        host->ModuleCurve_SetCurveColor (curve.id, blue, (TCurveMouseState) state);
        host->ModuleCurve_SetBorderColor (curve.id, blue, (TCurveMouseState) state);
        host->ModuleCurve_SetDottedLineColor (curve.id, blue, (TCurveMouseState) state);
    }
    // The colours start out transparent, so a blue that landed in a wrong slot would show here.
    for (size_t s = 0; s < KXCurveControl::NUM_STATES; ++s)
        EXPECT_TRUE (curve.curveColours[s].load().isTransparent() && curve.borderColours[s].load().isTransparent()
                     && curve.dottedLineColours[s].load().isTransparent());
}

TEST_F (CurveTest, PixelAndNormalisedGettersFollowTheLayout)
{
    auto& curve = MakeCurve();
    // Replaces the 200 by 200 layout. With a thickness of 2 the plot area is inset by 2 pixels on
    // each side, which leaves round numbers: 104 - 4 = 100 and 64 - 4 = 60.
    curve.setSize (104, 64);
    host->ModuleCurve_SetCurveThickness (curve.id, 2.0f);
    host->ModuleCurve_SetRange (curve.id, 0.0f, 2.0f);
    host->ModuleCurve_SetStartValue (curve.id, 0.0f);
    host->ModuleCurve_SetEndValue (curve.id, 2.0f);
    host->ModuleCurve_SetControlPoint1 (curve.id, 0.5f, 1.5f, false);
    host->ModuleCurve_SetControlPoint2 (curve.id, 2.0f, 1.0f, false);

    // Plot area: (2, 2), 100 × 60.
    juce::Point<float> start, end, p1, p2 (-1.0f, -1.0f);
    host->ModuleCurve_GetStartAndEndPoints (curve.id, start, end);
    EXPECT_EQ (start, juce::Point<float> (2.0f, 62.0f));
    EXPECT_EQ (end, juce::Point<float> (102.0f, 2.0f));
    host->ModuleCurve_GetControlPoints (curve.id, p1, p2);
    // In the range 0 to 2 the point (0.5, 1.5) normalises to (0.25, 0.75). Pixel y counts
    // downwards, so x = 2 + 0.25 × 100 = 27 and y = 2 + 0.25 × 60 = 17.
    EXPECT_EQ (p1, juce::Point<float> (27.0f, 17.0f));
    EXPECT_EQ (p2, juce::Point<float> (-1.0f, -1.0f)) << "quadratic: no second point";

    float x1, y1, x2, y2;
    host->ModuleCurve_GetNormalizedControlPts (curve.id, x1, y1, x2, y2);
    EXPECT_EQ (juce::Point<float> (x1, y1), juce::Point<float> (0.25f, 0.75f));
    EXPECT_EQ (juce::Point<float> (x2, y2), juce::Point<float> (2.0f, 1.0f)) << "quadratic: clamped, not normalised";

    host->ModuleCurve_SetCurveType (curve.id, CURVE_CUBIC);
    host->ModuleCurve_SetHorizontal (curve.id, false);
    host->ModuleCurve_GetControlPoints (curve.id, p1, p2);
    EXPECT_EQ (p1, juce::Point<float> (2.0f + 0.75f * 100.0f, 2.0f + 0.25f * 60.0f));
    // The second point (2, 1) normalises to (1, 0.5) and turns into (0.5, 0), which is half the
    // width, 2 + 50, and the bottom edge, 2 + 60.
    EXPECT_EQ (p2, juce::Point<float> (52.0f, 62.0f));
    host->ModuleCurve_GetNormalizedControlPts (curve.id, x1, y1, x2, y2);
    EXPECT_EQ (juce::Point<float> (x1, y1), juce::Point<float> (0.75f, 0.75f)) << "turned: (b, 1 - a)";
    EXPECT_EQ (juce::Point<float> (x2, y2), juce::Point<float> (0.5f, 0.0f));
}

TEST_F (CurveTest, DraggingAHandleMovesItsPointByTwoHundredPixelsPerUnit)
{
    auto& curve = MakeCurve();
    // The point starts at (0.5, 0.5), so there is room to drag both ways.
    const auto handle = curve.HandleBounds (1).getCentre();
    EXPECT_EQ (curve.GetHitType (handle.toFloat()), CURVE_HIT_HANDLE1);
    EXPECT_EQ (curve.GetHitType ({ 1.0f, 1.0f }), CURVE_HIT_NONE);

    Press (curve, handle);
    EXPECT_EQ (curve.dragHitType, CURVE_HIT_HANDLE1);
    // 200 pixels are one unit: 0.5 + 1 = 1.5, held at 1.
    DragTo (curve, handle + juce::Point<int> (200, 0));
    EXPECT_EQ (curve.controlPoint1.load(), juce::Point<float> (1.0f, 0.5f)) << "clamped at the range's end";
    EXPECT_EQ (Changes(), 1);
    // The offset counts from the press, not from the previous event: x returns to 0.5 although the
    // last drag had pushed it to 1. Upwards raises y, so -100 pixels add 0.5.
    DragTo (curve, handle + juce::Point<int> (0, -100));
    EXPECT_EQ (curve.controlPoint1.load(), juce::Point<float> (0.5f, 1.0f));
    EXPECT_EQ (Changes(), 1);
    DragTo (curve, handle + juce::Point<int> (20, -50));
    EXPECT_FLOAT_EQ (curve.controlPoint1.load().x, 0.6f);
    EXPECT_FLOAT_EQ (curve.controlPoint1.load().y, 0.75f);
    DragTo (curve, handle + juce::Point<int> (20, -50));
    EXPECT_EQ (Changes(), 1) << "a drag event that moves nothing sends nothing";
    Release (curve);
    EXPECT_EQ (Changes(), 1) << "the release of a moved point";
    EXPECT_EQ (curve.mouseState, CURVE_OVER);

    // Turned: down moves x, right moves y.
    curve.horizontal = false;
    curve.controlPoint1 = { 0.5f, 0.5f };
    const auto turned = curve.HandleBounds (1).getCentre();
    Press (curve, turned);
    // 20 pixels down add 0.1 to x, and 40 pixels to the right add 0.2 to y.
    DragTo (curve, turned + juce::Point<int> (40, 20));
    EXPECT_FLOAT_EQ (curve.controlPoint1.load().x, 0.6f);
    EXPECT_FLOAT_EQ (curve.controlPoint1.load().y, 0.7f);
    Release (curve);

    // A press and release without movement: no change message.
    Changes();
    Press (curve, curve.HandleBounds (1).getCentre());
    Release (curve);
    EXPECT_EQ (Changes(), 0);
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 0) << "the curve keeps no undo history";
}

TEST_F (CurveTest, AntiDiagonalCurveDragsFromAnywhere)
{
    auto& curve = MakeCurve();
    host->ModuleCurve_SetRange (curve.id, -1.0f, 1.0f);
    host->ModuleCurve_SetControlPoint1EditType (curve.id, CURVE_EDIT_ANTIDIAGONAL_Y);
    // Far from the handle on purpose: with an anti-diagonal edit type a press on empty ground
    // grabs the whole curve.
    Press (curve, { 3, 190 });
    EXPECT_EQ (curve.dragHitType, CURVE_HIT_CURVE);
    // Only the 100 pixels upwards count, 0.5 + 0.5 = 1; the 57 pixels sideways are ignored because
    // x is derived from y.
    DragTo (curve, { 60, 90 });
    EXPECT_FLOAT_EQ (curve.controlPoint1.load().y, 1.0f);
    EXPECT_FLOAT_EQ (curve.controlPoint1.load().x + curve.controlPoint1.load().y, 0.0f) << "x + y = max + min";
    EXPECT_EQ (Changes(), 1);
    Release (curve);
    EXPECT_EQ (Changes(), 1);

    host->ModuleCurve_SetControlPoint1EditType (curve.id, CURVE_EDIT_ANTIDIAGONAL_X);
    Press (curve, { 100, 100 });
    // Now x leads: 60 pixels add 0.3 to the -1 left by the drag above, and y follows as 0.7. The
    // rate stays 200 pixels per unit although the range is 2 wide; a rate scaled to the range
    // would give -0.4.
    DragTo (curve, { 160, 0 });
    EXPECT_FLOAT_EQ (curve.controlPoint1.load().x, -0.7f);
    EXPECT_FLOAT_EQ (curve.controlPoint1.load().y, 0.7f);
    Release (curve);

    // Not editable: nothing moves.
    host->ModuleCurve_SetEditable (curve.id, false);
    // Both flags start as true, so the false values checked below must come from the call.
    bool clicks = true, childClicks = true;
    curve.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
    Press (curve, { 100, 100 });
    DragTo (curve, { 0, 0 });
    EXPECT_FLOAT_EQ (curve.controlPoint1.load().x, -0.7f);
    Release (curve);
}

TEST_F (CurveTest, DoubleClickResetsOrOpensValueEntry)
{
    auto& curve = MakeCurve();
    host->ModuleCurve_SetRange (curve.id, 0.0f, 4.0f);
    curve.controlPoint1 = { 3.0f, 1.0f };
    curve.controlPoint2 = { 2.0f, 2.0f };
    const auto doubleClick = Event (curve, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, false, 2);

    // With the preference still on, the double click opens value entry and leaves the points
    // alone.
    curve.mouseDoubleClick (doubleClick);
    EXPECT_EQ (curve.controlPoint1.load(), juce::Point<float> (3.0f, 1.0f));
    EXPECT_TRUE (core->GetGuiManager()->mEditingValue);

    KXPrefs::get()->mSettings.DoubleClickToEdit = false;
    curve.mouseDoubleClick (doubleClick);
    // The middle of this range would be 2, so 0.5 shows that the reset value is a constant. The
    // reset sends no change message either.
    EXPECT_EQ (curve.controlPoint1.load(), juce::Point<float> (0.5f, 0.5f)) << "the reset value, whatever the range";
    EXPECT_EQ (curve.controlPoint2.load(), juce::Point<float> (0.5f, 0.5f));
    EXPECT_EQ (Changes(), 0);
}

TEST_F (CurveTest, StraightRuleAndDrawing)
{
    auto& curve = MakeCurve();
    curve.setSize (100, 100);
    const juce::Colour green (0xff00ff00);
    host->ModuleCurve_SetCurveColor (curve.id, green, CURVE_ALL_STATES);
    host->ModuleCurve_SetCurveThickness (curve.id, 2.0f);

    auto draw = [&curve] {
        juce::Image image (juce::Image::ARGB, curve.getWidth(), curve.getHeight(), true);
        juce::Graphics g (image);
        curve.paint (g);
        return image;
    };

    // Straight and level: the mid line from the plot area's left to its right.
    auto image = draw();
    EXPECT_EQ (image.getPixelAt (50, 50).getARGB(), green.getARGB());
    EXPECT_TRUE (image.getPixelAt (50, 30).isTransparent());
    EXPECT_EQ (Ink (image, curve.handleColour1), 0) << "handles show only while hovered";

    curve.controlPoint1 = { 0.505f, 0.495f };
    EXPECT_TRUE (curve.IsStraight());
    // An offset of 0.02 on one axis is enough to end the straight rule, even with the other axis
    // exactly centred.
    curve.controlPoint1 = { 0.52f, 0.5f };
    EXPECT_FALSE (curve.IsStraight());

    // Bent up: the curve leaves the mid line.
    curve.controlPoint1 = { 0.5f, 1.0f };
    image = draw();
    EXPECT_TRUE (image.getPixelAt (50, 50).isTransparent());
    // Start and end lie at 0.5, so at p = 0.5 the height is 0.125 + 0.5 + 0.125 = 0.75. In a plot
    // area 96 pixels high that is y = 2 + 0.25 × 96 = 26. The bound of 200 leaves room for
    // anti-aliasing.
    EXPECT_GT (image.getPixelAt (50, 26).getGreen(), 200);

    curve.mouseEnter (Event (curve, { 1, 1 }, { 1, 1 }, {}));
    EXPECT_GT (Ink (draw(), curve.handleColour1), 0) << "hovered: the handle's outline";
}

TEST_F (CurveTest, PresetRoundTripAndMissingProperties)
{
    auto& curve = MakeCurve ("vc");
    curve.controlPoint1 = { 0.2f, 0.8f };
    curve.controlPoint2 = { 0.4f, 0.6f };
    juce::ValueTree preset ("pd");
    curve.SaveToPresetTree (preset);
    // The stored double is a widened float, so the expected value has to be 0.2f; the double 0.2
    // would not match.
    EXPECT_DOUBLE_EQ ((double) preset["vc.ctrl1.x"], 0.2f);
    EXPECT_DOUBLE_EQ ((double) preset["vc.ctrl2.y"], 0.6f);
    EXPECT_FALSE (preset.hasProperty ("vc"));

    curve.controlPoint1 = curve.controlPoint2 = juce::Point<float> (0.5f, 0.5f);
    Changes();
    // A coordinate missing from the preset keeps its current value, so the second point loads as
    // (0.4, 0.5).
    preset.removeProperty ("vc.ctrl2.y", nullptr);
    Container().LoadFromPresetTree (preset);
    EXPECT_EQ (curve.controlPoint1.load(), juce::Point<float> (0.2f, 0.8f));
    EXPECT_EQ (curve.controlPoint2.load(), juce::Point<float> (0.4f, 0.5f));
    EXPECT_GE (Changes(), 1);

    // Off the message thread the four coordinates arrive through the deferred queue, none lost.
    curve.controlPoint1 = curve.controlPoint2 = juce::Point<float> (0.5f, 0.5f);
    preset.setProperty ("vc.ctrl2.y", 0.9, nullptr);
    std::thread other ([&] { curve.LoadFromPresetTree (preset); });
    // While joining, this thread delivers no messages, so the check that follows sees the curve
    // before the queue is emptied.
    other.join();
    EXPECT_EQ (curve.controlPoint1.load(), juce::Point<float> (0.5f, 0.5f))
        << "the widget is not touched off its thread";
    // The second y was 0.5 before the load, so 0.9 can only come from the queue.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return curve.controlPoint2.load().y == 0.9f; }));
    EXPECT_EQ (curve.controlPoint1.load(), juce::Point<float> (0.2f, 0.8f));
    EXPECT_EQ (curve.controlPoint2.load(), juce::Point<float> (0.4f, 0.9f));

    curve.SetDoublePropertyValue (0.1, "vc.ctrl1.y", true, false);
    // A property with another component's prefix must be ignored. It comes second, so a wrong
    // match would overwrite the 0.1 just set.
    curve.SetDoublePropertyValue (0.7, "other.ctrl1.y", true, false);
    EXPECT_EQ (curve.controlPoint1.load().y, 0.1f);
    // The component's single value is the y of the first point; its x is 0.2 at this moment.
    EXPECT_EQ (curve.GetComponentValue(), 0.1f);
}
