/*
 * Lays out a piano keyboard, draws it, and turns pointers and computer keys into note-ons and
 * note-offs on the shared state. Keys are placed along one axis, the strip, running from the
 * lowest note up; getRectangleForKey and the hit test turn it to the orientation. Layout setters
 * end in resized, which works out the first visible key and the scroll offset that getKeyExtent
 * subtracts. The state drives the picture: its note callbacks only raise a flag, and a timer
 * repaints the keys that changed. Each pointer has one slot for the key it hovers over and one for
 * the key it holds.
 */
#include "midi/MyMidiKeyboardComponent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace
{
constexpr int BLACK_OFFSETS[] = { 1, 3, 6, 8, 10 };
constexpr int WHITE_OFFSETS[] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int NOTES_PER_OCTAVE = 12;
constexpr int WHITE_KEYS_PER_OCTAVE = 7;
constexpr int HIGHEST_NOTE = 127;

/** Depth of the shadow band along the keys' back edge, in pixels. */
constexpr float SHADOW_DEPTH = 5.0f;
constexpr float MAX_LABEL_HEIGHT = 12.0f;
constexpr float LABEL_HEIGHT_PER_KEY_WIDTH = 0.9f;
constexpr float LABEL_HORIZONTAL_SCALE = 0.8f;
/** Each channel of a black key's face becomes 255 - (255 - value) / this. */
constexpr float FACE_BRIGHTNESS = 0.4f;

// The second modulo brings negative notes into 0..11: -1 becomes 11, a B, and so a white key.
bool IsBlack (int note)
{
    const auto n = ((note % NOTES_PER_OCTAVE) + NOTES_PER_OCTAVE) % NOTES_PER_OCTAVE;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}
} // namespace

//==============================================================================
class MyMidiKeyboardComponent::UpDownButton : public juce::Button
{
public:
    UpDownButton (MyMidiKeyboardComponent& ownerToUse, int deltaToUse)
        : juce::Button ({}), owner (ownerToUse), delta (deltaToUse)
    {
    }

    void clicked() override { owner.ScrollByButton (delta); }

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override
    {
        owner.drawUpDownButton (g, getWidth(), getHeight(), isMouseOver, isButtonDown, delta > 0);
    }

private:
    MyMidiKeyboardComponent& owner;
    const int delta;

    JUCE_DECLARE_NON_COPYABLE (UpDownButton)
};

//==============================================================================
MyMidiKeyboardComponent::MyMidiKeyboardComponent (MyMidiKeyboardState& stateToUse, Orientation orientation)
    : state (stateToUse), keyOrientation (orientation)
{
    // Added hidden; resized shows each one only while there is something to scroll to on its side.
    scrollDownButton = std::make_unique<UpDownButton> (*this, -1);
    scrollUpButton = std::make_unique<UpDownButton> (*this, 1);
    addChildComponent (*scrollDownButton);
    addChildComponent (*scrollUpButton);

    // One slot per pointer, -1 meaning no key. SetEntry adds slots if a higher pointer index turns
    // up.
    hoverNotes.insertMultiple (0, -1, MAX_POINTERS);
    pressedNotes.insertMultiple (0, -1, MAX_POINTERS);

    // Runs this class's version even in a derived object, because virtual calls in a constructor
    // do not reach overrides.
    colourChanged();
    setWantsKeyboardFocus (true);
    state.addListener (this);
    startTimer (REFRESH_INTERVAL_MS);
}

MyMidiKeyboardComponent::~MyMidiKeyboardComponent()
{
    state.removeListener (this);
}

juce::Button& MyMidiKeyboardComponent::getScrollDownButton()
{
    return *scrollDownButton;
}

juce::Button& MyMidiKeyboardComponent::getScrollUpButton()
{
    return *scrollUpButton;
}

//==============================================================================
void MyMidiKeyboardComponent::setWhiteKeyWidth (float width)
{
    // Unchanged values are ignored, as in the layout setters below, because resized repaints
    // everything and can send a change message.
    if (! juce::approximatelyEqual (whiteKeyWidth, width))
    {
        whiteKeyWidth = width;
        resized();
    }
}

void MyMidiKeyboardComponent::setBlackKeyWidthRatio (float ratio)
{
    if (! juce::approximatelyEqual (blackKeyWidthRatio, ratio))
    {
        blackKeyWidthRatio = ratio;
        resized();
    }
}

