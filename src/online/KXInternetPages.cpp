// The store client's data steps: catalog, library and price pages, images, user information, cart and
// notifications. Each runs on the worker thread once per pass.

#include "online/KXInternet.h"

#include "core/base/CheckedImage.h"
#include "core/base/FileLayer.h"
#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"
#include "online/ServerJSON.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
void Log (const juce::String& line)
{
    // JUCE hands the line to the application's current logger, or to the debug output when none is
    // set.
    juce::Logger::writeToLog (line);
}

/** The texts of one paged fetch. */
struct PagedTexts
{
    // Log prefix that the request address is appended to directly, so it carries its own arrow and
    // trailing space.
    const char* requestLine;
    const char* name;
    // Left with an open bracket on purpose: ServePages appends the rest, so page 2 of 5 answered
    // with 200 reads "Get Catalog page (2/5) Status Code = 200".
    const char* pageLine;
    // This and the next two are handed to AddMessage: one when a request is about to be opened,
    // one for each page taken in, one when the fetch is given up.
    const char* started;
    const char* success;
    const char* failure;
};

// ServePages indexes this table with the enum value itself, so the rows must stay in the order of
// PagedFetch: catalog, library, store view. A new kind of fetch needs its row at the matching
// place.
const PagedTexts PAGED_TEXTS[] = {
    { "Update Catalog => ", "updateCatalog", "Get Catalog page (", CW_RETRIEVING_CATALOG, CW_CATALOG_SUCCESS,
      CW_CATALOG_FAIL },
    { "Get User Products => ", "getUserProducts", "Got User products for page (", CW_RETRIEVING_USER_PRODUCTS,
      CW_USER_PRODUCTS_SUCCESS, CW_USER_PRODUCTS_FAIL },
    { "Update User Store View => ", "updateStoreView", "Get User Store View page (", CW_RETRIEVING_USER_STORE_VIEW,
      CW_USER_STORE_VIEW_SUCCESS, CW_USER_STORE_VIEW_FAIL },
};

/** No answer, a time-out, a cut-short body or a server-side failure may pass; a refusal of the request will not. */
bool MayPass (int status)
{
    // A 503 or 429 gives true, a 401 or 404 gives false. Callers pass 0 when a 200 answer broke
    // off while its body was read, so that a cut-short body counts as no answer.
    return status == 0 || status == 408 || status == 429 || status >= 500;
}

/** The largest number of pages one paged fetch follows. */
constexpr int MAX_PAGES = 10000;

// Compared with the whole Content-Type header, so a type followed by parameters does not match.
const char* const IMAGE_TYPES[] = { "image/png", "image/jpg", "image/jpeg", "image/gif" };

juce::String BadRequestLine (const juce::String& name)
{
    return "Bad request for " + name + " -> Possibly bad access token or no internet";
}

/** A body for the usage log: its size only, for answers that carry the user's own data. */
juce::String SizeOf (const juce::String& text)
{
    // Counts UTF-8 bytes, not characters: a text holding one "é" counts as 2. The cast selects one
    // of the String constructors for integers, as size_t could be ambiguous between them.
    return "Answer of " + juce::String ((juce::int64) text.getNumBytesAsUTF8()) + " bytes";
}
} // namespace

//==============================================================================
bool KXInternet::DebugOutputWanted() const
{
    // Both flags are shared with other threads, so callers outside the lock can ask without taking
    // it themselves.
    const juce::ScopedLock sl (mLock);
    return bUseTestServer || userInfo.WantsDebugOutput();
}

// Puts a failed request back to state 1, so that a later worker pass opens it again; nothing is
// sent here. Callers hold mLock, since the record's fields are changed without locking. False
// means the record was left untouched and the caller must settle it.
bool KXInternet::Retry (TURLRequest& record, const juce::String& name, int status)
{
    // The count is tested before it is raised: with a MAX_RETRIES of 3, a request is opened up to
    // four times, the first attempt included. A stopping thread gets no further attempts.
    if (! MayPass (status) || record.retries >= MAX_RETRIES || threadShouldExit())
        return false;
    ++record.retries;
    // The old stream, status and headers go first, so that nothing of the failed answer can be
    // taken for the answer to the new attempt.
    record.stream.reset();
    record.statusCode = 0;
    record.responseHeaders.clear();
    record.state = 1;
    Log ("Sending " + name + " again (" + juce::String (record.retries) + "/" + juce::String (MAX_RETRIES) + ")");
    return true;
}

