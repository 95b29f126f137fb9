#pragma once

#include "store/Catalog.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <initializer_list>
#include <memory>

/** A temporary home with the preferences holding the product's identity, and a catalog with its folders made.
    Pages are written as JSON files and read back the way server answers are read. */
class CatalogHome : public TempHome
{
protected:
    static constexpr const char* MODULE_ID = "7426";

    void SetUp() override;
    void TearDown() override;

    /** Writes `json` to a file in the home, reads it back and parses it bounded; fails the test when it is no JSON. */
    juce::var Page (const juce::String& json);

    /** Each product as "id:name", with "*" when owned, in list order, joined by blanks. */
    static juce::String Summary (Catalog& catalog);

    /** The held record of `id`; a default record carrying `id` when there is none. */
    static TCatItem Get (Catalog& catalog, const juce::String& id);

    /** A record as the cache would hold it. */
    static TCatItem Item (const juce::String& id, const juce::String& name, const juce::String& type = {});

    std::unique_ptr<Catalog> catalog;
    CapturingLogger log;

private:
    int pagesWritten = 0;
};
