/*
 * Merges the product pages collected by the server client into the catalog's items and, after the
 * last page of a sequence, drops what the server no longer lists. Control enters at
 * actionListenerCallback, which picks a mode; HandleServerPages takes the pages, UpdateCatalog
 * walks each one and UpdateOneItemCatalog merges a single product. Merged ids gather in
 * seenCatalogIDs and seenUserProductIDs across pages, and the Validate methods compare items with
 * those lists, so validation has to wait until the whole sequence is merged. mLock guards the
 * items, the id lists and the received flags. A finished sequence of user products also leads to
 * OnUserProductsFinished, which chooses downloads by the UpdateMode setting.
 */
#include "store/Catalog.h"

#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <unordered_set>

// Server pages are outside input: every value is converted without trusting its type or range, lists are bounded,
// and nothing a page says can make the catalog delete a file outside the product folders.

namespace
{
juce::int64 ClampedInt64 (double value)
{
    // NaN and infinity become 0 here, because clamping alone would leave a NaN to reach the cast.
    if (! std::isfinite (value))
        return 0;
    constexpr double limit = 9.2e18; // just inside the int64 range, so the cast is defined
    return (juce::int64) juce::jlimit (-limit, limit, value);
}

/** A JSON value as an integer: numbers truncate, texts read their leading digits, flags are 0 or 1. Saturates. */
juce::int64 ToInt64 (const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isBool())
        return (juce::int64) v;
    if (v.isDouble())
        return ClampedInt64 ((double) v);
    if (! v.isString())
        return 0;

    // The text is shared with the var rather than copied, so this pointer stays valid while v
    // lives.
    auto s = v.toString().getCharPointer().findEndOfWhitespace();
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    constexpr auto maximum = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;
    while (*s >= '0' && *s <= '9')
    {
        const auto digit = (juce::int64) (s.getAndAdvance() - '0');
        // Tests before multiplying, so the sum cannot overflow. With 922337203685477580 read so
        // far, a next digit 7 still fits and gives exactly the maximum, while an 8 lowers the
        // bound to 922337203685477579 and saturates.
        if (value > (maximum - digit) / 10)
        {
            value = maximum;
            break;
        }
        value = value * 10 + digit;
    }
    // A saturated negative ends at minus the maximum, one above the smallest int64, so the
    // negation itself cannot overflow.
    return negative ? -value : value;
}

juce::int32 ToInt32 (const juce::var& v)
{
    // Narrowing comes after the 64-bit conversion, so "3000000000" becomes 2147483647 instead of
    // wrapping to a negative number.
    return (juce::int32) juce::jlimit<juce::int64> (std::numeric_limits<juce::int32>::min(),
                                                   std::numeric_limits<juce::int32>::max(), ToInt64 (v));
}

float ToFloat (const juce::var& v)
{
    // Objects and arrays count as 0, and a text gives the number at its start. The clamp below
    // keeps a finite double such as 1e300 from leaving the float range in the cast.
    const double value = v.isString() ? v.toString().getDoubleValue() : (v.isObject() || v.isArray() ? 0.0 : (double) v);
    if (! std::isfinite (value))
        return 0.0f;
    constexpr double limit = std::numeric_limits<float>::max();
    return (float) juce::jlimit (-limit, limit, value);
}

bool ToFlag (const juce::var& v)
{
    // An object would otherwise convert to true merely by being present. Texts follow juce::var's
    // own rule, where "1", "true" and "yes" are true.
    return (v.isObject() || v.isArray()) ? false : (bool) v;
}

/** A server date: blanks read as the "T" between date and time when `blanksAsT`; unreadable text gives time 0. */
juce::Time DateFrom (const juce::var& v, bool blanksAsT)
{
    // For example, "2024-03-05 10:00:00" becomes "2024-03-05T10:00:00" before parsing. A time
    // without an offset is read as UTC, which the sale end date in UpdateOneItemCatalog has to
    // correct for.
    auto text = v.toString();
    if (blanksAsT)
        text = text.replaceCharacter (' ', 'T');
    return juce::Time::fromISO8601 (text);
}

