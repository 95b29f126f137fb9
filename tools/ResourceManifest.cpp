/*
 * Turns an XML manifest into one value tree that carries the resource bytes, a lookup from
 * category and name to identifier, and optional theme data. Build goes through the resource
 * entries twice: the first pass settles the identifiers, the second loads the files and converts
 * skins and fonts into binary value trees. The name-to-identifier map from the first pass then
 * serves the skin references, the lookup and the panel of each theme. The first problem stops the
 * build with an error text.
 */
#include "ResourceManifest.h"

#include <sodium.h>

#include <map>

namespace
{
// Sets the hash length as well as the text length: 16 bytes print as 32 hexadecimal digits.
// Changing it changes every derived identifier.
constexpr size_t ID_BYTES = 16;

// Text other than the four words is read as a number, so "5" gives 5, while an unknown word such
// as "sound" gives 0, which Build refuses.
int TypeNumber (const juce::String& text)
{
    if (text == "image") return 1;
    if (text == "data")  return 3;
    if (text == "skin")  return 4;
    if (text == "font")  return 6;
    return text.getIntValue();
}

/** Replaces every "ID" of the form "@name" below `tree` with that resource's identifier. */
bool ResolveReferences (juce::ValueTree tree, const std::map<juce::String, juce::String>& idsByName,
                        juce::String& error)
{
    // A node without an "ID" yields empty text here and is passed over, but its children are still
    // visited.
    const auto text = tree.getProperty ("ID").toString();
    if (text.startsWith ("@"))
    {
        const auto found = idsByName.find (text.substring (1));
        if (found == idsByName.end())
        {
            error = "unknown resource " + text + " in a skin";
            return false;
        }
        // ValueTree is a shared handle, so although `tree` is passed by value, this changes the
        // caller's skin.
        tree.setProperty ("ID", found->second, nullptr);
    }
    for (auto child : tree)
        if (! ResolveReferences (child, idsByName, error))
            return false;
    return true;
}

// Wraps the font file's bytes and the resource name in a small tree and returns that tree in
// binary stream form, which becomes the resource's data in place of the raw file.
juce::MemoryBlock FontData (const juce::MemoryBlock& fontFile, const juce::String& name)
{
    juce::ValueTree font ("font");
    font.setProperty ("extra font.windowsBuffer", fontFile, nullptr);
    font.setProperty ("extra font.fileName", name, nullptr);
    juce::MemoryOutputStream out;
    font.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace

juce::String ResourceManifest::IdFor (const juce::String& category, const juce::String& name)
{
    const auto text = (category + "/" + name).toStdString();
    unsigned char id[ID_BYTES];
    // The hash has no key, so the identifier depends on the text alone: "module/panel" gives the
    // same digits on each run.
    crypto_generichash (id, sizeof (id), reinterpret_cast<const unsigned char*> (text.data()), text.size(), nullptr, 0);
    // Group size 0 keeps the digits together without spaces.
    return juce::String::toHexString (id, (int) sizeof (id), 0);
}

bool ResourceManifest::Build (const juce::File& manifest, const juce::File& resourceDir, juce::ValueTree& rezTree,
                              juce::String& error)
{
    // Has to come before the first IdFor call. A repeated call returns 1, not a negative value, so
    // Build may run more than once in a process.
    if (sodium_init() < 0)
    {
        error = "libsodium cannot start";
        return false;
    }

    const auto xml = juce::XmlDocument::parse (manifest);
    if (xml == nullptr || ! xml->hasTagName ("module"))
    {
        error = "cannot read the manifest " + manifest.getFullPathName();
        return false;
    }

    // Assigned before the entries are checked, so after a failure the caller's tree may be
    // incomplete; use it only when Build returns true.
    rezTree = juce::ValueTree ("rez");
    rezTree.setProperty ("apiVersion", xml->getIntAttribute ("apiVersion", 8), nullptr);

    juce::ValueTree resources ("resources"), lookup ("resourceLookup");
    // The key is the name without its category, so a name must be unique in the whole manifest for
    // "@name" and panel references to be unambiguous.
    std::map<juce::String, juce::String> idsByName;

    // Identifiers first, so that skins can name resources listed after them. An entry may fix its own, for a
    // module that names the resource by identifier.
    for (auto* entry : xml->getChildWithTagNameIterator ("resource"))
        idsByName[entry->getStringAttribute ("name")]
            = entry->getStringAttribute ("id", IdFor (entry->getStringAttribute ("category"),
                                                      entry->getStringAttribute ("name")));

    for (auto* entry : xml->getChildWithTagNameIterator ("resource"))
    {
        const auto name = entry->getStringAttribute ("name");
        const auto category = entry->getStringAttribute ("category");
        const auto typeText = entry->getStringAttribute ("type");
        const int type = TypeNumber (typeText);
        const auto file = resourceDir.getChildFile (entry->getStringAttribute ("file"));
        const auto id = idsByName[name];

        // Category and name must not be empty because they become a tree type and a property name
        // in the lookup below.
        if (name.isEmpty() || category.isEmpty() || type <= 0)
        {
            error = "a resource needs a name, a category and a type";
            return false;
        }

        juce::MemoryBlock data;
        if (! file.existsAsFile() || ! file.loadFileAsData (data))
        {
            error = "cannot read " + file.getFullPathName() + " for resource " + name;
            return false;
        }

        if (type == 4)
        {
            auto skin = juce::ValueTree::fromXml (data.toString());
            if (! skin.isValid())
            {
                error = "the skin " + file.getFullPathName() + " is not a value tree in XML form";
                return false;
            }
            // Set before the references are resolved, so the root carries the skin's own
            // identifier and whatever "ID" the file gave it is replaced.
            skin.setProperty ("ID", id, nullptr);
            if (! skin.hasProperty ("Name"))
                skin.setProperty ("Name", name, nullptr);
            if (! ResolveReferences (skin, idsByName, error))
                return false;
            juce::MemoryOutputStream out;
            skin.writeToStream (out);
            data = out.getMemoryBlock();
        }
        else if (type == 6)
        {
            data = FontData (data, name);
        }

        juce::ValueTree resource ("resource");
        resource.setProperty ("id", id, nullptr);
        resource.setProperty ("type", type, nullptr);
        resource.setProperty ("data", data, nullptr);
        resources.appendChild (resource, nullptr);

        // Resources of one category share a child: "panel" in "module" becomes the property
        // "panel" on the child "module", with the identifier as its value.
        auto categoryTree = lookup.getOrCreateChildWithName (category, nullptr);
        categoryTree.setProperty (name, id, nullptr);
    }

    rezTree.appendChild (resources, nullptr);
    rezTree.appendChild (lookup, nullptr);

    if (auto* themes = xml->getChildByName ("themes"))
    {
        juce::ValueTree info ("info"), themeNames ("themeNames"), controlThemes ("controlThemes"),
            moduleThemes ("_MODULE_");
        int index = 0;
        for (auto* theme : themes->getChildWithTagNameIterator ("theme"))
        {
            const auto themeName = theme->getStringAttribute ("name");
            // Themes are numbered in manifest order from zero: name0, name1 and so on.
            themeNames.setProperty ("name" + juce::String (index++), themeName, nullptr);
            const auto panel = theme->getStringAttribute ("panel");
            if (panel.isNotEmpty())
            {
                // Tested with count first, since operator[] would insert an empty identifier for
                // an unknown name.
                if (idsByName.count (panel) == 0)
                {
                    error = "unknown panel skin " + panel + " for theme " + themeName;
                    return false;
                }
                moduleThemes.setProperty (themeName, idsByName[panel], nullptr);
            }
        }
        themeNames.setProperty ("default_theme", themes->getStringAttribute ("default"), nullptr);

        controlThemes.appendChild (moduleThemes, nullptr);
        for (auto* control : themes->getChildWithTagNameIterator ("control"))
        {
            juce::ValueTree skins (control->getStringAttribute ("name"));
            // Each attribute but "name" is copied as plain text: Dark="knob-dark" on the control
            // "Cutoff" becomes the property Dark with the value "knob-dark". Unlike a theme's
            // panel, it is not turned into an identifier or checked against the resources.
            for (int i = 0; i < control->getNumAttributes(); ++i)
                if (control->getAttributeName (i) != "name")
                    skins.setProperty (control->getAttributeName (i), control->getAttributeValue (i), nullptr);
            controlThemes.appendChild (skins, nullptr);
        }

        info.appendChild (themeNames, nullptr);
        info.appendChild (controlThemes, nullptr);
        rezTree.appendChild (info, nullptr);
    }
    return true;
}
