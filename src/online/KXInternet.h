#pragma once

#include "core/CountedSingleton.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** The process-wide store client. Its worker thread "Internet Monitor" serves the queued web requests. */
class KXInternet : public juce::Thread,
                   public CountedSingleton<KXInternet>
{
public:
    //==============================================================================
    /** The client, made (and its worker thread started) on first use. Message thread or start-up thread.
        Every core counts itself in before the client exists (AddInstance does not make it); the core that lowers
        the count to 0 deletes it, which stops its thread (up to 30 s). */
    static KXInternet* get();

    /** Counts a core in without making the client. */
    static void AddInstance();

    ~KXInternet() override;

    //==============================================================================
    /** A request record as the worker and the catalog share it: its state (0 idle, 1 requested, 2 in progress) and
        the paging numbers of its last answer. Guarded by `mLock`. */
    struct TURLRequest
    {
        juce::int32 state = 0;
        juce::int32 currentPage = 0;
        juce::int32 lastPage = 0;
    };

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
    std::atomic<bool> bSignedIn { false };

    /** Guards the account record and the request queue. */
    mutable juce::CriticalSection mLock;

    /** Paged requests, and the parsed pages the worker received and the catalog has not taken yet, in arrival
        order. Guarded by `mLock`. */
    TURLRequest catalogRequest;
    juce::Array<juce::var> catalogPages;
    TURLRequest userProductsRequest;
    juce::Array<juce::var> userProductsPages;
    TURLRequest storeViewRequest;
    juce::Array<juce::var> storeViewPages;

    /** Number of start-up request sets queued by `Start`; the worker takes them in order. */
    int NumPendingStartRequests() const;

private:
    friend class CountedSingleton<KXInternet>;
    KXInternet();
    void run() override;

    static constexpr int IDLE_SLEEP_MS = 50;
    static constexpr int STOP_TIMEOUT_MS = 30000;

    struct StartRequest
    {
        bool checkUser, getProducts, getCatalog;
    };
    juce::Array<StartRequest> pendingStartRequests;
    juce::WeakReference<juce::Component> startOwner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXInternet)
};
