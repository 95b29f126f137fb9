/*
 * Turns vertical drags and typed text into a tempo held in mTempo and shows it in a label over
 * button art. The item is also a mouse listener on that label, so a gesture on either one runs
 * through the same handlers: the press stores the starting tempo, a drag counts from it, and a
 * release without movement opens the text editor. Both ways of editing keep the value in range,
 * set the label without notification and then send a change message, after which a listener can
 * read mTempo.
 */
#include "editor/ToolbarTempoControl.h"

#include "editor/ToolbarArt.h"

#include <sstream>
#include <utility>

namespace
{
constexpr int ART_HEIGHT = 37;
// The label sits in the art's right half, inset by these margins.
constexpr int LABEL_LEFT_INSET = 4;
constexpr int LABEL_TOP = 8;
constexpr int LABEL_WIDTH_MARGIN = 8;
constexpr int LABEL_HEIGHT_MARGIN = 16;
} // namespace

ToolbarTempoControl::ToolbarTempoControl (int itemId, const juce::String& text, float minTempo, float maxTempo,
                                          float tempo)
    : MyBorderToolbarItem (itemId, text, true),
      mArt (this, {}),
      mMinTempo (minTempo),
      mMaxTempo (maxTempo),
      mTempo (tempo)
{
    addAndMakeVisible (mLabel);
    mLabel.addListener (this);
    mLabel.addMouseListener (this, false);
    mLabel.setEditable (true, false, false);
    mLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    mLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    mLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    mLabel.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    // With ART_WIDTH 134 the half is 67, so the label starts at x 71 and is 59 wide and 21 high,
    // which leaves 4 pixels of art on its right and 8 below.
    const int half = ART_WIDTH / 2;
    mLabel.setBounds (ART_WIDTH - half + LABEL_LEFT_INSET, LABEL_TOP, juce::jmax (half - LABEL_WIDTH_MARGIN, 0),
                      juce::jmax (ART_HEIGHT - LABEL_HEIGHT_MARGIN, 0));
    // A starting tempo outside the range stays in mTempo but leaves the label empty.
    if (InRange (mTempo))
        mLabel.setText (LabelText (mTempo), juce::dontSendNotification);
}

ToolbarTempoControl::~ToolbarTempoControl()
{
    mLabel.removeMouseListener (this);
    mLabel.removeListener (this);
}

juce::String ToolbarTempoControl::LabelText (float tempo)
{
    return juce::String (tempo, 2);
}

juce::String ToolbarTempoControl::EditText (float tempo)
{
    std::ostringstream stream;
    stream << tempo;
    return stream.str();
}

// Sends no change message, so a listener that writes the tempo back here cannot start a loop.
// During a drag the next drag event overrides the value, because it counts from mTempoAtMouseDown.
void ToolbarTempoControl::SetTempoFromOutside (float tempo)
{
    if (! InRange (tempo))
        return;
    mTempo = tempo;
    mLabel.setText (LabelText (tempo), juce::dontSendNotification);
}

//==============================================================================
void ToolbarTempoControl::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent != &mLabel)
    {
        juce::Button::mouseEnter (e);
        return;
    }
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    updateMouseCursor();
    // Enter and exit events of the label are not passed on to the button, so paintButtonArea needs
    // this flag to keep the hover art there.
    mLabelHovered = true;
    repaint();
}

void ToolbarTempoControl::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != &mLabel)
    {
        juce::Button::mouseExit (e);
        return;
    }
    mLabelHovered = false;
    repaint();
}

void ToolbarTempoControl::mouseDown (const juce::MouseEvent& e)
{
    mTempoAtMouseDown = mTempo;
    juce::Button::mouseDown (e);
}

void ToolbarTempoControl::mouseDrag (const juce::MouseEvent& e)
{
    const int dy = juce::roundToInt ((float) e.getDistanceFromDragStartY());
    // Sideways movement counts too, and the flag stays set when the pointer returns to its start,
    // so such a gesture does not open the editor on release.
    if (juce::roundToInt ((float) e.getDistanceFromDragStart()) != 0)
        mDragged = true;

    // Counting from the press keeps clamped steps from adding up. Pressed at 120 and moved 10
    // pixels up, dy is -10 and the value 130, or the maximum if that is lower.
    const float value = juce::jlimit (mMinTempo, mMaxTempo, mTempoAtMouseDown - (float) dy);
    if (value != mTempo)
    {
        mTempo = value;
        mLabel.setText (LabelText (value), juce::dontSendNotification);
        sendChangeMessage();
    }

    setMouseCursor (juce::MouseCursor::NoCursor);
    updateMouseCursor();
    juce::Button::mouseDrag (e);
}

void ToolbarTempoControl::mouseUp (const juce::MouseEvent& e)
{
    if (mDragged)
        sendChangeMessage();
    else
        mLabel.showEditor();

    mDragged = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    updateMouseCursor();
    juce::Button::mouseUp (e);
}

//==============================================================================
bool ToolbarTempoControl::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
{
    return FixedSize (ART_WIDTH + EXTRA_WIDTH, isVertical, preferredSize, minSize, maxSize);
}

void ToolbarTempoControl::paintButtonArea (juce::Graphics& g, int, int, bool isMouseOver, bool isButtonDown)
{
    const auto state = isButtonDown ? IMAGE_STATE_PUSHED
                                    : (isMouseOver || mLabelHovered) ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL;
    const juce::Rectangle<int> area (0, 0, ART_WIDTH, ART_HEIGHT);
    if (! std::exchange (mArtLoaded, true))
        ToolbarArt::LoadTempoArt (mArt);
    mArt.Paint (g, state, false, 0.0f, &area);
}

//==============================================================================
void ToolbarTempoControl::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    if (label != &mLabel)
        return;
    editor.setIndents (0, 0);
    editor.setFont (mLabel.getFont());
    editor.setJustification (mLabel.getJustificationType());
    // The label's rounding must not reach the editor: 123.456 reads 123.46 in the label but
    // 123.456 here.
    editor.setText (EditText (mTempo), false);
    editor.selectAll();
}

void ToolbarTempoControl::labelTextChanged (juce::Label* label)
{
    if (label != &mLabel)
        return;

    // The leading number of the text; a text without one reads as 0, which the range refuses.
    const float typed = mLabel.getText().getFloatValue();
    // Trailing text is ignored, so "140 bpm" counts as 140 and, if in range, is shown as 140.00. A
    // refused entry brings back the last tempo and sends no message.
    if (! InRange (typed))
    {
        if (InRange (mTempo))
            mLabel.setText (LabelText (mTempo), juce::dontSendNotification);
    }
    else
    {
        mTempo = typed;
        mLabel.setText (LabelText (typed), juce::dontSendNotification);
        sendChangeMessage();
    }
    repaint();
}
