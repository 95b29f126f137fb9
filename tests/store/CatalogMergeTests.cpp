/*
 * Feeds JSON pages to the catalog's merge and checks the products it then holds. Pages come in
 * three modes: store catalog, the user's library and price views. Ids seen in a sequence of pages
 * are collected until a page marked for validation closes it; only then do products leave the
 * catalog or lose their owner, and the collected ids are cleared. Table-driven tests run small
 * cases through one checking loop, and the later tests cover files deleted along with a product
 * and the limits of the JSON parser.
 */
#include "CatalogFixture.h"

#include "online/ServerJSON.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace
{
using Mode = Catalog::TCatalogUpdateMode;
constexpr auto C = Catalog::ModeCatalog;
constexpr auto U = Catalog::ModeUserProducts;
constexpr auto P = Catalog::ModeUserPriceView;

struct Step
{
    Mode mode;
    // Marks the last page of a sequence; a page without it only adds and updates.
    bool validate;
    const char* json;
};

class CatalogMerge : public CatalogHome
{
protected:
    void Merge (Mode mode, bool validate, const juce::String& json) { catalog->UpdateCatalog (Page (json), mode, validate); }

    /** Merges one product object as a page of its own kind and returns the held record. */
    TCatItem MergeOne (const juce::String& productJson, bool userProducts = false)
    {
        const auto id = catalog->UpdateOneItemCatalog (Page (productJson), userProducts, &catalog->seenUserProductIDs);
        return Get (*catalog, id);
    }
};
} // namespace

//==============================================================================
TEST_F (CatalogMerge, PagesMergedInOrderGiveTheExpectedCatalog)
{
    struct Case
    {
        const char* name;
        // All steps of a case go into one catalog, so the ids seen by earlier pages still count
        // when a later page validates.
        std::vector<Step> steps;
        // Products in list order, which here is ascending by number: 5 comes before 10, and the
        // local product 800 is last.
        const char* expected;
    };
    // In the first case the opening page brings 3, 4, 5 and 10, and the library page marks 5 as
    // owned. The next sequence names 3 on its first page and nothing on its validating one, so
    // only 3 was seen. Product 4 is dropped, while 5 stays as owned, 10 because it is being tested
    // and 800 because it is local. In the library case the second page names only 4, so 3 loses
    // its owner but stays.
    const Case cases[] = {
        { "a product that left the store goes; owned, local and tested ones stay",
          { { C, true, R"({"data":[{"id":"3","name":"Alpha"},{"id":"4","name":"Delta"},{"id":"5","name":"Eps"},
                                   {"id":"10","name":"Beta","status":"testing"}]})" },
            { U, true, R"({"data":[{"id":"5"}]})" },
            { C, false, R"({"data":[{"id":"3","name":"Alpha 2"}]})" },
            { C, true, R"({"data":[]})" } },
          "3:Alpha 2 5:Eps* 10:Beta 800:Local*" },
        { "validation waits for the last page of the sequence",
          { { C, true, R"({"data":[{"id":"3","name":"Alpha"},{"id":"4","name":"Delta"}]})" },
            { C, false, R"({"data":[{"id":"7","name":"Seven"}]})" } },
          "3:Alpha 4:Delta 7:Seven 800:Local*" },
        { "another account's library disowns but keeps the products",
          { { U, true, R"({"data":[{"id":"3","name":"Alpha"},{"id":"4","name":"Delta"}]})" },
            { U, true, R"({"data":[{"id":"4"}]})" } },
          "3:Alpha 4:Delta* 800:Local*" },
        { "ids are decimal digits; 0042 and 42 are one product",
          { { C, false, R"({"data":[{"id":"0042","name":"A"},{"id":42,"name":"B"},{"id":"abc","name":"C"},
                                   {"id":"","name":"D"},{"name":"E"},{"id":"12abc","name":"F"},{"id":"-5","name":"G"},
                                   {"id":"99999999999","name":"H"},{"id":7.5,"name":"I"},{"id":null},{"id":" 8"},
                                   {"id":[1]},"text",5,null,[]]})" } },
          "42:B 800:Local*" },
        { "a single product answer never validates",
          { { C, true, R"({"data":[{"id":"3","name":"Alpha"},{"id":"4","name":"Delta"}]})" },
            { C, true, R"({"data":{"id":"4","name":"Delta 2"}})" } },
          "3:Alpha 4:Delta 2 800:Local*" },
        { "pages without usable data change nothing",
          { { C, true, R"({"data":[{"id":"3","name":"Alpha"}]})" },
            { C, true, R"({"data":null})" },
            { C, true, R"({"data":"[]"})" },
            { C, true, R"({"timestamp":"x"})" },
            { U, true, R"([1,2])" },
            { P, true, R"({"data":5})" } },
          "3:Alpha 800:Local*" },
        { "price view pages change prices, never ownership or membership",
          { { C, true, R"({"data":[{"id":"3","name":"Alpha"}]})" },
            { P, true, R"({"data":[{"id":"3","current_price_in_cents":999},{"id":"9","name":"Nine"}]})" } },
          "3:Alpha 9:Nine 800:Local*" },
    };

    // In the id case, "0042" and the number 42 meet in one record, and the later name B wins.
    // Letters, signs, fractions, blanks, null and arrays are refused, as is 99999999999, which
    // does not fit in 32 bits.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        catalog = std::make_unique<Catalog>();
        catalog->PrepareFolders();
        auto local = Item ("800", "Local");
        // This product is in no page, so its place in each expected result shows that validation
        // spares local products.
        local.localProduct = true;
        local.bOwnedByUser = true;
        catalog->UpdateItem (local, false);

        for (const auto& step : c.steps)
            Merge (step.mode, step.validate, step.json);
        EXPECT_EQ (Summary (*catalog), c.expected);
    }
}

