/*
 * Implements a combo box that serves as its own look and feel, so JUCE calls back into the same
 * object for fonts, text label, popup options and painting. The constructor sets the colours and
 * then installs the object; the destructor uninstalls it. The mouse handlers keep `hovered`, which
 * drawComboBox reads to decide whether to paint at all.
 */
#include "midi/MyComboBox.h"

namespace
{
constexpr juce::uint32 POPUP_BACKGROUND = 0xff323232;
constexpr juce::uint32 POPUP_TEXT = 0xffffffff;
constexpr juce::uint32 POPUP_HIGHLIGHT = 0xff896aa8;
constexpr juce::uint32 POPUP_HIGHLIGHT_TEXT = 0xffffffff;
constexpr juce::uint32 POPUP_HEADER_TEXT = 0xff7a7a7a;
/** The arrow: its x from the right edge, its extent above and below the middle, its head. */
constexpr int ARROW_INSET = 6, ARROW_ABOVE = 4, ARROW_BELOW = 5;
constexpr float ARROW_HEAD = 5.0f;
} // namespace

MyComboBox::MyComboBox (const juce::String& componentName, juce::Component* parent, int columns, int)
    : juce::ComboBox (componentName), popupParent (parent), minimumPopupColumns (columns)
{
    const std::pair<int, juce::uint32> colours[] = {
        { juce::PopupMenu::backgroundColourId, POPUP_BACKGROUND },
        { juce::PopupMenu::textColourId, POPUP_TEXT },
        { juce::PopupMenu::highlightedBackgroundColourId, POPUP_HIGHLIGHT },
        { juce::PopupMenu::highlightedTextColourId, POPUP_HIGHLIGHT_TEXT },
        { juce::PopupMenu::headerTextColourId, POPUP_HEADER_TEXT },
    };
    // On the box and on the look and feel: the popup window asks the latter.
    for (const auto& [id, argb] : colours)
    {
        juce::ComboBox::setColour (id, juce::Colour (argb));
        juce::LookAndFeel_V4::setColour (id, juce::Colour (argb));
    }
    // Kept last because JUCE reacts at once, asking createComboBoxTextBox for a label; the fonts
    // and colours must be ready by then.
    setLookAndFeel (this);
}

MyComboBox::~MyComboBox()
{
    // The look and feel is a base of this object, so the reference to it must be dropped before
    // the base destructors run.
    setLookAndFeel (nullptr);
}

//==============================================================================
void MyComboBox::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    // Without the pointer over it the box paints neither background nor outline, and only its text
    // label shows.
    if (! hovered)
        return;
    g.setColour (juce::Colours::white);
    g.drawRect (0, 0, width, height, 1);
    // A vertical arrow pointing down: a box of 100 x 20 gets it at x = 94, from y = 6 to y = 15.
    const float x = (float) (width - ARROW_INSET);
    g.drawArrow ({ x, (float) (height / 2 - ARROW_ABOVE), x, (float) (height / 2 + ARROW_BELOW) }, 1.0f, ARROW_HEAD,
                 ARROW_HEAD);
}

juce::Font MyComboBox::getComboBoxFont (juce::ComboBox&)
{
    return comboFont;
}

juce::Font MyComboBox::getPopupMenuFont()
{
    return popupFont;
}

juce::Label* MyComboBox::createComboBoxTextBox (juce::ComboBox& box)
{
    // Ownership of the label passes to the combo box, which deletes it.
    auto* label = new juce::Label ("comboLabel", {});
    label->setSize (box.getWidth() - arrowWidth, box.getHeight());
    label->setFont (comboFont);
    return label;
}

void MyComboBox::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The jmin keeps the width from going negative: a box narrower than arrowWidth gives a label
    // of width 0.
    label.setBounds (0, 0, box.getWidth() - juce::jmin (box.getWidth(), arrowWidth), box.getHeight());
    label.setFont (comboFont);
}

juce::PopupMenu::Options MyComboBox::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Picks the text with the most characters, the first one on a tie, and measures only that. An
    // empty list leaves a text width of 0.
    juce::String longest;
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i).length() > longest.length())
            longest = box.getItemText (i);
    const int textWidth = label.getFont().getStringWidth (longest);

    // The popup is at least as wide as the larger of text and box less 2: a text of 80 and a box
    // of 120 give 118. A null parent makes JUCE open it in a desktop window of its own.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (MIN_POPUP_WIDTH)
        .withParentComponent (popupParent.getComponent())
        .withMinimumWidth (juce::jmax (textWidth, box.getWidth() - 2))
        .withMinimumNumColumns (minimumPopupColumns);
}

void MyComboBox::drawLabel (juce::Graphics& g, juce::Label& label)
{
    juce::LookAndFeel_V4::drawLabel (g, label);
}

//==============================================================================
void MyComboBox::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    juce::ComboBox::mouseEnter (e);
    repaint();
}

void MyComboBox::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    juce::ComboBox::mouseExit (e);
    repaint();
}

void MyComboBox::mouseUp (const juce::MouseEvent& e)
{
    // Releasing the button hides the outline and arrow even if the pointer is still over the box;
    // they return with the next mouseEnter.
    hovered = false;
    juce::ComboBox::mouseUp (e);
    repaint();
}
