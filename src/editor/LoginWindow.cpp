/*
 * Signing in runs as a loop between the window and the store client. Show fills the fields from
 * the client's stored values, starts listening and opens the dialog; the sign-in button hands the
 * typed values to the client and locks the fields; the client's next status message unlocks them
 * and either closes the dialog or raises a box. Whether the button can be pressed is worked out in
 * one place, textEditorTextChanged, from both fields and waitingForAnswer. Listening and
 * background dimming are changed on showing and put back on each way of closing.
 */
#include "editor/LoginWindow.h"

#include "core/base/MessageConstants.h"
#include "core/base/UtilityFunctions.h"
#include "gui/SafeDialog.h"
#include "gui/SafeDialogManager.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"

namespace
{
constexpr float TEXT_FONT_HEIGHT = 15.0f;
/** The artwork's own size; it is scaled into its place keeping this aspect. */
constexpr int ART_WIDTH = 500, ART_HEIGHT = 226;

const char* const RESET_PATH = "/password/reset";
const char* const REGISTER_PATH = "/register";
const char* const LOGIN_FAILED_TEXT =
    "There was a problem logging in. Please double check your email and password and try again.";
const char* const NO_INTERNET_TEXT =
    "There was a problem logging in. Please make sure you have an internet connection and that there aren't any "
    "firewalls blocking the software and try again.";

/** The window's product art: the product's name over a dark violet field crossed by a waveform. */
juce::Image MakeArtwork (const juce::String& productName)
{
    juce::Image image (juce::Image::RGB, ART_WIDTH, ART_HEIGHT, true);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A2752), 0.0f, 0.0f, juce::Colour (0xFF111015), 0.0f,
                                             area.getBottom(), false));
    g.fillAll();

    // A decaying sine across the field, drawn three times for a soft glow.
    juce::Path wave;
    constexpr int STEPS = 250;
    // The 251 points lie 2 pixels apart on the 500-pixel width. The wave swings around y = 0.62 *
    // 226, about 140, through 5.5 cycles, and its reach falls from 38 pixels at the left to about
    // 4 at the right, since exp(-2.2) is about 0.11.
    for (int i = 0; i <= STEPS; ++i)
    {
        const float x = area.getWidth() * (float) i / STEPS;
        const float t = (float) i / STEPS;
        const float y = area.getHeight() * 0.62f
                        + 38.0f * std::exp (-2.2f * t) * std::sin (juce::MathConstants<float>::twoPi * 5.5f * t);
        if (i == 0)
            wave.startNewSubPath (x, y);
        else
            wave.lineTo (x, y);
    }
    // Widest and faintest first: the narrow opaque line must be drawn last to stay sharp on top of
    // its glow.
    const std::pair<float, float> strokes[] = { { 9.0f, 0.12f }, { 4.0f, 0.3f }, { 1.6f, 1.0f } };
    for (const auto& [width, alpha] : strokes)
    {
        g.setColour (juce::Colour (0xFFA188B9).withAlpha (alpha));
        g.strokePath (wave, juce::PathStrokeType (width, juce::PathStrokeType::curved));
    }

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (58.0f, juce::Font::bold));
    // Trimming 100 pixels puts the bottom of the name's area at y = 126; the smaller line below
    // trims 72 and ends at y = 154.
    g.drawText (productName, image.getBounds().withTrimmedBottom (100), juce::Justification::centredBottom);
    g.setColour (juce::Colour (LoginWindow::LINK_COLOUR));
    g.setFont (juce::Font (17.0f, juce::Font::plain));
    g.drawText ("BRISEL AUDIO", image.getBounds().withTrimmedBottom (72), juce::Justification::centredBottom);
    return image;
}

void StyleLabel (juce::Label& label, const juce::String& text, bool bold, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (TEXT_FONT_HEIGHT, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
}

void StyleField (juce::TextEditor& field)
{
    field.setMultiLine (false);
    field.setReturnKeyStartsNewLine (false);
    field.setReadOnly (false);
    field.setScrollbarsShown (true);
    field.setCaretVisible (true);
    field.setPopupMenuEnabled (true);
    // Return reaches the window, where it presses the sign-in button; Escape reaches the dialog's close button.
    field.setEscapeAndReturnKeysConsumed (false);
}
} // namespace

//==============================================================================
LoginWindow::ResetLink::ResetLink (LoginWindow& window) : owner (window) {}

// Replaces the link's own click handling, so the address goes through the window's openAddress,
// including whatever function has been put there since construction.
void LoginWindow::ResetLink::clicked()
{
    owner.openAddress (GetAddress().toString (true));
}

