/*
 * Checks how the GUI manager places and moves its parts: toolbar, tab window, module panel and
 * status banner by size, then the zoom viewport with its glide, auto-scroll and mouse wheel. The
 * fixture runs the GUI manager with a fake module and makes knobs through the host interface, as
 * targets to zoom to. Tests set sizes, call timer callbacks and deliver wheel turns by hand, then
 * read the resulting bounds, so no step waits for a real timer. Preferences and the flag for the
 * first paint outlive a single GUI manager, so a test sets the ones it rests on before using them.
 */
#include "FakeModuleFixture.h"

#include "controls/KXKnob.h"
#include "core/interface/ModuleComponent.h"
#include "editor/GuiManagerViewport.h"
#include "editor/Toolbar.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "midi/TabbedPanel.h"
#include "prefs/KXPrefs.h"
#include "store/WebStatusNoticeWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace
{
using Bounds = juce::Rectangle<int>;

/** The real GUI manager of a processor with a stand-in module, with knobs made through the host interface. */
class ShellLayout : public ProcessorWithFakeModule
{
protected:
    void TearDown() override
    {
        // Knobs are freed newest first and before the base class tears down, while the host and
        // the GUI manager that know them still exist.
        for (auto handle = made.rbegin(); handle != made.rend(); ++handle)
            host->ModuleComponent_FreeComponent (*handle);
        ProcessorWithFakeModule::TearDown();
    }

    KXHandle MakeKnob (const char* name, int x, int y)
    {
        auto& record = knobRecords.emplace_back();
        // Copies at most NAME_BYTES - 1 bytes, which keeps the last one for the terminator.
        std::strncpy (record.name, name, ModuleComponent::NAME_BYTES - 1);
        const auto handle = host->ModuleKnob_CreateKnobGUIObject (&record, 0.0, 1.0, 0.0);
        host->ModuleComponent_SetPosition (handle, x, y);
        made.push_back (handle);
        return handle;
    }

    KXComponent* Component (KXHandle handle) { return Gui().GetContainer()->GetKXComponent (handle).get(); }

    /** As after a module load: the toolbar shows. */
    void ShowToolbar() { Gui().GetToolbar()->setVisible (true); }

    // Its bounds are relative to its parent, which is the GUI manager only while no zoom is on; a
    // zoom moves the panel into the viewport.
    juce::Component& Panel() { return *Gui().GetContainer(); }
    juce::Component& Banner() { return *Gui().GetStatusBanner(); }

    // The host is given the address of each record. A deque that grows at its end leaves earlier
    // records where they are, whereas a vector could move them.
    std::deque<ModuleKnob> knobRecords;
    std::vector<KXHandle> made;
};

/** A wheel turn delivered to `target` as the mouse delivers it over `origin` (the target itself by default). */
void TurnWheel (juce::Component& target, float deltaY, juce::Component* origin = nullptr)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> centre (target.getWidth() * 0.5f, target.getHeight() * 0.5f);
    // `target` is the component that receives the event and `origin` the one it began on. When
    // they differ, the event looks like a wheel turn that a child passed up to its parent.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &target, origin != nullptr ? origin : &target, now, centre, now, 0,
                                  false);
    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    // Calls the handler directly, so neither the real mouse position nor a hit test plays a part.
    target.mouseWheelMove (event, wheel);
}
} // namespace

