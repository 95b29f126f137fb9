/*
 * Checks the lists a preset manager builds from the database: searching, joining categories,
 * favorites and recents, the selected category, and refusing to load. Tests write their preset
 * files first and then start the manager, which is created only after the database has loaded and
 * scanned them. The helpers that read names and ids select a category to do so, so they also
 * change the manager's current category.
 */
#include "PresetFixture.h"

#include "core/base/MessageConstants.h"
#include "presets/PresetManager.h"

namespace
{
// JUCE merges change messages sent before a delivery into one callback, so this counts deliveries
// and not sends.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

/** The database with real preset files, and a preset manager (no instance behind it) attached after the load. */
class PresetLists : public PresetFolders
{
protected:
    void TearDown() override
    {
        // The manager goes first, while the database is still attached; the base then detaches the
        // listeners and expects no database to be left.
        manager.reset();
        PresetFolders::TearDown();
    }

    void StartManager()
    {
        Open();
        manager = std::make_unique<PresetManager> (nullptr, ".qz731preset");
        manager->addChangeListener (&changes);
        // Delivers the messages from the start now, so they do not mix with those a test causes.
        ASSERT_TRUE (PumpPendingMessages());
    }

    /** Display names of the listed category. */
    juce::StringArray Names (const juce::String& category)
    {
        manager->SetCategory (category);
        juce::StringArray names;
        for (int i = 0; i < manager->NumPresetsInCurrentCategory(); ++i)
        {
            TPresetStruct record;
            manager->GetPresetInfo (i, record);
            names.add (record.displayName);
        }
        return names;
    }

    juce::String IdOf (const juce::String& displayName)
    {
        // Searches the list of all presets, which obeys the current type and collection filters,
        // so ids are fetched before a filter is set. The first match wins, and an unknown name
        // gives an empty string.
        manager->SetCategory (ALL_CATEGORY);
        for (int i = 0; i < manager->NumPresetsInCurrentCategory(); ++i)
        {
            TPresetStruct record;
            manager->GetPresetInfo (i, record);
            if (record.displayName == displayName)
                return record.id;
        }
        return {};
    }

    std::unique_ptr<PresetManager> manager;
    ChangeCounter changes;
};

TEST_F (PresetLists, EmptyDatabaseShowsThePseudoCategoriesOnly)
{
    StartManager();
    EXPECT_EQ (manager->categoryNames, juce::StringArray (ALL_CATEGORY, FAVORITE_CATEGORY, RECENT_CATEGORY));
    EXPECT_EQ (manager->mCategories[(size_t) manager->mCurrentCategory].name, ALL_CATEGORY);
    EXPECT_EQ (manager->NumPresetsInCurrentCategory(), 0);
}

TEST_F (PresetLists, SearchWordsMustAllBeInOneText)
{
    WriteUserPreset ("Leads", "Sweeper", 2, "Warm pad sweep");
    WriteUserPreset ("Pads", "Plain", 2, "warm");
    WriteUserPreset ("Keys", "Spade");
    WriteUserPreset ("Keys", "Grand");
    StartManager();

    struct Case
    {
        const char* search;
        juce::StringArray listed;
    };
    // For "pad", Sweeper matches by its keywords, Spade by its name and Plain by its category
    // "Pads". For "warm pad", Plain drops out because its two words are in different texts, while
    // Sweeper has both in its keywords. Blanks alone filter nothing.
    const Case cases[] = {
        { "warm pad", { "Sweeper" } },
        { "pad", { "Plain", "Spade", "Sweeper" } },
        { "PAD   sweep", { "Sweeper" } },
        { "   ", { "Grand", "Plain", "Spade", "Sweeper" } },
        { "nothing", {} },
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.search);
        manager->SetSearchString (item.search);
        EXPECT_EQ (Names (ALL_CATEGORY), item.listed);
        EXPECT_EQ (manager->categoryCounts[ALL_CATEGORY], item.listed.size());
    }
}

