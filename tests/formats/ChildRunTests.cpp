// The format tests' child processes: a child that writes more than a pipe holds is read while it runs.

#include "support/ChildRun.h"

#include <gtest/gtest.h>

TEST (ChildRun, AChildThatWritesMoreThanAPipeHoldsFinishesAndAllOfItIsRead)
{
    constexpr int BYTES = 1 << 20;   // a pipe holds 64 KiB
    const auto run = RunChildReading ({ "/bin/sh", "-c", "yes | head -c " + juce::String (BYTES) + "; exit 3" }, 60000);
    ASSERT_TRUE (run.started);
    EXPECT_TRUE (run.finished) << "the child blocked on its full pipe\n" << run.stacks;
    EXPECT_EQ (run.exitCode, 3);
    EXPECT_EQ (run.output.length(), BYTES);
}
