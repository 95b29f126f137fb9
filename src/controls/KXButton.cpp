/*
 * Turns mouse presses into the values 1 and 0 for the module and the automation host, and paints
 * the face, overlay and learn marking. `pressInProgress` links the two sides: mouseDown sets it,
 * EndPress and clicked() clear it, and paintButton draws the pushed look from it. A reported press
 * runs gesture begin, host change, module value, and the release mirrors it with the gesture
 * closed after the host change. While a file dialog is open, a press is still drawn but neither
 * host nor module hears of it.
 */
#include "controls/KXButton.h"

#include "controls/ControlGestures.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "gui/KXComponentMouse.h"
#include "gui/KXContainer.h"
#include "gui/ResourceManager.h"

#include <cmath>

namespace
{
juce::int64 NowMillis()
{
    return juce::Time::currentTimeMillis();
}

/** Whether the font's style text holds one of the words, ignoring case. */
bool StyleHasWord (const juce::Font& font, std::initializer_list<const char*> words)
{
    // Compares whole words of the style: "Bold Oblique" matches both "Bold" and "Oblique", while
    // "SemiBold" does not match "Bold".
    juce::StringArray tokens;
    tokens.addTokens (font.getTypefaceStyle(), " ", "");
    for (auto* word : words)
        if (tokens.contains (word, true))
            return true;
    return false;
}
} // namespace

KXButton::KXButton (KXCore* c)
    : KXWidgetMixin (c, juce::String())
{
    isValueControl = true;
    valueModel.SetRange (0.0, 1.0, 0.0, 1.0, false, ControlValueModel::Mapping::binary);
    mainImage.ownerComponent = this;
    for (auto& image : overlayImages)
    {
        // The array's elements are default-constructed, so they get their owner here, unlike
        // `mainImage`, which receives it in its initialiser.
        image.owner = this;
        image.ownerComponent = this;
    }
}

KXButton::~KXButton()
{
    // Done in the destructor body, while the button that the images point back to is still
    // complete.
    for (auto& image : overlayImages)
        image.ClearAll();
}

juce::Justification KXButton::JustificationFromModule (int placement)
{
    static constexpr int flags[] = { 1, 2, 4, 8, 16, 32, 64, 36, 33, 34, 12, 20, 9, 10, 17, 18 };
    // The table holds JUCE justification flags. Placement 7 yields 36, which is 4 + 32, centred
    // both ways; the range test keeps the index inside the 16 entries.
    if (placement < 0 || placement > 15)
        return juce::Justification (1);
    return juce::Justification (flags[placement]);
}

//==============================================================================
bool KXButton::LoadOverlay (StateImage& image, const juce::Uuid& identifier)
{
    auto* record = ResourceManager::FindResource (identifier, true);
    if (record == nullptr)
        return false;
    if (! image.LoadCorvResourceToState (record, true, identifier))
    {
        // The lookup with `true` took a reference, so a record that cannot be loaded into the
        // image has to give it back. After success the reference stays held.
        ResourceManager::UnloadResource (identifier);
        return false;
    }
    return true;
}

void KXButton::SetNormalOverlayImage (const juce::Uuid& identifier)
{
    // A null identifier is ignored here, whereas SetOverlayImage with state 0 clears the image.
    if (identifier.isNull())
        return;
    if (LoadOverlay (overlayImages[0], identifier))
    {
        overlayImagesActive = true;
        overlayImageIDs[0] = identifier;
    }
    repaint();
}

void KXButton::SetOverlayImage (const juce::Uuid& identifier, int state)
{
    if (state < 0 || state > 3)
        return;
    if (identifier.isNull())
    {
        overlayImages[(size_t) state].ClearAll();
        overlayImageIDs[(size_t) state] = juce::Uuid::null();
        // Another state may still have art, so the flag is worked out again from all four images.
        // A successful load can simply set it.
        CheckWhetherOverlayImagesShouldBeActive();
    }
    else if (LoadOverlay (overlayImages[(size_t) state], identifier))
    {
        overlayImagesActive = true;
        overlayImageIDs[(size_t) state] = identifier;
    }
    repaint();
}

void KXButton::SetAutoRepeat (bool on)
{
    if (on)
        setRepeatSpeed (AUTO_REPEAT_DELAY_MS, AUTO_REPEAT_INTERVAL_MS);
    else
        setRepeatSpeed (0, 0);
}

void KXButton::ShowOverlay (bool show)
{
    if (showOverlay == show)
        return;
    showOverlay = show;
    repaint();
}

void KXButton::SetOverlayArea (juce::Rectangle<int> area)
{
    // A width of 0 returns to automatic placement: the image is centred at its own size and the
    // text uses the whole button.
    if (area.getWidth() == 0)
    {
        hasOverlayArea = false;
        return;
    }
    overlayArea = area;
    hasOverlayArea = true;
}

