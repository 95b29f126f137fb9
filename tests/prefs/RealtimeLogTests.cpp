/*
 * Checks the queue that carries log lines from other threads to the current logger. Post puts a
 * line into one of a fixed number of slots or refuses it, and Drain hands the waiting lines to the
 * logger and returns how many there were. The first tests use this pair directly with a capturing
 * logger, while the last two go through Write and read the usage log file. The queue is shared by
 * the whole process, so the fixture empties it before each test.
 */
#include "PrefsFixture.h"

#include "core/ModuleText.h"
#include "prefs/RealtimeLog.h"
#include "prefs/TimeStampLogger.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
class RealtimeLogTest : public PrefsFixture
{
protected:
    void SetUp() override
    {
        PrefsFixture::SetUp();
        // A named object, so it lives until the end of SetUp and receives the leftover lines while
        // they are drained.
        const CapturingLogger discard;
        RealtimeLog::Drain(); // lines an earlier test left behind
    }
};
} // namespace

TEST_F (RealtimeLogTest, LinesFromSeveralThreadsArriveWholeAndInEachThreadsOrder)
{
    constexpr int THREADS = 4;
    constexpr int LINES = 60; // 240 lines: all fit even if the drain never runs in between

    CapturingLogger log;
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t)
        writers.emplace_back ([t]
        {
            for (int i = 0; i < LINES; ++i)
            {
                const auto line = "writer " + std::to_string (t) + " line " + std::to_string (i) + " "
                                  + std::string (static_cast<size_t> (100 + i), 'x');
                EXPECT_TRUE (RealtimeLog::Post (line.c_str()));
            }
        });

    int drained = 0;
    // Drains while the writers are still posting and adds up the counts until all 4 * 60 = 240
    // lines have come out.
    ASSERT_TRUE (PumpMessagesUntil ([&] { drained += RealtimeLog::Drain(); return drained == THREADS * LINES; }));
    for (auto& writer : writers)
        writer.join();

    const auto lines = log.Lines();
    ASSERT_EQ (lines.size(), THREADS * LINES);
    // Holds the line number expected next from each writer. Lines of different writers may mix
    // freely, but each writer's own must count up from 0 without a gap.
    std::vector<int> next (THREADS, 0);
    for (const auto& line : lines)
    {
        // A whole line has five words, such as "writer", "2", "line", "5" and the x's.
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        ASSERT_EQ (words.size(), 5) << line;
        const int t = words[1].getIntValue();
        const int i = words[3].getIntValue();
        ASSERT_EQ (i, next[(size_t) t]) << line;
        EXPECT_EQ (words[4], juce::String::repeatedString ("x", 100 + i));
        ++next[(size_t) t];
    }
}

TEST_F (RealtimeLogTest, FullQueueDropsAndTheNextDrainReportsTheCount)
{
    constexpr int EXTRA = 44;
    // Nothing is drained in this loop, so exactly SLOT_COUNT lines fit and each post after them
    // must be refused.
    for (size_t i = 0; i < RealtimeLog::SLOT_COUNT; ++i)
        ASSERT_TRUE (RealtimeLog::Post (("line " + std::to_string (i)).c_str()));
    for (int i = 0; i < EXTRA; ++i)
        EXPECT_FALSE (RealtimeLog::Post ("one too many"));
    EXPECT_EQ (RealtimeLog::GetDroppedCount(), (juce::uint32) EXTRA);

    CapturingLogger log;
    EXPECT_EQ (RealtimeLog::Drain(), (int) RealtimeLog::SLOT_COUNT);
    const auto lines = log.Lines();
    // The report about dropped lines comes last and is not part of Drain's count. The last posted
    // line is therefore second from the end.
    ASSERT_EQ (lines.size(), (int) RealtimeLog::SLOT_COUNT + 1);
    EXPECT_EQ (lines[0], "line 0");
    EXPECT_EQ (lines[lines.size() - 2], "line " + juce::String ((int) RealtimeLog::SLOT_COUNT - 1));
    EXPECT_EQ (lines[lines.size() - 1], "Log: 44 lines from real-time threads were dropped.");

    // The queue is usable again and the count was reset.
    EXPECT_TRUE (RealtimeLog::Post ("after"));
    log.Clear();
    EXPECT_EQ (RealtimeLog::Drain(), 1);
    EXPECT_EQ (log.Lines(), juce::StringArray ("after"));
}

