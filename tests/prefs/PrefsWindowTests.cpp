/*
 * Runs the preferences window of a complete plug-in instance and checks what each control changes:
 * the settings in memory, the settings file, the module's own page, the cable manager, the preset
 * folder and the caches. The fixture builds processor and editor, then borrows the GUI manager and
 * the preference panel from the core. Tests that need real input open the window and send X clicks
 * and keys, then pump the message loop until the effect shows. Others build a page directly on the
 * panel's host and notify its controls synchronously, so results can be read on the next line.
 */
#include "../dialogs/XTestInput.h"

#include "core/interface/PrefPage.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "displays/SoundManager.h"
#include "editor/GuiManager.h"
#include "editor/GuiManagerPrefsHost.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "gui/KXContainer.h"
#include "gui/SafeDialog.h"
#include "gui/SafeDialogManager.h"
#include "gui/SafeMsgDialog.h"
#include "midi/TabbedPanel.h"
#include "online/KXInternet.h"
#include "patching/CableMgr.h"
#include "prefs/CablePrefPage.h"
#include "prefs/GeneralPrefs.h"
#include "prefs/InterfacePrefs.h"
#include "prefs/KXPreferencePanel.h"
#include "prefs/KXPrefs.h"
#include "prefs/PluginPrefsPage.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "store/Catalog.h"
#include "support/CapturingLogger.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"

#include <memory>

// The plug-in's factory function, which JUCE expects each plug-in to define. The caller owns the
// processor it returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Looks at direct children, not deeper ones. A child with the right name but another type is
// passed over and the search goes on; the answer is null when nothing fits both.
template <typename Kind>
Kind* FindChild (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            if (auto* kind = dynamic_cast<Kind*> (child))
                return kind;
    return nullptr;
}
} // namespace

/** A real instance that loaded the built module package, its editor on the display named by DISPLAY and real X
    input; the instance can be made again to read the settings file back. Skipped without a display or the X test
    extension. */
