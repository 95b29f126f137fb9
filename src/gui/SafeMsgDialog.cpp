/*
 * Builds a reusable message box. Each show method runs the same steps: Prepare stores the data,
 * icon and message, UpdateCommonStuff measures the text and sizes the box, SetUpButton places the
 * buttons, and ShowInDialog puts the box in a fresh modal frame. The order matters, because the
 * layout reads the icon's size and the buttons read the box width and buttonsTop. Answers arrive
 * in buttonClicked or OnDialogClose, which ask the listener before Reset drops the text field. The
 * listener may delete the box during that call, so both test a weak reference before they touch
 * members again.
 */
#include "gui/SafeMsgDialog.h"

#include "gui/SafeDialog.h"

namespace
{
constexpr int KEY_O = 111;
constexpr int KEY_Y = 121;
constexpr int KEY_N = 110;
constexpr int KEY_C = 99;
constexpr int KEY_RETURN = 13;
constexpr int NO_KEY = 0;

constexpr int CHECK_BOX_WIDTH = 500;
constexpr int CHECK_BOX_HEIGHT = 24;
constexpr int TEXT_FIELD_HEIGHT = 24;
constexpr int MIN_LABEL_HEIGHT = 40;
// The minimum widths also leave room for buttons: 120 holds the single centred button of 70, and
// 250 holds the two of a text box, which need 2 * 80 + 10 = 170. Those two variants can therefore
// do without WidenForButtons.
constexpr int MIN_BOX_WIDTH = 120;
constexpr int MIN_TEXT_BOX_WIDTH = 250;
constexpr int MIN_BOX_HEIGHT = 80;
/** Buttons sit this far apart, counted from the box's right edge. */
constexpr int BUTTON_PITCH = 80;

constexpr juce::uint32 ICON_BLUE = 0xFF2F6FD0;
constexpr juce::uint32 ICON_BLUE_DARK = 0xFF1D4C98;
constexpr juce::uint32 ICON_YELLOW = 0xFFFEE600;
constexpr juce::uint32 ICON_YELLOW_EDGE = 0xFFB8A200;
constexpr juce::uint32 ICON_DARK = 0xFF141414;

/** Chooses the first focusable component of a box: its default component. */
class MsgFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    explicit MsgFocusTraverser (const SafeMsgDialog& b) : box (b) {}

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        // The default component is used while it lies inside the box, at any depth. With none set,
        // as after Reset has dropped a text field, the ordinary traverser chooses.
        if (auto* preferred = box.getDefaultComponent(); preferred != nullptr && box.isParentOf (preferred))
            return preferred;
        return juce::KeyboardFocusTraverser::getDefaultComponent (parent);
    }

private:
    const SafeMsgDialog& box;
};

void DrawCentredGlyph (juce::Graphics& g, const juce::String& glyph, juce::Rectangle<float> area, float height,
                       juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (juce::Font (height, juce::Font::bold));
    g.drawText (glyph, area, juce::Justification::centred, false);
}
} // namespace

SafeMsgDialog::SafeMsgDialog (SafeDialogListener* owner, juce::Component* parent)
    : listener (owner), parentComponent (parent)
{
    // The buttons are created once and live as long as the box, so defaultButton can keep pointing
    // at one between shows. They have no parent until SetUpButton first uses their slot.
    for (int slot = 0; slot < NUM_BUTTONS; ++slot)
    {
        auto* button = buttons.add (new juce::TextButton());
        button->addListener (this);
        button->setWantsKeyboardFocus (true);
        button->setExplicitFocusOrder (slot);
    }

    messageLabel.setJustificationType (juce::Justification::topLeft);
    messageLabel.setWantsKeyboardFocus (false);
    messageLabel.getProperties().set ("multiLine", "on");
    // Measured and drawn in the same font over the whole label, so the measured lines are the drawn lines.
    messageLabel.setFont (juce::Font (MESSAGE_FONT_HEIGHT));
    messageLabel.setBorderSize ({});
    addAndMakeVisible (messageLabel);

    checkBox.setSize (CHECK_BOX_WIDTH, CHECK_BOX_HEIGHT);
    // The check box starts hidden. An owner that wants it must make it visible before calling a
    // show method, since the layout reserves room for it only while it is visible.
    addChildComponent (checkBox);

    icon.setWantsKeyboardFocus (false);
    icon.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (icon);
}

SafeMsgDialog::~SafeMsgDialog()
{
    // A focus update from a text box may still be queued; cancelling it keeps handleAsyncUpdate
    // from running on an object being destroyed. The frame is then destroyed while its content,
    // this component, still exists.
    cancelPendingUpdate();
    textEditor.reset();
    dialog.reset();
}

