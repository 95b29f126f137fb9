/*
 * Checks what the editor does when newer builds wait: show the toolbar item, ask the user, start
 * downloads or do nothing. Apply() writes one UpdateState into the catalog and the preferences and
 * clears the traces of the step before; the case then calls the editor method that decides.
 * Results are read from the toolbar, the message box, the log and the catalog's bUpdatesFound
 * flag, which is shared and so touched here only under the catalog's lock. The last test compares
 * version strings and needs no editor.
 */
#include "EditorEventsFixture.h"

#include "editor/Toolbar.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"
#include "store/Updater.h"

namespace
{
// Must stay below SERVER_BUILD: a product counts as behind because 40 is less than 41, and as up
// to date when both its numbers are 41.
constexpr int INSTALLED_BUILD = 40;
constexpr int SERVER_BUILD = 41;
const char* const PACK_NAME = "Test Pack";
const char* const INSTALL_TITLE = "Install updates?";
const char* const SOFTWARE_TITLE = "Download software update?";

/** The update state of one case: what waits in the catalog and what the user chose. */
struct UpdateState
{
    // 0 installs automatically, 1 asks first and 2 never installs.
    int mode;
    bool packWaits;          // an owned preset pack with a newer compatible build
    bool installerNeedsUpdate;
    // Goes into the catalog's bUpdatesFound, which tells the editor that a question is due.
    bool questionFlag;
    bool askedAboutTheseBuilds;
    // The default lets a case leave this out unless it is about hiding the item.
    bool showOnToolbar = true;
};
} // namespace

class UpdateDecisions : public EditorEvents
{
protected:
    /** This system's installer product is a setting; the updater takes it when the editor is built. */
    void PrepareHome() override
    {
        const auto settings = ProductFolder().getChildFile ("Settings").getChildFile ("Plinkett 72Q.settings");
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        // This is the XML layout of a juce::PropertiesFile, so the product id is read like any
        // stored setting.
        ASSERT_TRUE (settings.replaceWithText (
            R"(<?xml version="1.0"?><PROPERTIES><VALUE name="InstallerProductID" val="7427"/></PROPERTIES>)"));
    }

    Catalog& TheCatalog() { return KXInternet::get()->mCatalog; }

    // Sets up one state from scratch, so cases can follow each other within a single editor.
    void Apply (const UpdateState& state)
    {
        auto* prefs = KXPrefs::get();
        auto& catalog = TheCatalog();

        auto module = catalog.GetPluginModuleInfo();
        // Makes the module up to date with itself, which leaves the pack and the installer as the
        // only products that can be behind.
        module.compatibleBuild = module.revisionNumber;
        catalog.UpdateItem (module, false);

        TCatItem installer;
        installer.productID = prefs->InstallerProductID();
        installer.name = "Installer";
        installer.revisionNumberOnServer = SERVER_BUILD;
        // The installer is behind when its compatible build is 40 against 41 on the server; with
        // 41 on both sides nothing waits.
        installer.compatibleBuild = state.installerNeedsUpdate ? INSTALLED_BUILD : SERVER_BUILD;
        catalog.UpdateItem (installer, false);

        const auto packFolder = home.getChildFile ("pack");
        packFolder.createDirectory();
        TCatItem pack;
        pack.productID = "9001";
        pack.name = PACK_NAME;
        pack.productType = "presets";
        pack.bOwnedByUser = true;
        pack.filePath = packFolder.getFullPathName();
        pack.compatibleBuild = SERVER_BUILD;
        // The pack is compared the other way round from the installer: its own revision, 40 or 41,
        // against a compatible build that stays at 41.
        pack.revisionNumber = state.packWaits ? INSTALLED_BUILD : SERVER_BUILD;
        catalog.UpdateItem (pack, false);

        auto& settings = prefs->mSettings;
        settings.UpdateMode = state.mode;
        settings.bShouldShowUpdatesOnToolbar = state.showOnToolbar;
        // The last-asked numbers equal to the waiting builds mean the user has been asked. No
        // build here is -1, so that value makes them count as new.
        settings.lastPluginBuildNumWeAskedAbout = state.askedAboutTheseBuilds ? module.compatibleBuild : -1;
        settings.lastInstallerBuildWeAskedAbout = state.askedAboutTheseBuilds ? SERVER_BUILD : -1;
        {
            // The inner block releases the lock before the toolbar and the dialog are touched.
            const juce::ScopedLock sl (catalog.mLock);
            catalog.bUpdatesFound = state.questionFlag;
        }
        // The item and the dialog are reset after the catalog and settings are written, and the
        // log is cleared last, so that lines logged during setup cannot pass for a started
        // download.
        Gui().GetToolbar()->ShowUpdateItem (false);
        if (auto* dialog = Box().GetDialog())
            dialog->CloseDialog();
        log.Clear();
    }

