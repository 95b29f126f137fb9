/*
 * Runs the store client: a worker thread serves a set of request records that other methods fill.
 * A record's state is 0 when idle, 1 when filled and 2 once the worker has taken it on; filling
 * one sends nothing until a later RunPass. Start queues named actions, and HandleNextAction takes
 * them off one at a time and fills the matching records. mLock guards the records, the account and
 * the queue, while connecting and reading answers happen without it. Messages gathered with
 * AddMessage go out at the end of the pass.
 */
#include "online/KXInternet.h"

#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"
#include "core/base/ThreadRules.h"
#include "core/base/ThreadStops.h"
#include "core/base/UtilityFunctions.h"
#include "online/ServerJSON.h"
#include "online/SharedLoginFile.h"
#include "prefs/StoreAccountLink.h"

namespace
{
const char* const SHARED_FOLDER = "Shared";
const char* const SHARED_FILE = "init.data";

/** The status texts; they travel through the status broadcaster, every other message through the result one. */
const char* const STATUS_MESSAGES[] = {
    CW_LOGGING_IN,        CW_CHECKING_LOGIN,           CW_RESULT_LOGGED_IN,           CW_RESULT_LOGIN_FAILED,
    CW_RESULT_NO_INTERNET, CW_REFRESHING_FROM_SERVER,  CW_GOT_USER_INFO,              CW_RETRIEVING_USER_PRODUCTS,
    CW_USER_PRODUCTS_SUCCESS, CW_USER_PRODUCTS_FAIL,   CW_RETRIEVING_USER_STORE_VIEW, CW_USER_STORE_VIEW_SUCCESS,
    CW_USER_STORE_VIEW_FAIL, CW_RETRIEVING_CATALOG,    CW_CATALOG_SUCCESS,            CW_CATALOG_FAIL,
    CW_DOWNLOADING_IMAGE, CW_DOWNLOADING_SOUND,        CW_DOWNLOADING_PRODUCT,        CW_ALL_PRODUCTS_DOWNLOADED,
    CW_DONE_DOING_SOMETHING
};

/** Answer headers that carry credentials; their values never reach a log. */
const char* const PRIVATE_HEADERS[] = { "set-cookie", "cookie", "authorization", "proxy-authorization" };

void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

bool IsLive (const juce::WeakReference<juce::Component>& component)
{
    return component.get() != nullptr;
}

/** Set by the editor side before any window is asked for; a plain pointer, nothing to destroy at unload. */
LoginWindowMaker loginWindowMaker = nullptr;
std::atomic<bool> loginWindowSuppressed { false };
} // namespace

//==============================================================================
KXInternet* KXInternet::get()
{
    if (auto* existing = getWithoutCreating())
        return existing;

    // The thread starts once the object is complete and published, so it never sees a half-built client.
    auto* client = CountedSingleton<KXInternet>::get();
    // Two first callers may both arrive here; startThread does nothing for a thread that is
    // already running.
    client->startThread();
    return client;
}

void KXInternet::AddInstance()
{
    // The count may run ahead of the client: the GUI manager's initialisation makes it later.
    CountedSingleton<KXInternet>::AddInstanceWithoutCreating();
}

KXInternet::KXInternet()
    : juce::Thread ("Internet Monitor"), catalogLink (MakeCatalog()), mCatalog (catalogLink->AsCatalog())
{
    // Both header blocks are templates that hold a tag in place of the credential. LogIn and
    // BearerHeaders put the real value in when a request is made, so a new token or code needs no
    // rebuilding of the block.
    signInHeaders = juce::String ("Accept: application/json\r\n")
                    + "Content-Type: multipart/form-data; boundary=\"" + formBoundary + "\"\r\n"
                    + "Authorization: Basic " + authCodeTag + "\r\n"
                    + "Cache-Control: no-cache\r\n";
    apiHeaders = juce::String ("Authorization: Bearer ") + accessTokenTag + "\r\n"
                 + "Content-Type: application/json\r\n"
                 + "Accept: application/json\r\n";

    // The catalog's folders exist from the start: images and downloads arrive before any instance asks for them.
    catalogLink->PrepareFolders();

    auto* prefs = KXPrefs::get();
    clientSecret = prefs->mClientSecret;
    authCode = prefs->mAuthCode;
    clientId = prefs->mClientID;

    // The catalog hears the worker's page and download results before any other listener.
    mStatusBroadcaster.addActionListener (catalogLink.get());
    mResultBroadcaster.addActionListener (catalogLink.get());

    // A process that ends with the store client alive stops its thread as the destructor would, before the static
    // objects it uses go.
    ThreadStops::StopAtExit (this, [this] {
        if (! ThreadStops::StopTogether ({ this }, STOP_TIMEOUT_MS))
            stopThread (0);
    });
}

KXInternet::~KXInternet()
{
    // Withdrawn first: the exit action holds a pointer to this client and must not run once it is
    // gone.
    ThreadStops::CancelAtExit (this);
    // A request waiting for its answer sees the stop request within one poll and gives up. One that does not is
    // ended by force after the timeout, as JUCE's own stop does.
    if (! ThreadStops::StopTogether ({ this }, STOP_TIMEOUT_MS))
        stopThread (0);
    // The worker has ended by now, so nothing on it can start a download or ask for a window while
    // these go. The pending update is cancelled before the window is deleted, so handleAsyncUpdate
    // cannot make a new one, and the listeners come off while catalogLink is still alive.
    CancelDownloads();
    cancelPendingUpdate();
    loginWindow.reset();
    mStatusBroadcaster.removeActionListener (catalogLink.get());
    mResultBroadcaster.removeActionListener (catalogLink.get());
}

//==============================================================================
void KXInternet::Broadcast (const juce::String& message)
{
    // The whole text must match: a status text with anything appended travels through the result
    // broadcaster instead.
    for (const char* status : STATUS_MESSAGES)
    {
        if (message == status)
        {
            mStatusBroadcaster.sendActionMessage (message);
            return;
        }
    }
    mResultBroadcaster.sendActionMessage (message);
}

