/*
 * Draws one socket of the panel and turns mouse gestures on it into cable edits. A drag is passed
 * to the cable manager as start, continue and end; with Command held, clicks on two jacks connect
 * them; a context click opens the colour and disconnect menu. The jack holds its cable only as an
 * id, and `SetCable` is where a change of that id reaches the module and grows or shrinks the
 * multi-jack around it. Calls into the module can delete the jack, so code after them checks that
 * it still exists.
 */
#include "patching/KXJack.h"

#include "core/KXCore.h"
#include "core/interface/KXModule.h"
#include "gui/ColorPicker.h"
#include "patching/CableMgr.h"
#include "patching/CableUndo.h"
#include "patching/KXMultiJack.h"

namespace
{
constexpr juce::uint32 SOCKET_RIM = 0xff8a8a8a, SOCKET_HOLE = 0xff151515, SOCKET_HOVER = 0xffd8d8d8;
// Share of the socket's size taken by the hole: a socket drawn 30 pixels wide gets a hole of 16.5.
constexpr float SOCKET_HOLE_FRACTION = 0.55f;
} // namespace

KXJack::KXJack (KXCore* c, JackType type)
    : KXComponent (c, this),
      jackType (type),
      artwork (this, {})
{
    artwork.ownerComponent = this;
    // The jack is painted from a cached image, so a change of hover, cable or enablement shows
    // only after `repaint`.
    setBufferedToImage (true);
    if (auto* manager = GetCableMgr())
        manager->RegisterJack (this);
}

KXJack::~KXJack()
{
    // Takes the jack off the manager's list, so that a lookup by id cannot return a deleted jack.
    if (auto* manager = GetCableMgr())
        manager->UnregisterJack (this);
}

void KXJack::Destroy()
{
    // The jack is gone when this returns; the caller must not touch it again.
    delete this;
}

CableMgr* KXJack::GetCableMgr() const
{
    return CableMgr::Of (core);
}

Cable* KXJack::GetCable() const
{
    // Looking the cable up by id on each call means that a cable already deleted gives null here
    // instead of a dangling pointer.
    if (cableId <= 0)
        return nullptr;
    auto* manager = GetCableMgr();
    return manager != nullptr ? manager->FindCable (cableId) : nullptr;
}

void KXJack::SetCable (juce::int64 newCableId, bool addUndo)
{
    // Setting the same id again must not notify the module twice. A direct change from cable 5 to
    // cable 7 reports only the new connection, as the disconnect branch needs an id of 0.
    if (newCableId == cableId)
        return;
    // Stored before the module is called, so that a call coming back into this jack already sees
    // the new state.
    cableId = newCableId;
    // The module is called below and answers through the host: it may free this jack meanwhile.
    juce::WeakReference<KXComponent> self (this);

    auto* moduleJack = static_cast<ModuleJack*> (moduleComponent);
    auto* module = core != nullptr ? core->mModule.load() : nullptr;
    // Above interface version 1 the module itself is told about connections; otherwise the
    // module's jack object is.
    const bool moduleConnects = core != nullptr && core->mInterfaceVersion > 1;

    if (newCableId == 0)
    {
        if (moduleConnects)
        {
            if (module != nullptr)
                module->Disconnect (moduleJack);
        }
        else if (moduleJack != nullptr)
            moduleJack->CableDisconnected();
        if (self == nullptr)
            return;

        auto* manager = GetCableMgr();
        // Shrinks the multi-jack by this jack once two or more are free: with two free, one
        // remains to plug into. Nothing is removed during a drag or at the minimum size.
        if (auto* multiJack = KXMultiJack::Of (this); multiJack != nullptr && manager != nullptr
                                                       && multiJack->GetNumJacks() > KXMultiJack::MIN_JACKS_TO_SHRINK
                                                       && manager->notDragging && multiJack->CountFree() >= 2)
            multiJack->RemoveJack (id, addUndo);
    }
    else if (newCableId > 0)
    {
        auto* manager = GetCableMgr();
        // The cable must already be in the manager's list; otherwise the module hears nothing and
        // the multi-jack does not grow.
        if (auto* cable = manager != nullptr ? manager->FindCable (newCableId) : nullptr)
        {
            if (moduleConnects)
            {
                if (module != nullptr)
                    module->Connect (moduleJack, cable->moduleCable);
            }
            else if (moduleJack != nullptr && cable->moduleCable != nullptr)
                moduleJack->CableConnected (cable->moduleCable);
            if (self == nullptr)
                return;

            // The counterpart of the shrinking above: when the last free jack is taken outside a
            // drag, a new one is added.
            if (auto* multiJack = KXMultiJack::Of (this);
                multiJack != nullptr && manager->notDragging && multiJack->CountFree() == 0)
                multiJack->AddNewJack (addUndo);
        }
    }

    // Checked once more, since `RemoveJack` above was given this very jack.
    if (self == nullptr)
        return;
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint (getBoundsInParent());
}

