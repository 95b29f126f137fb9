/*
 * Exercises the property store behind the host's property calls: reading before a file exists,
 * value kinds, binary data, damaged files, several instances on one file and a writer killed
 * midway. A change goes from the host call to the instance's store, which writes the whole file
 * under a temporary name and renames it over the old one. Other stores compare the file's
 * modification time when their watch runs and reload when it differs. Several tests therefore load
 * a second store from disk to see what was really written.
 */
#include "ServicesFixture.h"

#include "core/ModuleProperties.h"
#include "core/base/TemporarySibling.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
juce::File PropertiesFile()
{
    return ModuleProperties::GetPropertiesFile();
}

juce::MemoryBlock FileBytes()
{
    // A file that cannot be read gives an empty block, so comparing two results only means
    // something once the file exists.
    juce::MemoryBlock bytes;
    PropertiesFile().loadFileAsData (bytes);
    return bytes;
}

/** Counts whole-file writes by watching the step between writing and renaming. */
struct WriteCounter
{
    // The hook is one static slot that points at this object: the destructor has to clear it, and
    // a second counter alive at the same time would take over the first one's count.
    WriteCounter() { ModuleProperties::beforeRenameForTests = [this] { ++writes; }; }
    ~WriteCounter() { ModuleProperties::beforeRenameForTests = nullptr; }
    int writes = 0;
};

/** Moves the file's modification time seconds away from what any instance recorded, as a write at another moment
    would. */
void AgeFile (const juce::File& file, juce::int64 byMs = 5000)
{
    // Going back rather than forward shows that an older time counts as a change too.
    file.setLastModificationTime (juce::Time (ModuleProperties::GetModificationTimeMs (file) - byMs));
}
} // namespace

class Properties : public ServicesTest
{
protected:
    ModuleProperties& Store (Instance& instance) { return instance.Panel().mProperties; }
};

TEST_F (Properties, ReadsAnswerAsMissingBeforeAnyFileExists)
{
    auto& host = *First().host;
    EXPECT_FALSE (PropertiesFile().exists());
    EXPECT_TRUE (host.KXModule_GetProperty ("volume").isVoid());
    EXPECT_FALSE (host.KXModule_HasProperty ("volume"));
    EXPECT_EQ (host.KXModule_GetPropertyDataSize ("volume"), 0);
    // The buffer is filled beforehand to show that a failed read writes nothing into it.
    char dest[4] = { 'x', 'x', 'x', 'x' };
    EXPECT_FALSE (host.KXModule_GetPropertyData ("volume", dest));
    EXPECT_EQ (dest[0], 'x');
    EXPECT_FALSE (host.KXModule_RemoveProperty ("volume"));
    // Neither the reads nor the refused removal may create the file.
    EXPECT_FALSE (PropertiesFile().exists());
}

TEST_F (Properties, ValuesKeepTheirKindAcrossAReload)
{
    auto& host = *First().host;
    struct Case
    {
        const char* key;
        juce::var value;
        juce::var expected;
    };
    // An array is the one kind here that is not kept: its key exists afterwards, but the value
    // reads back as void from both stores.
    juce::Array<juce::var> array { 1, 2 };
    const Case cases[] = {
        { "half", 0.5, 0.5 },
        { "count", 7, 7 },
        { "on", true, true },
        { "big", juce::int64 (1) << 40, juce::int64 (1) << 40 },
        { "name", "Caf\xc3\xa9", "Caf\xc3\xa9" },
        { "list", array, juce::var() },
    };
    for (auto c : cases)
        host.KXModule_SetProperty (c.key, c.value);

    // A second store reads what the first wrote.
    ModuleProperties reloaded (nullptr);
    reloaded.LoadProperties();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        for (auto* store : { &Store (First()), &reloaded })
        {
            const auto value = store->GetProperty (c.key);
            EXPECT_TRUE (store->HasProperty (c.key));
            // Each kind is compared on its own because var converts freely between numbers: 7 has
            // to stay an int, while 1 << 40, which is 1,099,511,627,776 and too big for 32 bits,
            // has to stay an int64.
            EXPECT_EQ (value.isDouble(), c.expected.isDouble());
            EXPECT_EQ (value.isInt(), c.expected.isInt());
            EXPECT_EQ (value.isInt64(), c.expected.isInt64());
            EXPECT_EQ (value.isBool(), c.expected.isBool());
            EXPECT_EQ (value.isString(), c.expected.isString());
            EXPECT_EQ (value.isVoid(), c.expected.isVoid());
            EXPECT_TRUE (value.equalsWithSameType (c.expected));
        }
    }
    // The caller's value is left alone.
    EXPECT_TRUE (cases[5].value.isArray());
}

