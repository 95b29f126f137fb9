#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip along the bottom of the editor that tells what the store client is doing: syncing, getting the user's
    products, downloading images or products (with a counter and a percentage), failures to sign in or to sync, and
    "Saved" after a preset was saved. It fades in while work goes on, animates a row of dots, and fades out six
    seconds after the work has ended. The GUI manager owns it as a hidden child and may show a text of its own for a
    while. It hears the store client's and the catalog's messages from construction to destruction.
    Message thread only. */
class WebStatusNoticeWindow : public juce::Component,
                              public juce::ActionListener,
                              public juce::MultiTimer,
                              public juce::ComponentListener,
                              public juce::ComponentAnimator
{
public:
    /** Timer ids: the dots and the percentage, and the fade-out. */
    static constexpr int ANIMATION_TIMER = 1;
    static constexpr int FADE_OUT_TIMER = 2;
    static constexpr int ANIMATION_INTERVAL_MS = 500;
    static constexpr int FADE_OUT_DELAY_MS = 6000;
    static constexpr int FADE_IN_MS = 300;
    static constexpr int FADE_OUT_MS = 6000;
    /** Dots drawn after a busy text: 0 to this many. */
    static constexpr int MAX_DOTS = 7;

    /** Registers with the store client (made on first use) and its catalog. */
    WebStatusNoticeWindow();
    /** Unregisters when the store client still exists. */
    ~WebStatusNoticeWindow() override;

    //==============================================================================
    /** Shows `text` for `milliseconds`, without dots; messages are ignored meanwhile. */
    void ShowCustomMessage (const juce::String& text, int milliseconds);

    /** The text shown, empty while no custom text is shown. */
    juce::String GetCustomMessage() const { return showingCustomMessage ? statusText : juce::String(); }
    const juce::String& GetStatusText() const { return statusText; }
    /** The whole line as painted: the text, a download's percentage, and the dots. */
    juce::String GetDisplayedText() const;
    int GetAnimationFrame() const { return animationFrame; }
    int GetPercentDownloaded() const { return percentDownloaded; }
    const juce::String& GetDownloadingProductId() const { return downloadingProductId; }

    /** Kept for callers that finish the banner's animations. */
    juce::ComponentAnimator& GetAnimator() { return *this; }

    // The animator's private timer hides nothing: these are the banner's two timers.
    using juce::MultiTimer::isTimerRunning;
    using juce::MultiTimer::startTimer;
    using juce::MultiTimer::stopTimer;

    //==============================================================================
    /** Every message of the store client and of the catalog. */
    void actionListenerCallback (const juce::String& message) override;
    /** Timer 1 refreshes the percentage and steps the dots; timer 2 fades the banner out; other ids do nothing. */
    void timerCallback (int timerId) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void componentMovedOrResized (juce::Component&, bool, bool) override {}

private:
    /** The download text: "Downloading [ i / n ] name", or the current text when no named download runs. */
    juce::String DownloadText();
    /** Clears `downloadingProductId` once no product download is queued, running or waiting to be installed. */
    void ForgetFinishedDownload();
    int DownloadsInBatch() const;
    /** From opacity 0, visible, to 1.0 over FADE_IN_MS. */
    void FadeIn();

    juce::String lastMessage;
    juce::String downloadingProductId;
    juce::String statusText;
    int animationFrame = 0;
    int percentDownloaded = 0;
    bool showingCustomMessage = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebStatusNoticeWindow)
};
