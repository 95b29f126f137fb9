/*
 * Turns a curve editor into the small table cell whose value v, from 0 to 1, the user reads and
 * types as a bend percentage. MakeTableCell styles a cell and places its point with ShowCurve,
 * which sends no change message. A typed percentage and the menu's reset both end in
 * SetValueAndTell, which sets the value and then notifies the change listeners.
 */
#include "midi/MyCurveControl.h"

#include "midi/CellContainer.h"

namespace
{
constexpr double STRAIGHT = 0.5;
/** A typed percentage of the full bend moves the value by this many percent per unit. */
constexpr double PERCENT_PER_VALUE = 200.0;
constexpr double PERCENT = 100.0;
constexpr juce::uint32 CELL_BACKGROUND = 0xff24232f;
constexpr juce::uint32 CELL_BORDER = 0xff373743;
constexpr juce::uint32 CELL_DOTTED_LINE = 0xffc747b2;
constexpr juce::uint32 CURVE_AWAY = 0xffff0000;
constexpr juce::uint32 CURVE_NEAR = 0xffffffff;
} // namespace

MyCurveControl::MyCurveControl (KXCore* c) : KXCurveControl (c) {}

MyCurveControl* MyCurveControl::MakeTableCell (KXCore* core, juce::ChangeListener* listener, double curve)
{
    auto* cell = new MyCurveControl (core);
    cell->setSize (CELL_WIDTH, CELL_HEIGHT);
    cell->startValue = 0.0f;
    cell->endValue = 1.0f;
    cell->controlPoint1EditType = CURVE_EDIT_ANTIDIAGONAL_Y;
    SetStateColour (cell->backgroundColours, juce::Colour (CELL_BACKGROUND), CURVE_ALL_STATES);
    SetStateColour (cell->borderColours, juce::Colour (CELL_BORDER), CURVE_ALL_STATES);
    SetStateColour (cell->dottedLineColours, juce::Colour (CELL_DOTTED_LINE), CURVE_ALL_STATES);
    SetStateColour (cell->curveColours, juce::Colour (CURVE_NEAR), CURVE_ALL_STATES);
    // Must follow the fill of all states above, which would overwrite it: the curve is red in the
    // normal state and white in the others.
    cell->curveColours[CURVE_NORMAL] = juce::Colour (CURVE_AWAY);
    cell->borderSize = 1.0f;
    if (listener != nullptr)
        cell->addChangeListener (listener);
    cell->ShowCurve (curve);
    return cell;
}

void MyCurveControl::ShowCurve (double curve)
{
    const auto v = (float) ((curve + 1.0) / 2.0);
    controlPoint1 = { v, v };
    repaint();
}

juce::String MyCurveControl::GetTooltipText()
{
    // v = 0.25 gives k = -0.5, shown as "+50.0% (Exp)".
    const double k = 2.0 * GetComponentValue() - 1.0;
    if (k == 0.0)
        return "Linear";
    if (k < 0.0)
        return juce::String::formatted ("+%0.1f%% (Exp)", -PERCENT * k);
    return juce::String::formatted ("-%0.1f%% (Log)", PERCENT * k);
}

void MyCurveControl::UserEditComponentValue (double typed, const juce::String& text)
{
    double v = STRAIGHT;
    if (typed != 0.0 && ! text.containsIgnoreCase ("lin"))
    {
        // With "exp" or "log" the typed sign is dropped: "30 exp" gives 0.5 - 30 / 200 = 0.35,
        // while a plain -30 gives 0.65.
        if (text.containsIgnoreCase ("exp"))
            v = STRAIGHT - std::abs (typed) / PERCENT_PER_VALUE;
        else if (text.containsIgnoreCase ("log"))
            v = STRAIGHT + std::abs (typed) / PERCENT_PER_VALUE;
        else
            v = STRAIGHT - typed / PERCENT_PER_VALUE;
    }
    // A plain 150 would give -0.25, so it ends at 0, the full bend.
    SetValueAndTell (juce::jlimit (0.0, 1.0, v));
}

void MyCurveControl::SetValueAndTell (double value)
{
    SetComponentValue (value, true, true, true);
    sendChangeMessage();
}

void MyCurveControl::mouseUp (const juce::MouseEvent& e)
{
    KXCurveControl::mouseUp (e);
    if (! TableCells::IsContextClick (e) || e.mouseWasDraggedSinceMouseDown())
        return;

    TableCells::ShowValueMenu (*this, e, GetComponentValue() != STRAIGHT, [] (KXComponent& control) {
        static_cast<MyCurveControl&> (control).SetValueAndTell (STRAIGHT);
    });
}
