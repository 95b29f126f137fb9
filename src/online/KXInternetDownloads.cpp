// The store client's product downloads: the download queue with its three slots, the queries of its progress,
// cancellation, and the worker's download step, which moves each running answer into a partial file chunk by chunk.

#include "online/KXInternet.h"

#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"

namespace
{
void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

/** Store text (a product's name or id, an answer's type) or a path for a log line, quoted so that it cannot forge
    lines of its own. */
juce::String Quoted (const juce::String& text)
{
    return OutsideText::QuoteForLog (text, 256);
}

/** Milliseconds since 1970 from the system clock. */
juce::int64 NowMs()
{
    return juce::Time::currentTimeMillis();
}

/** The answer types a product download may have. */
const char* const DOWNLOAD_TYPES[] = { "application/octet-stream", "application/zip", "application/x-dosexec",
                                       "application/x-xar" };

bool IsDownloadType (const juce::String& contentType)
{
    // The comparison is exact and case-sensitive, so a type followed by parameters, such as
    // "application/zip; charset=binary", is not accepted.
    for (const char* type : DOWNLOAD_TYPES)
        if (contentType == type)
            return true;
    return false;
}

/** The quoted name after the first `filename="` of a Content-Disposition; empty without one. */
juce::String QuotedFileName (const juce::String& disposition)
{
    // Given `attachment; filename="a.zip"`, the marker is found at 12 and is 10 characters long,
    // so the text from 22 up to the next quote gives `a.zip`. When the closing quote is missing,
    // the whole rest of the header is returned.
    const juce::String marker ("filename=\"");
    const int start = disposition.indexOf (marker);
    if (start < 0)
        return {};
    return disposition.substring (start + marker.length()).upToFirstOccurrenceOf ("\"", false, false);
}
} // namespace

//==============================================================================
KXInternet::TDownloadPool::TDownloadPool()
{
    // The default value of `maxSimultaneousDownloads` is set before this body runs, so three slots
    // are made here.
    for (int i = 0; i < maxSimultaneousDownloads; ++i)
        slots.add (new TDownloadFileRequestObj());
}

// The state test is needed because an idle slot can still carry the id of the product it last
// worked on.
bool KXInternet::TDownloadPool::Downloading (const juce::String& id) const
{
    for (const auto& item : queue)
        if (item.productID == id)
            return true;
    for (const auto* slot : slots)
        if (slot->state != 0 && slot->currentDownloadData.id == id)
            return true;
    return false;
}

void KXInternet::TDownloadPool::BumpDownloadToFront (const juce::String& id)
{
    for (int i = 0; i < queue.size(); ++i)
    {
        if (queue.getReference (i).productID == id)
        {
            // The entries before it each move back by one and keep their order. The front entry is
            // the one `EndDownloadSlot` takes next.
            queue.move (i, 0);
            return;
        }
    }
}

void KXInternet::TDownloadPool::RemoveProductFromDownload (const juce::String& id)
{
    for (int i = 0; i < queue.size(); ++i)
    {
        if (queue.getReference (i).productID == id)
        {
            queue.remove (i);
            // Stops after one removal, since the index no longer fits the shortened array.
            return;
        }
    }
}

//==============================================================================
void KXInternet::DownloadProducts (juce::Array<TCatItem>& items)
{
    if (KXPrefs::get()->ShouldUseCommonMachineLevelArea() || ! bSignedIn)
        return;

    {
        const juce::ScopedLock sl (mLock);
        for (const auto& item : items)
        {
            if (item.productID.isEmpty())
            {
                // A blank id could neither be asked for nor told apart from others later. The
                // entry is skipped and the rest of the list is still queued.
                Log ("KXInternet::DownloadProducts - ERROR productID for " + Quoted (item.name) + " is blank!");
                continue;
            }
            QueueProduct (item, "KXInternet -> Adding " + Quoted (item.name) + " for download." + " Product ID="
                                    + Quoted (item.productID));
        }
    }
    // Wakes the worker from its sleep after the lock is released, so that it does not wake just to
    // wait for `mLock`.
    notify();
}

