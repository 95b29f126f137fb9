/*
 * Checks the editor window of a processor that runs a fake module: its size, zoom and aspect
 * ratio, its link to the GUI manager, hardware drawing, and restoring state while it is open. The
 * expected sizes start from the natural one, an 800 x 500 panel with 37 pixels of toolbar,
 * multiplied by the zoom. The GUI manager outlives the window and is its child just while the
 * window is open. Tests open the window through Open(), or through createEditorIfNeeded() where
 * the processor must know its active editor.
 */
#include "FakeModuleFixture.h"

#include "core/base/MessageConstants.h"
#include "editor/PluginEditor.h"
#include "gui/KXContainer.h"
#include "gui/KXOpenGL.h"
#include "gui/SafeDialogManager.h"
#include "midi/TabbedPanel.h"
#include "prefs/KXPrefs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <link.h>
#include <thread>

namespace
{
class EditorWindow : public ProcessorWithFakeModule
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display";
        ProcessorWithFakeModule::SetUp();
    }

    // Runs after a skipped set-up too, when there is no processor and nothing to take apart.
    // Otherwise the editor goes first, because it refers to the processor that made it.
    void TearDown() override
    {
        if (processor == nullptr)
            return;
        editor.reset();
        ProcessorWithFakeModule::TearDown();
    }

    KxpluginAudioProcessorEditor& Open()
    {
        // As a host embeds it: the host's own window holds the editor (none here).
        editor.reset (static_cast<KxpluginAudioProcessorEditor*> (processor->createEditor()));
        editor->setVisible (true);
        return *editor;
    }

    /** Hardware drawing switched on with its check armed: the texture manager made for it (null when none is). */
    CorvaneGLManager* TextureManagerWithCheck()
    {
        // The settings are written before the texture manager is made, as its creation depends on
        // them.
        auto& settings = KXPrefs::get()->mSettings;
        settings.UseOpenGL = true;
        settings.bDoOpenGLCheck = true;
        core->CreateTextureManager();
        return core->GetTextureManager();
    }

    // Copies the matching notifications in the order the module received them, so the last entry
    // is the latest size.
    std::vector<FakeModule::Notification> Resizes() const
    {
        std::vector<FakeModule::Notification> found;
        for (const auto& n : module.notifications)
            if (n.code == NOTIFY_EDITOR_RESIZED)
                found.push_back (n);
        return found;
    }

    std::unique_ptr<KxpluginAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorWindow, OpensAtTheNaturalSizeOfThePanelWithItsAspectRatio)
{
    ASSERT_EQ (Gui().GetContainer()->GetPanelSize().getWidth(), 800);
    ASSERT_EQ (Gui().GetContainer()->GetPanelSize().getHeight(), 500);
    auto& window = Open();

    EXPECT_EQ (window.getWidth(), 800);
    // 500 for the panel plus 37 for the toolbar; the fixed ratio is taken from this sum, not from
    // the panel alone.
    EXPECT_EQ (window.getHeight(), 537) << "the panel and the toolbar";
    EXPECT_DOUBLE_EQ (window.getConstrainer()->getFixedAspectRatio(), 800.0 / 537.0);
    EXPECT_EQ (Gui().getParentComponent(), &window);
    EXPECT_TRUE (Gui().GetCore()->mShownInEditor.load());
    EXPECT_DOUBLE_EQ (Gui().GetCurrentZoom(), 1.0);
    EXPECT_NE (log.IndexOfPrefix ("KxpluginAudioProcessorEditor::KxpluginAudioProcessorEditor() EXIT instance ("), -1);
}

TEST_F (EditorWindow, OpensAtTheRecordedZoom)
{
    // The zoom must be recorded before the window opens, since opening is what applies it.
    Gui().GetCore()->mZoom = 1.5;
    auto& window = Open();

    EXPECT_EQ (window.getWidth(), 1200);
    EXPECT_EQ (window.getHeight(), 805) << "537 x 1.5 truncated";
    EXPECT_NE (log.IndexOf ("KxpluginAudioProcessorEditor::KxpluginAudioProcessorEditor() lastZoom = 1.5 adjusting "
                            "width and height to (1200,805)"), -1);
    // The truncated height makes the real scale slightly smaller than 1.5: 805 / 537 is about
    // 1.4991, hence the tolerance.
    EXPECT_NEAR (Gui().GetCurrentZoom(), 1.5, 0.002);
}