// True means the request was given up and the record is idle, so the caller has to move the queue
// on. False covers two cases that both need no action now: the request was opened, or Retry has
// set it up for a later pass.
bool KXInternet::OpenOrRetry (TURLRequest& record, const juce::String& requestLine, const juce::String& name)
{
    // The address is copied under the lock, then logged and opened without it, so other threads
    // are not held up by the network.
    juce::String address;
    {
        const juce::ScopedLock sl (mLock);
        address = record.url.toString (true);
    }
    Log (requestLine + address);
    if (OpenRecord (record))
        return false;

    // Held across both Retry and the reset to 0, so no other thread sees the record between the
    // two.
    const juce::ScopedLock sl (mLock);
    Log (BadRequestLine (name));
    if (Retry (record, name, record.statusCode))
        return false;
    record.state = 0;
    return true;
}

// Catalog and library addresses carry ecosystem_id even when it is empty; the store view leaves
// the parameter out in that case. Pages count from 1 in the address.
juce::String KXInternet::PageAddress (PagedFetch fetch, int page) const
{
    const auto ecosystem = KXPrefs::get()->mEcosystemID;
    const auto base = GetServerBaseAddress();
    const auto version = juce::String (API_VERSION);
    switch (fetch)
    {
        case PagedFetch::catalog:
            return base + "/api/products?api_version=" + version + "&ecosystem_id=" + ecosystem + "&server_api=2&page="
                   + juce::String (page);
        case PagedFetch::library:
            return base + "/api/library?api_version=" + version + "&server_api=2&page=" + juce::String (page)
                   + "&ecosystem_id=" + ecosystem;
        case PagedFetch::storeView:
            // The store view's address is built after the switch, so the function also returns a
            // value on the path the compiler sees past the cases.
            break;
    }
    return base + "/api/me/product-prices?api_version=" + version
           + (ecosystem.isNotEmpty() ? "&ecosystem_id=" + ecosystem : juce::String()) + "&server_api=2&page="
           + juce::String (page);
}

