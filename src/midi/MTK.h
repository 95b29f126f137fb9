#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;
class KXMidiMessageListener;

/** The floating QWERTY keyboard panel of an instance: made on first use by the GUI manager and kept while the
    editor lives. Its keyboard's pitch-bend and modulation messages go to the MIDI target while it shows.
    Message thread. */
class MTK : public juce::Component
{
public:
    static constexpr int PANEL_WIDTH = 600;
    static constexpr int PANEL_HEIGHT = 160;

    explicit MTK (KXCore* core);
    ~MTK() override;

    /** Shows the panel; nothing when it counts as shown already. */
    void Show();
    void Hide();
    /** Whether the panel counts as shown. */
    bool IsShown() const { return mShown; }

    /** Where the keyboard sends its messages; null for none. */
    void SetMidiTarget (KXMidiMessageListener* target) { mMidiTarget = target; }
    KXMidiMessageListener* GetMidiTarget() const { return mMidiTarget; }

    void paint (juce::Graphics& g) override;

private:
    KXCore* mCore;
    KXMidiMessageListener* mMidiTarget = nullptr;
    bool mShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTK)
};
