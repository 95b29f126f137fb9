/*
 * Exercises the preset database while its scanner thread is at work: instances attaching and
 * detaching, reads and edits during a scan, and a process that exits with the database still
 * alive. The fixture writes a large folder tree and starts one instance without waiting, so the
 * test body overlaps the scan. From there each test pumps messages or closes, then checks listener
 * messages, the global database pointers or the cache file on disk.
 */
#include "PresetFixture.h"
#include "support/ThreadCount.h"

#include "core/base/MessageConstants.h"
#include "core/base/BoundedValueTreeReader.h"
#include "presets/PresetManager.h"

#include <thread>

namespace
{
const juce::String EXT (".qz731preset");

// Polls the number of threads with the scanner's name until it reaches zero, yielding between
// checks; false means one was still there at the deadline.
bool NoScannerThreadWithin (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (ThreadsNamed ("Preset Scanner") != 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::yield();
    }
    return true;
}
} // namespace

// Writes 80 categories of 10 presets, 800 files, so that a scan is still running when a test acts
// on it.
class BigFolders : public PresetFolders
{
protected:
    static constexpr int CATEGORIES = 80;
    static constexpr int PRESETS_PER_CATEGORY = 10;

    void SetUp() override
    {
        PresetFolders::SetUp();
        for (int c = 0; c < CATEGORIES; ++c)
            for (int p = 0; p < PRESETS_PER_CATEGORY; ++p)
                WritePreset (UserFolder().getChildFile ("Big/Cat" + juce::String (c) + "/P" + juce::String (p) + EXT),
                             "P" + juce::String (p));
    }

    /** Attaches and loads without waiting for the scan. */
    void StartFirstInstance()
    {
        // Attach gets a raw pointer, so the listener is stored first; the unique_ptr keeps its
        // address fixed when the vector grows.
        listeners.push_back (std::make_unique<RecordingListener>());
        db = PresetDB::Attach (listeners.back().get());
        db->Load();
    }

    int CountEntries()
    {
        // The scanner may change the trees, so the lock is held for the whole count.
        const juce::ScopedLock sl (db->GetLock());
        int entries = 0;
        for (int i = 0; i < db->NumCollections(); ++i)
            for (const auto& category : db->GetCollection (i).presetTree)
                entries += category.getNumChildren();
        return entries;
    }
};

TEST_F (PresetFolders, AttachingAnnouncesTheDatabaseOnlyToExistingInstancesWhileIdle)
{
    Open();
    // Drops what the first Open delivered, so the exact comparisons below see just the messages of
    // the second.
    listeners[0]->messages.clear();

    Open();
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_EQ (listeners[0]->messages, juce::StringArray (PDB_UPDATE_EVERYTHING));
    EXPECT_EQ (listeners[1]->messages, juce::StringArray (PDB_UPDATE_EVERYTHING));

    // While a scan runs, attaching sends nothing: the scan's own message follows.
    db->RequestScan();
    Open();
    EXPECT_TRUE (WaitForScan());
    EXPECT_EQ (listeners[2]->messages, juce::StringArray (PDB_UPDATE_EVERYTHING));

    // Three opens need three closes: the database outlives the first two, and the last one clears
    // both global pointers.
    Close();
    Close();
    EXPECT_NE (PresetManager::presetDB, nullptr);
    Close();
    EXPECT_EQ (PresetManager::presetDB, nullptr);
    EXPECT_EQ (zePresetDB.load(), nullptr);
}

