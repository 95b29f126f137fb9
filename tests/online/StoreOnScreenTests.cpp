/*
 * Runs whole plug-in instances with their editor on a display and checks what a user sees of the
 * store: a notification, the download banner and the update question. The fixture writes settings
 * and a shared sign-in file into the home, then starts and stops instances there, so what one run
 * saved is found by the next. Scripts for the store are set before an instance starts, because the
 * client sends its requests unprompted. Tests wait by pumping the message loop until a component,
 * the catalog's messages or the store's record of requests shows the expected state.
 */
#include "StoreClientFixture.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "core/base/MessageConstants.h"
#include "editor/GuiManager.h"
#include "editor/NotificationDialog.h"
#include "gui/SafeDialog.h"
#include "gui/SafeMsgDialog.h"
#include "online/KXInternet.h"
#include "online/SharedLoginFile.h"
#include "store/Catalog.h"
#include "store/WebStatusNoticeWindow.h"
#include "support/CapturingLogger.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"

#include <X11/Xlib.h>

#include <atomic>
#include <memory>

// The factory that a JUCE plug-in defines for its wrapper. The caller owns the processor it
// returns, here through the `unique_ptr` in Start.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
juce::MemoryBlock Artwork (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff17b4b4), 0.0f, 0.0f, juce::Colour (0xff24192f),
                                             (float) width, (float) height, false));
    // Without a colour argument this paints with the current fill, so the gradient has to be set
    // before it.
    g.fillAll();
    g.setColour (juce::Colours::white);
    g.setFont (28.0f);
    g.drawText ("WINTER SALE", image.getBounds(), juce::Justification::centred);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** The bundle product that the editor asks for once the catalog has arrived. */
bool AnswerBundle (const StandInStore::Request& request, StandInStore::Answer& answer)
{
    // False leaves the request to the rest of the calling script, or to the store's own answers
    // where this function is the whole script.
    if (request.Path() != "/api/products/7430")
        return false;
    answer.body = R"({"data": {"id": 7430, "name": "Plinkett 72Q Bundle", "type": "bundles"}})";
    return true;
}
} // namespace

/** Real instances with their editor on the display, signed in through the shared file against the stand-in store;
    an instance can be closed and started again in the same home, as after a restart of the host. */
class StoreOnScreen : public PrefsFixture
{
protected:
    void SetUp() override
    {
        PrefsFixture::SetUp();
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display (run under Xvfb)";
        ASSERT_TRUE (store.IsListening());
        // Keys and values alternate in one flat list. AuthCode is id and secret joined by a colon
        // in Base64, the form that HTTP Basic authentication uses.
        juce::StringArray settings { "StoreServerAddress", store.BaseAddress(), "ClientSecret", store.clientSecret,
                                     "AuthCode", juce::Base64::toBase64 (store.clientId + ":" + store.clientSecret) };
        settings.addArray (ExtraSettings());
        WriteSettingsFile (settings);
        // Must be in place before Start: with this file an instance signs in by itself, and no
        // test has to go through the sign-in window.
        const auto shared = MakerFolder().getChildFile ("Shared").getChildFile ("init.data");
        ASSERT_TRUE (SharedLoginFile::Write (shared, store.email, store.password, KXPrefs::GetMachineKey()));
    }

    void TearDown() override
    {
        // Covers tests that end early with an instance still open, and does no harm if none was
        // started.
        Stop();
        PrefsFixture::TearDown();
    }

    // For derived fixtures: keys and values in turn, appended to the settings before the first
    // instance reads them.
    virtual juce::StringArray ExtraSettings() const { return {}; }

    /** A new instance with its editor window shown; every run of the process starts unpainted. */
    void Start()
    {
        GuiManager::bInterfaceHasBeenSeen = false;
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        WaitForPresetScan();
        editor.reset (processor->createEditorIfNeeded());
        // Without a window manager some window properties name atoms that do not exist yet; Xlib's default handler
        // would end the process, as a host's handler would not.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        editor->addToDesktop (0);
        editor->setVisible (true);
        KXInternet::get()->mCatalog.addActionListener (&catalogHeard);
    }

    void Stop()
    {
        // Asks for an existing client only, so that stopping without an instance does not make
        // one. The listener is removed while the catalog is still there.
        if (auto* internet = KXInternet::getWithoutCreating())
            internet->mCatalog.removeActionListener (&catalogHeard);
        // JUCE requires an editor to be deleted before its processor.
        editor.reset();
        processor.reset();
        // Otherwise WaitForLibrary would find the last run's message in the next run and return
        // before the library has arrived.
        catalogHeard.messages.clear();
    }

    GuiManager& Gui() { return *processor->GetCore()->GetGuiManager(); }

    /** Waits for the library's last page and lets the editor act on it. */
    bool WaitForLibrary()
    {
        const bool arrived = PumpMessagesUntil ([this] { return catalogHeard.messages.contains (FULL_USER_CATALOG_RECEIVED); },
                                                120000);
        // The pages that listen to the catalog have its message too.
        return PumpPendingMessages() && arrived;
    }

