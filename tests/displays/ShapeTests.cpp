/*
 * Checks ellipses, rectangles and lines by setting them up through the host interface and then
 * reading single pixels, bounds or the mouse events their records log. The fixture makes a named
 * record, hands it to the host and looks the widget up by the handle that comes back. Ellipses and
 * rectangles get a fixed size of 40 x 20, which the pixel positions in the tests rely on. Lines
 * get no size, because their bounds follow from the points, the thickness and the arrowhead.
 */
#include "DisplaysFixture.h"

#include "displays/KXEllipse.h"
#include "displays/KXLine.h"
#include "displays/KXRectangle.h"

class ShapeTest : public DisplaysTest
{
protected:
    KXEllipse& MakeEllipse()
    {
        auto* shape = Get<KXEllipse> (Made (host->ModuleEllipse_CreateEllipseGUIObject (&NewRecord<ModuleEllipse> ("oval"))));
        EXPECT_NE (shape, nullptr);
        host->ModuleComponent_SetSize (shape->id, 40, 20);
        return *shape;
    }

    KXRectangle& MakeRectangle()
    {
        auto* shape = Get<KXRectangle> (
            Made (host->ModuleRectangle_CreateRectangleGUIObject (&NewRecord<ModuleRectangle> ("frame"))));
        EXPECT_NE (shape, nullptr);
        host->ModuleComponent_SetSize (shape->id, 40, 20);
        return *shape;
    }

    // Returns the record along with the widget, because the bounds reach the module through the
    // record and the tests compare both.
    std::pair<KXLine*, DisplayRecord<ModuleLine>*> MakeLine()
    {
        auto& record = NewRecord<ModuleLine> ("arrow");
        auto* line = Get<KXLine> (Made (host->ModuleLine_CreateLineGUIObject (&record)));
        EXPECT_NE (line, nullptr);
        return { line, &record };
    }

    // The record fills the array in the order x, y, width, height.
    static juce::Rectangle<int> RecordBounds (const ModuleLine& record)
    {
        int32_t bounds[4];
        record.GetBounds (bounds);
        return { bounds[0], bounds[1], bounds[2], bounds[3] };
    }
};

TEST_F (ShapeTest, NewShapesDrawTheirDefaultFillWithoutBorder)
{
    auto& ellipse = MakeEllipse();
    auto& rectangle = MakeRectangle();
    EXPECT_EQ (PixelAt (ellipse, { 20, 10 }), juce::Colour (165, 165, 165));
    // Measured from the centre (20, 10) with radii 20 and 10, the middle of this pixel gives
    // (17.5/20)² + (8.5/10)² = 1.49, which is more than 1 and so outside.
    EXPECT_EQ (PixelAt (ellipse, { 2, 1 }).getAlpha(), 0) << "outside the ellipse";
    EXPECT_EQ (PixelAt (ellipse, { 20, 1 }), juce::Colour (165, 165, 165)) << "no border";
    EXPECT_EQ (PixelAt (rectangle, { 0, 0 }), juce::Colours::black);
    EXPECT_EQ (PixelAt (rectangle, { 39, 19 }), juce::Colours::black);
}

