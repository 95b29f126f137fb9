#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The compact combo box of the MPE and mapping tables' cells: only its text until the mouse is over it, then an
    outline and an arrow. It is its own look and feel, so its popup menu opens in `popupParent` (the editor root)
    with the tables' colours and a minimum number of columns. Message thread. */
class MyComboBox : public juce::ComboBox,
                   public juce::LookAndFeel_V4
{
public:
    static constexpr int ARROW_WIDTH = 7;
    static constexpr float COMBO_FONT_HEIGHT = 12.0f;
    static constexpr float POPUP_FONT_HEIGHT = 13.0f;
    static constexpr int MIN_POPUP_WIDTH = 40;

    /** The last argument has no effect. */
    MyComboBox (const juce::String& componentName, juce::Component* popupParent, int minimumPopupColumns,
                int unused = 0);
    /** Detaches its own look and feel before its bases go. */
    ~MyComboBox() override;

    void SetMinimumPopupColumns (int columns) { minimumPopupColumns = columns; }
    int GetMinimumPopupColumns() const { return minimumPopupColumns; }
    bool IsHovered() const { return hovered; }

    //==============================================================================
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Font getPopupMenuFont() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    juce::Font comboFont { "Arial", COMBO_FONT_HEIGHT, juce::Font::plain };
    juce::Font popupFont { "Arial", POPUP_FONT_HEIGHT, juce::Font::plain };
    int arrowWidth = ARROW_WIDTH;
    bool hovered = false;
    juce::Component::SafePointer<juce::Component> popupParent;
    int minimumPopupColumns = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyComboBox)
};
