/*
 * Hosts the core's GUI manager in the plugin window and keeps window size, aspect ratio and scale
 * consistent. The constructor connects the listeners, picks a first size and optionally starts
 * OpenGL; the destructor undoes this and leaves the GUI manager with the core. Later size changes
 * arrive as action messages from the GUI manager or its container, and each ends in setSize, from
 * which resized derives the GUI manager's scale and informs the module. The core, GUI manager,
 * container and module may each be absent, so they are fetched and checked anew in each method.
 */
#include "editor/PluginEditor.h"

#include "core/base/MessageConstants.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "gui/KXOpenGL.h"
#include "midi/ControlMappingManager.h"
#include "prefs/KXPrefs.h"

#include <cmath>

namespace
{
constexpr int SCREEN_WIDTH_MARGIN = 10;
constexpr int SCREEN_HEIGHT_MARGIN = 30;

void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}
} // namespace

// The order matters: the tab window is restored before the size is worked out, because
// GetAspectRatio counts the tab panel, and the ready flag is raised last, when size, limits and
// renderer are settled.
KxpluginAudioProcessorEditor::KxpluginAudioProcessorEditor (KxpluginAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), mProcessor (processor)
{
    const juce::String name ("KxpluginAudioProcessorEditor::KxpluginAudioProcessorEditor()");
    Log (name + " ENTER instance (" + Descriptor() + ")");

    setResizable (true, true);

    auto* core = mProcessor.GetCore();
    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;
    auto* container = gui != nullptr ? gui->GetContainer() : nullptr;

    if (gui != nullptr)
    {
        gui->setVisible (true);
        addAndMakeVisible (gui);
        gui->GetCore()->mShownInEditor = true;
        gui->addActionListener (this);
    }
    if (container != nullptr)
        container->addActionListener (this);
    if (core != nullptr)
        if (auto* mapping = core->GetControlMappingManager())
            addKeyListener (mapping);

    // The kept tab window comes back with the window, which is sized with it: no announcement.
    if (gui != nullptr && HasModule())
        gui->ShowTabWindow (core->mShowTab, (KXTabPages) core->mLastTab.load(), false);

    // A container exists only if the GUI manager does, so gui needs no check of its own in this
    // branch.
    if (container != nullptr && HasModule())
    {
        const auto minimum = container->GetMinimumSize();
        // The larger of the panel's minimum and the natural size is the base for the zoom. With a
        // base of 800 by 600 and a zoom of 1.25 the window becomes 1000 by 750; fractions are cut
        // off.
        int width = juce::jmax (minimum.getWidth(), gui->GetDefaultWidth());
        int height = juce::jmax (minimum.getHeight(), gui->GetDefaultHeight());

        const double zoom = ClampPluginZoom (gui->GetCore()->mZoom, 1.0);
        if (zoom != 1.0)
        {
            const int zoomedWidth = (int) (width * zoom), zoomedHeight = (int) (height * zoom);
            Log (name + " lastZoom = " + juce::String (zoom) + " adjusting width and height to ("
                 + juce::String (zoomedWidth) + "," + juce::String (zoomedHeight) + ")");
            width = zoomedWidth;
            height = zoomedHeight;
        }

        // Fitting comes after the zoom, so a zoom that suited a larger screen cannot open a window
        // too big for this one. Without a known display the size is kept.
        if (const auto screen = ScreenArea(); ! screen.isEmpty())
        {
            const auto fitted = FitToScreen ({ width, height }, GetAspectRatio(), screen.getWidth(),
                                             screen.getHeight(), gui->HasTabPanel());
            if (fitted != juce::Point<int> (width, height))
            {
                width = fitted.x;
                height = fitted.y;
                Log (name + " Initial show and fx window was bigger than screen -> resizing to " + juce::String (width)
                     + " x " + juce::String (height));
            }
        }

        setSize (width, height);
        UpdateMinMaxResizeLimits();
    }
    else
    {
        // Without a container or module there is no panel to measure, so a fixed size is used.
        setSize (EMPTY_WIDTH, EMPTY_HEIGHT);
    }

    auto* prefs = KXPrefs::get();
    if (core != nullptr && prefs->mSettings.UseOpenGL)
        if (auto* textures = core->GetTextureManager())
        {
            // JUCE wants the renderer set before the context is attached.
            setRenderer (textures);
            attachTo (*this);
            if (prefs->mSettings.bDoOpenGLCheck)
            {
                // Listener and context are in place before the test is armed, so that a failure
                // message finds this editor listening.
                textures->addActionListener (this);
                Log ("Testing Open GL");
                textures->mContext = this;
                textures->mRenderTestArmed = true;
            }
        }

    if (HasModule())
        getConstrainer()->setFixedAspectRatio (GetAspectRatio());
    if (gui != nullptr)
        gui->mEditorReady = true;

    Log (name + " EXIT instance (" + Descriptor() + ")");
}

