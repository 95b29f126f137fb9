/*
 * Runs product downloads from the queueing to the installed file and checks the disk, the catalog,
 * the log and the messages sent. A test puts products into the catalog, scripts the store's
 * download answers, starts the download and pumps messages until the client reports an outcome.
 * The messages pile up in received.messages, so a test with several downloads notes the size
 * beforehand and searches from there. The worker shares the slots and batch counters with the
 * test, which reads them directly under client->mLock.
 */
#include "StoreClientFixture.h"

#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace
{
juce::MemoryBlock Bytes (int size)
{
    juce::MemoryBlock bytes ((size_t) size);
    // The values run 3, 10, 17 and so on and repeat only after 256 bytes, so a few bytes lost or
    // doubled in a written file show up in the comparison.
    for (int i = 0; i < size; ++i)
        static_cast<char*> (bytes.getData())[i] = (char) (i * 7 + 3);
    return bytes;
}

// The build is text because it can be a number or the word "latest": "84" and "5" give
// "/api/products/84/builds/5/download".
juce::String DownloadPath (const juce::String& id, const juce::String& build)
{
    return "/api/products/" + id + "/builds/" + build + "/download";
}
} // namespace

/** A signed-in store client against the stand-in store, with products in its catalog whose downloads the test
    scripts. */
class ProductDownloads : public StoreClientFixture
{
protected:
    void SetUp() override
    {
        // Must come first: the steps below work on the client and store of the base fixture.
        StoreClientFixture::SetUp();
        client->mCatalog.PrepareFolders();
        StoreCredentials (store.email, store.password, store.token);
        // Set by hand in place of a sign-in; without it the client refuses to queue downloads, as
        // the last test shows.
        client->bSignedIn = true;
        client->requestTimeoutMs = 5000;
    }

    /** A product in the catalog: owned, offered in `build`, nothing installed. */
    TCatItem Product (const juce::String& id, const juce::String& type, int build = 3)
    {
        TCatItem item;
        item.productID = id;
        item.name = "Product " + id;
        item.productType = type;
        item.compatibleBuild = build;
        item.bOwnedByUser = true;
        client->mCatalog.UpdateItem (item, false);
        // The caller gets a copy, so a later change to it reaches the catalog only through another
        // UpdateItem.
        return item;
    }

    // Reads the catalog's entry afresh, as a copy from Product does not follow what an install
    // changes.
    TCatItem Held (const juce::String& id)
    {
        TCatItem item;
        client->mCatalog.GetItemByID (id, item);
        return item;
    }

    juce::File DownloadFolder (const juce::String& id) const { return juce::File (Catalog::GetProductDownloadFolder (id)); }

    /** Answers every download of the store through `answer`; other requests get the default answers. */
    void ServeDownloads (std::function<void (const StandInStore::Request&, StandInStore::Answer&)> answer)
    {
        // The script keeps its own copy of `answer`, but whatever that function captured by
        // reference must live until the last download request has been served.
        store.SetScript ([answer] (const StandInStore::Request& request, StandInStore::Answer& out) {
            if (! request.Path().endsWith ("/download"))
                return false;
            answer (request, out);
            return true;
        });
    }

    static void Binary (StandInStore::Answer& answer, const juce::MemoryBlock& bytes,
                        const juce::String& type = "application/octet-stream")
    {
        // Sets type and content and leaves the status and the cut, stall and length settings to
        // the caller.
        answer.contentType = type;
        answer.bytes = bytes;
    }

    bool WaitUntilIdle (const juce::String& id, int timeoutMs = EVENT_DEADLINE_MS)
    {
        // Idle does not mean installed: a failed or cancelled download also ends here, so callers
        // check the messages or the catalog as well.
        return PumpMessagesUntil ([this, id] { return ! client->IsCurrentlyDownloading (id); }, timeoutMs);
    }
};

