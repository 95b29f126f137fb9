#include "StoreClientFixture.h"

#include "editor/NotificationDialog.h"
#include "store/Updater.h"
#include "gui/SafeDialog.h"
#include "store/WebStatusNoticeWindow.h"
#include "support/CapturingLogger.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
// Draws an RGB image without alpha, so the same picture suits both encoders, and returns a copy of
// the stream's bytes that outlives the stream.
juce::MemoryBlock Encoded (juce::ImageFileFormat& format, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock Png (int width, int height)
{
    juce::PNGImageFormat png;
    return Encoded (png, width, height, juce::Colours::teal);
}

juce::MemoryBlock Jpeg (int width, int height)
{
    juce::JPEGImageFormat jpeg;
    return Encoded (jpeg, width, height, juce::Colours::orange);
}
} // namespace

/** A signed-in client against the stand-in store, its catalog's folders made, and a stand-in `xdg-open` first on
    PATH that records what it is asked to open. */
class StoreNotices : public StoreClientFixture
{
protected:
    void SetUp() override
    {
        StoreClientFixture::SetUp();
        // Without a client there is nothing to sign in; `savedPath` then stays empty, and TearDown
        // leaves PATH alone.
        if (client == nullptr)
            return;
        SignInWithToken();

        opened = home.getChildFile ("opened.txt");
        const auto bin = home.getChildFile ("bin");
        ASSERT_TRUE (bin.createDirectory().wasOk());
        const auto script = bin.getChildFile ("xdg-open");
        // Each call appends its first argument as one line, so Opened() lists the calls in order.
        // The "\n" line ending matters: with a carriage return after "#!/bin/sh" the system would
        // look for an interpreter whose name ends in that character. For the same reason no
        // Unicode header may stand before "#!".
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\necho \"$1\" >> \"" + opened.getFullPathName() + "\"\n", false,
                                             false, "\n"));
        // A file without the execute bit is passed over in the PATH search, and a real opener
        // further along could run instead.
        ASSERT_TRUE (script.setExecutePermission (true));
        savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        // Child processes inherit this environment. The old PATH stays behind the new folder, so
        // other programs are still found.
        setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // Empty means that SetUp did not get as far as changing PATH, or that none was set;
        // writing it back would leave an empty PATH.
        if (savedPath.isNotEmpty())
            setenv ("PATH", savedPath.toRawUTF8(), 1);
        StoreClientFixture::TearDown();
    }

    // The last line break is trimmed because it would count as one more, empty entry. Before the
    // first call there is no file, which reads as an empty list.
    juce::StringArray Opened() const { return juce::StringArray::fromLines (opened.loadFileAsString().trimEnd()); }

    juce::File ImageFile (const juce::String& id) const
    {
        // The name ends in ".png" whatever the encoding of the content, which the JPEG case below
        // relies on.
        return client->mCatalog.GetImagesFolder().getChildFile (id + ".png");
    }

    /** Whether the store has been asked for the image, waiting up to `timeoutMs`. */
    bool Requested (const juce::String& id, int timeoutMs = EVENT_DEADLINE_MS)
    {
        return PumpMessagesUntil ([&] { return store.Paths().contains ("/api/images/" + id); }, timeoutMs);
    }

    bool ImageIdle()
    {
        // Both conditions are read under one lock: the image request must have ended, and no
        // finished download may still wait in the list to be handled.
        return PumpMessagesUntil ([this] {
            const juce::ScopedLock sl (client->mLock);
            return client->imageRequest.state == 0 && client->finishedDownloads.isEmpty();
        });
    }

    juce::File opened; // in the home, set up with it
    juce::String savedPath;
};

