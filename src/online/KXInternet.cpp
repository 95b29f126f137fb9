#include "online/KXInternet.h"

std::atomic<KXInternet*> KXInternet::instance { nullptr };
std::atomic<int> KXInternet::instanceCount { 0 };

KXInternet* KXInternet::get()
{
    if (instance == nullptr)
    {
        auto* client = new KXInternet();
        instance = client;
        client->startThread();
    }
    return instance;
}

KXInternet* KXInternet::getWithoutCreating() { return instance; }

void KXInternet::AddInstance() { ++instanceCount; }

void KXInternet::ReleaseInstance()
{
    if (--instanceCount <= 0)
    {
        instanceCount = 0;
        delete instance.exchange (nullptr);
    }
}

int KXInternet::InstanceCount() { return instanceCount; }

KXInternet::KXInternet() : juce::Thread ("Internet Monitor") {}

KXInternet::~KXInternet()
{
    stopThread (STOP_TIMEOUT_MS);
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
    return bUseTestServer ? mTestServerAddress : mStoreServerAddress;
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
