/*
 * Keeps the store's products in memory and in a cache file, and decides from them what needs
 * fetching or replacing. ReadCatalog turns the file into records sorted by numeric id, the order
 * that lookup and insertion rely on; WriteCatalog saves them, and a hash of the last synced bytes
 * tells whether memory has moved on. Queries copy records out under mLock, and changes come back
 * through UpdateItem. PrepareFolders must run before the image and module update methods, which
 * use the folders it sets. A new module file is checked, swapped in, then kept or rolled back.
 */
#include "store/Catalog.h"

#include "core/base/BoundedFile.h"
#include "core/base/FileLayer.h"
#include "core/base/BoundedValueTreeReader.h"
#include "core/base/CheckedNumber.h"
#include "core/base/CheckedImage.h"
#include "core/base/MessageConstants.h"
#include "core/base/UtilityFunctions.h"
#include "core/base/OutsideText.h"
#include "core/base/TemporarySibling.h"
#include "core/loading/ModulePackage.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
/** Bounds of the catalog cache: a store's catalog holds hundreds of products, each one tree. */
constexpr juce::int64 MAX_CACHE_FILE_BYTES = 64 * 1024 * 1024;
constexpr size_t MAX_CACHE_TREES = 50000;

/** A downloaded module data file waiting to replace the installed one. */
const char* const UPDATE_FILE_NAME = "plugindatafile_update";

juce::String ProductFolderName()
{
    return KXPrefs::get()->mProductFolderName;
}

void CreateFolder (const juce::File& folder)
{
    if (! folder.createDirectory())
        juce::Logger::writeToLog ("Catalog: unable to create folder " + OutsideText::QuoteForLog (folder.getFullPathName(), 256));
}
} // namespace

std::unique_ptr<CatalogLink> MakeCatalog()
{
    return std::make_unique<Catalog>();
}

Catalog::Catalog() = default;

// Saves on the way out only when bWriteCatalogOnDestroy is set. The result is dropped, so a
// failure shows only in the log.
Catalog::~Catalog()
{
    if (bWriteCatalogOnDestroy)
        WriteCatalog();
}

// Per-user even when the catalog file lives in the machine-level area. The path ends in a slash;
// an empty subFolder gives the Cache folder itself, which DeleteCache uses to remove all below it.
juce::String Catalog::GetProductCacheFolder (const juce::String& subFolder)
{
    auto path = GetUserFolder (false, true) + "/" + ProductFolderName() + "/Cache/";
    if (subFolder.isNotEmpty())
        path << subFolder << "/";
    return path;
}

juce::String Catalog::GetLocalProductFolder (const juce::String& subFolder, bool useMachineLevelArea)
{
    return GetUserFolder (useMachineLevelArea, true) + "/" + ProductFolderName() + "/" + subFolder + "/";
}

juce::String Catalog::GetSettingsFolder()
{
    return GetLocalProductFolder ("Settings", false);
}

// With false this lies in the folder GetProductCacheFolder gives for an empty name, so DeleteCache
// removes it along with the rest; with true it lies apart and is rewritten in place.
juce::String Catalog::GetProductCatalogCacheFile (bool useMachineLevelArea)
{
    return GetUserFolder (useMachineLevelArea, true) + "/" + ProductFolderName() + "/Cache/Catalog.db";
}

void Catalog::PrepareFolders()
{
    // Every start prepares them again while the worker may read them: a member is written only when it changes.
    auto assign = [] (auto& member, const auto& value) {
        if (member != value)
            member = value;
    };
    assign (productFolderName, ProductFolderName());
    assign (imagesFolder, juce::File (GetProductCacheFolder ("Images")));
    CreateFolder (imagesFolder);
    assign (soundsFolder, juce::File (GetProductCacheFolder ("Sounds")));
    CreateFolder (soundsFolder);
    assign (pluginFile, CurrentPluginFile());
    // Derived from the line above, so the order matters. Until this has run, pluginFolder is an
    // empty File, which the getters for the update and the previous file pass on as "no file".
    assign (pluginFolder, pluginFile.getParentDirectory());
    CreateFolder (pluginFolder);
}

void Catalog::ClearLeftoversOfSaves()
{
    // A product's download folder and the folders its archive unpacked into, as deep as any archive is likely to go.
    constexpr int DOWNLOAD_LEVELS = 16;
    // Both areas are swept whichever one the preferences choose now, so leftovers from before a
    // switch go too.
    for (const bool machineLevel : { false, true })
    {
        TemporarySibling::ClearLeftovers (juce::File (GetProductCatalogCacheFile (machineLevel)).getParentDirectory(), "*");
        TemporarySibling::ClearLeftovers (juce::File (GetLocalProductFolder ("Plugin", machineLevel)), "*");
    }
    TemporarySibling::ClearLeftovers (juce::File (GetProductCacheFolder ("Images")), "*");
    TemporarySibling::ClearLeftovers (juce::File (GetProductCacheFolder ("Plugins")), "*");
    TemporarySibling::ClearLeftovers (juce::File (GetProductCacheFolder ("Downloads")), "*", DOWNLOAD_LEVELS);
}

juce::File Catalog::CurrentPluginFile()
{
    return juce::File (GetLocalProductFolder ("Plugin", KXPrefs::get()->ShouldUseCommonMachineLevelArea()))
        .getChildFile ("plugindatafile");
}

juce::String Catalog::GetPluginFilePath() const
{
    return pluginFile == juce::File() ? juce::String() : pluginFile.getFullPathName();
}