TEST_F (Properties, BinaryValues)
{
    auto& host = *First().host;
    // The zero at index 1 would end the value after one byte if it were treated as text.
    const char bytes[] = { 1, 0, 2, 3, 4 };
    host.KXModule_SetProperty ("blob", bytes, 5);
    host.KXModule_SetProperty ("empty", bytes, 0);
    juce::var text ("abc");
    host.KXModule_SetProperty ("text", text);

    ModuleProperties reloaded (nullptr);
    reloaded.LoadProperties();
    EXPECT_EQ (reloaded.GetPropertyDataSize ("blob"), 5);
    char dest[5] = {};
    EXPECT_TRUE (reloaded.GetPropertyData ("blob", dest));
    EXPECT_EQ (juce::MemoryBlock (dest, 5), juce::MemoryBlock (bytes, 5));

    // No bytes: an empty binary value, read without writing.
    EXPECT_EQ (host.KXModule_GetPropertyDataSize ("empty"), 0);
    char untouched[2] = { 'u', 'u' };
    EXPECT_TRUE (host.KXModule_GetPropertyData ("empty", untouched));
    EXPECT_EQ (untouched[0], 'u');

    // A text is not binary.
    EXPECT_EQ (host.KXModule_GetPropertyDataSize ("text"), 0);
    EXPECT_FALSE (host.KXModule_GetPropertyData ("text", untouched));

    // A negative size is refused and changes nothing.
    host.KXModule_SetProperty ("blob", bytes, -1);
    EXPECT_EQ (host.KXModule_GetPropertyDataSize ("blob"), 5);
}

