#pragma once

#include "controls/KXWidgetMixin.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class KXCore;

/** The momentary push button: value 1 while the user holds it, 0 otherwise. Drawn from four-state artwork with an
    optional overlay (an image and a line of text per state). Can repeat while held, and in drag mode tells the
    drag-mode buttons that a press sweeps across. Every callback needs a module record. Message thread. */
class KXButton : public KXWidgetMixin<juce::Button>,
                 public juce::DragAndDropContainer
{
public:
    static constexpr int AUTO_REPEAT_DELAY_MS = 500;
    static constexpr int AUTO_REPEAT_INTERVAL_MS = 150;
    static constexpr juce::int64 CLICK_AFTER_PRESS_MS = 500;

    /** Event codes of callback 51. */
    enum EventCode
    {
        EVENT_DRAG_PRESS = 13,
        EVENT_DRAG_ENTERED = 14,
        EVENT_DRAG_LEFT = 15,
        EVENT_DRAG_RELEASE = 16
    };

    explicit KXButton (KXCore* core);
    ~KXButton() override;

    /** The module's text placement (0..15) as justification flags; anything else is left. */
    static juce::Justification JustificationFromModule (int placement);

    //==============================================================================
    /** Overlay image of one state from a resource; the null identifier clears that state. States above 3: nothing. */
    void SetOverlayImage (const juce::Uuid& identifier, int state);

    /** Sets the normal-state overlay image; a resource the store lacks changes nothing but the paint. */
    void SetNormalOverlayImage (const juce::Uuid& identifier);
    void SetAutoRepeat (bool on);
    void ShowOverlay (bool show);
    void SetOverlayArea (juce::Rectangle<int> area);
    void SetOverlayTextFont (const juce::String& fontName, int size, bool bold, bool italic);
    void SetOverlayText (const juce::String& text);
    void SetOverlayTextJustification (int placement);
    void SetOverlayTextColour (juce::Colour colour);
    void SetOverlayStateTextColour (juce::Colour colour, int state);
    bool StartFileDrag (const juce::String& path);

    virtual void SetDragButtonMode (bool on);
    virtual void CheckWhetherOverlayImagesShouldBeActive();

    //==============================================================================
    void GetResourcesUsed (juce::Array<CorvResource*>& list) override;
    void OnLoadSkin (SkinObj& loadedSkin) override;
    juce::String WantsSkinType() override { return "button"; }
    bool WantsToShowToolTips() override { return showsToolTips; }
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;
    /** Hands 0 or 1 to the module record when it differs from the record's value. Any thread. */
    void NotifyModuleOfValue (double value) override;
    bool TakesValuesFromOtherThreads() const override { return true; }
    bool IsReleasedByRestore() const override { return true; }
    double GetComponentNormalizedValue() override { return value; }
    double GetComponentNormalizedValue (double v) override { return v; }
    double GetComponentValue() override { return value; }
    bool NeedsMouseEvents() override { return true; }

    //==============================================================================
    /** As every control, and the cable overlay hears the move. */
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool mouseOver, bool down) override;
    juce::String getTooltip() override;

    //==============================================================================
    juce::int64 pressStartMillis = 0;
    StateImage mainImage { this, "button" };
    bool pressInProgress = false;
    bool overlayImagesActive = false;
    std::array<StateImage, 4> overlayImages;
    std::array<juce::Uuid, 4> overlayImageIDs { juce::Uuid::null(), juce::Uuid::null(), juce::Uuid::null(),
                                                juce::Uuid::null() };
    bool showOverlay = false;
    juce::String overlayText;
    std::array<juce::Colour, 4> overlayTextColours { juce::Colour (0xff000000), juce::Colour (0x00000000),
                                                     juce::Colour (0x00000000), juce::Colour (0x00000000) };
    juce::String overlayFontName;
    juce::Font overlayFont;
    float overlayFontSize = 0.0f;
    juce::Justification overlayJustification { juce::Justification::centred };
    bool hasOverlayArea = false;
    juce::Rectangle<int> overlayArea;
    double value = 0.0;
    bool dragButtonMode = false;
    juce::Array<juce::WeakReference<KXComponent>> dragSweepButtons;
    bool showsToolTips = true;

protected:
    /** The state to draw: disabled, pushed (`pushed`), hover or normal. */
    ImageState PaintState (bool pushed, bool mouseOver) const;

    /** Paints the overlay image and text over the face, with the image and colour already chosen. */
    void PaintOverlay (juce::Graphics& g, StateImage* image, ImageState state, juce::Colour textColour);

    /** The off-state overlay image and text colour for a state. */
    StateImage* ChooseOverlayImage (ImageState state);
    juce::Colour ChooseTextColour (ImageState state) const;

    /** Loads a resource into one image of an overlay set; false (and the reference given back) when it fails. */
    static bool LoadOverlay (StateImage& image, const juce::Uuid& identifier);

    /** Adds each stored resource of the identifiers once. */
    static void AddResources (const std::array<juce::Uuid, 4>& ids, juce::Array<CorvResource*>& list);

    /** True when the press came from the left button with neither the right button nor ctrl. */
    static bool IsPlainLeftPress (const juce::MouseEvent& e);

    /** Whether the release should open the context menu (right click, ctrl or long touch, without movement). */
    static bool WantsContextMenu (const juce::MouseEvent& e);

private:
    void SweepDragButtons (const juce::MouseEvent& e);
    void EndPress (bool report);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXButton)
};
