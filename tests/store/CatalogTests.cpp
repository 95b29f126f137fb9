/*
 * Checks the catalog as a store of product records: how ids compare, how records are inserted,
 * looked up and filtered, and how they survive in the cache file. Records go in through
 * UpdateItem() and come back as copies through GetItemByID() or GetItems(), or pass through the
 * file with WriteCatalog() and ReadCatalog(). The simple tests use a Catalog of their own, while
 * others work on a test home with real folders. The StoreCatalog tests run a whole plugin
 * instance, whose store client holds the catalog and writes it when the last instance goes. Such
 * an instance must be gone before the fixture is torn down.
 */
#include "CatalogFixture.h"
#include "PackageFixture.h"

#include "core/base/FileLayer.h"
#include "core/base/MessageConstants.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "online/KXInternet.h"
#include "online/ServerJSON.h"
#include "online/TCatItem.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

// JUCE's factory function for the plugin. It returns a new processor that the caller owns, which
// is why the fixture puts it straight into a unique_ptr.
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
        // The instance goes first, because the check below expects the preferences to have gone
        // with it.
        instance.reset();
        ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
        PackageFixture::TearDown();
    }

    KxpluginAudioProcessor& Instance()
    {
        // Created at the first call and reused after that. Once a test resets `instance`, the next
        // call builds a new one, which is how a restart is played.
        if (instance == nullptr)
        {
            instance.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
            // Drops the lines logged during start-up, so a test counts just what it causes itself.
            log.Clear();
        }
        return *instance;
    }

    std::unique_ptr<KxpluginAudioProcessor> instance;
};

/** A cache file's bytes with `count` products, each a tree with an id and a name. */
juce::MemoryBlock ManyProductsCache (int count)
{
    // The layout is the one the catalog reads: a "catalog" root with a "data" child that holds one
    // child per product.
    juce::ValueTree data ("data");
    for (int i = 0; i < count; ++i)
        data.appendChild (juce::ValueTree ("i" + juce::String (i), { { "productID", juce::String (i) }, { "name", "p" } }),
                          nullptr);
    juce::ValueTree root ("catalog");
    root.appendChild (data, nullptr);
    juce::MemoryBlock bytes;
    // False makes the stream start at the beginning of the block instead of appending to it.
    juce::MemoryOutputStream out (bytes, false);
    root.writeToStream (out);
    // The stream may grow the block beyond what has been written. Flushing cuts it back to the
    // written size before it is returned.
    out.flush();
    return bytes;
}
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
    // The copy now lists three products. If the two records shared their list, the source would
    // show three as well.
    copy.relatedProducts.add ("4");
    EXPECT_EQ (source.relatedProducts, juce::StringArray ({ "2", "3" }));
}

TEST (CatItem, IdsCompareByTheirNumber)
{
    struct Case { const char* first; const char* second; int sign; };
    // Leading spaces and zeros do not count, reading stops at the first character that is no
    // digit, and text without a leading number is worth 0, so "" equals "abc". "2" comes before
    // "19", where a comparison as text would say the opposite.
    const Case cases[] = {
        { "42", "042", 0 },   { "7", "007", 0 },  { "abc", "0", 0 },     { "12abc", "12", 0 },
        { "  +5", "5", 0 },   { "-3", "0", -1 },  { "9", "10", -1 },     { "100", "10", 1 },
        { "", "abc", 0 },     { "2", "19", -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + " vs " + c.second);
        const int result = CatItemSortByIDNumericallyLowToHigh::compareElements (Item (c.first), Item (c.second));
        // The comparator promises a sign and no particular size, so a result of -7 becomes 0 - 1 =
        // -1 before it is compared.
        EXPECT_EQ ((result > 0) - (result < 0), c.sign);
    }

    // Sorted as text these would come out as 10, 100, 9.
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
    // A miss is reported by the negative index alone. The record passed in gets the asked id but
    // keeps its other fields, so a caller that ignores the index could take old values for those
    // of product 77.
    EXPECT_LT (catalog.GetItemByID ("77", out), 0);
    EXPECT_EQ (out.productID, "77");
    EXPECT_EQ (out.name, "kept");
    EXPECT_EQ (out.revisionNumber, 3);

    auto stored = Item ("10");
    catalog.UpdateItem (stored, false);
    // These lie just below, just above and far above the one product held, and "abc" counts as 0.
    // The search must not settle for the nearest entry.
    for (auto* absent : { "9", "11", "1000", "abc" })
        EXPECT_EQ (catalog.GetItemByID (absent, out), -1) << absent;
}

