#include "presets/PresetBrowserCalls.h"

#include "core/base/MessageConstants.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

void AskPresetManagerYesNo (PresetManager&, const juce::String& dialogId, int icon, const juce::String& title,
                            const juce::String&, const juce::var& value)
{
    // The manager's message box and its answers are not part of the manager yet.
    juce::Logger::writeToLog ("Preset browser: question \"" + dialogId + "\" (" + title + ", icon "
                              + juce::String (icon) + ", " + value.toString() + ") waits for the preset manager's "
                              + "message box");
}

void OpenPresetContextMenu (PresetManager&, juce::Point<int> position, TPresetStruct& preset)
{
    // The preset context menu is not part of the manager yet.
    juce::Logger::writeToLog ("Preset browser: context menu for \"" + preset.displayName + "\" at "
                              + position.toString() + " waits for the preset manager's menu");
}

juce::String CurrentCategoryName (const PresetManager& manager)
{
    return juce::isPositiveAndBelow (manager.mCurrentCategory, (int) manager.mCategories.size())
               ? manager.mCategories[(size_t) manager.mCurrentCategory].name
               : juce::String();
}

juce::StringArray GetCollectionStrings (const PresetManager&)
{
    juce::StringArray names;
    auto* database = PresetManager::presetDB;
    if (database == nullptr)
        return names;
    const juce::File factoryFolder (PresetDB::GetFactoryPresetFolder());
    const juce::ScopedLock sl (database->GetLock());
    for (int c = 0; c < database->NumCollections(); ++c)
    {
        const auto collection = database->GetCollection (c);
        if (factoryFolder.getChildFile (collection.folderName).isDirectory())
        {
            int entries = 0;
            for (int k = 0; k < collection.presetTree.getNumChildren(); ++k)
                entries += database->NumPresets (c, k);
            if (entries == 0)
                continue;
        }
        names.add (collection.name);
    }
    return names;
}

bool IsPseudoCategory (const juce::String& name)
{
    return name == ALL_CATEGORY || name == RECENT_CATEGORY || name == FAVORITE_CATEGORY;
}
