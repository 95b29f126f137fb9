/*
 * Runs a small HTTP server on the loopback address for tests. A listening thread accepts
 * connections and gives each its own thread, where `Serve` reads one request, records it, lets the
 * script or the built-in API choose the answer, then writes it and closes. One mutex guards the
 * request log, script, notifications, images and thread list. The waiting loops poll `stopping`,
 * which is how the destructor gets the threads to end before it joins them. The account fields are
 * read without the mutex, so set them before requests arrive.
 */
#include "StandInStore.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <sys/socket.h>

namespace
{
// Longest single wait before a polling loop looks at `stopping` again; also the polling step of
// `WaitForRequests`.
constexpr int POLL_MS = 20;
// Applied only while the blank line that ends the head has not been found; beyond it the
// connection is closed without an answer.
constexpr int MAX_HEAD_BYTES = 64 * 1024;
constexpr int MAX_BODY_BYTES = 1024 * 1024;

juce::String Reason (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

/** Sends all of `size` bytes, waiting while the reader is slow: the served socket may be non-blocking (a read
    without blocking leaves it so), and a full send buffer is no reason to cut a body short. False when the peer has
    gone or the server stops. Never raises SIGPIPE. */
bool WriteAll (juce::StreamingSocket& socket, const char* data, size_t size, const std::atomic<bool>& stopping)
{
    // `sent` advances only by what the socket took: if 65536 of 100000 bytes are accepted, the
    // next call offers the remaining 34464.
    for (size_t sent = 0; sent < size;)
    {
        const auto count = ::send (socket.getRawSocketHandle(), data + sent, size - sent, MSG_NOSIGNAL);
        if (count > 0)
        {
            sent += (size_t) count;
            continue;
        }
        // A full buffer or an interrupting signal has consumed nothing, so the same offset is
        // tried again. Other errors mean that the connection is lost.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            // Waits for room to write. A timeout returns 0 and leads to another try; only a
            // negative result is an error.
            if (stopping || socket.waitUntilReady (false, POLL_MS) < 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

/** Ends the answer as a server does: the end of the data is signalled, then the peer is given time to read it all
    and close its side, so that no unread bytes make the close a reset that discards what is still in flight. */
void CloseGracefully (juce::StreamingSocket& socket, const std::atomic<bool>& stopping)
{
    // Bounds the wait for a peer that keeps its side open, so that a connection thread cannot
    // linger without end.
    constexpr int LINGER_MS = 10000;
    ::shutdown (socket.getRawSocketHandle(), SHUT_WR);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) LINGER_MS;
    char drain[1024];
    while (! stopping && juce::Time::getMillisecondCounter() < deadline)
    {
        const int ready = socket.waitUntilReady (true, POLL_MS);
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        // Bytes read here are thrown away. A count of 0 is the peer's own end of data, the normal
        // way out; a positive count or a passing error keeps the loop draining.
        const auto count = ::recv (socket.getRawSocketHandle(), drain, sizeof (drain), MSG_DONTWAIT);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return;
    }
}

// An empty list on page 1 of 1, shared by the product, library and price paths.
juce::String PageBody()
{
    return R"({"data": [], "meta": {"current_page": 1, "last_page": 1}})";
}
} // namespace

// Cuts the body at the boundary lines, then takes the quoted name and the text after the blank
// line from each part. With boundary "XY", a part holding name="username", a blank line and "ada",
// followed by another "--XY" line, gives username = ada. Without a boundary in Content-Type the
// result is empty; a repeated name keeps its last value.
juce::StringPairArray StandInStore::Request::FormFields() const
{
    juce::StringPairArray fields;
    const auto contentType = headers["Content-Type"];
    const auto boundary = contentType.fromFirstOccurrenceOf ("boundary=", false, false).unquoted();
    if (boundary.isEmpty())
        return fields;

    // `fromTokens` breaks at single characters, not at strings, so each boundary line is first
    // replaced by one control character.
    for (const auto& part : juce::StringArray::fromTokens (body.replace ("--" + boundary + "\r\n", "\x01"), "\x01", {}))
    {
        const auto name = part.fromFirstOccurrenceOf ("name=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        if (name.isEmpty())
            continue;
        const auto value = part.fromFirstOccurrenceOf ("\r\n\r\n", false, false);
        // The line break before the next boundary belongs to the delimiter and not to the value.
        fields.set (name, value.endsWith ("\r\n") ? value.dropLastCharacters (2) : value);
    }
    return fields;
}

StandInStore::StandInStore()
{
    auto socket = std::make_unique<juce::StreamingSocket>();
    // Port 0 lets the system pick a free port. On failure `listener` stays null and no thread
    // starts, which `IsListening` reports.
    if (! socket->createListener (0, "127.0.0.1"))
        return;
    port = socket->getBoundPort();
    listener = std::move (socket);
    // Started last, because `Listen` uses `listener` without a lock.
    listenThread = std::thread ([this] { Listen(); });
}

StandInStore::~StandInStore()
{
    // Set before the listener is closed, so that the listening loop ends instead of polling a
    // closed socket.
    stopping = true;
    if (listener != nullptr)
        listener->close();
    // Once this thread is joined nobody adds to `connectionThreads`, so the list taken below is
    // complete.
    if (listenThread.joinable())
        listenThread.join();

    std::vector<std::thread> threads;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The threads are taken out under the lock but joined without it: a connection thread may
        // still need the lock to finish, and joining while holding it would deadlock.
        threads.swap (connectionThreads);
    }
    for (auto& thread : threads)
        thread.join();
}

juce::String StandInStore::BaseAddress() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

// `Serve` copies the script for each request, so a request already being answered keeps the former
// one.
void StandInStore::SetScript (Script newScript)
{
    const std::lock_guard<std::mutex> guard (lock);
    script = std::move (newScript);
}

void StandInStore::AddNotification (const juce::String& id, const juce::String& title,
                                    const juce::String& description, const juce::String& imageId,
                                    const juce::String& link)
{
    auto* note = new juce::DynamicObject();
    note->setProperty ("id", id);
    note->setProperty ("title", title);
    note->setProperty ("description", description);
    note->setProperty ("image_id", imageId);
    note->setProperty ("link", link);
    note->setProperty ("has_read", false);
    const std::lock_guard<std::mutex> guard (lock);
    // The `var` shares ownership of the object by reference count; marking the notification read
    // later changes this same object.
    notifications.add (juce::var (note));
}

juce::StringArray StandInStore::ReadNotifications() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return readNotifications;
}

void StandInStore::AddImage (const juce::String& id, const juce::MemoryBlock& bytes, const juce::String& contentType)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Adding an id a second time replaces its image.
    images[id] = { bytes, contentType };
}

// Returns a copy, so the caller can walk it while connection threads append to the original.
std::vector<StandInStore::Request> StandInStore::Requests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requests;
}