TEST (CatalogItems, UpdateInsertsInNumericOrderAndReplacesTheSameNumber)
{
    Catalog catalog;
    // The order is mixed and includes ids that sort differently as text, such as "100" and "9".
    // "042" is stored with its leading zero, to be replaced by "42" further down.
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
        // The index returned is the position in numeric order: "0042" finds the product stored as
        // "042" at index 3.
        EXPECT_EQ (catalog.GetItemByID (juce::String ("00") + expectedOrder[i], out), i) << expectedOrder[i];
    }

    // 42 and 042 are the same number, so this takes the place of the stored record and the count
    // stays at 7.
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

TEST (CatalogItems, FiltersSelectProducts)
{
    const auto existing = juce::File::createTempFile ("installed");
    // createTempFile() just picks an unused name, so the file exists only once something is
    // written to it.
    ASSERT_TRUE (existing.replaceWithText ("x"));
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    Catalog catalog;
    // The names are decoded from UTF-8, which product 6 needs. `set` fills in the remaining fields
    // before the record is stored, so each product names just what differs from the defaults.
    auto add = [&catalog] (const char* id, const char* name, const std::function<void (TCatItem&)>& set) {
        auto item = Item (id, juce::CharPointer_UTF8 (name));
        set (item);
        catalog.UpdateItem (item, false);
    };
    add ("1", "apple", [] (TCatItem& i) {
        i.bOwnedByUser = true;
        i.priceInUSCents = 500;
        i.ratings = 4.0f;
        i.manufacturer = "Brisel";
        i.productType = "presets";
        i.category = "Pads";
        i.bIsOnSale = true;
        i.acquiredDate = juce::Time (2000);
    });
    add ("2", "Mango", [&existing] (TCatItem& i) {
        i.productType = "plugins";
        i.category = "pads";
        i.bHideProduct = true;
        i.localProduct = true;
        i.filePath = existing.getFullPathName();
    });
    // Its path is an existing folder, while that of product 4 leads nowhere. The "installed file"
    // case accepts neither, since it wants an existing file.
    add ("3", "Nova", [&folder] (TCatItem& i) {
        i.bOwnedByUser = true;
        i.priceInUSCents = 1500;
        i.ratings = 3.0f;
        i.bIsInBeta = true;
        i.bNeedsApproval = true;
        i.not_sold_individually = true;
        i.filePath = folder.getFullPathName();
    });
    add ("4", "", [] (TCatItem& i) {
        i.bIsUnderDevelopment = true;
        i.filePath = "/nowhere/at/all";
    });
    add ("5", "zebra", [] (TCatItem&) {});
    add ("6", "\xc5\x81\xc3\xb3" "d" "\xc5\xba", [] (TCatItem&) {}); // its letter's low byte is 'A'

    struct Case
    {
        const char* name;
        std::function<void (TCatItemFilter&)> set;
        const char* expected;
    };
    // Lower bounds are included and upper bounds are not. "Nova" fails A to N, the price of 1500
    // fails a limit of 1500, and a rating of 4 passes 4 to 5 where the default rating of 5 does
    // not. "apple" passes A to N in lower case. Without a test set, matching all tests accepts
    // each product, whereas matching any accepts none, because nothing has been passed.
    const Case cases[] = {
        { "no test", [] (auto&) {}, "1,2,3,4,5,6" },
        { "any of no test", [] (auto& f) { f.bMatchAny = true; }, "" },
        { "owned", [] (auto& f) { f.bCheckOwnedByUser = f.bOwnedByUser = true; }, "1,3" },
        { "not owned", [] (auto& f) { f.bCheckOwnedByUser = true; }, "2,4,5,6" },
        { "letters A to N", [] (auto& f) { f.bCheckFirstLetter = true; f.firstLetterFrom = 'A'; f.firstLetterTo = 'N'; }, "1,2,6" },
        { "installed file", [] (auto& f) { f.bCheckFileExists = true; }, "2" },
        { "price below 1500", [] (auto& f) { f.bCheckPrice = true; f.maxPriceInUSCents = 1500; }, "1,2,4,5,6" },
        { "ratings 4 to 5", [] (auto& f) { f.bCheckRatings = true; f.minRatings = 4.0f; f.maxRatings = 5.0f; }, "1" },
        { "category ignores case", [] (auto& f) { f.bCheckCategory = true; f.category = "PADS"; }, "1,2" },
        { "maker is exact", [] (auto& f) { f.manufacturer = "brisel"; }, "" },
        { "type", [] (auto& f) { f.productType = "plugins"; }, "2" },
        { "owned or a module", [] (auto& f) { f.bMatchAny = f.bCheckOwnedByUser = f.bOwnedByUser = true; f.productType = "plugins"; }, "1,2,3" },
        { "owned and on sale", [] (auto& f) { f.bCheckOwnedByUser = f.bOwnedByUser = f.bCheckOnSale = f.bIsOnSale = true; }, "1" },
        { "acquired since", [] (auto& f) { f.bCheckAcquiredDate = true; f.acquiredSince = juce::Time (2000); }, "1" },
        { "hidden and local", [] (auto& f) { f.bCheckHideProduct = f.bHideProduct = f.bCheckLocalProduct = f.localProduct = true; }, "2" },
        { "beta, tested, bundle only", [] (auto& f) {
              // Three tests are switched on together without bMatchAny, so a product has to pass
              // them all.
              f.bCheckInBeta = f.bIsInBeta = f.bCheckNeedsApproval = f.bNeedsApproval = true;
              f.bCheckNotSoldIndividually = f.not_sold_individually = true; }, "3" },
        { "in development", [] (auto& f) { f.bCheckUnderDevelopment = f.bIsUnderDevelopment = true; }, "4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TCatItemFilter filter;
        c.set (filter);
        // The list starts with a product that is not in the catalog. No expected result contains
        // 77, so GetItems() has to replace the contents and not append to them.
        juce::Array<TCatItem> out { Item ("77") };
        const int count = catalog.GetItems (out, &filter);
        juce::StringArray ids;
        for (const auto& item : out)
            ids.add (item.productID);
        EXPECT_EQ (ids.joinIntoString (","), c.expected);
        EXPECT_EQ (count, out.size());
    }
    existing.deleteFile();
}

TEST (CatalogItems, ClearingATypeKeepsTheOthersInOrder)
{
    Catalog catalog;
    for (auto* id : { "4", "1", "3", "2", "5" })
    {
        auto item = Item (id);
        // Products 2 and 5 are presets and the other three plugins. No product is of type
        // "software", so the first round below removes nothing.
        item.productType = juce::String (id) == "2" || juce::String (id) == "5" ? "presets" : "plugins";
        catalog.UpdateItem (item, false);
    }
    for (auto* type : { "software", "plugins" })
    {
        // Set again in each round, since clearing empties the date even when no product was of the
        // type.
        catalog.catalog_update_date = "2024-01-01";
        catalog.ClearProductsOfType (type);
        EXPECT_TRUE (catalog.catalog_update_date.isEmpty()) << type;
    }
    juce::Array<TCatItem> left;
    ASSERT_EQ (catalog.GetItems (left, nullptr), 2);
    EXPECT_EQ (left[0].productID + left[1].productID, "25");
}

//==============================================================================
class CatalogFolders : public CatalogHome
{
};

TEST_F (CatalogFolders, WellKnownProductsAreLookedUpByTheirIds)
{
    auto installer = Item ("7427", "Installer");
    // Stored with a leading zero, so finding the bundle shows that the lookup goes by number and
    // not by spelling.
    auto bundle = Item ("07430", "Bundle");
    catalog->UpdateItem (installer, false);
    catalog->UpdateItem (bundle, false);

    EXPECT_EQ (catalog->GetInstallerItem().name, "Installer");
    EXPECT_EQ (catalog->GetBundleInfo().name, "Bundle");
    // The module was not added, so the record returned carries its id and otherwise default
    // values.
    const auto module = catalog->GetPluginModuleInfo();
    EXPECT_EQ (module.productID, MODULE_ID);
    EXPECT_TRUE (module.name.isEmpty() && module.filePath.isEmpty());
    EXPECT_FALSE (module.bOwnedByUser);
}

TEST_F (CatalogFolders, ClearingTheCacheKeepsTheCatalogAndWhatLiesOutside)
{
    const auto cache = ProductFolder().getChildFile ("Cache");
    const auto outside = home.getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory().wasOk());
    ASSERT_TRUE (outside.getChildFile ("keep.txt").replaceWithText ("keep"));
    // Called on the target: "linked" inside the cache becomes a link to the outside folder.
    // Deleting through it would take keep.txt along.
    ASSERT_TRUE (outside.createSymbolicLink (cache.getChildFile ("linked"), true));
    ASSERT_TRUE (cache.getChildFile ("Images").getChildFile ("1.png").replaceWithText ("png"));
    ASSERT_TRUE (cache.getChildFile ("Downloads").getChildFile ("5").createDirectory().wasOk());
    ASSERT_TRUE (cache.getChildFile ("Downloads").getChildFile ("5").getChildFile ("5-1.unfinished").replaceWithText ("x"));

    auto item = Item ("5", "Kept");
    catalog->UpdateItem (item, false);
    catalog->catalog_update_date = "2024-01-01";
    // Cleared after the setup, so the line of DeleteCache() can be expected at index 0.
    log.Clear();
    catalog->DeleteCache();

    EXPECT_EQ (log.IndexOf ("Catalog::DeleteCache()"), 0);
    EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile()) << "a link in the cache is not followed";
    // The Downloads folder disappears altogether, whereas the folders for images and sounds must
    // exist again afterwards, emptied.
    EXPECT_FALSE (cache.getChildFile ("Downloads").exists());
    EXPECT_FALSE (cache.getChildFile ("Images").getChildFile ("1.png").exists());
    EXPECT_TRUE (catalog->imagesFolder.isDirectory() && catalog->soundsFolder.isDirectory());
    // The date is emptied although the products stay in the catalog.
    EXPECT_TRUE (catalog->catalog_update_date.isEmpty());
    EXPECT_EQ (catalog->NumItems(), 1);

    // A second catalog reads the file, because the one in memory would look right even if the
    // cache had been deleted and not written again.
    Catalog reread;
    reread.ReadCatalog();
    EXPECT_EQ (Summary (reread), "5:Kept") << "the catalog is written back";
}