TEST_F (BigFolders, DeletingTheLastInstanceMidScanJoinsTheScannerFirst)
{
    // The store client's worker reaches the database through its pointer for as long as it exists.
    std::atomic<bool> seen { false }, done { false };
    // The worker captures locals by reference and must be joined before they go. The checks before
    // the join are EXPECTs, because an ASSERT would return early and destroy a joinable thread,
    // which terminates the process.
    std::thread worker ([&] {
        for (; ! done; std::this_thread::yield())
        {
            // Lives for one pass, so access is given up before the yield.
            PresetDB::ScopedAccess access;
            if (auto* database = access.get())
            {
                seen = true;
                TPresetStruct preset;
                database->GetPresetByID ("none", preset);
            }
            else if (seen)
            {
                // A null database ends the loop only after a non-null one was seen; before that it
                // just means nothing is attached yet.
                done = true;
            }
        }
    });

    StartFirstInstance();
    EXPECT_TRUE (PumpMessagesUntil ([this] { return log.IndexOfPrefix ("Scan folder ") >= 0; }));
    Close();

    EXPECT_EQ (PresetManager::presetDB, nullptr);
    EXPECT_TRUE (NoScannerThreadWithin (5000));
    // Ends the worker even if it never caught the database, since join would otherwise wait
    // forever.
    done = true;
    worker.join();

    // Both the detach and the stopped scanner wrote the cache whole.
    juce::ValueTree cache;
    juce::String error;
    EXPECT_TRUE (BoundedValueTreeReader::ReadFile (UserFolder().getChildFile ("Big.presetdb"), cache, error)) << error;
    EXPECT_EQ (cache.getProperty ("Collection_Name").toString(), "Big");
}

TEST_F (BigFolders, BrowsingWhileTheScannerRuns)
{
    StartFirstInstance();
    int reads = 0;
    while (db->IsScanning())
    {
        TPresetStruct preset;
        const int big = db->GetCollectionIndex ("Big");
        {
            // The emptiness check and the reads by index share one lock, so the tree cannot change
            // between them.
            const juce::ScopedLock sl (db->GetLock());
            const auto tree = db->GetCollection (big).presetTree;
            if (tree.getNumChildren() > 0 && tree.getChild (0).getNumChildren() > 0)
            {
                EXPECT_TRUE (db->GetPresetInfo (big, 0, 0, preset));
                EXPECT_TRUE (db->GetPresetByID (preset.id, preset));
                db->GetCategoryFolder (big, 0);
            }
        }
        // The counter moves only on passes that read a preset, so edits fall on reads 0, 50, 100
        // and so on. The first successful read therefore already sets the favorite checked at the
        // end.
        if (preset.id.isNotEmpty() && reads++ % 50 == 0)
        {
            db->SetFavorite (preset.id, true);
            db->AddRecentPreset (preset.id, true);
        }
        PumpPendingMessages();
    }
    EXPECT_TRUE (WaitForScan());
    EXPECT_EQ (CountEntries(), CATEGORIES * PRESETS_PER_CATEGORY);
    EXPECT_FALSE (db->GetFavorites().isEmpty());
}

TEST_F (BigFolders, AProcessEndingWithTheDatabaseAliveStopsItsThreadsAfterTheRequestedWrites)
{
    // A host that exits without deleting the plug-in: the child ends mid-scan, right after asking for the caches
    // with a collection only it has made. The exit waits for the scanner and the cache writer, so the process ends
    // cleanly and the write it asked for is on disk.
    GTEST_FLAG_SET (death_test_style, "fast");
    const auto cache = UserFolder().getChildFile ("Brand New.presetdb");
    const auto child = [this] {
        StartFirstInstance();
        TPresetStruct record;
        record.collection = "Brand New";
        record.category = "Cat";
        record.name = record.displayName = "Fresh";
        record.id = "id-fresh";
        record.presetType = 1;
        // No preset file is written at this path, so the entry in the cache can come only from
        // AddPreset, not from the scan.
        record.location = UserFolder().getChildFile ("Brand New/Cat/Fresh" + EXT).getFullPathName();
        db->AddPreset (record);
        db->Save (true, false);
        // Runs static destructors but not those of locals, and the fixture's teardown is skipped,
        // so nothing in the test closes the instance.
        std::exit (0);
    };
    EXPECT_EXIT (child(), ::testing::ExitedWithCode (0), "");

    juce::ValueTree root;
    juce::String error;
    ASSERT_TRUE (BoundedValueTreeReader::ReadFile (cache, root, error)) << error;
    EXPECT_EQ (root["Collection_Name"].toString(), "Brand New");
    // A missing child gives an invalid tree whose own lookups are invalid too, so a gap at any
    // level fails here.
    EXPECT_TRUE (root.getChildWithName ("Collection_PresetTree").getChildWithName ("Cat").getChildWithName ("Fresh").isValid());
}
