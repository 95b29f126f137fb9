#pragma once

#include "presets/SearchEditBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset browser's header: collection drop-down and refresh, the "All", "FX" and "Insts" filters, the search
    field and the pin toggle. It keeps no filter state but the collection choice (the manager's field it is given);
    every action goes out as an action message to the browser, which applies it. Message thread. */
class PresetSearchHeader : public juce::Component,
                           public juce::ActionBroadcaster,
                           private juce::TextEditor::Listener,
                           private juce::ComboBox::Listener,
                           private juce::Button::Listener
{
public:
    static constexpr int WIDTH = 150;
    static constexpr int HEIGHT = 70;

    /** `selectedCollection` is the collection filter of every rebuild, owned by the preset manager: a collection
        name, or "<All Collections>" or empty for every collection. It must outlive the header. */
    explicit PresetSearchHeader (juce::String& selectedCollection);
    ~PresetSearchHeader() override;

    /** Hides the three filter buttons and moves the search row up into their row (instruments only). Does nothing
        once the "All" button is hidden. */
    void HidePresetTypeFilters();

    /** Rebuilds the collection choice from `names` (natural order), keeping the pending or current choice when it is
        still there, else "<All Collections>"; sends nothing. */
    void UpdateCollections (const juce::StringArray& names);

    /** The choice to select at the next `UpdateCollections`, set while the drop-down is not on screen. */
    juce::String pendingCollection;
    juce::String& selectedCollection;

    juce::ComboBox mCollections { "Collection Drop" };
    juce::TextButton mAll { "All Button" };
    juce::TextButton mFX { "FX Button" };
    juce::TextButton mInsts { "Inst Button" };
    SearchEditBox mSearch;
    juce::DrawableButton mRefresh { "refresh", juce::DrawableButton::ImageStretched };
    juce::DrawableButton mPin { "pin", juce::DrawableButton::ImageStretched };

    //==============================================================================
    void paint (juce::Graphics& g) override;
    /** Fits the rows to the width; the pin follows the setting "bPinPresetDrop". */
    void resized() override;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void comboBoxChanged (juce::ComboBox* combo) override;
    void buttonClicked (juce::Button* button) override;

    bool artMade = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearchHeader)
};
