#include "core/base/FileLayer.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"
#include "online/KXInternet.h"
#include "online/SharedLoginFile.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetFileReader.h"
#include "presets/PresetManager.h"
#include "store/Catalog.h"
#include "support/CapturingLogger.h"
#include "support/FullDisk.h"
#include "support/InstanceFixture.h"
#include "support/HeldLock.h"
#include "support/NoLocks.h"
#include "support/OtherUser.h"
#include "support/PresetFiles.h"
#include "support/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sys/stat.h>

// Every file the product writes, under every way a musician's machine can keep it from being read or written: what
// was the user's is never lost, the product starts and plays, and a change of the musician's that could not be
// saved is said once.

namespace
{
enum class Condition
{
    unreadable,        // the file's mode 000
    notWritable,       // its folder's mode 0555: read, never replaced
    folderUnsearchable, // its folder's mode 0600
    fullDisk,          // not a byte free where it lies
    changedByOther,    // another process writes it while this one runs
    damaged,           // bytes the product never wrote
    lockHeldByOther    // another process holds the lock between processes on its folder for 3 s
};

const char* NameOf (Condition condition)
{
    switch (condition)
    {
        case Condition::unreadable: return "unreadable";
        case Condition::notWritable: return "not writable";
        case Condition::folderUnsearchable: return "folder unsearchable";
        case Condition::fullDisk: return "full disk";
        case Condition::changedByOther: return "changed by another process";
        case Condition::damaged: return "damaged";
        case Condition::lockHeldByOther: return "lock held by another process";
    }
    return "";
}

juce::MemoryBlock BytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** What the files below `folder` take, in KiB. */
int FolderKiB (const juce::File& folder)
{
    juce::int64 bytes = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        bytes += (file.getSize() + 4095) / 4096 * 4096;
    return (int) (bytes / 1024);
}

bool Holds (const juce::File& file, const juce::String& text)
{
    const auto bytes = BytesOf (file);
    const std::string haystack (static_cast<const char*> (bytes.getData()), bytes.getSize());
    return haystack.find (text.toStdString()) != std::string::npos;
}

juce::String PresetId (const juce::String& name)
{
    auto* db = PresetManager::presetDB;
    if (db == nullptr)
        return {};
    const int collection = db->GetCollectionIndex ("Bank");
    const int category = db->GetCategoryIndex (collection, "Pads", false);
    TPresetStruct preset;
    db->GetPresetInfo (collection, category, db->GetPresetIndex (collection, category, name), preset);
    return preset.id;
}

void SignIn (const juce::String& email)
{
    auto* internet = KXInternet::get();
    {
        const juce::ScopedLock sl (internet->mLock);
        internet->mWebVars.username = email;
        internet->mWebVars.password = "secret";
    }
    internet->WriteSharedLoginInfo();
}

juce::String SignedInAs (const juce::File& file)
{
    SharedLoginFile::Contents contents;
    return SharedLoginFile::Read (file, KXPrefs::GetMachineKey(), contents) == SharedLoginFile::ReadResult::ok
               ? contents.username
               : juce::String();
}

void AddCatalogItem (const juce::String& id, const juce::String& name)
{
    TCatItem item;
    item.productID = id;
    item.name = name;
    auto& catalog = KXInternet::get()->mCatalog;
    catalog.UpdateItem (item, false);
    catalog.WriteCatalog();
}

/** A preset file's bytes as the product writes them, named `name`. */
juce::MemoryBlock PresetBytes (const juce::String& name)
{
    juce::ValueTree preset ("main");
    preset.setProperty ("preset_File_Version", 1, nullptr);
    preset.setProperty ("presetName", name, nullptr);
    preset.setProperty ("presetType", 1, nullptr);
    preset.appendChild (juce::ValueTree ("pd"), nullptr);
    juce::MemoryOutputStream bytes;
    preset.writeToStream (bytes);
    return bytes.getMemoryBlock();
}

/** Imports a user pack, as a musician's drop does, holding the preset "Saw" named `name` in its category "Leads". */
void ImportPack (const juce::String& name)
{
    const auto bytes = ZipWriter().Add ("Leads/Saw.qz731preset", PresetBytes (name)).Bytes();
    juce::MemoryInputStream in (bytes, false);
    juce::ZipFile zip (in);
    PresetManager::presetDB->ImportCollection (zip, "Imported", false);
}

/** A global mappings file, as another instance leaves it, with one mapping of "gain" to `controller`. */
juce::MemoryBlock MappingsBytes (int controller)
{
    juce::ValueTree mapping ("c_0");
    const auto source = juce::MidiMessage::controllerEvent (1, controller, 0);
    mapping.setProperty ("controlName", "gain", nullptr);
    mapping.setProperty ("controller_min", 0.0, nullptr);
    mapping.setProperty ("controller_max", 1.0, nullptr);
    mapping.setProperty ("curve", 0.0, nullptr);
    mapping.setProperty ("controlType", MAP_TYPE_MIDI, nullptr);
    mapping.setProperty ("data", juce::var (source.getRawData(), (size_t) source.getRawDataSize()), nullptr);
    mapping.setProperty ("isGlobal", true, nullptr);
    juce::ValueTree mappings ("mappings");
    mappings.appendChild (mapping, nullptr);
    juce::MemoryOutputStream bytes;
    mappings.writeToStream (bytes);
    return bytes.getMemoryBlock();
}

/** True when the global mappings file holds a mapping from `controller`. */
bool MapsController (const juce::File& file, int controller)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto source = juce::MidiMessage::controllerEvent (1, controller, 0);
    for (const auto& child : juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()))
        if (const auto* data = child["data"].getBinaryData();
            data != nullptr && *data == juce::MemoryBlock (source.getRawData(), (size_t) source.getRawDataSize()))
            return true;
    return false;
}

