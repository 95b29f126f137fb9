/*
 * Keeps a panel's components in a registry sorted by handle and runs the work that concerns them
 * together: handing over posted values, loading and saving presets, binding host parameters,
 * sizing and painting. Registry changes and lookups take `mLock`; loops that load, save or repaint
 * components step by index through weak references instead, since the code they run may add or
 * free components. A preset load goes from a notice to the module, through the components, to the
 * module's own state block and a closing notice. Host parameters are published once and from then
 * on bound afresh to the controls of the module at hand.
 */
#include "core/KXContainer.h"

#include "core/AutomationParam.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "core/base/MessageConstants.h"
#include "core/interface/KXModule.h"
#include "core/loading/MemoryLoader.h"
#include "gui/KXLayout.h"
#include "gui/ResourceManager.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"

namespace
{
/** The side tab panel and the toolbar, which the editor adds around the panel. */
constexpr int TAB_PANEL_WIDTH = KXInstanceView::TAB_PANEL_WIDTH;
constexpr int TOOLBAR_HEIGHT = KXInstanceView::TOOLBAR_HEIGHT;
/** Room left around a panel fitted to the screen. */
constexpr int SCREEN_MARGIN_WIDTH = 15;
constexpr int SCREEN_MARGIN_HEIGHT = 30;
constexpr double MINIMUM_SIZE_FACTOR = 0.45;
constexpr double MAXIMUM_SIZE_FACTOR = 1.7;
constexpr int BACKGROUND_TILE_SIZE = 100;

/** The installation progress bar: its size, how far below the centre it sits, the grey level of its text (which
    the shared look and feel reads) and how often it follows the download. */
constexpr int INSTALLATION_BAR_WIDTH = 300;
constexpr int INSTALLATION_BAR_HEIGHT = 25;
constexpr int INSTALLATION_BAR_DROP = 30;
constexpr int INSTALLATION_TEXT_GREY = 210;
constexpr int INSTALLATION_POLL_MS = 50;

// The module's opaque block is saved and looked up under this one name, so changing it would leave
// the blocks in existing presets unread.
const juce::Identifier MODULE_STATE_DATA ("ModuleStateData");

// The argument order is the one `std::lower_bound` wants, element first. `std::upper_bound` passes
// the handle first, hence the separate lambdas where components are inserted.
bool HandleIsBelow (const KXComponent* component, juce::int64 handle)
{
    return component->id < handle;
}

/** The user area of the main display; empty without a display. */
juce::Rectangle<int> MainDisplayUserArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return {};
}
} // namespace

KXContainer::KXContainer (KXCore* core)
    : KXComponent (core, this),
      mCore (core),
      mBackgroundTile (MakeBackgroundTile())
{
    // This already calls `resized()`, before any overlay was handed over or progress bar made, so
    // the null checks there are needed from the start.
    setSize (INITIAL_WIDTH, INITIAL_HEIGHT);

    auto* internet = KXInternet::get();
    // Both broadcasters end in `actionListenerCallback`, which tells their messages apart by text
    // alone.
    internet->mStatusBroadcaster.addActionListener (this);
    internet->mResultBroadcaster.addActionListener (this);
}

// Stops what could still call in (timers, then broadcasters), then cuts the parameters loose, and
// last deletes the parts the container owns.
KXContainer::~KXContainer()
{
    stopTimer (ModuleProperties::WATCH_TIMER_ID);
    stopTimer (INSTALLATION_TIMER_ID);
    // Not `get()` as in the constructor: teardown should not create the object just to unsubscribe
    // from it.
    if (auto* internet = KXInternet::getWithoutCreating())
    {
        internet->mStatusBroadcaster.removeActionListener (this);
        internet->mResultBroadcaster.removeActionListener (this);
    }
    // The processor keeps its parameters beyond the container; none may still reach it.
    for (auto* parameter : mPlaceholderParameters)
        parameter->Unbind();
    // Released by hand, the overlay first, while the registry and its lock still exist, rather
    // than in member order after this body.
    mCableOverlay.reset();
    mLoader.reset();
    mBusyAnimation.reset();
}