//==============================================================================
SafeMsgDialog::AlertIconType SafeMsgDialog::IconOfType (int type)
{
    switch (type)
    {
        case QuestionIcon: return QuestionIcon;
        case WarningIcon:  return WarningIcon;
        case InfoIcon:     return InfoIcon;
        default:           return NoIcon;
    }
}

juce::Image SafeMsgDialog::MakeIconImage (int type)
{
    if (type != QuestionIcon && type != WarningIcon && type != InfoIcon)
        return {};

    juce::Image image (juce::Image::ARGB, ICON_SIZE, ICON_SIZE, true);
    juce::Graphics g (image);
    // The margin of 2 leaves a square from 2 to 44 in the 46-pixel image, so outlines 1.5 wide,
    // which reach 0.75 beyond the shape, are not cut off at the edge.
    const auto area = image.getBounds().toFloat().reduced (2.0f);

    if (type == QuestionIcon)
    {
        g.setColour (juce::Colour (ICON_BLUE));
        g.fillEllipse (area);
        g.setColour (juce::Colour (ICON_BLUE_DARK));
        g.drawEllipse (area, 1.5f);
        DrawCentredGlyph (g, "?", area.translated (0.0f, 1.0f), 30.0f, juce::Colours::white);
    }
    else if (type == WarningIcon)
    {
        juce::Path triangle;
        // The apex lies at (23, 3) and the base runs from x = 2 to 44 at y = 42. The glyph's area
        // is trimmed to y = 14 to 42, which centres the mark at 28, in the wide part of the
        // triangle.
        triangle.addTriangle (area.getCentreX(), area.getY() + 1.0f, area.getRight(), area.getBottom() - 2.0f,
                              area.getX(), area.getBottom() - 2.0f);
        const auto rounded = triangle.createPathWithRoundedCorners (4.0f);
        g.setColour (juce::Colour (ICON_YELLOW));
        g.fillPath (rounded);
        g.setColour (juce::Colour (ICON_YELLOW_EDGE));
        g.strokePath (rounded, juce::PathStrokeType (1.5f));
        DrawCentredGlyph (g, "!", area.withTrimmedTop (12.0f).withTrimmedBottom (2.0f), 26.0f,
                          juce::Colour (ICON_DARK));
    }
    else
    {
        // The page spans x = 7 to 39, and the fold cuts its outline from (28, 2) to (39, 13). The
        // flap is filled before the outline is stroked, so that it does not cover the line.
        constexpr float fold = 11.0f;
        const auto page = area.reduced (5.0f, 0.0f);
        juce::Path sheet;
        sheet.startNewSubPath (page.getX(), page.getY());
        sheet.lineTo (page.getRight() - fold, page.getY());
        sheet.lineTo (page.getRight(), page.getY() + fold);
        sheet.lineTo (page.getRight(), page.getBottom());
        sheet.lineTo (page.getX(), page.getBottom());
        sheet.closeSubPath();
        g.setColour (juce::Colour (ICON_BLUE));
        g.fillPath (sheet);

        juce::Path corner;
        corner.addTriangle (page.getRight() - fold, page.getY(), page.getRight() - fold, page.getY() + fold,
                            page.getRight(), page.getY() + fold);
        g.setColour (juce::Colour (ICON_BLUE_DARK));
        g.fillPath (corner);
        g.strokePath (sheet, juce::PathStrokeType (1.5f));
        DrawCentredGlyph (g, "i", page.withTrimmedTop (6.0f), 28.0f, juce::Colours::white);
    }
    return image;
}

void SafeMsgDialog::SetIcon (AlertIconType type)
{
    const auto image = MakeIconImage (type);
    icon.setImage (image);
    // The zero size matters to the layout, which places the label from the icon's right edge: at
    // the default spacing the label starts at x = 66 with an icon and at 20 without one.
    icon.setSize (image.isValid() ? image.getWidth() : 0, image.isValid() ? image.getHeight() : 0);
}

juce::String SafeMsgDialog::GetTextResult() const
{
    return textEditor != nullptr ? textEditor->getText() : juce::String();
}

