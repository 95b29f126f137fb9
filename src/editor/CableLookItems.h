#pragma once

#include "editor/ColorSquare.h"
#include "editor/PopupSlider.h"
#include "editor/ToolbarItems.h"

class KXCore;

/** The toolbar's cable transparency item: a click opens a popup fader below it, and each step of the fader reaches
    the toolbar as a click on this item, which applies the fader's value (0 to 1) to the cable manager. A second
    click while the popup is open closes it. Message thread. */
class CustomTransparencyButton : public CustomToolbarButton,
                                 public juce::ChangeListener
{
public:
    /** The popup's fader runs from 0 to 1 in steps of 0.1 and starts at `level`. */
    CustomTransparencyButton (int itemId, const juce::String& text, KXCore* core, double level);
    ~CustomTransparencyButton() override;

    /** Notes a press while the popup is open, so that its release does not open it again; no pushed state. */
    void mouseDown (const juce::MouseEvent& e) override;
    /** Opens the popup below the item's left edge, unless the press closed it. Sends no click. */
    void mouseUp (const juce::MouseEvent& e) override;
    /** "Transparency (30%)": the item text and the fader's value in whole percent. */
    juce::String getTooltip() override;
    /** The popup's fader moved: a click on this item. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The fader's value, 0 to 1. */
    double GetLevel() const { return mPopupSlider.mSlider.getValue(); }

    PopupSlider mPopupSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomTransparencyButton)
};

/** The toolbar's cable colour item: shows the colour for new cables as a round swatch (the random-colour icon while
    colours are random) and opens the colour picker below itself on a click. A choice reaches the toolbar as a click
    on this item, which applies the swatch's colour and flag to the cable manager. Message thread. */
class CustomToolbarColorPicker : public MyBorderToolbarItem,
                                 public juce::ChangeListener,
                                 public juce::ChangeBroadcaster,
                                 public juce::Button::Listener
{
public:
    static constexpr int WIDTH = 40;
    static constexpr int SWATCH_SIZE = 16;

    CustomToolbarColorPicker (int itemId, const juce::String& text);
    ~CustomToolbarColorPicker() override;

    /** Notes a press while the picker is open (that press closes it), so that its click does not open it again. */
    void mouseDown (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int depth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isButtonDown) override;
    /** Centres the swatch, one pixel left of the middle. */
    void contentAreaChanged (const juce::Rectangle<int>& newBounds) override;
    /** The swatch changed: a click on this item. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Its own click opens the swatch's picker below the item's left edge. */
    void buttonClicked (juce::Button* button) override;
    juce::String getTooltip() override { return getButtonText(); }

    StateImage mArt;
    ColorCircle mSwatch;
    bool mIgnoreNextClick = false;

private:
    /** The art is parsed when the item is first painted. */
    bool mArtLoaded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarColorPicker)
};