//==============================================================================
void KXContainer::AddKXComponent (KXComponent* component)
{
    if (component == nullptr)
        return;

    {
        const juce::ScopedLock sl (mLock);
        // After every equal handle, as a sorted insertion does.
        const auto place = std::upper_bound (mComponents.begin(), mComponents.end(), component->id,
                                             [] (juce::int64 handle, const KXComponent* c) { return handle < c->id; });
        // With handles 3, 7, 7, 9 a new 7 goes to index 3, behind its equals. The binary searches
        // depend on this order.
        mComponents.insert ((int) (place - mComponents.begin()), component);
    }

    // Done outside the lock. The container is a component itself; listening to its own widget
    // would bring it its own mouse events twice. `true` includes the children nested in the
    // widget.
    if (component->widget != nullptr && component->widget != this)
        component->widget->addMouseListener (this, true);
}

void KXContainer::RemoveKXComponent (KXComponent* component)
{
    if (component == nullptr)
        return;

    // Mirrors the condition in `AddKXComponent`, so that a listener is removed exactly where one
    // was added.
    if (component->widget != nullptr && component->widget != this)
        component->widget->removeMouseListener (this);

    {
        const juce::ScopedLock sl (mLock);
        mComponents.removeFirstMatchingValue (component);
    }

    // The layouts are told after the lock is released, so their code does not run under it.
    for (auto* layout : mLayouts)
        layout->RemoveChild (component);
}

// Moves a component to a new handle without breaking the sort order. The lock spans removal,
// change and insertion, so another thread that takes it finds the component under the old handle
// or the new one, not missing in between. Changing 2 to 7 in 2, 5, 9 leaves 5, 9 for a moment,
// then gives 5, 7, 9.
void KXContainer::ChangeHandle (KXComponent& component, juce::int64 newHandle)
{
    const juce::ScopedLock sl (mLock);
    const int index = mComponents.indexOf (&component);
    if (index >= 0)
        mComponents.remove (index);
    // Set while the component is out of the array: a changed handle left in its old place would
    // mislead the search below. An unregistered component gets its new handle too, but is not
    // inserted.
    component.id = newHandle;
    if (index < 0)
        return;
    const auto place = std::upper_bound (mComponents.begin(), mComponents.end(), newHandle,
                                         [] (juce::int64 handle, const KXComponent* c) { return handle < c->id; });
    mComponents.insert ((int) (place - mComponents.begin()), &component);
}

// Makes the weak reference inside the lock, through `WithKXComponent`. The result is null when no
// component has the handle, and may become null later, so callers test it at each use.
juce::WeakReference<KXComponent> KXContainer::GetKXComponent (juce::int64 handle)
{
    juce::WeakReference<KXComponent> found;
    WithKXComponent (handle, [&found] (KXComponent& component) { found = &component; });
    return found;
}

bool KXContainer::WithKXComponent (juce::int64 handle, const std::function<void (KXComponent&)>& action)
{
    // A handle asked for is never issued later, as if a component had taken it.
    KXComponent::ReserveHandle (handle);
    // Held while `action` runs, so no other thread can unregister the component meanwhile. The
    // action should therefore be short and must not wait for a thread that needs the registry.
    const juce::ScopedLock sl (mLock);

    // Finds the first component whose handle is not below the one asked for, which may be a higher
    // one, hence the second test. Among equal handles the one inserted first answers.
    const auto place = std::lower_bound (mComponents.begin(), mComponents.end(), handle, HandleIsBelow);
    if (place == mComponents.end() || (*place)->id != handle)
        return false;

    action (**place);
    return true;
}

// A linear search with exact case. When several components share a name, the one earliest in
// handle order is returned; an empty name finds the first unnamed component.
juce::WeakReference<KXComponent> KXContainer::GetKXComponentByName (const juce::String& componentName)
{
    const juce::ScopedLock sl (mLock);
    for (auto* component : mComponents)
        if (component->name == componentName)
            return component;
    return {};
}

// The count may be out of date as soon as the lock is released, so loops call this again on each
// pass and test what `GetKXComponentAt` returns.
int KXContainer::GetNumKXComponents() const
{
    const juce::ScopedLock sl (mLock);
    return mComponents.size();
}

juce::WeakReference<KXComponent> KXContainer::GetKXComponentAt (int index) const
{
    const juce::ScopedLock sl (mLock);
    // `juce::Array` answers an index out of range with null, so a loop whose registry shrank under
    // it gets an empty reference rather than a bad read.
    return mComponents[index];
}

