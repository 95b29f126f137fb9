#include "PrefsFixture.h"
#include "StandInStore.h"

#include "core/base/MessageConstants.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "online/KXInternet.h"
#include "online/SharedLoginFile.h"
#include "store/Catalog.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"
#include "support/TempHome.h"

#include <atomic>
#include <optional>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
const char* const MODULE_ID = "7426";
/** How long a first start may take to fetch, install and load the module: a bound for a stuck run on a loaded
    machine (or under a sanitizer), never a pace; each wait ends as soon as what it waits for has happened. */
constexpr int START_WAIT_MS = 300000;

juce::String ProductPage (bool library, const juce::String& name)
{
    return R"({"data": [{"id": 7426, "name": )" + juce::JSON::toString (name) + R"(, "type": "plugins")"
           + (library ? R"(, "compatible_build": 3)" : "") + R"(}], "meta": {"current_page": 1, "last_page": 1}})";
}
} // namespace

/** A first start with no module data file: the user signs in through the shared file and the stand-in store offers
    the module product in the library and serves `package` as its download, cut short after `cutAfter` bytes while
    that is 0 or more. */
class FirstStartDownload : public PrefsFixture
{
protected:
    void SetUp() override
    {
        PrefsFixture::SetUp();
        // Installed before any thread of the store client runs, and removed only after they have stopped.
        if (! UsageLogOn())
            log.emplace();
    }

    void TearDown() override
    {
        second.reset();
        processor.reset();
        PrefsFixture::TearDown();
    }

    /** Whether the settings turn the usage log on; the capture of log lines is then left out, as the usage log
        opens only while no other logger is installed. */
    virtual bool UsageLogOn() const { return false; }

    void Start (const juce::MemoryBlock& package)
    {
        WriteSettingsFile ({ "StoreServerAddress", store.BaseAddress(), "ClientSecret", store.clientSecret,
                             "AuthCode", juce::Base64::toBase64 (store.clientId + ":" + store.clientSecret),
                             "LoggingOn", UsageLogOn() ? "1" : "0" });
        const auto shared = MakerFolder().getChildFile ("Shared").getChildFile ("init.data");
        ASSERT_TRUE (SharedLoginFile::Write (shared, store.email, store.password, KXPrefs::GetMachineKey()));

        store.SetScript ([this, package] (const StandInStore::Request& request, StandInStore::Answer& answer) {
            const auto path = request.Path();
            if (path == "/api/products/7426/prepare")
                return true;
            const bool download = path == "/api/products/7426/builds/latest/download";
            if (failPages && ! download && path.startsWith ("/api/"))
            {
                answer.status = 500;
                return true;
            }
            if (path == "/api/library" || path == "/api/products")
            {
                answer.body = ProductPage (path == "/api/library", productName);
                return true;
            }
            if (! download)
                return false;
            // The server prepares the build once (and for as long as a test holds it), then sends it slowly enough
            // for the progress to show.
            if (downloadRequests++ == 0 || holdBuild)
            {
                answer.status = 202;
                return true;
            }
            answer.contentType = "application/octet-stream";
            answer.bytes = package;
            answer.trickleMs = 5;
            answer.cutAfter = cutAfter;
            return true;
        });

        StartInstance();
    }

    /** A new instance in the same home, as after a restart of the host. */
    void StartInstance()
    {
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        WaitForPresetScan();
        core = processor->GetCore();
        ASSERT_NE (core, nullptr);
        ASSERT_EQ (core->mModule, nullptr) << "no module data file yet";
        pluginFile = juce::File (KXInternet::get()->mCatalog.GetPluginFilePath());
    }

    /** The log lines so far, for a failure's message. */
    juce::String Lines() const { return log.has_value() ? log->Lines().joinIntoString ("\n") : juce::String(); }

    /** Waits until the store client announces `message`, heard from the moment of the call. */
    bool WaitForResult (const juce::String& message)
    {
        struct Listener : juce::ActionListener
        {
            void actionListenerCallback (const juce::String& heard) override { messages.add (heard); }
            juce::StringArray messages;
        } listener;
        auto* client = KXInternet::get();
        client->mResultBroadcaster.addActionListener (&listener);
        const bool heard = PumpMessagesUntil ([&] { return listener.messages.contains (message); }, START_WAIT_MS);
        client->mResultBroadcaster.removeActionListener (&listener);
        return heard;
    }

