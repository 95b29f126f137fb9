#include "StoreClientFixture.h"

#include "support/CapturingLogger.h"

namespace
{
// The status starts at -1, which no test expects, so a 0 after a failed open proves that the call
// wrote it.
struct Opened
{
    std::unique_ptr<KXWebStream> stream;
    juce::StringPairArray headers;
    int status = -1;
};

Opened Open (KXInternet& client, const juce::URL& url, bool usePost, const juce::String& headers = {})
{
    Opened result;
    result.stream = client.MyCreateInputStream (url, usePost, &KXInternet::GenericInternetCallback, &client, headers, 0,
                                                &result.headers, &result.status, 10, {});
    return result;
}

// Has the signature of `GenericInternetCallback`, but its false answer asks for the request to be
// given up at once.
bool NeverGoOn (void*, int, int)
{
    return false;
}
} // namespace

using HttpLayer = StoreClientFixture;

TEST_F (HttpLayer, FirstResponseHeaderReachesClient)
{
    auto opened = Open (*client, juce::URL (store.BaseAddress() + "/api/me"), false,
                        "Authorization: Bearer " + store.token);
    ASSERT_NE (opened.stream, nullptr);
    EXPECT_EQ (opened.status, 200);
    EXPECT_EQ (opened.headers[StandInStore::FIRST_HEADER], "first") << opened.headers.getDescription();
    EXPECT_EQ (opened.headers["content-type"], "application/json") << "names compare without case";
    EXPECT_EQ (opened.stream->GetResponseHeaders(), opened.headers);

    // The body must still be readable once the status and headers have been taken from the stream.
    juce::MemoryBlock body;
    ASSERT_TRUE (opened.stream->ReadWholeBody (body, 1 << 20));
    EXPECT_TRUE (body.toString().contains (store.email));
}

TEST_F (HttpLayer, ErrorStatusStillOpensAndFailedConnectionGivesStatusZero)
{
    auto notFound = Open (*client, juce::URL (store.BaseAddress() + "/api/nothing"), false,
                          "Authorization: Bearer " + store.token);
    // A 404 is an answer, so the caller gets a stream and has to look at the status itself.
    ASSERT_NE (notFound.stream, nullptr);
    EXPECT_EQ (notFound.status, 404);

    // Port 0 lets the system pick a free port. Its number is read before the close, after which
    // nothing listens there and the connection is refused.
    juce::StreamingSocket closed;
    ASSERT_TRUE (closed.createListener (0, "127.0.0.1"));
    const int port = closed.getBoundPort();
    closed.close();
    auto refused = Open (*client, juce::URL ("http://127.0.0.1:" + juce::String (port) + "/api/me"), false);
    EXPECT_EQ (refused.stream, nullptr);
    EXPECT_EQ (refused.status, 0);
}

TEST_F (HttpLayer, MethodAndHeaderBlockFollowTheRecord)
{
    // POST data makes a POST even with the POST flag off; a block without a final line feed is still sent whole.
    auto posted = Open (*client, juce::URL (store.BaseAddress() + "/api/oauth/token/check").withPOSTData ("{}"), false,
                        "Authorization: Bearer " + store.token + "\r\nAccept: application/json");
    ASSERT_NE (posted.stream, nullptr);
    // `juce::URL` splits the query into parameters, so the target checked below shows that they
    // are joined again in the same order.
    auto get = Open (*client, juce::URL (store.BaseAddress() + "/api/cart?a=1&b=two"), false);
    ASSERT_NE (get.stream, nullptr);

    ASSERT_TRUE (store.WaitForRequests (2));
    const auto requests = store.Requests();
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].body, "{}");
    EXPECT_EQ (requests[0].headers["Accept"], "application/json");
    EXPECT_EQ (requests[0].headers["Authorization"], "Bearer " + store.token);
    EXPECT_EQ (requests[1].method, "GET");
    EXPECT_EQ (requests[1].target, "/api/cart?a=1&b=two");

    EXPECT_EQ (KXWebStream::TerminateHeaderBlock ("A: 1"), "A: 1\r\n");
    EXPECT_EQ (KXWebStream::TerminateHeaderBlock ("A: 1\r\n"), "A: 1\r\n");
    // An empty block has to stay empty, because a lone line break would end the request's headers
    // early.
    EXPECT_EQ (KXWebStream::TerminateHeaderBlock (""), "");
}

TEST_F (HttpLayer, OnlyTlsOrLoopbackAddressesOpen)
{
    // "127.0.0.1.example.com" only begins like the loopback address, so comparing prefixes would
    // let it through. The ftp row shows that a loopback host does not make up for the wrong
    // scheme.
    const struct
    {
        const char* address;
        bool allowed;
    } cases[] = {
        { "https://store.example.com/api/me", true },
        { "http://127.0.0.1:8080/api/me", true },
        { "http://store.example.com/api/me", false },
        { "http://127.0.0.1.example.com/api/me", false },
        { "http://user@10.0.0.1/api/me", false },
        { "file:///etc/passwd", false },
        { "ftp://127.0.0.1/file", false },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.address);
        EXPECT_EQ (KXWebStream::IsAllowedAddress (juce::URL (row.address)), row.allowed);
    }

    // The capture has to be in place before the request, as the refusal is logged during the call.
    auto& log = CaptureLog();
    auto refused = Open (*client, juce::URL ("http://192.0.2.1/api/me"), false);
    EXPECT_EQ (refused.stream, nullptr);
    EXPECT_EQ (refused.status, 0);
    EXPECT_GE (log.IndexOfPrefix ("KXInternet::MyCreateInputStream -> http://192.0.2.1 failed: address refused"), 0);
    EXPECT_TRUE (store.Requests().empty());
}

TEST_F (HttpLayer, StallIsBoundedAndProgressCallbackCancels)
{
    EXPECT_FALSE (KXInternet::GenericInternetCallback (nullptr, 0, 0));
    EXPECT_TRUE (KXInternet::GenericInternetCallback (client, 0, 0));

    store.SetScript ([] (const StandInStore::Request&, StandInStore::Answer& answer) {
        answer.stall = true;
        return true;
    });

    // The time-out of 200 ends the first stalled request, and the status goes from -1 to 0.
    juce::StringPairArray headers;
    int status = -1;
    auto timedOut = client->MyCreateInputStream (juce::URL (store.BaseAddress() + "/api/me"), false,
                                                 &KXInternet::GenericInternetCallback, client, {}, 200, &headers,
                                                 &status, 10, {});
    EXPECT_EQ (timedOut, nullptr);
    EXPECT_EQ (status, 0);

    // A callback that says stop abandons a request that waits for its answer, long before the time-out.
    auto cancelled = client->MyCreateInputStream (juce::URL (store.BaseAddress() + "/api/me"), false, &NeverGoOn,
                                                  client, {}, 60000, &headers, &status, 10, {});
    EXPECT_EQ (cancelled, nullptr);
}
