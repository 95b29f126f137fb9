/*
 * Floats a single fader over the editor and reports its movements as change messages. ShowAt
 * attaches the panel to a host component and starts watching presses on the whole desktop; Close,
 * called directly or by a press outside, undoes both. The flag watchingPresses keeps the global
 * registration and its removal paired, also on destruction.
 */
#include "editor/PopupSlider.h"

#include "editor/ToolbarArt.h"
#include "gui/ColorPicker.h"

void PopupFader::startedDragging()
{
    // Only the starting value is noted; the base class's handling of a drag start is not called.
    dragStartValue = getValue();
}

//==============================================================================
PopupSlider::PopupSlider (KXCore* core)
    : mSlider (core)
{
    const auto bar = ToolbarArt::TransparencySliderBarArt().toStdString();
    const auto knob = ToolbarArt::TransparencyKnobArt().toStdString();
    mSlider.trackBackImage.LoadArtToStateFromMemory (bar.data(), bar.size(), IMAGE_STATE_NORMAL);
    mSlider.handleImage.LoadArtToStateFromMemory (knob.data(), knob.size(), IMAGE_STATE_NORMAL);
    mSlider.setSize (BAR_WIDTH, BAR_HEIGHT);
    addAndMakeVisible (mSlider);
    // Panel and fader share one size, so a press outside the fader is a press outside the panel.
    setSize (mSlider.getWidth(), mSlider.getHeight());
    mSlider.addListener (this);
}

PopupSlider::~PopupSlider()
{
    mSlider.removeListener (this);
    if (watchingPresses)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void PopupSlider::ShowAt (juce::Component* target, juce::Point<int> p)
{
    // Without a host nothing changes: the panel is neither shown nor watching.
    auto* host = ColorPicker::FloatingHostFor (target);
    if (host == nullptr)
        return;
    if (! watchingPresses)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    watchingPresses = true;
    // The point is converted to the host's coordinates: (0, 24) in an unscaled target at (100, 40)
    // becomes (100, 64).
    const auto at = host->getLocalPoint (target, p);
    setVisible (true);
    host->addAndMakeVisible (this);
    toFront (false);
    setBounds (at.x, at.y, getWidth(), getHeight());
}

void PopupSlider::Close()
{
    if (watchingPresses)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    watchingPresses = false;
    // Removal from the parent does not delete the panel, so it can be shown again.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void PopupSlider::mouseDown (const juce::MouseEvent& e)
{
    // Presses inside are the fader's.
    if (getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;
    Close();
}

void PopupSlider::paint (juce::Graphics& g)
{
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    g.fillAll (lookAndFeel.isColourSpecified (juce::ListBox::backgroundColourId)
                   ? lookAndFeel.findColour (juce::ListBox::backgroundColourId)
                   : juce::Colours::black);
}

void PopupSlider::sliderValueChanged (juce::Slider*)
{
    // Change messages are delivered asynchronously and may be merged, so a receiver should read
    // the fader's current value.
    sendChangeMessage();
}
