#pragma once

#include "core/KXCore.h"
#include "gui/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class KXComponent;
class KXContainer;
class KXToolbar;
class KXToolbarItemFactory;
class KXToolTipManager;
class KXPreferencePanel;
class PresetManager;
class SafeMsgDialog;
class SoftwareUpdater;
class ThreadSafeCorvaneComponentManager;
class WebStatusNoticeWindow;

/** The editor's root component, one per instance, owned by the core: it shows the instance's model that the core
    keeps. The editor window only borrows it. Message thread. */
class GuiManager : public juce::Component,
                   public juce::ActionListener,
                   public juce::ActionBroadcaster,
                   public juce::ChangeListener,
                   public SafeDialogListener,
                   public KXInstanceView
{
public:
    static constexpr int UNDO_MAX_UNITS = KXCore::UNDO_MAX_UNITS;
    static constexpr int UNDO_MIN_TRANSACTIONS = KXCore::UNDO_MIN_TRANSACTIONS;

    explicit GuiManager (KXCore* core);
    ~GuiManager() override;

    /** Builds the look and feel, the panel container, the store client, the preset manager, the commands, the
        toolbar items, the status banner, the software updater and the preferences panel. */
    void Initialize();

    /** Shuts the editor side of the instance down before the core is deleted. */
    void OnShutDown();

    /** Brings the editor up to date after a module package has loaded. */
    void OnSuccessfulCodeRezLoad();

    //==============================================================================
    KXCore* GetCore() const { return mCore; }
    KXContainer* GetContainer() const { return mCore->GetContainer(); }
    PresetManager* GetPresetManager() const { return mCore->GetPresetManager(); }
    KXToolbar* GetToolbar() const { return mToolbar.get(); }
    KXToolTipManager* GetToolTipManager() const { return mToolTipManager.get(); }
    ThreadSafeCorvaneComponentManager* GetDeferredQueue() const { return mCore->GetDeferredQueue(); }
    juce::UndoManager& GetUndoManager() { return mCore->GetUndoManager(); }
    juce::ApplicationCommandManager& GetCommandManager() { return mCommandManager; }

    void actionListenerCallback (const juce::String& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;

    //==============================================================================
    // Plug-in state: kept by the core (KXCore::SavePluginState, LoadPluginState). Message thread.
    void SavePluginStateToValueTree (juce::ValueTree& tree);
    void LoadPluginStateFromValueTree (juce::ValueTree& tree);

    //==============================================================================
    // Sizes for the editor window (GuiManagerState.cpp).
    static constexpr int TAB_PANEL_WIDTH = 390;
    static constexpr int TOOLBAR_HEIGHT = 37;
    /** The panel width, plus the side tab panel while it is shown. */
    int GetDefaultWidth() const;
    /** The panel height, plus the toolbar when there is one. */
    int GetDefaultHeight() const;
    juce::Rectangle<int> GetMinSize() const;
    juce::Rectangle<int> GetMaxSize() const;
    /** (|m00| + |m11|) / 2 of the transform; 1 without one. */
    double GetCurrentZoom() const override;
    /** The side tab panel exists only while shown. */
    bool HasTabPanel() const { return false; }
    /** Once set, every resize records the zoom. */
    bool mZoomTracking = false;

    //==============================================================================
    // Value bubbles (with the tooltip manager, gui/KXTooltip.cpp).
    /** Opens or refreshes the control's value bubble when the bubble setting for `pressed` is on. */
    void ShowPopupTip (KXComponent* component, bool pressed, bool stayUntilMoved);
    /** Opens the control's value bubble for typing a value; no setting is consulted. */
    void EditPopupTip (KXComponent* component);
    /** True while a value bubble's text field is open. */
    bool mEditingValue = false;

    //==============================================================================
    // Module services (core/host/ModuleDialogs.cpp, editor/GuiManagerZoom.cpp).
    /** Loads the module's properties and starts their watch; called once the panel container exists. */
    void StartModuleServices();
    /** Closes the about box and the zoom view before the panel goes. */
    void StopModuleServices();

    /** Shows the message dialog under `id`: one "OK" button, or No/Yes when `question` is set; `context` comes back
        with the answer to `OnSafeMsgButtonClicked`. With `showToggle` the box carries a check box. */
    void DoMsgBox (juce::String id, juce::String title, juce::String message, int icon, bool question,
                   juce::String context, bool showToggle = false, bool toggleOn = false, juce::String toggleText = {});
    /** Routes the answers of the GUI manager's boxes by dialog id. */
    bool OnSafeMsgButtonClicked (juce::String id, int button, juce::var context) override;
    SafeMsgDialog* GetMessageDialog() const { return mMessageDialog.get(); }
    SafeMsgDialog* GetTextDialog() const { return mTextDialog.get(); }
    KXToolbarItemFactory& GetToolbarFactory() { return *mToolbarFactory; }

    /** Zooms the panel onto the component `handle` names at `zoom`, or back out for handle 0 or zoom 1. */
    void ZoomToComponent (juce::int64 handle, double zoom);
    juce::Viewport* GetZoomViewport() const { return mZoomViewport.get(); }

    /** Set while a native file chooser is open: the module's boxes are not shown meanwhile. */
    bool mFileChooserOpen = false;
    /** File extensions (with the dot) the module accepts by drag and drop; only grows. */
    juce::StringArray mDropFileExtensions;
    /** The about box, made on first use. */
    std::unique_ptr<juce::Component> mAboutBox;

private:
    std::unique_ptr<juce::Viewport> mZoomViewport;

    KXCore* mCore;
    // The core's model, borrowed from Initialize to OnShutDown.
    KXContainer* mContainer = nullptr;
    PresetManager* mPresetManager = nullptr;
    std::unique_ptr<KXToolTipManager> mToolTipManager;
    std::unique_ptr<KXToolbarItemFactory> mToolbarFactory;
    std::unique_ptr<KXToolbar> mToolbar;
    juce::ApplicationCommandManager mCommandManager;
    std::unique_ptr<SafeMsgDialog> mMessageDialog;
    std::unique_ptr<SafeMsgDialog> mTextDialog;

    std::unique_ptr<WebStatusNoticeWindow> mStatusBanner;
    std::unique_ptr<SoftwareUpdater> mSoftwareUpdater;
    std::unique_ptr<KXPreferencePanel> mPreferencePanel;
    juce::LookAndFeel* mLookAndFeel = nullptr;
    bool mIsShutDown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiManager)
};
