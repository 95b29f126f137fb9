/*
 * Carries five families of control operations over to the widgets that perform them. A create
 * operation finds the container for its record, builds the widget, hands it to Place and returns
 * the widget's id. Later operations give that id to Find, which yields a pointer of the family's
 * type or null. Arguments are converted on the way where needed: text by FromModuleText, image
 * names by OverlayId and integer channels by ColourFromModule. The core pointer is the only state
 * kept here, so settings live in the widgets themselves.
 */
#include "controls/KXHostControls.h"
#include "core/KXHostLookup.h"

#include "controls/KXButton.h"
#include "controls/KXScrollbar.h"
#include "controls/KXSlider.h"
#include "controls/KXSwitch.h"
#include "controls/KXToggle.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "gui/KXContainer.h"
#include "prefs/RealtimeLog.h"

#include <cstdio>

// The slider, switch, push button, toggle and scroll bar families. Every operation but the create operations finds
// its control by handle and does nothing (getters answer 0) when no live control of the family bears it. They touch
// widgets directly and belong to the message thread: called from another thread they log the misuse and do nothing.

namespace
{
using namespace KXHostLookup;

// Keeps the low eight bits of each channel, so values outside 0 to 255 wrap instead of being
// clamped: 256 becomes 0, 300 becomes 44 and -1 becomes 255.
juce::Colour ColourFromModule (int red, int green, int blue, int alpha)
{
    // The cast on alpha matters as much as the others: juce::Colour also has an overload whose
    // alpha is a float from 0 to 1, and four uint8 arguments select the one where 255 is opaque.
    return juce::Colour ((juce::uint8) (red & 255), (juce::uint8) (green & 255), (juce::uint8) (blue & 255),
                         (juce::uint8) (alpha & 255));
}

/** An overlay resource: under "overlay", else under "image" when `imageToo`. */
juce::Uuid OverlayId (KXCore* core, const char* name, bool imageToo)
{
    auto* container = ContainerOf (core);
    // Both pointers are tested before use. A null Uuid stands for "no image", and the callers
    // decide whether to drop it or pass it on.
    if (container == nullptr || name == nullptr)
        return juce::Uuid::null();
    const auto text = FromModuleText (name);
    // The overlay category wins when a name exists in both. With `imageToo` false, a name found
    // only under "image" still gives a null id.
    auto id = container->GetRezID (text, "overlay");
    if (id.isNull() && imageToo)
        id = container->GetRezID (text, "image");
    return id;
}
} // namespace

//==============================================================================
// ModuleSlider_
KXHandle KXHostControls::ModuleSlider_CreateSliderGUIObject (ModuleSlider* record, bool vertical, double minimum,
                                                             double maximum, double defaultValue, int steps)
{
    // The container is checked before the widget is allocated, so the early return leaves no
    // widget behind. The caller sees 0 as its sign that nothing was created.
    auto* container = ContainerForCreate (owner, record, "ModuleSlider_CreateSliderGUIObject");
    if (container == nullptr)
        return 0;
    // Place hands back the new slider with its own type, which lets the range be set on it
    // directly. The id is returned last, so the caller gets its handle only once the range is in
    // place.
    auto* slider = Place (new KXSlider (owner, vertical), record, *container);
    slider->SetSliderRange (minimum, maximum, defaultValue, steps);
    return slider->id;
}

void KXHostControls::ModuleSlider_SetRangeSkewValue (KXHandle h, double skew, bool symmetric)
{
    // The lookup sits in the if initializer and so runs before the skew is tested. A skew of 0, a
    // negative one or NaN fails the comparison and leaves the slider as it was.
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetRangeSkewValue"); slider != nullptr && skew > 0.0)
    {
        // JUCE's plain, non-symmetric mapping raises the linear proportion to the power of the
        // skew. On a range of 0 to 100 with skew 0.5, the value 25 has the linear proportion 0.25
        // and sits at 0.5 of the length.
        slider->setSkewFactor (skew, symmetric);
        // Must follow setSkewFactor, so that whatever it reads from the slider already reflects
        // the new skew.
        slider->SyncValueRange();
    }
}