TEST_F (CatalogFolders, ADamagedCacheGivesAnEmptyCatalogAndALogLine)
{
    auto item = Item ("5", "Kept");
    catalog->UpdateItem (item, false);
    // A valid file is written first, so that the case cut in half starts from real bytes and fails
    // on its length alone.
    ASSERT_TRUE (catalog->WriteCatalog());
    const juce::File file (Catalog::GetProductCatalogCacheFile (false));
    juce::MemoryBlock good;
    ASSERT_TRUE (file.loadFileAsData (good));

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "empty", {} },
        { "not a tree", juce::MemoryBlock ("garbage text", 12) },
        { "cut in half", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "more products than a catalog has", ManyProductsCache (60000) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An empty block would delete the file rather than leave it empty.
        ASSERT_TRUE (c.bytes.isEmpty() ? file.deleteFile() && file.create().wasOk()
                                       : file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        ASSERT_TRUE (file.existsAsFile());
        Catalog read;
        // The catalog holds a product before it reads, so a count of 0 shows that a damaged file
        // empties it and does not leave the old contents in place.
        read.UpdateItem (item, false);
        log.Clear();
        read.ReadCatalog();
        EXPECT_EQ (read.NumItems(), 0);
        // The damage is the third line logged, after the two that come with each read, and the
        // closing line has to follow even so.
        EXPECT_EQ (log.IndexOfPrefix ("Catalog::ReadCatalog() - damaged cache file"), 2);
        EXPECT_GE (log.IndexOf ("Catalog::ReadCatalog() - Exit "), 0);
    }

    // A missing file is no damage: nothing beyond the usual lines.
    ASSERT_TRUE (file.deleteFile());
    log.Clear();
    catalog->ReadCatalog();
    EXPECT_EQ (log.IndexOfPrefix ("Catalog::ReadCatalog() - damaged"), -1);
}