TEST_F (CatalogMerge, ValidationSetsItsFlagAndTheUpdateDate)
{
    // An empty catalog only notes that the sequence arrived.
    Merge (C, true, R"({"timestamp":"2024-01-01","data":[]})");
    // The catalog holds no product yet, so the timestamp of this page is not taken over.
    EXPECT_TRUE (catalog->bCatalogReceived);
    EXPECT_TRUE (catalog->catalog_update_date.isEmpty());

    Merge (U, false, R"({"data":[{"id":"3"}]})");
    EXPECT_FALSE (catalog->bUserProductsReceived);
    // This page does not validate, so its id waits here until the next page closes the sequence.
    EXPECT_EQ (catalog->seenUserProductIDs, juce::StringArray ({ "3" }));
    Merge (U, true, R"({"timestamp":"2024-02-02","data":[{"id":"3"}]})");
    EXPECT_TRUE (catalog->bUserProductsReceived);
    EXPECT_TRUE (catalog->seenUserProductIDs.isEmpty());
    EXPECT_TRUE (catalog->catalog_update_date.isEmpty()) << "the library has no say in the update date";

    Merge (P, true, R"({"timestamp":"2024-03-03 10:00:00","data":[{"id":"3"}]})");
    EXPECT_TRUE (catalog->bStoreViewReceived);
    EXPECT_EQ (catalog->catalog_update_date, "2024-03-03 10:00:00");

    Merge (C, true, R"({"data":[{"id":"3"}]})");
    EXPECT_EQ (catalog->catalog_update_date, "2024-03-03 10:00:00") << "a page without a timestamp keeps the date";
    // The validating page has used up the seen ids, so the next sequence starts empty.
    EXPECT_TRUE (catalog->seenCatalogIDs.isEmpty());
}

