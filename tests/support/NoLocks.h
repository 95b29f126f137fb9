#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

/** Runs the test `name` of this program (a DISABLED_ one, run on its own) in a child process into which the tests'
    shim is preloaded: every lock call fails there with ENOLCK, as on an NFS home without its lock daemon. The child
    makes a home of its own. Fails the calling test, with the child's output, unless the child's test passed. */
inline void RunWithoutLocks (const juce::String& name)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ::setenv ("LD_PRELOAD", PLINKETT_NO_LOCKS_SHIM, 1);
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray { self, "--gtest_filter=" + name,
                                                          "--gtest_also_run_disabled_tests" });
    ::unsetenv ("LD_PRELOAD");
    ASSERT_TRUE (started);
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

/** True when lock calls fail with ENOLCK in this process: the child of RunWithoutLocks. */
inline bool LocksFail()
{
    const int fd = ::open ("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool failed = ::flock (fd, LOCK_SH | LOCK_NB) != 0 && errno == ENOLCK;
    ::close (fd);
    return failed;
}
