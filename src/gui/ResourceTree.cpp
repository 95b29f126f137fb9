/*
 * Turns a package's tree into records in the shared store and into this object's own tables for
 * names and themes. Loading first checks the interface level and has the host made, and only then
 * touches the store, so a refused package leaves no references behind. For each distinct
 * identifier it either takes a reference on a listed record or adds a new one, and it notes the
 * identifier so that `ReleaseResources` can give that reference back. Fonts go to the font list
 * instead, and their records leave the store at once.
 */
#include "gui/ResourceTree.h"

#include "core/base/BoundedValueTreeReader.h"
#include "core/interface/KXInterfaceTypes.h"
#include "gui/ModuleTypeface.h"
#include "gui/ResourceManager.h"

namespace
{
/** Registers the font a font resource carries. Bytes that are missing, empty or no usable font register nothing.
    The font's bytes are read where they lie in the resource: the typeface keeps a copy of its own. */
void RegisterFont (const juce::MemoryBlock& data)
{
    juce::ValueTree fontTree;
    BoundedValueTreeReader::InPlaceBinaries binaries;
    juce::String error;
    // Points into `data` and owns nothing, so the resource must stay alive until the typeface has
    // taken its copy.
    ByteRange buffer;
    if (! BoundedValueTreeReader::ReadLeavingBinariesInPlace (data.getData(), data.getSize(), fontTree, binaries, error)
        || ! BoundedValueTreeReader::FindInPlaceBinary (binaries, fontTree, "extra font.windowsBuffer", buffer)
        || buffer.getSize() == 0)
        return;

    auto typeface = ModuleTypeface::Create (buffer.getData(), buffer.getSize());
    if (typeface == nullptr)
        return;

    // The file name stored in the font tree becomes the name `FindFont` matches.
    ResourceManager::AddFont (juce::Font (typeface), fontTree.getProperty ("extra font.fileName").toString());
}
} // namespace

