#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The page-button icons of the built-in preferences pages: a disc on a 29 by 29 view with a dark glyph, grey in
    the normal icon and lilac when the mouse is over the button. */
namespace PrefsIcons
{
/** The icon of the built-in page `pageTitle` ("General", "Interface", "Account", "Cables"); `over` gives the
    lilac disc. A title without a glyph of its own gets the disc alone. */
std::unique_ptr<juce::Drawable> Make (const juce::String& pageTitle, bool over);
} // namespace PrefsIcons