//==============================================================================
TEST_F (CatalogMerge, ProductKeysFillTheirMembers)
{
    const auto full = MergeOne (R"({"id":"7426","name":"Module","tag_line":"Short","description":"Long","type":"plugins",
        "download_size":123456789012,"published_at":"2020-05-04 10:20:30","categories":["Synths","Other"],
        "url":"https://example.com/p","current_build":12,"compatible_build":11,"api_level":8,"release_build":"1.2.3",
        "avg_rating":4.5,"status":"in_beta","download_url":"https://example.com/d",
        "settings":{"not_sold_individually":true,"help_url":"h1","keywords":"a,,b","hide_in_store":"true"},
        "help_url":"h2","purchase_date":"2021-01-02 03:04:05","icon_id":"i1","placeholder_id":"p1",
        "manufacturer_name":"Brisel","manufacturer_id":"17","sounds":["s1","","s2"],"products":["1","1","",2],
        "current_price_in_cents":0,"current_price":"19.99","price_in_dollars":"$19.99","base_price":"$29.99",
        "marketing_price":"$39.99","is_discounted":1,"is_on_sale":true,"sale_name":"Spring",
        "sale_end_date":"2020-05-04T10:20:30"})", true);

    EXPECT_EQ (full.name, "Module");
    EXPECT_EQ (full.shortDescription, "Short");
    EXPECT_EQ (full.description, "Long");
    EXPECT_EQ (full.download_size, 123456789012);
    // Months count from 0 in juce::Time, so 4 is May; the final false means the text is read as
    // UTC.
    EXPECT_EQ (full.publishedDate, juce::Time (2020, 4, 4, 10, 20, 30, 0, false));
    EXPECT_EQ (full.category, "Synths");
    EXPECT_EQ (full.serverCategory, "Synths");
    EXPECT_EQ (full.revisionNumberOnServer, 12);
    EXPECT_EQ (full.compatibleBuild, 11);
    EXPECT_EQ (full.apiLevel, 8);
    EXPECT_EQ (full.release_build, "1.2.3");
    EXPECT_EQ (full.ratings, 4.5f);
    EXPECT_TRUE (full.bIsInBeta && ! full.bIsUnderDevelopment && ! full.bNeedsApproval);
    EXPECT_EQ (full.downloadURL, "https://example.com/d");
    EXPECT_EQ (full.filePath, catalog->GetPluginFilePath()) << "the module product names the module data file";
    EXPECT_TRUE (full.not_sold_individually && full.bHideProduct);
    // The help address appears twice, as h1 in the settings and h2 beside them; the outer one
    // wins.
    EXPECT_EQ (full.help_url, "h2");
    // Keywords and sounds keep their empty entries, whereas the related products drop them along
    // with repeats: "1", "1", "", 2 becomes 1 and 2.
    EXPECT_EQ (full.keywords, juce::StringArray ({ "a", "", "b" }));
    EXPECT_EQ (full.acquiredDate, juce::Time (2021, 0, 2, 3, 4, 5, 0, false));
    EXPECT_EQ (full.imageID + full.placeholder_id, "i1p1");
    EXPECT_EQ (full.manufacturer, "Brisel");
    EXPECT_EQ (full.manufacturerID, 17);
    EXPECT_EQ (full.sounds, juce::StringArray ({ "s1", "", "s2" }));
    EXPECT_EQ (full.relatedProducts, juce::StringArray ({ "1", "2" }));
    // The cents are 0, so the price text is used. In floating point 19.99 times 100 can land just
    // below 1999, where cutting off the fraction would give 1998.
    EXPECT_EQ (full.priceInUSCents, 1999) << "prices round to the nearest cent";
    EXPECT_EQ (full.localizedDisplayPrice + full.basePrice + full.marketingPrice, "$19.99$29.99$39.99");
    EXPECT_TRUE (full.bIsUpgradeForUser && full.bIsOnSale);
    EXPECT_EQ (full.saleName, "Spring");
    // The date is read as UTC and then shifted by the present offset. At UTC+2 that is 7,200,000
    // ms, so 10:20:30 becomes 08:20:30 UTC, which is 10:20:30 on the local clock.
    const auto offsetMs = (juce::int64) juce::Time::getCurrentTime().getUTCOffsetSeconds() * 1000;
    EXPECT_EQ (full.saleEndDate.toMilliseconds(),
               juce::Time (2020, 4, 4, 10, 20, 30, 0, false).toMilliseconds() - offsetMs)
        << "the sale ends at local wall-clock time";
    EXPECT_TRUE (full.bOwnedByUser && full.isNewProduct);

    // A later object with only an id and a name changes the name; the sounds always follow the latest object.
    const auto partial = MergeOne (R"({"id":"07426","name":"Renamed","purchase_date":"2030-01-01"})", true);
    // The record takes over the id as last written, 07426, although it is matched by number to
    // 7426.
    EXPECT_EQ (partial.productID, "07426");
    EXPECT_EQ (partial.name, "Renamed");
    EXPECT_TRUE (partial.sounds.isEmpty());
    EXPECT_EQ (partial.acquiredDate, full.acquiredDate) << "an owned product keeps its acquired date";
    EXPECT_EQ (partial.keywords, full.keywords);
    EXPECT_EQ (partial.priceInUSCents, 1999);
    EXPECT_EQ (partial.serverCategory, "Synths");
    EXPECT_EQ (partial.filePath, catalog->GetPluginFilePath());

    // Only this plug-in's own module is the module data file.
    const auto other = MergeOne (R"({"id":"55","type":"plugins"})");
    EXPECT_TRUE (other.filePath.isEmpty());
}

