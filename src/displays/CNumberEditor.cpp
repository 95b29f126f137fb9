/*
 * Keeps one integer between two bounds and moves it by typed text, a vertical drag or wheel steps.
 * Text runs through ParseNumber into SetNumberEditorValue, while drag and wheel work out a 64-bit
 * candidate under the lock and hand it to ChangeValueTo. Callbacks come after the locked scope has
 * closed, so they run without numberLock. The bounds may be given in reversed order, so several
 * steps sort them first. A drag needs the press before it, because it measures from the state
 * stored there.
 */
#include "displays/CNumberEditor.h"

#include "prefs/KXPrefs.h"

namespace
{
/** Any number beyond this magnitude is outside every 32-bit range; parsing stops growing there, so a text of any
    length reads without overflow. */
constexpr juce::int64 SATURATED_MAGNITUDE = (juce::int64) 1 << 40;

/** Reads a text of digits with at most one leading minus; false for anything else. A lone minus reads as 0. */
bool ParseNumber (const juce::String& text, juce::int64& result)
{
    if (text.isEmpty())
        return false;

    auto p = text.getCharPointer();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    juce::int64 magnitude = 0;
    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            return false;
        // Later digits are still checked but no longer added. The last growth gives at most about
        // 1.1e13, which fits 64 bits and still fails the range test.
        if (magnitude < SATURATED_MAGNITUDE)
            magnitude = magnitude * 10 + (c - '0');
    }

    result = negative ? -magnitude : magnitude;
    return true;
}

bool OwnerEnabled (const juce::Component* owner)
{
    return owner == nullptr || owner->isEnabled();
}

bool WheelAdjustsValues()
{
    // Without a preferences object the wheel changes nothing, and asking does not create one.
    auto* prefs = KXPrefs::getWithoutCreating();
    return prefs != nullptr && prefs->mSettings.bMouseWheelingOverControlsAdjustsValue;
}
} // namespace

CNumberEditor::CNumberEditor (juce::Component* ownerComponent)
    : owner (ownerComponent)
{
}

//==============================================================================
void CNumberEditor::SetNumberEditorValue (const juce::String& text)
{
    juce::int64 number = 0;
    const bool valid = ParseNumber (text, number);

    int shown = 0;
    {
        const juce::ScopedLock sl (numberLock);
        const juce::int64 lo = juce::jmin (minimum, maximum);
        const juce::int64 hi = juce::jmax (minimum, maximum);

        // Accepted text is already on the label, so no callback follows. With range 0 to 100 and
        // value 40, the text 250 is refused and 40 is reported, which puts the label back.
        if (valid && number >= lo && number <= hi)
        {
            value = (int) number;
            return;
        }

        value = juce::jmax (juce::jmin (value, maximum), minimum);
        shown = value;
    }
    OnNumberEditorValueChanged (shown);
}

void CNumberEditor::SetNumberEditorRange (int newMinimum, int newMaximum)
{
    int shown = 0;
    {
        const juce::ScopedLock sl (numberLock);
        minimum = newMinimum;
        maximum = newMaximum;
        if (value >= minimum && value <= maximum)
            return;

        // jlimit needs its lower bound first, so reversed bounds are sorted here.
        value = juce::jlimit (juce::jmin (minimum, maximum), juce::jmax (minimum, maximum), value);
        shown = value;
    }
    OnNumberEditorValueChanged (shown);
}

void CNumberEditor::SetNumberEditorInterval (int newInterval)
{
    const juce::ScopedLock sl (numberLock);
    // A negative interval would also turn the wheel's direction around.
    if (newInterval > 0)
        interval = newInterval;
}

void CNumberEditor::SetNumberEditorUsesMouseWheel (bool usesWheel)
{
    const juce::ScopedLock sl (numberLock);
    usesMouseWheel = usesWheel;
}

void CNumberEditor::SetNumberMode (bool on)
{
    const juce::ScopedLock sl (numberLock);
    numberMode = on;
}