//==============================================================================
TEST_F (StoreNotices, ImagesComeFromTheCacheOrAreFetched)
{
    ASSERT_TRUE (client->mCatalog.GetImagesFolder().createDirectory());
    auto& catalog = client->mCatalog;
    // Handed in before every call, to tell an image left alone from one that was written.
    // juce::Image compares by shared pixel data, so equality means the very same image, not one
    // that looks alike.
    const juce::Image untouched (juce::Image::ARGB, 3, 3, true);

    // An empty `prepare` leaves the file missing. `result` is what GetImage returns and `fetched`
    // whether a request follows; one does not imply the other: "absent" and the empty id both
    // return false, but only "absent" is requested.
    struct Case
    {
        const char* what;
        const char* id;
        std::function<void (const juce::File&)> prepare;
        bool existenceOnly;
        bool result;
        bool fetched;
    };
    // Both temporary blocks live until the call ends, so the data pointer stays valid. The 4 by 2
    // size differs from the 3 by 3 of `untouched`, which shows that the file was really loaded.
    const auto writeJpeg = [] (const juce::File& f) { f.replaceWithData (Jpeg (4, 2).getData(), Jpeg (4, 2).getSize()); };
    // The ids differ because the store's list of paths grows through the loop; a request from one
    // case would otherwise be taken for one of a later case.
    const Case cases[] = {
        { "empty id: nothing asked", "", {}, false, false, false },
        { "present, existence only: untouched", "there", writeJpeg, true, true, false },
        { "missing, existence only: fetched all the same", "absent", {}, true, false, true },
        { "JPEG under the png name loads", "photo", writeJpeg, false, true, false },
        { "zero-length file: fetched again", "empty", [] (const juce::File& f) { f.create(); }, false, false, true },
        { "corrupt file: fetched again", "corrupt", [] (const juce::File& f) { f.replaceWithText ("not an image"); },
          false, false, true },
        { "a folder of that name: fetched", "folder", [] (const juce::File& f) { f.createDirectory(); }, false, false,
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.prepare)
            c.prepare (ImageFile (c.id));
        auto image = untouched;
        EXPECT_EQ (catalog.GetImage (c.id, image, c.existenceOnly, false), c.result);
        // An existence check must leave the image alone, and a load must give the file's size.
        // After a failed load the old image or an invalid one is accepted, but not some other
        // valid image.
        if (c.existenceOnly)
            EXPECT_EQ (image, untouched);
        else if (c.result)
            EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 4, 2));
        else
            EXPECT_FALSE (image.isValid() && image != untouched);
        // An expected request has ten seconds to come. Where none is expected the full 200 ms
        // pass, since only elapsed time can show that nothing was asked.
        EXPECT_EQ (Requested (c.id, c.fetched ? 10000 : 200), c.fetched);
        // The client keeps one image request state, so the next case starts only after this fetch
        // has ended.
        ASSERT_TRUE (ImageIdle());
    }

    // A good image replaces the corrupt file; asked again, the catalog gives it.
    store.AddImage ("corrupt", Png (6, 5));
    // Only messages after this index count, so nothing heard during the loop can end the wait
    // early.
    const int from = received.messages.size();
    juce::Image image;
    // Still false, although the store has a good image now: the file on disk is the corrupt one,
    // and this call only starts the fetch. The call after the download message loads the new file,
    // 6 pixels wide.
    EXPECT_FALSE (catalog.GetImage ("corrupt", image, false, false));
    ASSERT_TRUE (WaitForMessage (juce::String (CM_IMAGE_DOWNLOADED) + "corrupt", EVENT_DEADLINE_MS, from));
    EXPECT_TRUE (catalog.GetImage ("corrupt", image, false, false));
    EXPECT_EQ (image.getWidth(), 6);
}