TEST_F (RealtimeLogTest, LongLinesAreCutAtACharacterBoundaryAndConvertersApply)
{
    // 300 two-byte characters: the cut must not leave half of one behind.
    juce::String accents = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 300);
    RealtimeLog::Post (accents.toRawUTF8());
    // 0xE9 is an accented e in Latin-1 but not valid UTF-8 by itself, so the line comes out right
    // only if the converter is applied. The array needs its own terminating zero.
    const char latin1[] = { 'c', 'a', 'f', static_cast<char> (0xE9), '\0' };
    RealtimeLog::Post (latin1, FromModuleText);

    CapturingLogger log;
    RealtimeLog::Drain();
    const auto lines = log.Lines();
    ASSERT_EQ (lines.size(), 2);
    // The 300 characters take 600 bytes. One byte of the slot is kept for the terminating zero,
    // and the integer division drops an odd byte left over, so only whole characters are expected.
    EXPECT_EQ (lines[0], juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"),
                                                       (int) (RealtimeLog::SLOT_BYTES - 1) / 2));
    EXPECT_EQ (lines[1], juce::String::fromUTF8 ("caf\xc3\xa9"));
}

TEST_F (RealtimeLogTest, LinesFromAnotherThreadReachTheUsageLogFile)
{
    auto* prefs = StartPrefs();
    prefs->EnableLogging (true, true);

    std::thread audio ([] { RealtimeLog::Write ("from the audio thread"); });
    // The thread has ended before the second line is written, so its line was handed over first.
    audio.join();
    RealtimeLog::Write ("from the message thread");

    const auto file = LogFolder().findChildFiles (juce::File::findFiles, false, "*.txt")[0];
    ASSERT_TRUE (PumpMessagesUntil ([&] { return file.loadFileAsString().contains ("from the audio thread"); }));
    EXPECT_TRUE (file.loadFileAsString().contains ("from the message thread"));
}

TEST_F (RealtimeLogTest, HandedOverLinesCarryTheTimeTheyWereLogged)
{
    auto* prefs = StartPrefs();
    prefs->EnableLogging (true, true);

    // `before` and `after` enclose the moment of logging, since the exact millisecond is not
    // known.
    const auto before = juce::Time::currentTimeMillis();
    std::thread audio ([] { RealtimeLog::Write ("stamped when posted"); });
    audio.join();
    const auto after = juce::Time::currentTimeMillis();

    // Written out well after it was logged: the drain runs only once the clock has moved on.
    const auto writeOutAt = after + 250;
    // Waits without pumping messages, so the line stays in the queue until the explicit Drain,
    // which must then find exactly one.
    while (juce::Time::currentTimeMillis() < writeOutAt)
        std::this_thread::yield();
    ASSERT_EQ (RealtimeLog::Drain(), 1);

    const auto text = LogFolder().findChildFiles (juce::File::findFiles, false, "*.txt")[0].loadFileAsString();
    bool stampedAtPosting = false;
    // Tries each millisecond in the range. With `before` 1000 and `after` 1003 that is four
    // candidates, while a stamp taken at the drain would be 1253 or later.
    for (auto t = before; t <= after; ++t)
        stampedAtPosting = stampedAtPosting || text.contains (TimeStampLogger::FormatLine (t, "stamped when posted"));
    EXPECT_TRUE (stampedAtPosting) << text;
}
