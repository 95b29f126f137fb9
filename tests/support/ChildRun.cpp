/*
 * Spawns a program with both output streams on one pipe, then loops between reaping it, checking
 * the deadline and draining the pipe. A child that outlasts the deadline has its stacks taken and
 * is killed and reaped. What the pipe still holds is read last, and the result is filled in from
 * the exit status and the collected bytes.
 */
#include "support/ChildRun.h"

#include "support/ChildStacks.h"

#include <algorithm>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
/** Appends what the pipe holds now, without waiting; false once it is at its end. */
bool ReadAvailable (int pipe, juce::MemoryOutputStream& into)
{
    for (;;)
    {
        pollfd ready { pipe, POLLIN, 0 };
        // A zero timeout makes this a pure check: no data means return and keep the pipe. A
        // hang-up also counts as ready, and the read then returns 0, which marks the end.
        if (::poll (&ready, 1, 0) <= 0)
            return true;
        char buffer[65536];
        const auto length = ::read (pipe, buffer, sizeof (buffer));
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return false;
        into.write (buffer, (size_t) length);
    }
}
} // namespace

ChildRun RunChildReading (const juce::StringArray& arguments, int timeoutMs)
{
    ChildRun run;
    int fds[2] = { -1, -1 };
    // Close-on-exec keeps the pipe's original descriptors out of the child; the copies made on its
    // standard output and error stay open.
    if (arguments.isEmpty() || ::pipe2 (fds, O_CLOEXEC) != 0)
        return run;

    std::vector<std::string> strings;
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    // These pointers lead into `strings`, which must be complete first: growing it would move the
    // texts and leave the pointers dangling.
    std::vector<char*> argv;
    for (auto& text : strings)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2 (&actions, fds[1], STDERR_FILENO);
    pid_t child = 0;
    // Takes `argv[0]` as a path, without searching PATH, and returns an error number instead of
    // setting `errno`.
    const int spawned = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    if (spawned != 0)
    {
        ::close (fds[0]);
        return run;
    }
    run.started = true;

    // The child's end is seen on a descriptor of its own, so a grandchild that keeps the pipe open holds nothing.
    const int exited = (int) ::syscall (SYS_pidfd_open, child, 0);
    juce::MemoryOutputStream output;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    bool pipeOpen = true;
    int status = 0;
    for (;;)
    {
        // Tested before the deadline, so a child that ended just in time still counts as finished.
        if (::waitpid (child, &status, WNOHANG) == child)
        {
            run.finished = true;
            break;
        }
        const auto left = deadline - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0)
            break;
        // `poll` skips negative descriptors. A pipe at its end would otherwise report a hang-up at
        // once every time and turn the loop into a busy spin.
        pollfd watched[2] = { { pipeOpen ? fds[0] : -1, POLLIN, 0 }, { exited, POLLIN, 0 } };
        // Without a descriptor for the child's end, the pipe's end stands for it; after that, a slice at a time.
        const int wait = exited >= 0 || pipeOpen ? (int) left : std::min ((int) left, 10);
        if (::poll (watched, 2, wait) < 0 && errno != EINTR)
            break;
        if (pipeOpen && watched[0].revents != 0)
            pipeOpen = ReadAvailable (fds[0], output);
    }

    if (! run.finished)
    {
        run.stacks = ChildStacks();
        ::kill (child, SIGKILL);
        // Collects the killed child so that no zombie remains; a signal that interrupts the wait
        // only repeats it.
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    if (pipeOpen)
        ReadAvailable (fds[0], output);
    ::close (fds[0]);
    if (exited >= 0)
        ::close (exited);
    // A child ended by a signal is finished yet keeps exit code -1; one that calls exit (3) gives
    // 3.
    if (run.finished && WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    run.output = juce::String::createStringFromData (output.getData(), (int) output.getDataSize());
    return run;
}