TEST_F (StoreNotices, PlaceholdersOfOwnedProductsAreFetchedInPassing)
{
    auto& catalog = client->mCatalog;
    ASSERT_TRUE (catalog.GetImagesFolder().createDirectory());
    ImageFile ("cached").replaceWithData (Png (2, 2).getData(), Png (2, 2).getSize());
    struct Product
    {
        const char* id;
        const char* placeholder;
        bool owned;
    };
    // One product for each reason to fetch or not: owned with its image in the cache, owned with
    // the image missing, not owned, and owned without a placeholder id. Only the second may lead
    // to a request.
    for (const auto& p : { Product { "11", "cached", true }, Product { "12", "missing", true },
                           Product { "13", "notmine", false }, Product { "14", "", true } })
    {
        TCatItem item;
        item.productID = p.id;
        item.name = "Product " + juce::String (p.id);
        item.productType = "software"; // never downloaded itself
        item.placeholder_id = p.placeholder;
        item.bOwnedByUser = p.owned;
        catalog.UpdateItem (item, false);
    }

    catalog.DownloadAllPurchasedProducts (false);
    ASSERT_TRUE (Requested ("missing"));
    ASSERT_TRUE (ImageIdle());
    // The whole list is compared, so a product download or a request made while signing in would
    // fail the test as well.
    EXPECT_EQ (store.Paths(), juce::StringArray ({ "/api/images/missing" }))
        << "only the owned product's missing placeholder is fetched";
}

//==============================================================================
/** The banner of an editor 400 pixels wide, with the store client's download state set by hand. */
class StatusBanner : public StoreNotices
{
protected:
    void SetUp() override
    {
        StoreNotices::SetUp();
        parent.setSize (400, 300);
        banner = std::make_unique<WebStatusNoticeWindow>();
        // Added without being made visible, so that a test sees the banner show itself. Its 16
        // pixels fill the bottom of the parent: 300 - 16 = 284.
        parent.addChildComponent (*banner);
        banner->setBounds (0, 284, 400, 16);
    }

    void TearDown() override
    {
        // The banner reads the client's state, so it goes before the base fixture is torn down.
        banner.reset();
        StoreNotices::TearDown();
    }

    // Calls the listener directly instead of going through a broadcaster, so the effect can be
    // checked on the next line.
    void Send (const juce::String& message) { banner->actionListenerCallback (message); }

    /** Product `name` downloading in the first slot at `percent`, as download `current` + 1 of `total`. */
    void SetDownload (const juce::String& id, const juce::String& name, int percent, int current, int total)
    {
        // Slot and batch counters change under one lock, so a reader that holds it does not find a
        // new product with old counters.
        const juce::ScopedLock sl (client->mLock);
        auto& slot = *client->downloadPool.slots[0];
        slot.state = 2;
        slot.currentDownloadData.id = id;
        slot.currentDownloadData.item.name = name;
        slot.currentDownloadData.percentDone = percent;
        client->downloadsInBatch = total;
        client->currentDownloadNumber = current;
    }

    // Clears every slot, not just the first that SetDownload fills, and the batch counters with
    // them.
    void EndDownloads()
    {
        const juce::ScopedLock sl (client->mLock);
        for (auto* slot : client->downloadPool.slots)
            slot->state = 0, slot->currentDownloadData = {};
        client->downloadsInBatch = 0;
        client->currentDownloadNumber = 0;
    }

    // The tests look at whether a timer runs and fire it through timerCallback, so they need not
    // wait for real time to pass.
    bool Animating() const { return banner->isTimerRunning (WebStatusNoticeWindow::ANIMATION_TIMER); }
    bool FadeOutPending() const { return banner->isTimerRunning (WebStatusNoticeWindow::FADE_OUT_TIMER); }

    juce::Component parent;
    std::unique_ptr<WebStatusNoticeWindow> banner;
};

