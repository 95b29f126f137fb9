#include "FakeModuleFixture.h"

#include "core/base/MessageConstants.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"
#include "midi/MTK.h"
#include "midi/TabbedPanel.h"
#include "prefs/KXPrefs.h"

#include <gtest/gtest.h>

namespace
{
/** Collects the action messages a broadcaster sends. */
struct MessageRecorder : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** The GUI manager of a processor with a stand-in module; MPE is switched on in the product for these tests. */
class SideWindows : public ProcessorWithFakeModule
{
protected:
    void SetUp() override
    {
        ProcessorWithFakeModule::SetUp();
        auto* prefs = KXPrefs::get();
        prefs->mSupportsMPE = true;
        prefs->mSettings.bMPEMode = true;
        Gui().addActionListener (&recorder);
    }

    void TearDown() override
    {
        // The recorder is a member of this fixture, so it is unregistered before the base
        // tear-down. Without a processor there is no GUI manager to unregister it from.
        if (processor != nullptr)
            Gui().removeActionListener (&recorder);
        ProcessorWithFakeModule::TearDown();
    }

    TabbedPanel* Panel() { return Gui().mTabWindow.get(); }

    /** The module notifications with `code`, in order, as their double values. */
    std::vector<double> Values (int code) const
    {
        std::vector<double> values;
        for (const auto& n : module.notifications)
            if (n.code == code)
                values.push_back (n.value);
        return values;
    }

    // Counts the items instead of looking one up, so that an item inserted twice shows as 2.
    int MPEItems()
    {
        int count = 0;
        auto& toolbar = *Gui().GetToolbar();
        for (int i = 0; i < toolbar.getNumItems(); ++i)
            count += toolbar.getItemId (i) == KXToolbarItemFactory::MPE_ITEM_ID ? 1 : 0;
        return count;
    }

    MessageRecorder recorder;
};
} // namespace

TEST_F (SideWindows, TheTabWindowIsBuiltOnceSwitchesPagesAndHidingEndsLearning)
{
    auto& prefs = KXPrefs::get()->mSettings;
    // Starts at 0 so that the 1 expected below can only come from showing the MPE page.
    prefs.lastTabShowing = 0;

    Gui().ShowTabWindow (true, TAB_MPE, false);
    auto* panel = Panel();
    ASSERT_NE (panel, nullptr);
    EXPECT_NE (log.IndexOf ("Showing Tab Window + tab =1"), -1);
    ASSERT_NE (panel->GetTabs(), nullptr);
    EXPECT_EQ (panel->GetTabs()->getNumTabs(), 2);
    EXPECT_EQ (prefs.lastTabShowing, 1);
    EXPECT_TRUE (Core().mShowTab);
    EXPECT_EQ (Core().mLastTab, TAB_MPE);
    EXPECT_EQ (Gui().GetDefaultWidth(), Container().GetPanelSize().getWidth() + GuiManager::TAB_PANEL_WIDTH);

    // Off screen the page is selected by the panel's next update.
    EXPECT_TRUE (PumpMessagesUntil ([panel] { return panel->GetTabs()->getCurrentTabIndex() == TAB_MPE; }));

    Gui().ShowTabWindow (true, TAB_MPE, false);
    EXPECT_EQ (Panel(), panel) << "nothing new is built";
    EXPECT_NE (log.IndexOf ("Switching to tab 1"), -1);

    auto& mappings = *Core().GetControlMappingManager();
    // Learning is switched on while the window is open, so that finding it off afterwards is the
    // work of hiding the window.
    mappings.SetLearnMode (true);
    Gui().ShowTabWindow (false, TAB_NONE, false);
    EXPECT_EQ (Panel(), nullptr);
    EXPECT_FALSE (mappings.IsLearning());
    EXPECT_NE (log.IndexOf ("Hiding Tab Window"), -1);
    EXPECT_FALSE (Core().mShowTab);

    // Hidden and asked to hide: nothing.
    log.Clear();
    Gui().ShowTabWindow (false, TAB_NONE, false);
    EXPECT_EQ (log.Lines().size(), 0);
}

TEST_F (SideWindows, WithoutMPEModeTheMappingPageStandsAloneAndPageRequestsOnlyRecordThePage)
{
    auto& prefs = KXPrefs::get()->mSettings;
    prefs.bMPEMode = false;
    prefs.lastTabShowing = 0;

    Gui().ShowTabWindow (true, TAB_MPE, false);
    ASSERT_NE (Panel(), nullptr);
    // With MPE mode off the panel holds the mapping page directly and has no tabs, so GetTabs() is
    // null and no page selection is left waiting. The request for the MPE page is still written to
    // the setting as 1.
    EXPECT_TRUE (Panel()->IsMappingOnly());
    EXPECT_EQ (Panel()->GetTabs(), nullptr);
    EXPECT_NE (Panel()->GetMappingTab(), nullptr);
    EXPECT_FALSE (Panel()->IsTabSelectPending());
    EXPECT_EQ (prefs.lastTabShowing, 1);

    // No page chosen: the setting keeps its value.
    Gui().ShowTabWindow (false, TAB_NONE, false);
    prefs.lastTabShowing = 0;
    Gui().ShowTabWindow (true, TAB_NONE, false);
    EXPECT_EQ (prefs.lastTabShowing, 0);
    // The two records part here: the core takes over TAB_NONE as the last tab, while the setting
    // stays at the 0 written above.
    EXPECT_EQ (Core().mLastTab, TAB_NONE);
}