// Serves the three paged fetches with one state machine. State 1 opens the request; a later pass
// takes the answer, stores the page and either opens the next page or ends the fetch.
// HandleNextAction is called outside mLock, and only when the fetch has ended in a way that lets
// the queue go on.
void KXInternet::ServePages (PagedFetch fetch)
{
    auto& record = fetch == PagedFetch::catalog ? catalogRequest
                   : fetch == PagedFetch::library ? userProductsRequest : storeViewRequest;
    auto& pages = fetch == PagedFetch::catalog ? catalogPages
                  : fetch == PagedFetch::library ? userProductsPages : storeViewPages;
    const auto& texts = PAGED_TEXTS[(int) fetch];

    // 0 means there is nothing to do, 1 a request to be opened; in the remaining case the request
    // is already out and its answer is looked for.
    const int state = ClaimRecord (record);
    if (state == 0)
        return;

    // Set when the queue may go on. It stays false while a retry is pending, when the answer is
    // dropped on stopping, and after a 401.
    bool advance = false;
    if (state == 1)
    {
        {
            const juce::ScopedLock sl (mLock);
            AddMessage (texts.started, true);
        }
        // Given up: the queue goes on without this fetch.
        advance = OpenOrRetry (record, texts.requestLine, texts.name);
    }
    else
    {
        // Declared outside the lock scopes below, so the stream is closed after the lock at the
        // end of this branch has been released.
        std::unique_ptr<KXWebStream> stream;
        if (! TakeAnswer (record, stream))
            return;

        const int status = stream->GetStatusCode();
        int shownPage, shownLast;
        {
            const juce::ScopedLock sl (mLock);
            // currentPage is the last page taken in, so the page being answered is one further.
            shownPage = record.currentPage + 1;
            shownLast = record.lastPage;
        }
        Log (texts.pageLine + juce::String (shownPage) + "/" + juce::String (shownLast) + ") Status Code = "
             + juce::String (status));

        bool complete = false, failed = false;
        // A library answer is still taken in while the thread stops; the other two are dropped,
        // which leaves both flags false and the record idle without a failure message.
        if (fetch != PagedFetch::library && threadShouldExit())
        {
            // Stopping: the answer is dropped.
        }
        else if (status == 200)
        {
            juce::String text;
            const auto page = ReadJSONBody (*stream, texts.name, &text);
            // Checked after reading, because a connection can break in the middle of a 200 answer.
            // The page is then not added to the list, so a retry cannot leave a damaged copy
            // beside the good one.
            if (stream->IsError())
            {
                failed = true;
            }
            else
            {
                // The catalog is public and logged, quoted: its texts cannot forge lines of their own.
                Log (fetch == PagedFetch::catalog ? OutsideText::QuoteForLog (text, MAX_LOGGED_ANSWER_CHARS) : SizeOf (text));
                if (fetch == PagedFetch::storeView && DebugOutputWanted())
                    std::cerr << text << std::endl;

                const auto numbers = StoreAnswers::ReadPageNumbers (page);
                int nextPage = 0;
                {
                    const juce::ScopedLock sl (mLock);
                    // Kept before the overwrite below, to tell whether the store has really moved
                    // on.
                    const int previousPage = record.currentPage;
                    record.result = page;
                    pages.add (page);
                    // An answer without page numbers counts as page 1 of 1 and so completes the
                    // fetch at once.
                    record.currentPage = numbers.hasMeta ? numbers.currentPage : 1;
                    record.lastPage = numbers.hasMeta ? numbers.lastPage : 1;
                    if (fetch == PagedFetch::library && ! broadcastMessages.contains (texts.success))
                        Log ("adding CW_USER_PRODUCTS_SUCCESS to broadcastMessages");
                    AddMessage (texts.success, true);

                    if (record.currentPage < record.lastPage)
                    {
                        // Page numbers that do not move forward, or too many pages, would never end.
                        if (record.currentPage <= previousPage || record.currentPage >= MAX_PAGES)
                        {
                            Log (juce::String (texts.name) + ": the store's page numbers do not advance; paging stopped");
                            failed = true;
                        }
                        else
                        {
                            nextPage = record.currentPage + 1;
                        }
                    }
                    else
                    {
                        complete = true;
                    }
                }

                if (nextPage > 0)
                {
                    // The next page is asked for at once; the record stays busy until the last one.
                    {
                        const juce::ScopedLock sl (mLock);
                        // Keeps the query string as built; the ordinary URL constructor would
                        // split it into separate parameters.
                        record.url = juce::URL::createWithoutParsing (PageAddress (fetch, nextPage));
                        // Each page gets its full number of attempts, whatever the earlier pages
                        // used up.
                        record.retries = 0;
                    }
                    // Runs after the lock scope above has closed, as opening may take long. If the
                    // next page is given up, the queue is moved on here because the return skips
                    // the end of the method.
                    if (OpenOrRetry (record, texts.requestLine, texts.name))
                        HandleNextAction();
                    return;
                }
            }
        }
        else
        {
            failed = true;
            if (fetch != PagedFetch::library)
            {
                juce::String text;
                // The body of a refusal is read for the logs alone; the status has already decided
                // the outcome.
                ReadJSONBody (*stream, texts.name, &text);
                if (DebugOutputWanted())
                    std::cerr << text << std::endl;
                if (fetch == PagedFetch::storeView)
                    Log (OutsideText::QuoteForLog (text, MAX_LOGGED_ANSWER_CHARS));
            }
        }

        const juce::ScopedLock sl (mLock);
        if (failed)
        {
            // A broken stream is reported as 0 so that it may be retried despite its 200. When
            // Retry agrees, the record is already in state 1, and the return keeps the reset to 0
            // below from cancelling it.
            if (status != 401 && Retry (record, texts.name, stream->IsError() ? 0 : status))
                return;
            AddMessage (texts.failure, true);
            // A refused token does not move the queue on; OnBadAccessToken below deals with it.
            // Other final failures must not block the steps queued behind this one.
            advance = advance || status != 401;
        }
        if (status == 401)
            OnBadAccessToken (record.requester);
        record.state = 0;
        // Reached only after the last page, so the time of the last check is not renewed by a
        // fetch that broke off halfway. The store view keeps no such time.
        if (complete)
        {
            if (fetch == PagedFetch::catalog)
                mWebVars.lastCatalogCheck = juce::Time::getCurrentTime();
            else if (fetch == PagedFetch::library)
                mWebVars.lastProductCheck = juce::Time::getCurrentTime();
            advance = true;
        }
    }

    if (advance)
        HandleNextAction();
}

void KXInternet::Thread_Handle_GetUserStoreView()
{
    ServePages (PagedFetch::storeView);
}

