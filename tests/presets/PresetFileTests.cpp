/*
 * Drives the preset manager, its database and the audio processor through saves, loads, restarts
 * and rescans on real files, then compares the sound, the preset lists and the log with what was
 * there before. SavePreset writes a record to disk and keeps its location and id up to date;
 * LoadPreset or the scan of a start reads it back, and Listed finds it again by id. StartInstance
 * plays the restart, so what matches after it came through a file or a saved state and not from
 * memory. The log is shared by the steps of a test, so it is cleared right before a step whose
 * lines, or lack of them, are checked.
 */
#include "PresetInstanceFixture.h"

#include "core/base/MessageConstants.h"
#include "core/interface/KXHost.h"
#include "gui/SafeDialog.h"
#include "gui/SafeMsgDialog.h"
#include "presets/PresetFileReader.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The entry of "<All Presets>" with that id, or an empty record. */
TPresetStruct Listed (PresetManager& presets, const juce::String& id)
{
    // The record is returned by value, so it stays usable after the lists are rebuilt or the
    // instance is replaced.
    for (const auto& category : presets.mCategories)
        if (category.name == ALL_CATEGORY)
            for (const auto& preset : category.presets)
                if (preset.id == id)
                    return preset;
    // Its empty location matches no saved path, so a preset that is not listed shows up as a
    // failed comparison in the calling test.
    return {};
}

// A file that cannot be opened gives an invalid tree, which a caller has to check with isValid
// before it trusts properties that would read as empty.
juce::ValueTree ReadTree (const juce::File& file)
{
    juce::FileInputStream in (file);
    return in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
}

void WriteTree (const juce::ValueTree& tree, const juce::File& file)
{
    // The output stream creates the file but not the folders above it.
    file.getParentDirectory().createDirectory();
    // JUCE opens an existing file for output at its end. Without the delete, a second tree written
    // to the same path would land behind the first, and a reader would still get the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    tree.writeToStream (out);
}
} // namespace

using PresetFile = PresetInstanceTest;

// Covers the full circle: the file is checked as a raw tree first, then through the scanner's
// record, and last through a load in a new instance.
TEST_F (PresetFile, SoundComesBackAfterSaveRestartAndLoad)
{
    MakeSound();
    const auto saved = Sound();
    auto record = NewRecord ("Tests", "My Sound");
    ASSERT_TRUE (Presets().SavePreset (record, true));
    EXPECT_EQ (Presets().mCurrentPresetRecord.id, record.id);
    EXPECT_GE (Presets().mCurrentPreset, 0) << "the saved preset is listed and current";

    // Reading the tree directly, not through LoadPreset, pins the file format itself. A renamed
    // property that writer and reader agree on would pass the round trip but fail here.
    const auto tree = ReadTree (juce::File (record.location));
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "main");
    EXPECT_EQ ((int) tree["preset_File_Version"], 1);
    EXPECT_EQ (tree["presetName"].toString(), "My Sound");
    for (const char* child : { "pd", "mpe", "mappings" })
        EXPECT_TRUE (tree.getChildWithName (child).isValid()) << child;

    StartInstance();
    // Without this difference the comparison after the load would prove nothing, since the sound
    // might already be right before the file is read.
    EXPECT_NE (Sound(), saved) << "a new instance starts from the initial patch";
    const auto listed = Listed (Presets(), record.id);
    ASSERT_EQ (listed.location, record.location) << "the scanner lists the saved preset";
    EXPECT_EQ (listed.collection, "User Presets");
    EXPECT_EQ (listed.category, "Tests");
    EXPECT_EQ (listed.keywords, "test words");

    // With false as second argument the load is complete when the call returns, so the sound can
    // be compared at once. With true it finishes later, on the message queue.
    ASSERT_TRUE (Presets().LoadPreset (record.location, false));
    EXPECT_EQ (Sound(), saved);
    EXPECT_EQ (Presets().mCurrentPresetRecord.id, record.id);
    // Applying the stored values must not count as an edit by the user.
    EXPECT_FALSE (Core().mPresetModified);
}

// Takes the path a host uses when it stores a project: the state goes through memory, and no
// preset file is involved.
TEST_F (PresetFile, SoundSurvivesAHostStateRoundTrip)
{
    MakeSound();
    const auto saved = Sound();
    // The block belongs to the test and so outlives the instance that fills it.
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    StartInstance();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (Sound(), saved);
}

// The reference sound is taken before MakeSound, so the test holds whatever the initial patch
// contains.
TEST_F (PresetFile, InitialPatchClearsTheSound)
{
    const auto initial = Sound();
    MakeSound();
    Presets().ClearPreset();
    EXPECT_EQ (Sound(), initial);
    // Index -1 together with an empty location is the state of no current preset.
    EXPECT_EQ (Presets().mCurrentPreset, -1);
    EXPECT_TRUE (Presets().mCurrentPresetRecord.location.isEmpty());
    EXPECT_EQ (Core().mStandaloneTempo, 120.0);
}