TEST_F (EditorWindow, AResizeScalesTheGuiManagerRecordsTheZoomAndTellsTheModule)
{
    auto& window = Open();
    // Drops what opening the window sent, so that the resizes found below come from setSize.
    module.notifications.clear();
    window.setSize (1600, 1074);

    const auto transform = Gui().getTransform();
    EXPECT_FLOAT_EQ (transform.mat00, 2.0f);
    EXPECT_FLOAT_EQ (transform.mat11, 2.0f);
    // The manager keeps its natural size whatever the window measures; the transform alone does
    // the scaling.
    EXPECT_EQ (Gui().getBounds(), juce::Rectangle<int> (0, 0, 800, 537)) << "the scaled GUI manager covers the window";
    EXPECT_DOUBLE_EQ (Gui().GetCore()->mZoom, 2.0);
    EXPECT_DOUBLE_EQ (KXPrefs::get()->mSettings.lastPluginZoom, 2.0);

    const auto resizes = Resizes();
    ASSERT_FALSE (resizes.empty());
    // The notification carries the width in y and the height in z.
    EXPECT_EQ (resizes.back().x, 0);
    EXPECT_EQ (resizes.back().y, 1600);
    EXPECT_EQ (resizes.back().z, 1074);
}

TEST_F (EditorWindow, SetZoomSizesTheWindowToThePanelsAspect)
{
    struct Case
    {
        const char* name;
        bool tabWindow;
        double zoom;
        juce::Point<int> size;
    };
    // Here the scaled size is rounded, not truncated as at opening: 537 x 0.5 = 268.5 gives 269,
    // and 537 x 1.2 = 644.4 gives 644. A zoom close to 1 takes the natural size: with the tab
    // window that is 800 + 390 = 1190 by 537, not the 1196 by 540 that 1.005 would give.
    const Case cases[] = {
        { "150 %", false, 1.5, { 1200, 806 } }, // 805.5 rounded: 800 x 537 scaled
        { "near 100 % with the tab window", true, 1.005, { 1190, 537 } },
        { "50 %", false, 0.5, { 400, 269 } },
        { "100 %", false, 1.0, { 800, 537 } },
        { "120 %", false, 1.2, { 960, 644 } },
    };

    editor.reset (static_cast<KxpluginAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    editor->setVisible (true);
    auto& window = *editor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A value no row uses, so the remembered zoom found below was written by this row.
        KXPrefs::get()->mSettings.lastPluginZoom = 0.7;
        if (c.tabWindow)
            Gui().mTabWindow = std::make_unique<TabbedPanel> (&Core());

        Gui().SetZoom (c.zoom, true);
        EXPECT_EQ (juce::Point<int> (window.getWidth(), window.getHeight()), c.size);
        EXPECT_DOUBLE_EQ (window.getConstrainer()->getFixedAspectRatio(),
                          (800.0 + (c.tabWindow ? 390.0 : 0.0)) / 537.0);
        EXPECT_DOUBLE_EQ (KXPrefs::get()->mSettings.lastPluginZoom, c.zoom);
        EXPECT_EQ (Gui().GetCurrentZoomPercent(), (int) (c.zoom * 100.0 + 0.5));
        EXPECT_NE (log.IndexOf ("GuiManager::SetZoom(" + juce::String (c.zoom) + ",true)"), -1);
        // Taken out again, so that the next row starts from the natural width of 800.
        Gui().mTabWindow.reset();
    }
    EXPECT_NE (log.IndexOf ("GuiManager::SetZoom() Exit"), -1);

    // Without an editor window only the setting changes, and only when the zoom is to be remembered.
    editor.reset();
    Gui().SetZoom (1.3, true);
    EXPECT_DOUBLE_EQ (KXPrefs::get()->mSettings.lastPluginZoom, 1.3);
    // The setting stays at 1.3 because the second argument is false, though the call itself is
    // still logged.
    Gui().SetZoom (0.8, false);
    EXPECT_DOUBLE_EQ (KXPrefs::get()->mSettings.lastPluginZoom, 1.3);
    EXPECT_NE (log.IndexOf ("GuiManager::SetZoom(0.8,false)"), -1);
}

