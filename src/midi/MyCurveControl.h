#pragma once

#include "controls/KXCurveControl.h"

class KXCore;

/** The curve editor of the tables' "Curve" cells. Its value v is control point 1's height (0..1); the curve amount
    the user sees is k = 2v - 1, 0 being a straight line. A context click offers "Edit Value" and "Return To Default
    Value" instead of the controls' menu. Every change reaches the change listeners (the table's model). Message
    thread. */
class MyCurveControl : public KXCurveControl
{
public:
    static constexpr int CELL_WIDTH = 41;
    static constexpr int CELL_HEIGHT = 29;

    explicit MyCurveControl (KXCore* core);

    /** A curve set up as both tables show it, `listener` hearing its changes, its point at curve amount `curve`. */
    static MyCurveControl* MakeTableCell (KXCore* core, juce::ChangeListener* listener, double curve);

    /** Puts control point 1 at ((k + 1) / 2, (k + 1) / 2) for curve amount k, and repaints. */
    void ShowCurve (double curve);

    /** The curve amount of a value, 2v - 1 limited to -1..1. */
    static double CurveOfValue (double value) { return juce::jlimit (-1.0, 1.0, 2.0 * value - 1.0); }

    void mouseUp (const juce::MouseEvent& e) override;
    /** "Linear", "+x% (Exp)" for a negative amount, "-x% (Log)" for a positive one. */
    juce::String GetTooltipText() override;
    /** A typed percentage: "lin" or 0 straightens the curve; "exp" and "log" choose the side; a plain number bends
        toward "Exp". */
    void UserEditComponentValue (double value, const juce::String& typedText) override;
    bool AllowKXComponentPopupMenuForThisControl() override { return false; }

private:
    void SetValueAndTell (double value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyCurveControl)
};
