#include "core/KXCore.h"

#include "core/AutomationParam.h"
#include "core/base/CheckedNumber.h"
#include "core/base/OutsideText.h"
#include "core/base/ThreadRules.h"
#include "core/DeferredQueue.h"
#include "core/HostStateMappings.h"
#include "core/interface/KXHost.h"
#include "core/PluginProcessor.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <filesystem>
#include <map>
#include <thread>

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
    Log ("Restored preset location outside the preset folders dropped: " + OutsideText::NameForLog (preset.location));
    preset.location.clear();
}
} // namespace

//==============================================================================
void KXCore::SavePluginState (juce::ValueTree& tree)
{
    Log ("GuiManager::SavePluginStateToValueTree() Enter");
    // Values set from here on may be missing from the state built below.
    const auto builtAt = AutoParameter::CaptureNow();
    const auto restoresBefore = mRestoreSequence.load();

    if (mModule == nullptr)
    {
        // A state restored while no module was loaded goes back to the host as it came.
        Log ("GuiManager::SavePluginStateToValueTree -> Module was not loaded.");
        if (mKeptPluginState.isValid() && mKeptPluginState.getNumChildren() > 0)
            Log ("GuiManager::SavePluginStateToValueTree -> Restored the previous plugin state data back to host.");
        BuildPluginState (tree);
        // With what the host set since, which wins over the kept state when it is applied.
        if (mKeptPluginState.isValid())
            WriteValuesSetSince (tree, mKeptPluginStateSince);
        Log ("GuiManager::SavePluginStateToValueTree() Exit");
        return;
    }

    BuildPluginState (tree);
    Log ("GuiManager::SavePluginStateToValueTree() Saving Zoom of "
         + juce::String (mView != nullptr ? mView->GetCurrentZoom() : 1.0));
    ClearMarksAfterHostSave();

    // Other threads read the state as the host got it, but with the marks as they are now; a restore from another
    // thread not yet applied stays what they read (a module exchange saves the instance without applying it).
    auto published = tree.createCopy();
    published.setProperty ("bDirty", mPresetModified.load(), nullptr);
    {
        const std::lock_guard<std::mutex> lock (mStateLock);
        if (! mPendingRestore.isValid() && (restoresBefore & 1) == 0 && mRestoreSequence.load() == restoresBefore)
        {
            mPublishedState = published;
            mPublishedAt = builtAt;
        }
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
    tree.setProperty ("showingTab", prefs->mSettings.bShowingTab.load(), nullptr);
    tree.setProperty ("currentTab", prefs->mSettings.lastTabShowing.load(), nullptr);
    tree.setProperty ("bDirty", mPresetModified.load(), nullptr);
    tree.setProperty ("bUsingMPEInPreset", mUsingMPEInPreset.load(), nullptr);
    const double zoom = mView != nullptr ? mView->GetCurrentZoom() : 1.0;
    tree.setProperty ("zoom", zoom, nullptr);
    tree.setProperty ("showtab", mShowTab.load(), nullptr);
    tree.setProperty ("lasttab", mLastTab.load(), nullptr);
    // The quality as chosen or restored, also while a restored one waits for the next audio block.
    if (prefs->mHasOversamplingItem && mProcessor != nullptr)
        tree.setProperty ("quality", mQuality.load(), nullptr);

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
            mMidi.mappings->SavePacked (preset.getOrCreateChildWithName ("mappings", nullptr), SAVE_ALL);
    }
}

void KXCore::ClearMarksAfterHostSave()
{
    // After a host save the editor shows the preset as not modified; the saved "bDirty" keeps the flag as it was.
    // A skip asked for by a load stays: its undo history change message may still be on its way, and must not
    // mark the preset modified when it comes.
    const bool wasModified = mPresetModified;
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
    // Nor while a restore on another thread writes its values: the state would be the restore's values in the record
    // and the rest of the state before it. The restore publishes its own when it has written them.
    const auto restoresBefore = mRestoreSequence.load();
    if ((restoresBefore & 1) != 0)
        return;
    const auto builtAt = AutoParameter::CaptureNow();
    juce::ValueTree tree ("savedState");
    BuildPluginState (tree);
    const std::lock_guard<std::mutex> lock (mStateLock);
    if (! mPendingRestore.isValid() && mRestoreSequence.load() == restoresBefore)
    {
        mPublishedState = tree;
        mPublishedAt = builtAt;
    }
}