void KXContainer::ApplyPostedValues()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    mPostedValueTargets.clear();
    {
        // The lock covers the collecting only. The values are applied after it is released,
        // because that can run module code which changes the registry.
        const juce::ScopedLock sl (mLock);
        for (auto* component : mComponents)
            if (component->valueModel.HasPosted())
                mPostedValueTargets.emplace_back (component);
    }
    // Applying one value may run module code that frees other components; the weak references notice.
    for (auto& target : mPostedValueTargets)
        if (auto* component = target.get())
            component->ApplyPostedValue();
    mPostedValueTargets.clear();
}

void KXContainer::SupersedePostedValues()
{
    const juce::ScopedLock sl (mLock);
    // Only the value models are touched; the widgets keep showing what they held.
    for (auto* component : mComponents)
        component->valueModel.Supersede();
}

// Reads the value models and not the widgets, so it needs nothing but the registry lock. Two
// controls of the same name share one property, and the later one in the registry wins.
void KXContainer::WriteSettledValues (juce::ValueTree& panel) const
{
    const juce::ScopedLock sl (mLock);
    for (auto* component : mComponents)
    {
        const auto& model = component->valueModel;
        const auto kind = model.GetKind();
        if (kind == ControlValueModel::Kind::none || component->name.isEmpty())
            continue;
        const juce::Identifier property (component->name);
        // A flag is stored as a true or false, with 0.5 counting as true; other kinds keep their
        // number. `ReadSettledValues` turns the boolean back into 1 or 0 by its cast.
        if (kind == ControlValueModel::Kind::flag)
            panel.setProperty (property, model.Value() >= 0.5, nullptr);
        else
            panel.setProperty (property, model.Value(), nullptr);
    }
}

// The counterpart of `WriteSettledValues`. A control the tree does not name keeps its value,
// unlike in `LoadFromPresetTree`, which falls back to the default state.
void KXContainer::ReadSettledValues (const juce::ValueTree& panel)
{
    const juce::ScopedLock sl (mLock);
    for (auto* component : mComponents)
    {
        auto& model = component->valueModel;
        // Comes before the tests, so that a posted value is dropped even for a control the tree
        // says nothing about; otherwise it could still be applied over the state just read.
        model.Supersede();
        if (model.GetKind() == ControlValueModel::Kind::none || component->name.isEmpty())
            continue;
        if (const auto* value = panel.getPropertyPointer (juce::Identifier (component->name)))
        {
            // Stored values are brought into the control's range first, and the module is then
            // told what the model holds rather than the raw number from the tree.
            model.SetValue (model.Constrain ((double) *value));
            component->NotifyModuleOfValue (model.Value());
        }
    }
}

void KXContainer::SyncParametersToControls()
{
    // Works on the message thread or under its lock. The parameters just take over the controls'
    // values here; `TellHost` is not called, as it is in
    // `InstancePresetModel::TellHostWhatControlsHold`.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    for (auto* parameter : mPlaceholderParameters)
        if (auto* control = parameter != nullptr ? parameter->GetComponent() : nullptr)
            parameter->StoreValue ((float) control->GetComponentNormalizedValue());
}

void KXContainer::RepaintAll()
{
    for (int i = 0; i < GetNumKXComponents(); ++i)
        if (auto component = GetKXComponentAt (i))
            if (component->widget != nullptr)
                component->thread_safe_repaint ({}, false);
    thread_safe_repaint ({}, false);
}

void KXContainer::OnPrefsChanged()
{
    for (int i = 0; i < GetNumKXComponents(); ++i)
        if (auto component = GetKXComponentAt (i))
            component->FollowPreferences();

    // Names that differ only in case count as the same theme and cause no switch. Without a module
    // the preference is left for later, but the repaint below still happens.
    const auto& preferred = KXPrefs::get()->mSettings.activeTheme;
    if (! preferred.equalsIgnoreCase (mResourceTree.activeThemeName) && mCore != nullptr && mCore->mModule != nullptr)
        SetActiveTheme (preferred);
    RepaintAll();
}