TEST_F (CatalogMerge, RulesOfSingleKeys)
{
    struct Case
    {
        const char* json;
        std::function<bool (const TCatItem&)> holds;
    };
    // The price text is used when the cents are 0, and it has to start with a number: " 0.125" is
    // 12.5 cents and rounds up to 13, "12.99" gives 1299, but "$12.99" gives 0. Negative prices
    // become 0, and 1e300 is held at 2147483647, the largest int. A category key decides even when
    // it is null, so the categories list beside it is not used; with type bundles the category is
    // Bundles all the same.
    const Case cases[] = {
        { R"({"current_price_in_cents":-5})", [] (auto& i) { return i.priceInUSCents == 0; } },
        { R"({"current_price_in_cents":0,"current_price":"$0.00"})", [] (auto& i) { return i.priceInUSCents == 0; } },
        { R"({"current_price_in_cents":0,"current_price":"12.99"})", [] (auto& i) { return i.priceInUSCents == 1299; } },
        { R"({"current_price_in_cents":0,"current_price":" 0.125"})", [] (auto& i) { return i.priceInUSCents == 13; } },
        { R"({"current_price_in_cents":0,"current_price":"$12.99"})", [] (auto& i) { return i.priceInUSCents == 0; } },
        { R"({"current_price_in_cents":0,"current_price":"-3"})", [] (auto& i) { return i.priceInUSCents == 0; } },
        { R"({"current_price_in_cents":0,"current_price":"1e300"})", [] (auto& i) { return i.priceInUSCents == 2147483647; } },
        { R"({"current_price_in_cents":"250"})", [] (auto& i) { return i.priceInUSCents == 250; } },
        { R"({"status":"in_development"})", [] (auto& i) { return i.bIsUnderDevelopment && ! i.bIsInBeta && ! i.bNeedsApproval; } },
        { R"({"status":"testing"})", [] (auto& i) { return ! i.bIsUnderDevelopment && ! i.bIsInBeta && i.bNeedsApproval; } },
        { R"({"status":"released"})", [] (auto& i) { return ! i.bIsUnderDevelopment && ! i.bIsInBeta && ! i.bNeedsApproval; } },
        { R"({"category":null,"categories":["X"]})", [] (auto& i) { return i.category.isEmpty(); } },
        { R"({"category":null,"type":"bundles"})", [] (auto& i) { return i.category == "Bundles"; } },
        { R"({"categories":[]})", [] (auto& i) { return i.category.isEmpty(); } },
        { R"({"published_at":"2020-05-04 10:20:30"})",
          [] (auto& i) { return i.publishedDate == juce::Time (2020, 4, 4, 10, 20, 30, 0, false); } },
        { R"({"published_at":"not a date"})", [] (auto& i) { return i.publishedDate.toMilliseconds() == 0; } },
        { R"({"sale_end_date":"2020-05-04 10:20:30"})",
          [] (auto& i) {
              // Unlike published_at, this key is not read with a blank in place of the T. The date
              // is then 0 and only the shift remains, for example -7,200,000 ms at UTC+2.
              return i.saleEndDate.toMilliseconds() == -(juce::int64) juce::Time::getCurrentTime().getUTCOffsetSeconds() * 1000;
          } },
        { R"({"compatible_build":5})", [] (auto& i) { return i.compatibleBuild == 0; } }, // a catalog page: ignored
        { R"({"current_build":1e300,"download_size":"-99999999999999999999999","api_level":"12abc"})",
          [] (auto& i) {
              // Numbers beyond the range stop at its ends: 1e300 at the largest int, the long
              // negative size at minus the largest int64, one above the smallest. Of "12abc" the
              // leading digits count.
              return i.revisionNumberOnServer == 2147483647 && i.download_size == -std::numeric_limits<juce::int64>::max()
                     && i.apiLevel == 12;
          } },
        { R"({"avg_rating":1e308})", [] (auto& i) { return i.ratings == std::numeric_limits<float>::max(); } },
        { R"({"avg_rating":"abc"})", [] (auto& i) { return i.ratings == 0.0f; } },
        { R"({"avg_rating":{}})", [] (auto& i) { return i.ratings == 0.0f; } },
        { R"({"settings":"none","is_on_sale":[1]})", [] (auto& i) { return ! i.bIsOnSale && ! i.bHideProduct; } },
        { R"({"settings":{"keywords":""}})", [] (auto& i) { return i.keywords.isEmpty(); } },
        { R"({"products":[]})", [] (auto& i) { return i.relatedProducts.isEmpty(); } },
    };

    // Ids run from 101, a new one per case, so each case starts from a record no other has
    // touched.
    int id = 100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        auto json = juce::String (c.json).replaceFirstOccurrenceOf ("{", "{\"id\":\"" + juce::String (++id) + "\",");
        // Merged as catalog objects, not library ones, which is why compatible_build has no effect
        // in its case.
        EXPECT_TRUE (c.holds (MergeOne (json)));
    }
}

