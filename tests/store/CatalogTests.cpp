#include "PackageFixture.h"

#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
TCatItem Item (const juce::String& id, const juce::String& name = {})
{
    TCatItem item;
    item.productID = id;
    item.name = name;
    return item;
}

class StoreCatalog : public PackageFixture
{
protected:
    void TearDown() override
    {
        instance.reset();
        ASSERT_EQ (KXPrefs::mInstance, nullptr) << "an instance outlived its test";
        PackageFixture::TearDown();
    }

    KxpluginAudioProcessor& Instance()
    {
        if (instance == nullptr)
        {
            instance.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
            log.Clear();
        }
        return *instance;
    }

    std::unique_ptr<KxpluginAudioProcessor> instance;
};
} // namespace

//==============================================================================
TEST (CatItem, DefaultsAndCopiesAreIndependent)
{
    const TCatItem item;
    EXPECT_EQ (item.ratings, 5.0f);
    EXPECT_TRUE (item.productID.isEmpty() && item.filePath.isEmpty() && item.sounds.isEmpty());
    EXPECT_EQ (item.revisionNumber, 0);
    EXPECT_EQ (item.download_size, 0);
    EXPECT_FALSE (item.bOwnedByUser);
    EXPECT_EQ (item.acquiredDate.toMilliseconds(), 0);

    auto source = Item ("1");
    source.relatedProducts = { "2", "3" };
    auto copy = source;
    copy.relatedProducts.add ("4");
    EXPECT_EQ (source.relatedProducts, juce::StringArray ({ "2", "3" }));
}

TEST (CatItem, IdsCompareByTheirNumber)
{
    struct Case { const char* first; const char* second; int sign; };
    const Case cases[] = {
        { "42", "042", 0 },   { "7", "007", 0 },  { "abc", "0", 0 },     { "12abc", "12", 0 },
        { "  +5", "5", 0 },   { "-3", "0", -1 },  { "9", "10", -1 },     { "100", "10", 1 },
        { "", "abc", 0 },     { "2", "19", -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + " vs " + c.second);
        const int result = CatItemSortByIDNumericallyLowToHigh::compareElements (Item (c.first), Item (c.second));
        EXPECT_EQ ((result > 0) - (result < 0), c.sign);
    }

    juce::Array<TCatItem> items { Item ("10"), Item ("9"), Item ("100") };
    CatItemSortByIDNumericallyLowToHigh order;
    items.sort (order);
    EXPECT_EQ (items[0].productID + "," + items[1].productID + "," + items[2].productID, "9,10,100");
}

//==============================================================================
TEST (CatalogItems, LookupOfAnAbsentProductChangesOnlyTheId)
{
    Catalog catalog;
    auto out = Item ("5", "kept");
    out.revisionNumber = 3;
    EXPECT_LT (catalog.GetItemByID ("77", out), 0);
    EXPECT_EQ (out.productID, "77");
    EXPECT_EQ (out.name, "kept");
    EXPECT_EQ (out.revisionNumber, 3);

    auto stored = Item ("10");
    catalog.UpdateItem (stored, false);
    for (auto* absent : { "9", "11", "1000", "abc" })
        EXPECT_EQ (catalog.GetItemByID (absent, out), -1) << absent;
}

TEST (CatalogItems, UpdateInsertsInNumericOrderAndReplacesTheSameNumber)
{
    Catalog catalog;
    for (auto* id : { "100", "9", "042", "10", "3", "1000", "55" })
    {
        auto item = Item (id, juce::String ("first ") + id);
        catalog.UpdateItem (item, false);
    }
    ASSERT_EQ (catalog.NumItems(), 7);

    // Every product is found at its place in numeric order, by any spelling of its number.
    const char* expectedOrder[] = { "3", "9", "10", "42", "55", "100", "1000" };
    for (int i = 0; i < 7; ++i)
    {
        TCatItem out;
        EXPECT_EQ (catalog.GetItemByID (juce::String ("00") + expectedOrder[i], out), i) << expectedOrder[i];
    }

    auto replacement = Item ("42", "second");
    replacement.revisionNumber = 9;
    replacement.keywords = { "a" };
    catalog.UpdateItem (replacement, false);
    EXPECT_EQ (replacement.name, "second") << "the caller's record is left as it was";
    EXPECT_EQ (catalog.NumItems(), 7);

    TCatItem out;
    ASSERT_EQ (catalog.GetItemByID ("0042", out), 3);
    EXPECT_EQ (out.productID, "42") << "the stored record replaces the asked spelling";
    EXPECT_EQ (out.name, "second");
    EXPECT_EQ (out.revisionNumber, 9);

    // The catalog hands out copies: changing one changes nothing held.
    out.name = "changed";
    TCatItem again;
    catalog.GetItemByID ("42", again);
    EXPECT_EQ (again.name, "second");
}

