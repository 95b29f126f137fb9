#include "PrefsFixture.h"
#include "StandInStore.h"

#include "core/PluginProcessor.h"
#include "online/KXInternet.h"
#include "online/SharedLoginFile.h"
#include "support/TempHome.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** A real instance's first start, with the store server's address and the client credentials in the settings file. */
class ProcessorSignIn : public PrefsFixture
{
protected:
    void TearDown() override
    {
        processor.reset();
        PrefsFixture::TearDown();
    }

    StandInStore store;
    std::unique_ptr<juce::AudioProcessor> processor;
};

TEST_F (ProcessorSignIn, FirstStartSignsInWithTheSharedFileAndSavesTheTokenEnciphered)
{
    store.clientSecret = "settings-secret";
    WriteSettingsFile ({ "StoreServerAddress", store.BaseAddress(), "ClientSecret", store.clientSecret, "AuthCode",
                         juce::Base64::toBase64 (store.clientId + ":" + store.clientSecret) });
    const auto shared = MakerFolder().getChildFile ("Shared").getChildFile ("init.data");
    ASSERT_TRUE (SharedLoginFile::Write (shared, store.email, store.password, KXPrefs::GetMachineKey()));

    processor.reset (createPluginFilter());
    WaitForPresetScan();

    auto* client = KXInternet::getWithoutCreating();
    ASSERT_NE (client, nullptr);
    ASSERT_TRUE (PumpMessagesUntil ([client] { return client->bSignedIn.load(); }));
    ASSERT_TRUE (store.WaitForRequests (1));
    EXPECT_EQ (store.Requests()[0].Path(), "/oauth/token");

    // The container saves the settings on "logged_in": the name in clear, the token only enciphered.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return ReadSettingsFile()["username"] == store.email; }));
    const auto settingsText = SettingsPath().loadFileAsString();
    EXPECT_TRUE (ReadSettingsFile()["accessToken"].isNotEmpty());
    EXPECT_FALSE (settingsText.contains (store.token));
    EXPECT_FALSE (settingsText.contains (store.password));
}
