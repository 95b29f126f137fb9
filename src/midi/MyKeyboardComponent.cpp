/*
 * Draws a piano keyboard from skin images or in plain colours and keeps its own list of the notes
 * that sound. The state's note callbacks feed that list, pass accepted starts and ends to one
 * listener and repaint the key; the drawing methods read the list, so a note held by sustain stays
 * lit after the state has let it go. OnLoadSkin fills the images, sizes and colours used for
 * drawing, and the skinned flag it sets picks between the two ways of drawing. Note texts and
 * key-press labels are separate maps drawn on top.
 */
#include "midi/MyKeyboardComponent.h"

#include "gui/SkinObject.h"
#include "gui/StateImage.h"

#include <algorithm>

namespace
{
constexpr int NOTES_PER_OCTAVE = 12;
constexpr float ROTATE_FACING_RIGHT = juce::MathConstants<float>::halfPi;
constexpr float ARROW_STROKE = 2.0f;
/** What the label range reports as its lowest offset when no key is labelled: above every note. */
constexpr int NO_LABEL_LOWEST = 128;

// Indexed by semitones above C, so a note's image is at note % 12; the order must not change.
const char* const KEY_IMAGE_SECTIONS[MyKeyboardComponent::NUM_KEY_IMAGES] = {
    "C", "C-sharp", "D", "D-sharp", "E", "F", "F-sharp", "G", "G-sharp", "A", "A-sharp", "B"
};

bool IsChannel (int channel)
{
    return channel >= 1 && channel <= MyMidiKeyboardState::NUM_CHANNELS;
}

juce::Colour SkinColour (const SkinObj& skin, const char* item, const char* property)
{
    return juce::Colour::fromString (skin.GetItemProp ("ColorsUsedWithSkinOrColorMode", item, property).toString());
}

juce::Colour ColourOnlySkinColour (const SkinObj& skin, const char* item, const char* property)
{
    return juce::Colour::fromString (skin.GetItemProp ("ColorsOnlyUsedInColorOnlyMode", item, property).toString());
}

bool SkinSaysYes (const SkinObj& skin, const char* section, const char* item, const char* property)
{
    // Only the exact text "yes" in lower case counts; a missing entry reads as no.
    return skin.GetItemProp (section, item, property).toString() == "yes";
}

double SkinNumber (const SkinObj& skin, const char* item, const char* property)
{
    const auto value = skin.GetItemProp ("Shapes", item, property);
    // A missing number becomes 0, which OnLoadSkin takes as "keep the current size".
    return value.isVoid() ? 0.0 : (double) value;
}
} // namespace

MyKeyboardComponent::MyKeyboardComponent (MyMidiKeyboardState& stateToUse, Orientation orientation)
    : MyMidiKeyboardComponent (stateToUse, orientation)
{
    // The base constructor's own call cannot reach this class's override, so it is run again here
    // to apply this class's rule for opacity.
    colourChanged();
}

MyKeyboardComponent::~MyKeyboardComponent()
{
    UnloadSkin();
}

//==============================================================================
const StateImage* MyKeyboardComponent::GetKeyImage (int index) const
{
    // OwnedArray gives null for an index out of range, so this is null while the list is empty.
    return keyImages[index];
}

void MyKeyboardComponent::UnloadSkin()
{
    keyImages.clear();
    topCImage.reset();
    skinned = false;
}

