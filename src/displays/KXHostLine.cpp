#include "core/KXHostImpl.h"
#include "core/KXHostLookup.h"

#include "displays/KXLine.h"

// The line family. Every setter but the colour and the arrow length moves or sizes the line's component and writes
// its bounds into the module record, so they all belong to the message thread; called from another thread they log
// the misuse and do nothing.

using namespace KXHostLookup;

KXHandle KXHostImpl::ModuleLine_CreateLineGUIObject (ModuleLine* record)
{
    auto* container = ContainerForCreate (owner, record, "ModuleLine_CreateLineGUIObject");
    return container != nullptr ? Place (new KXLine (owner), record, *container)->id : 0;
}

void KXHostImpl::ModuleLine_SetLineColor (KXHandle h, int red, int green, int blue, int alpha)
{
    if (auto* line = Find<KXLine> (owner, h, "ModuleLine_SetLineColor"))
        line->SetLineColour (ColourFromModule (red, green, blue, alpha));
}

void KXHostImpl::ModuleLine_SetLineWidth (KXHandle h, float width)
{
    if (auto* line = Find<KXLine> (owner, h, "ModuleLine_SetLineWidth"))
        line->SetLineThickness (width);
}

void KXHostImpl::ModuleLine_SetStartPosition (KXHandle h, int x, int y)
{
    if (auto* line = Find<KXLine> (owner, h, "ModuleLine_SetStartPosition"))
        line->SetStartPosition (x, y);
}

void KXHostImpl::ModuleLine_SetEndPosition (KXHandle h, int x, int y)
{
    if (auto* line = Find<KXLine> (owner, h, "ModuleLine_SetEndPosition"))
        line->SetEndPosition (x, y);
}

void KXHostImpl::ModuleLine_SetPosition (KXHandle h, int startX, int startY, int endX, int endY)
{
    if (auto* line = Find<KXLine> (owner, h, "ModuleLine_SetPosition"))
        line->SetPoints (startX, startY, endX, endY);
}

void KXHostImpl::ModuleLine_SetHasArrow (KXHandle h, bool hasArrow)
{
    if (auto* line = Find<KXLine> (owner, h, "ModuleLine_SetHasArrow"))
        line->SetHasArrow (hasArrow);
}

void KXHostImpl::ModuleLine_SetArrowWidth (KXHandle h, float width)
{
    if (auto* line = Find<KXLine> (owner, h, "ModuleLine_SetArrowWidth"))
        line->SetArrowWidth (width);
}

void KXHostImpl::ModuleLine_SetArrowLength (KXHandle h, float length)
{
    if (auto* line = Find<KXLine> (owner, h, "ModuleLine_SetArrowLength"))
        line->SetArrowLength (length);
}
