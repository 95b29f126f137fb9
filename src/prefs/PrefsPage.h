#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The base of the host's preferences pages, built-in and mirrored: a component that the preferences window
    refreshes each time it opens and tells when it closes. Message thread. */
class PrefsPage : public juce::Component
{
public:
    PrefsPage() = default;
    ~PrefsPage() override = default;

    /** Copies the settings into the page's controls; called on the page shown each time the window opens. */
    virtual void UpdatePrefPage() {}
    /** The window is closing while the page is shown. */
    virtual void OnClose() {}

    /** Every page fills its area with this colour. */
    static constexpr juce::uint32 BACKGROUND = 0xff282828;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrefsPage)
};