juce::ValueTree KXCore::SaveOnCallingThread()
{
    // Answers at once, never waiting on the message thread nor on a host's restore: a wholesale change under way on
    // the message thread (a restore applied, a preset load, a module exchange) may be calling out to the host, which
    // may hold this very call back until the change ends.
    // A restore on another thread that overlaps the save would leave it half the one state and half the other: the
    // save is made again. Restores back to back may overlap every try; then the answer is the state last published
    // whole, with the values the host and the controllers set since over it.
    juce::ValueTree tree;
    bool whole = false;
    for (int attempt = 0; attempt < MAX_SAVE_ATTEMPTS && ! whole; ++attempt)
    {
        if (attempt > 0)
            std::this_thread::yield();
        const auto restoresBefore = mRestoreSequence.load();
        tree = BuildStateOnCallingThread();
        whole = (restoresBefore & 1) == 0 && mRestoreSequence.load() == restoresBefore;
    }
    if (! whole)
        tree = PublishedStateWithValuesSince();

    mHostSavedPending.store (true);
    TriggerStateUpdate();
    return tree;
}

juce::ValueTree KXCore::PublishedStateWithValuesSince()
{
    juce::ValueTree tree;
    std::uint64_t publishedAt = 0;
    {
        const std::lock_guard<std::mutex> lock (mStateLock);
        tree = mPublishedState.isValid() ? mPublishedState.createCopy() : juce::ValueTree ("savedState");
        publishedAt = mPublishedAt;
    }
    WriteValuesSetSince (tree, publishedAt);
    return tree;
}

void KXCore::WriteValuesSetSince (juce::ValueTree& tree, std::uint64_t point) const
{
    auto panel = tree.getChildWithName ("pt").getChildWithName ("pd");
    auto* container = mPanel.get();
    if (container == nullptr || ! panel.isValid() || point == 0)
        return;

    // A radio member switched on since has switched the other members of its group off in the instance, and does
    // so in the state too; of two switched on in one group, the later.
    std::map<int, std::pair<std::uint64_t, const AutoParameter*>> switchedOn;
    for (auto* parameter : container->mPlaceholderParameters)
    {
        parameter->WriteValueSetSince (point, panel);
        const int group = parameter->RadioGroupOfControl();
        const auto at = group > 0 ? parameter->SwitchedOnSince (point) : 0;
        if (at == 0)
            continue;
        auto& latest = switchedOn[group];
        if (at > latest.first)
            latest = { at, parameter };
    }
    if (switchedOn.empty())
        return;
    for (auto* parameter : container->mPlaceholderParameters)
        if (const auto found = switchedOn.find (parameter->RadioGroupOfControl());
            found != switchedOn.end() && found->second.second != parameter)
            if (const auto name = parameter->NameOfControl(); name.isNotEmpty() && panel.hasProperty (name))
                panel.setProperty (name, false, nullptr);
}

namespace
{
/** Puts `part` in the place of `holder`'s child of its type; nothing when `holder` has none, as a save on the
    message thread writes none. */
void ReplaceChild (juce::ValueTree& holder, const juce::ValueTree& part)
{
    if (! holder.isValid() || ! part.isValid())
        return;
    const int index = holder.indexOf (holder.getChildWithName (part.getType()));
    if (index < 0)
        return;
    holder.removeChild (index, nullptr);
    holder.addChild (part, index, nullptr);
}

/** Writes every property of `from` over `to`'s. */
void WriteProperties (const juce::ValueTree& from, juce::ValueTree& to)
{
    for (int i = 0; i < from.getNumProperties(); ++i)
    {
        const auto name = from.getPropertyName (i);
        to.setProperty (name, from.getProperty (name), nullptr);
    }
}
} // namespace