// The absolute-path test comes first because juce::File expects a full path; an empty or relative
// one counts as missing.
bool Catalog::IsExistingFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

// Unlike IsExistingFile this accepts a folder, the form an installed preset pack takes.
bool Catalog::IsExistingPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).exists();
}

//==============================================================================
namespace
{
juce::String TimeText (juce::Time t)
{
    return t.toISO8601 (true);
}

// A missing property arrives as an empty text and gives Time(), JUCE's zero time, so a record
// without a date still loads.
juce::Time TimeFrom (const juce::var& v)
{
    const auto text = v.toString();
    return text.isEmpty() ? juce::Time() : juce::Time::fromISO8601 (text);
}

// Splits at commas and knows no quoting, the reverse of the joinIntoString in ItemToTree: "12,45"
// gives two entries. An entry must hold no comma itself, or it comes back as two.
juce::StringArray ListFrom (const juce::var& v)
{
    juce::StringArray list;
    const auto text = v.toString();
    if (text.isNotEmpty())
        list.addTokens (text, ",", {});
    return list;
}

/** The identifier of a key literal, made once per thread: an identifier made from text is looked up in JUCE's
    process-wide pool under its lock, which a large cache would otherwise do some forty times per product. */
const juce::Identifier& KeyId (const char* key)
{
    // Keyed by the pointer, not the characters, so keys must be string literals, whose addresses
    // stay valid. The map belongs to one thread and needs no lock, and its elements stay put when
    // it grows, so the returned reference stays good.
    thread_local std::unordered_map<const char*, juce::Identifier> made;
    auto found = made.find (key);
    if (found == made.end())
        found = made.emplace (key, juce::Identifier (key)).first;
    return found->second;
}

// Writes one record as a child named by its position: i0, i1 and so on; ReadCatalog ignores that
// name. The result must depend on nothing but the record and its index, since ToBytes is hashed to
// detect changes.
juce::ValueTree ItemToTree (const TCatItem& item, int index)
{
    juce::ValueTree t ("i" + juce::String (index));
    auto set = [&t] (const char* key, const juce::var& value) { t.setProperty (KeyId (key), value, nullptr); };
    set ("productID", item.productID);
    set ("name", item.name);
    set ("productType", item.productType);
    set ("description", item.description);
    set ("shortDescription", item.shortDescription);
    set ("manufacturer", item.manufacturer);
    set ("priceInUSCents", item.priceInUSCents);
    set ("localizedDisplayPrice", item.localizedDisplayPrice);
    set ("publishedDate", TimeText (item.publishedDate));
    set ("price", item.price);
    set ("marketingPrice", item.marketingPrice);
    set ("basePrice", item.basePrice);
    set ("bIsOnSale", item.bIsOnSale);
    set ("saleName", item.saleName);
    set ("bIsUpgradeForUser", item.bIsUpgradeForUser);
    set ("saleEndDate", TimeText (item.saleEndDate));
    set ("ratings", (double) item.ratings);
    set ("num_reviews", item.num_reviews);
    set ("bOwnedByUser", item.bOwnedByUser);
    set ("bIsUnderDevelopment", item.bIsUnderDevelopment);
    set ("bIsInBeta", item.bIsInBeta);
    set ("bNeedsApproval", item.bNeedsApproval);
    set ("revisionNumber", item.revisionNumber);
    set ("compatibleBuild", item.compatibleBuild);
    set ("apiLevel", item.apiLevel);
    set ("revisionNumberOnServer", item.revisionNumberOnServer);
    set ("localProduct", item.localProduct);
    set ("not_sold_individually", item.not_sold_individually);
    set ("category", item.category);
    set ("serverCategory", item.serverCategory);
    set ("url", item.url);
    set ("help_url", item.help_url);
    set ("filePath", item.filePath);
    set ("relatedProducts", item.relatedProducts.joinIntoString (","));
    set ("keywords", item.keywords.joinIntoString (","));
    set ("imageID", item.imageID);
    set ("sounds", item.sounds.joinIntoString (","));
    set ("placeholder_id", item.placeholder_id);
    set ("manufacturerID", item.manufacturerID);
    set ("isNewProduct", item.isNewProduct);
    set ("release_build", item.release_build);
    set ("bHideProduct", item.bHideProduct);
    set ("downloadDate", TimeText (item.downloadDate));
    set ("downloadURL", item.downloadURL);
    set ("download_size", item.download_size);
    set ("download_partial_bytes", item.download_partial_bytes);
    // Written for owned products only; for the others the key is absent and ItemFromTree reads the
    // zero time.
    if (item.bOwnedByUser)
        set ("acquiredDate", TimeText (item.acquiredDate));
    return t;
}

// Reverses ItemToTree, so each key must be spelled alike in both. A key the file lacks reads as an
// empty text, false, 0 or the zero time, and the record still loads; a new field needs a line in
// both functions to survive a restart.
TCatItem ItemFromTree (const juce::ValueTree& t)
{
    auto get = [&t] (const char* key) { return t.getProperty (KeyId (key)); };
    auto text = [&get] (const char* key) { return get (key).toString(); };
    // Numbers are range checked before they are converted: a damaged cache gives 0, not undefined behaviour.
    auto int32 = [&get] (const char* key) { return CheckedNumber::FromVar<juce::int32> (get (key), 0); };
    auto int64 = [&get] (const char* key) { return CheckedNumber::FromVar<juce::int64> (get (key), 0); };
    auto flag = [&get] (const char* key) { return (bool) get (key); };

    TCatItem item;
    item.productID = text ("productID");
    item.name = text ("name");
    item.productType = text ("productType");
    item.description = text ("description");
    item.shortDescription = text ("shortDescription");
    item.manufacturer = text ("manufacturer");
    item.priceInUSCents = int32 ("priceInUSCents");
    item.localizedDisplayPrice = text ("localizedDisplayPrice");
    item.publishedDate = TimeFrom (get ("publishedDate"));
    item.price = text ("price");
    item.marketingPrice = text ("marketingPrice");
    item.basePrice = text ("basePrice");
    item.bIsOnSale = flag ("bIsOnSale");
    item.saleName = text ("saleName");
    item.bIsUpgradeForUser = flag ("bIsUpgradeForUser");
    item.saleEndDate = TimeFrom (get ("saleEndDate"));
    item.ratings = CheckedNumber::RealFromVar (get ("ratings"), 0.0f);
    item.num_reviews = int32 ("num_reviews");
    item.bOwnedByUser = flag ("bOwnedByUser");
    item.bIsUnderDevelopment = flag ("bIsUnderDevelopment");
    item.bIsInBeta = flag ("bIsInBeta");
    item.bNeedsApproval = flag ("bNeedsApproval");
    item.revisionNumber = int32 ("revisionNumber");
    item.compatibleBuild = int32 ("compatibleBuild");
    item.apiLevel = int32 ("apiLevel");
    item.revisionNumberOnServer = int32 ("revisionNumberOnServer");
    item.localProduct = flag ("localProduct");
    item.not_sold_individually = flag ("not_sold_individually");
    item.category = text ("category");
    item.serverCategory = text ("serverCategory");
    item.url = text ("url");
    item.help_url = text ("help_url");
    item.filePath = text ("filePath");
    item.relatedProducts = ListFrom (get ("relatedProducts"));
    item.keywords = ListFrom (get ("keywords"));
    item.imageID = text ("imageID");
    item.sounds = ListFrom (get ("sounds"));
    item.placeholder_id = text ("placeholder_id");
    item.manufacturerID = int32 ("manufacturerID");
    item.isNewProduct = flag ("isNewProduct");
    item.release_build = text ("release_build");
    item.bHideProduct = flag ("bHideProduct");
    item.downloadDate = TimeFrom (get ("downloadDate"));
    item.downloadURL = text ("downloadURL");
    item.download_size = int64 ("download_size");
    item.download_partial_bytes = int64 ("download_partial_bytes");
    item.acquiredDate = TimeFrom (get ("acquiredDate"));

    // An installed file removed since the last run is no longer installed.
    if (item.filePath.isNotEmpty() && ! Catalog::IsExistingPath (item.filePath))
        item.filePath = {};
    return item;
}
} // namespace

