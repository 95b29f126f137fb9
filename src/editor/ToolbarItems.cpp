/*
 * The components that sit on the toolbar. MyBorderToolbarItem computes a content area on resize
 * and paints background, label and content in that order, and the derived items only draw into the
 * area. Buttons load their art at the first paint, not in the constructor, and pick the picture
 * from the mouse state. A click is reported as a change message, which JUCE delivers later on the
 * message thread, so an item does not act on it itself. The generic item instead borrows an
 * existing component and can return it to its former parent.
 */
#include "editor/ToolbarItems.h"

#include "core/KXCore.h"
#include "displays/KXLED.h"
#include "editor/ToolbarArt.h"
#include "presets/PresetManager.h"

#include <utility>

namespace
{
// The share of the item's height given to the art when a label stands below it: 44 of 80 pixels.
constexpr float CONTENT_FRACTION_WITH_TEXT = 0.55f;

/** Where the preset name goes inside the display. */
const juce::Rectangle<int> DISPLAY_TEXT_AREA { 20, 9, 204, 20 };

// The cart badge: a 13 x 13 circle whose top left lies at (width / 2 - 3.5, height / 2 - 15.5).
constexpr float BADGE_SIZE = 13.0f;
constexpr float BADGE_OFFSET_X = 3.5f;
constexpr float BADGE_OFFSET_Y = 15.5f;

// During mouseUp, JUCE's modifiers still include the button being released, so this is true for a
// left click. Coordinates are relative to the component, and a press dragged outside before
// release does not count.
bool IsLeftReleaseInside (const juce::Component& c, const juce::MouseEvent& e)
{
    return e.mods.isLeftButtonDown() && e.x >= 0 && e.x < c.getWidth() && e.y >= 0 && e.y < c.getHeight();
}
} // namespace

//==============================================================================
MyBorderToolbarItem::MyBorderToolbarItem (int itemId, const juce::String& text, bool isButton)
    : juce::ToolbarItemComponent (itemId, text, isButton)
{
}

// Returning false tells JUCE that the item does not fit a vertical toolbar, and the sizes are then
// left unset. Equal preferred, minimum and maximum sizes stop the toolbar from stretching or
// shrinking the item.
bool MyBorderToolbarItem::FixedSize (int width, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
{
    if (isVertical)
        return false;
    preferredSize = minSize = maxSize = width;
    return true;
}

// The order of the tests is the priority: disabled wins over pushed, and pushed over hover.
ImageState MyBorderToolbarItem::ArtState (bool isMouseOver, bool isButtonDown) const
{
    // isEnabled is false also inside a disabled parent.
    if (! isEnabled())
        return IMAGE_STATE_DISABLED;
    if (isButtonDown)
        return IMAGE_STATE_PUSHED;
    return isMouseOver ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL;
}

void MyBorderToolbarItem::resized()
{
    // In text-only style the area is empty, which makes paintButton skip the art. With icons and
    // text, a border of 2 and an item of 60 x 80, the area is 56 x 44 at (2, 2).
    const auto style = getStyle();
    if (style == juce::Toolbar::textOnly)
        mContentArea = {};
    else
        mContentArea = { mBorder, mBorder, getWidth() - 2 * mBorder,
                         style == juce::Toolbar::iconsWithText ? juce::roundToInt ((float) getHeight() * CONTENT_FRACTION_WITH_TEXT)
                                                               : getHeight() - 2 * mBorder };
    // Lets a derived item follow the new layout; the generic item centres its component here.
    contentAreaChanged (mContentArea);
}

void MyBorderToolbarItem::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    auto& lf = getLookAndFeel();
    if (mPaintsButtonBackground)
        lf.paintToolbarButtonBackground (g, getWidth(), getHeight(), isMouseOver, isButtonDown, *this);

    if (getStyle() != juce::Toolbar::iconsOnly)
    {
        const int indent = mContentArea.getX();
        // In text-only style the indent is 0 and the label gets the whole item. With a border of 2
        // and a height of 80, the art ends at 46, so the label starts at 47 and is 76 - 44 = 32
        // high.
        int y = indent, height = getHeight() - 2 * indent;
        if (getStyle() == juce::Toolbar::iconsWithText)
        {
            y = mContentArea.getBottom() + indent / 2;
            height -= mContentArea.getHeight();
        }
        lf.paintToolbarButtonLabel (g, indent, y, getWidth() - 2 * indent, height, getButtonText(), *this);
    }

    if (mContentArea.getWidth() > 0 && mContentArea.getHeight() > 0)
    {
        // The saved state undoes clip and origin at the end of the block. The clip has to be set
        // before the origin moves, because mContentArea is in the item's coordinates. After that,
        // derived items draw from (0, 0).
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (mContentArea);
        g.setOrigin (mContentArea.getPosition());
        paintButtonArea (g, mContentArea.getWidth(), mContentArea.getHeight(), isMouseOver, isButtonDown);
    }
}