//==============================================================================
void SafeMsgDialog::UpdateCommonStuff (bool, bool)
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (messageLabel.getText(), juce::Font (MESSAGE_FONT_HEIGHT));
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (text, maxTextWidth);

    // At the default spacing, text 14 high gives a label of 14 + 40 = 54. The width is rounded up
    // because a label even a fraction narrower than the measured text could wrap its last word.
    const int labelHeight = juce::jmax (MIN_LABEL_HEIGHT, (int) layout.getHeight() + 4 * spacing);
    messageLabel.setSize ((int) std::ceil (layout.getWidth()), labelHeight);

    icon.setTopLeftPosition (spacing, spacing);
    messageLabel.setTopLeftPosition (icon.getRight() + spacing, spacing);

    // For a label 54 high, y becomes 10 + 54 + 10 = 74. Without a text field or check box, the
    // buttons start at 84 and the box is 74 + 10 + 24 + 10 = 118 high. A check box would sit at
    // 108 and raise the height to 152.
    int y = messageLabel.getBottom() + spacing;
    int width = juce::jmax (MIN_BOX_WIDTH, messageLabel.getRight() + spacing);

    if (textEditor != nullptr)
    {
        width = juce::jmax (MIN_TEXT_BOX_WIDTH, width);
        textEditor->setBounds (spacing + icon.getRight(), y, width - 2 * spacing - icon.getRight(),
                               TEXT_FIELD_HEIGHT);
        y += textEditor->getHeight();
    }

    // SetUpButton places its row from this value, so the layout must run before the buttons are
    // set up.
    buttonsTop = y;

    if (checkBox.isVisible())
        checkBox.setTopLeftPosition (spacing, y + spacing + buttonHeight);

    int height = y + spacing + buttonHeight + spacing;
    if (checkBox.isVisible())
        height += checkBox.getHeight() + spacing;
    height = juce::jmax (MIN_BOX_HEIGHT, height);

    setSize (width, height);
}

int SafeMsgDialog::WidenForButtons (int count)
{
    // Each button takes 80 from the right edge, and one spacing stays free on the left. Three
    // buttons need 3 * 80 + 10 = 250, which puts the first at 250 - 240 = 10. A box that is
    // already wider keeps its width, and its buttons stay at the right.
    const int needed = count * BUTTON_PITCH + spacing;
    if (getWidth() < needed)
        setSize (needed, getHeight());
    return getWidth();
}

void SafeMsgDialog::SetUpButton (int slot, const juce::String& text, int result, int keyCode, int x)
{
    auto* button = buttons[slot];
    button->setButtonText (text);
    // The result travels as text in the component ID: buttonClicked turns "3" back into
    // RESULT_YES.
    button->setComponentID (juce::String (result));
    if (button->getParentComponent() != this)
        addChildComponent (button);
    button->setVisible (true);
    button->setBounds (x, buttonsTop + spacing, buttonWidth, buttonHeight);
    // The box kinds share the slots, so the key of an earlier show must go first: slot 0 answers
    // to o in a message box but to y in a yes/no box.
    button->clearShortcuts();
    if (keyCode != NO_KEY)
        button->addShortcut (juce::KeyPress (keyCode));
}

void SafeMsgDialog::Prepare (AlertIconType iconType, const juce::String& message, const juce::var& data)
{
    userData = data;
    SetIcon (iconType);
    messageLabel.setText (message, juce::dontSendNotification);
    for (auto* b : buttons)
        b->setVisible (false);
}

void SafeMsgDialog::showMessageBox (juce::String dialogID, AlertIconType iconType, const juce::String& title,
                                    const juce::String& message, const juce::String& buttonText,
                                    juce::var data)
{
    Prepare (iconType, message, data);
    UpdateCommonStuff();

    SetUpButton (0, buttonText.isEmpty() ? TRANS ("OK") : buttonText, RESULT_OK, KEY_O,
                 getWidth() / 2 - buttonWidth / 2);
    defaultButton = buttons[0];
    ShowInDialog (title, dialogID);
}

void SafeMsgDialog::showYesNoBox (juce::String dialogID, AlertIconType iconType, const juce::String& title,
                                  const juce::String& message, const juce::String& yesText,
                                  const juce::String& noText, juce::var data)
{
    Prepare (iconType, message, data);
    UpdateCommonStuff();

    const int width = WidenForButtons (2);
    SetUpButton (0, yesText.isEmpty() ? TRANS ("Yes") : yesText, RESULT_YES, KEY_Y, width - 2 * BUTTON_PITCH);
    SetUpButton (1, noText.isEmpty() ? TRANS ("No") : noText, RESULT_NO, KEY_N, width - BUTTON_PITCH);
    defaultButton = buttons[1];
    ShowInDialog (title, dialogID);
}

void SafeMsgDialog::showYesNoCancelBox (juce::String dialogID, AlertIconType iconType, const juce::String& title,
                                        const juce::String& message, const juce::String& yesText,
                                        const juce::String& noText, const juce::String& cancelText,
                                        juce::var data)
{
    Prepare (iconType, message, data);
    UpdateCommonStuff();

    const int width = WidenForButtons (3);
    SetUpButton (0, yesText.isEmpty() ? TRANS ("Yes") : yesText, RESULT_YES, KEY_Y, width - 3 * BUTTON_PITCH);
    SetUpButton (1, noText.isEmpty() ? TRANS ("No") : noText, RESULT_NO, KEY_N, width - 2 * BUTTON_PITCH);
    SetUpButton (2, cancelText.isEmpty() ? TRANS ("Cancel") : cancelText, RESULT_CANCEL, KEY_C,
                 width - BUTTON_PITCH);
    defaultButton = buttons[2];
    ShowInDialog (title, dialogID);
}