/** The hidden temporary siblings below `folder`. */
juce::StringArray PartFiles (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& found : folder.findChildFiles (juce::File::findFiles, true, "*.part", juce::File::FollowSymlinks::no))
        names.add (found.getFullPathName());
    return names;
}

/** One file the product writes. */
struct Row
{
    const char* name;
    juce::File file;
    /** The user's content, made through the product in a running instance. */
    std::function<void()> seed;
    /** The musician's change number `n` (1 or 2) through the running instance; the quit follows. */
    std::function<void (int n)> change;
    /** True when the file holds change number 2, read as the product reads it. */
    std::function<bool (const juce::File&)> holdsChange;
    /** The bytes another process leaves there while this one runs. */
    std::function<juce::MemoryBlock()> otherVersion;
    /** For a file that processes share: true when what the other process wrote is there too. */
    std::function<bool (const juce::File&)> holdsOther;
    /** A refusal is the musician's to hear (a cache's is not). */
    bool musicians = true;
    /** What the product itself mends (the settings folder is made owner-only, so searchable and writable, at each
        start):
        the change is saved there, and nothing needs saying. */
    std::vector<Condition> mended = {};
};
} // namespace

class UserFiles : public InstanceFixture
{
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        ASSERT_TRUE (InstallBuiltPackage());
        for (auto name : { "Pad 1", "Pad 2", "Pad 3", "Pad 4" })
            WritePresetFile (ProductFolder().getChildFile ("Presets/Bank/Pads").getChildFile (juce::String (name) + ".qz731preset"), name);
    }

    /** Puts `condition` on `file` or its folder and gives the home to the other user, for a start as that user; a
        full disk is held in `disk`. */
    void Impose (Condition condition, const juce::File& file, std::optional<FullDisk>& disk)
    {
        const auto folder = file.getParentDirectory();
        if (condition == Condition::fullDisk)
        {
            disk.emplace (folder, FolderKiB (folder) + 512);
            ASSERT_TRUE (disk->IsFull());
        }
        ASSERT_TRUE (OtherUser::GiveHome (home));
        if (condition == Condition::unreadable)
        {
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
        }
        if (condition == Condition::notWritable || condition == Condition::folderUnsearchable)
        {
            ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), condition == Condition::notWritable ? 0555 : 0600), 0);
        }
    }

    /** Takes off what Impose put on. */
    static void Lift (const juce::File& file, std::optional<FullDisk>& disk)
    {
        ::chmod (file.getFullPathName().toRawUTF8(), 0644);
        ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
        disk.reset();
    }

    /** Learns `controller` for the panel's gain knob as a global mapping, as the musician does, and lets the
        instance's update bring it into the global file. */
    void Learn (int controller) const
    {
        auto& mappings = *processor->GetCore()->GetControlMappingManager();
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, controller, 0));
        record.controlName = "gain";
        record.controlID = processor->GetCore()->GetContainer()->GetKXComponentByName ("gain")->id;
        record.isGlobal = true;
        mappings.AddMapping (record);
        // The update the message loop would run next, run now: its time is the message thread's.
        mappings.handleUpdateNowIfNeeded();
        EXPECT_FALSE (mappings.isUpdatePending());
    }

    static int TakeNotices()
    {
        int count = 0;
        juce::String title, text;
        while (FileLayer::TakeNotice (title, text))
            ++count;
        return count;
    }

    std::vector<Row> Rows() const
    {
        const auto pads = ProductFolder().getChildFile ("Presets/Bank/Pads");
        const auto signIn = MakerFolder().getChildFile ("Shared/init.data");
        return {
            { "settings", ProductFolder().getChildFile ("Settings/Plinkett 72Q.settings"),
              [] { KXPrefs::get()->mSettings.LastStandaloneTempo = 101.0f; KXPrefs::get()->SaveAppProps(); },
              [] (int n) { KXPrefs::get()->mSettings.LastStandaloneTempo = 130.0f + (float) n; KXPrefs::get()->SaveAppProps(); },
              [] (const juce::File& f) { return Holds (f, "132"); },
              [] { const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"LastStandaloneTempo\" val=\"77.0\"/>\n</PROPERTIES>\n");
                   return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); },
              {}, true, { Condition::folderUnsearchable, Condition::notWritable } },
            { "favourites", ProductFolder().getChildFile ("Presets/Favorites-And-Recents.xml"),
              [] { PresetManager::presetDB->SetFavorite (PresetId ("Pad 1"), true); },
              [] (int n) { PresetManager::presetDB->SetFavorite (PresetId ("Pad " + juce::String (n + 1)), true); },
              [] (const juce::File& f) { return Holds (f, "Pad 3"); },
              [pads] {
                  const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Stuff>\r\n  <Favorites>\r\n    <f0 id=\"other\" name=\"Pad 4\" category=\"Pads\" collection=\"Bank\" location=\""
                                    + pads.getChildFile ("Pad 4.qz731preset").getFullPathName() + "\"/>\r\n  </Favorites>\r\n</Stuff>\r\n";
                  juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
                  return bytes;
              },
              [] (const juce::File& f) { return Holds (f, "Pad 4"); } },
            { "sign-in file", signIn,
              [] { SignIn ("seed@example.com"); },
              [] (int n) { SignIn (juce::String (n) + "@example.com"); },
              [] (const juce::File& f) { return SignedInAs (f) == "2@example.com"; },
              [signIn] {
                  const auto scratch = signIn.getSiblingFile ("scratch");
                  SharedLoginFile::Write (scratch, "other@example.com", "x", KXPrefs::GetMachineKey());
                  FileLayer::Forget (scratch);
                  const auto bytes = BytesOf (scratch);
                  scratch.deleteFile();
                  return bytes;
              },
              {} },
            { "global mappings", ProductFolder().getChildFile ("Settings/controllers-new-plugins"),
              [this] { Learn (100); },
              [this] (int n) { Learn (100 + n); },
              [] (const juce::File& f) { return MapsController (f, 102); },
              [] { return MappingsBytes (50); },
              [] (const juce::File& f) { return MapsController (f, 50); },
              true, { Condition::folderUnsearchable, Condition::notWritable } },
            { "preset of an imported pack", ProductFolder().getChildFile ("Presets/Imported/Leads/Saw.qz731preset"),
              [] { ImportPack ("Seed"); },
              [] (int n) { ImportPack ("Change" + juce::String (n)); },
              [] (const juce::File& f) { return Holds (f, "Change2"); },
              [] { return PresetBytes ("Other"); },
              {} },
            { "catalog cache", ProductFolder().getChildFile ("Cache/Catalog.db"),
              [] { AddCatalogItem ("5", "SeedItem"); },
              [] (int n) { AddCatalogItem ("6" + juce::String (n), "Change" + juce::String (n)); },
              [] (const juce::File& f) { return Holds (f, "Change2"); },
              [this] { return BytesOf (ProductFolder().getChildFile ("Cache/Catalog.db")); },
              {}, false },
        };
    }
};