juce::ValueTree KXCore::BuildStateOnCallingThread()
{
    // The parts any thread reads as they are now, read between two looks at the change sequence, like a sequence
    // lock: when the message thread changes the instance wholesale meanwhile (a preset load, a restore applied, a
    // module exchanged), none of them is used, and the save is the state published before or after the change,
    // whole. Without a module, or while it is exchanged, the published state (or the one kept from a restore) goes
    // back as it is.
    const auto changesBefore = mChangeSequence.load();
    juce::ValueTree mpe, mappings, values ("pd"), saved ("pd");
    bool read = false;
    if (auto* container = mPanel.get(); container != nullptr && (changesBefore & 1) == 0)
    {
        {
            // The module's own state as it is now, not as it was when the state was last published.
            const ModuleUse use (*this);
            if (auto* module = use.get())
            {
                read = true;
                container->WriteModuleState (values, *module);
            }
        }
        if (read)
        {
            container->WriteSettledValues (values);
            container->WriteSavedStateOfAnyThread (saved);
            if (auto* assignments = GetMPEAssignments())
            {
                mpe = juce::ValueTree ("mpe");
                assignments->SaveToPresetTree (mpe);
            }
            if (auto* controlMappings = GetControlMappings())
            {
                mappings = juce::ValueTree ("mappings");
                controlMappings->SavePacked (mappings, SAVE_ALL);
            }
        }
    }
    // The marks and the editor state, as the edits before the save left them.
    const bool modified = mPresetModified.load(), usingMPE = mUsingMPEInPreset.load(), showTab = mShowTab.load();
    const int lastTab = mLastTab.load();
    const auto& settings = KXPrefs::get()->mSettings;
    const bool showingTab = settings.bShowingTab.load();
    const int currentTab = settings.lastTabShowing.load();
    const double tempo = mStandaloneTempo.load();

    juce::ValueTree tree;
    bool restoreWaiting = false, restoreWritten = false;
    std::uint64_t publishedAt = 0;
    {
        const std::lock_guard<std::mutex> lock (mStateLock);
        tree = mPublishedState.isValid() ? mPublishedState.createCopy() : juce::ValueTree ("savedState");
        publishedAt = mPublishedAt;
        restoreWaiting = mPendingRestore.isValid();
        restoreWritten = mPendingRestoreWritten && mPendingRestoreChanges == changesBefore;
    }
    // A waiting restore that could not write its values (the module was exchanged), or whose values a wholesale
    // change has replaced since, is applied whole by the message thread: until then it is the state, as it came,
    // with what the host and the controllers set since over it, as the message thread will apply them.
    if (! read || mChangeSequence.load() != changesBefore || (restoreWaiting && ! restoreWritten))
    {
        WriteValuesSetSince (tree, publishedAt);
        return tree;
    }

    // The values and the module's state are the instance's also while a restore waits for the message thread: the
    // restore wrote them on its own thread, and what the host or the user set since is newer. The rest of a waiting
    // restore is not yet the instance's, so the published state (the restore's) holds it.
    auto preset = tree.getChildWithName ("pt");
    auto panel = preset.getChildWithName ("pd");
    if (panel.isValid())
        WriteProperties (values, panel);
    if (tree.hasProperty ("quality"))
        tree.setProperty ("quality", mQuality.load(), nullptr);
    if (restoreWaiting || ! preset.isValid())
        return tree;

    ReplaceChild (preset, mpe);
    ReplaceChild (preset, mappings);
    if (panel.isValid())
        WriteProperties (saved, panel);
    tree.setProperty ("showingTab", showingTab, nullptr);
    tree.setProperty ("currentTab", currentTab, nullptr);
    tree.setProperty ("bDirty", modified, nullptr);
    tree.setProperty ("bUsingMPEInPreset", usingMPE, nullptr);
    tree.setProperty ("showtab", showTab, nullptr);
    tree.setProperty ("lasttab", lastTab, nullptr);
    if (preset.hasProperty ("standaloneTempo"))
        preset.setProperty ("standaloneTempo", tempo, nullptr);
    return tree;
}

