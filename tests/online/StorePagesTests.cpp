#include "StoreClientFixture.h"
#include "StoreTestData.h"

#include "editor/AboutBox.h"
#include "online/StoreAnswers.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <limits>
#include <memory>

namespace
{
/** A page of products with the given ids and paging. */
juce::String ProductPage (const juce::StringArray& ids, int page, int lastPage)
{
    // The ids go into the JSON unescaped, so they must hold no quotes or backslashes. For example,
    // id 7 on page 2 of 3 gives {"data": [{"id": "7"}], "meta": {"current_page": 2, "last_page":
    // 3}}.
    juce::StringArray products;
    for (const auto& id : ids)
        products.add ("{\"id\": \"" + id + "\"}");
    return "{\"data\": [" + products.joinIntoString (", ") + "], \"meta\": {\"current_page\": " + juce::String (page)
           + ", \"last_page\": " + juce::String (lastPage) + "}}";
}

// Takes the text after the first "page=" and reads its leading digits, so "page=2&ecosystem_id=49"
// gives 2. A target without "page=" gives 0.
int PageOf (const StandInStore::Request& request)
{
    return request.target.fromFirstOccurrenceOf ("page=", false, false).getIntValue();
}

// Compares whole strings, case included, so a longer path that merely starts with the given one is
// not counted.
int Count (const juce::StringArray& paths, const juce::String& path)
{
    int count = 0;
    for (const auto& each : paths)
        count += each == path ? 1 : 0;
    return count;
}

// Encodes a small picture at run time, so the test holds genuine JPEG data without a file on disk.
juce::MemoryBlock Jpeg()
{
    juce::Image image (juce::Image::RGB, 8, 8, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

} // namespace

/** A signed-in client against the stand-in store, with a listener on the catalog. */
class StorePages : public StoreClientFixture
{
protected:
    void SetUp() override
    {
        StoreClientFixture::SetUp();
        // Without a client there is nothing to sign in or listen to, and going on would
        // dereference null.
        if (client == nullptr)
            return;
        SignInWithToken();
        client->mCatalog.addActionListener (&catalogMessages);
    }

    void TearDown() override
    {
        // googletest calls TearDown even when SetUp ended early, hence the null check. The log is
        // a member of this class, so it is taken off the catalog before the base class tears down.
        if (client != nullptr)
            client->mCatalog.removeActionListener (&catalogMessages);
        StoreClientFixture::TearDown();
    }

    // Replaces the whole queue. Nothing starts until the test calls HandleNextAction, which lets
    // it arrange script and queue first.
    void SetQueue (const juce::StringArray& actions)
    {
        const juce::ScopedLock sl (client->mLock);
        client->actionQueue = actions;
    }

    // State 0 is what the tests take as "no request running". The record must belong to the
    // client, because it is the client's lock that guards the read.
    bool RecordIdle (const KXInternet::TURLRequest& record) const
    {
        const juce::ScopedLock sl (client->mLock);
        return record.state == 0;
    }

    // The cache names files with ".png" whatever the format inside, so JPEG and GIF images are
    // looked up under this name too.
    juce::File ImageFile (const juce::String& id) const { return client->mCatalog.GetImagesFolder().getChildFile (id + ".png"); }

    // What the catalog broadcasts, kept apart from the messages the fixture collects in received.
    ActionLog catalogMessages;
};

TEST_F (StorePages, CatalogAndLibraryArriveInPagesAndReachTheCatalog)
{
    store.SetScript ([] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        const int page = PageOf (request);
        if (request.Path() == "/api/products")
            answer.body = ProductPage ({ juce::String (page * 10), juce::String (page * 10 + 1) }, page, 3);
        else if (request.Path() == "/api/library")
            answer.body = ProductPage ({ juce::String (page * 10) }, page, 2);
        else
            return false;
        return true;
    });
    // The first action starts two fetches at once. The cart action behind it shows that the queue
    // moves on.
    SetQueue ({ "getCatalogAndUserProductAtSameTime", "getCart" });
    client->HandleNextAction();

    // The two fetches overlap and may end in either order, so the condition asks for all three
    // signs together and not for a sequence.
    ASSERT_TRUE (PumpMessagesUntil ([this] {
        return catalogMessages.messages.contains (FULL_CATALOG_RECEIVED)
               && catalogMessages.messages.contains (FULL_USER_CATALOG_RECEIVED) && store.Paths().contains ("/api/cart");
    }));

    juce::StringArray targets;
    for (const auto& request : store.Requests())
        if (request.Path() != "/api/cart")
            targets.add (request.target);
    // Targets are compared as whole strings, so parameter order counts: on the first product page
    // ecosystem_id comes last, on the later ones it stands before server_api. Only membership is
    // checked, since requests of the two fetches may interleave.
    for (const auto* expected : { "/api/products?api_version=8&server_api=2&page=1&ecosystem_id=49",
                                  "/api/products?api_version=8&ecosystem_id=49&server_api=2&page=2",
                                  "/api/products?api_version=8&ecosystem_id=49&server_api=2&page=3",
                                  "/api/library?api_version=8&server_api=2&page=1&ecosystem_id=49",
                                  "/api/library?api_version=8&server_api=2&page=2&ecosystem_id=49" })
        EXPECT_TRUE (targets.contains (expected)) << expected;
    // Three product pages and two library pages; a page fetched twice would raise the count.
    EXPECT_EQ (targets.size(), 5);

    juce::Array<TCatItem> items;
    client->mCatalog.GetItems (items, nullptr);
    juce::StringArray ids, owned;
    for (auto& item : items)
    {
        ids.add (item.productID);
        if (item.bOwnedByUser)
            owned.add (item.productID);
    }
    // Six items and not eight: 10 and 20 come in both answers, and the library only marks the
    // existing items as owned instead of adding them again.
    EXPECT_EQ (ids, juce::StringArray ({ "10", "11", "20", "21", "30", "31" }));
    EXPECT_EQ (owned, juce::StringArray ({ "10", "20" }));

    // Both fetches ended: the queue went on once for each (the cart, then nothing left), and the times were noted.
    const juce::ScopedLock sl (client->mLock);
    EXPECT_TRUE (client->actionQueue.isEmpty());
    EXPECT_GT (client->mWebVars.lastCatalogCheck.toMilliseconds(), 0);
    EXPECT_GT (client->mWebVars.lastProductCheck.toMilliseconds(), 0);
    // The records keep the paging of the finished fetch, which shows that each ran to its own last
    // page, 3 for products and 2 for the library.
    EXPECT_EQ (client->catalogRequest.currentPage, 3);
    EXPECT_EQ (client->userProductsRequest.lastPage, 2);
}

TEST_F (StorePages, FailedPagesAreRetriedABoundedNumberOfTimesThenTheQueueGoesOn)
{
    const struct
    {
        const char* name;
        int status;
        bool cut;
        // Three means the first attempt and two retries, one means that the failure is final at
        // once.
        int expectedRequests; // of page 2
        bool queueGoesOn;
    } cases[] = {
        { "server error", 500, false, 3, true },
        { "cut-short body", 200, true, 3, true },
        { "not found", 404, false, 1, true },
        { "refused token", 401, false, 1, false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        // A row may end with the token cleared, so each one begins by storing the credentials
        // again.
        StoreCredentials (store.email, {}, store.token);
        // Requests and messages of earlier rows stay in the lists. These two marks limit the
        // checks below to what this row adds.
        const auto before = store.Requests().size();
        const int from = received.messages.size();
        store.SetScript ([&row] (const StandInStore::Request& request, StandInStore::Answer& answer) {
            if (request.Path() != "/api/products")
                return false;
            const int page = PageOf (request);
            // Page 1 succeeds in every row, so the fetch is already under way when page 2 fails.
            answer.body = ProductPage ({ "7" }, page, 3);
            if (page == 2)
            {
                answer.status = row.status;
                // Ten bytes end the body right after {"data": [, while the status stays 200, so
                // the status alone does not show this failure. A value of -1 sends the body whole.
                answer.cutAfter = row.cut ? 10 : -1;
            }
            return true;
        });
        SetQueue ({ "getCatalog", "getCart" });
        client->HandleNextAction();

        // The message and the end of the request are separate events, so both are awaited before
        // the next row may start another fetch.
        ASSERT_TRUE (WaitForMessage (CW_CATALOG_FAIL, EVENT_DEADLINE_MS, from));
        ASSERT_TRUE (PumpMessagesUntil ([this] { return RecordIdle (client->catalogRequest); }));
        if (row.queueGoesOn)
            ASSERT_TRUE (PumpMessagesUntil ([&] { return store.Paths().indexOf ("/api/cart", false, (int) before) >= 0; }))
                << "the queue goes on to the cart";
        // No further page, retry or failure message comes: the fixed wait is the time allowed for a wrong one.
        PumpMessagesFor (200);

        juce::StringArray paths;
        int pageTwo = 0;
        const auto requests = store.Requests();
        // Starts at the mark, so only this row's requests count. Page 2 is told from page 1 by the
        // number in its target, as both have the same path.
        for (size_t i = before; i < requests.size(); ++i)
        {
            paths.add (requests[i].Path());
            pageTwo += requests[i].Path() == "/api/products" && PageOf (requests[i]) == 2 ? 1 : 0;
        }
        EXPECT_EQ (pageTwo, row.expectedRequests);
        int failures = 0;
        for (int i = from; i < received.messages.size(); ++i)
            failures += received.messages[i] == CW_CATALOG_FAIL ? 1 : 0;
        // One message for the whole fetch, however many attempts were made: with a server error,
        // three requests still give a single failure.
        EXPECT_EQ (failures, 1);
        // A refused token must stop the queue, so here the cart must not have been asked for,
        // while the other failures let it go on.
        EXPECT_EQ (paths.contains ("/api/cart"), row.queueGoesOn);
        // Only the 401 clears the stored token. A server error, a cut body or a missing page must
        // not sign the user out.
        EXPECT_EQ (Token().isEmpty(), row.status == 401);
    }
}

TEST_F (StorePages, PageNumbersThatDoNotAdvanceEndTheFetch)
{
    // A server that keeps saying "page 1 of 3" would otherwise be asked for page 2 for ever.
    store.SetScript ([] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        if (request.Path() != "/api/library")
            return false;
        // The first answer is plausible and makes the client ask for page 2. The second again says
        // page 1, and that ends the fetch.
        answer.body = ProductPage ({ "5" }, 1, 3);
        return true;
    });
    client->GetUserProducts (&requester);
    ASSERT_TRUE (WaitForMessage (CW_USER_PRODUCTS_FAIL));
    // No third page and no "received" message come: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (200);
    // Exactly two: the page that was accepted and the one whose number did not advance. There is
    // no retry as after a server error.
    EXPECT_EQ (Count (store.Paths(), "/api/library"), 2);
    EXPECT_TRUE (RecordIdle (client->userProductsRequest));
    // A fetch that broke off must not be announced as a full library, even though its first page
    // was read.
    EXPECT_FALSE (catalogMessages.messages.contains (FULL_USER_CATALOG_RECEIVED));
}

TEST_F (StorePages, StoreViewPagesFollowEachOtherAndAnAnswerWithoutMetaIsComplete)
{
    // Resets the preference, so the first request carries ecosystem_id with nothing after it and
    // the second leaves the parameter out, as the two targets below show.
    KXPrefs::get()->mEcosystemID = {};
    store.SetScript ([] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        if (request.Path() != "/api/me/product-prices")
            return false;
        const int page = PageOf (request);
        answer.body = ProductPage ({ juce::String (page) }, page, 2);
        return true;
    });
    client->UpdateUserStoreView (&requester);
    ASSERT_TRUE (PumpMessagesUntil ([this] { return catalogMessages.messages.contains (FULL_USER_VIEW_RECEIVED); }));
    const auto requests = store.Requests();
    // An assertion and not an expectation, because the lines below index both requests.
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].target, "/api/me/product-prices?api_version=8&ecosystem_id=&server_api=2&page=1");
    EXPECT_EQ (requests[1].target, "/api/me/product-prices?api_version=8&server_api=2&page=2");

    // Not JSON at all: one page, taken as complete.
    store.SetScript ([] (const StandInStore::Request&, StandInStore::Answer& answer) {
        answer.body = "<html>maintenance</html>";
        return true;
    });
    // The first fetch may have left the same success message in the list, so only messages from
    // here on count.
    const int from = received.messages.size();
    client->UpdateUserStoreView (&requester);
    ASSERT_TRUE (WaitForMessage (CW_USER_STORE_VIEW_SUCCESS, EVENT_DEADLINE_MS, from));
    ASSERT_TRUE (PumpMessagesUntil ([this] { return RecordIdle (client->storeViewRequest); }));
    const juce::ScopedLock sl (client->mLock);
    // Without paging information the answer counts as page 1 of 1, so no second page is asked for
    // and the fetch ends as a success.
    EXPECT_EQ (client->storeViewRequest.currentPage, 1);
    EXPECT_EQ (client->storeViewRequest.lastPage, 1);
}