//==============================================================================
CustomToolbarButton::CustomToolbarButton (int itemId, const juce::String& text)
    : MyBorderToolbarItem (itemId, text, true),
      mArt (this, {}),
      mTooltipText (text)
{
    // The toolbar needs the width for its layout before the first paint, so it is looked up
    // without loading art.
    mArtWidth = ToolbarArt::ButtonArtWidth (itemId);
}

void CustomToolbarButton::SetNormalArt (const juce::String& svg)
{
    // The text is kept even when art is already loaded. Before the first paint it just waits here
    // for EnsureArt.
    mNormalArt = svg;
    if (mArtLoaded)
        LoadNormalArt();
}

void CustomToolbarButton::EnsureArt()
{
    // Sets the flag and returns its old value in one step, so the loading below runs once per
    // button.
    if (std::exchange (mArtLoaded, true))
        return;
    ToolbarArt::LoadButtonArt (mArt, getItemId());
    // This has to follow LoadButtonArt, which fills the normal state too and would otherwise
    // overwrite the replacement.
    if (mNormalArt.isNotEmpty())
        LoadNormalArt();
}

void CustomToolbarButton::LoadNormalArt()
{
    const auto utf8 = mNormalArt.toStdString();
    mArt.LoadArtToStateFromMemory (utf8.data(), utf8.size(), IMAGE_STATE_NORMAL);
}

void CustomToolbarButton::mouseDown (const juce::MouseEvent& e)
{
    juce::Button::mouseDown (e);
}

void CustomToolbarButton::mouseUp (const juce::MouseEvent& e)
{
    // The message is posted, so listeners run after juce::Button::mouseUp has finished with this
    // click.
    if (! mIgnoreNextRelease && IsLeftReleaseInside (*this, e))
        sendChangeMessage();
    // Cleared by any release, inside or outside, so one call of ResetAfterMenu suppresses at most
    // one click.
    mIgnoreNextRelease = false;
    juce::Button::mouseUp (e);
}

bool CustomToolbarButton::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
{
    return FixedSize (mArtWidth, isVertical, preferredSize, minSize, maxSize);
}

void CustomToolbarButton::paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver,
                                           bool isButtonDown)
{
    const juce::Rectangle<int> area (0, 0, width, height);
    EnsureArt();
    mArt.Paint (g, ArtState (isMouseOver, isButtonDown), false, 0.0f, &area);
}

// Call this after a menu opened from the button has closed. It clears the pressed look, and if the
// pointer is still over the button or a child, the next release sends no message, so it cannot
// open the menu again.
void CustomToolbarButton::ResetAfterMenu()
{
    setState (juce::Button::buttonNormal);
    if (isMouseOver (true))
        mIgnoreNextRelease = true;
}

//==============================================================================
MIDIButton::MIDIButton (int itemId, const juce::String& text, KXCore* core)
    : CustomToolbarButton (itemId, text),
      mCore (core),
      mLED (std::make_unique<KXLED> (core))
{
    const auto off = ToolbarArt::LedArt (false).toStdString();
    const auto on = ToolbarArt::LedArt (true).toStdString();
    mLED->setTopLeftPosition (LED_X, LED_Y);
    mLED->SetArtFromMem (off.data(), (int) off.size(), on.data(), (int) on.size(), false);
    // The light lies on top of the button. Without this it would catch clicks meant for the button
    // beneath.
    mLED->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*mLED);
}

MIDIButton::~MIDIButton()
{
    // Destroys the light, a child component, while the button itself is still complete.
    mLED.reset();
}

//==============================================================================
ShoppingCartButton::ShoppingCartButton (int itemId, const juce::String& text)
    : CustomToolbarButton (itemId, text)
{
}

void ShoppingCartButton::paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver,
                                          bool isButtonDown)
{
    // The icon goes first so that the badge lies on top of it.
    CustomToolbarButton::paintButtonArea (g, width, height, isMouseOver, isButtonDown);
    if (mItemCount <= 0)
        return;

    // For a 38 x 37 area the badge's top left is (19 - 3.5, 18.5 - 15.5) = (15.5, 3), so it covers
    // the upper part of the cart.
    const juce::Rectangle<float> badge ((float) width / 2.0f - BADGE_OFFSET_X, (float) height / 2.0f - BADGE_OFFSET_Y,
                                        BADGE_SIZE, BADGE_SIZE);
    g.setColour (juce::Colours::red);
    g.fillEllipse (badge);
    g.setColour (isMouseOver ? juce::Colours::yellow : juce::Colours::grey);
    g.drawEllipse (badge, 1.0f);
    g.setColour (juce::Colours::white);
    g.drawText (juce::String (mItemCount), badge.toNearestInt(), juce::Justification::centred, false);
}

//==============================================================================
CustomGenericToolbarItem::CustomGenericToolbarItem (int itemId)
    : MyBorderToolbarItem (itemId, {}, false)
{
}

bool CustomGenericToolbarItem::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize,
                                                    int& maxSize)
{
    if (isVertical)
        return false;
    // The current width of the component is both the preferred and the largest size. The toolbar
    // may shrink the item to MIN_WIDTH, but the component is then only centred again, not resized.
    preferredSize = maxSize = mComponent != nullptr ? mComponent->getWidth() : EMPTY_WIDTH;
    minSize = MIN_WIDTH;
    return true;
}