//==============================================================================
void KXContainer::LoadFromPresetTree (const juce::ValueTree& tree)
{
    // The fourth argument tells the module whether a host state (1) or some other state (0) is
    // about to be applied. It comes before the first control changes.
    if (auto* module = mCore != nullptr ? mCore->mModule : nullptr)
    {
        auto* presets = mCore->GetPresetManager();
        const int applyingHostState = presets != nullptr && presets->mLoadingHostState ? 1 : 0;
        module->Notify (nullptr, NOTIFY_BEFORE_PRESET_STATE, 0, applyingHostState, 0, 0.0, nullptr);
    }

    // `juce::ValueTree` compares identity, not content: this is true only for `mDefaultState`
    // itself or another handle to it, and an equal copy counts as a preset. The default state
    // needs no fallback to itself.
    const bool isDefaultState = tree == mDefaultState;

    // Counted again after every component: loading one may make or free others.
    for (int i = 0; i < GetNumKXComponents(); ++i)
    {
        auto component = GetKXComponentAt (i);
        if (component == nullptr || ! component->ShouldSaveToPresetTree())
            continue;

        component->LoadFromPresetTree (tree);

        // Tested again because loading may have freed the component. Unnamed components get no
        // fallback.
        if (component != nullptr && ! isDefaultState && component->name.isNotEmpty()
            && ! component->HasPresetState (tree))
        {
            juce::Logger::writeToLog ("Loading default state for control '" + component->name
                                      + "' missing in preset.");
            component->LoadFromPresetTree (mDefaultState);
        }
    }

    // A value posted before the load and superseded by it never reached its widget: the widgets hold the state.
    // Elsewhere (a thread that holds the message manager's lock) the widgets follow later through the queue.
    if (juce::MessageManager::existsAndIsCurrentThread())
        for (int i = 0; i < GetNumKXComponents(); ++i)
            if (auto component = GetKXComponentAt (i))
                component->SettleValueFromWidget();

    // The module is looked up afresh, not kept from the top, and gets its block after the
    // controls, so what it restores from the block has the last word.
    if (auto* module = mCore != nullptr ? mCore->mModule : nullptr)
    {
        HandModuleItsState (tree);
        module->Notify (nullptr, NOTIFY_AFTER_PRESET_STATE, 0, 0, 0, 0.0, nullptr);
    }
}

void KXContainer::HandModuleItsState (const juce::ValueTree& panel)
{
    // A tree without the block yields a null pointer here, and the module's `SetState` is then not
    // called at all.
    if (auto* module = mCore != nullptr ? mCore->mModule : nullptr)
        if (const auto* state = panel.getProperty (MODULE_STATE_DATA).getBinaryData())
        {
            // The same mutex as in `WriteModuleState`, so a save on another thread cannot read the
            // state half set. It is recursive, so module code may come back into either method on
            // the same thread.
            const std::lock_guard<std::recursive_mutex> lock (mModuleStateLock);
            module->SetState (state->getData(), (int) state->getSize());
        }
}

// Uses the same `ShouldSaveToPresetTree` test as the load, so both cover the same components.
void KXContainer::SaveToPresetTree (juce::ValueTree& tree)
{
    for (int i = 0; i < GetNumKXComponents(); ++i)
        if (auto component = GetKXComponentAt (i))
            if (component->ShouldSaveToPresetTree())
                component->SaveToPresetTree (tree);

    WriteModuleState (tree);
}

void KXContainer::WriteModuleState (juce::ValueTree& panel) const
{
    if (auto* module = mCore != nullptr ? mCore->mModule : nullptr)
    {
        const std::lock_guard<std::recursive_mutex> lock (mModuleStateLock);
        int size = 0;
        const void* bytes = module->GetState (size);
        // The bytes are copied into the tree before the mutex is released, since the module may
        // change its buffer afterwards. An empty state writes no property.
        if (size > 0 && bytes != nullptr)
            panel.setProperty (MODULE_STATE_DATA, juce::var (juce::MemoryBlock (bytes, (size_t) size)), nullptr);
    }
}

