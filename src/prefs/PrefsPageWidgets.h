#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Helpers the built-in preferences pages share to build their fixed widgets. Message thread. */
namespace PrefsPageWidgets
{
/** Text height of the pages' labels. */
constexpr float LABEL_FONT_HEIGHT = 15.0f;

/** Gives `widget` to `slot`, names it (when `name` is not empty), adds it visible to `page` at `bounds`. */
template <typename Widget>
Widget& Add (juce::Component& page, std::unique_ptr<Widget>& slot, Widget* widget, const juce::String& name,
             juce::Rectangle<int> bounds)
{
    slot.reset (widget);
    if (name.isNotEmpty())
        widget->setName (name);
    page.addAndMakeVisible (*widget);
    widget->setBounds (bounds);
    return *widget;
}

/** A read-only label in the pages' style: plain text of `LABEL_FONT_HEIGHT`, vertically centred, its text editor's
    colours black on transparent. */
inline juce::Label* MakeLabel (const juce::String& text, juce::Justification justification)
{
    auto* label = new juce::Label ({}, text);
    label->setFont (juce::Font (LABEL_FONT_HEIGHT, juce::Font::plain));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    return label;
}
} // namespace PrefsPageWidgets