void KXInternet::QueueProduct (const TCatItem& item, const juce::String& addingLine)
{
    // `DownloadProducts` already holds this lock when it calls here, which works because the lock
    // is recursive.
    const juce::ScopedLock sl (mLock);
    if (downloadPool.Downloading (item.productID))
    {
        // Has no effect when the product is in a slot rather than in the queue, so a running
        // download is neither restarted nor counted twice.
        downloadPool.BumpDownloadToFront (item.productID);
        return;
    }

    Log (addingLine);
    // The item is queued even when a slot is idle, because `FillSlot` takes the entry out again.
    // If no slot is idle it stays until `EndDownloadSlot` refills one.
    downloadPool.queue.add (item);
    ++downloadsInBatch;

    for (auto* slot : downloadPool.slots)
    {
        if (slot->state != 0)
            continue;
        // An idle slot's stream, if any, was retired when the slot went idle or belongs to no running read.
        slot->requester = lastRequester;
        slot->stream.reset();
        slot->usePost = false;
        slot->apiVersion = DOWNLOAD_API_VERSION;
        FillSlot (*slot, item, "latest");
        slot->headers = BearerHeaders();
        return;
    }
}

// Leaves `retryTime`, `headers` and the stream as they are: the callers deal with the stream, and
// `StartDownload` builds the headers anew. The caller must not pass a reference into
// `downloadPool.queue`, since the entry is removed while `item` is still in use.
void KXInternet::FillSlot (TDownloadFileRequestObj& slot, const TCatItem& item, const juce::String& build)
{
    auto& download = slot.currentDownloadData;
    // Starting from a fresh record also sets `percentDone` and `bytesReceived` to 0, which
    // `TransferChunk` takes as the sign of a first chunk.
    download = TCorvaneDownload();
    download.type = "product";
    download.build = build;
    download.id = item.productID;
    download.item = item;
    slot.state = 1;
    slot.statusCode = 0;
    slot.responseHeaders.clear();
    // A worker still busy with the slot's former product compares its remembered number with this
    // one and then drops its result.
    ++slot.generation;
    downloadPool.RemoveProductFromDownload (item.productID);
    // Every download starts from an empty partial file.
    catalogLink->DeleteProductUnfinishedDownloadFile (item);
    // Changes the slot's own copy, not the caller's item.
    download.item.download_partial_bytes = 0;
}

int KXInternet::PercentDownloaded (const juce::String& id) const
{
    const juce::ScopedLock sl (mLock);
    // Slots are searched before the queue. An id found in neither gives 100, whether it was
    // finished, cancelled or never queued.
    for (const auto* slot : downloadPool.slots)
        if (slot->currentDownloadData.id == id)
            return slot->currentDownloadData.percentDone;
    for (const auto& item : downloadPool.queue)
        if (item.productID == id)
            return 0;
    return 100;
}

bool KXInternet::IsCurrentlyDownloading (const juce::String& id) const
{
    const juce::ScopedLock sl (mLock);
    return downloadPool.Downloading (id);
}

juce::String KXInternet::CurrentProductDownloading() const
{
    const juce::ScopedLock sl (mLock);
    // Goes by slot position, not by which download began first.
    for (const auto* slot : downloadPool.slots)
        if (slot->state != 0)
            return slot->currentDownloadData.id;
    return {};
}

juce::String KXInternet::CurrentDownloadingProduct() const
{
    const juce::ScopedLock sl (mLock);
    // The first busy slot decides alone; later slots are not looked at even when the result is
    // empty.
    for (const auto* slot : downloadPool.slots)
        if (slot->state != 0)
            return slot->currentDownloadData.percentDone < 100 ? slot->currentDownloadData.item.name : juce::String();
    return {};
}

