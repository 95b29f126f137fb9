#include "displays/KXHostLine.h"
#include "core/KXHostLookup.h"

#include "displays/KXLine.h"

// The line family. Its setters may come from any thread, the module's audio thread among them: the line is reached
// under the registry lock, its fields are atomics, the record takes its new bounds at once and the component moves
// and repaints on the message thread without allocating.

using namespace KXHostLookup;

KXHandle KXHostLine::ModuleLine_CreateLineGUIObject (ModuleLine* record)
{
    auto* container = ContainerForCreate (owner, record, "ModuleLine_CreateLineGUIObject");
    return container != nullptr ? Place (new KXLine (owner), record, *container)->id : 0;
}

void KXHostLine::ModuleLine_SetLineColor (KXHandle h, int red, int green, int blue, int alpha)
{
    const auto colour = ColourFromModule (red, green, blue, alpha);
    WithLiveControl<KXLine> (owner, h, [colour] (KXLine& line) { line.SetLineColour (colour); });
}

void KXHostLine::ModuleLine_SetLineWidth (KXHandle h, float width)
{
    WithLiveControl<KXLine> (owner, h, [&] (KXLine& line) { line.SetLineThickness (width); });
}

void KXHostLine::ModuleLine_SetStartPosition (KXHandle h, int x, int y)
{
    WithLiveControl<KXLine> (owner, h, [&] (KXLine& line) { line.SetStartPosition (x, y); });
}

void KXHostLine::ModuleLine_SetEndPosition (KXHandle h, int x, int y)
{
    WithLiveControl<KXLine> (owner, h, [&] (KXLine& line) { line.SetEndPosition (x, y); });
}

void KXHostLine::ModuleLine_SetPosition (KXHandle h, int startX, int startY, int endX, int endY)
{
    WithLiveControl<KXLine> (owner, h, [&] (KXLine& line) { line.SetPoints (startX, startY, endX, endY); });
}

void KXHostLine::ModuleLine_SetHasArrow (KXHandle h, bool hasArrow)
{
    WithLiveControl<KXLine> (owner, h, [&] (KXLine& line) { line.SetHasArrow (hasArrow); });
}

void KXHostLine::ModuleLine_SetArrowWidth (KXHandle h, float width)
{
    WithLiveControl<KXLine> (owner, h, [&] (KXLine& line) { line.SetArrowWidth (width); });
}

void KXHostLine::ModuleLine_SetArrowLength (KXHandle h, float length)
{
    WithLiveControl<KXLine> (owner, h, [&] (KXLine& line) { line.SetArrowLength (length); });
}
