/*
 * Declares the adapter that serves five control families with a single object. Each family has one
 * create operation, which takes the module's record and returns a KXHandle, and a set of
 * operations that take the handle back. Create must therefore run first, and its result needs
 * checking, since 0 means that no control was made. Settings are forwarded to the control found by
 * its handle, and the object itself keeps only the core pointer.
 */
#pragma once

#include "core/operations/ControlOperations.h"

/* Only a pointer is held, so the full type is left to the implementation and users of this header
   need not include it. */
class KXCore;

/** The slider, switch, push button, toggle and scroll bar families (`ModuleSlider_`, `ModuleSwitch_`, `ModuleButton_`,
    `ModuleToggle_`, `ModuleScrollbar_`): the host interface's operations, carried out on the core's panel. */
class KXHostControls final : public ControlOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostControls (KXCore* core) : owner (core) {}

    KXHandle ModuleButton_CreateButtonGUIObject (ModuleButton* record) override;
    void ModuleButton_SetImageOverlay (KXHandle h, const char* resourceName) override;
    /* An unresolved name is ignored for state 0 but passed on as a null id for other states. */
    void ModuleButton_SetButtonStateImageOverlay (KXHandle h, const char* resourceName, int state) override;
    void ModuleButton_SetAutoRepeat (KXHandle h, bool autoRepeat) override;
    void ModuleButton_ShowOverlay (KXHandle h, bool show) override;
    void ModuleButton_SetOverlayArea (KXHandle h, juce::Rectangle<int> area) override;
    void ModuleButton_SetOverlayTextFont (KXHandle h, const char* fontName, int size, bool bold, bool italic) override;
    void ModuleButton_SetOverlayText (KXHandle h, const char* text) override;
    void ModuleButton_SetOverlayTextJustification (KXHandle h, TextJustification justification) override;
    void ModuleButton_SetDragMode (KXHandle h, bool dragMode) override;
    void ModuleButton_SetOverlayTextColor (KXHandle h, juce::Colour colour) override;
    void ModuleButton_SetOverlayStateTextColor (KXHandle h, juce::Colour colour, int state) override;
    /* `minimum`, `maximum`, `defaultValue` and `steps` have the same meaning as in
       ModuleSlider_SetSliderRange, which can replace them later. */
    KXHandle ModuleSlider_CreateSliderGUIObject (ModuleSlider* record, bool vertical, double minimum, double maximum,
                                                 double defaultValue, int steps) override;
    /* Takes effect only for a skew above 0. */
    void ModuleSlider_SetRangeSkewValue (KXHandle h, double skew, bool symmetric) override;
    void ModuleSlider_SetMidpointValue (KXHandle h, double midpoint) override;
    void ModuleSlider_SetSliderRange (KXHandle h, double minimum, double maximum, double defaultValue,
                                      int steps) override;
    void ModuleSlider_SetMouseSensitivity (KXHandle h, double sensitivity) override;
    void ModuleSlider_SetSliderSize (KXHandle h, int width, int height) override;
    void ModuleSlider_SetTrackSize (KXHandle h, int size) override;
    /* `relative` true stops the thumb from snapping to the mouse position. */
    void ModuleSlider_SetMouseDownRelativeDragMode (KXHandle h, bool relative) override;
    void ModuleSlider_SetRangeMinBlankPixels (KXHandle h, int pixels) override;
    void ModuleSlider_SetRangeMaxBlankPixels (KXHandle h, int pixels) override;
    /* The two overloads differ in their source: this one maps the slider's current value, the next
       maps the value passed in. */
    double ModuleSlider_GetValueToProportionOfLength (KXHandle h) override;
    double ModuleSlider_GetValueToProportionOfLength (KXHandle h, double value) override;
    double ModuleSlider_GetProportionOfLengthToValue (KXHandle h, double proportion) override;
    KXHandle ModuleSwitch_CreateSwitchGUIObject (ModuleSwitch* record, int initialPosition) override;
    /* 0 when the handle finds no switch. */
    int ModuleSwitch_GetNumStates (KXHandle h) override;
    void ModuleSwitch_SetMouseSensitivity (KXHandle h, double sensitivity) override;
    void ModuleSwitch_SetInitialState (KXHandle h, int position) override;
    /* `flag` true switches auto-hide on; false leaves the bar's own setting alone. */
    KXHandle ModuleScrollbar_CreateScrollbarGUIObject (ModuleScrollbar* record, bool vertical, bool flag) override;
    void ModuleScrollbar_SetRange (KXHandle h, int minimum, int maximum) override;
    void ModuleScrollbar_SetThumbSize (KXHandle h, int size) override;
    void ModuleScrollbar_SetSingleStepSize (KXHandle h, int step) override;
    void ModuleScrollbar_ScrollTo (KXHandle h, int position) override;
    /* Scroll bar and toggle colours come as ints and keep only their low eight bits, so 256 acts
       as 0. */
    void ModuleScrollbar_SetThumbColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleScrollbar_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleScrollbar_SetThumbCornerSize (KXHandle h, double size) override;
    /* `initialState` also becomes the toggle's default value, 1.0 for true and 0.0 for false.
       `radioGroupId` is narrowed to 32 bits. */
    KXHandle ModuleToggle_CreateToggleGUIObject (ModuleToggle* record, bool initialState, long radioGroupId) override;
    /* Accepts states 0 to 3 and looks the name up as an overlay only, without the image fallback
       that plain buttons have. */
    void ModuleToggle_SetButtonToggledStateImageOverlay (KXHandle h, const char* resourceName, int state) override;
    void ModuleToggle_SetToggledOverlayStateTextColor (KXHandle h, int red, int green, int blue, int alpha,
                                                       int state) override;
    void ModuleSlider_SetVerticalSliderThumbOffsets (KXHandle h, int atMinimum, int atMaximum) override;
    void ModuleSlider_SetVerticalSliderThumbMargins (KXHandle h, int top, int bottom) override;
    void ModuleSlider_SetRestrictHitTestToThumbTrack (KXHandle h, bool restrict) override;
    void ModuleSlider_SetHitTestAreaMargins (KXHandle h, int left, int right, int top, int bottom) override;
    /* Returns false at once for a null path or an unknown handle; otherwise the button's own
       answer is returned. */
    bool ModuleButton_StartFileDrag (KXHandle h, const char* filePath) override;

private:
    /* The pointer cannot be changed after construction and is not deleted here, so a non-null core
       has to outlive the use of this object. */
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostControls)
};
