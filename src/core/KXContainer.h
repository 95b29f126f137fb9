#pragma once

#include "core/KXBusyAnimation.h"
#include "core/KXCableOverlay.h"
#include "core/ModuleProperties.h"
#include "core/ResourceTree.h"
#include "gui/KXComponent.h"
#include "gui/StateImage.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <vector>

class KXCore;
class AutoParameter;
class MemoryLoader;
class ModulePackage;
class KXLayout;
struct TSubMenuStuff;

/** The content component in which the module builds its panel. It loads the module data file, keeps the registry
    of the module's components by handle, carries preset state between the panel and the module, and binds the
    host's automation parameters. It is itself a component of the panel (its skin is the background) but not in its
    own registry. Message thread unless noted. */
class KXContainer : public juce::Component,
                    public KXComponent,
                    public juce::FileDragAndDropTarget,
                    public juce::ActionBroadcaster,
                    public juce::ActionListener,
                    public juce::MultiTimer
{
public:
    static constexpr int INITIAL_WIDTH = 700;
    static constexpr int INITIAL_HEIGHT = 450;

    explicit KXContainer (KXCore* core);
    ~KXContainer() override;

    //==============================================================================
    /** True when the module data file named by the catalog exists. */
    bool CodeRezFileExists();

    /** Loads the module data file named by the catalog; `preRead` is that file already read and checked, if any. */
    bool LoadExistingCodeRezFile (ModulePackage* preRead = nullptr);

    /** Loads a module data file: resource tree, then the module library from memory; starts the module. A `preRead`
        package of the same file is used in place of reading it. */
    bool LoadCodeRezFile (const juce::String& path, ModulePackage* preRead = nullptr);

    /** Releases the module's resources, calls "FreeModule" and clears the core's module object. */
    void OnShutDown();

    //==============================================================================
    /** Registers a component under its handle, keeping the registry sorted; null is ignored. Message thread. */
    void AddKXComponent (KXComponent* component);

    /** Unregisters a component; null or an unregistered one changes nothing. Message thread. */
    void RemoveKXComponent (KXComponent* component);

    /** Gives `component` a new handle. A registered component moves to its place in the handle order in the same
        step, under the container lock, so a lookup from another thread finds it under the old handle or the new
        one and never reads a half-sorted registry. Any thread. */
    void ChangeHandle (KXComponent& component, juce::int64 newHandle);

    /** The registered component with that handle, or a null reference. Any thread: takes the container lock. A
        handle at or past the counter moves the counter past it, so no later component is given that handle. */
    juce::WeakReference<KXComponent> GetKXComponent (juce::int64 handle);

    /** The first registered component (lowest handle) named exactly `name`, or a null reference. Message thread. */
    juce::WeakReference<KXComponent> GetKXComponentByName (const juce::String& name);

    /** Runs `action` with the registered component of that handle while holding the container lock, so the
        component cannot leave the registry meanwhile; nothing for an unknown handle. Any thread. Returns whether
        the component was found. */
    bool WithKXComponent (juce::int64 handle, const std::function<void (KXComponent&)>& action);

    int GetNumKXComponents() const;
    /** The registered component at `index` in handle order, or a null reference. Any thread. */
    juce::WeakReference<KXComponent> GetKXComponentAt (int index) const;

    /** Gives every registered component the value posted to its value model since the last tick. The components
        are collected under the container lock and served after it is released, so no widget or host call runs
        under it. Message thread, from the deferred queue's tick. */
    void ApplyPostedValues();

    /** Drops the values posted to every registered component's value model and not yet shown: a host state restore
        supersedes them. Any thread; takes the container lock, touches atomics only. */
    void SupersedePostedValues();

    /** Writes the settled value of every registered control that saves one into `panel` (a preset's "pd" tree),
        under the control's name. Any thread: reads the value models under the container lock. */
    void WriteSettledValues (juce::ValueTree& panel) const;

    /** Makes the values that `panel` names the settled values of those controls, which the module hears at once,
        and drops every value posted to any control before: a host state restore on the host's thread. A control the
        tree does not name keeps its value until the restore is applied on the message thread. Any thread: writes
        the value models and tells the module records under the container lock; the widgets follow when the restore
        is applied. */
    void ReadSettledValues (const juce::ValueTree& panel);

    /** Asks the module for its state block (module operation 6) and writes it into `panel` as "ModuleStateData".
        Any thread; takes the module state lock. */
    void WriteModuleState (juce::ValueTree& panel) const;

    /** Hands the module the state block ("ModuleStateData") of `panel`, if it has one (module operation 7). Any
        thread; takes the module state lock. */
    void HandModuleItsState (const juce::ValueTree& panel);

    /** Sets every bound automation parameter to its control's value without telling the host: after a restore the
        parameters hold what the controls show, whatever the host queued before. Message thread. */
    void SyncParametersToControls();

    /** Repaints every registered component and the container (deferred off the message thread). */
    void RepaintAll();

    /** Applies changed preferences: the knob style to every knob, the preferred theme when it differs from the
        active one and a module is loaded, then repaints. */
    void OnPrefsChanged();

    //==============================================================================
    /** Restores every control that saves to presets from `tree`, a control the tree lacks from the default state
        tree, then hands the module its state block ("ModuleStateData", module operation 7), between notifications
        23 and 24. Runs on the caller's thread (message thread or the host's state thread); takes no lock. */
    void LoadFromPresetTree (const juce::ValueTree& tree) override;

    /** Writes every control that saves to presets into `tree`, then the module's state block (module operation 6)
        as "ModuleStateData" when the module gives one. Runs on the caller's thread; takes no lock. */
    void SaveToPresetTree (juce::ValueTree& tree) override;

    /** The state of every control right after the module built its panel. */
    juce::ValueTree& GetDefaultStateTree() { return mDefaultState; }

    //==============================================================================
    /** Records the panel size the module asks for and sizes the container and the editor limits. Does nothing
        while sizing is disabled (during a module reload). */
    void SetInitialSize (int width, int height, bool layoutChange);

    /** The panel size fitted into a screen user area of `screenWidth` by `screenHeight`, keeping the aspect of the
        whole editor (side tab panel and toolbar included). An empty screen area fits nothing. */
    static juce::Rectangle<int> FitPanelToScreen (int width, int height, int screenWidth, int screenHeight,
                                                  bool tabPanelOpen, bool hasToolbar);

    void SetSizingEnabled (bool enabled) { mSizingEnabled = enabled; }
    /** Sets the panel size used for zoom and window sizing, nothing else (a reload sizes the window itself). */
    void SetPanelSize (juce::Rectangle<int> size) { mPanelSize = size; }
    juce::Rectangle<int> GetPanelSize() const { return mPanelSize; }
    juce::Rectangle<int> GetMinimumSize() const { return mMinimumSize; }
    juce::Rectangle<int> GetMaximumSize() const { return mMaximumSize; }

    //==============================================================================
    /** Binds the host's automation parameters to the controls by automation index. Every load binds them again,
        so no parameter stays bound to a control of a freed module. Message thread or the host's start-up thread. */
    void EngageAutomationParameters (juce::AudioProcessor* processor);

    //==============================================================================
    /** Reads a resource tree (interface level, host creation, resources, fonts, lookup, themes). */
    bool Load (const juce::ValueTree& tree);

    /** The identifier of a named resource; the category "?" searches every category. Unknown names give the null
        identifier. Any thread once the module runs: the lookup is filled before and not changed after. */
    juce::Uuid GetRezID (const juce::String& name, const juce::String& category) const;

    /** The theme name at `index`, empty when out of range. */
    juce::String GetTheme (int index) const { return mResourceTree.GetTheme (index); }
    int GetNumThemes() const { return mResourceTree.themeNames.size(); }

    /** Makes a theme current on the panel and every component and tells the module (notify 47); empty text does
        nothing. */
    void SetActiveTheme (const juce::String& name);

    /** Loads the panel skin named `name` (category "module") and builds the background from it; an unknown name does
        nothing. The container's skin names are not changed. */
    void SetPanelSkin (const juce::String& name);

    /** Gives every registered component its skin per theme from the resource tree's control themes. */
    void LoadControlThemeSkins();

    /** Records the module's value text of every control that has a default value. */
    void ScanDefaultValues();

    //==============================================================================
    void OnLoadSkin (SkinObj& loadedSkin) override;
    juce::String WantsSkinType() override { return "module"; }
    /** The container's theme map holds identifier texts, not names. */
    juce::Uuid GetSkinIDFromThemeMapValue (const juce::String& text) override;

    /** File drops on the panel are the GUI manager's; the container takes none. */
    virtual void RegisterFileTypes (juce::String) {}
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}
    void fileDragExit (const juce::StringArray&) override {}
    void fileDragEnter (const juce::StringArray&, int, int) override {}

    /** The store client's messages. */
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback (int timerId) override;

    void paint (juce::Graphics& g) override;
    /** The busy animation and the cable overlay take the whole container; the installation progress bar is
        centred, 30 px down. */
    void resized() override;
    /** A move over the bare panel (not over a registered component) goes to the cable overlay. */
    void mouseMove (const juce::MouseEvent& e) override;

    //==============================================================================
    /** Takes the cable overlay (deleting any previous one), shows it on top of every child, always on top, at the
        container's full size. Null removes it. */
    void SetCableOverlay (std::unique_ptr<KXCableOverlay> overlay);
    /** The cable overlay; null in a product without cables. */
    KXCableOverlay* GetCableOverlay() const { return mCableOverlay.get(); }

    //==============================================================================
    KXCore* mCore;

    /** The host's automation parameters (owned by the processor), bound to controls by automation index. */
    juce::Array<AutoParameter*> mPlaceholderParameters;

    /** The loader of the module library; it goes with the container. */
    std::unique_ptr<MemoryLoader> mLoader;

    /** The patching overlay (products with cables), made by the GUI manager. */
    std::unique_ptr<KXCableOverlay> mCableOverlay;

    /** The busy animation over the empty panel: made by the GUI manager, deleted once a module has loaded. */
    std::unique_ptr<KXBusyAnimation> mBusyAnimation;

    /** The installation progress (0 to 1) of the module's own download while no module is loaded, and its bar,
        shown over the empty panel until the download ends. Timer 1000 follows the download. */
    double mInstallationProgress = 0.0;
    std::unique_ptr<juce::ProgressBar> mInstallationProgressBar;
    static constexpr int INSTALLATION_TIMER_ID = 1000;

    /** What the loaded resource tree gave: resources, lookup and themes. */
    ResourceTree mResourceTree;
    int mBuildNumber = 0;
    /** The panel background from the skin: "back" as the low-quality and "back hi-res" as the full art of the
        normal state. */
    StateImage mBackground { this, "background" };

    //==============================================================================
    /** The module's "plugin_properties"; timer 1001 runs its watch. */
    ModuleProperties mProperties { mCore };

    /** The module's named layouts in creation order (KXContainerLayouts.cpp). */
    juce::OwnedArray<KXLayout> mLayouts;
    /** The first layout whose non-empty name equals `name` ignoring case; none for an empty name. */
    KXLayout* GetLayout (const juce::String& name) const;

    /** Drop-down menu tree (KXContainerMenus.cpp): finds or creates the chain of sub-menus that `path` names with
        leading "{{name}}" marks below `parent`, leaves the item's own text in `itemText` and returns the innermost
        sub-menu; with `ticked` every sub-menu on the way is marked ticked. */
    static TSubMenuStuff* FindOrCreateMenu (juce::String& path, TSubMenuStuff* parent, juce::String& itemText,
                                            bool ticked);
    /** Fills the popup menus of `node` and its sub-menus from the tree, deepest first. */
    static void AppendSubMenus (TSubMenuStuff* node);

