#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class CorvResource;

/** One loaded skin: the description of how a control or display looks, read from a skin resource (type 4) of the
    resource store. While loaded it holds one reference on its own record and on every item record it names, so the
    artwork stays in the store; unloading gives exactly these back. Message thread. */
class SkinObj
{
public:
    /** Item kinds of an item's "Type" text. */
    enum ItemKind
    {
        KIND_NONE = 0,
        KIND_IMAGE = 1,
        KIND_COLOUR = 2,
        KIND_DATA = 3,
        KIND_AUDIO = 4
    };

    SkinObj();
    ~SkinObj();

    /** Loads the skin stored under `id`. An identifier that is not in the store, or names a record of another type,
        leaves the skin empty and answers true; data that is not a value tree leaves no tree and answers false. */
    bool LoadSkin (const juce::Uuid& id);

    /** Gives back exactly the references the load took and empties its tree. */
    void UnloadSkin();

    /** The root's property, void when absent. */
    juce::var GetSkinProperty (const juce::String& name) const;

    /** Index of the first section of that name (exact text), -1 when none. */
    int GetSectionIndex (const juce::String& sectionName) const;

    /** The item node, or an invalid tree when the section or the item is missing. */
    juce::ValueTree ItemTree (const juce::String& sectionName, const juce::String& itemName) const;

    /** The item's resource identifier; all zero when the item is missing or names none. */
    juce::Uuid GetItemRezID (const juce::String& sectionName, const juce::String& itemName) const;
    juce::Uuid GetItemRezID (int sectionIndex, int itemIndex) const;

    /** The item's property, void when the item or the property is missing. */
    juce::var GetItemProp (const juce::String& sectionName, const juce::String& itemName,
                           const juce::String& propertyName) const;

    /** Appends the skin's own record and every item record in the store that `list` does not hold yet. */
    void GetResourcesUsed (juce::Array<CorvResource*>& list) const;

    /** The kind of an item "Type" text: lower-cased name, or its number when that is 0 to 4, else none. */
    static ItemKind KindOfType (const juce::String& typeText);

    const juce::Uuid& GetSkinID() const { return skinId; }
    const juce::String& GetSkinName() const { return skinName; }
    int GetDefaultWidth() const { return defaultWidth; }
    int GetDefaultHeight() const { return defaultHeight; }
    bool IsLoaded() const { return ! skinId.isNull(); }
    const juce::ValueTree& GetTree() const { return skinTree; }

private:
    /** Calls `visit` with every non-zero item identifier, section by section, item by item. */
    void ForEachItemId (const std::function<void (const juce::Uuid&)>& visit) const;
    void ReadDefaultSize();

    const juce::String idProperty { "ID" }, nameProperty { "Name" }, sectionsType { "Sections" },
        typeProperty { "Type" }, dataProperty { "Data" };

    juce::ValueTree skinTree;
    juce::Uuid skinId = juce::Uuid::null();
    juce::String skinName;
    int defaultWidth = 0, defaultHeight = 0;
    juce::ValueTree sections;
    /** The identifiers this skin took a reference on, one entry per reference. */
    std::vector<juce::Uuid> heldReferences;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinObj)
};
