#include "online/KXWebStream.h"

#include "core/base/OutsideText.h"
#include "online/CurlLibrary.h"

namespace
{
const char* const LOOPBACK_HOST = "127.0.0.1";

CURL* Easy (void* handle) { return static_cast<CURL*> (handle); }
CURLM* Multi (void* handle) { return static_cast<CURLM*> (handle); }

/** The host of an address (without user part and port), or empty. */
juce::String HostOf (const juce::URL& url)
{
    auto host = url.getDomain();
    if (host.contains ("@"))
        host = host.fromLastOccurrenceOf ("@", false, false);
    return host.upToFirstOccurrenceOf (":", false, false);
}
} // namespace

//==============================================================================
KXWebStream::KXWebStream (const juce::URL& urlToOpen, Options opts)
    : url (urlToOpen), options (std::move (opts))
{
    const bool hasPostData = url.getPostDataAsMemoryBlock().getSize() > 0; // no caller uploads files
    const bool postBody = options.usePost || hasPostData;
    method = options.method.isNotEmpty() ? options.method : (postBody ? "POST" : "GET");

    // With POST the URL's parameters travel URL-encoded in the body, ahead of its POST data.
    address = url.toString (! options.usePost);
    if (options.usePost && url.getParameterNames().size() > 0)
        body.append (url.getQueryString().substring (1).toRawUTF8(), (size_t) url.getQueryString().length() - 1);
    body.append (url.getPostDataAsMemoryBlock().getData(), url.getPostDataAsMemoryBlock().getSize());

    if (options.timeoutMs <= 0)
        options.timeoutMs = DEFAULT_TIMEOUT_MS;
}

KXWebStream::~KXWebStream()
{
    // Handles exist only once the library has loaded.
    const auto* curl = CurlLibrary::Get();
    if (curl == nullptr)
        return;
    if (multi != nullptr && easy != nullptr)
        curl->multiRemoveHandle (Multi (multi), Easy (easy));
    if (easy != nullptr)
        curl->easyCleanup (Easy (easy));
    if (multi != nullptr)
        curl->multiCleanup (Multi (multi));
    if (headerList != nullptr)
        curl->slistFreeAll (static_cast<curl_slist*> (headerList));
}

bool KXWebStream::IsAllowedAddress (const juce::URL& address)
{
    const auto scheme = address.getScheme().toLowerCase();
    return scheme == "https" || (scheme == "http" && HostOf (address) == LOOPBACK_HOST);
}

juce::String KXWebStream::TerminateHeaderBlock (const juce::String& headers)
{
    if (headers.isEmpty() || headers.endsWithChar ('\n'))
        return headers;
    return headers + "\r\n";
}