void MyMidiKeyboardComponent::setBlackKeyLengthRatio (float ratio)
{
    if (! juce::approximatelyEqual (blackKeyLengthRatio, ratio))
    {
        blackKeyLengthRatio = ratio;
        resized();
    }
}

void MyMidiKeyboardComponent::setScrollButtonWidth (int width)
{
    if (scrollButtonWidth != width)
    {
        scrollButtonWidth = width;
        resized();
    }
}

void MyMidiKeyboardComponent::setOrientation (Orientation orientation)
{
    if (keyOrientation != orientation)
    {
        keyOrientation = orientation;
        resized();
    }
}

void MyMidiKeyboardComponent::setScrollButtonsVisible (bool visible)
{
    if (scrollButtonsVisible != visible)
    {
        scrollButtonsVisible = visible;
        resized();
    }
}

void MyMidiKeyboardComponent::setAvailableRange (int lowest, int highest)
{
    if (lowestKey != lowest || highestKey != highest)
    {
        lowestKey = lowest;
        highestKey = highest;
        // Done before resized, which works from a first visible key within the range: moving to
        // 36..96 with 24 first makes it 36. jlimit needs lowest not above highest.
        firstVisibleKey = juce::jlimit ((float) lowestKey, (float) highestKey, firstVisibleKey);
        resized();
    }
}

void MyMidiKeyboardComponent::setVelocity (float newVelocity, bool fromPosition)
{
    // With fromPosition this is the loudest a pointer can play, and the strike position scales it
    // down. Computer keys use it in full.
    velocity = juce::jlimit (0.0f, 1.0f, newVelocity);
    velocityFromPosition = fromPosition;
}

void MyMidiKeyboardComponent::setMidiChannel (int channel)
{
    if (midiChannel != channel)
    {
        // Must come before the channel changes, so that the note-offs go to the channel on which
        // the notes were started.
        resetAnyKeysInUse();
        midiChannel = juce::jlimit (1, MyMidiKeyboardState::NUM_CHANNELS, channel);
    }
}

void MyMidiKeyboardComponent::setMidiChannelsToDisplay (int channelMask)
{
    displayedChannels = channelMask;
    stateChanged = true;
}

void MyMidiKeyboardComponent::setOctaveForMiddleC (int octave)
{
    // Changes names, not pitch: with 3 here, note 60 is labelled C3.
    octaveForMiddleC = octave;
    repaint();
}

void MyMidiKeyboardComponent::setKeyPressBaseOctave (int octave)
{
    keyPressBaseOctave = octave;
    repaint();
}

void MyMidiKeyboardComponent::setLowestVisibleKey (float note)
{
    note = juce::jlimit ((float) lowestKey, (float) highestKey, note);
    if (! juce::approximatelyEqual (note, firstVisibleKey))
    {
        // The first visible key may be a fraction, which lets small wheel moves add up. Listeners
        // hear only of a new whole key: 48.2 to 48.9 sends nothing here, 48.9 to 49.1 sends a
        // message.
        const bool integerPartChanged = (int) note != (int) firstVisibleKey;
        firstVisibleKey = note;
        if (integerPartChanged)
            sendChangeMessage();
        resized();
    }
}

//==============================================================================
void MyMidiKeyboardComponent::setKeyPressForNote (const juce::KeyPress& key, int noteOffset)
{
    // Each offset has at most one key, so an earlier one goes first. The two arrays run in
    // parallel: entry i of one belongs to entry i of the other.
    removeKeyPressForNote (noteOffset);
    keyPresses.add (key);
    keyPressNotes.add (noteOffset);
}

void MyMidiKeyboardComponent::removeKeyPressForNote (int noteOffset)
{
    for (int i = keyPressNotes.size(); --i >= 0;)
        if (keyPressNotes.getUnchecked (i) == noteOffset)
        {
            keyPressNotes.remove (i);
            keyPresses.remove (i);
        }
}

void MyMidiKeyboardComponent::clearKeyMappings()
{
    // Must come first: keyStateChanged finds releases through the mappings, so a note still held
    // after they are gone would get no note-off.
    resetAnyKeysInUse();
    keyPresses.clear();
    keyPressNotes.clear();
}

// Ends the notes started here, those of computer keys and then those of pointers, with release
// velocity 0.
void MyMidiKeyboardComponent::resetAnyKeysInUse()
{
    if (! heldComputerKeys.empty())
    {
        for (int note = HIGHEST_NOTE; note >= 0; --note)
            if (heldComputerKeys.count (note) != 0)
                state.noteOff (midiChannel, note, 0.0f);
        heldComputerKeys.clear();
    }

    for (int i = pressedNotes.size(); --i >= 0;)
    {
        const auto note = pressedNotes.getUnchecked (i);
        if (note >= 0)
            state.noteOff (midiChannel, note, 0.0f);
        // Slots are emptied and not removed, since the index is the pointer's number. Emptying the
        // hover too makes the next mouse event find its key afresh.
        pressedNotes.set (i, -1);
        hoverNotes.set (i, -1);
    }
}