TEST_F (StorePages, ImagesLandInTheCacheAndACutShortOneDoesNotBlockTheNext)
{
    const auto large = PngLike (70000);
    const auto jpeg = Jpeg();
    const char gifBytes[] = "GIF89a\1\0\1\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\2D\1\0;";
    // The data contains zero bytes, so its length comes from sizeof and not from a string
    // function. One is taken off for the terminator the compiler adds.
    const juce::MemoryBlock gif (gifBytes, sizeof (gifBytes) - 1);
    store.SetScript ([&] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        // The last part of the path is the image id, and it chooses the answer. The type is set to
        // PNG first, and the branches for other types override it.
        const auto id = request.Path().fromLastOccurrenceOf ("/", false, false);
        answer.contentType = "image/png";
        if (id == "large")
            answer.bytes = large;
        else if (id == "cut")
            answer.bytes = large, answer.cutAfter = 40000;
        else if (id == "photo")
            answer.bytes = jpeg, answer.contentType = "image/jpeg";
        else if (id == "shouting")
            answer.bytes = large, answer.contentType = "IMAGE/PNG";
        else if (id == "anim")
            answer.bytes = gif, answer.contentType = "image/gif";
        else
            answer.status = 404;
        return true;
    });

    const int from = received.messages.size();
    // The cut-short image goes first and the missing one stands in the middle, so the images after
    // them prove that neither failure holds up the queue. As "anim" is last, its arrival marks the
    // end of the run.
    for (auto* id : { "cut", "large", "shouting", "missing", "photo", "anim" })
        client->DownloadImage (id);
    ASSERT_TRUE (PumpMessagesUntil ([this] { return store.Paths().contains ("/api/images/anim") && RecordIdle (client->imageRequest); }));
    ASSERT_TRUE (WaitForMessage (juce::String (CM_IMAGE_DOWNLOADED) + "anim", EVENT_DEADLINE_MS, from));
    // The worker says it is done after it handed the last image over, on another broadcaster: a busy machine may
    // deliver it after the image's own message.
    EXPECT_TRUE (WaitForMessage (CW_DONE_DOING_SOMETHING, EVENT_DEADLINE_MS, from));

    juce::MemoryBlock stored;
    ASSERT_TRUE (ImageFile ("large").loadFileAsData (stored));
    EXPECT_EQ (stored, large) << "a PNG is stored as it came";
    stored.reset();
    ASSERT_TRUE (ImageFile ("photo").loadFileAsData (stored));
    // A JPEG file begins with the byte 0xff. The cast is needed because char may be signed, and
    // the byte would then compare as -1 and not 255.
    EXPECT_EQ ((juce::uint8) stored[0], 0xff) << "a JPEG is stored as JPEG";
    // The loader recognises the format from the content, so the ".png" name does not matter. Only
    // the ability to load is checked here, not the exact bytes.
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (ImageFile ("anim")).isValid());
    // "shouting" has the same bytes as "large" and differs only in the case of its content type,
    // so the type alone keeps it out. The others fail through a short body and a 404.
    for (auto* id : { "cut", "shouting", "missing" })
    {
        EXPECT_FALSE (ImageFile (id).exists()) << id;
        EXPECT_FALSE (received.messages.contains (juce::String (CM_IMAGE_DOWNLOADED) + id)) << id;
    }
    // Only the images themselves in the cache: no temporary files left behind.
    EXPECT_EQ (client->mCatalog.GetImagesFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
}

