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
    PresetDB::AddInstance();
    presetDB = PresetDB::get();
}

PresetManager::~PresetManager()
{
    mSaveWindow.reset();
    mSearchHeader.reset();
    PresetDB::ReleaseInstance();
    presetDB = PresetDB::getWithoutCreating();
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