    std::optional<CapturingLogger> log;
    StandInStore store;
    std::atomic<int> downloadRequests { 0 };
    std::atomic<int> cutAfter { -1 };
    std::atomic<bool> holdBuild { false }, failPages { false };
    juce::String productName { "Plinkett 72Q" };
    std::unique_ptr<KxpluginAudioProcessor> processor, second;
    KXCore* core = nullptr;
    juce::File pluginFile;
};

TEST_F (FirstStartDownload, TheSignedModuleIsDownloadedInstalledAndPlaysWithoutARestart)
{
    juce::MemoryBlock package;
    ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).loadFileAsData (package));
    Start (package);
    auto* container = core->GetContainer();
    ASSERT_NE (container, nullptr);

    bool barShown = false;
    ASSERT_TRUE (PumpMessagesUntil (
        [&] {
            if (auto* bar = container->mInstallationProgressBar.get())
            {
                barShown = bar->isVisible() && bar->getParentComponent() == container
                           && bar->getWidth() == 300 && bar->getHeight() == 25
                           && bar->getBounds().getCentre() == container->getLocalBounds().getCentre().translated (0, 30);
            }
            return core->mModule != nullptr;
        },
        START_WAIT_MS))
        << Lines();
    EXPECT_TRUE (barShown) << "the installation progress shows over the empty panel";
    EXPECT_TRUE (PumpMessagesUntil ([container] { return container->mInstallationProgressBar == nullptr; }))
        << "and is gone once the module has loaded";

    EXPECT_EQ (downloadRequests.load(), 2);
    juce::MemoryBlock installed;
    ASSERT_TRUE (pluginFile.loadFileAsData (installed));
    EXPECT_EQ (installed, package);
    const auto record = KXInternet::get()->mCatalog.GetPluginModuleInfo();
    // Installed as the compatible build, then corrected to the build number the loaded package carries.
    EXPECT_GT (record.revisionNumber, 0);
    EXPECT_EQ (record.filePath, pluginFile.getFullPathName());
    EXPECT_GT (PeakOfNote (*processor), 0.01f) << "a note sounds";
}

TEST_F (FirstStartDownload, ATamperedPackageIsRefusedAndNothingLoads)
{
    juce::MemoryBlock package;
    ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).loadFileAsData (package));
    static_cast<char*> (package.getData())[package.getSize() / 2] ^= 0x20;

    Start (package);
    const auto failed = CM_PRODUCT_DOWNLOAD_FAILED + juce::String (MODULE_ID);
    EXPECT_TRUE (WaitForResult (failed)) << Lines();

    // Refused for its signature: the download itself arrived whole.
    EXPECT_GE (log->IndexOf ("Catalog::SaveProductFromDownloadFile: refusing module package for \"Plinkett 72Q\": "
                            "damaged or not signed by its maker"), 0)
        << Lines();
    EXPECT_GE (log->IndexOfPrefix ("Finished Download for => \"Plinkett 72Q\""), 0);
    EXPECT_LT (log->IndexOfPrefix ("Failed to writeInputstream to download file"), 0);
    EXPECT_FALSE (pluginFile.exists());
    EXPECT_EQ (core->mModule, nullptr);
    EXPECT_EQ (KXInternet::get()->mCatalog.GetPluginModuleInfo().revisionNumber, 0);
}

TEST_F (FirstStartDownload, APackageCutShortInstallsNothingAndTheNextStartFetchesItWhole)
{
    juce::MemoryBlock package;
    ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).loadFileAsData (package));
    cutAfter = (int) (package.getSize() * 8 / 10);

    Start (package);
    EXPECT_TRUE (WaitForResult (CM_PRODUCT_DOWNLOAD_FAILED + juce::String (MODULE_ID)))
        << Lines();

    // The log says why, the unfinished file is gone, and nothing half-written was installed.
    EXPECT_GE (log->IndexOfPrefix ("Failed to writeInputstream to download file for \"Plinkett 72Q\""), 0)
        << Lines();
    EXPECT_GE (log->IndexOfPrefix ("Download stream of \"Plinkett 72Q\" ended: "), 0);
    EXPECT_LT (log->IndexOfPrefix ("Finished Download for => \"Plinkett 72Q\""), 0);
    auto& catalog = KXInternet::get()->mCatalog;
    EXPECT_TRUE (juce::File (Catalog::GetProductDownloadFolder (MODULE_ID)).findChildFiles (juce::File::findFiles, true).isEmpty());
    EXPECT_FALSE (pluginFile.exists());
    EXPECT_FALSE (catalog.GetPluginUpdateFile().exists());
    EXPECT_EQ (core->mModule, nullptr);
    EXPECT_EQ (catalog.GetPluginModuleInfo().revisionNumber, 0);

    // The next start of the host, with the store sending the whole body.
    processor.reset();
    core = nullptr;
    cutAfter = -1;
    StartInstance();
    ASSERT_TRUE (PumpMessagesUntil ([this] { return core->mModule != nullptr; }, START_WAIT_MS))
        << Lines();
    juce::MemoryBlock installed;
    ASSERT_TRUE (pluginFile.loadFileAsData (installed));
    EXPECT_EQ (installed, package);
    EXPECT_GT (KXInternet::get()->mCatalog.GetPluginModuleInfo().revisionNumber, 0);
    EXPECT_GT (PeakOfNote (*processor), 0.01f) << "a note sounds";
}