// The cache holds the local install records too: one that cannot be read for a start (its mode, its folder's) is
// kept as it is, never taken for damaged and never written over at the quit; readable again, it is all there.
TEST_F (CatalogFolders, AnUnreadableCacheIsKeptAndNotWrittenOver)
{
    // Acting as another user takes root's rights, and root itself would not be stopped by the file
    // modes set below.
    if (! OtherUser::RunsAsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    auto kept = Item ("5", "Kept");
    catalog->UpdateItem (kept, false);
    ASSERT_TRUE (catalog->WriteCatalog());
    const juce::File file (Catalog::GetProductCatalogCacheFile (false));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // Two ways to be unreadable: the file loses all its permissions, or its folder gets 0600,
    // which lacks the search permission needed to reach a file inside it.
    const juce::File places[] = { file, file.getParentDirectory() };
    for (const auto& place : places)
    {
        SCOPED_TRACE (place.getFileName());
        ASSERT_TRUE (OtherUser::GiveHome (home));
        ASSERT_EQ (::chmod (place.getFullPathName().toRawUTF8(), place == file ? 0 : 0600), 0);
        {
            // Acts as the other user until the end of this block. The modes are put back and the
            // bytes compared afterwards, with root's rights again.
            OtherUser user;
            ASSERT_TRUE (user.IsActing());
            Catalog start;
            log.Clear();
            start.ReadCatalog();
            EXPECT_EQ (start.NumItems(), 0);
            EXPECT_EQ (log.IndexOfPrefix ("Catalog::ReadCatalog() - damaged"), -1) << log.Lines().joinIntoString ("\n");
            EXPECT_GE (log.IndexOfPrefix ("Catalog::ReadCatalog() - cannot read the cache file"), 0);
            // The quit writes the catalog it holds: refused.
            auto added = Item ("6", "New");
            // The catalog holds a record worth writing at this point, so the refusal comes from
            // the failed read and not from having nothing to save.
            start.UpdateItem (added, false);
            EXPECT_FALSE (start.WriteCatalog());
        }
        // The mode is restored before the file is compared, and before the next round takes its
        // turn with the other place.
        ASSERT_EQ (::chmod (place.getFullPathName().toRawUTF8(), place == file ? 0644 : 0755), 0);
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before);
        FileLayer::Forget (file);
    }

    // With both modes restored, a new catalog reads the one record that was there from the
    // beginning.
    Catalog again;
    again.ReadCatalog();
    EXPECT_EQ (again.NumItems(), 1);
}