TEST_F (UserFiles, NothingOfTheUsersIsLostTheProductPlaysAndARefusalIsSaidOnce)
{
    if (! OtherUser::RunsAsRoot())
        GTEST_SKIP() << "needs root to act as another user and to make a full disk";

    const Condition conditions[] = { Condition::unreadable, Condition::notWritable, Condition::folderUnsearchable,
                                     Condition::fullDisk, Condition::changedByOther, Condition::damaged,
                                     Condition::lockHeldByOther };
    const juce::MemoryBlock garbage ("not a file this product writes", 30);

    for (const auto& row : Rows())
        for (const auto condition : conditions)
        {
            SCOPED_TRACE (juce::String (row.name) + ", " + NameOf (condition));
            const auto& file = row.file;

            // A session before this one left the user's content.
            FileLayer::Forget (file);
            file.deleteFile();
            file.getSiblingFile (file.getFileName() + FileLayer::DAMAGED_SUFFIX).deleteFile();
            ASSERT_NO_FATAL_FAILURE (StartInstance());
            row.seed();
            StopInstance();
            ASSERT_TRUE (file.existsAsFile());
            auto before = BytesOf (file);
            if (condition == Condition::damaged)
            {
                ASSERT_TRUE (file.replaceWithData (garbage.getData(), garbage.getSize()));
                before = garbage;
            }

            std::optional<FullDisk> disk;
            ASSERT_NO_FATAL_FAILURE (Impose (condition, file, disk));

            TakeNotices();
            FileLayer::Forget (file);
            int notices = 0;
            {
                OtherUser user;
                ASSERT_TRUE (user.IsActing());
                ASSERT_NO_FATAL_FAILURE (StartInstance());
                ASSERT_NE (Core().mModule, nullptr) << "the product starts with its module";
                if (condition == Condition::changedByOther)
                {
                    const auto other = row.otherVersion();
                    ASSERT_TRUE (file.replaceWithData (other.getData(), other.getSize()));
                }
                if (condition == Condition::lockHeldByOther)
                {
                    // No change waits for the other process on the message thread; each reaches the file once
                    // the lock is free.
                    OtherProcessHoldsLock other (file.getParentDirectory(), 3000);
                    ASSERT_TRUE (other.Holds());
                    for (const int n : { 1, 2 })
                    {
                        // What a change of its own started (an import's scan) is done first: only the wait for
                        // the other process is measured.
                        WaitForPresetScan();
                        const auto started = juce::Time::getMillisecondCounterHiRes();
                        row.change (n);
                        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 100.0) << "change " << n;
                    }
                    EXPECT_TRUE (other.Holds()) << "the changes were made while the other process held the lock";
                    other.WaitForEnd();
                    EXPECT_TRUE (PumpMessagesUntil ([&row, &file] { return row.holdsChange (file); }))
                        << "the change lands once the lock is free, before the instance ends";
                }
                else
                {
                    row.change (1);
                    row.change (2);
                }
                EXPECT_GT (PeakOfNote (*processor), 0.0f) << "the product plays";
                StopInstance();
                notices = TakeNotices();
            }

            Lift (file, disk);

            const auto among = [condition] (const std::vector<Condition>& list) {
                return std::find (list.begin(), list.end(), condition) != list.end();
            };
            if (among (row.mended))
            {
                EXPECT_TRUE (row.holdsChange (file)) << "the product mended what kept it from the file";
                EXPECT_EQ (notices, 0);
                continue;
            }
            switch (condition)
            {
                case Condition::unreadable:
                case Condition::folderUnsearchable:
                case Condition::notWritable:
                case Condition::fullDisk:
                    EXPECT_EQ (BytesOf (file), before) << "the user's file stays as it was";
                    EXPECT_EQ (notices, row.musicians ? 1 : 0) << "the refusal is said once";
                    break;
                case Condition::lockHeldByOther:
                    EXPECT_TRUE (row.holdsChange (file));
                    EXPECT_EQ (notices, 0);
                    break;
                case Condition::changedByOther:
                    EXPECT_TRUE (row.holdsChange (file)) << "this process's change is saved";
                    if (row.holdsOther)
                    {
                        EXPECT_TRUE (row.holdsOther (file)) << "the other process's change is kept";
                    }
                    EXPECT_EQ (notices, 0);
                    break;
                case Condition::damaged:
                    EXPECT_EQ (BytesOf (file.getSiblingFile (file.getFileName() + FileLayer::DAMAGED_SUFFIX)), garbage)
                        << "the damaged file is moved aside, never deleted";
                    EXPECT_TRUE (row.holdsChange (file));
                    EXPECT_EQ (notices, 0);
                    break;
            }
        }
}