// Empties memory only: the file stays, and so does mSyncedHash, which ReadCatalog sets anew
// afterwards. The caller may hold mLock already, as ReadCatalog does, because a JUCE
// CriticalSection can be entered again by its own thread.
void Catalog::Clear()
{
    const juce::ScopedLock sl (mLock);
    juce::Logger::writeToLog ("Catalog::Clear()");
    catalog_update_date = {};
    items.clear();
    manufacturerNames.clear();
    categories.clear();
    catalog_email = {};
}

// Replaces the catalog in memory with the file's, in this order: save newer changes, clear, read,
// parse, sort, announce. Before any read or write mSyncedHash is unset, so nothing is saved first.
// The lock is held throughout, so another thread that takes it finds the old list or the new one,
// not a mixture.
void Catalog::ReadCatalog()
{
    const juce::ScopedLock sl (mLock);
    // A catalog changed since it was last read or written (fetched from the store while another instance starts) is
    // newer than the file: it is written first, so that the file gives it back, and kept unread when it cannot be.
    if (mSyncedHash.has_value() && HashOf (ToBytes()) != *mSyncedHash && ! WriteCatalog())
    {
        juce::Logger::writeToLog ("Catalog::ReadCatalog() - keeping the catalog in memory: it is newer than the file");
        return;
    }
    Clear();

    const auto path = GetProductCatalogCacheFile (KXPrefs::get()->ShouldUseCommonMachineLevelArea());
    juce::Logger::writeToLog ("Catalog::ReadCatalog() " + path + " - Enter ");

    const juce::File file (path);
    juce::ValueTree root;
    juce::String error;
    // The cache is read bounded: a damaged file must not make the reader allocate or loop beyond its bytes, nor hold
    // up the start with more products than a store's catalog has.
    auto read = FileLayer::Read (file, MAX_CACHE_FILE_BYTES);
    const auto& bytes = read.bytes;
    // Stays false in three cases, and each starts empty: there is no file; the file cannot be read
    // and is left alone; or its reading or parsing failed, and it is noted as damaged.
    bool readable = false;
    if (read.state == FileLayer::ReadState::unreadable)
    {
        // It holds the local install records too: kept as it is, and never written over while it cannot be read.
        juce::Logger::writeToLog ("Catalog::ReadCatalog() - cannot read the cache file, starting empty and keeping it "
                                  "as it is: " + read.cause);
    }
    else if (read.state != FileLayer::ReadState::absent)
    {
        error = read.cause;
        readable = read.IsRead()
                   && BoundedValueTreeReader::Read (bytes.getData(), bytes.getSize(), root, error, MAX_CACHE_TREES)
                   && root.isValid();
        if (! readable)
        {
            // Moved aside by the next write, never deleted.
            FileLayer::NoteDamaged (file, error);
            juce::Logger::writeToLog ("Catalog::ReadCatalog() - damaged cache file, starting empty: " + error);
        }
    }
    if (readable)
    {
        // Hashes the file's bytes, not the records made from them, so a filePath that ItemFromTree
        // cleared counts as a change and is saved before the next read.
        mSyncedHash = HashOf (bytes);
        catalog_update_date = root.getProperty ("catalog_update_date").toString();
        catalog_email = root.getProperty ("catalog_email").toString();
        const auto data = root.getChildWithName ("data");
        if (data.isValid())
        {
            // Sorted once, stably (equal ids keep the file's order), and the names checked against sets: one
            // insertion or list search per item would make a large cache cost the square of its size.
            std::vector<TCatItem> read;
            read.reserve ((size_t) data.getNumChildren());
            // insert().second is true only the first time a name turns up, so each name is listed
            // once. Manufacturers keep the file's order, while categories are sorted at the end.
            std::unordered_set<juce::String> seenManufacturers, seenCategories;
            for (const auto& child : data)
            {
                auto item = ItemFromTree (child);
                if (item.manufacturer.isNotEmpty() && seenManufacturers.insert (item.manufacturer).second)
                    manufacturerNames.add (item.manufacturer);
                // Local products and bundles add no category, though their records stay in the
                // list.
                if (! item.localProduct && item.category.isNotEmpty() && item.category != "Bundles"
                    && seenCategories.insert (item.category).second)
                    categories.add (item.category);
                read.push_back (std::move (item));
            }
            // FindIndex and InsertSorted halve the list by numeric id and would miss records in
            // any other order, so the sorting comes before the records enter items.
            std::stable_sort (read.begin(), read.end(), [] (const TCatItem& a, const TCatItem& b) {
                return CatItemSortByIDNumericallyLowToHigh::compareElements (a, b) < 0;
            });
            items.ensureStorageAllocated ((int) read.size());
            for (auto& item : read)
                items.add (std::move (item));
            // Sent only when the file held a data tree; CATALOG_READ_FROM_DISK below follows for
            // an empty start too. The early return above sends neither.
            sendActionMessage (CATALOG_READY);
        }
    }
    else
    {
        // Gives the next ReadCatalog something to compare with: records added after an empty start
        // make the hash differ, and are written before the file is read again.
        mSyncedHash = HashOf (ToBytes()); // the empty catalog the file gave
    }
    sendActionMessage (CATALOG_READ_FROM_DISK);
    categories.sortNatural();
    juce::Logger::writeToLog ("Catalog::ReadCatalog() - Exit ");
}