//==============================================================================
void KXInternet::Thread_Handle_Images()
{
    // One image ends and the next queued one starts in the same pass. The record may be cancelled and restarted on
    // the message thread at any time: the worker touches it only while its generation is the one it read.
    for (;;)
    {
        int state, status;
        juce::String id;
        juce::uint32 generation;
        KXWebStream* stream;
        // A weak reference, because the component that asked may be deleted while its image is
        // loading.
        juce::WeakReference<juce::Component> requester;
        {
            // One lock scope takes a consistent snapshot, so state, id, stream and generation all
            // belong to the same request.
            const juce::ScopedLock sl (mLock);
            state = imageRequest.state;
            id = imageRequest.currentDownloadData.id;
            generation = imageRequest.generation;
            // The record's stream is the worker's while the record is busy; a cancel only retires it.
            stream = imageRequest.stream.get();
            status = imageRequest.statusCode;
            requester = imageRequest.requester;
            if (state == 0)
                return;
            if (state == 1)
            {
                // Marked busy in the same lock scope that read state 1, before the slow opening
                // starts, so the request is not opened a second time.
                imageRequest.state = 2;
                if (! ProductDownloadsGoingOn())
                    AddMessage (CW_DOWNLOADING_IMAGE);
                // The id is escaped to stay one path segment: "a/b" becomes "a%2Fb".
                imageRequest.url = juce::URL::createWithoutParsing (GetServerBaseAddress() + "/api/images/"
                                                                   + juce::URL::addEscapeChars (id, false));
            }
        }

        if (state == 1)
        {
            Log ("Start Download for image " + id);
            OpenImageRequest (generation);
            // The body is left to the following passes, which read one chunk each.
            return;
        }

        if (stream == nullptr || status == 0)
            return;

        if (status == 200)
        {
            const auto type = stream->GetResponseHeaders()["Content-Type"];
            bool accepted = false;
            for (const char* imageType : IMAGE_TYPES)
                accepted = accepted || type == imageType;
            if (accepted)
            {
                const auto chunk = ReadImageChunk (*stream, generation);
                // goesOn leaves the rest to the next pass, superseded means the record serves
                // another request now. An ended chunk, complete or failed, falls through to
                // NextImage.
                if (chunk == ImageChunk::goesOn || chunk == ImageChunk::superseded)
                    return;
            }
            else
            {
                Log ("Get Image Status Code = " + juce::String (status));
                Log ("Download image failed. ID " + id + " . Type wrong. Type = " + OutsideText::QuoteForLog (type, 256));
            }
        }
        else
        {
            Log ("Download image failed. ID " + id + " . Error code: " + juce::String (status) + ". ");
        }

        if (status == 401)
            OnBadAccessToken (requester);
        // True means another image was set up in state 1, and the loop opens it right away. False
        // means the queue is empty or the record was taken over.
        if (! NextImage (generation))
            return;
    }
}

// Takes no lock itself, so the caller must hold mLock, as Thread_Handle_Images does. Finished
// downloads not yet handed over count too, images among them.
bool KXInternet::ProductDownloadsGoingOn() const
{
    if (! downloadPool.queue.isEmpty() || ! finishedDownloads.isEmpty())
        return true;
    for (const auto* slot : downloadPool.slots)
        if (slot->state != 0)
            return true;
    return false;
}

// Works in three steps: copy the request under the lock, open it without the lock, store the
// answer under the lock. The generation is checked in the first and the last step, as a cancel can
// come between them.
void KXInternet::OpenImageRequest (juce::uint32 generation)
{
    std::unique_ptr<KXWebStream> previous;
    juce::URL url;
    juce::String headers;
    {
        const juce::ScopedLock sl (mLock);
        if (imageRequest.generation != generation)
            return;
        previous = std::move (imageRequest.stream);
        url = imageRequest.url;
        headers = imageRequest.headers;
    }
    // The old stream is closed here, after the lock is released, so closing it does not hold up
    // other threads.
    previous.reset();

    juce::StringPairArray responseHeaders;
    int statusCode = 0;
    // Declared before the lock below and so destroyed after it: a stream that is not handed to the
    // record is closed without the lock held.
    auto stream = MyCreateInputStream (url, false, &KXInternet::GenericInternetCallback, this, headers, 0,
                                       &responseHeaders, &statusCode, REDIRECTS, {});

    const juce::ScopedLock sl (mLock);
    // Cancelled or restarted while the request was opened: the answer belongs to nobody and goes with `stream`.
    if (imageRequest.generation != generation)
        return;
    imageRequest.statusCode = statusCode;
    imageRequest.responseHeaders = responseHeaders;
    if (stream == nullptr)
    {
        // If the request cannot be opened at all, the waiting images are dropped as well instead
        // of being tried one by one.
        imageRequest.state = 0;
        imageRequest.waitingIds.clear();
        return;
    }
    imageRequest.stream = std::move (stream);
}

