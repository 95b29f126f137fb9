#pragma once

#include "core/base/SafeDialogListener.h"
#include "editor/AddressLink.h"
#include "gui/SafeMsgDialog.h"
#include "online/LoginWindowLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KXInternet;
class SafeDialog;

/** The store's sign-in window: e-mail and password sent to the store client's sign-in, links to the store's
    account creation and password reset pages, and message boxes for a refused sign-in or a missing connection.
    One per process, owned by the store client, shown in a modal in-editor dialog over the requesting editor.
    Listens to the client's status messages from each showing until the user closes it. Message thread. */
class LoginWindow : public juce::Component,
                    public SafeDialogListener,
                    public juce::TextEditor::Listener,
                    public juce::ActionListener,
                    public juce::Button::Listener,
                    public LoginWindowLink
{
public:
    static constexpr int WINDOW_WIDTH = 400;
    static constexpr int WINDOW_HEIGHT = 360;
    static constexpr int MIN_PASSWORD_LENGTH = 5;
    static constexpr juce::uint32 BACKGROUND = 0xFF282828;
    static constexpr juce::uint32 LINK_COLOUR = 0xFFE8E532;

    static constexpr const char* DIALOG_ID = "login";
    static constexpr const char* LOGIN_FAILED_ID = "login-failed";
    static constexpr const char* NO_INTERNET_ID = "no-internet";

    explicit LoginWindow (KXInternet& client);
    /** Stops listening to the client and deletes the dialog. */
    ~LoginWindow() override;

    /** The maker the editor hands to the store client. */
    static std::unique_ptr<LoginWindowLink> Make (KXInternet& client);

    /** An e-mail the sign-in button accepts: an "@" after the first character, a "." at least two characters after
        the first "@", and no "." at the end. */
    static bool IsAcceptableEmail (const juce::String& email);

    //==============================================================================
    bool IsShown() const override;
    void Show (juce::Component* parent) override;
    void CloseOver (juce::Component& parent) override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Enables the sign-in button for an acceptable e-mail and a password of 5 characters or more, and points the
        reset link at the typed e-mail. */
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;
    /** The client's status messages: every one gives the fields back; a sign-in closes the dialog, a refused one or
        a missing connection raises its box. */
    void actionListenerCallback (const juce::String& message) override;
    /** The dialog's close button: stops listening and restores the dimming. */
    bool OnDialogClose (juce::String dialogID) override;
    bool OnSafeMsgButtonClicked (juce::String dialogID, int button, juce::var userData) override;

    SafeDialog* GetDialog() const { return loginDialog.get(); }
    SafeMsgDialog& GetMessageBox() { return msgDialog; }

    /** Opens web addresses; tests replace it. */
    std::function<bool (const juce::String& address)> openAddress;

    //==============================================================================
    // Declared before the children that use them.
    KXInternet& client;
    std::unique_ptr<SafeDialog> loginDialog;
    juce::Component::SafePointer<juce::Component> parentComponent;

    /** The product art, drawn the first time the window is painted: a window built but never seen costs nothing. */
    class Artwork : public juce::Component
    {
    public:
        Artwork() : juce::Component ("Image") {}
        void paint (juce::Graphics& g) override;

    private:
        juce::Image image;
    };
    Artwork logoImage;
    juce::TextButton createAccountButton { "Create Account Button" };
    juce::TextButton loginButton { "Login" };
    juce::Label emailLabel { "Email Label" };
    juce::Label passwordLabel { "Password Label" };
    juce::TextEditor emailEditor { "Email" };
    juce::TextEditor passwordEditor { "Password", (juce::juce_wchar) '*' };
    /** Opens the store's password reset page through `openAddress`, never through a shell. */
    class ResetLink : public AddressLink
    {
    public:
        explicit ResetLink (LoginWindow& window);
        void clicked() override;

    private:
        LoginWindow& owner;
    };
    ResetLink forgotPasswordLink { *this };
    juce::Label instructionsLabel { "Instructions" };
    SafeMsgDialog msgDialog { this, this };

private:
    void SetFieldsEnabled (bool enabled);
    /** Listens to the client's status messages, once. */
    void Listen (bool listen);
    /** Closes the dialog and brings the dimming back for later dialogs. */
    void CloseDialog();
    static void SetDimming (float opacity);

    /** The fields are given up to a sign-in until the client's next message. */
    bool waitingForAnswer = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginWindow)
};
