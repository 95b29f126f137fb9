#pragma once

#include "prefs/KXPrefs.h"
#include "store/Catalog.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** The process-wide store client. Its worker thread "Internet Monitor" serves the queued web requests; every core
    counts itself in `instanceCount` and the core that lowers it to 0 deletes the client. */
class KXInternet : public juce::Thread
{
public:
    //==============================================================================
    /** The client, made (and its worker thread started) on first use. Message thread or start-up thread. */
    static KXInternet* get();
    /** The client when it exists, without making it. */
    static KXInternet* getWithoutCreating();

    /** Raised by every core when it is made (before the client itself may exist). */
    static void AddInstance();
    /** Lowered by every core's teardown; at 0 the client is deleted, which stops its thread (up to 30 s). */
    static void ReleaseInstance();
    static int InstanceCount();

    ~KXInternet() override;

    //==============================================================================
    /** Remembers its arguments and queues the client's start-up requests for the worker thread. */
    void Start (juce::WeakReference<juce::Component> owner, bool checkUser, bool getProducts, bool getCatalog);

    /** The base address of the server in use: the store server, or the test server when `bUseTestServer` is set. */
    juce::String GetServerBaseAddress() const;

    /** The computer's user-visible name without a trailing "(n)" suffix, trimmed. */
    static juce::String GetCleanComputerName();

    /** Cancels the running and queued downloads. */
    void CancelDownloads();

    //==============================================================================
    /** Status texts (the CW_ messages) and results (the CM_ messages) of the worker, delivered on the message
        thread. */
    juce::ActionBroadcaster mStatusBroadcaster;
    juce::ActionBroadcaster mResultBroadcaster;

    /** The product catalog, with its own lock. */
    Catalog mCatalog;

    /** Live account record; guarded by `mLock`. */
    TCorvWebVars mWebVars;
    juce::String mLastSignedInUser;
    std::atomic<bool> bUseTestServer { false };

    /** Base addresses of the store server and of its test server. */
    juce::String mStoreServerAddress { "https://store.briselaudio.com/api/" };
    juce::String mTestServerAddress { "https://test-store.briselaudio.com/api/" };
    std::atomic<bool> bSignedIn { false };

    /** Guards the account record and the request queue. */
    mutable juce::CriticalSection mLock;

    /** Number of start-up request sets queued by `Start`; the worker takes them in order. */
    int NumPendingStartRequests() const;

private:
    KXInternet();
    void run() override;

    static constexpr int IDLE_SLEEP_MS = 50;
    static constexpr int STOP_TIMEOUT_MS = 30000;

    static std::atomic<KXInternet*> instance;
    static std::atomic<int> instanceCount;

    struct StartRequest
    {
        bool checkUser, getProducts, getCatalog;
    };
    juce::Array<StartRequest> pendingStartRequests;
    juce::WeakReference<juce::Component> startOwner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXInternet)
};
