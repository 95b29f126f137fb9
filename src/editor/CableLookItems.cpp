/*
 * Two toolbar items for the look of cables, each wrapping a popup editor that it owns. A click
 * opens the editor below the item, the editor's change message arrives in changeListenerCallback,
 * and the item sends it on as its own. Each item carries a flag from press to release, because the
 * press that closes an open popup is followed by a release that would open it again.
 */
#include "editor/CableLookItems.h"

#include "editor/ToolbarArt.h"

#include <utility>

namespace
{
constexpr double LEVEL_STEP = 0.1;
constexpr double PERCENT = 100.0;
} // namespace

CustomTransparencyButton::CustomTransparencyButton (int itemId, const juce::String& text, KXCore* core, double level)
    : CustomToolbarButton (itemId, text),
      mPopupSlider (core)
{
    auto& fader = mPopupSlider.mSlider;
    fader.setRange (0.0, 1.0, LEVEL_STEP);
    fader.SyncValueRange();
    mPopupSlider.addChangeListener (this);
    // The item already listens to the popup here, so the starting level is set without
    // notification and does not count as a user's change.
    fader.setValue (level, juce::dontSendNotification);
}

CustomTransparencyButton::~CustomTransparencyButton()
{
    // Unregistered before Close(), so that nothing the closing popup announces reaches an item
    // under destruction.
    mPopupSlider.removeChangeListener (this);
    mPopupSlider.Close();
}

void CustomTransparencyButton::mouseDown (const juce::MouseEvent&)
{
    // The popup's own press handling closes it; this release must not open it again.
    if (mPopupSlider.isShowing())
        mIgnoreNextRelease = true;
}

void CustomTransparencyButton::mouseUp (const juce::MouseEvent&)
{
    if (! mIgnoreNextRelease)
        mPopupSlider.ShowAt (this, { 0, getHeight() });
    // Cleared at every release, so one noted press suppresses one opening at most.
    mIgnoreNextRelease = false;
}

juce::String CustomTransparencyButton::getTooltip()
{
    return getButtonText() + " (" + juce::String ((int) (GetLevel() * PERCENT)) + "%)";
}

void CustomTransparencyButton::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}

//==============================================================================
CustomToolbarColorPicker::CustomToolbarColorPicker (int itemId, const juce::String& text)
    : MyBorderToolbarItem (itemId, text, true),
      mArt (this, {})
{
    // Presses fall through to the button; otherwise ColorSquare::mouseUp would open the picker
    // against the swatch instead of the item.
    mSwatch.setInterceptsMouseClicks (false, false);
    mSwatch.mBorderWidth = 0;
    addAndMakeVisible (mSwatch);
    mSwatch.addChangeListener (this);
    // The item is its own button listener: its click comes back through buttonClicked, which opens
    // the picker.
    addListener (this);
}

CustomToolbarColorPicker::~CustomToolbarColorPicker()
{
    removeListener (this);
    mSwatch.removeChangeListener (this);
}

void CustomToolbarColorPicker::mouseDown (const juce::MouseEvent& e)
{
    if (mSwatch.mPicker.getParentComponent() != nullptr)
        mIgnoreNextClick = true;
    // The base call keeps the button's normal press handling, without which the release would
    // produce no click and buttonClicked would not run.
    juce::Button::mouseDown (e);
}

bool CustomToolbarColorPicker::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize,
                                                    int& maxSize)
{
    return FixedSize (WIDTH, isVertical, preferredSize, minSize, maxSize);
}

void CustomToolbarColorPicker::paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver,
                                                bool isButtonDown)
{
    // The exchange returns the old value, so the art is loaded at the first paint and skipped at
    // later ones.
    if (! std::exchange (mArtLoaded, true))
        ToolbarArt::LoadCableColorArt (mArt);
    const auto state = isButtonDown ? IMAGE_STATE_PUSHED : isMouseOver ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL;
    const juce::Rectangle<int> area (0, 0, width, height);
    mArt.Paint (g, state, false, 0.0f, &area);
}

void CustomToolbarColorPicker::contentAreaChanged (const juce::Rectangle<int>&)
{
    // In an item 40 wide and 30 high the centre is (20, 15), which puts the 16-pixel swatch at x =
    // 12, then 11 after the shift.
    mSwatch.setBounds (juce::Rectangle<int> (SWATCH_SIZE, SWATCH_SIZE).withCentre (getLocalBounds().getCentre())
                           .translated (-1, 0));
}

void CustomToolbarColorPicker::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}

void CustomToolbarColorPicker::buttonClicked (juce::Button*)
{
    if (! mIgnoreNextClick)
        mSwatch.OpenPicker (this, { 0, getHeight() });
    mIgnoreNextClick = false;
}