// Serves both the saving and the change test, so equal contents must give equal bytes: properties
// and records go in a fixed order, and nothing that varies by itself, such as the time of writing,
// may be added.
juce::MemoryBlock Catalog::ToBytes() const
{
    const juce::ScopedLock sl (mLock);
    juce::ValueTree root ("catalog");
    root.setProperty ("catalog_update_date", catalog_update_date, nullptr);
    root.setProperty ("catalog_email", catalog_email, nullptr);
    juce::ValueTree data ("data");
    for (int i = 0; i < items.size(); ++i)
        data.appendChild (ItemToTree (items.getReference (i), i), nullptr);
    root.appendChild (data, nullptr);

    juce::MemoryOutputStream bytes;
    root.writeToStream (bytes);
    return bytes.getMemoryBlock();
}

juce::uint64 Catalog::HashOf (const juce::MemoryBlock& bytes)
{
    // FNV-1a: tells a changed catalog from the one last read or written.
    juce::uint64 hash = 14695981039346656037ull;
    // Each step mixes in one byte and multiplies, wrapping at 64 bits as unsigned arithmetic does.
    // The cast matters: as a signed char, the byte 0x80 would widen to a number with all its upper
    // bits set. An empty block returns the start value.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        hash = (hash ^ (juce::uint8) bytes[i]) * 1099511628211ull;
    return hash;
}

// Returns false when the file could not be saved. mSyncedHash moves only after a save, so after a
// failure a changed catalog still counts as changed and the next ReadCatalog tries the write
// again.
bool Catalog::WriteCatalog()
{
    const juce::ScopedLock sl (mLock);
    const juce::File file (GetProductCatalogCacheFile (KXPrefs::get()->ShouldUseCommonMachineLevelArea()));
    juce::Logger::writeToLog ("Catalog::Write() " + file.getFullPathName() + " - Enter ");

    const auto bytes = ToBytes();
    CreateFolder (file.getParentDirectory());
    // A catalog that did not change since it was read or written leaves the file as it is.
    if (! FileLayer::Write (file, bytes).Saved())
    {
        juce::Logger::writeToLog ("Catalog::Write() failed to write " + file.getFullPathName());
        return false;
    }
    mSyncedHash = HashOf (bytes);
    return true;
}

// Removes the per-user cache folder with its images, sounds and unfinished downloads, but keeps
// the records in memory: only the update date is cleared, and WriteCatalog then puts the list back
// on disk. The deletion must come first, or it could take the newly written file with it.
void Catalog::DeleteCache()
{
    const juce::ScopedLock sl (mLock);
    juce::Logger::writeToLog ("Catalog::DeleteCache()");
    // Links inside the folder are removed, never followed.
    juce::File (GetProductCacheFolder ({})).deleteRecursively (false);
    catalog_update_date = {};
    WriteCatalog();

    // The image and sound caches keep working after the reset.
    for (const auto& folder : { imagesFolder, soundsFolder })
        if (folder != juce::File())
            CreateFolder (folder);
}

int Catalog::NumItems() const
{
    const juce::ScopedLock sl (mLock);
    return items.size();
}