TEST_F (CatalogMerge, LibraryPagesMarkNewAndOwnedProducts)
{
    auto installed = Item ("3", "Installed", "presets");
    installed.bOwnedByUser = true;
    // Equal to the build offered first below, so that merge finds the product up to date.
    installed.revisionNumber = 4;
    installed.acquiredDate = juce::Time (1000);
    catalog->UpdateItem (installed, false);

    // Owned and current: not new; its acquired date stays.
    auto same = MergeOne (R"({"id":"3","compatible_build":4,"purchase_date":"2022-01-01"})", true);
    EXPECT_FALSE (same.isNewProduct);
    EXPECT_EQ (same.acquiredDate.toMilliseconds(), 1000);

    // No build offered: nothing counts as installed, and an owned product whose revision is not the offered one is
    // new again.
    auto none = MergeOne (R"({"id":"3","compatible_build":-1})", true);
    EXPECT_EQ (none.revisionNumber, 0);
    EXPECT_TRUE (none.isNewProduct);

    // No record of 9 exists yet, so the library object makes it owned and new and sets the
    // acquired date; without a time the date means midnight UTC.
    auto fresh = MergeOne (R"({"id":"9","compatible_build":2,"purchase_date":"2022-01-01"})", true);
    EXPECT_TRUE (fresh.bOwnedByUser && fresh.isNewProduct);
    EXPECT_EQ (fresh.acquiredDate, juce::Time (2022, 0, 1, 0, 0, 0, 0, false));
}