TEST_F (ProductDownloads, ABuildStillBeingPreparedIsAskedForAgainUntilItIsReady)
{
    const auto item = Product ("51", "software");
    // More than two chunks of 32768 bytes, with 4464 left over, so the last write is a partial
    // one.
    const auto bytes = Bytes (70000);
    std::mutex timesLock;
    std::vector<juce::uint32> times;
    ServeDownloads ([&] (const StandInStore::Request&, StandInStore::Answer& answer) {
        // The script runs outside the test's thread, so the times are guarded here and again where
        // they are compared.
        const std::lock_guard<std::mutex> guard (timesLock);
        times.push_back (juce::Time::getMillisecondCounter());
        // The current request is already counted, so the first two get the 202 and the third gets
        // the file.
        if (times.size() <= 2)
        {
            answer.status = 202;
            answer.body = "{}";
            return;
        }
        Binary (answer, bytes);
        // The installed file takes its name from this header, space included.
        answer.extraHeaders = "Content-Disposition: attachment; filename=\"Installer 1.0.bin\"\r\n";
    });

    ASSERT_TRUE (client->mCatalog.DownloadProduct ("51", true));
    // Bounded for a stuck run on a loaded machine; the wait ends as soon as the product is installed.
    ASSERT_TRUE (WaitForMessage (CM_PRODUCT_DOWNLOADED + juce::String ("51"), 60000));

    const auto requests = store.Requests();
    ASSERT_EQ (requests.size(), 3u);
    for (const auto& request : requests)
        EXPECT_EQ (request.target, DownloadPath ("51", "latest") + "?api_version=8");
    {
        const std::lock_guard<std::mutex> guard (timesLock);
        // The subtraction is unsigned, so the difference stays right even if the millisecond
        // counter wraps between two requests.
        EXPECT_GE (times[1] - times[0], 1000u) << "no sooner than a second after the build was still being prepared";
        EXPECT_GE (times[2] - times[1], 1000u);
    }

    const auto installed = DownloadFolder ("51").getChildFile ("Installer 1.0.bin");
    EXPECT_EQ (DownloadFolder ("51").findChildFiles (juce::File::findFiles, true), juce::Array<juce::File> { installed })
        << "the partial file is gone";
    juce::MemoryBlock written;
    ASSERT_TRUE (installed.loadFileAsData (written));
    EXPECT_EQ (written, bytes);
    // 3 is the compatible build that Product sets by default; it is recorded although the address
    // asked for "latest".
    EXPECT_EQ (Held ("51").revisionNumber, 3);
    EXPECT_EQ (Held ("51").filePath, installed.getFullPathName());
    EXPECT_TRUE (received.messages.contains (CM_PRODUCT_DOWNLOAD_STARTING + juce::String ("51")));
    EXPECT_TRUE (received.messages.contains (CW_ALL_PRODUCTS_DOWNLOADED));
    const juce::ScopedLock sl (client->mLock);
    EXPECT_EQ (client->downloadsInBatch, 0) << "the batch is over";
    EXPECT_EQ (client->currentDownloadNumber, 0);
}