TEST_F (StorePages, AnImageCancelledWhileItIsReadGivesWayToTheNextRequest)
{
    const auto large = PngLike (70000);
    const auto small = PngLike (5000);
    store.SetScript ([&] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        const auto id = request.Path().fromLastOccurrenceOf ("/", false, false);
        answer.contentType = "image/png";
        // The sizes differ, so bytes of the cancelled image could not pass for the next one.
        answer.bytes = id == "slow" ? large : small;
        // The first chunk arrives, then the answer stalls with the rest announced.
        if (id == "slow")
            answer.cutAfter = 40000, answer.stallAfterCut = true;
        return true;
    });

    client->DownloadImage ("slow");
    // Of 70000 bytes the server sends 40000 and then stalls. Once 32768 have been counted, the
    // download is surely in the middle of the body and not still opening.
    ASSERT_TRUE (PumpMessagesUntil ([this] {
        const juce::ScopedLock sl (client->mLock);
        return client->imageRequest.currentDownloadData.bytesReceived >= 32768;
    }));

    // The worker is reading the stalled rest when the downloads are cancelled and another image is asked for.
    const int from = received.messages.size();
    // The order matters: the cancel must end only what is already running, and the image asked for
    // right after it must still be fetched.
    client->CancelDownloads();
    client->DownloadImage ("next");
    ASSERT_TRUE (WaitForMessage (juce::String (CM_IMAGE_DOWNLOADED) + "next", EVENT_DEADLINE_MS, from));

    juce::MemoryBlock stored;
    ASSERT_TRUE (ImageFile ("next").loadFileAsData (stored));
    EXPECT_EQ (stored, small);
    EXPECT_FALSE (ImageFile ("slow").exists()) << "nothing of the cancelled image is kept";
    EXPECT_FALSE (received.messages.contains (juce::String (CM_IMAGE_DOWNLOADED) + "slow"));
    ASSERT_TRUE (PumpMessagesUntil ([this] { return RecordIdle (client->imageRequest); }));
    const juce::ScopedLock sl (client->mLock);
    // The bytes already received for "slow" must not stay in the record, where a later download
    // could pick them up.
    EXPECT_TRUE (client->imageRequest.currentDownloadData.data.isEmpty());
}

