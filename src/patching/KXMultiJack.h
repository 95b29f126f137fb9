#pragma once

#include "core/interface/KXInterfaceTypes.h"
#include "gui/KXComponent.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Cable;
class CableMgr;
class KXJack;
class PopupColorPicker;

/** Several jacks of one kind in one place on the panel. Closed, it shows one jack's art and the plug of its first
    connected cable, its jacks hidden underneath; opened, it grows into a platter that shows every jack on a circle,
    each connected jack on the side its cable goes. Its jacks follow the cables: a new one when the last free jack
    is plugged, one less when too many are free. It owns its jacks. Message thread. */
class KXMultiJack : public juce::Component,
                    public KXComponent,
                    public juce::MultiTimer,
                    public juce::ComponentListener,
                    public juce::SettableTooltipClient
{
public:
    static constexpr int OPEN_ON_HOVER_TIMER = 10;
    static constexpr int ANIMATION_TIMER = 11;
    static constexpr int CLOSE_CHECK_TIMER = 12;
    static constexpr int DELETE_TIMER = 13;
    static constexpr int OPEN_ON_HOVER_MS = 2000;
    static constexpr int FRAME_MS = 40;
    static constexpr int CLOSE_CHECK_MS = 200;
    static constexpr int TOUCH_CLOSE_CHECK_MS = 2200;
    static constexpr int DELETE_AFTER_MS = 200;
    static constexpr int ANIMATION_MS = 300;
    static constexpr int PLATTER_ART_JACKS = 6;
    /** A removal needs more jacks than this (and two free). */
    static constexpr int MIN_JACKS_TO_SHRINK = 6;
    static constexpr float DRAG_THRESHOLD = 2.5f;

    KXMultiJack (KXCore* core, JackType type);
    /** Deletes its jacks, the pending ones too. */
    ~KXMultiJack() override;

    //==============================================================================
    /** Takes a jack the module made: hidden, appended, stacked at (0, 0). */
    virtual void AddJack (KXJack* jack);
    /** Asks the module for one more jack, with an undo step when `addUndo`; null when none came. */
    KXJack* AddNewJack (bool addUndo);
    /** Removes the jack with that handle (deleted 200 ms later), with an undo step when `addUndo`. */
    void RemoveJack (juce::int64 jackHandle, bool addUndo);
    /** The first jack without a cable, else a new one from the module; null when none. */
    KXJack* GetNextEmptyJack();
    KXJack* GetFirstJackWithCable() const;
    KXJack* GetJack (int index) const;
    int GetNumJacks() const { return jacks.size(); }
    /** The jack's index in the list, -1 when absent. */
    int IndexOf (const KXJack* jack) const;
    void MoveJackToIndex (KXJack* jack, int index);
    int CountConnected() const;
    int CountFree() const;

    /** Whether the jack holds a cable of the cable manager's list. */
    static bool HasCable (const KXJack* jack);
    /** The multi-jack that holds `jack`, or null. */
    static KXMultiJack* Of (const KXJack* jack);

    //==============================================================================
    // The platter.
    void AnimateToPlatter (bool touch);
    void AnimateToNormal();
    void ContinueAnimation();
    void OnMouseOverMultiJack (bool over);
    /** The bounds the platter opens to from `current`, kept inside an overlay of `limit` (its size). */
    static juce::Rectangle<int> PlatterBounds (juce::Rectangle<int> current, int jackWidth, int jackHeight,
                                               int numJacks, juce::Rectangle<int> limit);
    /** The bounds `elapsedMs` into an animation from `start` to `target`: each edge moves in proportion, truncated
        toward the start; the target once the animation's time has passed. */
    static juce::Rectangle<int> AnimationFrame (juce::Rectangle<int> start, juce::Rectangle<int> target,
                                                juce::int64 elapsedMs);
    /** Places the jacks on the circle of the current bounds. */
    void PlaceJacksOnCircle();

    void UpdateAttachedCables();
    void InvalidateJackAndCables();

    /** Enabled, or dimmed by a drag (which counts as enabled in its own handlers). */
    bool IsUsable() const;

    //==============================================================================
    void SetName (const juce::String& newName) override;
    void OnLoadSkin (SkinObj& loadedSkin) override;
    juce::String WantsSkinType() override;
    void Destroy() override;
    juce::String getTooltip() override;
    void timerCallback (int timerId) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void resized() override;
    void moved() override;

    /** Carries out the menu's answer for every connected jack: 1 a colour, 2 disconnect all. */
    void ApplyMenuResult (int result, const PopupColorPicker& picker);

    //==============================================================================
    StateImage jackArt;
    StateImage platterArt;
    bool dimmedByDrag = false;
    bool hovered = false;
    bool platterOpen = false;
    bool animating = false;
    juce::Array<juce::WeakReference<KXComponent>> jacks;
    juce::Array<juce::WeakReference<KXComponent>> pendingDeletion;
    JackType jackType;
    juce::Rectangle<int> homeBounds, animationStart, animationTarget;
    juce::int64 animationStartMs = 0;
    bool dragging = false;
    KXJack* dragJack = nullptr;
    bool openedByPress = false;

private:
    CableMgr* GetCableMgr() const;
    bool WantsModuleNotifications() const;
    bool PointerInside() const;
    juce::Rectangle<int> HomeInOverlay() const;
    void QuickConnectClick();
    void ShowContextMenu (const juce::MouseEvent& e);
    void DeletePending();
    static juce::int64 NowMs();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXMultiJack)
};
