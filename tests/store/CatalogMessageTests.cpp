/*
 * Checks how the catalog turns the store client's status messages into announcements of its own. A
 * test leaves JSON pages and their paging in the client under its lock, hands the catalog a
 * message, and compares the strings the recorder collected, in order, with the expected ones. The
 * fixture keeps one current client for the helpers and the tests. Replacing it means detaching the
 * recorder first, then fetching the new client, preparing its folders and attaching the recorder
 * again. Later tests follow the same route as far as the download queue and the client's own
 * broadcasters.
 */
#include "CatalogFixture.h"

#include "core/base/MessageConstants.h"
#include "online/KXInternet.h"
#include "store/Catalog.h"
#include "prefs/KXPrefs.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// JUCE delivers action messages asynchronously, so this one is sent after the message under test.
// Once it arrives, whatever was announced before it has arrived too, which also makes "nothing was
// announced" a testable result.
const juce::String SENTINEL ("test_sentinel");

/** Records what the catalog announces, on the message thread. */
struct Recorder : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** The store client's catalog, fed with pages as the worker leaves them. */
class CatalogMessages : public CatalogHome
{
protected:
    void SetUp() override
    {
        CatalogHome::SetUp();
        NewClient();
    }

    void TearDown() override
    {
        // The broadcaster holds a plain pointer to the recorder, so it is detached while both
        // still exist.
        client->mCatalog.removeActionListener (&recorder);
        CatalogHome::TearDown();
    }

    /** Replaces the store client, as when the last instance closes and a new one opens. */
    void NewClient()
    {
        // The first call comes from SetUp() with no client yet, so there is nothing to detach or
        // release.
        if (client != nullptr)
        {
            client->mCatalog.removeActionListener (&recorder);
            // The added instance is released at once, which plays the last instance closing. The
            // old pointer must not be used after this, hence the fresh get() below.
            KXInternet::AddInstance();
            KXInternet::ReleaseInstance();
        }
        client = KXInternet::get();
        client->mCatalog.PrepareFolders();
        client->mCatalog.addActionListener (&recorder);
    }

    Catalog& Client() { return client->mCatalog; }

    /** The ids in the download slots, in slot order, then those waiting in the queue. */
    juce::StringArray QueuedDownloads() const
    {
        // Slots and queue are read under one lock, so a download moving from the queue to a slot
        // is neither missed nor listed twice.
        const juce::ScopedLock sl (client->mLock);
        juce::StringArray ids;
        for (const auto* slot : client->downloadPool.slots)
            if (slot->state != 0)
                ids.add (slot->currentDownloadData.id);
        for (const auto& item : client->downloadPool.queue)
            ids.add (item.productID);
        return ids;
    }

    /** Leaves pages in the client as the worker does after an answer: appended, with the record's paging. */
    void Receive (Catalog::TCatalogUpdateMode mode, std::vector<const char*> pages, int currentPage, int lastPage,
                  int state = 0)
    {
        // Pages and paging change under one lock, so whoever takes it never sees new pages beside
        // the paging of an earlier answer.
        const juce::ScopedLock sl (client->mLock);
        // A mode other than the two named here falls through to the store view's list and record.
        // The price view test relies on that.
        auto& list = mode == Catalog::ModeCatalog ? client->catalogPages
                     : mode == Catalog::ModeUserProducts ? client->userProductsPages : client->storeViewPages;
        auto& request = mode == Catalog::ModeCatalog ? client->catalogRequest
                        : mode == Catalog::ModeUserProducts ? client->userProductsRequest : client->storeViewRequest;
        for (auto* json : pages)
            list.add (Page (json));
        // The cases below use 0 for an idle request and 2 for one with a page still on its way.
        request.state = state;
        request.currentPage = currentPage;
        request.lastPage = lastPage;
    }