TEST_F (StorePages, ImagesAreAnnouncedOnlyWhileNoProductDownloadGoesOn)
{
    // Set by hand, as the test signs in with a stored token and not through LogIn.
    client->bSignedIn = true;
    store.AddImage ("during", PngLike (3000));
    store.AddImage ("after", PngLike (3000));
    store.SetScript ([] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        if (! request.Path().endsWith ("/download"))
            return false;
        // A slow product download, still running when it is cancelled; each pass waits for its piece.
        answer.contentType = "application/octet-stream";
        answer.bytes = PngLike (1000000);
        // The pauses between pieces keep the product download running while the first image is
        // fetched.
        answer.trickleMs = 300;
        return true;
    });
    // The product is put into the catalog directly, as owned and with a build, so that
    // DownloadProduct accepts it without a catalog fetch.
    TCatItem product;
    product.productID = "88";
    product.name = "Product 88";
    product.productType = "software";
    product.compatibleBuild = 2;
    product.bOwnedByUser = true;
    client->mCatalog.UpdateItem (product, false);
    ASSERT_TRUE (client->mCatalog.DownloadProduct ("88", true));
    // A percentage above 0 proves that product data is flowing. Asking for the image earlier could
    // find no download in progress.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return client->PercentDownloaded ("88") > 0; }));

    int from = received.messages.size();
    client->DownloadImage ("during");
    ASSERT_TRUE (WaitForMessage (juce::String (CM_IMAGE_DOWNLOADED) + "during", EVENT_DEADLINE_MS, from));
    // indexOf gives -1 when the message is absent. The image itself still arrives, only its
    // announcement is held back.
    EXPECT_LT (received.messages.indexOf (CW_DOWNLOADING_IMAGE, false, from), 0)
        << "the banner keeps showing the product download";

    // Ends the product download, so the second image meets the opposite case and is announced.
    client->CancelDownloads();
    from = received.messages.size();
    client->DownloadImage ("after");
    ASSERT_TRUE (WaitForMessage (juce::String (CM_IMAGE_DOWNLOADED) + "after", EVENT_DEADLINE_MS, from));
    EXPECT_GE (received.messages.indexOf (CW_DOWNLOADING_IMAGE, false, from), 0);
}

