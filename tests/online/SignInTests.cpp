#include "StoreClientFixture.h"

#include "online/SharedLoginFile.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <sys/stat.h>

namespace
{
// The order of the worker's pass: the cart's step comes before the price view's, so both started by the answers of
// one pass go out in that order.
const juce::StringArray START_UP_PATHS { "/api/me", "/api/products", "/api/library", "/api/cart",
                                         "/api/me/product-prices", "/api/notifications" };

/** Keeps every line and passes it on to the logger that was installed before it (the usage log). */
class TeeLogger : public juce::Logger
{
public:
    // The initialiser fetches the current logger before the body installs this one. In the
    // opposite order next would point to this object, and logMessage would call itself without
    // end.
    TeeLogger() : next (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~TeeLogger() override { juce::Logger::setCurrentLogger (next); }

    // Returns a copy made under the lock, so the caller can go through it while other threads keep
    // logging.
    juce::StringArray Lines() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

protected:
    void logMessage (const juce::String& message) override
    {
        {
            // The inner block releases the lock before the line is passed on, so the next logger
            // does its work without this lock held.
            const juce::ScopedLock sl (lock);
            lines.add (message);
        }
        if (next != nullptr)
            Forward::To (*next, message);
    }

private:
    /** Reaches the protected logMessage of another logger. */
    struct Forward : juce::Logger
    {
        // A protected member can't be called on an arbitrary Logger, but a derived class may form
        // its member pointer by way of its own name. The pointer's type is still that of Logger's
        // member, so it applies to any logger, and the call stays virtual. No Forward object is
        // ever made.
        static void To (juce::Logger& logger, const juce::String& message) { (logger.*(&Forward::logMessage)) (message); }
    };

    // Not owned, and null if no logger was installed. It must outlive this object, which puts it
    // back on destruction.
    juce::Logger* next;
    juce::CriticalSection lock;
    juce::StringArray lines;
};

// Keeps the permission bits for owner, group and others: a regular file's 0100600 becomes 0600. A
// failed stat gives -1, which equals no permission value.
int Mode (const juce::File& file)
{
    struct stat info {};
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}
} // namespace

using SignIn = StoreClientFixture;

TEST_F (SignIn, PasswordGrantSignsInAndRunsTheStartUpQueueInOrder)
{
    // With no token stored, the client has to sign in by password.
    StoreCredentials (store.email, store.password, {});
    client->Start (&requester, true, true, true);

    ASSERT_TRUE (WaitForMessage (CW_RESULT_LOGGED_IN));
    // One sign-in and the six start-up paths make seven requests.
    ASSERT_TRUE (store.WaitForRequests (1 + (size_t) START_UP_PATHS.size()));
    const auto requests = store.Requests();

    const auto& signIn = requests[0];
    EXPECT_EQ (signIn.method, "POST");
    EXPECT_EQ (signIn.target, "/oauth/token");
    EXPECT_EQ (signIn.headers["Content-Type"], "multipart/form-data; boundary=\"KXFormBoundary\"");
    EXPECT_EQ (signIn.headers["Accept"], "application/json");
    EXPECT_EQ (signIn.headers["Cache-Control"], "no-cache");
    // The exact bytes at both ends are pinned: two line ends before the first boundary, and a last
    // boundary line without trailing dashes.
    EXPECT_TRUE (signIn.body.startsWith ("\r\n\r\n--KXFormBoundary\r\nContent-Disposition: form-data; name=\"username\""));
    EXPECT_TRUE (signIn.body.endsWith ("name=\"scope\"\r\n\r\n*\r\n--KXFormBoundary\r\n"));
    const auto fields = signIn.FormFields();
    // StringArray compares in order, so this fixes the sequence of the form fields as well as
    // their names.
    EXPECT_EQ (fields.getAllKeys(), juce::StringArray ({ "username", "password", "os", "grant_type", "client_secret",
                                                          "client_id", "scope" }));
    EXPECT_EQ (fields["os"], "mac");

    // One action at a time, each started when the one before it answered.
    juce::StringArray paths;
    // Starts at 1 because request 0 is the sign-in itself, which fetches the token that the others
    // carry.
    for (size_t i = 1; i < requests.size(); ++i)
    {
        paths.add (requests[i].Path());
        EXPECT_EQ (requests[i].method, "GET") << requests[i].target;
        EXPECT_EQ (requests[i].headers["Authorization"], "Bearer " + store.token) << requests[i].target;
    }
    EXPECT_EQ (paths, START_UP_PATHS) << paths.joinIntoString (" ");
    // Request 0 is the sign-in, so request n belongs to START_UP_PATHS[n - 1]. Path() above leaves
    // out the query, which target includes.
    EXPECT_EQ (requests[2].target, "/api/products?api_version=8&server_api=2&page=1&ecosystem_id=49");
    EXPECT_EQ (requests[3].target, "/api/library?api_version=8&server_api=2&page=1&ecosystem_id=49");
    EXPECT_EQ (requests[6].target, "/api/notifications?has_read=false");

    EXPECT_LT (received.messages.indexOf (CW_LOGGING_IN), received.messages.indexOf (CW_RESULT_LOGGED_IN));
    EXPECT_TRUE (WaitForMessage (CW_REFRESHING_FROM_SERVER));
    EXPECT_EQ (Token(), store.token);
    EXPECT_TRUE (client->bSignedIn);
    EXPECT_FALSE (client->signInInProgress);
    EXPECT_TRUE (WaitForStartUpQueue());

    // The new account's catalog starts afresh; the shared file is written owner-only.
    {
        const juce::ScopedLock sl (client->mCatalog.mLock);
        EXPECT_EQ (client->mCatalog.catalog_email, store.email);
    }
    ASSERT_TRUE (UserSharedFile().existsAsFile());
    EXPECT_EQ (Mode (UserSharedFile()), 0600);
}

TEST_F (SignIn, WrongPasswordFailsAndClearsTheSharedFile)
{
    // Puts a file in place first, so that its absence at the end is the work of the failed
    // sign-in.
    ASSERT_TRUE (SharedLoginFile::Write (UserSharedFile(), store.email, "old password", KXPrefs::GetMachineKey()));
    client->LogIn (&requester, store.email, "wrong password");

    ASSERT_TRUE (WaitForMessage (CW_RESULT_LOGIN_FAILED));
    EXPECT_FALSE (received.messages.contains (CW_RESULT_LOGGED_IN));
    EXPECT_TRUE (Token().isEmpty());
    EXPECT_FALSE (client->bSignedIn);
    EXPECT_FALSE (client->signInInProgress);
    EXPECT_FALSE (UserSharedFile().exists());
    // A check that nothing more is asked for: the fixed wait is the time allowed for a wrong request.
    PumpMessagesFor (200);
    EXPECT_EQ (store.Paths(), juce::StringArray ({ "/oauth/token" })) << "a failed sign-in starts nothing";
}

TEST_F (SignIn, NoServerReportsNoInternet)
{
    // Port 0 lets the system pick a free port. Closing the socket again leaves an address where
    // nothing listens, so the connection fails without a long wait.
    juce::StreamingSocket closed;
    ASSERT_TRUE (closed.createListener (0, "127.0.0.1"));
    KXPrefs::get()->mStoreServerAddress = "http://127.0.0.1:" + juce::String (closed.getBoundPort());
    closed.close();

    auto& log = CaptureLog();
    client->LogIn (&requester, store.email, store.password);
    ASSERT_TRUE (WaitForMessage (CW_RESULT_NO_INTERNET));
    EXPECT_FALSE (client->signInInProgress);
    EXPECT_FALSE (client->bSignedIn);
    // Status 0 stands for no HTTP answer at all, unlike the refusal of a wrong password.
    EXPECT_GE (log.IndexOf ("Login err status code: 0"), 0);

    // A second try goes out again: nothing was left marked as under way.
    KXPrefs::get()->mStoreServerAddress = store.BaseAddress();
    client->LogIn (&requester, store.email, store.password);
    EXPECT_TRUE (WaitForMessage (CW_RESULT_LOGGED_IN));
}

TEST_F (SignIn, RefusedTokenOpensTheSignInPath)
{
    ASSERT_TRUE (SharedLoginFile::Write (UserSharedFile(), store.email, store.password, KXPrefs::GetMachineKey()));
    // A token without a password leads to the token check instead of the password sign-in.
    StoreCredentials (store.email, {}, "stale-token");
    {
        const juce::ScopedLock sl (client->mCatalog.mLock);
        // Filled in so that the check below can show that the refusal empties it.
        client->mCatalog.catalog_email = store.email;
    }

    auto& log = CaptureLog();
    client->Start (&requester, true, true, true);
    ASSERT_TRUE (WaitForMessage (CW_RESULT_LOGIN_FAILED));
    EXPECT_GE (received.messages.indexOf (CW_CHECKING_LOGIN), 0);
    // The log line may come after the result message, so the message loop has to keep running
    // until it appears.
    EXPECT_TRUE (PumpMessagesUntil ([&log] { return log.IndexOf ("KXInternet::DoLoginWindow") >= 0; }));

    EXPECT_TRUE (Token().isEmpty());
    EXPECT_FALSE (client->bSignedIn);
    EXPECT_FALSE (client->accessTokenChecked);
    EXPECT_FALSE (client->signInWindowPending);
    EXPECT_FALSE (UserSharedFile().exists());
    {
        const juce::ScopedLock sl (client->mCatalog.mLock);
        EXPECT_TRUE (client->mCatalog.catalog_email.isEmpty());
    }
    const auto requests = store.Requests();
    ASSERT_EQ (requests.size(), 1u) << "the queue waits for a new sign-in";
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/api/oauth/token/check");
    EXPECT_EQ (requests[0].headers["Authorization"], "Bearer stale-token");
    EXPECT_EQ (requests[0].body, "{}");
    EXPECT_EQ (log.Count ("KXInternet::DoLoginWindow"), 1);
}

TEST_F (SignIn, AcceptedTokenStartsTheQueueAfterTheCheck)
{
    StoreCredentials (store.email, {}, store.token);
    client->Start (&requester, false, false, true);

    ASSERT_TRUE (WaitForMessage (CW_RESULT_LOGGED_IN));
    ASSERT_TRUE (store.WaitForRequests (4));
    // An empty catalog asks for everything, whatever the flags.
    EXPECT_EQ (store.Paths()[0], "/api/oauth/token/check");
    EXPECT_EQ (store.Paths()[1], "/api/me");
    EXPECT_TRUE (client->accessTokenChecked);
    // The queue must be finished before the requests are counted; a late one from this start would
    // otherwise land at the index checked below.
    ASSERT_TRUE (WaitForStartUpQueue());

    // Once accepted, a new start skips the check.
    const auto before = store.Requests().size();
    client->Start (&requester, true, false, true);
    ASSERT_TRUE (store.WaitForRequests (before + 1));
    EXPECT_EQ (store.Requests()[before].Path(), "/api/me");
}

TEST_F (SignIn, StalledAnswerTimesOutAndTheNextStartWorks)
{
    // Set before Start so that the first request already uses the short limit.
    client->requestTimeoutMs = 300;
    // Shared because the store keeps the script beyond this function's locals, and atomic because
    // the script may run on another thread.
    auto signIns = std::make_shared<std::atomic<int>> (0);
    store.SetScript ([signIns] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        // The path is tested first, so only sign-ins are counted. The first finds 0 and stalls;
        // the second finds 1, and the script returns false to leave the store's usual answer in
        // force.
        answer.stall = request.Path() == "/oauth/token" && (*signIns)++ == 0;
        return answer.stall;
    });