KxpluginAudioProcessorEditor::~KxpluginAudioProcessorEditor()
{
    const juce::String name ("KxpluginAudioProcessorEditor::~KxpluginAudioProcessorEditor()");
    Log (name + " ENTER instance (" + Descriptor() + ")");

    // Open menus run on their own windows and could otherwise outlast the editor.
    juce::PopupMenu::dismissAllActiveMenus();

    auto* core = mProcessor.GetCore();
    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;
    if (core != nullptr)
        if (auto* mapping = core->GetControlMappingManager())
            removeKeyListener (mapping);

    // Read while the GUI manager is still in place, so the setting records whether the tab panel
    // existed when the window closed.
    if (gui != nullptr && HasModule())
        KXPrefs::get()->mSettings.bShowingTab = gui->HasTabPanel();

    // Detaching stops the rendering, which uses both this component and the core's texture
    // manager, before either connection is taken apart.
    if (isAttached())
        detach();

    if (gui != nullptr)
    {
        gui->removeActionListener (this);
        if (auto* container = gui->GetContainer())
            container->removeActionListener (this);
    }
    if (core != nullptr)
        if (auto* textures = core->GetTextureManager())
            textures->removeActionListener (this);

    // The GUI manager belongs to the core and is shown again by the next editor: detach it, never delete it.
    if (gui != nullptr)
    {
        gui->GetCore()->mShownInEditor = false;
        removeChildComponent (gui);
    }

    Log (name + " EXIT instance (" + Descriptor() + ")");
}

//==============================================================================
void KxpluginAudioProcessorEditor::paint (juce::Graphics&) {}

void KxpluginAudioProcessorEditor::parentSizeChanged() {}

void KxpluginAudioProcessorEditor::resized()
{
    auto* core = mProcessor.GetCore();
    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;
    if (gui == nullptr)
        return;

    // Without a module the GUI manager simply fills the window; the scaling below needs the
    // natural size of a loaded panel.
    gui->setBounds (getLocalBounds());
    if (! HasModule())
        return;

    // The GUI manager keeps working in its natural units while a transform stretches it over the
    // window. With a natural size of 800 by 600 and a window of 1200 by 900, both scales are 1.5.
    // The divisor is held at 1 or more, so a natural size of zero cannot divide by zero.
    const float sx = (float) getWidth() / (float) juce::jmax (1, gui->GetDefaultWidth());
    const float sy = (float) getHeight() / (float) juce::jmax (1, gui->GetDefaultHeight());
    if (sx <= 0.0f || sy <= 0.0f)
        return;

    const auto scale = juce::AffineTransform::scale (sx, sy);
    gui->setTransform (scale);
    // A component's transform applies on top of its bounds, so the bounds are the window's divided
    // by the scale: 1200 by 900 at 1.5 gives 800 by 600. Rounding outwards leaves no uncovered
    // strip at the edges.
    gui->setBounds (getLocalBounds().toFloat().transformedBy (scale.inverted()).getSmallestIntegerContainer());

    // The module is told last, after the GUI manager has its new scale, and gets the window's size
    // rather than the unscaled one. The pointer is loaded once, so the check and the call use the
    // same module.
    if (auto* module = core->mModule.load())
        module->Notify (nullptr, NOTIFY_EDITOR_RESIZED, 0, getWidth(), getHeight(), 0.0, nullptr);
}

void KxpluginAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    const juce::String name ("KxpluginAudioProcessorEditor::actionListenerCallback");
    Log (name + " message=" + message);

    auto* core = mProcessor.GetCore();
    // Handled before the GUI manager is looked up, since turning OpenGL off does not depend on it.
    if (message == OPEN_GL_UNSUPPORTED_MESSAGE)
    {
        Log ("Testing Open GL: FAILED!");
        // Also before its native context is up: the context must not keep the texture manager as its renderer.
        if (getTargetComponent() != nullptr)
            detach();
        if (core != nullptr)
        {
            // The registration ends before the texture manager is deleted.
            if (auto* textures = core->GetTextureManager())
                textures->removeActionListener (this);
            core->DeleteTextureManager();
        }
        // The constructor reads this setting, so the next editor opens without OpenGL.
        KXPrefs::get()->mSettings.UseOpenGL = false;
        return;
    }

    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;
    if (gui == nullptr)
        return;

    if (message == TAB_PANEL_SHOWN || message == TAB_PANEL_HIDDEN)
    {
        // The panel's width is in unscaled units, so it is added to the GUI manager's width and
        // then multiplied by the current scale. If the panel were 200 wide, a GUI manager of 800
        // in a window of 1200 (scale 1.5) would give (800 + 200) * 1.5 = 1500, with the window's
        // height unchanged.
        const int delta = message == TAB_PANEL_SHOWN ? GuiManager::TAB_PANEL_WIDTH : -GuiManager::TAB_PANEL_WIDTH;
        const float hs = (float) getWidth() / (float) juce::jmax (1, gui->getWidth());
        const float vs = (float) getHeight() / (float) juce::jmax (1, gui->getHeight());
        const int width = (int) (hs * (float) (gui->getWidth() + delta));
        const int height = (int) (vs * (float) gui->getHeight());
        Log (name + " horizScale:" + juce::String (hs) + " vertScale: " + juce::String (vs) + " to new size of ("
             + juce::String (width) + "," + juce::String (height) + ")");
        // A ratio of 0 switches JUCE's fixed ratio off. Here only the width changes, which the old
        // ratio would not allow; the new ratio is fixed after the resize.
        getConstrainer()->setFixedAspectRatio (0.0);
        setSize (width, height);
        if (HasModule())
            getConstrainer()->setFixedAspectRatio (GetAspectRatio());
    }
    else if (message == PLUGIN_INITIAL_RESIZE)
    {
        UpdateMinMaxResizeLimits();
        // This starts from the natural size alone; the stored zoom that the constructor applies
        // plays no part here.
        int width = gui->GetDefaultWidth(), height = gui->GetDefaultHeight();
        if (const auto screen = ScreenArea(); ! screen.isEmpty())
        {
            const auto fitted = FitToScreen ({ width, height }, GetAspectRatio(), screen.getWidth(),
                                             screen.getHeight(), gui->HasTabPanel());
            if (fitted != juce::Point<int> (width, height))
            {
                width = fitted.x;
                height = fitted.y;
                Log (name + " message == PLUGIN_INITIAL_RESIZE Initial show and fx window was bigger than screen -> "
                            "resizing to " + juce::String (width) + " x " + juce::String (height));
            }
        }
        setSize (width, height);
        if (HasModule())
            getConstrainer()->setFixedAspectRatio (GetAspectRatio());
    }
    else if (message == CHANGING_LAYOUT)
    {
        // The size at the GUI manager's scale, taken before the new limits round the window to the aspect ratio.
        const auto scale = gui->getTransform();
        // The transform's diagonal holds the scales set in resized. A new layout of 1000 by 600 in
        // a window at scale 1.5 therefore opens at 1500 by 900, and the user's enlargement
        // survives the change of layout.
        const int width = juce::roundToInt (gui->GetDefaultWidth() * std::abs (scale.mat00));
        const int height = juce::roundToInt (gui->GetDefaultHeight() * std::abs (scale.mat11));
        UpdateMinMaxResizeLimits();
        setSize (width, height);
        if (HasModule())
            getConstrainer()->setFixedAspectRatio (GetAspectRatio());
    }
}

//==============================================================================
void KxpluginAudioProcessorEditor::UpdateMinMaxResizeLimits()
{
    auto* core = mProcessor.GetCore();
    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;
    if (gui == nullptr)
        return;

    const auto minimum = gui->GetMinSize();
    const auto maximum = gui->GetMaxSize();

    // New limits re-apply the constrainer to the window, so a layout's new aspect ratio has to be in place first.
    auto* container = gui->GetContainer();
    if (auto* constrainer = getConstrainer(); constrainer != nullptr && container != nullptr
                                              && ! container->mLayouts.isEmpty())
    {
        const double aspect = GetAspectRatio();
        // A ratio of 0 leaves the window free to take any shape within the limits.
        constrainer->setFixedAspectRatio (aspect > 0.0 ? aspect : 0.0);
    }
    setResizeLimits (minimum.getWidth(), minimum.getHeight(), maximum.getWidth(), maximum.getHeight());
}