void CustomGenericToolbarItem::contentAreaChanged (const juce::Rectangle<int>&)
{
    if (mComponent != nullptr)
        mComponent->setCentrePosition (getLocalBounds().getCentre());
}

// Borrows the component without taking ownership. Null just forgets the current one;
// ReleaseContent is the way to send it home.
void CustomGenericToolbarItem::SetContent (juce::Component* content)
{
    mComponent = content;
    if (content == nullptr)
        return;
    // Parent and bounds must be saved before addAndMakeVisible, which makes this item the new
    // parent.
    mHomeParent = content->getParentComponent();
    mHomeBounds = content->getBounds();
    addAndMakeVisible (content);
    setSize (content->getWidth(), content->getHeight());
    // setSize leads to resized only if the size really changes, so the component is centred
    // explicitly for the case where it already matched.
    contentAreaChanged (mContentArea);
}

void CustomGenericToolbarItem::ReleaseContent()
{
    auto* content = mComponent.getComponent();
    mComponent = nullptr;
    // A component that has meanwhile moved to another parent is left where it is.
    if (content == nullptr || content->getParentComponent() != this)
        return;
    removeChildComponent (content);
    // If the former parent no longer exists, the component stays without one. Otherwise its old
    // bounds are set after it has been added back, since they are relative to that parent.
    if (auto* home = mHomeParent.getComponent())
    {
        home->addAndMakeVisible (content);
        content->setBounds (mHomeBounds);
    }
}

//==============================================================================
ToolbarPresetDisplay::ToolbarPresetDisplay (int itemId, const juce::String& text, KXCore* core)
    : MyBorderToolbarItem (itemId, text, true),
      mArt (this, {}),
      mModifiedArt (this, {}),
      mCore (core)
{
    // The item listens to its own clicks, so buttonClicked below runs for itself.
    addListener (this);
}

ToolbarPresetDisplay::~ToolbarPresetDisplay()
{
    removeListener (this);
}

void ToolbarPresetDisplay::mouseDown (const juce::MouseEvent& e)
{
    auto* presets = mCore != nullptr ? mCore->GetPresetManager() : nullptr;
    // Noted before the click is handled, because a list that closes on this press would no longer
    // count as showing in buttonClicked. A click on the display with its list open therefore does
    // not ask for the list again.
    mDropListWasShowing = presets != nullptr && presets->IsPresetDropDownShowing();
    juce::Button::mouseDown (e);
}

bool ToolbarPresetDisplay::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
{
    return FixedSize (WIDTH, isVertical, preferredSize, minSize, maxSize);
}

juce::String ToolbarPresetDisplay::DisplayText() const
{
    return mText.isNotEmpty() ? mText : "<" + juce::translate ("Select Preset") + ">";
}

void ToolbarPresetDisplay::paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver,
                                            bool isButtonDown)
{
    // Chosen without ArtState, so a disabled display keeps its normal picture.
    const auto state = isButtonDown ? IMAGE_STATE_PUSHED : isMouseOver ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL;
    const juce::Rectangle<int> area (0, 0, width, height);
    // Both sets are loaded at the first paint, so a later switch to the modified look needs no
    // loading.
    if (! std::exchange (mArtLoaded, true))
        ToolbarArt::LoadPresetDisplayArt (mArt, mModifiedArt);
    (mShowModified ? mModifiedArt : mArt).Paint (g, state, false, 0.0f, &area);

    g.setFont (juce::Font());
    g.setColour (isButtonDown ? juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId)
                              : juce::Colours::black);
    // A name wider than the text area is cut off with an ellipsis.
    g.drawText (DisplayText(), DISPLAY_TEXT_AREA, juce::Justification::centredLeft, true);
}

void ToolbarPresetDisplay::buttonClicked (juce::Button*)
{
    if (! mDropListWasShowing)
        sendChangeMessage();
}

//==============================================================================
CustomToolbarToggle::CustomToolbarToggle (int itemId, const juce::String& text)
    : MyBorderToolbarItem (itemId, text, true),
      mTooltipText (text),
      mOffArt (this, {}),
      mOnArt (this, {})
{
}

// Only reports the click; mIsOn stays as it is, and the picture follows that flag at the next
// paint.
void CustomToolbarToggle::mouseUp (const juce::MouseEvent& e)
{
    if (IsLeftReleaseInside (*this, e))
        sendChangeMessage();
    juce::Button::mouseUp (e);
}

bool CustomToolbarToggle::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
{
    return FixedSize (WIDTH, isVertical, preferredSize, minSize, maxSize);
}

void CustomToolbarToggle::paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver,
                                           bool isButtonDown)
{
    const juce::Rectangle<int> area (0, 0, width, height);
    // Loads the off and on sets together, once, so flipping mIsOn needs only a repaint.
    if (! std::exchange (mArtLoaded, true))
        ToolbarArt::LoadCablesToggleArt (mOffArt, mOnArt);
    (mIsOn ? mOnArt : mOffArt).Paint (g, ArtState (isMouseOver, isButtonDown), false, 0.0f, &area);
}
