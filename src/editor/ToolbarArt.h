#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StateImage;

/** The toolbar's built-in artwork, drawn as small SVG documents in the toolbar's colour scheme (background #24192f,
    glyph #79797a, hover #a188b9, details #67507e, pushed #0d0318 with #d5bdef). Message thread. */
namespace ToolbarArt
{
/** The toolbar's background colour. */
inline constexpr juce::uint32 BACKGROUND = 0xff24192f;

/** The width of a button item's art, without loading it; 0 for an id without art. */
int ButtonArtWidth (int itemId);

/** Loads the art of a button item into the normal, hover and pushed states of `art` (the bitmap items 4, 25 and 26
    into the normal state only). Returns the art's width, 0 for an id without art. */
int LoadButtonArt (StateImage& art, int itemId);

/** The oversampling quality item's normal art, lit (#f4f965) for a factor above 1, else unlit. */
juce::String QualityNormalArt (bool lit);

/** The preset display's plain and modified sets (275 x 37). */
void LoadPresetDisplayArt (StateImage& plain, StateImage& modified);

/** The show/hide cables toggle's off and on sets (38 x 37). */
void LoadCablesToggleArt (StateImage& off, StateImage& on);

/** The cable colour item's normal, hover and pushed art (38 x 37), a ring round its swatch. */
void LoadCableColorArt (StateImage& art);

/** The transparency popup's track "toolbar-transparent-slider-bar" (121 x 33) and handle "toolbar-transparent-knob"
    (15 x 37). */
juce::String TransparencySliderBarArt();
juce::String TransparencyKnobArt();

/** The swatch's random-colour icon "toolbar-random-color-icon" (17 x 17). */
juce::String RandomColorIconArt();

/** The tempo item's normal and hover art (134 x 37). */
void LoadTempoArt (StateImage& art);

/** The MIDI item's activity light, 27 x 7. */
juce::String LedArt (bool on);

/** The favourite star, 15 x 15: outlined (body #333, grey outline) or filled with `fill`. */
juce::String StarArt (bool filled, juce::Colour fill);

/** Parses SVG text into a drawable; null for text that is not SVG. */
std::unique_ptr<juce::Drawable> MakeDrawable (const juce::String& svg);
} // namespace ToolbarArt
