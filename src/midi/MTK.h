#pragma once

#include "core/base/SafeDialogListener.h"
#include "midi/ColorComponent.h"
#include "midi/MTKArtwork.h"
#include "midi/MTKScrollbarLF.h"
#include "midi/YellowSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KXCore;
class KXKeyboard;
class SafeDialog;
class SpecialMTKFrame;

/** The QWERTY keyboard panel: a floating, non-modal in-editor window that plays the instrument from the computer
    keyboard and the mouse. It owns a keyboard control of its own (belonging to no module component) and a strip
    of controls: velocity, pitch-bend and modulation sliders, sustain and reset buttons, and octave and step buttons
    beside the keys.

    Computer keys reach it as a key listener of the editor's root while it is shown: the letter rows play notes from
    the base octave; '-'/'=' (and '_', '+', the keypad's minus and plus) bend, ramping 0.05 every 10 ms; the digits
    set modulation; 'z'/'x' move the octave and 'c'/'v' the key map by a semitone; Tab holds sustain while down and
    Shift+Tab toggles and locks it. Actions follow changes of recorded key state, so auto-repeat repeats nothing.
    Notes reach the processor through the keyboard control's MIDI listener; bend and modulation are sent to the same
    listener on channel 1. Without a listener bend and modulation are dropped.

    The editor's root owns the panel and sets its keyboard's MIDI listener (the processor while shown through the
    editor, none while hidden that way). Message thread only. */
class MTK : public juce::Component,
            public SafeDialogListener,
            public juce::Button::Listener,
            public juce::Slider::Listener,
            public juce::ComponentListener,
            public juce::ActionListener,
            public juce::KeyListener,
            public juce::ScrollBar::Listener,
            public juce::FocusChangeListener,
            public juce::Timer
{
public:
    static constexpr int PANEL_WIDTH = 518;
    static constexpr int PANEL_HEIGHT = 115;
    static constexpr int MIN_WIDTH = 400;
    static constexpr int MAX_WIDTH = 1530;
    static constexpr int WHITE_KEY_WIDTH = 18;
    static constexpr int HOLDER_HEIGHT = 85;
    static constexpr int STRIP_HEIGHT = 18;
    static constexpr int END_CAP_WIDTH = 19;

    static constexpr int DEFAULT_OCTAVE = 5;
    static constexpr int HIGHEST_OCTAVE = 8;
    static constexpr int DEFAULT_VELOCITY = 90;
    /** The highest note the lowest mapped key may play after a step. */
    static constexpr int HIGHEST_LOWEST_NOTE = 108;
    static constexpr int BEND_INTERVAL_MS = 10;
    static constexpr float BEND_STEP = 0.05f;
    static constexpr int NUM_WATCHED_KEYS = 22;

    static constexpr const char* DIALOG_ID = "MTK";
    static constexpr const char* TITLE = "QWERTY Keyboard";

    explicit MTK (KXCore* core);
    ~MTK() override;

    //==============================================================================
    /** Shows the panel in its dialog on the editor's root: centred the first time, later where it was closed, pulled
        back so that 40 pixels stay inside the root. Listens to the root's keys and action messages and to the
        preset manager's from now on. Nothing when it is open already. */
    void Show();
    /** Closes the dialog and stops listening; sustain, octave, key map and sliders stay. Nothing when not open. */
    void Hide();
    /** True when the dialog exists and shows, or exists and the panel is suspended. */
    bool IsOpen() const;

    //==============================================================================
    /** Maps the letter rows to the 18 notes from `base` mod 12: white notes on "asdfghjkl;", black ones on the upper
        row character above the gap, as on a piano. Releases held keys first. */
    void SetUpKeyMapping (int base);
    /** Moves the octave, limited to 0..8, and scrolls the mapped keys into view. */
    void ChangeByOctave (int delta);
    /** Moves the key map by semitones, crossing into the next octave; refused when the lowest mapped note would
        leave 0..108 or the octave 0..8. */
    void ChangeByStep (int delta);
    /** Switches sustain; switching it off ends every sounding note, newest first. */
    void SetSustain (bool on);
    /** Sends a pitch-wheel value of -1..1 on channel 1 and shows it on the bend slider. */
    void SendPitchBendMessage (float value);
    /** Sends controller 1 (0..1 as 0..127) on channel 1 when the value changed and shows it. */
    void SendModulationMessage (float value);
    /** Velocity 90, octave 5 with base 0, sliders to their defaults (asynchronously), sustain off, keys up. Sustain
        lock stays. */
    void Reset();
    /** Centres the mapped keys in the view when part of them lies outside it. */
    void EnsureKeyboardKeysAreVisible();

    //==============================================================================
    KXKeyboard& GetKeyboard() { return *keyboard; }
    SafeDialog* GetDialog() const { return dialog.get(); }
    juce::Rectangle<int> GetLastDialogBounds() const { return lastDialogBounds; }
    juce::Viewport& GetView() { return *keyboardView; }
    juce::ScrollBar& GetScrollBar() { return scrollBar; }
    SpecialMTKFrame& GetHolder() { return *keyboardHolder; }
    ColorComponent& GetKeyboardFrame() { return keyboardFrame; }
    YellowSlider& GetVelocitySlider() { return velocitySlider; }
    YellowSlider& GetBendSlider() { return bendSlider; }
    YellowSlider& GetModulationSlider() { return modSlider; }
    juce::Label& GetVelocityReadout() { return velocityAmountLabel; }
    juce::Button& GetSustainButton() { return sustainButton; }
    juce::Button& GetResetButton() { return resetButton; }
    juce::Button& GetOctaveButton (bool up) { return up ? octaveUp : octaveDown; }
    juce::Button& GetStepButton (bool up) { return up ? stepUp : stepDown; }
    juce::Button& GetTab (bool expand) { return expand ? expandTab : collapseTab; }
    const juce::Font& GetPanelFont() const { return panelFont; }
    bool IsSuspended() const { return suspended; }
    bool IsSustainLocked() const { return sustainLocked; }
    int GetOctave() const { return octave; }
    int GetVelocity() const { return velocity; }
    float GetCurrentBend() const { return currentBend; }
    float GetTargetBend() const { return targetBend; }
    float GetLastModulation() const { return lastModulation; }

    //==============================================================================
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool OnDialogClose (juce::String dialogID) override;
    void buttonClicked (juce::Button* button) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void actionListenerCallback (const juce::String& message) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originator) override;
    /** While shown: the keyboard focus left the editor (its window lost the focus, or another window took it), so
        the keys held now will not be seen going up: they are released. */
    void globalFocusChanged (juce::Component* focusedComponent) override;
    /** Ends the notes of held keys and treats every watched key recorded down as released (the bend returns to the
        centre, a held Tab ends its sustain). Sustain switched on with Shift+Tab stays. */
    void ReleaseHeldKeys();
    void timerCallback() override;
    bool CanResizeVertically() override { return false; }
    bool CanResizeHorizontally() override { return true; }
    void OnDialogUserResize (juce::Rectangle<int> contentBounds) override;
    juce::Rectangle<int> GetMinSize() override { return { 0, 0, MIN_WIDTH, PANEL_HEIGHT }; }
    juce::Rectangle<int> GetMaxSize() override { return { 0, 0, MAX_WIDTH, PANEL_HEIGHT }; }

    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;