TEST_F (StorePages, ImageRequestThatCannotOpenDropsTheQueuedIds)
{
    store.SetScript ([] (const StandInStore::Request&, StandInStore::Answer& answer) {
        answer.stall = true;
        return true;
    });
    // Shortened so that the stalled request gives up after 300 ms and the test need not sit out
    // the normal timeout.
    client->requestTimeoutMs = 300;
    for (auto* id : { "a", "b", "c" })
        client->DownloadImage (id);
    ASSERT_TRUE (PumpMessagesUntil ([this] { return RecordIdle (client->imageRequest); }));
    // The waiting images are not asked for after the timeout: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (100);
    // Only "a" was requested. Once it cannot open, "b" and "c" are dropped, as each would
    // otherwise wait out a timeout of its own.
    EXPECT_EQ (store.Paths(), juce::StringArray ("/api/images/a"));
    const juce::ScopedLock sl (client->mLock);
    EXPECT_TRUE (client->imageRequest.waitingIds.isEmpty());
}

TEST_F (StorePages, HostileImageIdsWriteNothingOutsideTheCache)
{
    // Counts from the parent of the images folder, recursively, so a file that "../escape" would
    // put beside that folder is noticed too.
    const auto cache = client->mCatalog.GetImagesFolder().getParentDirectory();
    const auto before = cache.findChildFiles (juce::File::findFilesAndDirectories, true).size();
    auto& log = CaptureLog();
    // Eight ids here and the overlong one below make nine refusals. They cover parent folders,
    // both kinds of slash, percent signs, spaces, an empty id, a dot in a name and excessive
    // length.
    for (auto* id : { "../escape", "..", "a/b", "%2e%2e", "a b", "", "x\\y", "name.png" })
        client->DownloadImage (id);
    client->DownloadImage (juce::String::repeatedString ("a", 200));

    // Refusals are counted by the start of the log line, so whatever follows it, such as the id,
    // does not matter.
    const auto refused = [&] {
        int count = 0;
        for (const auto& line : log.Lines())
            count += line.startsWith ("KXInternet::DownloadImage -> refused image id") ? 1 : 0;
        return count;
    };
    // Waits for at least nine, while the check at the end asks for exactly nine, so a refusal
    // logged twice for one id would show there.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return refused() >= 9; })) << refused();
    // Nothing is asked for or stored: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (200);
    EXPECT_TRUE (store.Requests().empty());
    EXPECT_TRUE (RecordIdle (client->imageRequest));
    EXPECT_EQ (cache.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
    EXPECT_EQ (refused(), 9);
}

TEST_F (StorePages, UserInformationFillsTheRecordAndReconcilesTheNotificationsChoice)
{
    store.SetScript ([] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        if (request.Path() != "/api/me")
            return false;
        // Mixes numbers and strings for ids and roles, since the client is expected to turn both
        // into text: 42 becomes "42" and the role 7 becomes "7". The notifications choice is left
        // out on purpose, and each manufacturer lacks some fields.
        answer.body = R"({"data": {"id": 42, "name": "Grace", "email": "g@example.com", "username": "grace",
                          "roles": ["admin", 7], "manufacturers": [{"id": 3, "name": "Brisel", "slug": "brisel"},
                          {"id": "4", "website": "https://example.com"}]}})";
        return true;
    });
    auto& settings = KXPrefs::get()->mSettings;
    // Starts as the opposite of the expected result, so the check below can pass only if the
    // answer changed it. With nothing awaited, the store's choice wins over the local one.
    settings.bLocalWantsNotifications = false;
    settings.bAwaitingMessageFromServer = false;
    SetQueue ({ "getUserInfo", "getCart" });
    client->HandleNextAction();
    ASSERT_TRUE (WaitForMessage (CW_GOT_USER_INFO));
    ASSERT_TRUE (store.WaitForRequests (2)) << "the queue went on to the cart";

    const auto user = client->GetUserInfo();
    EXPECT_TRUE (user.valid);
    EXPECT_EQ (user.id, "42");
    EXPECT_EQ (user.username, "grace");
    EXPECT_EQ (user.roles, juce::StringArray ({ "admin", "7" }));
    EXPECT_TRUE (user.allowNotifications) << "missing means allowed";
    // Guards the indexing below, which needs both entries. A manufacturer without a name is kept
    // as well.
    ASSERT_EQ (user.manufacturers.size(), 2);
    EXPECT_EQ (user.manufacturers[0].slug, "brisel");
    EXPECT_EQ (user.manufacturers[1].website, "https://example.com");
    EXPECT_TRUE (settings.bLocalWantsNotifications) << "nothing awaited: the store's choice is taken";

    // A non-200 answer leaves the record alone and is not retried.
    store.SetScript ([] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        answer.status = request.Path() == "/api/me" ? 403 : 200;
        return true;
    });
    SetQueue ({ "getUserInfo" });
    client->HandleNextAction();
    ASSERT_TRUE (store.WaitForRequests (3));
    ASSERT_TRUE (PumpMessagesUntil ([this] { return RecordIdle (client->userInfoRequest); }));
    // No fourth request comes: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (150);
    // Two requests from the first part and the refused one. A retry would make a fourth.
    EXPECT_EQ (store.Requests().size(), 3u);
    // The name still comes from the first answer, so the refusal did not empty the record.
    EXPECT_EQ (client->GetUserInfo().name, "Grace");
}