void KXInternet::CancelDownloads()
{
    const bool logging = juce::Logger::getCurrentLogger() != nullptr;
    if (logging)
        Log ("KXInternet::CancelDownloads(false)");

    bool allDone;
    {
        const juce::ScopedLock sl (mLock);
        // Files are removed before the slots are reset below, because the reset wipes the item
        // that tells which file belongs to the slot.
        for (auto* slot : downloadPool.slots)
        {
            auto& item = slot->currentDownloadData.item;
            if (slot->state == 0 || item.productType != "plugins")
                continue;
            Log ("KXInternet::CancelDownloads -> Canceling " + Quoted (item.name));
            catalogLink->DeleteProductUnfinishedDownloadFile (item);
            catalogLink->ForgetPartialDownload (item.productID);
        }

        // The worker may be reading a cancelled stream without the lock: it is stopped here and released by the
        // worker between passes.
        auto retire = [this] (TURLRequest& record) {
            if (record.stream == nullptr)
                return;
            // Cancelling stops a read that may be blocked in the worker. Moving the pointer to
            // `retiredStreams` keeps the object alive until that read has returned; destroying it
            // here would pull it from under the worker.
            record.stream->Cancel();
            retiredStreams.push_back (std::move (record.stream));
        };
        for (auto* slot : downloadPool.slots)
        {
            if (slot->state == 0)
                continue;
            retire (*slot);
            slot->state = 0;
            slot->result = juce::var();
            slot->errorText = {};
            slot->currentDownloadData = TCorvaneDownload();
            // Makes the generation checks in `StartDownload` and `TransferChunk` fail, so a worker
            // coming back from the network or the disk leaves this slot alone.
            ++slot->generation;
        }
        downloadPool.queue.clear();

        imageRequest.waitingIds.clear();
        imageRequest.state = 0;
        ++imageRequest.generation;
        retire (imageRequest);

        downloadsInBatch = 0;
        currentDownloadNumber = 0;
    }
    {
        const juce::ScopedLock sl (mLock);
        // Finished downloads outlive a cancel. While some still wait to be installed, the message
        // is not sent from here. The slots are checked again because the lock was released in
        // between and a new product may have been queued.
        allDone = downloadPool.queue.isEmpty() && finishedDownloads.isEmpty();
        for (const auto* slot : downloadPool.slots)
            allDone = allDone && slot->state == 0;
    }
    if (allDone)
        Broadcast (CW_ALL_PRODUCTS_DOWNLOADED);
    if (logging)
        Log ("KXInternet::CancelDownloads exit");
}

void KXInternet::ReleaseRetiredStreams()
{
    std::vector<std::unique_ptr<KXWebStream>> retired;
    {
        const juce::ScopedLock sl (mLock);
        // The swap keeps the lock short: the streams are destroyed when `retired` goes out of
        // scope, after the lock is released.
        retired.swap (retiredStreams);
    }
}

//==============================================================================
void KXInternet::Thread_Handle_File_Downloads()
{
    int numSlots;
    {
        const juce::ScopedLock sl (mLock);
        // Builds are still being prepared: nothing is started, read or finished.
        if (prepareRequest.state != 0)
            return;
        // The loop below reaches the slots without the lock, so slots must not be added or removed
        // while the worker runs.
        numSlots = downloadPool.slots.size();
    }

    // Another round follows when a slot was refilled, so the next product can start in this pass.
    // Running slots then move a further chunk as well.
    for (bool refilled = true; refilled && ! threadShouldExit();)
    {
        refilled = false;
        // The call stands before `|| refilled`; the other way round, one refilled slot would make
        // the loop skip the slots after it.
        for (int i = 0; i < numSlots; ++i)
            refilled = HandleDownloadSlot (*downloadPool.slots.getUnchecked (i)) || refilled;
    }
}