TEST_F (CatalogMerge, MakersAndCategoriesAreCollected)
{
    Merge (C, false, R"({"data":[{"id":"1","manufacturer_name":"Zeta","category":"Pads 10"},
        {"id":"2","manufacturer_name":"Alpha","category":"Pads 9"},{"id":"3","manufacturer_name":"Zeta","type":"bundles"},
        {"id":"4","category":"Bundles"},{"id":"5","category":""},{"id":"6","category":"bass"}]})");
    auto local = Item ("7", "Local");
    local.category = "Local things";
    local.localProduct = true;
    catalog->UpdateItem (local, false);
    ASSERT_TRUE (catalog->WriteCatalog());

    // The cache's reader collects the same lists as the merge.
    Catalog reread;
    reread.ReadCatalog();
    for (auto* c : { catalog.get(), &reread })
    {
        // Makers keep the order in which they were first met, without repeats: Zeta, then Alpha.
        EXPECT_EQ (c->manufacturerNames, juce::StringArray ({ "Zeta", "Alpha" }));
        // Categories sort without regard to case and by numeric value, so bass comes first and
        // Pads 9 before Pads 10. Bundles, empty names and the local product's category are left
        // out.
        EXPECT_EQ (c->categories, juce::StringArray ({ "bass", "Pads 9", "Pads 10" }));
    }
}