juce::StringArray StandInStore::Paths() const
{
    juce::StringArray paths;
    // `Requests` takes the lock itself; the mutex is not recursive, so it must not be held here.
    for (const auto& request : Requests())
        paths.add (request.Path());
    return paths;
}

// Counts every request since the server started, not since the call: after three requests, waiting
// for one more needs a `count` of 4. The count is checked before the deadline, so a number already
// reached succeeds even with a timeout of 0. It sleeps without running the message loop.
bool StandInStore::WaitForRequests (size_t count, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (Requests().size() < count)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (POLL_MS);
    }
    return true;
}

void StandInStore::Listen()
{
    while (! stopping)
    {
        if (listener->waitUntilReady (true, POLL_MS) != 1)
            continue;
        std::unique_ptr<juce::StreamingSocket> connection (listener->waitForNextConnection());
        // A connection accepted while the server stops is dropped, and its `unique_ptr` closes it.
        if (connection == nullptr || stopping)
            continue;

        const std::lock_guard<std::mutex> guard (lock);
        // The lambda carries a raw pointer that `Serve` owns again at once, so the socket closes
        // when `Serve` returns. Capturing `this` is sound because the destructor joins these
        // threads.
        connectionThreads.emplace_back ([this, socket = connection.release()] {
            Serve (std::unique_ptr<juce::StreamingSocket> (socket));
        });
    }
}