TEST_F (PresetLists, CategoriesJoinAcrossCollectionsInNaturalOrder)
{
    WritePreset (FactoryFolder().getChildFile ("Factory One/Pads/Lead 10.qz731preset"), "Lead 10");
    WriteUserPreset ("Pads", "Lead 2");
    WriteUserPreset ("Pads", "bass");
    WriteUserPreset ("Pads", "Bass X");
    WriteUserPreset ("aardvarks", "A");
    StartManager();

    // Numbers sort by value, so "Lead 2" comes before "Lead 10", and letter case is ignored. The
    // category appears once although two collections have it.
    EXPECT_EQ (Names ("Pads"), juce::StringArray ("bass", "Bass X", "Lead 2", "Lead 10"));
    EXPECT_EQ (manager->categoryNames,
               juce::StringArray (ALL_CATEGORY, FAVORITE_CATEGORY, RECENT_CATEGORY, "aardvarks", "Pads"));

    manager->selectedCollection = "Factory One";
    manager->RebuildAll (manager->selectedCollection);
    EXPECT_EQ (Names ("Pads"), juce::StringArray ("Lead 10"));
}

TEST_F (PresetLists, FavoritesAndRecentsIgnoreTypeAndCollection)
{
    WriteUserPreset ("Fx", "Echo", 1);
    WriteUserPreset ("Synths", "Organ", 2);
    WritePreset (FactoryFolder().getChildFile ("Factory One/Synths/Choir.qz731preset"), "Choir", 2);
    StartManager();
    db->SetFavorite (IdOf ("Organ"), true);
    db->AddRecentPreset (IdOf ("Choir"), true);
    ASSERT_TRUE (PumpPendingMessages());

    // Only Echo has the type and the collection chosen here. Organ has another type, and Choir
    // differs in both, yet each must stay in its own special list.
    manager->ShowPresetsOfType (PresetManager::PRESET_TYPE_FX);
    manager->selectedCollection = "User Presets";
    manager->RebuildAll (manager->selectedCollection);
    EXPECT_EQ (Names (ALL_CATEGORY), juce::StringArray ("Echo"));
    EXPECT_EQ (Names (FAVORITE_CATEGORY), juce::StringArray ("Organ"));
    EXPECT_EQ (Names (RECENT_CATEGORY), juce::StringArray ("Choir"));
}

TEST_F (PresetLists, SelectionFollowsTheCategoriesThatRemain)
{
    WriteUserPreset ("Pads", "Soft");
    WriteUserPreset ("Keys", "Grand");
    StartManager();

    manager->SetCategory ("Pads");
    // Only Grand in "Keys" matches, so "Pads" has nothing left to show and the selection falls
    // back to all presets.
    manager->SetSearchString ("grand");
    EXPECT_EQ (manager->mCategories[(size_t) manager->mCurrentCategory].name, ALL_CATEGORY)
        << "the selected category vanished";
    EXPECT_FALSE (manager->categoryNames.contains ("Pads"));

    manager->SetCategory ("Pads");
    EXPECT_EQ (manager->NumPresetsInCurrentCategory(), 0) << "the filtered-out category keeps an empty list";
    EXPECT_FALSE (manager->categoryNames.contains ("Pads")) << "and stays out of the column";
    manager->SetCategory ("Brand New");
    EXPECT_TRUE (manager->categoryNames.contains ("Brand New"));
}

TEST_F (PresetLists, LoadingAnIndexOutsideTheListLoadsNothing)
{
    WriteUserPreset ("Pads", "Soft");
    StartManager();
    manager->SetCategory (ALL_CATEGORY);
    // Starts from a valid index, so that the -1 below shows that the refusal cleared it.
    manager->mCurrentPreset = 0;
    ASSERT_TRUE (PumpPendingMessages());
    // Counted after the pending messages are delivered, so that the difference comes from the
    // refused load alone.
    const int before = changes.count;

    EXPECT_FALSE (manager->LoadPreset (5));
    // The refusal's change messages are delivered here: exactly one.
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_EQ (manager->mCurrentPreset, -1);
    EXPECT_EQ (changes.count, before + 1);

    manager->bLoadingPreset = true;
    // Index 0 is within the list of one preset, so only the flag can be the reason for the
    // refusal.
    EXPECT_FALSE (manager->LoadPreset (0)) << "nothing while a preset is being applied";
    manager->bLoadingPreset = false;
}
