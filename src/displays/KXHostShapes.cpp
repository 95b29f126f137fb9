/*
 * Turns handle-based calls into calls on KXEllipse and KXRectangle objects. Creation finds a
 * container for the module's record, places a new shape in it and answers the shape's id, which is
 * the handle the setters expect later. The setters pack their plain numbers into a small lambda
 * that runs on the shape the handle names; colours are converted to a single value first.
 */
#include "displays/KXHostShapes.h"
#include "core/KXHostLookup.h"

#include "displays/KXEllipse.h"
#include "displays/KXRectangle.h"

// The ellipse and rectangle families. Their setters may come from any thread: the shape is reached under the
// registry lock, its fields are atomics and the repaint follows on the message thread.

using namespace KXHostLookup;

//==============================================================================
// ModuleEllipse_
KXHandle KXHostShapes::ModuleEllipse_CreateEllipseGUIObject (ModuleEllipse* record)
{
    // The container is looked up before the shape is constructed, so a failed lookup allocates
    // nothing and answers 0.
    auto* container = ContainerForCreate (owner, record, "ModuleEllipse_CreateEllipseGUIObject");
    return container != nullptr ? Place (new KXEllipse (owner), record, *container)->id : 0;
}

void KXHostShapes::ModuleEllipse_SetEllipseColor (KXHandle h, int red, int green, int blue, int alpha)
{
    // Converting outside the lambda keeps that work out of the time the registry lock is held.
    const auto colour = ColourFromModule (red, green, blue, alpha);
    WithControl<KXEllipse> (owner, h, [colour] (KXEllipse& shape) { shape.SetBackgroundColour (colour); });
}

void KXHostShapes::ModuleEllipse_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha)
{
    const auto colour = ColourFromModule (red, green, blue, alpha);
    WithControl<KXEllipse> (owner, h, [colour] (KXEllipse& shape) { shape.SetBorderColour (colour); });
}

void KXHostShapes::ModuleEllipse_SetBorderSize (KXHandle h, int pixels)
{
    // The size is passed on as given, zero and negative values included; no range is applied at
    // this level.
    WithControl<KXEllipse> (owner, h, [pixels] (KXEllipse& shape) { shape.SetBorderSize (pixels); });
}

//==============================================================================
// ModuleRectangle_
KXHandle KXHostShapes::ModuleRectangle_CreateRectangleGUIObject (ModuleRectangle* record)
{
    // Same order as for the ellipse: container first, then the shape, then its id as the handle.
    auto* container = ContainerForCreate (owner, record, "ModuleRectangle_CreateRectangleGUIObject");
    return container != nullptr ? Place (new KXRectangle (owner), record, *container)->id : 0;
}

void KXHostShapes::ModuleRectangle_SetRectangleColor (KXHandle h, int red, int green, int blue, int alpha)
{
    const auto colour = ColourFromModule (red, green, blue, alpha);
    WithControl<KXRectangle> (owner, h, [colour] (KXRectangle& shape) { shape.SetBackgroundColour (colour); });
}

void KXHostShapes::ModuleRectangle_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha)
{
    const auto colour = ColourFromModule (red, green, blue, alpha);
    WithControl<KXRectangle> (owner, h, [colour] (KXRectangle& shape) { shape.SetBorderColour (colour); });
}

void KXHostShapes::ModuleRectangle_SetBorderSize (KXHandle h, int pixels)
{
    WithControl<KXRectangle> (owner, h, [pixels] (KXRectangle& shape) { shape.SetBorderSize (pixels); });
}

void KXHostShapes::ModuleRectangle_SetCornerSize (KXHandle h, int pixels)
{
    WithControl<KXRectangle> (owner, h, [pixels] (KXRectangle& shape) { shape.SetCornerSize (pixels); });
}