TEST_F (StatusBanner, MessagesSetTheTextAndWhetherItIsBusy)
{
    struct Case
    {
        const char* message;
        const char* text; // after the message, starting from "Before"
        bool busy;
    };
    // "Before" as the expected text means that the message leaves the text as it was. Text and
    // activity are separate: CW_RETRIEVING_CATALOG keeps the text and still starts the dots, while
    // the login failures set a text and start nothing.
    const Case cases[] = {
        { CW_RESULT_LOGIN_FAILED, "Failed To Log In. )=", false },
        { CW_RESULT_NO_INTERNET, "Failed To Log In Due To Internet/Firewall Reasons.", false },
        { CW_REFRESHING_FROM_SERVER, "Syncing With Server..", true },
        { CW_GOT_USER_INFO, "Before", false },
        { FULL_USER_CATALOG_RECEIVED, "Retrieved Your Stuff", false },
        { CW_RETRIEVING_USER_PRODUCTS, "Getting Your Stuff", true },
        { CW_USER_PRODUCTS_SUCCESS, "Getting Your Stuff", true },
        { CW_RETRIEVING_CATALOG, "Before", true },
        { FULL_CATALOG_RECEIVED, "Before", true },
        { CW_CATALOG_FAIL, "Failed To Sync With The Server..", false },
        { CW_USER_PRODUCTS_FAIL, "Failed To Sync With The Server..", false },
        { CATALOG_PLUGIN_DOWNLOADED, "Before", true },
        { FULL_USER_VIEW_RECEIVED, "Before", true },
        { CW_DOWNLOADING_IMAGE, "Downloading Images", true },
        { "downloaded_file_7426", "Finished Downloading", false },
        { CW_DONE_DOING_SOMETHING, "Before", false },
        { CM_SAVED_PRESET, "Saved", true },
        { "something_else", "Before", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        // Brings the banner to the same state for each case. The custom text lasts a minute, so
        // its own timer does not end it here; the fade-out fired by hand below hides the banner
        // and lets messages through again, while "Before" stays as the status text.
        banner->ShowCustomMessage ("Before", 60000);
        Send ("ignored while a custom text shows");
        ASSERT_EQ (banner->GetStatusText(), "Before");
        banner->timerCallback (WebStatusNoticeWindow::FADE_OUT_TIMER);
        ASSERT_FALSE (banner->isVisible());
        Send (c.message);
        EXPECT_EQ (banner->GetStatusText(), c.text);
        EXPECT_EQ (banner->isVisible(), c.busy) << "only work makes a hidden banner show";
        EXPECT_EQ (Animating(), c.busy);
        // A message that ends work starts the fade-out, and one that reports work does not.
        // CM_SAVED_PRESET is the exception that does both: the dots run and the fade-out is
        // already pending.
        EXPECT_EQ (FadeOutPending(), ! c.busy || juce::String (c.message) == CM_SAVED_PRESET);
    }
}

TEST_F (StatusBanner, DotsCycleAndTheBannerFadesOutAfterWorkEnds)
{
    Send (CW_REFRESHING_FROM_SERVER);
    EXPECT_TRUE (banner->isVisible());
    EXPECT_TRUE (banner->GetAnimator().isAnimating (banner.get())) << "fading in";
    juce::StringArray shown;
    // The dots repeat after eight ticks, and the text has two of its own. Tick 0 adds one, tick 6
    // adds seven and tick 7 adds none; the ninth tick goes one step into the next round.
    for (int tick = 0; tick < 9; ++tick)
    {
        banner->timerCallback (WebStatusNoticeWindow::ANIMATION_TIMER);
        shown.add (banner->GetDisplayedText());
    }
    EXPECT_EQ (shown[0], "Syncing With Server...");
    EXPECT_EQ (shown[6], "Syncing With Server.." + juce::String::repeatedString (".", 7));
    EXPECT_EQ (shown[7], "Syncing With Server..") << "after seven dots none";

    // The same message twice in a row counts once: the second does not restart the fade-out.
    Send (CW_GOT_USER_INFO);
    EXPECT_FALSE (Animating());
    EXPECT_EQ (banner->GetAnimationFrame(), 0);
    EXPECT_TRUE (FadeOutPending());
    // Stopped by hand, so that a timer found running after the next message could only have been
    // started by that message.
    banner->stopTimer (WebStatusNoticeWindow::FADE_OUT_TIMER);
    Send (CW_GOT_USER_INFO);
    EXPECT_FALSE (FadeOutPending());

    // A different message is no repeat, so it starts the fade-out that the second CW_GOT_USER_INFO
    // did not.
    Send (CW_DONE_DOING_SOMETHING);
    ASSERT_TRUE (FadeOutPending());
    banner->timerCallback (WebStatusNoticeWindow::FADE_OUT_TIMER);
    EXPECT_FALSE (banner->isVisible());
    EXPECT_FALSE (FadeOutPending());
    // After the fade-out the same message has its effect again.
    Send (CW_DONE_DOING_SOMETHING);
    EXPECT_TRUE (FadeOutPending());
}

TEST_F (StatusBanner, DownloadsShowTheirCounterPercentageAndEnd)
{
    SetDownload ("9001", "Deep Pack", 42, 1, 3);
    Send (CW_DOWNLOADING_PRODUCT);
    EXPECT_EQ (banner->GetStatusText(), "Downloading [ 2 / 3 ] Deep Pack");
    // The tick composes the displayed text from the status text, the percentage read from the
    // client and the dots; the status text itself has neither percentage nor dots.
    banner->timerCallback (WebStatusNoticeWindow::ANIMATION_TIMER);
    EXPECT_EQ (banner->GetDisplayedText(), "Downloading [ 2 / 3 ] Deep Pack [42%] .");

    // A slot at 100 percent names nothing: the text stays as it was.
    SetDownload ("9002", "Other Pack", 100, 2, 3);
    // Sent in between because a message repeated at once is dropped: without it the second
    // CW_DOWNLOADING_PRODUCT would have no effect, and the check below would pass without testing
    // the slot at 100 percent.
    Send (CW_DONE_DOING_SOMETHING);
    Send (CW_DOWNLOADING_PRODUCT);
    EXPECT_EQ (banner->GetStatusText(), "Downloading [ 2 / 3 ] Deep Pack");

    // Between the last chunk and the install, the download reads as whole.
    {
        const juce::ScopedLock sl (client->mLock);
        auto& slot = *client->downloadPool.slots[0];
        // The data is copied to the finished list before the slot is cleared, all under one lock,
        // so a reader finds the download in one place or the other.
        client->finishedDownloads.add (slot.currentDownloadData);
        slot.state = 0;
        slot.currentDownloadData = {};
    }
    banner->timerCallback (WebStatusNoticeWindow::ANIMATION_TIMER);
    EXPECT_EQ (banner->GetPercentDownloaded(), 100);
    EXPECT_TRUE (banner->GetDisplayedText().contains ("[100%]"));

    // Installed: the batch is over, the banner says so and fades out six seconds later.
    {
        const juce::ScopedLock sl (client->mLock);
        client->finishedDownloads.clear();
    }
    // The client's state is emptied before the message goes out, so the banner has no product left
    // to name and no percentage to show.
    EndDownloads();
    Send ("downloaded_file_9002");
    EXPECT_EQ (banner->GetStatusText(), "Finished Downloading");
    EXPECT_EQ (banner->GetDownloadingProductId(), "");
    EXPECT_FALSE (banner->GetDisplayedText().contains ("%"));
    EXPECT_TRUE (FadeOutPending());
}

TEST_F (StatusBanner, ACustomTextStaysItsTimeWithoutDots)
{
    // Starts the dots first, so that the check below shows the custom text stopping them.
    Send (CW_REFRESHING_FROM_SERVER);
    banner->ShowCustomMessage ("A new update has been installed.", 10000);
    EXPECT_FALSE (Animating());
    EXPECT_EQ (banner->GetCustomMessage(), "A new update has been installed.");
    // One message that reports work, one that also fades out and one failure: none of them may
    // replace the custom text.
    for (const auto* message : { CW_DOWNLOADING_IMAGE, CM_SAVED_PRESET, CW_RESULT_LOGIN_FAILED })
        Send (message);
    EXPECT_EQ (banner->GetDisplayedText(), "A new update has been installed.");
    banner->timerCallback (WebStatusNoticeWindow::FADE_OUT_TIMER);
    EXPECT_FALSE (banner->isVisible());
    EXPECT_EQ (banner->GetCustomMessage(), "");
    // This was also the last message dropped above. That it works now shows that neither the
    // custom text nor the check for repeats holds it back after the fade-out.
    Send (CW_RESULT_LOGIN_FAILED);
    EXPECT_EQ (banner->GetStatusText(), "Failed To Log In. )=") << "messages count again";
}

//==============================================================================
/** The notification dialog over a parent component, with images in the cache and a stand-in opener. */
class Notifications : public StoreNotices
{
protected:
    void SetUp() override
    {
        StoreNotices::SetUp();
        parent.setSize (800, 600);
        ASSERT_TRUE (client->mCatalog.GetImagesFolder().createDirectory());
        // The size is known to the layout test, which derives its expected bounds from 300 by 200.
        ImageFile ("wide").replaceWithData (Png (300, 200).getData(), Png (300, 200).getSize());
    }

    void TearDown() override
    {
        // Destroyed while the base fixture is still set up, as the dialog works with the client's
        // notifications and images.
        dialog.reset();
        StoreNotices::TearDown();
    }

    /** Puts notifications into the client's list as a fetch would. */
    void SetList (const juce::Array<KXInternet::TNotification>& list)
    {
        const juce::ScopedLock sl (client->mLock);
        client->notifications = list;
    }

    // Title and link are derived from the id, so a test can tell from either which notification it
    // is looking at.
    static KXInternet::TNotification Note (const juce::String& id, const juce::String& imageId,
                                           const juce::String& description = {})
    {
        KXInternet::TNotification note;
        note.id = id;
        note.title = "Title " + id;
        note.description = description;
        note.image_id = imageId;
        note.link = "https://example.com/" + id;
        return note;
    }

    /** Shows the first waiting notification as the GUI manager does. */
    void ShowFirst()
    {
        const auto list = client->GetNotifications();
        ASSERT_FALSE (list.isEmpty());
        dialog->SetParent (&parent);
        dialog->SetNotification (list.getFirst());
        // The image is loaded straight into the dialog. If it is not in the cache, this call has
        // also started its fetch, and the dialog waits for the CM_IMAGE_DOWNLOADED message to show
        // itself.
        if (client->mCatalog.GetImage (list.getFirst().image_id, dialog->GetImage(), false, false))
            dialog->ShowDialog();
        else
            dialog->WaitForImage();
    }

    bool Showing() const
    {
        // A frame object alone does not count as showing: it must also be visible and attached to
        // a parent.
        auto* frame = dialog->GetFrame();
        return frame != nullptr && frame->isVisible() && frame->getParentComponent() != nullptr;
    }

    juce::Component parent;
    std::unique_ptr<NotificationDialog> dialog = std::make_unique<NotificationDialog>();
};

TEST_F (Notifications, LayoutFollowsTheImageAndTheDescription)
{
    // Both use the same image, so any difference in layout comes from the description alone.
    SetList ({ Note ("a", "wide"), Note ("b", "wide", "Fresh sounds for the long winter evenings, out now.") });
    ShowFirst();
    ASSERT_TRUE (Showing());
    EXPECT_EQ (dialog->GetFrame()->GetTitle(), "Title a");
    EXPECT_EQ (dialog->GetFrame()->GetDialogID(), "notificationDlg");
    EXPECT_EQ (dialog->GetImageComponent()->getBounds(), juce::Rectangle<int> (5, 5, 300, 200));
    EXPECT_FALSE (dialog->GetDescriptionEditor().isVisible());
    // The width is the image's 300 plus a margin of 5 on each side; without a description the
    // height is that of the image.
    EXPECT_EQ (dialog->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 310, 200));

    // Shown means read: the second notification is now at the front, and it shows its description.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return store.Paths().contains ("/api/notifications/a/read"); }));
    ShowFirst();
    ASSERT_TRUE (Showing());
    EXPECT_EQ (dialog->GetFrame()->GetTitle(), "Title b");
    auto& editor = dialog->GetDescriptionEditor();
    EXPECT_TRUE (editor.isVisible());
    EXPECT_EQ (editor.getText(), "Fresh sounds for the long winter evenings, out now.");
    // Measures the text the way the dialog is expected to, at the image's width, so the expected
    // height follows whatever font the system has.
    juce::AttributedString text (editor.getText());
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (text, 300.0f);
    const int h = (int) layout.getHeight();
    // The editor starts 5 below the image, at 5 + 200 + 5 = 210, and is h + 15 high. The dialog
    // ends with it: 210 + h + 15 is the 200 + h + 25 checked next.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (5, 210, 300, h + 15));
    EXPECT_EQ (dialog->getHeight(), 200 + h + 25);
    // Checked without pumping messages first: showing a notification takes it out of the client's
    // list at once, before the store has to confirm anything.
    EXPECT_TRUE (client->GetNotifications().isEmpty());
}

