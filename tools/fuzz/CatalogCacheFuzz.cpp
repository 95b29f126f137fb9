// libFuzzer target for the product catalog's cache file: any bytes must read as a catalog or as none, never
// crash, hang or allocate without bound.

#include "FuzzSupport.h"

#include "prefs/KXPrefs.h"
#include "store/Catalog.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto home = fuzz::MakeHome ("catalog");
    static const juce::File cache (
        Catalog::GetProductCatalogCacheFile (KXPrefs::get()->ShouldUseCommonMachineLevelArea()));

    fuzz::WriteInput (cache, data, size);
    Catalog catalog;
    catalog.ReadCatalog();
    catalog.NumItems();
    return 0;
}
