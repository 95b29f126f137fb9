/*
 * Builds JUCE widgets from the widget records of a module's preference page and reports the user's
 * changes back to that module. The constructor reads each record once, has it turned into a
 * component, then applies the state that all kinds share. Counts, sizes and texts from the module
 * are bounded before JUCE gets them. Afterwards the listener callbacks send clicks, values,
 * selections and texts to the module, with the widget's name as the only key, so a component's
 * name must stay the one in its record.
 */
#include "prefs/PluginPrefsPage.h"

#include "core/base/OutsideText.h"
#include "core/interface/PrefPage.h"

#include <cmath>
#include <cstring>

namespace
{
/** A field of the module's record, read no further than its own size. */
template <size_t N>
juce::String Field (const char (&field)[N])
{
    // N comes from the array type, so a field filled to its last byte without a terminating zero
    // is still read only to its end.
    return PluginPrefsPage::TextFromModule (field, N);
}

bool HasColour (const ModulePrefWidget& widget, TModulePrefColour role)
{
    // The role is a bit number: role 2 tests mask 4. A role without its bit keeps JUCE's own
    // colour, whatever its colours entry holds.
    return (widget.coloursSet & (1u << role)) != 0;
}

/** Sets the colours the module gave, each under the colour ids of the widget kind that show that role. */
void CopyColours (const ModulePrefWidget& widget, juce::Component& mirror,
                  std::initializer_list<std::pair<TModulePrefColour, int>> roles)
{
    // A role may appear in several pairs, since one widget kind can show it under more than one
    // colour id.
    for (const auto& [role, colourId] : roles)
        if (HasColour (widget, role))
            mirror.setColour (colourId, juce::Colour (widget.colours[role]));
}

juce::Justification JustificationOf (int placement)
{
    // TextJustification's order, as the dependency's flags.
    static constexpr int flags[] = { 1, 2, 4, 8, 16, 32, 64, 36, 33, 34, 12, 20, 9, 10, 17, 18 };
    // Placement 7 gives 36, which is 4 + 32, centred both ways. A placement outside 0 to 15 gives
    // 33, which is 1 + 32: left, vertically centred.
    return juce::Justification (placement >= 0 && placement < (int) std::size (flags) ? flags[placement] : 33);
}

juce::Slider::SliderStyle SliderStyleOf (int style)
{
    // An unknown style number falls back to a horizontal slider, so the record still yields a
    // working widget.
    switch (style)
    {
        case PREF_SLIDER_VERTICAL: return juce::Slider::LinearVertical;
        case PREF_SLIDER_ROTARY: return juce::Slider::RotaryHorizontalVerticalDrag;
        default: return juce::Slider::LinearHorizontal;
    }
}

juce::Slider::TextEntryBoxPosition TextBoxOf (int position)
{
    switch (position)
    {
        case PREF_TEXT_BOX_NONE: return juce::Slider::NoTextBox;
        case PREF_TEXT_BOX_LEFT: return juce::Slider::TextBoxLeft;
        case PREF_TEXT_BOX_ABOVE: return juce::Slider::TextBoxAbove;
        case PREF_TEXT_BOX_BELOW: return juce::Slider::TextBoxBelow;
        default: return juce::Slider::TextBoxRight;
    }
}

int Extent (int32_t value)
{
    // Negative positions are kept, so a widget may start left of or above the page's corner.
    return juce::jlimit (-PluginPrefsPage::MAX_EXTENT, PluginPrefsPage::MAX_EXTENT, (int) value);
}

int Size (int32_t value)
{
    // Unlike a position, a size has no negative side: -20 becomes 0.
    return juce::jlimit (0, PluginPrefsPage::MAX_EXTENT, (int) value);
}

/** A slider range that the dependency accepts: finite, low below high, a non-negative interval. */
bool IsUsableRange (const ModulePrefWidget& widget)
{
    // The finite checks come first because NaN and infinity have no place in a slider's
    // arithmetic. An interval of 0 passes and means continuous movement; equal limits fail.
    return std::isfinite (widget.minimum) && std::isfinite (widget.maximum) && std::isfinite (widget.interval)
           && widget.minimum < widget.maximum && widget.interval >= 0.0;
}

constexpr int DEFAULT_TEXT_BOX_WIDTH = 40, DEFAULT_TEXT_BOX_HEIGHT = 20;
} // namespace

juce::String PluginPrefsPage::TextFromModule (const char* text, size_t maxBytes)
{
    if (text == nullptr)
        return {};
    // The search for the terminator stops at maxBytes, so an unterminated text is cut there.
    const auto length = strnlen (text, maxBytes);
    if (OutsideText::IsValidUtf8 (text, length))
        return juce::String::fromUTF8 (text, (int) length);
    juce::String result;
    // Text that is not valid UTF-8 is taken byte by byte as Latin-1: a lone byte E9 becomes
    // U+00E9. The cast to unsigned char matters where char is signed, as E9 would otherwise widen
    // to a negative number and give a wrong character.
    for (size_t i = 0; i < length; ++i)
        result += (juce::juce_wchar) (unsigned char) text[i];
    return result;
}