    StoreCredentials (store.email, store.password, {});
    client->Start (&requester, true, true, true);
    ASSERT_TRUE (WaitForMessage (CW_RESULT_NO_INTERNET));
    EXPECT_FALSE (client->signInInProgress);

    // Later waits search from here on, past the messages of the first attempt.
    const int from = received.messages.size();
    client->Start (&requester, true, true, true);
    EXPECT_TRUE (WaitForMessage (CW_RESULT_LOGGED_IN, EVENT_DEADLINE_MS, from));
    EXPECT_EQ (Token(), store.token);
}

//==============================================================================
class SignInWithUsageLog : public StoreClientFixture
{
protected:
    // A flat list of setting names, each followed by its value. It turns on the usage log for this
    // fixture.
    juce::StringArray ExtraSettings() const override { return { "LoggingOn", "1" }; }
};

TEST_F (SignInWithUsageLog, NoTokenPasswordOrCookieReachesALog)
{
    ASSERT_NE (juce::Logger::getCurrentLogger(), nullptr) << "the usage log is open";
    juce::StringArray captured;
    {
        TeeLogger tee;
        // The refused attempt comes first to produce the failure line that is looked for below.
        client->LogIn (&requester, store.email, "wrong password");
        ASSERT_TRUE (WaitForMessage (CW_RESULT_LOGIN_FAILED));
        client->LogIn (&requester, store.email, store.password);
        ASSERT_TRUE (WaitForMessage (CW_RESULT_LOGGED_IN));
        // Two sign-ins and the six start-up requests make eight.
        ASSERT_TRUE (store.WaitForRequests (1 + 1 + (size_t) START_UP_PATHS.size()));
        EXPECT_TRUE (WaitForStartUpQueue());
        // Copied out before the block ends. The tee then puts the usage log back as the current
        // logger, which must happen before that log is closed below, or the tee would pass lines
        // to a logger that is gone.
        captured = tee.Lines();
    }
    ReleaseStoreClientAndPrefs(); // closes the usage log
    client = nullptr;

    juce::String usageLog;
    for (const auto& file : LogFolder().findChildFiles (juce::File::findFiles, false))
        usageLog << file.loadFileAsString();
    const juce::String capturedText = captured.joinIntoString ("\n");

    // The cast gives both pointers the same type, without which the braced list would not compile.
    for (const juce::String* text : { &capturedText, const_cast<const juce::String*> (&usageLog) })
    {
        ASSERT_TRUE (text->contains ("Log In : \"a***@example.com\"")) << "the log was written";
        EXPECT_TRUE (text->contains ("FAIL Login for User \"a***@example.com\" due to : "));
        // The full e-mail address is on the list too: only its masked form may appear.
        for (const auto& secret : { store.token, store.password, juce::String ("wrong password"), juce::String ("c00k1e"),
                                    store.email, store.clientSecret })
            EXPECT_FALSE (text->contains (secret)) << secret;
    }
}