/** Product ids are decimal digits whose number fits the catalog's order; anything else is no id. */
juce::String ProductIdFrom (const juce::var& v)
{
    // Eighteen digits always fit an int64, so the range test below works on a true value and not
    // on an overflowed one. "2147483647" passes and "2147483648" is refused; a sign, a blank or a
    // decimal point also makes the id invalid.
    constexpr int MAX_ID_DIGITS = 18;
    const auto text = v.toString();
    if (text.isEmpty() || text.length() > MAX_ID_DIGITS || ! text.containsOnly ("0123456789"))
        return {};
    if (text.getLargeIntValue() > std::numeric_limits<juce::int32>::max())
        return {};
    return text;
}

bool IsObject (const juce::var& v)
{
    return v.getDynamicObject() != nullptr;
}

/** A page that answers for one product: its "data" is one object, not a list. */
bool IsSingleProductPage (const juce::var& page)
{
    return IsObject (page.getProperty ("data", {}));
}

/** The number at the start of a price text ("12.99" or " -3"), rounded to whole cents; 0 without a number. */
juce::int32 CentsFromPriceText (const juce::String& price)
{
    const double dollars = price.getDoubleValue();
    if (! std::isfinite (dollars))
        return 0;
    constexpr double maxCents = std::numeric_limits<juce::int32>::max();
    // Rounding absorbs binary fractions, so 12.99 gives 1299 even if the product falls just under
    // it. The lower bound turns negative prices into 0.
    return (juce::int32) std::llround (juce::jlimit (0.0, maxCents, dollars * 100.0));
}

// Stands in for a missing category on bundle products; NoteNamesOf keeps it out of the categories
// list.
const juce::String BUNDLE_CATEGORY ("Bundles");
} // namespace