void MyMidiKeyboardComponent::repaintNote (int note)
{
    // Notes out of range are skipped, which also drops the -1 of an empty slot when the range
    // starts at 0 or above. Rounding the rectangle outwards keeps fractional edges inside the
    // repaint.
    if (note >= lowestKey && note <= highestKey)
        repaint (getRectangleForKey (note).getSmallestIntegerContainer());
}

//==============================================================================
juce::Range<float> MyMidiKeyboardComponent::getKeyPosition (int note, float whiteWidth) const
{
    // Starts are in white key widths, and each black key straddles the gap by its own share. With
    // b = 0.7, note 61 starts at 1 - 0.42 = 0.58 within octave 5; with white keys 16 wide it runs
    // from 35 * 16 + 9.28 = 569.28 to 580.48.
    const auto b = blackKeyWidthRatio;
    const float positions[NOTES_PER_OCTAVE] = { 0.0f, 1.0f - 0.6f * b, 1.0f, 2.0f - 0.4f * b, 2.0f, 3.0f,
                                                4.0f - 0.7f * b, 4.0f, 5.0f - 0.5f * b, 5.0f, 6.0f - 0.3f * b, 6.0f };
    const auto inOctave = ((note % NOTES_PER_OCTAVE) + NOTES_PER_OCTAVE) % NOTES_PER_OCTAVE;
    const auto octave = (note - inOctave) / NOTES_PER_OCTAVE;
    const auto start = (float) (octave * WHITE_KEYS_PER_OCTAVE) * whiteWidth + positions[inOctave] * whiteWidth;
    const auto width = IsBlack (note) ? b * whiteWidth : whiteWidth;
    return { start, start + std::max (0.0f, width) };
}

juce::Range<float> MyMidiKeyboardComponent::getKeyExtent (int note) const
{
    // With no scroll the lowest key starts at 0. The result depends on scrollOffset, so resized
    // has to clear that before it measures.
    return getKeyPosition (note, whiteKeyWidth) - scrollOffset - getKeyPosition (lowestKey, whiteKeyWidth).getStart();
}

float MyMidiKeyboardComponent::getWhiteKeyLength() const
{
    return (float) (keyOrientation == horizontalKeyboard ? getHeight() : getWidth());
}

float MyMidiKeyboardComponent::getBlackKeyLength() const
{
    return getWhiteKeyLength() * blackKeyLengthRatio;
}

juce::Rectangle<float> MyMidiKeyboardComponent::getRectangleForKey (int note) const
{
    const auto extent = getKeyExtent (note);
    const auto x = extent.getStart();
    const auto w = extent.getLength();
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    if (IsBlack (note))
    {
        // Black keys start at the back edge, which is the top, the right or the left by
        // orientation. Facing right, the strip runs upwards: at height 400 a key at 0 with length
        // 16 gets y = 384, putting the lowest note at the bottom.
        const auto length = getBlackKeyLength();
        switch (keyOrientation)
        {
            case verticalKeyboardFacingLeft: return { width - length, x, length, w };
            case verticalKeyboardFacingRight: return { 0.0f, height - x - w, length, w };
            case horizontalKeyboard: break;
        }
        return { x, 0.0f, w, length };
    }

    switch (keyOrientation)
    {
        case verticalKeyboardFacingLeft: return { 0.0f, x, width, w };
        case verticalKeyboardFacingRight: return { 0.0f, height - x - w, width, w };
        case horizontalKeyboard: break;
    }
    return { x, 0.0f, w, height };
}

int MyMidiKeyboardComponent::getNoteAndVelocityAtPosition (juce::Point<float> position,
                                                          float& positionVelocity) const
{
    positionVelocity = 0.0f;
    const auto inside = position.x >= 0.0f && position.y >= 0.0f && position.x < (float) getWidth()
                        && position.y < (float) getHeight();
    if (! inside)
        return -1;
    // A scroll button covers the keys under it, so a point on one is no key.
    for (auto* child : getChildren())
        if (child->isVisible() && child->getBounds().toFloat().contains (position))
            return -1;

    // Turns the point into strip terms: x runs towards higher notes and y from the back edge of
    // the keys to the front.
    juce::Point<float> strip = position;
    if (keyOrientation == verticalKeyboardFacingLeft)
        strip = { position.y, (float) getWidth() - position.x };
    else if (keyOrientation == verticalKeyboardFacingRight)
        strip = { (float) getHeight() - position.y, position.x };

    return remappedXYToNote (strip + juce::Point<float> (scrollOffset, 0.0f), positionVelocity);
}

