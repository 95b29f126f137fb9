/*
 * Colour swatches that hold a colour and a random flag and edit both through a picker of their
 * own. OpenPicker copies the pair into the picker, and the picker's change message copies it back
 * and is then announced to the swatch's listeners. ColorCircle replaces only the drawing and
 * shares the rest.
 */
#include "editor/ColorSquare.h"

#include "editor/ToolbarArt.h"

ColorSquare::ColorSquare()
{
    mPicker.addChangeListener (this);
}

ColorSquare::~ColorSquare()
{
    mPicker.removeChangeListener (this);
}

void ColorSquare::mouseEnter (const juce::MouseEvent&)
{
    mHovered = true;
    // Hovering changes nothing but the border colour, so a swatch without a border needs no
    // repaint.
    if (mBorderWidth > 0)
        repaint();
}

void ColorSquare::mouseExit (const juce::MouseEvent&)
{
    mHovered = false;
    if (mBorderWidth > 0)
        repaint();
}

void ColorSquare::mouseUp (const juce::MouseEvent&)
{
    OpenPicker (this, { 0, getHeight() });
}

void ColorSquare::OpenPicker (juce::Component* target, juce::Point<int> p)
{
    // Copied at every opening, so the picker starts from the swatch's present state even if
    // mColour or mRandom was set directly since the last one.
    mPicker.mColour = mColour;
    mPicker.mRandom = mRandom;
    mPicker.DoColorPicker (target, p);
}

void ColorSquare::paint (juce::Graphics& g)
{
    if (mRandom)
    {
        for (int y = 0; y < getHeight(); y += CHECKER_CELL)
            for (int x = 0; x < getWidth(); x += CHECKER_CELL)
            {
                // Both coordinates are multiples of the cell size, so the division is exact: the
                // cell at (5, 0) gives 1 and is black, the one at (5, 5) gives 2 and is white.
                g.setColour (((x + y) / CHECKER_CELL) % 2 == 0 ? juce::Colours::white : juce::Colours::black);
                g.fillRect (x, y, CHECKER_CELL, CHECKER_CELL);
            }
    }
    else
    {
        g.fillAll (mColour);
    }
    if (mBorderWidth > 0)
    {
        g.setColour (BorderColour());
        g.drawRect (getLocalBounds(), mBorderWidth);
    }
}

void ColorSquare::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &mPicker)
    {
        // Taken over before the announcement, so that listeners read the new values from the
        // swatch.
        mColour = mPicker.mColour;
        mRandom = mPicker.mRandom;
    }
    repaint();
    sendChangeMessage();
}

//==============================================================================
ColorCircle::ColorCircle()
    : mRandomIcon (this, {})
{
    // Kept in a local so that the pointer and the size passed below belong to one string that
    // lives through the call.
    const auto icon = ToolbarArt::RandomColorIconArt().toStdString();
    mRandomIcon.LoadArtToStateFromMemory (icon.data(), icon.size(), IMAGE_STATE_NORMAL);
}

void ColorCircle::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    if (mRandom)
    {
        mRandomIcon.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, &bounds);
    }
    else
    {
        g.setColour (mColour);
        g.fillEllipse (bounds.toFloat());
    }
    if (mBorderWidth > 0)
    {
        g.setColour (BorderColour());
        g.drawEllipse (bounds.toFloat(), (float) mBorderWidth);
    }
}