// Collects chunks until the head and the announced body are there, wherever the network split
// them. False means stopping, a socket error, an early close or an oversized head; `Serve` then
// neither records nor answers the request.
bool StandInStore::ReadRequest (juce::StreamingSocket& socket, Request& request)
{
    juce::MemoryBlock received;
    char chunk[4096];
    int headEnd = -1;
    int contentLength = 0;

    for (;;)
    {
        if (stopping)
            return false;
        const int ready = socket.waitUntilReady (true, POLL_MS);
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        // Does not block for a full chunk but takes what has arrived. Nothing to read after
        // readiness means that the peer has closed.
        const int count = socket.read (chunk, (int) sizeof (chunk), false);
        if (count <= 0)
            return false;
        received.append (chunk, (size_t) count);

        const auto text = received.toString();
        if (headEnd < 0)
        {
            // A character index that serves as a byte offset below, which holds for an ASCII head.
            headEnd = text.indexOf ("\r\n\r\n");
            if (headEnd < 0)
            {
                if ((int) received.getSize() > MAX_HEAD_BYTES)
                    return false;
                continue;
            }

            auto lines = juce::StringArray::fromLines (text.substring (0, headEnd));
            // "POST /api/me HTTP/1.1" gives the method and the target. An index past the tokens
            // yields an empty string, so a malformed line leaves the fields empty.
            const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
            request.method = requestLine[0];
            request.target = requestLine[1];
            for (int i = 1; i < lines.size(); ++i)
            {
                const auto name = lines[i].upToFirstOccurrenceOf (":", false, false).trim();
                request.headers.set (name, lines[i].fromFirstOccurrenceOf (":", false, false).trim());
            }
            // A missing or unreadable length counts as 0, which completes the request at the end
            // of its head.
            contentLength = juce::jlimit (0, MAX_BODY_BYTES, request.headers["Content-Length"].getIntValue());
        }

        // The 4 skips the blank line's CR LF CR LF. With a head of 120 bytes and 150 received, 26
        // body bytes are there; an announced 50 keeps the loop reading.
        const int bodyBytes = (int) received.getSize() - (headEnd + 4);
        if (bodyBytes >= contentLength)
        {
            request.body = juce::String::fromUTF8 (static_cast<const char*> (received.getData()) + headEnd + 4,
                                                   contentLength);
            return true;
        }
    }
}

void StandInStore::Serve (std::unique_ptr<juce::StreamingSocket> socket)
{
    Request request;
    if (! ReadRequest (*socket, request))
        return;

    Answer answer;
    Script current;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Recorded before the answer is chosen, so a test can wait for a request whose answer
        // stalls.
        requests.push_back (request);
        // The copy runs outside the lock, so a script may wait or call the store's own methods.
        current = script;
    }
    // When the script declines, the whole answer is replaced, including anything the script had
    // set in it.
    if (current == nullptr || ! current (request, answer))
        answer = DefaultAnswer (request);

    if (answer.stall)
    {
        while (! stopping)
            juce::Thread::sleep (POLL_MS);
        return;
    }

    auto body = answer.body.toStdString();
    if (! answer.bytes.isEmpty())
        body.assign (static_cast<const char*> (answer.bytes.getData()), answer.bytes.getSize());
    // Measured before the cut: a 70000-byte body with `cutAfter` 40000 announces 70000 and sends
    // 40000.
    const auto announced = (int) body.size();
    if (answer.cutAfter >= 0 && (size_t) answer.cutAfter < body.size())
        body.resize ((size_t) answer.cutAfter);
    juce::String head;
    head << "HTTP/1.1 " << answer.status << " " << Reason (answer.status) << "\r\n"
         << FIRST_HEADER << ": first\r\n"
         << "Content-Type: " << answer.contentType << "\r\n"
         << "Set-Cookie: store_session=c00k1e-" << token << "; HttpOnly\r\n"
         << answer.extraHeaders;
    // Without this header, the closing of the connection is the only mark of the body's end.
    if (answer.announceLength)
        head << "Content-Length: " << (answer.announceBytes >= 0 ? answer.announceBytes : (juce::int64) announced)
             << "\r\n";
    head << "Connection: close\r\n\r\n";
    const auto whole = head.toStdString() + body;
    // Counted in UTF-8 like the text in `whole`, so it is the exact offset of the first body byte.
    const auto headBytes = head.getNumBytesAsUTF8();
    // Whole pieces, each waited for; a body ends short only where `cutAfter` says, or when the reader has gone.
    const auto piece = (size_t) (answer.trickleBytes > 0 ? answer.trickleBytes : TRICKLE_BYTES);
    // Sends everything at once, or only the head when trickling. The loop then sends the body:
    // 40000 bytes in default pieces go out as 16384, 16384 and 7232, with `beforePiece` given 0,
    // 16384 and 32768.
    bool written = WriteAll (*socket, whole.data(), answer.trickleMs > 0 ? headBytes : whole.size(), stopping);
    for (size_t sent = headBytes; written && answer.trickleMs > 0 && sent < whole.size(); sent += piece)
    {
        juce::Thread::sleep (answer.trickleMs);
        if (answer.beforePiece != nullptr)
            answer.beforePiece ((juce::int64) (sent - headBytes));
        // `stopping` is checked again because the sleep and the callback may both have taken a
        // while.
        written = ! stopping && WriteAll (*socket, whole.data() + sent, std::min (piece, whole.size() - sent), stopping);
    }
    // Keeps the socket open so the client sees silence, not a close. Once the server stops,
    // `CloseGracefully` signals the end of the data and skips its draining loop.
    if (written && answer.stallAfterCut)
        while (! stopping)
            juce::Thread::sleep (POLL_MS);
    if (written)
        CloseGracefully (*socket, stopping);
}