int MyMidiKeyboardComponent::remappedXYToNote (juce::Point<float> stripPosition, float& positionVelocity) const
{
    // The caller adds the scroll offset; the on-screen extents already carry it.
    const auto u = stripPosition.x - scrollOffset;
    const auto v = stripPosition.y;
    const auto firstOctave = NOTES_PER_OCTAVE * (lowestKey / NOTES_PER_OCTAVE);

    const auto blackLength = getBlackKeyLength();
    // Black keys are tried first because they lie over the white ones. Since y is at least 0 for a
    // point inside, the black length is above 0 whenever it is used as a divisor.
    if (v < blackLength)
        for (int octave = firstOctave; octave <= highestKey; octave += NOTES_PER_OCTAVE)
            for (auto offset : BLACK_OFFSETS)
            {
                const auto note = octave + offset;
                if (note >= lowestKey && note <= highestKey && getKeyExtent (note).contains (u))
                {
                    positionVelocity = std::max (0.0f, v / blackLength);
                    return note;
                }
            }

    for (int octave = firstOctave; octave <= highestKey; octave += NOTES_PER_OCTAVE)
        for (auto offset : WHITE_OFFSETS)
        {
            const auto note = octave + offset;
            if (note >= lowestKey && note <= highestKey && getKeyExtent (note).contains (u))
            {
                const auto whiteLength = getWhiteKeyLength();
                positionVelocity = whiteLength > 0.0f ? std::max (0.0f, v / whiteLength) : 0.0f;
                return note;
            }
        }

    positionVelocity = 0.0f;
    return -1;
}

//==============================================================================
int MyMidiKeyboardComponent::EntryAt (const juce::Array<int>& list, int index)
{
    return juce::isPositiveAndBelow (index, list.size()) ? list.getUnchecked (index) : -1;
}

void MyMidiKeyboardComponent::SetEntry (juce::Array<int>& list, int index, int value)
{
    // A pointer index past the end grows the list with empty entries, so its note is found again on release.
    if (index < 0)
        return;
    while (list.size() <= index)
        list.add (-1);
    list.set (index, value);
}

bool MyMidiKeyboardComponent::isNoteHeldByAPointer (int note) const
{
    // Ask with a real note only: -1 would match any empty slot, which is why callers test for 0 or
    // above first.
    return pressedNotes.contains (note);
}

bool MyMidiKeyboardComponent::isNoteHovered (int note) const
{
    return hoverNotes.contains (note);
}

// Does the work of the pointer events for one pointer: it moves the hover, then compares the key
// under the pointer with the key it holds to decide on a note-off, a note-on, or both. Sliding
// from one key to the next while down ends the old note before it starts the new one.
void MyMidiKeyboardComponent::updateNoteUnderMouse (juce::Point<float> position, bool isDown, int pointer)
{
    float positionVelocity = 0.0f;
    const auto newNote = getNoteAndVelocityAtPosition (position, positionVelocity);
    const auto oldHover = EntryAt (hoverNotes, pointer);
    const auto oldPressed = EntryAt (pressedNotes, pointer);
    // A hit halfway down a key with velocity 0.8 gives 0.4 when the position counts.
    const auto eventVelocity = velocityFromPosition ? positionVelocity * velocity : velocity;

    if (newNote != oldHover)
    {
        repaintNote (oldHover);
        repaintNote (newNote);
        SetEntry (hoverNotes, pointer, newNote);
    }

    if (isDown)
    {
        if (newNote != oldPressed)
        {
            if (oldPressed >= 0)
            {
                // The slot is emptied before the test, or this pointer would count as still
                // holding the note and the note-off would not be sent.
                SetEntry (pressedNotes, pointer, -1);
                if (! isNoteHeldByAPointer (oldPressed))
                    state.noteOff (midiChannel, oldPressed, eventVelocity);
            }
            // A second pointer on a key that is already held starts nothing and gets no slot, so
            // the first pointer alone decides when the note ends.
            if (newNote >= 0 && ! isNoteHeldByAPointer (newNote))
            {
                state.noteOn (midiChannel, newNote, eventVelocity);
                SetEntry (pressedNotes, pointer, newNote);
            }
        }
    }
    else if (oldPressed >= 0)
    {
        SetEntry (pressedNotes, pointer, -1);
        if (! isNoteHeldByAPointer (oldPressed))
            state.noteOff (midiChannel, oldPressed, eventVelocity);
    }
}

