#include "PrefsFixture.h"
#include "StandInStore.h"

#include "core/PluginProcessor.h"
#include "online/KXInternet.h"
#include "online/SharedLoginFile.h"
#include "support/KillOnExit.h"
#include "support/TempHome.h"

#include <cstdlib>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace
{
/** The child of KilledSavesOfTheSharedFileLeaveAWholeFileAndNothingTheNextStartKeeps: writes the shared file named
    by the environment, with the credentials it names, over and over until it is killed. */
TEST (SharedFileSavesUntilKilled, DISABLED_Child)
{
    const auto file = juce::File (juce::SystemStats::getEnvironmentVariable ("PLINKETT_KILLED_SAVE_FILE", {}));
    const auto email = juce::SystemStats::getEnvironmentVariable ("PLINKETT_KILLED_SAVE_EMAIL", {});
    const auto password = juce::SystemStats::getEnvironmentVariable ("PLINKETT_KILLED_SAVE_PASSWORD", {});
    ASSERT_NE (file, juce::File());
    const auto key = KXPrefs::GetMachineKey();
    // Two passwords in turn, so that every save changes the file (a save of the bytes it holds writes nothing).
    for (int save = 0;; ++save)
        SharedLoginFile::Write (file, email, password + (save % 2 == 0 ? "" : " again"), key);
}

mode_t FileMode (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

juce::Array<juce::File> HiddenPartFiles (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, ".*.part");
}
} // namespace

TEST_F (ProcessorSignIn, KilledSavesOfTheSharedFileLeaveAWholeFileAndNothingTheNextStartKeeps)
{
    store.clientSecret = "settings-secret";
    WriteSettingsFile ({ "StoreServerAddress", store.BaseAddress(), "ClientSecret", store.clientSecret, "AuthCode",
                         juce::Base64::toBase64 (store.clientId + ":" + store.clientSecret) });
    const auto shared = MakerFolder().getChildFile ("Shared").getChildFile ("init.data");
    const auto folder = shared.getParentDirectory();
    const auto key = KXPrefs::GetMachineKey();
    // An older copy as another writer may leave it, readable by all: the saves make the file owner-only.
    ASSERT_TRUE (SharedLoginFile::Write (shared, "old@example.com", "old password", key));
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 0644), 0);

    ::setenv ("PLINKETT_KILLED_SAVE_FILE", shared.getFullPathName().toRawUTF8(), 1);
    ::setenv ("PLINKETT_KILLED_SAVE_EMAIL", store.email.toRawUTF8(), 1);
    ::setenv ("PLINKETT_KILLED_SAVE_PASSWORD", store.password.toRawUTF8(), 1);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const int watch = ::inotify_init1 (IN_CLOEXEC);
    ASSERT_GE (watch, 0);
    ASSERT_GE (::inotify_add_watch (watch, folder.getFullPathName().toRawUTF8(), IN_CREATE), 0);

    // Kill -9 children the moment a save has made its temporary file, after one or more whole saves, until a kill
    // has come mid-save a few times. Every kill leaves a whole file, the old one or the new.
    constexpr int MAX_KILLS = 60, KILLS_MID_SAVE = 3;
    int killsMidSave = 0, leftoversSoFar = 0;
    for (int kill = 0; kill < MAX_KILLS && killsMidSave < KILLS_MID_SAVE; ++kill)
    {
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_filter=SharedFileSavesUntilKilled.DISABLED_Child",
                                                      "--gtest_also_run_disabled_tests" },
                                  0));
        const KillOnExit killOnExit { child };
        for (int made = 0; made < 2 + kill % 3;)
        {
            pollfd ready { watch, POLLIN, 0 };
            ASSERT_EQ (::poll (&ready, 1, EVENT_DEADLINE_MS), 1) << "the child saves nothing";
            alignas (inotify_event) char events[4096];
            const auto length = ::read (watch, events, sizeof (events));
            for (ssize_t at = 0; at < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (events + at);
                if (event->len > 0 && juce::String (event->name).endsWith (".part"))
                    ++made;
                at += (ssize_t) (sizeof (inotify_event) + event->len);
            }
        }
        ASSERT_TRUE (child.kill());
        child.waitForProcessToFinish (EVENT_DEADLINE_MS);

        SharedLoginFile::Contents contents;
        ASSERT_EQ (SharedLoginFile::Read (shared, key, contents), SharedLoginFile::ReadResult::ok) << "kill " << kill;
        EXPECT_EQ (contents.username, store.email);
        EXPECT_EQ (FileMode (shared), 0600);
        const auto leftovers = HiddenPartFiles (folder);
        for (const auto& leftover : leftovers)
            EXPECT_EQ (FileMode (leftover), 0600) << leftover.getFullPathName();
        killsMidSave += leftovers.size() > leftoversSoFar ? 1 : 0;
        leftoversSoFar = leftovers.size();
    }
    ::close (watch);
    EXPECT_GE (killsMidSave, KILLS_MID_SAVE) << "no kill came mid-save";

    // Earlier versions saved through JUCE's temporary file: an old one of that form is a leftover too, a young one
    // may be such a version's save under way.
    const auto olderForm = folder.getChildFile (".init_temp1f2e3d4c.data");
    const auto youngForm = folder.getChildFile (".init_temp5a6b7c8d.data");
    ASSERT_TRUE (olderForm.replaceWithText ("cut short"));
    ASSERT_TRUE (youngForm.replaceWithText ("under way"));
    ASSERT_TRUE (olderForm.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));

    // The next start clears what the killed saves left and signs in with the file they kept, whichever of the
    // child's two passwords it holds.
    SharedLoginFile::Contents kept;
    ASSERT_EQ (SharedLoginFile::Read (shared, key, kept), SharedLoginFile::ReadResult::ok);
    ASSERT_TRUE (kept.password == store.password || kept.password == store.password + " again") << kept.password;
    store.password = kept.password;
    processor.reset (createPluginFilter());
    WaitForPresetScan();
    EXPECT_TRUE (HiddenPartFiles (folder).isEmpty());
    EXPECT_FALSE (olderForm.exists());
    EXPECT_TRUE (youngForm.exists());
    auto* client = KXInternet::getWithoutCreating();
    ASSERT_NE (client, nullptr);
    EXPECT_TRUE (PumpMessagesUntil ([client] { return client->bSignedIn.load(); }));
}
