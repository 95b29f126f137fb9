#pragma once

#include "core/base/CountedSingleton.h"
#include "core/base/SafeDialogListener.h"
#include "online/CatalogLink.h"
#include "online/KXWebStream.h"
#include "online/LoginWindowLink.h"
#include "online/StoreAnswers.h"
#include "online/TCatItem.h"
#include "prefs/KXPrefs.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class StoreAccountLink;

/** The process-wide store client. Starters on the message thread fill request records under `mLock`; the worker
    thread "Internet Monitor" sends them, reads the answers on a later pass and announces results as action messages
    through the two broadcasters. Lock order: `mLock` before the catalog's lock. The worker never holds `mLock` while a
    request is opened or a body is read, nor while it sleeps or sends messages. */
class KXInternet : public juce::Thread,
                   public CountedSingleton<KXInternet>,
                   public SafeDialogListener,
                   public juce::AsyncUpdater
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
    /** A request record, shared by a starter and the worker under `mLock`: state 0 idle, 1 requested, 2 in progress.
        `stream` is the open answer while the record is in progress. */
    struct TURLRequest
    {
        TURLRequest() = default;
        virtual ~TURLRequest() = default;

        juce::int32 state = 0;
        juce::int32 statusCode = 0;
        juce::URL url;
        juce::String headers;
        std::unique_ptr<KXWebStream> stream;
        juce::StringPairArray responseHeaders { true };
        juce::String errorText;
        juce::int32 currentPage = 0;
        juce::int32 lastPage = 0;
        juce::var result;
        bool usePost = true;
        juce::WeakReference<juce::Component> requester;
        /** Failed attempts of the current request that were sent again. */
        int retries = 0;

        JUCE_DECLARE_NON_COPYABLE (TURLRequest)
    };

    /** The sign-in record with the credentials being tried. */
    struct TLoginRequest : TURLRequest
    {
        juce::String username;
        juce::String password;
    };

    enum TCartRequestType
    {
        CartRequestGet = 1
    };

    struct TCartRequestObj : TURLRequest
    {
        juce::int32 type = CartRequestGet;
        juce::String cartPrice;
        juce::StringArray cartContents;
    };

    /** One image or product being received: a value, copies are independent. `type` is "image", "product" while a
        product is fetched, or "zippedFile" for a finished ZIP answer; `build` is "latest" or the compatible build;
        `fileName` is the server's name of a finished download. */
    struct TCorvaneDownload
    {
        juce::String type;
        juce::String id;
        juce::String build;
        juce::String fileName;
        juce::int32 percentDone = 0;
        juce::int64 bytesReceived = 0;
        juce::MemoryBlock data;
        TCatItem item;
    };

    using TUserInfo = StoreAnswers::UserInfo;
    using TManufacturerInfo = StoreAnswers::ManufacturerInfo;
    using TNotification = StoreAnswers::Notification;

    struct TDownloadImageRequestObj : TURLRequest
    {
        juce::StringArray waitingIds;
        TCorvaneDownload currentDownloadData;
        /** Changes whenever the record is cancelled or given another image, so that a worker that read without the
            lock sees that its image is gone and leaves the record, and its data, alone. */
        juce::uint32 generation = 0;
    };

    /** One product download slot. A slot in state 1 starts no sooner than after `retryTime` (ms since 1970). */
    struct TDownloadFileRequestObj : TURLRequest
    {
        juce::int64 retryTime = 0;
        TCorvaneDownload currentDownloadData;
        juce::int32 apiVersion = 0;
        /** Changes whenever the slot is cancelled or given another product, so that a worker that read or wrote
            without the lock sees that its download is gone. */
        juce::uint32 generation = 0;
    };

    /** Products waiting for a slot and the slots fetching them. Its operations expect `mLock` to be held. */
    struct TDownloadPool
    {
        TDownloadPool();

        /** Whether `id` waits in `queue` or is carried by a busy slot. */
        bool Downloading (const juce::String& id) const;
        /** Moves the first queued entry of `id` to the front; a product in a slot is not touched. */
        void BumpDownloadToFront (const juce::String& id);
        /** Removes the first queued entry of `id`. */
        void RemoveProductFromDownload (const juce::String& id);

        juce::Array<TCatItem> queue;
        juce::OwnedArray<TDownloadFileRequestObj> slots;
        juce::int32 maxSimultaneousDownloads = 3;
    };

    //==============================================================================
    /** Chooses the start-up actions and then checks the stored token, starts the queue, signs in with stored
        credentials or asks for the sign-in window. Message thread, or the worker after a sign-in. */
    void Start (juce::WeakReference<juce::Component> requester, bool fetchUserProducts, bool fetchCatalog,
                bool checkAccessToken);

    /** Prepares the password sign-in for the worker; does nothing while one is under way. With a live requester and
        an empty e-mail or password it opens the sign-in window instead. */
    void LogIn (juce::WeakReference<juce::Component> requester, const juce::String& email, const juce::String& password);

    /** One part of the sign-in form: its disposition line, a blank line, the value and the delimiter line. */
    juce::String getFormStr (const juce::String& name, const juce::String& value) const;

    /** Forgets the refused token and the signed-in state and asks for the sign-in window (once while one is
        pending). Worker or message thread; takes `mLock`. */
    void OnBadAccessToken (juce::WeakReference<juce::Component> requester);

    /** Shows the sign-in window over `requester`, making it on first use; does nothing while it shows, or while
        signed in unless `evenWhenSignedIn`. Off the message thread the window is asked for through the
        asynchronous update instead. */
    void DoLoginWindow (juce::WeakReference<juce::Component> requester, bool evenWhenSignedIn);

    /** How the editor side makes the sign-in window; without a maker `DoLoginWindow` only logs. Message thread. */
    static void SetLoginWindowMaker (LoginWindowMaker maker);

    /** Test runs that are not about signing in keep the window from showing: `DoLoginWindow` then only logs. */
    static void SuppressLoginWindowForTesting (bool suppress);

    /** `parent` is going away: the sign-in window's dialog and boxes shown over it close. Message thread. */
    void CloseLoginWindowOver (juce::Component& parent);

    //==============================================================================
    /** Takes the next start-up action from `actionQueue` and starts its request. Thread of the caller. */
    void HandleNextAction();

    /** Starters: each fills its idle record and marks it requested, or does nothing. They never wait for the
        network and report nothing. */
    void UpdateCatalog (juce::WeakReference<juce::Component> requester, const juce::String& productId);
    void GetUserProducts (juce::WeakReference<juce::Component> requester);
    void UpdateUserStoreView (juce::WeakReference<juce::Component> requester);
    void RequestCart (TCartRequestType type, const juce::StringArray& productIds);
    void DownloadImage (const juce::String& imageId);
    void RequestNotifications();

    /** The user's notifications choice: records it in the preferences and sends it to the store (through the
        user-information record) unless the store already has it, keeping it awaiting confirmation; one step under
        `mLock`, the lock the worker reconciles the choice under. Message or worker thread. */
    void UpdateShowNotifications (bool on);

    /** Takes the first notification with `id` out of the list and, when signed in, tells the store it was read.
        Message thread. */
    void MarkNotificationRead (const juce::String& id);

    /** Copies under `mLock`, for readers outside the worker. */
    TUserInfo GetUserInfo() const;
    juce::Array<TNotification> GetNotifications() const;

    /** A live requester becomes `lastRequester`; an empty or dead one is replaced by it. */
    void ResolveRequester (juce::WeakReference<juce::Component>& requester);

    //==============================================================================
    /** The shared sign-in file "init.data" of the maker's plug-ins. Writing and clearing run on the worker, reading
        on the thread of `Start`; the credentials are read and replaced under `mLock`. */
    void WriteSharedLoginInfo();
    void ReadSharedLoginInfo();
    void ClearSharedLoginInfo();
    /** Deletes what saves of the user-area copy killed before their rename left beside it. The first instance's
        start, before anything is written. */
    static void ClearLeftoversOfSharedLoginSaves();

    //==============================================================================
    /** Opens one request and returns the answer stream once its headers have arrived, or null. The status code and
        the answer's headers are written whether or not it opened. Worker thread; blocks up to the time-out. */
    std::unique_ptr<KXWebStream> MyCreateInputStream (const juce::URL& url, bool usePost,
                                                      bool (*progressCallback) (void*, int, int), void* context,
                                                      const juce::String& headers, int timeoutMs,
                                                      juce::StringPairArray* responseHeaders, int* statusCode,
                                                      int numRedirectsToFollow, const juce::String& httpMethod) const;

    /** False for a missing context, or once the worker has been asked to stop: the request is then abandoned. */
    static bool GenericInternetCallback (void* context, int bytesSent, int totalBytes);

    /** The base address of the server in use, without a trailing "/": the store server, or the test server when
        `bUseTestServer` is set. */
    juce::String GetServerBaseAddress() const;
    /** The base address of the test server or of the store server, whichever server is in use. */
    static juce::String GetServerBaseAddress (bool testServer);

    /** The computer's user-visible name without a trailing "(n)" suffix, trimmed. */
    static juce::String GetCleanComputerName();

    /** The preferences' way to the client's account values (`KXPrefs::SetStoreAccountLink`). */
    static StoreAccountLink& AccountLink();

    //==============================================================================
    /** Queues products for download; one already queued moves to the front, one in a slot is left alone. Does
        nothing while signed out or while the machine-level area is in use. Message thread; takes `mLock`. */
    void DownloadProducts (juce::Array<TCatItem>& items);

    /** Appends `item` to the queue (counting it in the batch) and places it into the first idle slot, or moves it
        to the front when it already waits; a product in a slot is left alone. `addingLine` is logged when it is
        added. Takes `mLock`. */
    void QueueProduct (const TCatItem& item, const juce::String& addingLine);

    /** The `percentDone` of the first slot carrying `id`; 0 while it waits in the queue; 100 otherwise. */
    int PercentDownloaded (const juce::String& id) const;
    /** Whether `id` waits in the queue or is carried by a busy slot. */
    bool IsCurrentlyDownloading (const juce::String& id) const;
    /** The product id of the first busy slot; empty when every slot is idle. */
    juce::String CurrentProductDownloading() const;
    /** The product name of the first busy slot while it is below 100 percent; empty otherwise. */
    juce::String CurrentDownloadingProduct() const;

    /** Stops and forgets every product download that has not finished: the slots go idle (their streams are
        cancelled and released by the worker), the queue and the image queue empty, the partial files of modules
        are deleted. Downloads already finished are still installed. Any thread; takes `mLock`. */
    void CancelDownloads();

    /** `apiHeaders` with the current access token put in. Caller holds `mLock`. */
    juce::String BearerHeaders() const;

    /** An e-mail address as log lines show it: its first character and its domain. */
    static juce::String MaskedEmail (const juce::String& email);

    /** The values of answer headers as log lines show them, joined with `separator`; cookies and credentials are
        left out. */
    static juce::String LoggableHeaderValues (const juce::StringPairArray& headers, const juce::String& separator);

    //==============================================================================
    /** Sends one message to the listeners, which receive it on the message thread: the CW_ status texts through
        `mStatusBroadcaster`, every other message through `mResultBroadcaster`. Any thread. */
    void Broadcast (const juce::String& message);

    /** Status texts (the CW_ messages) and results (the CM_ messages) of the worker, delivered on the message
        thread. */
    juce::ActionBroadcaster mStatusBroadcaster;
    juce::ActionBroadcaster mResultBroadcaster;

    /** The product catalog, with its own lock; made by the layer that defines it. */
    const std::unique_ptr<CatalogLink> catalogLink;
    Catalog& mCatalog;

    /** Live account record (user name, password, access token, check times); guarded by `mLock`. */
    TCorvWebVars mWebVars;
    juce::String mLastSignedInUser;
    std::atomic<bool> bUseTestServer { false };
    /** A sign-in or token check succeeded and no token was refused since. */
    std::atomic<bool> bSignedIn { false };
    std::atomic<bool> accessTokenChecked { false };
    std::atomic<bool> signInInProgress { false };
    std::atomic<bool> signInWindowPending { false };

    /** The client lock: guards every record, the page lists, the action queue and the account record. Recursive;
        taken before the catalog's lock. */
    mutable juce::CriticalSection mLock;

    const juce::String formBoundary { "KXFormBoundary" };
    juce::String signInHeaders;
    juce::String apiHeaders;
    const char* const accessTokenTag = "{ACCESS TOKEN}";
    const char* const authCodeTag = "{AUTH_CODE}";

    juce::String clientSecret;
    juce::String clientId;
    juce::String authCode;

    /** Named start-up actions still to start, first = next. Guarded by `mLock`. */
    juce::StringArray actionQueue;

    TLoginRequest loginRequest;
    TURLRequest tokenCheckRequest;
    TURLRequest userInfoRequest;
    TURLRequest catalogRequest;
    juce::Array<juce::var> catalogPages;
    TURLRequest userProductsRequest;
    juce::Array<juce::var> userProductsPages;
    TURLRequest storeViewRequest;
    juce::Array<juce::var> storeViewPages;
    TURLRequest prepareRequest;
    TCartRequestObj cartRequest;
    TDownloadImageRequestObj imageRequest;
    TURLRequest notificationReadRequest;
    TURLRequest notificationsRequest;

    /** The signed-in user's record, written by the worker under `mLock`. */
    TUserInfo userInfo;
    /** Unread notifications of the last fetch, less those marked read since. Guarded by `mLock`. */
    juce::Array<TNotification> notifications;
    /** Fetched images and products waiting to be saved or installed by the pass. Guarded by `mLock`. */
    juce::Array<TCorvaneDownload> finishedDownloads;

    /** The product downloads. Guarded by `mLock`. */
    TDownloadPool downloadPool;
    /** Products queued since the batch began, and those of them handed over as finished. Guarded by `mLock`. */
    juce::int32 downloadsInBatch = 0;
    juce::int32 currentDownloadNumber = 0;

    juce::WeakReference<juce::Component> lastRequester;

    /** The sign-in window of the process, made by the first `DoLoginWindow`; message thread only. */
    std::unique_ptr<LoginWindowLink> loginWindow;

    /** `Start`'s flags of its last call; written by `Start` on either thread, read by the clear-cache action. */
    std::atomic<bool> fetchUserProducts { true };
    std::atomic<bool> fetchCatalog { true };
    std::atomic<bool> checkAccessToken { true };

    /** How long a request waits for its connection and its answer's headers, and a body for its next bytes. */
    std::atomic<int> requestTimeoutMs { KXWebStream::DEFAULT_TIMEOUT_MS };

    //==============================================================================
    /** Always true: the client's boxes close when answered. */
    bool OnDialogClose (juce::String dialogId) override;
    bool OnSafeMsgButtonClicked (juce::String dialogId, int button, juce::var userData) override;

    /** Opens the sign-in window asked for by `Start` or `OnBadAccessToken`. Message thread. */
    void handleAsyncUpdate() override;