void SafeMsgDialog::showGetTextBox (juce::String dialogID, AlertIconType iconType, const juce::String& title,
                                    const juce::String& message, const juce::String& initialText, juce::var data,
                                    juce::String okText)
{
    Prepare (iconType, message, data);

    // The field must exist before UpdateCommonStuff runs, which takes its presence as the sign to
    // use the wider minimum and to move the buttons down by its height.
    if (textEditor == nullptr)
    {
        textEditor = std::make_unique<juce::TextEditor> ("Text Input");
        textEditor->setMultiLine (false);
        textEditor->setReturnKeyStartsNewLine (false);
        textEditor->setReadOnly (false);
        textEditor->setCaretVisible (true);
        textEditor->setPopupMenuEnabled (true);
        // Return reaches the OK button and Escape the frame's close button.
        textEditor->setEscapeAndReturnKeysConsumed (false);
        addAndMakeVisible (*textEditor);
    }
    textEditor->setText (initialText, true);

    UpdateCommonStuff();

    const int width = getWidth();
    SetUpButton (0, okText.isEmpty() ? TRANS ("OK") : okText, RESULT_OK, KEY_RETURN, width - 2 * BUTTON_PITCH);
    SetUpButton (1, TRANS ("Cancel"), RESULT_CANCEL, NO_KEY, width - BUTTON_PITCH);
    defaultButton = textEditor.get();
    ShowInDialog (title, dialogID);
    triggerAsyncUpdate();
}

void SafeMsgDialog::ShowInDialog (const juce::String& title, const juce::String& dialogID)
{
    juce::Logger::writeToLog ("MsgDlg: " + title + ". Body => " + messageLabel.getText());

    ++showCount;
    // The old frame is destroyed before the new one is made, so that two frames do not hold this
    // component together.
    dialog.reset();
    dialog = std::make_unique<SafeDialog> (true, false, false);
    dialog->listener = this;
    dialog->ShowCentered (parentComponent, this, title, dialogID);

    if (defaultButton != nullptr && isShowing())
        defaultButton->grabKeyboardFocus();
}

//==============================================================================
void SafeMsgDialog::buttonClicked (juce::Button* button)
{
    if (listener == nullptr || dialog == nullptr)
        return;

    const int result = button->getComponentID().getTrailingIntValue();
    // This reference turns null if the listener deletes the box. It and the returned flag are
    // locals, so the test after the call can check them before it reads showCount or dialog, which
    // would no longer exist.
    const juce::WeakReference<SafeMsgDialog> alive (this);
    // If the count is 4 at the click and the listener shows another box, it is 5 on return. Going
    // on would then reset and close the new box instead of the answered one.
    const auto showAnswered = showCount;

    const bool mayClose = listener->OnSafeMsgButtonClicked (dialog->GetDialogID(), result, userData);

    // The owner may have deleted this box, or shown the next box on it, while it handled the answer.
    if (! mayClose || alive == nullptr || showCount != showAnswered || dialog == nullptr)
        return;

    Reset();
    dialog->CloseDialog();
}

bool SafeMsgDialog::OnDialogClose (juce::String)
{
    bool allowed = true;
    if (listener != nullptr && dialog != nullptr)
    {
        const juce::WeakReference<SafeMsgDialog> alive (this);
        allowed = listener->OnDialogClose (dialog->GetDialogID());
        // Returning here keeps Reset from touching the members of a deleted box.
        if (alive == nullptr)
            return false;
    }

    if (allowed)
    {
        Reset();
        return true;
    }

    checkBox.setVisible (false);
    buttonsTop = 0;
    return false;
}

void SafeMsgDialog::Reset()
{
    // This is a plain pointer, so it must be cleared before the field it points at is destroyed,
    // or the focus traverser would read a dead component. A pointer to a button may stay.
    if (defaultButton == textEditor.get())
        defaultButton = nullptr;
    textEditor.reset();
    checkBox.setVisible (false);
    buttonsTop = 0;
}

void SafeMsgDialog::handleAsyncUpdate()
{
    // An answer may have dropped the field between the show and this later call from the message
    // loop.
    if (textEditor == nullptr)
        return;

    textEditor->grabKeyboardFocus();
    textEditor->moveCaretToEnd();
    textEditor->selectAll();
}

std::unique_ptr<juce::ComponentTraverser> SafeMsgDialog::createKeyboardFocusTraverser()
{
    // The traverser keeps a reference to this box and must not outlive it.
    return std::make_unique<MsgFocusTraverser> (*this);
}