juce::String Catalog::GetCatalogEmail()
{
    const juce::ScopedLock sl (mLock);
    return catalog_email;
}

void Catalog::SetCatalogEmail (const juce::String& email)
{
    const juce::ScopedLock sl (mLock);
    catalog_email = email;
}

juce::File Catalog::GetImagesFolder() const
{
    // The same folder PrepareFolders makes; computed here so that the worker never reads a member being set.
    return juce::File (GetProductCacheFolder ("Images"));
}

//==============================================================================
int Catalog::FindIndex (const juce::String& id) const
{
    // The caller holds mLock. Ids are compared by number, and the record at first is tested before
    // each halving. For 8 among 3, 5, 8, 9: 3 does not match, the middle is index 2, 8 is not
    // below the number there, so first becomes 2 and matches.
    const int key = CatItemSortByIDNumericallyLowToHigh::IDNumber (id);
    auto numberAt = [this] (int i) { return CatItemSortByIDNumericallyLowToHigh::IDNumber (items.getReference (i).productID); };

    int first = 0, end = items.size();
    while (first < end)
    {
        if (numberAt (first) == key)
            return first;
        const int middle = (first + end) / 2;
        // Only first is left, and it has just failed the test; without this exit first = middle
        // would repeat for ever. For 6 among 3, 5, 8, 9 the range shrinks to index 1 alone, which
        // holds 5, and the answer is -1.
        if (middle == first)
            return -1;
        if (key >= numberAt (middle))
            first = middle;
        else
            end = middle;
    }
    return -1;
}

// The caller holds mLock, and items must be sorted already. A record with an equal number goes
// right behind the one met, so nothing is replaced here.
void Catalog::InsertSorted (const TCatItem& item)
{
    const int key = CatItemSortByIDNumericallyLowToHigh::IDNumber (item.productID);
    auto numberAt = [this] (int i) { return CatItemSortByIDNumericallyLowToHigh::IDNumber (items.getReference (i).productID); };

    int first = 0, end = items.size(), position = -1;
    while (first < end)
    {
        if (key == numberAt (first))
        {
            position = first + 1;
            break;
        }
        const int middle = (first + end) / 2;
        if (middle == first)
        {
            // One slot is left, and the new record goes on one side of it. For 6 into 3, 5, 8, 9
            // the range narrows to index 1, which holds 5, so position is 2; for 1 it narrows to
            // index 0, and position is 0.
            position = key >= numberAt (middle) ? first + 1 : first;
            break;
        }
        if (key >= numberAt (middle))
            first = middle;
        else
            end = middle;
    }
    // position is still -1 only when the list was empty, where first is 0.
    items.insert (position < 0 ? first : position, item);
}

// Copies the record out and returns its index, or -1. On a miss out takes the id and keeps its
// other fields, so pass a fresh item. The index may be outdated once the lock is released; use it
// only to tell found from not found.
int Catalog::GetItemByID (juce::String id, TCatItem& out)
{
    const juce::ScopedLock sl (mLock);
    out.productID = id;
    const int index = FindIndex (id);
    if (index >= 0)
        out = items.getReference (index);
    return index;
}

// Replaces the whole record, so pass one that was read in full, not just the changed fields.
// Overwriting in place keeps the order, because both ids have the same number. The file follows at
// the next WriteCatalog.
void Catalog::UpdateItem (TCatItem& item, bool)
{
    const juce::ScopedLock sl (mLock);
    const int index = FindIndex (item.productID);
    if (index >= 0)
        items.getReference (index) = item;
    else
        InsertSorted (item);
}

TCatItem Catalog::GetPluginModuleInfo()
{
    TCatItem item;
    GetItemByID (KXPrefs::get()->mModuleProductID, item);
    return item;
}

TCatItem Catalog::GetInstallerItem()
{
    TCatItem item;
    // Without an installer id there is no installer product; an empty id would read as product 0.
    if (const auto id = KXPrefs::get()->InstallerProductID(); id.isNotEmpty())
        GetItemByID (id, item);
    return item;
}

TCatItem Catalog::GetBundleInfo()
{
    TCatItem item;
    GetItemByID (KXPrefs::get()->mBundleProductID, item);
    return item;
}

