#pragma once

#include "core/KXCore.h"
#include "core/base/KXTabPages.h"
#include "core/base/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class GuiManagerViewport;
class KXComponent;
class KXContainer;
class KXToolbar;
class KXToolbarItemFactory;
class KXToolTipManager;
class KXPreferencePanel;
class MTK;
class NotificationDialog;
class PresetInstanceLink;
class PresetManager;
class SafeMsgDialog;
class SoftwareUpdater;
class TabbedPanel;
class ThreadSafeCorvaneComponentManager;
class WebStatusNoticeWindow;

/** The editor's root component, one per instance, owned by the core: it shows the instance's model that the core
    keeps. The editor window only borrows it. Message thread. */
class GuiManager : public juce::Component,
                   public SafeDialogListener,
                   public juce::ActionListener,
                   public juce::ActionBroadcaster,
                   public juce::AsyncUpdater,
                   public juce::ChangeListener,
                   public juce::FileDragAndDropTarget,
                   public juce::ApplicationCommandTarget,
                   public juce::MultiTimer,
                   public KXInstanceView
{
public:
    static constexpr int UNDO_MAX_UNITS = KXCore::UNDO_MAX_UNITS;
    static constexpr int UNDO_MIN_TRANSACTIONS = KXCore::UNDO_MIN_TRANSACTIONS;

    /** Multi-timer ids: the zoom viewport's glide to its target, and scrolling at the edges while a cable is
        dragged. */
    static constexpr int GLIDE_TIMER = 1;
    static constexpr int AUTO_SCROLL_TIMER = 2;
    static constexpr int GLIDE_INTERVAL_MS = 15;
    static constexpr int AUTO_SCROLL_INTERVAL_MS = 50;
    /** Timer 4 waits this long after the last reload request before the module is exchanged. */
    static constexpr int RELOAD_TIMER = 4;
    static constexpr int RELOAD_DELAY_MS = 1000;

    explicit GuiManager (KXCore* core);
    ~GuiManager() override;

    /** Builds the look and feel, the panel container, the store client, the preset manager, the commands, the
        toolbar items, the status banner, the software updater and the preferences panel. */
    void Initialize() override;

    /** Shuts the editor side of the instance down before the core is deleted. */
    void OnShutDown() override;

    /** Brings the editor up to date after a module package has loaded into an instance that had none: toolbar
        shown, MPE mode applied, a kept host state and the global mappings scheduled for the asynchronous update,
        the preferred theme set, the module told its MPE settings. Message thread. */
    void OnSuccessfulCodeRezLoad() override;

    //==============================================================================
    // Module reload (GuiManagerReload.cpp). Message thread.
    /** Replaces the running module by the installed (or waiting) module package while the instance lives on: the
        preset, the automation bindings, the MIDI and MPE assignments, the theme and the window size survive. With
        `deferred` the menus, dialogs and module toolbar items go now and the exchange runs 1000 ms after the last
        request (timer 4). A waiting update that is not a valid signed package is refused and deleted, the running
        module stays and the user is told. A package that fails to load is replaced by the previous one again; the
        preset is kept as the instance's state whatever happens. */
    void ReloadPlugin (bool deferred);

    //==============================================================================
    KXCore* GetCore() const { return mCore; }
    KXContainer* GetContainer() const { return mCore->GetContainer(); }
    PresetManager* GetPresetManager() const { return mCore->GetPresetManager(); }
    KXToolbar* GetToolbar() const { return mToolbar.get(); }
    KXToolTipManager* GetToolTipManager() const override { return mToolTipManager.get(); }
    ThreadSafeCorvaneComponentManager* GetDeferredQueue() const { return mCore->GetDeferredQueue(); }
    juce::UndoManager& GetUndoManager() { return mCore->GetUndoManager(); }
    juce::ApplicationCommandManager& GetCommandManager() { return mCommandManager; }

    //==============================================================================
    // Messages, the modified flag and the asynchronous update (GuiManagerEvents.cpp). Message thread.
    /** Relays the dialog manager's two messages and acts on the store client's, the catalog's and the preferences'
        messages; every other message is consumed. */
    void actionListenerCallback (const juce::String& message) override;
    /** The undo history's and the preset manager's change messages drive the modified flag. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Serves the pending flags in their fixed order: notifications, delayed zoom, program change, MIDI activity,
        kept plug-in state, global mappings. */
    void handleAsyncUpdate() override;
    void HandleStateUpdate() override { handleAsyncUpdate(); }
    juce::Component* GetComponent() override { return this; }

    /** Whether the current preset differs from its stored form. */
    bool IsPresetModified() const { return mCore->mPresetModified; }
    /** Sets or clears the modified flag; the toolbar is refreshed only when the flag changes. */
    void SetPresetModified (bool modified) override;

    /** A host program change. With `defer` (audio thread) only the number and a flag are stored; the message thread
        serves it on its next update. Otherwise the preset at `program` modulo the current category's size loads,
        after asking to save a modified or factory preset when "bAskToSave" is on; `capturedAt`, when not 0, is where
        the change took its place in the order of values as its block came (see `KXCore::TakeProgramChange`). */
    void OnProgramChange (int program, bool defer, std::uint64_t capturedAt = 0);
    /** A new, blank preset; asks to save a modified preset first unless `skipQuestion`. */
    void OnNewPresetClicked (bool skipQuestion);
    /** A new preset without asking: the initial patch, and the modified flag cleared. */
    void StartBlankPreset();
    /** Opens the preset manager's save window over the editor. */
    void OpenSaveWindow();
    /** The save window's frame while it shows (made on first use). */
    juce::Component* GetSaveWindowDialog() const;
    /** Shows the first waiting store notification in the notification dialog (made on first use), at once when its
        image is cached, else once the image has been downloaded. */
    void ShowAnyNotifications();
    /** The notification dialog, null until a notification was waiting. */
    NotificationDialog* GetNotificationDialog() const { return mNotificationDialog.get(); }

    //==============================================================================
    // Product updates (GuiManagerUpdates.cpp). Message thread.
    /** Whether any product download, software update or newer compatible module build waits. */
    bool HasUpdatesAvailable();
    /** After fresh catalog information: shows or hides the update item and asks or downloads by "UpdateMode". */
    void OnUpdateFromServer();
    /** After the account page changed "UpdateMode". */
    void OnUpdateModeChanged();
    /** The toolbar's update item was clicked. */
    void OnUpdateItemClicked();

    //==============================================================================
    // Layout, scrolling and paint (GuiManagerLayout.cpp).
    /** Toolbar on top (once a module is loaded or the panel is zoomed, and while it is visible), side tab window on
        the left, the panel or its zoom viewport in the rest, the status banner across the bottom over everything;
        records the zoom once the editor is ready and a module is loaded. A width of 0 lays out nothing. */
    void resized() override;
    /** Draws nothing: the first paint of any editor in the process asks for the waiting notifications. */
    void paint (juce::Graphics&) override;
    /** Timer 1 glides the zoom viewport, timer 2 scrolls it at the edges; other ids do nothing. */
    void timerCallback (int timerId) override;

    /** Starts (true) or stops scrolling the zoom viewport while the mouse rests near its edges; cable dragging calls
        it. Nothing without a viewport. */
    void EnableAutoScroll (bool on) override;
    void UpdateToolbar() override;
    void UpdateMPETab() override;
    juce::ActionBroadcaster* GetActionBroadcaster() override { return this; }
    /** One auto-scroll step for the mouse at `mouse` in this component's coordinates (timer 2 passes the desktop's
        mouse while a button is down). */
    void AutoScrollFor (juce::Point<int> mouse);
    /** Pixels one auto-scroll tick moves the view along one axis: positive towards the content's start. `mouse` is
        the mouse coordinate, `viewSize` the viewport's view size, `contentStart` and `contentSize` the panel's
        scaled place and size in the viewport (the start is the negated view position). */
    static int AutoScrollStep (int mouse, int viewSize, int contentStart, int contentSize);

    /** Set once any GUI manager of the process has painted. */
    static inline bool bInterfaceHasBeenSeen = false;
    /** Waiting notifications are to be shown on the next asynchronous update. */
    std::atomic<bool> mNotificationsPending { false };

    //==============================================================================
    // File drops (GuiManagerDrops.cpp). Message thread.
    /** True when one file is a preset (the exact preset extension), a ".zip" or has an extension the module
        registered (any case). */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /** Goes through the files in order: a preset is loaded (asking first when the current one is modified or a
        factory preset and "bAskToSave" is on; one from outside the preset folders then opens the save window) and
        ends the drop; a preset pack that passes its check is offered for import; a file with a module extension
        reaches the module as notify 22 and ends the drop. Other files are passed over. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** The "importPresetName" answer: imports the kept archive as the user collection named by `typedName` (made a
        legal file name) and selects it, or shows "errorImporting". */
    void ImportKeptArchive (const juce::String& typedName);
    /** The last preset pack offered for import. */
    juce::File mKeptArchive;

    //==============================================================================
    // Commands and their keys (GuiManagerCommands.cpp). Message thread.
    enum CommandIDs
    {
        CMD_NEW_PRESET = 0x7000,
        CMD_NEW_PRESET_NO_QUESTION = 0x7001,
        CMD_SAVE_PRESET = 0x7002,
        CMD_SAVE_PRESET_WITH_ID = 0x7003,
        CMD_UNDO = 0x7004,
        CMD_REDO = 0x7005,
        CMD_SHOW_MIDI_MAPPING = 0x7006,
        CMD_SHOW_MPE_MAPPING = 0x7007,
        CMD_ZOOM_100 = 0x7008,
        CMD_ZOOM_IN = 0x7009,
        CMD_ZOOM_OUT = 0x700a,
        CMD_NEXT_PRESET = 0x700b,
        CMD_PREVIOUS_PRESET = 0x700c,
        CMD_SHOW_QWERTY = 0x700d,
        CMD_SHOW_CABLES = 0x700e,
        CMD_MIDI_PANIC = 0x700f
    };
    /** The end of the command chain. */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    /** The sixteen commands in ascending order. */
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    /** Names, keys and the disabled state, computed at each call; unknown ids leave `result` untouched. */
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    /** Runs a command; false for an unknown id and for Show/Hide Cables without a cable manager. */
    bool perform (const InvocationInfo& info) override;

    //==============================================================================
    // The side tab window, the QWERTY panel and cables as the commands and messages reach them
    // (GuiManagerPanels.cpp).
    /** The side tab window's last requested page, -1 while it is closed. */
    int GetTabPage() const;
    /** The tab the side tab window shows: -1 while it is closed, has no tabs or has none selected yet. */
    int GetCurrentTab() const;
    /** Whether the QWERTY panel shows. */
    bool IsMTKShown() const;
    /** Shows all cables or hides them; false when this editor has no cable manager. */
    bool ToggleCables();

    //==============================================================================
    // Plug-in state: kept by the core (KXCore::SavePluginState, LoadPluginState). Message thread.
    void SavePluginStateToValueTree (juce::ValueTree& tree);
    void LoadPluginStateFromValueTree (juce::ValueTree& tree);

    //==============================================================================
    // Sizes for the editor window (GuiManagerState.cpp).
    /** The panel width, plus the side tab panel while it is shown. */
    int GetDefaultWidth() const;
    /** The panel height, plus the toolbar when there is one. */
    int GetDefaultHeight() const;
    juce::Rectangle<int> GetMinSize() const;
    juce::Rectangle<int> GetMaxSize() const;
    /** (|m00| + |m11|) / 2 of the transform; 1 without one. */
    double GetCurrentZoom() const override;
    /** The side tab panel exists only while shown. */
    bool HasTabPanel() const override { return mTabWindow != nullptr; }
    bool HasToolbar() const override { return mToolbar != nullptr; }
    /** The side tab window, owned while it shows; laid out at the left below the toolbar. */
    std::unique_ptr<TabbedPanel> mTabWindow;

    //==============================================================================
    // Side tab window, QWERTY panel and MPE mode (GuiManagerTabs.cpp). Message thread.
    /** Shows (building it anew) or hides (deleting it) the side tab window, or switches its page while it shows.
        With `announce` the editor window widens or narrows by the window's width. The flag and page given are
        kept for the plug-in state. */
    void ShowTabWindow (bool show, KXTabPages page, bool announce);
    /** Switches MPE mode: the MPE toolbar item, the tab window's pages, and the module hears codes 44 and 46.
        Without MPE in the product the mode stays off. */
    void OnEnableMPEMode (bool on) override;
    /** A restored tab state and zoom for an editor window that is open but not showing the GUI manager: applied by
        the asynchronous update. Any thread. */
    void OnRestoredTabAndZoom() override;
    /** Set with the restored values in the core; served by the asynchronous update. */
    std::atomic<bool> mDelayedZoomPending { false };
    /** Set by the editor window once it has sized itself; from then on every resize records the zoom. */
    bool mEditorReady = false;

    //==============================================================================
    // Zoom (GuiManagerZoom.cpp).
    /** Sizes an open editor window for `zoom` (1.0 = the panel's natural size), keeping the aspect ratio of the
        panel with the side tab window and the toolbar; with `remember` the zoom becomes "lastPluginZoom". Without an
        editor window only the setting is written. No limit is applied here: callers step within 50 to 150 %. */
    void SetZoom (double zoom, bool remember);
    /** The current scale in percent, rounded half up. */
    int GetCurrentZoomPercent() const;
    /** The zoom steps from a zoom percent: 10 more up to 150, 10 less down to 50. */
    static int ZoomInPercent (int percent);
    static int ZoomOutPercent (int percent);

    //==============================================================================
    // Value bubbles (with the tooltip manager, gui/KXTooltip.cpp).
    /** Opens or refreshes the control's value bubble when the bubble setting for `pressed` is on. */
    void ShowPopupTip (KXComponent* component, bool pressed, bool stayUntilMoved) override;
    /** Opens the control's value bubble for typing a value; no setting is consulted. */
    void EditPopupTip (KXComponent* component) override;
    /** True while a value bubble's text field is open. */
    bool mEditingValue = false;
    bool IsEditingValue() const override { return mEditingValue; }
    void SetEditingValue (bool editing) override { mEditingValue = editing; }

    //==============================================================================
    // Module services (core/ModuleDialogs.cpp, editor/GuiManagerZoom.cpp).
    /** Loads the module's properties and starts their watch; called once the panel container exists. */
    void StartModuleServices();
    /** Closes the about box and the zoom view before the panel goes. */
    void StopModuleServices();

    /** Shows the message dialog under `id`: one "OK" button, or No/Yes when `question` is set; `context` comes back
        with the answer to `OnSafeMsgButtonClicked`. With `showToggle` the box carries a check box. */
    void DoMsgBox (juce::String id, juce::String title, juce::String message, int icon, bool question,
                   juce::String context, bool showToggle = false, bool toggleOn = false,
                   juce::String toggleText = {}) override;
    /** Routes the answers of the GUI manager's boxes by dialog id. */
    bool OnSafeMsgButtonClicked (juce::String id, int button, juce::var context) override;
    SafeMsgDialog* GetMessageDialog() const { return mMessageDialog.get(); }
    SafeMsgDialog* GetTextDialog() const { return mTextDialog.get(); }
    KXToolbarItemFactory& GetToolbarFactory() { return *mToolbarFactory; }

    /** Zooms the panel onto the component `handle` names at `zoom`, or back out for handle 0 or zoom 1. At an
        unchanged zoom the view glides to the component on timer 1; otherwise it jumps. */
    void ZoomToComponent (juce::int64 handle, double zoom);
    /** Opens the preset browser below the toolbar's preset display (its bottom-left corner); false, showing nothing,
        without that item on screen. */
    bool ShowPresetBrowser();
    juce::Viewport* GetZoomViewport() const;

    /** Set while a native file chooser is open: the module's boxes are not shown meanwhile. */
    bool mFileChooserOpen = false;
    bool IsFileChooserOpen() const override { return mFileChooserOpen; }
    /** File extensions (with the dot) the module accepts by drag and drop; only grows. */
    juce::StringArray mDropFileExtensions;
    /** When the last deferred reload was asked for (high-resolution milliseconds): the framework's timer may fire a
        restarted period a little early, and the reload waits its full delay after the last request. */
    double mReloadRequestedAtMs = 0.0;
    /** The about box, made on first use. */
    std::unique_ptr<juce::Component> mAboutBox;

    WebStatusNoticeWindow* GetStatusBanner() const { return mStatusBanner.get(); }
    /** The software-update checker; null after shutdown. */
    SoftwareUpdater* GetSoftwareUpdater() const { return mSoftwareUpdater.get(); }

    //==============================================================================
    // The QWERTY keyboard panel (GuiManagerMTK.cpp).
    /** Makes the panel on first use, shows or hides it, and gives its keyboard the processor as MIDI listener while
        shown (none while hidden). */
    void ShowMTK (bool show);
    /** What the "Show/Hide QWERTY Keyboard" command and the toolbar's "QWERTY Keyboard" item do: hides the panel
        when it counts as open, else shows it. */
    void ToggleMTK();
    /** The panel, null until first shown. */
    MTK* GetMTK() const { return mMTK.get(); }

private:
    /** The zoom itself, without the browser's hiding and showing. */
    void ZoomPanel (juce::int64 handle, double zoom);

    // Declared in the order they are built; the destructor takes them down in reverse.
    KXCore* mCore;
    PresetManager* mPresetManager = nullptr; // the core's, borrowed from Initialize to OnShutDown
    std::unique_ptr<PresetInstanceLink> mPresetLink; // attached to `mPresetManager` while it is borrowed
    std::unique_ptr<KXToolTipManager> mToolTipManager;
    KXContainer* mContainer = nullptr; // the core's, borrowed from Initialize to OnShutDown
    std::unique_ptr<SafeMsgDialog> mMessageDialog;
    std::unique_ptr<SafeMsgDialog> mTextDialog;
    std::unique_ptr<KXToolbarItemFactory> mToolbarFactory;
    std::unique_ptr<KXToolbar> mToolbar;
    std::unique_ptr<WebStatusNoticeWindow> mStatusBanner;
    std::unique_ptr<SoftwareUpdater> mSoftwareUpdater;
    std::unique_ptr<KXPreferencePanel> mPreferencePanel;
    std::unique_ptr<NotificationDialog> mNotificationDialog;
    juce::ApplicationCommandManager mCommandManager;

    /** Applies the kept tab state and zoom; the asynchronous update's delayed-zoom step. */
    void ApplyDelayedZoom();
    /** The exchange of a reload (its steps after the delay). */
    void ExchangeModule();
    /** Loads the module from the package at `path` while none is loaded (after a download), then applies a state
        the host restored meanwhile; one wholesale change. False when it did not load. */
    bool LoadFirstModule (const juce::String& path);
    /** After a reload: sizes an open editor window for the current layout at `scale` and shows that layout. */
    void SizeWindowForLayout (double scale);

    /** Exists only while the module has zoomed into one of its components; views the panel without owning it. */
    std::unique_ptr<GuiManagerViewport> mZoomViewport;
    /** Timer 1's glide: view positions and progress from 0 to 1. */
    juce::Point<int> mGlideStart, mGlideEnd;
    double mGlideProgress = 0.0;

    juce::LookAndFeel* mLookAndFeel = nullptr;
    bool mIsShutDown = false;
    /** Made on first use; goes at shutdown, before the preset manager it listens to. */
    std::unique_ptr<MTK> mMTK;

    /** Raises a "Save Your Changes?" box with Yes, No and Cancel under `id`. */
    friend class PresetInstanceLink;
    void AskToSaveChanges (const juce::String& id, const juce::var& value);
    /** The answer of one of the update questions, and their common box. */
    void OnUpdateQuestionAnswered (int button);
    void AskUpdateQuestion (const juce::String& title, const juce::String& message);
    bool IsMessageBoxShowing() const;

    std::unique_ptr<juce::Component> mSaveWindowDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiManager)
};
