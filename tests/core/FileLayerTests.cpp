/*
 * Runs FileLayer against real files and puts trouble in its way: permission bits, a full disk, a
 * lock held by another process, forks, and lock calls that fail. Reads and writes are tied
 * together by what the layer remembers of a path: a file whose last read failed is not written
 * over, even if it has become readable since. The tests therefore compare both the reported
 * outcome and the bytes left on disk. Those about denied access act as another user and are
 * skipped without root, and the one about failing locks runs in a process of its own.
 */
#include "core/base/FileLayer.h"
#include "core/base/TemporarySibling.h"
#include "support/CapturingLogger.h"
#include "support/FullDisk.h"
#include "support/HeldLock.h"
#include "support/NoLocks.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
class FileLayerTest : public TempHome
{
protected:
    // The base class must run first, since `folder` and `file` are built from its `home`.
    // Forgetting the path keeps a read remembered from elsewhere in this process from deciding the
    // outcome here.
    void SetUp() override
    {
        TempHome::SetUp();
        folder = home.getChildFile ("files");
        ASSERT_TRUE (folder.createDirectory());
        file = folder.getChildFile ("data.xml");
        FileLayer::Forget (file);
    }

    // Modes go back before the base class cleans up, the folder's first, because a file cannot be
    // reached through a folder without its search bit. The results are ignored, as a test may have
    // left no file.
    void TearDown() override
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        ::chmod (file.getFullPathName().toRawUTF8(), 0644);
        FileLayer::Forget (file);
        TempHome::TearDown();
    }

    // A failed ASSERT returns from this helper only; the calling test carries on.
    static void Chmod (const juce::File& f, int mode) { ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), (mode_t) mode), 0); }

    juce::File folder, file;
};

juce::String Text (const juce::MemoryBlock& bytes)
{
    return bytes.toString();
}
} // namespace

