#pragma once

#include "core/base/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A dialog frame drawn inside the editor, never a window of its own: a title bar with a close button around one
    content component, and for a resizable dialog an invisible border to drag. The user moves it by its title bar;
    it keeps itself inside its host (the nearest `GuiManager`). Every show and close goes through the dialog
    manager, which stacks the dialogs and dims the editor behind modal ones.

    The owner creates and deletes the dialog; closing only hides it. The dialog never deletes its content.
    Message thread only. */
class SafeDialog : public juce::Component,
                   public juce::Button::Listener,
                   public juce::ComponentListener,
                   public juce::AsyncUpdater
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x5000000,
        titleBarColourId = 0x5000001,
        titleTextColourId = 0x5000002
    };

    /** Part of the frame under the mouse. */
    enum Mouse_Location
    {
        ML_NONE = 0,
        ML_TITLE = 1,
        ML_CORNER = 2,
        ML_LEFT = 3,
        ML_RIGHT = 4,
        ML_BOTTOM = 5
    };

    static constexpr int TITLE_HEIGHT = 29;
    static constexpr int BORDER_WIDTH = 6;
    static constexpr int MARGIN = 1;
    static constexpr int CLOSE_BUTTON_SIZE = 29;
    /** Pixels of a dialog that stay inside its host however far it is moved. */
    static constexpr int KEEP_INSIDE = 40;

    /** Builds the hidden frame. `trackContent`: the frame follows its content's size. */
    SafeDialog (bool modal, bool trackContent, bool resizable);
    ~SafeDialog() override;

    //==============================================================================
    /** Shows the dialog centred in its host. */
    void ShowCentered (juce::Component* parent, juce::Component* content, const juce::String& title,
                       const juce::String& dialogID);

    /** Shows the dialog at `bounds` (title bar plus content, in `parent`'s coordinates). For a dialog that tracks
        its content only the position counts. */
    void ShowAt (juce::Component* parent, juce::Component* content, const juce::String& title,
                 juce::Rectangle<int> bounds, const juce::String& dialogID);

    /** Hides the dialog: gives keyboard focus back, lets go of the content and tells the manager. The object stays
        and may be shown again. */
    void CloseDialog();

    /** Keeps the dialog inside its host; a centred dialog is centred again when it is modal or `force` is set. */
    void UpdateForDefChange (bool force);

    void SetCursorForLocation (Mouse_Location location);

    //==============================================================================
    bool IsModal() const { return modal; }
    bool IsResizable() const { return resizable; }
    bool IsCentred() const { return centred; }
    const juce::String& GetDialogID() const { return dialogID; }
    const juce::String& GetTitle() const { return title; }
    juce::Component* GetContent() const { return content.getComponent(); }
    juce::Component* GetHost() const { return host.getComponent(); }
    juce::Button* GetCloseButton() const { return closeButton.get(); }
    Mouse_Location GetMouseLocation() const { return mouseLocation; }

    /** The border width in use: `BORDER_WIDTH` for a resizable dialog, else 0. */
    int GetActiveBorder() const { return resizable ? BORDER_WIDTH : 0; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void buttonClicked (juce::Button* button) override;
    void handleAsyncUpdate() override;

    /** The three 29-by-29 images of the close button: normal, mouse over, pressed. Shared with the look and feel's
        document-window close button. */
    static juce::Image MakeCloseImage (int state);
    static std::unique_ptr<juce::ImageButton> MakeCloseButton();

    //==============================================================================
    /** The owner; set by the caller before the show. */
    SafeDialogListener* listener = nullptr;

    /** A dialog larger than its host is shrunk by a transform; set by the caller before the show. */
    bool scaleToFit = false;

private:
    void UpdateMouseLocation (juce::Point<int> position);
    void MoveTo (juce::Point<int> offset);
    void ResizeBy (juce::Point<int> offset);

    int titleHeight = TITLE_HEIGHT;
    int borderWidth = BORDER_WIDTH;
    int margin = MARGIN;
    bool modal;
    bool resizable;
    bool trackContent;
    juce::String title;
    std::unique_ptr<juce::ImageButton> closeButton;
    juce::Point<int> dragStartPosition;
    juce::Rectangle<int> dragStartBounds;
    juce::String dialogID;
    juce::Component::SafePointer<juce::Component> content;
    juce::Component::SafePointer<juce::Component> host;
    bool centred = false;
    juce::Component::SafePointer<juce::Component> previousFocus;
    Mouse_Location mouseLocation = ML_NONE;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SafeDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeDialog)
};
