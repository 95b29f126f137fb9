#include "core/KXCore.h"

#include "core/base/CheckedNumber.h"
#include "core/DeferredQueue.h"
#include "core/PluginProcessor.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <filesystem>

namespace
{
void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

/** The current preset record under the names the state tree uses. */
juce::ValueTree PresetRecordTree (const TPresetStruct& preset)
{
    juce::ValueTree tree ("curpreset");
    tree.setProperty ("file_location", preset.location, nullptr);
    tree.setProperty ("preset_ID", preset.id, nullptr);
    tree.setProperty ("displayName", preset.displayName, nullptr);
    tree.setProperty ("name", preset.name, nullptr);
    tree.setProperty ("category", preset.category, nullptr);
    tree.setProperty ("collection", preset.collection, nullptr);
    tree.setProperty ("keywords", preset.keywords, nullptr);
    tree.setProperty ("location", preset.location, nullptr);
    tree.setProperty ("presetType", preset.presetType, nullptr);
    tree.setProperty ("bIsDeletedFactoryPreset", preset.bIsDeletedFactoryPreset, nullptr);
    tree.setProperty ("bIsEditedFactoryPreset", preset.bIsEditedFactoryPreset, nullptr);
    return tree;
}

/** Reads the record's fields that the tree holds; the others keep their values. "location" is read after
    "file_location", so it wins. */
void ReadPresetRecord (const juce::ValueTree& tree, TPresetStruct& preset)
{
    auto text = [&tree] (const char* key, juce::String& field) {
        field = CheckedNumber::TextOf (tree.getProperty (key, field));
    };
    text ("file_location", preset.location);
    text ("preset_ID", preset.id);
    text ("displayName", preset.displayName);
    text ("name", preset.name);
    text ("category", preset.category);
    text ("collection", preset.collection);
    text ("keywords", preset.keywords);
    text ("location", preset.location);
    preset.presetType = CheckedNumber::FromVar (tree.getProperty ("presetType"), preset.presetType);
    preset.bIsDeletedFactoryPreset = tree.getProperty ("bIsDeletedFactoryPreset", preset.bIsDeletedFactoryPreset);
    preset.bIsEditedFactoryPreset = tree.getProperty ("bIsEditedFactoryPreset", preset.bIsEditedFactoryPreset);
}

/** Whether `path` names a place inside `folder`, every link resolved; false for relative or empty paths. */
bool IsInsideFolder (const juce::String& path, const juce::String& folder)
{
    namespace fs = std::filesystem;
    if (folder.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File::isAbsolutePath (folder))
        return false;
    std::error_code error;
    const auto target = fs::weakly_canonical (fs::path (path.toStdString()), error);
    if (error)
        return false;
    const auto base = fs::weakly_canonical (fs::path (folder.toStdString()), error);
    if (error)
        return false;
    const auto relative = target.lexically_relative (base);
    return ! relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

/** A preset location from a host state is outside input: it is kept only inside the preset folders, else the
    preset is found again by its id; failing both, the location is dropped so that the next save asks where to. */
void CheckRestoredLocation (TPresetStruct& preset)
{
    if (preset.location.isEmpty())
        return;

    auto* database = PresetManager::presetDB;
    const bool inside = IsInsideFolder (preset.location, PresetDB::GetFactoryPresetFolder())
                        || IsInsideFolder (preset.location, PresetDB::GetDefaultPresetFolder())
                        || (database != nullptr && IsInsideFolder (preset.location, database->GetUserPresetPath()));
    if (inside)
        return;

    TPresetStruct found;
    if (database != nullptr && preset.id.isNotEmpty() && database->GetPresetByID (preset.id, found)
        && found.location.isNotEmpty())
    {
        Log ("Restored preset location outside the preset folders; found the preset again by its id.");
        preset.location = found.location;
        return;
    }
    Log ("Restored preset location outside the preset folders dropped: " + preset.location);
    preset.location.clear();
}
} // namespace

//==============================================================================
void KXCore::SavePluginState (juce::ValueTree& tree)
{
    Log ("GuiManager::SavePluginStateToValueTree() Enter");

    if (mModule == nullptr)
    {
        // A state restored while no module was loaded goes back to the host as it came.
        Log ("GuiManager::SavePluginStateToValueTree -> Module was not loaded.");
        if (mKeptPluginState.isValid() && mKeptPluginState.getNumChildren() > 0)
            Log ("GuiManager::SavePluginStateToValueTree -> Restored the previous plugin state data back to host.");
        BuildPluginState (tree);
        Log ("GuiManager::SavePluginStateToValueTree() Exit");
        return;
    }

    BuildPluginState (tree);
    Log ("GuiManager::SavePluginStateToValueTree() Saving Zoom of "
         + juce::String (mView != nullptr ? mView->GetCurrentZoom() : 1.0));
    ClearMarksAfterHostSave();

    // Other threads read the state as the host got it, but with the marks as they are now.
    auto published = tree.createCopy();
    published.setProperty ("bDirty", mPresetModified, nullptr);
    {
        const std::lock_guard<std::mutex> lock (mStateLock);
        mPublishedState = published;
    }

    Log ("GuiManager::SavePluginStateToValueTree() Exit");
}

void KXCore::BuildPluginState (juce::ValueTree& tree)
{
    if (mModule == nullptr)
    {
        if (mKeptPluginState.isValid())
        {
            tree.copyPropertiesFrom (mKeptPluginState, nullptr);
            for (const auto& child : mKeptPluginState)
                tree.appendChild (child.createCopy(), nullptr);
        }
        return;
    }

    auto* prefs = KXPrefs::get();
    tree.setProperty ("showingTab", prefs->mSettings.bShowingTab, nullptr);
    tree.setProperty ("currentTab", prefs->mSettings.lastTabShowing, nullptr);
    tree.setProperty ("bDirty", mPresetModified, nullptr);
    tree.setProperty ("bUsingMPEInPreset", mUsingMPEInPreset, nullptr);
    const double zoom = mView != nullptr ? mView->GetCurrentZoom() : 1.0;
    tree.setProperty ("zoom", zoom, nullptr);
    tree.setProperty ("showtab", mShowTab, nullptr);
    tree.setProperty ("lasttab", mLastTab, nullptr);
    if (prefs->mHasOversamplingItem)
        if (auto* processor = mProcessor)
            tree.setProperty ("quality", processor->GetUserOversampling(), nullptr);

    if (mPanel != nullptr)
        if (auto* cables = mPanel->GetCableOverlay())
            cables->SaveDisplaySettings (tree);

    if (mPresetManager != nullptr)
        tree.appendChild (PresetRecordTree (mPresetManager->mCurrentPresetRecord), nullptr);

    // The whole current preset, as a preset file holds it, with the global mappings too.
    juce::ValueTree preset ("pt");
    tree.appendChild (preset, nullptr);
    if (mPresetManager != nullptr)
    {
        // Building the state is no save of the user's: the save window's proposals stay as they were.
        auto& presets = *mPresetManager;
        const auto keywords = presets.lastKeywords, category = presets.lastCategory;
        const auto presetType = presets.lastPresetType;
        auto record = presets.mCurrentPresetRecord;
        presets.SavePreset (preset, record, false, true);
        presets.lastKeywords = keywords;
        presets.lastCategory = category;
        presets.lastPresetType = presetType;
    }
    else
    {
        FillPanelTree (preset);
        if (mMidi.mappings != nullptr)
            mMidi.mappings->Save (preset.getOrCreateChildWithName ("mappings", nullptr), SAVE_ALL);
    }
}

void KXCore::ClearMarksAfterHostSave()
{
    // After a host save the editor shows the preset as not modified; the saved "bDirty" keeps the flag as it was.
    const bool wasModified = mPresetModified;
    mSkipNextUndoChange = false;
    mPresetModified = false;
    if (wasModified && mView != nullptr)
        mView->UpdateToolbar();
}

void KXCore::PublishPluginState()
{
    // A restore from another thread not yet applied stays the state others read until it is. The host's threads
    // are not held up meanwhile: a restore they make while this one builds leaves a restore waiting, which keeps
    // what is built here from being published.
    {
        const std::lock_guard<std::mutex> lock (mStateLock);
        if (mPendingRestore.isValid())
            return;
    }
    juce::ValueTree tree ("savedState");
    BuildPluginState (tree);
    const std::lock_guard<std::mutex> lock (mStateLock);
    if (! mPendingRestore.isValid())
        mPublishedState = tree;
}

juce::ValueTree KXCore::SaveOnCallingThread()
{
    const auto ordered = LockStateCalls();
    juce::ValueTree tree;
    {
        const std::lock_guard<std::mutex> lock (mStateLock);
        tree = mPublishedState.isValid() ? mPublishedState.createCopy() : juce::ValueTree ("savedState");
    }

    auto panel = tree.getChildWithName ("pt").getChildWithName ("pd");
    if (panel.isValid())
        if (auto* container = mPanel.get())
        {
            container->WriteSettledValues (panel);
            // The module's own state as it is now, not as it was when the state was last published.
            container->WriteModuleState (panel);
        }

    mHostSavedPending.store (true);
    TriggerStateUpdate();
    return tree;
}

void KXCore::RestoreOnCallingThread (const juce::ValueTree& tree)
{
    const auto ordered = LockStateCalls();
    // The restore supersedes every value queued or posted before it.
    const auto panel = tree.getChildWithName ("pt").getChildWithName ("pd");
    if (auto* container = mPanel.get())
    {
        container->ReadSettledValues (panel);
        // The module's own state and the quality too, so that the next block sounds as the state says.
        container->HandModuleItsState (panel);
    }
    RestoreQuality (tree);
    if (auto* queue = GetDeferredQueue())
        queue->DiscardValueActions();

    {
        const std::lock_guard<std::mutex> lock (mStateLock);
        mPendingRestore = tree;
        mPublishedState = tree.createCopy();
    }
    TriggerStateUpdate();
}

bool KXCore::ApplyPendingRestore()
{
    const auto ordered = LockStateCalls();
    juce::ValueTree tree;
    {
        const std::lock_guard<std::mutex> lock (mStateLock);
        std::swap (tree, mPendingRestore);
    }
    if (! tree.isValid())
        return false;

    // Values set since the restore (host automation, a mapped controller, a knob moved) are newer than the tree's,
    // and the module, which got the tree's state block on the host's thread, may have moved on since too.
    auto panel = tree.getChildWithName ("pt").getChildWithName ("pd");
    if (panel.isValid() && mPanel != nullptr)
    {
        mPanel->WriteSettledValues (panel);
        mPanel->WriteModuleState (panel);
    }

    if (mProcessor != nullptr)
        mProcessor->ApplyRestoredState (tree);
    else
        LoadPluginState (tree);
    return true;
}

void KXCore::DiscardPendingRestore()
{
    const std::lock_guard<std::mutex> lock (mStateLock);
    mPendingRestore = juce::ValueTree();
}

void KXCore::StatePublisher::timerCallback()
{
    // A large state (thousands of mappings) is published less often, so that building it takes a small share of
    // the message thread.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    core.PublishPluginState();
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    const int interval = juce::jlimit (INTERVAL_MS, MAX_INTERVAL_MS, (int) (took * 20.0));
    if (interval != getTimerInterval())
        startTimer (interval);
}

void KXCore::LoadPluginState (juce::ValueTree& tree)
{
    mGlobalMappingsPending = false;
    Log ("GuiManager::LoadPluginStateFromValueTree() Enter");

    if (mModule == nullptr)
    {
        mKeptPluginState = juce::ValueTree ("savedState");
        mKeptPluginState.copyPropertiesFrom (tree, nullptr);
        for (const auto& child : tree)
            mKeptPluginState.appendChild (child.createCopy(), nullptr);
        Log ("GuiManager::LoadPluginStateFromValueTree: Failed to restore state as module is not loaded.  Saving for "
             "later.");
        Log ("GuiManager::LoadPluginStateFromValueTree() Exit");
        return;
    }

    auto* prefs = KXPrefs::get();
    prefs->mSettings.bShowingTab = tree.getProperty ("showingTab", prefs->mSettings.bShowingTab);
    prefs->mSettings.lastTabShowing = CheckedNumber::FromVar (tree.getProperty ("currentTab"),
                                                              prefs->mSettings.lastTabShowing);

    const bool dirty = tree.getProperty ("bDirty", false);
    const double zoom = tree.getProperty ("zoom", 1.0);
    const bool showTab = tree.getProperty ("showtab", false);
    const int lastTab = CheckedNumber::FromVar (tree.getProperty ("lasttab"), 2);

    RestoreQuality (tree);

    if (mPanel != nullptr)
        if (auto* cables = mPanel->GetCableOverlay())
            if (const auto settings = tree.getChildWithName ("cableMgr"); settings.isValid())
                cables->LoadDisplaySettings (settings);

    Log ("GuiManager::LoadPluginStateFromValueTree() Loading Zoom of " + juce::String (zoom));
    mShowTab = showTab;
    mLastTab = lastTab;
    mZoom = ClampPluginZoom (zoom, mZoom);

    const bool usingMPE = tree.getProperty ("bUsingMPEInPreset", false);
    mUsingMPEInPreset = usingMPE;
    if (mView != nullptr)
        mView->OnEnableMPEMode (usingMPE);

    // Every mapping goes, the global ones too; the state's own come back with "pt".
    if (mMidi.mappings != nullptr)
        mMidi.mappings->ClearMappings (false);

    auto preset = tree.getChildWithName ("pt");
    const bool readAsPreset = preset.isValid() && mPresetManager != nullptr;
    if (readAsPreset)
    {
        // The tree reader's result is not used: the record comes from "curpreset" below. It cleared the undo
        // history and asked to skip the change message that follows, which must not mark the state modified.
        mPresetManager->LoadPreset (preset, false);
    }
    else
    {
        const auto panel = preset.getChildWithName ("pd");
        if (panel.isValid() && mPanel != nullptr)
            mPanel->LoadFromPresetTree (panel);
        if (mMidi.mappings != nullptr)
            mMidi.mappings->Load (preset.getChildWithName ("mappings"), true);
    }

    if (mPresetManager != nullptr)
    {
        const auto record = tree.getChildWithName ("curpreset");
        if (record.isValid())
        {
            ReadPresetRecord (record, mPresetManager->mCurrentPresetRecord);
            CheckRestoredLocation (mPresetManager->mCurrentPresetRecord);
        }
    }

    if (! readAsPreset)
        mSkipNextUndoChange = false;
    mPresetModified = dirty;
    // The restored mark outlives the preset manager's change messages that the restore caused: the editor keeps it
    // through the next one, which is sent here so it is certain to come, and refreshes the toolbar on it.
    if (mPresetManager != nullptr)
    {
        mKeepModifiedOnce = true;
        mPresetManager->sendChangeMessage();
    }

    // An open editor window that does not show the view yet gets the kept tab state and zoom from the view.
    if (mView != nullptr)
        mView->OnRestoredTabAndZoom();

    Log ("GuiManager::LoadPluginStateFromValueTree() Exit");
}

void KXCore::RestoreQuality (const juce::ValueTree& tree)
{
    if (KXPrefs::get()->mHasOversamplingItem)
        if (auto* processor = mProcessor)
        {
            const int quality = CheckedNumber::FromVar (tree.getProperty ("quality"), 1);
            if (quality > 0 && quality != processor->GetUserOversampling())
                processor->SetUserOversampling (quality);
        }
}

void KXCore::FillPanelTree (juce::ValueTree& preset)
{
    juce::ValueTree panel ("pd");
    preset.appendChild (panel, nullptr);
    if (mPanel != nullptr)
        mPanel->SaveToPresetTree (panel);
}

void KXCore::ApplyKeptPluginState()
{
    if (! mKeptPluginState.isValid() || mModule == nullptr)
        return;

    Log ("Loading Failed Plugin State");
    auto kept = mKeptPluginState;
    LoadPluginState (kept);
    mKeptPluginState = juce::ValueTree();
}

void KXCore::OnProgramChange (int program)
{
    mPendingProgram.store (program, std::memory_order_relaxed);
    mProgramChangePending.store (true, std::memory_order_release);
}

bool KXCore::TakeProgramChange (int& program)
{
    if (! mProgramChangePending.exchange (false, std::memory_order_acq_rel))
        return false;
    program = mPendingProgram.load (std::memory_order_relaxed);
    return true;
}

void KXCore::OnHostMidi()
{
    // Only the mark: the deferred queue's timer finds it (posting a message from here would allocate and lock).
    if (mShownInEditor.load (std::memory_order_relaxed))
        mMidiActivityPending.store (true, std::memory_order_release);
}

void KXCore::LoadPendingGlobalMappings()
{
    if (mModule != nullptr && mMidi.mappings != nullptr && mGlobalMappingsPending.exchange (false))
        mMidi.mappings->LoadGlobalMappings();
}

void KXCore::StateUpdater::handleAsyncUpdate()
{
    core.ApplyPendingRestore();
    if (core.mHostSavedPending.exchange (false))
        core.ClearMarksAfterHostSave();

    if (core.mView != nullptr)
    {
        core.mView->HandleStateUpdate();
        return;
    }
    core.mMidiActivityPending = false;
    core.ApplyKeptPluginState();
    core.LoadPendingGlobalMappings();
}