void MyMidiKeyboardComponent::updatePointer (const juce::MouseEvent& e, bool isDown)
{
    updateNoteUnderMouse (e.position, isDown, e.source.getIndex());
}

void MyMidiKeyboardComponent::mouseMove (const juce::MouseEvent& e)
{
    updatePointer (e, false);
}

void MyMidiKeyboardComponent::mouseEnter (const juce::MouseEvent& e)
{
    updatePointer (e, false);
}

void MyMidiKeyboardComponent::mouseExit (const juce::MouseEvent& e)
{
    updatePointer (e, false);
}

void MyMidiKeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    float positionVelocity = 0.0f;
    const auto note = getNoteAndVelocityAtPosition (e.position, positionVelocity);
    // The hook can refuse the press by returning false; then no note starts.
    if (note >= 0 && mouseDownOnKey (note, e))
        updatePointer (e, true);
}

void MyMidiKeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    float positionVelocity = 0.0f;
    const auto note = getNoteAndVelocityAtPosition (e.position, positionVelocity);
    // A drag off the keys changes nothing, so the last note sounds on until the pointer reaches
    // another key or is released.
    if (note >= 0 && mouseDraggedToKey (note, e))
        updatePointer (e, true);
}

void MyMidiKeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    // The note ends before the hook runs. The hook is called for the key under the pointer even if
    // that is not the key that was pressed.
    updatePointer (e, false);
    float positionVelocity = 0.0f;
    const auto note = getNoteAndVelocityAtPosition (e.position, positionVelocity);
    if (note >= 0)
        mouseUpOnKey (note, e);
}

void MyMidiKeyboardComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // On a horizontal keyboard with keys 16 wide, a deltaY of 0.25 without deltaX gives an amount
    // of -0.25, so the view moves up 4 notes. setLowestVisibleKey limits the result to the range.
    const auto amount = (keyOrientation == horizontalKeyboard && wheel.deltaX != 0.0f)
                            ? wheel.deltaX
                            : (keyOrientation == verticalKeyboardFacingLeft ? wheel.deltaY : -wheel.deltaY);
    setLowestVisibleKey (firstVisibleKey - amount * whiteKeyWidth);
}

bool MyMidiKeyboardComponent::mouseDownOnKey (int, const juce::MouseEvent&)
{
    return true;
}

bool MyMidiKeyboardComponent::mouseDraggedToKey (int, const juce::MouseEvent&)
{
    return true;
}

void MyMidiKeyboardComponent::mouseUpOnKey (int, const juce::MouseEvent&) {}

void MyMidiKeyboardComponent::ScrollByButton (int delta)
{
    // Goes to the start of an octave: from 50, down gives 48 and up gives 60. The -1 takes a view
    // already at 48 down to 36 and not back to 48.
    const auto key = (int) firstVisibleKey;
    const auto targetOctave = delta < 0 ? (key - 1) / NOTES_PER_OCTAVE : key / NOTES_PER_OCTAVE + 1;
    setLowestVisibleKey ((float) (targetOctave * NOTES_PER_OCTAVE));
}

//==============================================================================
bool MyMidiKeyboardComponent::keyPressed (const juce::KeyPress& key)
{
    // Claims mapped keys so that they are not passed on; the notes themselves start in
    // keyStateChanged.
    return keyPresses.contains (key);
}

bool MyMidiKeyboardComponent::keyStateChanged (bool)
{
    bool used = false;
    // Compares each mapped key's real state with the set of held notes, so auto-repeat starts no
    // second note. Offset 4 with base octave 5 is note 64.
    for (int i = keyPresses.size(); --i >= 0;)
    {
        const auto note = NOTES_PER_OCTAVE * keyPressBaseOctave + keyPressNotes.getUnchecked (i);
        const auto held = heldComputerKeys.count (note) != 0;
        if (keyPresses.getReference (i).isCurrentlyDown())
        {
            if (! held)
            {
                heldComputerKeys.insert (note);
                state.noteOn (midiChannel, note, velocity);
                used = true;
            }
        }
        else if (held)
        {
            heldComputerKeys.erase (note);
            state.noteOff (midiChannel, note, 0.0f);
            used = true;
        }
    }
    return used;
}