//==============================================================================
TEST_F (StoreCatalog, CacheFileKeepsEveryFieldAndTheOrder)
{
    Instance();
    const auto installed = home.getChildFile ("installed.bin");
    ASSERT_TRUE (installed.replaceWithText ("x"));
    // This file is never created, so the path stored for the unowned product points at nothing
    // when the cache is read.
    const auto removed = home.getChildFile ("removed.bin");

    Catalog written;
    written.catalog_update_date = "2024-05-01";
    written.catalog_email = "user@example.com";

    auto owned = Item ("20", "Owned");
    owned.bOwnedByUser = true;
    owned.acquiredDate = juce::Time (1700000000000);
    owned.publishedDate = juce::Time (1600000000000);
    owned.ratings = 3.5f;
    // 5 << 33 is 42949672960, more than 32 bits hold, so a size shortened on its way through the
    // file would not match.
    owned.download_size = (juce::int64) 5 << 33;
    // The empty entry in the middle must come back as well, since dropping it would move "3" up
    // one place.
    owned.relatedProducts = { "1", "", "3" };
    owned.filePath = installed.getFullPathName();
    owned.manufacturer = "Brisel";
    owned.category = "Synths";
    owned.revisionNumber = 12;

    auto unowned = Item ("3", "Unowned");
    // The same date as the owned product has. Reading keeps it there and sets it to 0 here, so
    // ownership makes the difference.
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
    // Product 3 was added after 20 but comes first, because the order follows the id.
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
    // The tree is built by hand, since a catalog filled through UpdateItem() would already be in
    // order and would hold one record per id.
    juce::ValueTree data ("data");
    auto add = [&data] (int id, const juce::String& name) {
        juce::ValueTree item ("i" + juce::String (data.getNumChildren()));
        item.setProperty ("productID", juce::String (id), nullptr);
        item.setProperty ("name", name, nullptr);
        data.appendChild (item, nullptr);
    };
    // The file runs from 20000 down to 1 and then has a second product 7 at its end, which makes
    // 20001 records.
    for (int id = count; id > 0; --id)
        add (id, id == 7 ? "first" : juce::String());
    add (7, "second");
    juce::ValueTree root ("catalog");
    root.appendChild (data, nullptr);

    const juce::File cache (Catalog::GetProductCatalogCacheFile (KXPrefs::get()->ShouldUseCommonMachineLevelArea()));
    ASSERT_TRUE (cache.getParentDirectory().createDirectory());
    {
        // The stream has a block of its own, so it is closed and its buffer written out before the
        // catalog reads the file.
        juce::FileOutputStream out (cache);
        // JUCE opens an existing file with the position at its end. Without truncating, the tree
        // would be added behind the old contents.
        out.truncate();
        root.writeToStream (out);
    }

    Catalog catalog;
    catalog.ReadCatalog();
    ASSERT_EQ (catalog.NumItems(), count + 1);
    // Written back so that the order held in memory can be read from the file, including both
    // records of id 7, which a lookup by id could not tell apart.
    ASSERT_TRUE (catalog.WriteCatalog());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (cache.loadFileAsData (bytes));
    const auto items = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).getChildWithName ("data");
    ASSERT_EQ (items.getNumChildren(), count + 1);
    juce::StringArray order;
    for (int i = 0; i < 9; ++i)
        order.add (items.getChild (i).getProperty ("productID").toString() + items.getChild (i).getProperty ("name").toString());
    // Nine records reach just up to id 8, because 7 is there twice, and "first" stands before
    // "second" as it did in the file.
    EXPECT_EQ (order.joinIntoString (","), "1,2,3,4,5,6,7first,7second,8");
    EXPECT_EQ (items.getChild (count).getProperty ("productID").toString(), juce::String (count));
}

