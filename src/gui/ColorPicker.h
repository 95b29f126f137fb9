#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The palette with which the user picks a cable colour: 5 rows of 19 swatches and a "Random" button. Opened as a
    floating panel by the toolbar's colour item (`DoColorPicker`), or embedded in a jack's menu through
    `PopupColorPicker`. It counts as open while it has a parent; closing sends a change message. Message thread. */
class ColorPicker : public juce::ImageComponent,
                    public juce::ChangeBroadcaster,
                    public juce::Button::Listener
{
public:
    static constexpr int WIDTH = 351, HEIGHT = 125;
    static constexpr int COLUMNS = 19, ROWS = 5;
    static constexpr int SWATCH_SIZE = 17, SWATCH_PITCH = 18, FIRST_X = 5, FIRST_Y = 4;
    static constexpr juce::uint32 DEFAULT_COLOUR = 0xFFFFA500;

    ColorPicker();
    ~ColorPicker() override;

    /** Opens the picker below `target` at `p` (in `target`'s coordinates), on top of the editor's root component. */
    void DoColorPicker (juce::Component* target, juce::Point<int> p);

    /** Where a floating panel opened for `target` goes: the nearest editor root component from `target` up, else
        `target`'s top-level component; null for no target. */
    static juce::Component* FloatingHostFor (juce::Component* target);

    void mouseDown (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;

    /** The colour of the swatch at column `column`, row `row`, opaque. */
    static juce::Colour SwatchColour (int column, int row);

    juce::Colour mColour { DEFAULT_COLOUR };
    bool mRandom = false;
    /** A swatch or "Random" was chosen since the picker opened; a press between swatches leaves it false. */
    bool mPicked = false;
    juce::DrawableButton mRandomButton { "Random", juce::DrawableButton::ImageStretched };

private:
    void Close();
    static juce::Image MakePalette();

    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorPicker)
};

/** The picker as a custom item of a popup menu, 351 by 100: the "Random" button lies outside. A press on it ends the
    menu with the item's id; the menu's owner then reads the picker. */
class PopupColorPicker : public juce::PopupMenu::CustomComponent
{
public:
    static constexpr int HEIGHT_WITHOUT_RANDOM = 100;

    PopupColorPicker();
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    ColorPicker mPicker;
    bool mShowRandomButton = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupColorPicker)
};