//==============================================================================
juce::String Catalog::UpdateOneItemCatalog (juce::var productObject, bool isUserProducts, juce::StringArray* seenIDs)
{
    // Returns the id of the merged product, or an empty string when nothing was merged: the value
    // is no object, its id is unusable or the catalog is full. Callers count and record products
    // by that result.
    auto* object = productObject.getDynamicObject();
    if (object == nullptr)
        return {};
    const auto id = ProductIdFrom (object->getProperty ("id"));
    if (id.isEmpty())
        return {};

    // Held to the end because index must still point at the same item when the record is written
    // back. UpdateCatalog already owns this lock on the same thread, which works because
    // juce::CriticalSection is re-entrant.
    const juce::ScopedLock sl (mLock);
    TCatItem record;
    const int index = GetItemByID (id, record);
    // The limit stops new products only; one already held is still updated when the catalog is
    // full.
    if (index < 0 && items.size() >= MAX_ITEMS)
    {
        juce::Logger::writeToLog ("Catalog: full, not adding product " + id);
        return {};
    }
    // Read before the merge sets bOwnedByUser, since the purchase date and the new-product mark
    // below depend on the earlier ownership.
    const bool wasOwned = record.bOwnedByUser;
    record.productID = id;

    // These helpers make the merge partial: a key absent from the page leaves its member
    // untouched, while a key that is present overwrites it, even with an empty text. A missing key
    // read through get yields a void var, so getArray and getDynamicObject then return null.
    auto has = [] (juce::DynamicObject& o, const char* key) { return o.hasProperty (key); };
    auto get = [] (juce::DynamicObject& o, const char* key) -> const juce::var& { return o.getProperty (key); };
    auto setText = [&] (juce::DynamicObject& o, const char* key, juce::String& member) {
        if (has (o, key))
            member = get (o, key).toString();
    };
    auto setInt32 = [&] (juce::DynamicObject& o, const char* key, juce::int32& member) {
        if (has (o, key))
            member = ToInt32 (get (o, key));
    };
    auto setFlag = [&] (juce::DynamicObject& o, const char* key, bool& member) {
        if (has (o, key))
            member = ToFlag (get (o, key));
    };
    auto& p = *object;

    setText (p, "name", record.name);
    setText (p, "tag_line", record.shortDescription);
    setText (p, "description", record.description);
    setText (p, "type", record.productType);
    if (has (p, "download_size"))
        record.download_size = ToInt64 (get (p, "download_size"));
    if (has (p, "published_at"))
        record.publishedDate = DateFrom (get (p, "published_at"), true);
    // A "category" key wins even when its text is empty; the first entry of "categories" is used
    // only without that key.
    if (has (p, "category"))
    {
        record.category = get (p, "category").toString();
    }
    else if (auto* categories = get (p, "categories").getArray(); categories != nullptr && ! categories->isEmpty())
    {
        record.category = categories->getReference (0).toString();
    }
    if (record.category.isEmpty() && record.productType == "bundles")
        record.category = BUNDLE_CATEGORY;
    record.serverCategory = record.category;
    setText (p, "url", record.url);
    setInt32 (p, "current_build", record.revisionNumberOnServer);
    // Taken from user product pages alone. A build of 0 or less also resets the installed revision
    // to 0, the value that InstallModulePackage and OnUserProductsFinished treat as not installed.
    if (isUserProducts && has (p, "compatible_build"))
    {
        record.compatibleBuild = ToInt32 (get (p, "compatible_build"));
        if (record.compatibleBuild <= 0)
            record.revisionNumber = 0;
    }
    setInt32 (p, "api_level", record.apiLevel);
    setText (p, "release_build", record.release_build);
    if (has (p, "avg_rating"))
        record.ratings = ToFloat (get (p, "avg_rating"));
    // Any other status clears all three flags, and a page without a status keeps them.
    // bNeedsApproval matters beyond display, as ValidateCatalogItems does not remove such items.
    if (has (p, "status"))
    {
        const auto status = get (p, "status").toString();
        record.bIsUnderDevelopment = status == "in_development";
        record.bIsInBeta = status == "in_beta";
        record.bNeedsApproval = status == "testing";
    }
    setText (p, "download_url", record.downloadURL);

    // Only this plug-in's own module product is installed as the module data file; another module product must
    // never name (and so, once it leaves the store, delete) the running module.
    if (record.productType == "plugins" && GetPluginFilePath().isNotEmpty()
        && CatItemSortByIDNumericallyLowToHigh::IDNumber (id)
               == CatItemSortByIDNumericallyLowToHigh::IDNumber (KXPrefs::get()->mModuleProductID))
        record.filePath = GetPluginFilePath();

    // Order decides between duplicate keys: release_build and last_published_at from the settings
    // replace the top-level values read above, whereas a top-level help_url is read after this
    // block and wins.
    if (auto* settings = get (p, "settings").getDynamicObject())
    {
        auto& s = *settings;
        setFlag (s, "not_sold_individually", record.not_sold_individually);
        setText (s, "release_build", record.release_build);
        setText (s, "help_url", record.help_url);
        if (has (s, "keywords"))
        {
            const auto keywords = get (s, "keywords").toString();
            if (keywords.isNotEmpty())
            {
                record.keywords = juce::StringArray::fromTokens (keywords, ",", {});
                // Cuts the list to its first MAX_LIST_ENTRIES keywords; with fewer there is
                // nothing to remove. An empty keywords text never gets here, so the earlier list
                // stays.
                record.keywords.removeRange (MAX_LIST_ENTRIES, record.keywords.size());
            }
        }
        setFlag (s, "hide_in_store", record.bHideProduct);
        if (has (s, "last_published_at"))
            record.publishedDate = DateFrom (get (s, "last_published_at"), true);
    }
    setText (p, "help_url", record.help_url);
    // Applies only when the product first becomes owned. Later pages therefore do not overwrite
    // the acquiredDate that a module installation sets.
    if (isUserProducts && ! wasOwned && has (p, "purchase_date"))
        record.acquiredDate = DateFrom (get (p, "purchase_date"), true);
    setText (p, "icon_id", record.imageID);
    setText (p, "placeholder_id", record.placeholder_id);
    setText (p, "manufacturer_name", record.manufacturer);
    setInt32 (p, "manufacturer_id", record.manufacturerID);

    // Cleared on every merge, so a page without sounds removes the old ones. Related products
    // below behave differently: a missing or empty list keeps what was there.
    record.sounds.clear();
    if (auto* sounds = get (p, "sounds").getArray())
        for (int i = 0; i < juce::jmin (sounds->size(), MAX_LIST_ENTRIES); ++i)
            record.sounds.add (sounds->getReference (i).toString());

    if (auto* products = get (p, "products").getArray(); products != nullptr && ! products->isEmpty())
    {
        record.relatedProducts.clear();
        for (const auto& related : *products)
        {
            // The limit counts stored ids, so blanks and duplicates in the page do not use it up.
            if (record.relatedProducts.size() >= MAX_LIST_ENTRIES)
                break;
            const auto relatedId = related.toString();
            if (relatedId.isNotEmpty())
                record.relatedProducts.addIfNotAlreadyThere (relatedId);
        }
    }

    if (has (p, "current_price_in_cents"))
        record.priceInUSCents = juce::jmax (0, ToInt32 (get (p, "current_price_in_cents")));
    setText (p, "price_in_dollars", record.localizedDisplayPrice);
    setText (p, "current_price", record.price);
    // The text is a fallback for when the cents are 0: "12.99" then gives 1299.
    if (record.priceInUSCents == 0 && record.price.isNotEmpty() && record.price != "$0.00")
        record.priceInUSCents = CentsFromPriceText (record.price);
    setText (p, "base_price", record.basePrice);
    setText (p, "marketing_price", record.marketingPrice);
    setFlag (p, "is_discounted", record.bIsUpgradeForUser);
    setFlag (p, "is_on_sale", record.bIsOnSale);
    setText (p, "sale_name", record.saleName);
    if (has (p, "sale_end_date"))
    {
        // The store writes the sale's end as local wall-clock time without an offset.
        const auto offsetMs = (juce::int64) juce::Time::getCurrentTime().getUTCOffsetSeconds() * 1000;
        // The text was parsed as if it were UTC, so the local offset is taken off. At UTC+2, an
        // end of 20:00 is first read as 20:00 UTC; subtracting 7200000 ms gives 18:00 UTC, which
        // is 20:00 local time.
        record.saleEndDate = juce::Time (DateFrom (get (p, "sale_end_date"), false).toMilliseconds() - offsetMs);
    }

    if (isUserProducts)
    {
        if (seenIDs != nullptr)
            seenIDs->addIfNotAlreadyThere (id);
        // Installing sets revisionNumber to compatibleBuild, so a difference means the build on
        // offer is not the one installed. The mark is only raised here, never lowered.
        if (! wasOwned || record.revisionNumber != record.compatibleBuild)
            record.isNewProduct = true;
        record.bOwnedByUser = true;
    }

    if (index >= 0)
        items.getReference (index) = record;
    else
        InsertSorted (record);
    NoteNamesOf (record);
    return id;
}

