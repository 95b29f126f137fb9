#pragma once

#include "core/base/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SafeDialog;

/** The in-editor message box: an icon, a message in balanced lines, an optional check box, an optional one-line
    text field and up to three buttons, shown as the content of a modal `SafeDialog` centred in the editor. It
    never blocks: the answer goes to the listener's `OnSafeMsgButtonClicked` as the dialog id, the button's result
    ("Cancel" 0, "OK" 1, "No" 2, "Yes" 3) and the caller's user data. One object serves many boxes; each show lays
    the box out again in a fresh frame. Message thread only. */
class SafeMsgDialog : public juce::Component,
                      public juce::Button::Listener,
                      public SafeDialogListener,
                      public juce::AsyncUpdater
{
public:
    enum AlertIconType
    {
        NoIcon = 0,
        QuestionIcon = 1,
        WarningIcon = 2,
        InfoIcon = 3
    };

    /** The icon of a module's box type: 1 question, 2 warning, 3 information, any other none. */
    static AlertIconType IconOfType (int type);

    /** Result codes, carried as the buttons' component IDs. */
    enum ButtonResult
    {
        RESULT_CANCEL = 0,
        RESULT_OK = 1,
        RESULT_NO = 2,
        RESULT_YES = 3
    };

    static constexpr int NUM_BUTTONS = 3;
    static constexpr int ICON_SIZE = 46;
    static constexpr float MESSAGE_FONT_HEIGHT = 14.0f;

    SafeMsgDialog (SafeDialogListener* listener, juce::Component* parent);
    ~SafeMsgDialog() override;

    //==============================================================================
    /** One button, OK (key o). */
    void showMessageBox (juce::String dialogID, AlertIconType icon, const juce::String& title,
                         const juce::String& message, const juce::String& buttonText, juce::var userData);

    /** Yes (key y) and No (key n); No is the default. */
    void showYesNoBox (juce::String dialogID, AlertIconType icon, const juce::String& title,
                       const juce::String& message, const juce::String& yesText, const juce::String& noText,
                       juce::var userData);

    /** Yes (y), No (n) and Cancel (c); Cancel is the default. */
    void showYesNoCancelBox (juce::String dialogID, AlertIconType icon, const juce::String& title,
                             const juce::String& message, const juce::String& yesText, const juce::String& noText,
                             const juce::String& cancelText, juce::var userData);

    /** A one-line text field with OK (Return) and Cancel; the owner reads `GetTextResult` while it handles the
        answer. */
    void showGetTextBox (juce::String dialogID, AlertIconType icon, const juce::String& title,
                         const juce::String& message, const juce::String& initialText, juce::var userData,
                         juce::String okText);

    /** The text field's text, or empty without one. */
    juce::String GetTextResult() const;

    /** Sets the icon image and sizes the icon to it (0 by 0 for no icon), keeping its position. */
    void SetIcon (AlertIconType type);
    /** Takes the box's data, icon and message and hides every button; the variants then set up their own. */
    void Prepare (AlertIconType iconType, const juce::String& message, const juce::var& data);

    /** Lays the box out for its current message, text field and check box. The arguments have no effect. */
    void UpdateCommonStuff (bool unused1 = false, bool unused2 = false);

    /** Logs the box and shows it in a new modal frame, replacing any previous one. */
    void ShowInDialog (const juce::String& title, const juce::String& dialogID);

    /** The component focused after a show. */
    juce::Component* getDefaultComponent() const { return defaultButton; }

    /** The current frame, or null before the first show. */
    SafeDialog* GetDialog() const { return dialog.get(); }
    juce::TextEditor* GetTextEditor() const { return textEditor.get(); }
    juce::Label& GetMessageLabel() { return messageLabel; }
    juce::ImageComponent& GetIconComponent() { return icon; }

    /** The 46-by-46 image of an icon kind; invalid for `NoIcon` and unknown values. */
    static juce::Image MakeIconImage (int type);

    //==============================================================================
    void buttonClicked (juce::Button* button) override;
    void handleAsyncUpdate() override;
    bool OnDialogClose (juce::String dialogID) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    //==============================================================================
    /** Layout and buttons, public so that owners can compose boxes of their own. */
    float maxTextWidth = 500.0f;
    int spacing = 10;
    int buttonWidth = 70;
    int buttonHeight = 24;
    juce::OwnedArray<juce::TextButton> buttons;
    int buttonsTop = 0;
    juce::ToggleButton checkBox;
    juce::Component* defaultButton = nullptr;

private:
    /** Shows `slot` as the button with `text`, `result` and `keyCode` at `x`. */
    void SetUpButton (int slot, const juce::String& text, int result, int keyCode, int x);

    /** Widens a box whose buttons, laid out from its right edge `count` apart, would start left of the spacing.
        Returns the width in use. */
    int WidenForButtons (int count);

    /** Forgets the text field and the check box after an answer. */
    void Reset();

    std::unique_ptr<juce::TextEditor> textEditor;
    juce::Label messageLabel;
    juce::ImageComponent icon;
    std::unique_ptr<SafeDialog> dialog;
    /** Counts the shows, so an answer can tell whether its owner showed the next box meanwhile. */
    juce::uint32 showCount = 0;
    juce::var userData;
    SafeDialogListener* listener;
    juce::Component* parentComponent;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SafeMsgDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeMsgDialog)
};
