/*
 * Builds and takes down the editor side of one plug-in instance. The constructor makes the parts
 * that need no panel and registers as the core's view; Initialize then has the core create the
 * container and the preset manager, which this class only borrows, and hooks itself up to the
 * commands, the store client and the preferences. OnShutDown undoes this in an order that detaches
 * listeners and drops borrowed pointers before their objects go, and the destructor runs it if
 * nobody has.
 */
#include "editor/GuiManager.h"

#include "core/KXCore.h"
#include "displays/ZurovadeRezudiziv.h"
#include "editor/GuiManagerViewport.h"
#include "editor/LoginWindow.h"
#include "editor/NotificationDialog.h"
#include "editor/PresetInstanceLink.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "gui/KXContainer.h"
#include "gui/KXLookAndFeel.h"
#include "gui/KXTooltip.h"
#include "gui/SafeDialogManager.h"
#include "gui/SafeMsgDialog.h"
#include "gui/ThreadSafeOperations.h"
#include "midi/MPEManager.h"
#include "midi/MTK.h"
#include "midi/TabbedPanel.h"
#include "online/KXInternet.h"
#include "patching/CableMgr.h"
#include "prefs/KXPreferencePanel.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"
#include "store/Catalog.h"
#include "store/Updater.h"
#include "store/WebStatusNoticeWindow.h"

KXEditorSide MakeEditorSide (KXCore& core)
{
    auto manager = std::make_unique<GuiManager> (&core);
    KXEditorSide side;
    // The plain pointer is taken before the move, which leaves `manager` empty; `view` is the
    // owner from then on.
    side.manager = manager.get();
    side.view = std::move (manager);
    return side;
}

GuiManager::GuiManager (KXCore* core)
    : mCore (core),
      mToolTipManager (std::make_unique<KXToolTipManager> (this)),
      mToolbarFactory (std::make_unique<KXToolbarItemFactory> (core)),
      mToolbar (std::make_unique<KXToolbar> (core, *mToolbarFactory))
{
    mMessageDialog = std::make_unique<SafeMsgDialog> (this, this);
    mTextDialog = std::make_unique<SafeMsgDialog> (this, this);

    // Counts this instance as a user of the shared dialog manager; the destructor's
    // ReleaseInstance() is its counterpart.
    SafeDialogManager::AddInstance();
    SafeDialogManager::get()->addActionListener (this);
    mCore->SetView (this);
}

GuiManager::~GuiManager()
{
    if (! mIsShutDown)
        OnShutDown();

    // Looked up without creating, so that teardown does not bring a new dialog manager to life
    // just to unregister from it.
    if (auto* dialogs = SafeDialogManager::getWithoutCreating())
        dialogs->removeActionListener (this);

    // Reset by hand because members are destroyed only after this body, which would be later than
    // the release of the dialog manager below.
    mPreferencePanel.reset();
    mMessageDialog.reset();
    mTextDialog.reset();
    mAboutBox.reset();
    SafeDialogManager::ReleaseInstance();
    // The key mappings belong to mCommandManager, a member that is still alive here.
    removeKeyListener (mCommandManager.getKeyMappings());
    setLookAndFeel (nullptr);
    mCore->SetView (nullptr);
}