//==============================================================================
juce::Rectangle<int> KXContainer::FitPanelToScreen (int width, int height, int screenWidth, int screenHeight,
                                                    bool tabPanelOpen, bool hasToolbar)
{
    const juce::Rectangle<int> panel (0, 0, width, height);
    // Without a display there is nothing to fit to; fitting to an empty area would give a negative size.
    if (screenWidth <= 0 || screenHeight <= 0)
        return panel;
    if (width <= screenWidth && height - SCREEN_MARGIN_HEIGHT <= screenHeight)
        return panel;

    // The tab panel and the toolbar count towards the proportions when shown.
    const double aspect = (double) (width + (tabPanelOpen ? TAB_PANEL_WIDTH : 0))
                          / (double) (height + (hasToolbar ? TOOLBAR_HEIGHT : 0));
    const int availableWidth = screenWidth - SCREEN_MARGIN_WIDTH;
    const int availableHeight = screenHeight - SCREEN_MARGIN_HEIGHT;
    const int fullWidthHeight = (int) (availableWidth / aspect);

    // Width is tried first. Without tab panel and toolbar on a 1280 x 800 screen, 1265 x 770 is
    // available: a 2000 x 800 panel has aspect 2.5 and becomes 1265 x 506. A 1600 x 1200 panel
    // would need a height of 948 at full width, so height decides and it becomes 1026 x 770.
    if (availableHeight >= fullWidthHeight)
        return { 0, 0, availableWidth, fullWidthHeight };
    return { 0, 0, (int) (availableHeight * aspect), availableHeight };
}

void KXContainer::SetInitialSize (int width, int height, bool layoutChange)
{
    // With sizing off nothing at all happens: no new bounds, no new limits and no message.
    if (! mSizingEnabled)
        return;

    juce::Logger::writeToLog ("Setting plugin content size to " + juce::String (width) + " x "
                              + juce::String (height));

    // There may be no view yet; the panel is then fitted as if it had neither tab panel nor
    // toolbar.
    auto* view = mCore != nullptr ? mCore->GetView() : nullptr;
    const bool tabPanelOpen = view != nullptr && view->HasTabPanel();
    const bool hasToolbar = view != nullptr && view->HasToolbar();

    // Keeps the size asked for, even when the bounds set below are smaller to fit the screen.
    mPanelSize = { 0, 0, width, height };
    auto size = mPanelSize;

    // Only a first show is fitted to the screen; a layout change takes its size as given.
    if (! layoutChange)
    {
        const auto screen = MainDisplayUserArea();
        size = FitPanelToScreen (width, height, screen.getWidth(), screen.getHeight(), tabPanelOpen, hasToolbar);
        if (size != mPanelSize)
            juce::Logger::writeToLog (
                "KXContainer::SetInitialSize() Initial show and fx window was bigger than screen -> resizing to "
                + juce::String (size.getWidth()) + " x " + juce::String (size.getHeight()));
    }

    setBounds (getX(), getY(), size.getWidth(), size.getHeight());

    // The limits come from the size asked for, not the fitted one: a width of 1000 allows 450 to
    // 1700 whatever the screen. They are in place before the message goes out.
    mMinimumSize.setSize ((int) (MINIMUM_SIZE_FACTOR * width), (int) (MINIMUM_SIZE_FACTOR * height));
    mMaximumSize.setSize ((int) (MAXIMUM_SIZE_FACTOR * width), (int) (MAXIMUM_SIZE_FACTOR * height));

    // A layout change resizes an open editor itself (`KXLayout::ShowLayout`); the editor only hears of it.
    sendActionMessage (layoutChange ? CHANGING_LAYOUT : PLUGIN_INITIAL_RESIZE);
}