TEST_F (ProductDownloads, AnAnswerThatIsNoWholeDownloadInstallsNothing)
{
    struct Case
    {
        const char* name;
        int status;
        const char* type;
        // -1 leaves the answer whole; otherwise the connection ends after that many bytes.
        int cutAfter;
        bool announceLength;
        // A wrong content type is the odd one out: it is logged, but no failure message is sent
        // for it.
        bool failedMessage;
        const char* logLine;
    };
    // In the "cut short" row 40000 of 100000 bytes arrive: one full chunk of 32768 and 7232 bytes
    // of the next, so the failure is logged for a 32768-byte chunk. Without an announced length
    // the client sees a size of -1 and gives up.
    const Case cases[] = {
        { "not found", 404, "application/octet-stream", -1, true, true, "Download product failed. ID \"61\" . Error code: 404. " },
        { "wrong type", 200, "text/html", -1, true, false, "Download product failed. ID \"61\" . Type wrong. Type = \"text/html\"" },
        { "cut short", 200, "application/octet-stream", 40000, true, true, "Failed to writeInputstream to download file for \"Product 61\" with 32768 bytes. Will attempt to delete unfinished download file" },
        { "no length", 200, "application/octet-stream", -1, false, true, "Download had size of -1 Failing this download for \"Product 61\".Deleteing unfinished download file" },
    };
    // One product serves the whole table, because a failed download leaves it as it was, with
    // revision 0.
    Product ("61", "plugins");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& log = CaptureLog();
        ServeDownloads ([&c] (const StandInStore::Request&, StandInStore::Answer& answer) {
            answer.status = c.status;
            Binary (answer, Bytes (100000), c.type);
            answer.cutAfter = c.cutAfter;
            answer.announceLength = c.announceLength;
        });
        const int from = received.messages.size();
        const auto requestsBefore = store.Requests().size();

        ASSERT_TRUE (client->mCatalog.DownloadProduct ("61", true));
        ASSERT_TRUE (store.WaitForRequests (requestsBefore + 1));
        ASSERT_TRUE (WaitUntilIdle ("61"));
        // The request, the idle state and this closing message are awaited in turn, so that the
        // checks for an absent message below do not run too early.
        ASSERT_TRUE (WaitForMessage (CW_DONE_DOING_SOMETHING, EVENT_DEADLINE_MS, from));

        EXPECT_GE (log.IndexOf (c.logLine), 0);
        EXPECT_EQ (received.messages.indexOf (CM_PRODUCT_DOWNLOAD_FAILED + juce::String ("61"), false, from) >= 0,
                   c.failedMessage);
        EXPECT_LT (received.messages.indexOf (CM_PRODUCT_DOWNLOADED + juce::String ("61"), false, from), 0);
        EXPECT_FALSE (juce::File (client->mCatalog.GetPluginFilePath()).exists());
        EXPECT_EQ (Held ("61").revisionNumber, 0);
        EXPECT_TRUE (DownloadFolder ("61").findChildFiles (juce::File::findFiles, true).isEmpty())
            << "no partial file is left behind";
    }
}

TEST_F (ProductDownloads, ACancelledDownloadLeavesNoFile)
{
    Product ("71", "plugins");
    Product ("72", "software");
    ServeDownloads ([] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        if (request.Path() == DownloadPath ("72", "latest"))
        {
            // The second product is answered in full, so that its install can show the worker is
            // free again.
            Binary (answer, Bytes (1000));
            return;
        }
        // Two chunks arrive, then the answer stalls with the rest announced.
        Binary (answer, Bytes (300000));
        answer.cutAfter = 70000;
        answer.stallAfterCut = true;
    });

    ASSERT_TRUE (client->mCatalog.DownloadProduct ("71", true));
    // Fetched before the cancelling, so that the same path can be checked before and after it.
    const juce::File partial (client->mCatalog.GetProductUnfinishedDownloadFile (Held ("71"), false));
    // Progress above zero means that bytes were received, so the cancel hits a running transfer:
    // one chunk of 32768 out of 300000 bytes is already about 10 percent.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return client->PercentDownloaded ("71") > 0; }));
    EXPECT_EQ (client->CurrentProductDownloading(), "71");
    EXPECT_EQ (client->CurrentDownloadingProduct(), "Product 71");
    EXPECT_TRUE (partial.existsAsFile());

    const int from = received.messages.size();
    client->CancelDownloads();
    EXPECT_FALSE (client->IsCurrentlyDownloading ("71"));
    // 100 is also the answer for a product that is not being downloaded, so here it does not stand
    // for a finished file.
    EXPECT_EQ (client->PercentDownloaded ("71"), 100);
    EXPECT_TRUE (client->CurrentProductDownloading().isEmpty());
    // Checked before any messages are pumped: the file must be gone by the time CancelDownloads
    // returns.
    EXPECT_FALSE (partial.exists());
    EXPECT_TRUE (WaitForMessage (CW_ALL_PRODUCTS_DOWNLOADED, EVENT_DEADLINE_MS, from));

    // The worker is past the cancelled read once a later download has been installed.
    ASSERT_TRUE (client->mCatalog.DownloadProduct ("72", true));
    ASSERT_TRUE (WaitForMessage (CM_PRODUCT_DOWNLOADED + juce::String ("72"), EVENT_DEADLINE_MS, from));
    EXPECT_FALSE (partial.exists()) << "no bytes of the cancelled download came back";
    EXPECT_FALSE (DownloadFolder ("71").exists());
    EXPECT_EQ (Held ("71").revisionNumber, 0);
    // Searches from the first message on, as the product must not have been reported installed at
    // any point.
    EXPECT_LT (received.messages.indexOf (CM_PRODUCT_DOWNLOADED + juce::String ("71")), 0);
}