// Both lists only grow here, and new names go at the end, so UpdateCatalog sorts the categories
// after each page. Local products add their manufacturer but not their category.
void Catalog::NoteNamesOf (const TCatItem& item)
{
    if (item.manufacturer.isNotEmpty())
        manufacturerNames.addIfNotAlreadyThere (item.manufacturer);
    if (! item.localProduct && item.category.isNotEmpty() && item.category != BUNDLE_CATEGORY)
        categories.addIfNotAlreadyThere (item.category);
}

//==============================================================================
void Catalog::UpdateCatalog (juce::var page, TCatalogUpdateMode mode, bool validate)
{
    juce::Logger::writeToLog ("Catalog::UpdateCatalog() - Enter ");
    // Covers the merge and the validation together, so no other thread holding mLock can change
    // items between them.
    const juce::ScopedLock sl (mLock);

    // Falls back to the stored date, so a page without a timestamp leaves catalog_update_date as
    // it was.
    const auto timestamp = page.hasProperty ("timestamp") ? page.getProperty ("timestamp", {}).toString()
                                                          : catalog_update_date;
    const auto data = page.getProperty ("data", {});
    const bool isUserProducts = mode == ModeUserProducts;
    int count = 0;

    if (auto* products = data.getArray())
    {
        if (products->size() > MAX_PRODUCTS_PER_PAGE)
            juce::Logger::writeToLog ("Catalog: page of " + juce::String (products->size()) + " products, merging the first "
                                      + juce::String (MAX_PRODUCTS_PER_PAGE));
        for (int i = 0; i < juce::jmin (products->size(), MAX_PRODUCTS_PER_PAGE); ++i)
        {
            const auto id = UpdateOneItemCatalog (products->getReference (i), isUserProducts, &seenUserProductIDs);
            if (id.isNotEmpty())
                ++count;
            if (mode == ModeCatalog)
                seenCatalogIDs.addIfNotAlreadyThere (id);
        }
    }
    else if (IsObject (data))
    {
        const auto id = UpdateOneItemCatalog (data, isUserProducts, &seenUserProductIDs);
        if (id.isNotEmpty())
            ++count;
        // Unlike the list branch, this also records a product fetched for the price view, so the
        // next ValidateCatalogItems treats it as listed.
        if (mode != ModeUserProducts)
            seenCatalogIDs.addIfNotAlreadyThere (id);
        // One product says nothing of the others: validating against it would drop the rest of the catalog.
        validate = false;
    }
    else
    {
        // Returning here skips validation: an unreadable page removes nothing, sets no received
        // flag and keeps the ids gathered so far.
        juce::Logger::writeToLog ("ERROR!! Could not read catalog data from server!");
        juce::Logger::writeToLog (OutsideText::QuoteForLog (page.toString(), 4096));
        return;
    }

    categories.sortNatural();

    // Indexed by mode, so the texts must follow the order of TCatalogUpdateMode; the names in
    // HandleServerPages depend on the same order.
    static const char* const labels[] = { "Catalog", "User Products", "User Price View" };
    juce::Logger::writeToLog (juce::String ("Update Catalog - update mode=") + labels[mode] + " Count in this batch = "
                              + juce::String (count) + " Do validation = " + (validate ? "true" : "false"));

    if (validate)
    {
        // With no items there is nothing to compare, so just the mode's received flag is set.
        if (items.isEmpty())
        {
            (mode == ModeCatalog ? bCatalogReceived : mode == ModeUserProducts ? bUserProductsReceived : bStoreViewReceived) = true;
        }
        else if (mode == ModeUserProducts)
        {
            ValidateUserProducts();
        }
        else
        {
            // The price view updates the date and its flag but removes nothing; only a full
            // catalog sequence may drop items.
            if (mode == ModeCatalog)
                ValidateCatalogItems();
            if (timestamp.isNotEmpty())
                catalog_update_date = timestamp;
            (mode == ModeCatalog ? bCatalogReceived : bStoreViewReceived) = true;
        }
    }
    juce::Logger::writeToLog ("Catalog::UpdateCatalog() - Exit ");
}

