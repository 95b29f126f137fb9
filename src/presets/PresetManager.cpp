#include "presets/PresetManager.h"

#include "core/InstancePresetModel.h"
#include "core/KXCore.h"
#include "core/base/CheckedNumber.h"
#include "core/base/FileLayer.h"
#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"
#include "core/base/PackedChildren.h"
#include "presets/PresetDB.h"
#include "presets/PresetDropList.h"
#include "presets/PresetFileReader.h"
#include "presets/PresetInstance.h"
#include "presets/PresetPaths.h"
#include "presets/SavePresetWindow.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

PresetDB* PresetManager::presetDB = nullptr;

namespace
{
constexpr int PRESET_FILE_VERSION = 1;
/** A new preset file's mode, under the umask; a preset saved over an old file keeps the old file's. */
constexpr mode_t PRESET_FILE_MODE = 0644;

void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}
} // namespace

PresetManager::PresetManager (KXCore* core, const juce::String& presetExtension)
    : mCore (core),
      mPresetExtension (presetExtension.startsWithChar ('.') ? presetExtension : "." + presetExtension)
{
    mBrowser = std::make_unique<PresetDropList> (*this);
    mBrowser->addActionListener (this);
    PresetDB::Attach (this);
}

PresetManager::~PresetManager()
{
    cancelPendingUpdate();
    mSaveWindow.reset();
    mBrowser->removeActionListener (this);
    mBrowser.reset();
    PresetDB::Detach (this);
}

void PresetManager::HidePresetTypeControls()
{
    mPresetTypeControlsHidden = true;
    if (mSaveWindow != nullptr)
        mSaveWindow->HidePresetTypeControls();
    mBrowser->searchHeader.HidePresetTypeFilters();
}

SavePresetWindow& PresetManager::GetSaveWindow()
{
    if (mSaveWindow == nullptr)
    {
        mSaveWindow = std::make_unique<SavePresetWindow> (*this);
        if (mPresetTypeControlsHidden)
            mSaveWindow->HidePresetTypeControls();
    }
    return *mSaveWindow;
}

PresetSearchHeader& PresetManager::GetSearchHeader()
{
    return mBrowser->searchHeader;
}

//==============================================================================
InstancePresetModel* PresetManager::Model() const
{
    return mCore != nullptr ? &mCore->GetPresetModel() : nullptr;
}

namespace
{
/** A preset load as one wholesale change of the instance: saves on the host's threads meanwhile hold the state from
    before it, and the state after it once it is done. */
struct WholesaleChange
{
    explicit WholesaleChange (InstancePresetModel* m) : model (m)
    {
        if (model != nullptr)
            model->BeginWholesaleChange();
    }
    ~WholesaleChange()
    {
        if (model != nullptr)
            model->EndWholesaleChange();
    }
    InstancePresetModel* model;
    JUCE_DECLARE_NON_COPYABLE (WholesaleChange)
};

/** While it lives (or until `End`), the instance's reports stand at `point`, unless an outer change set a point. */
struct ReportsStandAt
{
    ReportsStandAt (InstancePresetModel* m, std::uint64_t point) : model (m)
    {
        if (model != nullptr && model->GetReportsStandAt() == 0)
        {
            model->SetReportsStandAt (point);
            owner = true;
        }
    }
    ~ReportsStandAt() { End(); }
    void End() const
    {
        if (owner && model != nullptr)
            model->SetReportsStandAt (0);
        owner = false;
    }
    InstancePresetModel* model;
    mutable bool owner = false;
    JUCE_DECLARE_NON_COPYABLE (ReportsStandAt)
};
} // namespace

void PresetManager::SavePreset (juce::ValueTree& tree, TPresetStruct& preset, bool clearModified, bool allMappings)
{
    tree.setProperty ("preset_File_Version", PRESET_FILE_VERSION, nullptr);
    tree.setProperty ("presetName", preset.name, nullptr);
    tree.setProperty ("presetType", preset.presetType, nullptr);
    tree.setProperty ("optionalKeywords", preset.keywords, nullptr);
    auto* model = Model();
    tree.setProperty ("standaloneTempo", model != nullptr ? model->GetStandaloneTempo() : 0.0, nullptr);

    lastKeywords = preset.keywords;
    lastCategory = preset.category;
    lastPresetType = preset.presetType;

    juce::ValueTree panel ("pd");
    tree.appendChild (panel, nullptr);
    juce::ValueTree mpe ("mpe");
    tree.appendChild (mpe, nullptr);
    if (model != nullptr)
    {
        model->SavePanel (panel);
        model->SaveMPE (mpe);
        if (model->HasCables())
        {
            juce::ValueTree cables ("cables");
            tree.appendChild (cables, nullptr);
            model->SaveCables (cables);
        }
    }
    juce::ValueTree mappings ("mappings");
    tree.appendChild (mappings, nullptr);
    if (model != nullptr)
        model->SaveMappings (mappings, allMappings);

    if (clearModified && model != nullptr)
    {
        model->SetIgnoreNextUndoChange (false);
        model->ClearModified();
    }
}