// Saves one preset that must survive, then lets two other saves fail and checks after each that
// the file, its list entry and the database are as before. The end turns to saves that succeed
// beside leftover files.
TEST_F (PresetFile, BlockedSaveKeepsTheOldFileAndTheDatabaseAndTellsTheUser)
{
    auto record = NewRecord ("Blocked", "Kept");
    ASSERT_TRUE (Presets().SavePreset (record, true));
    const juce::File target (record.location);
    // The whole content is kept, so a rewrite of the same length would be noticed as well.
    const auto oldBytes = [&] { juce::MemoryBlock b; target.loadFileAsData (b); return b; }();
    const auto entryBefore = Listed (Presets(), record.id);

    // Each block function sets up its obstacle when called and returns the record whose save has
    // to fail.
    struct Case
    {
        const char* what;
        std::function<TPresetStruct()> block;
    };
    // In the first case, creating "inside" turns the target path itself into a folder that is not
    // empty, so no file can take its place. In the second, the category folder "Plain File" is a
    // regular file, so nothing can be created below it.
    const Case cases[] = {
        { "a folder holding files where the target goes",
          [&] {
              auto other = NewRecord ("Blocked", "Folder");
              juce::File (other.location).getChildFile ("inside").create();
              return other;
          } },
        { "a path through a regular file",
          [&] {
              auto other = NewRecord ("Plain File", "Through");
              juce::File (other.location).getParentDirectory().replaceWithText ("not a folder");
              return other;
          } },
    };

    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.what);
        // The obstacle is built inside the loop, so the second one does not exist yet while the
        // first case runs.
        auto blocked = item.block();
        MakeSound();
        // Otherwise the error line of the first case would satisfy the check in the second.
        log.Clear();
        ASSERT_FALSE (Presets().SavePreset (blocked, true));

        juce::MemoryBlock now;
        target.loadFileAsData (now);
        EXPECT_EQ (now, oldBytes) << "the old file stays";
        const auto entryAfter = Listed (Presets(), record.id);
        EXPECT_EQ (entryAfter.location, entryBefore.location);
        EXPECT_EQ (Database().GetCollectionIndex ("User Presets") >= 0, true);
        TPresetStruct found;
        // This fails only if the database finds an entry under the blocked record's id and that id
        // is not the one of the kept preset.
        EXPECT_FALSE (Database().GetPresetByID (blocked.id, found) && blocked.id != record.id)
            << "the database did not learn of the failed file";

        auto* dialog = Core().GetGuiManager()->GetMessageDialog()->GetDialog();
        // Has to be fatal, because the next line reads through the pointer.
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->GetDialogID(), "presetSaveFailed") << "the user is told";
        EXPECT_TRUE (Logged ("PresetManager::SavePreset: cannot write")) << log.Lines().joinIntoString ("\n");
    }

    // Leftovers of an interrupted save beside the target (a file, a folder) are in no save's way and stay as found.
    const auto leftoverFile = target.getSiblingFile ("." + target.getFileName() + ".part");
    const auto leftoverFolder = target.getSiblingFile ("." + target.getFileName() + ".1234.part");
    ASSERT_TRUE (leftoverFile.replaceWithText ("half a preset"));
    ASSERT_TRUE (leftoverFolder.getChildFile ("x").create());
    // The second save runs over the target and surroundings the first one left, so a save that
    // trips over its own remains would fail here.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (Presets().SavePreset (record, true));
    EXPECT_EQ (leftoverFile.loadFileAsString(), "half a preset");
    EXPECT_TRUE (leftoverFolder.getChildFile ("x").existsAsFile());
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*.part").size(), 2)
        << "no temporary file of the saves is left";
}

// Feeds the loader broken binary trees. Each must be refused before anything is applied, with a
// log line and with the current sound untouched.
TEST_F (PresetFile, CraftedFilesAreRefusedAndChangeNothing)
{
    const auto folder = home.getChildFile ("crafted");
    folder.createDirectory();

    // A small readable tree, "main" with one empty child "pd", serves as the source of the
    // truncated case.
    juce::MemoryOutputStream valid;
    {
        juce::ValueTree tree ("main");
        tree.appendChild (juce::ValueTree ("pd"), nullptr);
        tree.writeToStream (valid);
    }
    juce::MemoryBlock deep;
    for (int i = 0; i < 200; ++i)
    {
        const char level[] = { 'n', 0, 0, 1 };   // name "n", no properties, one child
        deep.append (level, sizeof (level));
    }
    // In JUCE's compressed integers the first byte gives the number of value bytes. After the name
    // "m", the 4 announces four bytes, and 0x7f7f7f7f is 2139062143, far more properties than the
    // file has bytes for.
    const char hugeCount[] = { 'm', 0, 4, 0x7f, 0x7f, 0x7f, 0x7f };   // a property count of about two billion

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // The stream ends with the name "pd" and two zero bytes, its property count and its child
    // count. Cutting two bytes removes just these, so the tree breaks off inside the child.
    const Case cases[] = {
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getDataSize() - 2) },
        { "deep nesting", deep },
        { "huge count", juce::MemoryBlock (hugeCount, sizeof (hugeCount)) },
        { "empty", {} },
    };

    SetValue ("gain", 0.42);
    // Taken after the gain is set, so a load that resets or partly applies before refusing would
    // change it.
    const auto before = Sound();
    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.what);
        const auto file = folder.getChildFile (juce::String (item.what) + ".qz731preset");
        file.replaceWithData (item.bytes.getData(), item.bytes.getSize());
        log.Clear();
        EXPECT_FALSE (Presets().LoadPreset (file.getFullPathName(), false));
        EXPECT_EQ (Sound(), before);
        EXPECT_TRUE (Logged ("cannot read")) << log.Lines().joinIntoString ("\n");
        // For a file without a readable tree the name falls back to the file name, here
        // "truncated" for the first case. The cast is needed because the function takes a
        // non-const reference while the file is const.
        EXPECT_EQ (PresetDB::GetPresetNameFromInsideFile (const_cast<juce::File&> (file)), file.getFileNameWithoutExtension());
    }
}