void KXInternet::AddMessage (const juce::String& message, bool once)
{
    // Messages wait here until RunPass sends them. With `once`, a text that is already waiting is
    // not added again, so listeners get it a single time for that pass.
    if (! once || ! broadcastMessages.contains (message))
        broadcastMessages.add (message);
}

bool KXInternet::OnDialogClose (juce::String)
{
    return true;
}

bool KXInternet::OnSafeMsgButtonClicked (juce::String, int, juce::var)
{
    return true;
}

//==============================================================================
juce::String KXInternet::GetServerBaseAddress() const
{
    return GetServerBaseAddress (bUseTestServer);
}

juce::String KXInternet::GetServerBaseAddress (bool testServer)
{
    auto* prefs = KXPrefs::get();
    auto address = testServer ? prefs->mTestServerAddress : prefs->mStoreServerAddress;
    // The request paths bring their own leading slash, such as "/api/me", so every trailing one is
    // dropped here; two at the end take two turns of the loop.
    while (address.endsWithChar ('/'))
        address = address.dropLastCharacters (1);
    return address;
}

juce::String KXInternet::GetCleanComputerName()
{
    return CleanComputerName();
}

StoreAccountLink& KXInternet::AccountLink()
{
    struct Link final : StoreAccountLink
    {
        void StartClient() override { KXInternet::get(); }

        void GiveAccount (const TCorvWebVars& account, const StoreCredentials& credentials) override
        {
            // Creates and starts the client if there is none yet, so an account handed over early
            // finds a place. The account and its credentials change under one lock, so a reader
            // that holds it never sees a mixture of two accounts.
            auto* internet = KXInternet::get();
            const juce::ScopedLock sl (internet->mLock);
            internet->mWebVars = account;
            internet->mLastSignedInUser = account.username;
            internet->clientSecret = credentials.clientSecret;
            internet->authCode = credentials.authCode;
            internet->clientId = credentials.clientId;
        }

        bool TakeAccount (TCorvWebVars& account, bool& useTestServer) override
        {
            // Asking for the account must not bring a client into being; without one the answer is
            // false and both arguments stay as they were.
            auto* internet = KXInternet::getWithoutCreating();
            if (internet == nullptr)
                return false;
            const juce::ScopedLock sl (internet->mLock);
            account = internet->mWebVars;
            useTestServer = internet->bUseTestServer.load();
            return true;
        }
    };
    // Never destroyed: the preferences, alive at exit when a host ends without deleting the plug-in, may still
    // call it from another thread while the process's static objects go.
    static auto* link = new Link();
    return *link;
}

// Takes no lock, so callers hold mLock while it reads the token. The result is a copy: a record
// filled before a new sign-in still carries the earlier token.
juce::String KXInternet::BearerHeaders() const
{
    return apiHeaders.replace (accessTokenTag, mWebVars.accessToken);
}

juce::String KXInternet::MaskedEmail (const juce::String& email)
{
    if (email.isEmpty())
        return {};
    // Without an "@" this call returns the whole text, which would reveal it; hence the
    // containsChar test below, which turns "studio" into "s***".
    const auto domain = email.fromLastOccurrenceOf ("@", true, false);
    return email.substring (0, 1) + "***" + (email.containsChar ('@') ? domain : juce::String());
}

juce::String KXInternet::LoggableHeaderValues (const juce::StringPairArray& headers, const juce::String& separator)
{
    juce::StringArray values;
    for (int i = 0; i < headers.size(); ++i)
    {
        // Header names do not depend on case, and the private list is in lower case, so
        // "Set-Cookie" must be lowered to match. Just the values are returned, without their
        // names.
        const auto name = headers.getAllKeys()[i].toLowerCase();
        bool isPrivate = false;
        for (const char* privateName : PRIVATE_HEADERS)
            isPrivate = isPrivate || name == privateName;
        if (! isPrivate)
            values.add (OutsideText::QuoteForLog (headers.getAllValues()[i], 256));
    }
    return values.joinIntoString (separator);
}

//==============================================================================
void KXInternet::ResolveRequester (juce::WeakReference<juce::Component>& requester)
{
    // The argument works both ways: a live requester becomes the new lastRequester, and a dead one
    // is replaced by it. The stored one may be dead as well, so callers still test the result with
    // IsLive before they use it.
    const juce::ScopedLock sl (mLock);
    if (IsLive (requester))
    {
        if (lastRequester.get() != requester.get())
            lastRequester = requester;
    }
    else
    {
        requester = lastRequester;
    }
}