//==============================================================================
TEST_F (StoreCatalog, CacheFileKeepsEveryFieldAndTheOrder)
{
    Instance();
    const auto installed = home.getChildFile ("installed.bin");
    ASSERT_TRUE (installed.replaceWithText ("x"));
    const auto removed = home.getChildFile ("removed.bin");

    Catalog written;
    written.catalog_update_date = "2024-05-01";
    written.catalog_email = "user@example.com";

    auto owned = Item ("20", "Owned");
    owned.bOwnedByUser = true;
    owned.acquiredDate = juce::Time (1700000000000);
    owned.publishedDate = juce::Time (1600000000000);
    owned.ratings = 3.5f;
    owned.download_size = (juce::int64) 5 << 33;
    owned.relatedProducts = { "1", "", "3" };
    owned.filePath = installed.getFullPathName();
    owned.manufacturer = "Brisel";
    owned.category = "Synths";
    owned.revisionNumber = 12;

    auto unowned = Item ("3", "Unowned");
    unowned.acquiredDate = juce::Time (1700000000000);
    unowned.filePath = removed.getFullPathName();
    unowned.category = "Bundles";

    written.UpdateItem (owned, false);
    written.UpdateItem (unowned, false);
    ASSERT_TRUE (written.WriteCatalog());

    Catalog read;
    auto stale = Item ("999");
    read.UpdateItem (stale, false);
    read.ReadCatalog();

    EXPECT_EQ (read.catalog_update_date, "2024-05-01");
    EXPECT_EQ (read.catalog_email, "user@example.com");
    ASSERT_EQ (read.NumItems(), 2) << "reading replaces what was held";

    TCatItem out;
    ASSERT_EQ (read.GetItemByID ("3", out), 0);
    EXPECT_EQ (out.name, "Unowned");
    EXPECT_EQ (out.acquiredDate.toMilliseconds(), 0) << "an unowned product keeps no acquired date";
    EXPECT_TRUE (out.filePath.isEmpty()) << "a file removed since is no longer installed";
    EXPECT_TRUE (out.relatedProducts.isEmpty());

    ASSERT_EQ (read.GetItemByID ("20", out), 1);
    EXPECT_TRUE (out.bOwnedByUser);
    EXPECT_EQ (out.acquiredDate.toMilliseconds(), 1700000000000);
    EXPECT_EQ (out.publishedDate.toMilliseconds(), 1600000000000);
    EXPECT_EQ (out.ratings, 3.5f);
    EXPECT_EQ (out.download_size, (juce::int64) 5 << 33);
    EXPECT_EQ (out.relatedProducts, juce::StringArray ({ "1", "", "3" }));
    EXPECT_EQ (out.filePath, installed.getFullPathName());
    EXPECT_EQ (out.manufacturer, "Brisel");
    EXPECT_EQ (out.revisionNumber, 12);
}

TEST_F (StoreCatalog, ACacheInAnyOrderIsReadIntoIdOrderKeepingTheFileOrderOfEqualIds)
{
    Instance();
    // Descending ids, the case that once cost an insertion at the front for each item.
    constexpr int count = 20000;
    juce::ValueTree data ("data");
    auto add = [&data] (int id, const juce::String& name) {
        juce::ValueTree item ("i" + juce::String (data.getNumChildren()));
        item.setProperty ("productID", juce::String (id), nullptr);
        item.setProperty ("name", name, nullptr);
        data.appendChild (item, nullptr);
    };
    for (int id = count; id > 0; --id)
        add (id, id == 7 ? "first" : juce::String());
    add (7, "second");
    juce::ValueTree root ("catalog");
    root.appendChild (data, nullptr);

    const juce::File cache (Catalog::GetProductCatalogCacheFile (KXPrefs::get()->ShouldUseCommonMachineLevelArea()));
    ASSERT_TRUE (cache.getParentDirectory().createDirectory());
    {
        juce::FileOutputStream out (cache);
        out.truncate();
        root.writeToStream (out);
    }

    Catalog catalog;
    catalog.ReadCatalog();
    ASSERT_EQ (catalog.NumItems(), count + 1);
    ASSERT_TRUE (catalog.WriteCatalog());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (cache.loadFileAsData (bytes));
    const auto items = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).getChildWithName ("data");
    ASSERT_EQ (items.getNumChildren(), count + 1);
    juce::StringArray order;
    for (int i = 0; i < 9; ++i)
        order.add (items.getChild (i).getProperty ("productID").toString() + items.getChild (i).getProperty ("name").toString());
    EXPECT_EQ (order.joinIntoString (","), "1,2,3,4,5,6,7first,7second,8");
    EXPECT_EQ (items.getChild (count).getProperty ("productID").toString(), juce::String (count));
}

//==============================================================================
TEST_F (StoreCatalog, ModuleLoadCorrectsTheCatalogRevision)
{
    const juce::String line = "Build loaded was not the same as what was in the file. File was 7 and db was 3 this has been corrected.";
    struct Case { const char* name; int held; int buildNum; bool logged; int revisionAfter; };
    const Case cases[] = {
        { "revision differs", 3, 7, true, 7 },
        { "revision equal", 7, 7, false, 7 },
        { "no build number", 3, -1, false, 3 },
    };

    auto& container = *Instance().GetCore()->GetGuiManager()->GetContainer();
    auto& catalog = KXInternet::get()->mCatalog;
    const auto moduleId = KXPrefs::get()->mModuleProductID;
    ASSERT_TRUE (moduleId.isNotEmpty());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto record = Item (moduleId, "Module");
        record.revisionNumber = c.held;
        record.bOwnedByUser = true;
        catalog.UpdateItem (record, false);

        const auto file = WriteSigned ("package", juce::MemoryBlock ("code", 4), Bytes (SmallRezTree()), 2048,
                                       c.buildNum);
        log.Clear();
        ASSERT_TRUE (container.LoadCodeRezFile (file.getFullPathName()));

        EXPECT_EQ (log.Count (line), c.logged ? 1 : 0);
        EXPECT_EQ (log.IndexOfPrefix ("Build loaded was not the same"), c.logged ? log.IndexOf (line) : -1);
        const auto after = catalog.GetPluginModuleInfo();
        EXPECT_EQ (after.revisionNumber, c.revisionAfter);
        EXPECT_EQ (after.name, "Module") << "the rest of the record is kept";
        EXPECT_TRUE (after.bOwnedByUser);
    }
}
