#pragma once

#include <atomic>

#include "displays/CNumberEditor.h"
#include "gui/KXComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ModuleLabel;

/** The text display the module creates: a line or block of text in the module's colours and font, editable by
    click or double click when the module asks, or an integer entry field in number mode. Every committed text
    change is copied into the module record's text field and reported to the record (positions 53 and 51). The
    editable text travels in presets.

    Message thread, except `SetZeText`, which any thread may call (off the message thread the widget change is
    queued; number-mode validation runs at once on the calling thread), and `LoadFromPresetTree`, which the host's
    state thread may call. */
class KXLabel : public juce::Label,
                public KXComponent,
                public juce::Label::Listener,
                public CNumberEditor
{
public:
    /** Event code of the record's event callback for a changed text. */
    static constexpr int EVENT_TEXT_CHANGED = 17;
    static constexpr juce::uint32 DEFAULT_TEXT_COLOUR = 0xFF000000;

    explicit KXLabel (KXCore* core);
    ~KXLabel() override;

    /** Makes a label for `record`, registers it in the core's container, shows it on top of the panel and gives it
        `initialText` without notification. */
    static KXLabel* Create (KXCore* core, ModuleLabel* record, const juce::String& initialText);

    //==============================================================================
    /** The one way the program sets the text. On the message thread at once (with synchronous notification unless
        `quiet`), elsewhere through the deferred queue; in number mode the text is then validated on the calling
        thread. */
    void SetZeText (const juce::String& text, bool quiet);

    /** Stores the text colour and shows it at once. */
    void SetTextColour (juce::Colour colour);
    /** Stores the hover text colour; it shows at the next hover. */
    void SetTextHoverColour (juce::Colour colour) { hoverTextColour = colour; }
    void SetHasCustomTextHoverColour (bool hasCustom);

    /** A module font found by file name, or a system typeface name (mapped to a Linux stand-in when drawn). */
    void SetModuleFont (const juce::String& fontName, int height, bool bold, bool italic);

    void SetEditable (bool onSingleClick, bool onDoubleClick);
    void SetMultiLineEdit (bool multiLine);
    void SetHorizontalScale (double scale);
    void SetKerning (float kerning);
    /** Line spacing of multi-line text; kept as the label property "leading", which the look and feel draws with. */
    void SetLeading (float newLeading);
    float GetLeading() const { return leading; }
    void SetMaxLines (int maxLines);
    void SetLabelBorderSize (int pixels);
    void SetLabelJustification (juce::Justification justification);

    /** Sets click interception of the label and its children from `NeedsMouseEvents`. */
    void UpdateClickInterception();

    const juce::Font& GetLabelFont() const { return labelFont; }
    bool IsMultiLineEdit() const { return multiLineEdit; }

    //==============================================================================
    void handleAsyncUpdate() override;
    bool ShouldSaveToPresetTree() override;
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    /** The text on show, when the label saves it (editable or a number entry). */
    void WriteSavedStateOfAnyThread (juce::ValueTree& tree) const override;
    bool NeedsMouseEvents() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;

    void OnNumberEditorValueChanged (int newValue) override;
    void SetEditorFunctionEnabled (bool enabled) override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void textWasChanged() override;
    using juce::Label::editorShown;

private:
    /** True when the label and all its parents are enabled. */
    bool IsUsable() const { return isEnabled(); }

    /** Mouse notifications go out only when the module asked for them and the label is enabled. */
    bool ShouldNotify() const { return wantsMouseNotifications && IsUsable(); }

    void ApplyFont();

    juce::Font labelFont;
    bool multiLineEdit = false;
    juce::CriticalSection presetLock; // guards presetText, presetTextPending and shownText
    juce::String presetText;
    bool presetTextPending = false;
    /** The text on show, for preset saves from the host's state thread, which must not read the widget. */
    juce::String shownText;
    /** Whether the label saves its text (`ShouldSaveToPresetTree`), for threads that must not read the widget. */
    std::atomic<bool> savesText { false };
    float leading = 0.0f;
    juce::Colour hoverTextColour { DEFAULT_TEXT_COLOUR };
    juce::Colour textColour { DEFAULT_TEXT_COLOUR };
    bool customHoverColour = false;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXLabel)
};
