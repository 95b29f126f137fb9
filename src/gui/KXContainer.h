#pragma once

#include "core/KXBusyAnimation.h"
#include "core/KXCableOverlay.h"
#include "core/PanelModel.h"
#include "gui/KXComponent.h"
#include "gui/ResourceTree.h"
#include "gui/StateImage.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;
class MemoryLoader;
class ModulePackage;
class KXLayout;

/** The content component in which the module builds its panel, in front of the instance's panel model (the
    registry of the module's components, their values and preset state, the automation binding). It loads the module
    data file and its resources, holds the background, the layouts and the overlays. It is itself a component of the
    panel (its skin is the background) but not in its own registry. Message thread unless noted. */
class KXContainer : public PanelModel,
                    public juce::Component,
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
    bool CodeRezFileExists() override;
    bool LoadExistingCodeRezFile (ModulePackage* preRead = nullptr) override;

    /** Loads a module data file: resource tree, then the module library from memory; starts the module. A `preRead`
        package of the same file is used in place of reading it. */
    bool LoadCodeRezFile (const juce::String& path, ModulePackage* preRead = nullptr);

    /** Releases the module's resources, calls "FreeModule" and clears the core's module object. */
    void OnShutDown();

    /** Repaints every registered component and the container (deferred off the message thread). */
    void RepaintAll();

    /** Applies changed preferences: the knob style to every knob, the preferred theme when it differs from the
        active one and a module is loaded, then repaints. */
    void OnPrefsChanged();

    //==============================================================================
    /** The panel's preset state is the model's (the container itself saves none of its own). */
    void LoadFromPresetTree (const juce::ValueTree& tree) override { PanelModel::LoadFromPresetTree (tree); }
    void SaveToPresetTree (juce::ValueTree& tree) override { PanelModel::SaveToPresetTree (tree); }

    //==============================================================================
    void SetInitialSize (int width, int height, bool layoutChange) override;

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

    void SetPanelSkin (const juce::String& name) override;

    /** Gives every registered component its skin per theme from the resource tree's control themes. */
    void LoadControlThemeSkins();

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
    KXCableOverlay* GetCableOverlay() const override { return mCableOverlay.get(); }

    //==============================================================================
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

    /** The module's named layouts in creation order (KXContainerLayouts.cpp). */
    juce::OwnedArray<KXLayout> mLayouts;
    /** The first layout whose non-empty name equals `name` ignoring case; none for an empty name. */
    KXLayout* GetLayout (const juce::String& name) const;

protected:
    void OnComponentAdded (KXComponent& component) override;
    void OnComponentRemoved (KXComponent& component) override;

private:
    static juce::Image MakeBackgroundTile();
    /** Makes and shows the installation progress bar unless it is shown. */
    void ShowInstallationProgress();
    /** Timer 1000: follows the module's download; removes the bar once it is over. */
    void FollowInstallationProgress();
    void PlaceInstallationProgressBar();

    juce::Image mBackgroundTile;

    juce::Rectangle<int> mMinimumSize { 0, 0, 200, 200 };
    juce::Rectangle<int> mMaximumSize { 0, 0, 3000, 3000 };
    juce::Rectangle<int> mPanelSize { 0, 0, 800, 500 };
    bool mSizingEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXContainer)
};