TEST_F (Properties, EveryChangeWritesTheWholeFileAndOnlyChanges)
{
    auto& host = *First().host;
    WriteCounter counter;
    juce::var one (1);
    host.KXModule_SetProperty ("a", one);
    host.KXModule_SetProperty ("a", one);
    // Setting the same value again still writes, so two calls give two writes.
    EXPECT_EQ (counter.writes, 2);

    const auto before = FileBytes();
    EXPECT_FALSE (host.KXModule_RemoveProperty ("missing"));
    EXPECT_EQ (counter.writes, 2);
    EXPECT_EQ (FileBytes(), before);

    EXPECT_TRUE (host.KXModule_RemoveProperty ("a"));
    EXPECT_EQ (counter.writes, 3);
    EXPECT_FALSE (host.KXModule_HasProperty ("a"));

    // Nothing is left beside the file: every temporary was renamed over it.
    EXPECT_EQ (PropertiesFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (Properties, DamagedFileIsReportedOnceAndReplacedAtTheNextChange)
{
    PropertiesFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (PropertiesFile().replaceWithText ("not a value tree at all"));
    // Drops what the instance logged while starting, so the counts below begin with this load.
    log.Clear();

    auto& store = Store (First());
    store.LoadProperties();
    EXPECT_EQ (log.Count ("Invalid plugin_properties file.  Resetting."), 1);
    EXPECT_TRUE (store.GetProperty ("x").isVoid());
    // Loading resets only the values in memory; the damaged text stays on disk until a property is
    // set.
    EXPECT_EQ (PropertiesFile().loadFileAsString(), "not a value tree at all");

    // Its time is recorded, so the watch does not read it again.
    store.CheckForChanges();
    EXPECT_EQ (log.Count ("Invalid plugin_properties file.  Resetting."), 1);
    EXPECT_EQ (First().module.Count (NOTIFY_PROPERTIES_RELOADED), 0);

    juce::var value ("kept");
    First().host->KXModule_SetProperty ("x", value);
    ModuleProperties reloaded (nullptr);
    reloaded.LoadProperties();
    EXPECT_EQ (reloaded.GetProperty ("x").toString(), "kept");
    EXPECT_EQ (log.Count ("Invalid plugin_properties file.  Resetting."), 1);
}

TEST_F (Properties, TwoInstancesShareTheFileAndHearEachOthersChanges)
{
    auto& a = First();
    // The first reference stays good when the list grows, because the list holds pointers to
    // instances and not the instances themselves.
    auto& b = AddInstance();
    juce::var first (1);
    a.host->KXModule_SetProperty ("shared", first);

    // Both watches run: only the instance that did not write reloads and tells its module.
    a.Panel().mProperties.CheckForChanges();
    b.Panel().mProperties.CheckForChanges();
    EXPECT_EQ (a.module.Count (NOTIFY_PROPERTIES_RELOADED), 0);
    EXPECT_EQ (b.module.Count (NOTIFY_PROPERTIES_RELOADED), 1);
    EXPECT_EQ ((int) b.host->KXModule_GetProperty ("shared"), 1);

    // Later ticks find nothing new.
    a.Panel().mProperties.CheckForChanges();
    b.Panel().mProperties.CheckForChanges();
    EXPECT_EQ (b.module.Count (NOTIFY_PROPERTIES_RELOADED), 1);

    // A write from the other side, at another moment.
    juce::var second (2);
    b.host->KXModule_SetProperty ("shared", second);
    // Both writes could fall on the same modification time, and the first instance would then see
    // no change.
    AgeFile (PropertiesFile());
    b.Panel().mProperties.CheckForChanges();
    a.Panel().mProperties.CheckForChanges();
    EXPECT_EQ (a.module.Count (NOTIFY_PROPERTIES_RELOADED), 1);
    EXPECT_EQ ((int) a.host->KXModule_GetProperty ("shared"), 2);
}

TEST_F (Properties, TheContainersTimerRunsTheWatch)
{
    auto& a = First();
    auto& b = AddInstance();
    juce::var value ("from a");
    a.host->KXModule_SetProperty ("k", value);

    EXPECT_TRUE (b.Panel().isTimerRunning (ModuleProperties::WATCH_TIMER_ID));
    // No check is called by hand here: the timer has to fire while messages are pumped.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return b.module.Count (NOTIFY_PROPERTIES_RELOADED) == 1; }));
    EXPECT_EQ (b.host->KXModule_GetProperty ("k").toString(), "from a");
    EXPECT_EQ (a.module.Count (NOTIFY_PROPERTIES_RELOADED), 0);
}

TEST_F (Properties, AWriteKilledBeforeItsRenameLeavesTheOldFileWhole)
{
    auto& host = *First().host;
    juce::var old ("old value");
    host.KXModule_SetProperty ("k", old);
    const auto before = FileBytes();

    // The write runs in a forked child, so the kill ends that process only, and the hook set there
    // does not reach the parent's copy.
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // The writer dies after writing its temporary file, before the rename.
        ModuleProperties::beforeRenameForTests = [] { raise (SIGKILL); };
        juce::var replacement (juce::String::repeatedString ("new", 10000));
        host.KXModule_SetProperty ("k", replacement);
        // Reached only if the hook did not kill the child; a normal exit then fails the signal
        // check below, and _exit skips the exit handlers inherited from the test process.
        _exit (0);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status));
    ASSERT_EQ (WTERMSIG (status), SIGKILL);

    EXPECT_EQ (FileBytes(), before);
    ModuleProperties reloaded (nullptr);
    reloaded.LoadProperties();
    EXPECT_EQ (reloaded.GetProperty ("k").toString(), "old value");

    // What the write left is the hidden, unheld sibling that a start clears; nothing else is beside the file.
    const auto folder = ModuleProperties::GetPropertiesFile().getParentDirectory();
    // This search includes hidden files, since the flag that would leave them out is not passed.
    const auto left = folder.findChildFiles (juce::File::findFiles, false, "*plugin_properties*");
    ASSERT_EQ (left.size(), 2) << "the file and one leftover";
    EXPECT_EQ (TemporarySibling::ClearLeftovers (folder, "*"), 1);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*plugin_properties*"),
               juce::Array<juce::File> (ModuleProperties::GetPropertiesFile()));
}
