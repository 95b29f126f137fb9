/*
 * Turns the messages of the store client and its catalog into a one-line banner that fades in,
 * animates and fades out. `actionListenerCallback` looks a message up in the `EffectOf` table,
 * sets the text and drives two timers: one steps the dots and reads the download percentage, the
 * other ends the display. `paint` puts the line together from that state through
 * `GetDisplayedText`. The download counters and queues belong to the store client and are read
 * under its lock. A custom text shuts messages out until the fade-out timer fires.
 */
#include "store/WebStatusNoticeWindow.h"

#include "core/base/MessageConstants.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"

namespace
{
constexpr juce::uint32 BANNER_COLOUR = 0xff141414;
constexpr juce::uint32 TEXT_COLOUR = 0xff17b4b4;
constexpr int TEXT_INSET = 5;

/** What a message does to the banner: its new text (empty: unchanged), and whether work goes on or is ending. */
struct Effect
{
    juce::String text;
    bool busy = false;
    bool finishing = false;
};

bool IsOneOf (const juce::String& message, std::initializer_list<const char*> texts)
{
    for (const auto* text : texts)
        if (message == text)
            return true;
    return false;
}

/** The table of messages, tested in order; the first match decides. The download text is filled in by the caller. */
Effect EffectOf (const juce::String& message)
{
    if (message == CW_RESULT_LOGIN_FAILED)
        return { "Failed To Log In. )=", false, false };
    if (message == CW_RESULT_NO_INTERNET)
        return { "Failed To Log In Due To Internet/Firewall Reasons.", false, false };
    if (message == CW_REFRESHING_FROM_SERVER)
        return { "Syncing With Server..", true, false };
    if (message == CW_GOT_USER_INFO)
        return { {}, false, KXPrefs::get()->ShouldUseCommonMachineLevelArea() };
    if (message == FULL_USER_CATALOG_RECEIVED)
        return { "Retrieved Your Stuff", false, false };
    if (IsOneOf (message, { CW_USER_PRODUCTS_SUCCESS, CW_RETRIEVING_USER_PRODUCTS }))
        return { "Getting Your Stuff", true, false };
    if (IsOneOf (message, { CW_CATALOG_SUCCESS, FULL_CATALOG_RECEIVED, CW_RETRIEVING_CATALOG }))
        return { {}, true, false };
    if (IsOneOf (message, { CW_USER_PRODUCTS_FAIL, CW_CATALOG_FAIL }))
        return { "Failed To Sync With The Server..", false, true };
    if (message == CATALOG_PLUGIN_DOWNLOADED)
        return { {}, true, false };
    if (IsOneOf (message, { CW_RETRIEVING_USER_STORE_VIEW, CW_USER_STORE_VIEW_SUCCESS, FULL_USER_VIEW_RECEIVED }))
        return { {}, true, false };
    if (message == CW_DOWNLOADING_IMAGE)
        return { "Downloading Images", true, false };
    if (message == CW_DOWNLOADING_PRODUCT)
        return { {}, true, false };
    // The one substring test in the table: a message that carries more than the constant matches
    // too, unless an equality above has taken it.
    if (message.contains (CM_PRODUCT_DOWNLOADED))
        return { "Finished Downloading", false, true };
    if (message == CW_DONE_DOING_SOMETHING)
        return { {}, false, true };
    if (message == CM_SAVED_PRESET)
        return { "Saved", true, true };
    // A message without an entry is neither busy nor worded: the text stays, the dots stop and the
    // fade-out delay starts.
    return {};
}
} // namespace

WebStatusNoticeWindow::WebStatusNoticeWindow()
{
    auto* internet = KXInternet::get();
    internet->mStatusBroadcaster.addActionListener (this);
    internet->mResultBroadcaster.addActionListener (this);
    internet->mCatalog.addActionListener (this);

    setInterceptsMouseClicks (false, false);
    // Holds because `paint` fills the whole area with an opaque colour.
    setOpaque (true);
}

WebStatusNoticeWindow::~WebStatusNoticeWindow()
{
    cancelAllAnimations (false);
    // The store client may be gone already; `get` would make a new one just to unregister from it.
    if (auto* internet = KXInternet::getWithoutCreating())
    {
        internet->mStatusBroadcaster.removeActionListener (this);
        internet->mResultBroadcaster.removeActionListener (this);
        internet->mCatalog.removeActionListener (this);
    }
}