// Withdraws ownership from products missing in the finished sequence but keeps the items. If 5 and
// 9 were owned and the pages listed only 5, then 9 loses its flag, and the next full catalog
// without 9 can remove it and its file. The id list is emptied so the next sequence starts fresh.
void Catalog::ValidateUserProducts()
{
    const std::unordered_set<juce::String> seen (seenUserProductIDs.begin(), seenUserProductIDs.end());
    for (int i = items.size(); --i >= 0;)
    {
        auto& item = items.getReference (i);
        if (item.bOwnedByUser && ! item.localProduct && seen.count (item.productID) == 0)
            item.bOwnedByUser = false;
    }
    seenUserProductIDs.clear();
    bUserProductsReceived = true;
}

void Catalog::ValidateCatalogItems()
{
    const std::unordered_set<juce::String> seen (seenCatalogIDs.begin(), seenCatalogIDs.end());
    // Runs backwards because removing item i shifts only the later ones, which have already been
    // checked.
    for (int i = items.size(); --i >= 0;)
    {
        const auto& item = items.getReference (i);
        if (item.localProduct || item.bOwnedByUser || item.bNeedsApproval || seen.count (item.productID) != 0)
            continue;
        // The file and the log line come before items.remove, since item refers into the array and
        // is no longer valid afterwards.
        if (item.filePath.isNotEmpty())
            DeleteInstalledFile (item.filePath);
        juce::Logger::writeToLog ("Catalog::UpdateCatalog Removing item from catalog :  " + OutsideText::QuoteForLog (item.name)
                                  + " product ID: " + OutsideText::QuoteForLog (item.productID));
        items.remove (i);
    }
    seenCatalogIDs.clear();
}