// Rebuilds the action queue, then takes one of three ways: check the token, run the first action
// at once, or sign in. Thread_Handle_Login calls this again after a successful sign-in, and as a
// token is then present, the queue starts to move.
void KXInternet::Start (juce::WeakReference<juce::Component> requester, bool fetchProducts, bool fetchCat,
                        bool checkToken)
{
    Log ("KXInternet::Start - enter");
    // Kept for the second call, made when a sign-in succeeds: that call must ask for the same data
    // as this one did.
    fetchUserProducts = fetchProducts;
    fetchCatalog = fetchCat;
    checkAccessToken = checkToken;

    ResolveRequester (requester);

    const bool machineLevel = KXPrefs::get()->ShouldUseCommonMachineLevelArea();
    if (machineLevel)
        ReadSharedLoginInfo();

    juce::String token, username, password;
    {
        const juce::ScopedLock sl (mLock);
        loginRequest.requester = requester;

        // The queue is replaced and not extended, so actions left from an earlier start are
        // dropped. Records already filled are not touched and run on.
        actionQueue.clear();
        actionQueue.add ("getUserInfo");
        if (! machineLevel)
        {
            // An empty catalog is fetched together with the products whatever the caller asked
            // for. With items held and just fetchProducts set, the queue becomes getUserInfo,
            // getUserProducts, getCart, getNotifications.
            if ((fetchProducts && fetchCat) || catalogLink->NumItems() == 0)
                actionQueue.addArray ({ "getCatalogAndUserProductAtSameTime", "getUserStoreView" });
            else if (fetchProducts)
                actionQueue.add ("getUserProducts");
            else if (fetchCat)
                actionQueue.addArray ({ "getCatalog", "getUserStoreView" });
            actionQueue.addArray ({ "getCart", "getNotifications" });
        }
        token = mWebVars.accessToken;
        username = mWebVars.username;
    }

    if (token.isNotEmpty())
    {
        Log ("Logged in as " + OutsideText::QuoteForLog (MaskedEmail (username)));
        if (checkToken && ! accessTokenChecked)
        {
            Log ("KXInternet::VerifyAccessToken");
            const juce::ScopedLock sl (mLock);
            // The queue waits while the token is checked; Thread_Handle_TokenCheck starts it once
            // the answer lets the account through. A token that has passed once skips this step
            // until OnBadAccessToken clears the flag.
            auto& record = tokenCheckRequest;
            record.requester = lastRequester;
            record.stream.reset();
            record.state = 1;
            record.statusCode = 0;
            record.responseHeaders.clear();
            record.usePost = true;
            record.url = juce::URL (GetServerBaseAddress() + "/api/oauth/token/check").withPOSTData ("{}");
            record.headers = BearerHeaders();
        }
        else
        {
            HandleNextAction();
        }
    }
    else
    {
        // A name already in memory wins over the saved sign-in. The details are read again under
        // the lock below, because the file may just have filled them in.
        if (username.isEmpty())
            ReadSharedLoginInfo();
        {
            const juce::ScopedLock sl (mLock);
            username = mWebVars.username;
            password = mWebVars.password;
        }
        if (username.isNotEmpty() && password.isNotEmpty())
        {
            LogIn (requester, username, password);
        }
        else if (IsLive (requester) && ! signInWindowPending)
        {
            // The flag keeps repeated starts from asking for more windows while one is on its way.
            // The window itself is opened by handleAsyncUpdate, since this method also runs on the
            // worker.
            signInWindowPending = true;
            triggerAsyncUpdate();
        }
    }
    Log ("KXInternet::Start - exit");
}

juce::String KXInternet::getFormStr (const juce::String& name, const juce::String& value) const
{
    return FormPart (name, value, formBoundary);
}

juce::String KXInternet::FormPart (const juce::String& name, const juce::String& value, const juce::String& boundary)
{
    // Each part ends with the delimiter that opens the next one, so LogIn writes a delimiter of
    // its own just once, in front of the first part.
    return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--" + boundary + "\r\n";
}

void KXInternet::LogIn (juce::WeakReference<juce::Component> requester, const juce::String& email,
                        const juce::String& password)
{
    // One sign-in at a time: a second call is dropped, not queued. The flag falls when
    // Thread_Handle_Login has failed to connect or has dealt with the answer.
    if (signInInProgress)
        return;
    bSignedIn = false;

    ResolveRequester (requester);
    {
        const juce::ScopedLock sl (mLock);
        loginRequest.requester = requester;
    }

    if (IsLive (requester) && (email.isEmpty() || password.isEmpty()))
    {
        DoLoginWindow (requester, false);
        return;
    }

    Log ("Log In : " + OutsideText::QuoteForLog (MaskedEmail (email)));

    // The boundary must not occur in a value; a value that holds it gets a longer one for this form.
    juce::String boundary = formBoundary;
    // The loop ends because the boundary grows by one character each turn and must at some point
    // be longer than any of the values.
    while (email.contains (boundary) || password.contains (boundary) || clientSecret.contains (boundary)
           || clientId.contains (boundary))
        boundary << "X";
    auto formPart = [&boundary] (const juce::String& name, const juce::String& value) {
        return FormPart (name, value, boundary);
    };

    juce::String form = "\r\n\r\n--" + boundary + "\r\n";
    form << formPart ("username", email) << formPart ("password", password) << formPart ("os", "mac")
         << formPart ("grant_type", "password") << formPart ("client_secret", clientSecret)
         << formPart ("client_id", clientId) << formPart ("scope", "*");

    auto headers = signInHeaders.replace (authCodeTag, authCode);
    // The header has to name the very boundary that the form uses, or the server could not find
    // the parts.
    if (boundary != formBoundary)
        headers = headers.replace ("boundary=\"" + formBoundary + "\"", "boundary=\"" + boundary + "\"");

    // The worker takes the record on as soon as it sees state 1, so all fields are set under one
    // lock; otherwise it could send a new address with old headers.
    const juce::ScopedLock sl (mLock);
    signInInProgress = true;
    loginRequest.username = email;
    loginRequest.password = password;
    loginRequest.url = juce::URL (GetServerBaseAddress() + "/oauth/token").withPOSTData (form);
    loginRequest.usePost = true;
    loginRequest.headers = headers;
    loginRequest.responseHeaders.clear();
    loginRequest.stream.reset();
    loginRequest.state = 1;
    loginRequest.statusCode = 0;
}

// Drops the token but keeps the user name and password, so a later Start can sign in with them.
// The window is asked for just when there is a live component to show it over and no request for
// it is waiting.
void KXInternet::OnBadAccessToken (juce::WeakReference<juce::Component> requester)
{
    const juce::ScopedLock sl (mLock);
    mWebVars.accessToken = {};
    bSignedIn = false;
    accessTokenChecked = false;

    if (! IsLive (requester))
        requester = lastRequester;
    if (IsLive (requester) && ! signInWindowPending)
    {
        signInWindowPending = true;
        loginRequest.requester = requester;
        triggerAsyncUpdate();
    }
}

void KXInternet::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! signInWindowPending)
        return;

    juce::WeakReference<juce::Component> requester;
    {
        const juce::ScopedLock sl (mLock);
        requester = loginRequest.requester;
    }
    // The component that asked may have been deleted before this update ran; the last live one
    // then takes its place, and with neither alive no window opens.
    ResolveRequester (requester);
    {
        const juce::ScopedLock sl (mLock);
        loginRequest.requester = requester;
    }
    if (IsLive (requester))
        DoLoginWindow (requester, false);
    // Lowered last: while the window is being opened, a Start or a refused token on the worker
    // finds the flag still up and posts no further update.
    signInWindowPending = false;
}