//==============================================================================
void KXContainer::EngageAutomationParameters (juce::AudioProcessor* processor)
{
    if (processor == nullptr)
        return;

    // The host always sees the same list of parameters: publish it here when the module loads before the
    // processor has published it.
    if (mPlaceholderParameters.isEmpty())
    {
        // The processor already has parameters this container does not know; adding a second set
        // would change the list the host sees.
        if (! processor->getParameters().isEmpty())
            return;
        for (int i = 0; i < KxpluginAudioProcessor::NUM_PLACEHOLDER_PARAMETERS; ++i)
        {
            auto* parameter = new AutoParameter (i);
            mPlaceholderParameters.add (parameter);
            // The processor owns the parameter from here on; `mPlaceholderParameters` merely
            // points to it.
            processor->addParameter (parameter);
        }
    }

    // Controls by automation index; an equal index keeps registry order.
    juce::Array<juce::WeakReference<KXComponent>> bound;
    for (int i = 0; i < GetNumKXComponents(); ++i)
    {
        auto component = GetKXComponentAt (i);
        if (component == nullptr || component->controllerID < 0)
            continue;
        // Insertion from the back with a strict comparison, which keeps equal indices in the order
        // they were met.
        int place = bound.size();
        while (place > 0 && bound.getReference (place - 1)->controllerID > component->controllerID)
            --place;
        bound.insert (place, component);
    }

    // Every load binds afresh: nothing stays bound to a control of an earlier module.
    for (auto* parameter : mPlaceholderParameters)
        parameter->Unbind();

    int previousIndex = -1;
    int position = 0;
    for (auto& component : bound)
    {
        const int index = component->controllerID;
        // Gaps between indices are kept as unbound parameters, while an equal index moves on to
        // the next position. Indices 0, 1, 4, 4, 5 land on positions 0, 1, 4, 5, 6: the second 4
        // pushes the controls after it up by one.
        position += juce::jmax (0, index - previousIndex - 1);

        // Controls beyond the last placeholder stay without a host parameter.
        if (position < mPlaceholderParameters.size())
        {
            auto* placeholder = mPlaceholderParameters.getUnchecked (position);
            if (auto* own = component->autoParameter)
            {
                placeholder->SetName (own->GetName());
                placeholder->SetDisplayName (own->GetDisplayName(), false);
            }
            else
            {
                placeholder->SetName (component->displayName);
                placeholder->SetDisplayName (component->displayName, false);
            }
            placeholder->SetComponent (component.get());
        }
        ++position;
        previousIndex = index;
    }

    // Sent once after all bindings, so that the host reads the names again when they are complete.
    processor->updateHostDisplay();
}

//==============================================================================
void KXContainer::OnLoadSkin (SkinObj&)
{
    mBackground.ClearAll();
    mBackground.ownerComponent = this;

    // Each state entry keeps the reference taken here until the artwork is cleared.
    auto loadArt = [this] (const char* item, bool full) {
        // `FindResource` takes a reference to the artwork; when loading it into the state fails,
        // no entry would hold that reference, so it is given back at once.
        const auto rezId = skin.GetItemRezID ("background", item);
        if (auto* record = ResourceManager::FindResource (rezId, true))
            if (! mBackground.LoadCorvResourceToState (record, full, rezId))
                ResourceManager::UnloadResource (rezId);
    };
    // Either item may be missing from the skin. If neither gives artwork, `paint` falls back to
    // the tile.
    loadArt ("back", false);
    loadArt ("back hi-res", true);
}

juce::Uuid KXContainer::GetSkinIDFromThemeMapValue (const juce::String& text)
{
    return ResourceManager::IdFromText (text);
}

//==============================================================================
void KXContainer::actionListenerCallback (const juce::String& message)
{
    if (message == CW_RESULT_LOGGED_IN)
        KXPrefs::get()->SaveAppProps();

    // The bar follows the module product wherever it is in the download queue, so it never outlives the module's
    // download when other products take the first slot.
    if (message == CW_DOWNLOADING_PRODUCT && (mCore == nullptr || mCore->mModule == nullptr))
    {
        ShowInstallationProgress();
        // Starting a running timer would begin its interval again, and messages arriving faster
        // than every 50 ms could then keep the poll from ever firing.
        if (! isTimerRunning (INSTALLATION_TIMER_ID))
            startTimer (INSTALLATION_TIMER_ID, INSTALLATION_POLL_MS);
    }

    if (mBusyAnimation != nullptr)
    {
        if (message == CW_LOGGING_IN || message == CW_CHECKING_LOGIN)
            mBusyAnimation->OnSigningIn (true);
        else if (message == CW_RESULT_LOGIN_FAILED)
            mBusyAnimation->OnSigningIn (false);
    }
}

void KXContainer::timerCallback (int timerId)
{
    if (timerId == ModuleProperties::WATCH_TIMER_ID)
        mProperties.CheckForChanges();
    else if (timerId == INSTALLATION_TIMER_ID)
        FollowInstallationProgress();
}