TEST_F (ProductDownloads, AnEndlessOrTricklingAnswerIsDroppedAndFreesTheWorker)
{
    // Short enough for the test: the stall time-out follows the request time-out.
    client->requestTimeoutMs = 1500;
    struct Case
    {
        const char* name;
        std::function<void (StandInStore::Answer&)> answer;
        const char* logLine;
    };
    const Case cases[] = {
        { "an endless answer announcing 8 GB",
          [] (StandInStore::Answer& answer) {
              Binary (answer, Bytes (100000));
              // The cast comes before the shift, which would overflow a 32-bit int. The result,
              // 8589934592, is twice the limit named in the log line, so the answer is refused for
              // its announced size.
              answer.announceBytes = (juce::int64) 8 << 30;
              answer.stallAfterCut = true;
          },
          "Download of 8589934592 bytes is over the limit of 4294967296 bytes. Failing this download for \"Product 91\"" },
        { "an answer trickling a byte at a time",
          [] (StandInStore::Answer& answer) {
              Binary (answer, Bytes (100000));
              // A byte every 100 ms keeps the connection active well within the 1500 ms time-out,
              // so a limit restarted by each byte would never end it; a chunk of 32768 bytes would
              // take about 55 minutes.
              answer.trickleMs = 100;
              answer.trickleBytes = 1;
          },
          "Failed to writeInputstream to download file for \"Product 91\" with 32768 bytes. Will attempt to delete unfinished download file" },
    };
    Product ("91", "plugins");
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A product downloaded whole afterwards, a new one each time.
        const juce::String next (92 + n++);
        Product (next, "software");
        auto& log = CaptureLog();
        // `next` is copied and `c` referenced; both hold for the row, which does not end before
        // its downloads have.
        ServeDownloads ([&c, next] (const StandInStore::Request& request, StandInStore::Answer& answer) {
            if (request.Path() == DownloadPath (next, "latest"))
                Binary (answer, Bytes (1000));
            else
                c.answer (answer);
        });
        const int from = received.messages.size();

        ASSERT_TRUE (client->mCatalog.DownloadProduct ("91", true));
        // Allows ten times the request time-out, leaving room for a slow machine while still
        // catching a worker that hangs.
        ASSERT_TRUE (WaitForMessage (CM_PRODUCT_DOWNLOAD_FAILED + juce::String ("91"), 15000, from));
        EXPECT_GE (log.IndexOf (c.logLine), 0);
        EXPECT_TRUE (DownloadFolder ("91").findChildFiles (juce::File::findFiles, true).isEmpty());
        EXPECT_FALSE (juce::File (client->mCatalog.GetPluginFilePath()).exists());

        // The worker serves the next request.
        ASSERT_TRUE (client->mCatalog.DownloadProduct (next, true));
        ASSERT_TRUE (WaitForMessage (CM_PRODUCT_DOWNLOADED + next, EVENT_DEADLINE_MS, from));
        // Leaves the client idle before the next row swaps the script and reuses product 91.
        ASSERT_TRUE (WaitUntilIdle (next));
    }
}