class PrefsWindow : public TempHome
{
protected:
    // The skip and the failed assertion both return from SetUp at once, so no instance exists
    // then. GoogleTest still calls TearDown, which therefore has to cope with null pointers.
    void SetUp() override
    {
        TempHome::SetUp();
        if (! input.IsAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
        ASSERT_TRUE (InstallBuiltPackage());
        MakeInstance();
    }

    void TearDown() override
    {
        // The instance goes before the home does, and the preferences must have gone with it. A
        // preferences object left over would carry its values into the next test.
        DeleteInstance();
        EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
        TempHome::TearDown();
    }

    // Expects that no instance is held. A failed assertion leaves this function but not its
    // caller, so later code may find `gui` or `panel` still null. Both are borrowed from the core
    // and are valid only as long as the processor lives.
    void MakeInstance()
    {
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore(), nullptr);
        // The editor is made after the preset scan has ended, so the tests start from a settled
        // preset list.
        WaitForPresetScan();
        editor.reset (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (ShowOnDesktop (*editor));
        gui = processor->GetCore()->GetGuiManager();
        ASSERT_NE (gui, nullptr);
        panel = KXPreferencePanel::ForCore (processor->GetCore());
        ASSERT_NE (panel, nullptr);
    }

    /** Replaces the instance by one with cables (switched on for the test: the product ships without them) and
        answers its cable manager. */
    CableMgr* MakeInstanceWithCables()
    {
        DeleteInstance();
        // The flag has to be set before the processor is constructed. The configuration is put
        // back to its defaults right after, even when an assertion ends MakeInstance early, so an
        // instance made later has no cables from here.
        KxpluginAudioProcessor::Configuration().hasCables = true;
        MakeInstance();
        KxpluginAudioProcessor::Configuration() = {};
        return processor != nullptr ? CableMgr::Of (processor->GetCore()) : nullptr;
    }

    // May be called with nothing to delete, as TearDown does after a skipped SetUp. Dialogs are
    // closed while the editor still exists, and the editor goes before its processor, as JUCE
    // requires. The borrowed pointers are cleared last because their targets are gone.
    void DeleteInstance()
    {
        // Asks without creating, so that tearing down never makes a dialog manager merely to close
        // nothing.
        if (auto* manager = SafeDialogManager::getWithoutCreating())
            manager->CloseAllModalDialogs();
        editor.reset();
        processor.reset();
        gui = nullptr;
        panel = nullptr;
    }

    // The cast to a reference throws std::bad_cast if the panel has another kind of host, so a
    // wrong host ends the test instead of giving a null pointer.
    GuiManagerPrefsHost& Host() const { return dynamic_cast<GuiManagerPrefsHost&> (panel->GetHost()); }
    SafeDialog* Dialog() const { return Host().GetPrefsDialog(); }

    /** Opens the window and waits until it shows. */
    void OpenWindow()
    {
        panel->Open();
        ASSERT_NE (Dialog(), nullptr);
        // Waits for the page as well as the panel, because callers use GetCurrentPage() straight
        // after. It cannot serve for a remembered name that matches no page, since no page would
        // ever come.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->isShowing() && panel->GetCurrentPage() != nullptr; }));
        ASSERT_TRUE (PumpPendingMessages());
    }

    // Sends the click to the centre of `c` in screen coordinates and returns at once. The
    // component sees it only when messages are pumped, so the caller has to wait for the effect.
    void ClickOn (juce::Component& c)
    {
        const auto p = c.getScreenBounds().getCentre();
        input.Click (p.x, p.y);
    }

    /** Clicks the page button `title` and waits for its page. */
    juce::Component* SwitchTo (const juce::String& title)
    {
        // Null means either that there is no such button or that its page did not come in time.
        // For the page already shown, the wait's condition holds from the start.
        auto* button = FindChild<juce::DrawableButton> (*panel, title);
        if (button == nullptr)
            return nullptr;
        ClickOn (*button);
        PumpMessagesUntil ([&] { auto* page = panel->GetCurrentPage(); return page != nullptr && page->getName() == title; });
        // The page is fetched again and its name checked again, because the wait may have ended
        // without success and its result is not used.
        auto* page = panel->GetCurrentPage();
        return page != nullptr && page->getName() == title ? page : nullptr;
    }

    /** Whether `c` and all its parents are visible up to the editor; unlike isShowing(), without asking the X server. */
    bool ShownInEditor (const juce::Component& c) const
    {
        // Climbs from `c` to the editor, and the editor itself must be visible too. A component
        // that is not inside the editor runs out of parents and counts as not shown.
        for (auto* p = &c; p != nullptr; p = p->getParentComponent())
            if (! p->isVisible())
                return false;
            else if (p == editor.get())
                return true;
        return false;
    }

    /** Clicks `c` and waits until `done`. */
    bool ClickAndWait (juce::Component& c, const std::function<bool()>& done)
    {
        // `done` must be false before the click, or the wait could end before the click has been
        // handled. Tests therefore compare with a value taken beforehand.
        ClickOn (c);
        return PumpMessagesUntil (done);
    }

    juce::StringArray ButtonTitles() const
    {
        juce::StringArray titles;
        // Titles come in child order, which is what lets a test check the order of the page
        // buttons.
        for (auto* child : panel->getChildren())
            if (dynamic_cast<juce::DrawableButton*> (child) != nullptr)
                titles.add (child->getName());
        return titles;
    }

    /** The message box's title while it shows, else empty. */
    juce::String ShownBoxTitle() const
    {
        // The message dialog and its frame can each be missing, so both are checked before the
        // title is asked for. A box that was closed also gives an empty title.
        auto* box = gui->GetMessageDialog();
        auto* frame = box != nullptr ? box->GetDialog() : nullptr;
        return frame != nullptr && frame->isShowing() ? frame->GetTitle() : juce::String();
    }

    XTestInput input;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    GuiManager* gui = nullptr;
    KXPreferencePanel* panel = nullptr;
};

TEST_F (PrefsWindow, PagesSwitchChangeAndPersistAcrossInstances)
{
    auto* prefs = KXPrefs::get();
    // Set before the window opens, because the button list below includes "Cables".
    // RememberedPageFallsBackToGeneral leaves the flag alone and gets General for that page.
    prefs->mHasCables = true;
    // The starting values are copied rather than assumed. Each click must flip its value, and the
    // second instance must still differ from these copies, whatever the defaults are.
    const bool undoBefore = prefs->mSettings.AddUndoForControls, askBefore = prefs->mSettings.bAskToSave;
    const bool cables3D = prefs->mSettings.CableSettings.b3DCables;

    OpenWindow();
    EXPECT_EQ (Dialog()->GetTitle(), "Settings");
    EXPECT_EQ (ButtonTitles(), juce::StringArray ({ "General", "Interface", "Account", "Cables", "Plinkett" }))
        << "built-in pages in order, then the module's page";
    EXPECT_EQ (panel->GetCurrentPage()->getName(), "General") << "no page remembered yet";
    SaveSnapshot (*editor, "prefs-general.png");

    auto* general = dynamic_cast<GeneralPrefs*> (panel->GetCurrentPage());
    ASSERT_NE (general, nullptr);
    EXPECT_FALSE (general->loadLastPresetToggle->isVisible());
    ASSERT_TRUE (ClickAndWait (*general->undoToggle, [&] { return prefs->mSettings.AddUndoForControls != undoBefore; }));

    auto* interface = dynamic_cast<InterfacePrefs*> (SwitchTo ("Interface"));
    ASSERT_NE (interface, nullptr);
    SaveSnapshot (*editor, "prefs-interface.png");
    ASSERT_TRUE (ClickAndWait (*interface->askToSaveToggle, [&] { return prefs->mSettings.bAskToSave != askBefore; }));
    // Centring the value and editing it on a double click are two choices held in one flag.
    // Choosing the first makes DoubleClickToEdit false, and the other toggle must go off with it.
    ASSERT_TRUE (ClickAndWait (*interface->centerValueToggle, [&] { return ! prefs->mSettings.DoubleClickToEdit; }));
    EXPECT_FALSE (interface->editValueToggle->getToggleState());

    auto* cables = dynamic_cast<CablePrefPage*> (SwitchTo ("Cables"));
    ASSERT_NE (cables, nullptr);
    SaveSnapshot (*editor, "prefs-cables.png");
    ASSERT_TRUE (ClickAndWait (*cables->cables3DToggle, [&] { return prefs->mSettings.CableSettings.b3DCables != cables3D; }));

    ASSERT_NE (dynamic_cast<PluginPrefsPage*> (SwitchTo ("Plinkett")), nullptr);
    SaveSnapshot (*editor, "prefs-module.png");

    // The dialog's close button: the page shown is remembered, "Prefs_Changed" goes out and the settings file is
    // written.
    // isShowing() asks the X server (a round trip that takes pending input into Xlib's queue, where the event loop
    // does not see it), so the wait looks at the components only.
    ASSERT_TRUE (ClickAndWait (*Dialog()->GetCloseButton(), [&] { return ! ShownInEditor (*panel); }));
    EXPECT_EQ (prefs->mSettings.lastPrefPage, "Plinkett");

    // With the whole instance and its preferences gone, the values read below must have come from
    // the settings file. `prefs` points to a deleted object from here on.
    DeleteInstance();
    ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr);
    MakeInstance();
    // Fetched anew, since the second instance has its own preferences object.
    const auto& after = KXPrefs::get()->mSettings;
    EXPECT_NE (after.AddUndoForControls, undoBefore);
    EXPECT_NE (after.bAskToSave, askBefore);
    EXPECT_FALSE (after.DoubleClickToEdit);
    EXPECT_NE (after.CableSettings.b3DCables, cables3D);
    EXPECT_EQ (after.lastPrefPage, "Plinkett");

