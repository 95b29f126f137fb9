#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset browser's header: collection drop-down and refresh, the "All", "FX" and "Insts" filters, the search
    field and the pin toggle. */
class PresetSearchHeader : public juce::Component
{
public:
    static constexpr int WIDTH = 150;
    static constexpr int HEIGHT = 70;

    PresetSearchHeader();
    ~PresetSearchHeader() override;

    /** Hides the three filter buttons and moves the search row up into their row (instruments only). Does nothing
        once the "All" button is hidden. */
    void HidePresetTypeFilters();

    juce::ComboBox mCollections;
    juce::TextButton mRefresh { "R" };
    juce::TextButton mAll { "All" };
    juce::TextButton mFX { "FX" };
    juce::TextButton mInsts { "Insts" };
    juce::TextEditor mSearch;
    juce::ToggleButton mPin;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearchHeader)
};
