/*
 * Checks how adding, deleting and looking up presets change the database's entries, the records
 * passed in and the files on disk. Tests write preset files into the user and factory folders,
 * open an instance so that the scan picks them up, then edit through records. Entries are found by
 * collection, category and preset name, so a record's names decide which entry an edit reaches.
 * Deleting has different results depending on whether a preset exists in the factory folder, the
 * user folder or both.
 */
#include "PresetFixture.h"

/** Database edits on real folders: each case starts from a fresh scan. */
class PresetEdits : public PresetFolders
{
protected:
    juce::File UserFile (const juce::String& collection, const juce::String& category, const juce::String& name)
    {
        return UserFolder().getChildFile (collection).getChildFile (category).getChildFile (name + ".qz731preset");
    }

    // Turns the three names into indices, each lookup using the one before, and reads the record
    // there. A failed read is reported with the full path but does not stop the test, as ASSERT
    // cannot be used in a function that returns a value.
    TPresetStruct Record (const juce::String& collection, const juce::String& category, const juce::String& name)
    {
        const int c = db->GetCollectionIndex (collection);
        const int k = db->GetCategoryIndex (c, category, false);
        const int p = db->GetPresetIndex (c, k, name);
        TPresetStruct record;
        EXPECT_TRUE (db->GetPresetInfo (c, k, p, record)) << collection << "/" << category << "/" << name;
        return record;
    }
};

TEST_F (PresetEdits, AddPresetCreatesTheCollectionAndAppendsTheEntry)
{
    Open();
    const auto file = WritePreset (UserFile ("Brand New", "Cat", "Fresh"), "Fresh");
    TPresetStruct record;
    record.collection = "Brand New";
    record.category = "Cat";
    record.name = record.displayName = "Fresh";
    record.id = "id-fresh";
    record.presetType = 1;
    record.location = file.getFullPathName();
    db->AddPreset (record);

    const int c = db->GetCollectionIndex ("Brand New");
    // Stops here on failure, because the index is used to fetch the collection next.
    ASSERT_GE (c, 0);
    const auto collection = db->GetCollection (c);
    // The cache file sits beside the collection's folder in the user folder and takes its name.
    EXPECT_EQ (collection.cacheFile, UserFolder().getChildFile ("Brand New.presetdb").getFullPathName());
    EXPECT_TRUE (collection.modified);
    EXPECT_EQ (collection.id.length(), 32);
    EXPECT_TRUE (UserFolder().getChildFile ("Brand New").isDirectory());
    EXPECT_EQ (EntryNames ("Brand New", "Cat"), juce::StringArray ("Fresh"));
    EXPECT_EQ (Entry ("Brand New", "Cat", "Fresh")["id"].toString(), "id-fresh");

    // A file whose name differs from the record's finds the entry by the record's name.
    const auto renamed = WritePreset (UserFile ("Brand New", "Cat", "Renamed"), "Fresh");
    record.location = renamed.getFullPathName();
    record.keywords = "new words";
    db->AddPreset (record);
    // Still one entry: adding the same name again updates it in place, and its location moves to
    // the new file.
    EXPECT_EQ (EntryNames ("Brand New", "Cat"), juce::StringArray ("Fresh"));
    EXPECT_EQ (Entry ("Brand New", "Cat", "Fresh")["location"].toString(), renamed.getFullPathName());

    // Copies a record that was just accepted and clears one field, so the refusal can come only
    // from the missing collection.
    TPresetStruct nowhere = record;
    nowhere.collection = {};
    db->AddPreset (nowhere);
    EXPECT_LT (db->GetCollectionIndex ({}), 0) << "a record without a collection is refused";
}