void KXInternet::SetLoginWindowMaker (LoginWindowMaker maker)
{
    JUCE_ASSERT_MESSAGE_THREAD
    loginWindowMaker = maker;
}

void KXInternet::SuppressLoginWindowForTesting (bool suppress)
{
    loginWindowSuppressed = suppress;
}

void KXInternet::DoLoginWindow (juce::WeakReference<juce::Component> requester, bool evenWhenSignedIn)
{
    if (! ThreadRules::IsMessageThread())
    {
        // A sign-in started on the worker: the window opens on the message thread.
        const juce::ScopedLock sl (mLock);
        // handleAsyncUpdate then calls back with evenWhenSignedIn false, so if a sign-in has
        // succeeded by that time, no window appears.
        loginRequest.requester = requester;
        signInWindowPending = true;
        triggerAsyncUpdate();
        return;
    }

    if (IsLive (requester))
        Log ("KXInternet::DoLoginWindow");
    if (loginWindowSuppressed)
        return;
    if (loginWindow == nullptr)
    {
        // Without an editor in the process there is no window; the request stays recorded.
        if (loginWindowMaker == nullptr)
            return;
        // Made on first use and kept for later sign-ins, so closing it does not mean making a new
        // one.
        loginWindow = loginWindowMaker (*this);
    }

    // A window already on screen stays where it is and keeps its requester.
    if (loginWindow->IsShown() || (! evenWhenSignedIn && bSignedIn))
        return;

    {
        const juce::ScopedLock sl (mLock);
        loginRequest.requester = requester;
    }
    loginWindow->Show (requester.get());
}

void KXInternet::CloseLoginWindowOver (juce::Component& parent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (loginWindow != nullptr)
        loginWindow->CloseOver (parent);
}

//==============================================================================
void KXInternet::FillGetRecord (TURLRequest& record, juce::WeakReference<juce::Component> requester,
                                const juce::String& path)
{
    // The caller holds mLock for the whole fill. Dropping the old stream and status keeps the
    // answer to an earlier request from being taken for the new one. Page counters and the cart
    // type are not touched here, so callers set those themselves.
    record.requester = requester;
    record.stream.reset();
    record.state = 1;
    record.statusCode = 0;
    record.responseHeaders.clear();
    record.usePost = false;
    // Kept as written: parsing would drop the "=" of an empty parameter.
    record.url = juce::URL::createWithoutParsing (GetServerBaseAddress() + path);
    record.headers = BearerHeaders();
    record.retries = 0;
}

// Takes a single action off the queue per call and fills its record; the rest stay until the next
// call. An action whose record is still busy lapses, because its entry is already gone by then.
void KXInternet::HandleNextAction()
{
    juce::String action;
    juce::WeakReference<juce::Component> requester;
    {
        const juce::ScopedLock sl (mLock);
        if (mWebVars.accessToken.isEmpty())
        {
            requester = lastRequester;
        }
        else
        {
            if (actionQueue.isEmpty())
                return;
            Log ("Actions remaining => " + actionQueue.joinIntoString (","));
            action = actionQueue[0];
            actionQueue.remove (0);
            requester = lastRequester;
        }
    }

    // Empty here means that there is no token, since an empty queue has already returned above.
    // The queue is left as it was and a sign-in is asked for.
    if (action.isEmpty())
    {
        OnBadAccessToken (requester);
        return;
    }

    if (action == "getUserInfo")
    {
        bool started = false;
        {
            const juce::ScopedLock sl (mLock);
            // The token is tested again because the lock was free for a moment since the first
            // test.
            if (mWebVars.accessToken.isNotEmpty() && userInfoRequest.state == 0)
            {
                FillGetRecord (userInfoRequest, lastRequester, "/api/me");
                started = true;
            }
        }
        // Announced just when the record was really filled, and after the lock is released.
        if (started)
            Broadcast (CW_REFRESHING_FROM_SERVER);
    }
    else if (action == "getCatalogAndUserProductAtSameTime")
    {
        // The two fetches have a record each, so neither has to wait until the other has finished.
        UpdateCatalog (requester, {});
        GetUserProducts (requester);
    }
    else if (action == "getCatalogAndStoreViewAtSameTime")
    {
        UpdateCatalog (requester, {});
        UpdateUserStoreView (requester);
    }
    else if (action == "getCatalog")
    {
        UpdateCatalog (requester, {});
    }
    else if (action == "getUserProducts")
    {
        GetUserProducts (requester);
    }
    else if (action == "getUserStoreView")
    {
        UpdateUserStoreView (requester);
    }
    else if (action == "getCart")
    {
        RequestCart (CartRequestGet, {});
    }
    else if (action == "getNotifications")
    {
        RequestNotifications();
    }
}

void KXInternet::UpdateCatalog (juce::WeakReference<juce::Component> requester, const juce::String& productId)
{
    if (KXPrefs::get()->ShouldUseCommonMachineLevelArea())
        return;
    ResolveRequester (requester);

    const juce::ScopedLock sl (mLock);
    // A fetch that is already running is not restarted and the call has no effect; the caller gets
    // no word of it.
    if (mWebVars.accessToken.isEmpty() || catalogRequest.state != 0)
        return;

    // With an id the path asks for that one product, without one for page 1 of the whole list. The
    // id goes into the path as given.
    const auto path = productId.isNotEmpty()
                          ? "/api/products/" + productId
                          : juce::String ("/api/products?api_version=") + API_VERSION + "&server_api=2&page=1"
                                + "&ecosystem_id=" + KXPrefs::get()->mEcosystemID;
    FillGetRecord (catalogRequest, requester, path);
    // Set back to 0 because the counts of the last fetch would otherwise remain: a list that ended
    // at page 4 of 4 must not make the new one look finished.
    catalogRequest.currentPage = 0;
    catalogRequest.lastPage = 0;
}