void KXButton::SetOverlayTextFont (const juce::String& fontName, int size, bool bold, bool italic)
{
    // Bold and italic are read back from the font's style text, since no separate flags are kept.
    // An unchanged request ends here without a repaint.
    if (fontName == overlayFontName && (float) size == overlayFontSize
        && bold == StyleHasWord (overlayFont, { "Bold" })
        && italic == StyleHasWord (overlayFont, { "Italic", "Oblique" }))
        return;

    overlayFontName = fontName;
    overlayFontSize = (float) size;
    overlayFont.setTypefaceName (fontName);
    overlayFont.setHeight ((float) size);
    overlayFont.setBold (bold);
    overlayFont.setItalic (italic);
    repaint();
}

void KXButton::SetOverlayText (const juce::String& text)
{
    if (text == overlayText)
        return;
    overlayText = text;
    repaint();
}

void KXButton::SetOverlayTextJustification (int placement)
{
    overlayJustification = JustificationFromModule (placement);
    repaint();
}

void KXButton::SetOverlayTextColour (juce::Colour colour)
{
    if (colour == overlayTextColours[0])
        return;
    overlayTextColours[0] = colour;
    repaint();
}

void KXButton::SetOverlayStateTextColour (juce::Colour colour, int state)
{
    if (state >= 0 && state <= 3)
        overlayTextColours[(size_t) state] = colour;
}

bool KXButton::StartFileDrag (const juce::String& path)
{
    // The `false` tells the drop target that it may not move the file, only copy it.
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (juce::StringArray (path), false, nullptr,
                                                                       nullptr);
}

void KXButton::SetDragButtonMode (bool on)
{
    dragButtonMode = on;
}

void KXButton::CheckWhetherOverlayImagesShouldBeActive()
{
    overlayImagesActive = false;
    for (auto& image : overlayImages)
        overlayImagesActive = overlayImagesActive || image.HasArt();
}

//==============================================================================
void KXButton::AddResources (const std::array<juce::Uuid, 4>& ids, juce::Array<CorvResource*>& list)
{
    // Looks up with `false`, where LoadOverlay passes `true`, and gives nothing back afterwards.
    for (auto& id : ids)
        if (! id.isNull())
            if (auto* record = ResourceManager::FindResource (id, false))
                list.addIfNotAlreadyThere (record);
}

void KXButton::GetResourcesUsed (juce::Array<CorvResource*>& list)
{
    AddResources (overlayImageIDs, list);
    KXComponent::GetResourcesUsed (list);
}

void KXButton::OnLoadSkin (SkinObj& loadedSkin)
{
    mainImage.Load (loadedSkin, "button");
    repaint();
}

void KXButton::NotifyModuleOfValue (double newValue)
{
    // Rounds to the two legal states: 0.49 gives 0, 0.5 gives 1. The comparison below then spares
    // the module a callback for a value it already has. Neither the widget nor `value` is touched.
    const double state = newValue < 0.5 ? 0.0 : 1.0;
    if (moduleComponent != nullptr && moduleComponent->GetCurrentValue() != state)
        moduleComponent->ValueChanged (0, true, false, state);
}

void KXButton::SetComponentValue (double newValue, bool updateWidget, bool notifyModule, bool)
{
    value = newValue < 0.5 ? 0.0 : 1.0;
    if (updateWidget)
    {
        // Painting follows this flag, so a value of 1 set from code shows the button pushed
        // without a mouse press.
        pressInProgress = value == 1.0;
        setState (value == 1.0 ? juce::Button::buttonDown : juce::Button::buttonNormal);
    }
    if (notifyModule && moduleComponent != nullptr && moduleComponent->GetCurrentValue() != value)
        moduleComponent->ValueChanged (0, true, false, value);
}

//==============================================================================
bool KXButton::IsPlainLeftPress (const juce::MouseEvent& e)
{
    // Ctrl is excluded because a ctrl-click is a request for the context menu.
    return e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown() && ! e.mods.isCtrlDown();
}

bool KXButton::WantsContextMenu (const juce::MouseEvent& e)
{
    // Any drag since the press rules out the menu; otherwise the modifiers, touch source, distance
    // and hold time decide.
    if (e.mouseWasDraggedSinceMouseDown())
        return false;
    const bool isTouch = e.source.getType() == juce::MouseInputSource::InputSourceType::touch;
    return MouseGesture::IsRightClickRelease (e.mods.getRawFlags(), isTouch, e.getDistanceFromDragStart(),
                                              (e.eventTime - e.mouseDownTime).inMilliseconds());
}