// The midpoint is handed over as given, with no comparison against the slider's range here; a rule
// about its limits belongs in SetMidpoint.
void KXHostControls::ModuleSlider_SetMidpointValue (KXHandle h, double midpoint)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetMidpointValue"))
        slider->SetMidpoint (midpoint);
}

// Uses the same KXSlider call as creation, so the two paths treat their numbers alike. The four
// values are replaced together; to change one, the caller must repeat the other three.
void KXHostControls::ModuleSlider_SetSliderRange (KXHandle h, double minimum, double maximum, double defaultValue,
                                                  int steps)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetSliderRange"))
        slider->SetSliderRange (minimum, maximum, defaultValue, steps);
}

void KXHostControls::ModuleSlider_SetMouseSensitivity (KXHandle h, double sensitivity)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetMouseSensitivity"))
        slider->SetMouseSensitivity (sensitivity);
}

void KXHostControls::ModuleSlider_SetSliderSize (KXHandle h, int width, int height)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetSliderSize"))
        slider->SetSliderSize (width, height);
}

void KXHostControls::ModuleSlider_SetTrackSize (KXHandle h, int size)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetTrackSize"))
        slider->SetTrackSize (size);
}

// The sense is inverted: relative dragging means the thumb must not jump to the mouse, so
// `relative` true turns snapping off and false turns it on.
void KXHostControls::ModuleSlider_SetMouseDownRelativeDragMode (KXHandle h, bool relative)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetMouseDownRelativeDragMode"))
        slider->setSliderSnapsToMousePosition (! relative);
}

// SetBlankPixels takes both ends at once, so the current maximum-end value is passed back
// unchanged. With 4 and 6 stored, a call with 10 becomes SetBlankPixels (10, 6).
void KXHostControls::ModuleSlider_SetRangeMinBlankPixels (KXHandle h, int pixels)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetRangeMinBlankPixels"))
        slider->SetBlankPixels (pixels, slider->maxBlankPixels);
}

// Mirror of the minimum-end operation: with 4 and 6 stored, a call with 10 becomes SetBlankPixels
// (4, 10). Swapping the arguments would overwrite the wrong end.
void KXHostControls::ModuleSlider_SetRangeMaxBlankPixels (KXHandle h, int pixels)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetRangeMaxBlankPixels"))
        slider->SetBlankPixels (slider->minBlankPixels, pixels);
}

// Maps the slider's current value. A result of 0.0 is ambiguous: it is also what a missing slider
// gives, not only a value at the start of the length.
double KXHostControls::ModuleSlider_GetValueToProportionOfLength (KXHandle h)
{
    auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_GetValueToProportionOfLength");
    return slider != nullptr ? slider->valueToProportionOfLength (slider->getValue()) : 0.0;
}

// Maps the value supplied by the caller through the slider's range and skew, without moving the
// slider.
double KXHostControls::ModuleSlider_GetValueToProportionOfLength (KXHandle h, double value)
{
    auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_GetValueToProportionOfLength");
    return slider != nullptr ? slider->valueToProportionOfLength (value) : 0.0;
}

// The opposite direction to the two operations above. With JUCE's plain mapping, a range of 0 to
// 100 and skew 0.5, the proportion 0.5 gives back 25.
double KXHostControls::ModuleSlider_GetProportionOfLengthToValue (KXHandle h, double proportion)
{
    auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_GetProportionOfLengthToValue");
    return slider != nullptr ? slider->proportionOfLengthToValue (proportion) : 0.0;
}

// The offsets belong to the ends of the value range, not to top and bottom as in the margin
// operation that follows.
void KXHostControls::ModuleSlider_SetVerticalSliderThumbOffsets (KXHandle h, int atMinimum, int atMaximum)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetVerticalSliderThumbOffsets"))
        slider->SetThumbOffsets (atMinimum, atMaximum);
}

void KXHostControls::ModuleSlider_SetVerticalSliderThumbMargins (KXHandle h, int top, int bottom)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetVerticalSliderThumbMargins"))
        slider->SetThumbMargins (top, bottom);
}

