#include "core/loading/ModuleCrashGuard.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr size_t MAX_TEXT = 4096;
constexpr size_t ALTERNATE_STACK_BYTES = 64 * 1024;

/** The signals by which a module's code can fail while it loads, with the line that says so. */
struct GuardedSignal
{
    int number;
    const char* line;
};

constexpr GuardedSignal GUARDED_SIGNALS[] = {
    { SIGSEGV, "Segmentation fault. Deleting module." },
    { SIGBUS, "Bus error: the module's code could not be read. Deleting module." },
    { SIGILL, "Illegal instruction in the module's code. Deleting module." },
    { SIGFPE, "Arithmetic error (such as a division by zero) in the module's code. Deleting module." },
    { SIGABRT, "The module's code aborted. Deleting module." },
};
constexpr size_t SIGNAL_COUNT = sizeof (GUARDED_SIGNALS) / sizeof (GUARDED_SIGNALS[0]);

/** Everything the handler writes, prepared before it is installed; the handler only reads it. */
struct PreparedTexts
{
    char path[MAX_TEXT];
    char attempting[MAX_TEXT];
    /** The usage log file, empty when lines go to standard error. */
    char logPath[MAX_TEXT];
    long utcOffsetSeconds;
};

PreparedTexts prepared;

constexpr char RESTART_LINE[] = "Please restart.\n";
constexpr char DELETED_LINE[] = "Successfully deleted plugin data file.";
constexpr char NOT_DELETED_LINE[] = "Failed to delete plugin data file.";

void WriteText (int fd, const char* text, size_t length)
{
    while (length > 0)
    {
        const auto written = ::write (fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= (size_t) written;
    }
}

void WriteText (int fd, const char* text)
{
    WriteText (fd, text, std::strlen (text));
}

/** "HH:MM:SS.mmm " of the local time, as the usage log stamps its lines; async-signal-safe. */
void FormatStamp (char (&stamp)[14])
{
    struct timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    const long long millisOfDay =
        (((long long) now.tv_sec + prepared.utcOffsetSeconds) % 86400 + 86400) % 86400 * 1000 + now.tv_nsec / 1000000;
    const long long parts[] = { millisOfDay / 3600000, millisOfDay / 60000 % 60, millisOfDay / 1000 % 60 };
    char* out = stamp;
    for (auto part : parts)
    {
        *out++ = (char) ('0' + part / 10);
        *out++ = (char) ('0' + part % 10);
        *out++ = ':';
    }
    out[-1] = '.';
    const long long millis = millisOfDay % 1000;
    *out++ = (char) ('0' + millis / 100);
    *out++ = (char) ('0' + millis / 10 % 10);
    *out++ = (char) ('0' + millis % 10);
    *out++ = ' ';
    *out = '\0';
}

/** One log line: appended to the usage log file like the logger does (stamped, CR LF), or, without a usage log,
    on standard error. */
void LogLine (const char* line)
{
    if (prepared.logPath[0] != '\0')
    {
        const int fd = ::open (prepared.logPath, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0)
        {
            // One write, so a line another thread appends meanwhile cannot split it.
            char text[MAX_TEXT + 16];
            char stamp[14];
            FormatStamp (stamp);
            const size_t stampLength = std::strlen (stamp);
            const size_t lineLength = std::min (std::strlen (line), MAX_TEXT);
            std::memcpy (text, stamp, stampLength);
            std::memcpy (text + stampLength, line, lineLength);
            std::memcpy (text + stampLength + lineLength, "\r\n", 2);
            WriteText (fd, text, stampLength + lineLength + 2);
            ::close (fd);
            return;
        }
    }
    WriteText (STDERR_FILENO, line);
    WriteText (STDERR_FILENO, "\n");
}

extern "C" void HandleSegmentationFault (int signalNumber)
{
    const char* line = GUARDED_SIGNALS[0].line;
    for (const auto& guarded : GUARDED_SIGNALS)
        if (guarded.number == signalNumber)
            line = guarded.line;

    LogLine (line);
    WriteText (STDOUT_FILENO, RESTART_LINE, sizeof (RESTART_LINE) - 1);
    LogLine (prepared.attempting);
    LogLine (::unlink (prepared.path) == 0 ? DELETED_LINE : NOT_DELETED_LINE);

    ::_exit (-1);
}

bool CopyText (char (&target)[MAX_TEXT], const std::string& text)
{
    if (text.size() >= MAX_TEXT)
        return false;
    std::memcpy (target, text.c_str(), text.size() + 1);
    return true;
}
} // namespace

struct ModuleCrashGuard::Saved
{
    struct sigaction previousActions[SIGNAL_COUNT] {};
    bool installed[SIGNAL_COUNT] {};
    stack_t previousStack {};
    juce::HeapBlock<char> alternateStack;
    bool stackInstalled = false;
};

ModuleCrashGuard::ModuleCrashGuard (const juce::File& packageFile)
    : saved (std::make_unique<Saved>())
{
    const auto path = packageFile.getFullPathName().toStdString();
    auto* fileLogger = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger());
    const auto logPath = fileLogger != nullptr ? fileLogger->getLogFile().getFullPathName().toStdString() : std::string();
    if (! CopyText (prepared.path, path) || ! CopyText (prepared.attempting, "Attempting to delete " + path)
        || ! CopyText (prepared.logPath, logPath))
    {
        juce::Logger::writeToLog ("Error: the module package path is too long for the crash guard.");
        return;
    }
    prepared.utcOffsetSeconds = juce::Time::getCurrentTime().getUTCOffsetSeconds();

    saved->alternateStack.malloc (ALTERNATE_STACK_BYTES);
    stack_t stack {};
    stack.ss_sp = saved->alternateStack.get();
    stack.ss_size = ALTERNATE_STACK_BYTES;
    saved->stackInstalled = ::sigaltstack (&stack, &saved->previousStack) == 0;

    struct sigaction action {};
    action.sa_handler = HandleSegmentationFault;
    sigemptyset (&action.sa_mask);
    for (const auto& guarded : GUARDED_SIGNALS)
        sigaddset (&action.sa_mask, guarded.number);
    action.sa_flags = SA_ONSTACK;
    for (size_t i = 0; i < SIGNAL_COUNT; ++i)
        saved->installed[i] = ::sigaction (GUARDED_SIGNALS[i].number, &action, &saved->previousActions[i]) == 0;
}

ModuleCrashGuard::~ModuleCrashGuard()
{
    for (size_t i = 0; i < SIGNAL_COUNT; ++i)
        if (saved->installed[i])
            ::sigaction (GUARDED_SIGNALS[i].number, &saved->previousActions[i], nullptr);
    if (saved->stackInstalled)
        ::sigaltstack (&saved->previousStack, nullptr);
}
