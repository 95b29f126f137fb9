/*
 * Checks the shape of a cable: its thickness, the end points and sagging control point of its
 * curve, the easing of that curve, its bounds and its strokes. The ends come from the centres of
 * the connected jacks, or from the mouse for a loose end. From them follow the control point the
 * cable rests at and the curves drawn through it. With animation on, the shown control point moves
 * to its target tick by tick. Tests that need the final curve at once turn AnimateCables off and
 * put it back at the end.
 */
#include "PatchingFixture.h"

#include "prefs/KXPrefs.h"

TEST_F (PatchingTest, ThicknessFollowsTheNarrowerJack)
{
    struct Case
    {
        int width1, width2;
        float thickness;
    };
    // A quarter of the narrower jack's width, held between 1 and 16: 24 / 4 = 6, 100 / 4 = 25
    // becomes 16, and 2 / 4 = 0.5 becomes 1.
    const Case cases[] = { { 40, 24, 6.0f }, { 100, 100, 16.0f }, { 2, 2, 1.0f } };
    int y = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width1);
        auto* out = MakeJack ("out" + std::to_string (y), JACK_SIGNAL_PARTNER, 10, y, c.width1);
        auto* in = MakeJack ("in" + std::to_string (y), JACK_SIGNAL, 400, y, c.width2);
        auto* cable = Cables().AddAndConnectCable (out->id, in->id, false);
        ASSERT_NE (cable, nullptr);
        EXPECT_FLOAT_EQ (cable->thickness, c.thickness);
        // Rows 110 apart leave room for the 100-pixel jacks, and a new y also gives the next pair
        // of jacks its own names.
        y += 110;
    }
}

TEST_F (PatchingTest, CableSagsBetweenItsEnds)
{
    Cables().Prefs().AnimateCables = false;
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 88, 88);
    auto* in = MakeJack ("in", JACK_SIGNAL, 388, 88);
    auto* cable = Cables().AddAndConnectCable (out->id, in->id, false);
    ASSERT_NE (cable, nullptr);
    EXPECT_EQ (cable->endPoint1, juce::Point<float> (100.0f, 100.0f));
    EXPECT_EQ (cable->endPoint2, juce::Point<float> (400.0f, 100.0f));
    // The control point lies below the middle of the ends, at x = 250, by a fifth of their
    // distance: 100 + 300 * 0.2 = 160.
    EXPECT_EQ (cable->restControl, juce::Point<float> (250.0f, 160.0f));
    EXPECT_EQ (cable->shownControl, cable->restControl);

    // While dragged the cable hangs at a tenth of its weight; jack 2 becomes jack 1 when end 1 is picked up.
    cable->setJacks (in->id, 0, false);
    cable->StretchCableDuringDragTo ({ 100.0f, 100.0f });
    EXPECT_EQ (cable->endPoint1, juce::Point<float> (400.0f, 100.0f));
    EXPECT_EQ (cable->endPoint2, juce::Point<float> (100.0f, 100.0f));
    // The ends are 300 apart as before, so the sag of 60 shrinks to 6.
    EXPECT_FLOAT_EQ (cable->restControl.y, 106.0f);
    EXPECT_TRUE (cable->beingDragged);

    // A cable whose jack 1 is loose has its end 1 at the mouse.
    cable->setJacks (0, in->id, false);
    cable->StretchCableDuringDragTo ({ 150.0f, 120.0f });
    EXPECT_EQ (cable->endPoint1, juce::Point<float> (150.0f, 120.0f));
    EXPECT_EQ (cable->endPoint2, juce::Point<float> (400.0f, 100.0f));
    Cables().Prefs().AnimateCables = true;
}