void MyMidiKeyboardComponent::focusLost (FocusChangeType)
{
    // After focus is lost no key releases arrive here, so held notes would not end.
    resetAnyKeysInUse();
}

//==============================================================================
void MyMidiKeyboardComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    if (width <= 0 || height <= 0)
        return;

    const auto stripLength = keyOrientation == horizontalKeyboard ? width : height;

    // When the whole range fits, there is nothing to scroll, so the view returns to the lowest
    // key. The scroll offset cancels out in the difference.
    const auto lastEnd = getKeyExtent (highestKey).getEnd();
    if ((int) firstVisibleKey != lowestKey && lastEnd - getKeyExtent (lowestKey).getStart() <= (float) stripLength)
    {
        firstVisibleKey = (float) lowestKey;
        sendChangeMessage();
        repaint();
    }

    scrollDownButton->setVisible (scrollButtonsVisible && firstVisibleKey > (float) lowestKey);
    // getKeyExtent subtracts this, so it must be 0 while the unscrolled positions below are
    // measured.
    scrollOffset = 0.0f;

    if (scrollButtonsVisible)
    {
        // Half the strip at most, so the buttons do not overlap: a strip of 30 limits a width of
        // 20 to 15.
        const auto buttonWidth = std::min (scrollButtonWidth, stripLength / 2);
        auto r = getLocalBounds();
        if (keyOrientation == horizontalKeyboard)
        {
            scrollDownButton->setBounds (r.removeFromLeft (buttonWidth));
            scrollUpButton->setBounds (r.removeFromRight (buttonWidth));
        }
        else if (keyOrientation == verticalKeyboardFacingLeft)
        {
            scrollDownButton->setBounds (r.removeFromTop (buttonWidth));
            scrollUpButton->setBounds (r.removeFromBottom (buttonWidth));
        }
        else
        {
            scrollDownButton->setBounds (r.removeFromBottom (buttonWidth));
            scrollUpButton->setBounds (r.removeFromTop (buttonWidth));
        }

        float unusedVelocity = 0.0f;
        // Finds the last key from which the strip is still filled. Keys 0 to 127, with white keys
        // 16 wide, end at 1200; with a strip of 400 the point 800 lies where note 86 starts, which
        // black key 85 also covers at a width ratio of 0.7, so the result is 85 + 1 = 86. A first
        // key above that is pulled back to it.
        const auto lastStartKey
            = remappedXYToNote ({ getKeyExtent (highestKey).getEnd() - (float) stripLength, 0.0f }, unusedVelocity) + 1;
        if (lastStartKey >= 0 && (int) firstVisibleKey > lastStartKey)
        {
            firstVisibleKey = (float) juce::jlimit (lowestKey, highestKey, lastStartKey);
            sendChangeMessage();
        }
        // The whole part is used, so the view starts at the edge of a key whatever fraction is
        // stored.
        scrollOffset = getKeyExtent ((int) firstVisibleKey).getStart();
    }
    else
    {
        firstVisibleKey = (float) lowestKey;
    }

    scrollUpButton->setVisible (scrollButtonsVisible
                                && getKeyExtent (highestKey).getStart() > (float) stripLength);
    repaint();
}

void MyMidiKeyboardComponent::colourChanged()
{
    // JUCE skips what lies behind an opaque component, so the flag may be set only when the
    // background fill leaves nothing showing through.
    setOpaque (findColour (whiteKeyColourId).isOpaque());
    repaint();
}

