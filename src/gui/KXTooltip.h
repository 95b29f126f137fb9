#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** The tooltip window for the program's components; only the first instance's core makes one. */
class ModifiedTooltipWindow : public juce::TooltipWindow
{
public:
    ModifiedTooltipWindow() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModifiedTooltipWindow)
};

/** The value bubble beside a control while it moves. Timer 1 housekeeps the bubbles every 5 s. Message thread. */
class KXToolTipManager : public juce::MultiTimer
{
public:
    static constexpr int HOUSEKEEPING_TIMER = 1;
    static constexpr int HOUSEKEEPING_INTERVAL_MS = 5000;

    KXToolTipManager();
    ~KXToolTipManager() override;

    /** Once set, tip requests do nothing. */
    void SetRefuseTips (bool refuse) { mRefuseTips = refuse; }
    bool IsRefusingTips() const { return mRefuseTips; }

    /** Removes every tip shown. */
    void RemoveAll();

    void timerCallback (int timerId) override;

private:
    std::atomic<bool> mRefuseTips { false };
    juce::OwnedArray<juce::Component> mTips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXToolTipManager)
};