//==============================================================================
TEST_F (StoreCatalog, ModuleLoadCorrectsTheCatalogRevision)
{
    // The numbers belong to the first case below, a file with build 7 against a held revision of
    // 3. It is the one case that expects the line.
    const juce::String line = "Build loaded was not the same as what was in the file. File was 7 and db was 3 this has been corrected.";
    // A build number of -1 stands for a file without one. Then there is nothing to compare, and
    // the revision held stays at 3.
    struct Case { const char* name; int held; int buildNum; bool logged; int revisionAfter; };
    const Case cases[] = {
        { "revision differs", 3, 7, true, 7 },
        { "revision equal", 7, 7, false, 7 },
        { "no build number", 3, -1, false, 3 },
    };

    auto& container = *Instance().GetCore()->GetGuiManager()->GetContainer();
    // A reference into the store client, so it is good only while the instance created above
    // lives.
    auto& catalog = KXInternet::get()->mCatalog;
    const auto moduleId = KXPrefs::get()->mModuleProductID;
    ASSERT_TRUE (moduleId.isNotEmpty());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto record = Item (moduleId, "Module");
        record.revisionNumber = c.held;
        record.bOwnedByUser = true;
        // Each round stores the record again under the same id, which undoes the correction made
        // by the round before.
        catalog.UpdateItem (record, false);

        const auto file = WriteSigned ("package", juce::MemoryBlock ("code", 4), Bytes (SmallRezTree()), 2048,
                                       c.buildNum);
        log.Clear();
        ASSERT_TRUE (container.LoadCodeRezFile (file.getFullPathName()));

        EXPECT_EQ (log.Count (line), c.logged ? 1 : 0);
        // Also rules out a line with other numbers: the first line that begins this way has to be
        // the expected one, and there must be none when nothing is to be logged.
        EXPECT_EQ (log.IndexOfPrefix ("Build loaded was not the same"), c.logged ? log.IndexOf (line) : -1);
        const auto after = catalog.GetPluginModuleInfo();
        EXPECT_EQ (after.revisionNumber, c.revisionAfter);
        EXPECT_EQ (after.name, "Module") << "the rest of the record is kept";
        EXPECT_TRUE (after.bOwnedByUser);
    }
}

