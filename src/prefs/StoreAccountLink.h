#pragma once

#include <juce_core/juce_core.h>

struct TCorvWebVars;

/** The credentials the store client signs in with, from the settings. */
struct StoreCredentials
{
    juce::String clientSecret;
    juce::String authCode;
    juce::String clientId;
};

/** The store client as the preferences reach it: the client keeps the live account values, the preferences load and
    save them. Implemented beside the client and handed to `KXPrefs::SetStoreAccountLink` before the preferences
    load. Message thread. */
class StoreAccountLink
{
public:
    virtual ~StoreAccountLink() = default;

    /** Brings the client up when it is not running yet. */
    virtual void StartClient() = 0;

    /** Hands the loaded account and the credentials to the client, bringing it up when needed. */
    virtual void GiveAccount (const TCorvWebVars& account, const StoreCredentials& credentials) = 0;

    /** The running client's live account and test-server flag; false, with both untouched, when no client runs. */
    virtual bool TakeAccount (TCorvWebVars& account, bool& useTestServer) = 0;
};