// Builds a preset by hand whose mappings name their control in different ways and checks which of
// them the reader accepts.
TEST_F (PresetFile, TreeReaderFindsAssignmentsByNameOrIdAndTakesPitchAsStored)
{
    auto* tone = Control ("tone");
    // Fatal, since the id of this control goes into the tree below.
    ASSERT_NE (tone, nullptr);
    juce::ValueTree tree ("main");
    tree.setProperty ("preset_File_Version", 7, nullptr);
    tree.appendChild (juce::ValueTree ("pd"), nullptr);
    juce::ValueTree mpe ("mpe");
    mpe.setProperty ("pitchBendRange", 200, nullptr);
    mpe.setProperty ("usesPitchBend", true, nullptr);
    juce::ValueTree controls ("controls");
    // The type "anything" is arbitrary. The entries are found all the same, so the reader goes by
    // their properties and not by the type of the child.
    auto add = [&] (std::initializer_list<std::pair<const char*, juce::var>> properties) {
        juce::ValueTree child ("anything");
        for (const auto& [name, value] : properties)
            child.setProperty (name, value, nullptr);
        controls.appendChild (child, nullptr);
    };
    // Four entries follow: a known name, an empty name with id 0, an id without a name, and an
    // unknown name. The first and third become mappings 0 and 1, and the skipped ones leave no
    // gap.
    add ({ { "mpeControlName", "tone" }, { "paramType", 2 }, { "curve", 0.25 } });
    add ({ { "mpeControlName", "" }, { "mpeControlID", 0 } });
    add ({ { "mpeControlID", (int) tone->id }, { "paramType", 1 } });
    add ({ { "mpeControlName", "no such control" } });
    mpe.appendChild (controls, nullptr);
    tree.appendChild (mpe, nullptr);

    const auto file = home.getChildFile ("mpe.qz731preset");
    WriteTree (tree, file);
    log.Clear();
    ASSERT_TRUE (Presets().LoadPreset (file.getFullPathName(), false)) << "version 7 loads like version 1";
    EXPECT_TRUE (Logged ("Loading preset with version 7"));

    ASSERT_EQ (MPE().NumMappings(), 2) << "by name and by id; id 0 and unknown names are skipped";
    TMPEMapping first, second;
    MPE().GetItem (0, first);
    MPE().GetItem (1, second);
    EXPECT_EQ (first.controlName, "tone");
    EXPECT_EQ (first.paramType, 2);
    // 0.25 has an exact float value, so plain equality holds.
    EXPECT_EQ (first.curve, 0.25f);
    EXPECT_EQ (first.max, 0.0) << "missing properties read as 0";
    // This entry stored only an id, so its name was looked up from the control.
    EXPECT_EQ (second.controlName, "tone");
    EXPECT_EQ (second.paramType, 1);
    // The reset value is 48, so 200 can only come from the file, and it was not limited on the
    // way.
    EXPECT_EQ (MPE().GetPitchBendRange(), 200);
}

// An int holds up to about 2.1e9, so each stored double has to be checked before it is converted.
// The preset still loads, with such a property treated as if it were not there.
TEST_F (PresetFile, WholeNumbersOutOfRangeInThePresetAreReadAsAbsent)
{
    // Each a double no int holds, or no number at all as a name: the casts were undefined behaviour.
    struct Case { const char* key; double stored; };
    for (const auto c : { Case { "preset_File_Version", -1.9036e185 }, Case { "presetType", 1e300 },
                          Case { "optionalKeywords", std::numeric_limits<double>::quiet_NaN() } })
    {
        SCOPED_TRACE (c.key);
        juce::ValueTree tree ("main");
        tree.setProperty ("presetName", "Far Out", nullptr);
        tree.setProperty (c.key, c.stored, nullptr);
        tree.appendChild (juce::ValueTree ("pd"), nullptr);
        const auto file = home.getChildFile ("far.qz731preset");
        // The three rounds write to the same path and depend on WriteTree removing the file of the
        // round before.
        WriteTree (tree, file);
        log.Clear();
        ASSERT_TRUE (Presets().LoadPreset (file.getFullPathName(), false));
        // The version 7 test expects this line for a stored version, so its absence shows that the
        // version counted as missing.
        EXPECT_FALSE (Logged ("Loading preset with version"));
        EXPECT_EQ (Presets().lastPresetType, 0);
        EXPECT_EQ (Presets().mCurrentPresetRecord.presetType, 0);
        EXPECT_EQ (Presets().lastKeywords, "");
    }

    // A stored name that is not a number gives an empty name; the file name "x" does not step in
    // for it, unlike with an unreadable file.
    juce::ValueTree unnamed ("main");
    unnamed.setProperty ("presetName", std::numeric_limits<double>::quiet_NaN(), nullptr);
    EXPECT_EQ (PresetFileReader::PresetNameOf (unnamed, home.getChildFile ("x.qz731preset")), "");
}

