#pragma once

#include "core/interface/KXInterfaceTypes.h"
#include "displays/KXDisplayComponent.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

/** A row of skinned digit cells. In number mode it shows a signed whole number with the skin's digit art, blank
    leading cells and a minus sign; in segment mode the module lights the seven bars of each cell itself, one bit
    mask per cell.

    Painting, skin loading and the placement run on the message thread. Values and bar masks may come from any
    thread, the module's audio thread among them: they are atomics, and the repaint follows through the component's
    hand-over to the message thread without allocating. */
class KXDigitalCounter : public KXDisplayComponent,
                         public juce::SettableTooltipClient
{
public:
    static constexpr int NUM_BARS = 7;
    /** Counts beyond this would overflow the 32-bit range of the maximum; fewer than one cell has no width. */
    static constexpr int MAX_DIGITS = 9;
    /** Placement before the module sets one: centred. */
    static constexpr int DEFAULT_JUSTIFICATION = 36;
    /** Bar bit order: top, top left, top right, middle, bottom left, bottom right, bottom. */
    static constexpr int MIDDLE_BAR = 3;

    /** `numDigits` is limited to 1 .. MAX_DIGITS. */
    KXDigitalCounter (KXCore* core, int numDigits);
    ~KXDigitalCounter() override;

    //==============================================================================
    /** With `updateWidget`: switches to number mode and shows the value truncated toward zero and limited to
        minimum .. maximum (NaN shows the minimum). Any thread. */
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;

    /** Takes the value at once on any thread; the repaint follows on the message thread. */
    void thread_safe_SetComponentValue (double value, bool updateWidget, bool notifyModule, bool ignoredFlag,
                                        bool thirdFlag) override;

    /** Segment mode: the mask of cell `digit` (0 the rightmost; beyond the last cell, the last) lights its bars. A
        negative digit changes nothing. Any thread. */
    void SetDigitsBars (int digit, int mask);

    /** Segment mode: clears the mask of cell `digit` (none beyond the last cell), or of every cell for a negative
        digit. Any thread. */
    void ClearDigitsBars (int digit);

    /** Places the row of cells as the module's text placement says (0 .. 15; anything else left) and repaints.
        Message thread. */
    void SetJustification (TextJustification placement);

    /** The dependency's justification flags of a module text placement. */
    static int JustificationFlagsFor (int placement);

    void OnLoadSkin (SkinObj& loadedSkin) override;
    void Destroy() override;
    juce::String WantsSkinType() override { return "digital-counter"; }
    juce::String getTooltip() override { return GetTooltipText(); }
    void paint (juce::Graphics& g) override;

    //==============================================================================
    int GetNumDigits() const { return numDigits; }
    int GetValue() const { return value.load(); }
    int GetMinimum() const { return minimum; }
    int GetMaximum() const { return maximum; }
    bool IsNumberMode() const { return numberMode.load(); }
    int GetBarMask (int cell) const;
    int GetJustificationFlags() const { return justification; }

    /** The cell rectangles, leftmost (most significant) first. */
    juce::Array<juce::Rectangle<int>> CellBounds() const;

private:
    void PaintNumber (juce::Graphics& g, const juce::Array<juce::Rectangle<int>>& cells);
    void PaintSegments (juce::Graphics& g, const juce::Array<juce::Rectangle<int>>& cells);
    /** The unlit image for a cell: the leading variant in the leftmost cell when it has art. */
    StateImage& UnlitFor (bool leftmost);

    StateImage backImage { this, {} };
    StateImage unlitDigitImage { this, {} };
    StateImage unlitLeadImage { this, {} };
    const int numDigits;
    std::atomic<bool> numberMode { true };
    std::array<std::unique_ptr<StateImage>, 10> digitImages;
    std::array<std::unique_ptr<StateImage>, 10> leadDigitImages;
    std::atomic<int> value { 0 };
    const int maximum;
    const int minimum;
    int justification = DEFAULT_JUSTIFICATION;
    std::array<std::unique_ptr<StateImage>, NUM_BARS> barImages;
    /** One mask per cell, entry 0 the rightmost cell. */
    std::unique_ptr<std::atomic<int>[]> barMasks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXDigitalCounter)
};