TEST_F (Notifications, AMissingImageIsAwaitedAndAnotherImageIgnored)
{
    // Made before the client is busy: it outlives the worker (see CaptureLog).
    auto& log = CaptureLog();
    store.AddImage ("later", Png (120, 80));
    SetList ({ Note ("n", "later") });
    ShowFirst();
    EXPECT_FALSE (Showing());
    // Called by hand with another id, since the dialog must compare the id at the end of the
    // message with the one it waits for.
    dialog->actionListenerCallback (juce::String (CM_IMAGE_DOWNLOADED) + "other");
    EXPECT_FALSE (Showing()) << "another image was downloaded";
    ASSERT_TRUE (PumpMessagesUntil ([this] { return Showing(); }));
    EXPECT_EQ (dialog->GetImageComponent()->getWidth(), 120);
    ASSERT_TRUE (PumpMessagesUntil ([this] { return store.Paths().contains ("/api/notifications/n/read"); }));

    // An image that arrives but does not decode shows nothing and leaves the notification unread.
    log.Clear();
    // The hex escape ends before "P", which is no hex digit, so the block is one byte and fourteen
    // characters, 15 in all. It begins like a PNG but lacks the rest of the signature.
    store.AddImage ("broken", juce::MemoryBlock ("\x89PNG-not-really", 15));
    SetList ({ Note ("m", "broken") });
    ShowFirst();
    // Nothing visible changes when decoding fails, so the log line is the sign that the download
    // was handled. Clearing the log above makes the expected count exactly one.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return log.Count ("Image downloaded - but problem loading it?") == 1; }));
    EXPECT_EQ (client->GetNotifications().size(), 1);
}