//==============================================================================
juce::String KXJack::SkinTypeFor (int type)
{
    // Partner types share the skin of their counterpart, and a type not listed falls back to the
    // plain jack.
    switch (type)
    {
        case JACK_MIDI:
        case JACK_MIDI_PARTNER: return "midijack";
        case JACK_POLY:
        case JACK_POLY_PARTNER: return "polyjack";
        default: return "jack";
    }
}

juce::String KXJack::WantsSkinType()
{
    return SkinTypeFor (jackType);
}

void KXJack::OnLoadSkin (SkinObj& loadedSkin)
{
    artwork.Load (loadedSkin, "jack");
    // For MIDI jacks the size follows the width by integer division, 36 pixels giving 12, so the
    // jack needs its final width before the skin is loaded.
    plugCentreSize = (jackType == JACK_MIDI || jackType == JACK_MIDI_PARTNER) ? getWidth() / 3 : SKINNED_PLUG_CENTRE;
}

//==============================================================================
bool KXJack::WantsModuleNotifications() const
{
    // The mouse handlers use `moduleComponent` without a test of their own once this has returned
    // true.
    return wantsMouseNotifications && isEnabled() && moduleComponent != nullptr;
}

bool KXJack::IsContextClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return true;
    // The length of the press grows while the finger rests, so the same touch can be no context
    // click in `mouseDown` and be one in `mouseUp`.
    return e.source.isTouch() && e.getDistanceFromDragStart() <= LONG_TOUCH_TOLERANCE
           && e.getLengthOfMousePress() >= LONG_TOUCH_MS;
}

void KXJack::mouseMove (const juce::MouseEvent& e)
{
    auto* manager = GetCableMgr();
    if (manager != nullptr && ! e.mods.isAnyMouseButtonDown())
        manager->SetHoverJack (id);
    if (manager != nullptr)
        manager->HandleMouseMoveCableLogic (e);
    if (WantsModuleNotifications())
        moduleComponent->MouseMoved (e.x, e.y, e.mods.getRawFlags());
}

void KXJack::mouseEnter (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    hovered = true;
    repaint();
    if (auto* manager = GetCableMgr(); manager != nullptr && ! dragging)
        manager->SetHoverJack (id);
}

void KXJack::mouseExit (const juce::MouseEvent& e)
{
    if (isEnabled())
    {
        hovered = false;
        repaint();
        if (auto* manager = GetCableMgr(); manager != nullptr && ! dragging)
            manager->SetHoverJack (0);
    }
    if (WantsModuleNotifications())
        moduleComponent->MouseExited (e.mods.getRawFlags());
}

// Starts no cable yet: that waits for the first `mouseDrag`, so a plain click leaves the cables
// alone.
void KXJack::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    if (! IsContextClick (e) && e.mods.isCommandDown())
        if (auto* manager = GetCableMgr())
            manager->SetQuickConnectMode (true);
    ProcessMouseDownForNotifications (e);
}

void KXJack::mouseDrag (const juce::MouseEvent& e)
{
    auto* manager = GetCableMgr();
    if (manager != nullptr && ! IsContextClick (e) && ! manager->quickConnect)
    {
        // The manager works in its own coordinates, so the position is converted from the jack's
        // before it is handed over.
        const auto position = manager->getLocalPoint (this, e.position);
        if (dragging)
            manager->OnCableDrag_Continue (this, position, e);
        else
        {
            manager->OnCableDrag_Start (this, position, false);
            dragging = true;
        }
    }
    if (WantsModuleNotifications())
        moduleComponent->MouseMoved (e.x, e.y, e.mods.getRawFlags());
}

