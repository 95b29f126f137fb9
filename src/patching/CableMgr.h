#pragma once

#include "core/KXCableOverlay.h"
#include "gui/StateImage.h"
#include "patching/Cable.h"
#include "patching/CableMgrCableDrawer.h"
#include "prefs/KXPrefs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KXCore;
class KXJack;
class KXMultiJack;

/** The patching overlay laid over the panel container in a product with cables: it owns every cable, keeps the
    registry of the jacks, chooses the colour of new cables, holds the display settings that travel in the host
    state, runs the signal-dot and animation timers and hosts the cable, signal and drag layers. It takes no clicks:
    jacks, controls and the container report the mouse to it. Message thread. */
class CableMgr : public KXCableOverlay,
                 public juce::MultiTimer
{
public:
    static constexpr int DOT_TIMER = 0;
    static constexpr int SPAWN_TIMER = 1;
    static constexpr int ANIMATION_TIMER = 2;
    static constexpr int DOT_PERIOD_MS = 150;
    static constexpr int ANIMATION_PERIOD_MS = 50;
    static constexpr int FAST_ANIMATION_PERIOD_MS = 20;
    static constexpr int NO_JACK_TYPE = 6;
    static constexpr juce::uint32 DEFAULT_CABLE_COLOUR = 0xFFF0EB26;
    static constexpr float DEFAULT_TRANSPARENCY_LEVEL = 0.8f;

    explicit CableMgr (KXCore* core);
    ~CableMgr() override;

    //==============================================================================
    /** A loose cable of `type`, appended; signal and polyphonic cables get the module's cable object. */
    Cable* AddCable (TCableType type);
    /** A cable plugged into both jacks (colour: `colour`, else `CableColor()`), with a connect step when undoable.
        None when the first jack is not registered. */
    Cable* AddAndConnectCable (juce::int64 id1, juce::int64 id2, bool undoable,
                               std::optional<juce::Colour> colour = std::nullopt);
    /** Pulls out and deletes the cable with that id, with a disconnect step when undoable; nothing for an unknown id. */
    void DeleteCable (juce::int64 cableId, bool undoable);
    void DeleteAll() override;
    void SaveCables (juce::ValueTree& cables) override;
    void LoadCables (const juce::ValueTree& cables, PanelModel& container) override;

    /** The colour for a new cable: the stored one, or a random bright one. */
    juce::Colour CableColor();
    /** Takes the colour (or random colours) for new cables and has the toolbar show it. */
    void SetNewCableColour (juce::Colour colour, bool random);
    /** Takes the cable layer's opacity (limited to 0..1) and draws every cable again with it. */
    void SetTransparencyLevel (double level);
    void ShowCables (bool show);
    /** Recomputes every cable from its jacks. */
    void UpdateOtherCablesIfNecessary (bool unused = false);
    /** Applies the intensity, the thickness limits and the animation switch of the preferences. */
    void OnPrefsChanged();
    /** Sets the signal-dot intensity (0..1); with `store` it becomes "Antensity". */
    void UpdateAntensity (double intensity, bool store);
    /** The cable block of the preferences, or this manager's own copy when no preferences exist. */
    CableSettings& Prefs();
    /** Records the jack under the mouse (0: none). */
    void SetHoverJack (juce::int64 jackId);

    /** The cable with that id in the list, or null. */
    Cable* FindCable (juce::int64 cableId) const;
    /** The first registered jack with that id, or null. */
    KXJack* FindJack (juce::int64 jackId) const;
    void RegisterJack (KXJack* jack);
    void UnregisterJack (KXJack* jack);

    static TCableType CableTypeFor (int jackType);
    /** The jack type that takes a cable whose other end has type `jackType`. */
    static int PartnerType (int jackType);

    //==============================================================================
    // Dragging and quick connect (CableMgrDrag.cpp).
    void OnCableDrag_Start (KXJack* jack, juce::Point<float> position, bool allOfMultiJack);
    void OnCableDrag_Continue (KXJack* jack, juce::Point<float> position, const juce::MouseEvent& event);
    void OnCableDrag_End (KXJack* jack, juce::Point<float> position, const juce::MouseEvent& event);
    void UpdateJacksForDrag (bool dragging, KXJack* jack);
    void SetQuickConnectMode (bool on);
    void HandleMouseMoveCableLogic (const juce::MouseEvent& event) override;

    //==============================================================================
    void SaveDisplaySettings (juce::ValueTree& state) override;
    void LoadDisplaySettings (const juce::ValueTree& cableMgr) override;

    void setVisible (bool shouldBeVisible) override;
    void resized() override;
    void timerCallback (int timerId) override;

    /** Drops (false) or re-creates (true) the cable layer's image cache. */
    void SetCableLayerCached (bool cached);

    const juce::OwnedArray<Cable>& GetCables() const { return cables; }
    const juce::Array<KXJack*>& GetJacks() const { return jacks; }
    CableMgrCableDrawer& GetCableLayer() { return cableLayer; }
    CableMgrSignalDrawer& GetSignalLayer() { return signalLayer; }
    DragCableDrawer& GetDragLayer() { return dragLayer; }
    juce::Drawable* PlugImageFor (TCableType type) const;
    /** Side of the plug art in pixels: 49 for MIDI cables, 17 for the others. */
    static int PlugSize (TCableType type) { return type == CABLE_MIDI ? MIDI_PLUG_SIZE : SIGNAL_PLUG_SIZE; }
    static constexpr int SIGNAL_PLUG_SIZE = 17, MIDI_PLUG_SIZE = 49, DOT_SIZE = 5;

    /** The cable manager of the instance, or null (a product without cables). */
    static CableMgr* Of (KXCore* core);
    StateImage& GetDotArt() { return dotArt; }
    KXCore* GetCore() const { return core; }

    /** A cable was connected, disconnected, recoloured or deleted: the state the host's saves read on other threads
        holds it at once. Message thread. */
    void CablesChanged();

    //==============================================================================
    KXCore* core;
    float transparencyLevel = DEFAULT_TRANSPARENCY_LEVEL;
    bool randomColour = true;
    juce::Colour cableColour { DEFAULT_CABLE_COLOUR };
    bool showCables = true;

    juce::WeakReference<KXComponent> draggedCable;
    bool jacksDimmed = false;
    bool newCable = false;
    juce::WeakReference<KXComponent> anchorJack;
    juce::WeakReference<KXComponent> hoveredMultiJack;
    bool notDragging = true;
    juce::int64 hoverJackId = 0;
    bool restartSpawnTimer = false;

    bool quickConnect = false;
    int quickConnectJackType = NO_JACK_TYPE;
    juce::WeakReference<KXComponent> quickConnectFirstJack;
    juce::WeakReference<KXComponent> quickConnectFirstMultiJack;

    juce::Point<float> dragStart;
    int dotPeriodMs = DOT_PERIOD_MS;
    CableSettings fallbackSettings;

private:
    /** Level of a cable's signal for the dots: the module's level, the mean of the voices, or 0. */
    double SignalLevel (Cable& cable) const;
    void SpawnDots();
    /** What lies under `position` during a drag: a visible jack, or a multi-jack (hit itself or through one of its
        hidden jacks), or a plain hidden jack. */
    struct DragHit
    {
        KXJack* jack = nullptr;
        KXMultiJack* multiJack = nullptr;
    };
    DragHit HitAt (juce::Point<float> position) const;

    juce::OwnedArray<Cable> cables;
    juce::Array<KXJack*> jacks;
    CableMgrSignalDrawer signalLayer { *this };
    CableMgrCableDrawer cableLayer { *this };
    DragCableDrawer dragLayer { *this };
    std::unique_ptr<juce::Drawable> signalPlug, midiPlug;
    StateImage dotArt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableMgr)
};