private:
    void BuildWidgets();
    void SetUpButton (juce::ImageButton& button, const MTKArtwork::ButtonStates& art, float hitAlpha,
                      bool keepProportions);
    void SetUpSlider (YellowSlider& slider, double minimum, double maximum, double interval);
    void SetUpLabel (juce::Label& label, const juce::String& text, bool bold);
    void BuildWatchedKeys();

    juce::Component* GetRoot() const;
    void StartListening();
    void StopListening();
    void RememberDialogBounds();
    void KeepDialogReachable();

    /** Writes a new octave into the keyboard and scrolls to it. */
    void SetOctave (int newOctave);
    void SetBendTarget (float target);
    void OnWatchedKeyChanged (int index, bool isDown);

    KXCore* core;

    ColorComponent controlStrip;
    ColorComponent divider;
    juce::ImageComponent stripArtwork;
    juce::ImageComponent leftEndCap;
    juce::ImageComponent rightEndCap;
    juce::ImageButton expandTab { "tabButtonExpand" };
    juce::ImageButton collapseTab { "tabButtonClose" };
    ColorComponent collapsedStrip;
    ColorComponent keyboardFrame;
    std::unique_ptr<juce::Viewport> keyboardView;
    juce::ScrollBar scrollBar { false };
    std::unique_ptr<SpecialMTKFrame> keyboardHolder;
    std::unique_ptr<KXKeyboard> keyboard;
    YellowSlider velocitySlider { "velocitySlider", false };
    juce::Label velocityLabel { "velocityLabel" };
    juce::Label velocityAmountLabel { "velocityAmountLabel" };
    YellowSlider bendSlider { "bendSlider", true };
    juce::Label bendLabel { "bendLabel" };
    YellowSlider modSlider { "modSlider", false };
    juce::Label modLabel { "modLabel" };
    juce::ImageButton sustainButton { "sustainButton" };
    juce::ImageButton resetButton { "resetButton" };
    juce::ImageButton octaveDown { "Octave Down" };
    juce::ImageButton octaveUp { "Octave Up" };
    juce::ImageButton stepDown { "Step Down" };
    juce::ImageButton stepUp { "Step Up" };
    juce::Font panelFont;
    MTKScrollbarLF scrollLook;
    MTKArtwork::ButtonStates sustainUnlitArt;
    MTKArtwork::ButtonStates sustainLitArt;
    int keyboardWidth = 0;

    std::unique_ptr<SafeDialog> dialog;
    /** Where the dialog was last, in the root's coordinates; empty until it has been shown. */
    juce::Rectangle<int> lastDialogBounds;

    bool suspended = false;
    juce::Array<juce::KeyPress> watchedKeys;
    bool sustainLocked = false;
    juce::Array<bool> keyStates;
    float currentBend = 0.0f;
    float targetBend = 0.0f;
    float lastModulation = 0.0f;
    int octave = DEFAULT_OCTAVE;
    int velocity = DEFAULT_VELOCITY;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTK)
};
