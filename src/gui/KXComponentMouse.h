#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

class KXComponent;

/** The list the module fills for a control's context menu (notify code 50): its own 8-bit item texts, which stay
    the module's, and their count. */
struct TModuleMenuItems
{
    const char* const* items = nullptr;
    int32_t count = 0;
};

/** Which presses and releases count as right clicks. */
namespace MouseGesture
{
/** Control (2) or right button (32). */
constexpr int RIGHT_CLICK_MASK = 34;
constexpr double LONG_TOUCH_SECONDS = 1.0;

/** A press is a right click when control or the right button is held. */
bool IsRightClickPress (int rawModifierFlags);

/** A release is a right click when control or the right button is held, or when it ends a touch that stayed still
    (the distance from its press rounds to 0 pixels) for 1.0 s or more. */
bool IsRightClickRelease (int rawModifierFlags, bool isTouch, float distanceFromPress, juce::int64 heldMs);
} // namespace MouseGesture

/** The control context menu: item ids, the menu built for a control, and the choice carried out. */
namespace KXContextMenu
{
enum ItemId
{
    EDIT_VALUE = 1,
    RETURN_TO_DEFAULT = 2,
    MIDI_LEARN = 5,
    UNLEARN = 6,
    UNLEARN_ALL = 8,
    MPE_NONE = 1000,
    MPE_X = 1002,
    MPE_Y = 1003,
    MPE_Z = 1004,
    MPE_ABSOLUTE = 1006,
    MPE_BIPOLAR = 1007,
    MODULE_ITEM_BASE = 10000
};

/** What the choice needs to know of the state in which the menu was built. */
struct MenuState
{
    bool learnMode = false;
    bool hasAssignment = false;
    int paramType = 0;
    int polarity = 0;
    int relativeMode = 0;
};

/** Builds the control's menu (module items first, then the items of the control). False when the control may
    show no menu. */
bool Build (KXComponent& control, bool learnOnly, juce::PopupMenu& menu, MenuState& state);

/** Carries out the chosen item; 0 (dismissed) does nothing. */
void CarryOut (KXComponent& control, int chosenId, const MenuState& state);

/** Shows the menu and reports the chosen id (0 when dismissed) on the message thread. */
using Presenter = std::function<void (const juce::PopupMenu& menu, juce::Component* attachTo,
                                      std::function<void (int)> onChosen)>;

/** Replaces the on-screen popup (tests); an empty function returns to the popup. */
void SetPresenterForTesting (Presenter presenter);
} // namespace KXContextMenu
