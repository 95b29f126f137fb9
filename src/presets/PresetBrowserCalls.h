#pragma once

#include "core/base/TPresetStruct.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManager;

// The browser's calls into preset-manager operations that live elsewhere: each is one function, so it can be
// pointed at the manager's own operation in one place.

/** Raises a yes/no question in the preset manager's message box; its answer goes to the manager's dialog handler
    with `value`. `icon`: 1 question, 2 warning. */
void AskPresetManagerYesNo (PresetManager& manager, const juce::String& dialogId, int icon, const juce::String& title,
                            const juce::String& message, const juce::var& value);

/** Opens the preset context menu for `preset` at `screenPosition`. */
void OpenPresetContextMenu (PresetManager& manager, juce::Point<int> screenPosition, TPresetStruct& preset);

/** The name of the manager's selected category list; empty when none is selected. */
juce::String CurrentCategoryName (const PresetManager& manager);

/** The database's collection names in database order, leaving out a factory collection (one with a folder of its
    name in the factory preset folder) that holds no entry. */
juce::StringArray GetCollectionStrings (const PresetManager& manager);

/** Whether `name` is one of the pseudo categories "<All Presets>", "<Favorites>" and "<Recent>". */
bool IsPseudoCategory (const juce::String& name);
