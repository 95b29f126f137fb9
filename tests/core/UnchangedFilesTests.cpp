// Files a start and a stop leave alone when nothing changed, and the whole-file writer they share.

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "core/base/WholeFile.h"
#include "midi/ControlMappingManager.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "support/InstanceFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** Every change inside a folder tree, as the kernel reports it: files created, written, renamed, deleted or with
    changed attributes. Folders that appear while it watches are not added. */
class FolderWatch
{
public:
    explicit FolderWatch (const juce::File& root) : fd (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        Watch (root);
        for (const auto& folder : root.findChildFiles (juce::File::findDirectories, true))
            Watch (folder);
    }

    ~FolderWatch()
    {
        if (fd >= 0)
            close (fd);
    }

    bool IsWatching() const { return fd >= 0 && ! folders.empty(); }

    /** "<what> <path>" for every event so far, in order, except those below `ignored`. */
    juce::StringArray Events (const juce::File& ignored)
    {
        alignas (inotify_event) char buffer[8192];
        for (;;)
        {
            const auto count = read (fd, buffer, sizeof (buffer));
            if (count <= 0)
                break;
            for (ssize_t at = 0; at < count;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                at += (ssize_t) (sizeof (inotify_event) + event->len);
                const auto folder = folders.find (event->wd);
                if (folder == folders.end())
                    continue;
                const auto path = event->len > 0 ? folder->second.getChildFile (event->name) : folder->second;
                if (path == ignored || path.isAChildOf (ignored))
                    continue;
                events.add (Describe (event->mask) + " " + path.getFullPathName());
            }
        }
        return events;
    }

private:
    static constexpr uint32_t CHANGES = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
                                        | IN_DELETE | IN_ATTRIB;

    void Watch (const juce::File& folder)
    {
        const int wd = inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), CHANGES);
        if (wd >= 0)
            folders[wd] = folder;
    }

    static juce::String Describe (uint32_t mask)
    {
        juce::StringArray what;
        const std::pair<uint32_t, const char*> names[] = { { IN_CREATE, "created" },   { IN_MODIFY, "written" },
                                                           { IN_CLOSE_WRITE, "closed" }, { IN_MOVED_FROM, "moved-away" },
                                                           { IN_MOVED_TO, "renamed-in" }, { IN_DELETE, "deleted" },
                                                           { IN_ATTRIB, "attributes" } };
        for (const auto& [bit, name] : names)
            if ((mask & bit) != 0)
                what.add (name);
        return what.joinIntoString ("+");
    }

    int fd;
    std::map<int, juce::File> folders;
    juce::StringArray events;
};

/** The real processor with the project's module package and factory presets in the temporary home. */
class UnchangedStart : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        ASSERT_TRUE (InstallBuiltPackage());
        ASSERT_TRUE (InstallFactoryPresets());
    }

    void TearDown() override
    {
        ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

    /** Starts an instance as a host does and waits for the start's own work after the first message: the preset
        scan with its cache save, the global controller mappings read and their write-back. */
    static std::unique_ptr<KxpluginAudioProcessor> StartAndSettle()
    {
        std::unique_ptr<KxpluginAudioProcessor> instance (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        auto* core = instance->GetCore();
        EXPECT_NE (core->mModule, nullptr) << "the module package did not load";
        WaitForPresetScan();
        EXPECT_TRUE (PumpMessagesUntil ([core] {
            auto* mappings = core->GetControlMappingManager();
            return ! core->mGlobalMappingsPending && (mappings == nullptr || ! mappings->isUpdatePending());
        }));
        PeakOfNote (*instance);
        return instance;
    }

    /** The id of the first factory preset the database lists. */
    static juce::String AnyPresetId()
    {
        auto* database = PresetManager::presetDB;
        for (int collection = 0; database != nullptr && collection < database->NumCollections(); ++collection)
        {
            TPresetStruct preset;
            if (database->GetPresetInfo (collection, 0, 0, preset) && preset.id.isNotEmpty())
                return preset.id;
        }
        return {};
    }

    juce::File LogFolder() const { return ProductFolder().getChildFile ("Logs"); }
};

struct FileIdentity
{
    ino_t inode = 0;
    juce::int64 modifiedNs = 0;
    bool operator== (const FileIdentity& other) const
    {
        return inode == other.inode && modifiedNs == other.modifiedNs;
    }
};

FileIdentity Identify (const juce::File& file)
{
    struct stat info {};
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { info.st_ino, (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec };
}

juce::MemoryBlock Bytes (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}
} // namespace

TEST_F (UnchangedStart, ASecondStartAndStopWriteNoFile)
{
    // The first run makes every file that a start or a stop writes, with a favourite and a recent to keep.
    {
        auto instance = StartAndSettle();
        const auto id = AnyPresetId();
        ASSERT_TRUE (id.isNotEmpty());
        PresetManager::presetDB->SetFavorite (id, true);
        PresetManager::presetDB->AddRecentPreset (id, false);
        // The global mappings file, as a mapping learnt and removed again leaves it.
        auto& mappings = *instance->GetCore()->GetControlMappingManager();
        CorvaneMapping::MapData learnt;
        learnt.controlType = MAP_TYPE_MIDI;
        learnt.message = std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, 20, 0));
        learnt.controlName = "gain";
        mappings.AddMapping (learnt);
        mappings.SaveGlobalMappings();
        mappings.RemoveMapping (learnt);
        mappings.SaveGlobalMappings();
    }
    const char* kept[] = { "Settings/Plinkett 72Q.settings", "Settings/controllers-new-plugins",
                           "Cache/Catalog.db", "Cache/KXSoundsThumb.db", "Presets/Favorites-And-Recents.xml" };
    for (auto* path : kept)
        ASSERT_TRUE (ProductFolder().getChildFile (path).existsAsFile()) << path;
    ASSERT_FALSE (ProductFolder().getChildFile ("Presets").findChildFiles (juce::File::findFiles, false, "*.presetdb").isEmpty());

    // The second run changes nothing: only its usage log, a new file of its own, may appear.
    FolderWatch watch (MakerFolder());
    ASSERT_TRUE (watch.IsWatching());
    StartAndSettle().reset();
    EXPECT_EQ (watch.Events (LogFolder()).joinIntoString ("\n"), "");

    // What the second run read is still there: the favourite and the recent came back.
    auto third = StartAndSettle();
    EXPECT_EQ (PresetManager::presetDB->GetFavorites().size(), 1);
    EXPECT_EQ (PresetManager::presetDB->GetRecents().size(), 1);
}

