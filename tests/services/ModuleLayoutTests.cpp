/*
 * Starts a plug-in instance on a copied module package and checks which named layout its panel
 * shows: the module's own arrangement, the one kept on disk, the one another writer keeps later,
 * or the compact one after a reset. A test that needs a kept layout writes it first, then starts
 * the instance, and only afterwards uses the accessors, since these go through the processor that
 * the start creates.
 */
#include "core/interface/KXHost.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/ModuleProperties.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** An instance that loaded the module package the build made, with the module's layout choice kept, or not, in
    plugin_properties beforehand. */
class ModuleLayout : public TempHome
{
protected:
    void TearDown() override
    {
        // The processor goes first, because the preferences are expected to vanish with the last
        // instance; a pointer that is still set here means one is left.
        processor.reset();
        EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
        TempHome::TearDown();
    }

    juce::File PropertiesFile() const
    {
        return ProductFolder().getChildFile ("Settings").getChildFile ("plugin_properties");
    }

    void KeepLayout (const char* name) const
    {
        juce::ValueTree tree ("plugin_properties");
        tree.setProperty ("layout", name, nullptr);
        ASSERT_TRUE (PropertiesFile().getParentDirectory().createDirectory());
        juce::FileOutputStream out (PropertiesFile());
        ASSERT_TRUE (out.openedOk());
        // JUCE opens an existing file with the position at its end, so without these two calls a
        // second use would append a tree behind the old one instead of replacing it.
        out.setPosition (0);
        out.truncate();
        tree.writeToStream (out);
    }

    void Start()
    {
        const auto target = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (target));
        // The package has to be in place by now, as the module is expected to be loaded when the
        // factory returns.
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore()->mModule, nullptr);
    }

    KXContainer& Panel() { return *processor->GetCore()->GetGuiManager()->GetContainer(); }
    KXHost& Host() { return *processor->GetCore()->GetHost(); }
    KXModule& Module() { return *processor->GetCore()->mModule.load(); }
    juce::Component* Widget (const char* name) { return Panel().GetKXComponentByName (name)->widget; }

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};

TEST_F (ModuleLayout, KeepsItsOwnArrangementUntilALayoutIsChosen)
{
    Start();
    EXPECT_STREQ (Host().currentLayoutName, "");
    ASSERT_NE (Panel().GetKXComponentByName ("layoutMenu").get(), nullptr);
    EXPECT_NE (Panel().GetLayout ("Compact"), nullptr);
    EXPECT_NE (Panel().GetLayout ("Wide"), nullptr);
}

TEST_F (ModuleLayout, ShowsTheKeptLayoutAndFollowsOtherInstances)
{
    KeepLayout ("Wide");
    Start();
    EXPECT_STREQ (Host().currentLayoutName, "Wide");
    EXPECT_EQ (Panel().getWidth(), 1000);
    EXPECT_EQ (Widget ("gain")->getPosition(), juce::Point<int> (460, 180));

    // Another instance keeps the compact layout: this one follows when its watch sees the file change.
    KeepLayout ("Compact");
    // Two quick writes can share one modification time, so it is moved ten seconds back; the watch
    // must react to a different time, not just a newer one.
    PropertiesFile().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (10));
    Panel().mProperties.CheckForChanges();
    EXPECT_STREQ (Host().currentLayoutName, "Compact");
    EXPECT_EQ (Panel().getWidth(), 700);
    EXPECT_EQ (Widget ("gain")->getPosition(), juce::Point<int> (40, 60));
}

TEST_F (ModuleLayout, AYesToTheResetQuestionKeepsTheCompactLayout)
{
    KeepLayout ("Wide");
    Start();
    char key[] = "ResetLayout";
    // The double carries the answer, 0.0 for no and 1.0 for yes, and the text names the question.
    Module().Notify (nullptr, NOTIFY_QUESTION_ANSWERED, 0, 0, 0, 0.0, key);
    EXPECT_STREQ (Host().currentLayoutName, "Wide") << "No leaves the layout";
    Module().Notify (nullptr, NOTIFY_QUESTION_ANSWERED, 0, 0, 0, 1.0, key);
    EXPECT_STREQ (Host().currentLayoutName, "Compact");
    EXPECT_EQ (Host().KXModule_GetProperty ("layout").toString(), "Compact");
}
