#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>

class CorvResource;

/** What the panel container keeps of the module's resource tree: the interface level, the resources it put into the
    process-wide store (and holds one reference on each), the lookup from resource names to identifiers, the themes
    and the per-component skins of each theme. Used on the thread that loads the package; the lookup is filled
    before the module is created and not changed while it runs. */
class ResourceTree
{
public:
    /** Reads a resource tree. `createHost` asks the core for the host of an interface level; `collectOwnResources`
        appends the resources the container's own component uses. Returns false, storing nothing, when the
        interface level is not 8 (with a log line) or the host cannot be made. */
    bool Load (const juce::ValueTree& tree, const std::function<bool (int)>& createHost,
               const std::function<void (juce::Array<CorvResource*>&)>& collectOwnResources);

    /** Gives back the one reference held on every listed resource, in list order. */
    void ReleaseResources() const;

    /** Records that `name` in `category` means the identifier text `id`. */
    void SetRezName (const juce::String& id, const juce::String& name, const juce::String& category);

    /** The identifier of a named resource; the category "?" searches every category. Unknown names give the null
        identifier. */
    juce::Uuid GetRezID (const juce::String& name, const juce::String& category) const;

    /** The theme name at `index`, empty when out of range. */
    juce::String GetTheme (int index) const;

    /** The skin text of one component for one theme from the kept control themes, empty when there is none. */
    juce::String GetControlThemeSkin (const juce::String& componentName, const juce::String& theme) const;

    int interfaceLevel = 0;
    juce::Array<juce::Uuid> resourceIds;
    std::map<juce::String, std::map<juce::String, juce::String>> lookup;
    juce::StringArray themeNames;
    juce::String defaultThemeName;
    juce::String activeThemeName;
    juce::ValueTree controlThemes;
    /** The container's own skin per theme, from "_MODULE_": theme name -> identifier text. */
    std::map<juce::String, juce::String> containerThemeMap;
};
