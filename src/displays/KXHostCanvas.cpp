#include "displays/KXHostCanvas.h"
#include "core/KXHostLookup.h"

#include "displays/KXCanvas.h"

// The canvas family. The invalidate operations may come from any thread: the canvas is reached under the registry
// lock and the repaint follows on the message thread without allocating. Switching high density too: the canvas
// keeps the flag and takes the transform on the message thread.

using namespace KXHostLookup;

KXHandle KXHostCanvas::ModuleCanvas_CreateImageGUIObject (ModuleCanvas* record, int width, int height)
{
    auto* container = ContainerForCreate (owner, record, "ModuleCanvas_CreateImageGUIObject");
    return container != nullptr ? Place (new KXCanvas (owner, width, height), record, *container)->id : 0;
}

void KXHostCanvas::ModuleCanvas_SetHighDensity (KXHandle h, bool highDensity)
{
    WithLiveControl<KXCanvas> (owner, h, [highDensity] (KXCanvas& canvas) { canvas.SetHighDensity (highDensity); });
}

void KXHostCanvas::ModuleCanvas_Invalidate (KXHandle h)
{
    WithControl<KXCanvas> (owner, h, [] (KXCanvas& canvas) { canvas.thread_safe_repaint ({}, false); });
}

void KXHostCanvas::ModuleCanvas_InvalidateRect (KXHandle h, int x, int y, int width, int height)
{
    const juce::Rectangle<int> area (x, y, width, height);
    WithControl<KXCanvas> (owner, h, [&area] (KXCanvas& canvas) { canvas.thread_safe_repaint (area, false); });
}