//==============================================================================
TEST_F (StoreCatalog, AMergedCatalogSurvivesARestartByteForByte)
{
    Instance();
    // The JSON takes the path of a real answer, through the parser and then UpdateCatalog() with
    // validation switched on.
    auto merge = [this] (Catalog::TCatalogUpdateMode mode, const char* json) {
        const auto file = home.getChildFile ("page.json");
        ASSERT_TRUE (file.replaceWithText (json));
        juce::var page;
        juce::String error;
        ASSERT_TRUE (ServerJSON::Parse (file.loadFileAsString(), page, error)) << error;
        KXInternet::get()->mCatalog.UpdateCatalog (page, mode, true);
    };
    merge (Catalog::ModeCatalog, R"({"timestamp":"2024-05-06 07:08:09","data":[
        {"id":"12","name":"Pack","type":"presets","published_at":"2020-05-04 10:20:30","sale_end_date":"2021-01-01T12:00:00",
         "products":["3","4"],"settings":{"keywords":"x,,y","hide_in_store":true},
         "avg_rating":3.3,"current_price":"19.99","download_size":9876543210,"status":"in_beta","categories":["Keys"]},
        {"id":"3","name":"Bundle","type":"bundles","manufacturer_name":"Brisel"}]})");
    // The library's page names product 12 alone. It adds ownership, build, date and sounds to the
    // record, and product 3 must stay although this page lacks it and validation is on.
    merge (Catalog::ModeUserProducts,
           R"({"data":[{"id":"12","compatible_build":4,"purchase_date":"2022-02-02 02:02:02","sounds":["a","","b"]}]})");

    // The path is taken while the instance is still there, as the file is read after it has gone.
    const juce::File cacheFile (Catalog::GetProductCatalogCacheFile (false));
    instance.reset(); // the last instance writes the catalog
    juce::MemoryBlock first;
    ASSERT_TRUE (cacheFile.loadFileAsData (first));

    // The second instance starts with nothing but the file, so whatever is checked below has been
    // through the cache.
    Instance();
    auto& catalog = KXInternet::get()->mCatalog;
    EXPECT_EQ (catalog.catalog_update_date, "2024-05-06 07:08:09");
    TCatItem pack;
    ASSERT_GE (catalog.GetItemByID ("12", pack), 0);
    // Empty entries keep their place in lists sent as arrays and in keywords split from text:
    // "x,,y" gives three entries.
    EXPECT_EQ (pack.sounds, juce::StringArray ({ "a", "", "b" }));
    EXPECT_EQ (pack.keywords, juce::StringArray ({ "x", "", "y" }));
    EXPECT_EQ (pack.relatedProducts, juce::StringArray ({ "3", "4" }));
    // The price arrives as the text "19.99" and is kept in whole cents.
    EXPECT_EQ (pack.priceInUSCents, 1999);
    EXPECT_EQ (pack.ratings, 3.3f);
    EXPECT_EQ (pack.download_size, 9876543210);
    // JUCE counts months from 0, so 4 is May, and the last argument set to false reads the time as
    // UTC and not as local time.
    EXPECT_EQ (pack.publishedDate, juce::Time (2020, 4, 4, 10, 20, 30, 0, false));
    EXPECT_EQ (pack.acquiredDate, juce::Time (2022, 1, 2, 2, 2, 2, 0, false));
    EXPECT_TRUE (pack.bOwnedByUser && pack.isNewProduct && pack.bIsInBeta && pack.bHideProduct);
    EXPECT_EQ (pack.compatibleBuild, 4);
    EXPECT_EQ (pack.category, "Keys");
    EXPECT_EQ (catalog.GetBundleInfo().productID, KXPrefs::get()->mBundleProductID);
    TCatItem bundle;
    ASSERT_GE (catalog.GetItemByID ("3", bundle), 0);
    // The page gives product 3 a type of "bundles" and no category, yet it ends up in the category
    // "Bundles".
    EXPECT_EQ (bundle.category, "Bundles");

    // Nothing was changed since the restart, so the second write must give the same bytes. A field
    // lost, altered or reordered while reading would show up here.
    instance.reset();
    juce::MemoryBlock second;
    ASSERT_TRUE (cacheFile.loadFileAsData (second));
    EXPECT_EQ (first, second);
}