    juce::String BoxTitle()
    {
        // Gives an empty string both when no box is open and when the open box is a different one,
        // so "" means that no update question is showing.
        return ShownBoxId() == "askToUpdate" ? Box().GetDialog()->GetTitle() : juce::String();
    }

    /** Whether the catalog was asked to download every purchased product (it logs each one it queues). */
    bool DownloadsStarted() const { return log.IndexOfPrefix (juce::String ("Catalog::NeedsToDownload() -> ") + juce::String (PACK_NAME).quoted()) >= 0; }

    bool QuestionFlag()
    {
        const juce::ScopedLock sl (TheCatalog().mLock);
        return TheCatalog().bUpdatesFound;
    }
};

TEST_F (UpdateDecisions, ServerAnswersFollowTheUpdateMode)
{
    struct Case
    {
        const char* what;
        UpdateState state;
        bool item;
        const char* title;
        bool downloads;
        // Mode 1 takes the flag even when the builds were asked about before and no box opens. The
        // rows for modes 0 and 2 that start with the flag set leave it set.
        bool flagAfter;
        bool buildsRecorded;
    };
    // The state's values are mode, packWaits, installerNeedsUpdate, questionFlag,
    // askedAboutTheseBuilds and showOnToolbar. For example, { 1, true, false, true, false } has
    // the pack at 40 against 41, the flag set and -1 as the last builds asked about: the item
    // shows and the question opens, but nothing downloads or is recorded before an answer.
    const Case cases[] = {
        { "never: nothing, not even the item", { 2, true, true, true, false }, false, "", false, true, false },
        { "ask, flag clear: the item only", { 1, true, false, false, false }, true, "", false, false, false },
        { "ask, builds asked about: the item only", { 1, true, false, true, true }, true, "", false, false, true },
        { "ask, new builds: the question", { 1, true, false, true, false }, true, INSTALL_TITLE, false, false, false },
        { "ask, item not wanted: the question still opens", { 1, true, false, true, false, false }, false,
          INSTALL_TITLE, false, false, false },
        { "automatic: builds recorded, downloads", { 0, true, false, false, false }, true, "", true, false, true },
        { "automatic with an installer update", { 0, true, true, true, false }, true, SOFTWARE_TITLE, true, true,
          true },
        { "nothing waits: the item goes", { 0, false, false, false, false }, false, "", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Apply (c.state);
        Gui().OnUpdateFromServer();
        EXPECT_EQ (Gui().GetToolbar()->IsShowingUpdateItem(), c.item);
        EXPECT_EQ (BoxTitle(), c.title);
        EXPECT_EQ (DownloadsStarted(), c.downloads);
        EXPECT_EQ (QuestionFlag(), c.flagAfter);
        const auto& settings = KXPrefs::get()->mSettings;
        // In the row with builds already asked about, Apply() itself wrote this number; in the
        // automatic rows the call under test has to write it.
        EXPECT_EQ (settings.lastInstallerBuildWeAskedAbout == SERVER_BUILD, c.buildsRecorded);
    }

    // The same builds are asked about once: an answer records them, and the next server answer asks no more.
    Apply ({ 1, true, false, true, false });
    Gui().OnUpdateFromServer();
    ASSERT_EQ (BoxTitle(), INSTALL_TITLE);
    Answer (SafeMsgDialog::RESULT_NO);
    {
        // The first question took the flag, so it is raised again; otherwise the missing question
        // would prove nothing about the recorded builds.
        const juce::ScopedLock sl (TheCatalog().mLock);
        TheCatalog().bUpdatesFound = true;
    }
    Gui().OnUpdateFromServer();
    EXPECT_EQ (BoxTitle(), "");

    // No question is stacked on an open box.
    Apply ({ 1, true, false, true, false });
    // Opened after Apply(), which closes whatever dialog is showing.
    Gui().DoMsgBox ("other", "Other", "m", 3, false, {});
    Gui().OnUpdateFromServer();
    EXPECT_EQ (ShownBoxId(), "other");
    EXPECT_TRUE (QuestionFlag()) << "the flag waits for the next answer";
}

TEST_F (UpdateDecisions, ModeChangesAndTheUpdateItemAct)
{
    auto& catalog = TheCatalog();
    const auto update = catalog.pluginFolder.getChildFile ("plugindatafile_update");

    Apply ({ 2, true, false, false, false, false });
    ASSERT_TRUE (update.replaceWithText ("waiting update"));
    // Apply() has just removed the item, so it is put back by hand to show that the mode change
    // takes it away.
    Gui().GetToolbar()->ShowUpdateItem (true);
    Gui().OnUpdateModeChanged();
    EXPECT_FALSE (update.existsAsFile()) << "never installing discards a waiting update";
    EXPECT_FALSE (Gui().GetToolbar()->IsShowingUpdateItem());

    Apply ({ 0, true, false, false, false });
    // The change to automatic starts the downloads by itself, without waiting for another server
    // answer.
    Gui().OnUpdateModeChanged();
    EXPECT_TRUE (DownloadsStarted());

    // Nothing waits: a mode change does nothing.
    Apply ({ 2, false, false, false, false });
    // The same file and mode as in the first step, but with the pack up to date: the file is
    // discarded only when the catalog has something waiting.
    ASSERT_TRUE (update.replaceWithText ("waiting update"));
    Gui().OnUpdateModeChanged();
    EXPECT_TRUE (update.existsAsFile());
    // Removed so that the steps below do not start with a waiting update file.
    update.deleteFile();

    // The item asks in mode 1 even about builds asked before.
    Apply ({ 1, true, false, false, true });
    // Neither the clear question flag nor the recorded builds hold the question back when the user
    // clicks the item.
    Gui().OnUpdateItemClicked();
    EXPECT_EQ (BoxTitle(), INSTALL_TITLE);
    Apply ({ 0, true, false, false, false });
    Gui().OnUpdateItemClicked();
    EXPECT_EQ (BoxTitle(), "") << "no newer installer";
    EXPECT_TRUE (DownloadsStarted());
}

TEST_F (UpdateDecisions, AModuleLoadAsksAboutAKnownSoftwareUpdate)
{
    Apply ({ 1, false, false, false, false });
    Gui().OnSuccessfulCodeRezLoad();
    EXPECT_EQ (BoxTitle(), "") << "no newer installer: no question";
    EXPECT_FALSE (Gui().GetToolbar()->IsShowingUpdateItem());

    Apply ({ 1, false, false, false, false });
    TCatItem installer;
    // Fills the local copy with the entry Apply() stored; changes to it count only once
    // UpdateItem() writes it back.
    TheCatalog().GetItemByID (KXPrefs::get()->InstallerProductID(), installer);
    // The installer's build numbers stay level at 41, so it is this version text that makes a
    // software update known.
    installer.release_build = "99.0.0";
    TheCatalog().UpdateItem (installer, false);
    Gui().OnSuccessfulCodeRezLoad();
    EXPECT_EQ (ShownBoxId(), "askToUpdate");
    EXPECT_TRUE (Gui().GetToolbar()->IsShowingUpdateItem());
    EXPECT_FALSE (QuestionFlag()) << "the question was taken";
}

TEST (SoftwareUpdaterVersions, CompareTheirThreePartsAsNumbers)
{
    struct Case
    {
        const char* server;
        const char* running;
        bool newer;
    };
    // Parts are compared as numbers from the left: 1.0.9 is older than 1.0.12 because 9 < 12,
    // although plain text order would say otherwise. A fourth part is ignored, and 1..13 reads as
    // 1, 0, 13. A version with too few parts gives false: 1.0.13 is not newer than 1.0, even
    // though 13 would beat a missing part taken as 0.
    const Case cases[] = {
        { "1.0.13", "1.0.12", true },   { "1.0.12", "1.0.12", false }, { "1.1.0", "1.0.12", true },
        { "0.9.99", "1.0.12", false },  { "2.0.0", "1.9.9", true },    { "1.0.12.1", "1.0.12", false },
        { "1.0.9", "1.0.12", false },   { " 1.0.13", "1.0.12", true }, { "1.x.3", "1.0.4", false },
        // An empty piece counts, as 0.
        { "1..13", "1.0.12", true },   { "", "1.0.12", false },       { "1.0.13", "1.0", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.server) + " vs " + c.running);
        EXPECT_EQ (SoftwareUpdater::IsNewerVersion (c.server, c.running), c.newer);
    }
}
