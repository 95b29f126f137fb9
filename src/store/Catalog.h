#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>

#include "online/CatalogLink.h"
#include "online/TCatItem.h"

/** The product catalog: the store's products and this product's folders. A member of the store client, with its
    own recursive lock. Paths are texts with "/" separators; folder paths end with "/".
    Listens to the store client's messages and announces merged pages through its own broadcaster. Lock order: the
    store client's lock before `mLock`; no catalog operation takes the client's lock while it holds `mLock`. */
class Catalog : public CatalogLink,
                public juce::ActionBroadcaster
{
public:
    /** The kind of server page being merged. */
    enum TCatalogUpdateMode
    {
        ModeCatalog = 0,
        ModeUserProducts = 1,
        ModeUserPriceView = 2
    };

    /** Bounds on what server pages can make the catalog hold. */
    static constexpr int MAX_PRODUCTS_PER_PAGE = 5000;
    static constexpr int MAX_ITEMS = 10000;
    static constexpr int MAX_LIST_ENTRIES = 1000; // sounds, keywords and related products of one product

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
    /** The module data file in the area the settings name now: the file `PrepareFolders` sets. Creates nothing. */
    static juce::File CurrentPluginFile();

    /** Fills the folder members for the area in use and creates the folders. */
    void PrepareFolders() override;

    /** Deletes what saves killed before their rename left in the folders the store writes whole, in both areas: the
        Cache folder (the catalog cache and the sound thumbnails), the image cache, the unpacked module, the module
        data file's folder and each product's download folder with what its archive unpacked. A save under way in
        another process keeps its file. Run once a process, at the first instance's start; any thread. */
    static void ClearLeftoversOfSaves();

    /** The full path of the module data file, whether or not it exists; empty before the folders are set. */
    juce::String GetPluginFilePath() const;

    /** Whether `path` is absolute and names an existing file (not a folder). */
    static bool IsExistingFile (const juce::String& path);
    /** Whether `path` is absolute and something (file or folder) exists there. */
    static bool IsExistingPath (const juce::String& path);

    //==============================================================================
    /** Empties the catalog and fills it from the cache file; a missing or damaged file leaves it empty. A catalog
        changed since it was last read or written is newer than the file: it is written first (and kept, unread,
        when that fails), so a later start never loses what an earlier one fetched. Takes the catalog lock. */
    void ReadCatalog();
    /** Writes the whole catalog to the cache file (temporary file, then rename). Takes the catalog lock. */
    bool WriteCatalog();
    /** Empties the in-memory catalog. */
    void Clear();
    /** Removes the product's Cache folder (images, sounds, partial downloads, the user-area cache file) and writes
        the catalog back, without its update date. Message thread; takes the catalog lock. */
    void DeleteCache();

    //==============================================================================
    /** Merges one server page: its "data" (one product object or an array of them) and, at validation, its
        "timestamp". `validate` marks the last page of a finished sequence: products that left the store are removed
        (with their installed file, when it lies inside the product folders), products that left the user's library
        lose their ownership. A single-product page is never validated. Takes the catalog lock. */
    void UpdateCatalog (juce::var page, TCatalogUpdateMode mode, bool validate);
    /** Merges one product object and returns its id; returns an empty id, merging nothing, for an object whose id is
        missing or not decimal digits, or a new product once the catalog is full. With `isUserProducts` the product is
        marked owned and its id added to `seenIDs`. Caller holds the catalog lock. */
    juce::String UpdateOneItemCatalog (juce::var productObject, bool isUserProducts, juce::StringArray* seenIDs);

    /** The store client's messages: merges the waiting pages of a finished fetch and passes finished downloads on.
        Message thread. */
    void actionListenerCallback (const juce::String& message) override;

    /** What `ReadyUpdatedPluginForLoadingIfAvailable` did. */
    enum TPluginUpdate
    {
        PluginUpdateNone = 0,
        PluginUpdateInstalled = 1,
        PluginUpdateRefused = 2,
        PluginUpdateFailed = 3
    };

    /** The module update file waiting beside the module data file ("plugindatafile_update"). */
    juce::File GetPluginUpdateFile() const;
    /** Where an installed update keeps the module data file it replaced ("plugindatafile_previous"). */
    juce::File GetPreviousPluginFile() const;

    /** Checks a waiting module update before it may replace the module data file: true when none waits or it reads
        as a module package signed with the trusted key. A refused update is deleted, with a log line; `why` then
        tells the user the cause. */
    bool CheckPluginUpdate (juce::String& why);

    /** Puts a waiting, checked "plugindatafile_update" in place of the module data file, which is kept as
        "plugindatafile_previous" until `DiscardPreviousPlugin` or `RestorePreviousPlugin`; an empty or refused
        update is deleted. */
    TPluginUpdate ReadyUpdatedPluginForLoadingIfAvailable();

    /** Puts the module data file an update replaced back in place; false, with a log line, when there is none or
        it cannot be moved. */
    bool RestorePreviousPlugin();
    /** The installed update loaded: the replaced module data file is no longer needed. */
    void DiscardPreviousPlugin();

    /** Deletes a downloaded "plugindatafile_update" that was not installed yet. */
    void DeleteAnyUpdateFiles();

    /** Deletes a product's installed file when it is a plain file inside the product folders and not the module
        data file; logs and keeps it otherwise. */
    void DeleteInstalledFile (const juce::String& path) const;

    /** Queues a catalog product in the store client's download queue: with `force` even when it needs no
        download. Returns whether it was queued or moved to the front; a product the catalog does not hold, one
        that needs no download, or a signed-out client queue nothing. Message thread. */
    bool DownloadProduct (const juce::String& productId, bool force);

    //==============================================================================
    /** The folder ("Cache/Downloads/<id>/") in which a product's download arrives. Creates nothing. */
    static juce::String GetProductDownloadFolder (const juce::String& productId);
    /** The product's partial download file "<id>-<compatible build>.unfinished" in its download folder, which
        `createFolder` makes. Any thread. */
    juce::String GetProductUnfinishedDownloadFile (const TCatItem& item, bool createFolder) override;
    /** Deletes the partial file, and the download folder when no file is left in it. False only when the file
        could not be deleted. Any thread. */
    bool DeleteProductUnfinishedDownloadFile (const TCatItem& item) override;
    void ForgetPartialDownload (const juce::String& productId) override;

    /** Installs a finished download (worker thread): a preset pack through `importPresetPack`, the module package
        as the module data file or its update copy, any other product into its download folder. The partial file
        must be `expectedBytes` long (when that is above 0); a module package must be signed with the trusted key.
        Files are replaced whole, so a failed install keeps what was installed. On success the catalog records the
        installed revision and path, the cache is written and the partial file deleted; a failure keeps the partial
        file and returns false. Holds the catalog lock while it installs. */
    bool SaveProductFromDownloadFile (TCatItem item, bool zipped, juce::String fileName,
                                      juce::int64 expectedBytes) override;

    /** Imports a downloaded preset pack as a collection (archive, collection name, factory); null while there is
        no preset database. Set on the message thread before downloads run; called on the worker thread. */
    std::function<bool (juce::ZipFile&, const juce::String&, bool)> importPresetPack;

    int NumItems() const override;

    Catalog& AsCatalog() override { return *this; }
    juce::String GetCatalogEmail() override;
    void SetCatalogEmail (const juce::String& email) override;
    juce::File GetImagesFolder() const override;

    //==============================================================================
    /** Sets `out.productID` to `id`; when a product with the same id number is held, copies it into `out` and
        returns its index, else returns -1 and leaves the rest of `out` as it was. Takes the catalog lock. */
    int GetItemByID (juce::String id, TCatItem& out);
    /** Stores a copy of `item`: replaces the product with the same id number in place, or inserts it in id order.
        Writes no file; the flag has no effect. Takes the catalog lock. */
    void UpdateItem (TCatItem& item, bool);

    /** Empties `out`, then appends a copy of every product that passes `filter` (all of them when it is null), in
        id order. Returns the number appended. Takes the catalog lock. */
    int GetItems (juce::Array<TCatItem>& out, TCatItemFilter* filter);
    /** Removes every product whose type is exactly `productType` and forgets the catalog's update date.
        Takes the catalog lock. */
    void ClearProductsOfType (juce::String productType) override;

    /** The record of this product's module data, looked up by the module product id of the preferences; a product
        that is not held gives a default record carrying only that id. */
    TCatItem GetPluginModuleInfo();
    /** The same for the software installer of the running system. */
    TCatItem GetInstallerItem();
    /** The same for the bundle product. */
    TCatItem GetBundleInfo();

    //==============================================================================
    /** Whether `item` (a module or preset pack offered in a compatible build) must be downloaded: its installed
        revision is not the compatible build (unless `filesOnly`), or its file is missing. */
    bool NeedsToDownload (TCatItem& item, bool filesOnly, bool logReasons);
    /** Owned products that need a download; without `includeNotInstalled` only those whose file exists. */
    int NumUpdatesToDownload (bool includeNotInstalled);
    /** Queues every owned product that needs a download: other products first, then modules in id order. Asks for
        the placeholder image of every owned product that is missing from the image cache. */
    void DownloadAllPurchasedProducts (bool filesOnly);

    //==============================================================================
    /** A store image by its id, from the image cache ("<id>.png" in `imagesFolder`, decoded through
        `juce::ImageCache`, whatever format the file holds). True when it is there and decodes (with
        `existenceCheckOnly`, when the file is there; `image` is then left alone). Otherwise false, and the store client
        is asked to download it (unless the id is empty); a caller that needs it waits for `CM_IMAGE_DOWNLOADED` with
        the id and asks again. The last flag has no effect. Message thread; takes no catalog lock. */
    bool GetImage (const juce::String& imageId, juce::Image& image, bool existenceCheckOnly, bool);

    //==============================================================================
    juce::CriticalSection mLock;

    juce::String productFolderName;
    juce::File pluginFolder;
    juce::File pluginFile;
    juce::File imagesFolder;
    juce::File soundsFolder;

    /** Non-empty makers of the held products, once each, in first-seen order. Guarded by `mLock`. */
    juce::StringArray manufacturerNames;
    /** Non-empty categories of held products other than "Bundles" and local products', once each, in natural
        order. Guarded by `mLock`. */
    juce::StringArray categories;
    /** Ids merged from library pages since the library was last validated. */
    juce::StringArray seenUserProductIDs;
    /** Ids returned by catalog merges since the catalog was last validated. */
    juce::StringArray seenCatalogIDs;

    juce::String catalog_update_date;
    juce::String catalog_email;
    bool bWriteCatalogOnDestroy = false;
    bool bCatalogReceived = false;
    bool bUserProductsReceived = false;
    bool bStoreViewReceived = false;
    /** Updates were found or started and the editor shell has not announced them yet; it clears the flag. */
    bool bUpdatesFound = false;

private:
    /** Index of the product with the same id number as `id`, or -1. Caller holds the lock. */
    int FindIndex (const juce::String& id) const;
    /** Inserts `item` at its place in id order, after any product with an equal id number. Caller holds the lock. */
    void InsertSorted (const TCatItem& item);
    /** Collects the maker and category of a merged or cached product. Caller holds the lock. */
    void NoteNamesOf (const TCatItem& item);

    /** Removes products that left the store, with their installed files. Caller holds the lock. */
    void ValidateCatalogItems();
    /** Clears the ownership of products that left the user's library. Caller holds the lock. */
    void ValidateUserProducts();

    /** Takes the waiting pages of one kind from the store client (under its lock), merges them, validating with the
        last page when the fetch is finished, and announces how far the fetch has come. */
    void HandleServerPages (TCatalogUpdateMode mode);
    /** After the library's last page: starts the downloads that the update mode asks for. */
    void OnUserProductsFinished();
    /** Installs a module package as the module data file or its update copy; returns the message to send, or
        empty when it was not installed. Caller holds the lock. */
    juce::String InstallModulePackage (const TCatItem& item, bool zipped, const juce::File& partial);
    /** Installs a product other than a module or a pack into its download folder; false when it was not. */
    bool InstallOtherProduct (TCatItem& item, bool zipped, const juce::String& fileName, const juce::File& partial);

    /** The cache file's bytes for the catalog as it is now. Takes the lock. */
    juce::MemoryBlock ToBytes() const;
    static juce::uint64 HashOf (const juce::MemoryBlock& bytes);

    /** Every product, always in CatItemSortByIDNumericallyLowToHigh order. */
    juce::Array<TCatItem> items;
    /** The hash of `ToBytes` when the catalog was last read or written; none before the first read. Guarded by
        `mLock`. */
    std::optional<juce::uint64> mSyncedHash;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Catalog)
};