void KXJack::mouseUp (const juce::MouseEvent& e)
{
    if (IsContextClick (e))
    {
        ShowContextMenu (e);
        ProcessMouseUpForNotifications (e);
        return;
    }

    if (auto* manager = GetCableMgr())
    {
        // Quick connect and dragging exclude each other: `mouseDrag` starts no cable while the
        // mode is on, so the release counts as a click instead.
        if (! manager->quickConnect)
        {
            if (dragging)
            {
                manager->OnCableDrag_End (this, manager->getLocalPoint (this, e.position), e);
                dragging = false;
            }
        }
        else
            QuickConnectClick();

        // Comes after the click is handled, so the click still counts. It ends the mode when
        // Command is already up but `modifierKeysChanged` has not done so.
        if (! e.mods.isCommandDown() && manager->quickConnect)
            EndQuickConnect();
    }
    ProcessMouseUpForNotifications (e);
}

void KXJack::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (WantsModuleNotifications() && e.mods.isLeftButtonDown())
        moduleComponent->LeftDoubleClick (e.x, e.y, e.mods.getRawFlags());
}

void KXJack::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (auto* manager = GetCableMgr(); manager != nullptr && ! modifiers.isCommandDown() && manager->quickConnect)
        EndQuickConnect();
}

void KXJack::EndQuickConnect()
{
    if (auto* manager = GetCableMgr())
        manager->SetQuickConnectMode (false);
}

KXJack* KXJack::FreeJackFor (KXJack* jack)
{
    // A jack with a cable gives way to the next empty jack of its multi-jack; a plain jack is used itself.
    if (jack == nullptr || ! KXMultiJack::HasCable (jack))
        return jack;
    // A full multi-jack can leave no empty jack, so callers have to test the result for null.
    auto* multiJack = KXMultiJack::Of (jack);
    return multiJack != nullptr ? multiJack->GetNextEmptyJack() : jack;
}

void KXJack::QuickConnectClick()
{
    auto* manager = GetCableMgr();
    if (manager == nullptr)
        return;

    // The first end may be recorded as a single jack or as a whole multi-jack; only when neither
    // is there does this click become the first end.
    auto* first = dynamic_cast<KXJack*> (manager->quickConnectFirstJack.get());
    if (first == nullptr && manager->quickConnectFirstMultiJack.get() == nullptr)
    {
        manager->quickConnectFirstJack = this;
        manager->quickConnectFirstMultiJack = nullptr;
        manager->quickConnectJackType = jackType;
        manager->UpdateJacksForDrag (true, this);
        return;
    }
    // A jack of the wrong kind is ignored without a sound, and the first end stays recorded for
    // another try.
    if (manager->quickConnectJackType != CableMgr::PartnerType (jackType))
        return;

    auto* firstMulti = dynamic_cast<KXMultiJack*> (manager->quickConnectFirstMultiJack.get());
    KXMultiJack* fromMulti = first != nullptr ? KXMultiJack::Of (first) : firstMulti;
    // A multi-jack recorded as the first end offers its next empty jack; a recorded jack that is
    // taken gives way to a free neighbour.
    auto* from = first != nullptr ? FreeJackFor (first) : firstMulti->GetNextEmptyJack();
    auto* to = FreeJackFor (this);
    if (from != nullptr && to != nullptr)
    {
        manager->AddAndConnectCable (from->id, to->id, true);
        return;
    }
    // One end or both had no free jack: the alert sounds, and each multi-jack that could not offer
    // one is animated to show where the room ran out.
    getLookAndFeel().playAlertSound();
    if (from == nullptr && fromMulti != nullptr)
        fromMulti->AnimateToPlatter (false);
    if (to == nullptr)
        if (auto* ownMulti = KXMultiJack::Of (this))
            ownMulti->AnimateToPlatter (false);
}

