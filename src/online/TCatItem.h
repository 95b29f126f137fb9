#pragma once

#include <juce_core/juce_core.h>

/** One product of the online store as the plug-in knows it. A plain value: copies are independent. Each member's
    name is also its key in the catalog cache file. */
struct TCatItem
{
    juce::String productID;
    juce::String name;
    juce::String productType;
    juce::String description;
    juce::String shortDescription;
    juce::String manufacturer;
    juce::int32 manufacturerID = 0;
    juce::String url;
    juce::String help_url;
    juce::int32 priceInUSCents = 0;
    juce::String localizedDisplayPrice;
    juce::String price;
    juce::String marketingPrice;
    juce::String basePrice;
    float ratings = 5.0f;
    juce::int32 num_reviews = 0;
    juce::String imageID;
    juce::String placeholder_id;
    juce::StringArray sounds;
    juce::StringArray keywords;
    bool bOwnedByUser = false;
    bool bIsUnderDevelopment = false;
    bool bIsInBeta = false;
    bool bNeedsApproval = false;
    bool bHideProduct = false;
    bool not_sold_individually = false;
    juce::int32 revisionNumber = 0;
    juce::int32 revisionNumberOnServer = 0;
    juce::int32 compatibleBuild = 0;
    juce::int32 apiLevel = 0;
    bool isNewProduct = false;
    juce::Time publishedDate;
    juce::Time acquiredDate;
    juce::Time downloadDate;
    juce::String release_build;
    juce::String serverCategory;
    bool bIsOnSale = false;
    juce::String saleName;
    juce::Time saleEndDate;
    bool bIsUpgradeForUser = false;
    bool localProduct = false;
    juce::String category;
    juce::String filePath;
    juce::StringArray relatedProducts;
    juce::String downloadURL;
    juce::int64 download_size = 0;
    juce::int64 download_partial_bytes = 0;
};

/** The query of Catalog::GetItems. A default filter has no active test and passes every item. */
struct TCatItemFilter
{
    bool bMatchAny = false;
    bool bCheckRatings = false;
    float minRatings = 0.0f;
    float maxRatings = 0.0f;
    bool bCheckPrice = false;
    juce::int32 minPriceInUSCents = 0;
    juce::int32 maxPriceInUSCents = 0;
    bool bCheckOwnedByUser = false;
    bool bOwnedByUser = false;
    bool bCheckNotSoldIndividually = false;
    bool not_sold_individually = false;
    bool bCheckNeedsApproval = false;
    bool bNeedsApproval = false;
    bool bCheckUnderDevelopment = false;
    bool bIsUnderDevelopment = false;
    bool bCheckInBeta = false;
    bool bIsInBeta = false;
    bool bCheckFileExists = false;
    bool bCheckFirstLetter = false;
    char firstLetterFrom = 0;
    char firstLetterTo = 0;
    bool bCheckLocalProduct = false;
    bool localProduct = false;
    bool bCheckHideProduct = false;
    bool bHideProduct = false;
    bool bCheckAcquiredDate = false;
    juce::Time acquiredSince;
    bool bCheckOnSale = false;
    bool bIsOnSale = false;
    juce::String manufacturer;
    juce::String productType;
    bool bCheckCategory = false;
    juce::String category;
};

/** The one order of products: by the number of their ids, read as decimal ("042" and "42" are one product; text
    without leading digits is 0). A comparator for juce::Array's sorted operations. */
struct CatItemSortByIDNumericallyLowToHigh
{
    /** The number of a product id: leading white space, an optional sign, then digits up to the first non-digit. */
    static int IDNumber (const juce::String& productID);

    static int compareElements (const TCatItem& first, const TCatItem& second)
    {
        const auto a = IDNumber (first.productID), b = IDNumber (second.productID);
        return a < b ? -1 : (a == b ? 0 : 1);
    }
};
