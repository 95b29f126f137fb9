/*
 * Builds preset folders in a temporary home and runs the preset database over them. Each attach
 * adds one recording listener; the first also sets the user path, loads the database and waits for
 * its scan, so files meant for that scan must be written before it. The database pointer is
 * refreshed on every attach and detach, and rescans and entry lookups go through it, so they need
 * at least one listener still attached.
 */
#include "PresetFixture.h"

#include "support/PresetFiles.h"

#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"

#include <fcntl.h>
#include <sys/stat.h>

void PresetFolders::SetUp()
{
    TempHome::SetUp();
    auto* prefs = KXPrefs::get();
    prefs->mPresetExtension = "qz731preset";
    prefs->mProductFolderName = "Plinkett 72Q";
}

void PresetFolders::TearDown()
{
    // Detaches every listener a test left open before the preferences are released; the check
    // below then expects the shared database pointer to be null.
    while (! listeners.empty())
        Close();
    EXPECT_EQ (PresetManager::presetDB, nullptr);
    KXPrefs::ReleaseInstance();
    TempHome::TearDown();
}

PresetDB* PresetFolders::Open()
{
    listeners.push_back (std::make_unique<RecordingListener>());
    db = PresetDB::Attach (listeners.back().get());
    if (listeners.size() == 1)
    {
        db->SetUserPresetPath ({}, false);
        db->Load();
        EXPECT_TRUE (WaitForScan());
    }
    return db;
}

void PresetFolders::Close()
{
    PresetDB::Detach (listeners.back().get());
    listeners.pop_back();
    // Read again after the detach, because the last one deletes the database and the old pointer
    // would dangle.
    db = PresetManager::presetDB;
}

bool PresetFolders::WaitForScan()
{
    const bool ended = PumpMessagesUntil ([this] { return ! db->IsScanning(); }, 20000);
    // A run ends by asking for its caches; they are written on the cache writer's thread.
    db->FlushCaches();
    PumpPendingMessages();
    return ended;
}

void PresetFolders::Rescan()
{
    // Cleared before the request, so what the listeners hold afterwards belongs to this scan.
    for (auto& listener : listeners)
        listener->messages.clear();
    db->RequestScan();
    EXPECT_TRUE (WaitForScan());
}

juce::File PresetFolders::WriteUserPreset (const juce::String& category, const juce::String& name, int presetType,
                                          const juce::String& keywords) const
{
    // Category "Leads" and name "Saw" give User Presets/Leads/Saw.qz731preset below the user
    // folder.
    return WritePreset (UserFolder().getChildFile ("User Presets").getChildFile (category).getChildFile (name + ".qz731preset"),
                        name, presetType, keywords);
}

juce::File PresetFolders::WritePreset (const juce::File& file, const juce::String& presetName, int presetType,
                                       const juce::String& keywords)
{
    return WritePresetFile (file, presetName, presetType, keywords);
}

void PresetFolders::SetModifiedMs (const juce::File& file, juce::int64 ms)
{
    struct timespec times[2];
    // 1234 ms becomes 1 second and 234000000 nanoseconds.
    times[0].tv_sec = (time_t) (ms / 1000);
    times[0].tv_nsec = (long) (ms % 1000) * 1000000;
    times[1] = times[0];
    ASSERT_EQ (utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

juce::ValueTree PresetFolders::Entry (const juce::String& collection, const juce::String& category,
                                      const juce::String& name) const
{
    const auto tree = db->GetCollection (db->GetCollectionIndex (collection)).presetTree;
    return tree.getChildWithName (category).getChildWithName (name);
}

juce::StringArray PresetFolders::EntryNames (const juce::String& collection, const juce::String& category) const
{
    juce::StringArray names;
    const auto tree = db->GetCollection (db->GetCollectionIndex (collection)).presetTree;
    for (const auto& entry : tree.getChildWithName (category))
        names.add (entry.getType().toString());
    return names;
}
