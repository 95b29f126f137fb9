#pragma once

#include "online/TCatItem.h"

#include <juce_events/juce_events.h>

#include <memory>

class Catalog;

/** What the store client needs of the product catalog it owns. The catalog lives in the layer above the client and
    implements this; `MakeCatalog`, defined there, makes it. It hears the client's messages before any other
    listener. */
class CatalogLink : public juce::ActionListener
{
public:
    ~CatalogLink() override = default;

    /** The catalog itself, for the layers that know it. */
    virtual Catalog& AsCatalog() = 0;

    /** Fills the catalog's folder members for the area in use and creates the folders; a folder that cannot be made
        is logged and shows up later as a failed write. Made by the client's constructor, and again by every start. */
    virtual void PrepareFolders() = 0;

    /** The account whose library the catalog holds; takes the catalog's lock. */
    virtual juce::String GetCatalogEmail() = 0;
    virtual void SetCatalogEmail (const juce::String& email) = 0;

    virtual void ClearProductsOfType (juce::String productType) = 0;
    virtual int NumItems() const = 0;

    /** The image cache folder, where fetched images are stored as "<id>.png". */
    virtual juce::File GetImagesFolder() const = 0;

    /** The path of the product's partial download file; with `createFolder` its folder is made. Any thread. */
    virtual juce::String GetProductUnfinishedDownloadFile (const TCatItem& item, bool createFolder) = 0;
    /** False only when a partial file exists and cannot be deleted. Any thread. */
    virtual bool DeleteProductUnfinishedDownloadFile (const TCatItem& item) = 0;
    /** The held record of `productId` no longer counts partial bytes; a product not held stays absent. Takes the
        catalog's lock. */
    virtual void ForgetPartialDownload (const juce::String& productId) = 0;
    /** Installs a finished download from its partial file, `expectedBytes` long; false when it was not installed
        (the partial file then stays). Worker thread. */
    virtual bool SaveProductFromDownloadFile (TCatItem item, bool zipped, juce::String fileName,
                                              juce::int64 expectedBytes) = 0;
};

/** The product catalog of a new store client. */
std::unique_ptr<CatalogLink> MakeCatalog();
