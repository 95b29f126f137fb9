/*
 * Forwards the browser's questions, context menus and collection lookups to the preset manager,
 * and answers two small queries about categories itself. No state is kept here.
 */
#include "presets/PresetBrowserCalls.h"

#include "core/base/MessageConstants.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

void AskPresetManagerYesNo (PresetManager& manager, const juce::String& dialogId, int icon, const juce::String& title,
                            const juce::String& message, const juce::var& value)
{
    manager.AskQuestion (dialogId, icon, title, message, value);
}

void OpenPresetContextMenu (PresetManager& manager, juce::Point<int> screenPosition, TPresetStruct& preset)
{
    manager.ShowPresetContextMenu (screenPosition, preset);
}

juce::String CurrentCategoryName (const PresetManager& manager)
{
    // The index is checked because the element access below it does no range check; a negative or
    // too large one gives an empty name.
    return juce::isPositiveAndBelow (manager.mCurrentCategory, (int) manager.mCategories.size())
               ? manager.mCategories[(size_t) manager.mCurrentCategory].name
               : juce::String();
}

juce::StringArray GetCollectionStrings (const PresetManager& manager)
{
    return manager.GetCollectionStrings();
}

bool IsPseudoCategory (const juce::String& name)
{
    // The comparison is exact, so a name differing only in case is an ordinary category.
    return name == ALL_CATEGORY || name == RECENT_CATEGORY || name == FAVORITE_CATEGORY;
}