void KXButton::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    if (IsPlainLeftPress (e))
    {
        // clicked() measures the hold time from this stamp.
        pressStartMillis = NowMillis();
        // A press taken by MIDI learn never sets `pressInProgress`, so its release does not report
        // a 0 either.
        if (! ControlGestures::TakenByLearn (*this, e))
        {
            juce::Button::mouseDown (e);
            value = 1.0;
            pressInProgress = true;
            // Read once, so the gesture, the module value and the drag event of this press are all
            // sent or all withheld.
            const bool chooserOpen = ControlGestures::FileChooserOpen (*this);
            if (! chooserOpen)
            {
                // The gesture opens before the first change is reported, so the host sees that
                // change inside it.
                ControlGestures::BeginGesture (*this);
                NotifyHostOfParameterChange (false);
                if (moduleComponent != nullptr)
                    moduleComponent->ValueChanged (0, true, false, 1.0);
            }
            if (dragButtonMode)
            {
                dragSweepButtons.clearQuick();
                // The pressed button is listed from the start, so the first sweep does not report
                // it as entered.
                dragSweepButtons.add (this);
                if (! chooserOpen && moduleComponent != nullptr)
                    moduleComponent->OnEvent (EVENT_DRAG_PRESS, 0, 0, 0, 0.0, nullptr);
            }
        }
    }
    ProcessMouseDownForNotifications (e);
}

void KXButton::mouseDrag (const juce::MouseEvent& e)
{
    // SweepDragButtons uses the container without testing it, so this check has to stay ahead of
    // it.
    if (! isEnabled() || GetContainer() == nullptr)
        return;
    if (pressInProgress)
        juce::Button::mouseDrag (e);
    if (dragButtonMode)
        SweepDragButtons (e);
    ControlGestures::NotifyMoved (*this, e);
}

void KXButton::SweepDragButtons (const juce::MouseEvent& e)
{
    auto* container = GetContainer();
    const auto press = e.getMouseDownPosition();
    const auto now = e.getPosition();
    // Spans press point to current point. A purely horizontal drag from (10, 5) to (40, 5) gives
    // 30 × 1; with a height of 0 the rectangle would be empty and intersect nothing.
    const juce::Rectangle<int> box (juce::jmin (press.x, now.x), juce::jmin (press.y, now.y),
                                    now.x == press.x ? 1 : std::abs (now.x - press.x),
                                    now.y == press.y ? 1 : std::abs (now.y - press.y));
    const auto boxInContainer = container->getLocalArea (this, box);
    const bool report = ! ControlGestures::FileChooserOpen (*this) && moduleComponent != nullptr;

    for (int i = 0; i < container->GetNumKXComponents(); ++i)
    {
        auto* other = dynamic_cast<KXButton*> (container->GetKXComponentAt (i).get());
        // The cast gives null for controls of other types, so only buttons in drag mode take part.
        if (other == nullptr || ! other->dragButtonMode)
            continue;

        // The button's bounds are brought into the container's coordinates, the space the sweep
        // box was converted to.
        const auto bounds = container->getLocalArea (other, other->getLocalBounds());
        const bool listed = dragSweepButtons.contains (other);
        // The list remembers which buttons the box covered last time, so events go out only on a
        // change: one on entering, one when the box shrinks away again. It is updated even when
        // `report` is false.
        if (bounds.intersects (boxInContainer))
        {
            if (listed)
                continue;
            dragSweepButtons.add (other);
            if (report && other->moduleComponent != nullptr)
                other->moduleComponent->OnEvent (EVENT_DRAG_ENTERED, 0, 0, 0, 0.0, moduleComponent);
            other->repaint();
        }
        else if (listed)
        {
            dragSweepButtons.removeFirstMatchingValue (other);
            // The last argument is the pressed button's module, which tells the receiver where the
            // sweep started.
            if (report && other->moduleComponent != nullptr)
                other->moduleComponent->OnEvent (EVENT_DRAG_LEFT, 0, 0, 0, 0.0, moduleComponent);
            other->repaint();
        }
    }
}

void KXButton::EndPress (bool report)
{
    pressInProgress = false;
    // Set before the host is notified, because GetComponentValue returns this field.
    value = 0.0;
    if (report)
    {
        // The change to 0 is reported while the gesture is still open, then the gesture closes.
        NotifyHostOfParameterChange (false);
        ControlGestures::EndGesture (*this);
        if (moduleComponent != nullptr)
            moduleComponent->ValueChanged (0, true, false, 0.0);
    }
    if (dragButtonMode && report && moduleComponent != nullptr)
        moduleComponent->OnEvent (EVENT_DRAG_RELEASE, 0, 0, 0, 0.0, nullptr);
    repaint();
}