TEST_F (SignIn, StopRequestEndsAWaitingRequestAtOnce)
{
    store.SetScript ([] (const StandInStore::Request&, StandInStore::Answer& answer) {
        answer.stall = true;
        return true;
    });
    client->LogIn (&requester, store.email, store.password);
    // Waits until the request has reached the store, so the stop hits a worker that is waiting for
    // an answer.
    ASSERT_TRUE (store.WaitForRequests (1));

    // The time-out is a minute; the worker still ends well within the client's own stop limit.
    EXPECT_TRUE (client->stopThread (10000));
    EXPECT_FALSE (client->bSignedIn);
}

TEST_F (SignIn, AnswerWithoutTokenFailsAndBoundaryInAValueIsReplaced)
{
    // A 200 that carries no token is a failed sign-in.
    store.SetScript ([] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        // The body is set for any request, but the script's return value puts it to use for the
        // sign-in path alone.
        answer.body = "<html>maintenance</html>";
        return request.Path() == "/oauth/token";
    });
    ASSERT_TRUE (SharedLoginFile::Write (UserSharedFile(), store.email, "old", KXPrefs::GetMachineKey()));
    client->LogIn (&requester, store.email, store.password);
    ASSERT_TRUE (WaitForMessage (CW_RESULT_LOGIN_FAILED));
    EXPECT_TRUE (Token().isEmpty());
    EXPECT_FALSE (UserSharedFile().exists());

    // A password that holds the boundary still reaches the server whole.
    store.SetScript (nullptr);
    // Changed in the store as well, so the sign-in succeeds only if the password arrives
    // unaltered.
    store.password = "pass--KXFormBoundary\r\nword";
    const int from = received.messages.size();
    client->LogIn (&requester, store.email, store.password);
    ASSERT_TRUE (WaitForMessage (CW_RESULT_LOGGED_IN, EVENT_DEADLINE_MS, from));
    // The failed sign-in sent one request and started nothing, so the second sign-in is at index
    // 1.
    const auto signIn = store.Requests()[1];
    // The usual boundary occurs inside the password and would split the field there, so the client
    // must have chosen another.
    EXPECT_NE (signIn.headers["Content-Type"], "multipart/form-data; boundary=\"KXFormBoundary\"");
    EXPECT_EQ (signIn.FormFields()["password"], store.password);
}

