#pragma once

#include "midi/MyMidiKeyboardState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <set>

/** The on-screen piano keyboard: white and black keys in one of three orientations, played with the mouse (one note
    per pointer, velocity from where the key is struck) and with mapped computer keys, scrolled by octave buttons and
    the wheel. It plays into a state it does not own, listens to it, and draws each key as up or down from it.

    This class decides the geometry, which key lies under a point, the playing, the scroll buttons and the layout;
    `MyKeyboardComponent` replaces its drawing, its wheel and its reaction to state changes.

    Message thread, except the state-listener reaction, which runs on whatever thread changes the state and only
    raises a flag the refresh timer reads. */
class MyMidiKeyboardComponent : public juce::Component,
                                public MyMidiKeyboardStateListener,
                                public juce::ChangeBroadcaster,
                                private juce::Timer
{
public:
    enum Orientation : int
    {
        horizontalKeyboard = 0,
        verticalKeyboardFacingLeft = 1,
        verticalKeyboardFacingRight = 2
    };

    enum ColourIds
    {
        whiteKeyColourId = 0x1005000,
        blackKeyColourId = 0x1005001,
        keySeparatorColourId = 0x1005002,
        mouseOverOverlayColourId = 0x1005003,
        keyDownOverlayColourId = 0x1005004,
        textLabelColourId = 0x1005005,
        shadowColourId = 0x1005006,
        scrollButtonBackgroundColourId = 0x1004000,
        scrollButtonArrowColourId = 0x1004001
    };

    static constexpr int MAX_POINTERS = 32;
    static constexpr int REFRESH_INTERVAL_MS = 50;

    MyMidiKeyboardComponent (MyMidiKeyboardState& state, Orientation orientation);
    ~MyMidiKeyboardComponent() override;

    //==============================================================================
    /** Each setter lays the keyboard out again when the value changed. */
    void setWhiteKeyWidth (float width);
    void setBlackKeyWidthRatio (float ratio);
    void setBlackKeyLengthRatio (float ratio);
    void setScrollButtonWidth (int width);
    void setOrientation (Orientation orientation);
    void setScrollButtonsVisible (bool visible);

    /** Stores both ends when either differs, keeps the first visible key inside and lays out again. */
    void setAvailableRange (int lowest, int highest);

    /** The velocity of played notes (limited to 0..1); with `fromPosition` mouse notes scale it by where the key
        is struck. */
    void setVelocity (float velocity, bool fromPosition);

    /** Releases every held note on the old channel first, then stores the channel limited to 1..16. */
    void setMidiChannel (int channel);
    void setMidiChannelsToDisplay (int channelMask);
    void setOctaveForMiddleC (int octave);
    void setKeyPressBaseOctave (int octave);

    /** Moves the first visible key (limited to the range) and lays out again. */
    void setLowestVisibleKey (float note);

    //==============================================================================
    /** Maps a computer key to a note offset from the C of the base octave, replacing that offset's mappings. */
    void setKeyPressForNote (const juce::KeyPress& key, int noteOffset);
    void removeKeyPressForNote (int noteOffset);
    /** Releases every held note, then forgets all mappings. */
    void clearKeyMappings();

    /** Ends every note held by computer keys or pointers. */
    void resetAnyKeysInUse();

    /** Repaints the key's rectangle when the note is in the range. */
    void repaintNote (int note);

    //==============================================================================
    /** The note under a point of the component, -1 for none (outside, over a scroll button, between keys), and the
        position velocity: 0 at the keys' back edge, 1 at the front. */
    int getNoteAndVelocityAtPosition (juce::Point<float> position, float& positionVelocity) const;

    /** The key's rectangle in component coordinates. */
    juce::Rectangle<float> getRectangleForKey (int note) const;

    /** The key's extent along the strip from its start edge, in pixels, for white key width `whiteWidth`. */
    virtual juce::Range<float> getKeyPosition (int note, float whiteWidth) const;

    /** The key's on-screen extent along the strip. */
    juce::Range<float> getKeyExtent (int note) const;

    float getWhiteKeyWidth() const { return whiteKeyWidth; }
    float getBlackKeyWidthRatio() const { return blackKeyWidthRatio; }
    float getBlackKeyLengthRatio() const { return blackKeyLengthRatio; }
    int getScrollButtonWidth() const { return scrollButtonWidth; }
    Orientation getOrientation() const { return keyOrientation; }
    bool areScrollButtonsVisible() const { return scrollButtonsVisible; }
    int getLowestKey() const { return lowestKey; }
    int getHighestKey() const { return highestKey; }
    float getLowestVisibleKey() const { return firstVisibleKey; }
    float getScrollOffset() const { return scrollOffset; }
    int getMidiChannel() const { return midiChannel; }
    float getVelocity() const { return velocity; }
    bool getVelocityFromPosition() const { return velocityFromPosition; }
    int getOctaveForMiddleC() const { return octaveForMiddleC; }
    int getKeyPressBaseOctave() const { return keyPressBaseOctave; }
    juce::Button& getScrollDownButton();
    juce::Button& getScrollUpButton();
    MyMidiKeyboardState& getState() { return state; }

    //==============================================================================
    /** The state's reports: only raise the flag the refresh timer reads. Any thread. */
    void handleNoteOn (MyMidiKeyboardState* source, int channel, int note, float velocity) override;
    void handleNoteOff (MyMidiKeyboardState* source, int channel, int note, float velocity) override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;
    void colourChanged() override;

protected:
    //==============================================================================
    virtual void paintBackground (juce::Graphics& g);
    virtual void drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                juce::Colour lineColour, juce::Colour textColour);
    virtual void drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                juce::Colour fillColour);
    /** The text on a white key: the note name with octave on every C. */
    virtual juce::String getWhiteNoteText (int note);
    virtual void drawUpDownButton (juce::Graphics& g, int width, int height, bool isMouseOver, bool isButtonDown,
                                   bool movesOctavesUp);
    /** Hooks of the mouse playing; returning false skips the press or the drag onto the key. */
    virtual bool mouseDownOnKey (int note, const juce::MouseEvent& e);
    virtual bool mouseDraggedToKey (int note, const juce::MouseEvent& e);
    virtual void mouseUpOnKey (int note, const juce::MouseEvent& e);

    /** The note name text, separators and front-edge line of a white key, as the default drawing makes them. */
    void drawWhiteNoteTextAndLines (int note, juce::Graphics& g, juce::Rectangle<float> area, juce::Colour lineColour,
                                    juce::Colour textColour);

    bool isNoteHovered (int note) const;

    /** Plays or releases for one pointer (by its index) at a point of the component. */
    void updateNoteUnderMouse (juce::Point<float> position, bool isDown, int pointer);

    MyMidiKeyboardState& state;
    std::set<int> heldComputerKeys;