// A readable tree without the "pd" child lies between success and refusal: LoadPreset returns
// false, yet mappings and pitch bend range are reset and the record takes the new name. A caller
// must not read false as "nothing changed".
TEST_F (PresetFile, TreeWithoutPanelResetsButIsNotApplied)
{
    MakeSound();
    SetValue ("gain", 0.9);
    juce::ValueTree tree ("main");
    tree.setProperty ("presetName", "No Panel", nullptr);
    const auto file = home.getChildFile ("nopd.qz731preset");
    WriteTree (tree, file);

    EXPECT_FALSE (Presets().LoadPreset (file.getFullPathName(), false));
    EXPECT_EQ (MPE().NumMappings(), 0);
    EXPECT_EQ (MPE().GetPitchBendRange(), 48);
    EXPECT_NEAR (Control ("gain")->GetComponentValue(), 0.9, 1.0e-9) << "the panel is not applied";
    EXPECT_EQ (Presets().mCurrentPresetRecord.name, "No Panel");
    // The name was taken over but not the location, so the record does not claim that this file is
    // loaded.
    EXPECT_NE (Presets().mCurrentPresetRecord.location, file.getFullPathName());
}

// Loading with true returns while the work is still pending. bLoadingPreset is the guard that
// turns a second load away until the message queue has run.
TEST_F (PresetFile, DeferredLoadRefusesASecondLoadUntilItCompletes)
{
    auto record = NewRecord ("Tests", "Deferred");
    ASSERT_TRUE (Presets().SavePreset (record, true));
    ASSERT_TRUE (Presets().LoadPreset (record.location, true));
    EXPECT_TRUE (Presets().bLoadingPreset);
    // Drops the lines of the first load, so that the empty log below speaks for the refused one
    // alone.
    log.Clear();
    EXPECT_FALSE (Presets().LoadPreset (record.location, true));
    EXPECT_TRUE (log.Lines().isEmpty()) << "refused without a log line";
    // The deferred load completes through messages, so the test has to let them run; merely
    // waiting would leave the flag set.
    EXPECT_TRUE (PumpMessagesUntil ([this] { return ! Presets().bLoadingPreset; }));
    EXPECT_TRUE (Presets().LoadPreset (record.location, false));
}

// A factory preset is loaded from its own folder, but saving it goes to the user folder under the
// same collection, category and name.
TEST_F (PresetFile, FactoryPresetsAreListedAndSavedAsUserCopies)
{
    // The names are collected in list order, so the joined text checks the order and the number of
    // presets too. The variable keeps the last match, which is Warm Pad.
    juce::StringArray names;
    TPresetStruct factory;
    for (const auto& category : Presets().mCategories)
        if (category.name == ALL_CATEGORY)
            for (const auto& preset : category.presets)
                if (preset.collection == "Plinkett Factory")
                {
                    names.add (preset.category + "/" + preset.displayName);
                    factory = preset;
                }
    EXPECT_EQ (names.joinIntoString (" | "), "Lead/Bright Lead | Bass/Deep Sine Bass | Pads/Warm Pad");
    ASSERT_TRUE (PresetDB::IsFactoryPreset (factory.location));

    ASSERT_TRUE (Presets().LoadPreset (factory.location, false));
    EXPECT_NEAR (Control ("gain")->GetComponentValue(), 0.5, 1.0e-6) << "Warm Pad's gain";
    // A copy is saved, because SavePreset changes the record: its location moves from the factory
    // file to the user's copy.
    auto record = Presets().mCurrentPresetRecord;
    ASSERT_TRUE (Presets().SavePreset (record, true));
    EXPECT_EQ (record.location, Database().GetUserPresetPath() + "Plinkett Factory/Pads/Warm Pad.qz731preset");
    EXPECT_TRUE (record.bIsEditedFactoryPreset);
    EXPECT_TRUE (juce::File (factory.location).existsAsFile()) << "the factory file is never written";
}

// The module passes the preset's name first and the category second, and the file lands in the
// collection "User Presets".
TEST_F (PresetFile, ModuleSavesAUserPresetThatTheScannerLists)
{
    SetValue ("gain", 0.25);
    KXHost& host = *Core().GetHost();
    ASSERT_TRUE (host.KXModule_SaveUserPreset ("Snapshot", "Snapshots"));
    const auto path = Database().GetUserPresetPath() + "User Presets/Snapshots/Snapshot.qz731preset";
    EXPECT_TRUE (juce::File (path).existsAsFile());

    StartInstance();
    juce::StringArray listed;
    for (const auto& category : Presets().mCategories)
        if (category.name == "Snapshots")
            for (const auto& preset : category.presets)
                listed.add (preset.displayName + " " + preset.location);
    // Joining the entries also shows that the category holds exactly one preset; a duplicate would
    // lengthen the text.
    EXPECT_EQ (listed.joinIntoString (" | "), "Snapshot " + path);
}