TEST_F (PresetEdits, DeletingKeepsFactoryFilesAndHidesTheirEntries)
{
    // Choir exists in both folders, Strings only in the factory folder and Saw only in the user
    // folder, which gives the three kinds of preset the cases below delete.
    const auto factory = WritePreset (FactoryFolder().getChildFile ("Shared/Pads/Choir.qz731preset"), "Choir");
    const auto edited = WritePreset (UserFile ("Shared", "Pads", "Choir"), "Choir");
    WritePreset (FactoryFolder().getChildFile ("Shared/Pads/Strings.qz731preset"), "Strings");
    const auto plain = WritePreset (UserFile ("Shared", "Leads", "Saw"), "Saw");
    Open();

    // The two flags are separate because the edited copy splits them: its file goes, yet its entry
    // stays, hidden.
    struct Case
    {
        const char* what;
        const char* category;
        const char* name;
        bool fileStays;
        bool hidden;
    };
    const Case cases[] = {
        { "the user's edited copy of a factory preset", "Pads", "Choir", false, true },
        { "a factory preset", "Pads", "Strings", true, true },
        { "a plain user preset", "Leads", "Saw", false, false },
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.what);
        // Not const, because DeletePreset reports through the record whether the entry became a
        // hidden factory preset.
        auto record = Record ("Shared", item.category, item.name);
        // Takes the path before the delete, since a surviving entry can point at another file
        // afterwards, as Choir's does.
        const juce::File file (record.location);
        const int before = db->NumPresets (db->GetCollectionIndex ("Shared"), db->GetCategoryIndex (db->GetCollectionIndex ("Shared"), item.category, false));
        ASSERT_TRUE (db->DeletePreset (record, false));
        EXPECT_EQ (file.existsAsFile(), item.fileStays);
        EXPECT_EQ (record.bIsDeletedFactoryPreset, item.hidden);
        EXPECT_EQ (Entry ("Shared", item.category, item.name).isValid(), item.hidden);
        const int k = db->GetCategoryIndex (db->GetCollectionIndex ("Shared"), item.category, false);
        EXPECT_GE (k, 0) << "an emptied category remains";
        // Hidden entries still count, so Pads keeps its number while Leads drops from 1 to 0 and
        // stays as an empty category.
        EXPECT_EQ (db->NumPresets (db->GetCollectionIndex ("Shared"), k), item.hidden ? before : before - 1);
    }
    EXPECT_TRUE (factory.existsAsFile());
    EXPECT_FALSE (edited.existsAsFile());
    EXPECT_FALSE (plain.existsAsFile());
    EXPECT_TRUE (PresetDB::IsFactoryPreset (Record ("Shared", "Pads", "Choir").location)) << "points at the factory file";

    TPresetStruct unknown;
    unknown.collection = "Shared";
    unknown.category = "Pads";
    // Collection and category exist, so the unmatched id is what makes the delete return false.
    unknown.id = "no such id";
    EXPECT_FALSE (db->DeletePreset (unknown, true));

    // Saving over a hidden factory preset's name shows it again.
    auto hidden = Record ("Shared", "Pads", "Strings");
    const auto copy = WritePreset (UserFile ("Shared", "Pads", "Strings"), "Strings");
    hidden.location = copy.getFullPathName();
    db->AddPreset (hidden);
    EXPECT_FALSE (hidden.bIsDeletedFactoryPreset);
    EXPECT_TRUE (hidden.bIsEditedFactoryPreset);
    // The property must be gone altogether, not merely set to false.
    EXPECT_FALSE (Entry ("Shared", "Pads", "Strings").hasProperty ("bFakeDeleted"));
}

TEST_F (PresetEdits, LookupsOutOfRangeGiveEmptyAnswers)
{
    WritePreset (UserFile ("User Presets", "Pads", "Soft"), "Soft");
    Open();
    // A failed lookup by name gives -1, so passing that result straight on must yield an empty
    // name. The next line tries the other end, one past the last index.
    EXPECT_EQ (db->GetCollectionName (-1), "");
    EXPECT_EQ (db->GetCollectionName (db->NumCollections()), "");
    EXPECT_EQ (db->NumPresets (0, 99), 0);
    EXPECT_EQ (db->GetCollectionByName ("user presets"), -1) << "names compare exactly";
    EXPECT_TRUE (db->IsUserPreset (UserFile ("User Presets", "Pads", "Soft").getFullPathName()));
    // The path begins with the user folder's text but climbs out of it, so comparing prefixes
    // alone would give the wrong answer.
    EXPECT_FALSE (db->IsUserPreset (UserFolder().getFullPathName() + "/../outside.qz731preset"));
    // Swaps the factory root for the user root and keeps the rest of the path; neither file
    // exists, so the mapping works on the path alone.
    EXPECT_EQ (db->GetUserPresetPathFromFactoryPreset (FactoryFolder().getFullPathName() + "/C/K/N.qz731preset"),
               UserFolder().getFullPathName() + "/C/K/N.qz731preset");
}
