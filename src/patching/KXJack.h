#pragma once

#include "core/interface/KXInterfaceTypes.h"
#include "gui/KXComponent.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class Cable;
class CableMgr;
class PopupColorPicker;

/** The on-screen socket of one module jack. It draws its art and the plug of its cable, reports the mouse to the
    cable manager (hover, drag, quick connect) and to the module, offers a menu for the cable colour and for
    disconnecting, and tells the module when a cable is plugged in or pulled out. Without a cable manager (a product
    without cables) it only draws and reports to the module. Message thread. */
class KXJack : public juce::Component,
               public KXComponent
{
public:
    /** Plug-centre diameter before a skin is loaded and for every non-MIDI type after. */
    static constexpr int DEFAULT_PLUG_CENTRE = 15;
    static constexpr int SKINNED_PLUG_CENTRE = 11;
    /** Distance in pixels a touch may move and still count as held still. */
    static constexpr float LONG_TOUCH_TOLERANCE = 0.5f;
    static constexpr int LONG_TOUCH_MS = 1000;
    static constexpr int COLOUR_MENU_ITEM = 1;
    static constexpr int DISCONNECT_MENU_ITEM = 2;

    KXJack (KXCore* core, JackType type);
    /** Leaves the cable manager's registry; neither pulls its cable out nor tells the module. */
    ~KXJack() override;

    //==============================================================================
    /** The cable plugged into the jack, from the cable manager's list; null for none. */
    Cable* GetCable() const;
    /** Attaches (`cableId` > 0) or detaches (0) a cable and tells the module; the same id again does nothing. */
    void SetCable (juce::int64 cableId, bool addUndo);
    /** The instance's cable manager, or null (a product without cables). */
    CableMgr* GetCableMgr() const;

    //==============================================================================
    void OnLoadSkin (SkinObj& loadedSkin) override;
    juce::String WantsSkinType() override;
    void Destroy() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;

    /** A right click, Control click or a touch held still for a second. */
    static bool IsContextClick (const juce::MouseEvent& e);

    /** The skin type of a jack type: "jack", "midijack" or "polyjack". */
    static juce::String SkinTypeFor (int type);

    /** Opens the cable menu of a jack or multi-jack at the press of `e` on `owner`: the colour picker under "Set
        Cable Color" ("Set Global Cable Color" without cables) and `disconnectText`, enabled with cables. The answer
        reaches `onResult` on the message thread while `owner` lives. */
    static void ShowCableMenu (juce::Component& owner, KXCore* core, const juce::MouseEvent& e, bool hasCables,
                               const juce::String& disconnectText,
                               std::function<void (int result, const PopupColorPicker& picker)> onResult);

    /** Carries out the jack menu's answer: 1 a colour from `picker` (a press on no swatch changes nothing), 2
        disconnect. */
    void ApplyMenuResult (int result, const PopupColorPicker& picker);

    //==============================================================================
    JackType jackType;
    bool dragging = false;
    juce::int64 cableId = 0;
    StateImage artwork;
    bool hovered = false;
    int plugCentreSize = DEFAULT_PLUG_CENTRE;

private:
    bool WantsModuleNotifications() const;
    void EndQuickConnect();
    void QuickConnectClick();
    void ShowContextMenu (const juce::MouseEvent& e);
    /** This jack as a target of a quick connect or a drop: itself (a multi-jack would give its next empty jack). */
    KXJack* FreeJackFor (KXJack* jack);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXJack)
};
