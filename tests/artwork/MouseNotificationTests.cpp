/*
 * Checks which mouse gestures count as right clicks and which presses and releases get through to
 * a control's module record. The rule test calls MouseGesture directly with flags, distances and
 * times. The fixture tests build synthetic events with Event, pass them to the control's two
 * Process methods and read the calls that the RecordingRecord behind it has stored.
 */
#include "InteractionFixture.h"

#include "gui/KXComponentMouse.h"

#include <gtest/gtest.h>

namespace
{
constexpr int LEFT = juce::ModifierKeys::leftButtonModifier;
constexpr int RIGHT = juce::ModifierKeys::rightButtonModifier;
constexpr int CTRL = juce::ModifierKeys::ctrlModifier;
constexpr int SHIFT = juce::ModifierKeys::shiftModifier;

// The widget is both the event's component and its originator, so `at` and `downAt` are in its own
// coordinates. The press time is set heldMs before now, the click count is 1 and the event is not
// marked as a drag.
juce::MouseEvent Event (juce::Component& widget, juce::Point<float> at, int flags, juce::Point<float> downAt = {},
                        int heldMs = 100)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (flags), 0.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &widget, &widget, now, downAt,
                             now - juce::RelativeTime::milliseconds (heldMs), 1, false);
}

using MouseNotifications = Interaction;
} // namespace

TEST (MouseGestureRule, RightClickReleasesIncludeLongStillTouches)
{
    struct Case
    {
        const char* what;
        int flags;
        bool touch;
        float distance;
        juce::int64 heldMs;
        bool right;
    };
    // The right button or Ctrl decides at once, whatever the distance or time. A left release
    // counts as right only for a touch that is both long and still: 1000 ms passes and 999 does
    // not, 0.49 pixels passes and 1.0 does not. A mouse held for 5000 ms stays left.
    const Case cases[] = {
        { "left release", LEFT, false, 0.0f, 5000, false },
        { "right release after a drag", RIGHT, false, 40.0f, 100, true },
        { "control-click", LEFT | CTRL, false, 0.0f, 10, true },
        { "shift-click stays left", LEFT | SHIFT, false, 0.0f, 10, false },
        { "touch held one second without moving", LEFT, true, 0.0f, 1000, true },
        { "touch moved under half a pixel", LEFT, true, 0.49f, 1500, true },
        { "touch moved one pixel", LEFT, true, 1.0f, 1500, false },
        { "touch released early", LEFT, true, 0.0f, 999, false },
        { "long still mouse press", LEFT, false, 0.0f, 5000, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (MouseGesture::IsRightClickRelease (c.flags, c.touch, c.distance, c.heldMs), c.right);
    }
    EXPECT_TRUE (MouseGesture::IsRightClickPress (LEFT | CTRL));
    EXPECT_FALSE (MouseGesture::IsRightClickPress (LEFT | SHIFT));
}

TEST_F (MouseNotifications, PressesAndReleasesReachTheRecordWhenWanted)
{
    struct Case
    {
        const char* what;
        bool wanted, enabled, whenDisabled;
        int flags;
        std::vector<int> expected; // record positions of the press, then the release
    };
    // The last two cases differ only in whenDisabled: with it a disabled control reports the
    // press, but still not the release.
    const Case cases[] = {
        { "not wanted", false, true, false, LEFT, {} },
        { "left click", true, true, false, LEFT, { 38, 39 } },
        { "right click", true, true, false, RIGHT, { 40, 41 } },
        { "control-click", true, true, false, LEFT | CTRL, { 40, 41 } },
        { "disabled", true, false, false, LEFT, {} },
        { "disabled, reported when disabled: press only", true, false, true, LEFT, { 38 } },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new control and record for each case, under a unique name, so records.back() holds the
        // calls of this case alone.
        auto& control = AddControl ("m" + juce::String (index++));
        control.wantsMouseNotifications = c.wanted;
        control.mouseNotificationsWhenDisabled = c.whenDisabled;
        control.setEnabled (c.enabled);

        // The release is at another point, (6, 9), so finding (5, 7) in the first call proves that
        // it came from the press.
        control.ProcessMouseDownForNotifications (Event (control, { 5.0f, 7.0f }, c.flags, { 5.0f, 7.0f }));
        control.ProcessMouseUpForNotifications (Event (control, { 6.0f, 9.0f }, c.flags, { 5.0f, 7.0f }));

        std::vector<int> positions;
        for (const auto& call : records.back()->calls)
            positions.push_back (call.position);
        EXPECT_EQ (positions, c.expected);
        // Cases that expect no calls have no press to look at.
        if (! records.back()->calls.empty())
        {
            const auto& press = records.back()->calls.front();
            EXPECT_EQ (press.x, 5);
            EXPECT_EQ (press.y, 7);
            EXPECT_EQ (press.flags, c.flags);
        }
    }
}

// The control itself stays enabled; JUCE reports a component as disabled when a parent is, and
// that alone must stop both calls.
TEST_F (MouseNotifications, ADisabledParentSilencesTheControl)
{
    auto& control = AddControl ("m");
    control.wantsMouseNotifications = true;
    Gui().GetContainer()->setEnabled (false);
    control.ProcessMouseDownForNotifications (Event (control, { 1.0f, 1.0f }, LEFT));
    control.ProcessMouseUpForNotifications (Event (control, { 1.0f, 1.0f }, LEFT));
    // Enabled again before the check, so the container is back in its usual state for teardown.
    Gui().GetContainer()->setEnabled (true);
    EXPECT_TRUE (records.back()->calls.empty());
}