bool KXInternet::HandleDownloadSlot (TDownloadFileRequestObj& slot)
{
    KXWebStream* stream = nullptr;
    int status = 0;
    juce::uint32 generation = 0;
    bool start = false;
    {
        const juce::ScopedLock sl (mLock);
        // A slot whose `retryTime` equals the current millisecond still waits; it starts once the
        // clock has moved past it.
        if (slot.state == 0 || (slot.state == 1 && NowMs() <= slot.retryTime))
            return false;
        if (slot.state == 1)
        {
            // Claimed under the lock, so the slot counts as running while its request is opened
            // without it.
            slot.state = 2;
            start = true;
        }
        // The slot's stream is the worker's while the slot is busy; a cancel only retires it.
        stream = slot.stream.get();
        status = slot.statusCode;
        generation = slot.generation;
    }
    if (start)
    {
        // The request is opened without the lock.
        StartDownload (slot);
        // The answer's first chunk is read on a later visit to this slot.
        return false;
    }
    if (stream == nullptr || status == 0)
        return false;

    if (status == 200 || status == 206)
        return TransferChunk (slot, *stream, generation);

    {
        const juce::ScopedLock sl (mLock);
        if (slot.generation != generation)
            return false;
        const auto& item = slot.currentDownloadData.item;
        if (status == 202)
        {
            Log ("Product " + Quoted (item.name) + " still preparing - delaying download for a bit.");
            // With a delay of 1000 ms, a 202 received at 5000 is asked again from 6001 on. The
            // slot keeps its product and generation, and the cancelled stream stays in it until
            // `StartDownload` releases it.
            slot.retryTime = NowMs() + DOWNLOAD_RETRY_MS;
            stream->Cancel();
            slot.state = 1;
            slot.statusCode = 0;
            return false;
        }
        slot.errorText = "Download product failed. ID " + Quoted (slot.currentDownloadData.id)
                         + " . Error code: " + juce::String (status) + ". ";
        Log (slot.errorText);
        AddMessage (CM_PRODUCT_DOWNLOAD_FAILED + item.productID);
    }
    return EndDownloadSlot (slot);
}

void KXInternet::StartDownload (TDownloadFileRequestObj& slot)
{
    std::unique_ptr<KXWebStream> previous;
    juce::URL url;
    juce::String headers, id, productId;
    bool usePost;
    juce::uint32 generation;
    {
        const juce::ScopedLock sl (mLock);
        // Moved out under the lock but destroyed after it, so that closing an old connection does
        // not hold up other threads.
        previous = std::move (slot.stream);
        const auto& download = slot.currentDownloadData;
        id = download.id;
        productId = download.item.productID;
        // Id and build are escaped one by one, so a "/" or "?" in them cannot change the path. Id
        // "a b" with build "latest" and version 8 gives
        // "/api/products/a%20b/builds/latest/download?api_version=8".
        slot.url = juce::URL::createWithoutParsing (GetServerBaseAddress() + "/api/products/"
                                                    + juce::URL::addEscapeChars (id, false) + "/builds/"
                                                    + juce::URL::addEscapeChars (download.build, false)
                                                    + "/download?api_version=" + juce::String (slot.apiVersion));
        Log ("Started Download for file " + Quoted (id) + " (" + Quoted (download.item.name) + ")");
        // Built again at the start, because the token may have changed while the slot waited and a
        // refilled slot was given no new headers.
        slot.headers = BearerHeaders();
        url = slot.url;
        headers = slot.headers;
        usePost = slot.usePost;
        generation = slot.generation;
    }
    previous.reset();

    juce::StringPairArray responseHeaders;
    int statusCode = 0;
    auto stream = MyCreateInputStream (url, usePost, &KXInternet::GenericInternetCallback, this, headers, 0,
                                       &responseHeaders, &statusCode, REDIRECTS, {});

    const juce::ScopedLock sl (mLock);
    // Cancelled while the request was opened: the answer belongs to nobody.
    if (slot.generation != generation)
        return;
    // An answer with an error status is stored like a good one; `HandleDownloadSlot` judges the
    // status on its next visit.
    slot.statusCode = statusCode;
    slot.responseHeaders = responseHeaders;
    if (stream == nullptr)
    {
        Log ("Download product failed. ID " + Quoted (id) + " . Webstream == nullptr - timeout");
        AddMessage (CM_PRODUCT_DOWNLOAD_FAILED + productId);
        slot.state = 0;
        // A request without an answer stream ends the other downloads and the queue too, not just
        // this product.
        CancelDownloads();
        return;
    }
    slot.stream = std::move (stream);
    AddMessage (CM_PRODUCT_DOWNLOAD_STARTING + productId);
}