TEST_F (ShellLayout, ChildBoundsFollowTheEditorSize)
{
    ShowToolbar();
    struct Case
    {
        const char* name;
        int width, height;
        bool tabWindow;
        Bounds toolbar, tab, panel, banner;
    };
    // The toolbar takes 37 pixels, the banner 16 at the bottom, the tab window 390 on the left,
    // and the panel gets the rest: at 800 x 300 it is 300 - 37 = 263 high and the banner starts at
    // 300 - 16 = 284. Each part shrinks to what there is, so at a height of 20 the toolbar takes
    // it all and the panel is 0 high, and at a width of 300 the tab window leaves the panel no
    // width.
    const Case cases[] = {
        { "natural size", 800, 537, false, { 0, 0, 800, 37 }, {}, { 0, 37, 800, 500 }, { 0, 521, 800, 16 } },
        { "300 high", 800, 300, false, { 0, 0, 800, 37 }, {}, { 0, 37, 800, 263 }, { 0, 284, 800, 16 } },
        { "lower than the toolbar", 800, 20, false, { 0, 0, 800, 20 }, {}, { 0, 20, 800, 0 }, { 0, 4, 800, 16 } },
        { "10 high", 800, 10, false, { 0, 0, 800, 10 }, {}, { 0, 10, 800, 0 }, { 0, 0, 800, 10 } },
        { "tab window", 1190, 537, true, { 0, 0, 1190, 37 }, { 0, 37, 390, 500 }, { 390, 37, 800, 500 },
          { 0, 521, 1190, 16 } },
        { "tab window wider than the editor", 300, 537, true, { 0, 0, 300, 37 }, { 0, 37, 300, 500 },
          { 300, 37, 0, 500 }, { 0, 521, 300, 16 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.tabWindow)
        {
            // Has to be in place before setSize below, because adding a child does not lay out the
            // GUI manager again.
            Gui().mTabWindow = std::make_unique<TabbedPanel> (&Core());
            Gui().addAndMakeVisible (*Gui().mTabWindow);
        }
        Gui().setSize (c.width, c.height);

        EXPECT_EQ (Gui().GetToolbar()->getBounds(), c.toolbar);
        if (c.tabWindow)
        {
            EXPECT_EQ (Gui().mTabWindow->getBounds(), c.tab);
        }
        EXPECT_EQ (Panel().getBounds(), c.panel);
        EXPECT_EQ (Banner().getBounds(), c.banner);
        // In JUCE the last child is drawn on top. The tab window was added after the banner, so
        // the layout has to bring the banner to the front again.
        EXPECT_EQ (Gui().getIndexOfChildComponent (&Banner()), Gui().getNumChildComponents() - 1)
            << "the banner lies over everything";
        // Destroying the tab window also takes it out of its parent, so the next case starts
        // without one.
        Gui().mTabWindow.reset();
    }

    // A width of 0 lays out nothing.
    Gui().setSize (800, 537);
    // The height changes as well, so a layout done in spite of the zero width would show: the
    // bounds below still belong to 800 x 537.
    Gui().setSize (0, 400);
    EXPECT_EQ (Panel().getBounds(), Bounds (0, 37, 800, 500));
    EXPECT_EQ (Banner().getBounds(), Bounds (0, 521, 800, 16));
}

TEST_F (ShellLayout, WithoutModuleOrZoomTheToolbarIsLeftWhereItIs)
{
    core->mModule = nullptr;
    ShowToolbar();
    // Bounds that no layout would give, so a toolbar that had been placed after all could not go
    // unnoticed.
    Gui().GetToolbar()->setBounds (5, 5, 50, 20);
    Gui().setSize (800, 537);

    EXPECT_EQ (Gui().GetToolbar()->getBounds(), Bounds (5, 5, 50, 20));
    // Without a module no room is kept for the toolbar, although it is visible: the panel starts
    // at 0 and has the full height of 537.
    EXPECT_EQ (Panel().getBounds(), Bounds (0, 0, 800, 537));
}

TEST_F (ShellLayout, TheZoomViewportIsInsetAndNeverNegative)
{
    core->mModule = nullptr; // the zoomed panel places the toolbar without a module too
    ShowToolbar();
    const auto knob = MakeKnob ("A", 100, 100);
    Gui().setSize (800, 537);
    Gui().ZoomToComponent (knob, 2.0);
    ASSERT_NE (Gui().GetZoomViewport(), nullptr);

    EXPECT_EQ (Gui().GetToolbar()->getBounds(), Bounds (0, 0, 800, 37));
    // One pixel is left free on each side of the area below the toolbar: 800 - 2 = 798 wide and
    // 537 - 37 - 2 = 498 high, starting at (1, 37 + 1).
    EXPECT_EQ (Gui().GetZoomViewport()->getBounds(), Bounds (1, 38, 798, 498));

    Gui().setSize (1, 38); // a free area of 1 x 1 below the toolbar
    // The inset would make both sides 1 - 2 = -1, so they are held at 0.
    EXPECT_EQ (Gui().GetZoomViewport()->getBounds(), Bounds (1, 38, 0, 0));
}

TEST_F (ShellLayout, AResizeCompletesTheBannersAnimationsOnceTheModuleHasLayouts)
{
    Gui().setSize (800, 537);
    juce::Component sliding;
    Banner().addChildComponent (sliding);
    auto& animator = static_cast<WebStatusNoticeWindow&> (Banner()).GetAnimator();

    const Bounds target (0, 0, 300, 16);
    // A minute long, so the animation cannot run out by itself during the test. If it ends, the
    // resize ended it.
    animator.animateComponent (&sliding, target, 1.0f, 60000, false, 1.0, 1.0);
    Gui().setSize (800, 600);
    EXPECT_TRUE (animator.isAnimating (&sliding)) << "no layout: the animation runs on";

    host->ModuleLayout_CreateLayoutObject ("Main", 800, 500);
    // Same size as before, so the banner stays where it is and its animations are left alone even
    // though there is a layout now.
    Gui().setSize (800, 600);
    EXPECT_TRUE (animator.isAnimating (&sliding)) << "the banner did not move";
    // Moves the banner from y = 584 to 521. The animation is completed, not just stopped: the
    // component ends at its target.
    Gui().setSize (800, 537);
    EXPECT_FALSE (animator.isAnimating (&sliding));
    EXPECT_EQ (sliding.getBounds(), target);
}

TEST_F (ShellLayout, TheZoomIsRecordedOnlyOnceTheEditorIsReady)
{
    KXPrefs::get()->mSettings.lastPluginZoom = 1.0;
    Gui().setTransform (juce::AffineTransform::scale (1.25f, 1.35f));
    Gui().setSize (800, 537);
    EXPECT_DOUBLE_EQ (KXPrefs::get()->mSettings.lastPluginZoom, 1.0);

    Gui().mEditorReady = true;
    Gui().setSize (800, 500);
    // The recorded zoom is the mean of the two scales, (1.25 + 1.35) / 2 = 1.3. The root of their
    // product would be about 1.299 and fall outside the tolerance.
    EXPECT_NEAR (KXPrefs::get()->mSettings.lastPluginZoom, 1.3, 1e-6);
    EXPECT_NEAR (core->mZoom, 1.3, 1e-6);
    EXPECT_EQ (Gui().GetCurrentZoomPercent(), 130);

    core->mModule = nullptr;
    Gui().setTransform (juce::AffineTransform::scale (2.0f));
    Gui().setSize (800, 537);
    EXPECT_NEAR (KXPrefs::get()->mSettings.lastPluginZoom, 1.3, 1e-6) << "no module: nothing recorded";
}

TEST_F (ShellLayout, OnlyTheFirstPaintOfTheProcessAsksForNotifications)
{
    Gui().setSize (200, 100);
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (image);

    // The flag is static, so a paint in an earlier test may already have set it.
    GuiManager::bInterfaceHasBeenSeen = false;
    Gui().paintEntireComponent (g, false);
    EXPECT_TRUE (GuiManager::bInterfaceHasBeenSeen);
    EXPECT_TRUE (Gui().mNotificationsPending.load());
    EXPECT_TRUE (Gui().isUpdatePending());
    // The paint only requests an update. Running it here at once stands for the message loop, and
    // the pending mark has to be gone afterwards.
    Gui().handleUpdateNowIfNeeded();
    EXPECT_FALSE (Gui().mNotificationsPending.load());

    Gui().paintEntireComponent (g, false);
    EXPECT_FALSE (Gui().mNotificationsPending.load());
}

//==============================================================================
TEST_F (ShellLayout, TheGlideReachesItsTargetAfterExactlyTenTicks)
{
    ShowToolbar();
    Gui().setSize (800, 537);
    const auto a = MakeKnob ("A", 100, 100);
    const auto b = MakeKnob ("B", 500, 300);
    Gui().ZoomToComponent (a, 2.0);
    ASSERT_NE (Gui().GetZoomViewport(), nullptr);
    EXPECT_FALSE (Gui().isTimerRunning (GuiManager::GLIDE_TIMER)) << "a new zoom jumps";

    // This reference is used across the next zoom, which glides within the same viewport instead
    // of making a new one.
    auto& viewport = *Gui().GetZoomViewport();
    const auto start = viewport.getViewPosition();
    Gui().ZoomToComponent (b, 2.0);
    ASSERT_TRUE (Gui().isTimerRunning (GuiManager::GLIDE_TIMER));
    EXPECT_EQ (Gui().getTimerInterval (GuiManager::GLIDE_TIMER), GuiManager::GLIDE_INTERVAL_MS);
    // Starting the glide moves nothing yet; the first step comes with the first tick.
    EXPECT_EQ (viewport.getViewPosition(), start);

    // The target: ((place - trunc ((panel / zoom - size) / 2)) * zoom), truncated.
    auto* knob = Component (b)->widget;
    // Centres the knob in the visible part. At zoom 2 that part is 800 / 2 = 400 wide, so a knob
    // 40 wide would get (400 - 40) / 2 = 180 to its left, and the view would go to (500 - 180) * 2
    // = 640.
    const juce::Point<int> offset ((int) ((Panel().getWidth() / 2.0 - knob->getWidth()) * 0.5),
                                   (int) ((Panel().getHeight() / 2.0 - knob->getHeight()) * 0.5));
    const auto end = ((knob->getPosition() - offset).toDouble() * 2.0).toInt();
    // If the glide had no distance to cover, the checks in the loop would say nothing.
    ASSERT_NE (end, start);

    for (int tick = 1; tick <= 9; ++tick)
    {
        SCOPED_TRACE (tick);
        Gui().timerCallback (GuiManager::GLIDE_TIMER);
        ASSERT_TRUE (Gui().isTimerRunning (GuiManager::GLIDE_TIMER));
        const float p = (float) (tick * 0.1);
        // Each step is reckoned from the start and not from the previous position, so rounding
        // does not add up. One pixel of tolerance remains, because the zoomed panel sits on whole
        // unscaled pixels.
        const auto expected = start + juce::Point<int> ((int) ((float) (end.x - start.x) * p),
                                                        (int) ((float) (end.y - start.y) * p));
        EXPECT_NEAR (viewport.getViewPositionX(), expected.x, 1);
        EXPECT_NEAR (viewport.getViewPositionY(), expected.y, 1);
        EXPECT_NE (viewport.getViewPosition(), end);
    }
    Gui().timerCallback (GuiManager::GLIDE_TIMER);
    EXPECT_EQ (viewport.getViewPosition(), end);
    EXPECT_FALSE (Gui().isTimerRunning (GuiManager::GLIDE_TIMER));

    // Zooming out ends a glide under way.
    Gui().ZoomToComponent (a, 2.0);
    // Handle 0 zooms out: the timer stops before the target is reached, and the panel returns to
    // the GUI manager with its bounds from before the zoom.
    Gui().ZoomToComponent (0, 2.0);
    EXPECT_FALSE (Gui().isTimerRunning (GuiManager::GLIDE_TIMER));
    EXPECT_EQ (Panel().getParentComponent(), &Gui());
    EXPECT_EQ (Panel().getBounds(), Bounds (0, 37, 800, 500));
}

TEST (AutoScroll, StepsFromTheMouseAndTheHiddenContent)
{
    struct Case
    {
        const char* name;
        // `contentStart` is the content's position seen from the view, so -100 means 100 pixels
        // hidden on the left. A positive result moves the content right and uncovers them, a
        // negative one uncovers the other end.
        int mouse, view, contentStart, contentSize, expected;
    };
    // The zones are 30 pixels deep, and a step is the least of the depth into the zone, the hidden
    // pixels and 40. Mouse at 5 asks for 30 - 5 = 25, but with 10 hidden it gets 10. On the right,
    // 395 asks for 395 - 370 = 25, while 1600 - 1190 - 400 = 10 are hidden, which gives -10.
    const Case cases[] = {
        { "left zone, 100 hidden on the left", 10, 400, -100, 1600, 20 },
        { "left zone, nothing hidden on the left", 10, 400, 0, 1600, 0 },
        { "left zone, less hidden than the zone asks", 5, 400, -10, 1600, 10 },
        { "left zone at most 40", -100, 400, -500, 1600, 40 },
        { "middle", 200, 400, -100, 1600, 0 },
        { "zone edges are in the middle", 30, 400, -100, 1600, 0 },
        { "right zone", 390, 400, -100, 1600, -20 },
        { "far right: at most 40", 2000, 400, -100, 1600, -40 },
        { "right zone near the content's end", 395, 400, -1190, 1600, -10 },
        { "right zone at the content's end", 395, 400, -1200, 1600, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (GuiManager::AutoScrollStep (c.mouse, c.view, c.contentStart, c.contentSize), c.expected)
            << c.name;
}

TEST_F (ShellLayout, AutoScrollMovesTheZoomedPanelTowardsTheMouse)
{
    Gui().EnableAutoScroll (true);
    EXPECT_FALSE (Gui().isTimerRunning (GuiManager::AUTO_SCROLL_TIMER)) << "nothing without a viewport";

    ShowToolbar();
    Gui().setSize (800, 537);
    const auto knob = MakeKnob ("A", 100, 100);
    Gui().ZoomToComponent (knob, 2.0);
    auto& viewport = *Gui().GetZoomViewport();
    viewport.setViewPosition (100, 200);

    // The mouse at x = 10 of the GUI manager: min (20, 100, 40) = 20 pixels back.
    Gui().AutoScrollFor ({ 10, 250 });
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (80, 200));

    viewport.setViewPosition (0, 200);
    Gui().AutoScrollFor ({ 10, 250 });
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (0, 200)) << "nothing hidden on the left";

    // Far beyond the bottom right: 40 per tick, up to the content's end and never past it.
    viewport.setViewPosition (0, 0);
    Gui().AutoScrollFor ({ 5000, 5000 });
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (40, 40));
    // Doubled, the panel is 1600 x 1000, of which about 800 pixels are hidden sideways. Forty
    // steps of up to 40 are more than enough to get there, and the surplus shows that scrolling
    // stops at the end.
    for (int tick = 0; tick < 40; ++tick)
        Gui().AutoScrollFor ({ 5000, 5000 });
    const auto panel = Panel().getBoundsInParent();
    EXPECT_GE (panel.getRight(), viewport.getMaximumVisibleWidth());
    EXPECT_GE (panel.getBottom(), viewport.getMaximumVisibleHeight());
    // The zoomed panel sits on whole unscaled pixels, so one scaled pixel may stay hidden.
    EXPECT_LE (panel.getRight() - viewport.getMaximumVisibleWidth(), 1);
    EXPECT_LE (panel.getBottom() - viewport.getMaximumVisibleHeight(), 1);

    // Timer 2 scrolls only while a mouse button is down.
    viewport.setViewPosition (100, 200);
    // No button is held during the test, so this tick leaves the view alone.
    Gui().timerCallback (GuiManager::AUTO_SCROLL_TIMER);
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (100, 200));

    Gui().EnableAutoScroll (true);
    EXPECT_TRUE (Gui().isTimerRunning (GuiManager::AUTO_SCROLL_TIMER));
    EXPECT_EQ (Gui().getTimerInterval (GuiManager::AUTO_SCROLL_TIMER), GuiManager::AUTO_SCROLL_INTERVAL_MS);
    Gui().EnableAutoScroll (false);
    EXPECT_FALSE (Gui().isTimerRunning (GuiManager::AUTO_SCROLL_TIMER));
}