void Catalog::DeleteInstalledFile (const juce::String& path) const
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target (path.toStdString());
    // The path must be absolute, so the outcome cannot depend on the working directory.
    // symlink_status looks at the entry itself, which is how a link is told from a regular file.
    if (! target.is_absolute() || ! fs::is_regular_file (fs::symlink_status (target, error)))
        return; // nothing there, a folder, or a link: links are never followed or removed

    // The real location of the file, every link in its folders resolved, must lie inside a product folder.
    const auto real = fs::canonical (target.parent_path(), error) / target.filename();
    // If the parent folder cannot be resolved, real is meaningless and nothing is deleted.
    if (error)
        return;
    auto inside = [&real] (const juce::String& folder) {
        std::error_code folderError;
        const auto base = fs::canonical (fs::path (folder.toStdString()), folderError);
        if (folderError)
            return false;
        // Compares whole path components. For base /p/Products, /p/Products/12/a gives "12/a" and
        // is inside, while /p/Products2/a gives "../Products2/a" and is not, though a plain text
        // prefix test would accept it. A folder that cannot be resolved contains nothing.
        const auto relative = real.lexically_relative (base);
        return ! relative.empty() && *relative.begin() != "..";
    };
    const bool inProductFolder = inside (GetLocalProductFolder ({}, false)) || inside (GetLocalProductFolder ({}, true));

    std::error_code moduleError;
    // Asks the file system whether both paths name the same file, so a different spelling of the
    // module's path is still recognised.
    const bool isModuleFile = GetPluginFilePath().isNotEmpty()
                              && fs::equivalent (real, fs::path (GetPluginFilePath().toStdString()), moduleError);
    if (! inProductFolder || isModuleFile)
    {
        juce::Logger::writeToLog ("Catalog::UpdateCatalog -> Keeping file outside the product folders or in use: "
                                  + OutsideText::QuoteForLog (path, 256));
        return;
    }
    juce::Logger::writeToLog ("Catalog::UpdateCatalog -> Deleting file: " + OutsideText::QuoteForLog (path, 256));
    // Removes the resolved path that was checked above, not the text it came from. A failure is
    // not reported, and the caller drops the item either way.
    fs::remove (real, error);
}

//==============================================================================
void Catalog::actionListenerCallback (const juce::String& message)
{
    // The page messages must match exactly, while a download message may carry more text around
    // its marker and is passed on whole.
    if (message == CW_CATALOG_SUCCESS)
        HandleServerPages (ModeCatalog);
    else if (message == CW_USER_STORE_VIEW_SUCCESS)
        HandleServerPages (ModeUserPriceView);
    else if (message == CW_USER_PRODUCTS_SUCCESS)
        HandleServerPages (ModeUserProducts);
    else if (message.contains (CM_PRODUCT_DOWNLOADED))
        sendActionMessage (message);
}