private:
    static juce::Image MakeBackgroundTile();
    /** Makes and shows the installation progress bar unless it is shown. */
    void ShowInstallationProgress();
    /** Timer 1000: follows the module's download; removes the bar once it is over. */
    void FollowInstallationProgress();
    void PlaceInstallationProgressBar();

    /** Guards the registry against lookups from other threads.
        Lock order of the instance: JUCE's parameter listener lock -> the host lock (`KXHost::lock`, processBlock)
        -> the MIDI mapping lock (`ControlMappingManager::mLock`) -> this lock -> the deferred queue's lock; the
        parameter name lock is a leaf. Under this lock only atomics, the value model and the module record are touched:
        no widget, no host notification, no JUCE parameter call, so no path takes a lock in the other order. The
        audio thread holds it while host automation hands a value to a control's value model. */
    juce::CriticalSection mLock;

    /** The module's state calls one at a time: hosts save and restore from their own threads while the message
        thread loads or saves presets. Never taken under `mLock`; the audio thread never takes it. */
    mutable std::recursive_mutex mModuleStateLock;

    juce::ValueTree mDefaultState { "default" };
    /** Sorted by ascending handle; not owned. */
    juce::Array<KXComponent*> mComponents;
    /** Filled by `ApplyPostedValues` under the lock and served after; message thread only. */
    std::vector<juce::WeakReference<KXComponent>> mPostedValueTargets;
    juce::Image mBackgroundTile;

    juce::Rectangle<int> mMinimumSize { 0, 0, 200, 200 };
    juce::Rectangle<int> mMaximumSize { 0, 0, 3000, 3000 };
    juce::Rectangle<int> mPanelSize { 0, 0, 800, 500 };
    bool mSizingEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXContainer)
};