// Reads at most one chunk per call, so a large image is spread over several passes. With a length
// of two and a half chunks, the first two calls give goesOn and the third reads the remaining half
// and gives ended. A failure also gives ended; only a complete image is added to
// finishedDownloads.
KXInternet::ImageChunk KXInternet::ReadImageChunk (KXWebStream& stream, juce::uint32 generation)
{
    juce::String id;
    juce::int64 received;
    {
        const juce::ScopedLock sl (mLock);
        if (imageRequest.generation != generation)
            return ImageChunk::superseded;
        id = imageRequest.currentDownloadData.id;
        received = imageRequest.currentDownloadData.bytesReceived;
    }

    const auto total = stream.getTotalLength();
    // The whole block is allocated from the announced length, so an unknown, zero or too large
    // length is refused before memory is taken.
    if (total <= 0 || total > StoreAnswers::MAX_IMAGE_BYTES)
    {
        Log ("Download image failed. ID " + id + " . Length " + juce::String (total) + " outside 1 to "
             + juce::String (StoreAnswers::MAX_IMAGE_BYTES) + " bytes");
        return ImageChunk::ended;
    }

    // Read without the lock into the worker's own buffer; the record's data is changed only under the lock.
    const auto wanted = (int) juce::jlimit ((juce::int64) 0, (juce::int64) IMAGE_CHUNK_BYTES, total - received);
    // At least one byte, so the buffer is valid even when nothing is left to read.
    juce::HeapBlock<char> chunk ((size_t) juce::jmax (1, wanted));
    int got = 0;
    // A read may deliver less than asked for; the loop collects the pieces until the chunk is full
    // or the stream gives no more.
    while (got < wanted)
    {
        const int count = stream.read (chunk.get() + got, wanted - got);
        if (count <= 0)
            break;
        got += count;
    }

    const juce::ScopedLock sl (mLock);
    if (imageRequest.generation != generation)
        return ImageChunk::superseded;
    auto& current = imageRequest.currentDownloadData;
    // True for the first chunk only: the block gets its final size at once, and bytesReceived
    // tells how much of it is filled.
    if (current.data.getSize() != (size_t) total)
        current.data.setSize ((size_t) total);
    current.data.copyFrom (chunk.get(), (size_t) current.bytesReceived, (size_t) got);
    current.bytesReceived += got;

    // The stream ended before the announced length. The partial data stays in the record until
    // NextImage clears it.
    if (got < wanted)
    {
        Log ("Download image failed. ID " + id + " . Cut short after " + juce::String (current.bytesReceived)
             + " of " + juce::String (total) + " bytes");
        return ImageChunk::ended;
    }
    if (current.bytesReceived < total)
        return ImageChunk::goesOn;

    Log ("Finished Download for image " + id);
    // Stores a copy, since NextImage empties the record's data right afterwards.
    // HandOverFinishedDownloads picks the copy up.
    finishedDownloads.add (current);
    return ImageChunk::ended;
}

// Closes the current image, whether it succeeded or not, and sets up the first waiting id.
bool KXInternet::NextImage (juce::uint32 generation)
{
    // Declared before the lock, so the old stream is destroyed after the lock is released.
    // Swapping the two lines would close it under the lock.
    std::unique_ptr<KXWebStream> previous;
    const juce::ScopedLock sl (mLock);
    // A record cancelled or restarted meanwhile serves another request: it is left as it is.
    if (imageRequest.generation != generation)
        return false;
    previous = std::move (imageRequest.stream);
    auto& current = imageRequest.currentDownloadData;
    current.data.reset();
    current.bytesReceived = 0;
    if (imageRequest.waitingIds.isEmpty())
    {
        AddMessage (CW_DONE_DOING_SOMETHING, true);
        imageRequest.state = 0;
        return false;
    }

    current.type = "image";
    current.id = imageRequest.waitingIds[0];
    imageRequest.waitingIds.remove (0);
    imageRequest.statusCode = 0;
    imageRequest.responseHeaders.clear();
    imageRequest.state = 1;
    // A new number for the new image makes the one the worker still holds stale, so
    // Thread_Handle_Images has to read its snapshot again.
    ++imageRequest.generation;
    return true;
}

// Empties the list of finished downloads in one swap, then saves and announces without the lock,
// so disk work does not stop the worker. Messages are gathered and sent after the last entry is
// saved.
void KXInternet::HandOverFinishedDownloads()
{
    juce::Array<TCorvaneDownload> finished;
    {
        const juce::ScopedLock sl (mLock);
        finished.swapWith (finishedDownloads);
    }

    juce::StringArray messages;
    bool productSaved = false;
    for (const auto& entry : finished)
    {
        if (entry.type == "image")
        {
            // A failed image is logged by SaveImage and not announced, unlike a product, which
            // gets a message either way.
            if (SaveImage (entry))
                messages.add (CM_IMAGE_DOWNLOADED + entry.id);
            continue;
        }
        // A product whose install failed is announced as failed, never as downloaded.
        const bool installed = catalogLink->SaveProductFromDownloadFile (entry.item, entry.type == "zippedFile",
                                                                         entry.fileName, entry.bytesReceived);
        messages.add ((installed ? CM_PRODUCT_DOWNLOADED : CM_PRODUCT_DOWNLOAD_FAILED) + entry.id);
        // Set for each product handled, also when its install failed, so the end of the batch is
        // announced in both cases.
        productSaved = true;
    }
    for (const auto& message : messages)
        Broadcast (message);

    bool batchOver;
    {
        const juce::ScopedLock sl (mLock);
        // finishedDownloads is looked at again because new entries may have arrived while the lock
        // was free for saving.
        batchOver = downloadPool.queue.isEmpty() && finishedDownloads.isEmpty();
        for (const auto* slot : downloadPool.slots)
            batchOver = batchOver && slot->state == 0;
        if (batchOver)
        {
            downloadsInBatch = 0;
            currentDownloadNumber = 0;
        }
    }
    // Sent outside the lock. A round that handed over nothing but images resets the counters but
    // does not announce the end of a product batch.
    if (batchOver && productSaved)
        Broadcast (CW_ALL_PRODUCTS_DOWNLOADED);
}