bool ResourceTree::Load (const juce::ValueTree& tree, const std::function<bool (int)>& createHost,
                         const std::function<void (juce::Array<CorvResource*>&)>& collectOwnResources)
{
    const auto resources = tree.getChildWithName ("resources");

    // Stored before the check, so after a mismatch it still tells the tree's level; a missing
    // property reads as 0.
    interfaceLevel = (int) tree.getProperty ("apiVersion");
    if (interfaceLevel != KX_HOST_API_LEVEL)
    {
        juce::Logger::writeToLog ("Module API Level " + juce::String (interfaceLevel) + " does not match Host API Level "
                                  + juce::String (KX_HOST_API_LEVEL));
        return false;
    }

    if (createHost == nullptr || ! createHost (KX_HOST_API_LEVEL))
        return false;

    if (resources.isValid())
    {
        // This only forgets the identifiers. References held from an earlier load have to be given
        // back through `ReleaseResources` first.
        resourceIds.clear();

        // A resource listed twice in one tree is taken once: the list below names it once, so a second reference
        // would never be given back and the record could never leave the store.
        juce::Array<juce::Uuid> seen;

        for (const auto& child : resources)
        {
            const auto id = ResourceManager::IdFromText (child.getProperty ("id").toString());
            if (seen.contains (id))
                continue;
            seen.add (id);

            // Already listed, for example by another instance: the reference taken here is the one
            // `ReleaseResources` later returns.
            if (ResourceManager::FindResource (id, true) != nullptr)
                continue;

            // An entry without a usable identifier becomes an empty record of type 0, so it is
            // never taken for a font.
            const int type = id.isNull() ? 0 : (int) child.getProperty ("type");
            // A font leaves the store once registered: another instance loading the same package finds it in the
            // font list, read once for the process.
            if (type == CorvResource::TYPE_FONT && ResourceManager::MarkFontResourceRead (id))
                continue;

            juce::MemoryBlock data;
            if (! id.isNull())
                if (const auto* bytes = child.getProperty ("data").getBinaryData())
                    data = *bytes;

            // No extra reference is taken for a new record: the list's own, count 1, stands for
            // this loader's, and one unload removes the record if nobody else holds it.
            auto* record = new CorvResource (id, type, std::move (data));
            ResourceManager::AddResource (record);

            if (type == CorvResource::TYPE_FONT)
            {
                // The bytes were moved into the record, so they are read from there, and before
                // the unload below can destroy it.
                RegisterFont (record->data);
                // The font list keeps the face; its bytes need not stay in the store too.
                ResourceManager::UnloadResource (id);
            }
        }

        // Asked for only now, when the package's records can be found in the store. These
        // identifiers go in front, so they are released first.
        juce::Array<CorvResource*> own;
        if (collectOwnResources != nullptr)
            collectOwnResources (own);
        for (auto* resource : own)
            resourceIds.addIfNotAlreadyThere (resource->id);

        // Font identifiers are listed too, although their records have left; `UnloadResource`
        // ignores an identifier it cannot find.
        for (const auto& child : resources)
            resourceIds.addIfNotAlreadyThere (ResourceManager::IdFromText (child.getProperty ("id").toString()));
    }

    const auto resourceLookup = tree.getChildWithName ("resourceLookup");
    if (resourceLookup.isValid())
    {
        lookup.clear();
        for (const auto& category : resourceLookup)
            for (int i = 0; i < category.getNumProperties(); ++i)
            {
                // The child's type is the category, the property name the resource name and its
                // value the identifier text.
                const auto name = category.getPropertyName (i);
                SetRezName (category.getProperty (name).toString(), name.toString(), category.getType().toString());
            }
    }

    const auto info = tree.getChildWithName ("info");
    const auto themes = info.getChildWithName ("themeNames");
    if (themes.isValid())
    {
        themeNames.clear();
        // Reading stops at the first missing number: with name0, name1 and name3, only two names
        // are taken.
        for (int i = 0;; ++i)
        {
            const juce::Identifier key ("name" + juce::String (i));
            if (! themes.hasProperty (key))
                break;
            themeNames.add (themes.getProperty (key).toString());
        }

        // Blank names are dropped after the scan because they must not end it, and backwards so
        // that removal shifts no index still to be visited. "Dark", "", "Light" becomes "Dark",
        // "Light", and `GetTheme (1)` gives "Light".
        for (int i = themeNames.size(); --i >= 0;)
            if (themeNames[i].trim().isEmpty())
                themeNames.remove (i);

        defaultThemeName = themes.getProperty ("default_theme").toString();

        if (! themeNames.isEmpty())
        {
            controlThemes = info.getChildWithName ("controlThemes");
            const auto moduleThemes = controlThemes.getChildWithName ("_MODULE_");
            if (moduleThemes.isValid())
                for (const auto& theme : themeNames)
                {
                    // An `Identifier` must not be empty, which the removal of blank names above
                    // ensures.
                    const auto skin = moduleThemes.getProperty (juce::Identifier (theme)).toString();
                    if (skin.isNotEmpty())
                        containerThemeMap[theme] = skin;
                }
        }
    }
    return true;
}

// The list is kept, so call this once per successful load; a second call would give back
// references that belong to other holders.
void ResourceTree::ReleaseResources() const
{
    for (const auto& id : resourceIds)
        ResourceManager::UnloadResource (id);
}

void ResourceTree::SetRezName (const juce::String& id, const juce::String& name, const juce::String& category)
{
    // A name repeated within a category keeps the last identifier given.
    lookup[category][name] = id;
}

juce::Uuid ResourceTree::GetRezID (const juce::String& name, const juce::String& category) const
{
    juce::String text;
    if (category != "?")
    {
        const auto found = lookup.find (category);
        if (found != lookup.end())
        {
            const auto entry = found->second.find (name);
            if (entry != found->second.end())
                text = entry->second;
        }
    }
    else
    {
        // Categories are searched in the map's sorted order and the first non-empty text wins, so
        // an empty entry in one category does not hide a filled one in a later category.
        for (const auto& [categoryName, names] : lookup)
        {
            const auto entry = names.find (name);
            if (entry != names.end() && entry->second.isNotEmpty())
            {
                text = entry->second;
                break;
            }
        }
    }
    return text.isEmpty() ? juce::Uuid::null() : ResourceManager::IdFromText (text);
}

juce::String ResourceTree::GetTheme (int index) const
{
    return index >= 0 && index < themeNames.size() ? themeNames[index] : juce::String();
}

juce::String ResourceTree::GetControlThemeSkin (const juce::String& componentName, const juce::String& theme) const
{
    if (! controlThemes.isValid() || componentName.isEmpty() || theme.isEmpty())
        return {};
    // An unknown component gives an invalid tree, whose properties read as empty text.
    return controlThemes.getChildWithName (componentName).getProperty (juce::Identifier (theme)).toString();
}