namespace
{
// A test counts only when the filter switches it on. An item on sale but not owned, against a
// filter asking for both, gives active 2 and passed 1: it passes with bMatchAny and fails without.
bool Passes (const TCatItem& item, const TCatItemFilter& filter)
{
    int active = 0, passed = 0;
    auto test = [&active, &passed] (bool isActive, bool passes) {
        if (! isActive)
            return;
        ++active;
        if (passes)
            ++passed;
    };

    test (filter.bCheckHideProduct, item.bHideProduct == filter.bHideProduct);
    test (filter.bCheckOnSale, item.bIsOnSale == filter.bIsOnSale);
    test (filter.bCheckLocalProduct, item.localProduct == filter.localProduct);
    test (filter.bCheckAcquiredDate, item.acquiredDate >= filter.acquiredSince);
    test (filter.bCheckOwnedByUser, item.bOwnedByUser == filter.bOwnedByUser);
    test (filter.manufacturer.isNotEmpty(), item.manufacturer == filter.manufacturer);
    test (filter.productType.isNotEmpty(), item.productType == filter.productType);
    test (filter.bCheckCategory, item.category.equalsIgnoreCase (filter.category));
    test (filter.bCheckFileExists, Catalog::IsExistingFile (item.filePath));
    test (filter.bCheckUnderDevelopment, item.bIsUnderDevelopment == filter.bIsUnderDevelopment);
    test (filter.bCheckInBeta, item.bIsInBeta == filter.bIsInBeta);
    test (filter.bCheckNeedsApproval, item.bNeedsApproval == filter.bNeedsApproval);
    if (filter.bCheckFirstLetter)
    {
        // The letter's lowest byte, upper-cased for a to z, compared as a signed byte.
        auto letter = (juce::int8) (item.name.isEmpty() ? 0 : (item.name[0] & 0xff));
        if (letter >= 'a' && letter <= 'z')
            letter = (juce::int8) (letter - 'a' + 'A');
        // The range leaves out its upper end: A to C takes names in A and B. "banjo" gives 98,
        // upper-cased to 66, which is B. An empty name gives 0, and an é, 233, becomes -23, so
        // both fall below A.
        test (true, (juce::int8) filter.firstLetterFrom <= letter && (juce::int8) filter.firstLetterTo > letter);
    }
    test (filter.bCheckRatings, filter.minRatings <= item.ratings && item.ratings < filter.maxRatings);
    // Like the ratings, the price range takes its lower end but not its upper: 100 to 500 accepts
    // 100 and 499 but not 500, so neighbouring ranges share no product.
    test (filter.bCheckPrice, filter.minPriceInUSCents <= item.priceInUSCents && item.priceInUSCents < filter.maxPriceInUSCents);
    test (filter.bCheckNotSoldIndividually, item.not_sold_individually == filter.not_sold_individually);

    // With no test switched on both counts are 0: the item passes when all must match and fails
    // when any may.
    return filter.bMatchAny ? passed > 0 : passed == active;
}
} // namespace

// Hands out copies in id order, so the caller can walk them without the lock. A null filter takes
// every record, and whatever out held before is dropped.
int Catalog::GetItems (juce::Array<TCatItem>& out, TCatItemFilter* filter)
{
    const juce::ScopedLock sl (mLock);
    out.clearQuick();
    for (const auto& item : items)
        if (filter == nullptr || Passes (item, *filter))
            out.add (item);
    return out.size();
}

// removeIf keeps the remaining records in order, so the id lookup still works. The manufacturer
// and category lists are not touched here.
void Catalog::ClearProductsOfType (juce::String productType)
{
    const juce::ScopedLock sl (mLock);
    juce::Logger::writeToLog ("Catalog::ClearProductsOfType( " + productType + " )");
    catalog_update_date = {};
    items.removeIf ([&productType] (const TCatItem& item) { return item.productType == productType; });
}

//==============================================================================
bool Catalog::NeedsToDownload (TCatItem& item, bool filesOnly, bool logReasons)
{
    // Other product types, and products without a compatible build, are not downloaded by this
    // rule, whatever their files look like.
    if ((item.productType != "plugins" && item.productType != "presets") || item.compatibleBuild < 1)
        return false;

    // The wanted build is the compatible one, not the newest: with compatibleBuild 5, both
    // revision 3 and revision 7 ask for a download, so a copy can also go back.
    // revisionNumberOnServer is only logged. filesOnly skips this and leaves the existence test.
    if (! filesOnly && item.revisionNumber != item.compatibleBuild)
    {
        if (logReasons)
            juce::Logger::writeToLog ("Catalog::NeedsToDownload() -> " + OutsideText::QuoteForLog (item.name)
                                      + " needs to download for version reasons. Compat version on server = "
                                      + juce::String (item.compatibleBuild) + " cur revision = "
                                      + juce::String (item.revisionNumber) + " latest server version = "
                                      + juce::String (item.revisionNumberOnServer));
        return true;
    }

    if (IsExistingPath (item.filePath))
        return false;
    if (logReasons)
        juce::Logger::writeToLog ("Catalog::NeedsToDownload() -> " + OutsideText::QuoteForLog (item.name)
                                  + " as file does not exist!");
    return true;
}

namespace
{
TCatItemFilter OwnedProducts()
{
    TCatItemFilter filter;
    filter.bCheckOwnedByUser = true;
    filter.bOwnedByUser = true;
    return filter;
}
} // namespace

int Catalog::NumUpdatesToDownload (bool includeNotInstalled)
{
    // An installed preset pack is a folder: it counts as installed as much as a module file does.
    juce::Array<TCatItem> owned;
    auto filter = OwnedProducts();
    GetItems (owned, &filter);

    // Take two owned modules with compatible build 5, one installed at revision 3 and one not
    // installed at revision 0. Both need a download, so the count is 2 with includeNotInstalled
    // and 1 without.
    int count = 0;
    for (auto& item : owned)
        if (NeedsToDownload (item, false, false) && (includeNotInstalled || IsExistingPath (item.filePath)))
            ++count;
    return count;
}