bool KXInternet::SaveImage (const TCorvaneDownload& image) const
{
    const auto folder = catalogLink->GetImagesFolder();
    const auto file = folder.getChildFile (image.id + ".png");
    // The order matters: the id and the resulting path are checked before createDirectory touches
    // the disk. An id with "../" in it could otherwise name a file outside the image folder.
    if (! StoreAnswers::IsValidImageId (image.id) || ! file.isAChildOf (folder) || folder.createDirectory().failed())
    {
        Log ("Download image failed. ID " + image.id + " . No place in the image cache");
        return false;
    }

    bool written = false;
    const auto kind = StoreAnswers::KindOfImage (image.data);
    if (kind == StoreAnswers::ImageKind::png)
    {
        // PNG bytes are written as received, without decoding.
        written = FileLayer::Write (file, image.data).Saved();
    }
    else if (kind != StoreAnswers::ImageKind::unknown)
    {
        // JPEG is stored re-encoded as JPEG, GIF as PNG; the name stays "<id>.png" either way.
        const auto decoded = DecodeCheckedImage (image.data.getData(), image.data.getSize(), "store image " + image.id);
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat jpeg;
        juce::PNGImageFormat png;
        // Encoding goes to memory first and the file is written last, so an image that fails to
        // decode or encode leaves no partial file behind.
        written = decoded.isValid()
                  && (kind == StoreAnswers::ImageKind::jpeg ? jpeg.writeImageToStream (decoded, out)
                                                            : png.writeImageToStream (decoded, out))
                  && FileLayer::Write (file, out.getData(), out.getDataSize()).Saved();
    }

    // Also reached for an unknown kind of image, for which neither branch above tried to write.
    if (! written)
    {
        Log ("Download image failed. ID " + image.id + " . Not stored as an image");
        return false;
    }
    return true;
}

//==============================================================================
void KXInternet::Thread_Handle_UserInfo()
{
    const juce::String name ("Get User Info");
    auto& record = userInfoRequest;
    const int state = ClaimRecord (record);
    if (state == 0)
        return;

    bool advance = false, resend = false;
    if (state == 1)
    {
        advance = OpenOrRetry (record, "Get User Info => ", name);
    }
    else
    {
        std::unique_ptr<KXWebStream> stream;
        if (! TakeAnswer (record, stream))
            return;

        const int status = stream->GetStatusCode();
        Log ("Get User info Status Code = " + juce::String (status));
        juce::String text;
        const auto answer = ReadJSONBody (*stream, name, &text);
        Log (SizeOf (text));

        const juce::ScopedLock sl (mLock);
        if (status == 200 && ! stream->IsError())
        {
            record.result = answer;
            StoreAnswers::ReadUserInfo (answer, userInfo);
            // Must follow ReadUserInfo, which fills the userInfo it compares. Sending is put off
            // until the record is idle again.
            resend = ReconcileNotificationsChoice();
            AddMessage (CW_GOT_USER_INFO);
            advance = true;
        }
        else if (status == 401)
        {
            OnBadAccessToken (record.requester);
        }
        else if (Retry (record, name, stream->IsError() ? 0 : status))
        {
            // Retry has put the record in state 1; going on would set it idle and lose the new
            // attempt.
            return;
        }
        else
        {
            advance = true;
        }
        record.state = 0;
    }

    // Comes after the record was set to 0, because SendNotificationsChoice does nothing while the
    // record is in use.
    if (resend)
    {
        // The choice as it stands now, read under the lock a change of it takes.
        const juce::ScopedLock sl (mLock);
        auto* prefs = KXPrefs::getWithoutCreating();
        if (prefs != nullptr && KXPrefs::InstanceCount() > 0)
            SendNotificationsChoice (prefs->mSettings.bLocalWantsNotifications);
    }
    if (advance)
        HandleNextAction();
}