PluginPrefsPage::PluginPrefsPage (PrefPage* modulePage) : mModulePage (modulePage)
{
    // Without a module page the component stays empty, and the callbacks repeat this test.
    if (mModulePage == nullptr)
        return;

    const auto pageName = TextFromModule (mModulePage->PrefsPageText(), MAX_TITLE_BYTES);
    setName (pageName);
    setComponentID (pageName);

    const bool pageEnabled = mModulePage->IsPrefPageEnabled();
    const int count = juce::jlimit (0, MAX_EXTENT, mModulePage->GetNumPrefWidgets());
    for (int i = 0; i < count; ++i)
    {
        const auto* widget = mModulePage->GetPrefWidget (i);
        // Null records and unknown kinds are skipped, so positions in mMirrorWidgets can differ
        // from the module's indices: if record 1 of 0 to 2 is null, record 2 becomes mirror 1.
        if (widget == nullptr)
            continue;
        auto mirror = MakeMirror (*widget);
        if (mirror == nullptr)
            continue;

        // A disabled page disables every widget on it, whatever the record says.
        mirror->setEnabled (pageEnabled && widget->enabled != 0);
        // A group box is no tooltip client in JUCE, so the cast gives null and its help text is
        // not used.
        if (auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (mirror.get()))
            tooltipClient->setTooltip (Field (widget->helpText));
        mirror->setVisible (widget->visible != 0);
        // addAndMakeVisible would show widgets that the line above has just hidden.
        addChildComponent (*mirror);
        mirror->setBounds (Extent (widget->x), Extent (widget->y), Size (widget->width), Size (widget->height));
        // The value waits until MakeMirror has set the range, because JUCE limits a value to the
        // range in force. The listener is already attached, so the silent flag keeps the module
        // from being told its own value.
        if (auto* slider = dynamic_cast<juce::Slider*> (mirror.get()))
            slider->setValue (widget->value, juce::dontSendNotification);
        mMirrorWidgets.add (std::move (mirror));
    }

    setSize (Size (mModulePage->GetPrefPageWidth()), Size (mModulePage->GetPrefPageHeight()));
}

PluginPrefsPage::~PluginPrefsPage()
{
    // The widgets go before the page's own listener parts.
    mMirrorWidgets.clear();
}

