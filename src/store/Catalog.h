#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "store/TCatItem.h"

/** The product catalog: the store's products and this product's folders. A member of the store client, with its
    own recursive lock. Paths are texts with "/" separators; folder paths end with "/". */
class Catalog : public juce::ActionBroadcaster
{
public:
    Catalog();
    ~Catalog() override;

    //==============================================================================
    /** The user-area "Cache" folder of the product, plus `subFolder` when given. Creates nothing. */
    static juce::String GetProductCacheFolder (const juce::String& subFolder);
    /** The product folder (user or machine-level area) plus `subFolder`. Creates nothing. */
    static juce::String GetLocalProductFolder (const juce::String& subFolder, bool useMachineLevelArea);
    /** The user-area "Settings" folder. */
    static juce::String GetSettingsFolder();
    /** The path of the catalog cache "Catalog.db". */
    static juce::String GetProductCatalogCacheFile (bool useMachineLevelArea);

    /** Fills the folder members for the area in use and creates the folders. */
    void PrepareFolders();

    /** The full path of the module data file, whether or not it exists; empty before the folders are set. */
    juce::String GetPluginFilePath() const;

    //==============================================================================
    /** Empties the catalog and fills it from the cache file; a missing or damaged file leaves it empty.
        Takes the catalog lock. */
    void ReadCatalog();
    /** Writes the whole catalog to the cache file (temporary file, then rename). Takes the catalog lock. */
    bool WriteCatalog();
    /** Empties the in-memory catalog. */
    void Clear();

    /** Puts a downloaded "plugindatafile_update" in place of the module data file; an empty update is deleted. */
    void ReadyUpdatedPluginForLoadingIfAvailable();

    /** Queues the product for download through the store client; an empty id is refused with a log line. */
    bool DownloadProduct (const juce::String& productId, bool);

    /** Product ids queued by DownloadProduct and not yet taken by the store client. */
    juce::StringArray GetQueuedDownloads() const;

    int NumItems() const;

    //==============================================================================
    /** Sets `out.productID` to `id`; when a product with the same id number is held, copies it into `out` and
        returns its index, else returns -1 and leaves the rest of `out` as it was. Takes the catalog lock. */
    int GetItemByID (juce::String id, TCatItem& out);
    /** Stores a copy of `item`: replaces the product with the same id number in place, or inserts it in id order.
        Writes no file; the flag has no effect. Takes the catalog lock. */
    void UpdateItem (TCatItem& item, bool);

    /** The record of this product's module data, looked up by the module product id of the preferences; a product
        that is not held gives a default record carrying only that id. */
    TCatItem GetPluginModuleInfo();
    /** The same for the bundle product. */
    TCatItem GetBundleInfo();

    //==============================================================================
    juce::CriticalSection mLock;

    juce::String productFolderName;
    juce::File pluginFolder;
    juce::File pluginFile;
    juce::File imagesFolder;
    juce::File soundsFolder;

    juce::String catalog_update_date;
    juce::String catalog_email;
    bool bWriteCatalogOnDestroy = false;
    bool bCatalogReceived = false;
    bool bUserProductsReceived = false;
    bool bStoreViewReceived = false;

private:
    /** Index of the product with the same id number as `id`, or -1. Caller holds the lock. */
    int FindIndex (const juce::String& id) const;
    /** Inserts `item` at its place in id order, after any product with an equal id number. Caller holds the lock. */
    void InsertSorted (const TCatItem& item);

    /** Every product, always in CatItemSortByIDNumericallyLowToHigh order. */
    juce::Array<TCatItem> items;
    /** Non-empty makers of the held products, once each, in first-seen order. */
    juce::StringArray manufacturerNames;
    /** Non-empty categories of held products other than "Bundles" and local products', once each, sorted. */
    juce::StringArray categories;
    juce::StringArray mQueuedDownloads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Catalog)
};