void KXInternet::GetUserProducts (juce::WeakReference<juce::Component> requester)
{
    if (KXPrefs::get()->ShouldUseCommonMachineLevelArea())
        return;
    ResolveRequester (requester);

    // Unlike UpdateCatalog, this method answers a missing token with a request to sign in. The
    // requester is carried out of the locked block for that call.
    juce::WeakReference<juce::Component> refusedFor;
    {
        const juce::ScopedLock sl (mLock);
        if (mWebVars.accessToken.isEmpty())
        {
            refusedFor = lastRequester;
        }
        else
        {
            if (userProductsRequest.state != 0)
                return;
            FillGetRecord (userProductsRequest, requester,
                           juce::String ("/api/library?api_version=") + API_VERSION + "&server_api=2&page=1"
                               + "&ecosystem_id=" + KXPrefs::get()->mEcosystemID);
            userProductsRequest.currentPage = 0;
            userProductsRequest.lastPage = 0;
            return;
        }
    }
    OnBadAccessToken (refusedFor);
}

void KXInternet::UpdateUserStoreView (juce::WeakReference<juce::Component> requester)
{
    ResolveRequester (requester);

    juce::String address;
    {
        const juce::ScopedLock sl (mLock);
        if (mWebVars.accessToken.isEmpty() || storeViewRequest.state != 0)
            return;
        FillGetRecord (storeViewRequest, requester,
                       juce::String ("/api/me/product-prices?api_version=") + API_VERSION + "&ecosystem_id="
                           + KXPrefs::get()->mEcosystemID + "&server_api=2&page=1");
        // Copied while the lock is held, because the record may change once it is released.
        address = storeViewRequest.url.toString (true);
    }
    // On the test server, and for users whose role asks for it, the address goes to the log.
    if (DebugOutputWanted())
        Log (address);
}

void KXInternet::RequestCart (TCartRequestType type, const juce::StringArray&)
{
    if (KXPrefs::get()->ShouldUseCommonMachineLevelArea())
        return;

    const juce::ScopedLock sl (mLock);
    // A cart fetch still waiting in the queue makes another one needless. HandleNextAction removes
    // its entry before it calls here, so its own request is not refused by this test.
    if (cartRequest.state != 0 || actionQueue.contains ("getCart") || mWebVars.accessToken.isEmpty())
        return;
    FillGetRecord (cartRequest, lastRequester, "/api/cart");
    cartRequest.type = type;
}

void KXInternet::DownloadImage (const juce::String& imageId)
{
    // The id names a file in the image cache and part of an address: anything but a plain name is refused.
    if (! StoreAnswers::IsValidImageId (imageId))
    {
        Log ("KXInternet::DownloadImage -> refused image id of " + juce::String (imageId.length()) + " characters");
        return;
    }

    const juce::ScopedLock sl (mLock);
    if (mWebVars.accessToken.isEmpty())
        return;

    auto& waiting = imageRequest.waitingIds;
    // A repeated request moves an id forward and does not add it twice. It goes to second place,
    // behind the one that is next anyway: with a, b, c, d waiting, asking for d gives a, d, b, c.
    if (const int index = waiting.indexOf (imageId); index >= 0)
    {
        if (index > 0)
        {
            waiting.remove (index);
            waiting.insert (1, imageId);
        }
        return;
    }

    waiting.add (imageId);
    if (imageRequest.state != 0)
        return;

    imageRequest.requester = lastRequester;
    imageRequest.stream.reset();
    imageRequest.state = 1;
    imageRequest.statusCode = 0;
    imageRequest.responseHeaders.clear();
    imageRequest.usePost = false;
    auto& current = imageRequest.currentDownloadData;
    current.type = "image";
    // The first in line starts, which need not be the id just asked for if others were left
    // waiting. It leaves the list here, so the list holds just images not yet begun.
    current.id = waiting[0];
    waiting.remove (0);
    current.data.reset();
    current.bytesReceived = 0;
    ++imageRequest.generation;
    imageRequest.headers = BearerHeaders();
}

void KXInternet::RequestNotifications()
{
    if (KXPrefs::get()->ShouldUseCommonMachineLevelArea())
        return;

    const juce::ScopedLock sl (mLock);
    if (mWebVars.accessToken.isEmpty())
        return;
    FillGetRecord (notificationsRequest, lastRequester, "/api/notifications?has_read=false");
    notificationsRequest.errorText = {};
}

//==============================================================================
juce::File KXInternet::UserSharedLoginFile()
{
    return juce::File (GetUserFolder (false, true)).getChildFile (SHARED_FOLDER).getChildFile (SHARED_FILE);
}

juce::File KXInternet::MachineSharedLoginFile()
{
    return KXPrefs::get()->GetMachineLevelSignInFile();
}

void KXInternet::WriteSharedLoginInfo()
{
    // ReadSharedLoginInfo prefers the machine's copy, so while that exists a copy in the user's
    // folder would not be read back.
    const auto machineCopy = MachineSharedLoginFile();
    if (machineCopy.existsAsFile())
    {
        Log ("Skipping writing shared login info as a  common machine level one was found at :"
             + machineCopy.getFullPathName());
        return;
    }

    juce::String username, password;
    {
        const juce::ScopedLock sl (mLock);
        username = mWebVars.username;
        password = mWebVars.password;
    }
    // Both are needed to sign in again without the window, so half a sign-in is not stored.
    if (username.isEmpty() || password.isEmpty())
        return;

    // The musician signed in: a sign-in that cannot be kept for the next start is said once.
    FileLayer::WriteResult result;
    const auto file = UserSharedLoginFile();
    if (! SharedLoginFile::Write (file, username, password, KXPrefs::GetMachineKey(), &result))
        FileLayer::TellMusician (juce::translate ("Your sign-in"), file, result);
}