TEST_F (SideWindows, OnlyAnnouncedChangesReachTheEditorWindow)
{
    struct Case
    {
        bool show;
        bool announce;
        const char* expected;
    };
    // The rows depend on their order: show, hide, show, hide. Each hide finds a window to close,
    // which matters because hiding a hidden window does nothing.
    const Case cases[] = {
        { true, false, nullptr }, { false, false, nullptr }, { true, true, TAB_PANEL_SHOWN }, { false, true, TAB_PANEL_HIDDEN },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.show ? "show" : "hide") + (c.announce ? " announced" : ""));
        recorder.messages.clear();
        Gui().ShowTabWindow (c.show, TAB_MIDI, c.announce);
        // Action messages are delivered through the message queue. Without this pump the two
        // silent rows would pass even if a message were on its way.
        ASSERT_TRUE (PumpPendingMessages()) << "its announcement, when it makes one";
        // The whole list is compared, so a message sent twice or an extra one fails as well as a
        // missing one.
        EXPECT_EQ (recorder.messages, c.expected != nullptr ? juce::StringArray (juce::String (c.expected)) : juce::StringArray());
    }
}

TEST_F (SideWindows, MPEModeSwitchesTheToolbarItemTheTabPagesAndTellsTheModule)
{
    // The window is opened first and then reduced to the mapping page, so that the tabs found
    // later prove that the open window was rebuilt.
    Gui().ShowTabWindow (true, TAB_MIDI, false);
    KXPrefs::get()->mSettings.bMPEMode = false;
    Gui().OnEnableMPEMode (false);
    ASSERT_TRUE (Panel()->IsMappingOnly());
    KXPrefs::get()->mSettings.bMPEMode = true;
    module.notifications.clear();

    Gui().OnEnableMPEMode (true);
    Gui().OnEnableMPEMode (true);
    EXPECT_EQ (MPEItems(), 1) << "switched on twice, one item";
    const int midiIndex = Gui().GetToolbar()->IndexOfItem (KXToolbarItemFactory::MIDI_ITEM_ID);
    ASSERT_GE (midiIndex, 0);
    EXPECT_EQ (Gui().GetToolbar()->getItemId (midiIndex + 1), KXToolbarItemFactory::MPE_ITEM_ID) << "after the MIDI item";
    EXPECT_TRUE (Core().mUsingMPEInPreset);
    EXPECT_NE (log.IndexOf ("MPE Mode = true"), -1);
    ASSERT_NE (Panel()->GetTabs(), nullptr) << "the open tab window was rebuilt with tabs";
    EXPECT_EQ (Panel()->GetTabs()->getNumTabs(), 2);
    // Only the toolbar item is kept single. The module is told once per call, so two calls give
    // two mode values of 1.0 and two assignment notifications.
    EXPECT_EQ (Values (MPEManager::NOTIFY_MPE_MODE), (std::vector<double> { 1.0, 1.0 }));
    EXPECT_EQ (module.Count (MPEManager::NOTIFY_ASSIGNMENTS), 2);

    module.notifications.clear();
    Gui().OnEnableMPEMode (false);
    EXPECT_EQ (MPEItems(), 0);
    EXPECT_TRUE (Panel()->IsMappingOnly());
    EXPECT_EQ (Values (MPEManager::NOTIFY_MPE_MODE), (std::vector<double> { 0.0 }));
    EXPECT_EQ (module.Count (MPEManager::NOTIFY_ASSIGNMENTS), 1);

    // Without a module the editor still follows, and the module hears nothing.
    core->mModule = nullptr;
    module.notifications.clear();
    Gui().OnEnableMPEMode (true);
    EXPECT_EQ (MPEItems(), 1);
    EXPECT_TRUE (module.notifications.empty());
    // The module is attached again before the last part: with none attached, an empty notification
    // list would prove nothing about the product flag.
    AttachModule();

    // A product without MPE never enters MPE mode.
    Gui().OnEnableMPEMode (false);
    KXPrefs::get()->mSupportsMPE = false;
    // Switching off just above notified the module, so the list is emptied before the call that
    // must stay silent.
    module.notifications.clear();
    Gui().OnEnableMPEMode (true);
    EXPECT_EQ (MPEItems(), 0);
    EXPECT_FALSE (Core().mUsingMPEInPreset);
    EXPECT_TRUE (module.notifications.empty());
}

TEST_F (SideWindows, ARestoredStateSwitchesMPEModeBeforeThePresetLoads)
{
    // The flag sits on the root and the preset in the child "pt", so one chunk carries both and
    // the order in which they take effect can be read from the notifications.
    juce::ValueTree state ("savedState");
    state.setProperty ("bUsingMPEInPreset", true, nullptr);
    juce::ValueTree preset ("pt");
    preset.appendChild (juce::ValueTree ("pd"), nullptr);
    state.appendChild (preset, nullptr);
    juce::MemoryOutputStream chunk;
    state.writeToStream (chunk);

    module.notifications.clear();
    processor->setStateInformation (chunk.getData(), (int) chunk.getDataSize());

    // The three entries read below must exist, which is why this is an assertion. More may follow
    // them; only the order of the first three is fixed: mode, assignments, then the start of the
    // preset load.
    ASSERT_GE (module.notifications.size(), 3u);
    EXPECT_EQ (module.notifications[0].code, MPEManager::NOTIFY_MPE_MODE);
    EXPECT_EQ (module.notifications[0].value, 1.0);
    EXPECT_EQ (module.notifications[1].code, MPEManager::NOTIFY_ASSIGNMENTS);
    EXPECT_EQ (module.notifications[2].code, NOTIFY_BEFORE_PRESET_STATE);
    EXPECT_EQ (MPEItems(), 1);

    // The save carries the flag back.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    EXPECT_TRUE ((bool) juce::ValueTree::readFromData (saved.getData(), saved.getSize()).getProperty ("bUsingMPEInPreset"));
}