// The module package is read, never written by a start: one that cannot be read is kept and said once, and the
// instrument starts without it; one that is only kept from being written loads and plays.
TEST_F (UserFiles, TheModulePackageIsKeptWhenItCannotBeReadAndPlaysWhenItCan)
{
    if (! OtherUser::RunsAsRoot())
        GTEST_SKIP() << "needs root to act as another user and to make a full disk";
    const auto file = ProductFolder().getChildFile ("Plugin/plugindatafile");
    const auto before = BytesOf (file);
    const Condition conditions[] = { Condition::unreadable, Condition::notWritable, Condition::folderUnsearchable,
                                     Condition::fullDisk };
    for (const auto condition : conditions)
    {
        SCOPED_TRACE (NameOf (condition));
        std::optional<FullDisk> disk;
        ASSERT_NO_FATAL_FAILURE (Impose (condition, file, disk));
        TakeNotices();
        FileLayer::Forget (file);
        const bool readable = condition == Condition::notWritable || condition == Condition::fullDisk;
        int notices = 0;
        {
            OtherUser user;
            ASSERT_TRUE (user.IsActing());
            ASSERT_NO_FATAL_FAILURE (StartInstance());
            if (readable)
            {
                ASSERT_NE (Core().mModule, nullptr);
                EXPECT_GT (PeakOfNote (*processor), 0.0f);
            }
            else
            {
                EXPECT_EQ (Core().mModule, nullptr);
            }
            StopInstance();
            notices = TakeNotices();
        }
        Lift (file, disk);
        EXPECT_EQ (BytesOf (file), before);
        // The unsearchable folder meets the same cause for the same file as the mode 000 before it, which this
        // process has said already: a refusal is said once, not at every start.
        EXPECT_EQ (notices, condition == Condition::unreadable ? 1 : 0);
    }
}