TEST (ZoomSteps, StayBetween50And150Percent)
{
    struct Case
    {
        int percent, in, out;
    };
    // A step is 10 points. Zooming in stops at 150, so 145 gives 150 and not 155; zooming out
    // stops at 50, so 55 gives 50 and not 45. Starting from 20, zooming out also lands on 50.
    const Case cases[] = { { 145, 150, 135 }, { 150, 150, 140 }, { 139, 149, 129 }, { 61, 71, 51 },
                           { 60, 70, 50 },    { 55, 65, 50 },    { 100, 110, 90 },  { 20, 30, 50 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        EXPECT_EQ (GuiManager::ZoomInPercent (c.percent), c.in);
        EXPECT_EQ (GuiManager::ZoomOutPercent (c.percent), c.out);
    }
}

TEST_F (EditorWindow, TheZoomPercentIsTheScaleRoundedHalfUp)
{
    // 1.254 gives 125.4 + 0.5, cut to 125, while 1.256 gives 125.6 + 0.5, cut to 126.
    const std::pair<float, int> cases[] = { { 1.254f, 125 }, { 1.256f, 126 }, { 0.5f, 50 }, { 1.0f, 100 } };
    for (const auto& [scale, percent] : cases)
    {
        Gui().setTransform (juce::AffineTransform::scale (scale));
        EXPECT_EQ (Gui().GetCurrentZoomPercent(), percent) << scale;
    }
    Gui().setTransform ({});
    EXPECT_EQ (Gui().GetCurrentZoomPercent(), 100);
}

TEST_F (EditorWindow, WithoutModuleTheWindowIsPlainAndTheModuleHearsNothing)
{
    // Removed before the window opens, so there is no panel to take a size from and the window
    // gets its fixed empty size.
    core->mModule = nullptr;
    auto& window = Open();
    EXPECT_EQ (window.getWidth(), KxpluginAudioProcessorEditor::EMPTY_WIDTH);
    EXPECT_EQ (window.getHeight(), KxpluginAudioProcessorEditor::EMPTY_HEIGHT);
    // To JUCE a ratio of 0 means that the window may be resized freely.
    EXPECT_EQ (window.getConstrainer()->getFixedAspectRatio(), 0.0);

    window.setSize (900, 600);
    EXPECT_FALSE (Gui().isTransformed());
    EXPECT_TRUE (Resizes().empty());
}

TEST_F (EditorWindow, AModuleThatArrivesWhileTheEditorIsOpenSizesTheWindow)
{
    core->mModule = nullptr;
    auto& window = Open();
    ASSERT_EQ (window.getWidth(), KxpluginAudioProcessorEditor::EMPTY_WIDTH);

    AttachModule();
    Gui().GetContainer()->SetInitialSize (600, 400, false);
    // The new size reaches the window by a message, so the loop has to be pumped first. The height
    // is again the panel plus the toolbar: 400 + 37.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return window.getWidth() == 600; }));
    EXPECT_EQ (window.getHeight(), 437);
    EXPECT_DOUBLE_EQ (window.getConstrainer()->getFixedAspectRatio(), 600.0 / 437.0);
    EXPECT_NE (log.IndexOf ("KxpluginAudioProcessorEditor::actionListenerCallback message=Plugin_Initial_Resize"), -1);
}

TEST_F (EditorWindow, ALayoutSwitchGrowsTheZoomedWindowByTheLayoutsDifference)
{
    Gui().GetCore()->mZoom = 1.5;
    // As a host opens it: the processor knows its active editor.
    editor.reset (static_cast<KxpluginAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    editor->setVisible (true);
    auto& window = *editor;
    ASSERT_EQ (window.getBounds().getWidth(), 1200);
    ASSERT_EQ (window.getBounds().getHeight(), 805);

    // Creating the layouts does not show them; the window changes with ShowLayout.
    host->ModuleLayout_CreateLayoutObject ("Wide", 860, 540);
    host->ModuleLayout_CreateLayoutObject ("Narrow", 800, 500);
    host->ModuleLayout_ShowLayout ("Wide");
    EXPECT_EQ (Gui().GetContainer()->GetPanelSize(), juce::Rectangle<int> (0, 0, 860, 540));
    EXPECT_EQ (window.getWidth(), 1200 + 90) << "60 more panel pixels at zoom 1.5";
    // The panel grows by 40 pixels in height, which is 60 at zoom 1.5. The difference is added to
    // the present height of 805.
    EXPECT_EQ (window.getHeight(), 805 + 60);

    // The layout message the container sends arrives later and keeps the size.
    const juce::String layoutMessage ("KxpluginAudioProcessorEditor::actionListenerCallback message=changing_layout");
    EXPECT_TRUE (PumpMessagesUntil ([&] { return log.Count (layoutMessage) == 1; }));
    EXPECT_EQ (window.getWidth(), 1290);
    EXPECT_EQ (window.getHeight(), 865);
    EXPECT_NEAR (Gui().GetCurrentZoom(), 1.5, 0.002) << "the zoom stays";
    EXPECT_EQ (Gui().getWidth(), 860);

    host->ModuleLayout_ShowLayout ("Narrow");
    EXPECT_TRUE (PumpMessagesUntil ([&] { return log.Count (layoutMessage) == 2; }));
    // Switching back takes the same 90 and 60 pixels off, so the window returns to exactly the
    // size it opened with.
    EXPECT_EQ (window.getWidth(), 1200);
    EXPECT_EQ (window.getHeight(), 805);
}

TEST_F (EditorWindow, ClosingDetachesTheGuiManagerAndReopeningShowsItAgain)
{
    auto* gui = &Gui();
    Open();
    // Set to true by hand while no tab window is open, so that the false found after closing must
    // have been written by the closing.
    KXPrefs::get()->mSettings.bShowingTab = true;
    editor.reset();

    EXPECT_EQ (core->GetGuiManager(), gui);
    EXPECT_EQ (gui->getParentComponent(), nullptr);
    EXPECT_FALSE (gui->GetCore()->mShownInEditor.load());
    EXPECT_FALSE (KXPrefs::get()->mSettings.bShowingTab) << "the tab state is stored at closing";
    EXPECT_NE (log.IndexOfPrefix ("KxpluginAudioProcessorEditor::~KxpluginAudioProcessorEditor() EXIT instance ("),
               -1);

    auto& again = Open();
    EXPECT_EQ (gui->getParentComponent(), &again);
}

TEST (EditorFit, AWindowTooBigForTheScreenIsFittedKeepingItsAspect)
{
    struct Case
    {
        const char* name;
        juce::Point<int> size;
        double aspect;
        bool tabPanel;
        juce::Point<int> expected;
    };
    const double natural = 800.0 / 537.0;
    // The screen is 1280 x 1024. A window that is too wide gets 10 pixels less than the screen,
    // and 1270 / (800 / 537) = 852.5 is cut to 852. Height is tolerated up to 1024 + 30 = 1054;
    // beyond that it becomes 1024 - 30 = 994, with the width following the ratio: 994 x 0.5 = 497.
    // With the tab panel a width of 1650 is still let through.
    const Case cases[] = {
        { "fits", { 800, 537 }, natural, false, { 800, 537 } },
        { "too wide", { 1600, 1074 }, natural, false, { 1270, 852 } },
        { "too tall", { 800, 1200 }, 0.5, false, { 497, 994 } },
        { "height within the 30 px allowance", { 800, 1054 }, natural, false, { 800, 1054 } },
        { "wide only with the tab panel", { 1650, 900 }, 1650.0 / 900.0, true, { 1650, 900 } },
        { "too wide without the tab panel", { 1650, 900 }, 1650.0 / 900.0, false, { 1270, 692 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KxpluginAudioProcessorEditor::FitToScreen (c.size, c.aspect, 1280, 1024, c.tabPanel), c.expected)
            << c.name;
}

TEST_F (EditorWindow, StateSavedAndRestoredFromAnotherThreadWhileTheEditorIsOpenLosesNothing)
{
    Open();

    // Two states that differ in the quality and the module's state.
    std::array<juce::MemoryBlock, 2> chunks;
    // The first chunk holds quality 2 and "first", the second quality 3 and "second"; the lengths
    // 5 and 6 leave out the terminating zero.
    for (int i = 0; i < 2; ++i)
    {
        processor->SetUserOversampling (i + 2);
        module.state = juce::MemoryBlock (i == 0 ? "first" : "second", i == 0 ? 5 : 6);
        processor->getStateInformation (chunks[(size_t) i]);
    }

    std::atomic<bool> done { false };
    std::atomic<int> lost { 0 };
    std::thread hostThread ([&] {
        for (int round = 0; round < 100; ++round)
        {
            // Rounds alternate between the chunks, so each restore changes both values. The state
            // is saved straight after the restore, and one that still shows the previous round's
            // values counts as lost.
            const auto& chunk = chunks[(size_t) (round % 2)];
            processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
            const auto* blob = tree.getChildWithName ("pt").getChildWithName ("pd").getProperty ("ModuleStateData")
                                   .getBinaryData();
            // Even rounds expect 2 and "first", odd rounds 3 and "second". A property that is
            // missing or not binary gives a null blob, which also counts as lost.
            const bool kept = (int) tree.getProperty ("quality") == 2 + round % 2 && blob != nullptr
                              && blob->toString() == (round % 2 == 0 ? "first" : "second");
            lost += kept ? 0 : 1;
        }
        done = true;
    });

    // The message thread keeps the editor busy meanwhile.
    int size = 0;
    // The condition does the work: every time the loop asks, the window gets the next of three
    // sizes, 800 x 537, 900 x 604 or 1000 x 671, until the host thread has finished.
    EXPECT_TRUE (PumpMessagesUntil ([&] {
        editor->setSize (800 + (size % 3) * 100, 537 + (size % 3) * 67);
        ++size;
        return done.load();
    }, 60000));
    // The thread uses this test's local variables, so it must have ended before they go, even if
    // the wait above timed out.
    hostThread.join();
    // The message thread follows the last restore: with no audio running, it applies the restored quality.
    ASSERT_TRUE (PumpPendingMessages());

    EXPECT_EQ (lost.load(), 0);
    // The last round is number 99, an odd one, so "second" and quality 3 must remain.
    EXPECT_EQ (module.restored.toString(), "second");
    EXPECT_EQ (processor->GetUserOversampling(), 3);
    EXPECT_EQ (log.Count ("The message thread did not take the work in time; done on the calling thread."), 0);
}

TEST_F (EditorWindow, HardwareDrawingIsTestedAndSwitchedOffWhenReportedUnsupported)
{
    auto* textures = TextureManagerWithCheck();
    ASSERT_NE (textures, nullptr);

    auto& window = Open();
    EXPECT_EQ (window.getTargetComponent(), &window) << "the context is attached to the editor";
    EXPECT_EQ (textures->mContext, &window) << "the texture manager has the editor's context";
    EXPECT_TRUE (textures->mRenderTestArmed.load());
    EXPECT_NE (log.IndexOf ("Testing Open GL"), -1);

    // Stands in for a failed check by sending the message such a check would send. It is handled
    // from the message loop, which then drops the texture manager.
    textures->sendActionMessage (OPEN_GL_UNSUPPORTED_MESSAGE);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return core->GetTextureManager() == nullptr; }));
    EXPECT_NE (log.IndexOf ("Testing Open GL: FAILED!"), -1);
    EXPECT_EQ (window.getTargetComponent(), nullptr);
    EXPECT_FALSE (KXPrefs::get()->mSettings.UseOpenGL);

    editor.reset(); // closing after the failure touches no texture manager
}

TEST_F (EditorWindow, HardwareDrawingRendersThroughTheOpenGLLibraryLoadedOnFirstUse)
{
    // Walks the shared libraries loaded in this process. The callback has no captures, so it
    // reports through the data pointer, and it returns 0 to go on to the next library.
    auto openGLLoaded = [] {
        bool found = false;
        dl_iterate_phdr (
            [] (dl_phdr_info* info, size_t, void* data) {
                if (info->dlpi_name != nullptr && juce::String (info->dlpi_name).contains ("libGL.so"))
                    *static_cast<bool*> (data) = true;
                return 0;
            },
            &found);
        return found;
    };
#if defined(__x86_64__)
    EXPECT_FALSE (openGLLoaded()) << "the shell loads OpenGL when it first draws with it";
#endif

    auto* textures = TextureManagerWithCheck();
    ASSERT_NE (textures, nullptr);
    ASSERT_TRUE (ShowOnDesktop (Open()));
    // The wait ends with a drawn frame or with the texture manager gone, which means that the
    // drawing test failed. If neither happens within 30 seconds the test is skipped.
    if (! PumpMessagesUntil ([&] { return textures->mFrameDrawn.load() || core->GetTextureManager() == nullptr; }, 30000))
        GTEST_SKIP() << "this display renders no OpenGL frame";
    // Tells the two outcomes of the wait apart: the same manager is still there just when drawing
    // worked.
    ASSERT_EQ (core->GetTextureManager(), textures) << "the drawing test failed";
    EXPECT_TRUE (openGLLoaded());
    editor.reset();
}

TEST_F (EditorWindow, TheGuiManagerPassesModalDialogMessagesToItsListeners)
{
    struct Collector : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } collector;
    Gui().addActionListener (&collector);

    auto* dialogs = SafeDialogManager::get();
    dialogs->sendActionMessage (SDM_SHOWING_MODAL);
    dialogs->sendActionMessage ("Closing_Modal_Dialog"); // not the dialog manager's text
    dialogs->sendActionMessage (SDM_CLOSING_MODAL);
    // Messages arrive in order: by the time the closing one is passed on, the stray one has been heard.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return collector.messages.contains (SDM_CLOSING_MODAL); }));
    // Comparing the whole list shows that the stray text was held back and that the other two kept
    // their order.
    EXPECT_EQ (collector.messages, juce::StringArray (SDM_SHOWING_MODAL, SDM_CLOSING_MODAL));
    Gui().removeActionListener (&collector);
}