TEST_F (StorePages, NotificationsChoiceIsSentAndConfirmed)
{
    auto& settings = KXPrefs::get()->mSettings;
    // The client first has to learn the store's current choice, otherwise it could not tell that
    // sending the same one is needless.
    SetQueue ({ "getUserInfo" });
    client->HandleNextAction();
    ASSERT_TRUE (WaitForMessage (CW_GOT_USER_INFO));
    ASSERT_TRUE (settings.bLocalWantsNotifications);

    // What the store already has, with nothing awaited, is not sent.
    client->UpdateShowNotifications (true);
    // Nothing is sent: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (150);
    // The single request is the one for the user information.
    EXPECT_EQ (store.Requests().size(), 1u);

    // The account page's flip: awaited until the store's answer agrees.
    settings.bLocalWantsNotifications = false;
    settings.bAwaitingMessageFromServer = true;
    // Taken before the flip, because the first part already left a CW_GOT_USER_INFO in the list.
    const int from = received.messages.size();
    client->UpdateShowNotifications (false);
    ASSERT_TRUE (WaitForMessage (CW_GOT_USER_INFO, EVENT_DEADLINE_MS, from));
    const auto post = store.Requests().back();
    EXPECT_EQ (post.method, "POST");
    EXPECT_EQ (post.Path(), "/api/me/settings");
    EXPECT_EQ (post.body, "{\"notifications\": false}");
    EXPECT_FALSE (store.allowNotifications);
    EXPECT_FALSE (settings.bAwaitingMessageFromServer);
    EXPECT_FALSE (settings.bLocalWantsNotifications);

    // A store that keeps the other choice is asked once more, then left alone; the user's choice stays awaited.
    store.SetScript ([] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        if (request.Path() != "/api/me/settings")
            return false;
        // Keeps answering false while the user asks for true, so the two never agree.
        answer.body = R"({"data": {"allow_notifications": false}})";
        return true;
    });
    settings.bLocalWantsNotifications = true;
    client->UpdateShowNotifications (true);
    // One request from the earlier flip, then the new one and its single repeat, make three.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return Count (store.Paths(), "/api/me/settings") == 3; }));
    ASSERT_TRUE (PumpMessagesUntil ([this] { return RecordIdle (client->userInfoRequest); }));
    // No fourth flip is sent: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (200);
    EXPECT_EQ (Count (store.Paths(), "/api/me/settings"), 3);
    // An unconfirmed choice is not overwritten by the store's answer: it stays set locally and
    // marked as awaited.
    EXPECT_TRUE (settings.bAwaitingMessageFromServer);
    EXPECT_TRUE (settings.bLocalWantsNotifications);
}

