#include "editor/GuiManager.h"

#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/MessageConstants.h"
#include "displays/ZurovadeRezudiziv.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "gui/KXLookAndFeel.h"
#include "gui/KXTooltip.h"
#include "gui/SafeDialogManager.h"
#include "gui/SafeMsgDialog.h"
#include "gui/ThreadSafeOperations.h"
#include "online/KXInternet.h"
#include "prefs/KXPreferencePanel.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"
#include "store/Updater.h"
#include "store/WebStatusNoticeWindow.h"

GuiManager::GuiManager (KXCore* core)
    : mCore (core),
      mToolTipManager (std::make_unique<KXToolTipManager> (this)),
      mToolbarFactory (std::make_unique<KXToolbarItemFactory>()),
      mToolbar (std::make_unique<KXToolbar> (*mToolbarFactory))
{
    mMessageDialog = std::make_unique<SafeMsgDialog> (this, this);
    mTextDialog = std::make_unique<SafeMsgDialog> (this, this);

    SafeDialogManager::AddInstance();
    SafeDialogManager::get()->addActionListener (this);
    mCore->SetView (this);
}

GuiManager::~GuiManager()
{
    if (! mIsShutDown)
        OnShutDown();

    if (auto* dialogs = SafeDialogManager::getWithoutCreating())
        dialogs->removeActionListener (this);
    mMessageDialog.reset();
    mTextDialog.reset();
    mToolbar.reset();
    mToolbarFactory.reset();
    mToolTipManager.reset();
    SafeDialogManager::ReleaseInstance();
    mCore->SetView (nullptr);
}

void GuiManager::Initialize()
{
    auto* prefs = KXPrefs::get();

    mLookAndFeel = KXLookAndFeel::Init();
    setLookAndFeel (mLookAndFeel);

    mContainer = &mCore->CreateContainer();
    addAndMakeVisible (*mContainer);

    mContainer->mBusyAnimation = std::make_unique<ZurovadeRezudiziv>();
    auto& busyAnimation = *mContainer->mBusyAnimation;
    mContainer->addAndMakeVisible (busyAnimation);
    busyAnimation.setBounds (mContainer->getLocalBounds());
    if (busyAnimation.Init())
        busyAnimation.Start();

    StartModuleServices();

    auto* internet = KXInternet::get();
    internet->mStatusBroadcaster.addActionListener (this);
    internet->mResultBroadcaster.addActionListener (this);
    internet->mCatalog.addActionListener (this);

    mPresetManager = &mCore->CreatePresetManager (prefs->mPresetExtension);
    mPresetManager->addActionListener (this);

    GetUndoManager().addChangeListener (this);
    mToolbar->Populate();

    mStatusBanner = std::make_unique<WebStatusNoticeWindow>();
    mSoftwareUpdater = std::make_unique<SoftwareUpdater> (
        juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX ? prefs->mMacInstallerProductID
                                                                                : prefs->mWinInstallerProductID);
    mPreferencePanel = std::make_unique<KXPreferencePanel> (mCore);

    prefs->addActionListener (this);
}

void GuiManager::OnShutDown()
{
    mIsShutDown = true;
    juce::Logger::writeToLog ("GuiManager::OnShutDown() ENTER");

    if (auto* dialogs = SafeDialogManager::getWithoutCreating())
        dialogs->SetZOrderUpdates (false);

    GetUndoManager().removeChangeListener (this);

    if (mToolbar != nullptr)
        mToolbar->Detach (mPresetManager);

    StopModuleServices();
    if (mContainer != nullptr)
        mContainer->OnShutDown();

    if (mPresetManager != nullptr)
        mPresetManager->removeActionListener (this);
    mPresetManager = nullptr;
    mCore->DeletePresetManager();

    mToolTipManager->SetRefuseTips (true);
    mToolTipManager->stopTimer (KXToolTipManager::HOUSEKEEPING_TIMER);
    mToolTipManager->RemoveAll();

    mStatusBanner.reset();
    mContainer = nullptr;
    mCore->DeleteContainer();
    mSoftwareUpdater.reset();
    mPreferencePanel.reset();

    if (auto* internet = KXInternet::getWithoutCreating())
    {
        internet->mStatusBroadcaster.removeActionListener (this);
        internet->mResultBroadcaster.removeActionListener (this);
        internet->mCatalog.removeActionListener (this);
    }
    setLookAndFeel (nullptr);
    mLookAndFeel = nullptr;
    if (KXPrefs::refCount == 1)
        KXLookAndFeel::Delete();

    KXPrefs::get()->removeActionListener (this);
    juce::Logger::writeToLog ("GuiManager::OnShutDown() EXIT");
}

void GuiManager::OnSuccessfulCodeRezLoad()
{
    // A single theme is the one the panel was built with.
    const auto& theme = KXPrefs::get()->mSettings.activeTheme;
    if (mContainer != nullptr && mContainer->GetNumThemes() >= 2 && theme.isNotEmpty())
        mContainer->SetActiveTheme (theme);

    mCore->mGlobalMappingsPending = true;
    mCore->TriggerStateUpdate();
}

void GuiManager::actionListenerCallback (const juce::String& message)
{
    if (message == SDM_SHOWING_MODAL || message == SDM_CLOSING_MODAL)
        sendActionMessage (message);
    else if (message == PREFS_CHANGED_MESSAGE && mContainer != nullptr)
        mContainer->OnPrefsChanged();
}

void GuiManager::changeListenerCallback (juce::ChangeBroadcaster*) {}

void GuiManager::resized()
{
    if (mZoomViewport != nullptr)
        mZoomViewport->setBounds (getLocalBounds());
    else if (mContainer != nullptr)
        mContainer->setBounds (getLocalBounds());

    if (mZoomTracking)
    {
        mCore->mZoom = GetCurrentZoom();
        KXPrefs::get()->mSettings.lastPluginZoom = mCore->mZoom;
    }
}
