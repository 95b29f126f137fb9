/*
 * Reads a skin record from the resource store into a value tree and answers lookups by walking
 * from section to item to property. LoadSkin unloads first, then fills the cached id, name,
 * default size and section node from the new tree. The id doubles as the loaded flag: while it is
 * null, no reference is held and UnloadSkin does nothing. References taken by a load are listed in
 * heldReferences, and unloading, which the destructor also does, returns one for each entry.
 */
#include "gui/SkinObject.h"

#include "core/base/BoundedValueTreeReader.h"
#include "gui/ResourceManager.h"

namespace
{
juce::ValueTree EmptySkinTree()
{
    juce::ValueTree tree ("skin");
    tree.setProperty ("ID", juce::String::repeatedString ("0", 32), nullptr);
    tree.appendChild (juce::ValueTree ("Sections"), nullptr);
    return tree;
}

/** A decimal integer as C's atoi reads it: leading blanks and a sign, digits up to the first other character,
    0 when there are none. */
int LeadingInteger (const juce::String& text)
{
    return text.trimStart().getIntValue();
}
} // namespace

// The empty tree gives lookups a valid section node before the first load. Since sections is taken
// from skinTree, skinTree must stay declared before it in the class.
SkinObj::SkinObj()
    : skinTree (EmptySkinTree()),
      sections (skinTree.getChildWithName ("Sections"))
{
}

SkinObj::~SkinObj()
{
    UnloadSkin();
}

bool SkinObj::LoadSkin (const juce::Uuid& id)
{
    UnloadSkin();

    auto* record = ResourceManager::FindResource (id, false);
    if (record == nullptr || record->type != CorvResource::TYPE_SKIN)
        return true;

    juce::ValueTree tree;
    juce::String error;
    if (! BoundedValueTreeReader::Read (record->data.getData(), record->data.getSize(), tree, error))
    {
        skinTree = juce::ValueTree();
        return false;
    }

    skinTree = tree;
    // The id comes from the tree's own property, not from the argument. If it is null, no
    // reference is taken and IsLoaded stays false, although the tree is kept.
    skinId = ResourceManager::IdFromText (skinTree.getProperty (idProperty).toString());
    skinName = skinTree.getProperty (nameProperty).toString();
    ReadDefaultSize();
    sections = skinTree.getChildWithName (sectionsType);

    if (! skinId.isNull())
    {
        // Only records that are in the store now are held; one that arrives later (an item loaded from its "Data"
        // file) belongs to whoever added it.
        auto hold = [this] (const juce::Uuid& heldId) {
            // An id that occurs twice is held twice. With items A, A and B, where B is not in the
            // store, the list holds the skin, A and A, and unloading releases three times.
            if (ResourceManager::FindResource (heldId, true) != nullptr)
                heldReferences.push_back (heldId);
        };
        hold (skinId);
        ForEachItemId (hold);
    }
    return skinTree.isValid();
}

void SkinObj::ReadDefaultSize()
{
    juce::String sizeText;
    for (auto* name : { "defaultSize", "DefaultSize", "defaultsize" })
    {
        sizeText = skinTree.getProperty (name).toString();
        if (sizeText.isNotEmpty())
            break;
    }

    // A text of "120, 40" gives 120 by 40, as LeadingInteger skips the blank. Any text found here
    // ends the search, even one without exactly two parts, so the separate width and height are
    // then not read.
    if (sizeText.isNotEmpty())
    {
        juce::StringArray tokens;
        tokens.addTokens (sizeText, ",", "\"");
        if (tokens.size() == 2)
        {
            defaultWidth = LeadingInteger (tokens[0]);
            defaultHeight = LeadingInteger (tokens[1]);
        }
        return;
    }

    const auto width = skinTree.getProperty ("defaultWidth").toString();
    const auto height = skinTree.getProperty ("defaultHeight").toString();
    // The separate form is stricter: "12px" or "-5" in either property leaves both sizes
    // unchanged, while the combined form reads "12px" as 12.
    if (width.isNotEmpty() && height.isNotEmpty() && width.containsOnly ("0123456789")
        && height.containsOnly ("0123456789"))
    {
        defaultWidth = width.getIntValue();
        defaultHeight = height.getIntValue();
    }
}

