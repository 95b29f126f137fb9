#pragma once

#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The single look and feel of the editor, shared by every instance of the process and installed as JUCE's default:
    an eight-colour palette, the colour scheme, named colours for buttons and tabs, two fonts, built-in art for combo
    arrows, radio buttons and a slide switch, and the drawing of buttons, toggles, labels, tooltips, tabs, progress
    bars, combo boxes, window title bars and text-editor backgrounds. Several drawings read component properties
    ("style", "curveSize", "backButtonColor", "textColor", "multiLine", "maxLines", "text-color-val").

    Font names that Linux lacks ("Arial" and kin) resolve to their metric-compatible Liberation fonts here, in
    `MapFontName`, for every font of the process; "Oswald" resolves to the typeface compiled into the program. Message thread only. */
class KXLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int PALETTE_SIZE = 8;
    static constexpr int SCROLLBAR_WIDTH = 11;
    static constexpr float TOOLTIP_FONT_HEIGHT = 17.0f;
    static constexpr float TOOLTIP_MAX_WIDTH = 400.0f;

    /** The shared look and feel, made and installed as JUCE's default on first use. Message thread. */
    static KXLookAndFeel* Init();
    static KXLookAndFeel* getWithoutCreating();

    /** Deletes the shared look and feel (uninstalling it first); the next `Init` makes a new one. */
    static void Delete();

    ~KXLookAndFeel() override;

    //==============================================================================
    /** The Linux font standing in for `name` ("Arial" gives "Liberation Sans"); other names come back unchanged. */
    static juce::String MapFontName (const juce::String& name);

    /** The QWERTY panel's typeface, Oswald Regular, made from the TrueType data compiled into the program; every
        font named "Oswald" draws in it. Message thread. */
    static juce::Typeface::Ptr GetOswaldTypeface();

    /** Sets the default typeface, the named colours, the colour scheme and the radio and switch art. */
    virtual void SetUpDefaultColorScheme();

    /** A named colour; transparent black for a name not in the table. */
    juce::Colour GetNamedColour (const juce::String& name) const;
    juce::Colour GetPaletteColour (int index) const;

    const juce::Font& GetMainFont() const { return mainFont; }
    const juce::Font& GetComboBoxFont() const { return comboBoxFont; }

    /** The tooltip layout: centred, word-wrapped, default typeface at 17, balanced lines at most 400 wide. */
    static juce::TextLayout layoutTooltipTextMine (const juce::String& text, juce::Colour colour);

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    int getDefaultScrollbarWidth() override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown) override;
    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool isHighlighted, bool isDown) override;
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar, bool isMouseOver,
                                          bool isMouseDragging) override;
    int getTabButtonSpaceAroundImage() override;
    void drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;

private:
    KXLookAndFeel();

    void SetColourScheme();
    /** Loads the built-in art below, once, before its first use. */
    void EnsureArt();

    /** Built-in vector art, each state loaded from memory when first drawn; a missing state paints the normal one. */
    StateImage comboArrowArt;
    StateImage radioOnArt;
    StateImage radioOffArt;
    StateImage switchOnArt;
    StateImage switchOffArt;
    bool artLoaded = false;
    juce::HashMap<juce::String, juce::Colour> namedColours { 101 };
    juce::Font mainFont;
    juce::Font comboBoxFont;
    std::array<juce::Colour, PALETTE_SIZE> palette;
    /** Made on first use and kept while this look and feel lives. */
    juce::Typeface::Ptr oswaldTypeface;

    static KXLookAndFeel* vlf;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXLookAndFeel)
};
