#include "StoreClientFixture.h"

#include "core/base/UtilityFunctions.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

namespace
{
/** Answers nothing, so records stay in progress and a test can look at what the starters did. */
void StallEverything (StandInStore& store)
{
    // Returning true tells the store that the script has dealt with the request, so no default
    // answer is sent.
    store.SetScript ([] (const StandInStore::Request&, StandInStore::Answer& answer) {
        answer.stall = true;
        return true;
    });
}
} // namespace

using ActionQueue = StoreClientFixture;

TEST_F (ActionQueue, WithoutTokenTheQueueWaitsAndTheSignInWindowIsAskedForOnce)
{
    {
        const juce::ScopedLock sl (client->mLock);
        client->actionQueue = { "getUserInfo", "getCart" };
        client->lastRequester = &requester;
    }
    auto& log = CaptureLog();
    client->HandleNextAction();
    // The second call meets the same queue, still without a token, and must not ask for another
    // window.
    client->HandleNextAction();
    EXPECT_TRUE (PumpMessagesUntil ([&log] { return log.IndexOf ("KXInternet::DoLoginWindow") >= 0; }));
    // A check that no second window is asked for: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (100);
    EXPECT_EQ (log.Count ("KXInternet::DoLoginWindow"), 1);
    const juce::ScopedLock sl (client->mLock);
    EXPECT_EQ (client->actionQueue, juce::StringArray ({ "getUserInfo", "getCart" }));
    // -1 means that no such line was logged: no action was taken off the queue.
    EXPECT_EQ (log.IndexOfPrefix ("Actions remaining"), -1);
}

TEST_F (ActionQueue, StartFillsTheQueueByItsFlags)
{
    StallEverything (store);
    const struct
    {
        // An empty catalog counts like both flags: the second row has them false and still expects
        // the first row's queue. The price view is queued along with the catalog, so the row that
        // asks for products alone lacks "getUserStoreView".
        bool products, catalog, emptyCatalog;
        juce::StringArray queue;
    } cases[] = {
        { true, true, false, { "getCatalogAndUserProductAtSameTime", "getUserStoreView", "getCart", "getNotifications" } },
        { false, false, true, { "getCatalogAndUserProductAtSameTime", "getUserStoreView", "getCart", "getNotifications" } },
        { true, false, false, { "getUserProducts", "getCart", "getNotifications" } },
        { false, true, false, { "getCatalog", "getUserStoreView", "getCart", "getNotifications" } },
        { false, false, false, { "getCart", "getNotifications" } },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.queue.joinIntoString (","));
        // The client is shared by the rows, so a product left by the row before would spoil the
        // row that needs an empty catalog.
        client->mCatalog.Clear();
        if (! row.emptyCatalog)
        {
            TCatItem item;
            item.productID = "42";
            client->mCatalog.UpdateItem (item, false);
        }
        // No credentials at all: the queue is filled and waits.
        StoreCredentials ({}, {}, {});
        client->Start (nullptr, row.products, row.catalog, true);
        juce::StringArray expected ("getUserInfo");
        expected.addArray (row.queue);
        const juce::ScopedLock sl (client->mLock);
        // Equality also shows that Start replaces the queue: entries kept from the previous row
        // would make it longer.
        EXPECT_EQ (client->actionQueue, expected);
    }

    // With the machine-level copy of the shared file only the user information is fetched.
    ASSERT_TRUE (MachineSharedFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (MachineSharedFile().replaceWithText ("x"));
    // Both flags are set, as in the first row, so the shorter queue can be put down to the file.
    client->Start (nullptr, true, true, true);
    const juce::ScopedLock sl (client->mLock);
    EXPECT_EQ (client->actionQueue, juce::StringArray ("getUserInfo"));
}

TEST_F (ActionQueue, StartersBuildTheirAddressesOnTheServerInUse)
{
    StoreCredentials (store.email, {}, store.token);
    client->bUseTestServer = true;

    // The id travels as text: "042" keeps its leading zero in the address, which a conversion to a
    // number would lose.
    client->UpdateCatalog (&requester, "042");
    // Waiting after each starter fixes the order of arrival, on which the indices 0 to 2 below
    // depend.
    ASSERT_TRUE (store.WaitForRequests (1));
    client->GetUserProducts (&requester);
    ASSERT_TRUE (store.WaitForRequests (2));
    client->UpdateUserStoreView (&requester);
    ASSERT_TRUE (store.WaitForRequests (3));

    const auto requests = store.Requests();
    EXPECT_EQ (requests[0].target, "/staging/api/products/042");
    EXPECT_EQ (requests[1].target, "/staging/api/library?api_version=8&server_api=2&page=1&ecosystem_id=49");
    EXPECT_EQ (requests[2].target, "/staging/api/me/product-prices?api_version=8&ecosystem_id=49&server_api=2&page=1");
    for (const auto& request : requests)
        EXPECT_EQ (request.headers["Authorization"], "Bearer " + store.token);

    // A busy record takes no second request. The record is free again only once the worker has taken the answer
    // to the first catalog request (a 404 for the unknown product); the server seeing later requests does not say so,
    // as the worker may open several records in one pass before it reads any answer.
    ASSERT_TRUE (PumpMessagesUntil ([this] {
        const juce::ScopedLock sl (client->mLock);
        return client->catalogRequest.state == 0;
    }));
    // Set after the record is free, so that the next catalog request stays open and keeps the
    // record busy for the second call.
    StallEverything (store);
    client->UpdateCatalog (&requester, {});
    ASSERT_TRUE (store.WaitForRequests (4));
    // An empty id asks for the whole product list, with paging parameters, where an id gives the
    // address of one product without a query.
    EXPECT_EQ (store.Requests()[3].target, "/staging/api/products?api_version=8&server_api=2&page=1&ecosystem_id=49");
    client->UpdateCatalog (&requester, {});
    // A check that nothing is sent: the fixed wait is the time allowed for a wrong request.
    PumpMessagesFor (150);
    EXPECT_EQ (store.Requests().size(), 4u);
}