TEST_F (StorePages, AChoiceMadeWhileTheStoresAnswerIsTakenInReachesTheStore)
{
    auto& settings = KXPrefs::get()->mSettings;
    ASSERT_TRUE (store.allowNotifications);
    // The store's answer to "/api/me" waits on its way until the user has flipped the switch.
    auto flipped = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared by pointer, so it stays valid for an answer still being sent after the
    // test body has returned.
    store.SetScript ([flipped] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        if (request.Path() != "/api/me")
            return false;
        // The padding lengthens the body, and trailing spaces leave the JSON valid.
        answer.body = R"({"data": {"allow_notifications": true}})" + juce::String::repeatedString (" ", 40000);
        answer.trickleMs = 1;
        answer.beforePiece = [flipped] (juce::int64) {
            // The 60 seconds bound the wait, so a test that never flips the switch cannot hold the
            // server for ever.
            const auto deadline = juce::Time::getMillisecondCounter() + 60000;
            while (! *flipped && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (5);
        };
        return true;
    });
    // A failed ASSERT returns from the test at once. The destructor then sets the flag, so the
    // held answer is let go on every way out.
    struct Release
    {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } release { flipped };

    SetQueue ({ "getUserInfo" });
    client->HandleNextAction();
    ASSERT_TRUE (store.WaitForRequests (1));
    // The account page's flip while the worker holds the record: it cannot be sent yet, and is kept awaited.
    client->UpdateShowNotifications (false);
    // The call records the choice and the awaited mark even though it cannot send yet. Without the
    // mark, the old choice in the coming answer would overwrite the user's.
    EXPECT_FALSE (settings.bLocalWantsNotifications);
    EXPECT_TRUE (settings.bAwaitingMessageFromServer);
    *flipped = true;

    // The answer still holds the old choice: the awaited one is sent, and the store's confirmation ends the wait.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return ! store.allowNotifications; }, 60000));
    ASSERT_TRUE (PumpMessagesUntil ([&settings] { return ! settings.bAwaitingMessageFromServer; }, 60000));
    EXPECT_FALSE (settings.bLocalWantsNotifications);
    EXPECT_EQ (store.Requests().back().body, "{\"notifications\": false}");
}

TEST_F (StorePages, NotificationsAreFetchedFilteredAndMarkedRead)
{
    // Nine entries, five of which survive. Dropped are the one already read, the one with a null
    // image, the one with an empty link and the plain string. A missing image or link is not the
    // same as a null or empty one: such entries stay and get a default.
    juce::String body = R"({"data": [
        {"id": "seen", "image_id": "1", "link": "https://a", "has_read": true},
        {"id": "nullimage", "image_id": null, "link": "https://a"},
        {"id": "noimage", "link": "https://a"},
        {"id": "nolink", "image_id": "img_1"},
        {"id": "emptylink", "image_id": "1", "link": ""},
        {"id": 17, "image_id": 5, "link": "https://b", "title": "Hello"},
        {"id": "dup", "image_id": "1", "link": "https://c"},
        {"id": "dup", "image_id": "2", "link": "https://d"},
        "not an object"]})";
    // The body is captured by reference, so the rows further down change the answer by assigning
    // to it, without a new script.
    store.SetScript ([&body] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        if (request.Path() != "/api/notifications")
            return false;
        answer.body = body;
        return true;
    });
    client->RequestNotifications();
    ASSERT_TRUE (WaitForMessage (CM_NOTIFICATION_RECEIVED));
    EXPECT_EQ (store.Requests()[0].target, "/api/notifications?has_read=false");

    auto list = client->GetNotifications();
    juce::StringArray ids;
    for (const auto& note : list)
        ids.add (note.id);
    // The order of the answer is kept, the numeric id 17 becomes text, and equal ids are not
    // merged.
    EXPECT_EQ (ids, juce::StringArray ({ "noimage", "nolink", "17", "dup", "dup" }));
    EXPECT_EQ (list[0].image_id, "0");
    EXPECT_EQ (list[1].link, StoreAnswers::MAKER_WEBSITE);
    EXPECT_EQ (list[2].image_id, "5");
    EXPECT_EQ (list[2].title, "Hello");

    client->MarkNotificationRead ("dup");
    ASSERT_TRUE (PumpMessagesUntil ([this] { return store.Paths().contains ("/api/notifications/dup/read"); }));
    EXPECT_EQ (store.Requests().back().method, "POST");
    list = client->GetNotifications();
    // Five less one. The assertion also guards the index 3 below.
    ASSERT_EQ (list.size(), 4);
    EXPECT_EQ (list[3].link, "https://d") << "only the first of two equal ids is taken out";

    // Signed out: taken out of the list, the store is not told.
    StoreCredentials (store.email, {}, {});
    client->MarkNotificationRead ("17");
    EXPECT_TRUE (PumpMessagesUntil ([&] { return client->GetNotifications().size() == 3; }));
    // The store is not told: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (150);
    EXPECT_EQ (client->GetNotifications().size(), 3);
    EXPECT_FALSE (store.Paths().contains ("/api/notifications/17/read"));
    StoreCredentials (store.email, {}, store.token);

    // An answer without "data" changes nothing and says nothing; an empty "data" empties the list.
    const struct
    {
        const char* answer;
        const char* message;
        // Three are left at this point: "noimage", "nolink" and the second "dup". The row that
        // empties the list must come last, as the others expect it untouched.
        int remaining;
    } cases[] = { { R"({"message": "later"})", nullptr, 3 }, { "{not json", nullptr, 3 }, { R"({"data": []})", CM_NO_NOTIFICATIONS_RECEIVED, 0 } };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.answer);
        body = row.answer;
        const int from = received.messages.size();
        const auto count = store.Requests().size();
        client->RequestNotifications();
        // One request more than before shows that this row's answer was asked for, and the idle
        // record that it was dealt with. For rows without a message there is nothing else to wait
        // for.
        ASSERT_TRUE (store.WaitForRequests (count + 1));
        ASSERT_TRUE (PumpMessagesUntil ([this] { return RecordIdle (client->notificationsRequest); }));
        if (row.message != nullptr)
            EXPECT_TRUE (PumpMessagesUntil ([&] { return received.messages.indexOf (row.message, false, from) >= 0; }));
        // No other message comes: the fixed wait is the time allowed for a wrong one.
        PumpMessagesFor (100);
        EXPECT_EQ (received.messages.indexOf (CM_NO_NOTIFICATIONS_RECEIVED, false, from) >= 0, row.message != nullptr);
        EXPECT_EQ (received.messages.indexOf (CM_NOTIFICATION_RECEIVED, false, from), -1);
        EXPECT_EQ (client->GetNotifications().size(), row.remaining);
    }
}