void MyKeyboardComponent::OnLoadSkin (SkinObj& skin)
{
    if (! skin.GetTree().isValid() || skin.GetTree().getNumChildren() == 0)
        return;

    // The image list must be empty before the loop adds to it, or the new images would land at
    // index 12 and up.
    UnloadSkin();
    bool whiteKeysLoaded = true;
    for (int i = 0; i < NUM_KEY_IMAGES; ++i)
    {
        // The image is added even when it fails to load, to keep the index equal to the semitone.
        // A failed black key does not count against skinned mode.
        auto* image = keyImages.add (std::make_unique<StateImage> (this, juce::String()));
        const auto loaded = image->Load (skin, KEY_IMAGE_SECTIONS[i]);
        if (! juce::MidiMessage::isMidiNoteBlack (i) && ! loaded)
            whiteKeysLoaded = false;
    }
    topCImage = std::make_unique<StateImage> (this, juce::String());
    const auto topCLoaded = topCImage->Load (skin, "topC");
    skinned = whiteKeysLoaded && topCLoaded;

    const auto showButtons = SkinSaysYes (skin, "Shapes", "showArrowButtons", "showab");
    const auto keyWidth = SkinNumber (skin, "whiteKeyWidth", "wkwidth");
    const auto blackWidthRatio = SkinNumber (skin, "blackKeyWidthRatio", "bkwr");
    const auto blackLengthRatio = SkinNumber (skin, "blackKeyLengthRatio", "bklr");
    const auto buttonWidth = SkinNumber (skin, "scrollbuttonWidth", "sbw");
    setScrollButtonsVisible (showButtons);
    if (keyWidth > 0.0)
        setWhiteKeyWidth ((float) keyWidth);
    if (blackWidthRatio > 0.0)
        setBlackKeyWidthRatio ((float) blackWidthRatio);
    if (blackLengthRatio > 0.0)
        setBlackKeyLengthRatio ((float) blackLengthRatio);
    if (buttonWidth > 0.0)
        setScrollButtonWidth ((int) buttonWidth);

    playOverlayColour = SkinColour (skin, "playOverlayColor", "playcolor");
    setColour (keySeparatorColourId, SkinColour (skin, "keySepLineColor", "kslcolor"));
    setColour (textLabelColourId, SkinColour (skin, "textLabelColor", "tlcolor"));
    blackKeyLabelColour = SkinColour (skin, "blackKeytextLabelColor", "bktlcolor");
    setColour (scrollButtonBackgroundColourId, SkinColour (skin, "upDownButtonBackColor", "butbackcolor"));
    setColour (scrollButtonArrowColourId, SkinColour (skin, "upDownButtonArrowColor", "arrowcolor"));
    arrowHoverColour = SkinColour (skin, "upDownButtonArrowColorHover", "arrowcolorHover");
    arrowPushedColour = SkinColour (skin, "upDownButtonArrowColorPushed", "arrowcolorPushed");
    arrowBorderColour = SkinColour (skin, "upDownButtonArrowBorder", "arrowborder");
    setColour (whiteKeyColourId, ColourOnlySkinColour (skin, "whiteNotecolor", "wncolor"));
    setColour (blackKeyColourId, ColourOnlySkinColour (skin, "blackNotecolor", "bncolor"));
    setColour (mouseOverOverlayColourId, ColourOnlySkinColour (skin, "mouseOverColor", "mocolor"));
    setColour (keyDownOverlayColourId, ColourOnlySkinColour (skin, "KeyDownOverColor", "kdocolor"));
    transparentBackground = SkinSaysYes (skin, "ColorsUsedWithSkinOrColorMode", "transparentBackground", "transb");
    // transparentBackground is a plain field, so setting it does not update the opaque flag; this
    // call does, and repaints.
    colourChanged();
}

//==============================================================================
void MyKeyboardComponent::SetNoteText (int note, const juce::String& text)
{
    noteTexts.set (note, text);
    repaint();
}

void MyKeyboardComponent::ClearNoteText (int note)
{
    noteTexts.remove (note);
    repaint();
}

void MyKeyboardComponent::ClearAllNoteText()
{
    noteTexts.clear();
    repaint();
}

void MyKeyboardComponent::SetKeyPressLabel (int noteOffset, const juce::KeyPress& key)
{
    // This is only drawn and does not make the key play. The keys that play come from
    // setKeyPressForNote in the base class.
    keyPressLabels.set (noteOffset, key);
    repaint();
}

void MyKeyboardComponent::RemoveKeyPressLabel (int noteOffset)
{
    keyPressLabels.remove (noteOffset);
    repaint();
}

void MyKeyboardComponent::ClearKeyPressLabels()
{
    keyPressLabels.clear();
    repaint();
}

bool MyKeyboardComponent::GetKeyPressLabelRange (int& lowestOffset, int& highestOffset) const
{
    lowestOffset = NO_LABEL_LOWEST;
    highestOffset = 0;
    // With labels at offsets 0, 4 and 16 this ends at 0 and 16. The highest starts at 0, so it is
    // never reported lower.
    for (juce::HashMap<int, juce::KeyPress>::Iterator it (keyPressLabels); it.next();)
    {
        lowestOffset = std::min (lowestOffset, it.getKey());
        highestOffset = std::max (highestOffset, it.getKey());
    }
    return keyPressLabels.size() > 0;
}

void MyKeyboardComponent::SetShowKeyPressMappingsOnKeys (bool show)
{
    showKeyPressMappingsOnKeys = show;
    repaint();
}

void MyKeyboardComponent::SetBlackKeyLabelColour (juce::Colour colour)
{
    blackKeyLabelColour = colour;
    repaint();
}

void MyKeyboardComponent::SetLabelFont (const juce::Font& font, bool use)
{
    labelFont = font;
    useLabelFont = use;
    repaint();
}

//==============================================================================
bool MyKeyboardComponent::IsNoteOn (int channel, int note) const
{
    for (auto& entry : soundingNotes)
        if (entry.getNoteNumber() == note && entry.getChannel() == channel)
            return true;
    return false;
}

void MyKeyboardComponent::ClearSoundingNotes()
{
    soundingNotes.clear();
    repaint();
}