//==============================================================================
TEST_F (CatalogMerge, ValidationDeletesOnlyPlainFilesInsideTheProductFolders)
{
    const auto downloads = ProductFolder().getChildFile ("Cache").getChildFile ("Downloads");
    const auto outside = home.getChildFile ("outside");
    ASSERT_TRUE (outside.getChildFile ("dir").createDirectory().wasOk());
    auto write = [] (const juce::File& f) {
        EXPECT_TRUE (f.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (f.replaceWithText ("keep"));
        return f;
    };

    const auto inside = write (downloads.getChildFile ("21").getChildFile ("product.bin"));
    const auto outsideFile = write (outside.getChildFile ("keep.bin"));
    const auto linkTarget = write (outside.getChildFile ("target.bin"));
    const auto link = downloads.getChildFile ("22").getChildFile ("link.bin");
    ASSERT_TRUE (link.getParentDirectory().createDirectory().wasOk());
    // The link lies inside the downloads folder but its target does not, so following it would
    // delete a file outside.
    ASSERT_TRUE (linkTarget.createSymbolicLink (link, true));
    const auto linkedDirFile = write (outside.getChildFile ("dir").getChildFile ("file.bin"));
    // Here a folder on the way is the link: the path of product 23 looks as if it were inside, yet
    // leads out.
    ASSERT_TRUE (outside.getChildFile ("dir").createSymbolicLink (downloads.getChildFile ("23"), true));
    const auto dots = write (outside.getChildFile ("dots.bin"));
    const auto module = write (juce::File (catalog->GetPluginFilePath()));
    const auto folder = ProductFolder().getChildFile ("Factory Presets").getChildFile ("Pack");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    struct Case
    {
        const char* id;
        juce::String path;
    };
    // Only 21 may lose its file. The path of 25 starts in the product folder, but its first ..
    // cancels Cache and the other three climb out. 26 is the module data file, 27 a relative path
    // and 28 a folder, and each of these is left alone.
    const Case cases[] = {
        { "21", inside.getFullPathName() },
        { "22", link.getFullPathName() },
        { "23", downloads.getChildFile ("23").getFullPathName() + "/file.bin" },
        { "24", outsideFile.getFullPathName() },
        { "25", ProductFolder().getFullPathName() + "/Cache/../../../../outside/dots.bin" },
        { "26", module.getFullPathName() },
        { "27", "Cache/relative.bin" },
        { "28", folder.getFullPathName() },
    };
    for (const auto& c : cases)
    {
        auto item = Item (c.id, juce::String ("P") + c.id, "presets");
        item.filePath = c.path;
        catalog->UpdateItem (item, false);
    }

    log.Clear();
    // Names none of the products above, and none of them is owned, local or in testing, so
    // validation removes all eight.
    Merge (C, true, R"({"data":[{"id":"1","name":"Still sold"}]})");

    EXPECT_EQ (Summary (*catalog), "1:Still sold") << "every product that left the store is gone";
    EXPECT_FALSE (inside.exists());
    EXPECT_EQ (log.Count ("Catalog::UpdateCatalog -> Deleting file: " + inside.getFullPathName().quoted()), 1);
    EXPECT_EQ (log.IndexOf ("Catalog::UpdateCatalog Removing item from catalog :  \"P21\" product ID: \"21\"") >= 0, true);
    for (const auto& kept : { outsideFile, linkTarget, linkedDirFile, dots, module, folder })
        EXPECT_TRUE (kept.exists()) << kept.getFullPathName();
    // Asks about the link itself, because exists would look at its target.
    EXPECT_TRUE (link.isSymbolicLink()) << "a link is neither followed nor removed";
    const juce::String deleting ("Catalog::UpdateCatalog -> Deleting file: ");
    // Searches on from just behind the first deletion message; -1 means there is no second.
    EXPECT_EQ (log.IndexOfPrefix (deleting, log.IndexOfPrefix (deleting) + 1), -1) << "one file was deleted";
}

//==============================================================================
TEST (ServerAnswers, AreParsedBounded)
{
    auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };
    juce::String wide ("{");
    // The loop includes its limit, so the object has one member more than allowed.
    for (int i = 0; i <= ServerJSON::MAX_OBJECT_MEMBERS; ++i)
        wide << (i > 0 ? "," : "") << "\"k" << i << "\":1";
    wide << "}";
    juce::String big;
    big << "\"" << juce::String::repeatedString ("x", (int) ServerJSON::MAX_BYTES) << "\"";

    struct Case
    {
        const char* name;
        juce::String text;
        bool ok;
    };
    // A whole part of 18 digits passes and one of 19 does not. An exponent may have nine digits
    // after its leading zeros: 0000000000000999999999 passes, while 1000000000 with ten does not.
    // Brackets and digits inside a text are not counted, even behind an escaped quote.
    const Case cases[] = {
        { "a page", R"({"meta":{"current_page":1},"data":[{"id":"1"}]})", true },
        { "deepest allowed", nested (ServerJSON::MAX_DEPTH), true },
        { "too deep", nested (ServerJSON::MAX_DEPTH + 1), false },
        { "brackets inside texts", "{\"a\":\"" + nested (500) + "\\\"[\"}", true },
        { "too many members", wide, false },
        { "truncated", R"({"data":[{"id":"1")", false },
        { "not JSON", "<html>502</html>", false },
        { "too big", big, false },
        // JUCE's parser sums a number's whole part in 64 bits and its exponent in an int: 19 and 10 digits would
        // overflow them.
        { "longest whole number", R"({"n":-999999999999999999})", true },
        { "a whole number too long", R"({"n":3333333333333333333})", false },
        { "long fraction, zero-led exponent", R"({"n":1.33333333333333333333e-0000000000000999999999})", true },
        { "an exponent too long", R"({"n":0917E506003000000})", false },
        { "a signed exponent too long", R"({"n":[1.5e+1000000000]})", false },
        { "a signed number with spaces", R"({"n":[- 12, -3]})", true },
        { "a minus sign without a number", R"([[-b000000000000000000]])", false },
        { "digits inside a text", R"({"n":"33333333333333333333333e33333333333333"})", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts with a value, so the check for void proves that a failed parse clears it.
        juce::var result ("old");
        juce::String error;
        EXPECT_EQ (ServerJSON::Parse (c.text, result, error), c.ok) << error;
        if (! c.ok)
        {
            EXPECT_TRUE (result.isVoid());
            EXPECT_TRUE (error.isNotEmpty());
        }
    }

    // A body with a zero byte ends there as text, but its bytes after it stay in the string: after a last minus
    // sign the parser read on into them, summing digits past the end.
    juce::var result;
    juce::String error;
    // The literal is split because \0 followed by 44 would be read as one octal escape. The size
    // is given since a length search would stop at the zero: 4 bytes before the split and 20
    // digits make 24.
    EXPECT_FALSE (ServerJSON::Parse (juce::MemoryBlock ("[- \0" "44444444444444444444", 24).toString(), result, error));
    EXPECT_EQ (error, "a minus sign without a number");
}
