#pragma once

#include "gui/ColorPicker.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A colour swatch with its own colour picker: a click opens the picker below it, and a choice there (or its
    closing) becomes the swatch's colour or random flag and is announced with a change message. Drawn as a square, a
    checkerboard while random. Message thread. */
class ColorSquare : public juce::Component,
                    public juce::ChangeListener,
                    public juce::ChangeBroadcaster
{
public:
    static constexpr int CHECKER_CELL = 5;

    ColorSquare();
    ~ColorSquare() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    /** Opens the picker below the swatch with the swatch's colour and flag. */
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** The picker closed: its colour and flag become the swatch's. Any source: repaint and announce. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Copies the swatch's colour and flag into the picker and opens it for `target` at `p` (`target`'s
        coordinates). */
    void OpenPicker (juce::Component* target, juce::Point<int> p);

    juce::Colour mColour { juce::Colours::red };
    bool mRandom = false;
    juce::Colour mHoverBorderColour { juce::Colours::white };
    bool mHovered = false;
    juce::Colour mBorderColour { juce::Colours::black };
    int mBorderWidth = 2;
    ColorPicker mPicker;

protected:
    /** The border colour for the hover state. */
    juce::Colour BorderColour() const { return mHovered ? mHoverBorderColour : mBorderColour; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorSquare)
};

/** The round swatch of the toolbar's cable colour item: a filled circle, or the random-colour icon while random. */
class ColorCircle : public ColorSquare
{
public:
    ColorCircle();

    void paint (juce::Graphics& g) override;

    StateImage mRandomIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorCircle)
};