    juce::String ShownBoxTitle()
    {
        // Only the update question counts. Another box gives an empty title, and so does a dialog
        // object that exists but is hidden or detached.
        auto* dialog = Gui().GetMessageDialog()->GetDialog();
        const bool open = dialog != nullptr && dialog->isVisible() && dialog->getParentComponent() != nullptr;
        return open && dialog->GetDialogID() == "askToUpdate" ? dialog->GetTitle() : juce::String();
    }

    bool NotificationShowing()
    {
        auto* dialog = Gui().GetNotificationDialog();
        auto* frame = dialog != nullptr ? dialog->GetFrame() : nullptr;
        return frame != nullptr && frame->isVisible() && frame->getParentComponent() != nullptr;
    }

    // The store's list of paths spans all runs of a test, so a second request after a restart
    // shows as a count of 2.
    int Count (const juce::String& path) const
    {
        int count = 0;
        for (const auto& each : store.Paths())
            count += each == path ? 1 : 0;
        return count;
    }

    // Declared first and therefore destroyed last, so it outlives the store and the instance that
    // may still log.
    CapturingLogger log;
    StandInStore store;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    MessageLog catalogHeard;
};

TEST_F (StoreOnScreen, ANotificationShowsOnceAndNotAgainAfterARestart)
{
    store.AddNotification ("301", "Winter Sale", "Every expansion of the Plinkett 72Q at half price until Sunday.",
                           "77", "https://briselaudio.com/sale");
    store.AddImage ("77", Artwork (360, 150));
    store.SetScript (AnswerBundle);

    Start();
    ASSERT_TRUE (PumpMessagesUntil ([this] { return NotificationShowing(); }, 20000)) << log.Lines().joinIntoString ("\n");
    EXPECT_EQ (Gui().GetNotificationDialog()->GetFrame()->GetTitle(), "Winter Sale");
    ASSERT_TRUE (PumpMessagesUntil ([this] { return store.ReadNotifications() == juce::StringArray ({ "301" }); }));
    SaveSnapshot (Gui(), "notification-shown.png");

    Stop();
    Start();
    // One check for notifications in each run: the second request proves that the new instance did
    // ask, so an absent dialog is not just a check that has not happened yet.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return Count ("/api/notifications") == 2; }, 20000));
    ASSERT_TRUE (PumpMessagesUntil ([] {
        auto* internet = KXInternet::get();
        const juce::ScopedLock sl (internet->mLock);
        return internet->notificationsRequest.state == 0;
    }));
    // A check that the read notification does not show: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (500);
    EXPECT_FALSE (NotificationShowing()) << "a notification once read stays read";
    EXPECT_EQ (store.ReadNotifications().size(), 1);
    SaveSnapshot (Gui(), "notification-after-restart.png");
}

TEST_F (StoreOnScreen, TheBannerCountsADownloadToItsEnd)
{
    juce::MemoryBlock package;
    ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).loadFileAsData (package));
    // Past a quarter, a half, three quarters and seven eighths of the package, the body slows to a piece every
    // quarter second until the banner has shown that many percentages: the test sees the count move however slowly
    // its message loop runs. (Pieces keep coming, so the client keeps announcing its progress to the banner.)
    struct Gate
    {
        std::atomic<int> seen { 0 };
        std::atomic<bool> released { false };
    };
    // Shared, since the store keeps the script, and with it this gate, beyond the end of the test
    // body.
    const auto gate = std::make_shared<Gate>();
    const auto size = (juce::int64) package.getSize();
    auto pace = [gate, size] (juce::int64 sent) {
        int marks = 0;
        // Counts the marks already passed. With a size of 800 the marks are 200, 400, 600 and 700;
        // at 450 bytes two are passed, so each piece waits until the banner has shown two
        // percentages or 250 ms are over.
        for (const juce::int64 eighths : { 2, 4, 6, 7 })
            marks += sent >= size * eighths / 8 ? 1 : 0;
        const auto until = juce::Time::getMillisecondCounter() + 250;
        while (gate->seen < marks && ! gate->released && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep (5);
    };
    // Captures the package by value, since the script can outlive this function's local variables.
    store.SetScript ([package, pace] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        const auto path = request.Path();
        if (AnswerBundle (request, answer))
            return true;
        if (path == "/api/library" || path == "/api/products")
        {
            answer.body = juce::String (R"({"data": [{"id": 7426, "name": "Plinkett 72Q", "type": "plugins")")
                          + (path == "/api/library" ? R"(, "compatible_build": 3)" : "")
                          + R"(}], "meta": {"current_page": 1, "last_page": 1}})";
            return true;
        }
        if (path == "/api/products/7426/prepare")
            return true;
        if (path != "/api/products/7426/builds/latest/download")
            return false;
        answer.contentType = "application/octet-stream";
        answer.bytes = package;
        answer.trickleMs = 5;
        answer.beforePiece = pace;
        return true;
    });
    // A test that ends early lets the paced body go.
    struct Release
    {
        std::shared_ptr<Gate> gate;
        ~Release() { gate->released = true; }
    } release { gate };

    Start();
    auto* banner = Gui().GetStatusBanner();
    juce::Array<int> percentages;
    bool snapped = false;
    ASSERT_TRUE (PumpMessagesUntil (
        [&] {
            const auto text = banner->GetDisplayedText();
            if (banner->isVisible() && text.startsWith ("Downloading [ 1 / 1 ] Plinkett 72Q ["))
            {
                // Takes what follows "Q [", so "Plinkett 72Q [42%]" gives 42; the number ends at
                // the percent sign.
                const int percent = text.fromFirstOccurrenceOf ("Q [", false, false).getIntValue();
                if (percentages.isEmpty() || percentages.getLast() != percent)
                    percentages.add (percent);
                // Reports how many different percentages were seen, which lets the paced body pass
                // its next mark.
                gate->seen = percentages.size();
                if (! snapped && percent >= 40)
                {
                    SaveSnapshot (Gui(), "banner-downloading.png");
                    snapped = true;
                }
            }
            return banner->GetStatusText() == "Finished Downloading";
        },
        300000))
        << log.Lines().joinIntoString ("\n");
    SaveSnapshot (Gui(), "banner-finished.png");

    ASSERT_GE (percentages.size(), 3) << "the percentage was seen moving";
    for (int i = 1; i < percentages.size(); ++i)
        EXPECT_GT (percentages[i], percentages[i - 1]) << "it only counts up";
    // The body slows once more past seven eighths, about 87 percent, which gives the banner time
    // to show a late value.
    EXPECT_GE (percentages.getLast(), 80);
    EXPECT_TRUE (banner->isVisible());
    EXPECT_TRUE (banner->isTimerRunning (WebStatusNoticeWindow::FADE_OUT_TIMER)) << "it fades out six seconds later";
    // The finished download is also installed: the core has loaded a module from it.
    EXPECT_TRUE (PumpMessagesUntil ([this] { return processor->GetCore()->mModule != nullptr; }, 20000));
}