// Compares the store's answer with the local setting and returns true if the local choice has to
// be sent again. The caller holds mLock.
bool KXInternet::ReconcileNotificationsChoice()
{
    auto* prefs = KXPrefs::getWithoutCreating();
    if (prefs == nullptr || KXPrefs::InstanceCount() <= 0)
        return false;

    auto& settings = prefs->mSettings;
    if (! settings.bAwaitingMessageFromServer)
    {
        // No local choice is waiting for confirmation, so the store's value wins.
        settings.bLocalWantsNotifications = userInfo.allowNotifications;
        return false;
    }
    if (userInfo.allowNotifications == settings.bLocalWantsNotifications)
    {
        // The store has confirmed the choice; from now on its answers are taken over again.
        settings.bAwaitingMessageFromServer = false;
        notificationsChoiceResent = false;
        return false;
    }
    // The store still has the other choice: it is sent once more, not again and again.
    if (notificationsChoiceResent)
        return false;
    // Example: switched off locally while the store still answers on. The first such answer
    // returns true and the choice is resent; a second one returns false, and the local choice
    // stays awaited.
    notificationsChoiceResent = true;
    return true;
}

void KXInternet::UpdateShowNotifications (bool on)
{
    // One step under the lock the worker reconciles under: a choice made while an answer is taken in is either seen
    // by the reconciliation as awaited or made after it, never overwritten between its read and its write.
    const juce::ScopedLock sl (mLock);
    auto* prefs = KXPrefs::InstanceCount() > 0 ? KXPrefs::getWithoutCreating() : nullptr;
    // Read before the flag is set below, as it tells whether an earlier choice is still
    // unconfirmed.
    const bool awaiting = prefs != nullptr && prefs->mSettings.bAwaitingMessageFromServer;
    // Known only from a user-information answer, and only while no other answer is on its way.
    const bool storeHasIt = userInfo.valid && userInfoRequest.state == 0 && userInfo.allowNotifications == on;
    // A new choice gets a resend of its own, whatever the previous one used up.
    notificationsChoiceResent = false;
    if (prefs != nullptr)
        prefs->mSettings.bLocalWantsNotifications = on;
    // A matching store value is not enough while an earlier choice is unconfirmed: that one may
    // still change the store, so the new choice is sent after it.
    if (storeHasIt && ! awaiting)
        return;

    if (prefs != nullptr)
        prefs->mSettings.bAwaitingMessageFromServer = true;
    Log ("Update Show Notifications to -> " + juce::String (on ? "1" : "0"));
    SendNotificationsChoice (on);
}

void KXInternet::SendNotificationsChoice (bool on)
{
    // UpdateShowNotifications and Thread_Handle_UserInfo already hold this lock; JUCE's
    // CriticalSection may be entered again by the same thread.
    const juce::ScopedLock sl (mLock);
    // A choice just made is not lost here: it stays marked as awaited, so the next user
    // information answer finds the difference and has it sent.
    if (mWebVars.accessToken.isEmpty() || userInfoRequest.state != 0)
        return;
    // Filled like a GET, then turned into a POST whose body is {"notifications": true} or
    // {"notifications": false}.
    FillGetRecord (userInfoRequest, lastRequester, "/api/me/settings");
    userInfoRequest.usePost = true;
    userInfoRequest.url = juce::URL (GetServerBaseAddress() + "/api/me/settings")
                              .withPOSTData (juce::String ("{\"notifications\": ") + (on ? "true" : "false") + "}");
}

KXInternet::TUserInfo KXInternet::GetUserInfo() const
{
    // The copy to be returned is made before the lock is released, so the caller's value does not
    // change under it.
    const juce::ScopedLock sl (mLock);
    return userInfo;
}

//==============================================================================
void KXInternet::Thread_Handle_CartRequest()
{
    auto& record = cartRequest;
    const int state = ClaimRecord (record);
    if (state == 0)
        return;

    if (state == 1)
    {
        juce::String address;
        {
            const juce::ScopedLock sl (mLock);
            address = record.url.toString (true);
        }
        Log ("Cart API => " + address);
        // Cart requests are not repeated: a request that cannot be opened goes idle at once, and
        // the step ends without moving the queue on.
        if (! OpenRecord (record))
        {
            const juce::ScopedLock sl (mLock);
            record.state = 0;
            Log (BadRequestLine ("Thread_Handle_CartRequest"));
        }
        return;
    }

    std::unique_ptr<KXWebStream> stream;
    if (! TakeAnswer (record, stream))
        return;

    const int status = stream->GetStatusCode();
    Log ("Request Cart API Result Code = " + juce::String (status));
    if (status == 200 || status == 201)
    {
        juce::String text;
        const auto answer = ReadJSONBody (*stream, "Thread_Handle_CartRequest", &text);
        Log (SizeOf (text));
        const juce::ScopedLock sl (mLock);
        // Only a read of the cart updates price and contents; for other cart requests the body is
        // just logged by size. After a broken stream the previous values stay and no message goes
        // out.
        if (record.type == CartRequestGet && ! stream->IsError())
        {
            StoreAnswers::ReadCart (answer, record.cartPrice, record.cartContents);
            AddMessage (CM_CART_PRICE);
            AddMessage (CM_CART_CONTENTS);
        }
    }

    {
        const juce::ScopedLock sl (mLock);
        if (status == 401)
            OnBadAccessToken (record.requester);
        record.state = 0;
    }
    // Called after each answer taken, whatever its status, and after the lock scope above has
    // closed.
    HandleNextAction();
}