bool StandInStore::HasValidToken (const Request& request) const
{
    return request.headers["Authorization"] == "Bearer " + token;
}

// Sign-in comes first, as the one path that needs no token. Past the token check, a branch that
// sets nothing answers 200 with "{}". An unknown path gives 404 with a valid token but 401 without
// one.
StandInStore::Answer StandInStore::DefaultAnswer (const Request& request)
{
    Answer answer;
    const auto path = request.Path();

    if (path == "/oauth/token" && request.method == "POST")
    {
        const auto basic = juce::MemoryBlock (juce::String (clientId + ":" + clientSecret).toRawUTF8(),
                                              (size_t) (clientId + ":" + clientSecret).getNumBytesAsUTF8());
        const auto fields = request.FormFields();
        // The client credentials must arrive both in the Basic header and in the form; a mismatch
        // in either gets the same 401 as a wrong password.
        const bool clientOk = request.headers["Authorization"] == "Basic " + juce::Base64::toBase64 (basic.getData(), basic.getSize())
                              && fields["client_id"] == clientId && fields["client_secret"] == clientSecret
                              && fields["grant_type"] == "password";
        if (clientOk && fields["username"] == email && fields["password"] == password)
        {
            answer.body = R"({"token_type": "Bearer", "expires_in": 31536000, "access_token": ")" + token + "\"}";
            return answer;
        }
        answer.status = 401;
        answer.body = R"({"error": "invalid_grant", "message": "The user credentials were incorrect."})";
        return answer;
    }

    if (! HasValidToken (request))
    {
        answer.status = 401;
        answer.body = R"({"message": "Unauthenticated."})";
        return answer;
    }

    // Not an exclusive branch: the POST goes on into the next one and is answered with the updated
    // account. A body that does not parse, or lacks `notifications`, turns the choice off.
    if (path == "/api/me/settings" && request.method == "POST")
        allowNotifications = juce::JSON::parse (request.body).getProperty ("notifications", false);
    if (path == "/api/me" || path == "/api/me/settings")
    {
        auto* data = new juce::DynamicObject();
        data->setProperty ("id", 42);
        data->setProperty ("name", name);
        data->setProperty ("email", email);
        data->setProperty ("roles", juce::Array<juce::var>());
        data->setProperty ("allow_notifications", allowNotifications.load());
        auto* root = new juce::DynamicObject();
        root->setProperty ("data", juce::var (data));
        answer.body = juce::JSON::toString (juce::var (root), true);
    }
    else if (path == "/api/notifications")
    {
        // Held through the conversion to text, since `unread` shares its objects with the list and
        // another connection may be marking one read.
        const std::lock_guard<std::mutex> guard (lock);
        juce::Array<juce::var> unread;
        for (const auto& note : notifications)
            if (! (bool) note["has_read"])
                unread.add (note);
        auto* root = new juce::DynamicObject();
        root->setProperty ("data", unread);
        answer.body = juce::JSON::toString (juce::var (root), true);
    }
    else if (path.startsWith ("/api/notifications/") && path.endsWith ("/read") && request.method == "POST")
    {
        const auto id = path.fromFirstOccurrenceOf ("/api/notifications/", false, false).upToFirstOccurrenceOf ("/", false, false);
        const std::lock_guard<std::mutex> guard (lock);
        // Records the call itself: an unknown id is added too, and a repeated call adds it again.
        readNotifications.add (id);
        for (auto& note : notifications)
            if (note["id"].toString() == id)
                note.getDynamicObject()->setProperty ("has_read", true);
    }
    else if (path.startsWith ("/api/images/"))
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = images.find (path.fromFirstOccurrenceOf ("/api/images/", false, false));
        if (found == images.end())
        {
            answer.status = 404;
        }
        else
        {
            // Copied under the lock, so sending to a slow reader does not hold up other
            // connections.
            answer.bytes = found->second.first;
            answer.contentType = found->second.second;
        }
    }
    else if (path == "/api/products" || path == "/api/library" || path == "/api/me/product-prices")
        answer.body = PageBody();
    else if (path == "/api/cart")
        answer.body = R"({"data": {"formatted_price": "$0.00", "cart": []}})";
    else if (path != "/api/oauth/token/check")
        answer.status = 404;
    return answer;
}