// Checks how GetFilePathForSave turns free text into a path, then which of two existing places it
// picks.
TEST_F (PresetFile, SavePathsAreLegalAndPreferAnExistingFactoryFile)
{
    const auto user = Database().GetUserPresetPath();
    // Illegal characters are dropped, not replaced: "E/F:G" becomes "EFG", so a slash in a name
    // cannot open another folder level.
    EXPECT_EQ (Presets().GetFilePathForSave ("A/B", "C:D", "E/F:G", false), user + "AB/CD/EFG.qz731preset");
    const auto longName = juce::String::repeatedString ("x", 200);
    // The name is cut to 128 characters; the extension follows the cut.
    const juce::File longFile (Presets().GetFilePathForSave ("c", "k", longName, false));
    EXPECT_EQ (longFile.getFileName(), juce::String::repeatedString ("x", 128) + ".qz731preset");
    // Names made of dots get an underscore for each dot, as ".." would otherwise lead to the
    // parent folder. "?" loses its only character, and the empty rest is replaced by an id of 32
    // characters.
    const juce::File unnamed (Presets().GetFilePathForSave ("..", ".", "?", false));
    EXPECT_EQ (unnamed.getParentDirectory().getFullPathName(), user + "__/_") << "never the base or its parent";
    EXPECT_EQ (unnamed.getFileNameWithoutExtension().length(), 32) << "a name without legal characters is a Uuid";

    const auto factory = PresetDB::GetFactoryPresetFolder() + "Plinkett Factory/Pads/Warm Pad.qz731preset";
    const auto userCopy = user + "Plinkett Factory/Pads/Warm Pad.qz731preset";
    // The last argument allows the factory file as a target. It is chosen while no user copy
    // exists; with false the user path comes back in any case.
    EXPECT_EQ (Presets().GetFilePathForSave ("Plinkett Factory", "Pads", "Warm Pad", true), factory);
    EXPECT_EQ (Presets().GetFilePathForSave ("Plinkett Factory", "Pads", "Warm Pad", false), userCopy);
    // An empty file is enough: the mere existence of a user copy outranks the factory file, even
    // with the argument set to true.
    juce::File (userCopy).create();
    EXPECT_EQ (Presets().GetFilePathForSave ("Plinkett Factory", "Pads", "Warm Pad", true), userCopy);
}

// Runs the processor's program calls on a second thread while this one keeps switching the list
// between two sizes. Each count and name read must belong to one of the two lists, never to a
// half-built one.
TEST_F (PresetFile, HostReadsProgramsWhileTheListsRebuild)
{
    constexpr int userPresets = 60;
    for (int i = 0; i < userPresets; ++i)
    {
        auto record = NewRecord ("Keys", "Key " + juce::String (i));
        ASSERT_TRUE (Presets().SavePreset (record, false));
    }
    Presets().SetCategory (ALL_CATEGORY);
    // "Default" is accepted beside the real names. The host may read a count of 60, the list may
    // then shrink, and index 57 may lie past its end.
    juce::StringArray known { "Default" };
    for (int i = 0; i < Presets().NumPresetsInCurrentCategory(); ++i)
    {
        TPresetStruct record;
        Presets().GetPresetInfo (i, record);
        known.add (record.displayName);
    }

    // The message thread rebuilds the lists between two searches; the host's thread meanwhile reads its programs.
    const juce::String searches[] = { "Key", "Warm" };
    // Both counts are fixed before the thread starts and not written afterwards, so it can read
    // them without a lock. "Key" matches the 60 saved presets.
    int counts[2] {};
    for (int s = 0; s < 2; ++s)
    {
        Presets().SetSearchString (searches[s]);
        counts[s] = processor->getNumPrograms();
    }
    // These fatal checks have to stand before the thread is created. One that failed later would
    // leave the test with an unjoined std::thread, whose destructor ends the process.
    ASSERT_EQ (counts[0], userPresets);
    ASSERT_LT (counts[1], counts[0]);

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    juce::StringArray wrong; // the host thread's, read after it has ended
    std::thread host ([&] {
        while (! stop)
        {
            const int count = processor->getNumPrograms();
            if (count != counts[0] && count != counts[1])
                wrong.add ("count " + juce::String (count));
            for (int i = 0; i < count; i += 3)
                if (const auto name = processor->getProgramName (i); ! known.contains (name))
                    wrong.add ("name " + name);
            // With 60 as the larger count, 0 to 59 pass. The -1 that mCurrentPreset uses for no
            // preset would be reported, so the host has to see a valid index even then.
            if (! juce::isPositiveAndBelow (processor->getCurrentProgram(), juce::jmax (counts[0], counts[1])))
                wrong.add ("current program");
            ++reads;
        }
    });
    constexpr int ROUNDS = 200, READS = 200;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    // Goes on until both 200 rebuilds and 200 reading passes are done, so a slow host thread still
    // gets its share. Even rounds search "Key", odd ones "Warm". The deadline keeps a stuck reader
    // from running the loop forever; the check on reads then reports it.
    for (int round = 0; (round < ROUNDS || reads < READS) && juce::Time::getMillisecondCounter() < deadline; ++round)
        Presets().SetSearchString (searches[round % 2]);
    // Must come before join, which waits for a loop that ends on nothing else. Once join returns,
    // the list of errors can be read without a lock.
    stop = true;
    host.join();
    EXPECT_GE (reads.load(), READS);
    EXPECT_TRUE (wrong.isEmpty()) << wrong.joinIntoString (", ");
}