// Returns the component with its name, content, colours and listener set, or null for an unknown
// kind. Bounds, visibility, enablement and a slider's value are left to the constructor.
std::unique_ptr<juce::Component> PluginPrefsPage::MakeMirror (const ModulePrefWidget& widget)
{
    const auto name = Field (widget.name);
    const auto text = Field (widget.text);
    switch (widget.kind)
    {
        case PREF_TOGGLE_BUTTON:
        {
            auto toggle = std::make_unique<juce::ToggleButton> (text);
            // JUCE's constructor uses the caption as the component name too. Without this line the
            // callbacks would send the caption instead of the record's name.
            toggle->setName (name);
            // The button has no parent yet, so setting its state cannot switch off others of its
            // radio group. Group 0 means none.
            toggle->setRadioGroupId (widget.radioGroupId, juce::dontSendNotification);
            toggle->setToggleState (widget.toggleState != 0, juce::dontSendNotification);
            toggle->addListener (this);
            return toggle;
        }
        case PREF_TEXT_BUTTON:
        {
            auto button = std::make_unique<juce::TextButton> (text);
            button->setName (name);
            button->addListener (this);
            return button;
        }
        case PREF_SLIDER:
        {
            auto slider = std::make_unique<juce::Slider> (SliderStyleOf (widget.sliderStyle), TextBoxOf (widget.textBoxPosition));
            slider->setName (name);
            // An unusable range is passed over and JUCE's default of 0 to 10 stays, so a value of
            // 25 would then show as 10.
            if (IsUsableRange (widget))
                slider->setRange (widget.minimum, widget.maximum, widget.interval);
            slider->setTextBoxStyle (TextBoxOf (widget.textBoxPosition), false, DEFAULT_TEXT_BOX_WIDTH, DEFAULT_TEXT_BOX_HEIGHT);
            // Track and outline are each listed twice because linear sliders, rotary sliders and
            // the text box draw with different colour ids.
            CopyColours (widget, *slider,
                         { { PREF_COLOUR_THUMB, juce::Slider::thumbColourId },
                           { PREF_COLOUR_BACKGROUND, juce::Slider::backgroundColourId },
                           { PREF_COLOUR_TRACK, juce::Slider::trackColourId },
                           { PREF_COLOUR_TRACK, juce::Slider::rotarySliderFillColourId },
                           { PREF_COLOUR_OUTLINE, juce::Slider::rotarySliderOutlineColourId },
                           { PREF_COLOUR_TEXT, juce::Slider::textBoxTextColourId },
                           { PREF_COLOUR_HIGHLIGHT, juce::Slider::textBoxHighlightColourId },
                           { PREF_COLOUR_OUTLINE, juce::Slider::textBoxOutlineColourId } });
            slider->addListener (this);
            return slider;
        }
        case PREF_COMBO_BOX:
        {
            auto box = std::make_unique<juce::ComboBox> (name);
            box->setEditableText (false);
            box->setJustificationType (JustificationOf (widget.justification));
            box->setTextWhenNothingSelected (text);
            box->setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
            const int numItems = juce::jlimit (0, ModulePrefWidget::MAX_ITEMS, (int) widget.numItems);
            for (int i = 0; i < numItems; ++i)
                if (widget.itemIds[i] != 0)
                    box->addItem (Field (widget.itemTexts[i]), widget.itemIds[i]);
            CopyColours (widget, *box,
                         { { PREF_COLOUR_BACKGROUND, juce::ComboBox::backgroundColourId },
                           { PREF_COLOUR_TEXT, juce::ComboBox::textColourId },
                           { PREF_COLOUR_OUTLINE, juce::ComboBox::outlineColourId },
                           { PREF_COLOUR_ARROW, juce::ComboBox::arrowColourId },
                           { PREF_COLOUR_HIGHLIGHT, juce::ComboBox::focusedOutlineColourId } });
            // The items must be in the box before the selection, which looks up its text by id.
            // The notification arrives from the message loop, after the constructor has finished;
            // a selectedId of 0 changes nothing in a fresh box and sends none.
            box->addListener (this);
            // As the original widget reports its selection once after the page opens.
            box->setSelectedId (widget.selectedId, juce::sendNotificationAsync);
            return box;
        }
        case PREF_TEXT_EDITOR:
        {
            // A password character of 0 makes JUCE show the text plainly.
            auto editor = std::make_unique<juce::TextEditor> (name, (juce::juce_wchar) widget.passwordCharacter);
            editor->setText (text, false);
            CopyColours (widget, *editor,
                         { { PREF_COLOUR_TEXT, juce::TextEditor::textColourId },
                           { PREF_COLOUR_BACKGROUND, juce::TextEditor::backgroundColourId },
                           { PREF_COLOUR_HIGHLIGHT, juce::TextEditor::highlightColourId },
                           { PREF_COLOUR_OUTLINE, juce::TextEditor::outlineColourId } });
            editor->addListener (this);
            return editor;
        }
        case PREF_GROUP:
        {
            auto group = std::make_unique<juce::GroupComponent> (name, text);
            CopyColours (widget, *group,
                         { { PREF_COLOUR_OUTLINE, juce::GroupComponent::outlineColourId },
                           { PREF_COLOUR_TEXT, juce::GroupComponent::textColourId } });
            return group;
        }
        case PREF_LABEL:
        {
            // A JUCE label is not editable by default, so it has no changes to report and needs no
            // listener.
            auto label = std::make_unique<juce::Label> (name, text);
            label->setJustificationType (JustificationOf (widget.justification));
            CopyColours (widget, *label,
                         { { PREF_COLOUR_BACKGROUND, juce::Label::backgroundColourId },
                           { PREF_COLOUR_TEXT, juce::Label::textColourId },
                           { PREF_COLOUR_OUTLINE, juce::Label::outlineColourId } });
            return label;
        }
        default:
            return {};
    }
}

void PluginPrefsPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BACKGROUND));
}

// Names and texts go to the module as the bytes of their UTF-8 form.
void PluginPrefsPage::buttonClicked (juce::Button* button)
{
    if (mModulePage != nullptr)
        mModulePage->SetModulePrefButtonClicked (button->getName().toRawUTF8());
}

void PluginPrefsPage::sliderValueChanged (juce::Slider* slider)
{
    if (mModulePage != nullptr)
        mModulePage->SetModulePrefObjectValue (slider->getName().toRawUTF8(), slider->getValue());
}

void PluginPrefsPage::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (mModulePage != nullptr)
        mModulePage->SetModulePrefComboItemSelected (comboBox->getName().toRawUTF8(), comboBox->getSelectedId());
}

void PluginPrefsPage::textEditorTextChanged (juce::TextEditor& editor)
{
    if (mModulePage != nullptr)
        mModulePage->SetModulePrefObjectText (editor.getName().toRawUTF8(), editor.getText().toRawUTF8());
}
