#include "presets/PresetManager.h"

#include "presets/PresetDB.h"
#include "presets/PresetFileReader.h"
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

bool PresetManager::LoadPreset (int index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    TPresetStruct record;
    if ((size_t) mCurrentCategory < mCategories.size() && juce::isPositiveAndBelow (index, NumPresetsInCurrentCategory()))
        record = mCategories[(size_t) mCurrentCategory].presets.getReference (index);

    if (record.location.isEmpty())
    {
        mCurrentPreset = -1;
        sendChangeMessage();
        return false;
    }

    auto location = record.location;
    if (! juce::File (location).existsAsFile())
        location = PresetDB::GetFactoryPresetPath (location);
    if (location.isEmpty() || ! LoadPreset (location, true))
        return false;

    mCurrentPresetRecord = record;
    mCurrentPresetRecord.location = location;
    mCurrentPreset = index;
    if (presetDB != nullptr && record.id.isNotEmpty())
        presetDB->AddRecentPreset (record.id, true);
    sendChangeMessage();
    return true;
}

bool PresetManager::LoadPreset (const juce::String& path, bool)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::File file (path);
    juce::ValueTree tree;
    juce::String error;
    if (! PresetFileReader::Read (file, tree, error))
    {
        juce::Logger::writeToLog ("PresetManager::LoadPreset: cannot read " + path + ": " + error);
        return false;
    }
    if (applyPresetTree == nullptr || ! applyPresetTree (tree))
    {
        juce::Logger::writeToLog ("PresetManager::LoadPreset: " + path + " holds no preset");
        return false;
    }

    const auto name = PresetFileReader::PresetNameOf (tree, file);
    mCurrentPresetRecord.name = name;
    mCurrentPresetRecord.displayName = name;
    mCurrentPresetRecord.keywords = tree.getProperty ("optionalKeywords").toString();
    mCurrentPresetRecord.presetType = tree.getProperty ("presetType", 0);
    mCurrentPresetRecord.location = path;
    mCurrentPresetRecord.bIsEditedFactoryPreset = PresetDB::IsFactoryPreset (path) ? false
                                                                                    : PresetDB::HasFactoryPreset (path);
    if ((size_t) mCurrentCategory < mCategories.size())
        mCurrentPresetRecord.category = mCategories[(size_t) mCurrentCategory].name;

    mCurrentPreset = IndexOfPath (path);
    if (mCurrentPreset >= 0)
        mCurrentPresetRecord = mCategories[(size_t) mCurrentCategory].presets.getReference (mCurrentPreset);
    sendChangeMessage();
    return true;
}

bool PresetManager::SavePreset (TPresetStruct& record, bool)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::File target (record.location);
    if (record.location.isEmpty() || ! juce::File::isAbsolutePath (record.location))
    {
        juce::Logger::writeToLog ("PresetManager::SavePreset: the preset has no file");
        return false;
    }

    juce::ValueTree tree ("main");
    tree.setProperty ("preset_File_Version", 1, nullptr);
    tree.setProperty ("presetName", record.name, nullptr);
    tree.setProperty ("presetType", record.presetType, nullptr);
    tree.setProperty ("optionalKeywords", record.keywords, nullptr);
    if (fillPresetTree != nullptr)
        fillPresetTree (tree);

    juce::TemporaryFile temporary (target);
    bool written = false;
    if (auto stream = temporary.getFile().createOutputStream())
    {
        tree.writeToStream (*stream);
        stream->flush();
        written = stream->getStatus().wasOk();
    }
    if (! written || ! temporary.overwriteTargetFileWithTemporary())
    {
        juce::Logger::writeToLog ("PresetManager::SavePreset: cannot write " + target.getFullPathName());
        return false;
    }

    mCurrentPresetRecord = record;
    mCurrentPreset = IndexOfPath (record.location);
    sendChangeMessage();
    return true;
}

void PresetManager::ClearPreset()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (applyInitialPatch != nullptr)
        applyInitialPatch();
    mCurrentPreset = -1;
    mCurrentPresetRecord = TPresetStruct();
    sendChangeMessage();
}

void PresetManager::GoToNextPreset (int step)
{
    const int count = NumPresetsInCurrentCategory();
    int target = 0;
    if (mCurrentPreset != -1)
    {
        target = mCurrentPreset + step;
        if (target >= count)
            target = 0;
        else if (target < 0)
            target = count - 1;
    }
    LoadPreset (target);
}

bool PresetManager::IsCurrentPresetFactoryPreset() const
{
    const auto& location = mCurrentPresetRecord.location;
    return location.isNotEmpty() && (PresetDB::IsFactoryPreset (location) || PresetDB::HasFactoryPreset (location));
}

void PresetManager::ShowPresetDropDown (juce::Component*, juce::Point<int> position)
{
    juce::Logger::writeToLog ("PresetManager::ShowPresetDropDown() at " + position.toString()
                              + ": the preset drop-down list is not built yet");
}

int PresetManager::IndexOfPath (const juce::String& path) const
{
    if ((size_t) mCurrentCategory >= mCategories.size())
        return -1;
    const auto& presets = mCategories[(size_t) mCurrentCategory].presets;
    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference (i).location == path)
            return i;
    return -1;
}

void PresetManager::actionListenerCallback (const juce::String&)
{
    // Attached so the database can announce its changes; `mCategories` is not rebuilt from here.
}