//==============================================================================
void MyMidiKeyboardComponent::paint (juce::Graphics& g)
{
    // The order makes the layers: background, white keys, shadow, front line, then black keys,
    // which overlap the white ones and so must come last.
    paintBackground (g);

    const auto lineColour = findColour (keySeparatorColourId);
    const auto textColour = findColour (textLabelColourId);

    // The octave loops reach note 131, so the state is asked only about notes up to 127.
    auto isDown = [this] (int note) { return note <= HIGHEST_NOTE && state.isNoteOnForChannels (displayedChannels, note); };

    for (int octave = 0; octave < 128; octave += NOTES_PER_OCTAVE)
        for (auto offset : WHITE_OFFSETS)
        {
            const auto note = octave + offset;
            if (note >= lowestKey && note <= highestKey)
                drawWhiteNote (note, g, getRectangleForKey (note), isDown (note), isNoteHovered (note), lineColour,
                               textColour);
        }

    const auto x = getKeyExtent (highestKey).getEnd();
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    const auto shadowColour = findColour (shadowColourId);
    if (! shadowColour.isTransparent())
    {
        juce::Point<float> from, to;
        juce::Rectangle<float> band;
        switch (keyOrientation)
        {
            case verticalKeyboardFacingLeft:
                from = { width - 1.0f, 0.0f };
                to = { width - SHADOW_DEPTH, 0.0f };
                band = { width - SHADOW_DEPTH, 0.0f, SHADOW_DEPTH, x };
                break;
            case verticalKeyboardFacingRight:
                from = { 0.0f, 0.0f };
                to = { SHADOW_DEPTH, 0.0f };
                band = { 0.0f, 0.0f, SHADOW_DEPTH, x };
                break;
            case horizontalKeyboard:
                from = { 0.0f, 0.0f };
                to = { 0.0f, SHADOW_DEPTH };
                band = { 0.0f, 0.0f, x, SHADOW_DEPTH };
                break;
        }
        g.setGradientFill (juce::ColourGradient (shadowColour, from, shadowColour.withAlpha (0.0f), to, false));
        g.fillRect (band);
    }

    if (! lineColour.isTransparent())
    {
        g.setColour (lineColour);
        switch (keyOrientation)
        {
            case verticalKeyboardFacingLeft: g.fillRect (0.0f, 0.0f, 1.0f, x); break;
            case verticalKeyboardFacingRight: g.fillRect (width - 1.0f, 0.0f, 1.0f, x); break;
            case horizontalKeyboard: g.fillRect (0.0f, height - 1.0f, x, 1.0f); break;
        }
    }

    const auto blackColour = findColour (blackKeyColourId);
    for (int octave = 0; octave < 128; octave += NOTES_PER_OCTAVE)
        for (auto offset : BLACK_OFFSETS)
        {
            const auto note = octave + offset;
            if (note >= lowestKey && note <= highestKey)
                drawBlackNote (note, g, getRectangleForKey (note), isDown (note), isNoteHovered (note), blackColour);
        }
}

void MyMidiKeyboardComponent::paintBackground (juce::Graphics& g)
{
    g.fillAll (findColour (whiteKeyColourId));
}

void MyMidiKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                             bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    // Only an overlay: the key's own colour is the background fill, so an idle key shows just
    // that.
    auto colour = juce::Colours::transparentWhite;
    if (isDown)
        colour = findColour (keyDownOverlayColourId);
    if (isOver)
        colour = colour.overlaidWith (findColour (mouseOverOverlayColourId));
    g.setColour (colour);
    g.fillRect (area);

    drawWhiteNoteTextAndLines (note, g, area, lineColour, textColour);
}

void MyMidiKeyboardComponent::drawWhiteNoteTextAndLines (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                                         juce::Colour lineColour, juce::Colour textColour)
{
    const auto text = getWhiteNoteText (note);
    if (text.isNotEmpty())
    {
        // Keys 10 wide get a height of 9; keys 16 wide would get 14.4 and are held at 12.
        const auto fontHeight = std::min (MAX_LABEL_HEIGHT, whiteKeyWidth * LABEL_HEIGHT_PER_KEY_WIDTH);
        g.setColour (textColour);
        g.setFont (juce::Font (fontHeight).withHorizontalScale (LABEL_HORIZONTAL_SCALE));
        switch (keyOrientation)
        {
            case horizontalKeyboard:
                g.drawText (text, area.withTrimmedLeft (1.0f).withTrimmedBottom (2.0f),
                            juce::Justification::centredBottom, false);
                break;
            case verticalKeyboardFacingLeft:
                g.drawText (text, area.reduced (2.0f), juce::Justification::centredLeft, false);
                break;
            case verticalKeyboardFacingRight:
                g.drawText (text, area.reduced (2.0f), juce::Justification::centredRight, false);
                break;
        }
    }

    if (lineColour.isTransparent())
        return;
    // The line marks each key's low end, which for the keyboard facing right is the bottom.
    g.setColour (lineColour);
    switch (keyOrientation)
    {
        case horizontalKeyboard: g.fillRect (area.withWidth (1.0f)); break;
        case verticalKeyboardFacingLeft: g.fillRect (area.withHeight (1.0f)); break;
        case verticalKeyboardFacingRight: g.fillRect (area.removeFromBottom (1.0f)); break;
    }

    // No next key draws the line that closes the last one, so it is added just outside: a key from
    // 100 to 116 gets it at 116 to 117.
    if (note == highestKey)
    {
        switch (keyOrientation)
        {
            case horizontalKeyboard: g.fillRect (area.expanded (1.0f, 0.0f).removeFromRight (1.0f)); break;
            case verticalKeyboardFacingLeft: g.fillRect (area.expanded (0.0f, 1.0f).removeFromBottom (1.0f)); break;
            case verticalKeyboardFacingRight: g.fillRect (area.expanded (0.0f, 1.0f).removeFromTop (1.0f)); break;
        }
    }
}

