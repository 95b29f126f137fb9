#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The integer-entry part of a module label. With number mode on, the label becomes an integer field: typed text is
    validated (digits and one leading minus only), a vertical drag sweeps the range, the wheel steps by the interval.
    The value always stays inside the range; every change the label should show goes out through
    `OnNumberEditorValueChanged`.

    Validation may run on any thread (wherever the label's text is set); dragging and the wheel run on the message
    thread. The number state is guarded by its own lock, held only while the state is read or changed, never while
    `OnNumberEditorValueChanged` runs. */
class CNumberEditor
{
public:
    static constexpr int DEFAULT_MINIMUM = -999999999;
    static constexpr int DEFAULT_MAXIMUM = 999999999;
    static constexpr int NORMAL_DRAG_SPAN = 200;
    static constexpr int FINE_DRAG_SPAN = 1000;
    /** The editor accepts at most this many characters in number mode. */
    static constexpr int MAX_TYPED_CHARACTERS = 12;

    /** `owner`'s enablement, together with all its parents', gates dragging and wheel steps. */
    explicit CNumberEditor (juce::Component* owner);
    virtual ~CNumberEditor() = default;

    /** The value changed and should be shown. */
    virtual void OnNumberEditorValueChanged (int newValue) = 0;

    /** Switches number mode. */
    virtual void SetEditorFunctionEnabled (bool enabled) = 0;

    //==============================================================================
    /** Validates text the label shows: an in-range number becomes the value and the text stays as it is; anything
        else is rejected and the previous value (limited to the range) is shown again. Any thread. */
    void SetNumberEditorValue (const juce::String& text);

    /** Stores the range; a value outside the new bounds is clamped and shown. */
    void SetNumberEditorRange (int minimum, int maximum);

    /** Stores the wheel step and drag quantum; 0 or below is ignored. */
    void SetNumberEditorInterval (int interval);

    void SetNumberEditorUsesMouseWheel (bool usesWheel);

    //==============================================================================
    /** A press in number mode with the left button starts a drag; the command key makes it fine. */
    void NumberEditorMouseDown (const juce::MouseEvent& e);
    void NumberEditorMouseDrag (const juce::MouseEvent& e);
    void NumberEditorMouseUp();

    /** One wheel step when the preference, number mode and wheel use allow it and no drag is in progress. */
    void NumberEditorMouseWheel (const juce::MouseWheelDetails& wheel);

    /** The characters the editor accepts in number mode: digits, and the minus sign unless the range is all
        non-negative. */
    juce::String GetAllowedCharacters() const;

    //==============================================================================
    bool IsNumberMode() const;
    int GetNumberEditorValue() const;
    int GetNumberEditorMinimum() const;
    int GetNumberEditorMaximum() const;
    int GetNumberEditorInterval() const;
    bool IsNumberDragging() const;

protected:
    /** Stores number mode; for the label's `SetEditorFunctionEnabled`. */
    void SetNumberMode (bool on);

private:
    /** Moves the value to `candidate` (already inside the range) and shows it when it differs. */
    void ChangeValueTo (juce::int64 candidate);

    juce::Component* owner;

    /** Guards the fields below. */
    mutable juce::CriticalSection numberLock;
    int minimum = DEFAULT_MINIMUM;
    int maximum = DEFAULT_MAXIMUM;
    int value = -1;
    int interval = 1;
    bool dragging = false;
    bool fineDrag = false;
    int pressY = 0;
    int valueAtPress = 0;
    bool numberMode = false;
    bool usesMouseWheel = false;
    int dragSpans[2] = { NORMAL_DRAG_SPAN, FINE_DRAG_SPAN };

    JUCE_DECLARE_NON_COPYABLE (CNumberEditor)
};