void KXHostControls::ModuleSlider_SetRestrictHitTestToThumbTrack (KXHandle h, bool restrict)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetRestrictHitTestToThumbTrack"))
        slider->SetRestrictHitTest (restrict);
}

// The order is left, right, top, bottom, which differs from the top, left, bottom, right of
// juce::BorderSize; keep it in mind when converting between them.
void KXHostControls::ModuleSlider_SetHitTestAreaMargins (KXHandle h, int left, int right, int top, int bottom)
{
    if (auto* slider = Find<KXSlider> (owner, h, "ModuleSlider_SetHitTestAreaMargins"))
        slider->SetHitMargins (left, right, top, bottom);
}

//==============================================================================
// ModuleSwitch_
KXHandle KXHostControls::ModuleSwitch_CreateSwitchGUIObject (ModuleSwitch* record, int initialPosition)
{
    auto* container = ContainerForCreate (owner, record, "ModuleSwitch_CreateSwitchGUIObject");
    if (container == nullptr)
        return 0;
    auto* control = Place (new KXSwitch (owner), record, *container);
    // Creation applies the position through SetInitialPosition, whereas
    // ModuleSwitch_SetInitialState calls SetInitialState. They are separate KXSwitch methods, so a
    // change to one does not reach the other path by itself.
    control->SetInitialPosition (initialPosition);
    return control->id;
}

// Reads the count straight from the control. Because a missing switch gives 0, a caller that
// divides by the number of states has to test for it first.
int KXHostControls::ModuleSwitch_GetNumStates (KXHandle h)
{
    auto* control = Find<KXSwitch> (owner, h, "ModuleSwitch_GetNumStates");
    return control != nullptr ? control->numStates : 0;
}

void KXHostControls::ModuleSwitch_SetMouseSensitivity (KXHandle h, double sensitivity)
{
    if (auto* control = Find<KXSwitch> (owner, h, "ModuleSwitch_SetMouseSensitivity"))
        control->SetMouseSensitivity (sensitivity);
}

void KXHostControls::ModuleSwitch_SetInitialState (KXHandle h, int position)
{
    if (auto* control = Find<KXSwitch> (owner, h, "ModuleSwitch_SetInitialState"))
        control->SetInitialState (position);
}

//==============================================================================
// ModuleButton_ (toggles are buttons too)
KXHandle KXHostControls::ModuleButton_CreateButtonGUIObject (ModuleButton* record)
{
    auto* container = ContainerForCreate (owner, record, "ModuleButton_CreateButtonGUIObject");
    if (container == nullptr)
        return 0;
    // A button needs no setup beyond its constructor, so the id is read directly from what Place
    // returns.
    return Place (new KXButton (owner), record, *container)->id;
}

// The name may resolve under "overlay" or, failing that, under "image". An unknown or null name
// still reaches the button, as a null id.
void KXHostControls::ModuleButton_SetImageOverlay (KXHandle h, const char* resourceName)
{
    if (auto* button = Find<KXButton> (owner, h, "ModuleButton_SetImageOverlay"))
        button->SetNormalOverlayImage (OverlayId (owner, resourceName, true));
}

void KXHostControls::ModuleButton_SetButtonStateImageOverlay (KXHandle h, const char* resourceName, int state)
{
    auto* button = Find<KXButton> (owner, h, "ModuleButton_SetButtonStateImageOverlay");
    if (button == nullptr)
        return;
    const auto id = OverlayId (owner, resourceName, true);
    // An unresolved name is dropped for state 0 only. For another state, say 2, the null id goes
    // on to SetOverlayImage, so that method has to accept one.
    if (id.isNull() && state == 0)
        return;
    button->SetOverlayImage (id, state);
}

void KXHostControls::ModuleButton_SetAutoRepeat (KXHandle h, bool autoRepeat)
{
    if (auto* button = Find<KXButton> (owner, h, "ModuleButton_SetAutoRepeat"))
        button->SetAutoRepeat (autoRepeat);
}

void KXHostControls::ModuleButton_ShowOverlay (KXHandle h, bool show)
{
    if (auto* button = Find<KXButton> (owner, h, "ModuleButton_ShowOverlay"))
        button->ShowOverlay (show);
}