// Prefers the machine's copy to the user's and puts the result into mWebVars. It reports nothing
// to the caller, who has to look at mWebVars afterwards.
void KXInternet::ReadSharedLoginInfo()
{
    auto file = MachineSharedLoginFile();
    if (file.existsAsFile())
    {
        Log ("Found shared login info at a common machine level at :" + file.getFullPathName());
    }
    else
    {
        Log ("Reading shared login info from user area");
        file = UserSharedLoginFile();
    }

    SharedLoginFile::Contents contents;
    const auto result = SharedLoginFile::Read (file, KXPrefs::GetMachineKey(), contents);
    if (result == SharedLoginFile::ReadResult::badMarker)
        Log ("Invalid foofoo! Uhoh");
    // After a failed read the account in memory stays as it is.
    if (result != SharedLoginFile::ReadResult::ok)
        return;

    {
        const juce::ScopedLock sl (mLock);
        mWebVars.username = contents.username;
        mWebVars.password = contents.password;
        // A file without a token leaves the current one in place, while the name and password are
        // replaced in either case.
        if (contents.hasAccessToken)
            mWebVars.accessToken = contents.accessToken;
    }
    Log ("Successfully read shared login info");
}

void KXInternet::ClearSharedLoginInfo()
{
    // Removes just the copy in the user's folder; one at machine level stays.
    UserSharedLoginFile().deleteFile();
}

void KXInternet::ClearLeftoversOfSharedLoginSaves()
{
    SharedLoginFile::ClearLeftovers (UserSharedLoginFile());
}

//==============================================================================
bool KXInternet::GenericInternetCallback (void* context, int, int)
{
    // Progress hook of the worker's requests. It turns false once the thread is asked to stop,
    // which is how a request that waits for a slow server learns to give up; a null context counts
    // as a stop too.
    auto* client = static_cast<KXInternet*> (context);
    return client != nullptr && ! client->threadShouldExit();
}

// Connects and returns the stream, or null when that fails. An HTTP error status is no failure in
// itself: handlers such as Thread_Handle_Login look at the status of the stream they get.
std::unique_ptr<KXWebStream> KXInternet::MyCreateInputStream (const juce::URL& url, bool usePost,
                                                              bool (*progressCallback) (void*, int, int), void* context,
                                                              const juce::String& headers, int timeoutMs,
                                                              juce::StringPairArray* responseHeaders, int* statusCode,
                                                              int numRedirectsToFollow,
                                                              const juce::String& httpMethod) const
{
    KXWebStream::Options options;
    options.usePost = usePost;
    options.method = httpMethod;
    options.headers = KXWebStream::TerminateHeaderBlock (headers);
    // A timeout of 0 or less stands for the client's own setting; OpenRecord passes 0 for that
    // reason.
    options.timeoutMs = timeoutMs > 0 ? timeoutMs : requestTimeoutMs.load();
    options.maxRedirects = numRedirectsToFollow;
    if (progressCallback != nullptr)
        options.progress = [progressCallback, context] (int sent, int total) { return progressCallback (context, sent, total); };

    auto stream = std::make_unique<KXWebStream> (url, std::move (options));
    const bool opened = stream->Connect();
    // Both are filled before the result is tested, so NoConnection has something to log even when
    // no stream comes back.
    if (statusCode != nullptr)
        *statusCode = stream->GetStatusCode();
    if (responseHeaders != nullptr)
        *responseHeaders = stream->GetResponseHeaders();

    if (! opened)
    {
        // Just the scheme and host are logged, because the path and query can hold details of the
        // request.
        Log ("KXInternet::MyCreateInputStream -> " + url.getScheme() + "://" + url.getDomain() + " failed: "
             + stream->GetError());
        return nullptr;
    }
    return stream;
}

// Copies the request out under the lock, connects without it, and takes it again to store the
// result. A slow server therefore does not hold up a thread that wants to fill another record.
// False means that there is no stream; the state is left for the caller to set.
bool KXInternet::OpenRecord (TURLRequest& record)
{
    juce::URL url;
    juce::String headers;
    bool usePost;
    {
        const juce::ScopedLock sl (mLock);
        record.stream.reset();
        url = record.url;
        headers = record.headers;
        usePost = record.usePost;
    }

    juce::StringPairArray responseHeaders;
    int statusCode = 0;
    auto stream = MyCreateInputStream (url, usePost, &KXInternet::GenericInternetCallback, this, headers, 0,
                                       &responseHeaders, &statusCode, REDIRECTS, {});

    const juce::ScopedLock sl (mLock);
    record.statusCode = statusCode;
    record.responseHeaders = responseHeaders;
    record.stream = std::move (stream);
    return record.stream != nullptr;
}

// Moves the stream out of the record, so that its body can be read without the lock. On false the
// record is unchanged; a second call for the same answer also gives false, because the stream has
// gone.
bool KXInternet::TakeAnswer (TURLRequest& record, std::unique_ptr<KXWebStream>& stream)
{
    const juce::ScopedLock sl (mLock);
    if (record.state != 2 || record.stream == nullptr || record.statusCode == 0)
        return false;
    stream = std::move (record.stream);
    return true;
}

// Gives an empty var when the body cannot be read, is not UTF-8 or is not JSON, with a line in the
// log. Callers need no separate error path: in Thread_Handle_Login a missing property simply
// becomes an empty token.
juce::var KXInternet::ReadJSONBody (KXWebStream& stream, const juce::String& requestName, juce::String* text)
{
    juce::MemoryBlock body;
    if (! stream.ReadWholeBody (body, ServerJSON::MAX_BYTES))
    {
        Log ("KXInternet: answer to " + requestName + " unreadable: " + OutsideText::QuoteForLog (stream.GetError(), 256));
        return {};
    }

    // The answer becomes text only when it is UTF-8: JUCE's walkers step past the end of a cut character.
    if (! OutsideText::IsValidUtf8 (body.getData(), body.getSize()))
    {
        Log ("KXInternet: answer to " + requestName + " is not UTF-8 text (" + juce::String ((juce::int64) body.getSize())
             + " bytes)");
        return {};
    }
    const auto bodyText = body.toString();
    // Handed out before parsing, so the caller has the text even when it turns out not to be JSON.
    if (text != nullptr)
        *text = bodyText;
    juce::var result;
    juce::String error;
    // An empty body also fails to parse, but is not worth a line in the log.
    if (! ServerJSON::Parse (bodyText, result, error) && bodyText.isNotEmpty())
        Log ("KXInternet: answer to " + requestName + " is not JSON: " + error);
    return result;
}