private:
    friend class CountedSingleton<KXInternet>;
    KXInternet();
    void run() override;

    //==============================================================================
    /** One pass over the records in the fixed order, then the pass's messages. */
    void RunPass();
    /** Image ids or finished downloads wait: the next pass follows at once. */
    bool HasQueuedWork() const;

    void Thread_Handle_Login();
    void Thread_Handle_TokenCheck();
    void Thread_Handle_PrepareModules();
    void Thread_Handle_UserInfo();
    void Thread_Handle_CartRequest();
    void Thread_Handle_Notifications();
    void Thread_Handle_GetUserStoreView();

    /** One form part closed by the delimiter line of `boundary`. */
    static juce::String FormPart (const juce::String& name, const juce::String& value, const juce::String& boundary);

    /** Reads the record's state under the lock and marks a requested record in progress; returns the state read. */
    int ClaimRecord (TURLRequest& record);

    /** A sign-in or token check that could not be opened: idle again, "no_internet", and its two log lines. */
    void NoConnection (TURLRequest& record, const juce::String& statusLine, const juce::String& headersLine);

    /** Opens the record's request outside the lock and stores the stream. Returns whether it opened; the record's
        status code and answer headers are set either way. */
    bool OpenRecord (TURLRequest& record);

    /** Takes the answer of a record in progress: true, with the record's stream moved into `stream`, when the
        record holds a stream with a status code; false (record unchanged) otherwise. Takes `mLock`. */
    bool TakeAnswer (TURLRequest& record, std::unique_ptr<KXWebStream>& stream);

    /** Reads a JSON answer whole and parses it; a body that is not JSON, too large or cut short gives void. With
        `text`, the body's text is kept there. */
    juce::var ReadJSONBody (KXWebStream& stream, const juce::String& requestName, juce::String* text = nullptr);

    /** The three paged fetches: the catalog, the user's library and the user's prices. */
    enum class PagedFetch
    {
        catalog,
        library,
        storeView
    };
    void ServePages (PagedFetch fetch);
    /** The address of page `page` of a paged fetch. */
    juce::String PageAddress (PagedFetch fetch, int page) const;

    void Thread_Handle_Images();
    /** Whether a product download is queued, running or waiting to be installed. Caller holds `mLock`. */
    bool ProductDownloadsGoingOn() const;
    /** Opens the request of the image of record generation `generation`, outside the lock; an answer that arrives
        after the record was cancelled or restarted is dropped. */
    void OpenImageRequest (juce::uint32 generation);
    enum class ImageChunk
    {
        goesOn,    // more chunks to come
        ended,     // received whole (and handed over) or failed
        superseded // the record was cancelled or restarted meanwhile: it is no longer this worker's
    };
    /** Reads one chunk of the image of record generation `generation` into the record. */
    ImageChunk ReadImageChunk (KXWebStream& stream, juce::uint32 generation);
    /** Ends the image of generation `generation` and starts the next queued one; false when the queue is empty or
        the record serves another request by now. */
    bool NextImage (juce::uint32 generation);
    /** Saves the finished images and installs the finished products of the pass, sends their messages, and ends
        the batch once nothing is left to download. */
    void HandOverFinishedDownloads();
    /** Writes one fetched image as "<id>.png" in the image cache; false when it was not stored. */
    bool SaveImage (const TCorvaneDownload& image) const;

    //==============================================================================
    /** The product download step (KXInternetDownloads.cpp): starts requested slots, moves one chunk of each
        running answer into its partial file, hands finished downloads over and refills freed slots. */
    void Thread_Handle_File_Downloads();
    /** Handles one slot; returns whether the slot was refilled from the queue. */
    bool HandleDownloadSlot (TDownloadFileRequestObj& slot);
    void StartDownload (TDownloadFileRequestObj& slot);
    /** Moves one chunk of a 200 or 206 answer; returns whether the slot was refilled. */
    bool TransferChunk (TDownloadFileRequestObj& slot, KXWebStream& stream, juce::uint32 generation);
    /** Hands a finished download over for installation. Caller holds `mLock`. */
    void FinishDownload (TDownloadFileRequestObj& slot);
    /** Frees a slot after it finished or failed and refills it from the queue; returns whether it was refilled. */
    bool EndDownloadSlot (TDownloadFileRequestObj& slot);
    /** Gives a slot the product `item` in state 1, asking for `build`. Caller holds `mLock`. */
    void FillSlot (TDownloadFileRequestObj& slot, const TCatItem& item, const juce::String& build);
    /** A failed download's partial file goes, and the catalog's record of the product counts no partial bytes. */
    void DropPartialDownload (TCatItem& item);
    /** The streams of cancelled slots: released by the worker between passes, never while it may read one. */
    void ReleaseRetiredStreams();

    /** Sends the notifications choice through the user-information record. */
    void SendNotificationsChoice (bool on);
    /** Reconciles the store's notifications choice with the preferences after a user-information answer; true when
        the local choice is to be sent again. Caller holds `mLock`. */
    bool ReconcileNotificationsChoice();

    /** A failed request that may be sent again: requested anew while its retries last. Caller holds `mLock`.
        Returns whether it was retried. */
    bool Retry (TURLRequest& record, const juce::String& name, int status);
    /** Opens a requested record, logging `requestLine` and its address; one that does not open is requested again
        while its retries last. Returns true when the request was given up (the record is then idle). */
    bool OpenOrRetry (TURLRequest& record, const juce::String& requestLine, const juce::String& name);

    /** Whether the answers of the store may go to the standard error stream: on the test server, or for a user
        with the role "admin" or "logs". */
    bool DebugOutputWanted() const;

    /** Fills `record` for a GET with the bearer headers; caller holds `mLock`. */
    void FillGetRecord (TURLRequest& record, juce::WeakReference<juce::Component> requester, const juce::String& path);

    /** Adds `message` to the pass's messages; with `once`, only when it is not there yet. Worker thread. */
    void AddMessage (const juce::String& message, bool once = false);

    /** The user-area and machine-level copies of "init.data". */
    static juce::File UserSharedLoginFile();
    static juce::File MachineSharedLoginFile();

    static constexpr int IDLE_SLEEP_MS = 50;
    static constexpr int STOP_TIMEOUT_MS = 30000;
    static constexpr int REDIRECTS = 10;
    static constexpr const char* API_VERSION = "8";
    /** How often a failed page or user-information request is sent again before the queue goes on. */
    static constexpr int MAX_RETRIES = 2;
    static constexpr int IMAGE_CHUNK_BYTES = 32768;
    /** A product download moves at most this much per pass, in reads of at most DOWNLOAD_READ_BYTES. */
    static constexpr int DOWNLOAD_CHUNK_BYTES = 32768;
    static constexpr int DOWNLOAD_READ_BYTES = 8192;
    /** A server answer logged whole is cut after this many characters. */
    static constexpr int MAX_LOGGED_ANSWER_CHARS = 4096;
    /** The largest product download taken: far above any product, and an answer that announces more is refused
        before a byte is written. */
    static constexpr juce::int64 MAX_DOWNLOAD_BYTES = (juce::int64) 4 << 30;
    static constexpr int DOWNLOAD_WRITE_BUFFER_BYTES = 16384;
    /** How long a build the server still prepares (status 202) waits before it is asked for again. */
    static constexpr int DOWNLOAD_RETRY_MS = 1000;
    static constexpr int DOWNLOAD_API_VERSION = 8;

    /** Streams taken from cancelled slots; guarded by `mLock`, freed by the worker. */
    std::vector<std::unique_ptr<KXWebStream>> retiredStreams;

    /** Messages collected during a pass; worker thread only. */
    juce::StringArray broadcastMessages;

    /** The local notifications choice was sent again once after the store disagreed; guarded by `mLock`. */
    bool notificationsChoiceResent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXInternet)
};