TEST_F (FirstStartDownload, ASecondInstanceDuringTheDownloadKeepsTheFetchedCatalogAndTheDownloadInstalls)
{
    juce::MemoryBlock package;
    ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).loadFileAsData (package));
    holdBuild = true;
    Start (package);
    auto& catalog = KXInternet::get()->mCatalog;
    // The first start has fetched the catalog and asks for the module, which the server is still preparing.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return downloadRequests >= 2; }, START_WAIT_MS)) << Lines();
    ASSERT_EQ (catalog.NumItems(), 1);
    ASSERT_FALSE (juce::File (Catalog::GetProductCatalogCacheFile (false)).exists()) << "nothing written yet";

    // A second instance opens while the store fails every page it asks for again.
    failPages = true;
    second.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    WaitForPresetScan();
    ASSERT_NE (second->GetCore(), nullptr);
    EXPECT_EQ (catalog.NumItems(), 1) << "the fetched catalog is kept, not replaced by the missing file";
    EXPECT_EQ (catalog.GetCatalogEmail(), store.email);
    EXPECT_TRUE (KXInternet::get()->IsCurrentlyDownloading (MODULE_ID)) << "the download was still going on";

    holdBuild = false;
    ASSERT_TRUE (PumpMessagesUntil ([this] { return core->mModule != nullptr && second->GetCore()->mModule != nullptr; },
                                    START_WAIT_MS))
        << Lines();
    juce::MemoryBlock installed;
    ASSERT_TRUE (pluginFile.loadFileAsData (installed));
    EXPECT_EQ (installed, package);
    EXPECT_GT (catalog.GetPluginModuleInfo().revisionNumber, 0);

    // Both instances closed and the host started again: the catalog is read back with its item.
    second.reset();
    processor.reset();
    core = nullptr;
    ASSERT_EQ (KXInternet::getWithoutCreating(), nullptr);
    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    WaitForPresetScan();
    EXPECT_EQ (KXInternet::get()->mCatalog.NumItems(), 1);
    EXPECT_EQ (KXInternet::get()->mCatalog.GetCatalogEmail(), store.email);
    ASSERT_NE (processor->GetCore(), nullptr);
    EXPECT_NE (processor->GetCore()->mModule, nullptr) << "the installed module loads at the start";
}

/** The same first start with the usage log on, as a user who sends the log to support has it. */
class FirstStartUsageLog : public FirstStartDownload
{
protected:
    bool UsageLogOn() const override { return true; }
};

TEST_F (FirstStartUsageLog, AProductNameWithLineBreaksForgesNoLine)
{
    juce::MemoryBlock package;
    ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).loadFileAsData (package));
    const juce::String forged ("12:00:00.000 FORGED");
    productName = "Plinkett 72Q\n" + forged + "\r\n" + forged + "\u2028" + forged;
    Start (package);
    ASSERT_TRUE (PumpMessagesUntil ([this] { return core->mModule != nullptr; }, START_WAIT_MS));
    processor.reset();

    const auto logs = LogFolder().findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (logs.size(), 1);
    juce::StringArray lines;
    lines.addLines (logs[0].loadFileAsString());
    int naming = 0;
    for (const auto& line : lines)
    {
        EXPECT_FALSE (line.trimStart().startsWith (forged)) << line;
        EXPECT_FALSE (line.containsChar ((juce::juce_wchar) 0x2028)) << line;
        naming += line.contains ("Plinkett 72Q\\n" + forged) ? 1 : 0;
    }
    EXPECT_GE (naming, 3) << "the name is logged, quoted, by the download and the install";
}