    OpenWindow();
    EXPECT_NE (dynamic_cast<PluginPrefsPage*> (panel->GetCurrentPage()), nullptr) << "the remembered module page opens";
}

TEST_F (PrefsWindow, MirroredModuleToggleFlipsTheModulesWidgetInOrder)
{
    // Collects what is logged during the test. The module logs a line for each preference change
    // it is told of, so these lines show what was relayed and in which order.
    CapturingLogger log;
    OpenWindow();
    auto* mirror = dynamic_cast<PluginPrefsPage*> (SwitchTo ("Plinkett"));
    ASSERT_NE (mirror, nullptr);
    ASSERT_EQ (panel->GetModulePages().size(), 1);
    auto* modulePage = panel->GetModulePages()[0];

    // The names match the module's widgets, and the type given to FindChild checks that each one
    // was mirrored as the right kind of control.
    auto* sensitive = FindChild<juce::ToggleButton> (*mirror, "Velocity Sensitive");
    auto* fixed = FindChild<juce::ToggleButton> (*mirror, "Fixed Velocity");
    auto* level = FindChild<juce::Slider> (*mirror, "Fixed Level");
    auto* voices = FindChild<juce::ComboBox> (*mirror, "Voices");
    ASSERT_TRUE (sensitive != nullptr && fixed != nullptr && level != nullptr && voices != nullptr)
        << "a toggle pair, a slider and a combo box are mirrored by kind";
    EXPECT_NE (FindChild<juce::Label> (*mirror, "Fixed Level Label"), nullptr);
    // The shared group id makes JUCE turn one toggle off when the other goes on, as the click
    // below relies on.
    EXPECT_EQ (fixed->getRadioGroupId(), sensitive->getRadioGroupId());
    EXPECT_TRUE (sensitive->getToggleState());
    EXPECT_EQ (voices->getSelectedId(), 3);
    // The combo box's opening notification (an asynchronous message) reaches the module and changes nothing.
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_EQ (log.IndexOfPrefix ("Plinkett module: preference"), -1);

    auto* moduleSensitive = modulePage->FindPrefWidget ("Velocity Sensitive");
    auto* moduleFixed = modulePage->FindPrefWidget ("Fixed Velocity");
    ASSERT_TRUE (moduleFixed != nullptr && moduleSensitive != nullptr);
    // The module's toggle must start at 0, because the wait after the click ends as soon as it is
    // no longer 0.
    ASSERT_EQ (moduleFixed->toggleState, 0);

    // A real click on the mirrored toggle: the click of the toggle its group turns off is relayed first, so the
    // module's own toggles end as the mirror's.
    ASSERT_TRUE (ClickAndWait (*fixed, [&] { return moduleFixed->toggleState != 0; }));
    EXPECT_EQ (moduleSensitive->toggleState, 0);
    const auto lines = log.Lines();
    // Keeps the part after "preference ", so "Plinkett module: preference Fixed Velocity on"
    // becomes "Fixed Velocity on". Comparing the whole list also catches extra lines and a wrong
    // order.
    juce::StringArray told;
    for (const auto& line : lines)
        if (line.startsWith ("Plinkett module: preference"))
            told.add (line.fromFirstOccurrenceOf ("preference ", false, false));
    EXPECT_EQ (told, juce::StringArray ({ "Velocity Sensitive on", "Velocity Sensitive off", "Fixed Velocity on" }));

    // The synchronous notification runs the listeners inside setValue, so the module's line is in
    // the log by the next statement.
    level->setValue (0.5, juce::sendNotificationSync);
    EXPECT_GE (log.IndexOf ("Plinkett module: preference Fixed Level 0.50"), 0);
    // Item id 1 is logged as 4, so the number the module receives is not the item's id.
    voices->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_GE (log.IndexOf ("Plinkett module: preference Voices 4"), 0);

    // Once the module takes its page back, the mirror on screen relays nothing to it.
    panel->UnregisterModulePage (modulePage);
    EXPECT_EQ (mirror->GetModulePage(), nullptr);
    log.Clear();
    level->setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (log.IndexOfPrefix ("Plinkett module: preference"), -1);
    // Registers the page again, so the instance is torn down with the module page it started with.
    panel->RegisterModulePage (modulePage);
}