// Runs once per slot and round. It copies what it needs under the lock, reads and writes without
// it, and then compares the generation again before recording progress. `stream` belongs to the
// slot and is gone once `EndDownloadSlot` has run.
bool KXInternet::TransferChunk (TDownloadFileRequestObj& slot, KXWebStream& stream, juce::uint32 generation)
{
    TCatItem item;
    juce::String id;
    int status;
    juce::int64 received;
    {
        const juce::ScopedLock sl (mLock);
        if (slot.generation != generation)
            return false;
        AddMessage (CW_DOWNLOADING_PRODUCT);
        const auto contentType = slot.responseHeaders["Content-Type"];
        item = slot.currentDownloadData.item;
        id = slot.currentDownloadData.id;
        status = slot.statusCode;
        received = slot.currentDownloadData.bytesReceived;
        if (! IsDownloadType (contentType))
        {
            Log ("Download product ID Status Code = " + juce::String (status));
            Log ("Download product failed. ID " + Quoted (id) + " . Type wrong. Type = " + Quoted (contentType));
            slot.errorText = "Error code: " + juce::String (status) + ". ";
            return EndDownloadSlot (slot);
        }
    }

    const auto total = stream.getTotalLength();
    auto fail = [&] {
        DropPartialDownload (item);
        {
            const juce::ScopedLock sl (mLock);
            // After a cancel the slot may already hold another product, which must be neither
            // reported as failed nor ended.
            if (slot.generation != generation)
                return false;
            slot.currentDownloadData.bytesReceived = 0;
            AddMessage (CM_PRODUCT_DOWNLOAD_FAILED + item.productID);
        }
        return EndDownloadSlot (slot);
    };

    if (total > MAX_DOWNLOAD_BYTES)
    {
        Log ("Download of " + juce::String (total) + " bytes is over the limit of " + juce::String (MAX_DOWNLOAD_BYTES)
             + " bytes. Failing this download for " + Quoted (item.name));
        return fail();
    }
    // The length decides the chunk sizes and when the download is complete, so an answer with a
    // zero or negative length cannot be received.
    if (total < 1)
    {
        Log ("Download had size of " + juce::String (total) + " Failing this download for " + Quoted (item.name)
             + ".Deleteing unfinished download file");
        return fail();
    }

    const auto remaining = total - received;
    // A product of 70000 bytes arrives as chunks of 32768, 32768 and 4464; the last one leaves
    // nothing remaining and finishes the download.
    const auto chunk = juce::jmin (remaining, (juce::int64) DOWNLOAD_CHUNK_BYTES);
    const juce::File partial (catalogLink->GetProductUnfinishedDownloadFile (item, true));
    juce::int64 copied = 0;
    bool good = false;
    {
        // Opened under the lock, unless cancelled by now: a cancel that deleted the file either finds it open (the
        // bytes then go to a file no longer in the folder) or keeps it from being made again.
        std::unique_ptr<juce::FileOutputStream> out;
        {
            const juce::ScopedLock sl (mLock);
            if (slot.generation != generation)
                return false;
            // `FileOutputStream` opens an existing file at its end, so each chunk is appended to
            // those of earlier passes.
            out = std::make_unique<juce::FileOutputStream> (partial, DOWNLOAD_WRITE_BUFFER_BYTES);
        }
        if (out->openedOk())
        {
            // A partial file that could not be emptied when the download was placed must not lead its bytes.
            if (received == 0 && (! out->setPosition (0) || out->truncate().failed()))
                Log ("Download product ID " + Quoted (id) + " : unable to empty the unfinished download file");
            char buffer[DOWNLOAD_READ_BYTES];
            while (copied < chunk)
            {
                // A read may return fewer bytes than asked for, so the loop adds them up. The
                // limit `chunk - copied` keeps it from reading into the next chunk.
                const int count = stream.read (buffer, (int) juce::jmin ((juce::int64) DOWNLOAD_READ_BYTES, chunk - copied));
                if (count <= 0 || ! out->write (buffer, (size_t) count))
                    break;
                copied += count;
            }
            // Flushing first lets a failed write of buffered bytes show in the status checked
            // next.
            out->flush();
            // A chunk counts only when complete. A short one fails the whole download, since there
            // is no resuming from the middle.
            good = copied == chunk && out->getStatus().wasOk();
        }
    }

    {
        const juce::ScopedLock sl (mLock);
        // Cancelled while the chunk was written: the cancel deleted the open file, and the bytes went with it.
        if (slot.generation != generation)
            return false;
        if (good)
        {
            auto& download = slot.currentDownloadData;
            download.bytesReceived += chunk;
            if (remaining - chunk >= 1)
            {
                // Multiplying first keeps the fraction: 32768 of 70000 bytes gives 46, and 65536
                // gives 93. Rounding down keeps the value below 100 while bytes are missing.
                download.percentDone = (juce::int32) (download.bytesReceived * 100 / total);
                return false;
            }
            Log ("Finished Download for => " + Quoted (item.name) + " product id = " + Quoted (item.productID));
            // Must come before `EndDownloadSlot`, which overwrites the slot's download record.
            FinishDownload (slot);
        }
    }
    if (good)
        return EndDownloadSlot (slot);

    Log ("Failed to writeInputstream to download file for " + Quoted (item.name) + " with " + juce::String (chunk)
         + " bytes. Will attempt to delete unfinished download file");
    Log ("Total bytes of unfinished download file = " + juce::String (total) + " bytes read so far = "
         + juce::String (received));
    if (stream.IsError())
        Log ("Download stream of " + Quoted (item.name) + " ended: " + Quoted (stream.GetError()));
    if (partial.existsAsFile())
        Log ("Download file = " + Quoted (partial.getFullPathName()));
    // `fail` releases the stream through `EndDownloadSlot`, so the stream's error has to be logged
    // before this call.
    return fail();
}

