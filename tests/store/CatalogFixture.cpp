/*
 * Gives the catalog tests a home in which the preferences already describe the product, and
 * helpers that feed and inspect a catalog. Setup fills the preferences before it makes the
 * catalog, and teardown releases them in the opposite order. Pages take the detour through a file
 * and the server parser, so a test's JSON has to pass that parser's limits.
 */
#include "CatalogFixture.h"

#include "online/ServerJSON.h"
#include "prefs/KXPrefs.h"

void CatalogHome::SetUp()
{
    TempHome::SetUp();
    ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an earlier test left the preferences alive";
    KXPrefs::AddInstance();
    auto* prefs = KXPrefs::get();
    prefs->mProductFolderName = "Plinkett 72Q";
    prefs->mModuleProductID = MODULE_ID;
    prefs->mWinInstallerProductID = "7427";
    prefs->mMacInstallerProductID = "7428";
    prefs->mOtherSystemInstallerProductID = "7427";
    prefs->mBundleProductID = "7430";

    catalog = std::make_unique<Catalog>();
    catalog->PrepareFolders();
}

void CatalogHome::TearDown()
{
    catalog.reset();
    ReleaseStoreClientAndPrefs();
    TempHome::TearDown();
}

juce::var CatalogHome::Page (const juce::String& json)
{
    // The counter gives every page its own file within one test: page1.json, page2.json and so on.
    const auto file = home.getChildFile ("pages").getChildFile ("page" + juce::String (++pagesWritten) + ".json");
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (file.replaceWithText (json));

    juce::var page;
    juce::String error;
    EXPECT_TRUE (ServerJSON::Parse (file.loadFileAsString(), page, error)) << json << ": " << error;
    return page;
}

juce::String CatalogHome::Summary (Catalog& catalog)
{
    juce::Array<TCatItem> items;
    catalog.GetItems (items, nullptr);
    juce::StringArray parts;
    // An owned product 4 named Delta comes out as 4:Delta*.
    for (const auto& item : items)
        parts.add (item.productID + ":" + item.name + (item.bOwnedByUser ? "*" : ""));
    return parts.joinIntoString (" ");
}

TCatItem CatalogHome::Get (Catalog& catalog, const juce::String& id)
{
    TCatItem item;
    catalog.GetItemByID (id, item);
    return item;
}

TCatItem CatalogHome::Item (const juce::String& id, const juce::String& name, const juce::String& type)
{
    TCatItem item;
    item.productID = id;
    item.name = name;
    item.productType = type;
    return item;
}