TEST_F (PrefsWindow, ClearCacheRemovesTheCachesInOrderAndLogs)
{
    auto* prefs = KXPrefs::get();
    // Logging is switched on first, because the test also checks that it is running again after
    // the logs were deleted.
    prefs->EnableLogging (true, true);
    const auto logs = ProductFolder().getChildFile ("Logs");
    const auto oldLog = logs.getChildFile ("old.txt");
    ASSERT_TRUE (oldLog.replaceWithText ("an old log"));
    const auto moduleFolder = ProductFolder().getChildFile ("Plugin");
    ASSERT_TRUE (moduleFolder.getChildFile ("plugindatafile").existsAsFile());
    const auto cacheImage = juce::File (Catalog::GetProductCacheFolder ("Images")).getChildFile ("42.png");
    ASSERT_TRUE (cacheImage.replaceWithText ("image"));
    ASSERT_TRUE (KXSoundManager::GetThumbnailCacheFileLocation().replaceWithText ("thumbs"));
    // Set by hand, without a download, so that clearing the cache has something to reset. The
    // check further down expects false.
    KXInternet::get()->mCatalog.bCatalogReceived = true;

    OpenWindow();
    auto* general = dynamic_cast<GeneralPrefs*> (panel->GetCurrentPage());
    ASSERT_NE (general, nullptr);
    ClickOn (*general->clearCacheButton);
    // The box is the sign that clearing has finished. The files are checked after it, not right
    // after the click.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ShownBoxTitle() == "Cleared Cache!"; }));
    SaveSnapshot (*editor, "prefs-cleared-cache.png");

    EXPECT_FALSE (oldLog.exists()) << "the log folder was emptied";
    EXPECT_FALSE (moduleFolder.exists());
    EXPECT_FALSE (cacheImage.exists());
    EXPECT_FALSE (KXSoundManager::GetThumbnailCacheFileLocation().exists());
    EXPECT_TRUE (juce::File (Catalog::GetProductCatalogCacheFile (false)).existsAsFile()) << "the catalog is written back";
    EXPECT_FALSE (KXInternet::get()->mCatalog.bCatalogReceived);

    // The current logger is asked for after clearing, and the lines are read from the file it
    // writes to now. The deleted old.txt plays no part in that.
    auto* logger = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger());
    ASSERT_NE (logger, nullptr) << "logging is back on";
    const auto lines = juce::StringArray::fromLines (logger->getLogFile().loadFileAsString());
    // Compares line ends, so text in front of the message, such as a time stamp, does not matter.
    // Gives the first match, or -1 if there is none.
    auto indexOf = [&] (const juce::String& text) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].endsWith (text))
                return i;
        return -1;
    };
    const int deleting = indexOf ("Deleting all plugin files!");
    const int done = indexOf ("Done deleting all plugin files!");
    const int catalog = indexOf ("Catalog::DeleteCache()");
    EXPECT_GE (deleting, 0) << "a fresh log holds the lines";
    // A missing line fails here as well: its index is -1, which is never greater than the index of
    // a line that was found.
    EXPECT_GT (done, deleting);
    EXPECT_GT (catalog, done);
}

