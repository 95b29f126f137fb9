/*
 * Checks, through a real click in a shown editor, that clearing the cache abandons a stalled image
 * download and that the next image still gets through. The script leaves one image partly sent;
 * the test waits for that part, clicks, and asks for a second image. The client's download state
 * is read under its lock, and its generation number shows when the click has taken effect.
 */
#include "StoreEditorFixture.h"
#include "StoreTestData.h"

#include "core/KXCore.h"
#include "core/base/MessageConstants.h"
#include "online/KXInternet.h"
#include "prefs/GeneralPrefs.h"
#include "prefs/KXPreferencePanel.h"
#include "store/Catalog.h"
#include "support/TempHome.h"

class StoreCacheOnScreen : public StoreEditorFixture
{
protected:
    // Makes the fixture write the shared login file before the instance exists; the test then only
    // waits for the sign-in.
    bool SignedInAtStart() const override { return true; }
};

TEST_F (StoreCacheOnScreen, ClearingTheCacheDuringAnImageDownloadLetsTheNextImageThrough)
{
    const auto slow = PngLike (70000, 11);
    const auto next = PngLike (5000, 11);
    store.SetScript ([&] (const StandInStore::Request& request, StandInStore::Answer& answer) {
        // Other paths, sign-in among them, go to the default API.
        if (! request.Path().startsWith ("/api/images/"))
            return false;
        const auto id = request.Path().fromLastOccurrenceOf ("/", false, false);
        answer.contentType = "image/png";
        answer.bytes = id == "slow" ? slow : next;
        // The first chunk arrives, then the answer stalls with the rest announced.
        if (id == "slow")
            answer.cutAfter = 40000, answer.stallAfterCut = true;
        return true;
    });
    ASSERT_TRUE (PumpMessagesUntil ([this] { return client->bSignedIn.load(); }));

    ActionLog results;
    client->mResultBroadcaster.addActionListener (&results);
    client->DownloadImage ("slow");
    ASSERT_TRUE (PumpMessagesUntil ([this] {
        const juce::ScopedLock sl (client->mLock);
        // Below the 40000 bytes that the script sends, so it can be reached although the rest
        // never comes.
        return client->imageRequest.currentDownloadData.bytesReceived >= 32768;
    }));

    auto* panel = KXPreferencePanel::ForCore (processor->GetCore());
    ASSERT_NE (panel, nullptr);
    panel->Open();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->isShowing() && panel->GetCurrentPage() != nullptr; }));
    auto* general = dynamic_cast<GeneralPrefs*> (panel->GetCurrentPage());
    ASSERT_NE (general, nullptr);
    ASSERT_TRUE (PumpPendingMessages());

    // The click cancels the image the worker is reading; the next image is asked for at once.
    juce::uint32 generation;
    {
        const juce::ScopedLock sl (client->mLock);
        // Read before the click, so that a later difference shows the click's effect.
        generation = client->imageRequest.generation;
    }
    ASSERT_TRUE (ClickAndWait (*general->clearCacheButton, [&] {
        const juce::ScopedLock sl (client->mLock);
        return client->imageRequest.generation != generation;
    }));
    client->DownloadImage ("next");

    EXPECT_TRUE (PumpMessagesUntil ([&] { return results.messages.contains (juce::String (CM_IMAGE_DOWNLOADED) + "next"); },
                                    10000));
    // `results` is local while the client lives on until the fixture is torn down.
    client->mResultBroadcaster.removeActionListener (&results);
    const auto images = client->mCatalog.GetImagesFolder();
    juce::MemoryBlock stored;
    EXPECT_TRUE (images.getChildFile ("next.png").loadFileAsData (stored));
    EXPECT_EQ (stored, next);
    // The abandoned image must leave neither a file nor a completion message behind.
    EXPECT_FALSE (images.getChildFile ("slow.png").exists());
    EXPECT_FALSE (results.messages.contains (juce::String (CM_IMAGE_DOWNLOADED) + "slow"));
}