TEST_F (ShapeTest, BordersStayInsideTheBoundsUnlessCornersAreRounded)
{
    auto& ellipse = MakeEllipse();
    host->ModuleEllipse_SetBorderSize (ellipse.id, 4);
    // The curved edge is antialiased, so the outermost row gets a tolerance instead of an exact
    // colour.
    EXPECT_NEAR (PixelAt (ellipse, { 20, 0 }).getRed(), 35, 5) << "the ring's outer edge touches the bounds";
    // Above the centre a ring 4 wide covers rows 0 to 3, so row 3 is the last one in the full
    // border colour.
    EXPECT_EQ (PixelAt (ellipse, { 20, 3 }), juce::Colour (35, 35, 35));
    EXPECT_EQ (PixelAt (ellipse, { 20, 10 }), juce::Colour (165, 165, 165));

    auto& rectangle = MakeRectangle();
    host->ModuleRectangle_SetRectangleColor (rectangle.id, 0, 0, 255, 255);
    host->ModuleRectangle_SetBorderColor (rectangle.id, 255, 255, 0, 255);
    host->ModuleRectangle_SetBorderSize (rectangle.id, 2);
    // A border of 2 covers rows 0 and 1; the fill starts at row 2.
    EXPECT_EQ (PixelAt (rectangle, { 20, 1 }), juce::Colours::yellow) << "a square border lies inside the bounds";
    EXPECT_EQ (PixelAt (rectangle, { 20, 2 }), juce::Colours::blue);

    // Rounded, the line is centred on the edge: only its inner pixel shows along straight edges.
    host->ModuleRectangle_SetCornerSize (rectangle.id, 6);
    EXPECT_EQ (PixelAt (rectangle, { 20, 0 }), juce::Colours::yellow);
    EXPECT_EQ (PixelAt (rectangle, { 20, 1 }), juce::Colours::blue);
    EXPECT_LT (PixelAt (rectangle, { 0, 0 }).getAlpha(), 40) << "the corner is rounded off";
}

TEST_F (ShapeTest, ColourComponentsWrapAndZeroAlphaDrawsNothing)
{
    auto& rectangle = MakeRectangle();
    host->ModuleRectangle_SetRectangleColor (rectangle.id, 256, 511, 0, 255);
    EXPECT_EQ (PixelAt (rectangle, { 20, 10 }), juce::Colour (0, 255, 0)) << "256 counts as 0, 511 as 255";

    host->ModuleRectangle_SetRectangleColor (rectangle.id, 255, 0, 0, 1);
    // Alpha 1 is the smallest that still draws, which sets it apart from the zero below.
    EXPECT_EQ (PixelAt (rectangle, { 20, 10 }).getAlpha(), 1);
    host->ModuleRectangle_SetRectangleColor (rectangle.id, 255, 0, 0, 0);
    host->ModuleRectangle_SetBorderSize (rectangle.id, 3);
    // Alpha wraps like the colours: 256 becomes 0, so the border vanishes although it is 3 wide.
    // The pixel (1, 1) lies within that border and (20, 10) in the fill.
    host->ModuleRectangle_SetBorderColor (rectangle.id, 255, 0, 0, 256);
    EXPECT_EQ (PixelAt (rectangle, { 20, 10 }).getAlpha(), 0);
    EXPECT_EQ (PixelAt (rectangle, { 1, 1 }).getAlpha(), 0);
}

TEST_F (ShapeTest, ShapesReportTheMouseOnlyOnceAsked)
{
    auto& ellipse = MakeEllipse();
    EXPECT_FALSE (TakesClicks (ellipse));
    ellipse.mouseMove (Event (ellipse, { 5, 6 }, {}));
    EXPECT_TRUE (heard.empty());

    host->ModuleComponent_SetWantsMouseNotifications (ellipse.id, true);
    EXPECT_TRUE (TakesClicks (ellipse));
    const auto left = juce::ModifierKeys::leftButtonModifier, right = juce::ModifierKeys::rightButtonModifier;
    ellipse.mouseMove (Event (ellipse, { 5, 6 }, {}));
    ellipse.mouseDown (Event (ellipse, { 7, 8 }, left));
    ellipse.mouseDrag (Event (ellipse, { 9, 8 }, left));
    ellipse.mouseUp (Event (ellipse, { 9, 8 }, left));
    ellipse.mouseDoubleClick (Event (ellipse, { 9, 8 }, left, 2));
    // A double click with the right button leaves no entry in the list below. A drag is logged as
    // "moved", and leaving carries no position.
    ellipse.mouseDoubleClick (Event (ellipse, { 9, 8 }, right, 2));
    ellipse.mouseExit (Event (ellipse, { 50, 8 }, {}));
    EXPECT_EQ (heard, (std::vector<std::string> { "moved 5,6", "down 7,8", "moved 9,8", "up 9,8", "double 9,8",
                                                 "exited" }));

    heard.clear();
    host->ModuleComponent_SetEnabled (ellipse.id, false);
    // The wish for mouse notifications is still set here; being disabled overrides it.
    ellipse.mouseMove (Event (ellipse, { 5, 6 }, {}));
    EXPECT_TRUE (heard.empty()) << "a disabled shape says nothing";
}

