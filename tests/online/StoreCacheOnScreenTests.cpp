#include "StoreEditorFixture.h"

#include "core/KXCore.h"
#include "core/base/MessageConstants.h"
#include "online/KXInternet.h"
#include "prefs/GeneralPrefs.h"
#include "prefs/KXPreferencePanel.h"
#include "store/Catalog.h"
#include "support/TempHome.h"

namespace
{
/** Bytes that start like a PNG file; the image cache stores them as they are. */
juce::MemoryBlock PngLike (size_t size)
{
    juce::MemoryBlock data (size);
    juce::Random random (11);
    for (size_t i = 0; i < size; ++i)
        data[i] = (char) random.nextInt (256);
    data[0] = (char) 0x89;
    data[1] = 'P';
    data[2] = 'N';
    data[3] = 'G';
    return data;
}

struct ResultLog : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};
} // namespace

class StoreCacheOnScreen : public StoreEditorFixture
{
protected:
    bool SignedInAtStart() const override { return true; }
};

TEST_F (StoreCacheOnScreen, ClearingTheCacheDuringAnImageDownloadLetsTheNextImageThrough)
{
    const auto slow = PngLike (70000);
    const auto next = PngLike (5000);
    store.SetScript ([&] (const StandInStore::Request& request, StandInStore::Answer& answer) {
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
    ASSERT_TRUE (PumpMessagesUntil ([this] { return client->bSignedIn.load(); }, 10000));

    ResultLog results;
    client->mResultBroadcaster.addActionListener (&results);
    client->DownloadImage ("slow");
    ASSERT_TRUE (PumpMessagesUntil ([this] {
        const juce::ScopedLock sl (client->mLock);
        return client->imageRequest.currentDownloadData.bytesReceived >= 32768;
    }));

    auto* panel = KXPreferencePanel::ForCore (processor->GetCore());
    ASSERT_NE (panel, nullptr);
    panel->Open();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->isShowing() && panel->GetCurrentPage() != nullptr; }));
    auto* general = dynamic_cast<GeneralPrefs*> (panel->GetCurrentPage());
    ASSERT_NE (general, nullptr);
    PumpMessagesFor (100);

    // The click cancels the image the worker is reading; the next image is asked for at once.
    juce::uint32 generation;
    {
        const juce::ScopedLock sl (client->mLock);
        generation = client->imageRequest.generation;
    }
    ASSERT_TRUE (ClickAndWait (*general->clearCacheButton, [&] {
        const juce::ScopedLock sl (client->mLock);
        return client->imageRequest.generation != generation;
    }));
    client->DownloadImage ("next");

    EXPECT_TRUE (PumpMessagesUntil ([&] { return results.messages.contains (juce::String (CM_IMAGE_DOWNLOADED) + "next"); },
                                    10000));
    client->mResultBroadcaster.removeActionListener (&results);
    const auto images = client->mCatalog.GetImagesFolder();
    juce::MemoryBlock stored;
    EXPECT_TRUE (images.getChildFile ("next.png").loadFileAsData (stored));
    EXPECT_EQ (stored, next);
    EXPECT_FALSE (images.getChildFile ("slow.png").exists());
    EXPECT_FALSE (results.messages.contains (juce::String (CM_IMAGE_DOWNLOADED) + "slow"));
}