void Catalog::HandleServerPages (TCatalogUpdateMode mode)
{
    auto* client = KXInternet::getWithoutCreating();
    if (client == nullptr)
        return;

    juce::Array<juce::var> pages;
    bool finished = false;
    {
        // The client's lock is held just long enough to take the pages. Merging later takes mLock,
        // so the two locks are not nested here and the client is not blocked during parsing.
        const juce::ScopedLock sl (client->mLock);
        auto& list = mode == ModeCatalog ? client->catalogPages
                     : mode == ModeUserProducts ? client->userProductsPages : client->storeViewPages;
        const auto& request = mode == ModeCatalog ? client->catalogRequest
                              : mode == ModeUserProducts ? client->userProductsRequest : client->storeViewRequest;
        // The swap leaves the client an empty list, so no page is merged twice. The request state
        // is read under the same lock and therefore belongs to the pages taken.
        pages.swapWith (list);
        finished = request.state == 0 && request.currentPage == request.lastPage;
    }

    static const char* const names[] = { "CW_CATALOG_SUCCESS", "CW_USER_PRODUCTS_SUCCESS", "CW_USER_STORE_VIEW_SUCCESS" };
    const auto line = juce::String ("actionListenerCallback ") + names[mode] + ": parsing " + juce::String (pages.size())
                      + " json data dumps";
    if (mode != ModeUserPriceView || ! pages.isEmpty())
        juce::Logger::writeToLog (line);
    // Without pages no message is sent, for instance when an earlier call already took them.
    if (pages.isEmpty())
        return;

    // A single product fetched on its own finishes no sequence.
    finished = finished && ! IsSingleProductPage (pages.getLast());
    // Of three pages in a finished sequence, only the one at index 2 validates. When a sequence
    // arrives over several calls, the earlier ones merge without validating and their ids wait in
    // the seen lists.
    for (int i = 0; i < pages.size(); ++i)
        UpdateCatalog (pages.getReference (i), mode, finished && i == pages.size() - 1);

    if (mode == ModeCatalog)
    {
        sendActionMessage (finished ? FULL_CATALOG_RECEIVED : CATALOG_RECEIVED);
        bool both;
        {
            // Copies the flags under the lock so that the message is sent after it is released.
            const juce::ScopedLock sl (mLock);
            both = bCatalogReceived && bUserProductsReceived;
        }
        if (finished && both)
            sendActionMessage (CATALOG_AND_LIBRARY_RECEIVED);
    }
    else if (mode == ModeUserPriceView)
    {
        sendActionMessage (finished ? FULL_USER_VIEW_RECEIVED : USER_VIEW_RECEIVED);
    }
    else if (finished)
    {
        // Runs before the message goes out, so bUpdatesFound is already set when listeners react
        // to it.
        OnUserProductsFinished();
        sendActionMessage (FULL_USER_CATALOG_RECEIVED);
    }
}

void Catalog::OnUserProductsFinished()
{
    // Counted before any download is requested below; the count matters only for UpdateMode 1.
    const int updates = NumUpdatesToDownload (false);
    switch (KXPrefs::get()->mSettings.UpdateMode)
    {
        case 0:
            DownloadAllPurchasedProducts (false);
            break;
        case 1:
            if (updates > 0)
            {
                DownloadAllPurchasedProducts (true);
                const juce::ScopedLock sl (mLock);
                bUpdatesFound = true;
            }
            else
            {
                DownloadAllPurchasedProducts (false);
            }
            break;
        default:
        {
            // Never installing updates still fetches the module itself when it is owned and missing.
            const auto module = GetPluginModuleInfo();
            // Revision 0 means no installed build is recorded. The file test catches the other
            // case, where a revision such as 7 is recorded but its file is gone.
            if (module.bOwnedByUser && (module.revisionNumber == 0 || ! IsExistingFile (module.filePath)))
                DownloadAllPurchasedProducts (false);
            break;
        }
    }
}