    /** Hands `message` to the catalog and returns what it announced in answer. */
    juce::StringArray Handle (const juce::String& message)
    {
        recorder.messages.clear();
        // The direct call handles the message on this thread, so its announcements are posted
        // before the sentinel.
        Client().actionListenerCallback (message);
        Client().sendActionMessage (SENTINEL);
        // If the sentinel does not arrive in time the test fails here but still goes on with
        // whatever was collected.
        EXPECT_TRUE (PumpMessagesUntil ([this] { return recorder.messages.contains (SENTINEL); }));
        recorder.messages.removeString (SENTINEL);
        return recorder.messages;
    }

    KXInternet* client = nullptr;
    Recorder recorder;
};
} // namespace

//==============================================================================
TEST_F (CatalogMessages, ThePagesOfAFetchAreAnnouncedAndValidatedOnceFinished)
{
    // Product 99 is on none of the pages, so it shows when validation runs: it stays while pages
    // are outstanding and is dropped with the last one.
    auto stale = Item ("99", "Stale");
    Client().UpdateItem (stale, false);

    Receive (Catalog::ModeCatalog, { R"({"data":[{"id":"1"}]})" }, 1, 3, 2);
    EXPECT_EQ (Handle (CW_CATALOG_SUCCESS), juce::StringArray ({ CATALOG_RECEIVED }));
    Receive (Catalog::ModeCatalog, { R"({"data":[{"id":"2"}]})" }, 2, 3, 2);
    EXPECT_EQ (Handle (CW_CATALOG_SUCCESS), juce::StringArray ({ CATALOG_RECEIVED }));
    EXPECT_EQ (Get (Client(), "99").name, "Stale") << "no validation before the last page";

    // Page 3 of 3 with an idle request ends the fetch. Products 1 and 2 came with earlier messages
    // and must survive, so validation has to count the pages of the whole fetch and not just this
    // one.
    Receive (Catalog::ModeCatalog, { R"({"data":[{"id":"3"}]})" }, 3, 3);
    EXPECT_EQ (Handle (CW_CATALOG_SUCCESS), juce::StringArray ({ FULL_CATALOG_RECEIVED }));
    EXPECT_EQ (Summary (Client()), "1: 2: 3:");
    EXPECT_TRUE (Client().bCatalogReceived);
}