//==============================================================================
void WebStatusNoticeWindow::actionListenerCallback (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (showingCustomMessage || message == lastMessage)
        return;
    // Remembered so that a repeat of the same message does not restart the fade-out delay.
    lastMessage = message;

    const auto effect = EffectOf (message);
    if (message == CW_DOWNLOADING_PRODUCT)
        statusText = DownloadText();
    else if (effect.text.isNotEmpty())
        statusText = juce::translate (effect.text);

    // Comes after the text is set, since `DownloadText` has just recorded the product id that is
    // judged here.
    if (downloadingProductId.isNotEmpty())
        ForgetFinishedDownload();

    if (effect.busy)
    {
        if (! isVisible() || getAlpha() < 1.0f)
            FadeIn();
        // A running timer is left alone, so a further busy message does not throw the dots back to
        // the start.
        if (! isTimerRunning (ANIMATION_TIMER))
        {
            animationFrame = 0;
            startTimer (ANIMATION_TIMER, ANIMATION_INTERVAL_MS);
        }
        repaint();
    }
    else
    {
        repaint();
        animationFrame = 0;
        stopTimer (ANIMATION_TIMER);
        startTimer (FADE_OUT_TIMER, FADE_OUT_DELAY_MS);
    }

    // Among the finishing entries of the table, "Saved" is the one that is also busy. The busy
    // branch starts no fade-out, so without this step the banner would stay up after a preset was
    // saved. For the others it restarts the delay set just above. While a batch is counted,
    // nothing is done here.
    if (effect.finishing && isVisible() && DownloadsInBatch() == 0)
    {
        repaint();
        animationFrame = 0;
        startTimer (FADE_OUT_TIMER, FADE_OUT_DELAY_MS);
    }
}

juce::String WebStatusNoticeWindow::DownloadText()
{
    auto* internet = KXInternet::get();
    const auto name = internet->CurrentDownloadingProduct();
    // The id is kept whether or not a name is shown: timer 1 follows its percentage.
    downloadingProductId = internet->CurrentProductDownloading();
    int total, current;
    {
        // Both counters are copied under one lock, so that "i / n" describes a single moment.
        const juce::ScopedLock sl (internet->mLock);
        total = internet->downloadsInBatch;
        current = internet->currentDownloadNumber;
    }
    if (name.isEmpty() || total <= 0)
        return statusText;
    // The download number counts from 0: 0 with a total of 3 reads "[ 1 / 3 ]".
    return juce::translate ("Downloading ") + "[ " + juce::String (current + 1) + " / " + juce::String (total) + " ] "
           + name;
}

void WebStatusNoticeWindow::ForgetFinishedDownload()
{
    auto* internet = KXInternet::get();
    const juce::ScopedLock sl (internet->mLock);
    bool active = ! internet->downloadPool.queue.isEmpty() || ! internet->finishedDownloads.isEmpty();
    for (const auto* slot : internet->downloadPool.slots)
        active = active || slot->state != 0;
    if (! active)
        downloadingProductId.clear();
}

int WebStatusNoticeWindow::DownloadsInBatch() const
{
    auto* internet = KXInternet::get();
    const juce::ScopedLock sl (internet->mLock);
    return internet->downloadsInBatch;
}

void WebStatusNoticeWindow::FadeIn()
{
    // Made transparent before it becomes visible, so that it does not flash at full strength. The
    // bounds passed on are the present ones, so the opacity alone is animated.
    setAlpha (0.0f);
    setVisible (true);
    animateComponent (this, getBounds(), 1.0f, FADE_IN_MS, false, 1.0, 1.0);
}

//==============================================================================
void WebStatusNoticeWindow::timerCallback (int timerId)
{
    if (timerId == ANIMATION_TIMER)
    {
        percentDownloaded = downloadingProductId.isNotEmpty() ? KXInternet::get()->PercentDownloaded (downloadingProductId)
                                                              : 0;
        // Runs 0, 1, ... 7 and back to 0: eight steps of 500 ms, so the dots repeat every four
        // seconds.
        animationFrame = animationFrame >= MAX_DOTS ? 0 : animationFrame + 1;
        repaint();
    }
    else if (timerId == FADE_OUT_TIMER)
    {
        stopTimer (ANIMATION_TIMER);
        stopTimer (FADE_OUT_TIMER);
        // Lets the message shown last bring the banner up again.
        lastMessage.clear();
        // The proxy image does the fading; the banner itself hides at once.
        if (isShowing())
            animateComponent (this, getBounds(), 0.0f, FADE_OUT_MS, true, 1.0, 1.0);
        setVisible (false);
        showingCustomMessage = false;
    }
}

void WebStatusNoticeWindow::ShowCustomMessage (const juce::String& text, int milliseconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isVisible())
        FadeIn();
    // Stays set until the fade-out timer fires after `milliseconds`; that timer is what lets
    // messages through again.
    showingCustomMessage = true;
    animationFrame = 0;
    stopTimer (ANIMATION_TIMER);
    stopTimer (FADE_OUT_TIMER);
    startTimer (FADE_OUT_TIMER, milliseconds);
    statusText = text;
    lastMessage = text;
    repaint();
}

juce::String WebStatusNoticeWindow::GetDisplayedText() const
{
    auto text = statusText;
    // At 40 percent and frame 3, "Downloading [ 1 / 2 ] X" becomes "Downloading [ 1 / 2 ] X [40%]
    // ...".
    if (statusText.contains ("Downloading") && downloadingProductId.isNotEmpty())
        text << " [" << percentDownloaded << "%] ";
    return text + juce::String::repeatedString (".", animationFrame);
}

void WebStatusNoticeWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BANNER_COLOUR));
    g.setColour (juce::Colour (TEXT_COLOUR));
    // A banner narrower than the inset gets a text width of 0 instead of a negative one.
    g.drawText (GetDisplayedText(), TEXT_INSET, 0, juce::jmax (0, getWidth() - TEXT_INSET), getHeight(),
                juce::Justification::centredLeft, true);
}