//==============================================================================
bool KXWebStream::Connect()
{
    jassert (! connected); // a stream sends its request once
    connected = true;

    if (! IsAllowedAddress (url))
    {
        Fail ("address refused (only https, or http to " + juce::String (LOOPBACK_HOST) + ")");
        return false;
    }

    const auto* curl = CurlLibrary::Get();
    if (curl == nullptr)
    {
        Fail ("libcurl could not be loaded");
        return false;
    }

    easy = curl->easyInit();
    multi = curl->multiInit();
    if (easy == nullptr || multi == nullptr)
    {
        Fail ("libcurl could not be initialised");
        return false;
    }

    auto* handle = Easy (easy);
    const bool loopback = url.getScheme().equalsIgnoreCase ("http");
    curl->easySetOpt (handle, CURLOPT_URL, address.toRawUTF8());
    curl->easySetOpt (handle, CURLOPT_PROTOCOLS_STR, loopback ? "http" : "https");
    curl->easySetOpt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl->easySetOpt (handle, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
    curl->easySetOpt (handle, CURLOPT_MAXREDIRS, (long) options.maxRedirects);
    curl->easySetOpt (handle, CURLOPT_NOSIGNAL, 1L);
    curl->easySetOpt (handle, CURLOPT_CONNECTTIMEOUT_MS, (long) options.timeoutMs);
    curl->easySetOpt (handle, CURLOPT_LOW_SPEED_LIMIT, STALL_BYTES_PER_SECOND);
    curl->easySetOpt (handle, CURLOPT_LOW_SPEED_TIME, (long) juce::jmax (1, (options.timeoutMs + 999) / 1000));
    curl->easySetOpt (handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easySetOpt (handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl->easySetOpt (handle, CURLOPT_WRITEFUNCTION, &KXWebStream::WriteCallback);
    curl->easySetOpt (handle, CURLOPT_WRITEDATA, this);
    curl->easySetOpt (handle, CURLOPT_HEADERFUNCTION, &KXWebStream::HeaderCallback);
    curl->easySetOpt (handle, CURLOPT_HEADERDATA, this);
    curl->easySetOpt (handle, CURLOPT_XFERINFOFUNCTION, &KXWebStream::TransferCallback);
    curl->easySetOpt (handle, CURLOPT_XFERINFODATA, this);
    curl->easySetOpt (handle, CURLOPT_NOPROGRESS, 0L);

    if (method == "POST")
    {
        curl->easySetOpt (handle, CURLOPT_POST, 1L);
        curl->easySetOpt (handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.getSize());
        curl->easySetOpt (handle, CURLOPT_POSTFIELDS, body.getSize() > 0 ? body.getData() : "");
    }
    else if (method != "GET")
    {
        curl->easySetOpt (handle, CURLOPT_CUSTOMREQUEST, method.toRawUTF8());
        if (body.getSize() > 0)
        {
            curl->easySetOpt (handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.getSize());
            curl->easySetOpt (handle, CURLOPT_POSTFIELDS, body.getData());
        }
    }

    // A POST without a Content-Type of its own is sent as a form, as browsers do. "Expect:" stops curl from waiting
    // for a "100 Continue" that many servers never send.
    auto headerLines = juce::StringArray::fromLines (options.headers);
    headerLines.removeEmptyStrings();
    if (method == "POST" && ! options.headers.containsIgnoreCase ("Content-Type:"))
        headerLines.add ("Content-Type: application/x-www-form-urlencoded");
    headerLines.add ("Expect:");
    curl_slist* list = nullptr;
    for (auto& line : headerLines)
        list = curl->slistAppend (list, line.toRawUTF8());
    headerList = list;
    curl->easySetOpt (handle, CURLOPT_HTTPHEADER, list);

    if (curl->multiAddHandle (Multi (multi), handle) != CURLM_OK)
    {
        Fail ("libcurl refused the request");
        return false;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) options.timeoutMs;
    const bool ok = Pump ([this] { return headersComplete; }, deadline);
    if (headersComplete)
        return true;
    if (ok && error.isEmpty())
        Fail ("no answer");
    return false;
}

void KXWebStream::Cancel()
{
    cancelled = true;
    if (multi != nullptr)
        CurlLibrary::Get()->multiWakeup (Multi (multi));
}

bool KXWebStream::Abandoned()
{
    if (cancelled)
        return true;
    if (options.progress != nullptr && ! options.progress ((int) bytesSent, (int) body.getSize()))
        cancelled = true;
    return cancelled;
}

void KXWebStream::Fail (const juce::String& reason)
{
    if (error.isEmpty())
        error = reason;
}

bool KXWebStream::Pump (const std::function<bool()>& done, juce::uint32 deadlineMs)
{
    while (! done() && ! finished)
    {
        if (Abandoned())
        {
            Fail ("cancelled");
            return false;
        }
        if (juce::Time::getMillisecondCounter() >= deadlineMs)
        {
            Fail ("timed out after " + juce::String (options.timeoutMs) + " ms");
            return false;
        }

        const auto* curl = CurlLibrary::Get();
        int running = 0;
        if (curl->multiPerform (Multi (multi), &running) != CURLM_OK)
        {
            Fail ("libcurl failed");
            return false;
        }

        int queued = 0;
        while (auto* message = curl->multiInfoRead (Multi (multi), &queued))
        {
            if (message->msg != CURLMSG_DONE)
                continue;
            finished = true;
            if (message->data.result != CURLE_OK)
                Fail (curl->easyStrError (message->data.result));
        }

        if (! finished && ! done())
            curl->multiPoll (Multi (multi), nullptr, 0, POLL_MS, nullptr);
    }

    if (finished && ! headersComplete && error.isEmpty() && pendingStatus >= 200)
    {
        // An answer without a body ends before any header callback could see its end.
        statusCode = pendingStatus;
        responseHeaders = pendingHeaders;
        headersComplete = true;
    }
    return error.isEmpty();
}

//==============================================================================
size_t KXWebStream::WriteCallback (char* data, size_t size, size_t count, void* self)
{
    auto& stream = *static_cast<KXWebStream*> (self);
    const auto bytes = size * count;
    if (! stream.headersComplete)
    {
        // The body of the final answer has begun.
        stream.statusCode = stream.pendingStatus;
        stream.responseHeaders = stream.pendingHeaders;
        stream.headersComplete = true;
    }
    stream.buffer.append (data, bytes);
    return bytes;
}

size_t KXWebStream::HeaderCallback (char* data, size_t size, size_t count, void* self)
{
    const auto bytes = size * count;
    // A header line that is not UTF-8 is read as Latin-1, byte by byte, as HTTP's older rule has it: JUCE's
    // walkers step past the end of a cut UTF-8 character.
    if (OutsideText::IsValidUtf8 (data, bytes))
    {
        static_cast<KXWebStream*> (self)->OnHeaderLine (juce::String::fromUTF8 (data, (int) bytes));
        return bytes;
    }
    juce::String line;
    line.preallocateBytes (bytes * 2);
    for (size_t i = 0; i < bytes; ++i)
        line += (juce::juce_wchar) (juce::uint8) data[i];
    static_cast<KXWebStream*> (self)->OnHeaderLine (line);
    return bytes;
}

int KXWebStream::TransferCallback (void* self, long long, long long, long long, long long upNow)
{
    auto& stream = *static_cast<KXWebStream*> (self);
    stream.bytesSent = upNow;
    return stream.Abandoned() ? 1 : 0;
}

void KXWebStream::OnHeaderLine (const juce::String& rawLine)
{
    const auto line = rawLine.trimEnd();
    if (line.startsWithIgnoreCase ("HTTP/"))
    {
        // Each answer (an interim one, a redirect, the final one) starts with its status line.
        pendingStatus = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        pendingHeaders.clear();
        followRedirect = false;
        return;
    }

    if (line.isEmpty())
    {
        const bool interim = pendingStatus < 200;
        const bool redirected = options.maxRedirects > 0 && pendingStatus >= 300 && pendingStatus < 400
                                && pendingHeaders.containsKey ("Location");
        if (! interim && ! redirected && ! headersComplete)
        {
            statusCode = pendingStatus;
            responseHeaders = pendingHeaders;
            headersComplete = true;
        }
        return;
    }

    const int colon = line.indexOfChar (':');
    if (colon <= 0)
        return;
    const auto name = line.substring (0, colon).trim();
    const auto value = line.substring (colon + 1).trim();
    const auto previous = pendingHeaders[name];
    pendingHeaders.set (name, previous.isNotEmpty() ? previous + "," + value : value);
}

//==============================================================================
juce::int64 KXWebStream::getTotalLength()
{
    curl_off_t length = -1;
    if (easy == nullptr
        || CurlLibrary::Get()->easyGetInfo (Easy (easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return (juce::int64) length;
}

bool KXWebStream::isExhausted()
{
    return buffer.isEmpty() && (finished || IsError() || ! headersComplete);
}

int KXWebStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || ! headersComplete)
        return 0;

    if (buffer.isEmpty() && ! finished && error.isEmpty())
    {
        // A stall longer than the time-out ends the body.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) options.timeoutMs;
        Pump ([this] { return ! buffer.isEmpty(); }, deadline);
    }

    const auto count = juce::jmin ((size_t) maxBytesToRead, buffer.getSize());
    if (count > 0)
    {
        buffer.copyTo (destBuffer, 0, count);
        buffer.removeSection (0, count);
        position += (juce::int64) count;
    }
    return (int) count;
}

bool KXWebStream::setPosition (juce::int64 newPosition)
{
    char scratch[4096];
    while (position < newPosition)
        if (read (scratch, (int) juce::jmin ((juce::int64) sizeof (scratch), newPosition - position)) <= 0)
            return false;
    return position == newPosition;
}

bool KXWebStream::ReadWholeBody (juce::MemoryBlock& out, size_t maxBytes)
{
    out.reset();
    char chunk[16384];
    for (;;)
    {
        const int count = read (chunk, (int) sizeof (chunk));
        if (count <= 0)
            break;
        if (out.getSize() + (size_t) count > maxBytes)
        {
            Fail ("answer larger than " + juce::String ((juce::int64) maxBytes) + " bytes");
            return false;
        }
        out.append (chunk, (size_t) count);
    }

    const auto expected = getTotalLength();
    if (error.isEmpty() && expected >= 0 && (juce::int64) out.getSize() < expected)
        Fail ("answer cut short");
    return error.isEmpty();
}