void KXHostControls::ModuleButton_SetOverlayArea (KXHandle h, juce::Rectangle<int> area)
{
    if (auto* button = Find<KXButton> (owner, h, "ModuleButton_SetOverlayArea"))
        button->SetOverlayArea (area);
}

void KXHostControls::ModuleButton_SetOverlayTextFont (KXHandle h, const char* fontName, int size, bool bold,
                                                      bool italic)
{
    if (auto* button = Find<KXButton> (owner, h, "ModuleButton_SetOverlayTextFont"))
        button->SetOverlayTextFont (FromModuleText (fontName), size, bold, italic);
}

void KXHostControls::ModuleButton_SetOverlayText (KXHandle h, const char* text)
{
    if (auto* button = Find<KXButton> (owner, h, "ModuleButton_SetOverlayText"))
        button->SetOverlayText (FromModuleText (text));
}

// The button takes a plain int, so the numeric values of TextJustification form a contract between
// the two: renumbering the enum would change what the button is told.
void KXHostControls::ModuleButton_SetOverlayTextJustification (KXHandle h, TextJustification justification)
{
    if (auto* button = Find<KXButton> (owner, h, "ModuleButton_SetOverlayTextJustification"))
        button->SetOverlayTextJustification ((int) justification);
}

void KXHostControls::ModuleButton_SetDragMode (KXHandle h, bool dragMode)
{
    if (auto* button = Find<KXButton> (owner, h, "ModuleButton_SetDragMode"))
        button->SetDragButtonMode (dragMode);
}

// The colour arrives ready-made as a juce::Colour, so the channel wrapping done for toggles and
// scroll bars does not apply.
void KXHostControls::ModuleButton_SetOverlayTextColor (KXHandle h, juce::Colour colour)
{
    if (auto* button = Find<KXButton> (owner, h, "ModuleButton_SetOverlayTextColor"))
        button->SetOverlayTextColour (colour);
}

void KXHostControls::ModuleButton_SetOverlayStateTextColor (KXHandle h, juce::Colour colour, int state)
{
    if (auto* button = Find<KXButton> (owner, h, "ModuleButton_SetOverlayStateTextColor"))
        button->SetOverlayStateTextColour (colour, state);
}

bool KXHostControls::ModuleButton_StartFileDrag (KXHandle h, const char* filePath)
{
    auto* button = Find<KXButton> (owner, h, "ModuleButton_StartFileDrag");
    // A null path is refused before any conversion. False therefore covers a missing button, a
    // missing path and whatever the button itself reports as a failure.
    if (button == nullptr || filePath == nullptr)
        return false;
    return button->StartFileDrag (FromModuleText (filePath));
}

//==============================================================================
// ModuleToggle_
KXHandle KXHostControls::ModuleToggle_CreateToggleGUIObject (ModuleToggle* record, bool initialState, long radioGroupId)
{
    // `long` has 32 bits on Windows and 64 on 64-bit macOS. The cast below keeps the low 32 bits,
    // so on the wider platform the group numbers 1 and 4294967297 end up the same.
    auto* container = ContainerForCreate (owner, record, "ModuleToggle_CreateToggleGUIObject");
    if (container == nullptr)
        return 0;
    // The group number is taken as a 32-bit int.
    auto* toggle = Place (new KXToggle (owner, (int) (juce::int64) radioGroupId), record, *container);
    // Default, toggle state and value are written together so that they agree from the start: an
    // initial state of true gives 1.0 for both numbers, false gives 0.0.
    toggle->defaultValue = initialState ? 1.0 : 0.0;
    toggle->hasDefault = true;
    // dontSendNotification keeps creation silent; otherwise the button's listeners would be told
    // of a change that no user or host made.
    toggle->setToggleState (initialState, juce::dontSendNotification);
    toggle->value = initialState ? 1.0 : 0.0;
    return toggle->id;
}

