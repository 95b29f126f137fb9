#include "editor/GuiManager.h"

#include "core/base/MessageConstants.h"
#include "core/KXCore.h"
#include "editor/NotificationDialog.h"
#include "editor/Toolbar.h"
#include "gui/KXContainer.h"
#include "gui/SafeDialog.h"
#include "gui/SafeMsgDialog.h"
#include "online/KXInternet.h"
#include "patching/CableMgr.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"
#include "presets/SavePresetWindow.h"
#include "store/Catalog.h"

namespace
{
const char* const SAVE_CHANGES_TITLE = "Save Your Changes?";
const char* const SAVE_CHANGES_MESSAGE = "Would you like to save your changes before proceeding?";
} // namespace

//==============================================================================
void GuiManager::actionListenerCallback (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (message == SDM_SHOWING_MODAL || message == SDM_CLOSING_MODAL)
    {
        sendActionMessage (message);
    }
    else if (message == CATALOG_PLUGIN_DOWNLOADED)
    {
        auto& catalog = KXInternet::get()->mCatalog;
        const auto path = catalog.GetPluginFilePath();
        if (path.isEmpty() || ! Catalog::IsExistingFile (path))
            return;

        if (mCore->mModule != nullptr)
            ReloadPlugin (true);
        else if (! LoadFirstModule (path))
            juce::Logger::writeToLog ("Problem loading code rez " + path);

        if (catalog.NumUpdatesToDownload (false) == 0 && mToolbar != nullptr)
            mToolbar->ShowUpdateItem (false);
    }
    else if (message == CW_ALL_PRODUCTS_DOWNLOADED)
    {
        if (KXInternet::get()->mCatalog.NumUpdatesToDownload (false) == 0 && mToolbar != nullptr)
            mToolbar->ShowUpdateItem (false);
    }
    else if (message == PREFS_CHANGED_MESSAGE)
    {
        if (auto* cables = CableMgr::Of (mCore))
            cables->OnPrefsChanged();
        if (mContainer != nullptr)
            mContainer->OnPrefsChanged();
    }
    else if (message == CM_NOTIFICATION_RECEIVED)
    {
        if (isShowing())
            ShowAnyNotifications();
    }
    else if (message == FULL_USER_CATALOG_RECEIVED)
    {
        OnUpdateFromServer();
    }
    else if (message == FULL_CATALOG_RECEIVED)
    {
        auto* internet = KXInternet::get();
        if (internet->mCatalog.GetBundleInfo().name.isEmpty())
            internet->UpdateCatalog (juce::WeakReference<juce::Component> (this), KXPrefs::get()->mBundleProductID);
    }
    else if (message == CATALOG_PLUGIN_UPDATED)
    {
        ReloadPlugin (true);
    }
}

bool GuiManager::LoadFirstModule (const juce::String& path)
{
    if (mContainer == nullptr)
        return false;
    // One change of the instance, like a reload: a host's save on its own thread meanwhile answers with the state
    // from before (a state kept for the module, or none), never with the new module's defaults mixed into it.
    const KXCore::ScopedWholesaleChange wholesale (*mCore);
    if (! mContainer->LoadCodeRezFile (path))
        return false;
    OnSuccessfulCodeRezLoad();
    // Like every wholesale change it gives way to the values set after its place in the order: a kept restore's,
    // else the instance's beginning, as the host may have set the placeholder parameters since.
    if (mCore->mKeptPluginState.isValid())
        mCore->ApplyKeptPluginState();
    else
        mCore->ApplyValuesSetBeforeFirstLoad();
    return true;
}

void GuiManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& core = *mCore;
    if (source == &GetUndoManager())
    {
        if (core.mSkipNextUndoChange)
        {
            core.mSkipNextUndoChange = false;
            return;
        }
        SetPresetModified (true);
        if (mToolbar != nullptr)
            mToolbar->UpdateToolbar();
    }
    else if (source != nullptr && source == mPresetManager)
    {
        // Only a change of the sound (a load, a save, a new preset) clears the mark: the manager also broadcasts
        // every rebuild of its lists (a search keystroke, a filter, a favourite, the end of a scan), which leaves
        // the sound, and so its unsaved edits, as they were.
        if (mPresetManager->TakeSoundChange() && ! core.mKeepModifiedOnce)
        {
            core.mSkipNextUndoChange = false;
            SetPresetModified (false);
        }
        core.mKeepModifiedOnce = false;
        if (mToolbar != nullptr)
            mToolbar->UpdateToolbar();
    }
}

void GuiManager::SetPresetModified (bool modified)
{
    if (mCore->mPresetModified == modified)
        return;
    mCore->mPresetModified = modified;
    if (mToolbar != nullptr)
        mToolbar->UpdateToolbar();
}

void GuiManager::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& core = *mCore;

    if (mNotificationsPending.exchange (false))
    {
        ShowAnyNotifications();
        if (isShowing())
            grabKeyboardFocus();
    }

    const bool coreZoomPending = core.mDelayedZoomPending.exchange (false);
    if ((mDelayedZoomPending.exchange (false) || coreZoomPending) && ! mIsShutDown)
        ApplyDelayedZoom();

    int program = 0;
    if (std::uint64_t capturedAt = 0; core.TakeProgramChange (program, capturedAt))
        OnProgramChange (program, false, capturedAt);

    if (core.mMidiActivityPending.exchange (false) && mToolbar != nullptr)
        mToolbar->FlashMidiActivity();

    core.ApplyKeptPluginState();
    core.LoadPendingGlobalMappings();
}