TEST_F (PrefsWindow, TypedPresetFolderIsCheckedBeforeAnythingIsMade)
{
    ASSERT_NE (PresetManager::presetDB, nullptr);
    const auto factory = juce::File (PresetDB::GetFactoryPresetFolder());
    // A regular file used as the parent in the second case, where no folder can be created beneath
    // it.
    const auto aFile = home.getChildFile ("plain.txt");
    ASSERT_TRUE (aFile.replaceWithText ("x"));

    OpenWindow();
    auto* general = dynamic_cast<GeneralPrefs*> (panel->GetCurrentPage());
    ASSERT_NE (general, nullptr);
    // Taken before any edit. A rejected path must bring back exactly this text and leave the
    // preset database on the same folder.
    const auto previous = general->folderLabel->getText();

    struct Case
    {
        const char* what;
        juce::String path;
        bool accepted;
    };
    // The accepted path has to stay last. It changes the preset folder, after which a rejected
    // case could no longer be compared with `previous`.
    const Case cases[] = {
        { "inside the factory folder", factory.getChildFile ("Mine").getFullPathName(), false },
        { "through a regular file", aFile.getChildFile ("Mine").getFullPathName(), false },
        { "a relative path", "relative/Mine", false },
        { "a new folder in the home", home.getChildFile ("My Presets").getFullPathName(), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Closes the box the case before left open. Otherwise its title could be taken for this
        // case's result, and the accepted case expects no box at all.
        if (auto* box = gui->GetMessageDialog())
            if (auto* frame = box->GetDialog())
                frame->CloseDialog();

        auto& label = *general->folderLabel;
        ClickOn (label); // edits on a single click
        ASSERT_TRUE (PumpMessagesUntil ([&] { return label.getCurrentTextEditor() != nullptr; }));
        auto* field = label.getCurrentTextEditor();
        // The Return key is a real X key press and goes to whatever has the keyboard focus, so the
        // text field must have it first.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return field->hasKeyboardFocus (false); }));
        // Puts the text in without a notification, so it is the Return key that commits it.
        field->setText (c.path, false);
        input.PressKey ("Return");
        ASSERT_TRUE (PumpMessagesUntil ([&] { return label.getCurrentTextEditor() == nullptr; }));
        ASSERT_TRUE (PumpPendingMessages());

        if (c.accepted)
        {
            EXPECT_EQ (label.getText(), c.path);
            EXPECT_TRUE (juce::File (c.path).isDirectory());
            // The database keeps the folder with a slash at the end, while the label shows the
            // path as it was typed.
            EXPECT_EQ (PresetManager::presetDB->GetUserPresetPath(), c.path + "/");
            EXPECT_TRUE (ShownBoxTitle().isEmpty());
        }
        else
        {
            EXPECT_EQ (label.getText(), previous) << "the label goes back";
            EXPECT_EQ (ShownBoxTitle(), "Unable To Set Folder!");
            EXPECT_FALSE (factory.getChildFile ("Mine").exists()) << "nothing was made";
            EXPECT_EQ (PresetManager::presetDB->GetUserPresetPath(), previous);
        }
    }
}

TEST_F (PrefsWindow, RememberedPageFallsBackToGeneral)
{
    auto* prefs = KXPrefs::get();
    struct Case
    {
        const char* remembered;
        const char* shown;
    };
    // "Cables" falls back because this instance has no cables. A null `shown` means that no page
    // is expected to open.
    const Case cases[] = {
        { "", "General" },     { "Audio/MIDI", "General" }, { "Interface", "Interface" },
        { "Cables", "General" }, { "Stale Page", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.remembered);
        // Has to be set before Open(), which chooses the page by it, and after the previous
        // round's CloseDialog(), since closing stores the page last shown.
        prefs->mSettings.lastPrefPage = c.remembered;
        panel->Open();
        // Waits for the panel alone. The stale name never gets a page, so OpenWindow() would fail
        // there.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->isShowing(); }));
        auto* page = panel->GetCurrentPage();
        if (c.shown == nullptr)
            EXPECT_EQ (page, nullptr) << "a name that matches no page leaves the page area empty";
        else
        {
            ASSERT_NE (page, nullptr);
            EXPECT_EQ (page->getName(), c.shown);
        }
        Dialog()->CloseDialog();
    }
}

TEST_F (PrefsWindow, InterfacePageFollowsTheFeatureFlagsAndKeepsTheTheme)
{
    auto* prefs = KXPrefs::get();
    prefs->mSettings.activeTheme = "Kept Theme";
    struct Case
    {
        bool mpe, openGL;
        juce::Point<int> openGLAt;
    };
    // The OpenGL toggle moves just when it is shown without the MPE toggle: it then sits 26 pixels
    // higher, at 297 - 26 = 271. With both hidden it stays at 297.
    const Case cases[] = {
        { false, false, { 16, 297 } },
        { true, false, { 16, 297 } },
        { false, true, { 16, 271 } },
        { true, true, { 16, 297 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("mpe ") + (c.mpe ? "on" : "off") + ", OpenGL " + (c.openGL ? "on" : "off"));
        prefs->mSupportsMPE = c.mpe;
        prefs->mSupportsOpenGL = c.openGL;
        // Built after the flags are set, because visibility and positions are checked without any
        // further update. Each round has its own page, which is destroyed at the end of the round.
        InterfacePrefs page (Host());
        EXPECT_EQ (page.mpeToggle->isVisible(), c.mpe);
        EXPECT_EQ (page.openGLToggle->isVisible(), c.openGL);
        EXPECT_EQ (page.openGLToggle->getPosition(), c.openGLAt);
        EXPECT_EQ (page.themeBox->isVisible(), gui->GetContainer()->GetNumThemes() >= 2);
        // Combo boxes may send their change messages later. They are handled here, while the page
        // still exists, so that a late message that would overwrite the theme is noticed by the
        // last check.
        ASSERT_TRUE (PumpPendingMessages());
    }
    EXPECT_EQ (prefs->mSettings.activeTheme, "Kept Theme") << "opening the page never erases the stored theme";
}

TEST_F (PrefsWindow, InterfacePageBoxesAskOnceAndStore)
{
    auto* prefs = KXPrefs::get();
    prefs->mSupportsMPE = prefs->mSupportsOpenGL = true;
    // The page is built with OpenGL off, and this is the value later changes are compared with.
    // Going to true differs and brings the box; going back to false does not.
    prefs->mSettings.UseOpenGL = false;
    prefs->mSettings.bMPEMode = false;
    prefs->mSettings.bDisplayMPEWarning = true;
    InterfacePrefs page (Host());

    page.openGLToggle->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (prefs->mSettings.UseOpenGL);
    EXPECT_EQ (ShownBoxTitle(), "Restart of " + prefs->mProductName + " Required");
    EXPECT_TRUE (gui->GetMessageDialog()->GetMessageLabel().getText().contains ("Warning: If your computer"));
    // Closes the box, so that an empty title after the next change proves that no new one was
    // opened.
    gui->GetMessageDialog()->GetDialog()->CloseDialog();
    page.openGLToggle->setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (ShownBoxTitle().isEmpty()) << "back to the value at the last update: no box";

    page.mpeToggle->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (prefs->mSettings.bMPEMode);
    EXPECT_EQ (ShownBoxTitle(), "MPE Controller Required!");

    page.tooltipDelaySlider->setValue (1234.0, juce::sendNotificationSync);
    EXPECT_EQ (prefs->mSettings.tooltipDelayMils, 1230) << "stored in steps of 10";
    // The box's ids are not the stored numbers: id 3 is stored as 4.
    page.knobStyleBox->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (prefs->mSettings.KnobStyle, 4) << "rotary drag";
}

TEST_F (PrefsWindow, CablesPageStoresDensityAndThickness)
{
    auto& s = KXPrefs::get()->mSettings.CableSettings;
    // A density of 0 means that signals are not shown, so the page opens with the toggle off and
    // the slider and its label disabled.
    s.Antensity = 0.0;
    CablePrefPage page (Host());
    EXPECT_FALSE (page.showSignalToggle->getToggleState());
    EXPECT_FALSE (page.signalSlider->isEnabled());
    EXPECT_FALSE (page.speedLabel->isEnabled());

    // Moved without a notification, so the setting stays at 0 and the 0.7 checked below can come
    // only from the toggle's own handler.
    page.signalSlider->setValue (0.7, juce::dontSendNotification);
    page.showSignalToggle->setToggleState (true, juce::sendNotificationSync);
    EXPECT_NEAR (s.Antensity, 0.7, 1e-9) << "switching on stores the slider's kept position";
    EXPECT_TRUE (page.signalSlider->isEnabled());
    page.showSignalToggle->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (s.Antensity, 0.0);

    page.thicknessSlider->setValue (0.0, juce::sendNotificationSync);
    // Both sides must be the single-precision value widened to double, about 0.1000000015. A plain
    // 0.1 would not compare equal.
    EXPECT_EQ (s.CableThickness, (double) 0.1f) << "the lowest step, in single precision";

    s.TransButCurJack = true;
    // The setting was changed behind the page's back, so the page has to be told to read it again
    // before its toggles are checked.
    page.UpdatePrefPage();
    EXPECT_TRUE (page.allButHoverToggle->getToggleState());
    // The two toggles exclude each other: turning this one on clears the setting and switches the
    // other off.
    page.allCablesToggle->setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (s.TransButCurJack);
    EXPECT_FALSE (page.allButHoverToggle->getToggleState());
}

TEST_F (PrefsWindow, CablesPageDrivesTheCableManagerAtOnce)
{
    auto* cables = MakeInstanceWithCables();
    ASSERT_NE (cables, nullptr);

    OpenWindow();
    auto* page = dynamic_cast<CablePrefPage*> (SwitchTo ("Cables"));
    ASSERT_NE (page, nullptr);
    page->showSignalToggle->setToggleState (true, juce::sendNotificationSync);
    // A slider value of 0.5 enters both formulas as 0.4. The interval is 0.6 * 2000 + 90 = 1290
    // and the speed is 0.4 * 230 + 60 = 152.
    page->signalSlider->setValue (0.5, juce::sendNotificationSync);
    EXPECT_TRUE (cables->Prefs().bSignalAnimationOn);
    EXPECT_EQ (cables->Prefs().SignalSpawnInterval, 1290) << "(1 - 0.4) * 2000 + 90";
    EXPECT_FLOAT_EQ (cables->Prefs().SignalDotSpeed, 0.4f * 230.0f + 60.0f);

    page->showSignalToggle->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (cables->Prefs().Antensity, 0.0);
    EXPECT_FALSE (cables->Prefs().bSignalAnimationOn) << "the dots stop without waiting for the window to close";
}

TEST_F (PrefsWindow, CablesPageSignalSpeedRepaintsTheCables)
{
    auto* cables = MakeInstanceWithCables();
    ASSERT_NE (cables, nullptr);
    // Stored before the window opens, so the page starts with signals on and an enabled slider
    // that can take a real click.
    KXPrefs::get()->mSettings.CableSettings.Antensity = 0.5;

    OpenWindow();
    auto* page = dynamic_cast<CablePrefPage*> (SwitchTo ("Cables"));
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (page->signalSlider->isEnabled());
    // Handles the painting that opening the window caused, before the count is taken. Otherwise
    // those paints could pass for the one the click should bring.
    ASSERT_TRUE (PumpPendingMessages());
    auto& slider = *page->signalSlider;
    const int paints = cables->GetSignalLayer().numPaints;
    // Turns the value 0.9 into a pixel position on the slider and then into screen coordinates.
    // The wait accepts anything above 0.85, because a whole pixel seldom hits the value exactly.
    const auto at = slider.localPointToGlobal (juce::Point<int> ((int) slider.getPositionOfValue (0.9), slider.getHeight() / 2));
    input.Click (at.x, at.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return cables->Prefs().Antensity > 0.85; }));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return cables->GetSignalLayer().numPaints > paints; }))
        << "the cables are drawn again at the new speed";
}