TEST_F (StorePages, CartAnswerGivesPriceAndContentsAndTheQueueGoesOn)
{
    store.SetScript ([] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        if (request.Path() != "/api/cart")
            return false;
        // The status 201 is taken as a success just like 200.
        answer.status = 201;
        // Of the four entries only 7 and 9 count, the first turned into text. An empty id and a
        // missing one are skipped.
        answer.body = R"({"data": {"formatted_price": "$12.00", "cart": [{"id": 7}, {"id": ""}, {"name": "x"}, {"id": "9"}]}})";
        return true;
    });
    SetQueue ({ "getCart", "getNotifications" });
    client->HandleNextAction();
    ASSERT_TRUE (WaitForMessage (CM_CART_CONTENTS));
    // The price message comes directly before the contents message, so a listener hears of the
    // price first.
    EXPECT_EQ (received.messages.indexOf (CM_CART_PRICE) + 1, received.messages.indexOf (CM_CART_CONTENTS));
    ASSERT_TRUE (PumpMessagesUntil ([this] { return store.Paths().contains ("/api/notifications"); }));
    const juce::ScopedLock sl (client->mLock);
    EXPECT_EQ (client->cartRequest.cartPrice, "$12.00");
    EXPECT_EQ (client->cartRequest.cartContents, juce::StringArray ({ "7", "9" }));
}

using StoreAccount = StoreClientFixture;

// Uses the plain fixture, which does not sign in with a token as StorePages does, so the first
// check sees the signed-out text.
TEST_F (StoreAccount, AboutBoxNamesTheSignedInAccount)
{
    AboutBox box (nullptr);
    box.Fill();
    EXPECT_EQ (box.accountLabel.getText(), "Someone Famous");

    client->LogIn (&requester, store.email, store.password);
    // The name comes with the user information and not with the login itself, so the box is filled
    // only after this message.
    ASSERT_TRUE (WaitForMessage (CW_GOT_USER_INFO));
    box.Fill();
    EXPECT_EQ (box.accountLabel.getText(), store.name);

    // A refused token signs the user out: nobody in particular again.
    client->OnBadAccessToken (nullptr);
    box.Fill();
    EXPECT_EQ (box.accountLabel.getText(), "Someone Famous");
}

TEST (StoreAnswerNumbers, PageNumbersStayWithinTheRangeOfInt)
{
    // Covers plain numbers, a number in quotes, a fraction-style 4.0, values beyond int and text.
    // Out-of-range values end at the nearest limit, so 3333333333333333 gives 2147483647 and does
    // not wrap to an arbitrary page, while "x" gives 0.
    const struct
    {
        const char* json;
        int current, last;
    } cases[] = {
        { R"({"meta": {"current_page": 2, "last_page": 5}})", 2, 5 },
        { R"({"meta": {"current_page": "3", "last_page": 4.0}})", 3, 4 },
        { R"({"meta": {"current_page": 3333333333333333, "last_page": -3333333333333333}})",
          std::numeric_limits<int>::max(), std::numeric_limits<int>::min() },
        { R"({"meta": {"current_page": 1e300, "last_page": "x"}})", std::numeric_limits<int>::max(), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto numbers = StoreAnswers::ReadPageNumbers (juce::JSON::parse (c.json));
        // True even for the row with "x": the flag tells that a meta object is there, not that its
        // numbers make sense.
        EXPECT_TRUE (numbers.hasMeta);
        EXPECT_EQ (numbers.currentPage, c.current);
        EXPECT_EQ (numbers.lastPage, c.last);
    }
}