//==============================================================================
void KXInternet::Thread_Handle_Notifications()
{
    // The read report first, then the fetch. Both records may be refilled by their starters at any time: a record
    // is set idle only when it still holds the request that was answered.
    for (auto* record : { &notificationReadRequest, &notificationsRequest })
    {
        const bool isFetch = record == &notificationsRequest;
        const int state = ClaimRecord (*record);
        if (state == 0)
            continue;

        if (state == 1)
        {
            juce::String address;
            {
                const juce::ScopedLock sl (mLock);
                address = record->url.toString (true);
            }
            Log ((isFetch ? "Get Notifications API => " : "Seen Notification API => ") + address);
            if (! OpenRecord (*record))
            {
                const juce::ScopedLock sl (mLock);
                // If the record was refilled while the opening failed, its state is 1 again and is
                // left alone; setting it to 0 would drop the new request.
                if (record->state == 2)
                    record->state = 0;
                Log (BadRequestLine (isFetch ? "getNotificationsRequest Thread_Handle_Notifications"
                                             : "seenNotificationRequest Thread_Handle_Notifications"));
            }
            continue;
        }

        std::unique_ptr<KXWebStream> stream;
        if (! TakeAnswer (*record, stream))
            continue;

        const int status = stream->GetStatusCode();
        Log ((isFetch ? "Get Notifications API Result Code = " : "RequestSeen Notification API Result Code = ")
             + juce::String (status));

        juce::var answer;
        if (isFetch && status == 200)
        {
            juce::String text;
            answer = ReadJSONBody (*stream, "Thread_Handle_Notifications", &text);
            if (DebugOutputWanted())
                Log (OutsideText::QuoteForLog (text, MAX_LOGGED_ANSWER_CHARS));
            // A cut-short body is replaced by an empty value, so that no partial answer is stored
            // as the result.
            if (stream->IsError())
                answer = juce::var();
        }

        const juce::ScopedLock sl (mLock);
        if (isFetch && status == 200)
        {
            record->result = answer;
            juce::Array<TNotification> unread;
            if (StoreAnswers::ReadNotifications (answer, unread))
            {
                // The list is replaced as a whole, not merged, and the broadcast then tests the
                // new list. If ReadNotifications returns false, the old list stays.
                notifications.swapWith (unread);
                Broadcast (notifications.isEmpty() ? CM_NO_NOTIFICATIONS_RECEIVED : CM_NOTIFICATION_RECEIVED);
            }
        }
        if (status == 401)
            OnBadAccessToken (record->requester);
        if (record->state == 2)
            record->state = 0;
    }
}

// Removes the notification locally first and then reports it to the store through
// notificationReadRequest, without waiting for the answer.
void KXInternet::MarkNotificationRead (const juce::String& id)
{
    const juce::ScopedLock sl (mLock);
    int index = -1;
    for (int i = 0; i < notifications.size() && index < 0; ++i)
        if (notifications.getReference (i).id == id)
            index = i;
    // An unknown id is ignored, so a second call for the same notification sends no second report.
    if (index < 0 || notifications.getReference (index).has_read)
        return;

    notifications.getReference (index).has_read = true;
    notifications.remove (index);
    // Without an access token the removal stays local.
    if (mWebVars.accessToken.isEmpty())
        return;

    FillGetRecord (notificationReadRequest, lastRequester,
                   "/api/notifications/" + juce::URL::addEscapeChars (id, false) + "/read");
    // Set after FillGetRecord, which prepares the record for a GET, whereas the report is a POST.
    notificationReadRequest.usePost = true;
    notificationReadRequest.errorText = {};
}

juce::Array<KXInternet::TNotification> KXInternet::GetNotifications() const
{
    // Returns a copy made under the lock, because the worker may replace the whole list at any
    // time.
    const juce::ScopedLock sl (mLock);
    return notifications;
}
