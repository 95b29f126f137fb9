#include "StoreClientFixture.h"

#include "editor/LoginWindow.h"
#include "gui/SafeDialog.h"
#include "gui/SafeDialogManager.h"
#include "support/TempHome.h"

/** The sign-in window of a store client that talks to the stand-in store, shown over a plain requester component
    through the client's `DoLoginWindow`, as an editor's GUI manager would have it shown. */
class LoginWindowTest : public StoreClientFixture
{
protected:
    void SetUp() override
    {
        StoreClientFixture::SetUp();
        // The manager, the lifted suppression and the maker must all be in place before a test
        // calls `DoLoginWindow`.
        SafeDialogManager::AddInstance();
        KXInternet::SuppressLoginWindowForTesting (false);
        KXInternet::SetLoginWindowMaker (&LoginWindow::Make);
        requester.setSize (800, 600);
    }

    void TearDown() override
    {
        // The window goes first, while the dialog manager that its dialog uses still exists. The
        // static settings are then put back, or they would carry over into the next test.
        if (client != nullptr)
            client->loginWindow.reset();
        KXInternet::SetLoginWindowMaker (nullptr);
        KXInternet::SuppressLoginWindowForTesting (true);
        SafeDialogManager::ReleaseInstance();
        StoreClientFixture::TearDown();
    }

    /** Shows the window as the client does and returns it. */
    LoginWindow& ShowWindow (bool force = false)
    {
        client->DoLoginWindow (&requester, force);
        auto* window = dynamic_cast<LoginWindow*> (client->loginWindow.get());
        EXPECT_NE (window, nullptr);
        // Records each address instead of opening it, and reports success. The lambda holds the
        // fixture, so the window must not outlive it; `TearDown` sees to that.
        window->openAddress = [this] (const juce::String& address) {
            opened.add (address);
            return true;
        };
        return *window;
    }

    static void Type (LoginWindow& window, const juce::String& email, const juce::String& password)
    {
        // Setting the text with false sends no change notice, so the handler is called once by
        // hand after both fields are filled. Without that call the button would keep the state of
        // the earlier text.
        window.emailEditor.setText (email, false);
        window.passwordEditor.setText (password, false);
        window.textEditorTextChanged (window.passwordEditor);
    }

    static float Dimming() { return SafeDialogManager::get()->GetBackground()->opacity; }

    /** The title of the window's message box while it shows, else empty. */
    static juce::String BoxTitle (LoginWindow& window)
    {
        // A dialog may exist without being on screen, so one that has no parent counts as no box.
        auto* frame = window.GetMessageBox().GetDialog();
        return frame != nullptr && frame->getParentComponent() != nullptr ? frame->GetTitle() : juce::String();
    }

    /** The fields of the last sign-in form the store received. */
    juce::StringPairArray LastSignInForm() const
    {
        juce::StringPairArray fields;
        // Each later form replaces the earlier one, so the last sign-in wins. With none received
        // the fields stay empty.
        for (const auto& request : store.Requests())
            if (request.Path() == "/oauth/token")
                fields = request.FormFields();
        return fields;
    }

    juce::StringArray opened;
};