//==============================================================================
void GuiManager::OnProgramChange (int program, bool defer, std::uint64_t capturedAt)
{
    if (defer)
    {
        // Audio thread: the preset lists belong to the message thread, which checks everything when it serves this.
        mCore->OnProgramChange (program);
        return;
    }

    JUCE_ASSERT_MESSAGE_THREAD
    auto* prefs = KXPrefs::get();
    if (! prefs->mSettings.bProgramChangesChangePresets || mPresetManager == nullptr)
        return;
    // A sound chosen after the change took its place (a preset the musician clicked in the browser, New Preset, a
    // host restore) is the later word: the change, served only now, gives way to it.
    if (capturedAt != 0 && capturedAt < mCore->LatestWholesaleWord())
    {
        juce::Logger::writeToLog ("Program change " + juce::String (program) + " not loaded: a sound was chosen after it.");
        return;
    }
    const int count = mPresetManager->NumPresetsInCurrentCategory();
    if (count < 1)
        return;

    mCore->mPendingProgram = program;
    const int index = program % count;
    if ((mPresetManager->IsCurrentPresetFactoryPreset() || IsPresetModified()) && prefs->mSettings.bAskToSave)
    {
        AskToSaveChanges ("programChangeSwitchDirty", index);
        return;
    }
    if (index >= 0)
    {
        // A render serves program changes block after block, sooner than the last load's completion message may
        // come: a program change is a later word than that load, so the load is completed first, not the change
        // refused.
        mPresetManager->CompletePendingLoad();
        mPresetManager->LoadPreset (index, capturedAt);
    }
}

void GuiManager::OnNewPresetClicked (bool skipQuestion)
{
    if (IsPresetModified() && KXPrefs::get()->mSettings.bAskToSave && ! skipQuestion)
    {
        AskToSaveChanges ("newDoc", {});
        return;
    }
    StartBlankPreset();
}

void GuiManager::StartBlankPreset()
{
    if (mPresetManager != nullptr)
        mPresetManager->ClearPreset();
    mCore->mSkipNextUndoChange = true;
    SetPresetModified (false);
}

void GuiManager::AskToSaveChanges (const juce::String& id, const juce::var& value)
{
    if (mMessageDialog == nullptr)
        return;
    mMessageDialog->checkBox.setVisible (false);
    mMessageDialog->showYesNoCancelBox (id, SafeMsgDialog::QuestionIcon, juce::translate (SAVE_CHANGES_TITLE),
                                        juce::translate (SAVE_CHANGES_MESSAGE), {}, {}, {}, value);
}

void GuiManager::OpenSaveWindow()
{
    if (mPresetManager == nullptr)
        return;
    auto& window = mPresetManager->GetSaveWindow();
    if (mSaveWindowDialog == nullptr)
        mSaveWindowDialog = std::make_unique<SafeDialog> (true, true, false);
    auto& frame = static_cast<SafeDialog&> (*mSaveWindowDialog);
    frame.scaleToFit = true;
    // The window hears its frame's close button: a close without a save drops a preset waiting to be loaded.
    frame.listener = &window;
    window.onClose = [&frame] { frame.CloseDialog(); };
    window.onAskOverwrite = [this] {
        if (mMessageDialog != nullptr)
            mMessageDialog->showYesNoCancelBox (SavePresetWindow::OVERWRITE_ID, SafeMsgDialog::QuestionIcon,
                                                juce::translate ("Overwrite existing preset?"),
                                                juce::translate ("Would you like to overwrite this preset?"), {}, {}, {},
                                                {});
    };
    window.DoSaveWindow (this);
    frame.ShowAt (this, &window, juce::translate ("Save Preset"),
                  { SavePresetWindow::FRAME_X, SavePresetWindow::FRAME_Y, window.getWidth(),
                    window.getHeight() + SavePresetWindow::FRAME_EXTRA_HEIGHT },
                  SavePresetWindow::DIALOG_ID);
}

juce::Component* GuiManager::GetSaveWindowDialog() const
{
    return mSaveWindowDialog.get();
}

void GuiManager::ShowAnyNotifications()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* internet = KXInternet::getWithoutCreating();
    if (internet == nullptr)
        return;
    if (mNotificationDialog == nullptr)
        mNotificationDialog = std::make_unique<NotificationDialog>();

    const auto waiting = internet->GetNotifications();
    if (waiting.isEmpty())
        return;

    // The first one shows; the others wait for the next call, each at the front once the one before was read.
    auto& dialog = *mNotificationDialog;
    dialog.SetParent (this);
    dialog.SetNotification (waiting.getReference (0));
    // A missing image has been asked for by the catalog.
    if (internet->mCatalog.GetImage (waiting.getReference (0).image_id, dialog.GetImage(), false, false))
        dialog.ShowDialog();
    else
        dialog.WaitForImage();
}