TEST_F (PatchingTest, CurveEasesTowardItsTarget)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 88, 88);
    auto* in = MakeJack ("in", JACK_SIGNAL, 388, 88);
    auto* cable = Cables().AddAndConnectCable (out->id, in->id, false);
    ASSERT_NE (cable, nullptr);
    cable->shownControl = cable->targetControl;
    // Puts the target 100 pixels above the shown point, so the fraction covered in a tick can be
    // read off directly.
    cable->targetControl = cable->shownControl + juce::Point<float> (0.0f, -100.0f);
    const auto start = cable->shownControl;

    cable->UpdateAnimation (false);
    // A tick covers 15 percent of the way that is left.
    EXPECT_FLOAT_EQ (cable->shownControl.y, start.y - 15.0f);
    // A short remainder is closed in one go: 15 percent of 1.9 would move the point by only 0.285
    // and leave it short of the target.
    cable->shownControl = cable->targetControl + juce::Point<float> (0.0f, 1.9f);
    cable->UpdateAnimation (false);
    EXPECT_EQ (cable->shownControl, cable->targetControl);

    // A move delay holds the curve for that many ticks.
    cable->targetControl = start;
    // The target is 100 pixels away again, so the curve has somewhere to go. Two ticks use the
    // delay up and the third one moves.
    cable->moveDelay = 2;
    const auto held = cable->shownControl;
    cable->UpdateAnimation (false);
    cable->UpdateAnimation (false);
    EXPECT_EQ (cable->shownControl, held);
    cable->UpdateAnimation (false);
    EXPECT_NE (cable->shownControl, held);

    // Without animation a changed curve is at its target at once.
    Cables().Prefs().AnimateCables = false;
    in->setTopLeftPosition (388, 200);
    cable->Update (false, false);
    EXPECT_EQ (cable->shownControl, cable->restControl);
    Cables().Prefs().AnimateCables = true;
}

TEST_F (PatchingTest, BoundsCoverShadowAndPlugs)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 88, 88);
    auto* in = MakeJack ("in", JACK_SIGNAL, 388, 88);
    auto* cable = Cables().AddAndConnectCable (out->id, in->id, false);
    ASSERT_NE (cable, nullptr);
    const auto main = cable->mainCurve.getBounds().getSmallestIntegerContainer();
    const auto shadow = cable->shadowCurve.getBounds().getSmallestIntegerContainer();
    // The shadow is the main curve moved down by 7 pixels.
    EXPECT_EQ (shadow.getBottom(), main.getBottom() + 7);
    EXPECT_TRUE (cable->getBounds().contains (shadow));
    // A plug takes 8 pixels to each side of the end point at (100, 100).
    EXPECT_TRUE (cable->getBounds().contains (juce::Rectangle<int> (100 - 8, 100 - 8, 16, 16)));

    // A curve shorter than the under-stroke's inset runs the under-stroke from its end back to its start.
    Cables().Prefs().AnimateCables = false;
    cable->endPoint1 = { 50.0f, 50.0f };
    cable->endPoint2 = { 51.0f, 50.0f };
    cable->sag = 0.0f;
    // Builds the curves from the end points set here, although the jacks still sit 300 pixels
    // apart.
    cable->UpdatePath (false);
    EXPECT_EQ (cable->underStrokeCurve.getPointAlongPath (0.0f), juce::Point<float> (51.0f, 50.0f));
    Cables().Prefs().AnimateCables = true;
}

TEST_F (PatchingTest, StrokesFollowTheThreeDimensionalLook)
{
    struct Case
    {
        int jackWidth;
        bool mainStroke;
    };
    // Thickness 4 draws only the darker under-stroke; thickness 8 shows a 3-pixel main stroke over it.
    for (const auto& c : { Case { 16, false }, Case { 32, true } })
    {
        SCOPED_TRACE (c.jackWidth);
        auto* out = MakeJack ("out" + std::to_string (c.jackWidth), JACK_SIGNAL_PARTNER, 20, 100, c.jackWidth);
        auto* in = MakeJack ("in" + std::to_string (c.jackWidth), JACK_SIGNAL, 220, 100, c.jackWidth);
        auto* cable = Cables().AddAndConnectCable (out->id, in->id, false, juce::Colours::white);
        ASSERT_NE (cable, nullptr);
        // Without the shadow, the pixel tested below can get its colour from the strokes alone.
        Cables().Prefs().CableShadows = false;

        juce::Image image (juce::Image::ARGB, 400, 300, true);
        {
            // The block ends the Graphics object before the image's pixels are read.
            juce::Graphics g (image);
            cable->mypaint (g, 1.0f);
        }
        // Half-way along, on the curve: white only where the main stroke is drawn.
        const auto mid = cable->PointAlongMain (cable->length * 0.5f).toInt();
        const auto pixel = image.getPixelAt (mid.x, mid.y);
        // The cable is white so that the darker under-stroke can never pass for the main stroke.
        EXPECT_EQ (pixel == juce::Colours::white, c.mainStroke) << pixel.toString();
        // With no main stroke the middle must still be painted by the under-stroke.
        EXPECT_GT (pixel.getAlpha(), 0);
        Cables().Prefs().CableShadows = true;
        Cables().DeleteAll();
    }
}
