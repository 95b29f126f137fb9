#pragma once

#include "prefs/PrefsPage.h"

class PrefPage;
struct ModulePrefWidget;

/** The host's copy of a module's preferences page: built when the user selects the page, it makes one widget of
    its own for each widget the module page describes (kind, name, text, bounds, state, colours) and hands every
    user change back to the module page by widget name. The copy is a snapshot: later changes the module makes to
    its widgets show when the page is built again. Message thread. */
class PluginPrefsPage : public PrefsPage,
                        public juce::Button::Listener,
                        public juce::Slider::Listener,
                        public juce::ComboBox::Listener,
                        public juce::TextEditor::Listener
{
public:
    /** Longest page title read from a module page. */
    static constexpr size_t MAX_TITLE_BYTES = 256;
    /** Sizes beyond this are taken for garbage and limited to it. */
    static constexpr int MAX_EXTENT = 4096;

    /** `modulePage` belongs to the module and must stay valid while registered; null gives an empty page. */
    explicit PluginPrefsPage (PrefPage* modulePage);
    ~PluginPrefsPage() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

    PrefPage* GetModulePage() const { return mModulePage; }
    /** The module page went away: changes are no longer relayed. */
    void Detach() { mModulePage = nullptr; }

    const juce::OwnedArray<juce::Component>& GetMirrorWidgets() const { return mMirrorWidgets; }

    /** Text from the module, at most `maxBytes` bytes up to its first NUL: UTF-8 when the bytes are well-formed
        UTF-8, else each byte one character. Null gives empty text. */
    static juce::String TextFromModule (const char* text, size_t maxBytes);

private:
    /** The host widget for one module widget, or null for a kind the host does not copy. */
    std::unique_ptr<juce::Component> MakeMirror (const ModulePrefWidget& widget);

    juce::OwnedArray<juce::Component> mMirrorWidgets;
    PrefPage* mModulePage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPrefsPage)
};