void SkinObj::UnloadSkin()
{
    if (skinId.isNull())
        return;

    for (const auto& heldId : heldReferences)
        ResourceManager::UnloadResource (heldId);
    heldReferences.clear();
    skinId = juce::Uuid::null();

    if (skinTree.isValid())
    {
        // Copies of a ValueTree share one node and the tree is emptied in place, so a copy taken
        // through GetTree is emptied too.
        skinTree.removeAllChildren (nullptr);
        skinTree.removeAllProperties (nullptr);
    }
}

void SkinObj::ForEachItemId (const std::function<void (const juce::Uuid&)>& visit) const
{
    if (! sections.isValid())
        return;

    for (const auto& section : sections)
    {
        for (const auto& item : section)
        {
            const auto itemId = ResourceManager::IdFromText (item.getProperty (idProperty).toString());
            if (! itemId.isNull())
                visit (itemId);
        }
    }
}

juce::var SkinObj::GetSkinProperty (const juce::String& name) const
{
    return skinTree.getProperty (name);
}

int SkinObj::GetSectionIndex (const juce::String& sectionName) const
{
    if (! sections.isValid())
        return -1;
    for (int i = 0; i < sections.getNumChildren(); ++i)
        if (sections.getChild (i).getType().toString() == sectionName)
            return i;
    return -1;
}

juce::ValueTree SkinObj::ItemTree (const juce::String& sectionName, const juce::String& itemName) const
{
    const int index = GetSectionIndex (sectionName);
    if (index < 0)
        return {};
    return sections.getChild (index).getChildWithName (itemName);
}

juce::Uuid SkinObj::GetItemRezID (const juce::String& sectionName, const juce::String& itemName) const
{
    const auto item = ItemTree (sectionName, itemName);
    return item.isValid() ? ResourceManager::IdFromText (item.getProperty (idProperty).toString()) : juce::Uuid::null();
}

juce::Uuid SkinObj::GetItemRezID (int sectionIndex, int itemIndex) const
{
    // An index out of range makes getChild return an invalid tree, so a -1 from GetSectionIndex
    // ends in the null id without a check of its own.
    const auto item = sections.isValid() ? sections.getChild (sectionIndex).getChild (itemIndex) : juce::ValueTree();
    return item.isValid() ? ResourceManager::IdFromText (item.getProperty (idProperty).toString()) : juce::Uuid::null();
}

juce::var SkinObj::GetItemProp (const juce::String& sectionName, const juce::String& itemName,
                                const juce::String& propertyName) const
{
    return ItemTree (sectionName, itemName).getProperty (propertyName);
}

void SkinObj::GetResourcesUsed (juce::Array<CorvResource*>& list) const
{
    if (skinId.isNull())
        return;

    auto add = [&list] (const juce::Uuid& id) {
        // The list receives plain pointers and no entry goes into heldReferences, so being listed
        // does not keep a record in the store.
        if (auto* record = ResourceManager::FindResource (id, false))
            list.addIfNotAlreadyThere (record);
    };
    add (skinId);
    ForEachItemId (add);
}

SkinObj::ItemKind SkinObj::KindOfType (const juce::String& typeText)
{
    const auto text = typeText.toLowerCase();
    if (text.isEmpty())   return KIND_NONE;
    if (text == "image")  return KIND_IMAGE;
    if (text == "color")  return KIND_COLOUR;
    if (text == "data")   return KIND_DATA;
    if (text == "audio")  return KIND_AUDIO;

    if (text.containsOnly ("0123456789"))
    {
        const int value = text.getIntValue();
        // The range check keeps the cast inside the enum: "3" gives KIND_DATA, while "7" falls
        // through to KIND_NONE.
        if (value >= KIND_NONE && value <= KIND_AUDIO)
            return (ItemKind) value;
    }
    return KIND_NONE;
}