void KXContainer::ShowInstallationProgress()
{
    if (mInstallationProgressBar != nullptr)
        return;
    // The bar keeps a reference to `mInstallationProgress` and reads it by itself, so the member
    // must outlive the bar, and moving the bar takes no more than writing the number.
    mInstallationProgressBar = std::make_unique<juce::ProgressBar> (mInstallationProgress);
    auto& bar = *mInstallationProgressBar;
    bar.setPercentageDisplay (true);
    bar.setTextToDisplay ("Completing Installation");
    bar.getProperties().set ("text-color-val", INSTALLATION_TEXT_GREY);
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff17b4b4));
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff332e34));
    addAndMakeVisible (bar);
    PlaceInstallationProgressBar();
}

void KXContainer::FollowInstallationProgress()
{
    auto* internet = KXInternet::get();
    const auto& moduleId = KXPrefs::get()->mModuleProductID;
    const int percent = internet->PercentDownloaded (moduleId);
    // The bar expects 0 to 1, so 37 percent becomes 0.37. At 100 percent, or once the product no
    // longer counts as downloading for whatever reason, the poll ends and the bar goes.
    if (internet->IsCurrentlyDownloading (moduleId) && percent < 100)
    {
        mInstallationProgress = percent / 100.0;
        return;
    }
    stopTimer (INSTALLATION_TIMER_ID);
    mInstallationProgressBar.reset();
}

void KXContainer::PlaceInstallationProgressBar()
{
    if (mInstallationProgressBar == nullptr)
        return;
    // The size must be set first, because centring works from the current size. In an 800 x 600
    // panel the bar's centre is at 400, 330 and it spans 250 to 550 across.
    mInstallationProgressBar->setSize (INSTALLATION_BAR_WIDTH, INSTALLATION_BAR_HEIGHT);
    mInstallationProgressBar->setCentrePosition (getLocalBounds().getCentre().translated (0, INSTALLATION_BAR_DROP));
}

//==============================================================================
void KXContainer::paint (juce::Graphics& g)
{
    if (mBackground.HasArt())
    {
        mBackground.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
        return;
    }
    // The tiles are anchored at the panel's corner and not at the clip area, so partial repaints
    // line up with what is already drawn.
    g.setTiledImageFill (mBackgroundTile, 0, 0, 1.0f);
    g.fillRect (g.getClipBounds());
}

void KXContainer::resized()
{
    // The animation keeps its position and takes the panel's size; the overlay is also put back to
    // the corner.
    if (mBusyAnimation != nullptr)
        mBusyAnimation->setBounds (mBusyAnimation->getX(), mBusyAnimation->getY(), getWidth(), getHeight());
    if (mCableOverlay != nullptr)
        mCableOverlay->setBounds (0, 0, getWidth(), getHeight());
    PlaceInstallationProgressBar();
}

void KXContainer::mouseMove (const juce::MouseEvent& e)
{
    // The container also hears its registered components' moves; jacks and controls report their own.
    if (mCableOverlay != nullptr && e.originalComponent == this)
        mCableOverlay->HandleMouseMoveCableLogic (e);
}

void KXContainer::SetCableOverlay (std::unique_ptr<KXCableOverlay> overlay)
{
    // Deletes the overlay held before; passing null just removes it.
    mCableOverlay = std::move (overlay);
    if (mCableOverlay == nullptr)
        return;
    addAndMakeVisible (*mCableOverlay);
    mCableOverlay->setAlwaysOnTop (true);
    // `resized()` runs only when the size changes, so a new overlay has to get its bounds here.
    mCableOverlay->setBounds (0, 0, getWidth(), getHeight());
}

juce::Image KXContainer::MakeBackgroundTile()
{
    // A plain dark tile with a faint bevel, so that tiles meet without a seam.
    juce::Image tile (juce::Image::RGB, BACKGROUND_TILE_SIZE, BACKGROUND_TILE_SIZE, false);
    juce::Graphics g (tile);
    // The image was created without clearing its pixels, so the fill has to cover the whole tile.
    g.fillAll (juce::Colour (0xff2a272b));
    g.setColour (juce::Colour (0xff312e33));
    // Lines run along the top and left edges only: neighbouring tiles then share one line at each
    // joint instead of showing two.
    g.drawHorizontalLine (0, 0.0f, (float) BACKGROUND_TILE_SIZE);
    g.drawVerticalLine (0, 0.0f, (float) BACKGROUND_TILE_SIZE);
    return tile;
}