void PresetManager::RecordChanged()
{
    if (auto* model = Model())
        model->RecordChanged();
}

void PresetManager::ResetMPE()
{
    if (auto* model = Model())
        model->ResetMPE();
}

bool PresetManager::LoadPreset (juce::ValueTree& tree, bool deferCompletion, std::uint64_t capturedAt)
{
    Log ("LoadPreset() ENTER");
    bLoadingPreset = true;
    // The instance's model takes the preset through the core; the editor is told around it.
    auto* model = Model();
    const WholesaleChange wholesale (model);
    // Values the host, a learnt controller or the musician sets while the preset goes in are newer than the preset;
    // those posted before it and not yet shown are older and give way to it (a value that straddles the capture is
    // numbered again after it, and so given again below).
    const auto loadBegan = capturedAt != 0 ? capturedAt : InstancePresetModel::ValueOrderNow();
    if (model != nullptr)
        model->SupersedePostedValues();
    KXCore::AtChangePhase (KXCore::ChangePhase::captured);
    // The preset's values stand where the load took its place; one that a value set since has superseded is not
    // told to the host. A load inside another change (a restore) keeps that change's place.
    const ReportsStandAt reportsStandAt (model, loadBegan);
    if (model != nullptr)
    {
        model->DeleteCables();
        model->ResetMPE();
    }
    if (mInstance != nullptr)
        mInstance->MuteValueTips (true);
    if (model != nullptr)
        model->ClearUndoHistory();

    bool result = false;
    if (tree.isValid())
    {
        const int version = CheckedNumber::FromVar (tree.getProperty ("preset_File_Version"), 0);
        if (version > 0)
            Log ("Loading preset with version " + juce::String (version));
        const auto name = CheckedNumber::TextOf (tree.getProperty ("presetName"));
        if (name.isNotEmpty())
            Log ("Loading preset with name " + OutsideText::NameForLog (name));
        lastPresetType = CheckedNumber::FromVar (tree.getProperty ("presetType"), 0);
        lastKeywords = CheckedNumber::TextOf (tree.getProperty ("optionalKeywords"));

        mCurrentPresetRecord.category = juce::isPositiveAndBelow (mCurrentCategory, (int) mCategories.size())
                                            ? mCategories[(size_t) mCurrentCategory].name
                                            : juce::String();
        mCurrentPresetRecord.name = name;
        mCurrentPresetRecord.displayName = name;
        mCurrentPresetRecord.collection = selectedCollection;
        mCurrentPresetRecord.keywords = lastKeywords;
        mCurrentPresetRecord.presetType = lastPresetType;

        const auto panel = tree.getChildWithName ("pd");
        result = panel.isValid();
        if (result && model != nullptr)
        {
            model->LoadPanel (panel);
            const auto mpe = tree.getChildWithName ("mpe");
            if (mpe.isValid())
                model->LoadMPE (mpe);
        }
        if (model != nullptr && model->HasCables())
            if (const auto cables = tree.getChildWithName ("cables"); cables.isValid())
                model->LoadCables (cables);
        if (model != nullptr)
        {
            model->LoadMappings (tree.getChildWithName ("mappings"));
            KXCore::AtChangePhase (KXCore::ChangePhase::applied);
            reportsStandAt.End();
            model->ApplyValuesSetSince (loadBegan);
        }
    }

    if (result && deferCompletion)
    {
        bLoadCompletionPending = true;
        triggerAsyncUpdate();
    }
    else
    {
        bLoadingPreset = false;
    }

    if (model != nullptr)
    {
        model->SetIgnoreNextUndoChange (true);
        model->ClearModified();
        model->ClearUndoHistory();
    }
    if (mInstance != nullptr)
    {
        mInstance->MuteValueTips (false);
        mInstance->RepaintEditor();
    }
    Log ("LoadPreset() EXIT");
    return result;
}

void PresetManager::handleAsyncUpdate()
{
    Log ("LoadPreset() Actually done loading - setting preset to not be dirty");
    if (! bLoadCompletionPending)
        return;
    bLoadingPreset = false;
    if (auto* model = Model())
    {
        model->SetIgnoreNextUndoChange (false);
        model->ClearModified();
    }
    AnnounceSoundChanged();
    bLoadCompletionPending = false;
}

void PresetManager::CompletePendingLoad()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (bLoadCompletionPending)
        handleUpdateNowIfNeeded();
}

