#include "online/KXInternet.h"

KXInternet* KXInternet::get()
{
    if (auto* existing = getWithoutCreating())
        return existing;

    auto* client = CountedSingleton<KXInternet>::get();
    client->startThread();
    return client;
}

void KXInternet::AddInstance()
{
    // The count may run ahead of the client: the GUI manager's initialisation makes it later.
    CountedSingleton<KXInternet>::AddInstanceWithoutCreating();
}

KXInternet::KXInternet() : juce::Thread ("Internet Monitor")
{
    // The catalog hears the worker's page and download results before any other listener.
    mStatusBroadcaster.addActionListener (&mCatalog);
    mResultBroadcaster.addActionListener (&mCatalog);
}

KXInternet::~KXInternet()
{
    stopThread (STOP_TIMEOUT_MS);
    mStatusBroadcaster.removeActionListener (&mCatalog);
    mResultBroadcaster.removeActionListener (&mCatalog);
}

void KXInternet::run()
{
    while (! threadShouldExit())
        wait (IDLE_SLEEP_MS);
}

void KXInternet::Start (juce::WeakReference<juce::Component> owner, bool checkUser, bool getProducts, bool getCatalog)
{
    juce::Logger::writeToLog ("KXInternet::Start - enter");
    {
        const juce::ScopedLock sl (mLock);
        startOwner = owner;
        pendingStartRequests.add ({ checkUser, getProducts, getCatalog });
    }
    notify();
    juce::Logger::writeToLog ("KXInternet::Start - exit");
}

int KXInternet::NumPendingStartRequests() const
{
    const juce::ScopedLock sl (mLock);
    return pendingStartRequests.size();
}

juce::String KXInternet::GetServerBaseAddress() const
{
    auto* prefs = KXPrefs::get();
    return bUseTestServer ? prefs->mTestServerAddress : prefs->mStoreServerAddress;
}

juce::String KXInternet::GetCleanComputerName()
{
    auto name = juce::SystemStats::getComputerName().trim();
    // A trailing "(n)" marks a name the network made unique; it is not the user's name for the machine.
    if (name.length() >= 3 && name.endsWithChar (')') && name[name.length() - 3] == '(')
        name = name.dropLastCharacters (3);
    return name.trim();
}

void KXInternet::CancelDownloads()
{
    juce::Logger::writeToLog ("KXInternet::CancelDownloads()");
}
