#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** One HTTP request and its answer, on libcurl. `Connect` sends the request and returns once the final answer's
    status line and headers have arrived (every header, the first one included) or the request has failed; the body
    is then read through the InputStream interface.
    Only https addresses are opened, and plain http to 127.0.0.1 (the loopback address tests serve on); TLS
    certificate and host checks stay on, and redirects are followed to https addresses only.
    Every wait is bounded: the connection and the answer's headers by the time-out, the body by the same time-out
    per stall. The stream is used by one thread; `Cancel` may be called from any thread. */
class KXWebStream : public juce::InputStream
{
public:
    /** Asked at least every POLL_MS while the request runs, with the bytes sent and the body's size; false abandons
        the request. */
    using ProgressFunction = std::function<bool (int bytesSent, int totalBytes)>;

    struct Options
    {
        bool usePost = false;         // the URL's parameters and POST data go in the body
        juce::String method;          // empty: POST or GET by the rule in the constructor's comment
        juce::String headers;         // header lines, each "Name: value", CR LF separated
        int timeoutMs = 0;            // 0 gives DEFAULT_TIMEOUT_MS
        int maxRedirects = 10;
        ProgressFunction progress;
    };

    static constexpr int DEFAULT_TIMEOUT_MS = 60000;
    static constexpr int POLL_MS = 50;
    /** An answer slower than this over a whole time-out is dropped as stalled: a server that trickles its bytes
        would otherwise hold the store client's one worker, since every byte restarts a read's own time-out. */
    static constexpr long STALL_BYTES_PER_SECOND = 1024;

    /** Prepares the request. The method is "POST" when `usePost` is set or the URL carries POST data, else "GET";
        a non-empty `options.method` replaces it. */
    KXWebStream (const juce::URL& url, Options options);
    ~KXWebStream() override;

    /** Sends the request and waits for the answer's headers. Returns false, with `GetError` saying why, for a
        refused address, no connection, a TLS failure, a time-out or a cancellation; the status code and the headers
        received so far stay readable either way. Call once. */
    bool Connect();

    /** Abandons the request from any thread: a running `Connect` or `read` returns soon after. */
    void Cancel();

    int GetStatusCode() const { return statusCode; }
    /** The final answer's headers, names compared without case; repeated names are joined with ",". */
    const juce::StringPairArray& GetResponseHeaders() const { return responseHeaders; }
    juce::String GetError() const { return error; }
    bool IsError() const { return error.isNotEmpty(); }

    /** Reads the rest of the body into `out`. Returns false (and sets the error) when the body is longer than
        `maxBytes`, stalls past the time-out, is cut short or the request is cancelled. */
    bool ReadWholeBody (juce::MemoryBlock& out, size_t maxBytes);

    /** Whether the address may be opened: https, or http to 127.0.0.1. */
    static bool IsAllowedAddress (const juce::URL& url);

    /** The header block that `Options::headers` gets from the header text: a header text that does not end with a
        line feed gets CR LF; an empty one stays empty. */
    static juce::String TerminateHeaderBlock (const juce::String& headers);

    //==============================================================================
    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    /** Runs the transfer until `done` answers true, the transfer ends, or the wait fails. False with the error set
        when cancelled or past `deadlineMs` (a millisecond-counter time). */
    bool Pump (const std::function<bool()>& done, juce::uint32 deadlineMs);
    bool Abandoned();
    void Fail (const juce::String& reason);

    static size_t WriteCallback (char* data, size_t size, size_t count, void* self);
    static size_t HeaderCallback (char* data, size_t size, size_t count, void* self);
    static int TransferCallback (void* self, long long downTotal, long long downNow, long long upTotal, long long upNow);

    void OnHeaderLine (const juce::String& line);

    juce::URL url;
    Options options;
    juce::String address;
    juce::String method;
    juce::MemoryBlock body;

    void* easy = nullptr;       // CURL*
    void* multi = nullptr;      // CURLM*
    void* headerList = nullptr; // curl_slist*

    juce::MemoryBlock buffer;   // body bytes received and not yet read
    juce::int64 position = 0;
    juce::int64 bytesSent = 0;

    int statusCode = 0;
    int pendingStatus = 0;      // status line of the answer whose headers are still arriving
    bool followRedirect = false;
    juce::StringPairArray pendingHeaders { true };
    juce::StringPairArray responseHeaders { true };
    bool headersComplete = false;
    bool finished = false;
    bool connected = false;
    juce::String error;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXWebStream)
};
