#pragma once

#include "controls/KXSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;

/** The fader inside the popup. The cable look it sets is no part of a preset: its drags record no undo step and
    leave the preset's modified flag alone. */
class PopupFader : public KXSlider
{
public:
    explicit PopupFader (KXCore* core) : KXSlider (core, false) {}

    void startedDragging() override;
    void stoppedDragging() override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupFader)
};

/** A small floating panel holding one horizontal fader, opened on top of the editor's root component below the
    item that owns it. Every value step of the fader sends a change message. A press outside the panel closes it; it
    counts as open while it has a parent. Message thread. */
class PopupSlider : public juce::Component,
                    public juce::Slider::Listener,
                    public juce::ChangeBroadcaster
{
public:
    /** The size of the fader's track art, which the fader and the panel take. */
    static constexpr int BAR_WIDTH = 121, BAR_HEIGHT = 33;

    explicit PopupSlider (KXCore* core);
    ~PopupSlider() override;

    /** Opens the panel at `p` (in `target`'s coordinates) as the topmost child of the editor's root component. */
    void ShowAt (juce::Component* target, juce::Point<int> p);
    /** Closes the panel: it leaves its parent and stops watching presses. */
    void Close();
    bool IsOpen() const { return getParentComponent() != nullptr; }

    /** While open, a global listener of every press: one outside the panel closes it. */
    void mouseDown (const juce::MouseEvent& e) override;
    /** The list-box background of the default look and feel, black when it has none. */
    void paint (juce::Graphics& g) override;
    void sliderValueChanged (juce::Slider* slider) override;

    PopupFader mSlider;

private:
    bool watchingPresses = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupSlider)
};