private:
    class UpDownButton;
    friend class UpDownButton;

    void timerCallback() override;

    float getWhiteKeyLength() const;
    float getBlackKeyLength() const;
    int remappedXYToNote (juce::Point<float> stripPosition, float& positionVelocity) const;
    void updatePointer (const juce::MouseEvent& e, bool isDown);
    bool isNoteHeldByAPointer (int note) const;
    static int EntryAt (const juce::Array<int>& list, int index);
    static void SetEntry (juce::Array<int>& list, int index, int value);
    void ScrollByButton (int delta);

    float blackKeyLengthRatio = 0.7f;
    float blackKeyWidthRatio = 0.7f;
    float scrollOffset = 0.0f;
    float whiteKeyWidth = 16.0f;
    int scrollButtonWidth = 12;
    Orientation keyOrientation;
    int midiChannel = 1;
    int displayedChannels = 0xFFFF;
    float velocity = 1.0f;
    juce::Array<int> hoverNotes;
    juce::Array<int> pressedNotes;
    std::set<int> keysDrawnDown;
    std::atomic<bool> stateChanged { false };
    int lowestKey = 0;
    int highestKey = 127;
    float firstVisibleKey = 48.0f;
    bool scrollButtonsVisible = true;
    bool velocityFromPosition = true;
    std::unique_ptr<UpDownButton> scrollDownButton;
    std::unique_ptr<UpDownButton> scrollUpButton;
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNotes;
    int keyPressBaseOctave = 6;
    int octaveForMiddleC = 3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyMidiKeyboardComponent)
};