void GuiManager::Initialize()
{
    auto* prefs = KXPrefs::get();

    mLookAndFeel = KXLookAndFeel::Init();
    setLookAndFeel (mLookAndFeel);

    // The container comes first: the cable overlay, the busy animation and the module services
    // below all need it.
    mContainer = &mCore->CreateContainer();

    if (prefs->mHasCables)
        mContainer->SetCableOverlay (std::make_unique<CableMgr> (mCore));

    auto busyAnimation = std::make_unique<ZurovadeRezudiziv>();
    mContainer->addAndMakeVisible (*busyAnimation);
    busyAnimation->setBounds (mContainer->getLocalBounds());
    // Its layers are built when it is first painted: a start whose module loads never shows it.
    busyAnimation->Start();
    mContainer->mBusyAnimation = std::move (busyAnimation);

    StartModuleServices();
    mContainer->setSize (KXContainer::INITIAL_WIDTH, KXContainer::INITIAL_HEIGHT);

    mPresetManager = &mCore->CreatePresetManager (prefs->mPresetExtension);
    mPresetLink = std::make_unique<PresetInstanceLink> (*mCore, *this);
    // The link is attached before the manager's messages are subscribed to, and OnShutDown
    // detaches it before the manager is deleted.
    mPresetManager->SetInstance (mPresetLink.get());
    mPresetManager->addActionListener (this);
    mPresetManager->addChangeListener (this);

    mCommandManager.registerAllCommandsForTarget (this);
    // The GUI manager is the only target: keys reach it whichever of its children has the focus.
    mCommandManager.setFirstCommandTarget (this);
    addKeyListener (mCommandManager.getKeyMappings());

    addAndMakeVisible (*mContainer);

    mToolbar->setVertical (false);
    mToolbar->Populate();
    // Runs after the commands are registered, since the key texts come from the command manager,
    // and after Populate(), which supplies the items.
    mToolbar->AddKeyTextsToTooltips (mCommandManager);
    mToolbar->UpdateToolbar();
    // Added without being made visible; the toolbar appears once a module has loaded.
    addChildComponent (*mToolbar);

    auto* internet = KXInternet::get();
    KXInternet::SetLoginWindowMaker (&LoginWindow::Make);
    internet->mStatusBroadcaster.addActionListener (this);
    internet->mResultBroadcaster.addActionListener (this);
    internet->mCatalog.addActionListener (this);

    mStatusBanner = std::make_unique<WebStatusNoticeWindow>();
    addChildComponent (*mStatusBanner);

    mSoftwareUpdater = std::make_unique<SoftwareUpdater>();
    mPreferencePanel = std::make_unique<KXPreferencePanel> (mCore);

    GetUndoManager().addChangeListener (this);
    prefs->addActionListener (this);
}

void GuiManager::OnShutDown()
{
    // Set first, so that the destructor does not run the shutdown a second time.
    mIsShutDown = true;
    juce::Logger::writeToLog ("GuiManager::OnShutDown() ENTER");

    if (auto* dialogs = SafeDialogManager::getWithoutCreating())
        dialogs->SetZOrderUpdates (false);

    GetUndoManager().removeChangeListener (this);
    // A deferred reload may still be waiting on this timer and must not exchange the module in an
    // editor that is being dismantled.
    stopTimer (RELOAD_TIMER);
    mDelayedZoomPending = false;

    // The side tab window and the keyboard panel reach the container and the managers: they go first.
    mTabWindow.reset();

    // Detached while mPresetManager is still valid; it is cleared and deleted further down.
    if (mToolbar != nullptr)
        mToolbar->Detach (mPresetManager);
    mMTK.reset();

    StopModuleServices();
    // The borrowed pointers are null if Initialize never ran, hence the checks here and on the
    // preset manager.
    if (mContainer != nullptr)
        mContainer->OnShutDown();

    mSaveWindowDialog.reset();
    if (mPresetManager != nullptr)
    {
        mPresetManager->SetInstance (nullptr);
        mPresetManager->removeActionListener (this);
        mPresetManager->removeChangeListener (this);
    }
    // Cleared before the core deletes the object, so the borrowed pointer never dangles; the
    // container is handled the same way below.
    mPresetManager = nullptr;
    mCore->DeletePresetManager();

    // New tips are refused before the existing ones are removed, so none can open in between and
    // outlive the controls it points to.
    mToolTipManager->SetRefuseTips (true);
    mToolTipManager->stopTimer (KXToolTipManager::HOUSEKEEPING_TIMER);
    mToolTipManager->RemoveAll();

    mStatusBanner.reset();
    mContainer = nullptr;
    mCore->DeleteContainer();
    mSoftwareUpdater.reset();
    mPreferencePanel.reset();
    mNotificationDialog.reset();

    if (auto* internet = KXInternet::getWithoutCreating())
    {
        internet->CloseLoginWindowOver (*this);
        internet->mStatusBroadcaster.removeActionListener (this);
        internet->mResultBroadcaster.removeActionListener (this);
        internet->mCatalog.removeActionListener (this);
    }
    // The component lets go of the look and feel before the shared object may be deleted below, as
    // JUCE requires.
    setLookAndFeel (nullptr);
    mLookAndFeel = nullptr;
    // The last instance takes the shared look and feel and the sign-in window's maker with it.
    if (KXPrefs::InstanceCount() == 1)
    {
        // This instance is still counted at this point, so a count of 1 means that no other one
        // uses the shared object.
        KXLookAndFeel::Delete();
        KXInternet::SetLoginWindowMaker (nullptr);
    }

    KXPrefs::get()->removeActionListener (this);
    juce::Logger::writeToLog ("GuiManager::OnShutDown() EXIT");
}

void GuiManager::UpdateToolbar()
{
    if (mToolbar != nullptr)
        mToolbar->UpdateToolbar();
}