TEST_F (SignIn, TokenCheckOnAnOldServerSignsInWithoutMessageOrFile)
{
    store.SetScript ([] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        answer.status = 500;
        return request.Path() == "/api/oauth/token/check";
    });
    // A password is at hand too, but the stored token is checked first, and status 500 does not
    // cause a fallback to the password.
    StoreCredentials (store.email, store.password, store.token);
    auto& log = CaptureLog();
    client->Start (&requester, true, true, true);

    ASSERT_TRUE (store.WaitForRequests (2));
    EXPECT_EQ (store.Paths()[1], "/api/me") << "the queue moves on";
    EXPECT_TRUE (PumpMessagesUntil ([&log] { return log.IndexOf ("Going to next action...b/c we are on an old server.") >= 0; }));
    EXPECT_TRUE (client->bSignedIn);
    EXPECT_TRUE (client->accessTokenChecked);
    // A check that no "logged in" result comes: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (100);
    EXPECT_FALSE (received.messages.contains (CW_RESULT_LOGGED_IN));
    EXPECT_FALSE (UserSharedFile().exists());
}

TEST_F (SignIn, PrepareAnswerDecidesWhetherDownloadsAreCancelled)
{
    // A 200 keeps the downloads, a 404 cancels them but keeps the token, and a 401 cancels them
    // and drops the token as well.
    const struct
    {
        int status;
        bool cancels, refusesToken;
    } cases[] = { { 200, false, false }, { 404, true, false }, { 401, true, true } };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.status);
        const int status = row.status;
        store.SetScript ([status] (const StandInStore::Request&, StandInStore::Answer& answer) {
            answer.status = status;
            answer.body = R"({"prepared": [7426]})";
            return true;
        });
        // Stored again in each round, so that each row starts with a token to keep or lose.
        StoreCredentials (store.email, {}, store.token);
        client->signInWindowPending = false;
        client->lastRequester = &requester;

        auto& log = CaptureLog();
        const int from = received.messages.size();
        {
            const juce::ScopedLock sl (client->mLock);
            // The record is filled in directly instead of through a client call. Holding the lock
            // for all fields keeps the worker from picking up a half-filled request.
            auto& record = client->prepareRequest;
            record.requester = &requester;
            record.usePost = false;
            record.url = juce::URL (store.BaseAddress() + "/api/products/7426,7430/prepare?api_version=8");
            record.headers = client->BearerHeaders();
            record.statusCode = 0;
            record.state = 1;
        }
        ASSERT_TRUE (WaitForMessage (CW_DONE_DOING_SOMETHING, EVENT_DEADLINE_MS, from));
        // The search begins at from because the list still holds the messages of earlier rows.
        const int preparing = received.messages.indexOf (CM_PREPARING_MODULES, false, from);
        EXPECT_GE (preparing, from);
        EXPECT_LT (preparing, received.messages.indexOf (CW_DONE_DOING_SOMETHING, false, from));
        EXPECT_GE (log.IndexOfPrefix ("Prepare Modules For Download => http://127.0.0.1:"), 0);
        EXPECT_EQ (log.IndexOf ("Bad result for prepare.  We are cancelling all pending downloads.") >= 0, row.cancels);
        // The raw string is the body as logged: in outer quotes, with its inner quotes escaped by
        // backslashes. The store sends the same body in all rows, but only the 200 may log it.
        EXPECT_EQ (log.IndexOf (R"("{\"prepared\": [7426]}")") >= 0, row.status == 200)
            << "a good answer is logged, quoted";
        EXPECT_EQ (Token().isEmpty(), row.refusesToken);
    }
}