//==============================================================================
/** The stand-in store sells a newer installer (1.0.13, build `installerBuild`) of this product. */
class SoftwareUpdateOnScreen : public StoreOnScreen
{
protected:
    void SetUp() override
    {
        StoreOnScreen::SetUp();
        // Reads `installerBuild` anew for each request, so a test can offer a newer build to the
        // next run without replacing the script.
        store.SetScript ([this] (const StandInStore::Request& request, StandInStore::Answer& answer) {
            const auto path = request.Path();
            if (AnswerBundle (request, answer))
                return true;
            if (path != "/api/library" && path != "/api/products")
                return false;
            answer.body = R"({"data": [{"id": 7427, "name": "Plinkett 72Q Installer", "type": "software",
                              "release_build": "1.0.13", "current_build": )"
                          + juce::String (installerBuild.load()) + R"(, "compatible_build": 4}],
                              "meta": {"current_page": 1, "last_page": 1}})";
            return true;
        });
    }

    // Rewrites the file with everything it held, so values saved by an earlier run survive next to
    // the new id. Called between Stop and Start, so that the next instance starts with it.
    void SetInstallerSetting (const juce::String& id)
    {
        auto settings = ReadSettingsFile();
        settings.set ("InstallerProductID", id);
        juce::StringArray flat;
        for (const auto& key : settings.getAllKeys())
            flat.addArray ({ key, settings[key] });
        WriteSettingsFile (flat);
    }

    std::atomic<int> installerBuild { 5 };
};

TEST_F (SoftwareUpdateOnScreen, IsOfferedOnlyWithTheInstallerSettingAndOncePerBuild)
{
    Start();
    ASSERT_TRUE (WaitForLibrary()) << log.Lines().joinIntoString ("\n");
    TCatItem installer;
    // Shows that the installer did reach the catalog, so the missing question below is due to the
    // missing setting and not to missing data.
    ASSERT_GE (KXInternet::get()->mCatalog.GetItemByID ("7427", installer), 0);
    EXPECT_EQ (installer.release_build, "1.0.13");
    EXPECT_EQ (ShownBoxTitle(), "") << "no installer id set: no update is offered";
    EXPECT_FALSE (Gui().HasUpdatesAvailable());
    Stop();

    SetInstallerSetting ("7427");
    Start();
    ASSERT_TRUE (WaitForLibrary());
    ASSERT_TRUE (PumpMessagesUntil ([this] { return ShownBoxTitle() == "Download software update?"; }));
    SaveSnapshot (Gui(), "update-question.png");
    Stop();

    Start();
    ASSERT_TRUE (WaitForLibrary());
    // The question was not answered in the run before, only shown, and that is enough for build 5
    // to count as asked about.
    EXPECT_EQ (ShownBoxTitle(), "") << "the same build is not asked about again";
    Stop();

    // Only the build changes; the release stays 1.0.13, so the question is tied to the build
    // number.
    installerBuild = 6;
    Start();
    ASSERT_TRUE (WaitForLibrary());
    EXPECT_TRUE (PumpMessagesUntil ([this] { return ShownBoxTitle() == "Download software update?"; }))
        << "a new build is asked about";
}