bool MyKeyboardComponent::IsSounding (int note) const
{
    for (auto& entry : soundingNotes)
        if (entry.getNoteNumber() == note)
            return true;
    return false;
}

void MyKeyboardComponent::handleNoteOn (MyMidiKeyboardState* source, int channel, int note, float velocity)
{
    // A note message cannot carry a channel outside 1..16; the state keeps no bit for one either.
    if (! IsChannel (channel) || IsNoteOn (channel, note))
        return;
    // The listener hears of the start before the entry is in the list. The base version is not
    // called, so the key is repainted here and not by the base's timer.
    if (keyboardListener != nullptr)
        keyboardListener->handleNoteOn (source, channel, note, velocity);
    // The entry keeps the velocity as a MIDI byte: 0.8 becomes 102, and values outside 0..1 are
    // limited.
    const auto velocityByte = (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
    soundingNotes.add (juce::MidiMessage::noteOn (channel, note, velocityByte));
    repaintNote (note);
}

void MyKeyboardComponent::handleNoteOff (MyMidiKeyboardState* source, int channel, int note, float velocity)
{
    if (! IsSounding (note))
        return;
    // The entry stays, so the note goes on sounding and the listener hears nothing. Whoever ends
    // held notes must clear the hold first, or its handleNoteOff calls stop here as well.
    if (holdNoteOffs)
    {
        repaintNote (note);
        return;
    }
    // Told before the entry is removed, so the listener can still find the note in
    // GetSoundingNotes.
    if (keyboardListener != nullptr)
        keyboardListener->handleNoteOff (source, channel, note, velocity);
    for (int i = 0; i < soundingNotes.size(); ++i)
    {
        const auto& entry = soundingNotes.getReference (i);
        if (entry.getNoteNumber() == note && entry.getChannel() == channel)
        {
            // Removal shifts the later entries down, so a caller ending several notes must not
            // walk the live list forwards.
            soundingNotes.remove (i);
            break;
        }
    }
    repaintNote (note);
}

void MyKeyboardComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheelTarget != nullptr)
        wheelTarget->mouseWheelMove (e, wheel);
}

void MyKeyboardComponent::colourChanged()
{
    // An opaque component must cover its whole area, because JUCE then skips painting what lies
    // behind it. So a see-through white key colour or a transparent background has to clear the
    // flag.
    setOpaque (! transparentBackground && findColour (whiteKeyColourId).getAlpha() == 0xFF);
    repaint();
}

//==============================================================================
void MyKeyboardComponent::paintBackground (juce::Graphics& g)
{
    if (! skinned)
        g.fillAll (findColour (whiteKeyColourId));
    else if (! transparentBackground)
        g.fillAll (juce::Colours::black);
}

void MyKeyboardComponent::PaintKeyImage (StateImage& image, juce::Graphics& g, juce::Rectangle<float> area,
                                         bool isDown, bool isOver)
{
    const auto bounds = area.toNearestInt();
    const auto imageState = isDown ? IMAGE_STATE_PUSHED : (isOver ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL);
    const auto rotate = getOrientation() == verticalKeyboardFacingRight;
    // Images take the context's opacity, which the last colour of the previous key set.
    g.setOpacity (1.0f);
    image.Paint (g, imageState, rotate, rotate ? ROTATE_FACING_RIGHT : 0.0f, &bounds);
}

void MyKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                         bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    // Serves the key-press label; when the key has a note text, drawWhiteNoteTextAndLines sets its
    // own font and the label uses that one.
    if (useLabelFont)
        g.setFont (labelFont);

    // Taken from the list and not from isDown, so a sustained note whose key is up is still
    // highlighted.
    const auto sounding = IsSounding (note);
    // The label takes the colour last set for this key; a skinned key with none of them takes the text colour.
    auto labelColour = textColour;
    if (skinned)
    {
        // A C that ends the keyboard has its own image: with keys 36 to 96, note 96 uses it and
        // note 84 uses the ordinary C.
        auto* image = (note % NOTES_PER_OCTAVE == 0 && note == getHighestKey() && topCImage != nullptr)
                          ? topCImage.get()
                          : keyImages[note % NOTES_PER_OCTAVE];
        if (image != nullptr)
            PaintKeyImage (*image, g, area, isDown, isOver);
    }
    else
    {
        // Starts fully transparent, so an idle key adds nothing over the background. A key that is
        // both down and sounding gets the key-down colour laid on twice.
        auto colour = isDown ? findColour (keyDownOverlayColourId) : juce::Colours::transparentWhite;
        if (isOver)
            colour = colour.overlaidWith (findColour (mouseOverOverlayColourId));
        if (sounding)
            colour = colour.overlaidWith (findColour (keyDownOverlayColourId));
        g.setColour (colour);
        g.fillRect (area);
        labelColour = colour;
    }

    if (sounding)
    {
        g.setColour (playOverlayColour);
        g.fillRect (area);
        labelColour = playOverlayColour;
    }

    drawWhiteNoteTextAndLines (note, g, area, lineColour, textColour);
    // Later choices win: a visible separator colour beats the text colour, which beats the play
    // overlay. This follows the order in which the calls above set the colour.
    if (getWhiteNoteText (note).isNotEmpty())
        labelColour = textColour;
    if (! lineColour.isTransparent())
        labelColour = lineColour;

    g.setColour (labelColour);
    DrawKeyPressLabel (note, g, area, WHITE_LABEL_INSET);
}