bool PresetManager::LoadPreset (const juce::String& path, bool deferCompletion, std::uint64_t capturedAt)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (bLoadingPreset)
        return false;
    Log ("Loading preset file " + OutsideText::NameForLog (path));

    const juce::File file (path);
    juce::ValueTree tree;
    juce::String error;
    if (! PresetFileReader::Read (file, tree, error))
    {
        Log ("PresetManager::LoadPreset: cannot read " + OutsideText::NameForLog (path) + ": " + error);
        return false;
    }
    return LoadReadPreset (path, tree, deferCompletion, capturedAt);
}

bool PresetManager::LoadReadPreset (const juce::String& path, juce::ValueTree& tree, bool deferCompletion,
                                    std::uint64_t capturedAt)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const WholesaleChange wholesale (Model());
    if (bLoadingPreset)
        return false;
    // The preset chosen is the musician's or the host's word from here: a program change captured before and not
    // served yet gives way to it.
    const auto chosenAt = capturedAt != 0 ? capturedAt : InstancePresetModel::ValueOrderNow();
    if (auto* model = Model())
        model->NoteWholesaleWord (chosenAt);
    if (! LoadPreset (tree, deferCompletion, chosenAt))
        return false;

    mCurrentPresetRecord.location = path;
    mCurrentPresetRecord.bIsEditedFactoryPreset = PresetDB::IsFactoryPreset (path) ? false
                                                                                    : PresetDB::HasFactoryPreset (path);
    mCurrentPreset = GetPresetIndexFromFilePath (path);
    if (mCurrentPreset >= 0)
    {
        GetPresetInfo (mCurrentPreset, mCurrentPresetRecord);
        SelectListRow (mCurrentPreset);
        AnnounceSoundChanged();
    }
    return true;
}

void PresetManager::ClearPreset()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* model = Model();
    const WholesaleChange wholesale (model);
    // As a preset load: the defaults take their place in the order of values now, the values posted before give
    // way to them, and those set since are given again over them.
    const auto clearedAt = InstancePresetModel::ValueOrderNow();
    if (model != nullptr)
    {
        model->NoteWholesaleWord (clearedAt);
        model->SupersedePostedValues();
    }
    KXCore::AtChangePhase (KXCore::ChangePhase::captured);
    if (model != nullptr)
    {
        const ReportsStandAt reportsStandAt (model, clearedAt);
        model->LoadDefaultPanel();
        model->ResetMPE();
        model->ClearPresetMappings();
        model->DeleteCables();
        model->ClearUndoHistory();
        KXCore::AtChangePhase (KXCore::ChangePhase::applied);
        reportsStandAt.End();
        model->ApplyValuesSetSince (clearedAt);
        // A value dropped before it reached its control left its parameter holding it.
        model->TellHostWhatControlsHold();
    }
    mCurrentPreset = -1;
    mCurrentPresetRecord = TPresetStruct();
    if (model != nullptr)
        model->SetStandaloneTempo (120.0);
    AnnounceSoundChanged();
}

//==============================================================================
juce::String PresetManager::GetFilePathForSave (const juce::String& collection, const juce::String& category,
                                                const juce::String& name, bool preferExisting) const
{
    const auto base = presetDB != nullptr ? presetDB->GetUserPresetPath() : PresetDB::GetDefaultPresetFolder();
    // The name is cut to the legal length on its own; the extension comes after the cut.
    auto fileName = PresetPaths::LegalPathComponent (name);
    if (juce::File::createLegalFileName (name).isEmpty())
        fileName = juce::Uuid().toString();
    const auto relative = PresetPaths::LegalPathComponent (collection) + "/" + PresetPaths::LegalPathComponent (category)
                          + "/" + fileName + mPresetExtension;
    const auto path = PresetPaths::WithTrailingSlash (base) + relative;
    if (preferExisting && ! PresetPaths::IsRegularFile (path))
    {
        const auto twin = PresetPaths::WithTrailingSlash (PresetDB::GetFactoryPresetFolder()) + relative;
        if (PresetPaths::IsRegularFile (twin))
            return twin;
    }
    return path;
}

bool PresetManager::WriteWhole (const juce::ValueTree& tree, const juce::File& target, juce::String& error)
{
    const auto parent = target.getParentDirectory();
    if (const auto made = parent.createDirectory(); made.failed())
    {
        error = "cannot create " + parent.getFullPathName() + " (" + made.getErrorMessage() + ")";
        return false;
    }
    if (target.isDirectory())
    {
        // An empty folder in the way goes; anything else is the user's and stays.
        if (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) > 0
            || ! target.deleteFile())
        {
            error = "a folder is in the way";
            return false;
        }
    }

    // A sibling of a name no one else uses: a leftover of an interrupted save (or anything else already there)
    // is never touched and never in the way. It does not end in the preset extension, so no scan lists it, and the
    // next scan of the folder clears it once no save holds it.
    juce::MemoryOutputStream bytes;
    PackedChildren::WriteTree (tree, bytes);
    PresetFileReader::LookBeforeWritingOver (target);
    FileLayer::WriteOptions options;
    options.newFileMode = PRESET_FILE_MODE;
    const auto result = FileLayer::Write (target, bytes.getData(), bytes.getDataSize(), options);
    if (! result.Saved())
    {
        error = result.cause + (result.outcome == FileLayer::WriteOutcome::refused
                                    ? ": " + target.getFullPathName() + " cannot be read, so it is kept as it is"
                                    : " beside " + target.getFullPathName());
        return false;
    }
    return true;
}