// Puts two folders and a file with unreadable names beside a good preset. Both a start and a
// rescan must list the good one and log each name they skip.
TEST_F (PresetFile, NamesThatAreNotUtf8NeitherCrashAStartNorHideTheOtherPresets)
{
    auto record = NewRecord ("Keys", "Good");
    ASSERT_TRUE (Presets().SavePreset (record, false));
    const juce::File saved (record.location);
    const auto collection = saved.getParentDirectory().getParentDirectory();
    const auto userBase = collection.getParentDirectory();

    // Folders and a file as an archive from another system unpacks them: names ending in byte 0xFF, an overlong
    // "/" and a cut-off sequence. JUCE cannot name them; the raw bytes make them.
    const auto rawPath = [] (const juce::File& folder, const char* rawName) {
        return folder.getFullPathName().toStdString() + "/" + rawName;
    };
    // Where JUCE reports that it could not copy to such a path, the shell's cp takes the bytes as
    // they are. The quotes keep paths with spaces, such as "User Presets", in one piece.
    const auto copyPresetTo = [&] (const std::string& path) {
        return juce::File (saved).copyFileTo (juce::File (juce::String::fromUTF8 (path.c_str())))
               || std::system (("cp '" + saved.getFullPathName().toStdString() + "' '" + path + "'").c_str()) == 0;
    };
    const std::string badCategory = rawPath (collection, "Pads\xff");
    const std::string badCollection = rawPath (userBase, "Pack\xc0\xaf");
    ASSERT_EQ (::mkdir (badCategory.c_str(), 0755), 0);
    ASSERT_EQ (::mkdir (badCollection.c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((badCollection + "/Bass").c_str(), 0755), 0);
    ASSERT_TRUE (copyPresetTo (badCategory + "/Inside.qz731preset"));
    ASSERT_TRUE (copyPresetTo (badCollection + "/Bass/Inside.qz731preset"));
    ASSERT_TRUE (copyPresetTo (rawPath (saved.getParentDirectory(), "Cut\xe2\x82.qz731preset")));

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start == 0 ? "a start" : "a rescan");
        log.Clear();
        if (start == 0)
            StartInstance();
        else
        {
            // The request, the wait and the delivery belong in this order; lists read earlier
            // could still be those from before the scan.
            Database().RequestScan();
            WaitForPresetScan();
            Deliver();
        }
        EXPECT_EQ (Listed (Presets(), record.id).location, record.location) << "the readable preset is listed";
        // The log shows each unreadable byte as visible text, a backslash, an x and two hex
        // digits, so the line itself stays valid.
        for (const char* shown : { "Skipping folder Pads\\xff in ", "Skipping folder Pack\\xc0\\xaf in ",
                                   "Skipping file Cut\\xe2\\x82.qz731preset in " })
            EXPECT_TRUE (Logged (shown)) << shown;
        // "Pads" is a real factory category. Any longer name starting with it would be the bad
        // folder, listed under an altered name.
        for (const auto& category : Presets().mCategories)
            EXPECT_TRUE (category.name.startsWith ("Pads") == false || category.name == "Pads") << category.name;
    }
}

// A start removes the temporary files of saves that died, and tells them from live ones by the
// lock a running save holds on its file.
TEST_F (PresetFile, AStartClearsWhatKilledSavesLeftButNotASaveUnderWay)
{
    auto record = NewRecord ("Keys", "Kept");
    ASSERT_TRUE (Presets().SavePreset (record, false));
    const juce::File saved (record.location);

    // What a save killed before its rename leaves: its hidden temporary sibling, no longer held by anyone. One in
    // every folder the shell writes whole into.
    const auto cache = ProductFolder().getChildFile ("Cache");
    const auto settings = ProductFolder().getChildFile ("Settings");
    // The names share one form: a dot, the target's file name, a dot, hex digits and ".part". So
    // ".Catalog.db.7a7b.part" is a temporary of "Catalog.db".
    const juce::File leftovers[] = {
        saved.getSiblingFile ("." + saved.getFileName() + ".1a2b3c.part"),
        juce::File (Database().GetUserPresetPath()).getChildFile (".User Presets.presetdb.4d5e.part"),
        juce::File (Database().GetUserPresetPath()).getChildFile (".Favorites-And-Recents.xml.4d5f.part"),
        settings.getChildFile (".Plinkett 72Q.settings.6f70.part"),
        settings.getChildFile (".plugin_properties.6f71.part"),
        settings.getChildFile (".controllers-new-plugins.6f72.part"),
        cache.getChildFile (".Catalog.db.7a7b.part"),
        cache.getChildFile (".KXSoundsThumb.db.7a7c.part"),
        cache.getChildFile ("Images/.1234.png.7a7d.part"),
        cache.getChildFile ("Plugins/.plugindatafile.7a7e.part"),
        ProductFolder().getChildFile ("Plugin/.plugindatafile.7a7f.part"),
        cache.getChildFile ("Downloads/7428/Installer/Docs/.readme.txt.7a80.part"),
    };
    // Neither leftovers nor saves: a partial download (it resumes) and a file of the user's own.
    const juce::File kept[] = { cache.getChildFile ("Downloads/7428/7428-3.unfinished"),
                                cache.getChildFile ("Images/notes.part") };
    // And a save of another process under way: its sibling is held.
    const auto underWay = cache.getChildFile (".Catalog.db.8090.part");
    for (const auto& group : { juce::Array<juce::File> (leftovers, juce::numElementsInArray (leftovers)),
                               juce::Array<juce::File> (kept, juce::numElementsInArray (kept)),
                               juce::Array<juce::File> (underWay) })
        for (const auto& file : group)
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText ("half a file")) << file.getFullPathName();
        }
    // The descriptor must stay open until the first start is over, since closing it releases the
    // lock. O_CLOEXEC keeps a child process from inheriting it and holding the lock on.
    const int held = ::open (underWay.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (held, 0);
    // A flock belongs to the open file and not to the process. A sweep that opens the file itself
    // is refused the lock even from this same process, which lets the test play another one.
    ASSERT_EQ (::flock (held, LOCK_EX), 0);

    StartInstance();

    for (const auto& file : leftovers)
    {
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
        EXPECT_TRUE (Logged ("Removed the leftover of an interrupted save: " + file.getFullPathName()));
    }
    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    EXPECT_TRUE (underWay.existsAsFile()) << "a save under way keeps its file";
    EXPECT_TRUE (saved.existsAsFile());
    ::close (held);

    // Once its save is gone, the next start clears it too.
    StartInstance();
    // Closing the descriptor gave up the lock, so nothing tells this file from the other leftovers
    // any more.
    EXPECT_FALSE (underWay.exists());
}