void MyKeyboardComponent::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                         bool isOver, juce::Colour fillColour)
{
    if (useLabelFont)
        g.setFont (labelFont);

    const auto sounding = IsSounding (note);
    if (skinned)
    {
        if (auto* image = keyImages[note % NOTES_PER_OCTAVE])
            PaintKeyImage (*image, g, area, isDown, isOver);
    }
    else
    {
        MyMidiKeyboardComponent::drawBlackNote (
            note, g, area, isDown, isOver,
            sounding ? fillColour.overlaidWith (findColour (keyDownOverlayColourId)) : fillColour);
    }

    if (sounding)
    {
        g.setColour (playOverlayColour);
        g.fillRect (area);
    }

    // The base draws texts on white keys only, so black keys draw theirs here.
    const auto text = noteTexts[note];
    if (text.isNotEmpty())
    {
        g.setColour (blackKeyLabelColour);
        g.drawFittedText (text, area.toNearestInt(), juce::Justification::centredBottom, 1);
    }

    g.setColour (blackKeyLabelColour);
    DrawKeyPressLabel (note, g, area, BLACK_LABEL_INSET);
}

void MyKeyboardComponent::DrawKeyPressLabel (int note, juce::Graphics& g, juce::Rectangle<float> area, int inset)
{
    // With base octave 5 the labels start at note 60, so note 64 shows the label of offset 4.
    const auto base = NOTES_PER_OCTAVE * getKeyPressBaseOctave();
    if (! showKeyPressMappingsOnKeys || note < base || ! keyPressLabels.contains (note - base))
        return;
    const auto key = keyPressLabels[note - base];
    if (key.getKeyCode() == 0)
        return;
    auto bounds = area.toNearestInt();
    // Trimming the bottom lifts the text: a height of 80 with inset 5 becomes 75. Taking the
    // smaller value keeps a key shorter than the inset from getting a negative height.
    bounds.setHeight (bounds.getHeight() - std::min (bounds.getHeight(), inset));
    g.drawFittedText (key.getTextDescription(), bounds, juce::Justification::centredBottom, 1);
}

juce::String MyKeyboardComponent::getWhiteNoteText (int note)
{
    return noteTexts[note];
}

void MyKeyboardComponent::drawUpDownButton (juce::Graphics& g, int width, int height, bool isMouseOver,
                                            bool isButtonDown, bool movesOctavesUp)
{
    g.fillAll (findColour (scrollButtonBackgroundColourId));

    const auto w = (float) width;
    const auto h = (float) height;
    // Before any turn, up points right and down points left. Apart from the centre line, lengths
    // come from the width: a button 20 by 60 gets an up arrow with corners (4, 24), (16, 30) and
    // (4, 36).
    juce::Path arrow;
    if (movesOctavesUp)
        arrow.addTriangle (0.2f * w, h / 2.0f - 0.3f * w, 0.8f * w, h / 2.0f, 0.2f * w, h / 2.0f + 0.3f * w);
    else
        arrow.addTriangle (0.2f * w, h / 2.0f, 0.8f * w, h / 2.0f - 0.3f * w, 0.8f * w, h / 2.0f + 0.3f * w);

    if (getOrientation() != horizontalKeyboard)
    {
        // Turned about its own centre so it stays in the middle of the button. Facing left, higher
        // notes lie further down, so up points down; facing right it points up.
        const auto centre = arrow.getBounds().getCentre();
        const auto angle = getOrientation() == verticalKeyboardFacingLeft ? juce::MathConstants<float>::halfPi
                                                                          : -juce::MathConstants<float>::halfPi;
        arrow.applyTransform (juce::AffineTransform::rotation (angle, centre.x, centre.y));
    }

    g.setColour (isButtonDown ? arrowPushedColour
                              : (isMouseOver ? arrowHoverColour : findColour (scrollButtonArrowColourId)));
    g.fillPath (arrow);
    g.setColour (arrowBorderColour);
    g.strokePath (arrow, juce::PathStrokeType (ARROW_STROKE, juce::PathStrokeType::mitered,
                                               juce::PathStrokeType::butt));
}