void KXCore::BeginWholesaleChange (bool publishFirst)
{
    if (mWholesaleDepth++ > 0)
        return;
    // Saves during the change answer with the state just before it, not with what the publisher's timer left.
    if (publishFirst)
        PublishPluginState();
    mChangeSequence.fetch_add (1);
}

void KXCore::EndWholesaleChange()
{
    if (--mWholesaleDepth > 0)
        return;
    // Published before saves read the instance again: they never see the state from before the change.
    PublishPluginState();
    mChangeSequence.fetch_add (1);
}

void KXCore::NoteStateEdited()
{
    if (mWholesaleDepth > 0 || ! ThreadRules::IsMessageThread())
        return;
    // Not while a module loads or goes: the load publishes the state when it is done.
    if (mHost != nullptr && mHost->isLoading != 0)
        return;
    PublishPluginState();
}

void KXCore::RestoreOnCallingThread (const juce::ValueTree& tree)
{
    const auto ordered = LockStateCalls();
    // Saves on other threads that overlap the values being written are made again.
    mRestoreSequence.fetch_add (1);
    // A wholesale change on the message thread under way, or one that comes while the values are written, may
    // write its own over them: then they are not the restore's, and the message thread applies the tree whole.
    const auto changesBefore = mChangeSequence.load();
    bool written = false;
    // The restore supersedes every value queued or posted before it.
    const auto panel = tree.getChildWithName ("pt").getChildWithName ("pd");
    if (auto* container = mPanel.get())
    {
        // Not while the module is exchanged: the message thread applies the whole restore after the exchange.
        const ModuleUse use (*this);
        if (auto* module = use.get())
        {
            container->ReadSettledValues (panel);
            // The module's own state and the quality too, so that the next block sounds as the state says.
            container->HandModuleItsState (panel, *module);
            // The mappings too: a learnt controller in the host's next block moves what the restored state maps
            // it to. The message thread reads the same ones again as it applies the restore.
            if (mMidi.mappings != nullptr)
                mMidi.mappings->Restore (tree.getChildWithName ("pt").getChildWithName ("mappings"));
            written = true;
        }
    }
    RestoreQuality (tree);
    if (auto* queue = GetDeferredQueue())
        queue->DiscardValueActions();
    if (whileRestoreWritesForTests)
        whileRestoreWritesForTests();

    {
        const std::lock_guard<std::mutex> lock (mStateLock);
        mPendingRestore = tree;
        mPendingRestoreWritten = written && (changesBefore & 1) == 0 && mChangeSequence.load() == changesBefore;
        mPendingRestoreChanges = changesBefore;
        // Values the host sets from here on are newer than this restore, whatever meets it before it is applied.
        mPendingRestoreReturnedAt = AutoParameter::CaptureNow();
        mPublishedState = tree.createCopy();
        mPublishedAt = mPendingRestoreReturnedAt;
    }
    mRestoreSequence.fetch_add (1);
    TriggerStateUpdate();
}

std::function<void()> KXCore::whileRestoreWritesForTests;
std::function<void()> KXCore::afterLiveValuesReadForTests;
std::function<void()> KXCore::beforeParametersFollowControlsForTests;
std::function<void (KXCore::ChangePhase)> KXCore::atChangePhaseForTests;
std::function<void()> KXCore::whileControlTakesPostedValueForTests;

