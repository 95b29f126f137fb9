/*
 * Connects a store client without an editor to the local store. `SetUp` writes the settings file,
 * starts the preferences and only then gets the client and attaches the message log. The helpers
 * either place sign-in state straight into the client under its lock, or run the message loop
 * until a message or state appears.
 */
#include "StoreClientFixture.h"

#include "support/TempHome.h"

void StoreClientFixture::SetUp()
{
    PrefsFixture::SetUp();
    ASSERT_TRUE (store.IsListening());

    const auto credentials = store.clientId + ":" + store.clientSecret;
    juce::StringArray settings;
    // A flat list of alternating keys and values; `ExtraSettings` must keep to the same pairing.
    for (const auto& text : { juce::String ("StoreServerAddress"), store.BaseAddress(), juce::String ("TestServerAddress"),
                              store.BaseAddress() + "/staging", juce::String ("ClientSecret"), store.clientSecret,
                              juce::String ("AuthCode"), juce::Base64::toBase64 (credentials), juce::String ("LoggingOn"),
                              juce::String ("0") })
        settings.add (text);
    settings.addArray (ExtraSettings());
    WriteSettingsFile (settings);

    auto* prefs = StartPrefs();
    prefs->mClientID = store.clientId;
    prefs->mEcosystemID = "49";
    ASSERT_TRUE (MachineFolder().createDirectory());
    // Redirected into the temporary home before `LoadAppProps` runs.
    prefs->mMachineLevelFolder = MachineFolder().getFullPathName();
    prefs->LoadAppProps();

    client = KXInternet::get();
    // One log serves both broadcasters, so `WaitForMessage` finds status and result messages
    // alike.
    client->mStatusBroadcaster.addActionListener (&received);
    client->mResultBroadcaster.addActionListener (&received);
}

void StoreClientFixture::TearDown()
{
    // Still null when an assertion ended `SetUp` early.
    if (client != nullptr)
    {
        client->mStatusBroadcaster.removeActionListener (&received);
        client->mResultBroadcaster.removeActionListener (&received);
    }
    PrefsFixture::TearDown();
}

bool StoreClientFixture::WaitForMessage (const juce::String& message, int timeoutMs, int from)
{
    // Matches the whole message, case included. Passing the current message count as `from`
    // ignores earlier copies.
    return PumpMessagesUntil ([&] { return received.messages.indexOf (message, false, from) >= 0; }, timeoutMs);
}

void StoreClientFixture::StoreCredentials (const juce::String& username, const juce::String& password,
                                           const juce::String& token)
{
    const juce::ScopedLock sl (client->mLock);
    client->mWebVars.username = username;
    client->mWebVars.password = password;
    client->mWebVars.accessToken = token;
}

// Sends no request, so the store's log shows no sign-in. The password is left empty.
void StoreClientFixture::SignInWithToken()
{
    client->mCatalog.PrepareFolders();
    StoreCredentials (store.email, {}, store.token);
    client->bSignedIn = true;
    const juce::ScopedLock sl (client->mLock);
    client->lastRequester = &requester;
}

bool StoreClientFixture::WaitForStartUpQueue (int timeoutMs)
{
    return PumpMessagesUntil (
        [this] {
            const juce::ScopedLock sl (client->mLock);
            // An empty queue alone could mean that it has not started, and the store logs a path
            // before answering it, so the request states must be back at 0 as well.
            return store.Paths().contains ("/api/notifications") && client->actionQueue.isEmpty()
                   && client->notificationsRequest.state == 0 && client->cartRequest.state == 0;
        },
        timeoutMs);
}

CapturingLogger& StoreClientFixture::CaptureLog()
{
    // Later calls empty the same logger, so references handed out earlier stay valid.
    if (! capture.has_value())
        capture.emplace();
    capture->Clear();
    return *capture;
}

juce::String StoreClientFixture::Token() const
{
    const juce::ScopedLock sl (client->mLock);
    return client->mWebVars.accessToken;
}

juce::File StoreClientFixture::UserSharedFile() const
{
    return MakerFolder().getChildFile ("Shared").getChildFile ("init.data");
}

juce::File StoreClientFixture::MachineFolder() const
{
    return home.getChildFile ("machine");
}

juce::File StoreClientFixture::MachineSharedFile() const
{
    return MachineFolder().getChildFile ("BriselAudio").getChildFile ("Shared").getChildFile ("init.data");
}
