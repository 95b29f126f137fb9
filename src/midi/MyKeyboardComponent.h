#pragma once

#include "midi/MyMidiKeyboardComponent.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SkinObj;
class StateImage;

/** Told of every note a keyboard starts or ends sounding; the owning control implements it. */
class CorvaneKeyboardListener
{
public:
    virtual ~CorvaneKeyboardListener() = default;
    virtual void handleNoteOn (MyMidiKeyboardState*, int /*channel*/, int /*note*/, float /*velocity*/) {}
    virtual void handleNoteOff (MyMidiKeyboardState*, int /*channel*/, int /*note*/, float /*velocity*/) {}
};

/** The keyboard every keyboard control uses: the geometry and playing of `MyMidiKeyboardComponent`, drawn from skin
    artwork (one four-state image per note of the octave plus one for a C that is the top key) or, without complete
    artwork, in colours. It keeps the list of sounding notes, highlights their keys and tells one listener of each
    start and end; while note-offs are held (sustain) a released key keeps sounding until the holder ends it. Keys
    can carry texts and the labels of their computer keys.

    Message thread only. Note starts and ends arrive from the state on the thread that changed it, which the owning
    control keeps the message thread. */
class MyKeyboardComponent : public MyMidiKeyboardComponent
{
public:
    static constexpr int TEXT_MAP_BUCKETS = 101;
    static constexpr int NUM_KEY_IMAGES = 12;
    /** Space kept free under a key-press label, in pixels. */
    static constexpr int WHITE_LABEL_INSET = 2;
    static constexpr int BLACK_LABEL_INSET = 5;

    MyKeyboardComponent (MyMidiKeyboardState& state, Orientation orientation);
    ~MyKeyboardComponent() override;

    //==============================================================================
    /** Takes artwork and settings from a skin; a skin without tree or sections changes nothing. The keyboard is
        skinned when the white keys' and the top C's artwork all loaded, else it draws in colours. */
    virtual void OnLoadSkin (SkinObj& skin);
    void UnloadSkin();

    /** True when a sounding entry matches both channel and note. */
    bool IsNoteOn (int channel, int note) const;

    //==============================================================================
    void SetNoteText (int note, const juce::String& text);
    void ClearNoteText (int note);
    void ClearAllNoteText();
    /** The computer key drawn on the key 12 x base octave + offset. */
    void SetKeyPressLabel (int noteOffset, const juce::KeyPress& key);
    void RemoveKeyPressLabel (int noteOffset);
    void ClearKeyPressLabels();
    /** The smallest and the largest labelled note offset; false (and 128, 0) when no key is labelled. */
    bool GetKeyPressLabelRange (int& lowestOffset, int& highestOffset) const;
    void SetShowKeyPressMappingsOnKeys (bool show);
    void SetBlackKeyLabelColour (juce::Colour colour);
    void SetLabelFont (const juce::Font& font, bool use);
    /** Sustain: while set, releasing a key does not end its note. Whoever clears it ends the held notes, by
        `handleNoteOff` for each sounding entry. */
    void SetHoldNoteOffs (bool hold) { holdNoteOffs = hold; }
    /** The component that gets the wheel; null: the wheel does nothing. Not owned. */
    void SetWheelTarget (juce::Component* target) { wheelTarget = target; }
    void SetKeyboardListener (CorvaneKeyboardListener* listener) { keyboardListener = listener; }

    const juce::Array<juce::MidiMessage>& GetSoundingNotes() const { return soundingNotes; }
    /** Forgets the sounding notes without ending them; the caller has ended them already. */
    void ClearSoundingNotes();
    bool IsSkinned() const { return skinned; }
    bool HasTransparentBackground() const { return transparentBackground; }
    bool GetHoldNoteOffs() const { return holdNoteOffs; }
    bool GetShowKeyPressMappingsOnKeys() const { return showKeyPressMappingsOnKeys; }
    juce::String GetNoteText (int note) const { return noteTexts[note]; }
    bool HasKeyPressLabel (int noteOffset) const { return keyPressLabels.contains (noteOffset); }
    juce::KeyPress GetKeyPressLabel (int noteOffset) const { return keyPressLabels[noteOffset]; }
    juce::Colour GetPlayOverlayColour() const { return playOverlayColour; }
    juce::Colour GetBlackKeyLabelColour() const { return blackKeyLabelColour; }
    juce::Colour GetArrowHoverColour() const { return arrowHoverColour; }
    juce::Colour GetArrowPushedColour() const { return arrowPushedColour; }
    juce::Colour GetArrowBorderColour() const { return arrowBorderColour; }
    const StateImage* GetKeyImage (int index) const;
    const StateImage* GetTopCImage() const { return topCImage.get(); }

    //==============================================================================
    void handleNoteOn (MyMidiKeyboardState* source, int channel, int note, float velocity) override;
    /** Ends the first sounding entry of (channel, note) and tells the listener, unless note-offs are held; nothing
        when no entry has the note. */
    void handleNoteOff (MyMidiKeyboardState* source, int channel, int note, float velocity) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void colourChanged() override;

protected:
    void paintBackground (juce::Graphics& g) override;
    void drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour fillColour) override;
    juce::String getWhiteNoteText (int note) override;
    void drawUpDownButton (juce::Graphics& g, int width, int height, bool isMouseOver, bool isButtonDown,
                           bool movesOctavesUp) override;

private:
    bool IsSounding (int note) const;
    void PaintKeyImage (StateImage& image, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver);
    void DrawKeyPressLabel (int note, juce::Graphics& g, juce::Rectangle<float> area, int inset);

    juce::HashMap<int, juce::String> noteTexts { TEXT_MAP_BUCKETS };
    juce::Colour blackKeyLabelColour { 0xFFFFFFFF };
    juce::Colour playOverlayColour { 0x80FFA500 };
    juce::Colour arrowHoverColour { 0xFFFFFFFF };
    juce::Colour arrowPushedColour { 0xFFFFFFFF };
    juce::Colour arrowBorderColour { 0xFF828182 };
    bool showKeyPressMappingsOnKeys = false;
    juce::Component* wheelTarget = nullptr;
    juce::HashMap<int, juce::KeyPress> keyPressLabels { TEXT_MAP_BUCKETS };
    bool holdNoteOffs = false;
    juce::Array<juce::MidiMessage> soundingNotes;
    CorvaneKeyboardListener* keyboardListener = nullptr;
    juce::Font labelFont;
    bool useLabelFont = false;
    bool skinned = false;
    bool transparentBackground = false;
    juce::OwnedArray<StateImage> keyImages;
    std::unique_ptr<StateImage> topCImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyKeyboardComponent)
};