TEST_F (UnchangedStart, AChangedFavouriteIsStillWrittenWhole)
{
    juce::File favourites;
    FileIdentity before;
    {
        auto instance = StartAndSettle();
        PresetManager::presetDB->SetFavorite (AnyPresetId(), true);
        favourites = juce::File (PresetManager::presetDB->GetUserPresetPath()).getChildFile ("Favorites-And-Recents.xml");
        before = Identify (favourites);
        ASSERT_NE (before.inode, (ino_t) 0);

        PresetManager::presetDB->SetFavorite (AnyPresetId(), false);
        EXPECT_NE (Identify (favourites).inode, before.inode) << "a change replaces the file through a new one";
        before = Identify (favourites);
    }
    // The stop's save found the same favourites (none) on disk and left the file alone.
    EXPECT_EQ (Identify (favourites), before);
}

//==============================================================================
using WholeFileWrite = TempHome;

TEST_F (WholeFileWrite, WritesOnlyWhatDiffersAndAlwaysThroughARename)
{
    const auto folder = home.getChildFile ("files");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto target = folder.getChildFile ("cache.db");

    struct Case
    {
        const char* what;
        const char* content;
        WholeFile::Outcome expected;
    };
    const Case cases[] = {
        { "a missing file is written", "alpha", WholeFile::Outcome::written },
        { "the same bytes leave it alone", "alpha", WholeFile::Outcome::unchanged },
        { "other bytes of the same length replace it", "alphb", WholeFile::Outcome::written },
        { "a longer content replaces it", "alphabet", WholeFile::Outcome::written },
        { "a shorter content replaces it", "alp", WholeFile::Outcome::written },
        { "an empty content replaces it", "", WholeFile::Outcome::written },
        { "and stays when written again", "", WholeFile::Outcome::unchanged },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = Identify (target);
        const auto bytes = Bytes (c.content);
        EXPECT_EQ (WholeFile::Write (target, bytes), c.expected);

        juce::MemoryBlock read;
        ASSERT_TRUE (target.loadFileAsData (read));
        EXPECT_EQ (read, bytes);
        if (c.expected == WholeFile::Outcome::unchanged)
            EXPECT_EQ (Identify (target), before) << "neither replaced nor touched";
        else
            EXPECT_NE (Identify (target).inode, before.inode) << "replaced by a renamed sibling";
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no sibling left";
    }
}

TEST_F (WholeFileWrite, AFileThatCannotBeReplacedStaysAsItWas)
{
    const auto folder = home.getChildFile ("files");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // A folder in the target's place cannot be renamed over; a missing parent folder cannot take the sibling.
    const auto inTheWay = folder.getChildFile ("Catalog.db");
    ASSERT_TRUE (inTheWay.getChildFile ("inside").create().wasOk());
    EXPECT_EQ (WholeFile::Write (inTheWay, Bytes ("data")), WholeFile::Outcome::failed);
    EXPECT_TRUE (inTheWay.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (WholeFile::Write (folder.getChildFile ("missing/file"), Bytes ("data")), WholeFile::Outcome::failed);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no sibling left";
}