void KxpluginAudioProcessorEditor::UpdateSizeConstraints()
{
    if (! HasModule())
        return;
    const double aspect = GetAspectRatio();
    getConstrainer()->setFixedAspectRatio (aspect > 0.0 ? aspect : 0.0);
}

// The steps must stay in this order: release the ratio, resize, fix the ratio again. With the old
// ratio still in force, a width and height of another shape could be altered.
bool KxpluginAudioProcessorEditor::ResizeWindowHolding (juce::Component& gui, juce::AudioProcessor* processor,
                                                        int width, int height)
{
    juce::AudioProcessorEditor* activeEditor = nullptr;
    if (processor != nullptr)
    {
        const juce::ScopedLock sl (processor->getCallbackLock());
        activeEditor = processor->getActiveEditor();
    }
    if (activeEditor == nullptr)
        return false;

    if (auto* constrainer = activeEditor->getConstrainer())
        constrainer->setFixedAspectRatio (0.0);

    // The search goes up from the component and prefers an editor; the document window is taken
    // only when no editor holds it.
    juce::Component* window = gui.findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (window == nullptr)
        window = gui.findParentComponentOfClass<juce::DocumentWindow>();
    if (window != nullptr)
        window->setSize (width, height);

    // The ratio is worked out again from the current panel rather than restored, as the resize may
    // accompany a change of content. A different type of editor is left with its ratio released.
    if (auto* editor = dynamic_cast<KxpluginAudioProcessorEditor*> (activeEditor))
        editor->UpdateSizeConstraints();
    // True says that an active editor was found, even when the component sits in neither kind of
    // window and nothing was resized.
    return true;
}

// Zero stands for "no ratio" when there is no container or no height. FitToScreen then returns its
// size unchanged, and the constrainer applies no ratio.
double KxpluginAudioProcessorEditor::GetAspectRatio() const
{
    auto* core = mProcessor.GetCore();
    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;
    auto* container = gui != nullptr ? gui->GetContainer() : nullptr;
    if (container == nullptr)
        return 0.0;

    const auto panel = container->GetPanelSize();
    const double width = panel.getWidth() + (gui->HasTabPanel() ? GuiManager::TAB_PANEL_WIDTH : 0);
    const double height = panel.getHeight() + (gui->GetToolbar() != nullptr ? GuiManager::TOOLBAR_HEIGHT : 0);
    return height > 0.0 ? width / height : 0.0;
}

// Takes the full available width if the matching height fits, else the full available height. On a
// 1600 by 900 screen 1590 by 870 is available: 2000 by 1000 at ratio 2 becomes 1590 by 795, while
// 1000 by 1000 at ratio 1 would need a height of 1590 and becomes 870 by 870.
juce::Point<int> KxpluginAudioProcessorEditor::FitToScreen (juce::Point<int> size, double aspect, int screenWidth,
                                                            int screenHeight, bool tabPanelShown)
{
    const int widthToCheck = size.x - (tabPanelShown ? GuiManager::TAB_PANEL_WIDTH : 0);
    // The ratio check also protects the division by aspect below.
    if (aspect <= 0.0 || (widthToCheck <= screenWidth && size.y - SCREEN_HEIGHT_MARGIN <= screenHeight))
        return size;

    const int availableWidth = screenWidth - SCREEN_WIDTH_MARGIN;
    const int availableHeight = screenHeight - SCREEN_HEIGHT_MARGIN;
    const int fullWidthHeight = (int) (availableWidth / aspect);
    if (availableHeight >= fullWidthHeight)
        return { availableWidth, fullWidthHeight };
    return { (int) (availableHeight * aspect), availableHeight };
}

bool KxpluginAudioProcessorEditor::HasModule() const
{
    auto* core = mProcessor.GetCore();
    return core != nullptr && core->mModule != nullptr;
}

juce::String KxpluginAudioProcessorEditor::Descriptor() const
{
    auto* core = mProcessor.GetCore();
    return core != nullptr ? core->GetInstanceDescriptor() : juce::String();
}

juce::Rectangle<int> KxpluginAudioProcessorEditor::ScreenArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return {};
}

//==============================================================================
// The processor's editor is the editor window; it is made here so that the processor needs nothing of the editor.
juce::AudioProcessorEditor* KxpluginAudioProcessor::createEditor()
{
    // JUCE's caller takes ownership of the returned editor and deletes it when the window closes.
    return new KxpluginAudioProcessorEditor (*this);
}