// Run alone in a child whose lock calls all fail with ENOLCK, as on an NFS home without its lock daemon
// (RunWithoutLocks): every file is saved whole, no temporary sibling is left by the saves, and the next start clears
// the leftover of a save killed there, which it cannot lock.
TEST_F (UserFiles, DISABLED_EveryFileWithoutLocks)
{
    ASSERT_TRUE (LocksFail()) << "the shim is not preloaded";
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit (0);
    ASSERT_GT (gone, 0);
    ASSERT_EQ (::waitpid (gone, nullptr, 0), gone);
    for (const auto& row : Rows())
    {
        SCOPED_TRACE (row.name);
        const auto& file = row.file;
        ASSERT_NO_FATAL_FAILURE (StartInstance());
        row.seed();
        row.change (1);
        row.change (2);
        StopInstance();
        EXPECT_TRUE (row.holdsChange (file)) << "saved whole";
        EXPECT_EQ (PartFiles (home), juce::StringArray()) << "nothing left by the saves";
        EXPECT_LE (TakeNotices(), 1) << "told at most once that nothing orders two instances' writes";

        // A save killed there a minute ago, by a process that has ended.
        const auto leftover = file.getSiblingFile (
            "." + file.getFileName() + "."
            + juce::String::toHexString ((juce::int64) (((juce::uint64) (juce::uint32) gone << 32) | 0x5eedu)) + ".part");
        ASSERT_TRUE (leftover.replaceWithText ("half a file"));
        ASSERT_TRUE (leftover.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1)));
        ASSERT_NO_FATAL_FAILURE (StartInstance());
        StopInstance();
        EXPECT_EQ (PartFiles (home), juce::StringArray()) << "nothing left after the next start";
        EXPECT_TRUE (row.holdsChange (file));
    }

    // A preset the musician saves lands too.
    ASSERT_NO_FATAL_FAILURE (StartInstance());
    auto& presets = *processor->GetCore()->GetPresetManager();
    TPresetStruct record;
    record.collection = "User Presets";
    record.category = "Mine";
    record.name = record.displayName = "Saved";
    record.location = presets.GetFilePathForSave (record.collection, record.category, record.name, false);
    EXPECT_TRUE (presets.SavePreset (record, false));
    StopInstance();
    juce::ValueTree saved;
    juce::String error;
    EXPECT_TRUE (PresetFileReader::Read (juce::File (record.location), saved, error)) << error;
    EXPECT_EQ (PartFiles (home), juce::StringArray());
}

TEST_F (UserFiles, EveryFileIsSavedWholeWhereLocksFail)
{
    RunWithoutLocks ("UserFiles.DISABLED_EveryFileWithoutLocks");
}