//==============================================================================
LoginWindow::LoginWindow (KXInternet& c) : openAddress (OpenFolderOrAddress), client (c)
{
    const auto place = [this] (juce::Component& child, juce::Rectangle<int> bounds) {
        addAndMakeVisible (child);
        child.setBounds (bounds);
    };

    // The 500 by 226 artwork is limited by the width here: scale 368 / 500 = 0.736 makes it about
    // 166 high, centred with some 9 pixels free above and below.
    place (logoImage, { 16, 8, 368, 184 });

    createAccountButton.setButtonText (juce::translate ("Create Account..."));
    createAccountButton.addListener (this);
    place (createAccountButton, { 16, 322, 150, 24 });

    loginButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    loginButton.addListener (this);
    place (loginButton, { 312, 322, 70, 24 });

    StyleLabel (emailLabel, juce::translate ("Email:"), true, juce::Justification::centredRight);
    place (emailLabel, { 16, 234, 104, 24 });
    StyleLabel (passwordLabel, juce::translate ("Password:"), true, juce::Justification::centredRight);
    place (passwordLabel, { 16, 266, 104, 24 });

    StyleField (emailEditor);
    emailEditor.addListener (this);
    place (emailEditor, { 128, 234, 256, 24 });
    StyleField (passwordEditor);
    passwordEditor.addListener (this);
    place (passwordEditor, { 128, 266, 256, 24 });

    const auto resetAddress = KXInternet::GetServerBaseAddress (false) + RESET_PATH;
    forgotPasswordLink.setButtonText (juce::translate ("Forgot your password?"));
    // This plain address holds until textEditorTextChanged first runs, which adds the typed e-mail
    // to it.
    forgotPasswordLink.SetAddress (juce::URL (resetAddress));
    forgotPasswordLink.setTooltip (resetAddress);
    forgotPasswordLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (LINK_COLOUR));
    place (forgotPasswordLink, { 86, 295, 216, 20 });

    StyleLabel (instructionsLabel, {}, false, juce::Justification::centred);
    place (instructionsLabel, { 16, 197, 368, 32 });

    setSize (WINDOW_WIDTH, WINDOW_HEIGHT);
}

LoginWindow::~LoginWindow()
{
    // The dialog has this window as content and listener, so it must go while the window is whole.
    // Left to member destruction it would go after the child components, being declared before
    // them.
    Listen (false);
    loginDialog.reset();
}

void LoginWindow::Artwork::paint (juce::Graphics& g)
{
    // The product name is read when the image is first made; later paints reuse that image.
    if (! image.isValid())
        image = MakeArtwork (KXPrefs::get()->mProductName);
    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

std::unique_ptr<LoginWindowLink> LoginWindow::Make (KXInternet& client)
{
    return std::make_unique<LoginWindow> (client);
}

bool LoginWindow::IsAcceptableEmail (const juce::String& email)
{
    // Indices count characters (code points), not bytes.
    const int at = email.indexOfChar ('@');
    // Covers both a missing "@" (-1) and one in first place (0).
    if (at < 1)
        return false;
    const int lastDot = email.lastIndexOfChar ('.');
    return lastDot >= at + 2 && email.getLastCharacter() != '.';
}

//==============================================================================
bool LoginWindow::IsShown() const
{
    // A closed dialog is still held in loginDialog until the next Show or CloseOver, so a non-null
    // pointer isn't enough: it must also sit in a parent.
    return loginDialog != nullptr && loginDialog->GetContent() == this && loginDialog->getParentComponent() != nullptr;
}

// Can be called again while already shown: the old dialog is dropped and a new one built over the
// given parent, with the fields filled afresh from the client.
void LoginWindow::Show (juce::Component* parent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (parent == nullptr)
    {
        juce::Logger::writeToLog ("LoginWindow::Show -> no editor to show the sign-in window over");
        return;
    }
    parentComponent = parent;
    loginDialog.reset();
    Listen (true);

    juce::String username, password;
    {
        // The lock covers just the two copies, so no component is touched while the client is held
        // up.
        const juce::ScopedLock sl (client.mLock);
        username = client.mWebVars.username;
        password = client.mWebVars.password;
    }
    // The colour applies to text inserted afterwards, so it has to be set before the stored values
    // go in.
    emailEditor.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    // Both texts are set without a change notification, so the rules don't run on a half-filled
    // form; they are applied below once both fields are set.
    emailEditor.setText (username, false);
    passwordEditor.setText (password, false);

    instructionsLabel.setText (client.bSignedIn ? juce::String()
                                                : "To use the " + KXPrefs::get()->mProductName
                                                      + " please login to the Brisel Audio server.",
                               juce::dontSendNotification);

    // Fields given up to a sign-in stay so until its answer; a sign-in answered while the window was closed must
    // not leave them disabled.
    SetFieldsEnabled (! client.signInInProgress);
    textEditorTextChanged (emailEditor);

    loginDialog = std::make_unique<SafeDialog> (true, false, false);
    loginDialog->listener = this;
    // This dialog shows without a dimmed background. The opacity belongs to the shared manager, so
    // every way of closing has to put the default back.
    SetDimming (0.0f);
    loginDialog->scaleToFit = true;
    const auto title = juce::String ("Login") + (client.bUseTestServer ? " (TEST SERVER)" : "");
    loginDialog->ShowCentered (parent, this, title, DIALOG_ID);
}

// Takes down whatever this window shows over the given component. The message box is checked apart
// from the sign-in dialog, as it has a host of its own.
void LoginWindow::CloseOver (juce::Component& parent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* box = msgDialog.GetDialog(); box != nullptr && box->GetHost() == &parent)
        box->CloseDialog();
    if (parentComponent.getComponent() == &parent || (loginDialog != nullptr && loginDialog->GetHost() == &parent))
    {
        // Listening ends first, so no status message is handled for a dialog being taken down. The
        // dialog is then closed before it is deleted.
        Listen (false);
        CloseDialog();
        loginDialog.reset();
        parentComponent = nullptr;
    }
}