//==============================================================================
void CNumberEditor::NumberEditorMouseDown (const juce::MouseEvent& e)
{
    const juce::ScopedLock sl (numberLock);
    if (! numberMode || ! e.mods.isLeftButtonDown())
        return;

    dragging = true;
    // Drags count from this value, not from the last event, so rounding does not add up. The fine
    // choice is fixed here too; pressing the key later has no effect.
    valueAtPress = value;
    fineDrag = e.mods.isCommandDown();
    pressY = juce::roundToInt (e.position.y);
}

void CNumberEditor::NumberEditorMouseDrag (const juce::MouseEvent& e)
{
    juce::int64 candidate = 0;
    {
        const juce::ScopedLock sl (numberLock);
        if (! numberMode || ! dragging || maximum == minimum || ! OwnerEnabled (owner))
            return;

        const int span = dragSpans[fineDrag ? 1 : 0];
        const juce::int64 dy = pressY - juce::roundToInt (e.position.y);
        const juce::int64 width = std::abs ((juce::int64) maximum - (juce::int64) minimum);
        // Moving up gives a positive dy. Range 0 to 1000, span 200 and 20 pixels up give 1000 * 20
        // / 200 = 100; an interval of 30 then cuts that to 90.
        juce::int64 delta = width * dy / span;

        // From the full span upwards the rounding is skipped, so the far end stays reachable: 1000
        // would otherwise become 990 with interval 30.
        if (interval >= 2 && dy < span)
            delta = delta / interval * interval;
        // With reversed bounds, dragging up still moves towards maximum, which is then the smaller
        // number.
        if (maximum < minimum)
            delta = -delta;

        candidate = juce::jlimit ((juce::int64) juce::jmin (minimum, maximum), (juce::int64) juce::jmax (minimum, maximum),
                                  (juce::int64) valueAtPress + delta);
    }
    ChangeValueTo (candidate);
}

void CNumberEditor::NumberEditorMouseUp()
{
    const juce::ScopedLock sl (numberLock);
    dragging = false;
}

void CNumberEditor::NumberEditorMouseWheel (const juce::MouseWheelDetails& wheel)
{
    if (! WheelAdjustsValues())
        return;

    juce::int64 candidate = 0;
    {
        const juce::ScopedLock sl (numberLock);
        if (! numberMode || ! usesMouseWheel || dragging || ! OwnerEnabled (owner))
            return;

        const bool down = wheel.deltaY < 0.0f || (wheel.deltaY > 0.0f && wheel.isReversed);
        // The sum is 64-bit because value plus interval can pass the int range. Limiting may
        // shorten the last step: 98 plus 5 stops at a bound of 100.
        candidate = (juce::int64) value + (down ? -interval : interval);
        candidate = juce::jlimit ((juce::int64) juce::jmin (minimum, maximum), (juce::int64) juce::jmax (minimum, maximum),
                                  candidate);
    }
    ChangeValueTo (candidate);
}

void CNumberEditor::ChangeValueTo (juce::int64 candidate)
{
    {
        const juce::ScopedLock sl (numberLock);
        // Drag events that stay within one step end here without a callback.
        if (candidate == value)
            return;
        value = (int) candidate;
    }
    OnNumberEditorValueChanged ((int) candidate);
}

juce::String CNumberEditor::GetAllowedCharacters() const
{
    const juce::ScopedLock sl (numberLock);
    return (minimum >= 0 && maximum >= 0) ? "0123456789" : "0123456789-";
}

//==============================================================================
bool CNumberEditor::IsNumberMode() const
{
    const juce::ScopedLock sl (numberLock);
    return numberMode;
}

int CNumberEditor::GetNumberEditorValue() const
{
    const juce::ScopedLock sl (numberLock);
    return value;
}

int CNumberEditor::GetNumberEditorMinimum() const
{
    // Both bounds are read under separate locks, so a caller reading one after the other may get
    // ends of two different ranges.
    const juce::ScopedLock sl (numberLock);
    return minimum;
}

int CNumberEditor::GetNumberEditorMaximum() const
{
    const juce::ScopedLock sl (numberLock);
    return maximum;
}

int CNumberEditor::GetNumberEditorInterval() const
{
    const juce::ScopedLock sl (numberLock);
    return interval;
}

bool CNumberEditor::IsNumberDragging() const
{
    const juce::ScopedLock sl (numberLock);
    return dragging;
}