bool PresetManager::SavePreset (TPresetStruct& preset, bool selectSaved)
{
    JUCE_ASSERT_MESSAGE_THREAD
    Log ("SavePreset() ENTER");
    const auto previousCollection = selectedCollection;
    const auto previousCategory = juce::isPositiveAndBelow (mCurrentCategory, (int) mCategories.size())
                                      ? mCategories[(size_t) mCurrentCategory].name
                                      : juce::String();
    const auto currentCategoryBefore = mCurrentPresetRecord.category;

    auto record = preset;
    if (PresetDB::IsFactoryPreset (record.location) && presetDB != nullptr)
        record.location = presetDB->GetUserPresetPathFromFactoryPreset (record.location);

    juce::String error;
    bool written = false;
    if (record.location.isEmpty() || ! juce::File::isAbsolutePath (record.location))
    {
        error = "the preset has no file";
    }
    else
    {
        record.bIsEditedFactoryPreset = PresetDB::HasFactoryPreset (record.location);
        juce::ValueTree tree ("main");
        SavePreset (tree, record, false, false);
        written = WriteWhole (tree, juce::File (record.location), error);
    }

    if (written)
    {
        // The database learns of the file only now that it is whole. An entry listed under the same file is the one
        // `AddPreset` updates (file identity follows the platform: case-sensitive here), so nothing is deleted.
        preset = record;
        if (preset.id.isEmpty())
            preset.id = juce::Uuid().toString();
        if (presetDB != nullptr)
        {
            presetDB->AddPreset (preset);
            if (selectSaved)
            {
                // Through the collection choice, so the header's box shows the collection the lists hold.
                if (preset.collection != selectedCollection)
                    SetCollection (preset.collection);
                if (preset.category != currentCategoryBefore)
                    SetCategory (preset.category);
            }
            presetDB->AddRecentPreset (preset.id, false);
        }
        mCurrentPresetRecord = preset;
        RecordChanged();
        RebuildAll (preset.collection);
        if (! selectSaved)
        {
            if (preset.collection != previousCollection)
                RebuildAll (previousCollection);
            if (previousCategory != mCurrentPresetRecord.category)
                SetCategory (previousCategory);
        }
        mCurrentPreset = GetPresetIndexFromID (preset.id);
        AnnounceSoundChanged();
        if (mInstance != nullptr)
            mInstance->AnnounceSaved();
    }
    else
    {
        Log ("PresetManager::SavePreset: cannot write " + OutsideText::NameForLog (record.location) + ": " + error);
        if (mInstance != nullptr)
            mInstance->ReportSaveFailure (juce::translate ("The preset could not be saved:") + " " + error);
    }

    Log ("SavePreset() EXIT");
    return written;
}

void PresetManager::AnnounceSoundChanged()
{
    soundChanged = true;
    sendChangeMessage();
}

void PresetManager::ClearModifiedMarks()
{
    auto* model = Model();
    if (model == nullptr)
        return;
    model->SetIgnoreNextUndoChange (false);
    model->ClearModified();
}

bool PresetManager::IsCurrentPresetFactoryPreset() const
{
    const auto& current = mCurrentPresetRecord;
    if (current.location.isEmpty())
        return PresetDB::HasFactoryPreset ({});
    return PresetDB::HasFactoryPreset (GetFilePathForSave (current.collection, current.category, current.name, false));
}

void PresetManager::ShowPresetDropDown (juce::Component* parent, juce::Point<int> position)
{
    mBrowser->Open (parent, position);
}

bool PresetManager::IsPresetDropDownShowing() const
{
    return mBrowser != nullptr && mBrowser->IsOpen();
}

bool PresetManager::IsFavorite() const
{
    return presetDB != nullptr && mCurrentPresetRecord.id.isNotEmpty() && presetDB->IsFavorite (mCurrentPresetRecord.id);
}

void PresetManager::SetFavorite (bool on)
{
    if (presetDB != nullptr && mCurrentPresetRecord.id.isNotEmpty())
        presetDB->SetFavorite (mCurrentPresetRecord.id, on);
}