// Compares the list of a start without links with that of a start among links that form loops and
// second paths. A scan that followed them blindly would list presets twice or not come to an end.
TEST_F (PresetFile, AStartAmongLinksBackToFoldersListsEachPresetOnceAndLosesNothing)
{
    for (auto name : { "One", "Two" })
    {
        auto record = NewRecord ("Keys", name);
        ASSERT_TRUE (Presets().SavePreset (record, false));
    }
    const auto listedLocations = [this] {
        juce::StringArray locations;
        for (const auto& category : Presets().mCategories)
            if (category.name == ALL_CATEGORY)
                for (const auto& preset : category.presets)
                    locations.add (juce::File (preset.location).getFileName() + " in " + preset.collection);
        // Sorting makes the comparison independent of the scan order, while a preset listed twice
        // still shows as two equal entries.
        locations.sort (false);
        return locations;
    };
    StartInstance();
    const auto before = listedLocations();
    ASSERT_TRUE (before.contains ("One.qz731preset in User Presets")) << before.joinIntoString ("\n");

    // Links back to folders above in every folder a start lists: the presets (their folder, a collection, a
    // category, the factory's), the settings, the logs, the cache with its downloads, the module's folder.
    const auto presets = juce::File (Database().GetUserPresetPath());
    const auto factory = juce::File (PresetDB::GetFactoryPresetFolder());
    juce::File factoryCollection;
    // The module's preset folder is left out, so the loop is placed in a collection that the scan
    // enters.
    for (const auto& collection : factory.findChildFiles (juce::File::findDirectories, false))
        if (collection.getFileName() != PD_MODULE_PRESET_FOLDER_NAME)
            factoryCollection = collection;
    ASSERT_TRUE (factoryCollection.isDirectory()) << "no factory collection is scanned";
    const auto cache = ProductFolder().getChildFile ("Cache");
    const auto downloads = cache.getChildFile ("Downloads/7428");
    const auto outside = home.getChildFile ("Outside");
    ASSERT_TRUE (downloads.getChildFile ("Docs").createDirectory());
    ASSERT_TRUE (outside.createDirectory());
    const juce::String readAlready (": it was read already, under another path.");
    struct Link
    {
        juce::File link;
        juce::String target;
        juce::String logged; // the one line it gives at a start
    };
    // A relative target counts from the folder that holds the link: "../.." in
    // "Downloads/7428/Docs" leads to "Downloads". Where the logged text is left empty, the test
    // expects no particular line.
    const Link links[] = {
        { presets.getChildFile ("Self"), ".", "Skipping folder " + presets.getFullPathName() + "/Self" + readAlready },
        { presets.getChildFile ("User Presets/Again"), ".",
          "Skipping folder " + presets.getFullPathName() + "/User Presets/Again" + readAlready },
        { presets.getChildFile ("User Presets/Alias"), "Keys",
          "Skipping folder " + presets.getFullPathName() + "/User Presets/Alias" + readAlready },
        { presets.getChildFile ("User Presets/Keys/Up"), "..", {} },
        { presets.getChildFile ("User Presets/Keys/Keys"), ".", {} },
        { factoryCollection.getChildFile ("Loop"), "..",
          "Skipping folder " + factoryCollection.getFullPathName() + "/Loop" + readAlready },
        { presets.getChildFile ("Factory"), factory.getFullPathName(),
          "Skipping folder " + presets.getFullPathName() + "/Factory" + readAlready },
        { ProductFolder().getChildFile ("Settings/a"), ".", {} },
        { ProductFolder().getChildFile ("Settings/up"), "..", {} },
        { ProductFolder().getChildFile ("Logs/a"), ".", {} },
        { cache.getChildFile ("a"), ".", {} },
        { downloads.getChildFile ("up"), "..", {} },
        { downloads.getChildFile ("Docs/top"), "../..", {} },
        { downloads.getChildFile ("Outside"), outside.getFullPathName(), {} },
        { ProductFolder().getChildFile ("Plugin/self"), ".", {} },
    };
    for (const auto& link : links)
    {
        ASSERT_TRUE (link.link.getParentDirectory().createDirectory());
        ASSERT_EQ (::symlink (link.target.toRawUTF8(), link.link.getFullPathName().toRawUTF8()), 0)
            << link.link.getFullPathName();
    }
    // What a killed save left in a download, and a file of that form only a link leads to: the sweep of the start
    // clears the first and never follows a link to the second.
    const auto leftover = downloads.getChildFile ("Docs/.readme.txt.1a2b.part");
    const auto behindLink = outside.getChildFile (".notes.txt.3c4d.part");
    ASSERT_TRUE (leftover.replaceWithText ("half a file"));
    ASSERT_TRUE (behindLink.replaceWithText ("the user's own"));
    // The lines are counted below, so those of the earlier start must be gone.
    log.Clear();

    StartInstance();

    EXPECT_EQ (listedLocations(), before) << "each preset once, as without the links";
    for (const auto& link : links)
    {
        if (link.logged.isNotEmpty())
        {
            // Exactly one: none would mean the folder was read or dropped in silence, more would
            // mean the scan came by again.
            EXPECT_EQ (log.Count (link.logged), 1) << link.logged << "\n" << log.Lines().joinIntoString ("\n");
        }
    }
    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (behindLink.existsAsFile());
    // The sweep must leave the links themselves in place too, not just what they lead to.
    for (const auto& link : links)
        EXPECT_TRUE (link.link.isSymbolicLink()) << link.link.getFullPathName();
}