TEST_F (EditorWindow, OpensWithTheKeptTabWindowWithoutAnnouncingIt)
{
    struct Recorder : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } recorder;
    Gui().addActionListener (&recorder);

    // The tab choice is put into the core before the window opens, as a restored state would leave
    // it.
    Core().mShowTab = true;
    Core().mLastTab = TAB_MIDI;
    auto& window = Open();
    // Everything posted must have arrived before the recorder is read, or the missing announcement
    // would prove nothing.
    ASSERT_TRUE (PumpPendingMessages()) << "what the opening posted is delivered";

    EXPECT_TRUE (Gui().HasTabPanel());
    EXPECT_EQ (window.getWidth(), 800 + GuiManager::TAB_PANEL_WIDTH) << "sized with the tab window in it, once";
    EXPECT_FALSE (recorder.messages.contains (TAB_PANEL_SHOWN));
    Gui().removeActionListener (&recorder);
}

TEST_F (EditorWindow, ARestoreIntoAnOpenEditorNotShowingTheViewAppliesTheKeptTabAndZoom)
{
    // As the host opens it: the processor knows its active editor.
    editor.reset (static_cast<KxpluginAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    editor->setVisible (true);
    auto& window = *editor;
    ASSERT_FALSE (Gui().isShowing()) << "the window is on no desktop";

    // The state holds just the zoom and the tab, written in the binary form that
    // setStateInformation reads.
    juce::ValueTree state ("savedState");
    state.setProperty ("zoom", 1.2, nullptr);
    state.setProperty ("showtab", true, nullptr);
    state.setProperty ("lasttab", (int) TAB_MIDI, nullptr);
    juce::MemoryOutputStream chunk;
    state.writeToStream (chunk);
    processor->setStateInformation (chunk.getData(), (int) chunk.getDataSize());

    // The restore is applied later from the message loop, so the tab panel is waited for before
    // the zoom and the width are checked.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return Gui().HasTabPanel(); }));
    EXPECT_NE (log.IndexOf ("Doing delayed zoom of 1.2"), -1);
    EXPECT_EQ (window.getWidth(), juce::roundToInt ((800 + GuiManager::TAB_PANEL_WIDTH) * 1.2));
    EXPECT_NEAR (Gui().GetCurrentZoom(), 1.2, 0.01);
    // One call with false: the restored zoom is applied once and does not replace the remembered
    // one.
    EXPECT_EQ (log.Count ("GuiManager::SetZoom(1.2,false)"), 1) << "not asked to be remembered";
}
