#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/** A hyperlink whose address its owner opens in `clicked()`. The address is kept here, not through
    `juce::HyperlinkButton::setURL`: that copy-assigns the URL, whose empty post data JUCE copies with a null
    pointer, which is undefined behaviour. */
class AddressLink : public juce::HyperlinkButton
{
public:
    void SetAddress (juce::URL newAddress) { address = std::move (newAddress); }
    const juce::URL& GetAddress() const { return address; }

private:
    juce::URL address;
};