TEST_F (Notifications, OnlyAPressOnTheImageOpensTheLinkAndOnlyHttp)
{
    // Has a description, so that its editor is there as a place to press beside the image.
    auto note = Note ("x", "wide", "Some words");
    SetList ({ note });
    ShowFirst();
    ASSERT_TRUE (Showing());
    auto& image = *dialog->GetImageComponent();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // Builds the event as if it came from the given component and passes it to the dialog
    // directly, so the component named in the event decides whether the link opens.
    auto release = [&] (juce::Component& pressedOn) {
        const juce::MouseEvent e (source, { 2.0f, 2.0f }, {}, 1.0f, 0, 0, 0, 0, &pressedOn, &pressedOn, now, { 2.0f, 2.0f },
                                  now, 1, false);
        dialog->mouseUp (e);
    };
    release (dialog->GetDescriptionEditor());
    release (*dialog);
    EXPECT_TRUE (Opened().isEmpty());
    release (image);
    // The opener is a separate process, so its line appears in the file some time after the call
    // returns.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return Opened().size() == 1; }));
    EXPECT_EQ (Opened()[0], "https://example.com/x");

    note.id = "y";
    note.link = "file:///etc/passwd";
    SetList ({ note });
    ShowFirst();
    release (*dialog->GetImageComponent());
    // The release is handled at once; what it posted is delivered here, so a wrong opening would be counted.
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_EQ (Opened().size(), 1) << "a link from the store opens only as http or https";
}

