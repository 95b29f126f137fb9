#pragma once

#include "support/TempHome.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** A stand-in for the maker's store server: HTTP/1.1 on 127.0.0.1 at a free port, speaking the store's web API as
    the client expects it (password sign-in, token check, the data requests), with answers that a test can script
    to misbehave (another status, a body, a stalled answer). Each connection is served on its own thread and closed
    after one answer. Like a real server under load, it sends every body whole to a slow reader, waiting for it;
    a body ends short, or stalls, only when the answer says so (`cutAfter`, `stall`, `stallAfterCut`). */
class StandInStore
{
public:
    struct Request
    {
        juce::String method;
        juce::String target; // path and query
        juce::StringPairArray headers { true };
        juce::String body;

        juce::String Path() const { return target.upToFirstOccurrenceOf ("?", false, false); }
        /** The fields of a multipart form body. */
        juce::StringPairArray FormFields() const;
    };

    struct Answer
    {
        int status = 200;
        juce::String body = "{}";
        juce::String contentType = "application/json";
        bool stall = false; // read the request, then answer nothing until the server stops
        juce::MemoryBlock bytes;  // a binary body, sent in place of `body` when not empty
        int cutAfter = -1;        // when 0 or more: the full length is announced, this many bytes are sent, and
                                  // the connection is then closed (or stalls, with `stallAfterCut`)
        bool stallAfterCut = false; // with `cutAfter`: the connection then stays open, silent, until the server stops
        bool announceLength = true; // false: no Content-Length header
        juce::String extraHeaders;  // further header lines, each ending in CR LF
        int trickleMs = 0;          // when above 0: the body goes out in pieces of TRICKLE_BYTES, this far apart
        int trickleBytes = 0;       // with `trickleMs`: when above 0, the size of the pieces in place of TRICKLE_BYTES
        juce::int64 announceBytes = -1; // when 0 or more: the Content-Length announced, whatever the body holds
        /** With `trickleMs`: called on the connection's thread before each piece with the body bytes sent so far;
            it may wait (for what a test checks while the body is on its way) before the piece goes out. */
        std::function<void (juce::int64 sentBytes)> beforePiece;
    };

    /** Picks the answer for a request; return false to let the default API answer. */
    using Script = std::function<bool (const Request&, Answer&)>;

    StandInStore();
    ~StandInStore();

    /** "http://127.0.0.1:<port>", without a trailing "/". */
    juce::String BaseAddress() const;
    bool IsListening() const { return listener != nullptr; }

    /** The one account: its e-mail and password, the token the sign-in hands out, and the client credentials that the
        sign-in must carry (id and secret; Basic authorisation of "id:secret"). */
    juce::String email = "ada@example.com";
    juce::String password = "corr3ct horse";
    juce::String token = "tok-5b2e6f0c9a77d41e";
    juce::String clientId = "53";
    juce::String clientSecret = "s3cr3t";
    /** The account holder's name and notifications choice, as "/api/me" reports them; "/api/me/settings" sets the
        choice. */
    juce::String name = "Ada Lovelace";
    std::atomic<bool> allowNotifications { true };

    /** Replaces the answer of every request it takes. Any thread. */
    void SetScript (Script script);

    /** Adds an unread notification that "/api/notifications" lists until "/api/notifications/<id>/read" marks it read.
        Any thread. */
    void AddNotification (const juce::String& id, const juce::String& title, const juce::String& description,
                          const juce::String& imageId, const juce::String& link);
    /** Ids of the notifications marked read, in order. */
    juce::StringArray ReadNotifications() const;
    /** An image that "/api/images/<id>" serves as `contentType`. Any thread. */
    void AddImage (const juce::String& id, const juce::MemoryBlock& bytes, const juce::String& contentType = "image/png");

    std::vector<Request> Requests() const;
    /** Request paths in arrival order. */
    juce::StringArray Paths() const;
    /** Waits (up to `timeoutMs`) until `count` requests have arrived. */
    bool WaitForRequests (size_t count, int timeoutMs = EVENT_DEADLINE_MS) const;

    /** The name of the first header of every answer. */
    static constexpr const char* FIRST_HEADER = "X-Stand-In-First";
    static constexpr int TRICKLE_BYTES = 16384;

private:
    void Listen();
    void Serve (std::unique_ptr<juce::StreamingSocket> socket);
    bool ReadRequest (juce::StreamingSocket& socket, Request& request);
    Answer DefaultAnswer (const Request& request);
    bool HasValidToken (const Request& request) const;

    std::unique_ptr<juce::StreamingSocket> listener;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::thread listenThread;

    mutable std::mutex lock;
    std::vector<std::thread> connectionThreads;
    std::vector<Request> requests;
    Script script;
    juce::Array<juce::var> notifications;
    juce::StringArray readNotifications;
    std::map<juce::String, std::pair<juce::MemoryBlock, juce::String>> images;
};
