/*
 * Stacks a hint label and a small cross over a one-line text editor. Typing reaches
 * textEditorTextChanged, which swaps the two: the hint shows for empty text, the cross for any
 * other. A click on the cross empties the editor with a change message, so the same path brings
 * the hint back and tells the outside listeners. The editor may not exist yet when those listeners
 * register, so they are kept in a list of their own and attached when GetEditor makes it.
 */
#include "presets/SearchEditBox.h"

namespace
{
constexpr juce::uint32 EDITOR_BACKGROUND = 0xFFBCBCBC;
constexpr juce::uint32 PLACEHOLDER_TEXT = 0xFF7A7A7A;
constexpr juce::uint32 FIELD_BACKGROUND = 0xFF323E44;
constexpr float PLACEHOLDER_FONT_HEIGHT = 15.0f;
constexpr int CLEAR_SIZE = 15;
constexpr int CLEAR_INSET = 4;
constexpr int CLEAR_INITIAL_X = 130;
} // namespace

SearchEditBox::SearchEditBox()
{
    placeholder.setText (juce::translate ("Search..."), juce::dontSendNotification);
    placeholder.setFont (juce::Font (PLACEHOLDER_FONT_HEIGHT, juce::Font::italic));
    placeholder.setJustificationType (juce::Justification::centredLeft);
    placeholder.setEditable (false, false, false);
    placeholder.setColour (juce::Label::textColourId, juce::Colour (PLACEHOLDER_TEXT));
    // The label lies over the editor, so it must let clicks through, or a click on the empty field
    // would not reach the editor.
    placeholder.setInterceptsMouseClicks (false, false);

    clearButton.setTooltip (juce::translate ("Clear Search"));
    clearButton.addListener (this);

    addAndMakeVisible (placeholder);
    // Added hidden, since the field starts empty; textEditorTextChanged shows it with the first
    // text.
    addChildComponent (clearButton);

    placeholder.setBounds (0, 0, INITIAL_WIDTH, INITIAL_HEIGHT);
    clearButton.setBounds (CLEAR_INITIAL_X, CLEAR_INSET, CLEAR_SIZE, CLEAR_SIZE);
    setSize (INITIAL_WIDTH, INITIAL_HEIGHT);
}

SearchEditBox::~SearchEditBox()
{
    clearButton.removeListener (this);
    if (editor != nullptr)
    {
        for (auto* listener : editorListeners)
            editor->removeListener (listener);
        editor->removeListener (this);
    }
}

juce::TextEditor& SearchEditBox::GetEditor()
{
    if (editor != nullptr)
        return *editor;

    editor = std::make_unique<juce::TextEditor> ("Search Box");
    editor->setMultiLine (false);
    editor->setReturnKeyStartsNewLine (false);
    editor->setReadOnly (false);
    editor->setScrollbarsShown (true);
    editor->setCaretVisible (true);
    editor->setPopupMenuEnabled (true);
    editor->setWantsKeyboardFocus (true);
    editor->setSelectAllWhenFocused (true);
    editor->setMouseCursor (juce::MouseCursor::IBeamCursor);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (EDITOR_BACKGROUND));
    editor->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    editor->setText ({}, false);
    editor->addListener (this);
    // Listeners registered before the editor existed are attached now; later ones go straight to
    // it in AddEditorListener.
    for (auto* listener : editorListeners)
        editor->addListener (listener);

    // Beneath the placeholder and the clear button, as if it had been there from the start.
    addAndMakeVisible (*editor, 0);
    editor->setBounds (getLocalBounds());
    return *editor;
}

void SearchEditBox::AddEditorListener (juce::TextEditor::Listener* listener)
{
    editorListeners.addIfNotAlreadyThere (listener);
    if (editor != nullptr)
        editor->addListener (listener);
}

void SearchEditBox::RemoveEditorListener (juce::TextEditor::Listener* listener)
{
    editorListeners.removeFirstMatchingValue (listener);
    if (editor != nullptr)
        editor->removeListener (listener);
}

juce::Image SearchEditBox::MakeClearImage (int state)
{
    // A round grey badge with a cross; lighter under the mouse, darker while pressed.
    const juce::Colour fills[] = { juce::Colour (0xFF8A8A8A), juce::Colour (0xFF5E5E5E), juce::Colour (0xFF3A3A3A) };
    juce::Image image (juce::Image::ARGB, CLEAR_SIZE, CLEAR_SIZE, true);
    juce::Graphics g (image);
    // A state outside 0 to 2 takes the nearest fill, so 5 draws the pressed badge.
    g.setColour (fills[juce::jlimit (0, 2, state)]);
    g.fillEllipse (0.5f, 0.5f, CLEAR_SIZE - 1.0f, CLEAR_SIZE - 1.0f);
    g.setColour (juce::Colours::white);
    // With a size of 15 the cross runs from 4.5 to 10.5 on both axes, centred on 7.5 like the
    // badge.
    constexpr float inset = 4.5f, far = CLEAR_SIZE - inset;
    g.drawLine (inset, inset, far, far, 1.6f);
    g.drawLine (far, inset, inset, far, 1.6f);
    return image;
}

void SearchEditBox::paint (juce::Graphics& g)
{
    // The editor and the clear button's images are made when the field is first painted, before its children: a
    // field that is never shown needs neither. The button's bounds stay the layout's.
    GetEditor();
    if (! clearImagesMade)
    {
        clearImagesMade = true;
        clearButton.setImages (false, true, true, MakeClearImage (0), 1.0f, {}, MakeClearImage (1), 1.0f, {},
                               MakeClearImage (2), 1.0f, {});
    }
    g.fillAll (juce::Colour (FIELD_BACKGROUND));
}

void SearchEditBox::resized()
{
    const int w = getWidth(), h = getHeight();
    if (editor != nullptr)
        editor->setBounds (0, 0, w, h);
    placeholder.setBounds (0, 0, w, h);
    // The button ends 4 pixels from the right edge and shrinks rather than going negative: width
    // 150 gives right 146 and x 131, width 10 gives right 6 and a 6-pixel button at x 0, width 3
    // gives no button width.
    const int right = w - juce::jmin (w, CLEAR_INSET);
    const int width = juce::jmin (right, CLEAR_SIZE);
    clearButton.setBounds (right - width, 0, width, h);
}

void SearchEditBox::textEditorTextChanged (juce::TextEditor& changed)
{
    // Runs only for changes the editor reports: text set through GetEditor() without a change
    // message leaves the hint and the cross as they were.
    const bool empty = changed.getText().isEmpty();
    placeholder.setVisible (empty);
    clearButton.setVisible (! empty);
}

void SearchEditBox::buttonClicked (juce::Button* button)
{
    if (button == &clearButton)
        GetEditor().setText ({}, true);
}
