#pragma once

#include "PrefsFixture.h"
#include "StandInStore.h"

#include "core/base/MessageConstants.h"
#include "online/KXInternet.h"
#include "store/Catalog.h"
#include "support/CapturingLogger.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Keeps every message the store client sends, in arrival order (message thread). */
class MessageLog : public juce::ActionListener
{
public:
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** A temporary home whose settings file points the store client at a stand-in store, the preferences and the client
    made as a first instance makes them, a live requester and a listener on both broadcasters. */
class StoreClientFixture : public PrefsFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Extra settings (key, text ...) for the settings file, before the client is made. */
    virtual juce::StringArray ExtraSettings() const { return {}; }

    /** Runs the message loop until `message` has arrived (at or after `from`), up to `timeoutMs`. */
    bool WaitForMessage (const juce::String& message, int timeoutMs = EVENT_DEADLINE_MS, int from = 0);

    /** The account's credentials put in the client as the settings and a shared file would. */
    void StoreCredentials (const juce::String& username, const juce::String& password, const juce::String& token);

    /** Signs the client in with the store's token as a finished sign-in leaves it, with the catalog's folders made and
        `requester` as the last requester. */
    void SignInWithToken();

    /** Waits until the start-up queue's last request (the notifications) has been answered. */
    bool WaitForStartUpQueue (int timeoutMs = EVENT_DEADLINE_MS);

    /** The fixture's capturing logger, emptied. Made at the first call, before the test makes the client busy, and
        kept until the client's worker has stopped: the worker never writes through a logger that is gone. */
    CapturingLogger& CaptureLog();

    juce::String Token() const;
    juce::File UserSharedFile() const;
    /** The machine-level area of this home; it exists, so a copy of the shared file placed there counts. */
    juce::File MachineFolder() const;
    juce::File MachineSharedFile() const;

    std::optional<CapturingLogger> capture;
    StandInStore store;
    KXInternet* client = nullptr;
    juce::Component requester;
    MessageLog received;
};