bool KXCore::ApplyPendingRestore()
{
    const auto ordered = LockStateCalls();
    bool keepLiveValues = false;
    std::uint64_t returnedAt = 0;
    {
        const std::lock_guard<std::mutex> lock (mStateLock);
        if (! mPendingRestore.isValid())
            return false;
        // Looked at before this change begins, which counts as one.
        keepLiveValues = mPendingRestoreWritten && mChangeSequence.load() == mPendingRestoreChanges;
        returnedAt = mPendingRestoreReturnedAt;
    }
    // Saves during the change read the published state. Kept values are the instance's, and newer than the
    // restore's tree: they are published first, as a save made just before would have read them.
    if (keepLiveValues)
    {
        const auto builtAt = AutoParameter::CaptureNow();
        auto live = BuildStateOnCallingThread();
        const std::lock_guard<std::mutex> lock (mStateLock);
        mPublishedState = live;
        mPublishedAt = builtAt;
    }
    // Begun before the restore is taken: saves meanwhile read the published state, the restore's.
    const ScopedWholesaleChange wholesale (*this);
    juce::ValueTree tree;
    {
        const std::lock_guard<std::mutex> lock (mStateLock);
        std::swap (tree, mPendingRestore);
    }
    if (! tree.isValid())
        return false;

    // Values set since the restore (host automation, a mapped controller, a knob moved) are newer than the tree's,
    // and the module, which got the tree's state block on the host's thread, may have moved on since too. Not when
    // the restore's values never went in (the module was exchanged), or a preset load or a module exchange has
    // replaced them since: the restore is the host's last word, and its tree is applied whole.
    // The module keeps the state it has: an older block handed back would sound until the values set since were
    // told again. Each control loads the value it holds as the load comes to it (PanelModel::LoadFromPresetTree).
    auto panel = tree.getChildWithName ("pt").getChildWithName ("pd");
    const bool loadsLiveValues = keepLiveValues && panel.isValid() && mPanel != nullptr;
    if (loadsLiveValues)
    {
        mPanel->WriteSettledValues (panel);
        panel.removeProperty ("ModuleStateData", nullptr);
        if (afterLiveValuesReadForTests)
            afterLiveValuesReadForTests();
    }

    // The host heard of the moved parameters from its own thread when it restored, if they moved there. Values
    // set from other threads after the live ones were read are newer still, and stay. A tree applied whole keeps
    // what the host set after its restore returned: the restore is its last word only until it says more.
    if (loadsLiveValues)
        mPanel->mLoadsTakeSettledValues = true;
    if (mProcessor != nullptr)
        mProcessor->ApplyRestoredState (tree, ! keepLiveValues, keepLiveValues, keepLiveValues ? 0 : returnedAt);
    else
        LoadPluginState (tree);
    // The live values kept include the sources learnt after the restore returned, which the tree's mappings just
    // took out: they are learnt again.
    if (keepLiveValues && mMidi.mappings != nullptr)
        mMidi.mappings->GiveLearntSince (returnedAt);
    if (loadsLiveValues)
        mPanel->mLoadsTakeSettledValues = false;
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

void KXCore::LoadPluginState (juce::ValueTree& tree, std::uint64_t capturedAt)
{
    mGlobalMappingsPending = false;
    Log ("GuiManager::LoadPluginStateFromValueTree() Enter");

    if (mModule == nullptr)
    {
        mKeptPluginState = juce::ValueTree ("savedState");
        mKeptPluginState.copyPropertiesFrom (tree, nullptr);
        for (const auto& child : tree)
            mKeptPluginState.appendChild (child.createCopy(), nullptr);
        mKeptPluginStateSince = capturedAt != 0 ? capturedAt : AutoParameter::CaptureNow();
        Log ("GuiManager::LoadPluginStateFromValueTree: Failed to restore state as module is not loaded.  Saving for "
             "later.");
        Log ("GuiManager::LoadPluginStateFromValueTree() Exit");
        return;
    }

    auto* prefs = KXPrefs::get();
    prefs->mSettings.bShowingTab = (bool) tree.getProperty ("showingTab", prefs->mSettings.bShowingTab.load());
    prefs->mSettings.lastTabShowing = CheckedNumber::FromVar (tree.getProperty ("currentTab"),
                                                              prefs->mSettings.lastTabShowing.load());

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

    // Every mapping goes, the global ones too, and the state's own come with "pt", in one swap: a learnt controller
    // the host plays while the state goes in meets the mappings from before or the state's, never none.
    auto preset = tree.getChildWithName ("pt");
    const bool readAsPreset = preset.isValid() && mPresetManager != nullptr;
    if (readAsPreset)
    {
        // The tree reader's result is not used: the record comes from "curpreset" below. It cleared the undo
        // history and asked to skip the change message that follows, which must not mark the state modified.
        const HostStateMappingsScope everyMapping (*this);
        mPresetManager->LoadPreset (preset, false);
    }
    else
    {
        const auto panel = preset.getChildWithName ("pd");
        if (panel.isValid() && mPanel != nullptr)
            mPanel->LoadFromPresetTree (panel);
        if (mMidi.mappings != nullptr)
            mMidi.mappings->Restore (preset.getChildWithName ("mappings"));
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
            if (quality <= 0)
                return;
            // Off the message thread the audio thread applies it at its next block: the module is not prepared
            // here under the processor lock that the block takes.
            auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
            if (messageManager != nullptr && ! messageManager->currentThreadHasLockedMessageManager())
                processor->RequestUserOversampling (quality);
            else if (quality != processor->GetUserOversampling())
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
    // Saves meanwhile answer with the kept state, which is the instance's until it is applied, not with the
    // defaults the module has just loaded.
    {
        juce::ValueTree kept ("savedState");
        kept.copyPropertiesFrom (mKeptPluginState, nullptr);
        for (const auto& child : mKeptPluginState)
            kept.appendChild (child.createCopy(), nullptr);
        const std::lock_guard<std::mutex> lock (mStateLock);
        if (! mPendingRestore.isValid())
        {
            mPublishedState = kept;
            mPublishedAt = mKeptPluginStateSince;
        }
    }
    const ScopedWholesaleChange wholesale (*this, false);
    auto kept = mKeptPluginState;
    const auto since = mKeptPluginStateSince;
    // Applied as the host's restore it came from, and like any wholesale application it gives way to the values set
    // after it was kept: on the placeholder parameters before the module came, or on the controls meanwhile. Not a
    // restore the host makes now, though: the module hears a preset's state, as after any later load.
    if (mProcessor != nullptr)
    {
        mProcessor->ApplyRestoredState (kept, true, false, since, false);
    }
    else
    {
        LoadPluginState (kept);
        if (mMidi.mappings != nullptr && since != 0)
            mMidi.mappings->GiveLearntSince (since);
        if (mPanel != nullptr)
        {
            mPanel->ApplyValuesSetSince (since);
            mPanel->SyncParametersToControls();
        }
    }
    mKeptPluginState = juce::ValueTree();
}

void KXCore::ApplyValuesSetBeforeFirstLoad()
{
    if (mPanel == nullptr || mModule == nullptr)
        return;
    const ScopedWholesaleChange wholesale (*this, false);
    KXCore::AtChangePhase (ChangePhase::applied);
    mPanel->ApplyValuesSetSince (mBeganAt);
    mPanel->SyncParametersToControls();
}

void KXCore::OnProgramChange (int program)
{
    // The change takes its place in the order of values as its block comes, not when the message thread loads the
    // preset: what the host or a controller sets in the blocks after it is newer than the preset.
    mPendingProgramAt.store (AutoParameter::CaptureNow(), std::memory_order_relaxed);
    mPendingProgram.store (program, std::memory_order_relaxed);
    mProgramChangePending.store (true, std::memory_order_release);
}

bool KXCore::TakeProgramChange (int& program, std::uint64_t& capturedAt)
{
    if (! mProgramChangePending.exchange (false, std::memory_order_acq_rel))
        return false;
    program = mPendingProgram.load (std::memory_order_relaxed);
    capturedAt = mPendingProgramAt.load (std::memory_order_relaxed);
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
    if (mModule.load() != nullptr && mMidi.mappings != nullptr && mGlobalMappingsPending.exchange (false))
        mMidi.mappings->LoadGlobalMappings();
}

void KXCore::StateUpdater::handleAsyncUpdate()
{
    core.ApplyPendingRestore();
    if (core.mProcessor != nullptr)
        core.mProcessor->ApplyRequestedOversampling();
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