void KXInternet::DropPartialDownload (TCatItem& item)
{
    const juce::File partial (catalogLink->GetProductUnfinishedDownloadFile (item, false));
    if (partial.existsAsFile())
    {
        if (partial.deleteFile())
            Log ("Deleted unfinished download file for " + Quoted (item.name));
        else
            Log ("Failed to delete unfinished download file for " + Quoted (item.name));
    }
    item.download_partial_bytes = 0;
    catalogLink->ForgetPartialDownload (item.productID);
}

void KXInternet::FinishDownload (TDownloadFileRequestObj& slot)
{
    auto finished = slot.currentDownloadData;
    // Of the accepted types only this one is marked as an archive; the others keep the type
    // "product".
    if (slot.responseHeaders["Content-Type"] == "application/zip")
        finished.type = "zippedFile";
    finished.fileName = QuotedFileName (slot.responseHeaders["Content-Disposition"]);
    ++currentDownloadNumber;
    finishedDownloads.add (finished);
}

bool KXInternet::EndDownloadSlot (TDownloadFileRequestObj& slot)
{
    int status;
    juce::WeakReference<juce::Component> requester;
    {
        const juce::ScopedLock sl (mLock);
        // Read before the slot is refilled, because `FillSlot` sets the status code back to 0.
        status = slot.statusCode;
        requester = slot.requester;
    }
    if (status == 401)
    {
        OnBadAccessToken (requester);
        AddMessage (CW_DONE_DOING_SOMETHING, true);
        // The other downloads use the same refused token, so they are dropped too. The queue is
        // then empty and the code below just leaves this slot idle.
        CancelDownloads();
    }

    // Declared before the lock, so it is destroyed after the lock's guard and the stream is closed
    // once this method has let go of `mLock`.
    std::unique_ptr<KXWebStream> previous;
    const juce::ScopedLock sl (mLock);
    slot.state = 0;
    previous = std::move (slot.stream);
    slot.retryTime = NowMs();
    if (! downloadPool.queue.isEmpty())
    {
        // A copy, because `FillSlot` removes this entry from the queue while still using the item.
        const auto next = downloadPool.queue.getFirst();
        // A `compatibleBuild` of 412 asks for build "412"; 0 or less asks for "latest".
        FillSlot (slot, next, next.compatibleBuild > 0 ? juce::String (next.compatibleBuild) : juce::String ("latest"));
        return true;
    }

    slot.currentDownloadData = TCorvaneDownload();
    ++slot.generation;
    // Added once per pass, even when several slots run dry in it or the 401 branch above has
    // already added it.
    AddMessage (CW_DONE_DOING_SOMETHING, true);
    return false;
}