void KXButton::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
    {
        // A button disabled while held still closes its gesture here, so the host's begin gets its
        // end.
        pressInProgress = false;
        ControlGestures::EndGesture (*this);
        return;
    }

    const bool chooserOpen = ControlGestures::FileChooserOpen (*this);
    if (WantsContextMenu (e))
    {
        // A long touch pressed the button: its release ends the press before the menu opens.
        if (pressInProgress)
            EndPress (! chooserOpen);
        DoContextPopupMenu (false, nullptr);
        // Button::mouseUp does not run on this path, so the widget's down state is reset by hand
        // once the mouse has left.
        if (! isMouseOver())
            setState (juce::Button::buttonNormal);
        repaint();
    }
    else if (pressInProgress)
    {
        // This may raise clicked() while `pressInProgress` is still true, so that click sends no
        // 0-then-1 pulse. `EndPress` then reports the release whatever clicked() did to the flag.
        juce::Button::mouseUp (e);
        EndPress (! chooserOpen);
    }
    // A press that auto-repeat already ended leaves its gesture to the release.
    ControlGestures::EndGesture (*this);
    ProcessMouseUpForNotifications (e);
}

void KXButton::clicked()
{
    if (! isEnabled())
        return;
    // Separates repeats from the ordinary click. With auto-repeat on, the first repeat at about
    // 500 ms finds `pressInProgress` set and only clears it; the next, about 150 ms later, passes
    // this test.
    if (! dragButtonMode && ! pressInProgress && NowMillis() - pressStartMillis >= CLICK_AFTER_PRESS_MS)
    {
        value = 1.0;
        if (moduleComponent != nullptr)
        {
            // The 0 comes first so that the module sees a fresh change to 1 on each repeat.
            moduleComponent->ValueChanged (0, true, false, 0.0);
            moduleComponent->ValueChanged (0, true, false, 1.0);
        }
    }
    pressInProgress = false;
}

void KXButton::mouseMove (const juce::MouseEvent& e)
{
    KXWidgetMixin::mouseMove (e);
    ControlGestures::ReportMoveToCables (*this, e);
}

juce::String KXButton::getTooltip()
{
    const auto text = GetTooltipText();
    // The control's own tooltip text wins; the text set on the juce::Button is the fallback.
    return text.isNotEmpty() ? text : juce::Button::getTooltip();
}

//==============================================================================
ImageState KXButton::PaintState (bool pushed, bool mouseOver) const
{
    // The order is the priority: disabled beats pushed, and pushed beats hover.
    if (! isEnabled())
        return IMAGE_STATE_DISABLED;
    if (pushed)
        return IMAGE_STATE_PUSHED;
    return mouseOver ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL;
}

StateImage* KXButton::ChooseOverlayImage (ImageState state)
{
    // The state indexes four-entry arrays here and in ChooseTextColour, so it must stay within
    // 0..3. The normal image is returned even when it has no art; PaintOverlay tests for that.
    if (state != IMAGE_STATE_NORMAL && overlayImages[(size_t) state].HasArt())
        return &overlayImages[(size_t) state];
    return &overlayImages[0];
}

juce::Colour KXButton::ChooseTextColour (ImageState state) const
{
    const auto colour = overlayTextColours[(size_t) state];
    // Zero alpha counts as "not set". States 1 to 3 start that way, so text keeps the normal
    // colour until a state gets its own.
    return colour.getAlpha() != 0 ? colour : overlayTextColours[0];
}

void KXButton::PaintOverlay (juce::Graphics& g, StateImage* image, ImageState state, juce::Colour textColour)
{
    if (! showOverlay)
        return;

    if (overlayImagesActive && image != nullptr && image->HasArt())
    {
        juce::Rectangle<int> area = overlayArea;
        if (! hasOverlayArea)
        {
            const auto art = image->hasFull ? image->fullBounds : juce::Rectangle<int>();
            // Centres the art at its full size: 20 × 10 art in a 100 × 40 button lands at x = 50 -
            // 10 = 40, y = 20 - 5 = 15.
            area = { getWidth() / 2 - art.getWidth() / 2, getHeight() / 2 - art.getHeight() / 2, art.getWidth(),
                     art.getHeight() };
        }
        image->Paint (g, state, false, 0.0f, &area);
    }

    if (overlayText.isNotEmpty())
    {
        g.setFont (overlayFont);
        g.setColour (textColour);
        // The `false` turns off the ellipsis for text that is too long for its area.
        g.drawText (overlayText, hasOverlayArea ? overlayArea : getLocalBounds(), overlayJustification, false);
    }
}

void KXButton::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    // Uses `pressInProgress` instead of JUCE's own down argument, so values set from code are
    // drawn as well. Face, overlay and learn marking follow in that order, each on top of the
    // last.
    const auto state = PaintState (pressInProgress, mouseOver);
    if (mainImage.HasArt())
        mainImage.Paint (g, state, false, 0.0f, nullptr);
    PaintOverlay (g, ChooseOverlayImage (state), state, ChooseTextColour (state));
    ControlGestures::PaintOverlays (g, *this, false);
}
