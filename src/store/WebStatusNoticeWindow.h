#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The banner that shows the store client's online status over the panel. */
class WebStatusNoticeWindow : public juce::Component
{
public:
    WebStatusNoticeWindow();
    ~WebStatusNoticeWindow() override;

    /** Slides the banner in and out; the GUI manager completes its animations when the editor is resized. */
    juce::ComponentAnimator& GetAnimator() { return mAnimator; }

private:
    juce::ComponentAnimator mAnimator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebStatusNoticeWindow)
};