TEST_F (CatalogMessages, PagesWaitingTogetherAreMergedInArrivalOrder)
{
    struct Case
    {
        const char* name;
        int state, currentPage, lastPage;
        juce::StringArray expected;
        const char* catalog;
    };
    // A fetch is finished when the request is idle and the current page has reached the last. The
    // second case fails the first condition and the third case, at page 1 of 3, fails the second,
    // so both keep product 99.
    const Case cases[] = {
        { "finished: the second validates", 0, 2, 2, { FULL_CATALOG_RECEIVED }, "5:Second" },
        { "a page still on its way", 2, 2, 3, { CATALOG_RECEIVED }, "5:Second 99:Stale" },
        { "idle but short of the last page", 0, 1, 3, { CATALOG_RECEIVED }, "5:Second 99:Stale" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Client().Clear();
        auto stale = Item ("99", "Stale");
        Client().UpdateItem (stale, false);

        // Both pages carry product 5, so the name left over tells which page was merged last.
        Receive (Catalog::ModeCatalog, { R"({"data":[{"id":"5","name":"First"}]})", R"({"data":[{"id":"5","name":"Second"}]})" },
                 c.currentPage, c.lastPage, c.state);
        log.Clear();
        EXPECT_EQ (Handle (CW_CATALOG_SUCCESS), c.expected);
        EXPECT_EQ (Summary (Client()), c.catalog);
        EXPECT_EQ (log.Count ("actionListenerCallback CW_CATALOG_SUCCESS: parsing 2 json data dumps"), 1);
        // Each page is merged in a batch of its own. In a finished fetch the first runs without
        // validation and the second with it, giving one such line; otherwise both run without it,
        // giving two.
        EXPECT_EQ (log.Count ("Update Catalog - update mode=Catalog Count in this batch = 1 Do validation = false"),
                   c.expected[0] == FULL_CATALOG_RECEIVED ? 1 : 2);
    }
}

TEST_F (CatalogMessages, NothingWaitingSendsNothing)
{
    log.Clear();
    EXPECT_TRUE (Handle (CW_CATALOG_SUCCESS).isEmpty());
    EXPECT_EQ (log.Count ("actionListenerCallback CW_CATALOG_SUCCESS: parsing 0 json data dumps"), 1);
    EXPECT_TRUE (Handle (CW_USER_STORE_VIEW_SUCCESS).isEmpty());
    EXPECT_TRUE (Handle (CW_USER_PRODUCTS_SUCCESS).isEmpty());
    // The store view's handler writes no line of this kind, unlike the other two, which log even a
    // count of 0.
    EXPECT_EQ (log.IndexOfPrefix ("actionListenerCallback CW_USER_STORE_VIEW_SUCCESS"), -1);
    EXPECT_EQ (log.Count ("actionListenerCallback CW_USER_PRODUCTS_SUCCESS: parsing 0 json data dumps"), 1);
    EXPECT_TRUE (Handle ("catalog_getInfo_fail").isEmpty());
}

TEST_F (CatalogMessages, PriceViewAndSingleProductAnswers)
{
    Receive (Catalog::ModeUserPriceView, { R"({"data":[{"id":"1"}]})" }, 1, 2, 2);
    EXPECT_EQ (Handle (CW_USER_STORE_VIEW_SUCCESS), juce::StringArray ({ USER_VIEW_RECEIVED }));
    Receive (Catalog::ModeUserPriceView, { R"({"timestamp":"t2","data":[{"id":"2"}]})" }, 2, 2);
    EXPECT_EQ (Handle (CW_USER_STORE_VIEW_SUCCESS), juce::StringArray ({ FULL_USER_VIEW_RECEIVED }));
    EXPECT_EQ (Client().catalog_update_date, "t2");

    // The catalog fetched in full, then one product asked for on its own: it finishes no fetch and drops nothing.
    Receive (Catalog::ModeCatalog, { R"({"data":[{"id":"1"},{"id":"2"}]})" }, 0, 0);
    EXPECT_EQ (Handle (CW_CATALOG_SUCCESS), juce::StringArray ({ FULL_CATALOG_RECEIVED }));
    // Reset by hand, so that the single product's answer would be caught setting it again.
    Client().bCatalogReceived = false;
    // Here "data" is one object and not an array. The paging is 0 of 0 as in the full fetch above,
    // so the shape of the answer is what keeps it from validating and dropping products 1 and 2.
    Receive (Catalog::ModeCatalog, { R"({"data":{"id":"7430","name":"Bundle"}})" }, 0, 0);
    EXPECT_EQ (Handle (CW_CATALOG_SUCCESS), juce::StringArray ({ CATALOG_RECEIVED }));
    EXPECT_EQ (Summary (Client()), "1: 2: 7430:Bundle");
    EXPECT_FALSE (Client().bCatalogReceived);
}

TEST_F (CatalogMessages, CatalogAndLibraryAreAnnouncedWhenTheLibraryCameFirst)
{
    KXPrefs::get()->mSettings.UpdateMode = 2;
    Receive (Catalog::ModeUserProducts, { R"({"data":[{"id":"1"}]})" }, 1, 1);
    EXPECT_EQ (Handle (CW_USER_PRODUCTS_SUCCESS), juce::StringArray ({ FULL_USER_CATALOG_RECEIVED }));
    // With the library already complete, the catalog's last page brings two announcements, the
    // catalog's own first.
    Receive (Catalog::ModeCatalog, { R"({"data":[{"id":"1"}]})" }, 1, 1);
    EXPECT_EQ (Handle (CW_CATALOG_SUCCESS), juce::StringArray (FULL_CATALOG_RECEIVED, CATALOG_AND_LIBRARY_RECEIVED));

    // The library's last page announces nothing before it is the last.
    Receive (Catalog::ModeUserProducts, { R"({"data":[{"id":"1"}]})" }, 1, 2, 2);
    EXPECT_TRUE (Handle (CW_USER_PRODUCTS_SUCCESS).isEmpty());
}

TEST_F (CatalogMessages, TheLibrarysLastPageStartsTheDownloadsTheUpdateModeAsks)
{
    // 20: an installed pack one build behind; 30: a pack whose files are gone; 7426: the module, installed one build
    // behind; 40: software, never downloaded here.
    const auto packFolder = ProductFolder().getChildFile ("Factory Presets").getChildFile ("Pack 20");
    // The folder of pack 20 is created and that of pack 30 is not, which is what makes the files
    // of 30 count as gone.
    ASSERT_TRUE (packFolder.createDirectory().wasOk());

    struct Case
    {
        int updateMode;
        bool moduleFileThere;
        juce::StringArray queued;
        bool updatesFound;
    };
    // Mode 0 queues all three outdated or missing products. Mode 1 queues just the pack with
    // missing files and reports the rest through bUpdatesFound. Mode 2 queues nothing while the
    // module file exists, but without that file it queues the same three as mode 0. Product 40 is
    // queued in no case.
    const Case cases[] = {
        { 0, true, { "20", "30", "7426" }, false },
        { 1, true, { "30" }, true },
        { 2, true, {}, false },
        { 2, false, { "20", "30", "7426" }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("update mode " + juce::String (c.updateMode) + (c.moduleFileThere ? "" : ", no module file"));
        NewClient(); // with an empty download queue
        KXPrefs::get()->mSettings.UpdateMode = c.updateMode;
        // Signed in, with the worker held as while the server prepares builds: the queue is only looked at.
        client->bSignedIn = true;
        {
            const juce::ScopedLock sl (client->mLock);
            client->prepareRequest.state = 2;
        }

        auto pack = Item ("20", "Pack 20", "presets");
        pack.revisionNumber = 1;
        pack.filePath = packFolder.getFullPathName();
        Client().UpdateItem (pack, false);
        auto gone = Item ("30", "Pack 30", "presets");
        // The revision equals the compatible build of 2 sent below, so the missing folder alone is
        // the reason to download this pack.
        gone.revisionNumber = 2;
        gone.filePath = ProductFolder().getChildFile ("Factory Presets").getChildFile ("Pack 30").getFullPathName();
        Client().UpdateItem (gone, false);
        auto module = Item (MODULE_ID, "Module", "plugins");
        module.revisionNumber = 4;
        Client().UpdateItem (module, false);

        // The path can stay the same from one round to the next, so the file is written or deleted
        // every time.
        const juce::File moduleFile (Client().GetPluginFilePath());
        ASSERT_TRUE (c.moduleFileThere ? moduleFile.replaceWithText ("module") : moduleFile.deleteFile());

        Receive (Catalog::ModeUserProducts,
                 { R"({"data":[{"id":"20","compatible_build":2},{"id":"30","compatible_build":2},
                               {"id":"7426","type":"plugins","compatible_build":5},
                               {"id":"40","type":"software","compatible_build":9}]})" },
                 1, 1);
        EXPECT_EQ (Handle (CW_USER_PRODUCTS_SUCCESS), juce::StringArray ({ FULL_USER_CATALOG_RECEIVED }));
        EXPECT_EQ (QueuedDownloads(), c.queued);
        EXPECT_EQ (Client().bUpdatesFound, c.updatesFound);
    }
}

TEST_F (CatalogMessages, FinishedDownloadsArePassedOnAndTheCatalogHearsTheClient)
{
    // The recorder listens to the catalog and not to this broadcaster, so the message can reach it
    // only if the catalog passes it on.
    client->mResultBroadcaster.sendActionMessage (juce::String (CM_PRODUCT_DOWNLOADED) + "123");
    EXPECT_TRUE (PumpMessagesUntil ([this] { return recorder.messages.contains ("downloaded_file_123"); }));

    Receive (Catalog::ModeCatalog, { R"({"data":[{"id":"1"}]})" }, 0, 0);
    // Handle() calls the catalog directly. This goes through the client's broadcaster instead and
    // so shows that the catalog is registered there.
    client->mStatusBroadcaster.sendActionMessage (CW_CATALOG_SUCCESS);
    EXPECT_TRUE (PumpMessagesUntil ([this] { return recorder.messages.contains (FULL_CATALOG_RECEIVED); }));
    EXPECT_EQ (Summary (Client()), "1:");
}