//==============================================================================
void KXInternet::run()
{
    while (! threadShouldExit())
    {
        RunPass();
        // Queued images, running downloads and finished downloads go on at once; otherwise the worker idles
        // between passes.
        if (! HasQueuedWork())
            wait (IDLE_SLEEP_MS);
    }
}

// Gives each kind of request one turn. The handlers below open a request in one pass and take its
// answer in a later one, so a sign-in needs at least two passes. That also orders the messages:
// CW_LOGGING_IN goes out at the end of the first pass, before CW_RESULT_LOGGED_IN can be added.
void KXInternet::RunPass()
{
    ReleaseRetiredStreams();
    Thread_Handle_Login();
    Thread_Handle_TokenCheck();
    Thread_Handle_PrepareModules();
    ServePages (PagedFetch::catalog);
    ServePages (PagedFetch::library);
    Thread_Handle_Images();
    Thread_Handle_File_Downloads();
    Thread_Handle_UserInfo();
    Thread_Handle_CartRequest();
    Thread_Handle_Notifications();
    Thread_Handle_GetUserStoreView();
    HandOverFinishedDownloads();

    // Sent from a copy, with the list already empty, so a message added while these go out is kept
    // for the next pass.
    const auto messages = broadcastMessages;
    broadcastMessages.clear();
    for (const auto& message : messages)
        Broadcast (message);
}

bool KXInternet::HasQueuedWork() const
{
    const juce::ScopedLock sl (mLock);
    // Tested before the build preparation, because images and finished downloads do not wait for
    // it.
    if (! imageRequest.waitingIds.isEmpty() || ! finishedDownloads.isEmpty())
        return true;
    // Downloads wait while the server prepares builds, and a slot told to wait lets the worker idle until it is due.
    if (prepareRequest.state != 0)
        return false;
    if (! downloadPool.queue.isEmpty())
        return true;
    // A running slot always counts; one waiting for a retry counts after its time has passed. With
    // a retryTime of 5000 the worker may idle at 4000 and at 5000, and is busy from 5001.
    const auto now = juce::Time::currentTimeMillis();
    for (const auto* slot : downloadPool.slots)
        if (slot->state == 2 || (slot->state == 1 && slot->retryTime < now))
            return true;
    return false;
}

//==============================================================================
int KXInternet::ClaimRecord (TURLRequest& record)
{
    // Returns the state from before the claim: 0 means nothing to do, 1 that the caller must open
    // the request now, 2 that it was opened in an earlier pass. Reading and changing it under one
    // lock means that a filled record is opened once.
    const juce::ScopedLock sl (mLock);
    const int state = record.state;
    if (state == 1)
        record.state = 2;
    return state;
}

// Ends the request without another try. State 0 frees the record, so the next caller can fill it
// again. The two texts come from the caller, so that the log tells which request failed.
void KXInternet::NoConnection (TURLRequest& record, const juce::String& statusLine, const juce::String& headersLine)
{
    const juce::ScopedLock sl (mLock);
    record.state = 0;
    AddMessage (CW_RESULT_NO_INTERNET);
    Log (statusLine + juce::String (record.statusCode));
    Log (headersLine + LoggableHeaderValues (record.responseHeaders, ", "));
}

// Opens the sign-in request in one pass and judges its answer in a later one. Success stores the
// account, brings the catalog into line with it and calls Start again; any other outcome forgets
// the saved sign-in.
void KXInternet::Thread_Handle_Login()
{
    const int state = ClaimRecord (loginRequest);
    if (state == 0)
        return;

    if (state == 1)
    {
        const bool opened = OpenRecord (loginRequest);
        const juce::ScopedLock sl (mLock);
        if (opened)
        {
            AddMessage (CW_LOGGING_IN);
            return;
        }
        // Without this, LogIn would turn away every later attempt after a single lost connection.
        signInInProgress = false;
        NoConnection (loginRequest, "Login err status code: ", "Login Check err response headers: ");
        return;
    }

    std::unique_ptr<KXWebStream> stream;
    if (! TakeAnswer (loginRequest, stream))
        return;

    const int status = stream->GetStatusCode();
    Log ("Login Status Code = " + juce::String (status));
    // The body is read before the lock is taken, so the message thread never waits for the network.
    const auto answer = status == 200 ? ReadJSONBody (*stream, "login") : juce::var();

    const juce::ScopedLock sl (mLock);
    if (status == 200)
    {
        // Status 200 alone is not enough: with no access_token in the body the token is empty, and
        // bSignedIn keeps the false that LogIn gave it, which leads to the failure branch.
        mWebVars.accessToken = answer.getProperty ("access_token", {}).toString();
        if (mWebVars.accessToken.isNotEmpty())
        {
            // Taken from the request, so the account holds the details that the server accepted
            // and not something typed since.
            mWebVars.username = loginRequest.username;
            mWebVars.password = loginRequest.password;
            mLastSignedInUser = mWebVars.username;
            bSignedIn = true;
            accessTokenChecked = true;
            signInWindowPending = false;
            WriteSharedLoginInfo();
        }
    }

    if (bSignedIn)
    {
        const auto catalogEmail = catalogLink->GetCatalogEmail();
        // The catalog belongs to one account. If it has no owner yet, or another one, its
        // "plugins" products and the downloads go before the new name is set; signing in again as
        // the same user keeps them.
        if (catalogEmail.isEmpty() || catalogEmail != mWebVars.username)
        {
            Log ("New Login - cleared catalog of plugins");
            catalogLink->ClearProductsOfType ("plugins");
            CancelDownloads();
            catalogLink->SetCatalogEmail (mWebVars.username);
            mWebVars.lastCatalogCheck = juce::Time();
        }
        AddMessage (CW_RESULT_LOGGED_IN);
        Log ("Logged in: User " + OutsideText::QuoteForLog (MaskedEmail (mWebVars.username)) + " logged in!");
        // The token is fresh, so no check is asked for. Start finds it in mWebVars and goes
        // straight to the first action; the lock is already held here and is simply entered again.
        Start (loginRequest.requester, fetchUserProducts, fetchCatalog, false);
    }
    else
    {
        // Any status other than 200 leads here too. The user's saved copy is deleted so that a
        // later start does not read the refused details back.
        ClearSharedLoginInfo();
        Log ("FAIL Login for User " + OutsideText::QuoteForLog (MaskedEmail (loginRequest.username)) + " due to : "
             + LoggableHeaderValues (stream->GetResponseHeaders(), ". "));
        AddMessage (CW_RESULT_LOGIN_FAILED);
    }
    // Freed at the very end and still under the lock, so no new sign-in can fill the record while
    // its fields are in use above.
    loginRequest.state = 0;
    signInInProgress = false;
}