void KXHostControls::ModuleToggle_SetButtonToggledStateImageOverlay (KXHandle h, const char* resourceName, int state)
{
    auto* toggle = Find<KXToggle> (owner, h, "ModuleToggle_SetButtonToggledStateImageOverlay");
    if (toggle == nullptr)
        return;
    // Unlike the plain button overlays, this lookup does not fall back to "image": the name has to
    // exist under "overlay".
    const auto id = OverlayId (owner, resourceName, false);
    // States 0 to 3 are accepted. State 4 or -1 is dropped whatever the name, and an unresolved
    // name is dropped for state 0 but passed on as a null id for 1, 2 and 3.
    if ((id.isNull() && state == 0) || state < 0 || state > 3)
        return;
    toggle->SetToggledOverlayImage (id, state);
}

// Channels are wrapped to eight bits by ColourFromModule, while `state` goes to the toggle without
// the range test made for overlay images.
void KXHostControls::ModuleToggle_SetToggledOverlayStateTextColor (KXHandle h, int red, int green, int blue, int alpha,
                                                                   int state)
{
    if (auto* toggle = Find<KXToggle> (owner, h, "ModuleToggle_SetToggledOverlayStateTextColor"))
        toggle->SetToggledTextColour (ColourFromModule (red, green, blue, alpha), state);
}

//==============================================================================
// ModuleScrollbar_
KXHandle KXHostControls::ModuleScrollbar_CreateScrollbarGUIObject (ModuleScrollbar* record, bool vertical, bool flag)
{
    auto* container = ContainerForCreate (owner, record, "ModuleScrollbar_CreateScrollbarGUIObject");
    if (container == nullptr)
        return 0;
    auto* bar = new KXScrollbar (owner, vertical);
    // True turns on JUCE's auto-hide, under which a bar disappears when there is nothing to
    // scroll. False makes no call, so the bar keeps what its constructor chose. This is settled
    // before Place, while the bar is not yet in the container.
    if (flag)
        bar->setAutoHide (true);
    return Place (bar, record, *container)->id;
}

void KXHostControls::ModuleScrollbar_SetRange (KXHandle h, int minimum, int maximum)
{
    if (auto* bar = Find<KXScrollbar> (owner, h, "ModuleScrollbar_SetRange"))
        bar->SetRange (minimum, maximum);
}

void KXHostControls::ModuleScrollbar_SetThumbSize (KXHandle h, int size)
{
    if (auto* bar = Find<KXScrollbar> (owner, h, "ModuleScrollbar_SetThumbSize"))
        bar->SetThumbSize (size);
}

void KXHostControls::ModuleScrollbar_SetSingleStepSize (KXHandle h, int step)
{
    // This is JUCE's own scroll bar setter, which takes a double; the int widens without loss. It
    // sets how far one press of an arrow button moves the bar.
    if (auto* bar = Find<KXScrollbar> (owner, h, "ModuleScrollbar_SetSingleStepSize"))
        bar->setSingleStepSize (step);
}

// The position is not compared with the range here, so limiting it is left to the bar.
void KXHostControls::ModuleScrollbar_ScrollTo (KXHandle h, int position)
{
    if (auto* bar = Find<KXScrollbar> (owner, h, "ModuleScrollbar_ScrollTo"))
        bar->ScrollTo (position);
}

// Out-of-range channels wrap as they do for toggle text: a red of 256 gives no red at all, not
// full red.
void KXHostControls::ModuleScrollbar_SetThumbColor (KXHandle h, int red, int green, int blue, int alpha)
{
    if (auto* bar = Find<KXScrollbar> (owner, h, "ModuleScrollbar_SetThumbColor"))
        bar->SetThumbColour (ColourFromModule (red, green, blue, alpha));
}

void KXHostControls::ModuleScrollbar_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha)
{
    if (auto* bar = Find<KXScrollbar> (owner, h, "ModuleScrollbar_SetBackgroundColor"))
        bar->SetBackgroundColour (ColourFromModule (red, green, blue, alpha));
}

void KXHostControls::ModuleScrollbar_SetThumbCornerSize (KXHandle h, double size)
{
    if (auto* bar = Find<KXScrollbar> (owner, h, "ModuleScrollbar_SetThumbCornerSize"))
        bar->SetThumbCornerSize (size);
}