TEST_F (ShellLayout, TheWheelOverAKnobScrollsUnlessTheSettingGivesItToTheKnob)
{
    ShowToolbar();
    Gui().setSize (800, 537);
    const auto handle = MakeKnob ("A", 300, 200);
    Gui().ZoomToComponent (handle, 2.0);
    auto& viewport = *Gui().GetZoomViewport();
    auto* knob = dynamic_cast<KXKnob*> (Component (handle)->widget);
    ASSERT_NE (knob, nullptr);

    // A reference to the preference itself, so each assignment below applies to the next wheel
    // turn.
    auto& setting = KXPrefs::get()->mSettings.bMouseWheelingOverControlsAdjustsValue;
    setting = false;
    auto before = viewport.getViewPosition();
    TurnWheel (*knob, -0.5f);
    EXPECT_NE (viewport.getViewPosition(), before) << "the panel scrolls";
    EXPECT_EQ (knob->getValue(), 0.0);

    setting = true;
    before = viewport.getViewPosition();
    // Turned upwards, because the knob still stands at 0.0, the bottom of its range, where a
    // downward turn could not show.
    TurnWheel (*knob, 0.5f);
    EXPECT_EQ (viewport.getViewPosition(), before);
    EXPECT_GT (knob->getValue(), 0.0) << "the knob takes the wheel";

    // A wheel that reaches the viewport from a control is left to the control; from elsewhere it scrolls.
    TurnWheel (viewport, -0.5f, knob);
    EXPECT_EQ (viewport.getViewPosition(), before);
    TurnWheel (viewport, -0.5f, &Panel());
    EXPECT_NE (viewport.getViewPosition(), before);

    // With the setting off a wheel turn would scroll, and the content is ten times the size of the
    // view, so only the absent core can explain a view that stays put.
    setting = false;
    GuiManagerViewport coreless (nullptr);
    juce::Component content;
    content.setSize (1000, 1000);
    coreless.setSize (100, 100);
    // With false the viewport does not take ownership of `content`, which lives on the stack.
    coreless.setViewedComponent (&content, false);
    TurnWheel (coreless, -0.5f);
    EXPECT_EQ (coreless.getViewPosition(), juce::Point<int>()) << "without a core the wheel is ignored";
}
