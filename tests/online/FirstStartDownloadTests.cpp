#include "PrefsFixture.h"
#include "StandInStore.h"

#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "core/base/MessageConstants.h"
#include "editor/GuiManager.h"
#include "online/KXInternet.h"
#include "online/SharedLoginFile.h"
#include "store/Catalog.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"
#include "support/TempHome.h"

#include <atomic>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
const char* const MODULE_ID = "7426";

juce::String ProductPage (bool library)
{
    return juce::String (R"({"data": [{"id": 7426, "name": "Plinkett 72Q", "type": "plugins")")
           + (library ? R"(, "compatible_build": 3)" : "") + R"(}], "meta": {"current_page": 1, "last_page": 1}})";
}
} // namespace

/** A first start with no module data file: the user signs in through the shared file and the stand-in store offers
    the module product in the library and serves `package` as its download. */
class FirstStartDownload : public PrefsFixture
{
protected:
    void TearDown() override
    {
        processor.reset();
        PrefsFixture::TearDown();
    }

    void Start (const juce::MemoryBlock& package)
    {
        WriteSettingsFile ({ "StoreServerAddress", store.BaseAddress(), "ClientSecret", store.clientSecret,
                             "AuthCode", juce::Base64::toBase64 (store.clientId + ":" + store.clientSecret) });
        const auto shared = MakerFolder().getChildFile ("Shared").getChildFile ("init.data");
        ASSERT_TRUE (SharedLoginFile::Write (shared, store.email, store.password, KXPrefs::GetMachineKey()));

        store.SetScript ([this, package] (const StandInStore::Request& request, StandInStore::Answer& answer) {
            const auto path = request.Path();
            if (path == "/api/library" || path == "/api/products")
            {
                answer.body = ProductPage (path == "/api/library");
                return true;
            }
            if (path == "/api/products/7426/prepare")
                return true;
            if (path != "/api/products/7426/builds/latest/download")
                return false;
            // The server prepares the build once, then sends it slowly enough for the progress to show.
            if (downloadRequests++ == 0)
            {
                answer.status = 202;
                return true;
            }
            answer.contentType = "application/octet-stream";
            answer.bytes = package;
            answer.trickleMs = 5;
            return true;
        });

        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        WaitForPresetScan();
        core = processor->GetCore();
        ASSERT_NE (core, nullptr);
        ASSERT_EQ (core->mModule, nullptr) << "no module data file yet";
        pluginFile = juce::File (KXInternet::get()->mCatalog.GetPluginFilePath());
    }

    CapturingLogger log;
    StandInStore store;
    std::atomic<int> downloadRequests { 0 };
    std::unique_ptr<KxpluginAudioProcessor> processor;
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
        60000))
        << log.Lines().joinIntoString ("\n");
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

    juce::StringArray heard;
    struct Listener : juce::ActionListener
    {
        explicit Listener (juce::StringArray& list) : messages (list) {}
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray& messages;
    } listener (heard);

    Start (package);
    KXInternet::get()->mResultBroadcaster.addActionListener (&listener);
    const auto failed = CM_PRODUCT_DOWNLOAD_FAILED + juce::String (MODULE_ID);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return heard.contains (failed); }, 60000));
    KXInternet::get()->mResultBroadcaster.removeActionListener (&listener);

    EXPECT_FALSE (heard.contains (CM_PRODUCT_DOWNLOADED + juce::String (MODULE_ID)));
    EXPECT_FALSE (pluginFile.exists());
    EXPECT_EQ (core->mModule, nullptr);
    EXPECT_EQ (KXInternet::get()->mCatalog.GetPluginModuleInfo().revisionNumber, 0);
}