//==============================================================================
void LoginWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BACKGROUND));
}

void LoginWindow::textEditorTextChanged (juce::TextEditor&)
{
    const auto email = emailEditor.getText();
    loginButton.setEnabled (! waitingForAnswer && IsAcceptableEmail (email)
                            && passwordEditor.getText().length() >= MIN_PASSWORD_LENGTH);

    // The typed e-mail is a query value: escaped, so it cannot change the address.
    forgotPasswordLink.SetAddress (juce::URL::createWithoutParsing (KXInternet::GetServerBaseAddress (false) + RESET_PATH
                                                                + "?email=" + juce::URL::addEscapeChars (email, true)));
}

void LoginWindow::buttonClicked (juce::Button* button)
{
    if (button == &createAccountButton)
    {
        openAddress (KXInternet::GetServerBaseAddress (client.bUseTestServer) + REGISTER_PATH);
    }
    else if (button == &loginButton)
    {
        // The e-mail is sent in lower case without outer spaces; the password goes exactly as
        // typed.
        const auto email = emailEditor.getText().toLowerCase().trim();
        const auto password = passwordEditor.getText();
        client.LogIn ({}, email, password);
        // Also disables the button, so a second sign-in can't be sent from here before the
        // client's next message.
        SetFieldsEnabled (false);
    }
}

// On a failure the sign-in dialog stays open beneath the box with the typed text kept, ready for
// another try. A message matching none of the three results only unlocks the fields.
void LoginWindow::actionListenerCallback (const juce::String& message)
{
    SetFieldsEnabled (true);

    if (message == CW_RESULT_LOGGED_IN)
        CloseDialog();
    else if (message == CW_RESULT_LOGIN_FAILED)
        msgDialog.showMessageBox (LOGIN_FAILED_ID, SafeMsgDialog::WarningIcon, juce::translate ("Login Failed"),
                                  juce::translate (LOGIN_FAILED_TEXT), {}, {});
    else if (message == CW_RESULT_NO_INTERNET)
        msgDialog.showMessageBox (NO_INTERNET_ID, SafeMsgDialog::WarningIcon, juce::translate ("Internet Issue"),
                                  juce::translate (NO_INTERNET_TEXT), {}, {});
}

bool LoginWindow::OnDialogClose (juce::String dialogID)
{
    // Other dialogs' ids leave the listening and the dimming as they are.
    if (dialogID != DIALOG_ID)
        return false;
    Listen (false);
    SetDimming (SafeBackground::DEFAULT_OPACITY);
    return true;
}

bool LoginWindow::OnSafeMsgButtonClicked (juce::String, int, juce::var)
{
    return true;
}

//==============================================================================
void LoginWindow::SetFieldsEnabled (bool enabled)
{
    // Must be set before the text rule runs below, since that rule reads it to decide on the
    // button.
    waitingForAnswer = ! enabled;
    emailEditor.setEnabled (enabled);
    passwordEditor.setEnabled (enabled);
    // The button follows the text rule whenever the fields are given back, so it never offers an unusable e-mail.
    textEditorTextChanged (emailEditor);
}

void LoginWindow::Listen (bool listen)
{
    // Removing first keeps a repeated Show from registering the window twice.
    client.mStatusBroadcaster.removeActionListener (this);
    if (listen)
        client.mStatusBroadcaster.addActionListener (this);
}

void LoginWindow::CloseDialog()
{
    // Closes the dialog but keeps the object; deleting it is left to Show, CloseOver and the
    // destructor.
    if (loginDialog != nullptr)
        loginDialog->CloseDialog();
    SetDimming (SafeBackground::DEFAULT_OPACITY);
}

void LoginWindow::SetDimming (float opacity)
{
    // With no manager there is no background to change, so none is created just for this.
    if (auto* manager = SafeDialogManager::getWithoutCreating())
        manager->SetBackgroundOpacity (opacity);
}