TEST_F (ActionQueue, ThePriceViewAddressIsLoggedOnlyForTheRolesThatAskForIt)
{
    StoreCredentials (store.email, {}, store.token);
    const auto address = store.BaseAddress() + "/api/me/product-prices?api_version=8&ecosystem_id=49&server_api=2&page=1";
    struct Case
    {
        const char* name;
        juce::StringArray roles;
        bool logged;
    };
    const Case cases[] = {
        { "no role", {}, false },
        { "customer", { "customer" }, false },
        { "admin", { "customer", "admin" }, true },
        { "logs", { "logs" }, true },
        { "roles compare with case", { "Admin", "LOGS" }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& log = CaptureLog();
        {
            const juce::ScopedLock sl (client->mLock);
            client->userInfo.roles = c.roles;
        }
        // The store's count runs on across the rows, so each row waits for one request more than
        // there were before it.
        const auto before = store.Requests().size();
        client->UpdateUserStoreView (&requester);
        ASSERT_TRUE (store.WaitForRequests (before + 1));
        EXPECT_EQ (log.IndexOf (address) >= 0, c.logged);
        // The next row needs a free record; if this one were still busy, its starter would send
        // nothing and the wait for a request would fail.
        ASSERT_TRUE (PumpMessagesUntil ([this] {
            const juce::ScopedLock sl (client->mLock);
            return client->storeViewRequest.state == 0;
        }));
    }
}

TEST (StoreClient, CleanComputerNameDropsAOneCharacterNumberingSuffix)
{
    struct Case
    {
        const char* name;
        const char* clean;
    };
    // A single digit in brackets goes, with or without a space before it, while two digits stay.
    // "a(1)" keeps its suffix although it has one digit, as the name is too short, and outer
    // spaces do not change that: " a(1) " becomes "a(1)".
    const Case cases[] = {
        { "abc (2)", "abc" },  { "abc(2)", "abc" },       { "  studio  ", "studio" },
        { "abc (12)", "abc (12)" }, { "a(1)", "a(1)" },   { " a(1) ", "a(1)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CleanComputerName (c.name), c.clean) << c.name;
    // Ties the client's function to the one tested above, using the real name of the machine.
    EXPECT_EQ (KXInternet::GetCleanComputerName(), CleanComputerName (juce::SystemStats::getComputerName()));
}

TEST_F (ActionQueue, MachineLevelAreaKeepsCatalogLibraryAndCartRequestsOff)
{
    StallEverything (store);
    StoreCredentials (store.email, {}, store.token);
    ASSERT_TRUE (MachineSharedFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (MachineSharedFile().replaceWithText ("x"));

    client->UpdateCatalog (&requester, {});
    client->GetUserProducts (&requester);
    client->RequestCart (KXInternet::CartRequestGet, {});
    // The one starter here that may still send; its request arriving shows that the credentials
    // and the worker are in order, so the silence of the other three is due to the file.
    client->UpdateUserStoreView (&requester);
    ASSERT_TRUE (store.WaitForRequests (1));
    // A check that no second request follows: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (150);
    EXPECT_EQ (store.Paths(), juce::StringArray ({ "/api/me/product-prices" }));
}

TEST_F (ActionQueue, ImageIdsQueueBehindTheOneBeingFetched)
{
    StoreCredentials (store.email, {}, store.token);
    // With nothing in progress the id goes straight into the current download and skips the
    // waiting list.
    client->DownloadImage ("a");
    {
        const juce::ScopedLock sl (client->mLock);
        EXPECT_EQ (client->imageRequest.currentDownloadData.id, "a");
        EXPECT_TRUE (client->imageRequest.waitingIds.isEmpty());
    }
    for (auto* id : { "b", "c", "d", "d", "b" })
        client->DownloadImage (id);
    {
        const juce::ScopedLock sl (client->mLock);
        // The newest id goes to the front, and a repeated one moves there without being doubled:
        // b, then c b, then d c b, unchanged by the second d, and b d c after the last b.
        EXPECT_EQ (client->imageRequest.waitingIds, juce::StringArray ({ "b", "d", "c" }));
    }

    StoreCredentials (store.email, {}, {});
    client->DownloadImage ("e");
    const juce::ScopedLock sl (client->mLock);
    EXPECT_FALSE (client->imageRequest.waitingIds.contains ("e")) << "no token, no image";
}

TEST_F (ActionQueue, RequesterRuleKeepsTheLastLiveRequester)
{
    auto other = std::make_unique<juce::Component>();
    juce::WeakReference<juce::Component> live (other.get());
    client->ResolveRequester (live);
    EXPECT_EQ (client->lastRequester.get(), other.get());

    // Made while the component exists and emptied by the reset below, unlike `empty`, which never
    // referred to anything; both must be treated alike.
    juce::WeakReference<juce::Component> dead (other.get());
    other.reset();
    juce::WeakReference<juce::Component> empty;
    client->lastRequester = &requester;
    client->ResolveRequester (dead);
    client->ResolveRequester (empty);
    // ResolveRequester writes through its argument: a reference without a component comes back
    // pointing to the last requester.
    EXPECT_EQ (dead.get(), &requester);
    EXPECT_EQ (empty.get(), &requester);
    EXPECT_EQ (client->lastRequester.get(), &requester);
}
