#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The banner that shows the store client's online status over the panel. */
class WebStatusNoticeWindow : public juce::Component,
                              private juce::Timer
{
public:
    WebStatusNoticeWindow();
    ~WebStatusNoticeWindow() override;

    /** Shows `text` in the banner for `milliseconds`. Message thread. */
    void ShowCustomMessage (const juce::String& text, int milliseconds);
    /** The text shown, empty while the banner is hidden. */
    juce::String GetCustomMessage() const { return mText; }

    void paint (juce::Graphics& g) override;

    /** Slides the banner in and out; the GUI manager completes its animations when the editor is resized. */
    juce::ComponentAnimator& GetAnimator() { return mAnimator; }

private:
    void timerCallback() override;

    juce::ComponentAnimator mAnimator;
    juce::String mText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebStatusNoticeWindow)
};
