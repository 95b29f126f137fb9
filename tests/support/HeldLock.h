#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

/** Another process holding the lock between processes on `folder` (flock on the folder, as the file layer takes
    it) for `ms`, as a second instance saving a large file, or a stuck one, would: forked, it takes the lock, says
    so through a pipe, sleeps and ends. The constructor returns once it holds the lock. */
class OtherProcessHoldsLock
{
public:
    OtherProcessHoldsLock (const juce::File& folder, int ms)
    {
        const std::string path = folder.getFullPathName().toStdString();
        int fds[2] = { -1, -1 };
        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            // Only calls that are safe in the child of a process with threads.
            const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::flock (fd, LOCK_EX) != 0)
                ::_exit (1);
            const char said = 'h';
            if (::write (fds[1], &said, 1) != 1)
                ::_exit (1);
            timespec time { ms / 1000, (long) (ms % 1000) * 1000000L };
            while (::nanosleep (&time, &time) != 0)
            {
            }
            ::_exit (0);
        }
        ::close (fds[1]);
        char said = 0;
        held = pid > 0 && ::read (fds[0], &said, 1) == 1;
        ::close (fds[0]);
    }

    ~OtherProcessHoldsLock()
    {
        if (pid > 0 && ! ended)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** True once the other process holds the lock, until it ends. */
    bool Holds()
    {
        if (! held || ended)
            return false;
        ended = ::waitpid (pid, nullptr, WNOHANG) == pid;
        return ! ended;
    }

    /** Waits until the other process has ended, and with it its lock. */
    void WaitForEnd()
    {
        if (pid > 0 && ! ended)
            ended = ::waitpid (pid, nullptr, 0) == pid;
    }

private:
    pid_t pid = -1;
    bool held = false;
    bool ended = false;

    JUCE_DECLARE_NON_COPYABLE (OtherProcessHoldsLock)
};
