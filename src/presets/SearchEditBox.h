#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A one-line search field: a text editor with a grey "Search..." placeholder while it is empty and a small clear
    button while it is not. The owner listens to the editor through `AddEditorListener` and reads and sets its text
    through `GetEditor()`. The editor is made when it is first asked for or the field is first painted: a field that
    is never shown costs no editor (nor the mouse cursor and desktop listener an editor sets up). Message thread. */
class SearchEditBox : public juce::Component,
                      private juce::TextEditor::Listener,
                      private juce::Button::Listener
{
public:
    static constexpr int INITIAL_WIDTH = 150;
    static constexpr int INITIAL_HEIGHT = 24;

    SearchEditBox();
    ~SearchEditBox() override;

    juce::TextEditor& GetEditor();
    /** Listens to the editor, from now or from when it is made. */
    void AddEditorListener (juce::TextEditor::Listener* listener);
    void RemoveEditorListener (juce::TextEditor::Listener* listener);
    juce::Label& GetPlaceholder() { return placeholder; }
    juce::ImageButton& GetClearButton() { return clearButton; }

    /** The three 15 x 15 images of the clear button: normal, mouse-over and pressed. */
    static juce::Image MakeClearImage (int state);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void textEditorTextChanged (juce::TextEditor& changed) override;
    void buttonClicked (juce::Button* button) override;

    std::unique_ptr<juce::TextEditor> editor;
    juce::Array<juce::TextEditor::Listener*> editorListeners;
    juce::Label placeholder { "Search Label" };
    juce::ImageButton clearButton { "Stop Search" };
    bool clearImagesMade = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchEditBox)
};