// The address needs text before the @, and after it a dot that neither follows directly nor ends
// the address: "a.b@c" fails because its only dot comes too early. The password needs five
// characters. Three two-byte characters make six bytes, which would pass if bytes were counted,
// yet that row must leave the button off.
TEST_F (LoginWindowTest, SignInButtonFollowsTheEmailAndPasswordRules)
{
    auto& window = ShowWindow();
    struct Case
    {
        const char* email;
        const char* password;
        bool enabled;
    };
    // Lengths count characters: "\xc3\xa4" is one character of two bytes.
    const Case cases[] = {
        { "a@b.c", "12345", true },
        { "@b.c", "12345", false },
        { "ab.c", "12345", false },
        { "a@.c", "12345", false },
        { "a@bc", "12345", false },
        { "a@b.c.", "12345", false },
        { "a@b.c", "1234", false },
        { "a.b@c", "12345", false },
        { "first.last@mail.example.org", "long enough", true },
        { "\xc3\xa4@\xc3\xb6.\xc3\x9f", "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", true },
        { "a@b.c", "\xc3\xa4\xc3\xa4\xc3\xa4", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.email + juce::String (" / ") + c.password);
        // The texts are handed over as UTF-8 so that the escaped bytes become single characters.
        // One window serves all rows, so the button also has to switch off again after a row that
        // enabled it.
        Type (window, juce::CharPointer_UTF8 (c.email), juce::CharPointer_UTF8 (c.password));
        EXPECT_EQ (window.loginButton.isEnabled(), c.enabled);
    }
}

TEST_F (LoginWindowTest, LinksOpenTheirServersAndEscapeTheTypedEmail)
{
    client->bUseTestServer = true;
    auto& window = ShowWindow();
    ASSERT_NE (window.GetDialog(), nullptr);
    EXPECT_EQ (window.GetDialog()->GetTitle(), "Login (TEST SERVER)");

    // Put into the link unescaped, the & would start a second parameter, the # would cut off the
    // rest and the + could be read as a blank.
    Type (window, "a+b@x.io&next=/evil#frag", "12345");
    window.forgotPasswordLink.clicked();
    window.buttonClicked (&window.createAccountButton);
    ASSERT_EQ (opened.size(), 2);

    const juce::URL reset (opened[0]);
    EXPECT_TRUE (opened[0].startsWith (store.BaseAddress() + "/password/reset?email=")) << "the store server, not staging";
    EXPECT_EQ (reset.getParameterNames(), juce::StringArray ({ "email" }));
    EXPECT_EQ (reset.getParameterValues()[0], "a+b@x.io&next=/evil#frag") << "the e-mail travels as one value";
    EXPECT_EQ (opened[1], store.BaseAddress() + "/staging/register");
}

TEST_F (LoginWindowTest, RefusedSignInShowsWhyAndTheRightPasswordClosesTheDialog)
{
    auto& window = ShowWindow();
    EXPECT_TRUE (window.IsShown());
    EXPECT_EQ (window.instructionsLabel.getText(), "To use the Plinkett 72Q please login to the Brisel Audio server.");
    EXPECT_EQ (Dimming(), 0.0f) << "the editor behind the window stays undimmed";
    EXPECT_FALSE (window.loginButton.isEnabled()) << "nothing stored, nothing typed";

    Type (window, "  Ada@Example.COM ", "Wrong Pass");
    window.buttonClicked (&window.loginButton);
    // While the request is under way the fields and the button are locked, so the form cannot be
    // changed or sent twice.
    EXPECT_FALSE (window.emailEditor.isEnabled());
    EXPECT_FALSE (window.passwordEditor.isEnabled());
    EXPECT_FALSE (window.loginButton.isEnabled());

    ASSERT_TRUE (PumpMessagesUntil ([&] { return BoxTitle (window) == "Login Failed"; }));
    EXPECT_EQ (window.GetMessageBox().GetMessageLabel().getText(),
               "There was a problem logging in. Please double check your email and password and try again.");
    EXPECT_TRUE (window.IsShown()) << "the window stays with the fields as typed";
    EXPECT_EQ (window.emailEditor.getText(), "  Ada@Example.COM ");
    EXPECT_EQ (LastSignInForm()["username"], "ada@example.com") << "lower case, without the blanks";
    EXPECT_EQ (LastSignInForm()["password"], "Wrong Pass") << "exactly as typed";

    // The box over the window holds its input; once answered, the fields and the button are back.
    window.GetMessageBox().GetDialog()->CloseDialog();
    EXPECT_TRUE (window.emailEditor.isEnabled());
    EXPECT_TRUE (window.passwordEditor.isEnabled());
    EXPECT_TRUE (window.loginButton.isEnabled());
    Type (window, "  Ada@Example.COM ", store.password);
    window.buttonClicked (&window.loginButton);
    // Waits for both the flag and the closed window, since the checks below depend on the dialog
    // having gone.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return client->bSignedIn && ! window.IsShown(); }));
    EXPECT_EQ (LastSignInForm()["password"], store.password);
    EXPECT_EQ (Dimming(), SafeBackground::DEFAULT_OPACITY);
    EXPECT_TRUE (BoxTitle (window).isEmpty());
}