// Works on copies of the owned records and splits those that need fetching in two. Other products
// go to the client at once; modules go last, after the request to prepare their builds has been
// filled in.
void Catalog::DownloadAllPurchasedProducts (bool filesOnly)
{
    juce::Array<TCatItem> owned;
    auto filter = OwnedProducts();
    GetItems (owned, &filter);

    juce::Array<TCatItem> modules, others;
    for (auto& item : owned)
    {
        if (NeedsToDownload (item, filesOnly, true))
            (item.productType == "plugins" ? modules : others).add (item);
        // A missing placeholder image is fetched in passing.
        juce::Image unused;
        GetImage (item.placeholder_id, unused, true, false);
    }

    auto* client = KXInternet::get();
    if (! others.isEmpty())
        client->DownloadProducts (others);
    if (modules.isEmpty())
        return;

    CatItemSortByIDNumericallyLowToHigh order;
    modules.sort (order, true);
    {
        // The server is asked to prepare the module builds; the downloads wait until it has answered.
        const juce::ScopedLock sl (client->mLock);
        // Without an access token the request is left out, but the modules are still handed over
        // below.
        if (client->mWebVars.accessToken.isNotEmpty())
        {
            juce::StringArray ids;
            // Each id is escaped on its own, so the commas that join them stay separators: 12 and
            // 15 give /api/products/12,15/prepare.
            for (const auto& item : modules)
                ids.add (juce::URL::addEscapeChars (item.productID, false));
            // The client's one request object is reused, so the remains of an earlier answer, its
            // stream, status and headers, are cleared. It is all filled under the client's lock,
            // so another thread that takes the lock does not find it half done.
            auto& prepare = client->prepareRequest;
            prepare.requester = client->lastRequester;
            prepare.stream.reset();
            prepare.state = 1;
            prepare.statusCode = 0;
            prepare.responseHeaders.clear();
            prepare.usePost = false;
            prepare.url = juce::URL::createWithoutParsing (client->GetServerBaseAddress() + "/api/products/"
                                                           + ids.joinIntoString (",") + "/prepare?api_version=8");
            prepare.headers = client->BearerHeaders();
        }
    }
    client->DownloadProducts (modules);
}

namespace
{
/** The image cache's copy of `file` (keyed as `juce::ImageCache::getFromFile` keys it), else the file read once and
    decoded through the checked decoder; an invalid image for a file that does not decode or is too large. */
juce::Image LoadCachedImage (const juce::File& file)
{
    // The hash comes from the path, not the contents, so a file rewritten under the same name
    // keeps giving the cached picture while the cache holds it.
    const auto hash = file.hashCode64();
    auto image = juce::ImageCache::getFromHashCode (hash);
    if (image.isValid())
        return image;
    juce::MemoryBlock data;
    juce::String problem;
    if (! BoundedFile::Read (file, StoreAnswers::MAX_IMAGE_BYTES, data, problem))
        return {};
    image = DecodeCheckedImage (data.getData(), data.getSize(), file.getFileName());
    if (image.isValid())
        juce::ImageCache::addImageToCache (image, hash);
    return image;
}
} // namespace

// Returns true when the image is at hand; otherwise it asks the client for a download and returns
// false, and the caller has to ask again later. With existenceCheckOnly the file is not decoded
// and image is left alone, so a damaged file still counts as present.
bool Catalog::GetImage (const juce::String& imageId, juce::Image& image, bool existenceCheckOnly, bool)
{
    if (imageId.isEmpty())
        return false;

    // The id names the file unchanged; the store client refuses ids that are not plain names before they are used.
    const auto file = imagesFolder.getChildFile (imageId + ".png");
    // getChildFile resolves ".." and takes a full path as it is, so an id such as "../x" would
    // name a file beside the Images folder; isAChildOf keeps that file from being read.
    if (file.isAChildOf (imagesFolder) && file.existsAsFile())
    {
        if (existenceCheckOnly)
            return true;
        image = LoadCachedImage (file);
        // A file that does not decode falls through to a new download instead of failing for good.
        if (image.isValid())
            return true;
    }
    KXInternet::get()->DownloadImage (imageId);
    return false;
}

// Queues one known product. force skips only the NeedsToDownload test: an unknown id or a client
// that is not signed in still gives false. True means queued, not downloaded.
bool Catalog::DownloadProduct (const juce::String& productId, bool force)
{
    TCatItem item;
    if (GetItemByID (productId, item) < 0)
        return false;
    if (! force && ! NeedsToDownload (item, false, false))
        return false;

    auto* client = KXInternet::get();
    if (! client->bSignedIn)
        return false;
    // Tested although the lookup succeeded: ids match by number, not by text, so the record found
    // can carry a different text from productId.
    if (item.productID.isEmpty())
    {
        juce::Logger::writeToLog ("KXInternet::DownloadProduct - ERROR productID for " + OutsideText::QuoteForLog (item.name)
                                  + " is blank!");
        return false;
    }
    client->QueueProduct (item, "KXInternet::DownloadProduct -> Adding " + OutsideText::QuoteForLog (item.name) + " (ID:"
                                    + OutsideText::QuoteForLog (item.productID) + ") for download.");
    // Comes after the queueing, so that a thread woken by it finds the product.
    client->notify();
    return true;
}

juce::String Catalog::GetProductDownloadFolder (const juce::String& productId)
{
    return GetProductCacheFolder ("Downloads") + OutsideText::LegalPathComponent (productId) + "/";
}

// The build is part of the name: product 12 uses "12-5.unfinished" for build 5 and another file
// for build 6, so pieces of two builds are not joined. Pass createFolder as false when only
// looking, as the deletion does, or a missing folder is made.
juce::String Catalog::GetProductUnfinishedDownloadFile (const TCatItem& item, bool createFolder)
{
    const juce::File folder (GetProductDownloadFolder (item.productID));
    if (createFolder && ! folder.isDirectory())
        CreateFolder (folder);
    return folder.getChildFile (OutsideText::LegalPathComponent (item.productID + "-" + juce::String (item.compatibleBuild)
                                                                 + ".unfinished"))
        .getFullPathName();
}

// Resets only the count in the record; the partial file itself is the business of
// DeleteProductUnfinishedDownloadFile. An unknown id changes nothing.
void Catalog::ForgetPartialDownload (const juce::String& productId)
{
    const juce::ScopedLock sl (mLock);
    const int index = FindIndex (productId);
    if (index >= 0)
        items.getReference (index).download_partial_bytes = 0;
}

