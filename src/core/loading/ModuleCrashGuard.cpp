#include "core/loading/ModuleCrashGuard.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
constexpr size_t MAX_TEXT = 4096;
constexpr size_t ALTERNATE_STACK_BYTES = 64 * 1024;

/** Everything the handler writes, prepared before it is installed; the handler only reads it. */
struct PreparedTexts
{
    char path[MAX_TEXT];
    char attempting[MAX_TEXT];
    size_t attemptingLength;
};

PreparedTexts prepared;

constexpr char SEGFAULT_LINE[] = "Segmentation fault. Deleting module.\n";
constexpr char RESTART_LINE[] = "Please restart.\n";
constexpr char DELETED_LINE[] = "Successfully deleted plugin data file.\n";
constexpr char NOT_DELETED_LINE[] = "Failed to delete plugin data file.\n";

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

extern "C" void HandleSegmentationFault (int)
{
    WriteText (STDERR_FILENO, SEGFAULT_LINE, sizeof (SEGFAULT_LINE) - 1);
    WriteText (STDOUT_FILENO, RESTART_LINE, sizeof (RESTART_LINE) - 1);
    WriteText (STDERR_FILENO, prepared.attempting, prepared.attemptingLength);

    if (::unlink (prepared.path) == 0)
        WriteText (STDERR_FILENO, DELETED_LINE, sizeof (DELETED_LINE) - 1);
    else
        WriteText (STDERR_FILENO, NOT_DELETED_LINE, sizeof (NOT_DELETED_LINE) - 1);

    ::_exit (-1);
}
} // namespace

struct ModuleCrashGuard::Saved
{
    struct sigaction previousAction {};
    stack_t previousStack {};
    juce::HeapBlock<char> alternateStack;
    bool installed = false;
    bool stackInstalled = false;
};

ModuleCrashGuard::ModuleCrashGuard (const juce::File& packageFile)
    : saved (std::make_unique<Saved>())
{
    const auto path = packageFile.getFullPathName().toStdString();
    const auto attempting = "Attempting to delete " + path + "\n";
    if (path.size() >= MAX_TEXT || attempting.size() >= MAX_TEXT)
    {
        juce::Logger::writeToLog ("Error: the module package path is too long for the crash guard.");
        return;
    }
    std::memcpy (prepared.path, path.c_str(), path.size() + 1);
    std::memcpy (prepared.attempting, attempting.c_str(), attempting.size() + 1);
    prepared.attemptingLength = attempting.size();

    saved->alternateStack.malloc (ALTERNATE_STACK_BYTES);
    stack_t stack {};
    stack.ss_sp = saved->alternateStack.get();
    stack.ss_size = ALTERNATE_STACK_BYTES;
    saved->stackInstalled = ::sigaltstack (&stack, &saved->previousStack) == 0;

    struct sigaction action {};
    action.sa_handler = HandleSegmentationFault;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    saved->installed = ::sigaction (SIGSEGV, &action, &saved->previousAction) == 0;
}

ModuleCrashGuard::~ModuleCrashGuard()
{
    if (saved->installed)
        ::sigaction (SIGSEGV, &saved->previousAction, nullptr);
    if (saved->stackInstalled)
        ::sigaltstack (&saved->previousStack, nullptr);
}