TEST_F (FileLayerTest, AReadEndsAsReadAbsentUnreadableOrDamaged)
{
    // Root gets past mode bits, so a denial shows only while acting as another user, and changing
    // users takes root in the first place.
    if (! OtherUser::RunsAsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so
    // the layer has to report it unreadable without waiting on it.
    const auto fifo = folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto big = folder.getChildFile ("big");
    ASSERT_TRUE (big.replaceWithText ("0123456789"));

    struct Case
    {
        const char* what;
        juce::File target;
        std::function<void()> prepare;
        FileLayer::ReadState expected;
        juce::int64 maxBytes;
    };
    // The order matters, because modes carry over from case to case. The folder case resets the
    // file to 0644 and takes the search bit from the folder (0600), the pipe case gives it back
    // with 0755, and the last case needs the folder open to find `big`, whose ten bytes exceed the
    // cap of 4.
    const Case cases[] = {
        { "a file", file, [this] { ASSERT_TRUE (file.replaceWithText ("kept")); }, FileLayer::ReadState::read, 100 },
        { "no file", file, [this] { ASSERT_TRUE (file.deleteFile()); }, FileLayer::ReadState::absent, 100 },
        { "no folder", folder.getChildFile ("none/data.xml"), [] {}, FileLayer::ReadState::absent, 100 },
        { "mode 000", file, [this] { ASSERT_TRUE (file.replaceWithText ("kept")); Chmod (file, 0); },
          FileLayer::ReadState::unreadable, 100 },
        { "an unsearchable folder", file, [this] { Chmod (file, 0644); Chmod (folder, 0600); },
          FileLayer::ReadState::unreadable, 100 },
        { "a pipe", fifo, [this] { Chmod (folder, 0755); }, FileLayer::ReadState::unreadable, 100 },
        { "larger than its cap", big, [] {}, FileLayer::ReadState::damaged, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.prepare();
        // This follows prepare, which creates files as root; the acting user should meet them as
        // its own. `user` ends with the round, so the next prepare has root's rights again.
        ASSERT_TRUE (OtherUser::GiveHome (home));
        OtherUser user;
        ASSERT_TRUE (user.IsActing());
        const auto result = FileLayer::Read (c.target, c.maxBytes);
        EXPECT_EQ (result.state, c.expected);
        if (c.expected == FileLayer::ReadState::read)
        {
            EXPECT_EQ (Text (result.bytes), "kept");
        }
        if (c.expected == FileLayer::ReadState::unreadable || c.expected == FileLayer::ReadState::damaged)
        {
            EXPECT_TRUE (result.cause.isNotEmpty());
        }
        // Every outcome is remembered for its path, an absent file included, and not just the
        // failures.
        FileLayer::ReadState remembered;
        juce::String cause;
        ASSERT_TRUE (FileLayer::LastRead (c.target, remembered, cause));
        EXPECT_EQ (remembered, c.expected);
    }
}

TEST_F (FileLayerTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    if (! OtherUser::RunsAsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    // Unreadable at its read, readable again by the write: still refused, since nothing of it is in memory. And
    // unreadable without having been read: refused as well.
    for (const bool readFirst : { true, false })
    {
        SCOPED_TRACE (readFirst ? "read first" : "never read");
        FileLayer::Forget (file);
        ASSERT_TRUE (file.replaceWithText ("the user's"));
        Chmod (file, 0);
        ASSERT_TRUE (OtherUser::GiveHome (home));
        {
            OtherUser user;
            ASSERT_TRUE (user.IsActing());
            if (readFirst)
            {
                EXPECT_EQ (FileLayer::Read (file, 100).state, FileLayer::ReadState::unreadable);
                // The acting user can change the mode only as the file's owner. From here on the
                // file is readable, so the refusal below can come only from the remembered read.
                Chmod (file, 0644);
            }
            CapturingLogger log;
            const auto result = FileLayer::Write (file, juce::MemoryBlock ("new", 3));
            EXPECT_EQ (result.outcome, FileLayer::WriteOutcome::refused);
            EXPECT_FALSE (result.Saved());
            // In the first round the quoted cause must come from the earlier read, since nothing
            // denies access any more at the time of the write.
            EXPECT_EQ (log.Count ("FileLayer: not written over " + file.getFullPathName()
                                  + ", which cannot be read (Permission denied); it is kept as it is"),
                       1)
                << log.Lines().joinIntoString ("\n");
        }
        Chmod (file, 0644);
        EXPECT_EQ (file.loadFileAsString(), "the user's");
    }

    // Once read whole, it is the writer's to replace.
    EXPECT_TRUE (FileLayer::Read (file, 100).IsRead());
    EXPECT_EQ (FileLayer::Write (file, juce::MemoryBlock ("new", 3)).outcome, FileLayer::WriteOutcome::written);
    EXPECT_EQ (file.loadFileAsString(), "new");
}

TEST_F (FileLayerTest, ADamagedFileIsMovedAsideNeverDeleted)
{
    const auto kept = file.getSiblingFile ("data.xml.damaged");
    ASSERT_TRUE (file.replaceWithText ("<not closed"));
    ASSERT_TRUE (FileLayer::Read (file, 100).IsRead());
    // The read itself succeeded; only the caller, which parses the bytes, can tell that they are
    // bad. This note makes the next write move them aside before it puts the new file in place.
    FileLayer::NoteDamaged (file, "not XML");
    EXPECT_EQ (FileLayer::Write (file, juce::MemoryBlock ("<ok/>", 5)).outcome, FileLayer::WriteOutcome::written);
    EXPECT_EQ (file.loadFileAsString(), "<ok/>");
    EXPECT_EQ (kept.loadFileAsString(), "<not closed");

    // A merging writer that finds the bytes bad is asked again with them moved aside.
    ASSERT_TRUE (file.replaceWithText ("garbage"));
    juce::StringArray seen;
    // Returning false rejects the bytes just offered. The layer then moves the file aside and
    // calls again with a result that is not read, so `seen` ends up as `garbage`, `absent`, and
    // only the second call supplies output.
    const auto result = FileLayer::WriteMerged (file, 100, [&seen] (const FileLayer::ReadResult& current, juce::MemoryBlock& out) {
        seen.add (current.IsRead() ? Text (current.bytes) : juce::String ("absent"));
        if (current.IsRead())
            return false;
        out = juce::MemoryBlock ("<fresh/>", 8);
        return true;
    });
    EXPECT_TRUE (result.Saved());
    EXPECT_EQ (seen, juce::StringArray ("garbage", "absent"));
    EXPECT_EQ (file.loadFileAsString(), "<fresh/>");
    // The name `data.xml.damaged` now holds the latest bad bytes, no longer the `<not closed` of
    // the first half.
    EXPECT_EQ (kept.loadFileAsString(), "garbage");
}

TEST_F (FileLayerTest, AFullDiskFailsTheWriteKeepsTheOldFileAndIsToldOnce)
{
    ASSERT_TRUE (file.replaceWithText ("the user's"));
    FullDisk disk (folder);
    if (! disk.IsFull())
        GTEST_SKIP() << "needs root to mount a small file system";
    // A successful read first makes the file replaceable, which leaves the full disk as the only
    // reason for the write to fail.
    ASSERT_TRUE (FileLayer::Read (file, 100).IsRead());

    const juce::MemoryBlock bytes ("a change", 8);
    const auto first = FileLayer::Write (file, bytes);
    EXPECT_EQ (first.outcome, FileLayer::WriteOutcome::failed);
    EXPECT_EQ (first.errorNumber, ENOSPC);
    EXPECT_TRUE (FileLayer::RefusalText ("Your favourites", file, first).contains ("the disk is full"));
    EXPECT_TRUE (FileLayer::TellOnce (file, first));
    const auto second = FileLayer::Write (file, bytes);
    EXPECT_FALSE (second.Saved());
    EXPECT_FALSE (FileLayer::TellOnce (file, second)) << "said once, not at every retry";
    EXPECT_EQ (file.loadFileAsString(), "the user's");

    // A success lets a later failure be said again.
    disk.MakeRoom();
    EXPECT_TRUE (FileLayer::Write (file, bytes).Saved());
    // `second` is an old failure, used again on purpose: the same result that was held back above
    // is told now, because the successful write in between reset the memory for this path.
    EXPECT_TRUE (FileLayer::TellOnce (file, second));
}

TEST_F (FileLayerTest, WritersInTwoProcessesMergeAndLoseNothing)
{
    // Each process adds its own lines, one write each; the lock and the read under it keep every line of both.
    constexpr int LINES = 40;
    // Each may wait for the other's lock, as a writer off the message thread may.
    FileLayer::WriteOptions waiting;
    waiting.lockWaitMs = EVENT_DEADLINE_MS;
    // Stops at the first line that is not saved; in the child that becomes exit status 1, which
    // the parent checks.
    const auto addLines = [this, &waiting] (const char* who) {
        for (int i = 0; i < LINES; ++i)
        {
            const auto line = juce::String (who) + juce::String (i);
            const auto result = FileLayer::WriteMerged (file, 1 << 20, [&line] (const FileLayer::ReadResult& current, juce::MemoryBlock& out) {
                out = current.bytes;
                // length() counts characters, which equals bytes here because lines such as `a0`
                // are plain ASCII; the extra one is the newline.
                out.append ((line + "\n").toRawUTF8(), (size_t) line.length() + 1);
                return true;
            }, waiting);
            if (! result.Saved())
                return false;
        }
        return true;
    };
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    // _Exit ends the child without destructors or exit handlers, so it neither runs the remaining
    // tests nor removes the home that the parent is still using.
    if (child == 0)
        std::_Exit (addLines ("b") ? 0 : 1);
    // An EXPECT and not an ASSERT, so that the child is still waited for when the parent's own
    // writes fail.
    EXPECT_TRUE (addLines ("a"));
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString().trim());
    // The count of 80 catches doubled or torn lines, and the loop below catches missing ones.
    EXPECT_EQ (lines.size(), 2 * LINES);
    for (int i = 0; i < LINES; ++i)
        EXPECT_TRUE (lines.contains ("a" + juce::String (i)) && lines.contains ("b" + juce::String (i))) << i;
}

TEST_F (FileLayerTest, AMergingWriterIsRefusedWithoutBeingAskedWhenTheFileCannotBeRead)
{
    if (! OtherUser::RunsAsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_TRUE (file.replaceWithText ("the user's"));
    Chmod (file, 0);
    ASSERT_TRUE (OtherUser::GiveHome (home));
    // The refusal has to come before the callback: a merge that knew nothing of the old content
    // would hand back just its own `x`, and the user's text would be lost.
    bool asked = false;
    {
        OtherUser user;
        ASSERT_TRUE (user.IsActing());
        const auto result = FileLayer::WriteMerged (file, 100, [&asked] (const FileLayer::ReadResult&, juce::MemoryBlock& out) {
            asked = true;
            out = juce::MemoryBlock ("x", 1);
            return true;
        });
        EXPECT_EQ (result.outcome, FileLayer::WriteOutcome::refused);
        EXPECT_TRUE (FileLayer::RefusalText ("Your favourites", file, result).contains (file.getFullPathName()));
    }
    EXPECT_FALSE (asked);
    Chmod (file, 0644);
    EXPECT_EQ (file.loadFileAsString(), "the user's");
}

TEST_F (FileLayerTest, AMergeThatChangesNothingTouchesNeitherTheFileNorItsLock)
{
    ASSERT_TRUE (file.replaceWithText ("as it is"));
    const auto written = file.getLastModificationTime();
    bool asked = false;
    const auto result = FileLayer::WriteMerged (file, 100, [&asked] (const FileLayer::ReadResult& current, juce::MemoryBlock& out) {
        asked = true;
        out = current.bytes;
        return true;
    });
    EXPECT_TRUE (asked);
    EXPECT_EQ (result.outcome, FileLayer::WriteOutcome::unchanged);
    // The search does not leave out hidden files, so a lock file or a `.part` sibling still lying
    // in the folder would be listed as well.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"), juce::Array<juce::File> (file))
        << "nothing was made beside it";
    EXPECT_EQ (file.getLastModificationTime(), written);
}

TEST_F (FileLayerTest, AFileThatMustNotBeMoreOpenIsWrittenAgainEvenWhenItHoldsTheBytes)
{
    ASSERT_TRUE (file.replaceWithText ("secret"));
    Chmod (file, 0644);
    FileLayer::WriteOptions ownerOnly;
    ownerOnly.newFileMode = 0600;
    // The target's own 0644 must not carry over to the new file. The first write therefore counts
    // as written although the bytes match, and the second, with bytes and mode both right, as
    // unchanged.
    ownerOnly.keepTargetMode = false;
    struct stat info {};
    EXPECT_EQ (FileLayer::Write (file, "secret", 6, ownerOnly).outcome, FileLayer::WriteOutcome::written);
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type and keeps the permission and special bits: 0100600 & 07777 is
    // 0600.
    EXPECT_EQ (info.st_mode & 07777, 0600u);
    EXPECT_EQ (FileLayer::Write (file, "secret", 6, ownerOnly).outcome, FileLayer::WriteOutcome::unchanged);
    EXPECT_EQ (file.loadFileAsString(), "secret");
}

TEST_F (FileLayerTest, AChildForkedWhileAnotherThreadReadsCanStillWrite)
{
    // A host may fork at any moment; the layer's memory of paths must not be left locked in the child.
    ASSERT_TRUE (file.replaceWithText ("first"));
    std::atomic<bool> stop { false };
    // fork copies only the calling thread. A mutex this reader holds at that instant would stay
    // locked in the child with nobody to release it, and the rounds below repeat the fork to hit
    // such an instant.
    std::thread reader ([this, &stop] {
        while (! stop)
            FileLayer::Read (file, 100);
    });
    int stuck = 0;
    for (int round = 0; round < 200 && stuck == 0; ++round)
    {
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
            std::_Exit (FileLayer::Write (file, "child", 5).Saved() ? 0 : 1);
        int status = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        pid_t ended = 0;
        // WNOHANG returns 0 while the child still runs, so polling bounds the wait at 10 s where a
        // plain waitpid would hang along with a stuck child. A stuck child is then killed and
        // reaped, and the loop ends.
        while ((ended = ::waitpid (child, &status, WNOHANG)) == 0 && juce::Time::getMillisecondCounter() < deadline)
            ::usleep (1000);
        if (ended == 0)
        {
            ++stuck;
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
        }
        else
        {
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "round " << round;
        }
    }
    stop = true;
    reader.join();
    EXPECT_EQ (stuck, 0) << "a child waited for a lock no thread of its own held";
}

namespace
{
/** A merge that adds `line` to the lines the file holds. */
FileLayer::Merge AddLine (const juce::String& line)
{
    // `line` is captured by value because the merge may outlive the argument it was made from.
    return [line] (const FileLayer::ReadResult& current, juce::MemoryBlock& out) {
        out = current.bytes;
        out.append ((line + "\n").toRawUTF8(), (size_t) line.getNumBytesAsUTF8() + 1);
        return true;
    };
}

/** The hidden temporary siblings left in `folder` and below. */
juce::StringArray PartFiles (const juce::File& folder)
{
    juce::StringArray names;
    // Links are not followed, which keeps the search inside `folder`.
    for (const auto& found : folder.findChildFiles (juce::File::findFiles, true,
                                                    "*.part", juce::File::FollowSymlinks::no))
        names.add (found.getFullPathName());
    return names;
}
} // namespace

TEST_F (FileLayerTest, AMergingWriterNeverWaitsForAnotherProcessLongerThanItAsks)
{
    // Another instance holds the folder's lock for 3 s (saving a large file, or stuck). A writer on the message
    // thread tries once and comes back busy at once; one that may wait gives up when its time is over; the last
    // write of an instance writes without the lock after its wait; and a busy writer's next try lands once the
    // lock is free.
    ASSERT_TRUE (file.replaceWithData ("first\n", 6));
    // The lock must outlast all three cases. Their upper bounds add up to 100 + 1300 + 1300 = 2700
    // ms, below the 3000 ms it is held, so a slow but passing run still finds it taken.
    OtherProcessHoldsLock other (folder, 3000);
    ASSERT_TRUE (other.Holds());

    struct Case
    {
        const char* what;
        int waitMs;
        bool unlockedAfterWait;
        FileLayer::WriteOutcome expected;
        double maxMs;
    };
    const Case cases[] = {
        { "the message thread's try", 0, false, FileLayer::WriteOutcome::busy, 100 },
        { "a wait of its own", 300, false, FileLayer::WriteOutcome::busy, 300 + 1000 },
        { "the last write", 300, true, FileLayer::WriteOutcome::written, 300 + 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FileLayer::WriteOptions options;
        options.lockWaitMs = c.waitMs;
        options.writeUnlockedAfterWait = c.unlockedAfterWait;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // Each case adds its own description as its line, so the final content shows which of the
        // writes landed.
        const auto result = FileLayer::WriteMerged (file, 100, AddLine (c.what), options);
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_EQ (result.outcome, c.expected);
        EXPECT_FALSE (FileLayer::TellOnce (file, result)) << "nothing for the musician to hear";
        // The lower bound proves that the writer really waited its time; the upper one allows a
        // second on top for a slow machine.
        EXPECT_GE (took, c.waitMs);
        EXPECT_LT (took, c.maxMs);
        EXPECT_TRUE (other.Holds()) << "the other process held the lock all the while";
    }
    EXPECT_EQ (file.loadFileAsString(), "first\nthe last write\n") << "a busy write touched nothing";

    other.WaitForEnd();
    EXPECT_EQ (FileLayer::WriteMerged (file, 100, AddLine ("once free")).outcome, FileLayer::WriteOutcome::written);
    EXPECT_EQ (file.loadFileAsString(), "first\nthe last write\nonce free\n");
    EXPECT_TRUE (PartFiles (folder).isEmpty());
}

// Run alone in a child whose lock calls all fail with ENOLCK (RunWithoutLocks).
TEST_F (FileLayerTest, DISABLED_SavesWithoutLocks)
{
    // With working locks the checks below would prove nothing, so the test stops here unless lock
    // calls really fail.
    ASSERT_TRUE (LocksFail()) << "the shim is not preloaded";
    juce::String title, text;
    // Notices queued earlier are drained first, so that the single one expected below belongs to
    // these writes.
    while (FileLayer::TakeNotice (title, text))
        ;

    // Whole writes and merged writes land, each whole, and the musician hears once that nothing orders the
    // writers of two instances.
    EXPECT_EQ (FileLayer::Write (file, juce::MemoryBlock ("one\n", 4)).outcome, FileLayer::WriteOutcome::written);
    for (const auto* line : { "two", "three" })
        EXPECT_EQ (FileLayer::WriteMerged (file, 100, AddLine (line)).outcome, FileLayer::WriteOutcome::written);
    EXPECT_EQ (file.loadFileAsString(), "one\ntwo\nthree\n");
    ASSERT_TRUE (FileLayer::TakeNotice (title, text));
    EXPECT_TRUE (text.contains (folder.getFullPathName()) && text.contains ("overwrite")) << text;
    EXPECT_FALSE (FileLayer::TakeNotice (title, text)) << "said once: " << text;

    // A write that fails removes the sibling it made, and the file stays as it was.
    const auto cutShort = FileLayer::WriteStreamed (file, [] (TemporarySibling& sibling, juce::String& error) {
        sibling.Write ("half", 4);
        error = "cut short";
        return false;
    });
    EXPECT_EQ (cutShort.outcome, FileLayer::WriteOutcome::failed);
    EXPECT_EQ (file.loadFileAsString(), "one\ntwo\nthree\n");
    EXPECT_EQ (PartFiles (folder), juce::StringArray()) << "no sibling is left behind";

    // Leftovers that cannot be locked go by their writer's process and their age, never while a save may be
    // under way.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit (0);
    // Reaping the child matters: until waitpid collects it, an ended process keeps its id and
    // would still look alive.
    ASSERT_GT (gone, 0);
    ASSERT_EQ (::waitpid (gone, nullptr, 0), gone);
    const auto nameBits = [] (pid_t writer) {
        // The writer's process id fills the upper 32 bits and a fixed number the lower: id 1234 is
        // 0x4d2 and gives `4d200005eed`. A short name such as `7a7b` has nothing in the upper half
        // and so names no writer.
        return juce::String::toHexString ((juce::int64) (((juce::uint64) (juce::uint32) writer << 32) | 0x5eedu));
    };
    struct Leftover
    {
        const char* what;
        juce::String bits;
        int idleSeconds;
        bool cleared;
    };
    // With its writer gone, a sibling is cleared after 60 s idle but not after 1 s. With the
    // writer running, or none named, it survives 60 s and goes at 7200 s, as by then the id may
    // belong to another process. Two rows share the parent's id and so the same file name, which
    // the later one overwrites.
    const Leftover leftovers[] = {
        { "its writer ended a minute ago", nameBits (gone), 60, true },
        { "its writer ended a moment ago", nameBits (gone), 1, false },
        { "its writer runs", nameBits (::getppid()), 60, false },
        { "this process's own save", nameBits (::getpid()), 60, false },
        { "left an hour ago, its writer's id taken since", nameBits (::getppid()), 2 * 60 * 60, true },
        { "a name without a writer's id, an hour old", "7a7b", 2 * 60 * 60, true },
        { "a name without a writer's id, a minute old", "7a7c", 60, false },
    };
    for (const auto& leftover : leftovers)
    {
        SCOPED_TRACE (leftover.what);
        const auto sibling = folder.getChildFile (".data.xml." + leftover.bits + ".part");
        ASSERT_TRUE (sibling.replaceWithText ("half a file"));
        // The age is set after the text, because writing renews the modification time.
        ASSERT_TRUE (sibling.setLastModificationTime (juce::Time::getCurrentTime()
                                                      - juce::RelativeTime::seconds (leftover.idleSeconds)));
        TemporarySibling::ClearLeftovers (folder, "data.xml");
        EXPECT_NE (sibling.exists(), leftover.cleared);
    }
}

TEST_F (FileLayerTest, WhereLocksFailSavesLandWholeAndLeaveNothingBehind)
{
    // GoogleTest passes over DISABLED_ tests in a normal run, so this one starts it by name, in a
    // child where lock calls fail. The string must follow any renaming of that test.
    RunWithoutLocks ("FileLayerTest.DISABLED_SavesWithoutLocks");
}
