#include "presets/PresetManager.h"

#include "presets/PresetDB.h"
#include "presets/PresetSearchHeader.h"
#include "presets/SavePresetWindow.h"

PresetDB* PresetManager::presetDB = nullptr;

PresetManager::PresetManager (KXCore* core, const juce::String& presetExtension)
    : mCore (core),
      mPresetExtension (presetExtension),
      mSearchHeader (std::make_unique<PresetSearchHeader>()),
      mSaveWindow (std::make_unique<SavePresetWindow>())
{
    PresetDB::Attach (this);
}

PresetManager::~PresetManager()
{
    mSaveWindow.reset();
    mSearchHeader.reset();
    PresetDB::Detach (this);
}

void PresetManager::HidePresetTypeControls()
{
    mSaveWindow->HidePresetTypeControls();
    mSearchHeader->HidePresetTypeFilters();
}

int PresetManager::NumPresetsInCurrentCategory() const
{
    if ((size_t) mCurrentCategory >= mCategories.size())
        return 0;
    return mCategories[(size_t) mCurrentCategory].presets.size();
}

void PresetManager::actionListenerCallback (const juce::String&)
{
    // Attached so the database can announce its changes; `mCategories` is not rebuilt from here.
}
