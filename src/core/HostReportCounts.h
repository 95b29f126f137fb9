#pragma once

#include <atomic>
#include <cstdint>

/** What an instance counts for the reports its automation parameters owe the host, which its blocks and its message
    thread watch; it outlives the parameters. Any thread: atomics only. */
struct HostReportCounts
{
    /** The reports its parameters owe themselves outside any hand-over of the message thread's (a radio member's
        refused "off"): a block that sees the count move delivers them. */
    std::atomic<std::uint32_t> owedToBlocks { 0 };
    /** The reports its parameters owe the message thread: its tick that sees the count move tells them. */
    std::atomic<std::uint32_t> owedToMessageThread { 0 };
    /** Odd while the message thread moves values that came from elsewhere or from a wholesale change (its reports
        are then not told at once): a radio group may be half switched. A report read meanwhile waits for a later
        block. */
    std::atomic<std::uint32_t> valuesMoving { 0 };
    /** The blocks begun: a host hands a report back within the next few, or not at all. */
    std::atomic<std::uint64_t> blocks { 0 };
};
