/*
 * Plays a user who signs in through the window over the editor, first with a wrong password and
 * then with the right one. Clicks and keys are sent as input events, and the message loop runs
 * until their effect shows before the next step is taken. At the end, the forms recorded by the
 * store show what was really sent.
 */
#include "StoreEditorFixture.h"

#include "editor/LoginWindow.h"
#include "gui/SafeDialog.h"
#include "gui/SafeDialogManager.h"
#include "online/KXInternet.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"

namespace
{
// Returns the first visible button, as the box may also hold hidden ones, or null if none is
// shown. The button still belongs to the box.
juce::TextButton* ShownButton (SafeMsgDialog& box)
{
    for (auto* button : box.buttons)
        if (button->isVisible())
            return button;
    return nullptr;
}
} // namespace

using SignInOnScreen = StoreEditorFixture;

TEST_F (SignInOnScreen, TypedAccountSignsInAndAWrongPasswordSaysWhy)
{
    // Nothing stored: the first start asks for the window over the editor.
    ASSERT_TRUE (PumpMessagesUntil ([&] {
        auto* window = Window();
        return window != nullptr && window->IsShown() && ShownInEditor (*window);
    }));
    auto& window = *Window();
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (*editor, "signin-window.png");
    EXPECT_EQ (window.GetDialog()->GetTitle(), "Login");
    EXPECT_FALSE (window.loginButton.isEnabled());

    // The inner lambda refers to the component itself, not a copy, so the component must outlive
    // the wait.
    auto hasFocus = [] (juce::Component& c) { return [&c] { return c.hasKeyboardFocus (false); }; };
    ASSERT_TRUE (ClickAndWait (window.emailEditor, hasFocus (window.emailEditor)));
    // The blank and the capitals are there on purpose; the form check at the end expects the
    // cleaned address.
    input.TypeText (" Ada@Example.com");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return window.emailEditor.getText() == " Ada@Example.com"; }));
    ASSERT_TRUE (ClickAndWait (window.passwordEditor, hasFocus (window.passwordEditor)));
    input.TypeText ("not the password");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return window.loginButton.isEnabled(); }));
    SaveSnapshot (*editor, "signin-typed.png");

    ASSERT_TRUE (ClickAndWait (window.loginButton, [&] { return WindowBoxTitle() == "Login Failed"; }));
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (*editor, "signin-failed.png");
    auto* ok = ShownButton (window.GetMessageBox());
    ASSERT_NE (ok, nullptr);
    ASSERT_TRUE (ClickAndWait (*ok, [&] { return WindowBoxTitle().isEmpty(); }));
    EXPECT_TRUE (window.IsShown()) << "a refused sign-in leaves the window open";

    // The right password over the wrong one, sent with Return.
    ASSERT_TRUE (ClickAndWait (window.passwordEditor, hasFocus (window.passwordEditor)));
    // Control and A select the old text, so typing replaces it. Otherwise the new password would
    // be added to the wrong one.
    input.KeyDown ("Control_L");
    input.PressKey ("a");
    input.KeyUp ("Control_L");
    input.TypeText (store.password.toRawUTF8());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return window.passwordEditor.getText() == store.password; }));
    input.PressKey ("Return");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return client->bSignedIn.load() && ! window.IsShown(); }));

    juce::Array<juce::StringPairArray> forms;
    // Requests of the start-up queue may be recorded too, so only the sign-ins are gathered.
    for (const auto& request : store.Requests())
        if (request.Path() == "/oauth/token")
            forms.add (request.FormFields());
    ASSERT_EQ (forms.size(), 2);
    EXPECT_EQ (forms[0]["username"], store.email) << "lower case, without the blank";
    EXPECT_EQ (forms[0]["password"], "not the password");
    EXPECT_EQ (forms[1]["password"], store.password);
    EXPECT_EQ (SafeDialogManager::get()->GetBackground()->opacity, SafeBackground::DEFAULT_OPACITY);
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (*editor, "signin-done.png");
}
