#pragma once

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

    /** The account whose library the catalog holds; takes the catalog's lock. */
    virtual juce::String GetCatalogEmail() = 0;
    virtual void SetCatalogEmail (const juce::String& email) = 0;

    virtual void ClearProductsOfType (juce::String productType) = 0;
    virtual int NumItems() const = 0;

    /** The image cache folder, where fetched images are stored as "<id>.png". */
    virtual juce::File GetImagesFolder() const = 0;
};

/** The product catalog of a new store client. */
std::unique_ptr<CatalogLink> MakeCatalog();