TEST_F (PrefsWindow, EnablingMPEModeShowsTheMPETabAtOnce)
{
    auto* prefs = KXPrefs::get();
    prefs->mSupportsMPE = true;
    prefs->mSettings.bMPEMode = false;
    // Without this the MPE warning box would open on the first click and could stand in the way of
    // the second.
    prefs->mSettings.bDisplayMPEWarning = false;
    // The setting was written directly, so the GUI is told separately. Tab window and toolbar then
    // start in the state that belongs to MPE being off.
    gui->OnEnableMPEMode (false);
    gui->ShowTabWindow (true, TAB_MIDI, true);
    ASSERT_TRUE (gui->mTabWindow->IsMappingOnly());
    auto& toolbar = *gui->GetToolbar();
    // A negative index means that the toolbar has no such item.
    ASSERT_LT (toolbar.IndexOfItem (KXToolbarItemFactory::MPE_ITEM_ID), 0);

    OpenWindow();
    auto* page = dynamic_cast<InterfacePrefs*> (SwitchTo ("Interface"));
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (ShownInEditor (*page->mpeToggle));
    ClickOn (*page->mpeToggle);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return prefs->mSettings.bMPEMode; }));
    EXPECT_TRUE (PumpMessagesUntil ([&] {
        // The tab window is looked up again on each pass and may be null for a while, so no
        // pointer to it is kept across messages.
        auto* tabs = gui->mTabWindow != nullptr ? gui->mTabWindow->GetTabs() : nullptr;
        return tabs != nullptr && tabs->getNumTabs() == 2 && tabs->getCurrentTabIndex() == TAB_MPE;
    })) << "the side tab window shows its MPE tab without a reload";
    EXPECT_EQ (toolbar.IndexOfItem (KXToolbarItemFactory::MPE_ITEM_ID),
               toolbar.IndexOfItem (KXToolbarItemFactory::MIDI_ITEM_ID) + 1);
    EXPECT_TRUE (processor->GetCore()->mUsingMPEInPreset);

    // The way back: a second click must leave just the mapping view and take the toolbar item away
    // again.
    ClickOn (*page->mpeToggle);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! prefs->mSettings.bMPEMode; }));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return gui->mTabWindow != nullptr && gui->mTabWindow->IsMappingOnly(); }));
    EXPECT_LT (toolbar.IndexOfItem (KXToolbarItemFactory::MPE_ITEM_ID), 0);
}

TEST_F (PrefsWindow, FolderChooserGoingWithItsPageFreesTheEditor)
{
    OpenWindow();
    auto* page = dynamic_cast<GeneralPrefs*> (SwitchTo ("General"));
    ASSERT_NE (page, nullptr);
    ClickOn (*page->chooseFolderButton);
    // Waits for both signs of an open chooser, the GUI manager's flag and a modal component, since
    // both are checked again once the page is gone.
    ASSERT_TRUE (PumpMessagesUntil ([&] {
        return gui->IsFileChooserOpen() && juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
    }));

    // The chooser holds the window's other pages back; another page taking its place deletes the General page.
    panel->setCurrentPage ("Interface");
    // `page` is deleted by the switch and must not be used after it. The wait allows for a moment
    // without a current page.
    ASSERT_TRUE (PumpMessagesUntil ([&] { auto* current = panel->GetCurrentPage(); return current != nullptr && current->getName() == "Interface"; }));
    EXPECT_FALSE (gui->IsFileChooserOpen()) << "the module's boxes and control gestures are not held back any more";
    EXPECT_TRUE (PumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }))
        << "the chooser went with its page";
}