// The margin is half the thickness, or half the arrowhead's width where that is larger. The bounds
// start at the smaller coordinates less the margin, and each side is the distance between the
// points plus twice the margin. For thickness 4 from (10, 20) to (110, 20) the margin is 2, which
// gives (8, 18, 104, 4).
TEST_F (ShapeTest, LineBoundsHoldThePointsWithTheirMargin)
{
    const struct
    {
        const char* name;
        int x1, y1, x2, y2;
        // An odd thickness gives a fractional margin: with 3 it is 1.5, so x = 10 - 1.5 = 8.5
        // truncates to 8, while the width stays whole at 100 + 3 = 103.
        float thickness;
        bool arrow;
        float arrowWidth;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { "a point of width 2", 0, 0, 0, 0, 2.0f, false, 0.0f, { -1, -1, 2, 2 } },
        { "a horizontal line 4 thick", 10, 20, 110, 20, 4.0f, false, 0.0f, { 8, 18, 104, 4 } },
        { "thickness 3 truncates the margin", 10, 20, 110, 60, 3.0f, false, 0.0f, { 8, 18, 103, 43 } },
        { "an arrowhead widens the margin", 10, 20, 110, 20, 1.0f, true, 10.0f, { 5, 15, 110, 10 } },
        { "points in any order", 110, 60, 10, 20, 4.0f, false, 0.0f, { 8, 18, 104, 44 } },
        { "coordinates beyond a million are limited", 0, 0, 2000000000, 0, 2.0f, false, 0.0f, { -1, -1, 1000002, 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto [line, record] = MakeLine();
        EXPECT_EQ (line->getBounds(), juce::Rectangle<int>()) << "no size before a setter lays it out";
        host->ModuleLine_SetPosition (line->id, c.x1, c.y1, c.x2, c.y2);
        host->ModuleLine_SetHasArrow (line->id, c.arrow);
        host->ModuleLine_SetArrowWidth (line->id, c.arrowWidth);
        host->ModuleLine_SetLineWidth (line->id, c.thickness);
        EXPECT_EQ (line->getBounds(), c.bounds);
        EXPECT_EQ (RecordBounds (*record), c.bounds) << "the module hears the bounds";

        host->ModuleLine_SetArrowLength (line->id, 30.0f);
        EXPECT_EQ (line->getBounds(), c.bounds) << "the arrow length never moves the bounds";
    }
}

TEST_F (ShapeTest, StraightLinesAreBarsAndSlopedOrArrowedLinesAreStroked)
{
    auto [bar, barRecord] = MakeLine();
    host->ModuleLine_SetLineColor (bar->id, 255, 0, 0, 255);
    host->ModuleLine_SetPosition (bar->id, 10, 20, 110, 20);
    host->ModuleLine_SetLineWidth (bar->id, 4.0f);
    // Bounds (8, 18, 104, 4): a bar at (2, 0), 100 x 4.
    EXPECT_EQ (PixelAt (*bar, { 2, 0 }), juce::Colours::red);
    // The bar covers columns 2 to 101 and rows 0 to 3, so this is its last pixel; the margin
    // columns on either side stay clear.
    EXPECT_EQ (PixelAt (*bar, { 101, 3 }), juce::Colours::red);
    EXPECT_EQ (PixelAt (*bar, { 1, 2 }).getAlpha(), 0);
    EXPECT_EQ (PixelAt (*bar, { 102, 2 }).getAlpha(), 0);

    // An arrow from (20, 30) to (120, 30), 2 thick, head 12 wide and 16 long: margin 6, drawn from (6, 6) to
    // (106, 6) in the line's own coordinates.
    auto [arrow, arrowRecord] = MakeLine();
    host->ModuleLine_SetLineColor (arrow->id, 0, 0, 255, 255);
    host->ModuleLine_SetPosition (arrow->id, 20, 30, 120, 30);
    host->ModuleLine_SetHasArrow (arrow->id, true);
    host->ModuleLine_SetArrowWidth (arrow->id, 12.0f);
    host->ModuleLine_SetArrowLength (arrow->id, 16.0f);
    host->ModuleLine_SetLineWidth (arrow->id, 2.0f);
    ASSERT_EQ (arrow->getBounds(), juce::Rectangle<int> (14, 24, 112, 12));
    const auto snapshot = arrow->createComponentSnapshot (arrow->getLocalBounds(), false);
    // The head runs from x = 90, where it reaches 6 to each side, to its tip at x = 106. In column
    // 93 it still reaches about 4.7 to each side of y = 6, so rows 2 and 9 are inside. The shaft
    // covers rows 5 and 6 only, which leaves (40, 3) and (80, 2) clear, and (108, 6) lies beyond
    // the tip.
    const struct
    {
        int x, y;
        bool drawn;
    } points[] = { { 40, 6, true }, { 40, 3, false }, { 93, 2, true }, { 93, 9, true },
                   { 100, 6, true }, { 108, 6, false }, { 80, 2, false } };
    for (const auto& p : points)
    {
        SCOPED_TRACE (juce::String (p.x) + ", " + juce::String (p.y));
        // More than half covered counts as drawn, so antialiased edges do not matter.
        EXPECT_EQ (snapshot.getPixelAt (p.x, p.y).getAlpha() > 128, p.drawn);
    }

    // A vertical line with an arrowhead is an arrow, not a bar; without a head length it is a bar again.
    auto [down, downRecord] = MakeLine();
    host->ModuleLine_SetLineColor (down->id, 0, 0, 255, 255);
    host->ModuleLine_SetPosition (down->id, 50, 10, 50, 60);
    host->ModuleLine_SetHasArrow (down->id, true);
    host->ModuleLine_SetArrowWidth (down->id, 10.0f);
    host->ModuleLine_SetArrowLength (down->id, 10.0f);
    host->ModuleLine_SetLineWidth (down->id, 2.0f);
    // The margin is 5, so the shaft runs from (5, 5) to (5, 55) and the head begins at y = 45. At
    // row 47 it reaches 3.75 to each side of x = 5, which takes in column 2; the shaft alone
    // covers columns 4 and 5.
    EXPECT_GT (PixelAt (*down, { 2, 47 }).getAlpha(), 128) << "the head spreads beside the shaft";
    host->ModuleLine_SetArrowLength (down->id, 0.0f);
    EXPECT_EQ (PixelAt (*down, { 2, 47 }).getAlpha(), 0);
    EXPECT_EQ (down->getWidth(), 10) << "the head's width still counts in the margin";
}

TEST_F (ShapeTest, LinesWithoutThicknessOrColourDrawNothing)
{
    auto [line, record] = MakeLine();
    host->ModuleLine_SetPosition (line->id, 10, 10, 60, 40);
    // No line width has been set yet. With no margin either, (25, 15) is the middle of the line.
    EXPECT_EQ (PixelAt (*line, { 25, 15 }).getAlpha(), 0) << "thickness 0";
    host->ModuleLine_SetLineWidth (line->id, 6.0f);
    // The margin of 3 moves the line to run from (3, 3) to (53, 33). At x = 26.5 its middle is at
    // y = 17.1, and this pixel is about 2 away from it, within the half thickness of 3.
    EXPECT_GT (PixelAt (*line, { 26, 19 }).getAlpha(), 0);
    host->ModuleLine_SetLineColor (line->id, 255, 255, 255, 0);
    EXPECT_EQ (PixelAt (*line, { 26, 19 }).getAlpha(), 0) << "transparent";

    host->ModuleLine_SetPosition (line->id, 30, 30, 30, 30);
    // The colour is made opaque again, so that the empty pixel can come only from the missing
    // length.
    host->ModuleLine_SetLineColor (line->id, 255, 255, 255, 255);
    EXPECT_EQ (PixelAt (*line, { 3, 3 }).getAlpha(), 0) << "equal points draw an empty bar";
}