void MyMidiKeyboardComponent::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                             bool isOver, juce::Colour fillColour)
{
    auto colour = fillColour;
    if (isDown)
        colour = colour.overlaidWith (findColour (keyDownOverlayColourId));
    if (isOver)
        colour = colour.overlaidWith (findColour (mouseOverOverlayColourId));

    g.setColour (colour);
    g.fillRect (area);

    // A pressed key stays flat, with an outline in the colour passed in, and gets no lighter face.
    if (isDown)
    {
        g.setColour (fillColour);
        g.drawRect (area);
        return;
    }

    g.setColour (colour.brighter (FACE_BRIGHTNESS));
    // The face leaves 1/8 free on each side and at the front, which looks raised: a key 8 by 64
    // gets a face 6 by 56.
    const auto sideIndentation = 1.0f / 8.0f;
    const auto topIndentation = 7.0f / 8.0f;
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    switch (keyOrientation)
    {
        case horizontalKeyboard:
            g.fillRect (area.reduced (w * sideIndentation, 0.0f).removeFromTop (h * topIndentation));
            break;
        case verticalKeyboardFacingLeft:
            g.fillRect (area.reduced (0.0f, h * sideIndentation).removeFromRight (w * topIndentation));
            break;
        case verticalKeyboardFacingRight:
            g.fillRect (area.reduced (0.0f, h * sideIndentation).removeFromLeft (w * topIndentation));
            break;
    }
}

juce::String MyMidiKeyboardComponent::getWhiteNoteText (int note)
{
    if (note % NOTES_PER_OCTAVE == 0)
        return juce::MidiMessage::getMidiNoteName (note, true, true, octaveForMiddleC);
    return {};
}

void MyMidiKeyboardComponent::drawUpDownButton (juce::Graphics& g, int width, int height, bool isMouseOver,
                                                bool isButtonDown, bool movesOctavesUp)
{
    g.fillAll (findColour (scrollButtonBackgroundColourId));

    // In fractions of a full turn, clockwise on screen, for a triangle that points right. Facing
    // left, higher notes lie further down, so up takes a quarter turn and points down.
    float turn = 0.0f;
    switch (keyOrientation)
    {
        case horizontalKeyboard: turn = movesOctavesUp ? 0.0f : 0.5f; break;
        case verticalKeyboardFacingLeft: turn = movesOctavesUp ? 0.25f : 0.75f; break;
        case verticalKeyboardFacingRight: turn = movesOctavesUp ? 0.75f : 0.25f; break;
    }

    juce::Path path;
    path.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    path.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * turn, 0.5f, 0.5f));

    const auto alpha = isButtonDown ? 1.0f : (isMouseOver ? 0.6f : 0.4f);
    g.setColour (findColour (scrollButtonArrowColourId).withAlpha (alpha));
    g.fillPath (path, path.getTransformToScaleToFit (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, true));
}

//==============================================================================
void MyMidiKeyboardComponent::handleNoteOn (MyMidiKeyboardState*, int, int, float)
{
    // Just a flag: the call comes on whatever thread changed the state, and repainting waits for
    // timerCallback.
    stateChanged = true;
}

void MyMidiKeyboardComponent::handleNoteOff (MyMidiKeyboardState*, int, int, float)
{
    stateChanged = true;
}

void MyMidiKeyboardComponent::timerCallback()
{
    // Reading and clearing in one step means a change that arrives during the loop sets the flag
    // again and is caught at the next tick.
    if (! stateChanged.exchange (false))
        return;
    for (int note = lowestKey; note <= highestKey; ++note)
    {
        // keysDrawnDown holds what the last comparison saw, so only keys that differ are
        // repainted. A note that starts and ends between two ticks is not seen.
        const auto down = state.isNoteOnForChannels (displayedChannels, note);
        if (down != (keysDrawnDown.count (note) != 0))
        {
            if (down)
                keysDrawnDown.insert (note);
            else
                keysDrawnDown.erase (note);
            repaintNote (note);
        }
    }
}