// Asks the server whether the stored token still holds. Status 200 confirms it, 401 refuses it,
// and any other status is taken for a server without this check, so the account counts as signed
// in.
void KXInternet::Thread_Handle_TokenCheck()
{
    const int state = ClaimRecord (tokenCheckRequest);
    if (state == 0)
        return;

    if (state == 1)
    {
        const bool opened = OpenRecord (tokenCheckRequest);
        const juce::ScopedLock sl (mLock);
        if (opened)
        {
            AddMessage (CW_CHECKING_LOGIN);
            return;
        }
        // accessTokenChecked stays false and the queue stays as it is, so the next Start makes the
        // check again.
        NoConnection (tokenCheckRequest, "Token Check err status code: ", "Token Check err response headers: ");
        return;
    }

    std::unique_ptr<KXWebStream> stream;
    if (! TakeAnswer (tokenCheckRequest, stream))
        return;

    const int status = stream->GetStatusCode();
    Log ("Check Token Status Code = " + juce::String (status));

    const juce::ScopedLock sl (mLock);
    // The record is free from here on; the rest works with the status and the stream, both already
    // taken out of it.
    tokenCheckRequest.state = 0;
    if (status == 200)
    {
        bSignedIn = true;
        accessTokenChecked = true;
        // The check confirms the account in memory, so the catalog is marked as belonging to it,
        // without clearing its products as a new sign-in may do.
        catalogLink->SetCatalogEmail (mWebVars.username);
        AddMessage (CW_RESULT_LOGGED_IN);
        WriteSharedLoginInfo();
        Log ("Verified login for : User " + OutsideText::QuoteForLog (MaskedEmail (mWebVars.username)) + " logged in!");
        // Resumes the queue that Start built and left waiting for this answer.
        HandleNextAction();
    }
    else if (status == 401)
    {
        Log ("FAIL to verify Login for User " + OutsideText::QuoteForLog (MaskedEmail (mWebVars.username)) + " due to : "
             + LoggableHeaderValues (stream->GetResponseHeaders(), ". "));
        AddMessage (CW_RESULT_LOGIN_FAILED);
        // A refused token ends the account's hold on this client: downloads stop, its products
        // leave the catalog, and the catalog loses its owner. With no owner set, the next sign-in
        // counts as a new one in Thread_Handle_Login.
        CancelDownloads();
        catalogLink->ClearProductsOfType ("plugins");
        catalogLink->SetCatalogEmail ({});
        OnBadAccessToken (tokenCheckRequest.requester);
        ClearSharedLoginInfo();
    }
    else
    {
        // A 404 or a 500 ends up here. The token stays in use, and a request it does not fit will
        // be turned down by the server.
        bSignedIn = true;
        accessTokenChecked = true;
        Log ("Going to next action...b/c we are on an old server.");
        HandleNextAction();
    }
}

// Asks the server to prepare builds before they are downloaded. While the record's state is not 0,
// HasQueuedWork does not count the waiting downloads as work, so the worker idles between passes
// until the server has answered.
void KXInternet::Thread_Handle_PrepareModules()
{
    int state;
    juce::String address;
    {
        const juce::ScopedLock sl (mLock);
        state = prepareRequest.state;
        address = prepareRequest.url.toString (true);
    }
    if (state == 0)
        return;

    if (state == 1)
    {
        Log ("Prepare Modules For Download => " + address);
        const bool opened = OpenRecord (prepareRequest);
        const juce::ScopedLock sl (mLock);
        if (opened)
        {
            // ClaimRecord is not used here: the state stays 1 while the connection is made and
            // moves on just when it has succeeded.
            prepareRequest.state = 2;
            AddMessage (CM_PREPARING_MODULES);
        }
        else
        {
            // A lost connection leaves the waiting downloads in place, unlike an answer with a bad
            // status, which cancels them below.
            prepareRequest.state = 0;
            Log ("Bad request for Thread_Handle_PrepareModules() -> Possibly bad access token or no internet");
        }
        return;
    }

    std::unique_ptr<KXWebStream> stream;
    if (! TakeAnswer (prepareRequest, stream))
        return;

    const int status = stream->GetStatusCode();
    Log ("Prepare Modules Status Code = " + juce::String (status));
    if (status == 200)
    {
        juce::MemoryBlock body;
        // The body is read just for the log and nothing in it decides what happens next. It
        // becomes text after the UTF-8 test alone, and is cut to a fixed length.
        stream->ReadWholeBody (body, ServerJSON::MAX_BYTES);
        if (OutsideText::IsValidUtf8 (body.getData(), body.getSize()))
            Log (OutsideText::QuoteForLog (body.toString(), MAX_LOGGED_ANSWER_CHARS));
    }

    const juce::ScopedLock sl (mLock);
    if (status != 200)
    {
        Log ("Bad result for prepare.  We are cancelling all pending downloads.");
        // Without a successful preparation the builds cannot be counted on, so the waiting
        // downloads are given up and not tried one by one.
        CancelDownloads();
    }
    AddMessage (CW_DONE_DOING_SOMETHING);
    // A refused token also asks for a new sign-in, after the downloads have been cancelled.
    if (status == 401)
        OnBadAccessToken (prepareRequest.requester);
    // Lifts the hold: from the next look at HasQueuedWork, queued downloads count as work again.
    prepareRequest.state = 0;
}