TEST_F (ProductDownloads, FourProductsShareThreeSlotsAndTheRefilledSlotAsksForTheCompatibleBuild)
{
    juce::Array<TCatItem> items;
    for (const char* id : { "81", "82", "83", "84" })
        items.add (Product (id, "software", 5));
    ServeDownloads ([] (const StandInStore::Request&, StandInStore::Answer& answer) { Binary (answer, Bytes (50000)); });

    {
        // The worker waits for the lock, so the pool is seen as the queueing left it.
        const juce::ScopedLock sl (client->mLock);
        client->DownloadProducts (items);
        juce::StringArray inSlots;
        for (const auto* slot : client->downloadPool.slots)
        {
            // A filled slot stays at 1 while the worker is held off; a free record has state 0.
            EXPECT_EQ (slot->state, 1);
            EXPECT_EQ (slot->currentDownloadData.build, "latest");
            inSlots.add (slot->currentDownloadData.id);
        }
        EXPECT_EQ (inSlots, juce::StringArray ({ "81", "82", "83" }));
        ASSERT_EQ (client->downloadPool.queue.size(), 1);
        EXPECT_EQ (client->downloadPool.queue[0].productID, "84");
        // The batch counts both places: three products in slots and one waiting.
        EXPECT_EQ (client->downloadsInBatch, 4);
        EXPECT_EQ (client->PercentDownloaded ("84"), 0) << "waiting";
        EXPECT_EQ (client->PercentDownloaded ("99"), 100) << "never queued";
        EXPECT_TRUE (client->IsCurrentlyDownloading ("84"));

        // Queued again: nothing is added.
        client->DownloadProducts (items);
        EXPECT_EQ (client->downloadsInBatch, 4);
        EXPECT_EQ (client->downloadPool.queue.size(), 1);
    }

    for (const char* id : { "81", "82", "83", "84" })
        ASSERT_TRUE (WaitForMessage (CM_PRODUCT_DOWNLOADED + juce::String (id))) << id;
    ASSERT_TRUE (WaitForMessage (CW_ALL_PRODUCTS_DOWNLOADED));

    const auto paths = store.Paths();
    for (const char* id : { "81", "82", "83" })
        EXPECT_TRUE (paths.contains (DownloadPath (id, "latest"))) << id;
    EXPECT_TRUE (paths.contains (DownloadPath ("84", "5")));
    // Build 5 is recorded for the three fetched as "latest" as well as for the one fetched by
    // number.
    for (const char* id : { "81", "82", "83", "84" })
        EXPECT_EQ (Held (id).revisionNumber, 5) << id;
    const juce::ScopedLock sl (client->mLock);
    EXPECT_EQ (client->downloadsInBatch, 0);
}

TEST_F (ProductDownloads, NothingIsQueuedWhileSignedOutOrForAProductNotNeeded)
{
    auto installed = Product ("91", "presets", 2);
    // Counts as installed because the revision equals the compatible build, 2, and the path below
    // names something that exists.
    installed.revisionNumber = 2;
    installed.filePath = home.getFullPathName();
    client->mCatalog.UpdateItem (installed, false);

    EXPECT_FALSE (client->mCatalog.DownloadProduct ("91", false)) << "installed in its compatible build";
    EXPECT_FALSE (client->mCatalog.DownloadProduct ("404", true)) << "not in the catalog";
    client->bSignedIn = false;
    // Passes true, unlike the first check, so that being installed already is not what stops the
    // download.
    EXPECT_FALSE (client->mCatalog.DownloadProduct ("91", true));
    juce::Array<TCatItem> items { installed };
    // Goes to the client directly, past the catalog's own checks, and shows its refusal only
    // through the state read next.
    client->DownloadProducts (items);
    EXPECT_FALSE (client->IsCurrentlyDownloading ("91"));
}