// True means no partial file remains, including when there was none; false means the deletion
// failed. The name depends on the item's compatibleBuild, so call this before that number changes.
bool Catalog::DeleteProductUnfinishedDownloadFile (const TCatItem& item)
{
    const juce::File partial (GetProductUnfinishedDownloadFile (item, false));
    if (! partial.exists())
        return true;
    if (! partial.deleteFile())
        return false;
    juce::Logger::writeToLog ("Catalog::DeleteProductUnfinishedDownloadFile() -> Deleted unfinished download file for "
                              + OutsideText::QuoteForLog (item.name));
    // Only an empty folder goes: an installed product may lie in it.
    const auto folder = partial.getParentDirectory();
    if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        folder.deleteFile();
    return true;
}

//==============================================================================
void Catalog::DeleteAnyUpdateFiles()
{
    // Quiet: the user changed the update mode, and a missing copy is the usual case.
    const auto update = GetPluginUpdateFile();
    if (update != juce::File())
        update.deleteFile();
}

// Gives an empty File until PrepareFolders has set pluginFolder; callers test for that before they
// touch the disk.
juce::File Catalog::GetPluginUpdateFile() const
{
    return pluginFolder == juce::File() ? juce::File() : pluginFolder.getChildFile (UPDATE_FILE_NAME);
}

juce::File Catalog::GetPreviousPluginFile() const
{
    return pluginFolder == juce::File() ? juce::File() : pluginFolder.getChildFile ("plugindatafile_previous");
}

// True means nothing stands in the way, which includes having no update at all; false fills in
// why. An update that could not be read stays for another try, while an empty or rejected one is
// deleted.
bool Catalog::CheckPluginUpdate (juce::String& why)
{
    const auto update = GetPluginUpdateFile();
    if (update == juce::File() || ! update.existsAsFile())
        return true;

    ModulePackage package;
    if (update.getSize() > 0 && package.Read (update.getFullPathName(), KXPrefs::TrustedModuleKey()))
        return true;
    // readWhole tells a failed reading from a failed check: only a file that was read whole may be
    // judged bad and deleted.
    if (update.getSize() > 0 && ! package.readWhole)
    {
        // Not read, so not known to be bad: kept for a later start.
        why = juce::translate ("The downloaded update could not be read.");
        juce::Logger::writeToLog ("Catalog: module update " + update.getFullPathName() + " not installed now: " + why);
        return false;
    }

    why = update.getSize() == 0 ? juce::translate ("The downloaded update is empty.")
                                : juce::translate ("The downloaded update is damaged or not signed by its maker.");
    juce::Logger::writeToLog ("Catalog: refusing module update " + update.getFullPathName() + ": " + why);
    update.deleteFile();
    return false;
}

// Swaps a waiting update in by steps that can be undone: check it, move the installed file aside,
// move the update into its place. Afterwards DiscardPreviousPlugin settles the swap and
// RestorePreviousPlugin reverses it. Refused leaves the installed file untouched; Failed means
// that a move did not work.
Catalog::TPluginUpdate Catalog::ReadyUpdatedPluginForLoadingIfAvailable()
{
    const auto update = GetPluginUpdateFile();
    if (update == juce::File() || ! update.existsAsFile())
        return PluginUpdateNone;

    juce::Logger::writeToLog ("Update found - initiating plugin replacement.");
    if (update.getSize() <= 0)
    {
        juce::Logger::writeToLog ("Found update file of 0 kb.  Deleting and aborting the update.");
        update.deleteFile();
        return PluginUpdateRefused;
    }

    juce::String why;
    if (! CheckPluginUpdate (why))
        return PluginUpdateRefused;

    // The working file stays until the update has loaded, so that a failed load can go back to it.
    const auto previous = GetPreviousPluginFile();
    // An old copy goes first, so that a file found under this name later comes from this swap.
    // With no installed file to move aside, an old copy would otherwise pass for the one to go
    // back to.
    previous.deleteFile();
    if (pluginFile.existsAsFile() && ! pluginFile.moveFileTo (previous))
    {
        juce::Logger::writeToLog ("Catalog: unable to keep the module data file before an update "
                                  + pluginFile.getFullPathName());
        juce::Logger::writeToLog ("Attempted to copy the update file and failed. Aborting the update.");
        return PluginUpdateFailed;
    }

    if (update.moveFileTo (pluginFile))
    {
        juce::Logger::writeToLog ("Updated plugin successfully replaced!");
        return PluginUpdateInstalled;
    }

    juce::Logger::writeToLog ("Attempted to copy the update file and failed. Aborting the update.");
    // Undoes the first move, or no module file would be left under the working name.
    if (previous.existsAsFile())
        previous.moveFileTo (pluginFile);
    return PluginUpdateFailed;
}

// Moves the earlier file over the one the swap put in place. The copy is used up by this, so a
// second call returns false until another swap has made a new one.
bool Catalog::RestorePreviousPlugin()
{
    const auto previous = GetPreviousPluginFile();
    if (previous == juce::File() || ! previous.existsAsFile() || ! previous.moveFileTo (pluginFile))
    {
        juce::Logger::writeToLog ("Catalog: no earlier module data file to go back to");
        return false;
    }
    juce::Logger::writeToLog ("Catalog: went back to the earlier module data file " + pluginFile.getFullPathName());
    return true;
}

// Call it only once the new module has loaded: after this RestorePreviousPlugin has nothing to go
// back to.
void Catalog::DiscardPreviousPlugin()
{
    GetPreviousPluginFile().deleteFile();
}