// Sets out files that resemble the product's own and checks their content after two starts. What
// protects them is the exact form of the name, the folder they lie in, or the link that must not
// be followed.
TEST_F (PresetFile, AStartDeletesNothingItNeverWroteNorAnythingALinkLeadsTo)
{
    // Bait of every name the sweeps and the cache load know, where the product owns nothing: behind a link from the
    // factory presets to an ancestor of the product's folder, and in a user preset folder the user chose.
    const auto bait = home.getChildFile ("bait");
    const auto chosen = home.getChildFile ("Chosen");
    // In the chosen folder the names come close to a leftover's form but miss it: ".bait.part" has
    // no hex digits before its ending, and "0123" starts with a zero. "bait.presetdb" tests the
    // cache load instead, as its text is not a readable cache.
    const juce::File baits[] = {
        bait.getChildFile (".bait.part"),
        bait.getChildFile (".Lost.qz731preset.1a2b.part"), // a leftover's exact form, but only a link leads here
        chosen.getChildFile (".bait.part"),
        chosen.getChildFile (".Catalog.db.0123.part"),
        chosen.getChildFile ("Coll/Cat/.bait.part"),
        chosen.getChildFile ("Coll/Cat/.Catalog.db.0123.part"),
        chosen.getChildFile ("Coll/Cat/.Lost.qz731preset.0123.part"), // no leading zero in a drawn name
        chosen.getChildFile ("bait.presetdb"),
    };
    for (const auto& file : baits)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("the user's own")) << file.getFullPathName();
    }
    // Opening a pipe for reading blocks until someone writes to it. The load therefore has to look
    // at the file type first, or the start would hang here.
    const auto pipe = chosen.getChildFile ("pipe.presetdb");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    // The link leads from the scanned factory folder up to the test's home, and through it to the
    // bait folder.
    const auto link = juce::File (PresetDB::GetFactoryPresetFolder()).getChildFile ("l-anc");
    ASSERT_EQ (::symlink (home.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (Database().SetUserPresetPath (chosen.getFullPathName(), false));
    // Cleared once for both starts, so the final check covers any removal in either of them.
    log.Clear();

    StartInstance();
    StartInstance(); // the chosen folder is read by the start-up load too

    // Confirms that the chosen path outlived the restarts; otherwise the files in it would have
    // survived only because nobody looked there.
    ASSERT_EQ (Database().GetUserPresetPath(), chosen.getFullPathName() + "/");
    // The text is compared and not just the existence, so a file that was overwritten or created
    // anew is noticed too.
    for (const auto& file : baits)
        EXPECT_EQ (file.loadFileAsString(), "the user's own") << file.getFullPathName();
    EXPECT_TRUE (pipe.exists());
    EXPECT_TRUE (Logged ("PresetDB::Load: leaving unreadable cache " + chosen.getChildFile ("bait.presetdb").getFullPathName()))
        << log.Lines().joinIntoString ("\n");
    EXPECT_TRUE (Logged ("PresetDB::Load: leaving unreadable cache " + pipe.getFullPathName() + " (not a regular file)"));
    EXPECT_FALSE (Logged ("Removed the leftover")) << log.Lines().joinIntoString ("\n");
}