TEST_F (LoginWindowTest, NoConnectionShowsTheInternetBox)
{
    store.SetScript ([] (const StandInStore::Request&, StandInStore::Answer& answer) {
        answer.stall = true;
        return true;
    });
    // Shortens the wait for the stalled answer to 300 ms. The box differs from the one for a
    // refused password, so a lost connection is not blamed on what was typed.
    client->requestTimeoutMs = 300;
    auto& window = ShowWindow();
    Type (window, store.email, store.password);
    window.buttonClicked (&window.loginButton);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return BoxTitle (window) == "Internet Issue"; }));
    window.GetMessageBox().GetDialog()->CloseDialog();
    EXPECT_TRUE (window.loginButton.isEnabled());
    EXPECT_TRUE (window.IsShown());
    EXPECT_FALSE (client->bSignedIn);
}

TEST_F (LoginWindowTest, ShowingFillsTheStoredAccountAndFollowsTheSignedInRule)
{
    // Stored before the window is shown, because showing is what fills the fields. The stored pair
    // meets the typing rules, so the button is on at once.
    StoreCredentials ("kept@example.com", "kept-password", {});
    auto& window = ShowWindow();
    auto* dialog = window.GetDialog();
    EXPECT_EQ (window.emailEditor.getText(), "kept@example.com");
    EXPECT_EQ (window.passwordEditor.getText(), "kept-password");
    EXPECT_TRUE (window.loginButton.isEnabled());

    window.emailEditor.setText ("typed@example.com", false);
    client->DoLoginWindow (&requester, true);
    EXPECT_EQ (window.GetDialog(), dialog) << "showing it while it shows changes nothing";
    EXPECT_EQ (window.emailEditor.getText(), "typed@example.com");

    // The close button: the window stops listening and the dimming comes back.
    dialog->buttonClicked (dialog->GetCloseButton());
    EXPECT_FALSE (window.IsShown());
    EXPECT_EQ (Dimming(), SafeBackground::DEFAULT_OPACITY);
    client->Broadcast (CW_RESULT_LOGIN_FAILED);
    // Pumping until the broadcast is delivered matters: otherwise the missing box could just mean
    // that the message had not arrived yet.
    ASSERT_TRUE (PumpPendingMessages()) << "the broadcast delivered";
    EXPECT_TRUE (BoxTitle (window).isEmpty()) << "a closed window hears nothing";

    // Setting the flag directly skips a real sign-in. From here on only the forced call shows the
    // window, and it does so without the request to log in.
    client->bSignedIn = true;
    client->DoLoginWindow (&requester, false);
    EXPECT_FALSE (window.IsShown()) << "signed in, unforced";
    client->DoLoginWindow (&requester, true);
    ASSERT_TRUE (window.IsShown());
    EXPECT_TRUE (window.instructionsLabel.getText().isEmpty());
    EXPECT_EQ (window.emailEditor.getText(), "kept@example.com") << "each showing fills the stored account again";

    // The editor going away takes the dialog with it.
    client->CloseLoginWindowOver (requester);
    EXPECT_FALSE (window.IsShown());
    // Only the dialog is destroyed; the window object still belongs to the client, so the
    // reference stays valid.
    EXPECT_EQ (window.GetDialog(), nullptr);
    EXPECT_EQ (Dimming(), SafeBackground::DEFAULT_OPACITY);
}