//==============================================================================
void KXJack::ShowCableMenu (juce::Component& owner, KXCore* core, const juce::MouseEvent& e, bool hasCables,
                            const juce::String& disconnectText,
                            std::function<void (int, const PopupColorPicker&)> onResult)
{
    auto* picker = new PopupColorPicker();
    // The menu holds the picker too, but releases it when it closes; this second reference keeps
    // the picker readable until the callback has run.
    juce::ReferenceCountedObjectPtr<PopupColorPicker> keptPicker (picker);
    juce::PopupMenu colours;
    colours.addCustomItem (COLOUR_MENU_ITEM, std::unique_ptr<juce::PopupMenu::CustomComponent> (picker));

    juce::PopupMenu menu;
    const juce::String title = hasCables ? "Set Cable Color" : "Set Global Cable Color";
    menu.addSubMenu (juce::translate (title, title), colours);
    menu.addItem (DISCONNECT_MENU_ITEM, juce::translate (disconnectText), hasCables, false);

    const auto at = owner.localPointToGlobal (e.getMouseDownPosition());
    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 0, 0 });
    if (core != nullptr && core->GetEditorComponent() != nullptr)
        options = options.withParentComponent (core->GetEditorComponent());

    // The menu returns at once and answers later, when the component that opened it may be
    // deleted; the result is then dropped.
    juce::Component::SafePointer<juce::Component> alive (&owner);
    menu.showMenuAsync (options, [alive, keptPicker, onResult = std::move (onResult)] (int result) {
        if (alive != nullptr)
            onResult (result, *keptPicker);
    });
}

void KXJack::ShowContextMenu (const juce::MouseEvent& e)
{
    // Capturing `this` is sound here because `ShowCableMenu` skips the callback once its owner,
    // this jack, is gone.
    ShowCableMenu (*this, core, e, cableId > 0 && GetCableMgr() != nullptr, "Disconnect Cable",
                   [this] (int result, const PopupColorPicker& picker) {
                       ApplyMenuResult (result, picker);
                       // The pointer may have left the jack while the menu was open, so the hover
                       // state is worked out afresh.
                       hovered = getLocalBounds().contains (getMouseXYRelative());
                       repaint();
                   });
}

// Uses the cable the jack holds when the answer arrives, not when the menu opened. A menu closed
// without a choice gives 0, which matches neither item.
void KXJack::ApplyMenuResult (int result, const PopupColorPicker& popup)
{
    auto* manager = GetCableMgr();
    if (manager == nullptr || core == nullptr)
        return;
    const auto& picker = popup.mPicker;

    if (result == COLOUR_MENU_ITEM)
    {
        // A press between the swatches picks nothing and changes nothing.
        if (! picker.mPicked)
            return;
        // With a cable plugged in, the colour is an undoable change to that cable; on an empty
        // jack it becomes the colour for new cables, with no undo step.
        if (cableId > 0)
        {
            auto& undo = core->GetUndoManager();
            undo.beginNewTransaction (juce::translate ("Set Cable Color"));
            // The undo manager takes ownership of the record and performs it immediately, which is
            // what applies the colour.
            if (auto* cable = manager->FindCable (cableId))
                undo.perform (new CableUndo (core, CableUndo::COLOUR_CHANGE, cable, picker.mColour));
        }
        else
            manager->SetNewCableColour (picker.mColour, picker.mRandom);
    }
    else if (result == DISCONNECT_MENU_ITEM)
    {
        // A transaction of its own lets one undo bring back just this cable.
        core->GetUndoManager().beginNewTransaction (juce::translate ("Disconnect Cable"));
        manager->DeleteCable (cableId, true);
    }
}

//==============================================================================
void KXJack::enablementChanged()
{
    repaint();
}

void KXJack::paint (juce::Graphics& g)
{
    // Being disabled wins over hovering, so a disabled jack under the pointer shows no highlight.
    const auto state = ! isEnabled() ? IMAGE_STATE_DISABLED : (hovered ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL);
    if (artwork.HasArt())
        artwork.Paint (g, state, false, 0.0f, nullptr);
    else
    {
        // Until a skin arrives: a plain socket.
        const auto area = getLocalBounds().toFloat().reduced (1.0f);
        g.setColour (juce::Colour (hovered ? SOCKET_HOVER : SOCKET_RIM).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
        g.fillEllipse (area);
        g.setColour (juce::Colour (SOCKET_HOLE));
        g.fillEllipse (area.withSizeKeepingCentre (area.getWidth() * SOCKET_HOLE_FRACTION,
                                                   area.getHeight() * SOCKET_HOLE_FRACTION));
    }

    // The plug is painted last, on top of the socket. `isFirst` picks which end of the cable to
    // draw; a cable that names this jack at neither end draws nothing.
    if (auto* cable = GetCable())
    {
        const bool isFirst = cable->getJack1 (false) == this;
        if (isFirst || cable->getJack2 (false) == this)
            cable->paintPlugEnds (g, isFirst, ! isFirst, true);
    }
}
