#pragma once

#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KXCore;
class KXLED;

/** The common base of the toolbar's items: a content area inset by `mBorder`, no key handling (keys go on to the
    editor's commands), and the look and feel's button background only when asked for. Horizontal toolbars only.
    Message thread, as every item below. */
class MyBorderToolbarItem : public juce::ToolbarItemComponent
{
public:
    MyBorderToolbarItem (int itemId, const juce::String& text, bool isButton);

    bool keyPressed (const juce::KeyPress&) override { return false; }
    void resized() override;
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    void contentAreaChanged (const juce::Rectangle<int>&) override {}

    int mBorder = 0;
    juce::Rectangle<int> mContentArea;
    bool mPaintsButtonBackground = false;

protected:
    /** The art state of a button: disabled (also inside a disabled parent), pushed, hover or normal. */
    ImageState ArtState (bool isMouseOver, bool isButtonDown) const;

    /** Fixed sizes along a horizontal toolbar; false (not usable) on a vertical one. */
    static bool FixedSize (int width, bool isVertical, int& preferredSize, int& minSize, int& maxSize);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyBorderToolbarItem)
};

/** An art button that tells the toolbar of a click with a change message: on a left-button release inside it. */
class CustomToolbarButton : public MyBorderToolbarItem,
                            public juce::ChangeBroadcaster
{
public:
    /** Takes `text` as its item text and tooltip and loads the art of `itemId`. */
    CustomToolbarButton (int itemId, const juce::String& text);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int depth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isButtonDown) override;
    juce::String getTooltip() override { return mTooltipText; }

    /** Back to the normal button state; the release that ends a menu gesture over it is then ignored. */
    void ResetAfterMenu();

    /** Replaces the normal state's art with `svg`, now or when the art is loaded. */
    void SetNormalArt (const juce::String& svg);
    /** Parses the item's art if that has not happened yet: art is parsed when it is first painted, not when the
        item is made (a toolbar is made with every instance, whether or not its editor is ever shown). */
    void EnsureArt();

    StateImage mArt;
    bool mIgnoreNextRelease = false;
    juce::String mTooltipText;
    /** Width of the art, the item's fixed size. */
    int mArtWidth = 0;

private:
    void LoadNormalArt();

    bool mArtLoaded = false;
    juce::String mNormalArt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarButton)
};

/** The MIDI learn button with its activity light (lit on host MIDI). */
class MIDIButton : public CustomToolbarButton
{
public:
    static constexpr int LED_X = 5, LED_Y = 26;

    MIDIButton (int itemId, const juce::String& text, KXCore* core);
    ~MIDIButton() override;

    KXCore* mCore;
    std::unique_ptr<KXLED> mLED;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIButton)
};

/** The cart button with its count badge (drawn while the count is above 0). */
class ShoppingCartButton : public CustomToolbarButton
{
public:
    ShoppingCartButton (int itemId, const juce::String& text);
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isButtonDown) override;

    int mItemCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShoppingCartButton)
};

/** A slot that hosts one component of the module's (not owned: the module's container owns it). */
class CustomGenericToolbarItem : public MyBorderToolbarItem
{
public:
    static constexpr int EMPTY_WIDTH = 250;
    static constexpr int MIN_WIDTH = 5;

    explicit CustomGenericToolbarItem (int itemId);

    bool getToolbarItemSizes (int depth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
    void contentAreaChanged (const juce::Rectangle<int>& newBounds) override;

    /** Hosts `content`, remembering where it was so that `ReleaseContent` can put it back. */
    void SetContent (juce::Component* content);
    /** Gives the hosted component back to the parent it came from, at its old bounds. */
    void ReleaseContent();

    juce::Component::SafePointer<juce::Component> mComponent;

private:
    juce::Component::SafePointer<juce::Component> mHomeParent;
    juce::Rectangle<int> mHomeBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomGenericToolbarItem)
};

/** The preset name display: the name (or "<Select Preset>"), a modified look, and the favourite star that the
    toolbar places on it. A click opens the preset drop-down list unless the list was open at the press. */
class ToolbarPresetDisplay : public MyBorderToolbarItem,
                             public juce::Button::Listener,
                             public juce::ChangeBroadcaster
{
public:
    static constexpr int WIDTH = 275;

    ToolbarPresetDisplay (int itemId, const juce::String& text, KXCore* core);
    ~ToolbarPresetDisplay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int depth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isButtonDown) override;
    juce::String getTooltip() override { return mText; }
    void buttonClicked (juce::Button*) override;

    /** The text shown, "<" + "Select Preset" + ">" for an empty name. */
    juce::String DisplayText() const;

    juce::String mText;
    StateImage mArt;
    StateImage mModifiedArt;
    /** Both sets are parsed when the display is first painted. */
    bool mArtLoaded = false;
    bool mShowModified = false;
    KXCore* mCore;
    bool mDropListWasShowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarPresetDisplay)
};

/** A two-state art button (show/hide cables). */
class CustomToolbarToggle : public MyBorderToolbarItem,
                            public juce::ChangeBroadcaster
{
public:
    static constexpr int WIDTH = 38;

    CustomToolbarToggle (int itemId, const juce::String& text);

    void mouseUp (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int depth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isButtonDown) override;
    juce::String getTooltip() override { return mTooltipText; }

    juce::String mTooltipText;
    StateImage mOffArt;
    StateImage mOnArt;
    /** Both sets are parsed when the toggle is first painted. */
    bool mArtLoaded = false;
    bool mIsOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarToggle)
};
