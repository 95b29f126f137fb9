#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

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
    /** The items as read from the cache, one child per product. */
    juce::ValueTree mItems { "data" };
    juce::StringArray mQueuedDownloads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Catalog)
};