//==============================================================================
TEST_F (StoreNotices, TheUpdaterOpensTheDownloadPageAndTidiesTheInstaller)
{
    auto* prefs = KXPrefs::get();
    auto& catalog = client->mCatalog;
    SoftwareUpdater updater;
    prefs->mBundleProductID = "7430";
    prefs->mStoreProductName = "Plinkett Deluxe Edition";
    // The catalog has no bundle yet, so the address is built from the product name, its words in
    // lower case and joined by hyphens.
    EXPECT_EQ (updater.GetDownloadAddress(), "https://www.briselaudio.com/products/plinkett-deluxe-edition/download");

    TCatItem bundle;
    bundle.productID = "7430";
    bundle.downloadURL = "https://shop.example.com/bundle?ref=Plinkett";
    // With the bundle in the catalog, its own `downloadURL` is used instead of the one built from
    // the name.
    catalog.UpdateItem (bundle, false);
    updater.DownloadInstallerInWebBrowser();
    ASSERT_TRUE (PumpMessagesUntil ([this] { return Opened().size() == 1; }));
    EXPECT_EQ (Opened()[0], bundle.downloadURL) << "the bundle's address is opened unchanged";
    bundle.downloadURL = "file:///etc/passwd";
    catalog.UpdateItem (bundle, false);
    updater.DownloadInstallerInWebBrowser();
    // The call acts at once; what it posted is delivered here, so a wrong opening would be counted.
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_EQ (Opened().size(), 1) << "an address from the store that is not http or https is refused";

    // No installer id on this system: nothing is offered, whatever the catalog holds.
    TCatItem installer;
    installer.productID = "7427";
    installer.release_build = "1.0.13";
    catalog.UpdateItem (installer, false);
    // The catalog entry is the same for both checks, so the setting alone makes the difference
    // between no update and an update.
    prefs->mOtherSystemInstallerProductID = {};
    EXPECT_FALSE (updater.HasUpdate());
    prefs->mOtherSystemInstallerProductID = "7427";
    EXPECT_TRUE (updater.HasUpdate());

    // Housekeeping deletes an old installer inside the product folders, never a file elsewhere.
    const auto inside = juce::File (Catalog::GetProductDownloadFolder ("7427")).getChildFile ("Installer.run");
    const auto outside = home.getChildFile ("Documents").getChildFile ("Installer.run");
    struct Case
    {
        const char* what;
        const char* release;
        int local, server;
        juce::File file;
        bool deleted;
        int localAfter;
    };
    // With an update (1.0.13), the file goes if its revision differs from the server's, as 4 does
    // from 5, and the local revision stays 4. Without one (1.0.12) the file goes too, and the
    // local revision becomes 5.
    const Case cases[] = {
        { "update, same revision: kept", "1.0.13", 5, 5, inside, false, 5 },
        { "update, older revision: deleted", "1.0.13", 4, 5, inside, true, 4 },
        { "no update: deleted, revision taken", "1.0.12", 4, 5, inside, true, 5 },
        { "outside the product folders: kept", "1.0.13", 4, 5, outside, false, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.file.getParentDirectory().createDirectory());
        // Written anew for each case, because the case before may have deleted it; the catalog
        // entry is set again below for the same reason.
        ASSERT_TRUE (c.file.replaceWithText ("installer"));
        installer.release_build = c.release;
        installer.revisionNumber = c.local;
        installer.revisionNumberOnServer = c.server;
        installer.filePath = c.file.getFullPathName();
        catalog.UpdateItem (installer, false);
        updater.TidyInstallerDownload();
        EXPECT_EQ (c.file.exists(), ! c.deleted);
        TCatItem after;
        catalog.GetItemByID ("7427", after);
        EXPECT_EQ (after.revisionNumber, c.localAfter);
        // The path is kept only in the first case. In the last one it is cleared although the file
        // stays on disk: the catalog forgets a file that it may not delete.
        EXPECT_EQ (after.filePath.isEmpty(), c.local != c.server || juce::String (c.release) == "1.0.12");
    }
}
